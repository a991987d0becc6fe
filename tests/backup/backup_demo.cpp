// Not a test: shows the backup window on a small data folder in FOLDER, for
// screenshots. With --run it makes a backup at once while another program
// holds one of the files open, so the window ends wide with that file in
// the files-in-use list. Quits after MS milliseconds (runs until closed
// without).
//
//   backup_demo FOLDER [--run] [MS]
//   backup_demo -#FOLDER      the window as the program's backup run opens
//                             it, with the settings beside this program

#include <QApplication>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <string>

#include "backup/SaveForm1.h"
#include "platform/ProfileString.h"
#include "platform/qt/QtDesktop.h"
#include "platform/WinPath.h"

namespace {

void write(const std::filesystem::path& path, const std::string& text, int repeat) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < repeat; ++i) out << text;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
  platform::QtDesktop desktop;
  if (argc < 2) return 2;
  if (std::string(argv[1]).starts_with("-#")) {
    QApplication::setQuitOnLastWindowClosed(true);
    backup::TSaveForm1 window(argv[1]);
    return app.exec();
  }
  const std::filesystem::path base = std::filesystem::absolute(argv[1]);
  const bool run = argc > 2 && std::string(argv[2]) == "--run";
  const int ms = argc > (run ? 3 : 2) ? std::stoi(argv[run ? 3 : 2]) : 0;

  const std::filesystem::path data = base / "Projects";
  write(data / "report.doc", "Quarterly report, second draft.\n", 400);
  write(data / "budget.xls", "1;2;3;4;5;6;7;8;9\n", 900);
  write(data / "notes.txt", "Call the printer on Monday.\n", 60);
  write(data / "photos/holiday.png", std::string(64, '\x7f'), 200);
  write(data / "src/main.c", "int main(void) { return 0; }\n", 30);
  std::filesystem::create_directories(base / "prog");
  std::filesystem::create_directories(base / "Backups");
  const std::string prog = platform::hostToWindows((base / "prog").string());
  const std::string target = platform::hostToWindows((base / "Backups").string()) + "\\";
  platform::IniFile ini(prog + "\\VMK_ATLS.INI");
  ini.writeString("HistoryShelDir", "n0", target);
  ini.writeString("HistoryShelDir", "last", target);
  ini.writeString("explo", "level", "6");

  QProcess holder;
  backup::TSaveForm1 window("-#" + platform::hostToWindows(data.string()), prog);
  window.move(40, 40);
  if (run) {
    holder.start("/bin/sh",
                 {"-c", "exec 3<'" + QString::fromStdString((data / "report.doc").string()) +
                            "'; echo ready; sleep 600"});
    holder.waitForReadyRead(10000);
    QTimer::singleShot(500, &window, [&window] { window.CliCBtn3dZip->click(); });
  }
  if (ms > 0) QTimer::singleShot(ms, &app, &QApplication::quit);
  const int result = app.exec();
  holder.kill();
  holder.waitForFinished();
  return result;
}
