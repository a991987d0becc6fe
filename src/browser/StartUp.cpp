/*
 * Starts the program. It resolves the program folder and settings file, builds the QApplication
 * with its title and an optional window icon, then picks one of four runs from the first
 * command-line argument. ArgumentFromHost turns a host path into Windows form while keeping any
 * marker in front, and DispatchRun then classifies the result. Registration shows only the modal
 * About box and returns 0, and deregistration returns 0 as well. The browser window and the backup
 * window run the event loop and return its exit code.
 */
#include "browser/StartUp.h"

#include <QApplication>
#include <QIcon>

#include "browser/MainForm.h"
#include "browser/ShellRegistration.h"
#include "platform/File.h"
#include "platform/HelpViewer.h"
#include "platform/ProgramFolder.h"
#include "platform/qt/QtDesktop.h"
#include "platform/UserInterface.h"
#include "platform/WinPath.h"
#include "util/EXPL_AboutBoxUnit.h"
#include "util/SettingsFile.h"

#ifdef VMK_HAS_BACKUP
#include "backup/SaveForm1.h"
#endif


namespace browser {
namespace {

constexpr const char* kTitle = "VMK_ATLAS";
// The help file's name as the program asks for it.
constexpr const char* kHelpFileName = "velomark.hlp";

void runRegistration(const std::string& programDir) {
  RegisterShellVerbs(platform::programPath());
  util::TEXPL_AboutBox about;
  // programDir is captured by reference. It stays valid because about.exec() returns before
  // runRegistration does.
  about.OnHelp = [&programDir](int topic) { platform::openHelpTopic(programDir + kHelpFileName, topic); };
  about.exec();
}

void runDeregistration() {
  UnregisterShellVerbs(platform::programPath());
}

int runMainWindow(const std::optional<std::string>& argument, const std::string& settingsFile,
                  const std::string& programDir) {
  TMainForm form(MainFormSetup{argument, settingsFile, programDir});
  form.show();
  return QApplication::exec();
}

}  // namespace

std::string ArgumentFromHost(const std::string& argument) {
  const std::string u = platform::upperCase(argument);
  // Markers are compared on an upper-case copy, but the result is built from the original text, so
  // case is kept. For example, "-&/home/u/a.zip" gives start 2 and a '/' there, so it becomes "-&"
  // plus the Windows form of "/home/u/a.zip". A bare "-&" is returned as it is.
  const bool marked = u.starts_with("-!") || u.starts_with("-&") || u.starts_with("-#");
  const size_t start = marked ? 2 : 0;
  if (argument.size() <= start || argument[start] != '/') return argument;
  return argument.substr(0, start) + platform::toWindowsPath(argument.substr(start));
}

RunKind DispatchRun(const std::optional<std::string>& argument) {
  if (!argument) return RunKind::Registration;
  const std::string u = platform::upperCase(*argument);
  // Tested before the extensions, so "#DEL#!" wins even in an argument that also holds ".ZIP".
  if (u.find("#DEL#!") != std::string::npos) return RunKind::Deregistration;
  if (u.find(".ZIP") != std::string::npos || u.find(".EXE") != std::string::npos)
    return RunKind::MainWindow;
  // Every other argument, with "-#" or with no marker at all, opens the backup window.
  return RunKind::BackupWindow;
}

int RunProgram(int argc, char** argv) {
  // 1: the settings file, chosen once.
  const std::string programDir = platform::programDirectory();
  const std::string settingsFile = util::SettingsFileName();

  // 2: the application, its title and help file.
  QApplication app(argc, argv);
  QApplication::setApplicationName(kTitle);
  QApplication::setApplicationDisplayName(kTitle);
  const std::string icon = programDir + "default.ico";
  if (platform::fileExists(icon))
    QApplication::setWindowIcon(QIcon(QString::fromStdString(platform::windowsToHost(icon))));
  // Lives until RunProgram returns, so it spans every run below, the event loops included.
  platform::QtDesktop desktop;

  // 3: the run, from the first argument; the others are ignored.
  std::optional<std::string> argument;
  // argv[1] is converted, and all later arguments are dropped. With no argument, the optional
  // stays empty and DispatchRun chooses registration.
  if (argc > 1) argument = ArgumentFromHost(argv[1]);
  switch (DispatchRun(argument)) {
    case RunKind::Registration:
      runRegistration(programDir);
      return 0;
    case RunKind::Deregistration:
      runDeregistration();
      return 0;
    case RunKind::MainWindow:
      return runMainWindow(argument, settingsFile, programDir);
    case RunKind::BackupWindow: {
#ifdef VMK_HAS_BACKUP
      // The window shows itself when its folder is usable; otherwise it has
      // said why and asked the loop to end at once.
      backup::TSaveForm1 window(*argument);
      return app.exec();
#else
      platform::ui().messageBox("The one-click backup window is not there yet in this version.",
                                kTitle, platform::mb::Ok | platform::mb::IconInformation);
      return 0;
#endif
    }
  }
  // Reached only if DispatchRun returns a value outside the four listed kinds.
  return 0;
}

}  // namespace browser
