// Files by Windows-form name: buffered reads that stay exact, share modes,
// case-insensitive names, full simulated media and MS-DOS date-times.

#include "platform/File.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "Scratch.h"
#include "platform/Volume.h"
#include "platform/WinPath.h"

namespace platform {
namespace {

using testsupport::TempDir;

// Each byte depends on its offset, so a read from the wrong place shows up; bytes 256 apart still
// differ because i/251 grows by at least one between them (byte 1 is 7, byte 257 is (1799 + 1) %
// 256 = 8).
std::string pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
  return bytes;
}

class FileTest : public testing::Test {
 protected:
  // The temporary folder is the root of W:, so names stay short.
  void SetUp() override {
    // W: is mapped afresh for each test; m_guard is declared before m_tmp, so it is destroyed
    // after it.
    DriveTable::instance().mapDrive(testsupport::realDrive('W', m_tmp.path()));
  }
  testsupport::DriveTableGuard m_guard;
  TempDir m_tmp;
};

// ---- Buffered reads ------------------------------------------------------------

constexpr size_t kBig = 200 * 1024 + 17;  // three buffers and a bit

// One row of the table walked by BufferedReadsAndSeeksStayExact; amount is a byte count for Read
// and an offset for the seeks.
struct Step {
  const char* what;
  enum Kind { Read, SeekBegin, SeekCurrent, SeekEnd } kind;
  int64_t amount;
  int64_t expectedPosition;  // after the step
};

TEST_F(FileTest, BufferedReadsAndSeeksStayExact) {
  const std::string content = pattern(kBig);
  testsupport::writeFile(m_tmp / "big.bin", content);
  File file = File::open("W:\\big.bin", OpenMode::Read, ShareMode::DenyNone, /*buffered=*/true);
  ASSERT_TRUE(file.isOpen());
  EXPECT_EQ(file.size(), static_cast<int64_t>(kBig));
  const int64_t size = static_cast<int64_t>(kBig);
  // The rows run in order and each starts from the position the one before left; rows with an
  // empty label continue the row above.
  const Step steps[] = {
      {"small read at the start", Step::Read, 10, 10},
      {"another small read from the buffer", Step::Read, 100, 110},
      {"seek back inside the buffer", Step::SeekBegin, 3, 3},
      {"read across the buffer's end", Step::SeekBegin, 65530, 65530},
      {"", Step::Read, 20, 65550},
      {"relative seek backwards", Step::SeekCurrent, -40, 65510},
      {"", Step::Read, 40, 65550},
      {"a read larger than the buffer", Step::Read, 100000, 165550},
      {"seek from the end", Step::SeekEnd, -10, size - 10},
      {"read stops at the end", Step::Read, 50, size},
      {"read at the end gives nothing", Step::Read, 10, size},
      {"seek past the end is allowed", Step::SeekEnd, 5, size + 5},
      {"", Step::Read, 10, size + 5},
      {"back to the start", Step::SeekBegin, 0, 0},
      {"", Step::Read, 1, 1},
  };
  std::vector<char> buffer(200000);
  // SCOPED_TRACE puts the row's label on every failure inside the step.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    // The position is taken before the step so the expected count and bytes can be worked out from
    // it.
    const int64_t before = file.position();
    switch (step.kind) {
      case Step::Read: {
        const int64_t n = file.read(buffer.data(), static_cast<size_t>(step.amount));
        // The count is whatever is left, never below zero: at size - 10 a read of 50 gives 10, and
        // at size + 5 the remainder is -5, so the count is 0.
        const int64_t expected = std::max<int64_t>(0, std::min(step.amount, size - before));
        ASSERT_EQ(n, expected);
        // Past the end nothing may come back, so the comparison is with an empty string rather
        // than a substr that would throw.
        EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(n)),
                  before < size ? content.substr(static_cast<size_t>(before), static_cast<size_t>(n))
                                : "");
        break;
      }
      case Step::SeekBegin: EXPECT_EQ(file.seek(step.amount), step.expectedPosition); break;
      case Step::SeekCurrent:
        EXPECT_EQ(file.seek(step.amount, SeekFrom::Current), step.expectedPosition);
        break;
      case Step::SeekEnd: EXPECT_EQ(file.seek(step.amount, SeekFrom::End), step.expectedPosition); break;
    }
    // Checked after every kind of step, so reads at or past the end must also leave the position
    // where it was.
    EXPECT_EQ(file.position(), step.expectedPosition);
  }
}

