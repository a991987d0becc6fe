// TSaveForm1: creation, the stored settings, keys, menus and the close.

#include "backup/SaveForm1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMovie>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>

#include "backup/BackupWidgets.h"
#include "platform/ProgramFolder.h"
#include "platform/UserInterface.h"
#include "platform/WinPath.h"
#include "util/ComboIniStock.h"
#include "util/EXPL_AboutBoxUnit.h"
#include "util/Encryp.h"
#include "util/FonctionsChaine.h"
#include "util/LancerDesExe.h"
#include "util/Lg_Vmk.h"
#include "util/PsswIni.h"
#include "util/SettingsFile.h"

namespace backup {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The window's own hint, kept enciphered with the constant routine.
constexpr const char* kFormHintScrambled =
    "FA1024D3A9579959E6087282AB42FC38F04BF7033CFD29C36DC1";

// The general section holds the date order and the hint switch; explo holds the backup options.
// Both are read in LoadGlobalSet.
constexpr const char* kGeneral = "general";
constexpr const char* kExplo = "explo";

// "tooltip|status text": the part before the bar is the tooltip, the part
// after it the status-bar text (the whole text when there is no bar).
void setHint(QWidget* widget, const QString& hint) {
  // A hint with no bar serves as both tooltip and status text. For example, "|Change / Add a
  // filter" gives an empty tooltip and "Change / Add a filter" in the status bar.
  const qsizetype bar = hint.indexOf('|');
  widget->setToolTip(bar < 0 ? hint : hint.left(bar));
  widget->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

QCheckBox* checkBox(QWidget* parent, const char* caption, QRect where, const char* hint) {
  auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
  box->setGeometry(where);
  // A null hint leaves the box with no tooltip and no status text.
  if (hint) setHint(box, QString::fromUtf8(hint));
  return box;
}

QLabel* label(QWidget* parent, const char* caption, QRect where) {
  auto* text = new QLabel(QString::fromUtf8(caption), parent);
  text->setGeometry(where);
  return text;
}

QPushButton* roundButton(QWidget* parent, const QString& caption, QRect where,
                         const QString& face) {
  auto* button = new QPushButton(caption, parent);
  button->setGeometry(where);
  // Half the width as the radius makes square buttons round; the 90x90 Zip button gets a 45px
  // radius.
  const int radius = where.width() / 2;
  button->setStyleSheet(
      QString("QPushButton { background: %1; border: 2px outset #c8c8c8; border-radius: %2px; }"
              "QPushButton:pressed { border-style: inset; }")
          .arg(face)
          .arg(radius));
  return button;
}

// The key filter of the name edit and the two combo boxes: what a file or
// folder name may safely hold on every system the archive may reach.
bool acceptedCharacter(QChar c) {
  // Any character above 127 is refused, so accented letters never reach a name or a path.
  if (c.unicode() > 127) return false;
  const char a = static_cast<char>(c.unicode());
  if ((a >= '0' && a <= '9') || (a >= 'A' && a <= 'Z') || (a >= 'a' && a <= 'z')) return true;
  // Besides ASCII letters and digits, only these marks pass. The colon and backslash let a full
  // path be typed in the target box, while slash, quotes, ?, <, > and | are refused.
  return std::string_view(" !#$&*-.:\\_~@").find(a) != std::string_view::npos;
}

// A function-local static, so the clock exists at first use and stays empty until SetClock
// installs one.
std::function<std::time_t()>& clockFunction() {
  static std::function<std::time_t()> clock;
  return clock;
}

}  // namespace

// Passing an empty function makes Now return to the system time.
void SetClock(std::function<std::time_t()> clock) { clockFunction() = std::move(clock); }

std::time_t Now() {
  const auto& clock = clockFunction();
  // The window's date texts, log banners and date prefix read the time through here, so an
  // installed clock governs all of them.
  return clock ? clock() : std::time(nullptr);
}

TSaveForm1::TSaveForm1(const std::string& argument, QWidget* parent)
    : TSaveForm1(argument, platform::programDataDirectory(), parent) {}

TSaveForm1::TSaveForm1(const std::string& argument, const std::string& programDir,
                       QWidget* parent)
    : QWidget(parent),
      m_zip(std::make_unique<archive::TZipArchiver>(this)),
      m_bFolder1(this),
      m_argument(argument),
      m_programDir(util::AddBackslash(programDir)) {
  // The controls must exist first, because both the menu code and FormCreate set and read them.
  buildControls();
  buildMenu();
  FormCreate(argument);
}

// FormDestroy: the component releases the compression library.
TSaveForm1::~TSaveForm1() {
  // The application-wide filter installed in FormCreate is removed before the window goes, so no
  // later event is routed into a window being destroyed.
  qApp->removeEventFilter(this);
  archive::TZipArchiver::UnloadZipLibrary();
}

void TSaveForm1::buildControls() {
  setFont(QFont("Arial", 8));

  auto* info = new QGroupBox(this);
  info->setGeometry(4, 0, 270, 44);
  label(info, "- Datas path : ", {6, 8, 84, 15});
  // Both path labels shorten at backslashes; the file-in-progress label below shortens at '/'
  // instead.
  LbFileRep2Sav = new PathLabel('\\', info);
  LbFileRep2Sav->setGeometry(90, 8, 176, 15);
  label(info, "- Target file  : ", {6, 24, 84, 15});
  LbFileDest = new PathLabel('\\', info);
  LbFileDest->setGeometry(90, 24, 176, 15);

  auto* group1 = new QGroupBox("1.Data type ", this);
  group1->setGeometry(4, 46, 270, 66);
  LbFiltre = new ClickLabel("Filters :  ", group1);
  LbFiltre->setGeometry(8, 20, 52, 20);
  setHint(LbFiltre, "|Double click del history.");
  ComboWildCar = new QComboBox(group1);
  ComboWildCar->setEditable(true);
  // With NoInsert, an entry joins the history only through AddToHistory: on Enter, when leaving
  // the filter box, or after a folder browse.
  ComboWildCar->setInsertPolicy(QComboBox::NoInsert);
  ComboWildCar->setGeometry(62, 18, 150, 22);
  ComboWildCar->setEditText("*.*");
  setHint(ComboWildCar, "|Change / Add a filter");
  CbPath = checkBox(group1, "&Store Dir Names", {8, 42, 125, 20}, "|Store full pathnames");
  CbSubDir =
      checkBox(group1, "&Store Recursive Dir", {135, 42, 132, 20}, "Store all recursive directories.");

  auto* group2 = new QGroupBox("2. Zip file characteristics ", this);
  group2->setGeometry(4, 114, 270, 92);
  label(group2, "Name : ", {8, 20, 40, 20});
  LbDateZip = label(group2, "0000", {46, 20, 34, 20});
  LbDateZip->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  EdArchiveName = new QLineEdit(group2);
  EdArchiveName->setGeometry(82, 19, 136, 22);
  LbZipExt = label(group2, ".XXX", {220, 20, 44, 20});
  CBDatePrefix = checkBox(group2, "Date Prefix", {8, 44, 88, 20},
                          "|Renamed with the current date for easy identification.");
  CBExe = checkBox(group2, "Self-extractive", {98, 44, 100, 20},
                   "|Create a self-extracting zip file.");
  CbUpdateZip = checkBox(group2, "Update", {200, 44, 66, 20},
                         "|Update your previous Zip file. Fastest compression method.");
  CBPassWord = checkBox(group2, "Password", {8, 66, 88, 20},
                        "|Store a permanent password for next archives. RIGHT Mouse click");
  auto* levelLabel = label(group2, "Compression rate : ", {98, 66, 104, 20});
  setHint(levelLabel, "1=Very quick --  9=Very slow but compact.");
  UpTxComp = new QSpinBox(group2);
  // The 1..9 range also bounds the level read from the settings, because the spin box clamps any
  // out-of-range value it is given.
  UpTxComp->setRange(1, 9);
  UpTxComp->setGeometry(204, 65, 48, 22);

  auto* group3 = new QGroupBox("3. Target Unit / Path  ", this);
  group3->setGeometry(4, 208, 270, 48);
  Bttn3DDelComboPath = roundButton(group3, "-", {8, 20, 22, 22}, "#d8d8d8");
  ComboPath = new QComboBox(group3);
  ComboPath->setEditable(true);
  ComboPath->setInsertPolicy(QComboBox::NoInsert);
  ComboPath->setGeometry(34, 20, 202, 22);
  setHint(ComboPath, "|Choose a unit or/and a full path to store your archives.");
  Bttn3dBrowseFolder = roundButton(group3, "...", {240, 20, 24, 22}, "#d8d8d8");

  CliCBtn3dZip = roundButton(this, "Zip", {280, 70, 90, 90}, "rgb(0,128,128)");
  CliCBtn3dZip->setStyleSheet(CliCBtn3dZip->styleSheet() +
                              "QPushButton { color: white; border-width: 4px; }");
  QFont zipFont("Arial", 16);
  zipFont.setBold(true);
  CliCBtn3dZip->setFont(zipFont);

  auto* options = label(this, " Options ", {280, 164, 110, 14});
  options->setStyleSheet("font-weight: bold;");
  CbEject = checkBox(this, "&Medium Ejection", {282, 178, 114, 18},
                     "|Dsk ejection ( Zip100 ) at the end of the archiving process ( to avoid "
                     "forgetting it in the central unit ).");
  AuToClose = checkBox(this, "Auto close...", {282, 196, 114, 18},
                       "|Auto Close except errors after process.");

  // The three action labels, each in a raised bevel beside a small round
  // button that does the same.
  struct Action {
    const char* caption;
    const char* hint;
    int top;
    QPushButton** labelMember;
  };
  const Action actions[] = {{"Help", "Help file and about box.", 4, &Lb3About},
                            {"De&tails", "| F5 key for details.", 24, &Lb3Details},
                            {"&Quit", "| ESC key to quit.", 44, &Lb3Quit}};
  for (const Action& action : actions) {
    // The dot's click is forwarded to the text button's click, so each pair shares the single
    // handler connected to the text button below.
    auto* dot = roundButton(this, "", {284, action.top + 3, 12, 12}, "#b0c4de");
    auto* text = new QPushButton(QString::fromUtf8(action.caption), this);
    text->setGeometry(300, action.top, 90, 18);
    text->setStyleSheet("QPushButton { border: 1px outset #c8c8c8; text-align: left; "
                        "padding-left: 4px; } QPushButton:hover { border-style: inset; }");
    setHint(text, QString::fromUtf8(action.hint));
    *action.labelMember = text;
    connect(dot, &QPushButton::clicked, text, &QPushButton::click);
  }

  Image1 = new ClickLabel(this);
  Image1->setGeometry(6, 258, 22, 22);
  Image1->setScaledContents(true);
  setHint(Image1, "|Clic to launch explorer to check data saving results.");
  LbResult = label(this, "", {34, 262, 362, 15});
  LbResult->setStyleSheet("color: #a00000; font-weight: bold;");
  LbFileBgZipd = new PathLabel('/', this);
  LbFileBgZipd->setGeometry(6, 284, 388, 14);
  ProgressBar1 = new QProgressBar(this);
  // The 0..100 range matches the percentage the progress handler computes; it keeps a file that
  // has started at 1 or above.
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setGeometry(6, 299, 388, 8);
  ProgressBar1->hide();
  StatusBar1 = new QStatusBar(this);
  // The status bar is a plain child with no layout, so resizeEvent places it by hand.
  StatusBar1->setSizeGripEnabled(false);

  LbFileNbProcess = label(this, "Processed files : ", {404, 4, 182, 15});
  ListBox3 = new QListWidget(this);
  ListBox3->setGeometry(404, 20, 182, 120);
  label(this, "Error(s)  :", {404, 144, 182, 15});
  ListBox1 = new QListWidget(this);
  ListBox1->setGeometry(404, 160, 182, 44);
  auto* inUse = label(this, "Files in use  : ", {404, 208, 182, 15});
  ListBox2 = new QListWidget(this);
  ListBox2->setGeometry(404, 224, 182, 50);
  setHint(inUse, "|Better close all your applications before DataSaving. Files in Used are "
                 "meanwhile stored in zip file.");
  // The label's hint starts with a bar, so the joined string also gives the list an empty tooltip
  // and the same status text.
  setHint(ListBox2, inUse->toolTip() + "|" + inUse->statusTip());

  connect(CBExe, &QCheckBox::clicked, this, [this] { CBExeClick(); });
  connect(CBDatePrefix, &QCheckBox::clicked, this, [this] { CBDatePrefixClick(); });
  // Each of these edits re-derives the specification, working archive and target file at once, so
  // the labels always show what a run would use.
  connect(EdArchiveName, &QLineEdit::textChanged, this, [this] { UpdateDestination(); });
  connect(ComboPath, &QComboBox::editTextChanged, this, [this] { ComboPathChange(); });
  // Picking an entry may fire both this signal and the edit-text signal; ComboPathChange
  // recomputes from the current text, so running it twice gives the same result.
  connect(ComboPath, &QComboBox::currentIndexChanged, this, [this] { ComboPathChange(); });
  connect(ComboWildCar, &QComboBox::editTextChanged, this, [this] { UpdateDestination(); });
  connect(Bttn3DDelComboPath, &QPushButton::clicked, this, [this] { Bttn3DDelComboPathClick(); });
  connect(Bttn3dBrowseFolder, &QPushButton::clicked, this, [this] { Bttn3dBrowseFolderClick(); });
  connect(LbFiltre, &ClickLabel::doubleClicked, this, [this] { LbFiltreDblClick(); });
  connect(CliCBtn3dZip, &QPushButton::clicked, this, [this] { CliCBtn3dZip_Click(); });
  connect(Lb3About, &QPushButton::clicked, this, [this] { Bttn3DAboutClick(); });
  connect(Lb3Details, &QPushButton::clicked, this, [this] { Btt3DdetailsClick(); });
  connect(Lb3Quit, &QPushButton::clicked, this, [this] { CkBtt3DQuitter(); });
  connect(Image1, &ClickLabel::clicked, this, [this] { Image1Click(); });
  // ListBox1Click, ListBox3Click: the clicked line becomes the list's hint,
  // so a long line can be read whole in the status bar.
  for (QListWidget* list : {ListBox1, ListBox3}) {
    connect(list, &QListWidget::itemClicked, this, [this, list](QListWidgetItem* item) {
      // The clicked line becomes the list's status tip, so the window-level hint handling shows it
      // again when the mouse returns to the list.
      list->setStatusTip(item->text());
      showStatus(item->text());
    });
  }
  // The filters sit on the line edits because an editable combo box delivers its key presses to
  // its editor.
  ComboWildCar->lineEdit()->installEventFilter(this);
  ComboPath->lineEdit()->installEventFilter(this);
  EdArchiveName->installEventFilter(this);
}

void TSaveForm1::buildMenu() {
  PopupMenu1 = new QMenu(this);
  StorePassword = PopupMenu1->addAction("Store / Change Permanent Zip Password ");
  // The shortcut works while the menu is hidden only because the action is also added to the
  // window; an action that lives only in a closed menu does not handle shortcuts.
  StorePassword->setShortcut(QKeySequence("Ctrl+P"));
  StorePassword->setShortcutContext(Qt::WindowShortcut);
  addAction(StorePassword);
  connect(StorePassword, &QAction::triggered, this, [this] { StorePasswordClick(); });
  FormatDate = PopupMenu1->addMenu("Change Date-prefix format");
  JJMM = FormatDate->addAction("JJMM");
  MMJJ = FormatDate->addAction("MMJJ");
  JJMM->setCheckable(true);
  MMJJ->setCheckable(true);
  // The example texts are rebuilt each time the submenu opens, so they show the current date in
  // both orders.
  connect(FormatDate, &QMenu::aboutToShow, this, [this] { FormatDateClick(); });
  connect(JJMM, &QAction::triggered, this, [this] { JJMMClick(); });
  connect(MMJJ, &QAction::triggered, this, [this] { MMJJClick(); });
  AffichageHint = PopupMenu1->addAction("Show hints.");
  AffichageHint->setCheckable(true);
  connect(AffichageHint, &QAction::triggered, this, [this] { AffichageHintClick(); });
  setContextMenuPolicy(Qt::CustomContextMenu);
  // The popup opens at the click point, mapped from window to screen coordinates.
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(mapToGlobal(at)); });
}

