#pragma once
// The new archive as it is written: a seekable file behind a large write
// buffer. What is written goes to the disk in the background as it comes,
// so that the flush at the end, which the archive's safety needs, waits
// for little. A write that does not go through completely (a full disk, a
// medium taken out) throws ZipLibraryError(kErrWrite); the caller then removes
// the file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/File.h"

namespace ziplib {

class ArchiveOutput {
 public:
  ArchiveOutput(platform::File file, std::string displayName);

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
  void flushBuffer();
  void flushCopy();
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
  platform::File* m_copySource = nullptr;
  uint64_t m_copyAt = 0;
  uint64_t m_copyCount = 0;
  int32_t m_copyError = 0;
  const char* m_copyMessage = "";
  std::string m_copySubject;
};

}  // namespace ziplib
