// Drive readiness, free space and eject on simulated removable drives; the
// real-device eject where the machine has a removable medium.
#include <gtest/gtest.h>

#include "Scratch.h"
#include "platform/DriveTable.h"
#include "platform/qt/MediaEject.h"
#include "platform/Volume.h"
#include "util/DiskEject.h"
#include "util/DiskSpaceQuery.h"

namespace util {
namespace {

using platform::DriveTable;
using testsupport::TempDir;
using testsupport::writeFile;

constexpr int64_t kFloppy = 1457664;

// E: a floppy with one 1000-byte file, F: an empty floppy, G: a drive
// without medium, H: an unformatted medium.
class SimulatedDrives : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& table = DriveTable::instance();
    writeFile(m_dir / "full/data.bin", std::string(1000, 'x'));
    testsupport::makeFolders(m_dir / "empty");
    testsupport::makeFolders(m_dir / "raw");
    for (char letter : {'E', 'F', 'G', 'H'}) table.mapSimulatedDrive(letter);
    table.insertMedium('E', m_dir / "full", "FULL", kFloppy);
    table.insertMedium('F', m_dir / "empty", "EMPTY", kFloppy);
    table.insertMedium('H', m_dir / "raw", "", kFloppy, true);
  }
  testsupport::DriveTableGuard m_guard;
  TempDir m_dir;
};

TEST_F(SimulatedDrives, DriveReadinessTellsMediaApart) {
  struct {
    char letter;
    int expected;
  } cases[] = {{'E', 3}, {'F', 2}, {'G', 0}, {'Q', 0}, {'H', 1}, {'C', 3}};
  for (const auto& c : cases) EXPECT_EQ(DriveReadiness(c.letter), c.expected) << c.letter;
  // The error mode the caller had is back.
  const uint32_t before = platform::setErrorMode(0);
  DriveReadiness('G');
  EXPECT_EQ(platform::setErrorMode(before), 0u);
}

TEST_F(SimulatedDrives, FreeBytesFromEitherQuery) {
  EXPECT_EQ(FreeBytesOnDrive(5), kFloppy - 1000);  // E:
  EXPECT_EQ(FreeBytesOnDrive(6), kFloppy);         // F:
  EXPECT_EQ(FreeBytesOnDrive(7), -1);              // G: no medium
  EXPECT_EQ(FreeBytesOnDrive(17), -1);             // Q: not defined
  EXPECT_EQ(FreeBytesOnDrive(27), -1);
  EXPECT_GT(FreeBytesOnDrive(0), 0);               // the current drive, C:

  platform::setFreeSpaceExAvailable(false);
  const int64_t classic = FreeBytesOnDrive(5);
  const int64_t missing = FreeBytesOnDrive(7);
  platform::setFreeSpaceExAvailable(true);
  // Cluster arithmetic rounds down to whole clusters, never up.
  EXPECT_LE(classic, kFloppy - 1000);
  EXPECT_GT(classic, kFloppy - 1000 - 64 * 1024);
  EXPECT_EQ(missing, -1);
}

TEST_F(SimulatedDrives, EjectTakesTheMediumOut) {
  TDiskEject eject;
  eject.SetDrive('e');
  EXPECT_EQ(eject.Drive(), 'E');
  EXPECT_FALSE(eject.Ejected());
  eject.SetEjected(true);
  EXPECT_TRUE(eject.Ejected());
  EXPECT_EQ(DriveReadiness('E'), 0);
  // The letter stays; the medium can go back in.
  ASSERT_TRUE(DriveTable::instance().find('E'));
  DriveTable::instance().reinsertMedium('E', m_dir / "full");
  EXPECT_FALSE(eject.Ejected());
  EXPECT_TRUE(eject.Eject());
  EXPECT_TRUE(eject.Ejected());
}

TEST_F(SimulatedDrives, EjectingAnEmptyDriveRaises) {
  TDiskEject eject;
  eject.SetDrive('G');
  EXPECT_TRUE(eject.Ejected());
  try {
    eject.SetEjected(true);
    FAIL() << "no exception";
  } catch (const EDiskEject& e) {
    EXPECT_STREQ(e.what(), "No disk in drive!");
  }
  eject.SetEjected(false);  // does nothing
  EXPECT_FALSE(eject.Eject());
}

TEST_F(SimulatedDrives, FixedAndUnknownDrivesAreNotEjected) {
  TDiskEject eject;
  eject.SetDrive('C');
  EXPECT_FALSE(eject.Eject());
  EXPECT_NE(eject.LastError().find("no removable"), std::string::npos) << eject.LastError();
  EXPECT_EQ(DriveReadiness('C'), 3);
  eject.SetDrive('Q');
  EXPECT_FALSE(eject.Eject());
  eject.SetDrive('1');
  EXPECT_THROW(eject.Eject(), EDiskEject);
}

// Only a drive the system detected (not simulated) with a block device can
// go through UDisks2. Ejecting it would take a real medium away, so the test
// runs only when asked to with VMK_EJECT_REAL_DRIVE=<letter>.
TEST(RealMedia, EjectThroughUDisks2) {
  auto& table = DriveTable::instance();
  table.reload();
  std::optional<platform::Drive> real;
  for (const auto& d : table.drives())
    if (!d.simulated && !d.device.empty() &&
        (d.type == platform::DriveType::Removable || d.type == platform::DriveType::CdRom))
      real = d;
  if (!real) GTEST_SKIP() << "this machine has no mounted removable medium";
  if (!platform::udisksAvailable())
    GTEST_SKIP() << "UDisks2 does not answer on the system bus";
  const char* chosen = std::getenv("VMK_EJECT_REAL_DRIVE");
  if (!chosen || std::toupper(static_cast<unsigned char>(*chosen)) != real->letter)
    GTEST_SKIP() << "removable medium " << real->letter
                 << ": found; set VMK_EJECT_REAL_DRIVE=" << real->letter << " to eject it";
  TDiskEject eject;
  eject.SetDrive(real->letter);
  EXPECT_TRUE(eject.Eject()) << eject.LastError();
  EXPECT_EQ(DriveReadiness(real->letter), 0);
}

}  // namespace
}  // namespace util
