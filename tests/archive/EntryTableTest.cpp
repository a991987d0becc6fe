// The component's packed directory: every field of every record comes back
// as it went in, whatever the record holds.

#include "archive/EntryTable.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using archive::ZipDirEntry;

// Each field is derived from seed so that records differ everywhere; for seed 3, ExtractHost is 3,
// GeneralFlags is 0x0801 (the low bit comes from an odd seed), ExtraLength is 12,
// LocalHeaderOffset is 3000 and Encrypted is true, while CommentLength and FileComment keep their
// defaults.
ZipDirEntry record(const std::string& name, uint32_t seed) {
  ZipDirEntry e;
  e.CreatorVersion = static_cast<uint8_t>(20 + seed);
  e.CreatorHost = 3;
  e.ExtractVersion = 20;
  e.ExtractHost = static_cast<uint8_t>(seed);
  e.GeneralFlags = static_cast<uint16_t>(0x0800 | (seed & 1));
  e.Method = 8;
  e.DosDateTime = 0x5A8C6000 + seed;
  e.Crc = 0xDEADBEEF ^ seed;
  // The 32-bit and 64-bit copies start equal; the wide record in the test sets them apart.
  e.PackedSize = e.PackedSize64 = 100 + seed;
  e.UnpackedSize = e.UnpackedSize64 = 200 + seed;
  // The cast keeps only 16 bits, so the 70000-character name gets NameLength 70000 - 65536 = 4464;
  // the test still expects that value back, so the table must store the field as given and not
  // recount it from the name.
  e.NameLength = static_cast<uint16_t>(name.size());
  e.ExtraLength = static_cast<uint16_t>(seed * 4);
  e.StartVolume = static_cast<uint16_t>(seed);
  e.InternalAttributes = 1;
  e.ExternalAttributes = 0x81A40000 | seed;
  e.LocalHeaderOffset = e.LocalHeaderOffset64 = 1000 * seed;
  e.FileName = name;
  e.Encrypted = (seed & 1) != 0;
  return e;
}

// Compares field by field with EXPECT_EQ, which keeps going after a mismatch, so one run reports
// every field that differs.
void expectSame(const ZipDirEntry& a, const ZipDirEntry& b) {
  EXPECT_EQ(a.CreatorVersion, b.CreatorVersion);
  EXPECT_EQ(a.CreatorHost, b.CreatorHost);
  EXPECT_EQ(a.ExtractVersion, b.ExtractVersion);
  EXPECT_EQ(a.ExtractHost, b.ExtractHost);
  EXPECT_EQ(a.GeneralFlags, b.GeneralFlags);
  EXPECT_EQ(a.Method, b.Method);
  EXPECT_EQ(a.DosDateTime, b.DosDateTime);
  EXPECT_EQ(a.Crc, b.Crc);
  EXPECT_EQ(a.PackedSize, b.PackedSize);
  EXPECT_EQ(a.UnpackedSize, b.UnpackedSize);
  EXPECT_EQ(a.NameLength, b.NameLength);
  EXPECT_EQ(a.ExtraLength, b.ExtraLength);
  EXPECT_EQ(a.CommentLength, b.CommentLength);
  EXPECT_EQ(a.StartVolume, b.StartVolume);
  EXPECT_EQ(a.InternalAttributes, b.InternalAttributes);
  EXPECT_EQ(a.ExternalAttributes, b.ExternalAttributes);
  EXPECT_EQ(a.LocalHeaderOffset, b.LocalHeaderOffset);
  EXPECT_EQ(a.FileName, b.FileName);
  EXPECT_EQ(a.FileComment, b.FileComment);
  EXPECT_EQ(a.Encrypted, b.Encrypted);
  EXPECT_EQ(a.PackedSize64, b.PackedSize64);
  EXPECT_EQ(a.UnpackedSize64, b.UnpackedSize64);
  EXPECT_EQ(a.LocalHeaderOffset64, b.LocalHeaderOffset64);
}

TEST(EntryTable, EveryRecordComesBackWhole) {
  std::vector<ZipDirEntry> records;
  records.push_back(record("plain.txt", 0));
  records.push_back(record("", 1));  // an empty name between two others
  ZipDirEntry wide = record("dir\\big.iso", 2);
  // The 32-bit fields are all set to 0xFFFFFFFF while the 64-bit ones go above 4 GiB (5 << 32 =
  // 21474836480), so a table that rebuilt one width from the other would fail here.
  wide.PackedSize = wide.UnpackedSize = wide.LocalHeaderOffset = 0xFFFFFFFFu;
  wide.PackedSize64 = 5ull << 32;
  wide.UnpackedSize64 = (6ull << 32) + 7;
  wide.LocalHeaderOffset64 = (1ull << 33) + 9;
  records.push_back(wide);
  // A name holding non-ASCII bytes, together with a comment whose length is set by hand.
  ZipDirEntry noted = record("noted \xC3\xA9.txt", 3);
  noted.FileComment = "a note";
  noted.CommentLength = 6;
  records.push_back(noted);
  records.push_back(record(std::string(70000, 'n'), 4));  // longer than a stored name can be

  archive::EntryTable table;
  table.reserve(2, 10);  // estimates that fall short only cost growth
  for (const ZipDirEntry& e : records) table.add(e);
  ASSERT_EQ(table.size(), records.size());
  // Reads back from the last record to the first, so a lookup that only works when reading in
  // order from the start would fail.
  for (size_t i = records.size(); i-- > 0;) {
    SCOPED_TRACE(i);
    expectSame(table.at(i), records[i]);
  }
  // One past the last index must throw rather than hand back a record.
  EXPECT_THROW(table.at(records.size()), std::out_of_range);
  table.clear();
  EXPECT_EQ(table.size(), 0u);
}

}  // namespace
