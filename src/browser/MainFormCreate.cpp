// TMainForm: the frame, the controls of every page, the window's creation
// with its settings, and the Quit command that writes them back.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMovie>
#include <QProgressBar>
#include <QShortcut>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "browser/Controls3d.h"
#include "browser/MainForm.h"
#include "platform/File.h"
#include "platform/ProfileString.h"
#include "platform/UserInterface.h"
#include "platform/WinPath.h"
#include "util/ComboIniStock.h"
#include "util/FonctionsChaine.h"
#include "util/Lg_Vmk.h"
#include "widgets/SortableGrid.h"

namespace browser {
namespace {

// Window title; the design size below is used for the first size and for the height restored from
// settings.
constexpr const char* kCaption = "VMK_ATLAS : Zip / Extract / Self-Extracting archives";
constexpr int kDesignWidth = 567;
constexpr int kDesignHeight = 437;
constexpr int kStripHeight = 25;
constexpr int kPagesHeight = 223;
constexpr int kStatusHeight = 19;
constexpr int kRightColumnWidth = 100;
// The settings section for every key that readSettings and Lb3QuitClick handle.
constexpr const char* kSection = "explo";
// Placed in the run-after command field at creation.
constexpr const char* kRunAfterPrompt = "Double click on file to run after extraction.";

QString qs(const std::string& s) { return QString::fromStdString(s); }

// One check box of a page: where it sits, what it says, how it starts.
struct CheckSpec {
  // A pointer to the form's field, so placeChecks can store each created box where the rest of the
  // window finds it.
  QCheckBox* TMainForm::*member;
  const char* caption;
  int left, top, width;
  bool checked;
  const char* hint;
};

// Each box is 18 px high and a child of the page. The form's fields are set here, so pairExclusive
// and the handlers can use them right after the call.
void placeChecks(TMainForm& form, QWidget* page, std::initializer_list<CheckSpec> specs) {
  for (const CheckSpec& s : specs) {
    auto* box = new QCheckBox(QString::fromUtf8(s.caption), page);
    box->setGeometry(s.left, s.top, s.width, 18);
    box->setChecked(s.checked);
    if (s.hint) SetHint(box, QString::fromUtf8(s.hint));
    form.*(s.member) = box;
  }
}

// Labels are 16 px high. The label is returned so a caller can keep it or give it a hint.
QLabel* placeText(QWidget* page, const char* text, int left, int top, int width, bool bold) {
  auto* label = new QLabel(QString::fromUtf8(text), page);
  label->setGeometry(left, top, width, 16);
  if (bold) {
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
  }
  return label;
}

// Small 22 px buttons with a 9-point font and one face colour.
TBttn3d* smallButton(const char* caption, QWidget* parent, int left, int top, int width) {
  auto* b = new TBttn3d(QString::fromUtf8(caption), QColor(70, 100, 170), parent);
  QFont f = b->font();
  f.setPointSize(9);
  b->setFont(f);
  b->setGeometry(left, top, width, 22);
  return b;
}

// Two check boxes that take turns: checking one unchecks the other,
// unchecking one checks the other.
void pairExclusive(QCheckBox* a, QCheckBox* b) {
  // clicked fires only on a user click, not on setChecked, so the two handlers never trigger each
  // other. With one box checked at the start, exactly one stays checked.
  QObject::connect(a, &QCheckBox::clicked, b, [b](bool on) { b->setChecked(!on); });
  QObject::connect(b, &QCheckBox::clicked, a, [a](bool on) { a->setChecked(!on); });
}

QComboBox* historyBox(QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setEditable(true);
  // Entries join the list by Enter through the window, never on their own.
  box->setInsertPolicy(QComboBox::NoInsert);
  return box;
}

}  // namespace

// buildFrame must come first because FormCreate reads and fills the controls it creates.
TMainForm::TMainForm(MainFormSetup setup, QWidget* parent)
    : QMainWindow(parent), m_setup(std::move(setup)), m_zip(this) {
  buildFrame();
  FormCreate();
  m_created = true;
}

TMainForm::~TMainForm() {
  // FormDestroy: the libraries go with the window.
  archive::TZipArchiver::UnloadZipLibrary();
  archive::TZipArchiver::UnloadUnzipLibrary();
  // The filter is on the application, so it must be removed before the window is gone or it would
  // still receive events.
  qApp->removeEventFilter(this);
}

// One column from top to bottom: the archive strip, the grid (which takes all spare height), a
// fixed-height band with the pages and the right-hand column, and the status bar.
void TMainForm::buildFrame() {
  setWindowTitle(kCaption);
  QFont designFont("MS Sans Serif");
  designFont.setPointSize(8);
  designFont.setStyleHint(QFont::SansSerif);
  setFont(designFont);
  resize(kDesignWidth, kDesignHeight);

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  PlZipName = new QFrame(central);
  PlZipName->setFixedHeight(kStripHeight);
  PlZipName->setFrameShape(QFrame::StyledPanel);
  PlZipName->setFrameShadow(QFrame::Raised);
  PlZipName->setAutoFillBackground(true);
  QPalette strip = PlZipName->palette();
  strip.setColor(QPalette::Window, QColor(40, 70, 140));
  strip.setColor(QPalette::WindowText, Qt::white);
  PlZipName->setPalette(strip);
  auto* stripRow = new QHBoxLayout(PlZipName);
  stripRow->setContentsMargins(6, 0, 6, 0);
  auto* archiveLabel = new QLabel("ARCHIVE :", PlZipName);
  QFont bold = archiveLabel->font();
  bold.setBold(true);
  archiveLabel->setFont(bold);
  lb3dZipFileName = new QLabel(PlZipName);
  lb3dZipFileName->setFont(bold);
  lb3dZipFileName->setPalette(strip);
  stripRow->addWidget(archiveLabel);
  stripRow->addWidget(lb3dZipFileName, 1);
  column->addWidget(PlZipName);

  StringGrid1 = new widgets::TSortableGrid(central);
  column->addWidget(StringGrid1, 1);
  // setupGrid runs right after the grid exists, before any page is built.
  setupGrid();

  auto* lower = new QWidget(central);
  lower->setFixedHeight(kPagesHeight);
  auto* lowerRow = new QHBoxLayout(lower);
  lowerRow->setContentsMargins(0, 0, 0, 0);
  lowerRow->setSpacing(0);
  PageControl1 = new QTabWidget(lower);
  // The tabs are added in MainPage order, so the casts to a tab index in CreationBttn3d and
  // FormCreate pick the right page.
  const char* titles[] = {"Add file(s)", "Extract", "Delete file(s)", " ZIP <---> EXE", "Headers"};
  QWidget* pages[5];
  for (int i = 0; i < 5; ++i) {
    pages[i] = new QWidget;
    PageControl1->addTab(pages[i], titles[i]);
  }
  buildAddPage(pages[0]);
  buildExtractPage(pages[1]);
  buildDeletePage(pages[2]);
  buildZipExePage(pages[3]);
  buildHeadersPage(pages[4]);
  lowerRow->addWidget(PageControl1, 1);
  auto* right = new QFrame(lower);
  right->setFixedWidth(kRightColumnWidth);
  right->setFrameShape(QFrame::StyledPanel);
  buildRightColumn(right);
  lowerRow->addWidget(right);
  column->addWidget(lower);
  setCentralWidget(central);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setFixedHeight(kStatusHeight);
  StatusBar1->setSizeGripEnabled(false);
  setStatusBar(StatusBar1);
}

void TMainForm::buildAddPage(QWidget* page) {
  SetHint(page, "|Use Drag and Drop from explorer to add file or directory.");
  placeText(page, "Add files", 8, 4, 250, true);
  placeText(page, "Use Drag and Drop from explorer to add file(s).", 8, 22, 260, false);
  placeText(page, "OR click on Add to open a dialog box.", 8, 38, 260, false);
  // At the start the file mode, pathnames and sub directories are checked; the confirmation and
  // password boxes are not.
  placeChecks(*this, page,
              {{&TMainForm::CBFileAdd, "A file...", 8, 60, 110, true, nullptr},
               {&TMainForm::CBFolderAdd, "A directory...", 8, 80, 110, false,
                "|Add ALL files of the directory C:\\MyDir\\*.*"},
               {&TMainForm::CbPath, "Pathnames", 130, 60, 130, true, "|Store pathnames."},
               {&TMainForm::CbSubDir, "&Sub directory", 130, 80, 130, true,
                "|Add sub directories."},
               {&TMainForm::CBaskAdd, "Confirmation message ", 8, 104, 200, false,
                "|Ask before compressing."},
               {&TMainForm::CBPassWord, "PassWord", 130, 130, 120, false,
                "|Specify a password if necessary (RIGHT mouse clic)."}});
  // File and directory mode take turns; CliCBtn3dAdd reads only CBFileAdd.
  pairExclusive(CBFileAdd, CBFolderAdd);
  CBPassWord->setVisible(false);
  // The password choice stays out of the way until asked for with the
  // right mouse button on the page, as its hint says.
  page->setContextMenuPolicy(Qt::CustomContextMenu);
  // Once shown, the password box stays visible for the rest of the session.
  connect(page, &QWidget::customContextMenuRequested, this, [this] { CBPassWord->setVisible(true); });

  auto* levelLabel = placeText(page, "Compression rate : ", 8, 132, 100, false);
  SetHint(levelLabel, "1=Very quick --  9=Very slow but compact.");
  UpTxComp = new QSpinBox(page);
  UpTxComp->setGeometry(112, 128, 44, 22);
  // Stored levels are clamped into this range by readSettings.
  UpTxComp->setRange(1, 9);
  UpTxComp->setValue(1);
  SetHint(UpTxComp, "1=Very quick --  9=Very slow but compact.");

  ProgressBar1 = new QProgressBar(page);
  ProgressBar1->setGeometry(8, 160, 250, 14);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setTextVisible(false);
  // The progress handler shows the bar and hides it again when a batch ends.
  ProgressBar1->setVisible(false);
}

void TMainForm::buildExtractPage(QWidget* page) {
  placeText(page, "Restore compressed files", 8, 4, 250, true);
  LbDestExtract = placeText(page, "Extract to : ", 8, 29, 70, false);
  SetHint(LbDestExtract, "|Double Click to reset combobox.");
  ComboExtractPath = historyBox(page);
  ComboExtractPath->setGeometry(74, 25, 300, 22);
  SetHint(ComboExtractPath, "|Double Click to reset combobox.");
  Bttn3dBrowseFolder = smallButton("...", page, 378, 25, 32);
  Bttn3DDelComboExtractPath = smallButton("-", page, 412, 25, 28);
  SetHint(Bttn3DDelComboExtractPath, "|Del history");
  placeChecks(*this, page,
              {{&TMainForm::CBAllFiles, "Extract ALL files", 8, 56, 200, true, nullptr},
               {&TMainForm::CBSelectedFiles, "Extract Selected files", 8, 74, 200, false, nullptr},
               {&TMainForm::CBUsePathName, "Restore pathnames", 8, 98, 200, true, nullptr},
               {&TMainForm::CBOverWrite, "Overwrite if exist", 8, 116, 200, false, nullptr},
               {&TMainForm::CbMsgExtract, "End of extraction message.", 8, 140, 220, true, nullptr},
               {&TMainForm::CBExploExtr, "Open explorer after extraction", 8, 158, 240, false,
                "|Allows working directly with extracted files."}});
  // Extract reads only CBAllFiles; the Selected box is its counterpart.
  pairExclusive(CBAllFiles, CBSelectedFiles);
  connect(Bttn3dBrowseFolder, &QAbstractButton::clicked, this, [this] { Bttn3dBrowseFolderClick(); });
  connect(Bttn3DDelComboExtractPath, &QAbstractButton::clicked, this,
          [this] { Bttn3DDelComboExtractPathClick(); });
  // Keeps m_extractionDir in step with every edit of the box.
  connect(ComboExtractPath, &QComboBox::editTextChanged, this, [this] { ComboExtractPathChange(); });
}

void TMainForm::buildDeletePage(QWidget* page) {
  placeText(page, "Delete files ", 8, 4, 250, true);
  placeText(page, "Select files above then click Del.", 8, 28, 250, false);
  placeText(page, "Shortcut Key = SUBTRACT numpad key", 8, 48, 250, false);
  placeChecks(*this, page,
              {{&TMainForm::CbAskDel, "Confirmation message", 8, 80, 200, false,
                "|Ask BEFORE deleting files."}});
}

void TMainForm::buildZipExePage(QWidget* page) {
  placeText(page, "Self-extracting archive transformation", 8, 2, 300, true);
  auto* target = new QGroupBox(" Extract to :  ", page);
  target->setGeometry(6, 20, 244, 52);
  ComboDefDirExtr = historyBox(target);
  ComboDefDirExtr->setGeometry(8, 22, 164, 22);
  SetHint(ComboDefDirExtr, "|Default dir setup");
  Bttn3dBrowseDefExtract = smallButton("...", target, 176, 22, 30);
  Bttn3dDelDefDirExtract = smallButton("-", target, 208, 22, 28);
  SetHint(Bttn3dDelDefDirExtract, "|Del history");
  connect(Bttn3dBrowseDefExtract, &QAbstractButton::clicked, this,
          [this] { Bttn3dBrowseDefExtractClick(); });
  connect(Bttn3dDelDefDirExtract, &QAbstractButton::clicked, this,
          [this] { Bttn3dDelDefDirExtractClick(); });
  connect(ComboDefDirExtr, &QComboBox::editTextChanged, this, [this] { ComboExtractPathChange(); });

  auto* options = new QGroupBox(" Extraction options : ", page);
  options->setGeometry(256, 20, 200, 98);
  placeChecks(*this, options,
              {{&TMainForm::CBForceOverWrite, "Overwrite old files", 8, 18, 186, false,
                "|Overwrite old files WITHOUT confirmation. Nice for updates"},
               {&TMainForm::CbSuccesMsg, "End of restauration msg", 8, 37, 186, true, nullptr},
               {&TMainForm::CbAutoRun, "Automatic extraction ", 8, 56, 186, false,
                "|Run extraction if archive renamed !MyArchive.exe"},
               {&TMainForm::CbAskFiles, "Lock SFX File Options.", 8, 75, 186, false,
                "|Lock SFX file Options."}});

  CbRunAFile = new QGroupBox("Run a file after extraction", page);
  CbRunAFile->setCheckable(true);
  CbRunAFile->setChecked(false);
  CbRunAFile->setGeometry(6, 76, 244, 54);
  EDCmdLn = new QLineEdit(CbRunAFile);
  EDCmdLn->setGeometry(8, 24, 228, 22);
  // The group's title box chooses whether the command is written; the
  // field stays readable either way.
  connect(CbRunAFile, &QGroupBox::toggled, EDCmdLn, [this] { EDCmdLn->setEnabled(true); });

  Bttn3dZIP = new TBttn3d(">> ZIP", QColor(0, 128, 255), page);
  Bttn3dZIP->setGeometry(24, 140, 90, 35);
  Bttn3dEXE = new TBttn3d(">> EXE", QColor(255, 128, 64), page);
  Bttn3dEXE->setGeometry(272, 140, 90, 35);
  auto* arrow = placeText(page, "<<  -----------------  >>", 118, 150, 150, true);
  arrow->setAlignment(Qt::AlignCenter);
  // Both conversions go through guarded, so a settings write failure shows its box instead of
  // leaving the click handler as an exception.
  connect(Bttn3dZIP, &QAbstractButton::clicked, this, [this] { guarded([this] { ClicBtn3dZIP(); }); });
  connect(Bttn3dEXE, &QAbstractButton::clicked, this, [this] { guarded([this] { ClicBtn3dEXE(); }); });
}

void TMainForm::buildHeadersPage(QWidget* page) {
  placeText(page, "Options Info Box, Title, Icon of EXE.", 8, 2, 300, true);
  placeText(page, "Title : ", 8, 27, 50, false);
  ComboTitre = historyBox(page);
  ComboTitre->setGeometry(60, 24, 240, 22);
  SetHint(ComboTitre, "|Text in title bar");

  Image2 = new QLabel(page);
  Image2->setGeometry(410, 4, 40, 40);
  Image2->setFrameShape(QFrame::StyledPanel);
  Image2->setFrameShadow(QFrame::Sunken);
  Image2->setAlignment(Qt::AlignCenter);

  placeText(page, "Icon : ", 8, 55, 50, false);
  IconEdit = new QLineEdit("An_Icon_File", page);
  IconEdit->setGeometry(60, 52, 200, 22);
  SetHint(IconEdit, "|Choose an icon .ICO .EXE .DLL");
  BrowseIco = smallButton("...", page, 264, 52, 30);
  connect(BrowseIco, &QAbstractButton::clicked, this, [this] { BrowseIcoClick(); });
  IconIndexUD = new QSpinBox(page);
  IconIndexUD->setGeometry(298, 52, 56, 22);
  // Wrapping takes the index from 32767 back to 0. The box starts disabled.
  IconIndexUD->setRange(0, 32767);
  IconIndexUD->setWrapping(true);
  SetHint(IconIndexUD, "Index (with icon library DLL and EXE");
  setIconIndexEnabled(false);
  // Each change of the index loads the icon again.
  connect(IconIndexUD, &QSpinBox::valueChanged, this, [this] { IconIndexUDClick(); });
  Lb3dDefautIco = new TLabel3d("DEFAULT.ICO", page);
  Lb3dDefautIco->setGeometry(360, 52, 92, 22);
  SetHint(Lb3dDefautIco, "|Load default icon");
  connect(Lb3dDefautIco, &TLabel3d::clicked, this, [this] { Lb3dDefautIcoClick(); });

  GbMsgSfx = new QGroupBox("Show a message box before extraction", page);
  GbMsgSfx->setCheckable(true);
  GbMsgSfx->setChecked(false);
  GbMsgSfx->setGeometry(6, 82, 452, 84);
  EdMsgSfx = new QLineEdit("Information message about the program", GbMsgSfx);
  EdMsgSfx->setGeometry(8, 24, 436, 22);
  placeChecks(*this, GbMsgSfx,
              {{&TMainForm::CbOk, "Button Ok", 8, 56, 110, true, nullptr},
               {&TMainForm::CbOkEsc, "Ok Cancel", 130, 56, 110, false, nullptr},
               {&TMainForm::CbYesNo, "Yes No", 252, 56, 110, false, nullptr}});
  // Each box passes itself, so exclusiveMessageButton knows which one was clicked.
  for (QCheckBox* box : {CbOk, CbOkEsc, CbYesNo})
    connect(box, &QCheckBox::clicked, this, [this, box] { exclusiveMessageButton(box); });
}

void TMainForm::buildRightColumn(QWidget* column) {
  Btt3dTest = new TBttn3d("!", QColor(0, 128, 64), column);
  Btt3dTest->setGeometry(4, 8, 32, 32);
  Lb3dTest = new TLabel3d("Test ZIP", column);
  Lb3dTest->setGeometry(40, 13, 54, 22);
  SetHint(Lb3dTest, "| Test this archive.");
  Image1 = new QLabel(column);
  Image1->setGeometry(6, 48, 88, 80);
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setScaledContents(false);
  Btt3dAide = new TBttn3d("?", QColor(0, 128, 255), column);
  Btt3dAide->setGeometry(4, 138, 32, 32);
  Lb3dAIDE = new TLabel3d("Help", column);
  Lb3dAIDE->setGeometry(40, 143, 54, 22);
  Btt3DQuitter = new TBttn3d("", QColor(200, 40, 40), column);
  Btt3DQuitter->setGeometry(4, 178, 32, 32);
  Lb3Quit = new TLabel3d("Quit", column);
  Lb3Quit->setGeometry(40, 183, 54, 22);

  // The button and its label run the same command.
  connect(Btt3dTest, &QAbstractButton::clicked, this, [this] { Test(); });
  connect(Lb3dTest, &TLabel3d::clicked, this, [this] { Test(); });
  connect(Btt3dAide, &QAbstractButton::clicked, this, [this] { Lb3dAIDEClick(); });
  connect(Lb3dAIDE, &TLabel3d::clicked, this, [this] { Lb3dAIDEClick(); });
  connect(Btt3DQuitter, &QAbstractButton::clicked, this, [this] { Lb3QuitClick(); });
  connect(Lb3Quit, &TLabel3d::clicked, this, [this] { Lb3QuitClick(); });
  // The labels' accelerators: Alt+H for help, Alt+Q for Quit.
  auto* help = new QShortcut(QKeySequence("Alt+H"), this);
  connect(help, &QShortcut::activated, this, [this] { Lb3dAIDEClick(); });
  auto* quit = new QShortcut(QKeySequence("Alt+Q"), this);
  connect(quit, &QShortcut::activated, this, [this] { Lb3QuitClick(); });
}

void TMainForm::CreationBttn3d() {
  struct ActionButton {
    TBttn3d* TMainForm::*member;
    const char* caption;
    MainPage page;
    QColor face;
    const char* hint;
  };
  // The three action buttons are built after the settings are read. Each goes onto the page its
  // MainPage names, at the same 90x90 place.
  const ActionButton buttons[] = {
      {&TMainForm::Bttn3dAdd, "Add", MainPage::Add, QColor(255, 128, 64), nullptr},
      {&TMainForm::Bttn3dDel, "Del", MainPage::Delete, QColor(255, 128, 128), "Delete."},
      {&TMainForm::Bttn3dExtract, "Extract", MainPage::Extract, QColor(0, 128, 64), nullptr},
  };
  for (const ActionButton& b : buttons) {
    auto* button = new TBttn3d(b.caption, b.face, PageControl1->widget(static_cast<int>(b.page)));
    button->setGeometry(272, 64, 90, 90);
    if (b.hint) SetHint(button, b.hint);
    this->*(b.member) = button;
    button->show();
  }
  connect(Bttn3dAdd, &QAbstractButton::clicked, this, [this] {
    // The button is marked used before its command runs.
    Bttn3dAdd->SetUsed(true);
    CliCBtn3dAdd();
  });
  connect(Bttn3dDel, &QAbstractButton::clicked, this, [this] {
    Bttn3dDel->SetUsed(true);
    Delete();
  });
  connect(Bttn3dExtract, &QAbstractButton::clicked, this, [this] {
    Bttn3dExtract->SetUsed(true);
    Extract();
  });
}

void TMainForm::FormCreate() {
  // These defaults are set before the libraries load. The level and add options are replaced by
  // the controls on each add, and the extract options on each extract.
  m_zip.SetVerbose(false);
  m_zip.SetTrace(false);
  m_zip.SetAddCompLevel(9);
  m_zip.SetAddOptions({archive::AddOptsEnum::AddDirNames, archive::AddOptsEnum::AddHiddenFiles});
  m_zip.SetExtrOptions({});
  m_zip.SetUnattended(false);
  m_zip.SetKeepFreeOnDisk1(0);
  m_zip.SetConfirmErase(false);
  m_zip.SetHowToDelete(archive::DeleteOpts::htdFinal);
  m_zip.SetDLLDirectory(m_setup.programDirectory);
  // The archiver reference and the file name are dropped; only the progress type and size reach
  // the handler.
  m_zip.OnProgress = [this](archive::TZipArchiver&, archive::ProgressType type, const std::string&,
                            int64_t size) { ZipArchiver1Progress(type, size); };

  // 1-3: the libraries, the drop target, the hints.
  m_zip.LoadZipLibrary();
  m_zip.LoadUnzipLibrary();
  setAcceptDrops(true);
  // One filter on the application: the window sees keys before its
  // controls, and the folder boxes, the icon field and the "Extract to : "
  // label are watched there too.
  qApp->installEventFilter(this);

  // 4-9: settings.
  readSettings();

  // 10-11.
  EDCmdLn->setText(kRunAfterPrompt);
  m_extractionDir = ComboExtractPath->currentText().toStdString();

  // 12.
  CreationBttn3d();

  // 13: the argument and the archive.
  m_startedWithArgument = m_setup.argument.has_value();
  const ArgumentChoice choice = InterpretArgument(m_setup.argument);
  // For a plain argument or no argument this is the Add page.
  PageControl1->setCurrentIndex(static_cast<int>(choice.page));
  if (!choice.picture.empty()) {
    // Pictures are looked up in the program folder. A missing file or a file QMovie cannot read
    // leaves the area empty.
    const std::string picture = m_setup.programDirectory + choice.picture;
    if (platform::fileExists(picture)) {
      m_picture = new QMovie(qs(platform::windowsToHost(picture)), QByteArray(), this);
      if (m_picture->isValid()) {
        // A picture larger than its area is shrunk to fit, never enlarged.
        m_picture->jumpToFrame(0);
        const QSize size = m_picture->currentImage().size();
        if (size.width() > Image1->width() || size.height() > Image1->height())
          m_picture->setScaledSize(size.scaled(Image1->size(), Qt::KeepAspectRatio));
        Image1->setMovie(m_picture);
        m_picture->start();
      } else {
        delete m_picture;
        m_picture = nullptr;
      }
    }
  }
  m_openedArchive = choice.archivePath;
  // The archive name is always set, even if no such file exists. It is listed at once only when an
  // argument was given.
  m_zip.SetZipFileName(m_openedArchive);

  // 14-16.
  Lb3dDefautIcoClick();
  fillArchiveStrip();
  if (m_startedWithArgument) ListZipFiles();
}

void TMainForm::readSettings() {
  const platform::IniFile ini(m_setup.settingsFile);
  // The position defaults to 0,0. Only the width is restored; the height is always the design
  // height.
  const int top = ini.readInteger(kSection, "top", 0);
  const int left = ini.readInteger(kSection, "left", 0);
  int width = ini.readInteger(kSection, "width", 0);
  // No stored width on a first start: the design width.
  if (width <= 0) width = kDesignWidth;
  move(left, top);
  resize(width, kDesignHeight);

  MasquertailleAprs1->setChecked(ini.readBool(kSection, "ma", false));
  MasquerTailleavant1->setChecked(ini.readBool(kSection, "mb", false));
  MasquerTxComp1->setChecked(ini.readBool(kSection, "mt", false));
  MasquerDates1->setChecked(ini.readBool(kSection, "md", false));
  // Stay-on-top defaults to on, so a first start keeps the window above others.
  formTop->setChecked(ini.readBool(kSection, "ftop", true));

  CBExploExtr->setChecked(ini.readBool(kSection, "exploextr", false));
  CbMsgExtract->setChecked(ini.readBool(kSection, "msgextr", true));
  // A stored level of 12 becomes 9, and 0 becomes 1.
  UpTxComp->setValue(std::clamp(ini.readInteger(kSection, "level", 1), 1, 9));

  util::LoadHistory(*ComboExtractPath, m_setup.settingsFile, "HistoryExtrDir", std::string("C:\\"));
  util::LoadHistory(*ComboTitre, m_setup.settingsFile, "titres", std::string("My programm setup"));
  util::LoadHistory(*ComboDefDirExtr, m_setup.settingsFile, "HistoryDefExtrDir",
                    std::string("TEMP Dir user"));

  if (formTop->isChecked()) applyTopmost(true);
}

void TMainForm::applyTopmost(bool on) {
  // During creation the window is not yet visible, so nothing is shown early.
  const bool wasVisible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  // Changing a flag hides a shown window; bring it back where it was.
  if (wasVisible) show();
}

void TMainForm::writeSetting(const std::string& section, const std::string& key,
                             const std::string& value) {
  platform::IniFile ini(m_setup.settingsFile);
  // A failed write throws, and only guarded catches it. Each call opens the settings file again.
  if (!ini.writeString(section, key, value)) throw SettingsWriteError{m_setup.settingsFile};
}

void TMainForm::writeBoolSetting(const std::string& section, const std::string& key, bool value) {
  writeSetting(section, key, value ? "1" : "0");
}

// True only when the handler finished. A settings write failure and any std::exception become a
// stop box; other exception types are not caught here.
bool TMainForm::guarded(const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (const SettingsWriteError& e) {
    platform::ui().messageBox("Unable to write to " + e.fileName, {}, platform::mb::IconStop);
  } catch (const std::exception& e) {
    platform::ui().messageBox(e.what(), {}, platform::mb::IconStop);
  }
  return false;
}

bool TMainForm::Lb3QuitClick() {
  // The first write that fails stops the rest, and close is never reached, so the window stays
  // open.
  return guarded([this] {
    const QPoint where = pos();
    writeSetting(kSection, "top", std::to_string(where.y()));
    writeSetting(kSection, "left", std::to_string(where.x()));
    writeSetting(kSection, "width", std::to_string(width()));
    writeSetting(kSection, "level", std::to_string(UpTxComp->value()));
    writeBoolSetting(kSection, "exploextr", CBExploExtr->isChecked());
    writeBoolSetting(kSection, "msgextr", CbMsgExtract->isChecked());
    util::SaveHistory(*ComboExtractPath, m_setup.settingsFile, "HistoryExtrDir");
    util::SaveHistory(*ComboDefDirExtr, m_setup.settingsFile, "HistoryDefExtrDir");
    util::SaveHistory(*ComboTitre, m_setup.settingsFile, "titres");
    close();
  });
}

ArgumentChoice InterpretArgument(const std::optional<std::string>& argument) {
  ArgumentChoice choice;
  const std::string a = argument.value_or(std::string());
  const std::string u = platform::upperCase(a);
  // Either marker chooses the page and the picture, and the marker's two characters are removed
  // before the path is read.
  const bool extractMarker = u.starts_with("-!");
  const bool exeMarker = u.starts_with("-&");
  if (argument && (extractMarker || exeMarker)) {
    choice.page = extractMarker ? MainPage::Extract : MainPage::ZipExe;
    choice.picture = extractMarker ? "Zip2Files.gif" : "Zip2Exe.gif";
    std::string path = util::DisplayNamePath(a.substr(2));
    // The shell may show a name without its extension: put it back.
    if (path.find('.') == std::string::npos) {
      path += ".ZIP";
      if (!platform::fileExists(path)) path = platform::changeFileExt(path, ".EXE");
    }
    choice.archivePath = path;
  } else {
    // Without an argument the name is kNoName in "C:\". In both cases the path goes through
    // changeFileExt with ".ZIP".
    const std::string path =
        argument ? util::DisplayNamePath(a) : std::string("C:\\") + util::kNoName;
    choice.archivePath = platform::changeFileExt(path, ".ZIP");
  }
  return choice;
}

}  // namespace browser
