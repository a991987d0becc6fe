/*
 * Builds small zip archives of stored entries byte by byte in memory and reads them back through
 * readCentralDirectory, readLocalHeader and CentralHeaderCursor over a MemorySource. The archives
 * can sit behind a prefix and carry a comment. buildArchive records where the central directory
 * and the end record start, so each damage case can patch a field at a fixed distance from one of
 * them. The tests check entry fields, offsets corrected for a prefix, and a cursor reading a
 * directory far larger than its window, twice with a rewind between. They also check that every
 * damaged archive is refused with an error containing a chosen phrase.
 */
#include "zipformat/CentralDirectory.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "zipformat/LeReader.h"

namespace {

using zipformat::appendU16;
using zipformat::appendU32;

// A stored entry as a zip tool writes it; `patch` damages the result.
struct Built {
  // Offsets into bytes, prefix included, of the first central header and of the end record
  // signature; damage cases patch fields relative to these.
  std::string bytes;
  size_t centralAt = 0;
  size_t endAt = 0;
};

// For each entry this writes a stored local header and its data, and collects the matching central
// header separately, so the directory follows all the data. Flags 0x0800 set the UTF-8 name bit,
// and 0x0314 puts host 3 in the high byte of version made by. Stored offsets leave the prefix out,
// as if it were added after the archive was made.
Built buildArchive(const std::vector<std::pair<std::string, std::string>>& files,
                   const std::string& prefix = "", const std::string& comment = "") {
  Built b;
  b.bytes = prefix;
  std::string central;
  for (const auto& [name, data] : files) {
    // Relative to the end of the prefix: with a 777-byte stub the first entry stores 0 although
    // its header sits at 777.
    const uint32_t offset = static_cast<uint32_t>(b.bytes.size() - prefix.size());
    const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), data.size());
    std::string& o = b.bytes;
    appendU32(o, zipformat::kLocalHeaderSig);
    appendU16(o, 20), appendU16(o, 0x0800), appendU16(o, 0), appendU32(o, 0x5A8C6000);
    appendU32(o, crc), appendU32(o, data.size()), appendU32(o, data.size());
    appendU16(o, name.size()), appendU16(o, 0);
    o += name + data;
    appendU32(central, zipformat::kCentralHeaderSig);
    appendU16(central, 0x0314), appendU16(central, 20), appendU16(central, 0x0800);
    appendU16(central, 0), appendU32(central, 0x5A8C6000), appendU32(central, crc);
    appendU32(central, data.size()), appendU32(central, data.size());
    appendU16(central, name.size()), appendU16(central, 0), appendU16(central, 0);
    appendU16(central, 0), appendU16(central, 0), appendU32(central, 0x20);
    appendU32(central, offset);
    central += name;
  }
  b.centralAt = b.bytes.size();
  b.bytes += central;
  b.endAt = b.bytes.size();
  // End record: disk numbers 0 and 0, entries on this disk and in total, directory size, directory
  // offset without the prefix, comment length.
  appendU32(b.bytes, zipformat::kEndRecordSig);
  appendU16(b.bytes, 0), appendU16(b.bytes, 0);
  appendU16(b.bytes, files.size()), appendU16(b.bytes, files.size());
  appendU32(b.bytes, central.size());
  appendU32(b.bytes, b.centralAt - prefix.size());
  appendU16(b.bytes, comment.size());
  b.bytes += comment;
  return b;
}

// Overwrites little-endian values in place; at must leave room inside s, since operator[] does no
// bounds check.
void put16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

