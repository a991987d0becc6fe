#pragma once
// The border between the archive component and the two compression
// libraries VMKZIP.DLL and VMKUNZIP.DLL: the parameter records, the callback
// record and the entry points. The component and both libraries include this
// header (target vmk_libabi) and nothing else of each other.
//
// Parameter blocks. The records keep their documented byte layouts exactly
// (packed, little-endian, zero-filled; 32-bit flags hold -1 for true, 16-bit
// flags 0xFFFF, except the two archive-bit flags of the newer zip layout,
// which hold 1). A 64-bit process cannot put addresses into 4-byte fields,
// so each record is built as one block: the record first, then the strings
// and arrays it refers to. Every 4-byte pointer field holds the offset of its
// target from the start of the block, 0 for none. Strings are zero-terminated
// UTF-8. `Caller` holds a 32-bit identifier of the component, handed back in
// every callback. `CallbackProc` holds the offset of an 8-byte, 8-aligned
// slot in the block that holds the native address of the callback function.
//
// Entry points (C linkage, looked up by name):
//   int32_t GetZipLibVersion(void);            version in hundredths (160)
//   int32_t ZipLibExec(uint8_t* zipBlock);     files added or deleted
//   int32_t GetUnzipLibVersion(void);
//   int32_t UnzipLibExec(uint8_t* unzipBlock); files extracted or tested
// The block is the caller's; the library keeps no pointer into it.
//
// Callback: int32_t callback(uint8_t* callbackRecord) on the thread of the
// Exec call; a non-zero answer asks the library to stop at once.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vmklib {

inline constexpr int32_t kTrue32 = -1;
inline constexpr int32_t kFalse32 = 0;
inline constexpr uint16_t kTrue16 = 0xFFFF;
inline constexpr int32_t kCallerVersion = 160;
inline constexpr int32_t kLayoutMarker = 7;
inline constexpr size_t kSpecSlots = 4097;  // older layouts' pointer table

// OwnerWindow: there are no native window handles to pass on this system.
// 0 means the component runs unattended (nobody to ask); any other value,
// kOwnerWindowPresent, that a user is present. The libraries ask only
// through the callback either way.
inline constexpr int32_t kOwnerWindowPresent = 1;

// ZipParams.PasswordText: a zero-terminated buffer of at least this many
// bytes holding the whole Password (up to 255 bytes; it is never cut to 80,
// which would encrypt with another key than the one the user gave). The
// answer to a password request (action 8) likewise holds up to 255 bytes.
inline constexpr size_t kZipPasswordCapacity = 81;

// ZipParams: the first 128 bytes are common to both layouts.
namespace zip {
inline constexpr size_t OwnerWindow = 0;
inline constexpr size_t Caller = 4;
inline constexpr size_t CallerVersion = 8;
inline constexpr size_t CallbackProc = 12;
inline constexpr size_t TraceFlag = 16;
inline constexpr size_t PasswordText = 20;
inline constexpr size_t SuffixList = 24;
inline constexpr size_t EncryptFlag = 28;
// EncryptFlag holding this value asks for AES-256 (a library that does not
// know it takes it for true, the traditional encryption).
inline constexpr int32_t kEncryptAes256 = 256;
inline constexpr size_t HiddenFilesFlag = 32;
inline constexpr size_t NoDirEntriesFlag = 44;
inline constexpr size_t VerboseFlag = 52;
inline constexpr size_t FixedTrueFlag = 56;
inline constexpr size_t CompressionLevel = 60;
inline constexpr size_t StripPathsFlag = 72;
inline constexpr size_t RecurseFlag = 76;  // 16-bit
inline constexpr size_t AddModeFlag = 80;
inline constexpr size_t ForceDosFlag = 84;
inline constexpr size_t MoveFlag = 88;
inline constexpr size_t DeleteModeFlag = 92;
inline constexpr size_t UpdateFlag = 96;
inline constexpr size_t FreshenFlag = 100;
inline constexpr size_t LatestTimeFlag = 108;
inline constexpr size_t SpecCount = 120;
inline constexpr size_t ArchiveName = 124;
// Older layout, version < 151.
inline constexpr size_t OldLayoutMarker = 128;
inline constexpr size_t OldSpecList = 132;  // kSpecSlots pointer fields
inline constexpr size_t OldSize = 16520;
// Newer layout, version >= 151.
inline constexpr size_t TempPath = 128;
inline constexpr size_t CommentText = 132;        // version >= 160
inline constexpr size_t ArchiveOnlyFlag = 136;    // 16-bit, 1 = true, version >= 160
inline constexpr size_t ResetArchiveFlag = 138;   // 16-bit, 1 = true, version >= 160
inline constexpr size_t SpecRecords = 140;
// Version >= 160, in a field older callers leave 0: true (-1) asks that
// symbolic links be stored as links rather than followed.
inline constexpr size_t StoreLinksFlag = 144;
inline constexpr size_t ExcludeCount = 148;       // version >= 160
inline constexpr size_t ExcludeList = 152;        // version >= 160
inline constexpr size_t NewLayoutMarker = 212;
inline constexpr size_t NewSize = 216;
inline constexpr size_t SpecRecordSize = 104;     // offset 0: the string
inline constexpr int32_t NewLayoutVersion = 151;
}  // namespace zip

