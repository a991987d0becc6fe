// Drive and volume queries with the original system's answers and error
// codes, on the host root and on simulated media.

#include "platform/Volume.h"

#include <gtest/gtest.h>

#include <thread>

#include "Scratch.h"

namespace platform {
namespace {

using testsupport::TempDir;

// C: the host root; E: a simulated 1.44 MB floppy with 1000 bytes on it;
// F: a network share (a plain folder here); A: a floppy drive without a
// disk; B: a drive with an unformatted disk.
class VolumeTest : public testing::Test {
 protected:
  // Files are written before the drives are mapped. E: is a simulated drive with a medium holding
  // 1000 bytes; A: is simulated with no medium; B: receives an unformatted medium.
  void SetUp() override {
    testsupport::writeFile(m_tmp / "floppy/docs/a.txt", std::string(1000, 'x'));
    testsupport::makeFolders(m_tmp / "share");
    testsupport::makeFolders(m_tmp / "raw");
    auto& table = DriveTable::instance();
    table.mapSimulatedDrive('E');
    table.insertMedium('E', m_tmp / "floppy", "BACKUP", kFloppy);
    table.mapDrive(testsupport::realDrive('F', m_tmp / "share", DriveType::Remote));
    table.mapSimulatedDrive('A');
    table.insertMedium('B', m_tmp / "raw", "", kFloppy, /*unformatted=*/true);
  }
  // The switch is process-wide and outlives the fixture, so it is turned back on even when a test
  // fails midway.
  void TearDown() override { setFreeSpaceExAvailable(true); }

  // 2847 sectors of 512 bytes: 2847 × 512 = 1457664.
  static constexpr int64_t kFloppy = 1457664;
  testsupport::DriveTableGuard m_guard;
  TempDir m_tmp;
};

struct TypeCase {
  const char* root;
  DriveType type;
};

TEST_F(VolumeTest, DriveTypeOfEachRoot) {
  // "C:\", "c:" and "C:/" are all roots; a path below a root, an unmapped letter or text without a
  // drive gives NoRootDir.
  for (const auto& c : {TypeCase{"C:\\", DriveType::Fixed}, TypeCase{"c:", DriveType::Fixed},
                        TypeCase{"C:/", DriveType::Fixed}, TypeCase{"E:\\", DriveType::Removable},
                        TypeCase{"F:\\", DriveType::Remote}, TypeCase{"A:\\", DriveType::Removable},
                        TypeCase{"Q:\\", DriveType::NoRootDir},
                        TypeCase{"C:\\data", DriveType::NoRootDir},
                        TypeCase{"bogus", DriveType::NoRootDir}}) {
    EXPECT_EQ(driveType(c.root), c.type) << c.root;
  }
}

TEST_F(VolumeTest, LogicalDrivesHasABitPerLetter) {
  // Bits for A, B, C, E and F: 1 + 2 + 4 + 16 + 32 = 55. A: and B: count even though neither has a
  // readable disk.
  EXPECT_EQ(logicalDrives(), (1u << 0) | (1u << 1) | (1u << 2) | (1u << 4) | (1u << 5));
}

struct ErrorCase {
  const char* root;
  uint32_t error;
};

TEST_F(VolumeTest, VolumeInformationFailsWithTheOriginalCodes) {
  for (const auto& c : {ErrorCase{"Q:\\", kErrorInvalidDrive}, ErrorCase{"A:\\", kErrorNotReady},
                        ErrorCase{"B:\\", kErrorGenFailure}}) {
    // Reset before each call so that a code left by the previous call cannot pass the check.
    setLastError(kErrorSuccess);
    EXPECT_FALSE(volumeInformation(c.root)) << c.root;
    EXPECT_EQ(lastError(), c.error) << c.root;
    setLastError(kErrorSuccess);
    EXPECT_FALSE(diskFreeSpaceEx(c.root)) << c.root;
    EXPECT_EQ(lastError(), c.error) << c.root;
    setLastError(kErrorSuccess);
    EXPECT_FALSE(diskFreeSpace(c.root)) << c.root;
    EXPECT_EQ(lastError(), c.error) << c.root;
  }
}

TEST_F(VolumeTest, SimulatedMediumReportsItsLabel) {
  const auto info = volumeInformation("E:\\");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->label, "BACKUP");
  EXPECT_EQ(info->fileSystem, "FAT");
  EXPECT_NE(info->serialNumber, 0u);
}

TEST_F(VolumeTest, RealDrivesHaveNoLabelAndAFileSystem) {
  const auto info = volumeInformation("C:\\");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->label, "");
  EXPECT_FALSE(info->fileSystem.empty());
  EXPECT_EQ(lastError(), kErrorSuccess);
  EXPECT_TRUE(volumeInformation("F:\\"));
}

