#pragma once
// The central headers of a new archive, gathered as its entries are
// written. The first megabyte stays in memory; beyond it they go on into a
// temporary file (already unlinked, so nothing is left behind whatever
// happens), so that an archive of a million entries does not hold all its
// headers in memory until the end. Where no temporary file can be made,
// they all stay in memory, and where the temporary folder fills up, the
// rest do.

#include <cstdint>
#include <string>

#include "platform/File.h"
#include "zipformat/CentralDirectory.h"

namespace ziplib {

class ArchiveOutput;

class CentralRecords {
 public:
  // `spillFolder`: the Windows-form folder for the temporary file; empty
  // keeps everything in memory.
  explicit CentralRecords(std::string spillFolder = {});

  void add(const zipformat::CentralEntry& entry, uint64_t localOffset);
  // Room for about `bytes` of headers kept in memory (no spill folder): the
  // buffer then does not grow by doubling, which leaves more of it touched
  // at once than it holds.
  void reserve(uint64_t bytes) {
    if (m_spillFolder.empty()) m_buffer.reserve(static_cast<size_t>(bytes));
  }
  uint64_t count() const { return m_count; }
  // The newest MS-DOS time among the entries, 0 when there are none.
  uint32_t newestDosTime() const { return m_newest; }
  // Appends every header, in the order added, to `out`; `out` may read the
  // temporary file until it is finished, so this object must live as long.
  void writeTo(ArchiveOutput& out);

  static constexpr size_t kInMemory = 1 << 20;

 private:
  void spill();

  std::string m_spillFolder;
  std::string m_buffer;
  platform::File m_spill;
  uint64_t m_spilled = 0;
  uint64_t m_count = 0;
  uint32_t m_newest = 0;
};

}  // namespace ziplib
