// The safe replace every archive write goes through: a failure at any step
// leaves the old file byte for byte and no temporary file; links, modes
// and attributes are kept; what is not a regular file is left alone; a
// second writer waits for the lock; a killed run's leftovers are removed.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <thread>

#include "Scratch.h"
#include "platform/DriveTable.h"
#include "platform/SafeReplace.h"

namespace platform {
namespace {

using testsupport::TempDir;
namespace test = testsupport;

// Existing targets start with these bytes, so a failed replace can be checked byte for byte.
const std::string kOriginal = "PK original archive bytes\n";

// Lists every entry but "." and "..". A folder that cannot be opened yields an empty set.
std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  while (const dirent* d = dir ? ::readdir(dir) : nullptr)
    if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
      names.insert(d->d_name);
  if (dir) ::closedir(dir);
  return names;
}

class SafeReplaceTest : public testing::Test {
 protected:
  // Drive W is mapped to the scratch folder so that "W:\name" paths land there. TearDown clears
  // the fault hook so that one test's faults never reach the next.
  void SetUp() override { DriveTable::instance().mapDrive(test::realDrive('W', m_tmp.path())); }
  void TearDown() override { setReplaceFaultHook({}); }

  // Writes `chunks` pieces through a replace of W:\<name> and commits.
  bool replaceWith(const std::string& name, const std::string& content, int chunks,
                   std::string* reason = nullptr) {
    // Writing stops at the first short write, and commit is then skipped. The reason is copied
    // whether or not the replace succeeded.
    SafeReplace replace;
    bool ok = replace.begin("W:\\" + name);
    for (int i = 0; ok && i < chunks; ++i)
      ok = replace.file().write(content.data(), content.size()) ==
           static_cast<int64_t>(content.size());
    if (ok) ok = replace.commit();
    if (reason) *reason = replace.reason();
    return ok;
  }

