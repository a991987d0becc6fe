// The backup window's whole run (archive, copy to the target, delete the
// working archive) on a folder, timed from the click on Zip to the end of
// the report, offscreen. Prints one line per run and the median:
//
//   backup_bench FOLDER SCRATCH LEVEL REPEATS
//   run 1: 12.345 s
//   median: 12.345 s  archive: 123456789 bytes
//
// SCRATCH holds the program's folder (settings, Sas_Zip, log) and the
// target; both are made afresh for every run. bench/backup_bench.py puts it
// beside `vmkzip add` of the same folder.

#include <QApplication>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "backup/SaveForm1.h"
#include "platform/ProfileString.h"
#include "platform/ScriptedUi.h"
#include "platform/WinPath.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: backup_bench FOLDER SCRATCH LEVEL REPEATS\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const fs::path folder = fs::absolute(argv[1]);
  const fs::path scratch = fs::absolute(argv[2]);
  const std::string level = argv[3];
  const int repeats = std::max(1, std::atoi(argv[4]));
  // Nothing may wait for a person: every box is answered and recorded.
  platform::ScriptedUi ui;
  platform::ScopedUi uiGuard(ui);

  std::vector<double> times;
  uintmax_t archiveSize = 0;
  for (int run = 1; run <= repeats; ++run) {
    fs::remove_all(scratch);
    fs::create_directories(scratch / "prog");
    fs::create_directories(scratch / "target");
    const std::string prog = platform::hostToWindows((scratch / "prog").string());
    const std::string target = platform::hostToWindows((scratch / "target").string()) + "\\";
    platform::IniFile ini(prog + "\\VMK_ATLS.INI");
    ini.writeString("HistoryShelDir", "n0", target);
    ini.writeString("HistoryShelDir", "last", target);
    ini.writeString("explo", "level", level);
    ini.writeString("explo", "date", "0");
    backup::TSaveForm1 window("-#" + platform::hostToWindows(folder.string()), prog);
    const auto start = std::chrono::steady_clock::now();
    window.CliCBtn3dZip->click();
    const auto end = std::chrono::steady_clock::now();
    const fs::path made = scratch / "target" / (folder.filename().string() + ".Zip");
    if (!fs::exists(made) || !ui.boxes.empty()) {
      std::fprintf(stderr, "run %d made no archive%s%s\n", run, ui.boxes.empty() ? "" : ": ",
                   ui.boxes.empty() ? "" : ui.boxes.front().text.c_str());
      return 1;
    }
    archiveSize = fs::file_size(made);
    times.push_back(std::chrono::duration<double>(end - start).count());
    std::printf("run %d: %.3f s\n", run, times.back());
    std::fflush(stdout);
  }
  std::sort(times.begin(), times.end());
  std::printf("median: %.3f s  archive: %ju bytes\n", times[times.size() / 2], archiveSize);
  fs::remove_all(scratch);
  return 0;
}
