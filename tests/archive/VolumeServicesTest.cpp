// Drives and volumes: numbering, the volume check, the disk prompt and the
// volume request, on numbered files and on simulated removable drives whose
// disks the scripted prompts swap; and a central directory read across a
// volume change.
#include <filesystem>

#include "ArchiverFixture.h"
#include "ZipBuilder.h"
#include "platform/Volume.h"

namespace {

using archive::AddOpts;
using archive::AddOptsEnum;
using archive::EZipArchiver;
using testzip::ArchiverFixture;
using testzip::Builder;
using testzip::Entry;

// Runs the action and returns the MessageId of any EZipArchiver it throws, or 0 if it returns
// normally; when displayed is given it also receives that exception's DisplayMessage flag, and any
// other exception type passes through uncaught.
int raisedId(const std::function<void()>& action, bool* displayed = nullptr) {
  try {
    action();
  } catch (const EZipArchiver& e) {
    if (displayed) *displayed = e.DisplayMessage();
    return e.MessageId();
  }
  return 0;
}

// Volume n is expected as n+1 in three zero-padded digits, so 9 gives "010" and 998 gives "999",
// while 999 is expected to come out as "000" rather than four digits.
TEST(VolumeNumberText, ThreeDigitsOfTheNumberPlusOne) {
  struct Case {
    int volume;
    const char* text;
  } cases[] = {{0, "001"}, {9, "010"}, {98, "099"}, {998, "999"}, {999, "000"}};
  for (const auto& c : cases) EXPECT_EQ(archive::ZipArchiverTestAccess::VolumeNumberText(c.volume), c.text);
}

// Adds helpers for a simulated removable drive A whose disks are plain folders under the fixture's
// hostDir.
class VolumeTest : public ArchiverFixture {
 protected:
  // A simulated removable drive A: with a medium folder per disk.
  std::string disk(const std::string& name) {
    // Creating the folder up front lets a test write files onto a disk before or after it is
    // inserted.
    std::string folder = hostDir + "/" + name;
    std::filesystem::create_directories(folder);
    return folder;
  }
  // The capacity is in bytes and is what the volume check later reports as the volume size.
  void insert(const std::string& folder, const std::string& label, int64_t capacity = 1457664) {
    platform::DriveTable::instance().insertMedium('A', folder, label, capacity);
  }
};

// Per the catalogue texts, a root whose first character is not a letter fails as an invalid drive
// (11003), an unmapped letter fails as undefined (11004), and C: passes and fills in size and free
// space.
TEST_F(VolumeTest, VolumeCheckRejectsBadDrives) {
  // Each temporary access object refers to zip's implementation, so the root set here is the one
  // the next line checks.
  archive::ZipArchiverTestAccess(zip).SetDriveRoot("1:\\");
  EXPECT_EQ(raisedId([&] { archive::ZipArchiverTestAccess(zip).CheckVolume(); }), 11003);
  archive::ZipArchiverTestAccess(zip).SetDriveRoot("q:\\");
  EXPECT_EQ(raisedId([&] { archive::ZipArchiverTestAccess(zip).CheckVolume(); }), 11004);
  archive::ZipArchiverTestAccess(zip).SetDriveRoot("C:\\");
  EXPECT_TRUE(archive::ZipArchiverTestAccess(zip).CheckVolume());
  EXPECT_GT(archive::ZipArchiverTestAccess(zip).VolumeSize(), 0);
  EXPECT_GE(archive::ZipArchiverTestAccess(zip).VolumeFree(), 0);
}

TEST_F(VolumeTest, VolumeCheckOnRemovableMedia) {
  auto& drives = platform::DriveTable::instance();
  // Mapping A as a simulated drive with no medium in it makes the check return false instead of
  // raising.
  drives.mapSimulatedDrive('A');
  archive::ZipArchiverTestAccess(zip).SetDriveRoot("A:\\");
  EXPECT_FALSE(archive::ZipArchiverTestAccess(zip).CheckVolume());  // no disk in the drive

  std::string d = disk("d1");
  insert(d, "PKBACK# 001", 100000);
  testzip::writeFile(d + "/f.bin", std::string(30000, 'x'));
  EXPECT_TRUE(archive::ZipArchiverTestAccess(zip).CheckVolume());
  EXPECT_EQ(archive::ZipArchiverTestAccess(zip).VolumeLabel(), "PKBACK# 001");
  EXPECT_EQ(archive::ZipArchiverTestAccess(zip).VolumeSize(), 100000);
  // 30000 bytes written onto a 100000-byte medium leave at most 70000 free; the bound allows for
  // any overhead beyond the file's own bytes.
  EXPECT_LE(archive::ZipArchiverTestAccess(zip).VolumeFree(), 70000);

  // An unformatted disk counts only when it is about to be formatted.
  drives.insertMedium('A', disk("raw"), "", 100000, /*unformatted=*/true);
  EXPECT_FALSE(archive::ZipArchiverTestAccess(zip).CheckVolume());
  // Disk spanning plus erase (bits 0x3000) is the case where the unformatted medium is accepted.
  zip.SetAddOptions(AddOpts{AddOptsEnum::AddDiskSpan, AddOptsEnum::AddDiskSpanErase});
  EXPECT_TRUE(archive::ZipArchiverTestAccess(zip).CheckVolume());
}

TEST_F(VolumeTest, FreeSpaceFallsBackToTheOlderQuery) {
  platform::DriveTable::instance().mapSimulatedDrive('A');
  insert(disk("d1"), "X", 1457664);
  archive::ZipArchiverTestAccess(zip).SetDriveRoot("A:\\");
  // The extended query is switched back on right after the call so the setting cannot leak into
  // later tests, and the asserts only read values already stored.
  platform::setFreeSpaceExAvailable(false);
  archive::ZipArchiverTestAccess(zip).FreeSpaceQuery(true, true);
  platform::setFreeSpaceExAvailable(true);
  EXPECT_EQ(archive::ZipArchiverTestAccess(zip).VolumeSize(), 1457664);
  EXPECT_EQ(archive::ZipArchiverTestAccess(zip).VolumeFree(), 1457664);
  // With no drive behind Q:, both size and free fall to -1.
  archive::ZipArchiverTestAccess(zip).SetDriveRoot("Q:\\");
  archive::ZipArchiverTestAccess(zip).FreeSpaceQuery(true, true);
  EXPECT_EQ(archive::ZipArchiverTestAccess(zip).VolumeSize(), -1);
  EXPECT_EQ(archive::ZipArchiverTestAccess(zip).VolumeFree(), -1);
}

// Requesting volume 2 turns "data001.zip" into "data003.zip", because the three digits carry
// volume+1 as VolumeNumberText does; on a fixed drive the file is opened directly with no box.
TEST_F(VolumeTest, FixedDriveRequestOpensTheNumberedFileWithoutAPrompt) {
  put("data001.zip", "one");
  put("data003.zip", "three");
  archive::ZipArchiverTestAccess(zip).SetDriveRoot("C:\\");
  archive::ZipArchiverTestAccess(zip).SetVolumeFileName(winDir + "\\data001.zip");
  archive::ZipArchiverTestAccess(zip).RequestVolume(2);
  EXPECT_TRUE(archive::ZipArchiverTestAccess(zip).ArchiveHandle().isOpen());
  EXPECT_EQ(archive::ZipArchiverTestAccess(zip).VolumeFileName(), winDir + "\\data003.zip");
  EXPECT_EQ(archive::ZipArchiverTestAccess(zip).CurrentVolumeNumber(), 2);
  EXPECT_TRUE(ui.boxes.empty());
  // Volume 1 would be "data002.zip", which was never written, so the request raises 11001 and
  // still shows no box.
  EXPECT_EQ(raisedId([&] { archive::ZipArchiverTestAccess(zip).RequestVolume(1); }), 11001);
  EXPECT_TRUE(ui.boxes.empty());
}

// The last insert leaves disk 2 in the drive, and the last volume number 2 makes the set three
// volumes, hence "of 3" in the prompt.
TEST_F(VolumeTest, RemovableRequestAsksUntilTheRightDiskIsIn) {
  platform::DriveTable::instance().mapSimulatedDrive('A');
  std::string d1 = disk("d1"), d2 = disk("d2"), d3 = disk("d3");
  for (auto* d : {&d1, &d2, &d3}) testzip::writeFile(*d + "/set.zip", "volume");
  insert(d1, "PKBACK# 001");
  insert(d3, "PKBACK# 003");
  insert(d2, "PKBACK# 002");  // the wrong disk is in the drive
  archive::ZipArchiverTestAccess(zip).SetDriveRoot("A:\\");
  archive::ZipArchiverTestAccess(zip).SetVolumeFileName("A:\\set.zip");
  archive::ZipArchiverTestAccess(zip).SetLastVolumeNumber(2);
  // The user first puts in disk 3 again, then disk 1.
  std::vector<std::string> swaps = {d3, d1};
  // Each prompt swaps in the next queued disk and gives no scripted answer: disk 2 in, first
  // prompt, disk 3 in, label still wrong, second prompt, disk 1 in, label "PKBACK# 001" matches
  // volume 0 and the file opens.
  ui.onBox = [&](const platform::ScriptedUi::Box&) -> std::optional<int> {
    if (!swaps.empty()) {
      platform::DriveTable::instance().reinsertMedium('A', swaps.front());
      swaps.erase(swaps.begin());
    }
    return std::nullopt;
  };
  archive::ZipArchiverTestAccess(zip).RequestVolume(0);
  EXPECT_EQ(archive::ZipArchiverTestAccess(zip).VolumeLabel(), "PKBACK# 001");
  EXPECT_TRUE(archive::ZipArchiverTestAccess(zip).ArchiveHandle().isOpen());
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[0].text, "Please insert disk volume 1 of 3\nin drive: A:\\");
  EXPECT_EQ(ui.boxes[0].style & platform::mb::ButtonsMask, platform::mb::OkCancel);
}

