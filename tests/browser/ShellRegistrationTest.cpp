// The registration and de-registration runs: what they write into the class
// registry, what they ask, and what the desktop sees afterwards. Every run
// works on a scratch registry file and a scratch XDG home.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <cstdio>
#include <sys/stat.h>

#include "Scratch.h"
#include "browser/ShellRegistration.h"
#include "platform/ClassRegistry.h"
#include "platform/qt/DocumentAssociation.h"
#include "platform/ScriptedUi.h"

namespace browser {
namespace {

using platform::ClassRegistry;
using platform::ScriptedUi;
namespace test = testsupport;
namespace id = platform::id;

// A mimeapps.list in which another program owns the zip default and an added association; runs
// that do not associate, and every de-registration, must leave it byte for byte as written here.
constexpr const char* kOtherMimeApps =
    "[Default Applications]\n"
    "text/plain=editor.desktop;\n"
    "application/zip=other.desktop;\n"
    "\n"
    "[Added Associations]\n"
    "application/zip=other.desktop;\n";

// Members are built in declaration order, so the scratch `dir` exists before the guards that point
// XDG_DATA_HOME, XDG_CONFIG_HOME and VMK_CLASS_REGISTRY into it. `uiGuard` comes last and installs
// the scripted UI, which records every box the runs show and answers them from the script.
class ShellRegistrationTest : public ::testing::Test {
 protected:
  // Gives each run a program that exists on the host, the default icon beside it and the foreign
  // mimeapps.list.
  ShellRegistrationTest() {
    test::writeFile(hostProgram, "#!/bin/sh\n");
    test::writeFile(dir / "my prog/default.ico", test::readFile(VMK_DEFAULT_ICO));
    test::writeFile(mimeApps, kOtherMimeApps);
  }

  // A registry file holding `keys` (REGEDIT4 key sections).
  void seed(const std::string& keys) { test::writeFile(registryFile, "REGEDIT4\n\n" + keys); }
  // Opens a fresh view of the registry file, so that reads show what the run wrote to disk; EXPECT
  // rather than ASSERT because ASSERT cannot be used in a function that returns a value.
  ClassRegistry registry() {
    ClassRegistry reg(registryFile);
    EXPECT_TRUE(reg.open());
    return reg;
  }
  // Desktop entries are looked for under the scratch XDG data home, not the real one.
  std::string application(const std::string& name) const { return dir / "data/applications/" + name; }
  std::string serviceMenu(const std::string& name) const {
    return dir / "data/kio/servicemenus/" + name;
  }
  std::string icon() const { return dir / "data/icons/hicolor/32x32/apps/vmk-atlas.png"; }

  // The value of a key line in a desktop file.
  static std::string line(const std::string& file, const std::string& key) {
    const std::string text = test::readFile(file);
    // The key is searched with a leading newline so that it only matches at the start of a line,
    // never inside a longer key; a key on the very first line is therefore not found. For "Exec"
    // in "...\nExec=x\n", `at` is the newline and start = at + 4 + 2 skips "\nExec=".
    const size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return "<none>";
    const size_t start = at + key.size() + 2;
    // With no newline after the last line, find gives npos and substr takes the rest of the text.
    return text.substr(start, text.find('\n', start) - start);
  }