// A buffered and a plain handle on the same file get the same random seeks and reads, and every
// result and position must match.
TEST_F(FileTest, BufferedAndPlainReadsAgreeOnRandomWork) {
  const std::string content = pattern(kBig);
  testsupport::writeFile(m_tmp / "big.bin", content);
  File buffered = File::open("W:\\big.bin", OpenMode::Read, ShareMode::DenyNone, true);
  File plain = File::open("W:\\big.bin", OpenMode::Read);
  ASSERT_TRUE(buffered.isOpen() && plain.isOpen());
  // A fixed seed makes any failing step number repeatable.
  std::mt19937 random(1234);
  std::vector<char> a(150000), b(150000);
  for (int i = 0; i < 2000; ++i) {
    const int what = static_cast<int>(random() % 4);
    if (what == 0) {
      // Targets go up to kBig + 9, so some seeks land past the end.
      const auto to = static_cast<int64_t>(random() % (kBig + 10));
      ASSERT_EQ(buffered.seek(to), plain.seek(to));
    } else if (what == 1) {
      // Relative moves lie in [-1000, 999]; near the start they go below zero, where both handles
      // must fail alike.
      const int64_t by = static_cast<int64_t>(random() % 2000) - 1000;
      ASSERT_EQ(buffered.seek(by, SeekFrom::Current), plain.seek(by, SeekFrom::Current));
    } else {
      // One read in eight is up to 149999 bytes, larger than a buffer; the rest are under 300 and
      // mostly served from the buffer.
      const size_t count = (random() % 8 == 0) ? random() % 150000 : random() % 300;
      const int64_t n = buffered.read(a.data(), count);
      ASSERT_EQ(n, plain.read(b.data(), count)) << "step " << i;
      // Only the n bytes both reads returned are compared.
      ASSERT_EQ(0, std::memcmp(a.data(), b.data(), static_cast<size_t>(n))) << "step " << i;
    }
    ASSERT_EQ(buffered.position(), plain.position()) << "step " << i;
  }
}

TEST_F(FileTest, WriteAfterABufferedReadLandsAtTheLogicalPosition) {
  testsupport::writeFile(m_tmp / "f.bin", "0123456789abcdef");
  {
    // Buffered read-write: reading 2 bytes may fill the buffer from further on, yet the write must
    // go to offset 2.
    File file = File::open("W:\\f.bin", OpenMode::ReadWrite, ShareMode::DenyNone, true);
    char two[2];
    ASSERT_EQ(file.read(two, 2), 2);
    // "XY" replaces bytes 2 and 3, so the next read starts at 4.
    EXPECT_EQ(file.write("XY", 2), 2);
    EXPECT_EQ(file.position(), 4);
    char rest[3];
    ASSERT_EQ(file.read(rest, 3), 3);
    EXPECT_EQ(std::string(rest, 3), "456");
    // Cuts "0123456789abcdef" to 10 bytes, giving "01XY456789" once the handle is closed.
    ASSERT_TRUE(file.truncate(10));
    EXPECT_EQ(file.size(), 10);
    EXPECT_TRUE(file.flush());
  }
  EXPECT_EQ(testsupport::readFile(m_tmp / "f.bin"), "01XY456789");
}

