#pragma once
// The header table of WriteSpan and ReadSpan: one record per entry, built
// from the central directory, telling where each local header landed.
//
// Records are matched to local headers by name, ignoring the case of ASCII
// letters, as the headers of a set have always been matched. Each record
// is claimed once, and a record of exactly the same spelling wins, so an
// archive holding both "a.txt" and "A.TXT" keeps each central header
// pointing at its own data. Names are kept whole: two long names that
// agree in their first 255 characters are still told apart.

#include <cstdint>
#include <string>
#include <vector>

namespace archive {

// Volume, offset and size are as wide as a Zip64 set needs; the records on
// disk carry what does not fit their fields in Zip64 blocks.
struct SpanHeaderRecord {
  uint32_t volume = 0;      // volume of the local header (0 when joined)
  uint64_t offset = 0;      // its offset in that volume or in the output
  std::string name;         // stored name, exactly as in the headers
  uint64_t packedSize = 0;  // compressed size from the central header
  bool claimed = false;     // a local header has been matched to it
};

class SpanHeaderTable {
 public:
  explicit SpanHeaderTable(size_t entries) { m_records.reserve(entries); }

  SpanHeaderRecord& add(std::string name, uint64_t packedSize);
  size_t size() const { return m_records.size(); }
  SpanHeaderRecord& at(size_t i) { return m_records.at(i); }

  // The unclaimed record for a local header of this name, now claimed;
  // raises msg::LocalHeaderNotFound when there is none.
  SpanHeaderRecord& claim(const std::string& name);
  // Record i, which must carry this name (central header i); raises
  // msg::LocalHeaderNotFound when it does not.
  SpanHeaderRecord& central(size_t i, const std::string& name);

 private:
  std::vector<SpanHeaderRecord> m_records;
  size_t m_firstUnclaimed = 0;  // every record before it is claimed
};

}  // namespace archive
