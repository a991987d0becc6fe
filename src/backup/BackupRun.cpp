// TSaveForm1: the backup run, from the Zip button to the final report, and
// the eject at close.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMovie>
#include <QSpinBox>
#include <stdexcept>

#include "backup/BackupWidgets.h"
#include "backup/SaveForm1.h"
#include "platform/File.h"
#include "platform/ProfileString.h"
#include "platform/ProgramFolder.h"
#include "platform/UserInterface.h"
#include "platform/Volume.h"
#include "platform/WinPath.h"
#include "util/DiskSpaceQuery.h"
#include "util/FonctionsChaine.h"
#include "util/FonctionsUtiles.h"
#include "util/PasswordStep.h"
#include "util/PsswIni.h"
#include "util/TestTouche.h"

namespace backup {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }


}  // namespace

void TSaveForm1::CliCBtn3dZip_Click() {
  // The button stays enabled while a run works (clicks still arrive while
  // the libraries process messages); a second run on top of the first
  // would share its archive and lists, so such a click is not taken.
  if (m_running) return;
  ZipButGo();
}

bool TSaveForm1::removableTarget() const {
  if (m_targetDir.empty()) return false;
  return platform::driveType(std::string(1, m_targetDir[0]) + ":\\") ==
         platform::DriveType::Removable;
}

// The medium check: asks for the medium while the target's drive is not
// ready. Cancel ends the run before anything is archived; the prompt says so.
bool TSaveForm1::mediumReady() {
  while (util::DriveReadiness(m_targetDir[0]) == 0) {
    const int answer = platform::ui().messageBox(
        "Insert a floppy disk.\r\nIf you cancel (ESC key),\r\nnothing will be saved.", "",
        platform::mb::OkCancel | platform::mb::IconInformation);
    if (answer != platform::id::Ok) return false;
    util::WaitMs(500);
  }
  return true;
}

void TSaveForm1::showPicture(const char* name, bool animated) {
  // The status pictures are decoration: a missing file leaves the picture
  // empty and the backup goes on.
  const std::string host = platform::windowsToHost(platform::programDirectory() + name);
  delete m_movie;
  m_movie = nullptr;
  Image1->clear();
  if (host.empty() || !platform::fileExists(platform::programDirectory() + name)) return;
  m_movie = new QMovie(qs(host), QByteArray(), this);
  Image1->setMovie(m_movie);
  if (animated) {
    m_movie->start();
  } else {
    m_movie->jumpToFrame(0);
  }
}

// ZipButGo: the whole run.
void TSaveForm1::ZipButGo() {
  m_running = true;
  struct RunEnd {
    TSaveForm1* form;
    ~RunEnd() {
      form->m_running = false;
      if (form->m_closeWanted) {
        form->m_closeWanted = false;
        form->CkBtt3DQuitter();
      }
    }
  } runEnd{this};

  m_processed = 0;
  m_copyFailed = false;
  m_cancelled = false;
  m_census.reset();
  LbFileBgZipd->setText("");
  LbResult->setText("");
  LbFileNbProcess->setText("Processed files : ");
  ListBox1->clear();
  ListBox2->clear();
  ListBox3->clear();
  setFormHint("|Date : " + QLocale().toString(QDateTime::fromSecsSinceEpoch(Now()).date(),
                                               QLocale::ShortFormat).toStdString());
  m_hintsOn = true;
  UpdateDestination();

  if (m_targetDir.size() < 2 || m_targetDir[1] != ':') {
    // No unit to test and nowhere to copy to: ask for one instead of
    // guessing.
    platform::ui().messageBox("Choose a target unit or directory first (box 3).", "",
                              platform::mb::Ok | platform::mb::IconInformation);
    return;
  }
  if (!util::DirectoryTest(m_targetDir) && m_targetDir.size() > 3) {
    try {
      util::CreateDirectoryPath(m_targetDir);
      log(" Create new dir : " + m_targetDir + " ---> OK ");
    } catch (const std::exception&) {
      log(" Create new dir : " + m_targetDir + " ---> ERRORS !");
    }
  }
  if (!mediumReady()) return;
  resize(width(), kRunHeight);

  if (!Zippage()) return;
  RatioFilesStatusBar();
  CopieSupport();
  if (!CbUpdateZip->isChecked()) platform::deleteFile(m_workingArchive);
  setCaption("Data saving : End.");
  LbFileDest->setText(qs(m_targetFile + "  [ " + util::SizeText(m_targetFile) + " ]"));
  InfosErreurs();
}

