// ReadSpan: the volumes of a spanned set gathered back into one plain
// archive, local records and central headers in their order, with offsets
// counted from the start of the single file.
#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

#include "archive/Messages.h"
#include "archive/SpanHeaderTable.h"
#include "archive/SpanSupport.h"
#include "archive/SpanZip64.h"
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

void ZipArchiverImpl::joinedBlockCopy(uint64_t length, int readErrorId) {
  std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(length, kCopyChunk)));
  uint64_t remaining = length;
  while (remaining > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(remaining, kCopyChunk));
    spanRead(chunk.data(), n, readErrorId, true);
    joinedWrite(chunk.data(), n, msg::WriteError);
    remaining -= n;
    platform::ui().processMessages();
  }
}

void ZipArchiverImpl::readSetBytes(std::string& bytes, size_t count, int errorId) {
  bytes.resize(count);
  if (count > 0) spanRead(bytes.data(), count, errorId, true);
}

std::optional<span::EndValues> ZipArchiverImpl::zip64EndOfSet() {
  // Written with the end record as one group: the locator right in front
  // of it, the Zip64 end record right in front of the locator.
  const int64_t locator = static_cast<int64_t>(m_endRecordOffset) -
                          static_cast<int64_t>(span::kZip64LocatorSize);
  const int64_t record = locator - static_cast<int64_t>(span::kZip64EndSize);
  if (record < 0) return std::nullopt;
  uint8_t bytes[span::kZip64EndSize + span::kZip64LocatorSize];
  if (m_archiveHandle.seek(record) != record ||
      m_archiveHandle.readFully(bytes, sizeof bytes) != sizeof bytes)
    return std::nullopt;
  const auto r = recordReader(bytes);
  if (r.u32(span::kZip64EndSize) != kZip64LocatorSig) return std::nullopt;
  return span::parseZip64End(std::span<const uint8_t>(bytes, span::kZip64EndSize));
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
  // A Zip64 end record and its locator right in front of the end record
  // hold what its fields cannot.
  span::EndValues set;
  set.thisDisk = input.thisDisk;
  set.centralDisk = input.centralDisk;
  set.entriesOnDisk = input.entriesOnDisk;
  set.totalEntries = input.totalEntries;
  set.centralSize = input.centralSize;
  set.centralOffset = input.centralOffset;
  if (const std::optional<span::EndValues> zip64 = zip64EndOfSet()) set = *zip64;
  set.commentLength = input.commentLength;
  // Every central header takes 46 bytes at least: a count that the
  // directory cannot hold is damage, not a reason to reserve memory.
  if (set.zip64 && (set.totalEntries > set.centralSize / kCentralHeaderSize ||
                    set.thisDisk > static_cast<uint32_t>(INT32_MAX) ||
                    set.centralDisk > set.thisDisk))
    throw EZipArchiver(msg::CentralHeaderReadError, true);
  const uint32_t entries = static_cast<uint32_t>(set.totalEntries);
  m_lastVolumeNumber = static_cast<int32_t>(set.thisDisk);
  // The last volume is the one open now; reading on past its end must know
  // that there is nothing after it.
  m_currentVolumeNumber = m_lastVolumeNumber;
  if (set.centralDisk != set.thisDisk) RequestVolume(static_cast<int32_t>(set.centralDisk));
  if (set.centralOffset > static_cast<uint64_t>(INT64_MAX) ||
      m_archiveHandle.seek(static_cast<int64_t>(set.centralOffset)) !=
          static_cast<int64_t>(set.centralOffset))
    throw EZipArchiver(msg::SeekInputError, true);

  SpanHeaderTable table(entries);
  int64_t byteTotal = 0;
  uint8_t header[kCentralHeaderSize];
  std::string name;
  std::string extra;
  for (uint32_t i = 0; i < entries; ++i) {
    spanRead(header, kCentralHeaderSize, msg::CentralHeaderReadError, false);
    const span::CentralHeaderFields h = span::readCentralHeaderName(header, m_archiveHandle, name);
    readSetBytes(extra, h.extraLength, msg::CentralExtraReadError);
    const uint64_t packed = span::centralValues(header, extra).packed;
    table.add(name, packed);
    byteTotal += static_cast<int64_t>(name.size() + extra.size() + h.commentLength) +
                 static_cast<int64_t>(std::min<uint64_t>(packed, INT64_MAX / 2));
    if (h.commentLength > 0 && m_archiveHandle.seek(h.commentLength, platform::SeekFrom::Current) < 0)
      throw EZipArchiver(msg::SeekInputError, true);
  }

  RequestVolume(0);
  m_progressOn = true;
  if (m_zip.OnProgress) {
    m_zip.OnProgress(m_zip, ProgressType::FileCountKnown, {}, entries);
    m_zip.OnProgress(m_zip, ProgressType::ByteCountKnown, {}, byteTotal);
  }
  uint8_t marker[4];
  if (m_archiveHandle.readFully(marker, 4) != 4 || recordReader(marker).u32(0) != kDataDescriptorSig)
    throw EZipArchiver(msg::MarkerReadError, true);

  for (uint32_t i = 0; i < entries; ++i) {
    uint8_t local[kLocalHeaderSize];
    spanRead(local, kLocalHeaderSize, msg::LocalHeaderReadError, false);
    const span::LocalHeaderFields h = span::readLocalHeaderName(local, m_archiveHandle, name);
    SpanHeaderRecord& record = table.claim(name);
    record.volume = 0;
    record.offset = static_cast<uint64_t>(m_outputHandle.position());
    readSetBytes(extra, h.extraLength, msg::LocalExtraReadError);
    const span::LocalDataLengths lengths =
        span::localDataLengths(h.flags, h.packedSize, extra, record.packedSize);
    const uint64_t packed = lengths.packed;
    const uint64_t descriptor = lengths.descriptor;

    span::announceLocalRecord(m_zip, name, packed, h.extraLength, descriptor);
    joinedWrite(local, kLocalHeaderSize, msg::LocalHeaderWriteError);
    joinedWrite(name.data(), h.nameLength, msg::LocalHeaderWriteError);
    joinedWrite(extra.data(), extra.size(), msg::LocalHeaderWriteError);
    joinedBlockCopy(packed, msg::ZippedDataReadError);
    joinedBlockCopy(descriptor, msg::DescriptorError);
  }
  m_progressOn = false;

  span::EndValues joined = set;
  joined.thisDisk = 0;
  joined.centralDisk = 0;
  joined.centralOffset = static_cast<uint64_t>(m_outputHandle.position());
  joined.centralSize = 0;  // grows where an offset moves into a Zip64 block
  for (uint32_t i = 0; i < entries; ++i) {
    spanRead(header, kCentralHeaderSize, msg::CentralHeaderReadError, false);
    const span::CentralHeaderFields h = span::readCentralHeaderName(header, m_archiveHandle, name);
    readSetBytes(extra, h.extraLength, msg::CentralExtraReadError);
    if (i == 0) joined.centralOffset = static_cast<uint64_t>(m_outputHandle.position());
    const SpanHeaderRecord& record = table.central(i, name);
    span::placeCentralHeader(header, extra, 0, record.offset);
    joinedWrite(header, kCentralHeaderSize, msg::CentralHeaderWriteError);
    joinedWrite(name.data(), h.nameLength, msg::CentralHeaderWriteError);
    joinedWrite(extra.data(), extra.size(), msg::CentralHeaderWriteError);
    joinedBlockCopy(h.commentLength, msg::FileCommentReadError);
    joined.centralSize += kCentralHeaderSize + h.nameLength + extra.size() + h.commentLength;
  }

  // The set's own end records follow its directory: a Zip64 end record and
  // locator when it has them, then the end record, read and replaced.
  uint8_t endBytes[kEndRecordSize];
  spanRead(endBytes, 4, msg::EndRecordReadError, false);
  if (recordReader(endBytes).u32(0) == kZip64EndRecordSig) {
    uint8_t skipped[span::kZip64EndSize + span::kZip64LocatorSize - 4];
    spanRead(skipped, sizeof skipped, msg::EndRecordReadError, true);
    spanRead(endBytes, 4, msg::EndRecordReadError, false);
  }
  spanRead(endBytes + 4, kEndRecordSize - 4, msg::EndRecordReadError, true);
  if (recordReader(endBytes).u32(0) != kEndRecordSig)
    throw EZipArchiver(msg::EndRecordReadError, true);
  joined.commentLength = EndRecord::parse(endBytes).commentLength;
  const std::string records =
      span::endRecords(joined, static_cast<uint64_t>(m_outputHandle.position()), 1);
  joinedWrite(records.data(), records.size(), msg::EndRecordWriteError);
  joinedBlockCopy(joined.commentLength, msg::ArchiveCommentReadError);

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
