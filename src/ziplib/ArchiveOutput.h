#pragma once
// The new archive as it is written: a seekable file behind a large write
// buffer. What is written goes to the disk in the background as it comes,
// so that the flush at the end, which the archive's safety needs, waits
// for little. A write that does not go through completely (a full disk, a
// medium taken out) throws ZipLibraryError(kErrWrite); the caller then removes
// the file.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/File.h"

namespace ziplib {

class ArchiveOutput {
 public:
  ArchiveOutput(platform::File file, std::string displayName);
  ~ArchiveOutput();
  ArchiveOutput(const ArchiveOutput&) = delete;
  ArchiveOutput& operator=(const ArchiveOutput&) = delete;

  // From here on the gathered stretches are copied on a thread of their own
  // while the caller goes on (reading the next headers, making the central
  // headers). Every other write, patch, truncation and the finish waits for
  // the copies first; a copy's failure is thrown by the next call that
  // gathers or waits, as it would have been by the copy. For a job that
  // mostly copies and writes little in between (a delete); without a
  // thread to spare the copies stay in turn.
  void copyInBackground();

  void write(const void* bytes, size_t count);
  void write(const std::string& bytes) { write(bytes.data(), bytes.size()); }
  // Appends `count` bytes of `source` from `at`. Neighbouring stretches are
  // gathered and copied in one go, inside the kernel where it can, when the
  // next other write, patch or the finish comes. A source that cannot be
  // read throws ZipLibraryError(readError, readMessage + subject) of the
  // first stretch gathered (the message is made only then); a short write
  // throws like write().
  void copyFrom(platform::File& source, uint64_t at, uint64_t count, int32_t readError,
                const char* readMessage, std::string_view subject);
  void copyFrom(platform::File& source, uint64_t at, uint64_t count, int32_t readError,
                const std::string& readMessage) {
    copyFrom(source, at, count, readError, "", readMessage);
  }
  uint64_t position() const { return m_position; }
  // Overwrites bytes already written (a local header whose sizes are known
  // only after the data), keeping the position at the end.
  void patch(uint64_t at, const void* bytes, size_t count);
  // Drops everything from `at` on (an entry that is written again).
  void truncateTo(uint64_t at);
  // Flushes and closes; throws when the last bytes do not reach the disk.
  void finish();

 private:
  // A stretch to copy, and how its failure is named.
  struct Stretch {
    platform::File* source = nullptr;
    uint64_t at = 0;
    uint64_t count = 0;
    int32_t error = 0;
    const char* message = "";
    std::string subject;
    uint64_t writtenBefore = 0;  // the output's length in front of it
  };
  void flushBuffer();
  void flushCopy();
  void copyStretch(const Stretch& stretch);
  // Waits until the copier has copied what it was given; throws its failure.
  void settle();
  void copierLoop();
  // Hands the bytes before `written` that the disk has not been asked for
  // to it, once they make a step.
  void startWritebackSoFar(uint64_t written);
  static constexpr uint64_t kWritebackStep = 8u << 20;
  [[noreturn]] void fail() const;

  platform::File m_file;
  std::string m_displayName;
  std::vector<uint8_t> m_buffer;
  size_t m_used = 0;
  uint64_t m_position = 0;
  uint64_t m_writebackFrom = 0;  // bytes before this were handed to the disk
  // A stretch of an existing archive still to be copied behind the buffer.
  Stretch m_copy;
  // The copier (copyInBackground): stretches in the order they were given,
  // the output file its alone while it has any.
  std::thread m_copier;
  std::mutex m_copierMutex;
  std::condition_variable m_copierWake;
  std::condition_variable m_copierIdle;
  std::deque<Stretch> m_stretches;
  bool m_copierBusy = false;
  bool m_copierStop = false;
  std::exception_ptr m_copierFailure;
};

}  // namespace ziplib
