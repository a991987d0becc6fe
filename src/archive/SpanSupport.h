#pragma once
// What the spanning code shares: the label and number rules of a set's
// volumes, a guard for the running flags, the edge that turns a failed step
// into a result, and the small record helpers of WriteSpan and ReadSpan.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "archive/MessageIds.h"
#include "platform/DriveTable.h"
#include "platform/File.h"
#include "zipformat/LeReader.h"

namespace archive {
class TZipArchiver;
}

namespace archive::span {

inline const std::string kLabelPrefix = "PKBACK# ";

// Fixed and network drives keep a set as numbered files; every other kind
// of drive holds one volume per disk.
inline bool isFileVolumeDrive(platform::DriveType type) {
  return type == platform::DriveType::Fixed || type == platform::DriveType::Remote;
}

// The number in three characters of `text` from `at`; -1 when they are not
// three digits.
inline int threeDigits(const std::string& text, size_t at) {
  if (at > text.size() || text.size() - at < 3) return -1;
  int n = 0;
  for (size_t i = at; i < at + 3; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    n = n * 10 + (text[i] - '0');
  }
  return n;
}

// Sets a running flag for the life of the guard and puts back what was
// there, so that Add, which is running already, stays marked when the span
// step inside it ends.
class RunningGuard {
 public:
  explicit RunningGuard(bool& flag) : m_flag(flag), m_previous(flag) { m_flag = true; }
  ~RunningGuard() { m_flag = m_previous; }
  RunningGuard(const RunningGuard&) = delete;
  RunningGuard& operator=(const RunningGuard&) = delete;

 private:
  bool& m_flag;
  bool m_previous;
};

// The edge of WriteSpan and ReadSpan: runs `step` and reports what it throws
// through `zip`, once. 0 when the step ended normally; -7 for the engine's
// own error, -8 when memory ran out, -9 for any other exception.
int runSpanStep(TZipArchiver& zip, const std::function<void()>& step);

// What the copies go by in a local header (30 bytes) and a central header
// (46 bytes). Reading either checks its signature first (msg::LocalSignatureWrong,
// msg::CentralSignatureWrong) and then reads its name from `in`, which stands just
// behind the header (msg::LocalNameReadError, msg::CentralNameReadError); both are
// raised as the engine's exception.
struct LocalHeaderFields {
  uint16_t flags = 0;
  uint32_t packedSize = 0;  // 0 when a data descriptor behind the data holds it
  uint16_t nameLength = 0;
  uint16_t extraLength = 0;
};
LocalHeaderFields readLocalHeaderName(std::span<const uint8_t> header, platform::File& in,
                                      std::string& name);

struct CentralHeaderFields {
  uint32_t packedSize = 0;
  uint16_t nameLength = 0;
  uint16_t extraLength = 0;
  uint16_t commentLength = 0;
};
CentralHeaderFields readCentralHeaderName(std::span<const uint8_t> header, platform::File& in,
                                          std::string& name);

// Names the entry whose local record is about to be copied: a "Copying: "
// notice and the start of its progress, counted over the whole record
// (header, name, extra field, packed data and a data descriptor if it has
// one). `name` is the name as stored, of the length the header gives.
void announceLocalRecord(TZipArchiver& zip, const std::string& name, uint32_t packed,
                         uint16_t extraLength, bool descriptor);

// An entry name as the messages show it, with "\" as separator.
inline std::string shownName(std::string name) {
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

// Little-endian numbers written over bytes of a record already read.
inline void patchU16(uint8_t* at, uint16_t v) { zipformat::storeU16(at, v); }
inline void patchU32(uint8_t* at, uint32_t v) { zipformat::storeU32(at, v); }

}  // namespace archive::span
