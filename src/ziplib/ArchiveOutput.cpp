#include "ziplib/ArchiveOutput.h"

#include <algorithm>
#include <cstring>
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

void ArchiveOutput::fail() const {
  throw ZipLibraryError(vmklib::zp::kErrWrite,
                    "Write error on " + m_displayName + " (disk full?); the archive is unchanged.");
}

void ArchiveOutput::copyFrom(platform::File& source, uint64_t at, uint64_t count,
                             int32_t readError, const char* readMessage, std::string_view subject) {
  if (count == 0) return;
  if (m_copyCount > 0 && m_copySource == &source && m_copyAt + m_copyCount == at) {
    m_copyCount += count;
  } else {
    flushCopy();
    flushBuffer();
    m_copySource = &source;
    m_copyAt = at;
    m_copyCount = count;
    m_copyError = readError;
    m_copyMessage = readMessage;
    m_copySubject = subject;
  }
  m_position += count;
}

void ArchiveOutput::flushCopy() {
  if (m_copyCount == 0) return;
  const uint64_t count = std::exchange(m_copyCount, 0);
  // In pieces of the writeback step, each handed to the disk as soon as it
  // is copied: the disk writes while the kernel copies the next piece, and
  // a hint never covers more than the disk takes in at once (a hint over a
  // whole long stretch waits for the disk's queue, tens of milliseconds).
  const uint64_t writtenBefore = m_position - count;
  for (uint64_t done = 0; done < count;) {
    const uint64_t piece = std::min(kWritebackStep, count - done);
    bool readFailed = false;
    const int64_t n =
        m_file.copyFrom(*m_copySource, static_cast<int64_t>(m_copyAt + done), piece, readFailed);
    if (readFailed) throw ZipLibraryError(m_copyError, m_copyMessage + m_copySubject);
    if (n != static_cast<int64_t>(piece)) fail();
    done += piece;
    startWritebackSoFar(writtenBefore + done);
  }
}

void ArchiveOutput::flushBuffer() {
  flushCopy();
  if (m_used == 0) return;
  const int64_t n = m_file.write(m_buffer.data(), m_used);
  if (n != static_cast<int64_t>(m_used)) fail();
  m_used = 0;
  startWritebackSoFar(m_position);
}

void ArchiveOutput::startWritebackSoFar(uint64_t written) {
  if (written < m_writebackFrom) m_writebackFrom = written;  // truncated meanwhile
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
    if (count >= m_buffer.size()) {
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
  if (m_file.seek(static_cast<int64_t>(at)) < 0 ||
      m_file.write(bytes, count) != static_cast<int64_t>(count) ||
      m_file.seek(static_cast<int64_t>(m_position)) < 0)
    fail();
}

void ArchiveOutput::truncateTo(uint64_t at) {
  flushBuffer();
  if (!m_file.truncate(static_cast<int64_t>(at)) || m_file.seek(static_cast<int64_t>(at)) < 0)
    fail();
  m_position = at;
  m_writebackFrom = std::min(m_writebackFrom, at);
}

void ArchiveOutput::finish() {
  flushBuffer();
  if (!m_file.flush()) fail();
  m_file.close();
}

}  // namespace ziplib
