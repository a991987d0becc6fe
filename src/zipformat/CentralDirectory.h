#pragma once
// Reading an archive's central directory and the local header in front of
// an entry's data. Every length is checked against the bytes present: a
// damaged or hostile archive gives an error text, never a read outside the
// source. Both libraries use this one reader (the zip library to copy
// entries, the unzip library to extract them).
//
// Archives behind a prefix (a self-extractor stub, or bytes prepended by
// another tool) are read at their real position: offsets in the records are
// corrected by the prefix length, and the entries' offsets below are
// positions in the source. Zip64 sizes and offsets are honoured; spanned
// archives (disk numbers other than 0) are refused.

#include <cstdint>
#include <string>
#include <vector>

#include "zipformat/ByteSource.h"
#include "zipformat/ZipFormat.h"

namespace zipformat {

struct CentralEntry {
  std::string name;     // as stored (bytes; UTF-8 when utf8(), else OEM)
  std::string extra;    // central extra field, as stored
  std::string comment;  // as stored
  uint8_t versionMadeBy = 0;
  uint8_t hostMadeBy = 0;
  uint16_t versionNeeded = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t dosDateTime = 0;  // time in the low 16 bits, date in the high 16
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
  uint16_t internalAttributes = 0;
  uint32_t externalAttributes = 0;
  uint64_t localHeaderOffset = 0;  // position in the source (prefix applied)
  bool zip64 = false;              // sizes or offset came from a zip64 field

  bool encrypted() const { return flags & kFlagEncrypted; }
  bool utf8() const { return flags & kFlagUtf8; }
  bool hasDataDescriptor() const { return flags & kFlagDataDescriptor; }
  // A folder entry: a name ending in a separator, or the DOS folder bit.
  bool isDirectory() const;
};

struct CentralDirectory {
  std::vector<CentralEntry> entries;
  std::string comment;
  uint64_t prefixSize = 0;         // bytes in front of the first entry (a stub)
  uint64_t centralOffset = 0;      // position in the source
  uint64_t centralSize = 0;
  uint64_t endRecordOffset = 0;    // of the (classic) end record
  bool zip64 = false;
};

// Reads the whole directory. False with `error` set (one sentence) when the
// source is not a readable archive.
bool readCentralDirectory(ByteSource& source, CentralDirectory& out, std::string& error);

// The same reading one entry at a time, with a bounded window of the
// directory in memory: for a reader that keeps little per entry when an
// archive holds millions. The checks and texts are readCentralDirectory's.
class CentralHeaderCursor {
 public:
  // Finds the end records and where the directory lies. `out` gets all but
  // the entries and the prefix size. False with `error` set when the source
  // is not a readable archive.
  bool open(ByteSource& source, CentralDirectory& out, std::string& error);
  uint64_t count() const { return m_total; }
  // The next entry in directory order; false with `error` set when it is
  // damaged or there is none left.
  bool next(CentralEntry& out, std::string& error);
  // Back to the first entry.
  void rewind();

 private:
  static constexpr size_t kWindow = 256 * 1024;
  bool bring(uint64_t at, size_t count);

  ByteSource* m_source = nullptr;
  uint64_t m_realCentral = 0;
  uint64_t m_centralSize = 0;
  uint64_t m_offsetShift = 0;
  uint64_t m_total = 0;
  uint64_t m_index = 0;
  uint64_t m_at = 0;  // of the next header, from the directory's start
  std::vector<uint8_t> m_window;
  uint64_t m_windowStart = 0;
  bool m_readFailed = false;
};

struct LocalHeader {
  uint16_t versionNeeded = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t dosDateTime = 0;
  uint32_t crc = 0;
  uint32_t compressedSize = 0;    // as in the header (0 with a data descriptor)
  uint32_t uncompressedSize = 0;
  std::string name;
  std::string extra;
  uint64_t headerOffset = 0;
  uint64_t dataOffset = 0;        // first byte of the (encrypted) data
  bool zip64 = false;             // has a Zip64 extra field: 64-bit data descriptor
};

// Whether an extra field holds a Zip64 block (0x0001).
bool hasZip64Field(const std::string& extra);

// Reads the local header of `entry` and checks that the entry's data
// (entry.compressedSize bytes from dataOffset) ends at or before `dataLimit`
// (the start of the central directory, normally), and that sizes the local
// header gives in a Zip64 field agree with the central header's. False with
// `error` set otherwise.
bool readLocalHeader(ByteSource& source, const CentralEntry& entry, uint64_t dataLimit,
                     LocalHeader& out, std::string& error);

// The length of the data descriptor that follows an entry's data at `at`
// (with or without its optional signature; 64-bit sizes for zip64 entries);
// 0 when the entry has none. The bytes must lie before `limit`.
uint64_t dataDescriptorLength(ByteSource& source, const CentralEntry& entry, uint64_t at,
                              uint64_t limit);
// The same, the width of the sizes taken from the local header: 64 bits
// exactly when it has a Zip64 field.
uint64_t dataDescriptorLength(ByteSource& source, const CentralEntry& entry,
                              const LocalHeader& local, uint64_t at, uint64_t limit);

}  // namespace zipformat