struct Read {
  bool ok = false;
  std::string error;
  zipformat::CentralDirectory cd;
};
// ok is false and error carries the reason when the reader refuses the bytes.
Read readBytes(const std::string& bytes) {
  Read r;
  zipformat::MemorySource src({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  r.ok = zipformat::readCentralDirectory(src, r.cd, r.error);
  return r;
}

TEST(CentralDirectory, ReadsEntriesCommentAndLocalData) {
  Built b = buildArchive({{"a.txt", "alpha"}, {"dir/\xC3\xA9.bin", "beta!"}}, "", "hello");
  Read r = readBytes(b.bytes);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.cd.entries.size(), 2u);
  EXPECT_EQ(r.cd.comment, "hello");
  const auto& e = r.cd.entries[1];
  EXPECT_EQ(e.name, "dir/\xC3\xA9.bin");
  EXPECT_TRUE(e.utf8());
  EXPECT_EQ(e.hostMadeBy, 3);
  EXPECT_EQ(e.uncompressedSize, 5u);
  EXPECT_EQ(e.externalAttributes, 0x20u);

  zipformat::MemorySource src({reinterpret_cast<const uint8_t*>(b.bytes.data()), b.bytes.size()});
  zipformat::LocalHeader lh;
  std::string error;
  ASSERT_TRUE(zipformat::readLocalHeader(src, e, r.cd.centralOffset, lh, error)) << error;
  EXPECT_EQ(b.bytes.substr(lh.dataOffset, 5), "beta!");
}

// A stub in front (a self-extractor) shifts every offset; the reader finds
// the data where it really is.
TEST(CentralDirectory, CorrectsOffsetsBehindAPrefix) {
  // The reader must add back the 777 bytes, so prefixSize and the entry's local header offset both
  // become absolute positions.
  const std::string stub(777, 'M');
  Built b = buildArchive({{"x", "payload"}}, stub);
  Read r = readBytes(b.bytes);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.cd.prefixSize, stub.size());
  EXPECT_EQ(r.cd.entries[0].localHeaderOffset, stub.size());
  EXPECT_EQ(r.cd.centralOffset, b.centralAt);
}

// A directory many times the cursor's window, with names of every length up
// to a few hundred bytes so that headers straddle the window's edges: the
// cursor gives every entry whole, twice over after a rewind.
TEST(CentralDirectory, CursorReadsADirectoryLargerThanItsWindowAndAgainAfterARewind) {
  // Names are "f<i>/" plus up to 396 'n's. With 46 fixed bytes per central header, 4000 entries
  // exceed 768 KiB, as the assert below checks.
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 4000; ++i)
    files.push_back({"f" + std::to_string(i) + "/" + std::string(static_cast<size_t>(i % 397), 'n'),
                     std::to_string(i)});
  Built b = buildArchive(files, std::string(100, 'S'));
  ASSERT_GT(b.endAt - b.centralAt, 3u * 256 * 1024);  // several windows
  zipformat::MemorySource src({reinterpret_cast<const uint8_t*>(b.bytes.data()), b.bytes.size()});
  zipformat::CentralHeaderCursor cursor;
  zipformat::CentralDirectory facts;
  std::string error;
  ASSERT_TRUE(cursor.open(src, facts, error)) << error;
  ASSERT_EQ(cursor.count(), files.size());
  EXPECT_EQ(facts.centralOffset, b.centralAt);
  // Each pass reads every entry and its local data, then next must fail past the last one. rewind
  // returns the cursor to the first entry for the second pass.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < files.size(); ++i) {
      zipformat::CentralEntry e;
      ASSERT_TRUE(cursor.next(e, error)) << error;
      ASSERT_EQ(e.name, files[i].first);
      ASSERT_EQ(e.uncompressedSize, files[i].second.size());
      zipformat::LocalHeader lh;
      ASSERT_TRUE(zipformat::readLocalHeader(src, e, facts.centralOffset, lh, error)) << error;
      ASSERT_EQ(b.bytes.substr(lh.dataOffset, e.uncompressedSize), files[i].second);
    }
    zipformat::CentralEntry past;
    EXPECT_FALSE(cursor.next(past, error));
    cursor.rewind();
  }
  // The one-shot reader must agree with the cursor on the same bytes.
  Read whole = readBytes(b.bytes);
  ASSERT_TRUE(whole.ok) << whole.error;
  EXPECT_EQ(whole.cd.entries.size(), files.size());
  EXPECT_EQ(whole.cd.prefixSize, 100u);
}