TEST_F(VolumeTest, DiskPromptCancelUnattendedAndLastDisk) {
  platform::DriveTable::instance().mapSimulatedDrive('A');
  archive::ZipArchiverTestAccess(zip).SetDriveRoot("A:\\");

  // Answering Cancel makes DiskPrompt raise 11007 with DisplayMessage false.
  ui.answerBoxes({platform::id::Cancel});
  bool displayed = true;
  EXPECT_EQ(raisedId([&] { archive::ZipArchiverTestAccess(zip).DiskPrompt(); }, &displayed), 11007);
  EXPECT_FALSE(displayed);  // a cancel is never shown

  // A current volume of -1 switches the prompt to the last-disk text with the stop icon.
  archive::ZipArchiverTestAccess(zip).SetCurrentVolumeNumber(-1);
  ui.answerBoxes({platform::id::Cancel});
  raisedId([&] { archive::ZipArchiverTestAccess(zip).DiskPrompt(); });
  ASSERT_FALSE(ui.boxes.empty());
  EXPECT_EQ(ui.boxes.back().text, "Please insert last disk\nin drive: A:\\");
  EXPECT_EQ(ui.boxes.back().style & platform::mb::IconMask, platform::mb::IconStop);

  // Unattended, the prompt raises 11025 and the box count stays unchanged.
  zip.SetUnattended(true);
  size_t shown = ui.boxes.size();
  EXPECT_EQ(raisedId([&] { archive::ZipArchiverTestAccess(zip).DiskPrompt(); }), 11025);
  EXPECT_EQ(ui.boxes.size(), shown);

  // A fixed drive never prompts, not even unattended.
  archive::ZipArchiverTestAccess(zip).SetDriveRoot("C:\\");
  // On a fixed drive DiskPrompt returns at once with DriveType::Fixed and clears the new-volume
  // flag.
  archive::ZipArchiverTestAccess(zip).SetNewVolumeWanted(true);
  EXPECT_EQ(archive::ZipArchiverTestAccess(zip).DiskPrompt(), platform::DriveType::Fixed);
  EXPECT_FALSE(archive::ZipArchiverTestAccess(zip).NewVolumeWanted());
}

