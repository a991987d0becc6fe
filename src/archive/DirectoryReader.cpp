// Reading a zip archive's directory: the end-record search, the central
// headers, the self-extractor offset and the character rule for names.
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "archive/Messages.h"
#include "archive/ZipArchiverImpl.h"
#include "platform/CodePage.h"
#include "platform/UserInterface.h"
#include "platform/Utf8.h"
#include "platform/WinPath.h"
#include "zipformat/CentralHeader.h"

#include <zlib.h>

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
  return ok ? recordReader(b).u32(0) : 0;
}

// The name from a Unicode path extra field (0x7075): taken only when its
// version is 1, the CRC-32 it holds is that of the name in the header (a
// later tool that renamed the entry without updating the field leaves a
// stale one) and the name is UTF-8.
bool unicodePath(std::span<const uint8_t> extra, const std::vector<uint8_t>& headerName,
                 std::string& out) {
  constexpr uint16_t kExtraUnicodePath = 0x7075;
  const std::optional<zipformat::ExtraBlock> block =
      zipformat::findExtraBlock(extra, kExtraUnicodePath);
  if (!block) return false;
  const size_t at = block->at;
  const size_t len = block->length;
  const auto x = recordReader(extra);
  if (len < 5 || x.u8(at) != 1) return false;
  const uLong crc =
      crc32(crc32(0L, Z_NULL, 0), headerName.data(), static_cast<uInt>(headerName.size()));
  if (x.u32(at + 1) != crc) return false;
  std::string name(extra.begin() + static_cast<ptrdiff_t>(at + 5),
                   extra.begin() + static_cast<ptrdiff_t>(at + len));
  if (name.empty() || !platform::isValidUtf8(name) || name.find('\0') != std::string::npos)
    return false;
  out = std::move(name);
  return true;
}

}  // namespace

std::string ZipArchiverImpl::ConvertEntryText(const std::string& raw, int hostSystem,
                                           int hostVersion, bool utf8Flag) const {
  // Names flagged as UTF-8 are in the system's code page already; an OEM
  // conversion would garble every non-ASCII character of them.
  if (utf8Flag) return raw;
  bool convert = (m_codePage == CodePageOpts::cpAuto && hostSystem == 0) || hostSystem == 6 ||
                 (hostSystem == 11 && hostVersion == 50) || m_codePage == CodePageOpts::cpOEM;
  return convert ? platform::oemToAnsi(raw) : raw;
}

std::string ZipArchiverImpl::ArchiveComment() const {
  return ConvertEntryText(m_rawComment, m_hostSystem, m_hostVersion, false);
}

void ZipArchiverImpl::clearDirectory() {
  m_entries.clear();
  m_archiveFileSize = 0;
  m_centralOffset = 0;
  m_sfxOffset = 0;
  m_rawComment.clear();
  m_multiVolume = false;
}

