#pragma once
// The browser window under test: a scratch folder with its settings file,
// the scripted user interface answering every box, scripted file and folder
// dialogs, a Ctrl key the test holds down, and a desktop opener that only
// records what it was asked to open. Archives are made byte by byte here
// (stored entries, sizes in the directory as the test wants them) or by
// the window's own Add through the real libraries beside the program.

#include <gtest/gtest.h>
#include <zlib.h>

#include <QApplication>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Scratch.h"
#include "archive/ZipRecords.h"
#include "browser/Controls3d.h"
#include "browser/MainForm.h"
#include "platform/KeyState.h"
#include "platform/ProgramFolder.h"
#include "platform/ScriptedUi.h"
#include "platform/ShellDialogs.h"
#include "platform/WinPath.h"
#include "widgets/SortableGrid.h"

namespace browser::test {

using testsupport::onC;

// One stored entry. The directory may claim other sizes than the data has
// (the reader takes them from there), and a wrong CRC makes a damaged entry.
struct ZipItem {
  std::string name;
  std::string data;
  int64_t packed = -1;    // -1: the data's size
  int64_t unpacked = -1;  // -1: the data's size
  bool badCrc = false;
  uint32_t dosDateTime = 0x58915A00;  // 2024-04-17 11:16:00
};

inline void writeZip(const std::string& hostPath, const std::vector<ZipItem>& items,
                     const std::string& comment = {}) {
  using archive::putU16;
  using archive::putU32;
  std::string out;
  std::string central;
  for (const ZipItem& e : items) {
    uint32_t crc = static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    if (e.badCrc) crc ^= 0xA5A5A5A5u;
    const uint32_t size = static_cast<uint32_t>(e.data.size());
    const uint32_t packed = e.packed < 0 ? size : static_cast<uint32_t>(e.packed);
    const uint32_t unpacked = e.unpacked < 0 ? size : static_cast<uint32_t>(e.unpacked);
    const uint32_t offset = static_cast<uint32_t>(out.size());
    putU32(out, archive::kLocalHeaderSig);
    putU16(out, 20);
    putU16(out, 0);
    putU16(out, 0);
    putU32(out, e.dosDateTime);
    putU32(out, crc);
    putU32(out, size);
    putU32(out, size);
    putU16(out, static_cast<uint16_t>(e.name.size()));
    putU16(out, 0);
    out += e.name;
    out += e.data;
    putU32(central, archive::kCentralHeaderSig);
    putU16(central, 20);
    putU16(central, 20);
    putU16(central, 0);
    putU16(central, 0);
    putU32(central, e.dosDateTime);
    putU32(central, crc);
    putU32(central, packed);
    putU32(central, unpacked);
    putU16(central, static_cast<uint16_t>(e.name.size()));
    putU16(central, 0);
    putU16(central, 0);
    putU16(central, 0);
    putU16(central, 0);
    putU32(central, 0x20);
    putU32(central, offset);
    central += e.name;
  }
  const uint32_t centralOffset = static_cast<uint32_t>(out.size());
  out += central;
  putU32(out, archive::kEndRecordSig);
  putU16(out, 0);
  putU16(out, 0);
  putU16(out, static_cast<uint16_t>(items.size()));
  putU16(out, static_cast<uint16_t>(items.size()));
  putU32(out, static_cast<uint32_t>(central.size()));
  putU32(out, centralOffset);
  putU16(out, static_cast<uint16_t>(comment.size()));
  out += comment;
  std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
  std::ofstream(hostPath, std::ios::binary) << out;
}

class BrowserTest : public ::testing::Test {
 protected:
  BrowserTest() {
    const std::string recorder = tmp / "opener.sh";
    testsupport::writeFile(recorder, "#!/bin/sh\necho \"$1\" >> '" + (tmp / "opened.txt") + "'\n");
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    opener = std::make_unique<testsupport::EnvGuard>("VMK_DESKTOP_OPENER", recorder);
  }

  // The window on `argument` (none: started without one).
  TMainForm& open(std::optional<std::string> argument) {
    form.reset();
    form = std::make_unique<TMainForm>(
        MainFormSetup{std::move(argument), settingsFile(), platform::programDirectory()});
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    return *form;
  }
  TMainForm& openArchive(const std::string& hostPath) { return open(onC(hostPath)); }

  std::string settingsFile() const { return onC(tmp / "VMK_ATLS.INI"); }
  std::string opened() const {
    const std::string file = tmp / "opened.txt";
    return testsupport::hostExists(file) ? testsupport::readFile(file) : std::string();
  }

  std::vector<std::string> boxTexts() const {
    std::vector<std::string> texts;
    for (const auto& b : ui.boxes) texts.push_back(b.text);
    return texts;
  }
  QString cell(int col, int row) const { return form->StringGrid1->Cells(col, row); }
  int rows() const { return form->StringGrid1->RowCount(); }
  // The file names of the listed entries, in grid order ("Total" left out).
  std::vector<std::string> listedNames() const {
    std::vector<std::string> names;
    for (int r = 1; r < rows() - 1; ++r)
      names.push_back((cell(5, r) + cell(0, r)).toStdString());
    return names;
  }
  // Names in the archive as the component read them.
  std::vector<std::string> archiveNames() {
    std::vector<std::string> names;
    for (int i = 0; i < form->ZipArchiver1().EntryCount(); ++i)
      names.push_back(form->ZipArchiver1().Entry(i).FileName);
    std::sort(names.begin(), names.end());
    return names;
  }
  void selectRows(int top, int bottom) {
    form->StringGrid1->SetSelection({0, top, 6, bottom});
  }

  testsupport::TempDir tmp;
  platform::ScriptedUi ui;
  platform::ScopedUi uiGuard{ui};
  platform::ScriptedShellDialogs dialogs;
  platform::ScopedShellDialogs dialogsGuard{dialogs};
  bool ctrlDown = false;
  platform::ScopedCtrlKeyProbe ctrl{[this] { return ctrlDown; }};
  std::unique_ptr<testsupport::EnvGuard> opener;
  std::unique_ptr<TMainForm> form;
};

}  // namespace browser::test
