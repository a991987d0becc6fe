#pragma once
// TMainForm: the archive browser window.
//
// One archive, opened from the command-line argument, listed in a sortable
// grid; pages below it add files (also dropped from the file manager),
// extract all or the selected entries, delete entries, and turn the archive
// into a self-extracting program and back. The window is thin: it sets the
// archive component's properties from its controls, calls the operation and
// shows the result. Every box goes through the platform's user-interface
// service and every dialog through its shell dialogs, so tests drive the
// whole window offscreen.
//
// The class is split over files by concern: MainFormCreate.cpp (frame,
// controls, settings, Quit), MainFormListing.cpp (grid, totals, status
// summary, pop-up menu), MainFormCommands.cpp (Add, drop, Extract, Delete,
// Test, keys, progress, help) and MainFormSfx.cpp (the self-extractor pages).

#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/ZipArchiver.h"
#include "widgets/GridSort.h"
#include "widgets/GridTypes.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMovie;
class QProgressBar;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QWidget;

namespace widgets {
class TSortableGrid;
}

namespace browser {

class TBttn3d;
class TLabel3d;

// What the program hands the window at creation: the argument it was
// started with and where its files are.
struct MainFormSetup {
  std::optional<std::string> argument;  // the first command-line argument
  std::string settingsFile;             // Windows form
  std::string programDirectory;         // Windows form, trailing backslash
};

// The pages of the page control, in tab order.
enum class MainPage { Add = 0, Extract = 1, Delete = 2, ZipExe = 3, Headers = 4 };

// How the window reads its argument: the archive to open, the page to show
// and the picture to animate (empty for none).
struct ArgumentChoice {
  std::string archivePath;
  MainPage page = MainPage::Add;
  std::string picture;
};
ArgumentChoice InterpretArgument(const std::optional<std::string>& argument);

// The settings file could not be written; shown as "Unable to write to "
// followed by its path.
struct SettingsWriteError {
  std::string fileName;
};

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  explicit TMainForm(MainFormSetup setup, QWidget* parent = nullptr);
  ~TMainForm() override;

  archive::TZipArchiver& ZipArchiver1() { return m_zip; }
  const std::string& OpenedArchivePath() const { return m_openedArchive; }
  const std::string& ExtractionDirectory() const { return m_extractionDir; }
  const std::string& RunAfterCommand() const { return m_runAfterCommand; }
  int64_t TotalPacked() const { return m_totalPacked; }
  int64_t TotalUnpacked() const { return m_totalUnpacked; }
  const widgets::TSortOptions& SortOptions() const { return m_sortOptions; }
  int SortColumnIndex() const { return m_sortColumn; }
  // The text the status bar shows for the grid (the summary once filled).
  QString GridHint() const;
  const std::string& SettingsFile() const { return m_setup.settingsFile; }

  // ---- Listing -------------------------------------------------------------
  void ListZipFiles();
  void TotalLine();
  void RatioFilesStatusBar();
  void MasquerDates1Click();
  void MasquerTxComp1Click();
  void MasquerTailleavant1Click();
  void MasquertailleAprs1Click();
  void formTopClick();

  // ---- Commands ------------------------------------------------------------
  void ZipAdd(const std::string& spec);
  void CliCBtn3dAdd();
  // Files and folders dropped from the file manager, as host or Windows
  // paths, in the order they arrived.
  void DropFiles(const std::vector<std::string>& paths);
  // The password decision; false when the add must not go on.
  bool AskPassword();
  void Extract();
  void Delete();
  void Test();
  void Bttn3dBrowseFolderClick();
  void Bttn3DDelComboExtractPathClick();
  void LbDestExtractDblClick();
  void Lb3dAIDEClick();
  // The entries of the selected rows, "Total" row left out.
  std::vector<std::string> SelectedEntries() const;

  // ---- Self-extractor pages -----------------------------------------------
  void ZipToExe();
  void ClicBtn3dEXE();
  void ClicBtn3dZIP();
  void StringGrid1DblClick();
  void LoadIconFile(const std::string& file, int index);
  void Lb3dDefautIcoClick();
  void BrowseIcoClick();
  void IconIndexUDClick();
  void Bttn3dBrowseDefExtractClick();
  void Bttn3dDelDefDirExtractClick();
  // The icon shown in the preview, as .ico bytes (empty when none).
  const archive::TIcon& PreviewIcon() const { return m_previewIcon; }

  // ---- Settings ------------------------------------------------------------
  // Quit: writes position, level, check boxes and histories, then closes.
  // False (window left open) when the settings file cannot be written.
  bool Lb3QuitClick();

  // ---- Controls (named as the window's design names them) -------------------
  QFrame* PlZipName = nullptr;
  QLabel* lb3dZipFileName = nullptr;
  widgets::TSortableGrid* StringGrid1 = nullptr;
  QMenu* PopGridMenu = nullptr;
  QAction* MasquerDates1 = nullptr;
  QAction* MasquerTxComp1 = nullptr;
  QAction* MasquerTailleavant1 = nullptr;
  QAction* MasquertailleAprs1 = nullptr;
  QAction* formTop = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QTabWidget* PageControl1 = nullptr;

