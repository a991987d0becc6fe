/*
 * Writes four central directory headers into one string with appendCentralHeader and parses each
 * back with parseCentralHeader and readZip64Values. The cases cover a small entry, one whose
 * offset alone passes 4 GiB, one whose sizes and offset pass it, and one that carried a Zip64
 * block but now needs none.
 */
#include "ziplib/ZipRecordWriter.h"

#include <gtest/gtest.h>

#include "zipformat/CentralHeader.h"

namespace {

struct HeaderCase {
  const char* name;
  uint64_t packed, unpacked, offset;
  std::string extra;  // as the entry brought it from its old archive
};

// Extra-field block: 2-byte id, 2-byte data length, then the data.
std::string block(uint16_t id, const std::string& data) {
  std::string b;
  zipformat::appendU16(b, id);
  zipformat::appendU16(b, static_cast<uint16_t>(data.size()));
  return b + data;
}

// Headers appended one after the other read back whole through the shared
// parser: values past 4 GiB from one fresh Zip64 block, any Zip64 block the
// entry brought along gone, its other blocks and the comment kept.
TEST(CentralHeaderWriter, HeadersInOneBufferReadBackWithTheirZip64Values) {
  const std::string timeBlock = block(0x5455, std::string("\x01\x02\x03\x04\x05", 5));
  const HeaderCase cases[] = {
      {"small.txt", 10, 20, 300, timeBlock},
      {"far.bin", 10, 20, 5ull << 32, timeBlock},
      {"big.bin", 6ull << 32, 7ull << 32, 8ull << 32, block(0x0001, std::string(24, '\x7f')) + timeBlock},
      {"was-big.bin", 10, 20, 30, timeBlock + block(0x0001, std::string(16, '\x7f'))},
  };
  std::string all;
  for (const HeaderCase& c : cases) {
    zipformat::CentralEntry e;
    e.name = c.name;
    e.comment = "note";
    e.compressedSize = c.packed;
    e.uncompressedSize = c.unpacked;
    e.extra = c.extra;
    e.versionNeeded = 20;
    ziplib::appendCentralHeader(all, e, c.offset);
  }
  size_t at = 0;
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(at + zipformat::kCentralHeaderSize, all.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(all.data());
    const zipformat::LeReader r({bytes, all.size()});
    const zipformat::CentralHeader h = zipformat::parseCentralHeader(r, at);
    EXPECT_EQ(h.signature, zipformat::kCentralHeaderSig);
    const size_t nameAt = at + zipformat::kCentralHeaderSize;
    ASSERT_LE(nameAt + h.variableLength(), all.size());
    EXPECT_EQ(all.substr(nameAt, h.nameLength), c.name);
    const std::span<const uint8_t> extra(bytes + nameAt + h.nameLength, h.extraLength);
    zipformat::Zip64Values v;
    ASSERT_TRUE(zipformat::readZip64Values(extra, h, v));
    EXPECT_EQ(v.compressedSize, c.packed);
    EXPECT_EQ(v.uncompressedSize, c.unpacked);
    EXPECT_EQ(v.localHeaderOffset, c.offset);
    // Uncompressed size is left out because in these cases it passes the limit only together with
    // the compressed size.
    const bool zip64 = c.packed > ziplib::kMaxZip32 || c.offset > ziplib::kMaxZip32;
    EXPECT_EQ(zipformat::findExtraBlock(extra, zipformat::kExtraZip64).has_value(), zip64);
    EXPECT_EQ(h.versionNeeded, zip64 ? ziplib::kVersionZip64 : 20);
    EXPECT_TRUE(zipformat::findExtraBlock(extra, 0x5455).has_value());
    EXPECT_EQ(all.substr(nameAt + h.nameLength + h.extraLength, h.commentLength), "note");
    // Jump over the name, extra field and comment to the next header; the final check allows no
    // trailing bytes.
    at = nameAt + h.variableLength();
  }
  EXPECT_EQ(at, all.size());
}

}  // namespace