TEST_F(VolumeTest, WritingPromptEstimatesTheVolumeCount) {
  platform::DriveTable::instance().mapSimulatedDrive('A');
  std::string d = disk("d1");
  archive::ZipArchiverTestAccess(zip).SetDriveRoot("A:\\");
  // ZipRunning with a new volume wanted puts DiskPrompt in its writing form, which estimates the
  // volume count from the data end and maximum volume size.
  zip.ZipRunning = true;
  archive::ZipArchiverTestAccess(zip).SetCurrentVolumeNumber(0);
  archive::ZipArchiverTestAccess(zip).SetArchiveDataEnd(250000);
  zip.SetMaxVolumeSize(100000);
  // The hook inserts a blank medium whenever a box appears, so the first prompt runs with an empty
  // drive and the second with a disk whose size is known.
  ui.onBox = [&](const platform::ScriptedUi::Box&) -> std::optional<int> {
    insert(d, "", 1457664);
    return std::nullopt;
  };
  archive::ZipArchiverTestAccess(zip).SetNewVolumeWanted(true);
  archive::ZipArchiverTestAccess(zip).DiskPrompt();
  ASSERT_EQ(ui.boxes.size(), 1u);
  // No disk yet: the size is unknown and only the volume is named.
  EXPECT_EQ(ui.boxes[0].text, "Please insert disk volume 1\nin drive: A:\\");
  archive::ZipArchiverTestAccess(zip).SetNewVolumeWanted(true);
  archive::ZipArchiverTestAccess(zip).DiskPrompt();
  // (250000 + 4) / 100000 = 2: three volumes expected.
  EXPECT_EQ(ui.boxes[1].text, "Please insert disk volume 1 of 3\nin drive: A:\\");
}