  // Add file(s)
  QCheckBox* CBFileAdd = nullptr;
  QCheckBox* CBFolderAdd = nullptr;
  QCheckBox* CbPath = nullptr;
  QCheckBox* CbSubDir = nullptr;
  QCheckBox* CBaskAdd = nullptr;
  QSpinBox* UpTxComp = nullptr;
  QCheckBox* CBPassWord = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  TBttn3d* Bttn3dAdd = nullptr;

  // Extract
  QLabel* LbDestExtract = nullptr;
  QComboBox* ComboExtractPath = nullptr;
  TBttn3d* Bttn3dBrowseFolder = nullptr;
  TBttn3d* Bttn3DDelComboExtractPath = nullptr;
  QCheckBox* CBAllFiles = nullptr;
  QCheckBox* CBSelectedFiles = nullptr;
  QCheckBox* CBUsePathName = nullptr;
  QCheckBox* CBOverWrite = nullptr;
  QCheckBox* CbMsgExtract = nullptr;
  QCheckBox* CBExploExtr = nullptr;
  TBttn3d* Bttn3dExtract = nullptr;

  // Delete file(s)
  QCheckBox* CbAskDel = nullptr;
  TBttn3d* Bttn3dDel = nullptr;

  // ZIP <---> EXE
  QComboBox* ComboDefDirExtr = nullptr;
  TBttn3d* Bttn3dBrowseDefExtract = nullptr;
  TBttn3d* Bttn3dDelDefDirExtract = nullptr;
  QCheckBox* CBForceOverWrite = nullptr;
  QCheckBox* CbSuccesMsg = nullptr;
  QCheckBox* CbAutoRun = nullptr;
  QCheckBox* CbAskFiles = nullptr;
  QGroupBox* CbRunAFile = nullptr;
  QLineEdit* EDCmdLn = nullptr;
  TBttn3d* Bttn3dEXE = nullptr;
  TBttn3d* Bttn3dZIP = nullptr;

  // Headers
  QComboBox* ComboTitre = nullptr;
  QLabel* Image2 = nullptr;
  QLineEdit* IconEdit = nullptr;
  TBttn3d* BrowseIco = nullptr;
  QSpinBox* IconIndexUD = nullptr;  // the index box with its up-down
  TLabel3d* Lb3dDefautIco = nullptr;
  QGroupBox* GbMsgSfx = nullptr;
  QLineEdit* EdMsgSfx = nullptr;
  QCheckBox* CbOk = nullptr;
  QCheckBox* CbOkEsc = nullptr;
  QCheckBox* CbYesNo = nullptr;

  // Right-hand column
  TBttn3d* Btt3dTest = nullptr;
  TLabel3d* Lb3dTest = nullptr;
  QLabel* Image1 = nullptr;
  TBttn3d* Btt3dAide = nullptr;
  TLabel3d* Lb3dAIDE = nullptr;
  TBttn3d* Btt3DQuitter = nullptr;
  TLabel3d* Lb3Quit = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Creation (MainFormCreate.cpp).
  void buildFrame();
  void buildAddPage(QWidget* page);
  void buildExtractPage(QWidget* page);
  void buildDeletePage(QWidget* page);
  void buildZipExePage(QWidget* page);
  void buildHeadersPage(QWidget* page);
  void buildRightColumn(QWidget* column);
  void CreationBttn3d();
  void FormCreate();
  void readSettings();
  void applyTopmost(bool on);
  void writeSetting(const std::string& section, const std::string& key, const std::string& value);
  void writeBoolSetting(const std::string& section, const std::string& key, bool value);
  // Runs a handler the way the application's default exception handler
  // does: a settings write failure becomes its error box.
  bool guarded(const std::function<void()>& handler);

  // Listing (MainFormListing.cpp).
  void setupGrid();
  void fillArchiveStrip();
  void toggleColumn(QAction* item, int column, const char* key);
  void StringGrid1ClickSort(int col, widgets::TSortOptions& options);
  void StringGrid1BeginSort();
  void StringGrid1DrawCell(int col, int row, const QRect& rect, QPainter& canvas);
  void StringGrid1GetCellFormat(int col, int row, widgets::TFormatOptions& format);
  void FormResize();

  // Commands (MainFormCommands.cpp).
  void ZipArchiver1Progress(archive::ProgressType type, int64_t fileSize);
  void ComboExtractPathChange();
  bool filterComboKey(QComboBox* box, QKeyEvent* key);

  // Self-extractor pages (MainFormSfx.cpp).
  void showPreview(const archive::TIcon& icon);
  void exclusiveMessageButton(QCheckBox* clicked);
  void setIconIndexEnabled(bool on);
  void showArchiveName();

  MainFormSetup m_setup;
  archive::TZipArchiver m_zip;
  std::string m_openedArchive;
  bool m_startedWithArgument = false;
  std::string m_extractionDir;
  std::string m_runAfterCommand;
  archive::TIcon m_previewIcon;
  QMovie* m_picture = nullptr;

  int64_t m_totalPacked = 0;
  int64_t m_totalUnpacked = 0;
  int m_sortColumn = 0;
  widgets::TSortOptions m_sortOptions;
  QString m_gridHint;

  int64_t m_progressDone = 0;
  int64_t m_progressTotal = 0;
  int64_t m_progressFiles = 0;
  bool m_created = false;
  const QEvent* m_lastKeyEvent = nullptr;
  QPointer<QWidget> m_lastKeyTarget;
};

}  // namespace browser
