#pragma once
// Everything VMKZIP.DLL tells or asks its caller goes through here: one
// callback record per call, filled as the shared header lays it out. A
// non-zero answer throws Cancelled, and from then on nothing is reported.

#include <cstdint>
#include <optional>
#include <string>

#include "libabi/LibraryRecords.h"

namespace ziplib {

class Reporter {
 public:
  Reporter(int32_t caller, vmklib::CallbackFn callback) : m_caller(caller), m_callback(callback) {}

  void fileCount(uint64_t files);
  void byteCount(uint64_t bytes);
  void fileStarted(const std::string& name, uint64_t size);
  // Counts bytes; reports them in steps of at most kByteStep.
  void bytesDone(uint64_t bytes);
  void batchEnded();
  void message(int32_t code, const std::string& text);
  // Action 7: the caller may rename a new entry. The new name, if changed.
  std::optional<std::string> newName(const std::string& name);
  // Action 8 with bit 0 of Code: a password for new entries; empty when
  // none was given.
  std::string askPassword(const std::string& forName);

  bool cancelled() const { return m_cancelled; }

  static constexpr uint64_t kByteStep = 64 * 1024;

 private:
  struct Answer {
    int32_t action = 0;
    int32_t code = 0;
    int32_t value = 0;
    std::string text;
  };
  Answer call(int32_t action, int32_t code, int64_t value, const std::string& text);

  int32_t m_caller;
  vmklib::CallbackFn m_callback;
  bool m_cancelled = false;
};

}  // namespace ziplib
