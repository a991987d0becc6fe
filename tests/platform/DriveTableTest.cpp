// The drive table: the root drive, the map file, detection, and simulated
// removable drives whose medium a test swaps.

#include "platform/DriveTable.h"

#include <gtest/gtest.h>

#include <sstream>

#include "Scratch.h"
#include "platform/HostFs.h"
#include "platform/Volume.h"

namespace platform {
namespace {

using testsupport::TempDir;

// Each test gets the guard and its own temporary folder; a fresh fixture holds only C:, as the
// first test checks.
class DriveTableTest : public testing::Test {
 protected:
  // The one shared table, which the volume functions below (volumeInformation, diskFreeSpaceEx,
  // logicalDrives) also consult.
  DriveTable& table() { return DriveTable::instance(); }
  testsupport::DriveTableGuard m_guard;
  TempDir m_tmp;
};

TEST_F(DriveTableTest, RootOnlyTableHasCOnTheHostRoot) {
  const auto drives = table().drives();
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].letter, 'C');
  EXPECT_EQ(drives[0].hostRoot, "/");
  EXPECT_EQ(drives[0].type, DriveType::Fixed);
  EXPECT_FALSE(drives[0].simulated);
  // Bit n of the mask stands for letter 'A' + n, so C: alone gives bit 2, the value 4.
  EXPECT_EQ(table().logicalDriveMask(), 1u << 2);
}

TEST_F(DriveTableTest, ReloadKeepsCAndGivesDetectedDrivesLettersFromD) {
  // Pointing the map variable at a missing file keeps any real map file from adding drives.
  testsupport::EnvGuard map("VMK_DRIVE_MAP", m_tmp / "none.map");  // no map file
  // Simulated mounts: a stick, a share and a disk of the system, whatever
  // the machine has mounted.
  testsupport::EnvGuard mounts("VMK_MOUNT_INFO", testsupport::writeFile(m_tmp / "mountinfo",
      "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
      "40 28 8:17 / /media/me/STICK rw,nosuid shared:1 - vfat /dev/nosuchdisk1 rw\n"
      "41 28 0:50 / /mnt/share rw - cifs //server/share rw\n"
      "45 28 254:1 / /srv/data rw - ext4 /dev/vdb rw\n"));
  // The ext4 mounts on "/" and "/srv/data" get no letter; the vfat stick and the cifs share become
  // D: and E: in mount order, which with C: makes three drives.
  table().reload();
  ASSERT_EQ(table().drives().size(), 3u);
  EXPECT_EQ(table().find('D')->hostRoot, "/media/me/STICK");
  EXPECT_EQ(table().find('D')->type, DriveType::Removable);
  EXPECT_EQ(table().find('E')->hostRoot, "/mnt/share");
  EXPECT_EQ(table().find('E')->type, DriveType::Remote);
  const auto c = table().find('C');
  ASSERT_TRUE(c);
  EXPECT_EQ(c->hostRoot, "/");
  // Any detected drive gets a letter from D on and is removable, remote or a CD.
  for (const auto& d : table().drives()) {
    if (d.letter == 'C') continue;
    EXPECT_GE(d.letter, 'D');
    EXPECT_TRUE(d.type == DriveType::Removable || d.type == DriveType::Remote ||
                d.type == DriveType::CdRom)
        << d.letter;
  }
}

