// The one little-endian reader and the central-header parser that the
// component, both libraries and the shell-link reader share.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "zipformat/CentralHeader.h"
#include "zipformat/LeReader.h"

namespace {

using zipformat::appendU16;
using zipformat::appendU32;
using zipformat::appendU64;
using zipformat::LeReader;

// A view over the string's bytes without copying; the string must outlive it.
std::span<const uint8_t> asBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Layout: a 4-byte value, a 2-byte value, then "ab", NUL, "cd", 11 bytes in all. In flag mode a
// read past the end returns 0 and sets failed. In Throw mode reads throw out_of_range, but has()
// only answers and sets the flag. failed() works on a const reader.
TEST(LeReader, AReadOutsideTheBytesFlagsOrThrowsAsChosenAndQuestionsNeverThrow) {
  std::string bytes;
  appendU32(bytes, 0x04030201);
  appendU16(bytes, 0xBEEF);
  bytes += std::string("ab\0cd", 5);

  const LeReader flag(bytes);
  EXPECT_EQ(flag.u32(0), 0x04030201u);
  EXPECT_EQ(flag.u16(4), 0xBEEF);
  // u64 at 3 covers bytes 3 to 10, so its low byte is the top byte of the first value.
  EXPECT_EQ(flag.u64(3) & 0xFF, 0x04u);  // the last eight bytes
  EXPECT_FALSE(flag.failed());
  EXPECT_EQ(flag.u64(4), 0u);  // one byte short of the end
  EXPECT_TRUE(flag.failed());

  const LeReader thrower(bytes, LeReader::Overrun::Throw);
  EXPECT_EQ(thrower.u8(10), 'd');
  EXPECT_THROW(thrower.u8(11), std::out_of_range);
  EXPECT_THROW(thrower.bytes(9, 3), std::out_of_range);
  EXPECT_FALSE(thrower.has(8, 4));  // a question: no exception, only the flag
  EXPECT_TRUE(thrower.failed());

  const LeReader strings(bytes);
  EXPECT_EQ(strings.cString(6, bytes.size()), "ab");
  EXPECT_FALSE(strings.failed());
  // From offset 9 only "cd" remain before the limit of 11, so no terminator is found.
  EXPECT_EQ(strings.cString(9, bytes.size()), "");  // no terminator before the limit
  EXPECT_TRUE(strings.failed());
}

TEST(CentralHeader, EveryFixedFieldIsTakenFromItsPlace) {
  std::string h(3, 'x');  // the header need not start the bytes
  appendU32(h, zipformat::kCentralHeaderSig);
  // 0x031E: host 3 (Unix) in the high byte, version 0x1E in the low byte.
  appendU16(h, 0x031E), appendU16(h, 0x0A14), appendU16(h, 0x0809), appendU16(h, 8);
  appendU32(h, 0x5A8C6000), appendU32(h, 0xCAFEF00D), appendU32(h, 1000), appendU32(h, 4000);
  appendU16(h, 5), appendU16(h, 12), appendU16(h, 7), appendU16(h, 2), appendU16(h, 1);
  appendU32(h, 0x81A40020), appendU32(h, 0x12345678);

  const zipformat::CentralHeader c = zipformat::parseCentralHeader(LeReader(h), 3);
  EXPECT_EQ(c.signature, zipformat::kCentralHeaderSig);
  EXPECT_EQ(c.versionMadeBy, 0x1E);
  EXPECT_EQ(c.hostMadeBy, zipformat::kHostUnix);
  EXPECT_EQ(c.versionNeeded, 0x0A14);
  EXPECT_EQ(c.flags, 0x0809);
  EXPECT_EQ(c.method, 8);
  EXPECT_EQ(c.dosDateTime, 0x5A8C6000u);
  EXPECT_EQ(c.crc, 0xCAFEF00Du);
  EXPECT_EQ(c.compressedSize, 1000u);
  EXPECT_EQ(c.uncompressedSize, 4000u);
  EXPECT_EQ(c.nameLength, 5);
  EXPECT_EQ(c.extraLength, 12);
  EXPECT_EQ(c.commentLength, 7);
  // Name, extra and comment lengths: 5 + 12 + 7.
  EXPECT_EQ(c.variableLength(), 24u);
  EXPECT_EQ(c.diskStart, 2);
  EXPECT_EQ(c.internalAttributes, 1);
  EXPECT_EQ(c.externalAttributes, 0x81A40020u);
  EXPECT_EQ(c.localHeaderOffset, 0x12345678u);

  // Dropping the final byte leaves the local header offset field incomplete, which sets the flag.
  const LeReader cut(asBytes(h).first(h.size() - 1));
  zipformat::parseCentralHeader(cut, 3);
  EXPECT_TRUE(cut.failed());
}

// An extra field of blocks: id, length, data.
std::string block(uint16_t id, const std::string& data) {
  std::string b;
  appendU16(b, id), appendU16(b, static_cast<uint16_t>(data.size()));
  return b + data;
}

std::string u64s(std::initializer_list<uint64_t> values) {
  std::string s;
  for (uint64_t v : values) appendU64(s, v);
  return s;
}

// Header sizes and offset as stored, whether the Zip64 block must parse, and the 64-bit values
// expected when it does.
struct Zip64Case {
  const char* what;
  std::string extra;
  uint32_t uncompressed, compressed, offset;  // as the header stores them
  bool ok;
  uint64_t wantUncompressed, wantCompressed, wantOffset;
};

// Marks a 32-bit field whose real value lives in the Zip64 block.
constexpr uint32_t kSat = 0xFFFFFFFFu;

// Values in the 0x0001 block are taken in order (uncompressed, compressed, offset), but only for
// saturated fields, so an offset alone takes the first eight bytes. Failures: two saturated fields
// need 16 bytes but the block holds 8; a saturated size has no block; a first block claiming 0x40
// bytes runs past the rest and hides what follows.
TEST(CentralHeader, Zip64ValuesAreTakenInTheirOrderForTheSaturatedFieldsOnly) {
  const std::string other = block(0x5455, "\x01\x02\x03\x04\x05");
  const std::vector<Zip64Case> cases = {
      {"nothing saturated, no block", other, 10, 20, 30, true, 10, 20, 30},
      {"both sizes, behind another block",
       other + block(0x0001, u64s({5'000'000'000, 4'000'000'000})), kSat, kSat, 30, true,
       5'000'000'000, 4'000'000'000, 30},
      {"offset only: the first eight bytes", block(0x0001, u64s({6'000'000'000})), 10, 20, kSat,
       true, 10, 20, 6'000'000'000},
      {"offset saturated but the block holds one size only", block(0x0001, u64s({1})), kSat, 20,
       kSat, false, 0, 0, 0},
      {"a saturated size and no block", other, 10, kSat, 30, false, 0, 0, 0},
      {"a torn block in front hides the Zip64 block",
       std::string("\x55\x54\x40\x00", 4) + block(0x0001, u64s({1})), kSat, 20, 30, false, 0, 0,
       0},
  };
  for (const Zip64Case& c : cases) {
    SCOPED_TRACE(c.what);
    zipformat::CentralHeader raw;
    raw.uncompressedSize = c.uncompressed;
    raw.compressedSize = c.compressed;
    raw.localHeaderOffset = c.offset;
    zipformat::Zip64Values values;
    ASSERT_EQ(zipformat::readZip64Values(asBytes(c.extra), raw, values), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(values.uncompressedSize, c.wantUncompressed);
    EXPECT_EQ(values.compressedSize, c.wantCompressed);
    EXPECT_EQ(values.localHeaderOffset, c.wantOffset);
  }
}

}  // namespace
