/*
 * Turns a raw parameter block, read through the vmklib accessors, into a ZipRequest of plain
 * values. The common header fields are read first. The spec count and the old-layout marker then
 * decide how the file specifications are found. The older layout keeps them in four-byte slots and
 * stops there. The newer one points at spec records, and from caller version kExtraFieldsVersion
 * on it also carries the comment, the archive flags and the exclusions. A missing archive name or
 * an out-of-range count throws ZipLibraryError with kErrBadRequest.
 */
#include "ziplib/ZipRequest.h"

#include "ziplib/ZipLibraryError.h"
#include "libabi/LibraryRecords.h"

namespace ziplib {
namespace {

// Far more than any caller passes; stops a damaged count from walking off.
constexpr int32_t kMaxSpecs = 1'000'000;

// Splits a colon-separated list and trims spaces from both ends of each piece. Empty pieces are
// dropped, and a dot is put in front of any piece without one: " gif:.png::z" gives ".gif",
// ".png", ".z".
std::vector<std::string> splitSuffixes(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  // The `<=` lets the piece after the last colon be read. When no colon is left, end becomes
  // size() and start becomes size()+1, which ends the loop.
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string s = list.substr(start, end - start);
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    if (!s.empty()) out.push_back(s.front() == '.' ? s : "." + s);
    start = end + 1;
  }
  return out;
}

}  // namespace

ZipRequest readZipRequest(const uint8_t* b) {
  using namespace vmklib;
  ZipRequest r;
  r.caller = get32(b, zip::Caller);
  r.callback = callbackOf(b, zip::CallbackProc);
  r.trace = flag32(b, zip::TraceFlag);
  // Trace implies verbose, even when the verbose flag itself is 0.
  r.verbose = flag32(b, zip::VerboseFlag) || r.trace;
  r.password = stringAt(b, zip::PasswordText);
  r.storeSuffixes = splitSuffixes(stringAt(b, zip::SuffixList));
  r.encrypt = flag32(b, zip::EncryptFlag);
  // EncryptFlag also picks the cipher: any nonzero value means encrypt, and only kEncryptAes256
  // means AES.
  r.encryptAes = static_cast<int32_t>(get32(b, zip::EncryptFlag)) == zip::kEncryptAes256;
  r.hiddenFiles = flag32(b, zip::HiddenFilesFlag);
  r.noDirEntries = flag32(b, zip::NoDirEntriesFlag);
  r.level = get32(b, zip::CompressionLevel);
  // Levels outside 0..9 are clamped: -3 becomes 0 and 12 becomes 9.
  if (r.level < 0) r.level = 0;
  if (r.level > 9) r.level = 9;
  r.stripPaths = flag32(b, zip::StripPathsFlag);
  r.recurse = get16(b, zip::RecurseFlag) != 0;
  r.addMode = flag32(b, zip::AddModeFlag);
  r.forceDos = flag32(b, zip::ForceDosFlag);
  r.move = flag32(b, zip::MoveFlag);
  r.deleteMode = flag32(b, zip::DeleteModeFlag);
  r.update = flag32(b, zip::UpdateFlag);
  // Update wins: with both flags set, freshen is dropped.
  r.freshen = flag32(b, zip::FreshenFlag) && !r.update;
  r.latestTime = flag32(b, zip::LatestTimeFlag);
  r.archiveName = stringAt(b, zip::ArchiveName);
  if (r.archiveName.empty()) throw ZipLibraryError(vmklib::zp::kErrBadRequest, "No archive name given.");

  const int32_t count = get32(b, zip::SpecCount);
  const bool older = get32(b, zip::OldLayoutMarker) == kLayoutMarker;
  // A negative count is refused. The old layout allows at most kSpecSlots, the new one kMaxSpecs.
  if (count < 0 || count > (older ? static_cast<int32_t>(kSpecSlots) : kMaxSpecs))
    throw ZipLibraryError(vmklib::zp::kErrBadRequest,
                      "Invalid number of file specifications: " + std::to_string(count));
  if (older) {
    for (int32_t i = 0; i < count; ++i) {
      std::string s = stringAt(b, zip::OldSpecList + 4 * static_cast<size_t>(i));
      if (!s.empty()) r.specs.push_back(std::move(s));
    }
    return r;
  }
  r.tempPath = stringAt(b, zip::TempPath);
  const int32_t recordsAt = get32(b, zip::SpecRecords);
  // A positive count without a record offset is refused; a count of 0 needs no records.
  if (count > 0 && recordsAt <= 0)
    throw ZipLibraryError(vmklib::zp::kErrBadRequest, "File specifications missing.");
  for (int32_t i = 0; i < count; ++i) {
    std::string s = stringAt(b, static_cast<size_t>(recordsAt) + zip::SpecRecordSize * i);
    if (!s.empty()) r.specs.push_back(std::move(s));
  }
  if (get32(b, zip::CallerVersion) >= kExtraFieldsVersion) {
    r.comment = stringAt(b, zip::CommentText);
    // Taken from the raw offset, so an empty comment behind a real pointer still counts as given.
    r.hasComment = get32(b, zip::CommentText) > 0;
    r.archiveOnly = get16(b, zip::ArchiveOnlyFlag) != 0;
    r.resetArchive = get16(b, zip::ResetArchiveFlag) != 0;
    r.storeLinks = flag32(b, zip::StoreLinksFlag);
    const int32_t excl = get32(b, zip::ExcludeCount);
    const int32_t listAt = get32(b, zip::ExcludeList);
    if (excl < 0 || excl > kMaxSpecs)
      throw ZipLibraryError(vmklib::zp::kErrBadRequest, "Invalid number of exclusions.");
    // A positive count with an offset of 0 yields no exclusions and raises no error.
    if (excl > 0 && listAt > 0) {
      for (int32_t i = 0; i < excl; ++i) {
        std::string s = stringAt(b, static_cast<size_t>(listAt) + 4 * static_cast<size_t>(i));
        if (!s.empty()) r.excludes.push_back(std::move(s));
      }
    }
  }
  return r;
}

}  // namespace ziplib