// UnzipParams: the first 72 bytes are common to both layouts.
namespace unzip {
inline constexpr size_t OwnerWindow = 0;
inline constexpr size_t Caller = 4;
inline constexpr size_t CallerVersion = 8;
inline constexpr size_t CallbackProc = 12;
inline constexpr size_t TraceFlag = 16;
inline constexpr size_t PasswordText = 24;
inline constexpr size_t TestFlag = 28;
inline constexpr size_t FixedTrueFlag = 40;
inline constexpr size_t VerboseFlag = 44;
inline constexpr size_t UpdateFlag = 48;
inline constexpr size_t FreshenFlag = 52;
inline constexpr size_t DirNamesFlag = 56;
inline constexpr size_t OverwriteFlag = 60;
inline constexpr size_t SpecCount = 64;
inline constexpr size_t ArchiveName = 68;
// Older layout, version < 152.
inline constexpr size_t OldLayoutMarker = 72;
inline constexpr size_t OldSpecList = 76;
inline constexpr size_t OldSize = 16464;
// Newer layout, version >= 152.
inline constexpr size_t SpecRecords = 72;
// Version >= 160, in a field older callers leave 0: true (-1) keeps the
// set-user-id, set-group-id and sticky bits of Unix entries on extraction.
inline constexpr size_t KeepSetIdFlag = 76;
inline constexpr size_t PasswordRequests = 104;  // version >= 160
inline constexpr size_t NewLayoutMarker = 144;
inline constexpr size_t NewSize = 148;
inline constexpr size_t SpecRecordSize = 72;
inline constexpr int32_t NewLayoutVersion = 152;
}  // namespace unzip

// The version from which the newer zip layout carries the comment, the
// archive-bit flags, the exclusions, and the unzip layout the password
// request count.
inline constexpr int32_t kExtraFieldsVersion = 160;

// CallbackRecord, filled by the library and passed by address.
namespace cb {
inline constexpr size_t Caller = 4;
// Value is 32 bits wide and keeps its meaning (sizes and counts clamped to
// 2 GiB less a byte); bytes 8 to 15, zero in older libraries, carry the whole
// unsigned 64-bit size or count of actions 1, 2, 5 and 6, so that files and
// archives of 4 GiB and more are reported as they are.
inline constexpr size_t Value64 = 8;
inline constexpr size_t ActionCode = 16;
inline constexpr size_t Code = 20;
inline constexpr size_t Value = 24;
inline constexpr size_t Text = 28;
inline constexpr size_t TextSize = 512;
inline constexpr size_t Size = 540;
}  // namespace cb

enum Action : int32_t {
  kActionNone = 0,
  kActionFileStarted = 1,     // Text: name, Value: size
  kActionBytesDone = 2,       // Value: bytes since the last report
  kActionBatchEnded = 3,
  kActionMessage = 4,         // Code: error code (0 for information), Text
  kActionFileCount = 5,       // Value: files to process
  kActionByteCount = 6,       // Value: bytes to process
  kActionNewName = 7,         // Text: name; answered with 8 and a new Text
  kActionPassword = 8,        // Code bit 0: for new entries; Value: repeat count
  kActionCrcError = 9,        // Code: found CRC, Value: expected; answer in Code
  kActionOverwrite = 10,      // Code bit 0: the existing file is older; Value: proposal/answer
  kActionSkipped = 11,        // Value low byte: skip reason, Code: error
};

