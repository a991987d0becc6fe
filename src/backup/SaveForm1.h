#pragma once
// TSaveForm1: the one-click backup window.
//
// Started on one folder (the program's argument, "-#" marker included), it
// archives that folder with the stored set of options into a working
// archive in the program's "Sas_Zip" folder, optionally makes it a
// self-extractor, copies it under a dated name to the chosen target unit or
// folder, reports what was processed, in use or failed, and keeps a log
// beside the program. The window is thin: the archive component, the
// utilities and the platform layer do the work.
//
// The window's code is split by concern: creation, settings, keys and
// menus (SaveForm1.cpp); the backup set's derived names (BackupSet.cpp);
// the run (BackupRun.cpp); progress, messages, summary and log
// (BackupReport.cpp).

#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "archive/ZipArchiver.h"
#include "platform/File.h"
#include "platform/ProfileString.h"
#include "util/DiskEject.h"
#include "util/FolderDialog.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMovie;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStatusBar;

namespace backup {

class PathLabel;
class ClickLabel;

// Today's moment for the date prefix and the dates the window shows; tests
// fix it. An empty function means the system clock.
void SetClock(std::function<std::time_t()> clock);
std::time_t Now();

// Window metrics.
inline constexpr int kCompactWidth = 400;
inline constexpr int kWideWidth = 590;
inline constexpr int kStartHeight = 300;
inline constexpr int kRunHeight = 330;
// A log that has grown past this many characters is started afresh.
inline constexpr int kLogLimit = 50000;

class TSaveForm1 : public QWidget {
  Q_OBJECT
 public:
  // `argument`: the program's first argument in Windows form, "-#" marker
  // included. The window decides itself whether to show.
  explicit TSaveForm1(const std::string& argument, QWidget* parent = nullptr);
  // The same with the folder where the settings, the working folder and the
  // log are kept (the program's directory; tests give a scratch folder).
  TSaveForm1(const std::string& argument, const std::string& programDir,
             QWidget* parent = nullptr);
  ~TSaveForm1() override;

  // ---- Backup set -------------------------------------------------------
  const std::string& DataPath() const { return m_dataPath; }
  const std::string& FileSpecification() const { return m_fileSpec; }
  const std::string& WorkingDirectory() const { return m_workingDir; }
  const std::string& WorkingArchive() const { return m_workingArchive; }
  const std::string& TargetDirectory() const { return m_targetDir; }
  const std::string& TargetFile() const { return m_targetFile; }
  const std::string& SettingsFile() const { return m_settingsFile; }
  const std::string& LogFileName() const { return m_logFile; }
  // Set when the start decided that the program ends (whole disk, or an
  // argument that names no folder): the window is never shown.
  bool EndRequested() const { return m_endRequested; }
  bool Running() const { return m_running; }

  // ---- Run state --------------------------------------------------------
  int ProcessedCount() const { return m_processed; }
  int LastMessageCode() const { return m_lastMessageCode; }
  const std::string& RunSummary() const { return m_runSummary; }
  const std::string& FormHint() const { return m_formHint; }
  const QStringList& MemoLog() const { return m_memoLog; }
  archive::TZipArchiver& ZipArchiver1() { return *m_zip; }

  // ---- Controls, named as the window's design names them ----------------
  QComboBox* ComboWildCar = nullptr;
  QCheckBox* CbPath = nullptr;
  QCheckBox* CbSubDir = nullptr;
  QLineEdit* EdArchiveName = nullptr;
  QLabel* LbDateZip = nullptr;
  QLabel* LbZipExt = nullptr;
  QCheckBox* CBDatePrefix = nullptr;
  QCheckBox* CBExe = nullptr;
  QCheckBox* CbUpdateZip = nullptr;
  QCheckBox* CBPassWord = nullptr;
  QSpinBox* UpTxComp = nullptr;
  QComboBox* ComboPath = nullptr;
  QPushButton* Bttn3DDelComboPath = nullptr;
  QPushButton* Bttn3dBrowseFolder = nullptr;
  QCheckBox* CbEject = nullptr;
  QCheckBox* AuToClose = nullptr;
  QPushButton* CliCBtn3dZip = nullptr;
  QPushButton* Lb3About = nullptr;
  QPushButton* Lb3Details = nullptr;
  QPushButton* Lb3Quit = nullptr;
  ClickLabel* LbFiltre = nullptr;
  PathLabel* LbFileRep2Sav = nullptr;
  PathLabel* LbFileDest = nullptr;
  PathLabel* LbFileBgZipd = nullptr;
  QLabel* LbResult = nullptr;
  QLabel* LbFileNbProcess = nullptr;
  ClickLabel* Image1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QListWidget* ListBox3 = nullptr;  // processed files
  QListWidget* ListBox1 = nullptr;  // errors
  QListWidget* ListBox2 = nullptr;  // files in use
  QMenu* PopupMenu1 = nullptr;
  QAction* StorePassword = nullptr;
  QMenu* FormatDate = nullptr;
  QAction* JJMM = nullptr;
  QAction* MMJJ = nullptr;
  QAction* AffichageHint = nullptr;

