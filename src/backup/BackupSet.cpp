// TSaveForm1: the backup set's derived names (file specification, working
// archive, target file, date prefix and extension) and the controls that
// change them.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include "backup/BackupWidgets.h"
#include "backup/SaveForm1.h"
#include "platform/ProfileString.h"
#include "util/ComboIniStock.h"
#include "util/FonctionsChaine.h"
#include "util/FonctionsUtiles.h"

namespace backup {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The target file is made from the labels, so it always reads as the
// window shows it.
void TSaveForm1::UpdateDestination() {
  // The file specification is the data folder's display form with a trailing backslash ensured,
  // followed by the filter text. For example, a folder shown as C:\Docs and a filter of *.txt give
  // C:\Docs\*.txt.
  m_fileSpec = util::AddBackslash(util::DisplayNamePath(m_dataPath)) +
               ComboWildCar->currentText().toStdString();
  LbFileRep2Sav->setText(qs(m_fileSpec));
  LbFileRep2Sav->setToolTip(qs(m_fileSpec));
  const std::string name = EdArchiveName->text().toStdString();
  // The working archive always ends in .zip, whatever the extension label says; Zippage renames it
  // to .exe after the self-extractor conversion.
  m_workingArchive = m_workingDir + name + ".zip";
  // The target is the folder, then the date-prefix label, the name and the extension label. For
  // example, D:\Bak\, 0000, Data and .Zip give D:\Bak\0000Data.Zip, so a missing trailing
  // backslash on m_targetDir would merge the folder with the name.
  m_targetFile = m_targetDir + LbDateZip->text().toStdString() + name +
                 LbZipExt->text().toStdString();
  LbFileDest->setText(qs(m_targetFile));
  LbFileDest->setToolTip(qs(m_targetFile));
}

void TSaveForm1::recomputeDatePrefix() {
  // The prefix is rebuilt from the current clock each time, so a window left open past midnight
  // picks up the new date on the next change.
  LbDateZip->setText(qs(util::DatePrefix(m_dayFirst, CBDatePrefix->isChecked(), Now())));
}

void TSaveForm1::CBExeClick() {
  LbZipExt->setText(CBExe->isChecked() ? ".Exe" : ".Zip");
  UpdateDestination();
}

void TSaveForm1::CBDatePrefixClick() {
  recomputeDatePrefix();
  UpdateDestination();
}

void TSaveForm1::FormatDateClick() {
  const std::string dayMonth = util::DatePrefix(true, true, Now());
  const std::string monthDay = util::DatePrefix(false, true, Now());
  JJMM->setText(qs("DayMonthArchive.zip -> " + dayMonth + "MyDatas.zip"));
  MMJJ->setText(qs("MonthDayArchive.zip -> " + monthDay + "MyDatas.zip"));
}

// Choosing either item swaps the order, also when it was already checked.
void TSaveForm1::swapDateOrder() {
  // Any click flips the order rather than reading the clicked item, and both checkmarks are
  // rewritten so exactly one stays checked.
  m_dayFirst = !m_dayFirst;
  JJMM->setChecked(m_dayFirst);
  MMJJ->setChecked(!m_dayFirst);
  m_ini->writeBool("general", "dm", m_dayFirst);
  recomputeDatePrefix();
  UpdateDestination();
}

void TSaveForm1::JJMMClick() { swapDateOrder(); }
void TSaveForm1::MMJJClick() { swapDateOrder(); }

void TSaveForm1::ComboPathChange() {
  // The backslash is ensured here because UpdateDestination concatenates the folder directly with
  // the prefix and name.
  m_targetDir = util::AddBackslash(ComboPath->currentText().toStdString());
  UpdateDestination();
}

void TSaveForm1::Bttn3DDelComboPathClick() {
  util::ResetHistoryToDrives(*ComboPath);
  // Resetting the history changes the current text, so the target folder and names are recomputed
  // from it.
  ComboPathChange();
}

void TSaveForm1::Bttn3dBrowseFolderClick() {
  m_bFolder1.SetTitle("");
  m_targetDir = m_bFolder1.Execute() ? util::AddBackslash(m_bFolder1.FolderName()) : "C:\\";
  // Signals are blocked so that setting the text does not run ComboPathChange; m_targetDir already
  // holds the chosen folder.
  const QSignalBlocker quiet(ComboPath);
  ComboPath->setEditText(qs(m_targetDir));
  util::AddToHistory(*ComboPath);
  UpdateDestination();
}

void TSaveForm1::ComboWildCarExit() {
  util::AddToHistory(*ComboWildCar);
  UpdateDestination();
}

void TSaveForm1::LbFiltreDblClick() {
  // Clearing empties the stored filter history; the edit then falls back to *.*.
  ComboWildCar->clear();
  ComboWildCar->setEditText("*.*");
  UpdateDestination();
}

}  // namespace backup
