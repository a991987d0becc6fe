// TMainForm: Add (by dialog and by drop), Extract, Delete, Test, the
// Extract-to box, the keyboard shortcuts, the progress bar and the help.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QSpinBox>
#include <QUrl>

#include "browser/Controls3d.h"
#include "browser/MainForm.h"
#include "platform/File.h"
#include "platform/HelpViewer.h"
#include "platform/ShellDialogs.h"
#include "platform/UserInterface.h"
#include "platform/WinPath.h"
#include "util/ComboIniStock.h"
#include "util/FolderDialog.h"
#include "util/FonctionsChaine.h"
#include "util/FonctionsUtiles.h"
#include "util/LancerDesExe.h"
#include "util/PasswordStep.h"
#include "widgets/SortableGrid.h"

namespace browser {
namespace {

// Context number passed with the help file beside the program to platform::openHelpTopic.
constexpr int kHelpTopic = 219;
constexpr const char* kHelpFileName = "velomark.hlp";

// A box with no title; the style defaults to a single Ok button. Returns the id of the button
// pressed.
int box(const std::string& text, uint32_t style = platform::mb::Ok) {
  return platform::ui().messageBox(text, {}, style);
}

// Only these characters reach a folder box; anything else typed is dropped.
bool allowedInFolderBox(QChar c) {
  const char16_t u = c.unicode();
  // Codes 8 and 13 are Backspace and carriage return, so editing and Enter still get through.
  if (u == 8 || u == 13 || u == ' ') return true;
  if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) return true;
  return QStringView(u"!#$&*-.:@\\_~").contains(c);
}

}  // namespace

// ---- Add ------------------------------------------------------------------

void TMainForm::CliCBtn3dAdd() {
  // In file mode only the first chosen name is added. In folder mode the folder is added as
  // "folder\*.*". A cancelled dialog adds nothing.
  if (CBFileAdd->isChecked()) {
    const std::string initial = platform::currentDirectory();
    auto chosen = platform::shellDialogs().openFileNames(this, {}, {}, initial, false);
    if (chosen && !chosen->empty()) ZipAdd(chosen->front());
  } else {
    util::TBrowseForFolderDialog dialog(this);
    dialog.SetTitle({});
    if (dialog.Execute()) ZipAdd(util::AddBackslash(dialog.FolderName()) + "*.*");
  }
}

// Each dropped item is its own ZipAdd, and each ZipAdd lists the archive again. The final
// ListZipFiles lists once more after the whole drop.
void TMainForm::DropFiles(const std::vector<std::string>& paths) {
  for (const std::string& dropped : paths) {
    // Paths arrive whole, however long.
    const std::string path = platform::toWindowsPath(dropped);
    if (util::DirectoryTest(path))
      ZipAdd(util::AddBackslash(path) + "*.*");
    else
      ZipAdd(path);
  }
  ListZipFiles();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags that carry URLs are accepted, so other drags never produce a dropEvent.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths;
  // Non-local URLs are skipped without notice. The drop is accepted even when nothing is left to
  // add.
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  event->acceptProposedAction();
  if (!paths.empty()) DropFiles(paths);
}

