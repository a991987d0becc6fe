/*
 * Implements the two byte sources. Memory reads copy straight out of the span. File reads are
 * served from a cached window of up to m_windowLength bytes, and large reads go straight to the
 * file. A failed window fill empties the window, so no stale bytes are served afterwards.
 */
#include "zipformat/ByteSource.h"

#include <algorithm>
#include <cstring>

#include "platform/File.h"

namespace zipformat {

bool MemorySource::readAt(uint64_t offset, void* out, size_t count) {
  if (!inside(offset, count)) return false;
  if (count) std::memcpy(out, m_bytes.data() + offset, count);
  return true;
}

FileSource::FileSource(platform::File& file) : m_file(file) {
  const int64_t n = file.size();
  m_size = n > 0 ? static_cast<uint64_t>(n) : 0;
}

void FileSource::setWindowLength(size_t length) {
  m_windowLength = std::clamp(length, kMinWindow, kWindow);
}

bool FileSource::readDirect(uint64_t offset, void* out, size_t count) {
  if (m_file.seek(static_cast<int64_t>(offset)) < 0) return false;
  return m_file.readFully(out, count) == count;
}

bool FileSource::readAt(uint64_t offset, void* out, size_t count) {
  if (!inside(offset, count)) return false;
  if (count == 0) return true;
  // Reads over half the largest window bypass it and leave the cached window as it was.
  if (count > kWindow / 2) return readDirect(offset, out, count);
  const bool inWindow = offset >= m_windowStart && offset - m_windowStart <= m_window.size() &&
                        count <= m_window.size() - (offset - m_windowStart);
  if (!inWindow) {
    // The new window starts at the requested offset and is at least count long, clipped at the
    // file's end: with a 64 KiB window length and 10 KiB left in the file, it holds 10 KiB.
    m_window.resize(static_cast<size_t>(std::min<uint64_t>(std::max(m_windowLength, count), m_size - offset)));
    m_windowStart = offset;
    if (!readDirect(offset, m_window.data(), m_window.size())) {
      m_window.clear();
      return false;
    }
  }
  std::memcpy(out, m_window.data() + (offset - m_windowStart), count);
  return true;
}

}  // namespace zipformat
