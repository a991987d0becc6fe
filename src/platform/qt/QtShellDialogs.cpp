/*
 * Implements the shell's folder and file choosers with QFileDialog, starting in the home folder
 * unless a start folder is given, and converting between host paths and the Windows-style paths
 * used elsewhere with windowsToHost and hostToWindows. Both answer nullopt when no QApplication
 * exists or the person cancels, and the folder browser ignores its flags.
 */
#include "platform/qt/QtShellDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QWidget>

#include "platform/WinPath.h"

namespace platform {

// Splits on '|' into alternating description and pattern parts: "Text|*.txt;*.log|All|*.*" gives
// four parts and the result "Text (*.txt *.log);;All (*)". An odd trailing part is dropped, and an
// empty filter gives an empty string.
std::string qtNameFilter(const std::string& filter) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t bar = filter.find('|', start);
    parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  std::string out;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string patterns = parts[i + 1];
    for (char& c : patterns)
      if (c == ';') c = ' ';
    // "*.*" matches every name on the original system, also one without a dot.
    for (size_t at; (at = patterns.find("*.*")) != std::string::npos;) patterns.replace(at, 3, "*");
    if (!out.empty()) out += ";;";
    out += parts[i] + " (" + patterns + ")";
  }
  return out;
}

std::optional<FolderChoice> QtShellDialogs::browseForFolder(void* owner, const std::string& title,
                                                            unsigned /*flags*/) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return std::nullopt;
  const QString chosen = QFileDialog::getExistingDirectory(
      static_cast<QWidget*>(owner), QString::fromStdString(title), QDir::homePath(),
      QFileDialog::ShowDirsOnly);
  if (chosen.isEmpty()) return std::nullopt;
  FolderChoice choice;
  choice.path = hostToWindows(chosen.toStdString());
  choice.displayName = extractFileName(choice.path);
  // When extractFileName gives nothing, the whole path names the folder.
  if (choice.displayName.empty()) choice.displayName = choice.path;
  return choice;
}

std::optional<std::vector<std::string>> QtShellDialogs::openFileNames(
    void* owner, const std::string& title, const std::string& filter,
    const std::string& initialDir, bool multiSelect) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return std::nullopt;
  const QString start =
      initialDir.empty() ? QDir::homePath() : QString::fromStdString(windowsToHost(initialDir));
  auto* parent = static_cast<QWidget*>(owner);
  const QString qtFilter = QString::fromStdString(qtNameFilter(filter));
  QStringList names;
  if (multiSelect) {
    names = QFileDialog::getOpenFileNames(parent, QString::fromStdString(title), start, qtFilter);
  } else {
    const QString one =
        QFileDialog::getOpenFileName(parent, QString::fromStdString(title), start, qtFilter);
    if (!one.isEmpty()) names << one;
  }
  // A cancel in either mode gives nullopt, so a returned vector always holds at least one name.
  if (names.isEmpty()) return std::nullopt;
  std::vector<std::string> out;
  for (const QString& name : names) out.push_back(hostToWindows(name.toStdString()));
  return out;
}

}  // namespace platform
