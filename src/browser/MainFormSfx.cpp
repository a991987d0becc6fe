// TMainForm: the self-extractor pages " ZIP <---> EXE" and "Headers": the
// properties of the conversion filled from their controls, the two
// conversion buttons, the icon preview and the run-after file.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSpinBox>

#include "browser/IconSource.h"
#include "browser/MainForm.h"
#include "platform/File.h"
#include "platform/ShellDialogs.h"
#include "platform/UserInterface.h"
#include "platform/WinPath.h"
#include "util/ComboIniStock.h"
#include "util/FolderDialog.h"
#include "util/FonctionsChaine.h"
#include "util/LancerDesExe.h"
#include "widgets/SortableGrid.h"

namespace browser {
namespace {

// The filter is in description|patterns form. BrowseIcoClick treats only ".ico" as a file with a
// single icon at index 0; every other file listed here is opened at the index shown in
// IconIndexUD.
constexpr const char* kIconFilter =
    "All files with icons|*.ico;*.dll;*.exe;*.cur;*.ani;*.icl;*.ica";
// ZipToExe writes this token as the default extraction folder when the combo text names the user's
// TEMP folder. StringGrid1DblClick puts the same token in front of the run-after file, so both
// refer to the same place.
constexpr const char* kTempDirToken = "><";

// Returns the id of the button pressed. Callers compare it with platform::id::No to stop or with
// platform::id::Yes to go on.
int question(const std::string& text) {
  return platform::ui().messageBox(text, {}, platform::mb::YesNo | platform::mb::IconQuestion);
}

std::string overwriteQuestion(const std::string& path) {
  return "[ " + path + " ]" + " already exist. Do you want to overwrite ?";
}

}  // namespace

// Joins column 5 and column 0 of the selected row and upper-cases the result; for example "sub\"
// and "setup.exe" give "SUB\SETUP.EXE". The edit box shows that plain text. The stored command
// gets the token in front, and ZipToExe hands it on only when CbRunAFile is checked.
void TMainForm::StringGrid1DblClick() {
  const int row = StringGrid1->Row();
  const std::string file = platform::upperCase(
      (StringGrid1->Cells(5, row) + StringGrid1->Cells(0, row)).toStdString());
  EDCmdLn->setText(QString::fromStdString(file));
  m_runAfterCommand = kTempDirToken + file;
}

void TMainForm::ZipToExe() {
  using archive::SFXOptsEnum;
  // A name holding ".EXE" is first turned back into a plain zip and renamed to .ZIP. The stub is
  // then added to that zip instead of to the earlier self-extractor.
  if (platform::extractFileName(m_zip.ZipFileName()).find(".EXE") != std::string::npos) {
    m_zip.SfxToZip();
    m_zip.SetZipFileName(platform::changeFileExt(m_zip.ZipFileName(), ".ZIP"));
    showArchiveName();
  }
  // Options start empty and each checkbox below adds one flag. They take effect together through
  // SetSFXOptions just before ZipToSfx, so the order of the checks below does not change the
  // result.
  archive::SFXOpts options;
  m_zip.SetSFXCaption(ComboTitre->currentText().toStdString());
  if (!CbAskFiles->isChecked()) options.include(SFXOptsEnum::SFXAskFiles);
  if (CbAutoRun->isChecked()) options.include(SFXOptsEnum::SFXAutoRun);
  // The stub carries one 32x32 16-colour icon; whatever the preview shows
  // is brought to that form so that any chosen icon can be used.
  m_zip.SetSFXIcon(ToSfxIcon(m_previewIcon));
  // Cleared first so that a message from an earlier conversion does not remain when GbMsgSfx is
  // unchecked.
  m_zip.SetSFXMessage({});
  if (!CbSuccesMsg->isChecked()) options.include(SFXOptsEnum::SFXNoSuccessMsg);
  if (GbMsgSfx->isChecked()) {
    std::string message;
    // A one-byte prefix is chosen by the box that is checked, and CbYesNo is tested last. With
    // CbOk or no box checked, the text goes in with no prefix; exclusiveMessageButton keeps at
    // most one of the three checked.
    if (CbOkEsc->isChecked()) message = "\x01";
    if (CbYesNo->isChecked()) message = "\x02";
    m_zip.SetSFXMessage(message + EdMsgSfx->text().toStdString());
  }
  const std::string defaultDir = ComboDefDirExtr->currentText().toStdString();
  // Any combo text containing "TEMP Dir user" becomes the token. Every other text, an empty one
  // included, is passed on as typed.
  m_zip.SetSFXDefaultDir(defaultDir.find("TEMP Dir user") != std::string::npos ? kTempDirToken
                                                                               : defaultDir);
  if (CbRunAFile->isChecked()) {
    m_zip.SetSFXCommandLine(m_runAfterCommand);
    options.include(SFXOptsEnum::SFXAskCmdLine);
  }
  // Confirm is set on every call. Only CBForceOverWrite switches to Always, and it also hides the
  // overwrite box.
  m_zip.SetSFXOverWriteMode(archive::OvrOpts::OvrConfirm);
  if (CBForceOverWrite->isChecked()) {
    m_zip.SetSFXOverWriteMode(archive::OvrOpts::OvrAlways);
    options.include(SFXOptsEnum::SFXHideOverWriteBox);
  }
  m_zip.SetSFXOptions(options);
  m_zip.ZipToSfx();
}

void TMainForm::ClicBtn3dEXE() {
  const std::string exe = platform::changeFileExt(m_zip.ZipFileName(), ".exe");
  // The existence check uses the lower-case ".exe" name. Answering No returns before anything is
  // converted or renamed.
  if (platform::fileExists(exe) && question(overwriteQuestion(exe)) == platform::id::No) return;
  ZipToExe();
  // Rebuilt from m_openedArchive, not from the current name, which ZipToExe may have changed to
  // .ZIP.
  m_zip.SetZipFileName(platform::changeFileExt(m_openedArchive, ".EXE"));
  showArchiveName();
  if (question("Your file is now a self-extracting archive.\rMake a test now ?") ==
      platform::id::Yes) {
    showMinimized();
    // The window is minimized first, so the test run of the new self-extractor comes up in front
    // of it.
    util::LaunchCommand(m_zip.ZipFileName(), 1, true);
  }
}

void TMainForm::ClicBtn3dZIP() {
  // Points the component back at the opened self-extractor, so SfxToZip works on it even if the
  // name was changed earlier.
  m_zip.SetZipFileName(m_openedArchive);
  const std::string zip = platform::changeFileExt(m_openedArchive, ".zip");
  if (platform::fileExists(zip) && question(overwriteQuestion(zip)) == platform::id::No) return;
  m_zip.SfxToZip();
  m_zip.SetZipFileName(platform::changeFileExt(m_openedArchive, ".ZIP"));
  showArchiveName();
  platform::ui().messageBox(" ZIP format restauration done.", {},
                            platform::mb::Ok | platform::mb::IconInformation);
}

// ---- Icons ---------------------------------------------------------------------

void TMainForm::showPreview(const archive::TIcon& icon) {
  // Stored even when it cannot be decoded, since ZipToExe converts whatever icon was last passed
  // here. An empty icon leaves a null pixmap, which clears Image2.
  m_previewIcon = icon;
  QPixmap picture;
  if (!icon.empty()) {
    picture.loadFromData(icon.data(), static_cast<uint>(icon.size()), "ICO");
    if (!picture.isNull())
      picture = picture.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  Image2->setPixmap(picture);
}

void TMainForm::LoadIconFile(const std::string& file, int index) {
  // Clearing first means an extraction that fails leaves the preview empty and m_previewIcon
  // empty, instead of keeping the previous icon.
  showPreview({});
  if (auto icon = ExtractIconFromFile(file, index)) showPreview(*icon);
}

void TMainForm::Lb3dDefautIcoClick() {
  const std::string defaultIcon = m_setup.programDirectory + "default.ico";
  // When default.ico is missing, the current preview and icon stay as they are.
  if (platform::fileExists(defaultIcon)) LoadIconFile(defaultIcon, 0);
}

void TMainForm::setIconIndexEnabled(bool on) {
  IconIndexUD->setEnabled(on);
  QPalette p = IconIndexUD->palette();
  // A disabled spin box is painted in the button colour so that it reads as unavailable. Enabling
  // it restores the form's base colour.
  p.setColor(QPalette::Base, on ? palette().color(QPalette::Base) : palette().color(QPalette::Button));
  IconIndexUD->setPalette(p);
}

void TMainForm::BrowseIcoClick() {
  auto chosen = platform::shellDialogs().openFileNames(this, {}, kIconFilter,
                                                       platform::currentDirectory(), true);
  // Several files may be picked, but only the first is used. A cancelled dialog or an empty choice
  // changes nothing.
  if (!chosen || chosen->empty()) return;
  const std::string path = chosen->front();
  IconEdit->setText(QString::fromStdString(path));
  if (platform::upperCase(platform::extractFileExt(path)) == ".ICO") {
    LoadIconFile(path, 0);
    {
      // Blocking signals keeps the value change from reaching IconIndexUDClick, which would
      // otherwise load the same .ico a second time.
      const QSignalBlocker quiet(IconIndexUD);
      IconIndexUD->setValue(0);
    }
    setIconIndexEnabled(false);
    // For an .ico, the component's icon is set at once. For other files, it is set only when
    // ZipToExe runs.
    m_zip.SetSFXIcon(ToSfxIcon(m_previewIcon));
  } else {
    // The current spin-box index is kept, and enabling the box lets the user step through the
    // file's icons.
    LoadIconFile(path, IconIndexUD->value());
    setIconIndexEnabled(true);
  }
}

void TMainForm::IconIndexUDClick() {
  LoadIconFile(IconEdit->text().toStdString(), IconIndexUD->value());
}

void TMainForm::exclusiveMessageButton(QCheckBox* clicked) {
  // Unchecking a box does nothing, so all three boxes can end up clear. Checking one box clears
  // the other two.
  if (!clicked->isChecked()) return;
  for (QCheckBox* other : {CbOk, CbOkEsc, CbYesNo})
    if (other != clicked) other->setChecked(false);
}

// ---- Default-folder box -------------------------------------------------------------

void TMainForm::Bttn3dBrowseDefExtractClick() {
  util::TBrowseForFolderDialog dialog(this);
  dialog.SetTitle({});
  // A cancelled dialog resets the text to "C:\" instead of keeping the previous folder. Either
  // way, the text then goes into the combo's history.
  const bool chosen = dialog.Execute();
  ComboDefDirExtr->setEditText(
      QString::fromStdString(chosen ? util::AddBackslash(dialog.FolderName()) : "C:\\"));
  util::AddToHistory(*ComboDefDirExtr);
}

void TMainForm::Bttn3dDelDefDirExtractClick() {
  // Removes the history items as well, then puts back the root as the edit text.
  ComboDefDirExtr->clear();
  ComboDefDirExtr->setEditText("C:\\");
}

}  // namespace browser