TEST_F(FileTest, SeekBeforeTheStartFails) {
  testsupport::writeFile(m_tmp / "f.bin", "abc");
  // A three-byte file, so -4 from the end is offset -1, as invalid as seeking to -1 directly.
  File file = File::open("W:\\f.bin");
  EXPECT_EQ(file.seek(-1), -1);
  EXPECT_EQ(lastError(), kErrorNegativeSeek);
  EXPECT_EQ(file.seek(-4, SeekFrom::End), -1);
  // A failed seek leaves the position at 0.
  EXPECT_EQ(file.position(), 0);
}

TEST_F(FileTest, ReadFullyReadsToTheEnd) {
  testsupport::writeFile(m_tmp / "f.bin", "abcdef");
  File file = File::open("W:\\f.bin", OpenMode::Read, ShareMode::DenyNone, true);
  char buffer[10];
  // readFully returns a count and stops short only at the end: after 4 of 6 bytes, asking for 10
  // yields the last 2.
  EXPECT_EQ(file.readFully(buffer, 4), 4u);
  EXPECT_EQ(file.readFully(buffer, 10), 2u);
  EXPECT_EQ(std::string(buffer, 2), "ef");
}

// Moving a File transfers its descriptor; the moved-from object is closed.
TEST_F(FileTest, MovedFileKeepsItsDescriptor) {
  testsupport::writeFile(m_tmp / "f.bin", "abc");
  File a = File::open("W:\\f.bin");
  const int fd = a.descriptor();
  File b = std::move(a);
  EXPECT_FALSE(a.isOpen());
  EXPECT_EQ(b.descriptor(), fd);
  b.close();
  EXPECT_FALSE(b.isOpen());
  // A closed File answers a read with -1 and sets kErrorInvalidHandle.
  EXPECT_EQ(b.read(nullptr, 0), -1);
  EXPECT_EQ(lastError(), kErrorInvalidHandle);
}

// ---- Opening and the error codes ----------------------------------------------

struct OpenCase {
  const char* name;
  const char* path;
  uint32_t error;
};

// Each failing open must leave the listed Windows error code in lastError().
TEST_F(FileTest, OpenFailuresGiveTheOriginalCodes) {
  testsupport::writeFile(m_tmp / "there.txt", "x");
  testsupport::makeFolders(m_tmp / "folder");
  // A simulated drive with no medium inserted, so opening on A: reports kErrorNotReady.
  DriveTable::instance().mapSimulatedDrive('A');
  for (const auto& c : {OpenCase{"missing file", "W:\\nothing.txt", kErrorFileNotFound},
                        OpenCase{"missing folder", "W:\\nowhere\\x.txt", kErrorPathNotFound},
                        OpenCase{"a folder", "W:\\folder", kErrorAccessDenied},
                        OpenCase{"unknown drive", "Q:\\x.txt", kErrorInvalidDrive},
                        OpenCase{"no disk in the drive", "A:\\x.txt", kErrorNotReady}}) {
    // Clearing the code first keeps a code left over from an earlier case from passing the check.
    setLastError(kErrorSuccess);
    EXPECT_FALSE(File::open(c.path).isOpen()) << c.name;
    EXPECT_EQ(lastError(), c.error) << c.name;
  }
  // The existing there.txt is found under a differently cased name, and success resets the error
  // to kErrorSuccess.
  EXPECT_TRUE(File::open("W:\\THERE.TXT").isOpen());
  EXPECT_EQ(lastError(), kErrorSuccess);
}

TEST_F(FileTest, CreateReusesANameThatDiffersOnlyInCase) {
  testsupport::writeFile(m_tmp / "x.exe", "old contents");
  {
    // Creating X.EXE truncates the existing x.exe instead of adding a second host file.
    File file = File::create("W:\\X.EXE");
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.write("new", 3), 3);
  }
  EXPECT_EQ(testsupport::readFile(m_tmp / "x.exe"), "new");
  EXPECT_FALSE(testsupport::hostExists(m_tmp / "X.EXE"));

  // With no match, the new host file keeps the case it was given.
  File fresh = File::create("W:\\Fresh.TXT");
  ASSERT_TRUE(fresh.isOpen());
  EXPECT_TRUE(testsupport::hostExists(m_tmp / "Fresh.TXT"));
}

