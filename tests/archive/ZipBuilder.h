#pragma once
// Builds small zip archives byte by byte for the reader's tests: stored
// entries, any host and flags, a stub in front with or without shifted
// offsets, comments, trailing bytes, and deliberately damaged fields.

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "archive/ZipRecords.h"

namespace testzip {

struct Entry {
  std::string name;
  std::string data;
  uint8_t creatorVersion = 20;
  uint8_t creatorHost = 0;
  uint16_t flags = 0;
  std::string comment;
  std::string extra;
  uint32_t dosDateTime = 0x5A8C6000;  // 2025-04-12 12:00:00
  uint32_t externalAttributes = 0x20;
};

// An entry of `name` holding `data`, every other field as the defaults say.
inline Entry file(const std::string& name, const std::string& data) {
  Entry e;
  e.name = name;
  e.data = data;
  return e;
}

// The fixtures lay every record out from the published format with these,
// never with the production writers: a field put in the wrong place on both
// the writing and the reading side would otherwise pass unseen.
inline void le16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
inline void le32(std::string& out, uint32_t v) {
  le16(out, static_cast<uint16_t>(v & 0xFFFF));
  le16(out, static_cast<uint16_t>(v >> 16));
}
inline constexpr uint32_t kLocalSig = 0x04034B50;
inline constexpr uint32_t kCentralSig = 0x02014B50;
inline constexpr uint32_t kEndSig = 0x06054B50;
inline constexpr uint32_t kDescriptorSig = 0x08074B50;  // also the spanned-set marker

// The 22-byte end record: signature, this disk, the directory's disk,
// entries on this disk, entries in all, directory size, directory offset,
// comment length. The production record type only carries the values.
inline std::string endRecordBytes(const archive::EndRecord& e) {
  std::string out;
  le32(out, kEndSig);
  le16(out, e.thisDisk);
  le16(out, e.centralDisk);
  le16(out, e.entriesOnDisk);
  le16(out, e.totalEntries);
  le32(out, e.centralSize);
  le32(out, e.centralOffset);
  le16(out, e.commentLength);
  return out;
}

inline uint32_t crcOf(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

struct Layout {
  uint32_t centralStart = 0;   // real file position of the first central header
  uint32_t endRecordStart = 0;
  std::vector<uint32_t> centralHeaderStarts;
};

struct Builder {
  std::vector<Entry> entries;
  std::string prefix;           // a stub in front of the archive
  bool shiftOffsets = true;     // stored offsets count from the file start
  std::string archiveComment;
  std::string trailing;         // bytes behind the comment
  int commentLengthField = -1;  // override of the stored comment length
  int totalEntriesField = -1;   // override of the stored entry count
  int64_t centralOffsetDelta = 0;
  Layout layout;

  std::string build() {
    std::string out = prefix;
    std::vector<uint32_t> offsets;
    for (const Entry& e : entries) {
      uint32_t at = static_cast<uint32_t>(out.size() - (shiftOffsets ? 0 : prefix.size()));
      offsets.push_back(at);
      le32(out, kLocalSig);
      le16(out, 20);
      le16(out, e.flags);
      le16(out, 0);
      le32(out, e.dosDateTime);
      le32(out, crcOf(e.data));
      le32(out, static_cast<uint32_t>(e.data.size()));
      le32(out, static_cast<uint32_t>(e.data.size()));
      le16(out, static_cast<uint16_t>(e.name.size()));
      le16(out, 0);
      out += e.name;
      out += e.data;
    }
    layout.centralStart = static_cast<uint32_t>(out.size());
    layout.centralHeaderStarts.clear();
    for (size_t i = 0; i < entries.size(); ++i) {
      layout.centralHeaderStarts.push_back(static_cast<uint32_t>(out.size()));
      out += centralHeader(entries[i], offsets[i]);
    }
    uint32_t centralSize = static_cast<uint32_t>(out.size()) - layout.centralStart;
    layout.endRecordStart = static_cast<uint32_t>(out.size());
    archive::EndRecord end;
    end.entriesOnDisk = end.totalEntries = static_cast<uint16_t>(
        totalEntriesField >= 0 ? totalEntriesField : static_cast<int>(entries.size()));
    end.centralSize = centralSize;
    end.centralOffset = static_cast<uint32_t>(
        layout.centralStart - (shiftOffsets ? 0 : prefix.size()) + centralOffsetDelta);
    end.commentLength = static_cast<uint16_t>(
        commentLengthField >= 0 ? commentLengthField : static_cast<int>(archiveComment.size()));
    out += endRecordBytes(end);
    out += archiveComment;
    out += trailing;
    return out;
  }

  static std::string centralHeader(const Entry& e, uint32_t localOffset,
                                   uint16_t startVolume = 0) {
    std::string h;
    le32(h, kCentralSig);
    h.push_back(static_cast<char>(e.creatorVersion));
    h.push_back(static_cast<char>(e.creatorHost));
    le16(h, 20);
    le16(h, e.flags);
    le16(h, 0);
    le32(h, e.dosDateTime);
    le32(h, crcOf(e.data));
    le32(h, static_cast<uint32_t>(e.data.size()));
    le32(h, static_cast<uint32_t>(e.data.size()));
    le16(h, static_cast<uint16_t>(e.name.size()));
    le16(h, static_cast<uint16_t>(e.extra.size()));
    le16(h, static_cast<uint16_t>(e.comment.size()));
    le16(h, startVolume);
    le16(h, 0);
    le32(h, e.externalAttributes);
    le32(h, localOffset);
    return h + e.name + e.extra + e.comment;
  }
};

inline void writeFile(const std::string& hostPath, const std::string& bytes) {
  std::ofstream f(hostPath, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testzip