// FormCreate: the start sequence.
void TSaveForm1::FormCreate(const std::string& argument) {
  // All paths derive from the program folder and are set first, because everything below reads the
  // settings, the working folder or the log name.
  m_settingsFile = util::SettingsFileName(m_programDir);
  m_ini = std::make_unique<platform::IniFile>(m_settingsFile);
  m_workingDir = m_programDir + "Sas_Zip\\";
  m_logFile = m_programDir + util::kLogFileName;
  // The application-wide filter lets the window see the key presses, focus changes and tooltips of
  // all its controls before they do (see eventFilter).
  qApp->installEventFilter(this);

  resize(kCompactWidth, kStartHeight);
  setWindowTitle("Daily Data Saving and compression tool.");
  // If the routine yields no value, the hint reduces to "|" and the status text is empty.
  const auto plainHint = util::CryptConstant(kFormHintScrambled, "", false);
  setFormHint("|" + plainHint.value_or(std::string()));
  LbFileNbProcess->setText("Processed files : ");
  setHint(Bttn3DDelComboPath, "Del history");
  setHint(Bttn3dBrowseFolder, "Select Storage unit/directory");

  // The shell hands the folder over as a host path; inside, paths have
  // drive letters.
  std::string folder = argument.size() > 2 ? argument.substr(2) : std::string();
  if (!folder.empty() && !platform::isWindowsPath(folder)) folder = platform::toWindowsPath(folder);
  // The leading two characters are joined again in front of the converted folder; only
  // ArchiveNameFromPath reads this combined text.
  const std::string marked = argument.substr(0, std::min<size_t>(2, argument.size())) + folder;
  m_dataPath = util::DisplayNamePath(folder);

  const bool isFolder = util::DirectoryTest(m_dataPath);
  // A folder path shorter than four characters, such as C:\, is a drive root.
  if (isFolder && m_dataPath.size() < 4) {
    NotZipRoot();
  } else if (isFolder) {
    show();
  } else {
    // An argument that names no folder would leave a process without a
    // window; say why and end instead.
    platform::ui().messageBox(
        "\"" + m_dataPath + "\" is not an existing folder.\r\rChoose a folder and its verb "
                            "\"Files To Zip\" to save it.",
        "", platform::mb::Ok | platform::mb::IconInformation);
    requestEnd();
  }

  // The rest of the start still runs after an end request. closeEvent then accepts at once because
  // m_endRequested is set, so no setting or log line is written.
  util::CreateDirectoryPath(m_workingDir);
  LoadGlobalSet();
  util::LoadHistory(*ComboPath, m_settingsFile, "HistoryShelDir");
  util::LoadHistory(*ComboWildCar, m_settingsFile, "HWC");
  // The final UpdateDestination at the end is the one that sees m_targetDir, the extension label
  // and the prefix all set.
  UpdateDestination();
  m_targetDir = util::AddBackslash(ComboPath->currentText().toStdString());
  LbZipExt->setText(CBExe->isChecked() ? ".Exe" : ".Zip");
  recomputeDatePrefix();
  {
    // The signal is blocked so that filling in the name does not trigger UpdateDestination; the
    // final call covers it.
    const QSignalBlocker quiet(EdArchiveName);
    EdArchiveName->setText(qs(util::ArchiveNameFromPath(marked, false, false)));
  }
  m_zip->SetVerbose(false);
  m_zip->SetTrace(false);
  m_zip->SetUnattended(false);
  using S = archive::AddStoreSuffixEnum;
  archive::AddStoreExts stored;
  for (S s : {S::assGIF, S::assPNG, S::assZ, S::assZIP, S::assZOO, S::assARC, S::assLZH, S::assARJ,
              S::assTAZ, S::assTGZ, S::assLHA})
    stored.include(s);
  m_zip->SetAddStoreSuffixes(stored);
  m_zip->SetSFXPath("VmkSFX.bin");
  m_zip->SetHowToDelete(archive::DeleteOpts::htdFinal);
  m_zip->SetKeepFreeOnDisk1(0);
  m_zip->SetPasswordReqCount(0);
  m_zip->SetExtrOptions({});
  // The archiver calls back into the window for progress and messages; the window owns it, so the
  // captured this outlives every callback.
  m_zip->OnProgress = [this](archive::TZipArchiver&, archive::ProgressType type,
                             const std::string& name, int64_t size) {
    ZipArchiver1Progress(type, name, size);
  };
  m_zip->OnMessage = [this](archive::TZipArchiver&, int code, const std::string& text) {
    ZipArchiver1Message(code, text);
  };
  m_zip->LoadZipLibrary();
  UpdateDestination();
  // The log memo is only filled here; the file itself is rewritten by SaveLog at close.
  OpenLog();
}

