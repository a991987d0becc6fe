// Reading a zip archive's directory: the end-record search, the central
// headers, the self-extractor offset and the character rule for names.
#include <algorithm>
#include <new>
#include <vector>

#include "archive/Messages.h"
#include "archive/ZipArchiver.h"
#include "platform/CodePage.h"
#include "platform/UserInterface.h"
#include "platform/WinPath.h"

namespace archive {
namespace {

// The largest comment plus the end record: the farthest from the end of the
// file that an end record can start.
constexpr int64_t kEndRecordWindow = kMaxCommentLength + kEndRecordSize;
constexpr int64_t kSector = 512;

const std::string kSpanLabelPrefix = "PKBACK# ";

// The number in characters 9 to 11 of a "PKBACK# nnn" label, 0 otherwise.
int labelNumber(const std::string& label) {
  if (label.compare(0, kSpanLabelPrefix.size(), kSpanLabelPrefix) != 0) return 0;
  std::string digits = label.substr(kSpanLabelPrefix.size(), 3);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(),
                                     [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return std::stoi(digits);
}

uint32_t readU32At(platform::File& file, int64_t at, bool& ok) {
  uint8_t b[4];
  ok = file.seek(at) == at && file.readFully(b, 4) == 4;
  return ok ? ByteReader(b).u32(0) : 0;
}

}  // namespace

std::string TZipArchiver::ConvertEntryText(const std::string& raw, int hostSystem,
                                           int hostVersion, bool utf8Flag) const {
  // Names flagged as UTF-8 are in the system's code page already; an OEM
  // conversion would garble every non-ASCII character of them.
  if (utf8Flag) return raw;
  bool convert = (m_codePage == CodePageOpts::cpAuto && hostSystem == 0) || hostSystem == 6 ||
                 (hostSystem == 11 && hostVersion == 50) || m_codePage == CodePageOpts::cpOEM;
  return convert ? platform::oemToAnsi(raw) : raw;
}

std::string TZipArchiver::ArchiveComment() const {
  return ConvertEntryText(m_rawComment, m_hostSystem, m_hostVersion, false);
}

void TZipArchiver::clearDirectory() {
  m_entries.clear();
  m_archiveFileSize = 0;
  m_centralOffset = 0;
  m_sfxOffset = 0;
  m_rawComment.clear();
  m_multiVolume = false;
}

bool TZipArchiver::FindEndRecord(bool raising) {
  m_rawComment.clear();
  m_endRecordOffset = 0;
  m_effectiveCommentLength = 0;
  m_archiveHandle = platform::File::open(m_volumeFileName, platform::OpenMode::Read,
                                         platform::ShareMode::DenyWrite, true);
  if (!m_archiveHandle.isOpen()) {
    if (raising) throw EZipArchiver(msg::InputFileMissing, true);
    ReportMessage(msg::ZipNotOpened);
    return false;
  }
  try {
    platform::File& file = m_archiveHandle;
    int label = labelNumber(m_volumeLabel);

    bool ok1 = false, ok2 = false;
    bool firstVolume = readU32At(file, 0, ok1) == kDataDescriptorSig && ok1 &&
                       readU32At(file, 4, ok2) == kLocalHeaderSig && ok2;
    if (firstVolume) m_multiVolume = true;

    const int64_t size = file.size();
    if (size >= static_cast<int64_t>(kEndRecordSize) &&
        file.seek(size - static_cast<int64_t>(kEndRecordSize)) >= 0) {
      m_archiveDataEnd = static_cast<uint32_t>(size);
      m_archiveFileSize = static_cast<uint32_t>(size);
      uint8_t rec[kEndRecordSize];
      if (file.readFully(rec, kEndRecordSize) == kEndRecordSize &&
          ByteReader(rec).u32(0) == kEndRecordSig) {
        m_endRecord = EndRecord::parse(rec);
        m_endRecordOffset = static_cast<uint32_t>(size - static_cast<int64_t>(kEndRecordSize));
        // The record ends the file, so no comment follows it whatever its
        // length says: cut at the end of the file, as the scan below does.
        m_effectiveCommentLength = 0;
        return true;
      }
    }

    const int64_t w = std::min<int64_t>(std::max<int64_t>(size, 0), kEndRecordWindow);
    std::vector<uint8_t> window(static_cast<size_t>(w) + 1);
    if (file.seek(size - w) < 0) throw EZipArchiver(msg::SeekInputError, true);
    if (file.readFully(window.data(), static_cast<size_t>(w)) != static_cast<size_t>(w))
      throw EZipArchiver(msg::EndRecordReadError, true);

    for (int64_t i = w - static_cast<int64_t>(kEndRecordSize) - 1; i >= 0; --i) {
      const uint8_t* p = window.data() + i;
      if (p[0] != 0x50 || p[1] != 0x4B || p[2] != 0x05 || p[3] != 0x06) continue;
      m_endRecordOffset = static_cast<uint32_t>(size - w + i);
      m_endRecord = EndRecord::parse(std::span<const uint8_t>(p, kEndRecordSize));
      const int64_t commentStart = i + static_cast<int64_t>(kEndRecordSize);
      // A comment length that reaches past the end of the file is cut at the
      // end of the file: nothing outside the bytes read is ever touched.
      const int64_t commentLen = std::min<int64_t>(m_endRecord.commentLength, w - commentStart);
      m_effectiveCommentLength = static_cast<uint32_t>(commentLen);
      const int64_t b = commentStart + commentLen;
      if (b != w) {
        const int64_t trailing = w - b;
        m_archiveDataEnd = static_cast<uint32_t>(size - trailing);
        bool tolerated = trailing < kSector && size % kSector == 0 &&
                         std::all_of(window.begin() + b, window.begin() + w,
                                     [](uint8_t c) { return c == 0; });
        if (!tolerated) ReportMessage(msg::ListGarbageWarning);
      }
      if (commentLen > 0) {
        auto begin = window.begin() + commentStart;
        auto end = std::find(begin, begin + commentLen, 0);
        m_rawComment.assign(begin, end);
      }
      return true;
    }

    if (!raising) return false;
    if (!firstVolume && label != 0) throw EZipArchiver(msg::NthDiskOfSet, label);
    if (!firstVolume) throw EZipArchiver(msg::NotAZipArchive, true);
    if (label == 1) throw EZipArchiver(msg::FirstDiskOfSet, true);
    throw EZipArchiver(msg::FirstFileOfSet, true);
  } catch (const EZipArchiver&) {
    if (raising) throw;
    return false;
  }
}

void TZipArchiver::List() {
  clearDirectory();
  if (m_zipFileName.empty() || !platform::fileExists(m_zipFileName)) {
    if (OnDirUpdate) OnDirUpdate(*this);
    return;
  }

  bool failed = false;
  int64_t realCentral = 0;
  {
    platform::BusyCursor hourglass;
    try {
      readCentralDirectory();
    } catch (const EZipArchiver& e) {
      failed = true;
      ReportException(e);
    } catch (const std::bad_alloc&) {
      failed = true;
      ReportMessage(msg::OutOfMemory);
    } catch (const std::exception& e) {
      failed = true;
      ReportMessage(msg::ListUnknownError, e.what());
    }
    realCentral = m_centralOffset;
  }
  m_archiveHandle.close();
  if (failed) {
    m_zipFileName.clear();
    m_sfxOffset = 0;
  } else {
    // Archive data never starts behind the directory: without an entry to
    // lower it (an empty archive behind a stub) the offset would otherwise
    // stay at the end of the file and then grow past it.
    m_sfxOffset = std::min(m_sfxOffset, m_endRecord.centralOffset);
    // A stub in front of an archive whose offsets were not shifted: the
    // difference between where the directory is and where it says it is.
    m_sfxOffset += static_cast<uint32_t>(realCentral) - m_endRecord.centralOffset;
  }
  if (OnDirUpdate) OnDirUpdate(*this);
}

int64_t TZipArchiver::zip64TailLength() {
  // Tools that write streamed input, or more entries than the classic end
  // record can count, put a Zip64 end record (56 bytes) and its locator (20
  // bytes) between the directory and the end record. They belong to the
  // directory's tail, not to the data in front of it; and where the classic
  // fields are saturated, the Zip64 record holds the real count, size and
  // offset.
  constexpr int64_t kLocatorSize = 20;
  constexpr int64_t kZip64EndSize = 56;
  const int64_t record = static_cast<int64_t>(m_endRecordOffset) - kLocatorSize - kZip64EndSize;
  if (record < 0) return 0;
  uint8_t bytes[kZip64EndSize + kLocatorSize];
  if (m_archiveHandle.seek(record) != record ||
      m_archiveHandle.readFully(bytes, sizeof bytes) != sizeof bytes)
    return 0;
  ByteReader r(bytes);
  if (r.u32(0) != kZip64EndRecordSig || r.u32(4) != kZip64EndSize - 12 || r.u32(8) != 0 ||
      r.u32(kZip64EndSize) != kZip64LocatorSig)
    return 0;
  auto u64 = [&](size_t at) { return r.u32(at) | (static_cast<uint64_t>(r.u32(at + 4)) << 32); };
  // Only values the 32-bit directory model can hold are taken over.
  if (m_endRecord.totalEntries == 0xFFFF && u64(32) <= 0xFFFFFFFFu)
    m_totalEntries = static_cast<uint32_t>(u64(32));
  if (m_endRecord.centralSize == 0xFFFFFFFFu && u64(40) < 0xFFFFFFFFu)
    m_endRecord.centralSize = static_cast<uint32_t>(u64(40));
  if (m_endRecord.centralOffset == 0xFFFFFFFFu && u64(48) < 0xFFFFFFFFu)
    m_endRecord.centralOffset = static_cast<uint32_t>(u64(48));
  return kZip64EndSize + kLocatorSize;
}

void TZipArchiver::readCentralDirectory() {
  m_volumeFileName = m_zipFileName;
  m_driveRoot = platform::extractFileDrive(platform::expandFileName(m_zipFileName)) + "\\";
  if (!CheckVolume()) throw EZipArchiver(msg::DriveNotDefined, m_driveRoot);

  FindEndRecord(true);
  m_lastVolumeNumber = m_endRecord.thisDisk;
  if (m_lastVolumeNumber > 0) m_multiVolume = true;

  m_totalEntries = m_endRecord.totalEntries;
  int64_t p;
  if (m_endRecord.centralDisk == m_endRecord.thisDisk) {
    const int64_t zip64Tail = zip64TailLength();  // may widen the counts first
    p = static_cast<int64_t>(m_archiveDataEnd) - m_endRecord.centralSize -
        m_effectiveCommentLength - static_cast<int64_t>(kEndRecordSize) - zip64Tail;
  } else {
    RequestVolume(m_endRecord.centralDisk);
    m_archiveDataEnd = static_cast<uint32_t>(m_archiveHandle.size());
    p = m_endRecord.centralOffset;
  }
  m_centralOffset = static_cast<uint32_t>(p);
  m_sfxOffset = m_archiveDataEnd == kEndRecordSize ? 0 : m_archiveDataEnd;

  m_offsetsInconsistent = m_endRecord.centralOffset != p;
  if (m_offsetsInconsistent) ReportMessage(msg::ListStructureWarning);

  if (p < 0 || m_archiveHandle.seek(p) != p) throw EZipArchiver(msg::ListSeekError, true);

  std::vector<uint8_t> text;
  for (int64_t n = 1; n <= m_totalEntries; ++n) {
    uint8_t header[kCentralHeaderSize];
    while (m_archiveHandle.readFully(header, kCentralHeaderSize) < kCentralHeaderSize) {
      // The directory runs on in the next volume of a spanned set.
      if (m_currentVolumeNumber >= m_lastVolumeNumber)
        throw EZipArchiver(msg::CentralHeaderReadError, true);
      RequestVolume(m_currentVolumeNumber + 1);
    }
    ByteReader r(header);
    if (r.u32(0) != kCentralHeaderSig) throw EZipArchiver(msg::CentralSignatureWrong, true);

    const uint16_t nameLength = r.u16(28);
    text.resize(nameLength);
    if (m_archiveHandle.readFully(text.data(), nameLength) != nameLength)
      throw EZipArchiver(msg::CentralNameReadError, true);
    m_hostVersion = header[4];
    m_hostSystem = header[5];
    const bool utf8 = (r.u16(8) & kFlagUtf8) != 0;

    auto& entry = *m_entries.emplace_back(std::make_unique<ZipDirEntry>());
    entry.setFromCentralHeader(header);
    entry.FileName = ConvertEntryText(std::string(text.begin(), text.end()), m_hostSystem,
                                      m_hostVersion, utf8);
    std::replace(entry.FileName.begin(), entry.FileName.end(), '/', '\\');
    entry.Encrypted = (entry.GeneralFlags & kFlagEncrypted) != 0;

    if (m_archiveHandle.seek(entry.ExtraLength, platform::SeekFrom::Current) < 0)
      throw EZipArchiver(msg::ListSeekError, true);

    if (entry.CommentLength != 0) {
      text.resize(entry.CommentLength);
      if (m_archiveHandle.readFully(text.data(), entry.CommentLength) != entry.CommentLength)
        throw EZipArchiver(msg::FileCommentReadError, true);
      entry.FileComment = ConvertEntryText(std::string(text.begin(), text.end()), m_hostSystem,
                                           m_hostVersion, utf8);
    }
    if (OnNewName) OnNewName(*this, static_cast<int>(n), entry);
    if (entry.LocalHeaderOffset < m_sfxOffset) m_sfxOffset = entry.LocalHeaderOffset;
  }
  m_lastVolumeNumber = m_endRecord.thisDisk;
}

}  // namespace archive
