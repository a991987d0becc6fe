/*
 * Locates and parses the central directory. findEndRecord scans the file's tail for the end
 * record, and readZip64End replaces saturated fields with 64-bit values. CentralHeaderCursor::open
 * works out where the directory really lies and how far a prefix shifts the stored offsets. next
 * parses one header at a time out of a moving window and applies the zip64 values and the shift.
 * readCentralDirectory collects every entry and the prefix size, while readLocalHeader and
 * dataDescriptorLength check an entry's local header and trailing descriptor against the
 * directory's positions.
 */
#include "zipformat/CentralDirectory.h"

#include <algorithm>

#include "zipformat/CentralHeader.h"
#include "zipformat/LeReader.h"

namespace zipformat {
namespace {

struct EndInfo {
  uint64_t endPos = 0;
  uint16_t thisDisk = 0;
  uint16_t centralDisk = 0;
  uint64_t total = 0;
  uint64_t centralSize = 0;
  uint64_t centralOffset = 0;
  std::string comment;
  bool zip64 = false;
  uint64_t recordPos = 0;  // the record the central directory ends at
};

// The end record is searched from the back. One whose comment ends exactly
// at the end of the file wins; otherwise the last one whose comment fits
// (some tools append bytes after the archive).
bool findEndRecord(ByteSource& source, EndInfo& info, std::string& error) {
  const uint64_t size = source.size();
  if (size < kEndRecordSize) {
    error = "Not a zip archive: the file is too short.";
    return false;
  }
  // Only the tail of up to kMaxEndSearch bytes is searched, read in one go.
  const size_t tailSize = static_cast<size_t>(std::min<uint64_t>(size, kMaxEndSearch));
  std::vector<uint8_t> tail(tailSize);
  const uint64_t tailStart = size - tailSize;
  if (!source.readAt(tailStart, tail.data(), tailSize)) {
    error = "The archive cannot be read.";
    return false;
  }
  LeReader r(tail);
  size_t best = SIZE_MAX;
  // Scans backward from tailSize - kEndRecordSize, the last place a whole fixed record fits.
  // Writing p-- > 0 lets p reach 0 without unsigned wraparound.
  for (size_t p = tailSize - kEndRecordSize + 1; p-- > 0;) {
    if (r.u32(p) != kEndRecordSig) continue;
    const size_t commentLen = r.u16(p + 20);
    // An exact fit ends the search at once. Otherwise the rearmost candidate whose comment fits is
    // kept, while the search goes on forward for an exact fit.
    if (p + kEndRecordSize + commentLen == tailSize) {
      best = p;
      break;
    }
    if (best == SIZE_MAX && p + kEndRecordSize + commentLen <= tailSize) best = p;
  }
  if (best == SIZE_MAX) {
    error = "Not a zip archive: no end of central directory record.";
    return false;
  }
  info.endPos = tailStart + best;
  info.recordPos = info.endPos;
  info.thisDisk = r.u16(best + 4);
  info.centralDisk = r.u16(best + 6);
  // Count, size and offset are 16 and 32 bits wide here; saturated values are replaced from the
  // zip64 record in open.
  info.total = r.u16(best + 10);
  info.centralSize = r.u32(best + 12);
  info.centralOffset = r.u32(best + 16);
  info.comment = r.bytes(best + kEndRecordSize, r.u16(best + 20));
  return true;
}

// A zip64 end record replaces the fields that hold their maximum. It
// usually sits right before its locator; the locator's offset is tried
// first, corrected later like every other offset.
bool readZip64End(ByteSource& source, EndInfo& info, std::string& error) {
  // A missing or unreadable locator keeps the classic values and is not an error. Only a locator
  // whose record cannot be found fails.
  if (info.endPos < kZip64LocatorSize) return true;
  uint8_t loc[kZip64LocatorSize];
  if (!source.readAt(info.endPos - kZip64LocatorSize, loc, sizeof loc)) return true;
  LeReader lr(loc);
  if (lr.u32(0) != kZip64LocatorSig) return true;
  const uint64_t locatorPos = info.endPos - kZip64LocatorSize;
  const uint64_t stored = lr.u64(8);
  uint8_t rec[kZip64EndRecordSize];
  uint64_t recPos = 0;
  bool found = false;
  // Tries the offset the locator stores first, then the position just before the locator.
  // Candidates at or past the locator are skipped, and UINT64_MAX marks the second one as
  // unavailable when the locator lies too near the file's start.
  for (uint64_t candidate : {stored, locatorPos >= kZip64EndRecordSize
                                         ? locatorPos - kZip64EndRecordSize
                                         : UINT64_MAX}) {
    if (candidate == UINT64_MAX || candidate >= locatorPos) continue;
    if (!source.readAt(candidate, rec, sizeof rec)) continue;
    if (LeReader(rec).u32(0) == kZip64EndRecordSig) {
      recPos = candidate;
      found = true;
      break;
    }
  }
  if (!found) {
    error = "Damaged archive: the zip64 end record is missing.";
    return false;
  }
  const Zip64EndRecord end = parseZip64EndRecord(LeReader(rec));
  // Disk numbers are clamped to 16 bits; any non-zero value still makes open refuse the archive.
  info.thisDisk = static_cast<uint16_t>(std::min<uint32_t>(end.thisDisk, 0xFFFF));
  info.centralDisk = static_cast<uint16_t>(std::min<uint32_t>(end.centralDisk, 0xFFFF));
  info.total = end.totalEntries;
  info.centralSize = end.centralSize;
  info.centralOffset = end.centralOffset;
  info.zip64 = true;
  info.recordPos = recPos;
  return true;
}

}  // namespace

bool hasZip64Field(const std::string& extra) {
  return findExtraBlock({reinterpret_cast<const uint8_t*>(extra.data()), extra.size()},
                        kExtraZip64)
      .has_value();
}

bool CentralEntry::isDirectory() const {
  // Either separator counts. The DOS folder attribute is read only when the host byte says DOS.
  if (!name.empty() && (name.back() == '/' || name.back() == '\\')) return true;
  return hostMadeBy == kHostDos && (externalAttributes & kDosDirectory);
}

bool CentralHeaderCursor::open(ByteSource& source, CentralDirectory& out, std::string& error) {
  // out is reset first, so a failure never leaves entries from an earlier call.
  out = CentralDirectory{};
  m_source = &source;
  EndInfo info;
  if (!findEndRecord(source, info, error)) return false;
  // Any saturated field means a zip64 end record must supply the real values.
  if (info.total == 0xFFFF || info.centralSize == 0xFFFFFFFFu ||
      info.centralOffset == 0xFFFFFFFFu) {
    if (!readZip64End(source, info, error)) return false;
  }
  if (info.thisDisk != 0 || info.centralDisk != 0) {
    error = "The archive is part of a spanned set; only single archives can be read.";
    return false;
  }
  // The directory must end at recordPos, so it starts centralSize bytes earlier. Example: a record
  // at 5000 and a size of 400 put the directory at 4600. A stored offset of 4500 gives a shift of
  // 100 (a 100-byte prefix); a stored offset of 4700 is refused.
  if (info.centralSize > info.recordPos) {
    error = "Damaged archive: the central directory would begin before the file.";
    return false;
  }
  const uint64_t realCentral = info.recordPos - info.centralSize;
  if (realCentral < info.centralOffset) {
    error = "Damaged archive: the central directory is not where the end record says.";
    return false;
  }
  // Each header takes at least kCentralHeaderSize bytes, so the size bounds the entry count. A
  // forged count then cannot demand a reserve larger than the bytes present.
  if (info.total > info.centralSize / kCentralHeaderSize) {
    error = "Damaged archive: more entries announced than the central directory can hold.";
    return false;
  }
  // Stored offsets count from the start of the archive proper: behind a stub
  // whose writer did not shift them, they are short by the stub's length.
  m_offsetShift = realCentral - info.centralOffset;
  m_realCentral = realCentral;
  m_centralSize = info.centralSize;
  m_total = info.total;
  out.centralOffset = realCentral;
  out.centralSize = info.centralSize;
  out.endRecordOffset = info.endPos;
  out.zip64 = info.zip64;
  out.comment = std::move(info.comment);
  // Clears the position and the window, so a cursor reopened on another source does not serve the
  // old directory's bytes.
  rewind();
  return true;
}

void CentralHeaderCursor::rewind() {
  m_index = 0;
  m_at = 0;
  m_window.clear();
  m_windowStart = 0;
}

// Makes [at, at + count) of the directory present in the window.
bool CentralHeaderCursor::bring(uint64_t at, size_t count) {
  // The window holds directory bytes from m_windowStart, with positions counted from the
  // directory's start. A hit returns at once. Otherwise a new window is read from at, kWindow long
  // or count if that is more, but never past the directory's end. m_readFailed tells a failed read
  // apart from a request beyond the directory, so next can word its error.
  const uint64_t size = m_centralSize;
  if (at >= m_windowStart && at - m_windowStart <= m_window.size() &&
      count <= m_window.size() - (at - m_windowStart))
    return true;
  if (at > size || count > size - at) return false;
  const size_t length = static_cast<size_t>(std::min<uint64_t>(std::max(kWindow, count), size - at));
  m_window.resize(length);
  m_windowStart = at;
  if (!m_source->readAt(m_realCentral + at, m_window.data(), length)) {
    m_window.clear();
    m_readFailed = true;
    return false;
  }
  return true;
}

bool CentralHeaderCursor::next(CentralEntry& e, std::string& error) {
  const uint64_t i = m_index;
  auto where = [i] { return "Damaged archive: central header " + std::to_string(i + 1); };
  // Cleared on each call, so the error text reflects only this entry's reads.
  m_readFailed = false;
  // The fixed part comes first, because the lengths it holds decide how much more must be present.
  if (i >= m_total || !bring(m_at, kCentralHeaderSize)) {
    error = m_readFailed ? "The central directory cannot be read." : where() + " is missing or broken.";
    return false;
  }
  LeReader h({m_window.data() + (m_at - m_windowStart), kCentralHeaderSize});
  if (h.u32(0) != kCentralHeaderSig) {
    error = where() + " is missing or broken.";
    return false;
  }
  const size_t nameLen = h.u16(28);
  const size_t extraLen = h.u16(30);
  const size_t commentLen = h.u16(32);
  const size_t recordLen = kCentralHeaderSize + nameLen + extraLen + commentLen;
  // A name, extra field or comment that runs past the directory's end fails here instead of being
  // read from beyond it.
  if (!bring(m_at, recordLen)) {
    error = m_readFailed ? "The central directory cannot be read."
                         : where() + " has names or fields beyond the directory.";
    return false;
  }
  LeReader r({m_window.data() + (m_at - m_windowStart), recordLen});
  e = CentralEntry{};
  const CentralHeader header = parseCentralHeader(r);
  e.versionMadeBy = header.versionMadeBy;
  e.hostMadeBy = header.hostMadeBy;
  e.versionNeeded = header.versionNeeded;
  e.flags = header.flags;
  e.method = header.method;
  e.dosDateTime = header.dosDateTime;
  e.crc = header.crc;
  const uint16_t disk = header.diskStart;
  e.internalAttributes = header.internalAttributes;
  e.externalAttributes = header.externalAttributes;
  const size_t p = kCentralHeaderSize;
  e.name = r.bytes(p, nameLen);
  e.extra = r.bytes(p + nameLen, extraLen);
  e.comment = r.bytes(p + nameLen + extraLen, commentLen);
  e.compressedSize = header.compressedSize;
  e.uncompressedSize = header.uncompressedSize;
  e.localHeaderOffset = header.localHeaderOffset;
  // A saturated 32-bit field means the entry's Zip64 extra block supplies the values. All three
  // fields are then taken from the values readZip64Values fills in.
  if (header.compressedSize == 0xFFFFFFFFu || header.uncompressedSize == 0xFFFFFFFFu ||
      header.localHeaderOffset == 0xFFFFFFFFu) {
    Zip64Values values;
    if (!readZip64Values({reinterpret_cast<const uint8_t*>(e.extra.data()), e.extra.size()},
                         header, values)) {
      error = where() + " lacks its zip64 sizes.";
      return false;
    }
    e.uncompressedSize = values.uncompressedSize;
    e.compressedSize = values.compressedSize;
    e.localHeaderOffset = values.localHeaderOffset;
    e.zip64 = true;
  }
  // 0xFFFF is accepted as the zip64 placeholder for the disk number.
  if (disk != 0 && disk != 0xFFFF) {
    error = where() + " lies on another disk of a spanned set.";
    return false;
  }
  // The offset is checked before the shift is applied, against realCentral - m_offsetShift, which
  // is the stored central offset. A local header cannot start past the directory.
  if (e.localHeaderOffset > m_realCentral - m_offsetShift) {
    error = where() + " points beyond the entries' data.";
    return false;
  }
  e.localHeaderOffset += m_offsetShift;
  // The cursor advances only after full success, so a failed next stays on the same header.
  m_at += recordLen;
  ++m_index;
  return true;
}

bool readCentralDirectory(ByteSource& source, CentralDirectory& out, std::string& error) {
  CentralHeaderCursor cursor;
  if (!cursor.open(source, out, error)) return false;
  out.entries.reserve(static_cast<size_t>(cursor.count()));
  for (uint64_t i = 0; i < cursor.count(); ++i) {
    CentralEntry e;
    if (!cursor.next(e, error)) return false;
    out.entries.push_back(std::move(e));
  }
  // The prefix is whatever lies in front of the first entry (or of the
  // directory, when there is none), whether or not the stored offsets were
  // shifted past it: a self-extractor whose offsets count from the file start
  // keeps its stub too.
  out.prefixSize = out.centralOffset;
  for (const CentralEntry& e : out.entries)
    out.prefixSize = std::min(out.prefixSize, e.localHeaderOffset);
  return true;
}

// Reads the fixed part, then the name and extra field together. The data offset follows from the
// local header's own lengths, which may differ from the central header's.
bool readLocalHeader(ByteSource& source, const CentralEntry& entry, uint64_t dataLimit,
                     LocalHeader& out, std::string& error) {
  out = LocalHeader{};
  uint8_t fixed[kLocalHeaderSize];
  if (!source.readAt(entry.localHeaderOffset, fixed, sizeof fixed)) {
    error = "The local header of " + entry.name + " lies outside the archive.";
    return false;
  }
  LeReader r(fixed);
  if (r.u32(0) != kLocalHeaderSig) {
    error = "The local header of " + entry.name + " is missing.";
    return false;
  }
  out.versionNeeded = r.u16(4);
  out.flags = r.u16(6);
  out.method = r.u16(8);
  out.dosDateTime = r.u32(10);
  out.crc = r.u32(14);
  out.compressedSize = r.u32(18);
  out.uncompressedSize = r.u32(22);
  const size_t nameLen = r.u16(26);
  const size_t extraLen = r.u16(28);
  std::string tail(nameLen + extraLen, '\0');
  if (!source.readAt(entry.localHeaderOffset + kLocalHeaderSize, tail.data(), tail.size())) {
    error = "The local header of " + entry.name + " is cut short.";
    return false;
  }
  out.name = tail.substr(0, nameLen);
  out.extra = tail.substr(nameLen);
  out.headerOffset = entry.localHeaderOffset;
  out.dataOffset = entry.localHeaderOffset + kLocalHeaderSize + nameLen + extraLen;
  // Checks dataOffset + compressedSize ≤ dataLimit without risking overflow.
  if (out.dataOffset > dataLimit || entry.compressedSize > dataLimit - out.dataOffset) {
    error = "The data of " + entry.name + " runs past the end of the entries.";
    return false;
  }
  out.zip64 = hasZip64Field(out.extra);
  // Without a data descriptor the local header's sizes are final; a Zip64
  // field there that disagrees with the directory means one of the two was
  // tampered with or torn.
  if (out.zip64 && !(out.flags & kFlagDataDescriptor)) {
    LeReader x({reinterpret_cast<const uint8_t*>(out.extra.data()), out.extra.size()});
    size_t at = 0;
    while (x.u16(at) != kExtraZip64) at += 4 + x.u16(at + 2);
    const size_t len = x.u16(at + 2);
    // Takes uncompressed, then compressed. For each size saturated in the local header, the next 8
    // bytes of the Zip64 body must equal the directory's value. A mismatch, or a body too short,
    // flips the value with ~ so that the comparison below fails. A size that is not saturated
    // stays the directory's and passes.
    uint64_t sizes[2] = {entry.uncompressedSize, entry.compressedSize};
    const uint32_t raw[2] = {out.uncompressedSize, out.compressedSize};
    size_t f = at + 4;
    for (int i = 0; i < 2; ++i) {
      if (raw[i] != 0xFFFFFFFFu) continue;
      if (f + 8 > at + 4 + len || x.u64(f) != sizes[i]) sizes[i] = ~sizes[i];
      f += 8;
    }
    if (sizes[0] != entry.uncompressedSize || sizes[1] != entry.compressedSize) {
      error = "The local header of " + entry.name + " disagrees with the directory about its sizes.";
      return false;
    }
  }
  return true;
}

uint64_t dataDescriptorLength(ByteSource& source, const CentralEntry& entry, uint64_t at,
                              uint64_t limit) {
  // Without the descriptor flag there are no descriptor bytes.
  if (!entry.hasDataDescriptor()) return 0;
  uint8_t sig[4];
  // The signature is optional, so 4 bytes are read to detect it. Then follow the CRC and two sizes
  // of 4 or 8 bytes each: zip64 with a signature is 4+4+16 = 24 bytes, classic without one is 4+8
  // = 12.
  const bool withSig = at <= limit && limit - at >= 4 && source.readAt(at, sig, 4) &&
                       LeReader(sig).u32(0) == kDataDescriptorSig;
  const uint64_t len = (withSig ? 4 : 0) + 4 + (entry.zip64 ? 16 : 8);
  // A descriptor that would cross limit reports 0, the same as having none.
  if (at > limit || len > limit - at) return 0;
  return len;
}

uint64_t dataDescriptorLength(ByteSource& source, const CentralEntry& entry,
                              const LocalHeader& local, uint64_t at, uint64_t limit) {
  // A copy that carries only the flags and the local header's zip64 choice, so the width of the
  // sizes follows the local header rather than the directory.
  CentralEntry widths;
  widths.flags = entry.flags;
  widths.zip64 = local.zip64;
  return dataDescriptorLength(source, widths, at, limit);
}

}  // namespace zipformat