// A spanned set whose central directory starts on the first volume and runs
// on into the last one, which holds the end record.
struct SpannedSet {
  // Marker, the three local records and the first two central headers.
  std::string volume1;
  // The third central header followed by the end record.
  std::string volume2;
};

// Reuses the single-volume builder only for its local records and builds the central headers here,
// so their offsets can count the 4-byte marker at the start of volume 1.
SpannedSet makeSpannedSet() {
  std::vector<Entry> entries = {{.name = "a.txt", .data = "alpha"},
                                {.name = "b/b.txt", .data = "bravo!"},
                                {.name = "c.txt", .data = "charlie"}};
  SpannedSet set;
  // The marker is written first, shifting every local record 4 bytes from where the builder placed
  // it.
  testzip::le32(set.volume1, testzip::kDescriptorSig);
  Builder single;
  single.entries = entries;
  std::string plain = single.build();
  // Local records as the single-volume builder laid them out, behind the
  // marker.
  set.volume1 += plain.substr(0, single.layout.centralStart);
  // Where the central directory begins within volume 1, stored later as the end record's central
  // offset.
  const uint32_t centralStart = static_cast<uint32_t>(set.volume1.size());
  std::string central[3];
  uint32_t local = 4;
  for (size_t i = 0; i < entries.size(); ++i) {
    central[i] = Builder::centralHeader(entries[i], local);
    local += 30 + static_cast<uint32_t>(entries[i].name.size() + entries[i].data.size());
  }
  set.volume1 += central[0] + central[1];
  set.volume2 = central[2];
  // The end record says it is on disk 1, that the central directory starts on disk 0, that one
  // entry lies on this disk out of three in all, and gives the size of all three headers together.
  archive::EndRecord end;
  end.thisDisk = 1;
  end.centralDisk = 0;
  end.entriesOnDisk = 1;
  end.totalEntries = 3;
  end.centralSize = static_cast<uint32_t>(central[0].size() + central[1].size() + central[2].size());
  end.centralOffset = centralStart;
  set.volume2 += testzip::endRecordBytes(end);
  return set;
}

// Opening the last numbered file reads its end record, goes back to data001 for the first two
// headers and continues on data002 for the third.
TEST_F(VolumeTest, CentralDirectoryReadAcrossVolumesOnNumberedFiles) {
  SpannedSet set = makeSpannedSet();
  put("data001.zip", set.volume1);
  std::string last = put("data002.zip", set.volume2);
  zip.SetUnattended(true);
  zip.SetZipFileName(last);
  EXPECT_TRUE(messages.empty()) << messages.front().text;
  ASSERT_EQ(zip.EntryCount(), 3);
  // The stored name "b/b.txt" comes back with a backslash separator.
  EXPECT_EQ(zip.Entry(1).FileName, "b\\b.txt");
  EXPECT_EQ(zip.Entry(2).FileName, "c.txt");
  EXPECT_TRUE(zip.MultiVolume());
  EXPECT_EQ(zip.LastVolumeNumber(), 1);
  // The archive handle is closed once the directory has been read.
  EXPECT_FALSE(archive::ZipArchiverTestAccess(zip).ArchiveHandle().isOpen());
}

