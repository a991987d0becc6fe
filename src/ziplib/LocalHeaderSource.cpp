#include "ziplib/LocalHeaderSource.h"

#include <algorithm>
#include <cstring>

#include "zipformat/CentralHeader.h"
#include "zipformat/LeReader.h"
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

bool LocalHeaderSource::readInPlace(const zipformat::CentralEntry& entry, uint64_t limit,
                                    uint64_t& dataOffset, bool& zip64) const {
  const uint8_t* fixed = held(entry.localHeaderOffset, zipformat::kLocalHeaderSize);
  if (!fixed) return false;
  const zipformat::LeReader r({fixed, zipformat::kLocalHeaderSize});
  if (r.u32(0) != zipformat::kLocalHeaderSig) return false;
  const size_t nameLength = r.u16(26);
  const size_t extraLength = r.u16(28);
  const uint64_t extraAt = entry.localHeaderOffset + zipformat::kLocalHeaderSize + nameLength;
  const uint8_t* extra = held(extraAt, extraLength);
  if (!extra) return false;
  const uint64_t dataAt = extraAt + extraLength;
  if (dataAt > limit || entry.compressedSize > limit - dataAt) return false;
  const bool hasZip64 =
      zipformat::findExtraBlock({extra, extraLength}, zipformat::kExtraZip64).has_value();
  // Sizes in a Zip64 field of a header without a data descriptor are final
  // and checked by the careful reader.
  if (hasZip64 && !(r.u16(6) & zipformat::kFlagDataDescriptor)) return false;
  dataOffset = dataAt;
  zip64 = hasZip64;
  return true;
}

}  // namespace ziplib
