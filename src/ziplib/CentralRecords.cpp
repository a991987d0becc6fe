/*
 * Gathers the new archive's central headers in memory and, once they pass kInMemory bytes, moves
 * them into a temporary file in the spill folder; writeTo() appends the spilled part first, then
 * the rest, keeping the order of add(). Clearing m_spillFolder turns spilling off for good: an
 * empty folder, no free name, a file that will not open or a full folder all leave the headers in
 * memory.
 */
#include "ziplib/CentralRecords.h"

#include <algorithm>

#include "libabi/LibraryRecords.h"
#include "platform/TempFiles.h"
#include "ziplib/ArchiveOutput.h"
#include "ziplib/ZipLibraryError.h"
#include "ziplib/ZipRecordWriter.h"

namespace ziplib {

CentralRecords::CentralRecords(std::string spillFolder) : m_spillFolder(std::move(spillFolder)) {}

void CentralRecords::add(const zipformat::CentralEntry& entry, uint64_t localOffset) {
  appendCentralHeader(m_buffer, entry, localOffset);
  ++m_count;
  // The latest DOS date and time among the added entries.
  m_newest = std::max(m_newest, entry.dosDateTime);
  if (m_buffer.size() >= kInMemory && !m_spillFolder.empty()) spill();
}

void CentralRecords::spill() {
  if (!m_spill.isOpen()) {
    const std::string name = platform::uniqueTempFileName(m_spillFolder, "vmk");
    if (name.empty()) {
      m_spillFolder.clear();  // no room for one: keep them here
      return;
    }
    m_spill = platform::File::open(name, platform::OpenMode::ReadWrite);
    // The name is removed as soon as the file is open; from here m_spill is the only way to it.
    platform::deleteFile(name);
    if (!m_spill.isOpen()) {
      m_spillFolder.clear();
      return;
    }
  }
  // On a short write the file is cut back to m_spilled, dropping this batch's partial bytes, which
  // stay whole in m_buffer.
  if (m_spill.write(m_buffer.data(), m_buffer.size()) != static_cast<int64_t>(m_buffer.size())) {
    // The temporary folder is full: what went there stays, the rest is kept here.
    if (!m_spill.truncate(static_cast<int64_t>(m_spilled)) ||
        m_spill.seek(static_cast<int64_t>(m_spilled)) < 0)
      throw ZipLibraryError(vmklib::zp::kErrWrite, "Write error on a temporary file in " +
                                                       m_spillFolder + "; the archive is unchanged.");
    m_spillFolder.clear();
    return;
  }
  m_spilled += m_buffer.size();
  m_buffer.clear();
}

void CentralRecords::writeTo(ArchiveOutput& out) {
  if (m_spilled > 0)
    out.copyFrom(m_spill, 0, m_spilled, vmklib::zp::kErrWrite,
                 "Cannot read back a temporary file in " + m_spillFolder);
  out.write(m_buffer);
}

}  // namespace ziplib
