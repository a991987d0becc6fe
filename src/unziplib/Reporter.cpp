/*
 * Packs each report or question into a fixed-size record of 32-bit fields and a zero-ended text,
 * hands it to the caller's callback, and for questions reads the answer back from that same
 * record. Every call goes through send, which drops the record when no callback is set and throws
 * Stopped on a non-zero return. Byte progress is summed in m_pendingBytes and sent only once it
 * reaches kBytesReportStep, or on a flush.
 */
#include "unziplib/Reporter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace unziplib {
namespace {

namespace cb = vmklib::cb;
constexpr uint64_t kBytesReportStep = 64 * 1024;

// Counts and sizes travel in a signed 32-bit field; beyond it they are
// clamped rather than turned negative.
int32_t clampValue(uint64_t v) {
  // Example: 5,000,000,000 becomes 2,147,483,647, while reportAmount still puts the whole value in
  // Value64.
  return static_cast<int32_t>(std::min<uint64_t>(v, std::numeric_limits<int32_t>::max()));
}

}  // namespace

struct Reporter::Record {
  std::array<uint8_t, cb::Size> bytes{};
  // The array starts zeroed, so unset fields read 0, and the text copied below, capped at TextSize
  // - 1 bytes, keeps a closing zero in the last byte.
  Record(int32_t caller, int32_t action, int32_t code, int32_t value, const std::string& text) {
    vmklib::put32(bytes.data(), cb::Caller, caller);
    vmklib::put32(bytes.data(), cb::ActionCode, action);
    vmklib::put32(bytes.data(), cb::Code, code);
    vmklib::put32(bytes.data(), cb::Value, value);
    // The field ends at its first zero byte: a zero inside a stored name
    // would cut the report short and leave a name no one recognises.
    std::string shown;
    // Example: the bytes a, zero, b become the four characters a, backslash, 0, b.
    for (char c : text) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    const size_t n = std::min(shown.size(), cb::TextSize - 1);
    std::memcpy(bytes.data() + cb::Text, shown.data(), n);
  }
  int32_t code() const { return vmklib::get32(bytes.data(), cb::Code); }
  int32_t value() const { return vmklib::get32(bytes.data(), cb::Value); }
  std::string text() const {
    const char* start = reinterpret_cast<const char*>(bytes.data() + cb::Text);
    return std::string(start, strnlen(start, cb::TextSize));
  }
};

void Reporter::send(Record& record) {
  if (!m_callback) return;
  if (m_callback(record.bytes.data()) != 0) {
    m_callback = nullptr;  // a stopped run calls back no more
    throw Stopped{};
  }
}

void Reporter::report(int32_t action, int32_t code, int32_t value, const std::string& text) {
  Record record(m_caller, action, code, value, text);
  send(record);
}

void Reporter::reportAmount(int32_t action, uint64_t amount, const std::string& text) {
  Record record(m_caller, action, 0, clampValue(amount), text);
  vmklib::put64(record.bytes.data(), cb::Value64, amount);
  send(record);
}

void Reporter::fileCount(uint64_t files) { reportAmount(vmklib::kActionFileCount, files, {}); }

void Reporter::byteCount(uint64_t bytes) { reportAmount(vmklib::kActionByteCount, bytes, {}); }

void Reporter::fileStarted(const std::string& name, uint64_t size) {
  reportAmount(vmklib::kActionFileStarted, size, name);
}

void Reporter::bytesDone(uint64_t bytes) {
  // Example: three calls of 30,000 bytes send nothing, nothing, then 90,000.
  m_pendingBytes += bytes;
  if (m_pendingBytes >= kBytesReportStep) flushBytes();
}

void Reporter::flushBytes() {
  if (m_pendingBytes == 0) return;
  const uint64_t bytes = m_pendingBytes;
  // Cleared before reporting, so if the callback stops the run these bytes are not sent a second
  // time.
  m_pendingBytes = 0;
  reportAmount(vmklib::kActionBytesDone, bytes, {});
}

void Reporter::batchEnded() {
  // Pending bytes go out first, so the caller sees them before the end of the batch.
  flushBytes();
  report(vmklib::kActionBatchEnded, 0, 0, {});
}

void Reporter::message(int32_t code, const std::string& text) {
  report(vmklib::kActionMessage, code, 0, text);
}

void Reporter::skipped(const std::string& name, uint8_t reason, int32_t code) {
  report(vmklib::kActionSkipped, code, reason, name);
}

bool Reporter::askOverwrite(const std::string& name, bool existingIsOlder, bool proposal) {
  Record record(m_caller, vmklib::kActionOverwrite, existingIsOlder ? 1 : 0, proposal ? 1 : 0, name);
  send(record);
  // Reached here only without a callback, since send throws whenever it clears one; otherwise the
  // answer is the low byte of Value as the callback left it.
  if (!m_callback) return proposal;
  return (record.value() & 0xFF) != 0;
}

std::optional<PasswordAnswer> Reporter::askPassword(const std::string& name, int repeatCount) {
  if (!m_callback) return std::nullopt;
  Record record(m_caller, vmklib::kActionPassword, 0, repeatCount, name);
  send(record);
  // Code 1 is the caller's sign that it answered; the returned repeat count is kept within 0 to
  // 15, and an empty password counts as no answer.
  if (record.code() != 1) return std::nullopt;
  PasswordAnswer answer{record.text(), std::clamp(record.value(), 0, 15)};
  if (answer.password.empty()) return std::nullopt;
  return answer;
}

bool Reporter::askKeepAfterCrcError(const std::string& name, uint32_t found, uint32_t expected) {
  if (!m_callback) return false;
  // The CRCs go into the signed fields bit for bit; only an answer code of 1 keeps the file.
  Record record(m_caller, vmklib::kActionCrcError, static_cast<int32_t>(found),
                static_cast<int32_t>(expected), name);
  send(record);
  return record.code() == 1;
}

}  // namespace unziplib
