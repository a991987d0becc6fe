#include "ziplib/ArchiveJob.h"

#include <algorithm>

#include "libabi/LibraryRecords.h"
#include "platform/WinPath.h"
#include "platform/HostFiles.h"
#include "ziplib/ZipLibraryError.h"
#include "ziplib/ZipRecordWriter.h"

namespace ziplib {
ArchiveJob::ArchiveJob(const ZipRequest& request)
    : m_archivePath(platform::expandFileName(request.archiveName)) {}

void ArchiveJob::loadExisting() {
  // Locked before it is read: what is read is what gets replaced.
  if (!m_replace.begin(m_archivePath)) {
    const bool temporary = m_replace.problem() == platform::ReplaceProblem::TempFile;
    throw ZipLibraryError(temporary ? vmklib::zp::kErrTempFile : vmklib::zp::kErrArchiveOpen,
                          m_replace.reason());
  }
  if (!m_replace.targetExisted()) return;
  m_existingFile = platform::File::open(m_replace.target(), platform::OpenMode::Read);
  if (!m_existingFile.isOpen())
    throw ZipLibraryError(vmklib::zp::kErrArchiveOpen, "Cannot open the archive " + m_archivePath);
  m_source.emplace(m_existingFile);
  zipformat::CentralDirectory cd;
  std::string error;
  if (!zipformat::readCentralDirectory(*m_source, cd, error))
    throw ZipLibraryError(vmklib::zp::kErrArchiveFormat, m_archivePath + ": " + error);
  m_existing = std::move(cd);
}

ArchiveOutput& ArchiveJob::begin() {
  m_out.emplace(std::move(m_replace.file()), m_replace.temporary());
  if (m_existing && m_existing->prefixSize > 0)
    m_out->copyFrom(m_existingFile, 0, m_existing->prefixSize, vmklib::zp::kErrArchiveOpen,
                    "Cannot read the archive ", m_archivePath);
  return *m_out;
}

void ArchiveJob::copyEntry(const zipformat::CentralEntry& entry, CentralRecords& central) {
  const auto& all = m_existing->entries;
  if (!m_headers) m_headers.emplace(m_existingFile, all);
  LocalHeaderSource& source = *m_headers;
  source.prepare(static_cast<size_t>(&entry - all.data()));
  const uint64_t limit = m_existing->centralOffset;
  // Only where the data starts and whether the header has a Zip64 field
  // matter here; most headers give them where they lie.
  zipformat::LocalHeader lh;
  if (!source.readInPlace(entry, limit, lh.dataOffset, lh.zip64)) {
    std::string error;
    if (!zipformat::readLocalHeader(source, entry, limit, lh, error))
      throw ZipLibraryError(vmklib::zp::kErrCopyEntry, m_archivePath + ": " + error);
  }
  const uint64_t dataEnd = lh.dataOffset + entry.compressedSize;
  const uint64_t end = dataEnd + zipformat::dataDescriptorLength(source, entry, lh, dataEnd, limit);
  const uint64_t localOffset = m_out->position();
  // Entries that stay side by side in the old archive are copied as one
  // stretch, inside the kernel where the file system can.
  m_out->copyFrom(m_existingFile, entry.localHeaderOffset, end - entry.localHeaderOffset,
                  vmklib::zp::kErrCopyEntry, "Cannot read the entry ", entry.name);
  // The local header is copied as it is: its own Zip64 field (if any) decides
  // the width of the data descriptor that follows the data. The entry is
  // taken as it is unless that differs from the directory (no copy of
  // every entry for the few whose do).
  if (lh.zip64 == entry.zip64) {
    central.add(entry, localOffset);
  } else {
    zipformat::CentralEntry copied = entry;
    copied.zip64 = lh.zip64;
    central.add(copied, localOffset);
  }
}

void ArchiveJob::finish(CentralRecords& central, const std::string& comment) {
  const uint64_t centralAt = m_out->position();
  central.writeTo(*m_out);
  const uint64_t centralSize = m_out->position() - centralAt;
  const uint64_t count = central.count();
  if (needsZip64End(count, centralSize, centralAt))
    m_out->write(zip64EndRecords(count, centralSize, centralAt, m_out->position()));
  m_out->write(endRecord(count, centralSize, centralAt, comment));
  m_out->finish();
  m_headers.reset();
  m_source.reset();
  m_existingFile.close();

  // The rename reaches the disk with release(), while the caller reads the
  // new directory.
  if (!m_replace.commit(platform::RenameSync::OnRelease)) {
    // Bytes that never reached the disk are a write error like a full one.
    const bool unwritten = m_replace.problem() == platform::ReplaceProblem::Sync;
    throw ZipLibraryError(unwritten ? vmklib::zp::kErrWrite : vmklib::zp::kErrReplace,
                          m_replace.reason());
  }
}

void ArchiveJob::release() {
  // Freeing the old archive's blocks and waiting for the rename to reach
  // the disk need not hold up the caller, who reads the new directory next.
  m_replace.releaseInBackground();
}

}  // namespace ziplib