// What the component writes back before the callback returns:
//   7  renamed: ActionCode 8 and Text = the new name (at most 511 bytes);
//      not renamed: the record unchanged.
//   8  Code 1 and Text = the password (at most 255 bytes), Value = requests
//      still allowed (at most 15); no password: Code 0, Value 0, Text as sent.
//   9  Code 1 keep the file, 0 discard it, 2 nobody decided.
//   10 Value 1 overwrite, 0 keep; unchanged when nobody decided.
// Texts sent to the component may use "/" or "\"; the component shows "\".

// Library error codes reported with action 4 that callers rely on. The
// libraries document their other codes beside these.
// Text: "Nothing found: " followed by the file specification.
inline constexpr int32_t kErrNothingFound = 767;
inline constexpr int32_t kErrArchiveNotCreated = 852237;

using CallbackFn = int32_t (*)(uint8_t* callbackRecord);
using ExecFn = int32_t (*)(uint8_t* block);
using VersionFn = int32_t (*)();

// Reading and writing the little-endian fields of a block.
inline void put32(uint8_t* base, size_t at, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) base[at + i] = static_cast<uint8_t>(u >> (8 * i));
}
inline void put16(uint8_t* base, size_t at, uint16_t v) {
  base[at] = static_cast<uint8_t>(v);
  base[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline int32_t get32(const uint8_t* base, size_t at) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(base[at + i]) << (8 * i);
  return static_cast<int32_t>(u);
}
inline uint16_t get16(const uint8_t* base, size_t at) {
  return static_cast<uint16_t>(base[at] | (base[at + 1] << 8));
}
inline bool flag32(const uint8_t* base, size_t at) { return get32(base, at) != 0; }
inline void put64(uint8_t* base, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) base[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint64_t get64(const uint8_t* base, size_t at) {
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(base[at + i]) << (8 * i);
  return u;
}

// The string a pointer field refers to; empty for offset 0.
inline std::string stringAt(const uint8_t* base, size_t pointerField) {
  int32_t off = get32(base, pointerField);
  if (off <= 0) return {};
  return std::string(reinterpret_cast<const char*>(base + off));
}

// The native callback address held in the slot that CallbackProc names.
inline CallbackFn callbackOf(const uint8_t* base, size_t callbackProcField) {
  int32_t off = get32(base, callbackProcField);
  if (off <= 0) return nullptr;
  CallbackFn fn = nullptr;
  std::memcpy(&fn, base + off, sizeof fn);
  return fn;
}

// Builds a parameter block: the fixed-size record, then whatever it points
// to. Offsets handed out stay valid; the storage is 8-aligned.
class BlockBuilder {
 public:
  explicit BlockBuilder(size_t recordSize) : m_bytes(align8(recordSize), 0) {}
  uint8_t* data() { return m_bytes.data(); }
  size_t size() const { return m_bytes.size(); }
  void put32(size_t at, int32_t v) { vmklib::put32(m_bytes.data(), at, v); }
  void put16(size_t at, uint16_t v) { vmklib::put16(m_bytes.data(), at, v); }
  // Appends a zero-terminated string, padded to `capacity` bytes when that
  // is larger; returns its offset.
  int32_t addString(const std::string& s, size_t capacity = 0) {
    size_t at = m_bytes.size();
    size_t len = std::max(s.size() + 1, capacity);
    m_bytes.resize(align8(at + len), 0);
    std::memcpy(m_bytes.data() + at, s.data(), s.size());
    return static_cast<int32_t>(at);
  }
  // Appends `size` zero bytes; returns their offset.
  int32_t addZeros(size_t size) {
    size_t at = m_bytes.size();
    m_bytes.resize(align8(at + size), 0);
    return static_cast<int32_t>(at);
  }
  // Appends the slot holding the native callback address.
  int32_t addCallback(CallbackFn fn) {
    int32_t at = addZeros(sizeof fn);
    std::memcpy(m_bytes.data() + at, &fn, sizeof fn);
    return at;
  }

 private:
  static size_t align8(size_t n) { return (n + 7) & ~size_t{7}; }
  std::vector<uint8_t> m_bytes;
};

}  // namespace vmklib

// ---- VMKUNZIP.DLL: message codes (action 4) and skip reasons (action 11) ----
// Every failure of an entry is one message naming the entry, followed by
// action 11 for that entry with the same code; decisions that skip a file
// (an existing file kept, a freshen without the file) come as action 11
// alone, with Code 0. A file specification that matched nothing is
// reported with vmklib::kErrNothingFound and "Nothing found: " followed by
// it. After a cancel (a non-zero callback answer) the library calls back no
// more.
namespace vmklib::unz {
inline constexpr int32_t kErrBadRequest = 0x7501;     // parameter block unreadable
inline constexpr int32_t kErrArchiveOpen = 0x7502;    // archive missing or unreadable
inline constexpr int32_t kErrArchiveFormat = 0x7503;  // not a zip archive / damaged directory
inline constexpr int32_t kErrUnsafeName = 0x7504;     // absolute, drive, "..", control characters
inline constexpr int32_t kErrLinkOut = 0x7505;        // a link (entry or on disk) leads outside
inline constexpr int32_t kErrMethod = 0x7506;         // compression method not supported
inline constexpr int32_t kErrPassword = 0x7507;       // no password, or none given is right
inline constexpr int32_t kErrCrc = 0x7508;            // CRC mismatch (file discarded, or test failed)
inline constexpr int32_t kErrData = 0x7509;           // damaged, truncated or oversized data
inline constexpr int32_t kErrOverlap = 0x750A;        // data shared with another entry
inline constexpr int32_t kErrWrite = 0x750B;          // folder, file or link could not be made
inline constexpr int32_t kErrInTheWay = 0x750C;       // a folder or special file has that name
inline constexpr int32_t kErrLocalHeader = 0x750D;    // local header missing or inconsistent
inline constexpr int32_t kInfoTested = 0;             // verbose: "<name> OK" (Code 0)

enum SkipReason : uint8_t {
  kSkipExistingKept = 1,  // an existing file stays (answer, or not older)
  kSkipNotPresent = 2,    // freshen: no file to replace
  kSkipUnsafeName = 3,
  kSkipMethod = 4,
  kSkipPassword = 5,
  kSkipDamaged = 6,       // CRC or data error
  kSkipWriteFailed = 7,
  kSkipOverlap = 8,
  kSkipLinkOut = 9,
};

// Action 10 proposal: 1 overwrite, 0 keep. The library proposes to keep,
// except under UpdateFlag/FreshenFlag with an older file on disk.
// Action 9 answer (Code): 1 keep the file, 0 discard it; 2 (no handler)
// discards, since a file that fails its CRC is damaged. Encrypted entries
// whose CRC fails count as a wrong password and never reach action 9, so a
// wrongly decrypted file is never kept.
}  // namespace vmklib::unz

// ---- VMKZIP.DLL: message codes (action 4) ----
// Beside vmklib::kErrNothingFound ("Nothing found: " and the file specification) and
// vmklib::kErrArchiveNotCreated (sent when, at the end of an add, no archive
// exists under the archive name), each failure is one message naming the
// file or archive. A file that cannot be read is left out and the others are
// added; every other error stops the operation, and the archive stays byte
// for byte as it was. After a cancel (a non-zero callback answer) the
// library calls back no more. Code 0 messages are information (verbose).
namespace vmklib::zp {
inline constexpr int32_t kErrBadRequest = 0x7601;     // parameter block unreadable
inline constexpr int32_t kErrArchiveOpen = 0x7602;    // existing archive cannot be opened
inline constexpr int32_t kErrArchiveFormat = 0x7603;  // existing archive damaged / not a zip
inline constexpr int32_t kErrSourceOpen = 0x7604;     // a file to add cannot be read (left out)
inline constexpr int32_t kErrWrite = 0x7605;          // writing the new archive failed (disk full)
inline constexpr int32_t kErrTempFile = 0x7606;       // the temporary archive cannot be created
inline constexpr int32_t kErrReplace = 0x7607;        // the new archive cannot take the old one's place
inline constexpr int32_t kErrNoPassword = 0x7608;     // encryption asked for, no password given
inline constexpr int32_t kErrTooLarge = 0x7609;       // a file or the archive needs zip64 (4 GiB)
inline constexpr int32_t kErrMoveDelete = 0x760A;     // MoveFlag: a source file could not be deleted
inline constexpr int32_t kErrCopyEntry = 0x760B;      // an existing entry is damaged and cannot be copied
inline constexpr int32_t kErrSourceChanged = 0x760C;  // a file changed while it was being added
inline constexpr int32_t kErrUnsafeName = 0x760D;     // a name no file could be extracted under (left out)
inline constexpr int32_t kInfo = 0;                   // verbose: "added: name", "deleted: name"
}  // namespace vmklib::zp
