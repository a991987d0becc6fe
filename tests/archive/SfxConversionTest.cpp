// Zip archive <-> self-extracting program in the component, against tiny
// stubs built in the test: lengths, offsets, settings, icons, failures.
#include <gtest/gtest.h>

#include <filesystem>

#include "ArchiverFixture.h"
#include "SfxPeBuilder.h"
#include "archive/PeIcon.h"
#include "archive/SfxHeader.h"
#include "platform/ProgramFolder.h"
#include "platform/WinPath.h"

namespace {

using archive::OvrOpts;
using archive::SFXOpts;
using archive::SFXOptsEnum;
using testzip::PeBuilder;
using testzip::file;
using testzip::readFile;

// Checks the host-side path with forward slashes, while the component is given the same files
// under winDir with backslashes.
bool hostExists(const std::string& path) { return std::filesystem::exists(path); }

// Three entries plus an archive comment, so a byte-for-byte round trip also proves the comment and
// every entry offset come back unchanged.
testzip::Builder sampleArchive() {
  testzip::Builder b;
  b.entries = {file("docs/", ""), file("docs/readme.txt", "read me\r\n"),
               file("data.bin", std::string(300, '\x07'))};
  b.entries[0].externalAttributes = 0x10;
  b.archiveComment = "made for the test";
  return b;
}

class SfxConversion : public testzip::ArchiverFixture {
 protected:
  // The default stub carries an icon image of exactly kSfxIconImageSize, so tests that set SFXIcon
  // can replace it without choosing a stub of their own.
  void SetUp() override {
    ArchiverFixture::SetUp();
    zip.SetUnattended(true);
    zip.SetHowToDelete(archive::DeleteOpts::htdFinal);
    useStub(PeBuilder::withIcon(archive::kSfxIconImageSize).build());
  }

  // Keeps the stub's bytes so tests can compute expected program sizes and compare the program's
  // leading bytes; SFXPath must point at it before ZipToSfx.
  void useStub(const std::string& bytes) {
    stub = bytes;
    zip.SetSFXPath(put("stub.bin", stub));
  }

  // Writes the archive as a.zip and opens it in the component.
  std::string openZip(const std::string& bytes, const std::string& name = "a.zip") {
    // Setting the name opens the archive at once, so EntryCount and the Zip64 fields can be
    // checked right after.
    zip.SetZipFileName(put(name, bytes));
    return hostDir + "/" + name;
  }

