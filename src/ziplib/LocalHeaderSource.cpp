#include "ziplib/LocalHeaderSource.h"

#include <algorithm>
#include <cstring>

#include "zipformat/ZipFormat.h"

namespace ziplib {

LocalHeaderSource::LocalHeaderSource(platform::File& file,
                                     const std::vector<zipformat::CentralEntry>& entries)
    : m_file(file), m_entries(entries) {
  const int64_t n = file.size();
  m_size = n > 0 ? static_cast<uint64_t>(n) : 0;
}

bool LocalHeaderSource::readAt(uint64_t offset, void* out, size_t count) {
  if (!inside(offset, count)) return false;
  if (count == 0) return true;
  if (inWindow(offset, count)) {
    std::memcpy(out, m_window.data() + (offset - m_windowStart), count);
    return true;
  }
  return m_file.seek(static_cast<int64_t>(offset)) >= 0 && m_file.readFully(out, count) == count;
}

// Where the entry's local header ends if its name and extra field are as
// long as in the directory, give or take the slack.
uint64_t LocalHeaderSource::headerEnd(size_t index) const {
  const zipformat::CentralEntry& e = m_entries[index];
  return e.localHeaderOffset + zipformat::kLocalHeaderSize + e.name.size() + e.extra.size() +
         kExtraSlack;
}

void LocalHeaderSource::prepare(size_t index) {
  const uint64_t from = m_entries[index].localHeaderOffset;
  if (inWindow(from, zipformat::kLocalHeaderSize)) return;
  uint64_t to = headerEnd(index);
  for (size_t j = index + 1; j < m_entries.size(); ++j) {
    const uint64_t next = m_entries[j].localHeaderOffset;
    // Only entries stored in directory order, each close behind the last.
    if (next < m_entries[j - 1].localHeaderOffset || next > to + kGap) break;
    const uint64_t end = headerEnd(j);
    if (end - from > kMaxRead) break;
    to = std::max(to, end);
  }
  to = std::min(to, m_size);
  m_windowLength = 0;
  if (from >= to) return;
  const auto length = static_cast<size_t>(to - from);
  if (m_window.size() < length) m_window.resize(length);
  m_windowStart = from;
  if (m_file.seek(static_cast<int64_t>(from)) >= 0 &&
      m_file.readFully(m_window.data(), length) == length)
    m_windowLength = length;
  // Otherwise the header is read on its own, and fails there.
}

}  // namespace ziplib