bool ZipArchiverImpl::FindEndRecord(bool raising) {
  m_rawComment.clear();
  m_endRecordOffset = 0;
  m_effectiveCommentLength = 0;
  m_archiveHandle = platform::File::open(m_volumeFileName, platform::OpenMode::Read,
                                         platform::ShareMode::DenyWrite, true);
  if (!m_archiveHandle.isOpen()) {
    if (raising) throw EZipArchiver(msg::InputFileMissing, true);
    m_zip.ReportMessage(msg::ZipNotOpened);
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
      m_archiveDataEnd = static_cast<uint64_t>(size);
      m_archiveFileSize = static_cast<uint64_t>(size);
      uint8_t rec[kEndRecordSize];
      if (file.readFully(rec, kEndRecordSize) == kEndRecordSize &&
          recordReader(rec).u32(0) == kEndRecordSig) {
        m_endRecord = EndRecord::parse(rec);
        m_endRecordOffset = static_cast<uint64_t>(size - static_cast<int64_t>(kEndRecordSize));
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
      m_endRecordOffset = static_cast<uint64_t>(size - w + i);
      m_endRecord = EndRecord::parse(std::span<const uint8_t>(p, kEndRecordSize));
      const int64_t commentStart = i + static_cast<int64_t>(kEndRecordSize);
      // A comment length that reaches past the end of the file is cut at the
      // end of the file: nothing outside the bytes read is ever touched.
      const int64_t commentLen = std::min<int64_t>(m_endRecord.commentLength, w - commentStart);
      m_effectiveCommentLength = static_cast<uint32_t>(commentLen);
      const int64_t b = commentStart + commentLen;
      if (b != w) {
        const int64_t trailing = w - b;
        m_archiveDataEnd = static_cast<uint64_t>(size - trailing);
        bool tolerated = trailing < kSector && size % kSector == 0 &&
                         std::all_of(window.begin() + b, window.begin() + w,
                                     [](uint8_t c) { return c == 0; });
        if (!tolerated) m_zip.ReportMessage(msg::ListGarbageWarning);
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

void ZipArchiverImpl::List() {
  clearDirectory();
  if (m_zipFileName.empty() || !platform::fileExists(m_zipFileName)) {
    if (m_zip.OnDirUpdate) m_zip.OnDirUpdate(m_zip);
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
      m_zip.ReportException(e);
    } catch (const std::bad_alloc&) {
      failed = true;
      m_zip.ReportMessage(msg::OutOfMemory);
    } catch (const std::exception& e) {
      failed = true;
      m_zip.ReportMessage(msg::ListUnknownError, e.what());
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
    m_sfxOffset = std::min(m_sfxOffset, m_storedCentralOffset);
    // A stub in front of an archive whose offsets were not shifted: the
    // difference between where the directory is and where it says it is.
    m_sfxOffset += static_cast<uint64_t>(realCentral) - m_storedCentralOffset;
  }
  if (m_zip.OnDirUpdate) m_zip.OnDirUpdate(m_zip);
}

int64_t ZipArchiverImpl::zip64TailLength() {
  // Archives of 4 GiB and more, with more than 65,535 entries, or written
  // from streamed input put a Zip64 end record and its locator (20 bytes)
  // between the directory and the end record. They belong to the
  // directory's tail, not to the data in front of it; and where the classic
  // fields are saturated, the Zip64 record holds the real count, size and
  // offset.
  m_storedCentralSize = m_endRecord.centralSize;
  m_storedCentralOffset = m_endRecord.centralOffset;
  constexpr int64_t kLocatorSize = static_cast<int64_t>(zipformat::kZip64LocatorSize);
  constexpr int64_t kZip64EndSize = static_cast<int64_t>(zipformat::kZip64EndRecordSize);
  const int64_t locator = static_cast<int64_t>(m_endRecordOffset) - kLocatorSize;
  if (locator < kZip64EndSize) return 0;
  uint8_t loc[kLocatorSize];
  if (m_archiveHandle.seek(locator) != locator ||
      m_archiveHandle.readFully(loc, sizeof loc) != sizeof loc ||
      recordReader(loc).u32(0) != kZip64LocatorSig)
    return 0;
  // The record sits right in front of its locator, unless it carries an
  // extensible data sector; then the locator's offset (not corrected for a
  // stub) must lead to a record that ends at the locator.
  uint8_t bytes[kZip64EndSize];
  auto recordAt = [&](int64_t at) {
    if (at < 0 || at > locator - kZip64EndSize || m_archiveHandle.seek(at) != at ||
        m_archiveHandle.readFully(bytes, sizeof bytes) != sizeof bytes)
      return false;
    const auto r = recordReader(bytes);
    return r.u32(0) == kZip64EndRecordSig &&
           r.u64(4) == static_cast<uint64_t>(locator - at - 12);
  };
  const uint64_t stored = recordReader(loc).u64(8);
  int64_t record = locator - kZip64EndSize;
  if (!recordAt(record)) {
    if (stored > static_cast<uint64_t>(locator)) return 0;
    record = static_cast<int64_t>(stored);
    if (!recordAt(record)) return 0;
  }
  const zipformat::Zip64EndRecord end = zipformat::parseZip64EndRecord(recordReader(bytes));
  if (m_endRecord.totalEntries == 0xFFFF) {
    // Every central header takes 46 bytes at least: a count the file cannot
    // hold is damage, not a reason to read on. The last volume of a set
    // holds only the end of its directory; the count still has to fit.
    const uint64_t room = m_endRecord.thisDisk == 0
                              ? static_cast<uint64_t>(record) / kCentralHeaderSize
                              : std::numeric_limits<uint32_t>::max();
    if (end.totalEntries > room) throw EZipArchiver(msg::CentralHeaderReadError, true);
    m_totalEntries = static_cast<uint32_t>(end.totalEntries);
  }
  if (m_endRecord.centralSize == 0xFFFFFFFFu) m_storedCentralSize = end.centralSize;
  if (m_endRecord.centralOffset == 0xFFFFFFFFu) m_storedCentralOffset = end.centralOffset;
  return static_cast<int64_t>(m_endRecordOffset) - record;
}

void ZipArchiverImpl::readCentralDirectory() {
  m_volumeFileName = m_zipFileName;
  m_driveRoot = platform::extractFileDrive(platform::expandFileName(m_zipFileName)) + "\\";
  if (!CheckVolume()) throw EZipArchiver(msg::DriveNotDefined, m_driveRoot);

  FindEndRecord(true);
  m_lastVolumeNumber = m_endRecord.thisDisk;
  if (m_lastVolumeNumber > 0) m_multiVolume = true;

  m_totalEntries = m_endRecord.totalEntries;
  int64_t p;
  const int64_t zip64Tail = zip64TailLength();  // may widen the counts first
  // Stored sizes and offsets past the file (a Zip64 record can hold any
  // 64-bit value) give a position before the file, met below.
  if (m_endRecord.centralDisk == m_endRecord.thisDisk) {
    p = m_storedCentralSize > m_archiveDataEnd
            ? -1
            : static_cast<int64_t>(m_archiveDataEnd) - static_cast<int64_t>(m_storedCentralSize) -
                  m_effectiveCommentLength - static_cast<int64_t>(kEndRecordSize) - zip64Tail;
  } else {
    RequestVolume(m_endRecord.centralDisk);
    m_archiveDataEnd = static_cast<uint64_t>(m_archiveHandle.size());
    p = m_storedCentralOffset > m_archiveDataEnd ? -1 : static_cast<int64_t>(m_storedCentralOffset);
  }
  m_centralOffset = static_cast<uint64_t>(std::max<int64_t>(p, 0));
  m_sfxOffset = m_archiveDataEnd == kEndRecordSize ? 0 : m_archiveDataEnd;

  m_offsetsInconsistent = p < 0 || m_storedCentralOffset != static_cast<uint64_t>(p);
  if (m_offsetsInconsistent) m_zip.ReportMessage(msg::ListStructureWarning);

  if (p < 0 || m_archiveHandle.seek(p) != p) throw EZipArchiver(msg::ListSeekError, true);

  std::vector<uint8_t> text;
  std::vector<uint8_t> rawName;
  std::vector<uint8_t> extra;
  // Every header takes 46 bytes at least, and its name is no longer than
  // the rest of the directory: bounds that only reserve, not fill.
  m_entries.reserve(m_totalEntries, static_cast<size_t>(std::min<uint64_t>(
                                        m_storedCentralSize, m_archiveDataEnd)));
  ZipDirEntry entry;
  for (int64_t n = 1; n <= m_totalEntries; ++n) {
    uint8_t header[kCentralHeaderSize];
    while (m_archiveHandle.readFully(header, kCentralHeaderSize) < kCentralHeaderSize) {
      // The directory runs on in the next volume of a spanned set.
      if (m_currentVolumeNumber >= m_lastVolumeNumber)
        throw EZipArchiver(msg::CentralHeaderReadError, true);
      RequestVolume(m_currentVolumeNumber + 1);
    }
    const auto r = recordReader(header);
    if (r.u32(0) != kCentralHeaderSig) throw EZipArchiver(msg::CentralSignatureWrong, true);

    const uint16_t nameLength = r.u16(28);
    rawName.resize(nameLength);
    if (m_archiveHandle.readFully(rawName.data(), nameLength) != nameLength)
      throw EZipArchiver(msg::CentralNameReadError, true);
    m_hostVersion = header[4];
    m_hostSystem = header[5];
    const bool utf8 = (r.u16(8) & kFlagUtf8) != 0;

    entry = ZipDirEntry();
    entry.setFromCentralHeader(header);
    extra.resize(entry.ExtraLength);
    if (m_archiveHandle.readFully(extra.data(), extra.size()) != extra.size())
      throw EZipArchiver(msg::CentralExtraReadError, true);
    // A size or offset the header left at its maximum without a Zip64 field
    // to carry it would be read as 4 GiB less a byte: the entry is damaged.
    if (!entry.applyZip64Extra(extra)) throw EZipArchiver(msg::CentralExtraReadError, true);
    if (utf8 || !unicodePath(extra, rawName, entry.FileName))
      entry.FileName = ConvertEntryText(std::string(rawName.begin(), rawName.end()), m_hostSystem,
                                        m_hostVersion, utf8);
    // A name holds few separators: found by memchr rather than a look at
    // every byte, which showed in the reading of large directories.
    for (char* p = entry.FileName.data(), *end = p + entry.FileName.size();
         (p = static_cast<char*>(std::memchr(p, '/', static_cast<size_t>(end - p)))) != nullptr;)
      *p++ = '\\';
    entry.Encrypted = (entry.GeneralFlags & kFlagEncrypted) != 0;

    if (entry.CommentLength != 0) {
      text.resize(entry.CommentLength);
      if (m_archiveHandle.readFully(text.data(), entry.CommentLength) != entry.CommentLength)
        throw EZipArchiver(msg::FileCommentReadError, true);
      entry.FileComment = ConvertEntryText(std::string(text.begin(), text.end()), m_hostSystem,
                                           m_hostVersion, utf8);
    }
    if (m_zip.OnNewName) m_zip.OnNewName(m_zip, static_cast<int>(n), entry);
    m_entries.add(entry);
    if (entry.LocalHeaderOffset64 < m_sfxOffset) m_sfxOffset = entry.LocalHeaderOffset64;
  }
  m_lastVolumeNumber = m_endRecord.thisDisk;
}

}  // namespace archive