// ---- Share modes ---------------------------------------------------------------

// A child process that opens the file (and optionally locks it) and keeps
// it until released.
class Holder {
 public:
  // Blocks until the child reports whether it opened the file, so the file is held before the test
  // continues.
  Holder(const std::string& hostPath, bool lock) {
    int ready[2], release[2];
    // Without both pipes the handshake cannot work, so the test process stops.
    if (::pipe(ready) != 0 || ::pipe(release) != 0) std::abort();
    m_pid = ::fork();
    if (m_pid == 0) {
      // Only async-signal-safe calls from here on.
      ::close(ready[0]);
      ::close(release[1]);
      // The child opens the file outside the platform layer, as an unrelated process would.
      const int fd = ::open(hostPath.c_str(), O_RDWR);
      if (fd >= 0 && lock) {
        // Zero start and length with SEEK_SET cover the whole file; F_SETLK does not wait and its
        // result is ignored.
        struct flock region {};
        region.l_type = F_WRLCK;
        region.l_whence = SEEK_SET;
        ::fcntl(fd, F_SETLK, &region);
      }
      // 'y' reports a successful open; the lock result is not reported.
      const char byte = fd >= 0 ? 'y' : 'n';
      (void)!::write(ready[1], &byte, 1);
      char wait;
      (void)!::read(release[0], &wait, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    m_release = release[1];
    // If the child dies before writing, read hits end of file and the byte stays 'n', so ok() is
    // false.
    char byte = 'n';
    (void)!::read(ready[0], &byte, 1);
    ::close(ready[0]);
    m_ok = byte == 'y';
  }
  ~Holder() { release(); }
  bool ok() const { return m_ok; }
  // Closing the write end makes the child's read return end of file, so it exits; waitpid then
  // reaps it before the file is touched again.
  void release() {
    // m_pid is -1 once released, so the destructor after an explicit release() does nothing.
    if (m_pid <= 0) return;
    ::close(m_release);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  int m_release = -1;
  bool m_ok = false;
};

TEST_F(FileTest, ExclusiveOpenFailsWhileAnotherProcessHasTheFileOpen) {
  testsupport::writeFile(m_tmp / "busy.zip", "data");
  Holder holder(m_tmp / "busy.zip", /*lock=*/false);
  ASSERT_TRUE(holder.ok());
  // Only an exclusive open notices the other process holding the file.
  EXPECT_FALSE(File::open("W:\\busy.zip", OpenMode::Read, ShareMode::Exclusive).isOpen());
  EXPECT_EQ(lastError(), kErrorSharingViolation);
  // Deny-write and deny-none opens are advisory and succeed.
  EXPECT_TRUE(File::open("W:\\busy.zip", OpenMode::Read, ShareMode::DenyWrite).isOpen());
  EXPECT_TRUE(File::open("W:\\BUSY.ZIP", OpenMode::ReadWrite, ShareMode::DenyNone).isOpen());
  // Once the child has exited, nothing else holds the file and the exclusive open succeeds.
  holder.release();
  EXPECT_TRUE(File::open("W:\\busy.zip", OpenMode::Read, ShareMode::Exclusive).isOpen());
}

TEST_F(FileTest, ExclusiveOpenFailsWhileAnotherProcessLocksTheFile) {
  testsupport::writeFile(m_tmp / "locked.zip", "data");
  Holder holder(m_tmp / "locked.zip", /*lock=*/true);
  ASSERT_TRUE(holder.ok());
  // The lock is enough to make the exclusive open fail, with the same sharing-violation code.
  EXPECT_FALSE(File::open("W:\\locked.zip", OpenMode::ReadWrite, ShareMode::Exclusive).isOpen());
  EXPECT_EQ(lastError(), kErrorSharingViolation);
}

// The census answers as an exclusive open would, for files held open and
// files locked by another process, as of the moment it was taken. (One
// holder at a time: a second would inherit the first one's release pipe.)
TEST_F(FileTest, FileInUseAgreesWithTheExclusiveOpen) {
  // The same checks run once with the file only held open and once with it also locked.
  for (const bool lock : {false, true}) {
    SCOPED_TRACE(lock ? "locked" : "open");
    testsupport::writeFile(m_tmp / "busy.zip", "data");
    testsupport::writeFile(m_tmp / "free.zip", "data");
    Holder holder(m_tmp / "busy.zip", lock);
    ASSERT_TRUE(holder.ok());
    // The census is taken while the child holds busy.zip, and the later fileInUse calls all read
    // this snapshot.
    const OpenFileCensus census = OpenFileCensus::take();
    for (const char* name : {"W:\\busy.zip", "W:\\free.zip", "W:\\gone.zip"}) {
      SCOPED_TRACE(name);
      // In turn: an open made first would count as a use of its own.
      const bool inUse = fileInUse(name, census);
      // gone.zip does not exist, so its exclusive open fails; the equality then requires fileInUse
      // to answer true for it as well.
      EXPECT_EQ(inUse, !File::open(name, OpenMode::Read, ShareMode::Exclusive).isOpen());
    }
    EXPECT_TRUE(fileInUse("W:\\busy.zip", census));
    EXPECT_FALSE(fileInUse("W:\\free.zip", census));
    holder.release();
    // A census taken after release no longer sees busy.zip in use.
    EXPECT_FALSE(fileInUse("W:\\busy.zip", OpenFileCensus::take()));
  }
}

// Exclusive opens also exclude each other within one process, until the first is closed.
TEST_F(FileTest, SecondExclusiveOpenFailsWhileTheFirstIsOpen) {
  testsupport::writeFile(m_tmp / "mine.zip", "data");
  File first = File::open("W:\\mine.zip", OpenMode::Read, ShareMode::Exclusive);
  ASSERT_TRUE(first.isOpen());
  EXPECT_FALSE(File::open("W:\\mine.zip", OpenMode::Read, ShareMode::Exclusive).isOpen());
  EXPECT_EQ(lastError(), kErrorSharingViolation);
  first.close();
  EXPECT_TRUE(File::open("W:\\mine.zip", OpenMode::Read, ShareMode::Exclusive).isOpen());
}

// ---- Simulated media fill up ---------------------------------------------------

TEST_F(FileTest, WritingPastTheCapacityOfASimulatedDiskWritesShort) {
  // The medium's folder already holds 40 bytes, so a capacity of 100 leaves 60 free.
  testsupport::writeFile(m_tmp / "disk/old.bin", std::string(40, 'o'));
  DriveTable::instance().insertMedium('A', m_tmp / "disk", "SMALL", 100);
  File file = File::create("A:\\new.bin");
  ASSERT_TRUE(file.isOpen());
  EXPECT_EQ(file.write(std::string(50, 'a').data(), 50), 50);
  EXPECT_EQ(lastError(), kErrorSuccess);
  // Only 10 of the 60 free bytes remain, so the write is short and reports kErrorDiskFull.
  EXPECT_EQ(file.write(std::string(50, 'b').data(), 50), 10);
  EXPECT_EQ(lastError(), kErrorDiskFull);
  // With no room left, a write of one byte writes nothing.
  EXPECT_EQ(file.write("c", 1), 0);
  EXPECT_EQ(lastError(), kErrorDiskFull);
  // Overwriting what is there takes no new room.
  EXPECT_EQ(file.seek(0), 0);
  // Bytes 0 to 49 already exist, so only 10 of these 60 need new room, exactly what was left.
  EXPECT_EQ(file.write(std::string(60, 'z').data(), 60), 60);
  EXPECT_EQ(file.size(), 60);
  // 40 old bytes plus 60 new fill the 100-byte medium.
  EXPECT_EQ(diskFreeSpaceEx("A:\\")->totalFreeBytes, 0);
}

// ---- Copying a stretch of one file into another --------------------------------

// The in-kernel copy and the buffered one (what a file system without the
// former gets) must give the same bytes and honour a medium's capacity.
struct CopyWay {
  const char* name;
  int kernelCopyError;  // what the in-kernel copy fails with; 0: it works
};

TEST_F(FileTest, CopyFromCopiesAStretchEitherWayAndFillsASimulatedDiskLikeWrite) {
  // 3 MiB plus 123 bytes, so the buffered copy needs several passes.
  const std::string content = pattern((3u << 20) + 123);  // more than one buffer
  testsupport::writeFile(m_tmp / "source.bin", content);
  for (const CopyWay& way : {CopyWay{"in the kernel", 0}, CopyWay{"across file systems", EXDEV},
                             CopyWay{"kernel without the call", ENOSYS},
                             CopyWay{"file system refuses", EINVAL}}) {
    SCOPED_TRACE(way.name);
    // The hook fails only the in-kernel copy step, with the listed errno, so each failing case
    // must fall back to the buffered copy; 0 lets it run.
    setFileFaultHook([&way](FileStep step, const std::string&) {
      return step == FileStep::KernelCopy ? way.kernelCopyError : 0;
    });
    File source = File::open("W:\\source.bin", OpenMode::Read, ShareMode::DenyNone, true);
    ASSERT_TRUE(source.isOpen());
    char first[3];
    ASSERT_EQ(source.read(first, 3), 3);  // the source's own position stays where it is

    File target = File::create("W:\\target.bin");
    ASSERT_EQ(target.write("head", 4), 4);
    // Starting at true shows that copyFrom itself clears the flag when the source has enough
    // bytes.
    bool readFailed = true;
    EXPECT_EQ(target.copyFrom(source, 5, content.size() - 5, readFailed),
              static_cast<int64_t>(content.size() - 5));
    EXPECT_FALSE(readFailed);
    // "head" plus size - 5 copied bytes puts the target at size - 1.
    EXPECT_EQ(target.position(), static_cast<int64_t>(content.size() - 1));
    // Past the end of the source: what is there is copied and the end is said.
    EXPECT_EQ(target.copyFrom(source, content.size() - 2, 10, readFailed), 2);
    EXPECT_TRUE(readFailed);
    EXPECT_EQ(source.position(), 3);
    target.close();
    const std::string copied = testsupport::readFile(m_tmp / "target.bin");
    // 4 + (size - 5) + 2 bytes, which is size + 1.
    EXPECT_EQ(copied.size(), content.size() + 1);
    EXPECT_TRUE(copied == "head" + content.substr(5) + content.substr(content.size() - 2));

    // A medium with 100 bytes free takes 100 bytes and says it is full.
    testsupport::makeFolders(m_tmp / "disk");
    DriveTable::instance().insertMedium('A', m_tmp / "disk", "SMALL", 100);
    File small = File::create("A:\\copy.bin");
    ASSERT_TRUE(small.isOpen());
    // The empty medium takes exactly 100 of the 1000 bytes; the source had them all, so readFailed
    // is false and the shortfall is reported as kErrorDiskFull.
    EXPECT_EQ(small.copyFrom(source, 0, 1000, readFailed), 100);
    EXPECT_FALSE(readFailed);
    EXPECT_EQ(lastError(), kErrorDiskFull);
    EXPECT_EQ(small.copyFrom(source, 100, 1, readFailed), 0);
    EXPECT_EQ(lastError(), kErrorDiskFull);
    small.close();
    EXPECT_TRUE(testsupport::readFile(m_tmp / "disk/copy.bin") == content.substr(0, 100));
    // Removing the drive and its folder lets the next way start from an empty 100-byte medium.
    DriveTable::instance().unmapDrive('A');
    std::filesystem::remove_all(m_tmp / "disk");
  }
  // Clears the hook so later tests copy without injected failures.
  setFileFaultHook({});
}

// ---- File-level functions ------------------------------------------------------

TEST_F(FileTest, ExistenceSizeDeleteAndFolders) {
  // The host names are mixed case; the lookups below use other cases.
  testsupport::writeFile(m_tmp / "Dir/File.txt", "12345");
  EXPECT_TRUE(fileExists("W:\\dir\\file.TXT"));
  // fileExists is false for a folder, and directoryExists is false for a file.
  EXPECT_FALSE(fileExists("W:\\dir"));
  EXPECT_TRUE(directoryExists("W:\\DIR"));
  // The drive root counts as a folder.
  EXPECT_TRUE(directoryExists("W:\\"));
  EXPECT_FALSE(directoryExists("W:\\dir\\file.txt"));
  EXPECT_EQ(fileSize("W:\\dir\\file.txt"), 5);
  // A missing file has size -1.
  EXPECT_EQ(fileSize("W:\\dir\\none.txt"), -1);

  EXPECT_TRUE(createDirectory("W:\\dir\\Sub"));
  EXPECT_TRUE(testsupport::hostExists(m_tmp / "Dir/Sub"));
  // "sub" matches the folder just made as "Sub", so nothing is created.
  EXPECT_FALSE(createDirectory("W:\\DIR\\sub"));
  EXPECT_EQ(lastError(), kErrorAlreadyExists);

  // deleteFile refuses a folder.
  EXPECT_FALSE(deleteFile("W:\\dir\\sub"));  // a folder
  EXPECT_TRUE(deleteFile("W:\\DIR\\FILE.TXT"));
  EXPECT_FALSE(testsupport::hostExists(m_tmp / "Dir/File.txt"));
  // The second delete finds nothing and reports kErrorFileNotFound.
  EXPECT_FALSE(deleteFile("W:\\dir\\file.txt"));
  EXPECT_EQ(lastError(), kErrorFileNotFound);
}

TEST_F(FileTest, RenameChangesCaseAndRefusesToOverwrite) {
  testsupport::writeFile(m_tmp / "a.txt", "a");
  testsupport::writeFile(m_tmp / "b.txt", "b");
  // B.TXT matches the existing b.txt regardless of case, so the rename is refused.
  EXPECT_FALSE(renameFile("W:\\a.txt", "W:\\B.TXT"));
  EXPECT_EQ(lastError(), kErrorAlreadyExists);
  // A rename to the same name in another case is allowed and changes the host name's case.
  EXPECT_TRUE(renameFile("W:\\a.txt", "W:\\A.TXT"));
  EXPECT_TRUE(testsupport::hostExists(m_tmp / "A.TXT"));
  EXPECT_FALSE(testsupport::hostExists(m_tmp / "a.txt"));
  testsupport::makeFolders(m_tmp / "Sub");
  // "a.txt" now resolves to A.TXT and "sub" to Sub.
  EXPECT_TRUE(renameFile("W:\\a.txt", "W:\\sub\\c.txt"));
  EXPECT_EQ(testsupport::readFile(m_tmp / "Sub/c.txt"), "a");
  EXPECT_FALSE(renameFile("W:\\gone.txt", "W:\\d.txt"));
  EXPECT_EQ(lastError(), kErrorFileNotFound);
}

TEST_F(FileTest, ModificationTimeIsSetAndRead) {
  testsupport::writeFile(m_tmp / "t.txt", "t");
  const std::time_t when = 1700000000;
  ASSERT_TRUE(setFileModificationTime("W:\\T.TXT", when));
  EXPECT_EQ(fileModificationTime("W:\\t.txt"), when);
  // A missing file gives an empty result rather than a time.
  EXPECT_FALSE(fileModificationTime("W:\\none.txt"));
}

// ---- MS-DOS date and time ------------------------------------------------------

class DosDateTime : public testing::Test {
 protected:
  // Every test starts in UTC, so local times equal the values built by utc().
  void SetUp() override { setZone("UTC"); }
  void TearDown() override { tzset(); }
  void setZone(const char* zone) {
    // emplace replaces any earlier guard, so the zone set last is the one in force.
    m_zone.emplace("TZ", zone);
    ::tzset();
  }
  std::optional<testsupport::EnvGuard> m_zone;
};

// timegm builds the moment in UTC, whatever TZ is set to.
std::time_t utc(int year, int month, int day, int hour, int minute, int second) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return ::timegm(&t);
}

struct DosCase {
  const char* name;
  std::time_t when;
  uint32_t dos;
  // What dosToDateTime(dos) gives, which differs from when where precision or range is lost.
  std::time_t back;  // dosToDateTime(dos)
};

// Each case goes to the MS-DOS form and back; 13:45:59 becomes 13:45:58, and 1970 moves to the
// earliest moment, 1 January 1980.
TEST_F(DosDateTime, ConvertsBothWays) {
  const DosCase cases[] = {
      {"first representable moment", utc(1980, 1, 1, 0, 0, 0), 0x00210000, utc(1980, 1, 1, 0, 0, 0)},
      {"leap day afternoon", utc(2024, 2, 29, 13, 45, 58), 0x585D6DBD, utc(2024, 2, 29, 13, 45, 58)},
      {"odd seconds round down", utc(2024, 2, 29, 13, 45, 59), 0x585D6DBD, utc(2024, 2, 29, 13, 45, 58)},
      {"last representable moment", utc(2107, 12, 31, 23, 59, 58), 0xFF9FBF7D,
       utc(2107, 12, 31, 23, 59, 58)},
      {"before 1980 clamps to 1980", utc(1970, 6, 1, 12, 0, 0), 0x00210000, utc(1980, 1, 1, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dateTimeToDos(c.when), c.dos) << c.name;
    EXPECT_EQ(dosToDateTime(c.dos), c.back) << c.name;
  }
}

TEST_F(DosDateTime, ZeroFieldsReadAsTheFirstDayOfTheMonth) {
  // Month 0 and day 0 (a "zero" date) read as 1 January 1980.
  EXPECT_EQ(dosToDateTime(0), utc(1980, 1, 1, 0, 0, 0));
}

TEST_F(DosDateTime, RoundTripInLocalTime) {
  // POSIX TZ rule: one hour ahead of UTC, summer time from the last Sunday of March to the last
  // Sunday of October, ending at 03:00.
  setZone("CET-1CEST,M3.5.0,M10.5.0/3");
  // Steps of a week plus 3599 seconds cover two years, including the summer-time changes, at
  // drifting hours.
  for (std::time_t t = utc(1999, 1, 1, 0, 0, 0); t < utc(2001, 1, 1, 0, 0, 0); t += 86400 * 7 + 3599) {
    // The MS-DOS form keeps only even seconds, so an odd t is lowered by one first.
    const std::time_t even = t - (t % 2);
    EXPECT_EQ(dosToDateTime(dateTimeToDos(even)), even) << even;
  }
  // Local: noon in Berlin in summer is 10:00 UTC.
  EXPECT_EQ(dosToDateTime(dateTimeToDos(utc(2023, 7, 1, 10, 0, 0))), utc(2023, 7, 1, 10, 0, 0));
  // The low 16 bits are the time of day with the hour from bit 11 up, so local noon with zero
  // minutes and seconds is 12 << 11.
  EXPECT_EQ(dateTimeToDos(utc(2023, 7, 1, 10, 0, 0)) & 0xFFFF, 12u << 11);
}

}  // namespace
}  // namespace platform