// A map line is a letter, a host folder (quoted when it has blanks, relative to the map file's
// folder), an optional type that defaults to fixed, and LABEL= and CAPACITY= options; "#" starts a
// comment, and a line without a drive, or "K:" without a folder, adds nothing.
TEST_F(DriveTableTest, MapFileAddsAndOverridesLetters) {
  testsupport::makeFolders(m_tmp / "cfg/rel/folder");
  const std::string map = testsupport::writeFile(m_tmp / "cfg/drives.map",
      "# drives for the demo\n"
      "E: " + m_tmp / "stick" + "  removable  LABEL=BACKUP  CAPACITY=1457664\n"
      "F: " + m_tmp / "share" + "/ remote   # a comment after the entry\n"
      "g: \"" + m_tmp / "my media" + "\" cdrom LABEL=\"MY DISC\"\n"
      "H: rel/folder\n"
      "I: " + m_tmp / "small" + " fixed CAPACITY=2K\n"
      "C: /\tfixed LABEL=SYSTEM\n"
      "\n"
      "not a drive line\n"
      "K:\n");
  // Loading succeeds although some lines are skipped.
  ASSERT_TRUE(table().loadMapFile(map));

  const auto e = table().find('E');
  ASSERT_TRUE(e);
  EXPECT_EQ(e->hostRoot, m_tmp / "stick");
  EXPECT_EQ(e->type, DriveType::Removable);
  EXPECT_EQ(e->label, "BACKUP");
  EXPECT_EQ(e->capacity, 1457664);
  // E and I, which give a CAPACITY, are simulated; F, with no option, is not.
  EXPECT_TRUE(e->simulated);

  const auto f = table().find('F');
  ASSERT_TRUE(f);
  // The trailing slash after the folder is dropped.
  EXPECT_EQ(f->hostRoot, m_tmp / "share");
  EXPECT_EQ(f->type, DriveType::Remote);
  EXPECT_FALSE(f->simulated);

  // The lowercase "g:" line maps drive G (bit 6 in the mask below), and find accepts the lowercase
  // letter too.
  const auto g = table().find('g');
  ASSERT_TRUE(g);
  EXPECT_EQ(g->hostRoot, m_tmp / "my media");
  EXPECT_EQ(g->type, DriveType::CdRom);
  EXPECT_EQ(g->label, "MY DISC");

  const auto h = table().find('H');
  ASSERT_TRUE(h);
  EXPECT_EQ(h->hostRoot, m_tmp / "cfg/rel/folder");  // relative to the map file
  EXPECT_EQ(h->type, DriveType::Fixed);

  const auto i = table().find('I');
  ASSERT_TRUE(i);
  // "2K" reads as 2 × 1024 = 2048 bytes.
  EXPECT_EQ(i->capacity, 2048);
  EXPECT_TRUE(i->simulated);

  // The C: line keeps the root "/" and only adds the label.
  EXPECT_EQ(table().find('C')->label, "SYSTEM");
  EXPECT_FALSE(table().find('K'));
  EXPECT_EQ(table().logicalDriveMask(),
            (1u << 2) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8));
}

TEST_F(DriveTableTest, UnreadableMapFileIsRefused) {
  // A missing map file is refused and leaves the table as it was, with C: alone.
  EXPECT_FALSE(table().loadMapFile(m_tmp / "missing.map"));
  EXPECT_EQ(table().drives().size(), 1u);
}

TEST_F(DriveTableTest, ReloadReadsTheMapFileNamedByTheEnvironment) {
  const std::string map = testsupport::writeFile(m_tmp / "x.map", "R: " + m_tmp.path() + " ramdisk\n");
  testsupport::EnvGuard env("VMK_DRIVE_MAP", map);
  table().reload();
  const auto r = table().find('R');
  ASSERT_TRUE(r);
  // "ramdisk" is accepted as a type word as well.
  EXPECT_EQ(r->type, DriveType::RamDisk);
}

// Without VMK_DRIVE_MAP, reload looks for vmk_atlas/drives.map under XDG_CONFIG_HOME.
TEST_F(DriveTableTest, ReloadFallsBackToTheXdgConfigFolder) {
  testsupport::writeFile(m_tmp / "config/vmk_atlas/drives.map", "S: " + m_tmp.path() + " remote\n");
  testsupport::EnvGuard env("VMK_DRIVE_MAP", std::nullopt);
  testsupport::EnvGuard xdg("XDG_CONFIG_HOME", m_tmp / "config");
  table().reload();
  const auto s = table().find('S');
  ASSERT_TRUE(s);
  EXPECT_EQ(s->type, DriveType::Remote);
}

