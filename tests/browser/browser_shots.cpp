// browser_shots: puts the browser window in the states the README shows and
// saves each as a PNG. Run it on a real display (docs/screenshots/make.sh
// starts Xvfb for it); the window is driven through its controls and the
// mouse the way a person would, with the scripted boxes answering.
//
//   browser_shots SAMPLE.ZIP OUTPUT_FOLDER

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include <unistd.h>

#include "browser/MainForm.h"
#include "platform/ProgramFolder.h"
#include "platform/qt/QtDesktop.h"
#include "platform/ProfileString.h"
#include "platform/WinPath.h"
#include "widgets/SortableGrid.h"

namespace {

void save(QWidget& window, const std::string& folder, const char* name) {
  QApplication::processEvents();
  QTest::qWait(300);
  const std::string path = folder + "/" + name;
  if (!window.grab().save(QString::fromStdString(path))) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  std::printf("%s\n", path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: browser_shots SAMPLE.ZIP OUTPUT_FOLDER\n");
    return 2;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("VMK_ATLAS");
  platform::QtDesktop desktop;
  const std::string sample = std::filesystem::absolute(argv[1]).string();
  const std::string out = std::filesystem::absolute(argv[2]).string();
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("vmk_shots_" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch);
  const std::string settings = platform::hostToWindows((scratch / "VMK_ATLS.INI").string());
  platform::IniFile(settings).writeString("explo", "ftop", "0");

  // The sample sorted by size ("Before"), largest first: a right click on
  // the title sorts, and the first one sorts descending.
  {
    // Opened as the file manager's "Zip To Files" does: on the Extract page,
    // with its picture.
    browser::TMainForm form(
        {"-!" + platform::hostToWindows(sample), settings, platform::programDirectory()});
    form.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form)) std::fprintf(stderr, "the window is not active\n");
    widgets::TSortableGrid& grid = *form.StringGrid1;
    grid.setFocus();
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, grid.CellRect(4, 0).center());
    form.ComboExtractPath->setEditText("C:\\home\\me\\Restored\\");
    save(form, out, "extract-page.png");

    form.PageControl1->setCurrentIndex(static_cast<int>(browser::MainPage::Add));
    save(form, out, "listing-sorted-by-size.png");

    form.PageControl1->setCurrentIndex(static_cast<int>(browser::MainPage::Headers));
    form.ComboTitre->setEditText("Our holiday photos");
    save(form, out, "headers-page-with-icon.png");
  }

  // A long Add: a large file of mixed data, shown while the bar moves.
  {
    const std::filesystem::path big = scratch / "recordings.wav";
    {
      std::ofstream file(big, std::ios::binary);
      std::mt19937 random(7);
      std::string block(1 << 20, '\0');
      for (int mb = 0; mb < 160; ++mb) {
        for (size_t i = 0; i < block.size(); ++i)
          block[i] = static_cast<char>((i % 97 < 60) ? 'a' + i % 7 : random() & 0xFF);
        file.write(block.data(), static_cast<std::streamsize>(block.size()));
      }
    }
    std::filesystem::copy_file(sample, scratch / "photos.zip");
    browser::TMainForm form({platform::hostToWindows((scratch / "photos.zip").string()), settings,
                             platform::programDirectory()});
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) std::fprintf(stderr, "the window is not shown\n");
    bool saved = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      const int value = form.ProgressBar1->value();
      if (!saved && form.ProgressBar1->isVisible() && value >= 35 && value <= 75) {
        saved = true;
        save(form, out, "adding-with-progress.png");
      }
    });
    watch.start(50);
    form.UpTxComp->setValue(9);
    form.ZipAdd(platform::hostToWindows(big.string()));
    if (!saved) std::fprintf(stderr, "the Add ended before the bar was half way\n");
  }
  std::filesystem::remove_all(scratch);
  return 0;
}
