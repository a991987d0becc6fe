#pragma once
// The directory as the component keeps it between reading and use: one
// fixed record of the header's numbers per entry and the converted names
// one after another in a single buffer. A ZipDirEntry apiece (two strings
// and a heap block of its own) takes about three times the memory, which at
// a million entries is most of what a listing or a test costs; a record is
// made whole only when asked for.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/ZipDirEntry.h"

namespace archive {

class EntryTable {
 public:
  void clear();
  // Room for `count` records and `nameBytes` of names; only what is filled
  // takes memory, so a generous estimate costs nothing.
  void reserve(size_t count, size_t nameBytes);
  void add(const ZipDirEntry& entry);
  size_t size() const { return m_records.size(); }
  // The whole record; throws std::out_of_range past the end.
  ZipDirEntry at(size_t index) const;
  ZipDirEntry operator[](size_t index) const { return at(index); }

 private:
  // The central header's numbers as ZipDirEntry keeps them (bytes 4 to 45),
  // the end of the entry's name in m_names (split in two halves to keep the
  // record at 4-byte alignment) and whether it is encrypted.
  struct Record {
    uint8_t creatorVersion, creatorHost, extractVersion, extractHost;
    uint16_t generalFlags, method;
    uint32_t dosDateTime, crc, packedSize, unpackedSize;
    uint16_t nameLength, extraLength, commentLength, startVolume, internalAttributes;
    uint8_t encrypted;
    uint32_t externalAttributes, localHeaderOffset;
    uint32_t nameEndLow, nameEndHigh;
  };
  // What only a few entries have: 64-bit values that differ from the
  // 32-bit fields, and comments.
  struct Wide {
    uint64_t packedSize, unpackedSize, localHeaderOffset;
  };

  std::vector<Record> m_records;
  std::string m_names;
  std::unordered_map<size_t, Wide> m_wide;
  std::unordered_map<size_t, std::string> m_comments;
};

}  // namespace archive