  // The bytes ZipToSfx is expected to copy to the front of every program it writes.
  std::string stub;
};

TEST_F(SfxConversion, RoundTripGivesTheArchiveBackByteForByteWithItsSettings) {
  const std::string original = sampleArchive().build();
  openZip(original);
  // The image is as large as the stub's icon slot; a different size is refused (see the SfxIcon
  // cases).
  const std::string image(archive::kSfxIconImageSize, 'X');
  const std::string ico = testzip::icoFile(image);
  zip.SetSFXIcon(archive::TIcon(ico.begin(), ico.end()));
  zip.SetSFXCaption("Setup");
  zip.SetSFXDefaultDir("><\\setup");
  zip.SetSFXCommandLine("><\\docs\\readme.txt");
  zip.SetSFXMessage("1Install now?");
  zip.SetSFXOverWriteMode(OvrOpts::OvrNever);
  const SFXOpts options{SFXOptsEnum::SFXAskFiles, SFXOptsEnum::SFXAutoRun,
                        SFXOptsEnum::SFXNoSuccessMsg};
  zip.SetSFXOptions(options);

  // ZipToSfx returns 0 on success; on failure MessageText carries the reason.
  ASSERT_EQ(zip.ZipToSfx(), 0) << zip.MessageText;
  EXPECT_FALSE(hostExists(hostDir + "/a.zip"));
  EXPECT_EQ(zip.ZipFileName(), winDir + "\\a.exe");
  const std::string program = readFile(hostDir + "/a.exe");
  // Twelve fixed bytes, then "Setup" (5), "><\setup" (8), "><\docs\readme.txt" (18) and "1Install
  // now?" (13).
  const size_t block = 12 + 5 + 8 + 18 + 13;  // 56, a multiple of 4
  // The archive keeps its length; only its offsets move by the stub and block lengths.
  ASSERT_EQ(program.size(), stub.size() + block + original.size());
  EXPECT_EQ(zip.SfxOffset(), stub.size() + block);
  EXPECT_EQ(zip.EntryCount(), 3);
  // The settings block starts right after the stub.
  EXPECT_EQ(program.compare(stub.size(), 3, "MPV"), 0);
  // The stub's icon image is the user's now, and nothing else of it changed.
  const size_t iconAt = program.find(image);
  ASSERT_NE(iconAt, std::string::npos);
  EXPECT_EQ(program.substr(0, iconAt), stub.substr(0, iconAt));

  // A fresh archiver, so every property read back below must come from the block in the program,
  // not from values left in zip.
  archive::TZipArchiver back;
  back.SetUnattended(true);
  back.SetHowToDelete(archive::DeleteOpts::htdFinal);
  back.SetZipFileName(zip.ZipFileName());
  ASSERT_EQ(back.SfxToZip(), 0) << back.MessageText;
  EXPECT_FALSE(hostExists(hostDir + "/a.exe"));
  EXPECT_EQ(back.ZipFileName(), winDir + "\\a.zip");
  // Identical bytes mean the block was dropped and every offset was moved back by the full
  // stub-plus-block length.
  EXPECT_EQ(readFile(hostDir + "/a.zip"), original);
  EXPECT_EQ(back.SFXCaption(), "Setup");
  EXPECT_EQ(back.SFXDefaultDir(), "><\\setup");
  EXPECT_EQ(back.SFXCommandLine(), "><\\docs\\readme.txt");
  EXPECT_EQ(back.SFXMessage(), "1Install now?");
  EXPECT_EQ(back.SFXOverWriteMode(), OvrOpts::OvrNever);
  EXPECT_EQ(back.SFXOptions(), options);
  // The icon comes back as a whole .ico file, directory included, not just the image.
  EXPECT_EQ(std::string(back.SFXIcon().begin(), back.SFXIcon().end()), ico);
}

// One stored entry whose sizes and offset sit in Zip64 fields only (the
// header holds 0xFFFFFFFF): converting moves the offset in the Zip64 field.
std::string zip64Archive() {
  const std::string name = "wide.txt", data = "hello";
  // Writes a 64-bit value little-endian, low half first, as Zip64 fields need.
  auto u64 = [](std::string& out, uint64_t v) {
    archive::putU32(out, static_cast<uint32_t>(v));
    archive::putU32(out, static_cast<uint32_t>(v >> 32));
  };
  std::string local;
  archive::putU32(local, archive::kLocalHeaderSig);
  // Version needed 45, no flags, method 0 (stored).
  for (uint16_t v : {45, 0, 0}) archive::putU16(local, v);
  // The last two fields are the compressed and uncompressed sizes, both 0xFFFFFFFF, so a reader
  // must take them from the Zip64 field.
  for (uint32_t v : {0x5A8C6000u, 0x3610A686u, 0xFFFFFFFFu, 0xFFFFFFFFu}) archive::putU32(local, v);
  archive::putU16(local, static_cast<uint16_t>(name.size()));
  // Extra field length 20: a 4-byte header plus two 8-byte sizes.
  archive::putU16(local, 20);
  local += name;
  // Extra field id 1 (Zip64) with 16 data bytes.
  for (uint16_t v : {1, 16}) archive::putU16(local, v);
  u64(local, data.size());
  u64(local, data.size());
  local += data;
  std::string central;
  archive::putU32(central, archive::kCentralHeaderSig);
  // Version made by 30, version needed 45, no flags, stored.
  for (uint16_t v : {30, 45, 0, 0}) archive::putU16(central, v);
  for (uint32_t v : {0x5A8C6000u, 0x3610A686u, 0xFFFFFFFFu, 0xFFFFFFFFu}) archive::putU32(central, v);
  // Extra length 28 = 4-byte header + three 8-byte values; no comment, disk 0, no internal
  // attributes.
  for (uint16_t v : {uint16_t(name.size()), uint16_t(28), uint16_t(0), uint16_t(0), uint16_t(0)})
    archive::putU16(central, v);
  // The local header offset also holds 0xFFFFFFFF, so the real offset lives only in the Zip64
  // field.
  for (uint32_t v : {0x20u, 0xFFFFFFFFu}) archive::putU32(central, v);
  central += name;
  // Here the Zip64 field holds 24 bytes: both sizes and the local header offset.
  for (uint16_t v : {1, 24}) archive::putU16(central, v);
  u64(central, data.size());
  u64(central, data.size());
  // The only entry starts at byte 0.
  u64(central, 0);
  archive::EndRecord end;
  end.entriesOnDisk = end.totalEntries = 1;
  end.centralSize = static_cast<uint32_t>(central.size());
  // The central directory follows the single local record directly.
  end.centralOffset = static_cast<uint32_t>(local.size());
  return local + central + end.serialize();
}

TEST_F(SfxConversion, OffsetsInZip64FieldsAreMovedBothWays) {
  const std::string original = zip64Archive();
  openZip(original);
  ASSERT_EQ(zip.EntryCount(), 1);
  ASSERT_EQ(zip.ZipToSfx(), 0) << zip.MessageText;
  ASSERT_EQ(zip.EntryCount(), 1);
  // The 32-bit field keeps its marker; only the 64-bit field moved, and since the entry began at 0
  // it now equals the archive start in the program.
  EXPECT_EQ(zip.Entry(0).LocalHeaderOffset, 0xFFFFFFFFu);
  EXPECT_EQ(zip.Entry(0).LocalHeaderOffset64, zip.SfxOffset());
  EXPECT_EQ(zip.Entry(0).UnpackedSize64, 5u);
  EXPECT_FALSE(archive::ZipArchiverTestAccess(zip).OffsetsInconsistent());

  ASSERT_EQ(zip.SfxToZip(), 0) << zip.MessageText;
  EXPECT_EQ(readFile(hostDir + "/a.zip"), original);
}

TEST_F(SfxConversion, TrailingBytesBehindTheArchiveAreLeftOut) {
  testzip::Builder b = sampleArchive();
  const std::string clean = b.build();
  b.trailing = "trailing bytes that are no archive";
  openZip(b.build());
  ASSERT_EQ(zip.ZipToSfx(), 0) << zip.MessageText;
  const std::string program = readFile(hostDir + "/a.exe");
  // 12 fixed bytes plus the 23-character default caption give 35, padded to 36; the trailing bytes
  // add nothing.
  EXPECT_EQ(program.size(), stub.size() + 12 + 24 + clean.size());  // caption of 23
  ASSERT_EQ(zip.SfxToZip(), 0) << zip.MessageText;
  EXPECT_EQ(readFile(hostDir + "/a.zip"), clean);
}

TEST_F(SfxConversion, StringsOf255CharactersPassAnd256FailWithNothingWritten) {
  openZip(sampleArchive().build());
  const std::string longest(255, 'a');
  zip.SetSFXCaption(longest);
  zip.SetSFXDefaultDir(longest);
  zip.SetSFXCommandLine(longest);
  // 256 characters, one over the limit.
  zip.SetSFXMessage(longest + "b");
  EXPECT_EQ(zip.ZipToSfx(), -9);
  EXPECT_EQ(zip.ErrorCode, 10801);
  // 4 * 255 + 1 + 12 = 1033, rounded up to 1036, and one more.
  EXPECT_EQ(zip.MessageText,
            "Error - On or more of the 4 property strings mentioned below exceeds 255 "
            "characters!\r\nSFXCaption + SFXDefaultDir + SFXCommandLine + SFXMessage = 1037");
  // The refused conversion writes no program and leaves the archive where it was.
  EXPECT_FALSE(hostExists(hostDir + "/a.exe"));
  EXPECT_TRUE(hostExists(hostDir + "/a.zip"));

  // With every string at exactly 255, the conversion goes through.
  zip.SetSFXMessage(longest);
  ASSERT_EQ(zip.ZipToSfx(), 0) << zip.MessageText;
  EXPECT_EQ(readFile(hostDir + "/a.exe").substr(stub.size(), 8),
            std::string("MPV\x00\x00\x01\x08\x04", 8));  // 1032 bytes
}

struct IconCase {
  const char* name;
  std::string stub;
  // Counts the whole .ico file, directory included.
  size_t iconFileSize;  // 0: no SFXIcon
  // The value ZipToSfx must return.
  int result;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const IconCase& c, std::ostream* os) { *os << c.name; }

class SfxIcon : public SfxConversion, public ::testing::WithParamInterface<IconCase> {};

TEST_P(SfxIcon, StubAndIconDecideTheResult) {
  const IconCase& c = GetParam();
  useStub(c.stub);
  const std::string original = sampleArchive().build();
  openZip(original);
  if (c.iconFileSize) {
    const std::string ico =
        testzip::icoFile(std::string(c.iconFileSize - archive::kIcoHeaderSize, 'Y'));
    zip.SetSFXIcon(archive::TIcon(ico.begin(), ico.end()));
  }
  EXPECT_EQ(zip.ZipToSfx(), c.result);
  // A failure leaves the archive alone and no program behind.
  EXPECT_EQ(hostExists(hostDir + "/a.exe"), c.result == 0);
  // On success: stub, a 36-byte block for the default caption, then the archive. On failure: the
  // archive untouched.
  EXPECT_EQ(readFile(hostDir + (c.result == 0 ? "/a.exe" : "/a.zip")).size(),
            c.result == 0 ? c.stub.size() + 36 + original.size() : original.size());
}

// The resource directory's RVA points past every section of the built file.
PeBuilder badResourceRoot() {
  PeBuilder b = PeBuilder::withIcon(archive::kSfxIconImageSize);
  b.resourceRvaOverride = 0x7FFF0000;
  return b;
}

PeBuilder namedIconOnly() {
  PeBuilder b = PeBuilder::withIcon(archive::kSfxIconImageSize);
  b.resources[0].id = 2;  // icon 2 is the right size but not the one replaced
  return b;
}

// Only a .text section and an empty resource entry in the optional header.
PeBuilder noResources() {
  PeBuilder b;
  b.withResources = false;
  return b;
}

// Mismatched icon sizes fail with -12; a stub with no replaceable icon fails with -10 only when an
// icon is asked for, and converts without one.
INSTANTIATE_TEST_SUITE_P(
    Icons, SfxIcon,
    ::testing::Values(
        IconCase{"icon_of_766_bytes_replaces", PeBuilder::withIcon(744).build(), 766, 0},
        IconCase{"larger_icon_is_refused", PeBuilder::withIcon(744).build(), 2238, -12},
        IconCase{"smaller_icon_is_refused", PeBuilder::withIcon(744).build(), 318, -12},
        IconCase{"stub_without_rsrc_refuses_an_icon", noResources().build(), 766, -10},
        IconCase{"stub_without_rsrc_converts_without_icon", noResources().build(), 0, 0},
        IconCase{"stub_icon_of_other_size_refuses_an_icon", PeBuilder::withIcon(1000).build(), 766,
                 -10},
        IconCase{"stub_icon_of_other_size_converts_without_icon", PeBuilder::withIcon(1000).build(),
                 0, 0},
        IconCase{"only_icon_2_refuses_an_icon", namedIconOnly().build(), 766, -10},
        IconCase{"resource_root_outside_the_file_refuses", badResourceRoot().build(), 766, -10},
        IconCase{"not_a_program_refuses_an_icon", std::string(600, 'Z'), 766, -10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SfxConversion, WrongInputsAreRefusedWithTheirMessages) {
  struct Case {
    const char* file;  // created with an archive in it unless empty
    const char* name;
    int zipToSfx;
    int id;
  } cases[] = {
      {"", "missing.zip", -9, 10102},
      {"a.dat", "a.dat", -9, 10803},
      {"b.exe", "b.exe", -9, 10803},        // already a program
      {"last.zip", "last.zip", -9, 11041},  // last volume of a spanned set
  };
  for (const Case& c : cases) {
    testzip::Builder b = sampleArchive();
    std::string bytes = b.build();
    // Sets the low bytes of "this disk" and "disk where the central directory starts" in the end
    // record to 1, so the archive reads as a later volume.
    if (std::string(c.file) == "last.zip")
      bytes[b.layout.endRecordStart + 4] = bytes[b.layout.endRecordStart + 6] = 1;
    // An empty file field leaves the file uncreated, so "missing.zip" fails for not existing.
    if (*c.file) put(c.file, bytes);
    zip.SetZipFileName(winDir + "\\" + c.name);
    EXPECT_EQ(zip.ZipToSfx(), c.zipToSfx) << c.name;
    EXPECT_EQ(zip.ErrorCode, c.id) << c.name;
  }
  // No refused case may leave a program behind or remove the volume it was given.
  EXPECT_FALSE(hostExists(hostDir + "/a.exe"));
  EXPECT_FALSE(hostExists(hostDir + "/last.exe"));
  EXPECT_TRUE(hostExists(hostDir + "/last.zip"));
}

// A spanned set that fit on one volume: the set's marker, then the whole
// archive with its offsets counting the marker.
TEST_F(SfxConversion, OneVolumeSetConvertsWithoutItsMarkerAndBack) {
  const std::string plain = sampleArchive().build();
  testzip::Builder set = sampleArchive();
  // The four-byte marker a spanned set starts with; the builder counts it in every offset.
  set.prefix = std::string("PK\x07\x08", 4);
  openZip(set.build(), "one001.zip");
  ASSERT_EQ(zip.EntryCount(), 3);
  ASSERT_TRUE(zip.MultiVolume());
  ASSERT_EQ(zip.LastVolumeNumber(), 0);

  ASSERT_EQ(zip.ZipToSfx(), 0) << zip.MessageText;
  EXPECT_FALSE(hostExists(hostDir + "/one001.zip"));
  const std::string program = readFile(hostDir + "/one001.exe");
  const size_t block = 12 + 24;
  // Sized with the plain archive: the marker is dropped and the offsets are moved by stub and
  // block minus those four bytes.
  ASSERT_EQ(program.size(), stub.size() + block + plain.size());
  // The archive inside the program starts with a local header, not the marker.
  EXPECT_EQ(program.compare(stub.size() + block, 4, "PK\x03\x04"), 0);
  EXPECT_EQ(zip.SfxOffset(), stub.size() + block);
  EXPECT_EQ(zip.EntryCount(), 3);

  ASSERT_EQ(zip.SfxToZip(), 0) << zip.MessageText;
  // Converting back gives the plain archive, not the set with its marker.
  EXPECT_EQ(readFile(hostDir + "/one001.zip"), plain);
  // No warning may be raised on the way.
  EXPECT_TRUE(messages.empty()) << messages.front().text;
}

TEST_F(SfxConversion, SfxToZipRefusesWhatIsNoSelfExtractor) {
  put("plain.exe", sampleArchive().build());
  put("a.zip", sampleArchive().build());
  struct Case {
    const char* name;
    int result;
    int id;
  } cases[] = {
      {"missing.exe", -3, 10901},
      {"a.zip", -3, 10902},
      {"plain.exe", -9, 10903},  // nothing in front of the archive
  };
  for (const Case& c : cases) {
    zip.SetZipFileName(winDir + "\\" + c.name);
    EXPECT_EQ(zip.SfxToZip(), c.result) << c.name;
    EXPECT_EQ(zip.ErrorCode, c.id) << c.name;
  }
  // The refused plain.exe must not produce a .zip.
  EXPECT_FALSE(hostExists(hostDir + "/plain.zip"));
}

TEST_F(SfxConversion, ProgramWithoutSettingsBlockStillConvertsAndKeepsTheProperties) {
  testzip::Builder b = sampleArchive();
  const std::string plain = b.build();
  // The stub sits in front and the offsets count it, yet there is no MPV block for SfxToZip to
  // find.
  b.prefix = stub;  // offsets moved, but no block in front of the archive
  zip.SetSFXCaption("kept");
  zip.SetSFXOverWriteMode(OvrOpts::OvrAlways);
  openZip(b.build(), "p.exe");
  // With no block found, the properties set before keep their values instead of being reset.
  ASSERT_EQ(zip.SfxToZip(), 0) << zip.MessageText;
  EXPECT_EQ(readFile(hostDir + "/p.zip"), plain);
  EXPECT_EQ(zip.SFXCaption(), "kept");
  EXPECT_EQ(zip.SFXOverWriteMode(), OvrOpts::OvrAlways);
  EXPECT_TRUE(zip.SFXIcon().empty());
}

TEST_F(SfxConversion, ProgramWhoseOffsetsWereNeverMovedIsCopiedWhole) {
  testzip::Builder b = sampleArchive();
  const std::string plain = b.build();
  b.prefix = stub;
  // The offsets still count from the start of the archive, not of the file, so converting back
  // must not subtract the stub length.
  b.shiftOffsets = false;
  openZip(b.build(), "p.exe");
  ASSERT_EQ(zip.SfxToZip(), 0) << zip.MessageText;
  EXPECT_EQ(readFile(hostDir + "/p.zip"), plain);
}

TEST_F(SfxConversion, EmptyModeWritesStubBlockAndAnEmptyArchiveUnderTheSameName) {
  zip.SetZipFileName(winDir + "\\new.exe");
  // Turns on the mode that writes a program around an empty archive; it is switched off right
  // after, so later calls run normally.
  archive::ZipArchiverTestAccess(zip).EmptySfx() = true;
  ASSERT_EQ(zip.ZipToSfx(), 0) << zip.MessageText;
  archive::ZipArchiverTestAccess(zip).EmptySfx() = false;
  EXPECT_EQ(zip.ZipFileName(), winDir + "\\new.exe");
  const std::string program = readFile(hostDir + "/new.exe");
  const size_t block = 12 + 24;
  // 22 bytes: a bare end record with no entries.
  ASSERT_EQ(program.size(), stub.size() + block + 22);
  archive::EndRecord expected;
  // The empty central directory starts where the block ends, so the end record names that offset.
  expected.centralOffset = static_cast<uint32_t>(stub.size() + block);
  EXPECT_EQ(program.substr(stub.size() + block), testzip::endRecordBytes(expected));

  // Reading the new program back must show no entries and raise no message.
  zip.List();
  EXPECT_EQ(zip.ZipFileName(), winDir + "\\new.exe");
  EXPECT_EQ(zip.EntryCount(), 0);
  EXPECT_TRUE(messages.empty()) << messages.front().text;

  // And back: nothing but an empty end record.
  ASSERT_EQ(zip.SfxToZip(), 0) << zip.MessageText;
  // Moved back to offset 0, the end record equals an all-default one.
  EXPECT_EQ(readFile(hostDir + "/new.zip"), testzip::endRecordBytes({}));
}

#ifdef VMK_SFX_STUB
TEST_F(SfxConversion, RelativeStubPathIsTakenBesideTheProgramNeverFromTheCurrentFolder) {
  // This test program lies beside the built stub; the current folder holds
  // other stubs under the names a search there would find.
  if (!std::filesystem::exists(VMK_SFX_STUB)) GTEST_SKIP() << "VMKSFX.BIN was not built";
  const std::string besideProgram = readFile(VMK_SFX_STUB);
  // The built stub must differ from the test stub, or the bytes copied could not tell which one
  // was used.
  ASSERT_NE(besideProgram, stub);
  // Decoys under both spellings, in the current folder and in a subfolder, which a lookup relative
  // to the current folder would pick up.
  put("VMKSFX.BIN", stub);
  put("VmkSFX.bin", stub);
  std::filesystem::create_directory(hostDir + "/nowhere");
  put("nowhere/VmkSFX.bin", stub);
  const std::string programDir = platform::programDirectory();
  struct Case {
    std::string sfxPath;
    std::string used;
  } cases[] = {
      {"VmkSFX.bin", platform::expandFileName(programDir + "VmkSFX.bin")},
      {"nowhere\\VmkSFX.bin", programDir + "VMKSFX.BIN"},
      {"", programDir + "VMKSFX.BIN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sfxPath);
    zip.SetSFXPath(c.sfxPath);
    openZip(sampleArchive().build());
    const auto previous = std::filesystem::current_path();
    // The current folder changes only around the call and is restored before any ASSERT, so a
    // failing case cannot leave it changed for later tests.
    std::filesystem::current_path(hostDir);
    const int result = zip.ZipToSfx();
    std::filesystem::current_path(previous);
    ASSERT_EQ(result, 0) << zip.MessageText;
    EXPECT_EQ(zip.SFXPath(), c.used);
    EXPECT_EQ(readFile(hostDir + "/a.exe").substr(0, besideProgram.size()), besideProgram);
    // Removed so the next case writes a fresh program.
    std::filesystem::remove(hostDir + "/a.exe");
  }
}
#endif

TEST_F(SfxConversion, ExistingProgramOfTheSameNameIsReplaced) {
  put("a.exe", "an older program");
  openZip(sampleArchive().build());
  ASSERT_EQ(zip.ZipToSfx(), 0) << zip.MessageText;
  // The older program is replaced, not appended to.
  EXPECT_EQ(readFile(hostDir + "/a.exe").substr(0, stub.size()), stub);
}

#ifdef VMK_SFX_STUB
// The stub the project builds: a 32-bit program whose icon is replaceable,
// and whose first icon is the one drawn for it.
TEST(SfxStub, BuiltStubCarriesAReplaceableIconAndItsOwnIconFirst) {
  if (!std::filesystem::exists(VMK_SFX_STUB)) GTEST_SKIP() << "VMKSFX.BIN was not built";
  const std::string stub = readFile(VMK_SFX_STUB);
  const std::vector<uint8_t> bytes(stub.begin(), stub.end());
  const auto r = archive::recordReader(bytes);
  // The PE header's position is stored at 0x3C of the MZ header.
  const size_t pe = r.u32(0x3C);
  // The "PE\0\0" signature, read as a little-endian word.
  EXPECT_EQ(r.u32(pe), 0x00004550u);
  // The optional header's size sits 20 bytes after the signature.
  EXPECT_EQ(r.u16(pe + 20), 224);  // optional header of a 32-bit program
  EXPECT_TRUE(archive::findReplaceableIcon(bytes));
  const std::string own = readFile(std::string(VMK_SOURCE_DIR) + "/src/sfx/vmksfx.ico");
  auto icon = archive::extractFirstIcon(bytes);
  ASSERT_TRUE(icon);
  // The first icon drawn must be the project's own icon file, byte for byte.
  EXPECT_EQ(std::string(icon->begin(), icon->end()), own);
}
#endif

}  // namespace
