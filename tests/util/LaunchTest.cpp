// LaunchCommand on real child processes, and shortcut targets. These need
// no display and no Qt application: the quit while waiting, which does, is
// in LaunchQuitTest.cpp.
#include "LaunchFixture.h"

#include "platform/qt/DocumentAssociation.h"

namespace util {
namespace {

TEST_F(Launch, WaitsForTheChildWhileProcessingMessages) {
  // The child can only end once messages were processed during the wait.
  const std::string gate = m_dir / "gate";
  const EnvGuard gated("VMK_PROBE_GATE", gate);
  // The gate is only created from the message-processing hook, so the child can end only if
  // LaunchCommand processes messages while it waits.
  m_ui.onProcessMessages = [&] { writeFile(gate, ""); };
  EXPECT_TRUE(LaunchCommand(onC(kProbe) + " one \"two words\" C:\\tmp", 1, true));
  // The child's last words are there the moment LaunchCommand returns.
  EXPECT_EQ(log(), "args|one|two words|/tmp\ndone\n");
  EXPECT_GT(m_ui.messagesProcessed, 0);
  EXPECT_TRUE(m_ui.boxes.empty());
}

TEST_F(Launch, ReturnsAtOnceWithoutWaiting) {
  // The child cannot end before the test opens its gate, so a launch that
  // waited would come back with "done" in the log.
  const std::string gate = m_dir / "gate";
  const EnvGuard gated("VMK_PROBE_GATE", gate);
  // The spaces around the command are trimmed: the probe receives "quick" and nothing else.
  EXPECT_TRUE(LaunchCommand("  " + onC(kProbe) + " quick  ", 0, false));
  EXPECT_EQ(log().find("done"), std::string::npos);
  writeFile(gate, "");
  EXPECT_TRUE(waitForLog("done"));
  EXPECT_EQ(log(), "args|quick\ndone\n");
}

TEST_F(Launch, DocumentOpensInItsAssociatedProgram) {
  // Both XDG folders point into the test's folder, so mimeapps.list there maps text/plain to the
  // probe's entry.
  const EnvGuard config("XDG_CONFIG_HOME", m_dir / "config");
  const EnvGuard data("XDG_DATA_HOME", m_dir / "data");
  writeFile(m_dir / "config/mimeapps.list",
            "[Default Applications]\ntext/plain=vmk-probe.desktop;\n");
  writeFile(m_dir / "data/applications/vmk-probe.desktop",
            "[Desktop Entry]\nType=Application\nName=Probe\nExec=" + kProbe + " %f\n");
  // The test's own MIME data: the machine's is out of reach in tests.
  writeFile(m_dir / "data/mime/packages/vmk-test.xml",
            "<?xml version=\"1.0\"?>\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
            "  <mime-type type=\"text/plain\"><glob pattern=\"*.txt\"/></mime-type>\n"
            "</mime-info>\n");
  const std::string notes = writeFile(m_dir / "notes.txt", "hello\n");
  // The associated program is found through that entry, and its %f becomes the document path in
  // the log.
  EXPECT_EQ(platform::findExecutable(onC(notes)), onC(kProbe));
  EXPECT_TRUE(LaunchCommand(onC(notes), 1, true));
  EXPECT_EQ(log(), "args|" + notes + "\ndone\n");
}

TEST_F(Launch, ShortcutStartsItsTarget) {
  LinkSpec spec;
  spec.localBasePath = onC(kProbe);
  spec.arguments = "from-link";
  const std::string link = writeFile(m_dir / "Probe.LNK", buildShellLink(spec));
  // The target and its arguments are joined by two spaces; launching the link hands "from-link" to
  // the probe.
  EXPECT_EQ(ResolveShortcut(onC(link)), onC(kProbe) + "  from-link");
  EXPECT_TRUE(LaunchCommand(onC(link), 1, true));
  EXPECT_EQ(log(), "args|from-link\ndone\n");
}

TEST_F(Launch, DesktopEntryIsAShortcutToo) {
  const std::string entry = writeFile(
      m_dir / "probe.desktop",
      "[Desktop Entry]\nType=Application\nName=P\nExec=\"" + kProbe + "\" --flag %U\n");
  // Desktops open entry files in an editor; that must not start as well.
  const EnvGuard config("XDG_CONFIG_HOME", m_dir / "config");
  // An editor is registered for application/x-desktop. If the entry were opened as a document, the
  // log would show the entry's own path instead of "--flag".
  const EnvGuard data("XDG_DATA_HOME", m_dir / "data");
  writeFile(m_dir / "data/applications/editor.desktop",
            "[Desktop Entry]\nType=Application\nName=E\nExec=\"" + kProbe +
                "\" %f\nMimeType=application/x-desktop;\n");
  writeFile(m_dir / "config/mimeapps.list",
            "[Default Applications]\napplication/x-desktop=editor.desktop;\n");
  // The quotes around Exec's program are removed and the %U field code is dropped.
  EXPECT_EQ(ResolveShortcut(onC(entry)), onC(kProbe) + "  --flag");
  EXPECT_TRUE(LaunchCommand(onC(entry), 1, true));
  EXPECT_EQ(log(), "args|--flag\ndone\n");
}

TEST_F(Launch, ExplorerCommandOpensTheFolderInTheFileManager) {
  testsupport::makeFolders(m_dir / "Target Folder");
  // The folder is named in the wrong letter case. The opener, which is the probe here, receives it
  // with its stored spelling "Target Folder".
  EXPECT_TRUE(LaunchCommand("explorer.exe /e,/idlist,/root," + onC(m_dir / "target folder"), 1,
                            true));
  EXPECT_EQ(log(), "args|" + m_dir / "Target Folder" + "\ndone\n");
}

TEST_F(Launch, NothingToStartReportsNothing) {
  const EnvGuard config("XDG_CONFIG_HOME", m_dir / "config");
  const EnvGuard data("XDG_DATA_HOME", m_dir / "data");
  // XDG_DATA_DIRS points at a folder that does not exist, so no association from the machine can
  // claim the odd extension.
  const EnvGuard dirs("XDG_DATA_DIRS", m_dir / "none");
  const std::string odd = writeFile(m_dir / "file.vmkodd", "?");
  EXPECT_FALSE(LaunchCommand(onC(odd), 1, true));
  EXPECT_FALSE(LaunchCommand(onC(m_dir / "missing.exe") + " arg", 1, false));
  EXPECT_FALSE(LaunchCommand("", 1, false));
  // A shortcut that points at itself does not recurse for ever.
  LinkSpec loop;
  loop.localBasePath = onC(m_dir / "loop.lnk");
  writeFile(m_dir / "loop.lnk", buildShellLink(loop));
  // The link's base path is the link itself.
  EXPECT_FALSE(LaunchCommand(onC(m_dir / "loop.lnk"), 1, true));
  EXPECT_TRUE(m_ui.boxes.empty());
  // The empty log shows that none of these calls started anything.
  EXPECT_EQ(log(), "");
}

struct LinkCase {
  const char* name;
  LinkSpec spec;
  std::string expected;
};

class ShortcutTargets : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ShortcutTargets, Resolve) {
  TempDir dir;
  const std::string link = writeFile(dir / "x.lnk", buildShellLink(GetParam().spec));
  std::string expected = GetParam().expected;
  // A leading "{dir}" stands for the temporary folder, because a relative target is resolved from
  // the link's own folder.
  if (expected.find("{dir}") == 0) expected = onC(dir.path()) + expected.substr(5);
  EXPECT_EQ(ResolveShortcut(onC(link)), expected);
}

LinkSpec spec(std::string base, std::string suffix, std::optional<std::string> net,
              std::optional<std::string> args, bool unicode = true) {
  LinkSpec s;
  s.localBasePath = std::move(base);
  s.pathSuffix = std::move(suffix);
  s.networkName = std::move(net);
  s.arguments = std::move(args);
  s.unicode = unicode;
  return s;
}

// Without link information, the relative path is the only way to reach the target.
LinkSpec relativeOnly(std::string relative) {
  LinkSpec s;
  s.withLinkInfo = false;
  s.relativePath = std::move(relative);
  return s;
}

// The two spaces separate target and arguments even when there are no arguments. A network name
// takes precedence over the local base, with the suffix appended to whichever is used.
INSTANTIATE_TEST_SUITE_P(
    Table, ShortcutTargets,
    ::testing::Values(
        LinkCase{"local_path_and_arguments", spec("C:\\Tools\\ed.exe", "", {}, "-n file.txt"),
                 "C:\\Tools\\ed.exe  -n file.txt"},
        LinkCase{"no_arguments_leaves_two_spaces", spec("C:\\Tools\\ed.exe", "", {}, {}),
                 "C:\\Tools\\ed.exe  "},
        LinkCase{"suffix_joined_to_base", spec("C:\\Tools\\", "ed.exe", {}, {}),
                 "C:\\Tools\\ed.exe  "},
        LinkCase{"network_name_preferred", spec("Z:\\", "bin\\run.exe", "\\\\srv\\share", "a"),
                 "\\\\srv\\share\\bin\\run.exe  a"},
        LinkCase{"ansi_strings", spec("C:\\a.exe", "", {}, "x y", false), "C:\\a.exe  x y"},
        LinkCase{"relative_path_from_the_links_folder", relativeOnly(".\\sub\\t.exe"),
                 "{dir}\\sub\\t.exe  "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShortcutTargets, DamagedLinksGiveNothing) {
  TempDir dir;
  LinkSpec good = spec("C:\\Tools\\ed.exe", "", {}, "-n");
  const std::string bytes = buildShellLink(good);
  std::string badClsid = bytes;
  // Flipping bits in one byte of the header's class id is enough to reject the whole file.
  badClsid[5] ^= 0x55;
  std::string hugeInfo = bytes;
  hugeInfo[76] = '\xff';  // link-information size past the end
  hugeInfo[77] = '\xff';
  std::string badOffset = bytes;
  badOffset[76 + 16] = '\x7f';  // local base path offset past the block
  for (const auto& [name, content] :
       {std::pair{"truncated", bytes.substr(0, 90)}, std::pair{"header only", bytes.substr(0, 76)},
        std::pair{"bad class id", badClsid}, std::pair{"huge info", hugeInfo},
        std::pair{"bad offset", badOffset}, std::pair{"empty", std::string()}}) {
    writeFile(dir / "bad.lnk", content);
    EXPECT_EQ(ResolveShortcut(onC(dir / "bad.lnk")), "") << name;
  }
  EXPECT_EQ(ResolveShortcut(onC(dir / "missing.lnk")), "");
}

}  // namespace
}  // namespace util