TEST_F(VolumeTest, FreeSpaceOfASimulatedFloppy) {
  const auto ex = diskFreeSpaceEx("E:\\");
  ASSERT_TRUE(ex);
  // Free space is capacity minus the 1000 bytes in docs/a.txt.
  EXPECT_EQ(ex->totalBytes, kFloppy);
  EXPECT_EQ(ex->totalFreeBytes, kFloppy - 1000);
  EXPECT_EQ(ex->freeBytesAvailable, kFloppy - 1000);

  const auto old = diskFreeSpace("E:\\");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->bytesPerSector, 512u);
  EXPECT_EQ(old->sectorsPerCluster, 1u);
  // One sector per cluster: 1457664 / 512 = 2847 clusters.
  EXPECT_EQ(old->totalClusters, 2847u);
  // (1457664 − 1000) / 512 = 2845.04…, rounded down to 2845 whole clusters.
  EXPECT_EQ(old->freeClusters, static_cast<uint32_t>((kFloppy - 1000) / 512));
}

TEST_F(VolumeTest, OlderQueryKeepsCountsIn32Bits) {
  // A 10 TB medium needs more than one sector a cluster.
  const int64_t huge = int64_t{10} * 1000 * 1000 * 1000 * 1000;
  // Inserting into E: again replaces its medium, keeping the same folder.
  DriveTable::instance().insertMedium('E', m_tmp / "floppy", "BIG", huge);
  const auto old = diskFreeSpace("E:\\");
  ASSERT_TRUE(old);
  // 64-bit product, so the cluster size and the counts below cannot overflow 32 bits.
  const uint64_t cluster = uint64_t{old->sectorsPerCluster} * old->bytesPerSector;
  EXPECT_GT(old->sectorsPerCluster, 1u);
  // x & (x − 1) is zero only when x has a single bit set.
  EXPECT_EQ(old->sectorsPerCluster & (old->sectorsPerCluster - 1), 0u);  // a power of two
  // The total must round down to whole clusters: at most huge, but less than one cluster short.
  // With 512-byte sectors, 10^13 / 512 ≈ 1.95 × 10^10 and 10^13 / 2048 ≈ 4.9 × 10^9 both exceed
  // 2^32, so at least 8 sectors per cluster are needed (10^13 / 4096 ≈ 2.4 × 10^9).
  EXPECT_LE(uint64_t{old->totalClusters} * cluster, static_cast<uint64_t>(huge));
  EXPECT_GT(uint64_t{old->totalClusters} * cluster + cluster, static_cast<uint64_t>(huge));
}

TEST_F(VolumeTest, HostRootFreeSpaceAgreesBetweenTheQueries) {
  const auto ex = diskFreeSpaceEx("C:\\");
  const auto old = diskFreeSpace("C:\\");
  ASSERT_TRUE(ex);
  ASSERT_TRUE(old);
  EXPECT_GT(ex->totalBytes, 0);
  // Space available to the caller cannot exceed total free space, which cannot exceed capacity.
  EXPECT_LE(ex->freeBytesAvailable, ex->totalFreeBytes);
  EXPECT_LE(ex->totalFreeBytes, ex->totalBytes);
  const int64_t cluster = int64_t{old->sectorsPerCluster} * old->bytesPerSector;
  EXPECT_LE(int64_t{old->totalClusters} * cluster, ex->totalBytes);
  // Same rounding rule as the 10 TB case, checked against the host's real size.
  EXPECT_GT(int64_t{old->totalClusters} * cluster + cluster, ex->totalBytes);
}

TEST_F(VolumeTest, NewerQueryCanBeSwitchedOffForTheFallback) {
  // With the newer query switched off, the older query must still answer for the same drive.
  setFreeSpaceExAvailable(false);
  EXPECT_FALSE(freeSpaceExAvailable());
  EXPECT_FALSE(diskFreeSpaceEx("E:\\"));
  // The failure must carry the not-implemented code, not a drive error.
  EXPECT_EQ(lastError(), kErrorCallNotImplemented);
  EXPECT_TRUE(diskFreeSpace("E:\\"));
  setFreeSpaceExAvailable(true);
  EXPECT_TRUE(diskFreeSpaceEx("E:\\"));
}

TEST_F(VolumeTest, EmptyRootIsTheCurrentDrive) {
  // Being inside E:'s medium folder makes E: the current drive, so an empty root means E:\.
  testsupport::CwdGuard cwd(m_tmp / "floppy/docs");
  EXPECT_EQ(driveType(""), DriveType::Removable);
  EXPECT_EQ(volumeInformation("")->label, "BACKUP");
}

// A new thread starts at success, and its own setLastError does not reach the main thread's code.
TEST(LastError, BelongsToTheThread) {
  setLastError(kErrorDiskFull);
  std::thread other([] {
    EXPECT_EQ(lastError(), kErrorSuccess);
    setLastError(kErrorAccessDenied);
  });
  other.join();
  EXPECT_EQ(lastError(), kErrorDiskFull);
}

TEST(ErrorMode, SetReturnsThePreviousMode) {
  // Setting the mode back to the returned value leaves later tests with the mode they started
  // with.
  const uint32_t original = setErrorMode(kSemFailCriticalErrors);
  EXPECT_EQ(setErrorMode(original), kSemFailCriticalErrors);
}

}  // namespace
}  // namespace platform
