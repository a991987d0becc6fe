// Reading an archive's directory: the end-record search in its two modes,
// offsets behind a stub, the character rule and the damaged-archive table.
#include <filesystem>

#include "ArchiverFixture.h"
#include "ZipBuilder.h"
#include "platform/CodePage.h"

namespace {

using archive::CodePageOpts;
using testzip::ArchiverFixture;
using testzip::Builder;
using testzip::Entry;

// Unattended by default so directory errors become messages only. The attended box case switches
// this back.
class DirectoryReaderTest : public ArchiverFixture {
 protected:
  void SetUp() override {
    ArchiverFixture::SetUp();
    zip.SetUnattended(true);
  }
  // A nested path and an entry with its own comment give a valid two-entry baseline that most
  // cases patch or extend.
  static Builder twoEntries() {
    Builder b;
    b.entries.push_back({.name = "dir/sub/file.txt", .data = "hello world"});
    b.entries.push_back({.name = "readme", .data = "x", .comment = "entry note"});
    return b;
  }
  // Writes the bytes under hostDir and assigns the returned Windows path, which is what reads the
  // directory.
  std::string listBytes(const std::string& bytes, const std::string& name = "a.zip") {
    std::string win = put(name, bytes);
    zip.SetZipFileName(win);
    return win;
  }
};

TEST_F(DirectoryReaderTest, ListsEveryCentralHeader) {
  Builder b = twoEntries();
  b.entries[0].externalAttributes = 0x81A40000;
  std::vector<int> seqNos;
  // The handler is called once per header with numbers counting from 1, and it may change the
  // record that is stored.
  zip.OnNewName = [&](archive::TZipArchiver&, int seqNo, archive::ZipDirEntry& e) {
    seqNos.push_back(seqNo);
    e.FileComment += "!";  // the handler gets the record itself
  };
  std::string win = listBytes(b.build());

  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(dirUpdates, 1);
  EXPECT_EQ(zip.ZipFileName(), win);
  ASSERT_EQ(zip.EntryCount(), 2);
  const auto& e = zip.Entry(0);
  // Forward slashes in the stored name come back as backslashes.
  EXPECT_EQ(e.FileName, "dir\\sub\\file.txt");
  EXPECT_EQ(e.Crc, testzip::crcOf("hello world"));
  EXPECT_EQ(e.PackedSize, 11u);
  EXPECT_EQ(e.UnpackedSize, 11u);
  EXPECT_EQ(e.DosDateTime, 0x5A8C6000u);
  EXPECT_EQ(e.ExternalAttributes, 0x81A40000u);
  EXPECT_EQ(e.CreatorVersion, 20);
  EXPECT_EQ(e.NameLength, 16);
  EXPECT_EQ(e.LocalHeaderOffset, 0u);
  EXPECT_FALSE(e.Encrypted);
  EXPECT_EQ(zip.Entry(1).FileComment, "entry note!");
  // The second local header follows the first: 30 fixed header bytes plus the 16-byte name plus 11
  // stored data bytes, 57 in all.
  EXPECT_EQ(zip.Entry(1).LocalHeaderOffset, 30u + 16 + 11);
  EXPECT_EQ(seqNos, (std::vector<int>{1, 2}));
  EXPECT_EQ(zip.SfxOffset(), 0u);
  EXPECT_EQ(zip.CentralOffset(), b.layout.centralStart);
  EXPECT_EQ(zip.EndRecordOffset(), b.layout.endRecordStart);
  EXPECT_EQ(zip.ArchiveComment(), "");
  EXPECT_FALSE(zip.MultiVolume());
  EXPECT_EQ(archive::ZipArchiverTestAccess(zip).DriveRoot(), "C:\\");
  // The busy indicator is shown once for the read and its depth is back to 0 afterwards.
  EXPECT_EQ(ui.busyShown, 1);
  EXPECT_EQ(ui.busyDepth, 0);
}

TEST_F(DirectoryReaderTest, EncryptedFlagAndAssigningAgainReadsAgain) {
  Builder b;
  b.entries.push_back({.name = "secret.txt", .data = "abc", .flags = 0x0001});
  std::string win = listBytes(b.build());
  ASSERT_EQ(zip.EntryCount(), 1);
  EXPECT_TRUE(zip.Entry(0).Encrypted);
  b.entries.push_back({.name = "more.txt", .data = "d"});
  testzip::writeFile(hostDir + "/a.zip", b.build());
  // Assigning the same name again rereads the file, so the appended entry appears and the
  // directory update count reaches 2.
  zip.SetZipFileName(win);
  EXPECT_EQ(zip.EntryCount(), 2);
  EXPECT_EQ(dirUpdates, 2);
}

TEST_F(DirectoryReaderTest, CommentFoundByTheWindowScanIsCutAtAZeroByte) {
  Builder b = twoEntries();
  // The length argument keeps the bytes after the zero, giving 17 comment bytes in the file.
  b.archiveComment = std::string("made by us\0hidden", 17);
  listBytes(b.build());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(zip.EntryCount(), 2);
  EXPECT_EQ(zip.ArchiveComment(), "made by us");
  // The data end counts the full 22-byte end record and all 17 comment bytes, although the shown
  // comment stops at the zero.
  EXPECT_EQ(archive::ZipArchiverTestAccess(zip).ArchiveDataEnd(), b.layout.endRecordStart + 22 + 17);
}

TEST_F(DirectoryReaderTest, EndRecordAloneIsAnEmptyArchive) {
  Builder b;
  std::string bytes = b.build();
  // A builder without entries writes only the bare 22-byte end record.
  ASSERT_EQ(bytes.size(), 22u);
  std::string win = listBytes(bytes);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(zip.ZipFileName(), win);
  EXPECT_EQ(zip.EntryCount(), 0);
  EXPECT_EQ(zip.SfxOffset(), 0u);
}

// Zero bytes that only pad the file to the next multiple of 512 are accepted silently. Any other
// trailing bytes give warning 10204 but still list the archive.
TEST_F(DirectoryReaderTest, TrailingBytesRule) {
  struct Case {
    const char* name;
    size_t padTo;          // pad with zeros so the file has this size (0: use `tail`)
    std::string tail;
    bool warned;
  } cases[] = {
      {"zeros padding to a multiple of 512", 512, "", false},
      {"zeros, size not a multiple of 512", 0, std::string(10, '\0'), true},
      {"a non-zero trailing byte", 0, std::string("\0\0x", 3), true},
      {"512 zero bytes or more", 0, std::string(512, '\0'), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    Builder b = twoEntries();
    b.archiveComment = "note";
    std::string body = b.build();
    std::string tail = c.tail;
    // Pads to the next multiple: a 300-byte body gets 212 zeros and becomes 512 bytes.
    if (c.padTo) tail.assign(c.padTo - body.size() % c.padTo, '\0');
    // The file is kept a multiple of 512 so that only the run of 512 or more zeros triggers the
    // warning. A 300-byte body plus 512 zeros is 812, and 212 more make 1024.
    if (c.name == std::string("512 zero bytes or more"))  // keep the file a multiple of 512
      tail.append((512 - (body.size() + tail.size()) % 512) % 512, '\0');
    listBytes(body + tail);
    EXPECT_EQ(zip.EntryCount(), 2);
    EXPECT_EQ(zip.ArchiveComment(), "note");
    // Whatever the tail, the data end stays at the end of the body.
    EXPECT_EQ(archive::ZipArchiverTestAccess(zip).ArchiveDataEnd(), body.size());
    EXPECT_EQ(messageIds(), c.warned ? std::vector<int>{10204} : std::vector<int>{});
  }
}

TEST_F(DirectoryReaderTest, TwoEndRecordsTheOneNearestTheEndWins) {
  // The comment carries an end record of an empty archive; being nearer the
  // end of the file, it is the one taken.
  archive::EndRecord inner;
  // The inner record's comment length of 3 covers "end", so the inner record closes exactly at the
  // end of the file.
  inner.commentLength = 3;
  Builder b = twoEntries();
  b.archiveComment = testzip::endRecordBytes(inner) + "end";
  std::string bytes = b.build();
  listBytes(bytes);
  // The inner record begins right after the outer fixed 22 bytes, where the outer comment starts.
  EXPECT_EQ(zip.EndRecordOffset(), b.layout.endRecordStart + 22);
  EXPECT_EQ(zip.ArchiveComment(), "end");
}

TEST_F(DirectoryReaderTest, SelfExtractorOffsets) {
  const std::string stub(1000, 'M');
  // Shifted offsets count the 1000-byte stub and read silently. Unshifted ones give 10203 and mark
  // the offsets inconsistent, yet both cases list the entries and report the stub length.
  for (bool shifted : {true, false}) {
    SCOPED_TRACE(shifted ? "shifted" : "not shifted");
    messages.clear();
    Builder b = twoEntries();
    b.prefix = stub;
    b.shiftOffsets = shifted;
    listBytes(b.build(), "setup.exe");
    EXPECT_EQ(messageIds(), shifted ? std::vector<int>{} : std::vector<int>{10203});
    EXPECT_EQ(archive::ZipArchiverTestAccess(zip).OffsetsInconsistent(), !shifted);
    ASSERT_EQ(zip.EntryCount(), 2);
    EXPECT_EQ(zip.Entry(1).FileName, "readme");
    EXPECT_EQ(zip.SfxOffset(), stub.size());
    EXPECT_EQ(zip.CentralOffset(), b.layout.centralStart);
  }
}

TEST_F(DirectoryReaderTest, EmptyArchiveBehindAStubGivesTheStubLength) {
  for (bool shifted : {true, false}) {
    SCOPED_TRACE(shifted ? "shifted" : "not shifted");
    Builder b;
    b.prefix = std::string(700, 'M');
    b.shiftOffsets = shifted;
    listBytes(b.build(), "empty.exe");
    EXPECT_EQ(zip.EntryCount(), 0);
    EXPECT_EQ(zip.SfxOffset(), 700u);
  }
}

TEST_F(DirectoryReaderTest, Zip64EndRecordsInFrontOfTheEndRecord) {
  // What tools write for streamed input or for more than 65,535 entries: a
  // Zip64 end record and locator between the directory and the classic end
  // record, whose fields may be saturated.
  for (bool saturated : {false, true}) {
    SCOPED_TRACE(saturated ? "classic fields saturated" : "classic fields valid");
    Builder b = twoEntries();
    std::string bytes = b.build();
    const uint32_t central = b.layout.centralStart;
    const uint32_t endAt = b.layout.endRecordStart;
    const uint32_t centralSize = endAt - central;
    std::string tail;
    // Writes a 64-bit value little-endian as its low and then its high 32 bits.
    auto put64 = [&](uint64_t v) {
      archive::putU32(tail, static_cast<uint32_t>(v));
      archive::putU32(tail, static_cast<uint32_t>(v >> 32));
    };
    // Zip64 end record: signature, remaining size 44, two versions, two disk numbers, entry counts
    // 2 and 2, then directory size and offset.
    archive::putU32(tail, archive::kZip64EndRecordSig);
    put64(44);
    archive::putU16(tail, 45);
    archive::putU16(tail, 45);
    archive::putU32(tail, 0);
    archive::putU32(tail, 0);
    put64(2);
    put64(2);
    put64(centralSize);
    put64(central);
    // The locator points at endAt, because the tail is inserted there and the Zip64 record starts
    // at that offset.
    archive::putU32(tail, archive::kZip64LocatorSig);
    archive::putU32(tail, 0);
    put64(endAt);
    archive::putU32(tail, 1);
    // Saturated classic fields leave the Zip64 record as the only source of the directory's size
    // and offset.
    if (saturated) {
      std::string end = bytes.substr(endAt);
      archive::EndRecord e = archive::EndRecord::parse(
          std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(end.data()), 22));
      e.entriesOnDisk = e.totalEntries = 0xFFFF;
      e.centralSize = e.centralOffset = 0xFFFFFFFF;
      bytes.replace(endAt, 22, testzip::endRecordBytes(e));
    }
    // The insertion comes after the replacement, which relies on endAt still marking the classic
    // record.
    bytes.insert(endAt, tail);
    listBytes(bytes);
    // The streamed text is only evaluated on failure, when messages is not empty.
    EXPECT_TRUE(messages.empty()) << messages.front().text;
    ASSERT_EQ(zip.EntryCount(), 2);
    EXPECT_EQ(zip.Entry(1).FileName, "readme");
    EXPECT_EQ(zip.CentralOffset(), central);
    EXPECT_EQ(zip.SfxOffset(), 0u);
  }
}

// A missing file reads as an empty archive without any message, keeps the given name and never
// shows the busy indicator.
TEST_F(DirectoryReaderTest, MissingFileIsNoErrorAndKeepsTheName) {
  zip.SetZipFileName(winDir + "\\later.zip");
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(zip.EntryCount(), 0);
  EXPECT_EQ(dirUpdates, 1);
  EXPECT_EQ(zip.ZipFileName(), winDir + "\\later.zip");
  EXPECT_EQ(ui.busyShown, 0);
}

TEST_F(DirectoryReaderTest, NamesAreFoundWhateverTheirCase) {
  Builder b = twoEntries();
  put("Mixed.ZIP", b.build());
  zip.SetZipFileName(winDir + "\\mixed.zip");
  EXPECT_EQ(zip.EntryCount(), 2);
}

// Each case sets the host, the creator version, the flags and the setting, and says whether name
// and entry comment come out as UTF-8. With cpNone, the host 6 and host 11 version 50 rows still
// convert.
TEST_F(DirectoryReaderTest, CharacterRulePerHostAndCodePage) {
  platform::setOemCodePage(850);
  const std::string raw = "caf\x82";      // 0x82 is e-acute in the DOS code pages
  const std::string converted = "caf\xC3\xA9";
  struct Case {
    uint8_t host;
    uint8_t version;
    uint16_t flags;
    CodePageOpts codePage;
    bool convert;
  } cases[] = {
      {0, 20, 0, CodePageOpts::cpAuto, true},
      {0, 20, 0, CodePageOpts::cpOEM, true},
      {0, 20, 0, CodePageOpts::cpNone, false},
      {6, 20, 0, CodePageOpts::cpAuto, true},
      {6, 20, 0, CodePageOpts::cpNone, true},
      {6, 20, 0, CodePageOpts::cpOEM, true},
      {11, 50, 0, CodePageOpts::cpNone, true},
      {11, 20, 0, CodePageOpts::cpAuto, false},
      {3, 30, 0, CodePageOpts::cpAuto, false},
      {3, 30, 0, CodePageOpts::cpOEM, true},
      // Names flagged as UTF-8 are never converted, whatever the setting.
      {0, 20, 0x0800, CodePageOpts::cpAuto, false},
      {0, 20, 0x0800, CodePageOpts::cpOEM, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "host " << int(c.host) << " version " << int(c.version)
                                    << " flags " << c.flags << " codepage "
                                    << static_cast<int>(c.codePage));
    Builder b;
    b.entries.push_back({.name = raw,
                         .data = "1",
                         .creatorVersion = c.version,
                         .creatorHost = c.host,
                         .flags = c.flags,
                         .comment = raw});
    b.archiveComment = raw;
    zip.SetCodePage(c.codePage);
    listBytes(b.build());
    ASSERT_EQ(zip.EntryCount(), 1);
    const std::string& expected = c.convert ? converted : raw;
    EXPECT_EQ(zip.Entry(0).FileName, expected);
    EXPECT_EQ(zip.Entry(0).FileComment, expected);
    EXPECT_EQ(archive::ZipArchiverTestAccess(zip).HostSystem(), c.host);
    EXPECT_EQ(archive::ZipArchiverTestAccess(zip).HostVersion(), c.version);
    // The archive comment follows the last header's host but has no flag.
    bool commentConverted = c.flags ? ((c.codePage == CodePageOpts::cpAuto && c.host == 0) ||
                                       c.codePage == CodePageOpts::cpOEM)
                                    : c.convert;
    EXPECT_EQ(zip.ArchiveComment(), commentConverted ? converted : raw);
  }
  // Resets the process-wide OEM page so later tests do not inherit 850.
  platform::setOemCodePage(0);
}

// Every damaged file gives its own message ids, clears the name, the entries and the stub offset,
// and still signals exactly one directory update.
TEST_F(DirectoryReaderTest, DamagedArchivesEachGiveTheirMessage) {
  auto valid = [] {
    Builder b = twoEntries();
    return b;
  };
  Builder ok = valid();
  const std::string good = ok.build();
  const testzip::Layout& lay = ok.layout;
  auto patched = [&](size_t at, const std::string& bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  // One entry whose central header has the 16-bit field at `at` set to
  // `value`.
  auto oneEntryWithCentralU16 = [](size_t at, uint16_t value) {
    Builder b;
    b.entries.push_back({.name = "n", .data = "1"});
    std::string s = b.build();
    std::string field;
    archive::putU16(field, value);
    s.replace(b.layout.centralStart + at, 2, field);
    return s;
  };
  std::string spannedFirst;
  // A file beginning with the data descriptor signature is read as the first file of a spanned
  // set.
  archive::putU32(spannedFirst, archive::kDataDescriptorSig);
  spannedFirst += good.substr(0, lay.centralStart);

  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> ids;
  } cases[] = {
      {"empty file", "", {11036}},
      {"shorter than an end record", "PK\x05\x06", {11036}},
      {"no end record", std::string(5000, 'z'), {11036}},
      {"first file of a spanned set", spannedFirst, {11045}},
      {"central header signature wrong", patched(lay.centralStart, "PK\x01\x09"), {11015}},
      {"more entries announced than present",
       [&] {
         Builder b = valid();
         b.totalEntriesField = 3;
         return b.build();
       }(),
       {11013}},
      {"central directory cut short",
       good.substr(0, lay.centralHeaderStarts[1] + 20) + good.substr(lay.endRecordStart),
       {10203, 11015}},
      {"central directory larger than the file",
       [&] {
         std::string s = good;
         std::string size;
         // Bytes 12 to 15 of the end record hold the directory size, and 0x00FFFFFF is larger than
         // the whole file.
         archive::putU32(size, 0x00FFFFFF);
         s.replace(lay.endRecordStart + 12, 4, size);
         return s;
       }(),
       {10203, 10201}},
      {"name runs past the end", oneEntryWithCentralU16(28, 60000), {11017}},
      {"comment runs past the end", oneEntryWithCentralU16(32, 60000), {11022}},
      {"size saturated without a Zip64 field",
       patched(lay.centralHeaderStarts[1] + 20, std::string(4, '\xFF')), {11019}},
      {"offset saturated without a Zip64 field",
       patched(lay.centralHeaderStarts[0] + 42, std::string(4, '\xFF')), {11019}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    dirUpdates = 0;
    listBytes(c.bytes);
    EXPECT_EQ(messageIds(), c.ids);
    EXPECT_EQ(zip.EntryCount(), 0);
    EXPECT_EQ(zip.ZipFileName(), "");
    EXPECT_EQ(zip.SfxOffset(), 0u);
    EXPECT_EQ(dirUpdates, 1);
  }
}

// Attended, the same error also reaches a box, and ErrorCode keeps the id.
TEST_F(DirectoryReaderTest, ErrorIsShownInABoxWhenAttended) {
  zip.SetUnattended(false);
  listBytes(std::string(100, 'q'));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "This archive is not a valid Zip archive");
  EXPECT_EQ(zip.ErrorCode, 11036);
}

// A comment length of 400 runs past the file; in both cases the comment is cut at the end and
// nothing is reported.
TEST_F(DirectoryReaderTest, CommentLengthPastTheEndIsCutAtTheEnd) {
  // Whether the record is the file's last 22 bytes or found by the scan,
  // one damaged length gives one outcome: the archive lists whole.
  struct Case {
    const char* name;
    std::string comment;
    const char* expected;
  } cases[] = {{"record found by the scan", "short", "short"},
               {"record at the very end", "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    Builder b = twoEntries();
    b.archiveComment = c.comment;
    b.commentLengthField = 400;
    listBytes(b.build());
    ASSERT_EQ(zip.EntryCount(), 2);
    EXPECT_EQ(zip.Entry(0).FileName, "dir\\sub\\file.txt");
    EXPECT_EQ(zip.Entry(1).FileComment, "entry note");
    EXPECT_EQ(zip.SfxOffset(), 0u);
    EXPECT_EQ(zip.ArchiveComment(), c.expected);
    EXPECT_TRUE(messages.empty()) << messages.front().text;
  }
}

TEST_F(DirectoryReaderTest, QuietSearchAnswersFalseWithoutRaising) {
  std::string win = put("bad.zip", std::string(300, 'q'));
  archive::ZipArchiverTestAccess(zip).SetVolumeFileName(win);
  // The quiet search answers false on content without an end record and reports nothing. A missing
  // file still gives 11002, and the raising form throws.
  EXPECT_FALSE(archive::ZipArchiverTestAccess(zip).FindEndRecord(false));
  EXPECT_TRUE(messages.empty());
  archive::ZipArchiverTestAccess(zip).SetVolumeFileName(winDir + "\\missing.zip");
  EXPECT_FALSE(archive::ZipArchiverTestAccess(zip).FindEndRecord(false));
  EXPECT_EQ(messageIds(), std::vector<int>{11002});
  EXPECT_THROW(archive::ZipArchiverTestAccess(zip).FindEndRecord(true), archive::EZipArchiver);
}

}  // namespace