// Zippage: the archive step and the self-extractor step. False when the run
// cannot go on (the stored password is damaged: no unencrypted archive).
bool TSaveForm1::Zippage() {
  m_zip->FSpecArgs().clear();
  m_zip->SetZipFileName(m_workingArchive);
  std::vector<std::string> specs;
  if (CbPath->isChecked()) {
    specs.push_back(m_fileSpec);
  } else {
    // Entries are then stored relative to the data folder.
    platform::setCurrentDirectory(util::RemoveBackslash(m_dataPath));
    specs.push_back(ComboWildCar->currentText().toStdString());
  }
  log("  Inclusion filter : " + m_fileSpec);

  m_zip->SetSFXCaption("VELOMARK : archives restoration .");
  m_zip->SetSFXDefaultDir("C:\\");
  m_zip->SetSFXOverWriteMode(archive::OvrOpts::OvrConfirm);
  archive::SFXOpts sfx;
  sfx.include(archive::SFXOptsEnum::SFXAskCmdLine);
  sfx.include(archive::SFXOptsEnum::SFXAskFiles);
  sfx.include(archive::SFXOptsEnum::SFXAutoRun);
  m_zip->SetSFXOptions(sfx);

  m_zip->SetAddCompLevel(UpTxComp->value());
  archive::AddOpts options;
  options.include(archive::AddOptsEnum::AddDirNames);
  options.include(archive::AddOptsEnum::AddHiddenFiles);
  if (CbSubDir->isChecked()) options.include(archive::AddOptsEnum::AddRecurseDirs);
  if (platform::fileExists(m_workingArchive)) options.include(archive::AddOptsEnum::AddUpdate);
  m_zip->SetAddOptions(options);
  m_zip->SetPassword("");
  if (CBPassWord->isChecked() && !AskPassword()) return false;
  m_zip->SetFSpecArgs(specs);

  showPicture("ZipRun.gif", true);
  m_zip->CancelRequested = false;
  m_startTick = util::TickCount();
  m_zip->Add();
  m_endTick = util::TickCount();
  showPicture("ZipRun.gif", false);
  log("-Archive(s) Creation(s) in Sas_zip dir : " + m_workingDir);
  if (platform::fileExists(m_workingArchive)) {
    log(m_workingArchive + " [" + std::to_string(util::FileSizeOf(m_workingArchive)) + "] " +
        m_runSummary + " ---> OK ");
  } else {
    log(m_workingArchive + " ---> ERRORS !");
  }

  if (CBExe->isChecked()) {
    const int result = m_zip->ZipToSfx();
    m_workingArchive = m_workingArchive.substr(0, m_workingArchive.size() - 4) + ".exe";
    if (result == 0)
      log("SFX Conversion : " + m_workingArchive + " [" +
          std::to_string(util::FileSizeOf(m_workingArchive)) + "] " + " ---> OK ");
    if (!platform::fileExists(m_workingArchive)) log(m_workingArchive + " " + " ---> ERRORS !");
  }
  return true;
}

// AskPassword: the stored permanent password unless Ctrl is held down,
// else the user's choice.
bool TSaveForm1::AskPassword() {
  const bool asks = m_ini->readString(util::kPasswordSection, util::kStoredPasswordKey).empty() ||
                    util::CtrlKeyDown();
  if (!util::PasswordStep(m_settingsFile, *m_zip)) return false;
  if (asks && !m_zip->Password().empty()) log(" Type of a password by user");
  return true;
}

