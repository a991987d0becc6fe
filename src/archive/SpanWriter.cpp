// WriteSpan: a plain archive copied out into a spanned set, volume by
// volume, with the central headers and the end record pointing at the
// volumes and offsets where their records landed.
#include "archive/Messages.h"
#include "archive/SpanHeaderTable.h"
#include "archive/SpanSupport.h"
#include "archive/SpanZip64.h"
#include "archive/ZipArchiverImpl.h"
#include "platform/UserInterface.h"
#include "platform/WinPath.h"

namespace archive {
int ZipArchiverImpl::WriteSpan(const std::string& InFileName, const std::string& OutFileName) {
  span::RunningGuard running(m_zip.ZipRunning);
  const std::string out = platform::expandFileName(OutFileName);
  m_driveRoot = platform::extractFileDrive(out) + "\\";
  m_currentVolumeNumber = 0;
  m_volumeFree = 0;
  m_newVolumeWanted = true;
  m_bytesOnVolume = 0;
  m_volumeFileName = InFileName;
  m_outputFileName = out;
  m_outputHandle.close();
  m_fileProblem.clear();
  m_progressOn = false;

  platform::BusyCursor hourglass;
  const int result = span::runSpanStep(m_zip, [&] { writeSpanSet(InFileName); });
  m_progressOn = false;
  if (m_zip.OnProgress) m_zip.OnProgress(m_zip, ProgressType::BatchEnded, {}, 0);
  // The volumes written stay; the unfinished one is closed with the set's
  // date like the others.
  int final = result;
  if (!closeOutputVolume() && result == 0) {
    m_zip.ReportException(EZipArchiver(msg::WriteError, true, m_fileProblem));
    final = -7;
  }
  m_outputReplace = platform::SafeReplace();
  m_archiveHandle.close();
  return final;
}

namespace {

// The bytes of an extra field or a comment read whole: they belong to a
// group that is never split.
std::string readBytes(platform::File& in, size_t count, int errorId) {
  std::string bytes(count, '\0');
  if (count > 0 && in.readFully(bytes.data(), count) != count) throw EZipArchiver(errorId, true);
  return bytes;
}

}  // namespace

void ZipArchiverImpl::writeSpanSet(const std::string& inFileName) {
  if (!platform::fileExists(inFileName)) throw EZipArchiver(msg::InputFileMissing, true);
  FindEndRecord(true);
  platform::File& in = m_archiveHandle;
  m_setDate = platform::fileModificationTime(inFileName).value_or(0);
  const EndRecord input = m_endRecord;
  // An archive of 4 GiB and more, or of 65,535 entries and more, holds its
  // count, directory size and offset in a Zip64 end record; the set then
  // gets one too.
  m_totalEntries = input.totalEntries;
  const int64_t zip64Tail = zip64TailLength();
  const uint32_t entries = m_totalEntries;

  // The central directory first: it knows the compressed size of entries
  // whose local headers say 0 (sizes in a data descriptor behind the data),
  // and without it those entries would be copied without their data.
  SpanHeaderTable table(entries);
  const int64_t centralStart = static_cast<int64_t>(m_endRecordOffset) - zip64Tail -
                               static_cast<int64_t>(m_storedCentralSize);
  if (centralStart < 0 || in.seek(centralStart) != centralStart)
    throw EZipArchiver(msg::SeekInputError, true);
  uint8_t header[kCentralHeaderSize];
  std::string name;
  for (uint32_t i = 0; i < entries; ++i) {
    if (in.readFully(header, kCentralHeaderSize) != kCentralHeaderSize)
      throw EZipArchiver(msg::CentralHeaderReadError, true);
    const span::CentralHeaderFields h = span::readCentralHeaderName(header, in, name);
    const std::string extra = readBytes(in, h.extraLength, msg::CentralExtraReadError);
    table.add(name, span::centralValues(header, extra).packed);
    if (h.commentLength > 0 && in.seek(h.commentLength, platform::SeekFrom::Current) < 0)
      throw EZipArchiver(msg::SeekInputError, true);
  }
  if (in.seek(0) != 0) throw EZipArchiver(msg::SeekInputError, true);

  uint8_t marker[4];
  span::patchU32(marker, kDataDescriptorSig);
  volumeWrite(marker, sizeof marker, 0);
  m_progressOn = true;
  if (m_zip.OnProgress) {
    m_zip.OnProgress(m_zip, ProgressType::FileCountKnown, {}, entries);
    m_zip.OnProgress(m_zip, ProgressType::ByteCountKnown, {}, static_cast<int64_t>(m_archiveDataEnd));
  }

  for (uint32_t i = 0; i < entries; ++i) {
    uint8_t local[kLocalHeaderSize];
    if (in.readFully(local, kLocalHeaderSize) != kLocalHeaderSize)
      throw EZipArchiver(msg::LocalHeaderReadError, true);
    const span::LocalHeaderFields h = span::readLocalHeaderName(local, in, name);
    SpanHeaderRecord& record = table.claim(name);
    const std::string extra = readBytes(in, h.extraLength, msg::LocalExtraReadError);
    const span::LocalDataLengths lengths =
        span::localDataLengths(h.flags, h.packedSize, extra, record.packedSize);
    const uint64_t packed = lengths.packed;
    const uint64_t descriptor = lengths.descriptor;

    span::announceLocalRecord(m_zip, name, packed, h.extraLength, descriptor);
    volumeWrite(local, kLocalHeaderSize, kLocalHeaderSize + h.nameLength + h.extraLength);
    record.volume = static_cast<uint32_t>(m_currentVolumeNumber);
    record.offset = static_cast<uint64_t>(m_bytesOnVolume - static_cast<int64_t>(kLocalHeaderSize));
    volumeWrite(name.data(), h.nameLength, 0);
    volumeWrite(extra.data(), extra.size(), 0);
    volumeBlockCopy(packed, msg::ZippedDataReadError);
    volumeBlockCopy(descriptor, msg::DescriptorError);
  }

  const std::string central = messageText(msg::CentralDirectoryName);
  if (m_zip.OnMessage) m_zip.OnMessage(m_zip, 0, messageText(msg::Copying) + central);
  if (m_zip.OnProgress) {
    m_zip.OnProgress(m_zip, ProgressType::FileStarted, central,
                     static_cast<int64_t>(m_storedCentralSize) + m_effectiveCommentLength +
                         static_cast<int64_t>(kEndRecordSize));
  }
  // The central directory is read again where the pre-pass found it: the
  // local records may end before it (bytes the archive does not use).
  if (in.seek(centralStart) != centralStart) throw EZipArchiver(msg::SeekInputError, true);
  uint32_t centralVolume = 0;
  uint64_t centralOffset = 0;
  uint64_t centralSize = 0;  // grows where an offset moves into a Zip64 block
  for (uint32_t i = 0; i < entries; ++i) {
    if (in.readFully(header, kCentralHeaderSize) != kCentralHeaderSize)
      throw EZipArchiver(msg::CentralHeaderReadError, true);
    const span::CentralHeaderFields h = span::readCentralHeaderName(header, in, name);
    std::string extra = readBytes(in, h.extraLength, msg::CentralExtraReadError);
    const SpanHeaderRecord& record = table.central(i, name);
    span::placeCentralHeader(header, extra, record.volume, record.offset);
    const size_t group = kCentralHeaderSize + h.nameLength + extra.size() + h.commentLength;
    volumeWrite(header, kCentralHeaderSize, group);
    if (i == 0) {
      centralVolume = static_cast<uint32_t>(m_currentVolumeNumber);
      centralOffset =
          static_cast<uint64_t>(m_bytesOnVolume - static_cast<int64_t>(kCentralHeaderSize));
    }
    volumeWrite(name.data(), h.nameLength, 0);
    volumeWrite(extra.data(), extra.size(), 0);
    volumeBlockCopy(h.commentLength, msg::FileCommentReadError);
    centralSize += group;
  }
  if (entries == 0) {
    // An empty archive: the directory, empty, begins where the end record
    // will.
    centralVolume = static_cast<uint32_t>(m_currentVolumeNumber);
    centralOffset = static_cast<uint64_t>(m_bytesOnVolume);
  }

  // The end record, behind a Zip64 end record and its locator when the set
  // needs them: one group, so that the locator finds the record on its own
  // volume right in front of it.
  span::EndValues end;
  end.centralDisk = centralVolume;
  end.entriesOnDisk = input.entriesOnDisk == span::kSaturated16 ? entries : input.entriesOnDisk;
  end.totalEntries = entries;
  end.centralSize = centralSize;
  end.centralOffset = centralOffset;
  end.commentLength = static_cast<uint16_t>(m_effectiveCommentLength);
  end.zip64 = zip64Tail > 0;
  // The locator names the volume and the offset of the Zip64 end record,
  // which begins the group.
  auto records = [&](int64_t at) {
    end.thisDisk = static_cast<uint32_t>(m_currentVolumeNumber);
    return span::endRecords(end, static_cast<uint64_t>(at), end.thisDisk + 1);
  };
  const size_t endGroup = records(0).size() + end.commentLength;
  if (m_outputHandle.isOpen() && m_volumeFree < static_cast<int64_t>(endGroup))
    moveToNextVolume();
  std::string record = records(m_bytesOnVolume);
  const uint32_t plannedDisk = end.thisDisk;
  volumeWrite(record.data(), record.size(), endGroup);
  if (plannedDisk != static_cast<uint32_t>(m_currentVolumeNumber)) {
    // A medium that took less than it promised pushed the records on to the
    // next volume; they must name the volume and place they are on.
    const int64_t at = m_bytesOnVolume - static_cast<int64_t>(record.size());
    record = records(at);
    if (m_outputHandle.seek(at) != at ||
        m_outputHandle.write(record.data(), record.size()) != static_cast<int64_t>(record.size()))
      throw EZipArchiver(msg::WriteError, true);
  }
  const int64_t endStart = static_cast<int64_t>(m_endRecordOffset);
  if (in.seek(endStart + static_cast<int64_t>(kEndRecordSize)) < 0)
    throw EZipArchiver(msg::SeekInputError, true);
  volumeBlockCopy(end.commentLength, msg::ArchiveCommentReadError);
  m_progressOn = false;
}

}  // namespace archive
