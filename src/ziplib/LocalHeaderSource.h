#pragma once
// The local headers of an existing archive's entries, read as the entries
// are copied into a new archive. An entry's header is read together with
// the headers of the entries that follow it closely in the file, and
// little else: among small entries one read serves hundreds of headers,
// while a header between large entries costs a read of its own few dozen
// bytes rather than of a whole buffer.

#include <cstdint>
#include <vector>

#include "platform/File.h"
#include "zipformat/ByteSource.h"
#include "zipformat/CentralDirectory.h"

namespace ziplib {

class LocalHeaderSource final : public zipformat::ByteSource {
 public:
  // `entries` (the archive's directory, in its order) must outlive the
  // source; the file must not change while it is in use.
  LocalHeaderSource(platform::File& file, const std::vector<zipformat::CentralEntry>& entries);

  uint64_t size() const override { return m_size; }
  // Served from what prepare() read when it lies there; otherwise read
  // as asked, without a window.
  bool readAt(uint64_t offset, void* out, size_t count) override;
  // Reads the local header of entries[index], unless it is at hand
  // already, with those of the entries after it in the directory that lie
  // close behind it in the file.
  void prepare(size_t index);
  // The local header of `entry` read where prepare() put it, without a
  // copy, for the usual entry: its signature there, its name and extra
  // field read with it, its data ending at or before `limit`, and no Zip64
  // field whose sizes would have to be checked against the directory.
  // Gives where the data starts and whether the header has a Zip64 field,
  // as zipformat::readLocalHeader would. False for any other header, which
  // readLocalHeader then reads (and, when damaged, names).
  bool readInPlace(const zipformat::CentralEntry& entry, uint64_t limit, uint64_t& dataOffset,
                   bool& zip64) const;

  // Headers further apart than this are read separately: copying the bytes
  // between them costs more than another read.
  static constexpr uint64_t kGap = 4 * 1024;
  static constexpr uint64_t kMaxRead = 256 * 1024;
  // Room for a local extra field longer than the central one (times,
  // Zip64 sizes); a longer one is read apart.
  static constexpr uint64_t kExtraSlack = 64;

 private:
  uint64_t headerEnd(size_t index) const;
  const uint8_t* held(uint64_t offset, size_t count) const {
    return inWindow(offset, count) ? m_window.data() + (offset - m_windowStart) : nullptr;
  }
  bool inWindow(uint64_t offset, size_t count) const {
    return offset >= m_windowStart && offset - m_windowStart <= m_windowLength &&
           count <= m_windowLength - (offset - m_windowStart);
  }

  platform::File& m_file;
  const std::vector<zipformat::CentralEntry>& m_entries;
  uint64_t m_size = 0;
  std::vector<uint8_t> m_window;  // grows to the largest read, never shrinks
  uint64_t m_windowStart = 0;
  size_t m_windowLength = 0;
};

}  // namespace ziplib