// The prefix is matched by whole path components: "a/bc" starts with the text "a/b" but is not
// inside F's folder, so it goes to E, and "ab" falls through to C:, whose root "/" holds every
// path.
TEST_F(DriveTableTest, DriveForHostPathTakesTheLongestPrefix) {
  table().mapDrive(testsupport::realDrive('E', m_tmp / "a"));
  table().mapDrive(testsupport::realDrive('F', m_tmp / "a/b"));
  EXPECT_EQ(table().driveForHostPath(m_tmp / "a/b/c")->letter, 'F');
  EXPECT_EQ(table().driveForHostPath(m_tmp / "a/b")->letter, 'F');
  EXPECT_EQ(table().driveForHostPath(m_tmp / "a/bc")->letter, 'E');
  EXPECT_EQ(table().driveForHostPath(m_tmp / "ab")->letter, 'C');
  EXPECT_EQ(table().driveForHostPath("/")->letter, 'C');
  // With F: gone, paths below it belong to E: again.
  table().unmapDrive('F');
  EXPECT_EQ(table().driveForHostPath(m_tmp / "a/b/c")->letter, 'E');
}

// ---- Simulated removable drives -----------------------------------------------

TEST_F(DriveTableTest, SimulatedDriveWithoutMediumIsDefinedButNotReady) {
  // A simulated drive without a medium is defined (bit 0, drive A, is set) yet reports not ready.
  table().mapSimulatedDrive('A');
  const auto a = table().find('A');
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->simulated);
  EXPECT_EQ(a->type, DriveType::Removable);
  EXPECT_TRUE(a->hostRoot.empty());
  EXPECT_EQ(logicalDrives() & 1u, 1u);
  EXPECT_FALSE(volumeInformation("A:\\"));
  EXPECT_EQ(lastError(), kErrorNotReady);
}

TEST_F(DriveTableTest, LabelAndCapacityFollowTheMedium) {
  testsupport::makeFolders(m_tmp / "disk1");
  testsupport::makeFolders(m_tmp / "disk2");
  table().mapSimulatedDrive('A');
  // The arguments are the drive, the folder that serves as the medium, its label and its capacity
  // in bytes.
  table().insertMedium('A', m_tmp / "disk1", "DISK1", 1000);
  EXPECT_EQ(volumeInformation("A:\\")->label, "DISK1");
  EXPECT_EQ(diskFreeSpaceEx("A:\\")->totalBytes, 1000);

  table().insertMedium('A', m_tmp / "disk2", "DISK2", 2000);
  EXPECT_EQ(volumeInformation("A:\\")->label, "DISK2");
  EXPECT_EQ(diskFreeSpaceEx("A:\\")->totalBytes, 2000);

  // Relabel disk 1 while it is in the drive, swap, and put it back.
  table().reinsertMedium('A', m_tmp / "disk1");
  EXPECT_EQ(volumeInformation("A:\\")->label, "DISK1");
  // Label and capacity stay with the folder, not the drive: after disk 2 goes in and out, disk 1
  // comes back still relabeled and still with 1000 bytes.
  ASSERT_TRUE(table().setMediumLabel('A', "RELABELED"));
  table().reinsertMedium('A', m_tmp / "disk2");
  EXPECT_EQ(volumeInformation("A:\\")->label, "DISK2");
  table().reinsertMedium('A', m_tmp / "disk1");
  EXPECT_EQ(volumeInformation("A:\\")->label, "RELABELED");
  EXPECT_EQ(diskFreeSpaceEx("A:\\")->totalBytes, 1000);
}

