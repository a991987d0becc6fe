// TSaveForm1: progress display, files in use, the library's messages, the
// run summary, the log and the explorer on the target.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QStatusBar>
#include <cmath>
#include <cfenv>

#include "backup/BackupWidgets.h"
#include "backup/SaveForm1.h"
#include "platform/File.h"
#include "platform/UserInterface.h"
#include "util/FonctionsUtiles.h"
#include "util/LancerDesExe.h"

namespace backup {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

std::string fileNamePart(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

QString dateTimeText() {
  return QLocale().toString(QDateTime::fromSecsSinceEpoch(Now()), QLocale::ShortFormat);
}

}  // namespace

void TSaveForm1::showStatus(const QString& text) { StatusBar1->showMessage(text); }

void TSaveForm1::setCaption(const std::string& caption) { setWindowTitle(qs(caption)); }

// The window's own hint: its status part shows in the status bar.
void TSaveForm1::setFormHint(const std::string& hint) {
  m_formHint = hint;
  const size_t bar = hint.find('|');
  const QString status = qs(bar == std::string::npos ? hint : hint.substr(bar + 1));
  setStatusTip(status);
  if (m_hintsOn) showStatus(status);
}

// A file that another program holds open (or that we may not read) is
// listed; the library still archives it when it can.
void TSaveForm1::filesInUseTest(const std::string& fileName) {
  // The library names a file as it stores it: without its drive when the
  // folders are stored, relative to the data folder (the current folder
  // then) when they are not.
  std::string path = fileName;
  const bool hasDrive = path.size() > 1 && path[1] == ':';
  if (!hasDrive && CbPath->isChecked() && m_dataPath.size() > 1)
    path = m_dataPath.substr(0, 2) + (path.starts_with('\\') ? "" : "\\") + path;
  const int64_t now = util::TickCount();
  if (!m_census || now - m_censusTick > 1000) {
    m_census = platform::OpenFileCensus::take();
    m_censusTick = now;
  }
  if (platform::fileInUse(path, *m_census)) ListBox2->addItem(qs(fileName));
}

void TSaveForm1::ZipArchiver1Progress(archive::ProgressType type, const std::string& fileName,
                                      int64_t fileSize) {
  ProgressBar1->show();
  switch (type) {
    case archive::ProgressType::FileStarted:
      ++m_processed;
      LbFileNbProcess->setText(
          QString("Processed files : %1/%2").arg(m_processed).arg(m_totalFiles));
      ListBox3->addItem(qs(CbPath->isChecked() ? fileName : fileNamePart(fileName)));
      LbFileBgZipd->setText(qs(fileName));
      filesInUseTest(fileName);
      ProgressBar1->setValue(1);
      break;
    case archive::ProgressType::BytesDone:
      // The bar shows the share of the whole batch done so far.
      m_batchBytesDone += fileSize;
      if (m_totalBytes > 0)
        ProgressBar1->setValue(static_cast<int>(
            std::clamp<int64_t>(1 + m_batchBytesDone * 99 / m_totalBytes, 1, 100)));
      break;
    case archive::ProgressType::BatchEnded:
      ListBox3->sortItems();
      LbFileBgZipd->setText(" ");
      ProgressBar1->setValue(0);
      ProgressBar1->hide();
      break;
    case archive::ProgressType::FileCountKnown:
      m_totalFiles = static_cast<int>(fileSize);
      break;
    case archive::ProgressType::ByteCountKnown:
      ProgressBar1->setValue(1);
      m_totalBytes = fileSize;
      m_batchBytesDone = 0;
      break;
  }
}

void TSaveForm1::ZipArchiver1Message(int errCode, const std::string& message) {
  m_lastMessageCode = errCode;
  if (errCode == 0) return;
  if (errCode == 767) {
    const std::string line = (message.size() > 15 ? message.substr(15) : "") + " nonexistent";
    ListBox1->addItem(qs(line));
    log(line);
  } else if (errCode == 852237) {
    ListBox1->addItem("Archive NOT created.");
    log("Archive NOT created.");
  } else {
    ListBox1->addItem(qs(message + " " + std::to_string(errCode)));
  }
}

// RatioFilesStatusBar: files, size reduction and time of the add, in the
// status bar and for the log. The sums are 64-bit: backups pass 4 GiB.
void TSaveForm1::RatioFilesStatusBar() {
  uint64_t unpacked = 0;
  uint64_t packed = 0;
  for (int i = 0; i < m_zip->EntryCount(); ++i) {
    unpacked += m_zip->Entry(i).UnpackedSize64;
    packed += m_zip->Entry(i).PackedSize64;
  }
  long reduction = 0;
  if (unpacked != 0 && packed != 0) {
    // Halves go to the even neighbour.
    const int previous = std::fegetround();
    std::fesetround(FE_TONEAREST);
    reduction = std::lrint((1.0 - static_cast<double>(packed) / static_cast<double>(unpacked)) * 100.0);
    std::fesetround(previous);
  }
  const std::string time = util::DurationText(m_startTick, m_endTick);
  const std::string count = std::to_string(m_zip->SuccessCount);
  const std::string today =
      QLocale().toString(QDateTime::fromSecsSinceEpoch(Now()).date(), QLocale::ShortFormat)
          .toStdString();
  setFormHint("|Date : " + today + " / " + count + " Processed files" + " / " + "Reduction : " +
              std::to_string(reduction) + "%" + " / " + "Time : " + time);
  m_runSummary = "[ " + count + " / " + std::to_string(reduction) + "%" + " / " + time + "]";
}

// The log memo: the file's lines, then this opening's banner. A log grown
// past the limit starts afresh.
void TSaveForm1::OpenLog() {
  m_memoLog.clear();
  if (platform::fileExists(m_logFile)) {
    platform::File file = platform::File::open(m_logFile);
    if (file.isOpen()) {
      std::string bytes(static_cast<size_t>(std::max<int64_t>(file.size(), 0)), '\0');
      bytes.resize(file.readFully(bytes.data(), bytes.size()));
      const QString text = QString::fromUtf8(bytes);
      if (text.size() <= kLogLimit) {
        QStringList lines = text.split("\r\n");
        // The file ends with a line break: no line follows it.
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        for (QString& line : lines)
          if (line.endsWith('\n')) line.chop(1);
        m_memoLog = lines;
      }
    }
  }
  log("\r\n------------         " + dateTimeText().toStdString() + "         Open VMK_ATLAS" +
      "         " + "------------");
}

void TSaveForm1::log(const std::string& line) {
  // A line with line breaks in it becomes several lines.
  QString text = qs(line);
  text.replace("\r\n", "\n");
  m_memoLog += text.split('\n');
}

// The whole memo replaces the file, one line per line, each ended by CR LF.
bool TSaveForm1::SaveLog() {
  QByteArray bytes;
  for (const QString& line : m_memoLog) bytes += line.toUtf8() + "\r\n";
  platform::File file = platform::File::create(m_logFile);
  const bool written =
      file.isOpen() && file.write(bytes.constData(), static_cast<size_t>(bytes.size())) ==
                           static_cast<int64_t>(bytes.size()) &&
      file.flush();
  file.close();
  if (!written)
    platform::ui().messageBox("Cannot write the log file " + m_logFile + ".", "",
                              platform::mb::Ok | platform::mb::IconStop);
  return written;
}

// Image1Click: the desktop's file manager on the target, to check the
// result.
void TSaveForm1::Image1Click() {
  showMinimized();
  const std::string target = ComboPath->currentText().toStdString();
  util::LaunchCommand("explorer.exe /e,/idlist,/root," + target, 3, false);
  log("-Open explorer : " + target);
}

}  // namespace backup
