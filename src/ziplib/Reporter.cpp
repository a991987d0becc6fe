/*
 * Packs each report or question into one fixed-size callback record, hands it to the caller's
 * callback, and reads the same record back as the answer. Every public method is a thin wrapper
 * over call() with its own action code. Once the callback answers non-zero, the reporter is marked
 * cancelled, and each later call made while a callback is set throws Cancelled before building a
 * record.
 */
#include "ziplib/Reporter.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "ziplib/ZipLibraryError.h"

namespace ziplib {

Reporter::Answer Reporter::call(int32_t action, int32_t code, int64_t value,
                                const std::string& text) {
  Answer a;
  // With no callback set, nothing is reported and every answer is the defaults, even after a
  // cancel.
  if (!m_callback) return a;
  if (m_cancelled) throw Cancelled();
  alignas(8) std::array<uint8_t, vmklib::cb::Size> record{};
  vmklib::put32(record.data(), vmklib::cb::Caller, m_caller);
  vmklib::put32(record.data(), vmklib::cb::ActionCode, action);
  vmklib::put32(record.data(), vmklib::cb::Code, code);
  // Value is 32 bits wide; larger counts are reported as the largest value.
  vmklib::put32(record.data(), vmklib::cb::Value,
                static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)));
  // Only positive values also go into the 64-bit field; zero or negative values leave it zero, as
  // the record was zero-filled.
  if (value > 0) vmklib::put64(record.data(), vmklib::cb::Value64, static_cast<uint64_t>(value));
  // At most TextSize - 1 bytes are copied, so the zero-filled record always keeps a terminating
  // NUL.
  std::memcpy(record.data() + vmklib::cb::Text, text.data(),
              std::min(text.size(), vmklib::cb::TextSize - 1));
  const int32_t answer = m_callback(record.data());
  // The callback may rewrite the record's fields, so they are read back as its answer.
  a.action = vmklib::get32(record.data(), vmklib::cb::ActionCode);
  a.code = vmklib::get32(record.data(), vmklib::cb::Code);
  a.value = vmklib::get32(record.data(), vmklib::cb::Value);
  const char* t = reinterpret_cast<const char*>(record.data() + vmklib::cb::Text);
  a.text.assign(t, strnlen(t, vmklib::cb::TextSize));
  // The answer fields are read first, but a non-zero return discards them and cancels.
  if (answer != 0) {
    m_cancelled = true;
    throw Cancelled();
  }
  return a;
}

void Reporter::fileCount(uint64_t files) {
  call(vmklib::kActionFileCount, 0, static_cast<int64_t>(files), "");
}

void Reporter::byteCount(uint64_t bytes) {
  call(vmklib::kActionByteCount, 0, static_cast<int64_t>(std::min<uint64_t>(bytes, INT64_MAX)), "");
}

void Reporter::fileStarted(const std::string& name, uint64_t size) {
  call(vmklib::kActionFileStarted, 0, static_cast<int64_t>(std::min<uint64_t>(size, INT64_MAX)),
       name);
}

void Reporter::bytesDone(uint64_t bytes) {
  // Zero bytes make no call; 150 KiB, for example, is reported as 64, 64 and 22 KiB.
  while (bytes > 0) {
    const uint64_t step = std::min(bytes, kByteStep);
    call(vmklib::kActionBytesDone, 0, static_cast<int64_t>(step), "");
    bytes -= step;
  }
}

void Reporter::batchEnded() { call(vmklib::kActionBatchEnded, 0, 0, ""); }

void Reporter::message(int32_t code, const std::string& text) {
  call(vmklib::kActionMessage, code, 0, text);
}

std::optional<std::string> Reporter::newName(const std::string& name) {
  Answer a = call(vmklib::kActionNewName, 0, 0, name);
  // A new name counts only when the callback set the action to kActionPassword and gave non-empty
  // text that differs from `name`.
  if (a.action != vmklib::kActionPassword || a.text.empty() || a.text == name) return std::nullopt;
  return a.text;
}

std::string Reporter::askPassword(const std::string& forName) {
  Answer a = call(vmklib::kActionPassword, 1, 0, forName);
  // The callback gives a password only by setting Code to 1; anything else means none.
  if (a.code != 1) return {};
  return a.text;
}

}  // namespace ziplib
