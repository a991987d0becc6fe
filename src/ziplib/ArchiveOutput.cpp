/*
 * Writes the new archive through a 1 MiB buffer, while stretches of another file to copy are
 * gathered in m_copy and joined when each continues the last. Any other write first hands on the
 * pending stretch, then the buffer, so bytes reach the file in the order they were given. A
 * stretch is copied at once, or, after copyInBackground, queued for the copier thread; settle()
 * waits for that queue before the file is written directly. Each copied piece and each buffer
 * flush goes through startWritebackSoFar, which asks the disk to start on every further 8 MiB.
 */
#include "ziplib/ArchiveOutput.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

#include "libabi/LibraryRecords.h"
#include "platform/HostFiles.h"
#include "ziplib/ZipLibraryError.h"

namespace ziplib {
namespace {
constexpr size_t kBufferSize = 1 << 20;
}

ArchiveOutput::ArchiveOutput(platform::File file, std::string displayName)
    : m_file(std::move(file)), m_displayName(std::move(displayName)), m_buffer(kBufferSize) {}

// The copier uses these members, so it is joined here; emptying the queue makes it return after
// the stretch it is on instead of copying the rest.
ArchiveOutput::~ArchiveOutput() {
  if (!m_copier.joinable()) return;
  {
    // A job given up: what is not copied yet never will be.
    std::lock_guard lock(m_copierMutex);
    m_copierStop = true;
    m_stretches.clear();
  }
  m_copierWake.notify_one();
  m_copier.join();
}

void ArchiveOutput::copyInBackground() {
  if (m_copier.joinable()) return;
  try {
    // If no thread can be made, m_copier stays unjoinable and flushCopy() copies each stretch
    // itself.
    m_copier = std::thread(&ArchiveOutput::copierLoop, this);
  } catch (const std::system_error&) {
    // The copies are made in turn.
  }
}

void ArchiveOutput::copierLoop() {
  for (;;) {
    Stretch stretch;
    {
      std::unique_lock lock(m_copierMutex);
      m_copierWake.wait(lock, [this] { return m_copierStop || !m_stretches.empty(); });
      if (m_copierStop) return;
      stretch = std::move(m_stretches.front());
      m_stretches.pop_front();
      // Set under the lock, so settle() never sees an empty queue while a stretch is still being
      // copied.
      m_copierBusy = true;
    }
    std::exception_ptr failure;
    try {
      copyStretch(stretch);
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard lock(m_copierMutex);
    m_copierBusy = false;
    // Later stretches would follow a gap, so they are dropped; the failure is thrown by the next
    // flushCopy() or settle().
    if (failure) {
      m_copierFailure = failure;
      m_stretches.clear();
    }
    if (m_stretches.empty()) m_copierIdle.notify_all();
  }
}

void ArchiveOutput::settle() {
  if (!m_copier.joinable()) return;
  std::unique_lock lock(m_copierMutex);
  m_copierIdle.wait(lock, [this] { return m_stretches.empty() && !m_copierBusy; });
  // The failure is kept, so every later settle() throws it again.
  if (m_copierFailure) std::rethrow_exception(m_copierFailure);
}

void ArchiveOutput::fail() const {
  throw ZipLibraryError(vmklib::zp::kErrWrite,
                    "Write error on " + m_displayName + " (disk full?); the archive is unchanged.");
}

void ArchiveOutput::copyFrom(platform::File& source, uint64_t at, uint64_t count,
                             int32_t readError, const char* readMessage, std::string_view subject) {
  if (count == 0) return;
  // For example, a stretch at 100 of 50 bytes followed by one at 150 of 30 from the same file
  // becomes one stretch at 100 of 80.
  if (m_copy.count > 0 && m_copy.source == &source && m_copy.at + m_copy.count == at) {
    m_copy.count += count;
  } else {
    flushCopy();
    flushBuffer();
    m_copy = Stretch{&source, at, count, readError, readMessage, std::string(subject), m_position};
  }
  // The position counts bytes still gathered, so position() is where the next byte will land.
  m_position += count;
}

void ArchiveOutput::flushCopy() {
  if (m_copy.count == 0) return;
  Stretch stretch = std::exchange(m_copy, Stretch{});
  if (!m_copier.joinable()) return copyStretch(stretch);
  std::lock_guard lock(m_copierMutex);
  if (m_copierFailure) std::rethrow_exception(m_copierFailure);
  m_stretches.push_back(std::move(stretch));
  m_copierWake.notify_one();
}

void ArchiveOutput::copyStretch(const Stretch& stretch) {
  // In pieces of the writeback step, each handed to the disk as soon as it
  // is copied: the disk writes while the kernel copies the next piece, and
  // a hint never covers more than the disk takes in at once (a hint over a
  // whole long stretch waits for the disk's queue, tens of milliseconds).
  for (uint64_t done = 0; done < stretch.count;) {
    // A 20 MiB stretch goes as pieces of 8, 8 and 4 MiB.
    const uint64_t piece = std::min(kWritebackStep, stretch.count - done);
    bool readFailed = false;
    const int64_t n = m_file.copyFrom(*stretch.source, static_cast<int64_t>(stretch.at + done),
                                      piece, readFailed);
    // A read failure of the source is told apart from a short write to the output.
    if (readFailed) throw ZipLibraryError(stretch.error, stretch.message + stretch.subject);
    if (n != static_cast<int64_t>(piece)) fail();
    done += piece;
    startWritebackSoFar(stretch.writtenBefore + done);
  }
}

void ArchiveOutput::flushBuffer() {
  flushCopy();
  if (m_used == 0) return;
  // Buffered bytes come after the queued stretches, so the copier must be done first.
  settle();
  const int64_t n = m_file.write(m_buffer.data(), m_used);
  if (n != static_cast<int64_t>(m_used)) fail();
  m_used = 0;
  startWritebackSoFar(m_position);
}

void ArchiveOutput::startWritebackSoFar(uint64_t written) {
  // Keeps the unsigned difference below from wrapping.
  if (written < m_writebackFrom) m_writebackFrom = written;  // truncated meanwhile
  // From 0, having written 5 MiB asks nothing; at 9 MiB the hint covers 0 to 9 MiB and the next
  // starts there.
  if (written - m_writebackFrom < kWritebackStep) return;
  platform::startWriteback(m_file.descriptor(), m_writebackFrom, written - m_writebackFrom);
  m_writebackFrom = written;
}

void ArchiveOutput::write(const void* bytes, size_t count) {
  if (count == 0) return;
  flushCopy();
  if (m_used + count <= m_buffer.size()) {
    std::memcpy(m_buffer.data() + m_used, bytes, count);
    m_used += count;
  } else {
    flushBuffer();
    // A write of at least the buffer's size skips the buffer.
    if (count >= m_buffer.size()) {
      settle();
      if (m_file.write(bytes, count) != static_cast<int64_t>(count)) fail();
      m_position += count;
      startWritebackSoFar(m_position);
      return;
    } else {
      std::memcpy(m_buffer.data(), bytes, count);
      m_used = count;
    }
  }
  m_position += count;
}

void ArchiveOutput::patch(uint64_t at, const void* bytes, size_t count) {
  flushBuffer();
  settle();
  // Seeks back to m_position, so the following writes append again.
  if (m_file.seek(static_cast<int64_t>(at)) < 0 ||
      m_file.write(bytes, count) != static_cast<int64_t>(count) ||
      m_file.seek(static_cast<int64_t>(m_position)) < 0)
    fail();
}

void ArchiveOutput::truncateTo(uint64_t at) {
  flushBuffer();
  settle();
  if (!m_file.truncate(static_cast<int64_t>(at)) || m_file.seek(static_cast<int64_t>(at)) < 0)
    fail();
  m_position = at;
  // Hints restart at the new end.
  m_writebackFrom = std::min(m_writebackFrom, at);
}

void ArchiveOutput::finish() {
  flushBuffer();
  settle();
  // The flush is what reports bytes that never reached the disk.
  if (!m_file.flush()) fail();
  m_file.close();
}

}  // namespace ziplib