// Each medium keeps its own serial number, even when label and capacity match, and gets it back
// when reinserted.
TEST_F(DriveTableTest, SwappedDisksHaveTheirOwnSerialNumbers) {
  testsupport::makeFolders(m_tmp / "disk1");
  testsupport::makeFolders(m_tmp / "disk2");
  table().insertMedium('A', m_tmp / "disk1", "SAME", 1000);
  const uint32_t first = volumeInformation("A:\\")->serialNumber;
  table().insertMedium('A', m_tmp / "disk2", "SAME", 1000);
  EXPECT_NE(volumeInformation("A:\\")->serialNumber, first);
  table().reinsertMedium('A', m_tmp / "disk1");
  EXPECT_EQ(volumeInformation("A:\\")->serialNumber, first);
}

// Free space counts every file below the folder, however deep: 1000 − 300 − 200 = 500.
TEST_F(DriveTableTest, FreeSpaceIsCapacityMinusTheBytesInTheFolder) {
  testsupport::writeFile(m_tmp / "disk/a.bin", std::string(300, 'a'));
  testsupport::writeFile(m_tmp / "disk/sub/deeper/b.bin", std::string(200, 'b'));
  table().insertMedium('A', m_tmp / "disk", "DATA", 1000);
  auto space = diskFreeSpaceEx("A:\\");
  ASSERT_TRUE(space);
  EXPECT_EQ(space->totalBytes, 1000);
  EXPECT_EQ(space->totalFreeBytes, 500);
  EXPECT_EQ(space->freeBytesAvailable, 500);

  testsupport::writeFile(m_tmp / "disk/c.bin", std::string(900, 'c'));
  space = diskFreeSpaceEx("A:\\");
  // After c.bin the files hold 1400 bytes, more than the 1000 of capacity, and the answer stops at
  // 0.
  EXPECT_EQ(space->totalFreeBytes, 0);  // never negative
}

TEST_F(DriveTableTest, RemovedMediumAndMissingFolderAreNotReady) {
  testsupport::makeFolders(m_tmp / "disk");
  table().insertMedium('B', m_tmp / "disk", "X", 1000);
  ASSERT_TRUE(volumeInformation("B:\\"));
  // The drive stays defined, but its volume reports not ready and its label can no longer be set.
  table().removeMedium('B');
  EXPECT_TRUE(table().find('B'));
  EXPECT_FALSE(volumeInformation("B:\\"));
  EXPECT_EQ(lastError(), kErrorNotReady);
  EXPECT_FALSE(table().setMediumLabel('B', "NOPE"));

  // A medium whose folder does not exist reports not ready as well.
  table().insertMedium('B', m_tmp / "not-there", "Y", 1000);
  EXPECT_FALSE(diskFreeSpaceEx("B:\\"));
  EXPECT_EQ(lastError(), kErrorNotReady);
}

TEST_F(DriveTableTest, UnformattedMediumFailsUntilFormatted) {
  testsupport::makeFolders(m_tmp / "disk");
  // An unformatted medium fails with a general failure rather than not ready, until it is marked
  // formatted and can take a label.
  table().insertMedium('A', m_tmp / "disk", "", 1457664, /*unformatted=*/true);
  EXPECT_FALSE(volumeInformation("A:\\"));
  EXPECT_EQ(lastError(), kErrorGenFailure);
  EXPECT_FALSE(diskFreeSpaceEx("A:\\"));
  EXPECT_EQ(lastError(), kErrorGenFailure);
  ASSERT_TRUE(table().setMediumUnformatted('A', false));
  ASSERT_TRUE(table().setMediumLabel('A', "FRESH"));
  EXPECT_EQ(volumeInformation("A:\\")->label, "FRESH");
}

// A folder never inserted before becomes a medium without a label and with capacity −1, yet the
// drive is ready.
TEST_F(DriveTableTest, ReinsertingAnUnknownFolderGivesANewBlankMedium) {
  testsupport::makeFolders(m_tmp / "blank");
  table().mapSimulatedDrive('A');
  table().reinsertMedium('A', m_tmp / "blank");
  const auto a = table().find('A');
  EXPECT_EQ(a->hostRoot, m_tmp / "blank");
  EXPECT_EQ(a->label, "");
  EXPECT_EQ(a->capacity, -1);
  EXPECT_TRUE(volumeInformation("A:\\"));
}

}  // namespace
}  // namespace platform