// Disk 2 is left in the drive; the hook answers each prompt by inserting whichever disk its text
// asks for, so reading the end record, going back to volume 1 and returning to volume 2 takes two
// prompts.
TEST_F(VolumeTest, CentralDirectoryReadAcrossDisksSwappedByTheUser) {
  SpannedSet set = makeSpannedSet();
  platform::DriveTable::instance().mapSimulatedDrive('A');
  std::string d1 = disk("d1"), d2 = disk("d2");
  testzip::writeFile(d1 + "/backup.zip", set.volume1);
  testzip::writeFile(d2 + "/backup.zip", set.volume2);
  insert(d1, "PKBACK# 001");
  insert(d2, "PKBACK# 002");
  ui.onBox = [&](const platform::ScriptedUi::Box& box) -> std::optional<int> {
    bool wantsFirst = box.text.find("volume 1 of") != std::string::npos;
    platform::DriveTable::instance().reinsertMedium('A', wantsFirst ? d1 : d2);
    return std::nullopt;
  };
  zip.SetUnattended(true);  // messages only; the prompts themselves need a user
  zip.SetZipFileName("A:\\backup.zip");
  // Unattended, the first prompt raises 11025, which is the only message recorded.
  EXPECT_EQ(messageIds(), std::vector<int>{11025});

  zip.SetUnattended(false);
  messages.clear();
  zip.SetZipFileName("A:\\backup.zip");
  EXPECT_TRUE(messages.empty()) << messages.front().text;
  ASSERT_EQ(zip.EntryCount(), 3);
  EXPECT_EQ(zip.Entry(2).FileName, "c.txt");
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[0].text, "Please insert disk volume 1 of 2\nin drive: A:\\");
  EXPECT_EQ(ui.boxes[1].text, "Please insert disk volume 2 of 2\nin drive: A:\\");
}

// Keeping only the last 22 bytes leaves the end record alone, so the third central header is cut
// short and the read fails with 11013 and no entries.
TEST_F(VolumeTest, CentralHeaderCutShortOnTheLastVolume) {
  SpannedSet set = makeSpannedSet();
  put("data001.zip", set.volume1);
  // The last volume lost its final central header.
  std::string last = put("data002.zip", set.volume2.substr(set.volume2.size() - 22));
  zip.SetUnattended(true);
  zip.SetZipFileName(last);
  EXPECT_EQ(messageIds(), std::vector<int>{11013});
  EXPECT_EQ(zip.EntryCount(), 0);
}

// The first disk holds a marker and a local signature but no end record; after relabelling to
// "PKBACK# 004" and rewriting its file, the second message names the 4th disk, the number coming
// from the label.
TEST_F(VolumeTest, DisksOfASetWithoutEndRecordNameThemselves) {
  platform::DriveTable::instance().mapSimulatedDrive('A');
  std::string d = disk("d");
  insert(d, "PKBACK# 001");
  std::string first;
  testzip::le32(first, testzip::kDescriptorSig);
  testzip::le32(first, testzip::kLocalSig);
  first += std::string(100, 'x');
  testzip::writeFile(d + "/set.zip", first);
  zip.SetUnattended(true);
  zip.SetZipFileName("A:\\set.zip");
  platform::DriveTable::instance().setMediumLabel('A', "PKBACK# 004");
  testzip::writeFile(d + "/set.zip", std::string(200, 'y'));
  zip.SetZipFileName("A:\\set.zip");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].id, 11037);
  EXPECT_EQ(messages[1].id, 11038);
  EXPECT_EQ(messages[1].text,
            "This is the 4th disk in a backup set,\nplease insert the last disk of this set");
}

}  // namespace
