// WriteSpan: a plain archive copied out into a spanned set, volume by
// volume, with the central headers and the end record pointing at the
// volumes and offsets where their records landed.
#include "archive/Messages.h"
#include "archive/SpanHeaderTable.h"
#include "archive/SpanSupport.h"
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

void ZipArchiverImpl::writeSpanSet(const std::string& inFileName) {
  if (!platform::fileExists(inFileName)) throw EZipArchiver(msg::InputFileMissing, true);
  FindEndRecord(true);
  platform::File& in = m_archiveHandle;
  m_setDate = platform::fileModificationTime(inFileName).value_or(0);
  const EndRecord input = m_endRecord;
  // The volumes' records are 32-bit: an archive that needs Zip64 records
  // (or only counts its entries in one) would be spanned with wrapped sizes
  // and offsets, so it is refused whole.
  if (input.totalEntries == 0xFFFF || input.centralSize == 0xFFFFFFFFu ||
      input.centralOffset == 0xFFFFFFFFu || m_archiveDataEnd > 0xFFFFFFFFu)
    throw EZipArchiver(msg::Zip64CannotSpan, true);

  // The central directory first: it knows the compressed size of entries
  // whose local headers say 0 (sizes in a data descriptor behind the data),
  // and without it those entries would be copied without their data.
  SpanHeaderTable table(input.totalEntries);
  const int64_t centralStart =
      static_cast<int64_t>(m_endRecordOffset) - static_cast<int64_t>(input.centralSize);
  if (centralStart < 0 || in.seek(centralStart) != centralStart)
    throw EZipArchiver(msg::SeekInputError, true);
  uint8_t header[kCentralHeaderSize];
  std::string name;
  for (unsigned i = 0; i < input.totalEntries; ++i) {
    if (in.readFully(header, kCentralHeaderSize) != kCentralHeaderSize)
      throw EZipArchiver(msg::CentralHeaderReadError, true);
    const span::CentralHeaderFields h = span::readCentralHeaderName(header, in, name);
    if (h.packedSize == 0xFFFFFFFFu || recordReader(header).u32(24) == 0xFFFFFFFFu ||
        recordReader(header).u32(42) == 0xFFFFFFFFu)
      throw EZipArchiver(msg::Zip64CannotSpan, true);
    table.add(name, h.packedSize);
    const int64_t skip = static_cast<int64_t>(h.extraLength) + h.commentLength;
    if (skip > 0 && in.seek(skip, platform::SeekFrom::Current) < 0)
      throw EZipArchiver(msg::SeekInputError, true);
  }
  if (in.seek(0) != 0) throw EZipArchiver(msg::SeekInputError, true);

  uint8_t marker[4];
  span::patchU32(marker, kDataDescriptorSig);
  volumeWrite(marker, sizeof marker, 0);
  m_progressOn = true;
  if (m_zip.OnProgress) {
    m_zip.OnProgress(m_zip, ProgressType::FileCountKnown, {}, input.totalEntries);
    m_zip.OnProgress(m_zip, ProgressType::ByteCountKnown, {}, m_archiveDataEnd);
  }

  for (unsigned i = 0; i < input.totalEntries; ++i) {
    uint8_t local[kLocalHeaderSize];
    if (in.readFully(local, kLocalHeaderSize) != kLocalHeaderSize)
      throw EZipArchiver(msg::LocalHeaderReadError, true);
    const span::LocalHeaderFields h = span::readLocalHeaderName(local, in, name);
    SpanHeaderRecord& record = table.claim(name);
    const uint32_t packed = h.packedSize != 0 ? h.packedSize : record.packedSize;
    const bool descriptor = (h.flags & kFlagDataDescriptor) != 0;

    span::announceLocalRecord(m_zip, name, packed, h.extraLength, descriptor);
    volumeWrite(local, kLocalHeaderSize, kLocalHeaderSize + h.nameLength + h.extraLength);
    record.volume = static_cast<uint16_t>(m_currentVolumeNumber);
    record.offset = static_cast<uint32_t>(m_bytesOnVolume - static_cast<int64_t>(kLocalHeaderSize));
    volumeWrite(name.data(), h.nameLength, 0);
    volumeBlockCopy(h.extraLength, msg::LocalExtraReadError);
    volumeBlockCopy(packed, msg::ZippedDataReadError);
    if (descriptor) volumeBlockCopy(kDataDescriptorSize, msg::DescriptorError);
  }

  const std::string central = messageText(msg::CentralDirectoryName);
  if (m_zip.OnMessage) m_zip.OnMessage(m_zip, 0, messageText(msg::Copying) + central);
  if (m_zip.OnProgress) {
    m_zip.OnProgress(m_zip, ProgressType::FileStarted, central,
               static_cast<int64_t>(input.centralSize) + m_effectiveCommentLength +
                   static_cast<int64_t>(kEndRecordSize));
  }
  // The central directory is read again where the pre-pass found it: the
  // local records may end before it (bytes the archive does not use).
  if (in.seek(centralStart) != centralStart) throw EZipArchiver(msg::SeekInputError, true);
  uint16_t centralVolume = 0;
  uint32_t centralOffset = 0;
  for (unsigned i = 0; i < input.totalEntries; ++i) {
    if (in.readFully(header, kCentralHeaderSize) != kCentralHeaderSize)
      throw EZipArchiver(msg::CentralHeaderReadError, true);
    const span::CentralHeaderFields h = span::readCentralHeaderName(header, in, name);
    const SpanHeaderRecord& record = table.central(i, name);
    span::patchU16(header + 34, record.volume);
    span::patchU32(header + 42, record.offset);
    volumeWrite(header, kCentralHeaderSize,
                kCentralHeaderSize + h.nameLength + h.extraLength + h.commentLength);
    if (i == 0) {
      centralVolume = static_cast<uint16_t>(m_currentVolumeNumber);
      centralOffset =
          static_cast<uint32_t>(m_bytesOnVolume - static_cast<int64_t>(kCentralHeaderSize));
    }
    volumeWrite(name.data(), h.nameLength, 0);
    volumeBlockCopy(h.extraLength, msg::CentralExtraReadError);
    volumeBlockCopy(h.commentLength, msg::FileCommentReadError);
  }
  if (input.totalEntries == 0) {
    // An empty archive: the directory, empty, begins where the end record
    // will.
    centralVolume = static_cast<uint16_t>(m_currentVolumeNumber);
    centralOffset = static_cast<uint32_t>(m_bytesOnVolume);
  }

  EndRecord end = input;
  end.commentLength = static_cast<uint16_t>(m_effectiveCommentLength);
  const size_t endGroup = kEndRecordSize + end.commentLength;
  if (m_outputHandle.isOpen() && m_volumeFree < static_cast<int64_t>(endGroup))
    moveToNextVolume();
  end.thisDisk = static_cast<uint16_t>(m_currentVolumeNumber);
  end.centralDisk = centralVolume;
  end.centralOffset = centralOffset;
  std::string record = end.serialize();
  volumeWrite(record.data(), record.size(), endGroup);
  if (end.thisDisk != m_currentVolumeNumber) {
    // A medium that took less than it promised pushed the record on to the
    // next volume; it must name the volume it is on.
    end.thisDisk = static_cast<uint16_t>(m_currentVolumeNumber);
    record = end.serialize();
    const int64_t at = m_bytesOnVolume - static_cast<int64_t>(kEndRecordSize);
    if (m_outputHandle.seek(at) != at ||
        m_outputHandle.write(record.data(), record.size()) != static_cast<int64_t>(record.size()))
      throw EZipArchiver(msg::WriteError, true);
  }
  const int64_t endStart = m_endRecordOffset;
  if (in.seek(endStart + static_cast<int64_t>(kEndRecordSize)) < 0)
    throw EZipArchiver(msg::SeekInputError, true);
  volumeBlockCopy(end.commentLength, msg::ArchiveCommentReadError);
  m_progressOn = false;
}

}  // namespace archive