// ---- Detection from the mount table --------------------------------------------

namespace platform {
namespace {

// Mount-table lines as the kernel writes them; none of the devices exists
// here, so only the file-system type and the mount point decide.
constexpr const char* kMountInfo =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
    "40 28 8:17 / /media/me/STICK rw,nosuid shared:1 - vfat /dev/nosuchdisk1 rw\n"
    "41 28 0:50 / /mnt/share rw - cifs //server/share rw\n"
    "42 28 11:0 / /run/media/me/CD\\040ROM ro - iso9660 /dev/nosuchcd ro\n"
    "43 28 0:51 / /home/me/remote rw - fuse.sshfs me@host:/ rw\n"
    "44 28 0:52 / /srv/nfs rw master:3 - nfs4 host:/export rw\n"
    "45 28 0:53 / /tmp rw - tmpfs tmpfs rw\n"
    "46 28 8:33 / /media/me/OTHER rw - exfat /dev/nosuchdisk2 rw\n"
    "47 28 8:34 / /media/me/STICK rw - vfat /dev/nosuchdisk3 rw\n"
    "broken line\n";

TEST(MountDetection, MediaAndNetworkMountsGetLettersFromDInMountOrder) {
  std::istringstream text(kMountInfo);
  const auto mounts = host::parseMountInfo(text);
  // Eleven lines, of which the broken one is dropped, leave ten mounts.
  ASSERT_EQ(mounts.size(), 10u);
  // The kernel's octal escape \040 in the mount point turns back into a blank.
  EXPECT_EQ(mounts[4].mountPoint, "/run/media/me/CD ROM");  // \040 is a blank
  EXPECT_EQ(mounts[3].source, "//server/share");

  // E: is taken already (say, by the map file).
  const auto drives = host::drivesFromMounts(mounts, (1u << 2) | (1u << 4));
  struct Expected {
    char letter;
    const char* root;
    DriveType type;
  };
  const Expected expected[] = {
      {'D', "/media/me/STICK", DriveType::Removable},
      {'F', "/mnt/share", DriveType::Remote},
      {'G', "/run/media/me/CD ROM", DriveType::CdRom},
      {'H', "/home/me/remote", DriveType::Remote},
      {'I', "/srv/nfs", DriveType::Remote},
      {'J', "/media/me/OTHER", DriveType::Removable},
  };
  ASSERT_EQ(drives.size(), std::size(expected));
  for (size_t i = 0; i < drives.size(); ++i) {
    EXPECT_EQ(drives[i].letter, expected[i].letter) << i;
    EXPECT_EQ(drives[i].hostRoot, expected[i].root) << i;
    EXPECT_EQ(drives[i].type, expected[i].type) << i;
  }
  // Mounted again on the same point: same letter, the newer device.
  EXPECT_EQ(drives[0].device, "/dev/nosuchdisk3");
}

// Thirty media mounts meet only 23 free letters, D to Z; the last seven get none.
TEST(MountDetection, LettersRunOutAtZ) {
  std::string text;
  // Each line is a vfat mount on its own mount point, so every one asks for a letter.
  for (int i = 0; i < 30; ++i) text += "1 1 8:1 / /media/me/S" + std::to_string(i) + " rw - vfat /dev/x rw\n";
  std::istringstream in(text);
  const auto drives = host::drivesFromMounts(host::parseMountInfo(in), 1u << 2);
  ASSERT_EQ(drives.size(), 23u);  // D..Z
  EXPECT_EQ(drives.back().letter, 'Z');
}

}  // namespace
}  // namespace platform
