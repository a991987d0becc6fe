#include "zipformat/ByteSource.h"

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

bool FileSource::readAt(uint64_t offset, void* out, size_t count) {
  if (!inside(offset, count)) return false;
  if (m_file.seek(static_cast<int64_t>(offset)) < 0) return false;
  return m_file.readFully(out, count) == count;
}

}  // namespace zipformat