// NotZipRoot: a drive root is refused; the program ends without a window
// and without writing any setting.
void TSaveForm1::NotZipRoot() {
  platform::ui().messageBox(
      "Oua.. Your are a cold-blooded user ;-).\r\rSorry this tool is not made to backup your "
      "entire Hard disk.",
      "", platform::mb::Ok | platform::mb::IconInformation);
  requestEnd();
}

void TSaveForm1::requestEnd() {
  // The flag makes closeEvent accept at once, which skips saving the histories, settings and log.
  m_endRequested = true;
  // Queued, so that it reaches the message loop the program starts next.
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TSaveForm1::LoadGlobalSet() {
  // When a key is absent these defaults apply: day first, hints on, level 1, no self-extractor,
  // subfolders, stored paths and date prefix on, and the rest off.
  m_dayFirst = m_ini->readBool(kGeneral, "dm", true);
  JJMM->setChecked(m_dayFirst);
  MMJJ->setChecked(!m_dayFirst);
  m_hintsOn = m_ini->readBool(kGeneral, "vhint", true);
  AffichageHint->setChecked(m_hintsOn);
  UpTxComp->setValue(m_ini->readInteger(kExplo, "level", 1));
  CBExe->setChecked(m_ini->readBool(kExplo, "sfx", false));
  CbSubDir->setChecked(m_ini->readBool(kExplo, "subdir", true));
  CbPath->setChecked(m_ini->readBool(kExplo, "storepath", true));
  CBPassWord->setChecked(m_ini->readBool(kExplo, "pass", false));
  CbUpdateZip->setChecked(m_ini->readBool(kExplo, "update", false));
  CBDatePrefix->setChecked(m_ini->readBool(kExplo, "date", true));
  CbEject->setChecked(m_ini->readBool(kExplo, "eject", false));
  AuToClose->setChecked(m_ini->readBool(kExplo, "close", false));
}

void TSaveForm1::AffichageHintClick() {
  // The hint switch is written immediately rather than waiting for the close.
  m_hintsOn = AffichageHint->isChecked();
  m_ini->writeBool(kGeneral, "vhint", m_hintsOn);
  // Clearing the status bar removes any hint already shown when hints are switched off.
  if (!m_hintsOn) StatusBar1->clearMessage();
}

void TSaveForm1::StorePasswordClick() {
  util::TFormPswIni dialog(m_settingsFile, this);
  // The password dialog opens with its timeout group disabled and blocks until it is closed.
  dialog.TimeoutGroup()->setEnabled(false);
  dialog.exec();
}

void TSaveForm1::Btt3DdetailsClick() {
  // Any width at or below the compact width grows to the wide width, and anything wider shrinks
  // back; F5 uses the opposite test with the same result.
  resize(width() <= kCompactWidth ? kWideWidth : kCompactWidth, height());
}

void TSaveForm1::Bttn3DAboutClick() {
  util::TEXPL_AboutBox about(this);
  about.OnHelp = [this](int) { util::LaunchCommand(m_programDir + "velomark.hlp", 1, false); };
  about.exec();
}

// Folders open in the desktop's file manager (a folder has no associated
// program here); a document opens in its associated program, or in the
// file manager's choice when it has none.
void TSaveForm1::launchFolder(const std::string& path) {
  // A path ending in a backslash goes straight to the file manager. A document that fails to
  // launch also falls back to the file manager.
  if (!path.ends_with('\\') && util::LaunchCommand(path, 1, false)) return;
  util::LaunchCommand("explorer.exe /e," + path, 1, false);
}

// FormKeyDown: the window sees every key first.
bool TSaveForm1::FormKeyDown(int key) {
  switch (key) {
    case Qt::Key_Escape:
      // Returning true consumes the key, so neither Esc nor the function keys reach the focused
      // control.
      CkBtt3DQuitter();
      return true;
    case Qt::Key_F5:
      resize(width() > kCompactWidth ? kCompactWidth : kWideWidth, height());
      return true;
    case Qt::Key_F9:
      launchFolder(m_workingDir);
      return true;
    case Qt::Key_F10:
      // The backslash is ensured so the target always takes the folder branch of launchFolder.
      launchFolder(util::AddBackslash(m_targetDir));
      return true;
    case Qt::Key_F11:
      // The settings file has no trailing backslash, so it is first offered to its associated
      // program.
      launchFolder(m_settingsFile);
      return true;
    default:
      return false;
  }
}

// EdArchiveNameKeyPress, ComboPathKeyPress, ComboWildCarKeyPress.
bool TSaveForm1::keyFilter(QObject* watched, int key, const QString& text) {
  // Enter commits the typed text to that box's history but is not consumed, so the control still
  // receives it.
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    if (watched == ComboPath->lineEdit()) util::AddToHistory(*ComboPath);
    if (watched == ComboWildCar->lineEdit()) util::AddToHistory(*ComboWildCar);
    return false;
  }
  // Backspace and keys that produce no text, such as the arrows, always pass through.
  if (key == Qt::Key_Backspace || text.isEmpty()) return false;
  // Text of several characters in one event is refused whole if any one character fails.
  for (const QChar c : text)
    if (!acceptedCharacter(c)) return true;
  return false;
}

