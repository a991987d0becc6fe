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
      using archive::putU16;
      using archive::putU32;
      putU32(out, archive::kLocalHeaderSig);
      putU16(out, 20);
      putU16(out, e.flags);
      putU16(out, 0);
      putU32(out, e.dosDateTime);
      putU32(out, crcOf(e.data));
      putU32(out, static_cast<uint32_t>(e.data.size()));
      putU32(out, static_cast<uint32_t>(e.data.size()));
      putU16(out, static_cast<uint16_t>(e.name.size()));
      putU16(out, 0);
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
    out += end.serialize();
    out += archiveComment;
    out += trailing;
    return out;
  }

  static std::string centralHeader(const Entry& e, uint32_t localOffset,
                                   uint16_t startVolume = 0) {
    using archive::putU16;
    using archive::putU32;
    std::string h;
    putU32(h, archive::kCentralHeaderSig);
    h.push_back(static_cast<char>(e.creatorVersion));
    h.push_back(static_cast<char>(e.creatorHost));
    putU16(h, 20);
    putU16(h, e.flags);
    putU16(h, 0);
    putU32(h, e.dosDateTime);
    putU32(h, crcOf(e.data));
    putU32(h, static_cast<uint32_t>(e.data.size()));
    putU32(h, static_cast<uint32_t>(e.data.size()));
    putU16(h, static_cast<uint16_t>(e.name.size()));
    putU16(h, static_cast<uint16_t>(e.extra.size()));
    putU16(h, static_cast<uint16_t>(e.comment.size()));
    putU16(h, startVolume);
    putU16(h, 0);
    putU32(h, e.externalAttributes);
    putU32(h, localOffset);
    return h + e.name + e.extra + e.comment;
  }
};

inline void writeFile(const std::string& hostPath, const std::string& bytes) {
  std::ofstream f(hostPath, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testzip