  test::DriveTableGuard m_guard;
  TempDir m_tmp;
};

struct FaultCase {
  const char* what;
  ReplaceStep step;
  // The counter is kept per step, so 3 for Write means the third chunk fails after two have been
  // written.
  int atCall;  // the n-th time the step is asked for (1-based)
  int error;
  const char* reasonPart;  // what the message must say
};

// gtest uses this to show the parameter as its description in failure output.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.what; }

class SafeReplaceFault : public SafeReplaceTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(SafeReplaceFault, LeavesTheOldFileByteForByteAndNoTemporaryFile) {
  const FaultCase& c = GetParam();
  // Each fault is run once over an existing archive and once where none exists.
  for (const bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "over an existing file" : "a new file");
    const std::string target = m_tmp / "arc.zip";
    ::unlink(target.c_str());
    if (existed) test::writeFile(target, kOriginal);
    int calls = 0;
    // The hook is asked at each step. It returns the error only on the atCall-th call of the
    // chosen step and 0 otherwise, which lets that step proceed.
    setReplaceFaultHook(
        [&](ReplaceStep step) { return step == c.step && ++calls == c.atCall ? c.error : 0; });
    std::string reason;
    // Four chunks of 5000 bytes give the write steps enough calls for the "later write" case at
    // call 3.
    EXPECT_FALSE(replaceWith("arc.zip", std::string(5000, 'n'), 4, &reason));
    setReplaceFaultHook({});
    if (existed)
      EXPECT_EQ(test::readFile(target), kOriginal);
    else
      EXPECT_FALSE(test::hostExists(target));
    // Only the old file, or nothing at all, may remain, which shows the temporary file was
    // removed.
    EXPECT_EQ(namesIn(m_tmp.path()),
              existed ? std::set<std::string>{"arc.zip"} : std::set<std::string>{});
    if (c.step != ReplaceStep::Write) {
      // A write failure is told by the writer; the others by the replace.
      EXPECT_NE(reason.find("arc.zip"), std::string::npos) << reason;
      EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, SafeReplaceFault,
    testing::Values(FaultCase{"the temporary file cannot be made", ReplaceStep::CreateTemp, 1,
                              EACCES, "Cannot create the temporary file"},
                    FaultCase{"the first write fails", ReplaceStep::Write, 1, ENOSPC, ""},
                    FaultCase{"a later write fails", ReplaceStep::Write, 3, EIO, ""},
                    FaultCase{"the sync fails", ReplaceStep::Sync, 1, EIO, "Input/output error"},
                    FaultCase{"the rename fails", ReplaceStep::Rename, 1, EXDEV,
                              "cannot take its place"}),
    [](const testing::TestParamInfo<FaultCase>& info) {
      // gtest parameter names may contain only letters, digits and underscores, so the rest are
      // dropped, for example "the sync fails" becomes "thesyncfails".
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

TEST_F(SafeReplaceTest, ReplacesTheFileBehindALinkKeepingModeAndAttributes) {
  const std::string real = test::writeFile(m_tmp / "data/real.zip", kOriginal);
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  // If the file system refuses user attributes, the attribute check below is skipped.
  const bool xattrs = ::setxattr(real.c_str(), "user.vmk.test", "kept", 4, 0) == 0;
  // The relative target is resolved from the link's own folder, so it points at data/real.zip.
  ASSERT_EQ(::symlink("data/real.zip", (m_tmp / "link.zip").c_str()), 0);

  ASSERT_TRUE(replaceWith("link.zip", "new bytes", 1));
  struct stat st {};
  ASSERT_EQ(::lstat((m_tmp / "link.zip").c_str(), &st), 0);
  // The replace followed the link and rewrote the real file, leaving the link itself in place.
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  EXPECT_EQ(test::readFile(real), "new bytes");
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (xattrs) {
    char value[16] = {};
    EXPECT_EQ(::getxattr(real.c_str(), "user.vmk.test", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
  }
  // No temporary file is left beside the real file either.
  EXPECT_EQ(namesIn(m_tmp / "data"), std::set<std::string>{"real.zip"});

  // A new file gets the usual mode, not the private one it was written with.
  const mode_t mask = ::umask(022);
  ASSERT_TRUE(replaceWith("fresh.zip", "x", 1));
  ::umask(mask);
  ASSERT_EQ(::stat((m_tmp / "fresh.zip").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(SafeReplaceTest, LeavesAloneWhatIsNotARegularFile) {
  ASSERT_EQ(::mkfifo((m_tmp / "pipe.zip").c_str(), 0644), 0);
  test::makeFolders(m_tmp / "folder.zip");
  // Through the link, /dev/null counts as a device, while a dangling link is a path problem
  // instead.
  ASSERT_EQ(::symlink("/dev/null", (m_tmp / "device.zip").c_str()), 0);
  ASSERT_EQ(::symlink("missing.zip", (m_tmp / "dangling.zip").c_str()), 0);
  const std::set<std::string> before = namesIn(m_tmp.path());
  const struct {
    const char* name;
    ReplaceProblem problem;
    const char* reasonPart;
  } cases[] = {
      {"pipe.zip", ReplaceProblem::NotRegular, "is a named pipe"},
      {"folder.zip", ReplaceProblem::NotRegular, "is a folder"},
      {"device.zip", ReplaceProblem::NotRegular, "is a device"},
      {"dangling.zip", ReplaceProblem::Path, "does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SafeReplace replace;
    EXPECT_FALSE(replace.begin(std::string("W:\\") + c.name));
    EXPECT_EQ(replace.problem(), c.problem);
    EXPECT_NE(replace.reason().find(c.reasonPart), std::string::npos) << replace.reason();
  }
  // Nothing was created or removed in the folder, and the checks below show the pipe and /dev/null
  // are untouched.
  EXPECT_EQ(namesIn(m_tmp.path()), before);
  struct stat st {};
  ASSERT_EQ(::stat((m_tmp / "pipe.zip").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(SafeReplaceTest, ASecondWriterFailsOnTheLockWithoutWaitTime) {
  test::writeFile(m_tmp / "arc.zip", kOriginal);
  SafeReplace first;
  ASSERT_TRUE(first.begin("W:\\arc.zip"));
  {
    // With VMK_LOCK_WAIT set to "0", the second begin fails at once with Locked instead of waiting
    // for the first writer.
    test::EnvGuard noWait("VMK_LOCK_WAIT", "0");
    SafeReplace second;
    EXPECT_FALSE(second.begin("W:\\arc.zip"));
    EXPECT_EQ(second.problem(), ReplaceProblem::Locked);
    EXPECT_NE(second.reason().find("another program is changing this file"), std::string::npos)
        << second.reason();
  }
  // The first replace is given up, which leaves arc.zip as it was.
  first.abandon();
  first = SafeReplace();  // releases the lock
  // The inner guard was restored when its scope ended, so the variable is set again for this
  // write.
  test::EnvGuard noWait("VMK_LOCK_WAIT", "0");
  EXPECT_TRUE(replaceWith("arc.zip", "second", 1));
}

TEST_F(SafeReplaceTest, AWaitingWriterGoesOnWithTheFileTheFirstOneMade) {
  // The second writer waits for the first; it must then read and replace
  // the file the first one put in place, not the one it waited on. The
  // first lets go by ending, or at once after its commit with the old file
  // closed on a helper thread.
  for (const bool inBackground : {false, true}) {
    SCOPED_TRACE(inBackground ? "released in the background" : "released by destruction");
    test::writeFile(m_tmp / "arc.zip", "old");
    // The replace is held in a unique_ptr so the reset branch can destroy it at a chosen moment.
    auto first = std::make_unique<SafeReplace>();
    ASSERT_TRUE(first->begin("W:\\arc.zip"));
    ASSERT_EQ(first->file().write("first", 5), 5);

    std::string seen;
    // This thread's begin waits on the lock the first writer holds. Only after that writer has
    // committed and let go does it read the file.
    std::thread second([&] {
      SafeReplace replace;
      if (!replace.begin("W:\\arc.zip")) return;
      seen = test::readFile(m_tmp / "arc.zip");
      const std::string both = seen + "+second";
      replace.file().write(both.data(), both.size());
      replace.commit();
    });
    // The first writer commits while the second is waiting, then lets go in one of the two ways.
    ASSERT_TRUE(first->commit());
    if (inBackground)
      first->releaseInBackground();
    else
      first.reset();
    second.join();
    // The waiting writer saw the content the first writer committed, not the "old" it had waited
    // on.
    EXPECT_EQ(seen, "first");
    EXPECT_EQ(test::readFile(m_tmp / "arc.zip"), "first+second");
    EXPECT_EQ(namesIn(m_tmp.path()), std::set<std::string>{"arc.zip"});
  }
}

// Nothing exists yet, so there is nothing to lock, and both writers begin. The first commit wins,
// and the second finds that a file has appeared and fails.
TEST_F(SafeReplaceTest, OfTwoWritersMakingTheSameNewFileTheSecondFails) {
  SafeReplace first;
  SafeReplace second;
  ASSERT_TRUE(first.begin("W:\\new.zip"));
  ASSERT_TRUE(second.begin("W:\\new.zip")) << "a new file holds nobody up";
  ASSERT_EQ(first.file().write("first", 5), 5);
  ASSERT_EQ(second.file().write("second", 6), 6);
  ASSERT_TRUE(first.commit());
  EXPECT_FALSE(second.commit());
  EXPECT_NE(second.reason().find("another program created this file"), std::string::npos)
      << second.reason();
  EXPECT_EQ(test::readFile(m_tmp / "new.zip"), "first");
  EXPECT_EQ(namesIn(m_tmp.path()), std::set<std::string>{"new.zip"});
}

TEST_F(SafeReplaceTest, LeftoversOfAKilledRunAreRemovedOthersStay) {
  // Writes a file and sets both its access and modification times secondsOld in the past; a
  // negative value puts them in the future.
  auto make = [&](const std::string& name, int secondsOld) {
    const std::string path = test::writeFile(m_tmp / name, "partial");
    struct timespec times[2]{};
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= secondsOld;
    times[1] = times[0];
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    return path;
  };
  make(".arc.zip.vmk-00AB12.tmp", 3600);  // a killed run's: removed
  make(".vmk-FFFFFF.tmp", 3600);          // one for a long name: removed
  const std::string held = make(".other.zip.vmk-123456.tmp", 3600);
  make(".arc.zip.vmk-ABCDEF.tmp", -3600);  // newer than this run: kept
  make(".arc.zip.tmp", 3600);              // not a name of ours: kept
  make("arc.zip.vmk-00AB12.tmp", 3600);    // not hidden, not ours: kept
  // An exclusive flock held on this leftover marks it as a live writer's file.
  const int holder = ::open(held.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);  // a live writer's: kept

  // A replace of arc.zip also clears the old leftovers. .vmk-FFFFFF.tmp is removed too, although
  // its name does not contain arc.zip.
  ASSERT_TRUE(replaceWith("arc.zip", "new", 1));
  ::close(holder);
  EXPECT_EQ(namesIn(m_tmp.path()), (std::set<std::string>{"arc.zip", ".other.zip.vmk-123456.tmp",
                                                          ".arc.zip.vmk-ABCDEF.tmp", ".arc.zip.tmp",
                                                          "arc.zip.vmk-00AB12.tmp"}));
}

}  // namespace
}  // namespace platform
