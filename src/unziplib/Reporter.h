#pragma once
// Talking back to the caller through its callback: reports, questions and
// the stop request.
//
// Every call fills a fresh CallbackRecord. A non-zero answer means "stop":
// the Reporter then throws Stopped, which unwinds the run to UnzipLibExec
// (pending files are removed on the way by their owners), and it makes no
// further calls. Without a callback every report is dropped and every
// question gets the library's own default.

#include <cstdint>
#include <optional>
#include <string>

#include "libabi/LibraryRecords.h"

namespace unziplib {

struct Stopped {};

struct PasswordAnswer {
  std::string password;
  int repeatCount = 0;  // the caller's repeat count after this answer
};

class Reporter {
 public:
  Reporter(vmklib::CallbackFn callback, int32_t caller) : m_callback(callback), m_caller(caller) {}

  void fileCount(uint64_t files);
  void byteCount(uint64_t bytes);
  void fileStarted(const std::string& name, uint64_t size);
  // Accumulates; reported at least every 64 KiB and by flushBytes.
  void bytesDone(uint64_t bytes);
  void flushBytes();
  void batchEnded();
  void message(int32_t code, const std::string& text);
  void skipped(const std::string& name, uint8_t reason, int32_t code);

  // Action 10: true to overwrite. `proposal` is the answer without handler.
  bool askOverwrite(const std::string& name, bool existingIsOlder, bool proposal);
  // Action 8; nullopt when the caller gives no password.
  std::optional<PasswordAnswer> askPassword(const std::string& name, int repeatCount);
  // Action 9: true to keep the file. No handler (answer 2) discards.
  bool askKeepAfterCrcError(const std::string& name, uint32_t found, uint32_t expected);

 private:
  struct Record;
  // Sends the record, throws Stopped on a non-zero answer.
  void send(Record& record);
  void report(int32_t action, int32_t code, int32_t value, const std::string& text);
  // A size or count: clamped in Value, whole in Value64.
  void reportAmount(int32_t action, uint64_t amount, const std::string& text);

  vmklib::CallbackFn m_callback;
  int32_t m_caller;
  uint64_t m_pendingBytes = 0;
};

}  // namespace unziplib