// CopieSupport: the copy to the target. The copy is written beside the
// target under a passing name and put in its place only when it is whole,
// so a full or pulled medium leaves the previous backup of that name as it
// was.
void TSaveForm1::CopieSupport() {
  const int64_t size = util::FileSizeOf(m_workingArchive);
  const int64_t freeSpace = util::FreeBytesOnDrive(m_targetDir[0] - (m_targetDir[0] >= 'a' ? 'a' : 'A') + 1);
  log("-End copy on medium : " + m_targetDir);
  log("   Free space on disk : " + std::to_string(freeSpace));
  if (freeSpace < size) {
    platform::ui().messageBox(
        "Not enough free space on selected disk.\rUse VELOMARK 4.1 to split files easy in one "
        "process.",
        "", platform::mb::Ok | platform::mb::IconInformation);
    log("Not enough space on disk. Cancel...");
    return;
  }
  if (m_cancelled) {
    // A cancelled add leaves no new archive worth copying over a backup.
    ListBox1->addItem("Data saving cancelled: nothing copied on medium.");
    log("Data saving cancelled: nothing copied on medium.");
    return;
  }
  setCaption("- Copy on medium...Wait ");
  int result = 0;
  if (platform::sameTextIgnoringCase(platform::expandFileName(m_targetFile),
                                     platform::expandFileName(m_workingArchive))) {
    // The target is the working archive itself (the target folder is the
    // working folder): copying it onto itself would end with the working
    // copy's removal taking the backup along.
    result = -1;
  } else try {
    const std::string passing = m_targetFile + ".part";
    result = m_zip->CopyArchiveFile(m_workingArchive, passing);
    if ((result == 0 || result == -4) && !platform::replaceFile(passing, m_targetFile)) {
      platform::deleteFile(passing);
      result = -1;
    }
    if (result == -3)
      log("Invalid or noexistent Archive" + m_workingArchive + " " + " ---> ERRORS !");
  } catch (...) {
    // The result line below still tells what the last copy result was.
  }
  m_copyFailed = result != 0;
  if (result != 0) {
    ListBox1->addItem("Error copy on medium. : " + QString::number(result));
    LbResult->setText("WARNING... Error on storage unit. Make a new data saving !");
  } else {
    LbResult->setText("- End of process.    You may quit.");
    setCaption("- End of copy process.");
  }
  const bool copied = platform::fileExists(m_targetFile);
  log("   Creation of : " + m_targetFile + " [" +
      std::to_string(copied ? util::FileSizeOf(m_targetFile) : 0) + "] " +
      (copied ? " ---> OK " : " ---> ERRORS !"));
}

void TSaveForm1::InfosErreurs() {
  if (ListBox1->count() == 0 && ListBox2->count() == 0) {
    InfosPASErreurs();
  } else {
    InfosDES_Erreurs();
  }
}

void TSaveForm1::InfosPASErreurs() {
  setCaption("Data saving : End.");
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(m_targetFile[0])));
  const std::string sized = (letter == 'A' || letter == 'B') ? m_workingArchive : m_targetFile;
  LbFileDest->setText(qs(m_targetFile + "  [ " + util::SizeText(sized) + " ]"));
  if (removableTarget()) LbResult->setText("WARNING...Make a new data saving on REMOVABLE medium.");
  log("   Info Zip : " + m_runSummary);
  log("-DATA saving finished : Ok");
  if (AuToClose->isChecked()) m_closeWanted = true;
}

void TSaveForm1::InfosDES_Erreurs() {
  setCaption("Data saving : Failure or Warning message(s)");
  resize(kWideWidth, height());
  showPicture("ZipErr.gif", true);
  if (ListBox2->count() > 0) LbResult->setText(" WARNING...File(s) used by an other software.");
  if (m_lastMessageCode == 852237) {
    LbFileDest->setText("The abysmal depths of nothingness...");
    LbResult->setText("- Error(s) detected ! nonexistent archive ! ");
  } else if (ListBox1->count() > 0 && ListBox2->count() == 0 && !m_copyFailed) {
    LbResult->setText("- Error(s) detected ! incomplete archive.");
  }
}

// EjectClose: a removable target loses its medium at close when asked;
// fixed and network drives are never ejected.
void TSaveForm1::EjectClose() {
  if (!CbEject->isChecked() || m_targetDir.empty()) return;
  try {
    m_diskEject.SetDrive(m_targetDir[0]);
    if (platform::driveType(std::string(1, m_diskEject.Drive()) + ":\\") ==
        platform::DriveType::Removable)
      m_diskEject.Eject();
  } catch (const util::EDiskEject&) {
    // The eject's outcome does not keep the window from closing.
  }
}

}  // namespace backup