void TMainForm::ZipAdd(const std::string& spec) {
  // Every add needs an archive name. Returning here, or on a refused confirmation, skips the
  // relisting at the end.
  if (m_zip.ZipFileName().empty()) {
    box("Error - open a zip file first");
    return;
  }
  if (CBaskAdd->isChecked() &&
      box("Compress selected files ?[ " + spec + " ]",
          platform::mb::YesNo | platform::mb::IconQuestion) != platform::id::Yes)
    return;
  {
    platform::BusyCursor busy;
    // The options are taken from the controls on every call. The level 9 that FormCreate sets is
    // always replaced by the spin box value here.
    m_zip.SetAddCompLevel(UpTxComp->value());
    archive::AddOpts options{archive::AddOptsEnum::AddHiddenFiles};
    if (CbSubDir->isChecked()) options.include(archive::AddOptsEnum::AddRecurseDirs);
    if (CbPath->isChecked()) options.include(archive::AddOptsEnum::AddDirNames);
    // AddUpdate is included only when the archive already exists on disk.
    if (platform::fileExists(m_zip.ZipFileName())) options.include(archive::AddOptsEnum::AddUpdate);
    m_zip.SetAddOptions(options);
    // The password is asked after the options are set. When AskPassword says no, nothing is added
    // but the grid is still listed again.
    const bool go = !CBPassWord->isChecked() || AskPassword();
    if (go) {
      m_zip.SetFSpecArgs({spec});
      try {
        m_zip.Add();
      } catch (...) {
        // Any exception from Add becomes this box, and the grid is still listed again afterwards.
        box("Error in Add; Fatal DLL Exception in mainunit");
      }
    }
  }
  ListZipFiles();
}

bool TMainForm::AskPassword() {
  // A damaged stored password stops the add (PasswordStep has said why)
  // rather than let it go on unencrypted.
  return util::PasswordStep(m_setup.settingsFile, m_zip);
}

// ---- Extract, Delete, Test --------------------------------------------------

