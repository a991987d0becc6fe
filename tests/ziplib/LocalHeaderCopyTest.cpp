// Entries that stay in an archive are copied from where their local headers
// say they begin and end. Most headers are read where they lie in the header
// source's window; the rest go through the careful reader. Over archives of
// every shape a local header can take, the two readers must agree wherever
// the quick one answers, it must leave to the careful one exactly the
// headers it cannot vouch for, and a delete must copy each kept entry byte
// for byte (header, data and data descriptor) and nothing between them.

#include <zlib.h>

#include <set>

#include "ZipLibraryFixture.h"
#include "libabi/LibraryRecords.h"
#include "platform/File.h"
#include "ziplib/LocalHeaderSource.h"
#include "zipformat/ByteSource.h"
#include "zipformat/CentralDirectory.h"
#include "zipformat/LeReader.h"

namespace ziplibtest {
namespace {

using zipformat::appendU16;
using zipformat::appendU32;
using zipformat::appendU64;

// One stored entry as some tool may have written it.
struct Piece {
  std::string name;
  std::string data;
  bool descriptor = false;       // sizes after the data (flag bit 3)
  bool descriptorSig = true;     // the descriptor's optional signature
  bool zip64Local = false;       // a Zip64 field in the local header only
  std::string localName;         // when the local header names it otherwise
  std::string localExtra;        // beyond the directory's (empty) extra field
  size_t gapBefore = 0;          // bytes of no entry in front of the header
  bool missingHeader = false;    // its signature overwritten
  bool wrongZip64Size = false;   // a Zip64 field whose sizes disagree
};

struct Built {
  std::string bytes;
  std::vector<std::pair<size_t, size_t>> spans;  // each piece's header to descriptor end
};

// The pieces in file order; the directory lists them in `order` (all, in
// file order, when empty).
Built build(const std::vector<Piece>& pieces, std::vector<size_t> order) {
  if (order.empty())
    for (size_t i = 0; i < pieces.size(); ++i) order.push_back(i);
  Built b;
  std::string& o = b.bytes;
  std::vector<uint32_t> offsets;
  for (const Piece& p : pieces) {
    o.append(p.gapBefore, 'G');
    offsets.push_back(static_cast<uint32_t>(o.size()));
    const uint32_t size = static_cast<uint32_t>(p.data.size());
    const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(p.data.data()), size);
    const std::string name = p.localName.empty() ? p.name : p.localName;
    std::string extra;
    if (p.zip64Local) {
      appendU16(extra, 0x0001), appendU16(extra, 16);
      appendU64(extra, size), appendU64(extra, size + (p.wrongZip64Size ? 1 : 0));
    }
    extra += p.localExtra;
    const uint32_t headerSize = p.descriptor ? 0 : p.zip64Local ? 0xFFFFFFFFu : size;
    appendU32(o, p.missingHeader ? 0x58585858u : zipformat::kLocalHeaderSig);
    appendU16(o, p.zip64Local ? 45 : 20), appendU16(o, p.descriptor ? 8 : 0);
    appendU16(o, 0), appendU32(o, 0x5A8C6000), appendU32(o, p.descriptor ? 0 : crc);
    appendU32(o, headerSize), appendU32(o, headerSize);
    appendU16(o, static_cast<uint16_t>(name.size()));
    appendU16(o, static_cast<uint16_t>(extra.size()));
    o += name + extra + p.data;
    if (p.descriptor) {
      if (p.descriptorSig) appendU32(o, zipformat::kDataDescriptorSig);
      appendU32(o, crc);
      if (p.zip64Local) appendU64(o, size), appendU64(o, size);
      else appendU32(o, size), appendU32(o, size);
    }
    b.spans.push_back({offsets.back(), o.size()});
  }
  const size_t centralAt = o.size();
  for (size_t i : order) {
    const Piece& p = pieces[i];
    const uint32_t size = static_cast<uint32_t>(p.data.size());
    appendU32(o, zipformat::kCentralHeaderSig);
    appendU16(o, 0x0314), appendU16(o, 20), appendU16(o, p.descriptor ? 8 : 0), appendU16(o, 0);
    appendU32(o, 0x5A8C6000);
    appendU32(o, crc32(0, reinterpret_cast<const Bytef*>(p.data.data()), size));
    appendU32(o, size), appendU32(o, size);
    appendU16(o, static_cast<uint16_t>(p.name.size())), appendU16(o, 0), appendU16(o, 0);
    appendU16(o, 0), appendU16(o, 0), appendU32(o, 0x81A40000u), appendU32(o, offsets[i]);
    o += p.name;
  }
  const size_t centralSize = o.size() - centralAt;
  appendU32(o, zipformat::kEndRecordSig);
  appendU16(o, 0), appendU16(o, 0);
  appendU16(o, static_cast<uint16_t>(order.size()));
  appendU16(o, static_cast<uint16_t>(order.size()));
  appendU32(o, static_cast<uint32_t>(centralSize)), appendU32(o, static_cast<uint32_t>(centralAt));
  appendU16(o, 0);
  return b;
}

Piece piece(const std::string& name, size_t size) {
  Piece p;
  p.name = name;
  p.data = sampleData(size, false, static_cast<uint32_t>(name.size() + size));
  return p;
}

template <typename Change>
Piece piece(const std::string& name, size_t size, Change change) {
  Piece p = piece(name, size);
  change(p);
  return p;
}

struct Shape {
  const char* what;
  std::vector<Piece> pieces;
  std::vector<size_t> order;       // of the directory; empty: file order
  std::set<std::string> careful;   // entries whose headers only the careful reader reads
  std::string damage;              // the careful reader's error, when the archive is damaged
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.what; }

const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all = {
      {"plain entries side by side", {piece("a", 10), piece("b", 300), piece("c", 0)}, {}, {}, ""},
      {"data descriptors with and without their signature",
       {piece("a", 40, [](Piece& p) { p.descriptor = true; }),
        piece("b", 7, [](Piece& p) { p.descriptor = true, p.descriptorSig = false; }),
        piece("c", 9)},
       {}, {}, ""},
      {"a Zip64 field in the local header only, with a 64-bit descriptor",
       {piece("a", 12, [](Piece& p) { p.descriptor = true, p.zip64Local = true; }),
        piece("b", 20,
              [](Piece& p) { p.descriptor = p.zip64Local = true, p.descriptorSig = false; }),
        piece("c", 5)},
       {}, {}, ""},
      {"a Zip64 field in the local header only, its sizes final",
       {piece("a", 12), piece("b", 30, [](Piece& p) { p.zip64Local = true; }), piece("c", 5)},
       {}, {"b"}, ""},
      {"local headers that disagree with the directory about the name and extra field",
       {piece("a", 15, [](Piece& p) { p.localName = "a-longer-name"; }),
        piece("b", 25, [](Piece& p) { p.localExtra = std::string("UT\x05\0\x01\0\0\0\0", 9); }),
        piece("d", 3),
        // Longer than the directory's by more than a header is read ahead with.
        piece("c", 35, [](Piece& p) {
          p.localExtra = "\xFE\xCA\x2C\x01" + std::string(300, 'x');
        })},
       {}, {"c"}, ""},
      {"gaps between entries, and an entry far behind the others",
       {piece("a", 10), piece("b", 10, [](Piece& p) { p.gapBefore = 100; }),
        piece("c", 300000), piece("d", 10, [](Piece& p) { p.gapBefore = 9000; })},
       {}, {}, ""},
      {"a directory in another order than the entries",
       {piece("a", 10), piece("b", 2000), piece("c", 20), piece("d", 0)}, {3, 1, 0, 2}, {}, ""},
      {"a local header that is not there",
       {piece("a", 10), piece("b", 10, [](Piece& p) { p.missingHeader = true; }), piece("c", 10)},
       {}, {"b"}, "The local header of b is missing."},
      {"a Zip64 field whose sizes disagree with the directory",
       {piece("a", 10), piece("b", 10, [](Piece& p) { p.zip64Local = p.wrongZip64Size = true; })},
       {}, {"b"}, "The local header of b disagrees with the directory about its sizes."},
  };
  return all;
}