bool TSaveForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only key presses on this window's own widgets are examined; keys in other windows, such as
    // the password dialog, pass untouched.
    if (widget && (widget == this || widget->window() == this)) {
      auto* key = static_cast<QKeyEvent*>(event);
      // Keys reach the window before the control: the five window keys
      // are taken here, the rest goes through the control's filter.
      if (key->modifiers() == Qt::NoModifier && FormKeyDown(key->key())) return true;
      if (watched == EdArchiveName || watched == ComboPath->lineEdit() ||
          watched == ComboWildCar->lineEdit())
        return keyFilter(watched, key->key(), key->text());
    }
  } else if (event->type() == QEvent::FocusOut && watched == ComboWildCar->lineEdit()) {
    // Leaving the filter box commits its text to the history and refreshes the derived names.
    ComboWildCarExit();
  } else if (event->type() == QEvent::ToolTip && !m_hintsOn) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget->window() == this) return true;
  }
  return QWidget::eventFilter(watched, event);
}

// The application's hint handler: the status bar shows the current hint.
bool TSaveForm1::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) {
    // Status-tip events are consumed even when hints are off, so nothing else writes to the bar in
    // that case.
    if (m_hintsOn) showStatus(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  return QWidget::event(event);
}

void TSaveForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The bar is pinned to the bottom 20 pixels on each resize, since runs and F5 change the
  // window's size.
  StatusBar1->setGeometry(0, height() - 20, width(), 20);
}