struct Damage {
  const char* what;
  std::function<void(Built&)> patch;
  const char* errorPart;  // must appear in the error
};

class DamagedArchive : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedArchive, IsRefusedWithAReason) {
  Built b = buildArchive({{"a.txt", "alpha"}, {"b.txt", "bravo"}});
  GetParam().patch(b);
  Read r = readBytes(b.bytes);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find(GetParam().errorPart), std::string::npos) << r.error;
}

// Patch positions follow the end record layout: +4 disk number, +10 total entries, +12 directory
// size, +16 directory offset. In a central header, +42 holds the local header offset.
// centralAt+46+5 is the second header (46 fixed bytes plus "a.txt"), and its name length sits at
// +28. An offset of 0xFFFFFFFF claims a Zip64 record that is absent, so the directory is not where
// stated.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedArchive,
    ::testing::Values(
        Damage{"too short", [](Built& b) { b.bytes.resize(10); }, "too short"},
        Damage{"no end record", [](Built& b) { put32(b.bytes, b.endAt, 0x12345678); },
               "no end of central directory"},
        Damage{"directory larger than the file",
               [](Built& b) { put32(b.bytes, b.endAt + 12, 0x7FFFFFFF); }, "before the file"},
        Damage{"directory offset past its position",
               [](Built& b) { put32(b.bytes, b.endAt + 16, b.centralAt + 1); }, "not where"},
        Damage{"more entries than fit",
               [](Built& b) { put16(b.bytes, b.endAt + 10, 1000); }, "more entries"},
        Damage{"name runs past the directory",
               [](Built& b) { put16(b.bytes, b.centralAt + 46 + 5 + 28, 5000); }, "beyond"},
        Damage{"broken central signature",
               [](Built& b) { b.bytes[b.centralAt] = 'X'; }, "central header 1"},
        Damage{"local offset beyond the data",
               [](Built& b) { put32(b.bytes, b.centralAt + 42, 0x00FFFFFF); }, "points beyond"},
        Damage{"spanned set", [](Built& b) { put16(b.bytes, b.endAt + 4, 1); }, "spanned"},
        Damage{"zip64 marker without its record",
               [](Built& b) { put32(b.bytes, b.endAt + 16, 0xFFFFFFFF); }, "not where"}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so every other character becomes
      // '_'.
      std::string n = info.param.what;
      for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

// A 5-byte entry claiming 1 GiB must fail with "runs past". Then, with the entry restored,
// breaking the first byte of the local signature must fail with "missing".
TEST(LocalHeader, DataClaimingMoreThanThereIsIsRefused) {
  Built b = buildArchive({{"a.txt", "alpha"}});
  Read r = readBytes(b.bytes);
  ASSERT_TRUE(r.ok);
  zipformat::CentralEntry e = r.cd.entries[0];
  e.compressedSize = 1u << 30;  // a small archive claiming a huge entry
  zipformat::MemorySource src({reinterpret_cast<const uint8_t*>(b.bytes.data()), b.bytes.size()});
  zipformat::LocalHeader lh;
  std::string error;
  EXPECT_FALSE(zipformat::readLocalHeader(src, e, r.cd.centralOffset, lh, error));
  EXPECT_NE(error.find("runs past"), std::string::npos);

  e = r.cd.entries[0];
  b.bytes[0] = 'Q';
  zipformat::MemorySource broken({reinterpret_cast<const uint8_t*>(b.bytes.data()), b.bytes.size()});
  EXPECT_FALSE(zipformat::readLocalHeader(broken, e, r.cd.centralOffset, lh, error));
  EXPECT_NE(error.find("missing"), std::string::npos);
}

}  // namespace
