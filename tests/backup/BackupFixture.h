#pragma once
// The backup window on a scratch folder: the program's folder (settings,
// Sas_Zip, log), a small data folder, a target folder, the scripted user
// interface and shell dialogs, a fixed clock (6 December 2026) and a drive
// table with only C: unless a test maps more.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QSpinBox>
#include <QTest>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "Scratch.h"
#include "backup/BackupWidgets.h"
#include "backup/SaveForm1.h"
#include "platform/ProfileString.h"
#include "platform/ScriptedUi.h"
#include "platform/ShellDialogs.h"
#include "util/DiskSpaceQuery.h"

namespace backup::test {

using testsupport::hostExists;
using testsupport::onC;
using testsupport::readFile;
using testsupport::writeFile;

inline std::time_t sixthOfDecember() {
  std::tm when{};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 11;
  when.tm_mday = 6;
  when.tm_hour = 10;
  return std::mktime(&when);
}

// Output of a shell command (for the zip tools used as black-box checks).
inline std::string commandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

inline bool zipTestsOk(const std::string& hostArchive) {
  return std::system(("unzip -tqq '" + hostArchive + "' >/dev/null 2>&1").c_str()) == 0;
}

class BackupWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClock(sixthOfDecember);
    testsupport::makeFolders(prog());
    testsupport::makeFolders(target());
    writeFile(data() + "/alpha.txt", std::string(3000, 'a'));
    writeFile(data() + "/beta.txt", "beta beta beta beta\n");
    writeFile(data() + "/sub/gamma.txt", std::string(5000, 'g'));
  }
  void TearDown() override {
    window.reset();
    SetClock({});
  }

  std::string prog() const { return scratch / "prog"; }
  std::string data() const { return scratch / "data"; }
  std::string target() const { return scratch / "target"; }
  std::string ini() const { return prog() + "/VMK_ATLS.INI"; }
  std::string logFile() const { return prog() + "/VMKLogrun.txt"; }

  // Remembers `winTarget` as the target history's last entry.
  void rememberTarget(const std::string& winTarget) {
    platform::IniFile settings(onC(ini()));
    settings.writeString("HistoryShelDir", "n0", winTarget);
    settings.writeString("HistoryShelDir", "last", winTarget);
  }
  void setExplo(const std::string& key, const std::string& value) {
    platform::IniFile(onC(ini())).writeString("explo", key, value);
  }

  TSaveForm1& open(const std::string& argument) {
    window = std::make_unique<TSaveForm1>(argument, onC(prog()));
    return *window;
  }
  TSaveForm1& openOnData() { return open("-#" + onC(data())); }

  // A click on the Zip button, as the user makes it.
  void clickZip() { QTest::mouseClick(window->CliCBtn3dZip, Qt::LeftButton); }

  std::vector<std::string> logLines() const {
    std::vector<std::string> lines;
    for (const QString& line : window->MemoLog()) lines.push_back(line.toStdString());
    return lines;
  }
  bool logHas(const std::string& piece) const {
    for (const QString& line : window->MemoLog())
      if (line.contains(QString::fromStdString(piece))) return true;
    return false;
  }
  static std::vector<std::string> items(const QListWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
    return out;
  }
  std::vector<std::string> boxTexts() const {
    std::vector<std::string> out;
    for (const auto& box : ui.boxes) out.push_back(box.text);
    return out;
  }

  testsupport::TempDir scratch;
  testsupport::DriveTableGuard drives;
  platform::ScriptedUi ui;
  platform::ScopedUi uiGuard{ui};
  platform::ScriptedShellDialogs dialogs;
  platform::ScopedShellDialogs dialogsGuard{dialogs};
  testsupport::CwdGuard cwd{scratch.path()};
  std::unique_ptr<TSaveForm1> window;
};

}  // namespace backup::test