// CkBtt3DQuitter: Esc, "&Quit" and auto close all come here, and so does the
// title bar's close button, so that no way of closing skips the guard or
// the saving.
void TSaveForm1::CkBtt3DQuitter() { close(); }

void TSaveForm1::closeEvent(QCloseEvent* event) {
  // After a completed save, or when the start has asked to end, the close is accepted with no
  // further questions.
  if (m_closeDone || m_endRequested) {
    event->accept();
    return;
  }
  // During an add, closing only asks. Any answer but No requests a cancel, and the window stays
  // open either way.
  if (m_zip->ZipRunning) {
    const int answer = platform::ui().messageBox(
        "Cancel this compression process ?", "",
        platform::mb::YesNo | platform::mb::IconExclamation);
    if (answer != platform::id::No) {
      m_zip->CancelRequested = true;
      m_cancelled = true;
    }
    event->ignore();
    return;
  }
  if (m_running) {
    // Between the steps of a run (the medium wait, the copy) the window
    // closes when the run has finished its report and log.
    m_closeWanted = true;
    event->ignore();
    return;
  }
  // If the log cannot be written, the window stays open. The histories and settings, already
  // written, are written again on the next attempt.
  if (!saveAtClose()) {
    event->ignore();
    return;
  }
  // m_closeDone makes a second close event accept without saving again.
  m_closeDone = true;
  event->accept();
}