  test::DriveTableGuard drives;
  test::TempDir dir;
  test::EnvGuard dataHome{"XDG_DATA_HOME", dir / "data"};
  test::EnvGuard configHome{"XDG_CONFIG_HOME", dir / "config"};
  std::string registryFile = dir / "config/vmk-atlas/classes.reg";
  test::EnvGuard registryEnv{"VMK_CLASS_REGISTRY", registryFile};
  std::string mimeApps = dir / "config/mimeapps.list";
  // The blank in "my prog" forces the Exec lines and the folder command to quote the program.
  std::string hostProgram = dir / "my prog/vmk-atlas";  // a blank to quote
  // The Windows-form path on C: that the registry commands are written with; the desktop files use
  // the host form.
  std::string program = test::onC(hostProgram);
  ScriptedUi ui;
  platform::ScopedUi uiGuard{ui};
};

// One hidden desktop entry per verb; each must carry NoDisplay=true and the vmk-atlas icon.
const std::vector<std::string> kVerbEntries = {
    "vmk-atlas-exe-to-zip.desktop", "vmk-atlas-files-to-zip.desktop",
    "vmk-atlas-zip-to-exe.desktop", "vmk-atlas-zip-to-files.desktop"};
// Service menus for executables, folders and zip archives; each one must be executable.
const std::vector<std::string> kServiceMenus = {"vmk-atlas-exe.desktop", "vmk-atlas-folder.desktop",
                                                "vmk-atlas-zip.desktop"};

struct RegistrationCase {
  const char* name;
  const char* zipKey;  // the .zip section before the run, "" for none
  // The reply scripted for the first box the run shows; it is ignored when the run asks nothing.
  int answer;
  bool asks;
  const char* zipAfter;  // .zip after the run, and the ProgID of the zip verbs
  bool associated;       // the desktop's default for zip archives is ours
};

class Registration : public ShellRegistrationTest,
                     public ::testing::WithParamInterface<RegistrationCase> {};

// `c.name` doubles as the expected foreign ProgID in the asking cases, which is why it appears in
// the question text.
TEST_P(Registration, WritesVerbsAsksOnlyForAnotherProgIdAndMirrorsTheResult) {
  const RegistrationCase& c = GetParam();
  seed(c.zipKey);
  ui.answerBoxes({c.answer});
  RegisterShellVerbs(program);

  // A box is expected only when .zip already names a ProgID other than exactly "zip_auto_file";
  // the comparison is case-sensitive, so "Zip_Auto_File" still asks.
  if (c.asks) {
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, std::string(c.name) +
                                    " is currently associated with your *.Zip files.\r"
                                    "Do you wish a file association *.Zip with VMK_ATLAS ?");
    EXPECT_EQ(ui.boxes[0].style, platform::mb::YesNo | platform::mb::IconExclamation);
  } else {
    EXPECT_TRUE(ui.boxes.empty());
  }

  ClassRegistry reg = registry();
  const std::string zip = c.zipAfter;
  EXPECT_EQ(reg.readDefault(".zip"), zip);
  // Only the folder verb quotes the program; the exe and zip verbs write it bare.
  EXPECT_EQ(reg.readDefault("Folder\\shell\\Files To &Zip\\command"),
            "\"" + program + "\" -#\"%1\"");
  EXPECT_EQ(reg.readDefault("exefile\\shell\\Exe To &Zip\\command"), program + " -&\"%1\"");
  EXPECT_EQ(reg.readDefault("zip_auto_file\\defaulticon"), program + ",0");
  // The zip verbs go under whichever ProgID .zip names after the run, so a declined question puts
  // them under "Zipper".
  EXPECT_EQ(reg.readDefault(zip + "\\shell\\Zip To &Exe\\command"), program + " -&\"%1\"");
  EXPECT_EQ(reg.readDefault(zip + "\\shell\\Zip To &Files\\command"), program + " -!\"%1\"");
  // When the question is declined, zip_auto_file gets no shell key, although its default icon is
  // still written.
  if (zip != "zip_auto_file") EXPECT_FALSE(reg.keyExists("zip_auto_file\\shell"));

  // Each verb is offered on its own MIME types and starts the program with
  // marker and file as one argument.
  for (const auto& name : kVerbEntries) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(test::hostExists(application(name)));
    EXPECT_EQ(line(application(name), "NoDisplay"), "true");
    EXPECT_EQ(line(application(name), "Icon"), "vmk-atlas");
  }
  const std::string quoted = "\"" + hostProgram + "\"";
  // The marker is quoted on its own and %f follows it directly, so the desktop passes marker and
  // file as one argument.
  EXPECT_EQ(line(application("vmk-atlas-files-to-zip.desktop"), "Exec"), quoted + " \"-#\"%f");
  EXPECT_EQ(line(application("vmk-atlas-files-to-zip.desktop"), "MimeType"), "inode/directory;");
  EXPECT_EQ(line(application("vmk-atlas-zip-to-files.desktop"), "Exec"), quoted + " -!%f");
  EXPECT_EQ(line(application("vmk-atlas-zip-to-files.desktop"), "MimeType"), "application/zip;");
  EXPECT_EQ(line(application("vmk-atlas-exe-to-zip.desktop"), "MimeType"),
            "application/x-ms-dos-executable;application/x-msdownload;");
  for (const auto& name : kServiceMenus) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(serviceMenu(name))).isExecutable());
  }
  EXPECT_EQ(line(serviceMenu("vmk-atlas-zip.desktop"), "Actions"), "zip-to-exe;zip-to-files;");
  EXPECT_EQ(QImage(QString::fromStdString(icon())).size(), QSize(32, 32));

  // The desktop default entry exists only when .zip ended up as ours.
  EXPECT_EQ(test::hostExists(application("vmk-atlas.desktop")), c.associated);
  if (c.associated) {
    EXPECT_EQ(line(application("vmk-atlas.desktop"), "Exec"), quoted + " %f");
    EXPECT_EQ(platform::defaultApplicationFor("application/zip"), application("vmk-atlas.desktop"));
    // Only our key changes: ours first, the earlier choice kept behind it.
    EXPECT_EQ(test::readFile(mimeApps),
              "[Default Applications]\n"
              "text/plain=editor.desktop;\n"
              "application/zip=vmk-atlas.desktop;other.desktop;\n"
              "\n"
              "[Added Associations]\n"
              "application/zip=other.desktop;\n");
  } else {
    EXPECT_EQ(test::readFile(mimeApps), kOtherMimeApps);
  }

  // Validation runs only when the build supplies a validator path; exit code 0 with empty output
  // also rules out warnings.
  if (std::string validator = VMK_DESKTOP_FILE_VALIDATE; !validator.empty()) {
    QStringList files;
    for (const auto& name : kVerbEntries) files << QString::fromStdString(application(name));
    QProcess validate;
    validate.start(QString::fromStdString(validator), files);
    // -1 waits for the validator without a timeout.
    ASSERT_TRUE(validate.waitForFinished(-1));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    EXPECT_EQ(validate.readAllStandardOutput().toStdString(), "");
  }
}

