#pragma once
// The one encoder of the two parameter blocks: the component, the library
// tests, the fuzz target and the benchmark driver say what they want in the
// fields below and get the block for a library of `version`.
//
// Fields hold the values as they go into the block: the caller works out
// its own rules (the component's "strip paths only when adding", for
// instance). Strings that are empty give a null field, except the zip
// password, which always has its 81-byte buffer.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "libabi/LibraryRecords.h"

namespace vmklib {

struct ZipBlockFields {
  int32_t version = kExtraFieldsVersion;  // below zip::NewLayoutVersion: the older layout
  bool ownerWindow = false;
  uint32_t caller = 0;
  CallbackFn callback = nullptr;
  bool trace = false;
  std::string password;
  std::string suffixes;  // ".gif:.png:..."
  bool encrypt = false;
  bool encryptAes = false;  // with encrypt: AES-256 instead of the traditional cipher
  bool hiddenFiles = false;
  bool noDirEntries = false;
  bool verbose = false;
  int32_t level = 9;
  bool stripPaths = false;
  bool recurse = false;
  bool addMode = false;
  bool forceDos = false;
  bool move = false;
  bool deleteMode = false;
  bool update = false;
  bool freshen = false;
  bool latestTime = false;
  std::string archiveName;
  // The older layout has kSpecSlots slots; more are not written.
  std::vector<std::string> specs;
  // Newer layout only.
  std::string tempPath;
  // From kExtraFieldsVersion on.
  std::string comment;
  bool archiveOnly = false;
  bool resetArchive = false;
  std::vector<std::string> excludes;
  bool storeLinks = false;  // symbolic links stored as links, not followed
};

struct UnzipBlockFields {
  int32_t version = kExtraFieldsVersion;  // below unzip::NewLayoutVersion: the older layout
  bool ownerWindow = false;
  uint32_t caller = 0;
  CallbackFn callback = nullptr;
  bool trace = false;
  std::optional<std::string> password;  // nullopt: a null field
  bool test = false;
  bool verbose = false;
  bool update = false;
  bool freshen = false;
  bool dirNames = false;
  bool overwrite = false;
  std::string archiveName;
  std::vector<std::string> specs;
  int32_t passwordRequests = 0;  // from kExtraFieldsVersion on
  bool keepSetId = false;        // from kExtraFieldsVersion on
};

namespace detail {

inline int32_t flag32(bool on) { return on ? kTrue32 : kFalse32; }

inline int32_t optionalString(BlockBuilder& block, const std::string& text) {
  return text.empty() ? 0 : block.addString(text);
}

// The pointer slots of an older layout.
inline void putSpecSlots(BlockBuilder& block, const std::vector<std::string>& specs,
                         size_t slotsAt) {
  const size_t count = std::min(specs.size(), kSpecSlots);
  for (size_t i = 0; i < count; ++i)
    block.put32(slotsAt + 4 * i, block.addString(specs[i]));
}

// The file specification records of a newer layout; 0 when there are none.
inline int32_t addSpecRecords(BlockBuilder& block, const std::vector<std::string>& specs,
                              size_t recordSize) {
  if (specs.empty()) return 0;
  const int32_t records = block.addZeros(recordSize * specs.size());
  for (size_t i = 0; i < specs.size(); ++i)
    block.put32(static_cast<size_t>(records) + recordSize * i, block.addString(specs[i]));
  return records;
}

}  // namespace detail

inline BlockBuilder encodeZipBlock(const ZipBlockFields& f) {
  using namespace zip;
  using detail::flag32;
  const bool newer = f.version >= NewLayoutVersion;
  BlockBuilder block(newer ? NewSize : OldSize);
  block.put32(OwnerWindow, f.ownerWindow ? kOwnerWindowPresent : 0);
  block.put32(Caller, static_cast<int32_t>(f.caller));
  block.put32(CallerVersion, kCallerVersion);
  block.put32(CallbackProc, block.addCallback(f.callback));
  block.put32(TraceFlag, flag32(f.trace));
  block.put32(PasswordText, block.addString(f.password, kZipPasswordCapacity));
  block.put32(SuffixList, detail::optionalString(block, f.suffixes));
  block.put32(EncryptFlag, f.encrypt && f.encryptAes ? kEncryptAes256 : flag32(f.encrypt));
  block.put32(HiddenFilesFlag, flag32(f.hiddenFiles));
  block.put32(NoDirEntriesFlag, flag32(f.noDirEntries));
  block.put32(VerboseFlag, flag32(f.verbose));
  block.put32(FixedTrueFlag, kTrue32);
  block.put32(CompressionLevel, f.level);
  block.put32(StripPathsFlag, flag32(f.stripPaths));
  block.put16(RecurseFlag, f.recurse ? kTrue16 : 0);
  block.put32(AddModeFlag, flag32(f.addMode));
  block.put32(ForceDosFlag, flag32(f.forceDos));
  block.put32(MoveFlag, flag32(f.move));
  block.put32(DeleteModeFlag, flag32(f.deleteMode));
  block.put32(UpdateFlag, flag32(f.update));
  block.put32(FreshenFlag, flag32(f.freshen));
  block.put32(LatestTimeFlag, flag32(f.latestTime));
  block.put32(SpecCount, static_cast<int32_t>(f.specs.size()));
  block.put32(ArchiveName, block.addString(f.archiveName));
  if (!newer) {
    block.put32(OldLayoutMarker, kLayoutMarker);
    detail::putSpecSlots(block, f.specs, OldSpecList);
    return block;
  }
  block.put32(TempPath, detail::optionalString(block, f.tempPath));
  if (f.version >= kExtraFieldsVersion) {
    block.put32(CommentText, detail::optionalString(block, f.comment));
    block.put16(ArchiveOnlyFlag, f.archiveOnly ? 1 : 0);
    block.put16(ResetArchiveFlag, f.resetArchive ? 1 : 0);
    block.put32(ExcludeCount, static_cast<int32_t>(f.excludes.size()));
    block.put32(StoreLinksFlag, flag32(f.storeLinks));
    if (!f.excludes.empty()) {
      const int32_t list = block.addZeros(4 * f.excludes.size());
      for (size_t i = 0; i < f.excludes.size(); ++i)
        block.put32(static_cast<size_t>(list) + 4 * i, block.addString(f.excludes[i]));
      block.put32(ExcludeList, list);
    }
  }
  block.put32(SpecRecords, detail::addSpecRecords(block, f.specs, SpecRecordSize));
  block.put32(NewLayoutMarker, kLayoutMarker);
  return block;
}

inline BlockBuilder encodeUnzipBlock(const UnzipBlockFields& f) {
  using namespace unzip;
  using detail::flag32;
  const bool newer = f.version >= NewLayoutVersion;
  BlockBuilder block(newer ? NewSize : OldSize);
  block.put32(OwnerWindow, f.ownerWindow ? kOwnerWindowPresent : 0);
  block.put32(Caller, static_cast<int32_t>(f.caller));
  block.put32(CallerVersion, kCallerVersion);
  block.put32(CallbackProc, block.addCallback(f.callback));
  block.put32(TraceFlag, flag32(f.trace));
  if (f.password) block.put32(PasswordText, block.addString(*f.password));
  block.put32(TestFlag, flag32(f.test));
  block.put32(FixedTrueFlag, kTrue32);
  block.put32(VerboseFlag, flag32(f.verbose));
  block.put32(UpdateFlag, flag32(f.update));
  block.put32(FreshenFlag, flag32(f.freshen));
  block.put32(DirNamesFlag, flag32(f.dirNames));
  block.put32(OverwriteFlag, flag32(f.overwrite));
  block.put32(SpecCount, static_cast<int32_t>(f.specs.size()));
  block.put32(ArchiveName, block.addString(f.archiveName));
  if (!newer) {
    block.put32(OldLayoutMarker, kLayoutMarker);
    detail::putSpecSlots(block, f.specs, OldSpecList);
    return block;
  }
  block.put32(SpecRecords, detail::addSpecRecords(block, f.specs, SpecRecordSize));
  if (f.version >= kExtraFieldsVersion) {
    block.put32(PasswordRequests, f.passwordRequests);
    block.put32(KeepSetIdFlag, flag32(f.keepSetId));
  }
  block.put32(NewLayoutMarker, kLayoutMarker);
  return block;
}

}  // namespace vmklib