std::vector<std::string> TMainForm::SelectedEntries() const {
  std::vector<std::string> names;
  const widgets::TGridRect sel = StringGrid1->Selection();
  // Row 0 is the header and the last row is the Total line, so both are skipped. The selection is
  // one contiguous block, Top to Bottom.
  const int last = StringGrid1->RowCount() - 1;
  for (int row = sel.Top; row <= sel.Bottom; ++row) {
    if (row == last || row < 1) continue;
    // The name joins column 5's text in front of column 0's text. Rows where both are empty are
    // dropped.
    const std::string name =
        (StringGrid1->Cells(5, row) + StringGrid1->Cells(0, row)).toStdString();
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

void TMainForm::Extract() {
  const std::string dir = m_extractionDir;
  // Only paths longer than 3 characters are offered for creation, so a bare drive such as "C:\" is
  // never asked about.
  if (!util::DirectoryTest(dir) && dir.size() > 3) {
    const int answer = box("[ " + dir + " ] \r\nCreate this directory ?",
                           platform::mb::YesNo | platform::mb::IconExclamation);
    if (answer == platform::id::No) {
      platform::ui().messageBox("Invalid or nonexistent unit/target path.", "ATTENTION !",
                                platform::mb::Ok);
      return;
    }
    util::CreateDirectoryPath(dir);
  }
  if (!platform::fileExists(m_zip.ZipFileName())) {
    box("Error: file not found: " + m_zip.ZipFileName());
    return;
  }
  // An empty extraction folder ends the command without a message.
  if (dir.empty()) return;
  if (m_zip.EntryCount() < 1) {
    box("Error - no files to extract");
    return;
  }
  // The spec list is emptied first. With "Extract ALL files" checked it stays empty; otherwise it
  // gets the selected entries.
  m_zip.FSpecArgs().clear();
  if (!CBAllFiles->isChecked()) {
    m_zip.SetFSpecArgs(SelectedEntries());
    if (m_zip.FSpecArgs().empty()) {
      box("Error - no files selected");
      return;
    }
  }
  {
    platform::BusyCursor busy;
    m_zip.SetExtrBaseDir(dir);
    archive::ExtrOpts options;
    if (CBUsePathName->isChecked()) options.include(archive::ExtrOptsEnum::ExtrDirNames);
    if (CBOverWrite->isChecked()) options.include(archive::ExtrOptsEnum::ExtrOverWrite);
    m_zip.SetExtrOptions(options);
    try {
      m_zip.Extract();
    } catch (...) {
      box("Error in Extract; Fatal DLL Exception");
    }
    // SuccessCount is reported even when Extract threw.
    if (CbMsgExtract->isChecked()) box(std::to_string(m_zip.SuccessCount) + " files extracted.");
  }
  if (CBExploExtr->isChecked()) {
    // The extraction folder is opened as the root of an explorer window, and this window is
    // minimised.
    util::LaunchCommand("explorer.exe /e,/idlist,/root," + dir, 3, false);
    showMinimized();
  }
}

void TMainForm::Delete() {
  if (m_zip.EntryCount() <= 0) {
    box("Error - no files to delete");
    return;
  }
  if (CbAskDel->isChecked() && box("Delete selected file(s) ?", platform::mb::YesNo |
                                                                     platform::mb::IconQuestion) !=
                                   platform::id::Yes)
    return;
  m_zip.SetFSpecArgs(SelectedEntries());
  if (m_zip.FSpecArgs().empty()) {
    box("Error - no files selected");
    return;
  }
  // The timing covers only the Delete call. The count box and the relisting follow even after an
  // exception.
  const int64_t start = util::TickCount();
  try {
    m_zip.Delete();
  } catch (...) {
    box("Fatal error trying to delete");
  }
  const int64_t end = util::TickCount();
  box(std::to_string(m_zip.SuccessCount) + " files deleted. Process time : " +
      util::DurationText(start, end));
  ListZipFiles();
}

void TMainForm::Test() {
  platform::BusyCursor busy;
  if (m_zip.EntryCount() <= 0) {
    box("Error - nothing to Test");
    return;
  }
  if (m_zip.ZipFileName().empty()) return;
  m_zip.SetFSpecArgs({"*.*"});
  // ExtrTest is added to whatever options the last Extract left. It stays in the archiver's
  // options until the next Extract sets them afresh.
  archive::ExtrOpts options = m_zip.ExtrOptions();
  options.include(archive::ExtrOptsEnum::ExtrTest);
  m_zip.SetExtrOptions(options);
  const int64_t start = util::TickCount();
  m_zip.Extract();
  const int64_t end = util::TickCount();
  // Every entry must pass. With 10 entries and 8 successes the box reports 2 corrupted or untested
  // files.
  if (m_zip.EntryCount() == m_zip.SuccessCount)
    box("ALL files are ckecked and good. Test time : " + util::DurationText(start, end));
  else
    box("ERRORS !! Number of corrupted files or not tested : " +
        std::to_string(m_zip.EntryCount() - m_zip.SuccessCount));
}

// ---- The Extract-to box ------------------------------------------------------

void TMainForm::ComboExtractPathChange() {
  // Runs on every edit, including setEditText and clear, and stores the text with a trailing
  // backslash.
  m_extractionDir = util::AddBackslash(ComboExtractPath->currentText().toStdString());
}

void TMainForm::Bttn3dBrowseFolderClick() {
  util::TBrowseForFolderDialog dialog(this);
  dialog.SetTitle({});
  const bool chosen = dialog.Execute();
  // A cancelled dialog resets the target to "C:\". Either way the result is shown and kept in the
  // history.
  m_extractionDir = chosen ? util::AddBackslash(dialog.FolderName()) : std::string("C:\\");
  ComboExtractPath->setEditText(QString::fromStdString(m_extractionDir));
  util::AddToHistory(*ComboExtractPath);
}

void TMainForm::Bttn3DDelComboExtractPathClick() {
  ComboExtractPath->clear();
  ComboExtractPath->setEditText("C:\\");
}

void TMainForm::LbDestExtractDblClick() { util::ResetHistoryToDrives(*ComboExtractPath); }

bool TMainForm::filterComboKey(QComboBox* combo, QKeyEvent* key) {
  // Returning true swallows the key. Enter stores the text in the history but still reaches the
  // box.
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
    util::AddToHistory(*combo);
    return false;
  }
  const QString text = key->text();
  // Keys without text, such as arrows, and Delete always pass. For other keys only the first
  // character of their text is checked: "/" is swallowed, while "\" passes.
  if (text.isEmpty() || key->key() == Qt::Key_Delete) return false;
  return !allowedInFolderBox(text.front());
}

// ---- Keys, progress, help ------------------------------------------------------

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // The filter is installed on the application, so it sees key presses for every widget before the
  // widget itself.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (ComboExtractPath && watched == ComboExtractPath->lineEdit())
      if (filterComboKey(ComboExtractPath, key)) return true;
    if (ComboDefDirExtr && watched == ComboDefDirExtr->lineEdit())
      if (filterComboKey(ComboDefDirExtr, key)) return true;
    // The filter runs before the field applies the key, so the icon is reloaded from the text as
    // it was before this keystroke.
    if (IconEdit && watched == IconEdit && !key->text().isEmpty()) {
      const std::string file = IconEdit->text().toStdString();
      if (platform::fileExists(file)) LoadIconFile(file, IconIndexUD->value());
    }
    // The window sees each key once, before the control it is meant for;
    // the same event handed on to a parent is not seen again.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget->window() == this) {
      // An unhandled key event is passed to the parents as the same object. It counts as handed on
      // when it is the last event seen, arrives at a different widget, and that widget is an
      // ancestor of the last target.
      const bool handedOn = event == m_lastKeyEvent && m_lastKeyTarget &&
                            widget != m_lastKeyTarget && widget->isAncestorOf(m_lastKeyTarget);
      m_lastKeyEvent = event;
      m_lastKeyTarget = widget;
      if (!handedOn) {
        // Escape runs Quit and is swallowed. When the settings cannot be written the window stays
        // open.
        if (key->key() == Qt::Key_Escape) {
          Lb3QuitClick();
          return true;
        }
        // The keypad's minus deletes; the control still gets its "-".
        if (key->key() == Qt::Key_Minus && (key->modifiers() & Qt::KeypadModifier)) Delete();
      }
    }
  } else if (event->type() == QEvent::MouseButtonDblClick && watched == LbDestExtract) {
    // A double click on the "Extract to : " label resets the box's history, and the label does not
    // get the event.
    LbDestExtractDblClick();
    return true;
  } else if (event->type() == QEvent::Enter) {
    // The bevels of the right-hand labels: lowered under the mouse, raised
    // again over the pages (all three) or the rest of the window (Quit).
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget->window() == this && !qobject_cast<TLabel3d*>(widget)) {
      if (widget == PageControl1 || PageControl1->isAncestorOf(widget)) {
        for (TLabel3d* l : {Lb3dTest, Lb3dAIDE, Lb3Quit}) l->SetLowered(false);
      } else if (Lb3Quit) {
        Lb3Quit->SetLowered(false);
      }
    }
  }
  // Every event not swallowed above goes on to the base class.
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::ZipArchiver1Progress(archive::ProgressType type, int64_t fileSize) {
  ProgressBar1->setVisible(true);
  switch (type) {
    case archive::ProgressType::FileStarted:
      // Showing 1 instead of 0 makes the bar visibly start for each file.
      ProgressBar1->setValue(1);
      break;
    case archive::ProgressType::BytesDone:
      // The bar shows the share of bytes done, capped at 100: with 500 of 2000 bytes done it shows
      // 25. A total of 0 leaves the bar where it was.
      m_progressDone += fileSize;
      if (m_progressTotal > 0)
        ProgressBar1->setValue(
            static_cast<int>(std::min<int64_t>(100, m_progressDone * 100 / m_progressTotal)));
      break;
    case archive::ProgressType::BatchEnded:
      ProgressBar1->setValue(0);
      ProgressBar1->setVisible(false);
      break;
    case archive::ProgressType::FileCountKnown:
      // The file count is only stored here.
      m_progressFiles = fileSize;
      break;
    case archive::ProgressType::ByteCountKnown:
      ProgressBar1->setValue(1);
      // A new byte total restarts the count of bytes done for the next batch.
      m_progressTotal = fileSize;
      m_progressDone = 0;
      break;
  }
}

void TMainForm::Lb3dAIDEClick() {
  // programDirectory ends in a backslash, so the name can be appended directly.
  platform::openHelpTopic(m_setup.programDirectory + kHelpFileName, kHelpTopic);
}

}  // namespace browser
