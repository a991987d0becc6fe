// ReadSpan: the volumes of a spanned set gathered back into one plain
// archive, local records and central headers in their order, with offsets
// counted from the start of the single file.
#include <algorithm>
#include <vector>

#include "archive/Messages.h"
#include "archive/SpanHeaderTable.h"
#include "archive/SpanSupport.h"
#include "archive/ZipArchiverImpl.h"
#include "platform/TempFiles.h"
#include "platform/UserInterface.h"
#include "platform/WinPath.h"

namespace archive {
namespace {

constexpr size_t kCopyChunk = 8192;
constexpr int kTempNameAttempts = 100;

}  // namespace

int ZipArchiverImpl::ReadSpan(const std::string& InFileName, std::string& OutFileName) {
  span::RunningGuard running(m_zip.UnzipRunning);
  const std::string in = platform::expandFileName(InFileName);
  m_driveRoot = platform::extractFileDrive(in) + "\\";
  m_currentVolumeNumber = -1;
  m_newVolumeWanted = false;
  m_progressOn = false;
  m_volumeFileName = in;
  m_archiveHandle.close();
  m_outputHandle.close();
  m_outputVolumeName.clear();
  m_fileProblem.clear();

  platform::BusyCursor hourglass;
  const int result = span::runSpanStep(m_zip, [&] { readSpanSet(OutFileName); });
  m_progressOn = false;
  if (m_zip.OnProgress) m_zip.OnProgress(m_zip, ProgressType::BatchEnded, {}, 0);
  m_archiveHandle.close();
  m_outputHandle.close();
  // An unfinished output never takes the place of anything.
  m_outputReplace = platform::SafeReplace();
  m_outputVolumeName.clear();
  if (result != 0) OutFileName.clear();
  return result;
}

size_t ZipArchiverImpl::spanRead(void* buffer, size_t count, int errorId,
                                 bool continueOnNextVolume) {
  auto* p = static_cast<uint8_t*>(buffer);
  size_t got = m_archiveHandle.readFully(p, count);
  while (got < count) {
    // Only the end of a volume leads on to the next one; a short read
    // anywhere else is damage.
    if (m_archiveHandle.position() != m_archiveHandle.size() ||
        m_currentVolumeNumber >= m_lastVolumeNumber)
      throw EZipArchiver(errorId, true);
    RequestVolume(m_currentVolumeNumber + 1);
    if (continueOnNextVolume) {
      got += m_archiveHandle.readFully(p + got, count - got);
    } else {
      // A record is never split: it begins the next volume whole.
      got = m_archiveHandle.readFully(p, count);
      if (got < count) throw EZipArchiver(errorId, true);
    }
  }
  return got;
}

void ZipArchiverImpl::joinedWrite(const void* buffer, size_t count, int errorId) {
  if (count == 0) return;
  if (m_outputHandle.write(buffer, count) != static_cast<int64_t>(count))
    throw EZipArchiver(errorId, true);
  if (m_progressOn && m_zip.OnProgress)
    m_zip.OnProgress(m_zip, ProgressType::BytesDone, {}, static_cast<int64_t>(count));
}

void ZipArchiverImpl::joinedBlockCopy(uint32_t length, int readErrorId) {
  std::vector<uint8_t> chunk(std::min<size_t>(length, kCopyChunk));
  uint32_t remaining = length;
  while (remaining > 0) {
    const size_t n = std::min<size_t>(remaining, kCopyChunk);
    spanRead(chunk.data(), n, readErrorId, true);
    joinedWrite(chunk.data(), n, msg::WriteError);
    remaining -= static_cast<uint32_t>(n);
    platform::ui().processMessages();
  }
}

void ZipArchiverImpl::readSpanSet(std::string& outFileName) {
  // The output: the name given, or a new temporary name in the folder
  // given. Either way it ends in ".zip", and an existing file of the final
  // name is what gets replaced.
  std::string outName;
  if (!platform::extractFileName(outFileName).empty()) {
    outName = platform::changeFileExt(platform::expandFileName(outFileName), ".zip");
  } else {
    for (int attempt = 0; attempt < kTempNameAttempts && outName.empty(); ++attempt) {
      const std::string temp = platform::uniqueTempFileName(outFileName, "zip");
      if (temp.empty()) throw EZipArchiver(msg::TempFileNotCreated, true);
      platform::deleteFile(temp);
      // The ".zip" twin of a unique name may still be somebody's file.
      const std::string candidate = platform::changeFileExt(temp, ".zip");
      if (!platform::fileExists(candidate)) outName = candidate;
    }
    if (outName.empty()) throw EZipArchiver(msg::TempFileNotCreated, true);
  }
  outFileName = outName;
  // Written beside its place and put there when whole; an existing file of
  // that name goes the HowToDelete way only then.
  if (!m_outputReplace.begin(outName)) {
    m_fileProblem = m_outputReplace.reason();
    throw EZipArchiver(msg::OutputNotCreated, true, m_fileProblem);
  }
  m_outputHandle = std::move(m_outputReplace.file());
  m_outputVolumeName = m_outputReplace.temporary();

  // The last volume holds the end record.
  while (true) {
    const platform::DriveType type = DiskPrompt();
    m_newVolumeWanted = true;
    if (span::isFileVolumeDrive(type)) {
      if (!platform::fileExists(m_volumeFileName))
        throw EZipArchiver(msg::InputFileMissing, true);
      if (FindEndRecord(false)) break;
      const std::string ext = platform::extractFileExt(m_volumeFileName);
      const size_t stemEnd = m_volumeFileName.size() - ext.size();
      const int n = stemEnd >= 3 ? span::threeDigits(m_volumeFileName, stemEnd - 3) : -1;
      if (n == 1) throw EZipArchiver(msg::FirstDiskOfSet, true);
      // A name without a volume number is no volume of a set at all.
      if (n < 0) throw EZipArchiver(msg::NotAZipArchive, true);
      throw EZipArchiver(msg::NthDiskOfSet, n);
    }
    if (FindEndRecord(false)) break;
  }
  m_setDate = platform::fileModificationTime(m_volumeFileName).value_or(0);
  const EndRecord input = m_endRecord;
  m_lastVolumeNumber = input.thisDisk;
  // The last volume is the one open now; reading on past its end must know
  // that there is nothing after it.
  m_currentVolumeNumber = m_lastVolumeNumber;
  if (input.centralDisk != input.thisDisk) RequestVolume(input.centralDisk);
  if (m_archiveHandle.seek(input.centralOffset) != input.centralOffset)
    throw EZipArchiver(msg::SeekInputError, true);

  SpanHeaderTable table(input.totalEntries);
  int64_t byteTotal = 0;
  uint8_t header[kCentralHeaderSize];
  std::string name;
  for (unsigned i = 0; i < input.totalEntries; ++i) {
    spanRead(header, kCentralHeaderSize, msg::CentralHeaderReadError, false);
    const span::CentralHeaderFields h = span::readCentralHeaderName(header, m_archiveHandle, name);
    table.add(name, h.packedSize);
    const int64_t skip = static_cast<int64_t>(h.extraLength) + h.commentLength;
    byteTotal += static_cast<int64_t>(name.size()) + h.packedSize + skip;
    if (skip > 0 && m_archiveHandle.seek(skip, platform::SeekFrom::Current) < 0)
      throw EZipArchiver(msg::SeekInputError, true);
  }

  RequestVolume(0);
  m_progressOn = true;
  if (m_zip.OnProgress) {
    m_zip.OnProgress(m_zip, ProgressType::FileCountKnown, {}, input.totalEntries);
    m_zip.OnProgress(m_zip, ProgressType::ByteCountKnown, {}, byteTotal);
  }
  uint8_t marker[4];
  if (m_archiveHandle.readFully(marker, 4) != 4 || recordReader(marker).u32(0) != kDataDescriptorSig)
    throw EZipArchiver(msg::MarkerReadError, true);

  for (unsigned i = 0; i < input.totalEntries; ++i) {
    uint8_t local[kLocalHeaderSize];
    spanRead(local, kLocalHeaderSize, msg::LocalHeaderReadError, false);
    const span::LocalHeaderFields h = span::readLocalHeaderName(local, m_archiveHandle, name);
    SpanHeaderRecord& record = table.claim(name);
    record.volume = 0;
    record.offset = static_cast<uint32_t>(m_outputHandle.position());
    // Sizes kept in a data descriptor leave 0 in the local header; the
    // central header knows them.
    const uint32_t packed = h.packedSize != 0 ? h.packedSize : record.packedSize;
    const bool descriptor = (h.flags & kFlagDataDescriptor) != 0;

    span::announceLocalRecord(m_zip, name, packed, h.extraLength, descriptor);
    joinedWrite(local, kLocalHeaderSize, msg::LocalHeaderWriteError);
    joinedWrite(name.data(), h.nameLength, msg::LocalHeaderWriteError);
    joinedBlockCopy(h.extraLength, msg::LocalExtraReadError);
    joinedBlockCopy(packed, msg::ZippedDataReadError);
    if (descriptor) joinedBlockCopy(kDataDescriptorSize, msg::DescriptorError);
  }
  m_progressOn = false;

  uint32_t centralOffset = static_cast<uint32_t>(m_outputHandle.position());
  for (unsigned i = 0; i < input.totalEntries; ++i) {
    spanRead(header, kCentralHeaderSize, msg::CentralHeaderReadError, false);
    const span::CentralHeaderFields h = span::readCentralHeaderName(header, m_archiveHandle, name);
    if (i == 0) centralOffset = static_cast<uint32_t>(m_outputHandle.position());
    const SpanHeaderRecord& record = table.central(i, name);
    span::patchU16(header + 34, 0);
    span::patchU32(header + 42, record.offset);
    joinedWrite(header, kCentralHeaderSize, msg::CentralHeaderWriteError);
    joinedWrite(name.data(), h.nameLength, msg::CentralHeaderWriteError);
    joinedBlockCopy(h.extraLength, msg::CentralExtraReadError);
    joinedBlockCopy(h.commentLength, msg::FileCommentReadError);
  }

  uint8_t endBytes[kEndRecordSize];
  spanRead(endBytes, kEndRecordSize, msg::EndRecordReadError, false);
  if (recordReader(endBytes).u32(0) != kEndRecordSig)
    throw EZipArchiver(msg::EndRecordReadError, true);
  EndRecord end = EndRecord::parse(endBytes);
  end.thisDisk = 0;
  end.centralDisk = 0;
  end.centralOffset = centralOffset;
  const std::string record = end.serialize();
  joinedWrite(record.data(), record.size(), msg::EndRecordWriteError);
  joinedBlockCopy(end.commentLength, msg::ArchiveCommentReadError);

  m_outputHandle.close();
  platform::setFileModificationTime(m_outputVolumeName, m_setDate);
  if (m_outputReplace.targetExisted() &&
      m_zip.RemoveFile(m_outputReplace.target(), m_howToDelete) > 0) {
    m_fileProblem = m_outputReplace.target() + ": the existing file cannot be removed";
    throw EZipArchiver(msg::OutputNotCreated, true, m_fileProblem);
  }
  if (!m_outputReplace.commit()) {
    m_fileProblem = m_outputReplace.reason();
    throw EZipArchiver(msg::OutputNotCreated, true, m_fileProblem);
  }
  m_outputVolumeName.clear();
}

}  // namespace archive
