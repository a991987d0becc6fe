// Command lines split by the original rules, and processes started from them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Scratch.h"
#include "platform/CommandLine.h"
#include "platform/DesktopOpener.h"
#include "platform/Process.h"
#include "platform/Volume.h"

namespace platform {
namespace {

using testsupport::onC;
using testsupport::TempDir;
using testsupport::writeFile;

// One row of the split table: its name, a command line and the arguments expected from it.
struct SplitCase {
  const char* name;
  std::string line;
  std::vector<std::string> args;
};

class CommandLines : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CommandLines, Split) { EXPECT_EQ(splitCommandLine(GetParam().line), GetParam().args); }

// Each row's name becomes the test name, so names use underscores only.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLines,
    ::testing::Values(
        SplitCase{"plain", "prog a b", {"prog", "a", "b"}},
        SplitCase{"quoted_program_with_blank", "\"C:\\Program Files\\x.exe\" -v",
                  {"C:\\Program Files\\x.exe", "-v"}},
        SplitCase{"program_takes_no_escapes", "C:\\dir\\\"x y", {"C:\\dir\\\"x", "y"}},
        SplitCase{"quoted_argument", "p \"a b\" c", {"p", "a b", "c"}},
        SplitCase{"backslashes_before_quote_halve", "p a\\\\\"b c\"", {"p", "a\\b c"}},
        SplitCase{"odd_backslashes_escape_the_quote", "p a\\\"b", {"p", "a\"b"}},
        SplitCase{"backslashes_elsewhere_literal", "p C:\\x\\\\y\\", {"p", "C:\\x\\\\y\\"}},
        SplitCase{"doubled_quote_inside_quotes", "p \"a\"\"b\"", {"p", "a\"b"}},
        SplitCase{"empty_quoted_argument", "p \"\" x", {"p", "", "x"}},
        SplitCase{"tabs_and_runs_of_blanks", "  p\t a   b  ", {"p", "a", "b"}},
        SplitCase{"empty_line", "   ", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// For each argument, quoting and splitting again must give back exactly that one argument.
TEST(CommandLines, QuoteArgumentRoundTrips) {
  for (const std::string arg : {"plain", "with blank", "", "a\"b", "C:\\dir\\", "x\\\"y", "tab\tx"}) {
    const auto back = splitArguments(quoteArgument(arg));
    ASSERT_EQ(back.size(), 1u) << arg;
    EXPECT_EQ(back[0], arg);
  }
}

TEST(CommandLines, ExplorerFolderArgument) {
  // Everything after /root, is taken, commas included, surrounding quotes are removed and /idlist
  // parts are skipped; a line without switches passes through.
  EXPECT_EQ(explorerFolderArgument("/e,/idlist,/root,C:\\a,b c"), "C:\\a,b c");
  EXPECT_EQ(explorerFolderArgument("/e,/idlist,:123:456,/root,\"C:\\x\""), "C:\\x");
  EXPECT_EQ(explorerFolderArgument("C:\\plain"), "C:\\plain");
  EXPECT_EQ(explorerFolderArgument("/e,/root"), "");
}

class Processes : public ::testing::Test {
 protected:
  // Writes an executable shell script under the temporary folder and returns its host path.
  std::string script(const std::string& name, const std::string& body) {
    const std::string path = writeFile(m_dir / name, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }
  TempDir m_dir;
};

TEST_F(Processes, ExitCodeAndArgumentsOfAChild) {
  // The script writes its arguments to out beside itself and exits with 3.
  const std::string prog = script("Tool", "echo \"$@\" > \"$(dirname \"$0\")/out\"; exit 3");
  // Letter case of the Windows form does not matter; Windows paths among
  // the arguments reach the native program as host paths.
  auto child = createProcess(onC(m_dir / "tool") + " \"two words\" C:\\tmp", 1);
  ASSERT_TRUE(child);
  EXPECT_EQ(child->wait(), 3);
  EXPECT_TRUE(child->finished());
  EXPECT_EQ(testsupport::readFile(m_dir / "out"), "two words /tmp\n");
}

TEST_F(Processes, UnquotedProgramPathWithBlanksIsFound) {
  testsupport::makeFolders(m_dir / "My Tools");
  script("My Tools/run", "echo \"$1\" > \"$(dirname \"$0\")/out\"");
  auto child = createProcess(onC(m_dir / "My Tools/run") + " arg", 1);
  ASSERT_TRUE(child);
  EXPECT_EQ(child->wait(), 0);
  EXPECT_EQ(testsupport::readFile(m_dir / "My Tools/out"), "arg\n");
}

// A file that is not a program fails with kErrorBadExeFormat, a missing one with
// kErrorFileNotFound; an empty line starts nothing.
TEST_F(Processes, DocumentsAndMissingProgramsDoNotStart) {
  writeFile(m_dir / "notes.txt", "text");
  EXPECT_FALSE(createProcess(onC(m_dir / "notes.txt"), 1));
  EXPECT_EQ(lastError(), kErrorBadExeFormat);
  EXPECT_FALSE(createProcess(onC(m_dir / "missing.exe"), 1));
  EXPECT_EQ(lastError(), kErrorFileNotFound);
  EXPECT_FALSE(createProcess("", 1));
}

TEST_F(Processes, ChildInheritsNoDescriptorsBeyondTheStandardOnes) {
  // A descriptor opened without close-on-exec, as careless code would.
  const int fd = ::open((m_dir / "held").c_str(), O_CREAT | O_WRONLY, 0600);
  // Anything below 3 would be a standard stream, which the child may keep.
  ASSERT_GE(fd, 3);
  // The script checks in /proc whether its own process still has that descriptor number open.
  const std::string prog = script(
      "fds", "if [ -e /proc/$$/fd/" + std::to_string(fd) +
                 " ]; then echo open; else echo closed; fi > \"$(dirname \"$0\")/fds\"");
  // The descriptor is still open while the child starts and is closed only afterwards, so a
  // "closed" answer comes from createProcess.
  auto child = createProcess(onC(prog), 1);
  ::close(fd);
  ASSERT_TRUE(child);
  child->wait();
  EXPECT_EQ(testsupport::readFile(m_dir / "fds"), "closed\n");
}

}  // namespace
}  // namespace platform