// Reading the cases: a missing .zip key or one with no value is taken over without asking. An
// exact "zip_auto_file" value is not asked about even with No scripted. "Zip_Auto_File" is asked
// about, and Yes rewrites it in lower case. "Zipper" with No keeps Zipper and makes no desktop
// association.
INSTANTIATE_TEST_SUITE_P(
    ZipKeyBeforeTheRun, Registration,
    ::testing::Values(
        RegistrationCase{"no .zip key", "", id::Yes, false, "zip_auto_file", true},
        RegistrationCase{".zip without a value", "[HKEY_CLASSES_ROOT\\.zip]\n", id::Yes, false,
                         "zip_auto_file", true},
        RegistrationCase{"ours already", "[HKEY_CLASSES_ROOT\\.zip]\n@=\"zip_auto_file\"\n",
                         id::No, false, "zip_auto_file", true},
        RegistrationCase{"Zip_Auto_File", "[HKEY_CLASSES_ROOT\\.zip]\n@=\"Zip_Auto_File\"\n",
                         id::Yes, true, "zip_auto_file", true},
        RegistrationCase{"Zipper", "[HKEY_CLASSES_ROOT\\.zip]\n@=\"Zipper\"\n", id::No, true,
                         "Zipper", false}),
    [](const auto& info) {
      // The index keeps the names unique, and every non-alphanumeric character becomes '_' to keep
      // the name valid; case 2 becomes "2_ours_already".
      std::string name = std::to_string(info.index) + "_" + info.param.name;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST_F(ShellRegistrationTest, DeregistrationTwiceRestoresVmkAndRemovesEverythingOfOurs) {
  // Runs once without a .vmk key and once with .vmk set to "vmkfile".
  for (const std::optional<std::string>& vmk : {std::optional<std::string>{}, {"vmkfile"}}) {
    SCOPED_TRACE(vmk.value_or("no .vmk key"));
    // The seed holds our Zip To &Files verb and a Restaurer verb under both the foreign ProgID and
    // ours, plus a foreign open verb; de-registration must remove the first two wherever they are
    // and keep the open verb.
    seed((vmk ? "[HKEY_CLASSES_ROOT\\.vmk]\n@=\"" + *vmk + "\"\n" : std::string()) +
         "[HKEY_CLASSES_ROOT\\Zipper\\shell\\Restaurer\\command]\n@=\"zipper %1\"\n"
         "[HKEY_CLASSES_ROOT\\Zipper\\shell\\Zip To &Files\\command]\n@=\"zipper %1\"\n"
         "[HKEY_CLASSES_ROOT\\Zipper\\shell\\open\\command]\n@=\"zipper %1\"\n"
         "[HKEY_CLASSES_ROOT\\zip_auto_file\\shell\\Restaurer]\n");
    test::writeFile(mimeApps, kOtherMimeApps);
    RegisterShellVerbs(program);
    ASSERT_TRUE(test::hostExists(application("vmk-atlas.desktop")));

    // Each de-registration switches .vmk between empty and "vmkfile". With "vmkfile" seeded, the
    // first run clears it and the second puts it back; without it, the first run sets "vmkfile"
    // and the second leaves it empty.
    const std::string first = vmk ? "" : "vmkfile";
    for (const std::string& expected : {first, vmk.value_or("")}) {
      // Cleared so each run's single info box is counted on its own.
      ui.boxes.clear();
      UnregisterShellVerbs(program);
      ASSERT_EQ(ui.boxes.size(), 1u);
      EXPECT_EQ(ui.boxes[0].text, "Shell association DEactivated.");
      EXPECT_EQ(ui.boxes[0].caption, "Info");
      EXPECT_EQ(ui.boxes[0].style, platform::mb::Ok);
      ClassRegistry reg = registry();
      EXPECT_EQ(reg.readDefault(".vmk"), expected);
    }

    ClassRegistry reg = registry();
    for (const char* gone :
         {"Folder\\shell\\Files To &Zip\\command", "exefile\\shell\\Exe To &Zip\\command",
          "zip_auto_file\\shell\\Zip To &Exe\\command", "zip_auto_file\\shell\\Zip To &Files\\command",
          "zip_auto_file\\shell\\Restaurer", "Zipper\\shell\\Restaurer",
          "Zipper\\shell\\Zip To &Files\\command"})
      EXPECT_FALSE(reg.keyExists(gone)) << gone;
    EXPECT_EQ(reg.readDefault("Zipper\\shell\\open\\command"), "zipper %1");
    for (const auto& name : kVerbEntries) EXPECT_FALSE(test::hostExists(application(name))) << name;
    for (const auto& name : kServiceMenus) EXPECT_FALSE(test::hostExists(serviceMenu(name))) << name;
    EXPECT_FALSE(test::hostExists(application("vmk-atlas.desktop")));
    EXPECT_FALSE(test::hostExists(icon()));
    // Our entry is dropped and other.desktop is again the only zip default, exactly as before
    // registration.
    EXPECT_EQ(test::readFile(mimeApps), kOtherMimeApps);
  }
}

TEST_F(ShellRegistrationTest, TheZipDefaultIsTheOnlyLineOfMimeappsThatChanges) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // nullopt: no file
    std::string registered;
    std::string unregistered;
  };
  const std::string ours = "application/zip=vmk-atlas.desktop;\n";
  // Traced: with no file, one is created holding only the defaults section. A file without that
  // section gets it appended after a blank line. A section without the key gets ours at its end,
  // before the blank line, never in the later Removed Associations section. When ours is already
  // among others it moves to the front, and removing it keeps the rest in order. De-registration
  // leaves the section header behind.
  const std::vector<Case> cases = {
      {"no file", std::nullopt, "[Default Applications]\n" + ours, "[Default Applications]\n"},
      {"no defaults section", "[Added Associations]\ntext/plain=a.desktop;\n",
       "[Added Associations]\ntext/plain=a.desktop;\n\n[Default Applications]\n" + ours,
       "[Added Associations]\ntext/plain=a.desktop;\n\n[Default Applications]\n"},
      {"section without the key, another after it",
       "[Default Applications]\ntext/plain=e.desktop;\n\n[Removed Associations]\n"
       "application/zip=vmk-atlas.desktop;\n",
       "[Default Applications]\ntext/plain=e.desktop;\n" + ours +
           "\n[Removed Associations]\napplication/zip=vmk-atlas.desktop;\n",
       "[Default Applications]\ntext/plain=e.desktop;\n\n[Removed Associations]\n"
       "application/zip=vmk-atlas.desktop;\n"},
      {"ours already, among others", "[Default Applications]\napplication/zip=a;vmk-atlas.desktop;b;\n",
       "[Default Applications]\napplication/zip=vmk-atlas.desktop;a;b;\n",
       "[Default Applications]\napplication/zip=a;b;\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from its own `before`; a missing file makes std::remove fail, which is
    // harmless here.
    std::remove(mimeApps.c_str());
    if (c.before) test::writeFile(mimeApps, *c.before);
    RegisterShellVerbs(program);
    EXPECT_EQ(test::readFile(mimeApps), c.registered);
    UnregisterShellVerbs(program);
    EXPECT_EQ(test::readFile(mimeApps), c.unregistered);
    UnregisterShellVerbs(program);  // puts .vmk back for the next case
  }
}

// With the registry unwritable, neither run may show any box, including the de-registration
// notice, nor write desktop files or touch mimeapps.list.
TEST_F(ShellRegistrationTest, AReadOnlyRegistryMakesBothRunsSilentAndChangesNothing) {
  seed("[HKEY_CLASSES_ROOT\\.zip]\n@=\"Zipper\"\n");
  ASSERT_EQ(::chmod(registryFile.c_str(), 0444), 0);
  const std::string before = test::readFile(registryFile);

  RegisterShellVerbs(program);
  UnregisterShellVerbs(program);

  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(test::readFile(registryFile), before);
  // A missing applications folder shows that no desktop entry was written at all.
  EXPECT_FALSE(test::hostExists(dir / "data/applications"));
  EXPECT_EQ(test::readFile(mimeApps), kOtherMimeApps);
}

}  // namespace
}  // namespace browser