bool TSaveForm1::saveAtClose() {
  util::SaveHistory(*ComboPath, m_settingsFile, "HistoryShelDir");
  util::SaveHistory(*ComboWildCar, m_settingsFile, "HWC");
  EjectClose();
  // The settings object is recreated only when absent, so these writes go to the same file
  // FormCreate read.
  if (!m_ini) m_ini = std::make_unique<platform::IniFile>(m_settingsFile);
  m_ini->writeBool(kExplo, "sfx", CBExe->isChecked());
  m_ini->writeBool(kExplo, "subdir", CbSubDir->isChecked());
  m_ini->writeBool(kExplo, "storepath", CbPath->isChecked());
  m_ini->writeBool(kExplo, "pass", CBPassWord->isChecked());
  m_ini->writeBool(kExplo, "update", CbUpdateZip->isChecked());
  m_ini->writeBool(kExplo, "date", CBDatePrefix->isChecked());
  m_ini->writeBool(kExplo, "eject", CbEject->isChecked());
  m_ini->writeBool(kExplo, "close", AuToClose->isChecked());
  m_ini->writeInteger(kExplo, "level", UpTxComp->value());
  const QString now = QLocale().toString(QDateTime::fromSecsSinceEpoch(Now()), QLocale::ShortFormat);
  // This banner takes the same form as the opening one, so each session in the log is bracketed by
  // an open line and a close line.
  log("\r\n------------         " + now.toStdString() + "         Close VMK_ATLAS" + "         " +
      "------------");
  // Whether SaveLog succeeds decides whether closeEvent lets the window close.
  return SaveLog();
}

}  // namespace backup