class LocalHeaderCopy : public ZipLibraryTest, public ::testing::WithParamInterface<Shape> {};

zipformat::CentralDirectory readDirectory(platform::File& file) {
  zipformat::FileSource source(file);
  zipformat::CentralDirectory cd;
  std::string error;
  EXPECT_TRUE(zipformat::readCentralDirectory(source, cd, error)) << error;
  return cd;
}

TEST_P(LocalHeaderCopy, QuickReaderAgreesWithTheCarefulOneAndDeleteCopiesEntriesWhole) {
  const Shape& shape = GetParam();
  const Built built = build(shape.pieces, shape.order);
  writeFile("test.zip", built.bytes);

  {
    platform::File file = platform::File::open(win("test.zip"));
    ASSERT_TRUE(file.isOpen());
    const zipformat::CentralDirectory cd = readDirectory(file);
    ziplib::LocalHeaderSource source(file, cd.entries);
    std::set<std::string> declined;
    for (size_t i = 0; i < cd.entries.size(); ++i) {
      const zipformat::CentralEntry& e = cd.entries[i];
      source.prepare(i);
      uint64_t dataOffset = 0;
      bool zip64 = false;
      const bool quick = source.readInPlace(e, cd.centralOffset, dataOffset, zip64);
      zipformat::LocalHeader lh;
      std::string error;
      const bool careful = zipformat::readLocalHeader(source, e, cd.centralOffset, lh, error);
      if (!quick) {
        declined.insert(e.name);
        continue;
      }
      ASSERT_TRUE(careful) << e.name << ": " << error;
      EXPECT_EQ(dataOffset, lh.dataOffset) << e.name;
      EXPECT_EQ(zip64, lh.zip64) << e.name;
    }
    EXPECT_EQ(declined, shape.careful);
  }

  ZipCall del;
  del.add = false;
  del.specs = {shape.pieces.front().name};
  const int32_t deleted = run(del);
  const std::string after = readAll(m_dir / "test.zip");
  if (!shape.damage.empty()) {
    EXPECT_EQ(deleted, 0);
    EXPECT_TRUE(hasMessage(vmklib::zp::kErrCopyEntry, shape.damage));
    EXPECT_EQ(after, built.bytes);
    for (const auto& e : fs::directory_iterator(m_dir))
      EXPECT_EQ(e.path().filename(), "test.zip") << "left behind";
    return;
  }
  ASSERT_EQ(deleted, 1);
  // The kept entries follow each other from the start, in the directory's
  // order, each exactly the bytes it took before; the directory follows.
  platform::File file = platform::File::open(win("test.zip"));
  const zipformat::CentralDirectory cd = readDirectory(file);
  ASSERT_EQ(cd.entries.size(), shape.pieces.size() - 1);
  uint64_t at = 0;
  for (const zipformat::CentralEntry& e : cd.entries) {
    size_t i = 0;
    while (shape.pieces[i].name != e.name) ++i;
    const auto [from, to] = built.spans[i];
    EXPECT_EQ(e.localHeaderOffset, at) << e.name;
    EXPECT_EQ(after.substr(at, to - from), built.bytes.substr(from, to - from)) << e.name;
    // A Zip64 field in the local header makes the entry a Zip64 one.
    EXPECT_EQ(e.versionNeeded, shape.pieces[i].zip64Local ? 45 : 20) << e.name;
    at += to - from;
  }
  EXPECT_EQ(cd.centralOffset, at);
}

INSTANTIATE_TEST_SUITE_P(ZipLibrary, LocalHeaderCopy, ::testing::ValuesIn(shapes()));

}  // namespace
}  // namespace ziplibtest