  // ---- Handlers ---------------------------------------------------------
  void UpdateDestination();
  void CBExeClick();
  void CBDatePrefixClick();
  void FormatDateClick();
  void JJMMClick();
  void MMJJClick();
  void AffichageHintClick();
  void ComboPathChange();
  void Bttn3DDelComboPathClick();
  void Bttn3dBrowseFolderClick();
  void ComboWildCarExit();
  void LbFiltreDblClick();
  void StorePasswordClick();
  void Btt3DdetailsClick();
  void Bttn3DAboutClick();
  void CliCBtn3dZip_Click();
  void ZipButGo();
  void CkBtt3DQuitter();
  void Image1Click();
  void ZipArchiver1Progress(archive::ProgressType type, const std::string& fileName,
                            int64_t fileSize);
  void ZipArchiver1Message(int errCode, const std::string& message);
  void RatioFilesStatusBar();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Creation (SaveForm1.cpp).
  void FormCreate(const std::string& argument);
  void buildControls();
  void buildMenu();
  void LoadGlobalSet();
  void NotZipRoot();
  void requestEnd();
  bool FormKeyDown(int key);
  bool keyFilter(QObject* watched, int key, const QString& text);
  void launchFolder(const std::string& path);
  // Settings, histories, eject and log at close; false when the log could
  // not be written (the window then stays open).
  bool saveAtClose();

  // Backup set (BackupSet.cpp).
  void recomputeDatePrefix();
  void swapDateOrder();

  // Run (BackupRun.cpp).
  bool Zippage();
  bool AskPassword();
  void CopieSupport();
  void InfosErreurs();
  void InfosPASErreurs();
  void InfosDES_Erreurs();
  void EjectClose();
  bool mediumReady();
  bool removableTarget() const;
  void showPicture(const char* name, bool animated);

  // Progress, summary and log (BackupReport.cpp).
  void OpenLog();
  void log(const std::string& line);
  bool SaveLog();
  void setFormHint(const std::string& hint);
  void showStatus(const QString& text);
  void setCaption(const std::string& caption);
  void filesInUseTest(const std::string& fileName);

  std::unique_ptr<archive::TZipArchiver> m_zip;
  std::unique_ptr<platform::IniFile> m_ini;
  util::TBrowseForFolderDialog m_bFolder1;
  util::TDiskEject m_diskEject;

  std::string m_argument;
  std::string m_programDir;
  std::string m_settingsFile;
  std::string m_workingDir;
  std::string m_logFile;
  std::string m_dataPath;
  std::string m_fileSpec;
  std::string m_workingArchive;
  std::string m_targetDir;
  std::string m_targetFile;
  std::string m_formHint;
  std::string m_runSummary;

  bool m_endRequested = false;
  bool m_running = false;
  bool m_closeWanted = false;
  bool m_closeDone = false;
  bool m_hintsOn = true;
  bool m_dayFirst = true;
  bool m_copyFailed = false;
  bool m_cancelled = false;  // the user asked to stop this run's add

  int m_processed = 0;
  int m_totalFiles = 0;
  int64_t m_totalBytes = 0;
  int64_t m_batchBytesDone = 0;
  int m_lastMessageCode = 0;
  int64_t m_startTick = 0;
  int64_t m_endTick = 0;

  // Who holds which file open, looked up at most once a second during an
  // add rather than once for every file.
  std::optional<platform::OpenFileCensus> m_census;
  int64_t m_censusTick = 0;

  QStringList m_memoLog;
  QMovie* m_movie = nullptr;
};

}  // namespace backup
