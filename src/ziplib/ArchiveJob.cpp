#include "ziplib/ArchiveJob.h"

#include <algorithm>
#include <random>

#include "libabi/LibraryRecords.h"
#include "platform/WinPath.h"
#include "platform/HostFiles.h"
#include "ziplib/ZipLibraryError.h"
#include "ziplib/ZipRecordWriter.h"

namespace ziplib {
namespace {

constexpr size_t kCopyChunk = 1 << 20;

std::string withBackslash(const std::string& folder) {
  return !folder.empty() && folder.back() == '\\' ? folder : folder + "\\";
}

}  // namespace

TempFile::~TempFile() {
  if (!m_path.empty()) platform::deleteFile(m_path);
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    if (!m_path.empty()) platform::deleteFile(m_path);
    m_path = std::move(other.m_path);
    other.m_path.clear();
  }
  return *this;
}

ArchiveJob::ArchiveJob(const ZipRequest& request)
    : m_archivePath(platform::expandFileName(request.archiveName)) {
  const std::string folder = request.tempPath.empty()
                                 ? platform::extractFilePath(m_archivePath)
                                 : withBackslash(platform::expandFileName(request.tempPath));
  m_tempPath = makeTempPath(folder);
}

std::string ArchiveJob::makeTempPath(const std::string& folder) const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "VMZ";
    uint32_t r = rd();
    for (int i = 0; i < 5; ++i, r >>= 4) name += kHex[r & 15];
    const std::string path = folder + name + ".TMP";
    if (!platform::fileExists(path) && !platform::directoryExists(path)) return path;
  }
  return folder + "VMZ00000.TMP";
}

void ArchiveJob::loadExisting() {
  if (!platform::fileExists(m_archivePath)) return;
  m_existingFile = platform::File::open(m_archivePath, platform::OpenMode::Read);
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
  platform::File file = platform::File::create(m_tempPath);
  if (!file.isOpen())
    throw ZipLibraryError(vmklib::zp::kErrTempFile, "Cannot create the temporary file " + m_tempPath);
  m_temp = TempFile(m_tempPath);
  m_out.emplace(std::move(file), m_tempPath);
  if (m_existing && m_existing->prefixSize > 0) {
    m_copyBuffer.resize(kCopyChunk);
    uint64_t done = 0;
    zipformat::FileSource& source = *m_source;
    while (done < m_existing->prefixSize) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kCopyChunk, m_existing->prefixSize - done));
      if (!source.readAt(done, m_copyBuffer.data(), n))
        throw ZipLibraryError(vmklib::zp::kErrArchiveOpen, "Cannot read the archive " + m_archivePath);
      m_out->write(m_copyBuffer.data(), n);
      done += n;
    }
  }
  return *m_out;
}

WrittenEntry ArchiveJob::copyEntry(const zipformat::CentralEntry& entry) {
  zipformat::FileSource& source = *m_source;
  zipformat::LocalHeader lh;
  std::string error;
  const uint64_t limit = m_existing->centralOffset;
  if (!zipformat::readLocalHeader(source, entry, limit, lh, error))
    throw ZipLibraryError(vmklib::zp::kErrCopyEntry, m_archivePath + ": " + error);
  const uint64_t dataEnd = lh.dataOffset + entry.compressedSize;
  const uint64_t end = dataEnd + zipformat::dataDescriptorLength(source, entry, lh, dataEnd, limit);
  WrittenEntry w{entry, m_out->position()};
  // The local header is copied as it is: its own Zip64 field (if any) decides
  // the width of the data descriptor that follows the data.
  w.entry.zip64 = lh.zip64;
  m_copyBuffer.resize(kCopyChunk);
  for (uint64_t at = entry.localHeaderOffset; at < end;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kCopyChunk, end - at));
    if (!source.readAt(at, m_copyBuffer.data(), n))
      throw ZipLibraryError(vmklib::zp::kErrCopyEntry, "Cannot read the entry " + entry.name);
    m_out->write(m_copyBuffer.data(), n);
    at += n;
  }
  return w;
}

void ArchiveJob::finish(const std::vector<WrittenEntry>& entries, const std::string& comment) {
  const uint64_t centralAt = m_out->position();
  for (const WrittenEntry& w : entries)
    m_out->write(centralHeader(w.entry, w.localOffset));
  const uint64_t centralSize = m_out->position() - centralAt;
  if (needsZip64End(entries.size(), centralSize, centralAt))
    m_out->write(zip64EndRecords(entries.size(), centralSize, centralAt, m_out->position()));
  m_out->write(endRecord(entries.size(), centralSize, centralAt, comment));
  m_out->finish();
  m_source.reset();
  m_existingFile.close();

  TempFile besideArchive;
  const bool sameDrive = platform::sameTextIgnoringCase(platform::extractFileDrive(m_tempPath),
                                                        platform::extractFileDrive(m_archivePath));
  if (!sameDrive || !platform::replaceFile(m_tempPath, m_archivePath)) {
    // The temporary folder is on another file system: copy the archive
    // next to its final place first, so that the last step stays one rename.
    const std::string near = makeTempPath(platform::extractFilePath(m_archivePath));
    platform::File in = platform::File::open(m_tempPath, platform::OpenMode::Read);
    platform::File outFile = platform::File::create(near);
    if (!in.isOpen() || !outFile.isOpen())
      throw ZipLibraryError(vmklib::zp::kErrReplace, "Cannot write the new archive " + m_archivePath);
    besideArchive = TempFile(near);
    ArchiveOutput copy(std::move(outFile), near);
    m_copyBuffer.resize(kCopyChunk);
    for (;;) {
      const int64_t n = in.read(m_copyBuffer.data(), kCopyChunk);
      if (n < 0)
        throw ZipLibraryError(vmklib::zp::kErrReplace, "Cannot read back the new archive " + m_tempPath);
      if (n == 0) break;
      copy.write(m_copyBuffer.data(), static_cast<size_t>(n));
    }
    copy.finish();
    if (!platform::replaceFile(near, m_archivePath))
      throw ZipLibraryError(vmklib::zp::kErrReplace,
                        "The new archive cannot replace " + m_archivePath + "; it is unchanged.");
    besideArchive.release();
    return;  // m_temp's destructor removes the copy in the temporary folder
  }
  m_temp.release();
}

}  // namespace ziplib
