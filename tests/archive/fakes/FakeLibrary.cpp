// A stand-in for VMKZIP.DLL or VMKUNZIP.DLL. Built several times with
//   FAKE_VERSION=<n>   the version it reports (and whose layout it reads)
//   FAKE_UNZIP         the unzip library's names and layouts (else the zip's)
//   FAKE_NO_EXEC / FAKE_NO_VERSION   leave that entry point out
#include "FakeLibrary.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>

#include "libabi/LibraryRecords.h"

using namespace vmklib;

namespace {

// The one state every export shares. FakeLibraryState hands the test a pointer to it, so a test
// sets script, result and callerOverride before calling the Exec entry, then reads what was
// recorded.
fake::State g_state;

#ifdef FAKE_UNZIP
namespace layout = vmklib::unzip;
#else
namespace layout = vmklib::zip;
#endif

// The layout read follows the version the build reports, so a build never reads one layout while
// reporting another.
constexpr bool kNewer = FAKE_VERSION >= layout::NewLayoutVersion;
// The number of bytes at the start of the block that are copied into State::record.
constexpr size_t kRecordSize = kNewer ? layout::NewSize : layout::OldSize;

// Offsets count from the block's start. Zero or negative means no string and gives "". Otherwise
// the string runs to the first zero byte.
std::string stringAtOffset(const uint8_t* block, int32_t offset) {
  if (offset <= 0) return {};
  return std::string(reinterpret_cast<const char*>(block + offset));
}

// Copies the fixed record and resolves each pointer field to its string. It also gathers every
// offset the block refers to into targets, zero and negative ones included, so passwordRoom can be
// measured at the end.
void recordBlock(const uint8_t* block) {
  fake::State& s = g_state;
  s.record.assign(block, block + kRecordSize);
  std::set<int32_t> targets;  // every offset the record refers to
  // A string is stored only for a positive offset, but the offset always goes into targets.
  auto keep = [&](size_t field) {
    int32_t at = get32(block, field);
    targets.insert(at);
    if (at > 0) s.strings[field] = stringAtOffset(block, at);
  };
  keep(layout::PasswordText);
  keep(layout::ArchiveName);
  // The callback's offset only bounds the password's room; no string is read from it.
  targets.insert(get32(block, layout::CallbackProc));
#ifndef FAKE_UNZIP
  keep(zip::SuffixList);
  if (kNewer) {
    keep(zip::TempPath);
    keep(zip::CommentText);
    int32_t list = get32(block, zip::ExcludeList);
    targets.insert(list);
    // The exclude list is an array of 4-byte offsets at `list`. A list offset of zero or less
    // skips it, whatever ExcludeCount holds.
    for (int32_t i = 0; list > 0 && i < get32(block, zip::ExcludeCount); ++i) {
      int32_t at = get32(block, static_cast<size_t>(list) + 4 * static_cast<size_t>(i));
      targets.insert(at);
      s.excludes.push_back(stringAtOffset(block, at));
    }
  }
#endif
  const int32_t count = get32(block, layout::SpecCount);
  if (kNewer) {
    int32_t records = get32(block, layout::SpecRecords);
    targets.insert(records);
    // Each spec record starts with its string's offset. Any nonzero byte after the first four
    // clears specRecordsReservedZero.
    for (int32_t i = 0; records > 0 && i < count; ++i) {
      size_t at = static_cast<size_t>(records) + layout::SpecRecordSize * static_cast<size_t>(i);
      int32_t spec = get32(block, at);
      targets.insert(spec);
      s.specs.push_back(stringAtOffset(block, spec));
      for (size_t b = 4; b < layout::SpecRecordSize; ++b)
        if (block[at + b] != 0) s.specRecordsReservedZero = false;
    }
  } else {
    // All kSpecSlots slots are read. The first SpecCount hold specs, and a nonzero slot past them
    // clears specSlotsBeyondCountZero. With a negative count, every slot is treated as past the
    // count.
    for (size_t i = 0; i < kSpecSlots; ++i) {
      int32_t spec = get32(block, layout::OldSpecList + 4 * i);
      if (i < static_cast<size_t>(count)) {
        targets.insert(spec);
        s.specs.push_back(stringAtOffset(block, spec));
      } else if (spec != 0) {
        s.specSlotsBeyondCountZero = false;
      }
    }
  }
  int32_t password = get32(block, layout::PasswordText);
  auto next = targets.upper_bound(password);
  // The room is the distance to the smallest target above the password's offset. For example, a
  // password at 200 and a name at 232 give 32. With nothing above it, the room is SIZE_MAX.
  s.passwordRoom = next == targets.end() ? SIZE_MAX : static_cast<size_t>(*next - password);
}

[[maybe_unused]] int32_t play(uint8_t* block) {
  fake::State& s = g_state;
  ++s.execCalls;
  recordBlock(block);
  CallbackFn callback = callbackOf(block, layout::CallbackProc);
  // A zero override means the block's own Caller field is sent.
  const int32_t caller = s.callerOverride != 0 ? static_cast<int32_t>(s.callerOverride)
                                               : get32(block, layout::Caller);
  for (const fake::Step& step : s.script) {
    // Zero-filled, so text shorter than TextSize ends with a zero. Longer text is cut to TextSize
    // bytes.
    uint8_t record[cb::Size] = {};
    put32(record, cb::Caller, caller);
    put32(record, cb::ActionCode, step.action);
    put32(record, cb::Code, step.code);
    put32(record, cb::Value, step.value);
    put64(record, cb::Value64, step.value64);
    std::memcpy(record + cb::Text, step.text.data(), std::min(step.text.size(), cb::TextSize));
    fake::Reply reply;
    reply.answer = callback(record);
    reply.action = get32(record, cb::ActionCode);
    reply.code = get32(record, cb::Code);
    reply.value = get32(record, cb::Value);
    const char* text = reinterpret_cast<const char*>(record + cb::Text);
    // strnlen bounds the read, so a callback that fills Text without a zero still gives at most
    // TextSize characters.
    reply.text.assign(text, strnlen(text, cb::TextSize));
    s.replies.push_back(reply);
    // Steps after a nonzero answer get no Reply entry.
    if (reply.answer != 0) break;  // asked to stop
  }
  // The return value is whatever the test put in result, independent of the replies.
  return s.result;
}

}  // namespace

extern "C" {

fake::State* FakeLibraryState() { return &g_state; }

#ifndef FAKE_NO_VERSION
#ifdef FAKE_UNZIP
int32_t GetUnzipLibVersion() { return FAKE_VERSION; }
#else
int32_t GetZipLibVersion() { return FAKE_VERSION; }
#endif
#endif

#ifndef FAKE_NO_EXEC
#ifdef FAKE_UNZIP
int32_t UnzipLibExec(uint8_t* block) { return play(block); }
#else
int32_t ZipLibExec(uint8_t* block) { return play(block); }
#endif
#endif

}  // extern "C"
