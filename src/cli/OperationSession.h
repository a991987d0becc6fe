#pragma once
// One run of a verb that changes or unpacks an archive: the component set up
// for the command line (unattended, the terminal's user-interface service),
// every message it raises collected and, without --json, printed as it
// comes; the progress bar; Ctrl-C turned into the component's cancel; and
// at the end the JSON object or a short summary, and the exit status.

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "archive/ZipArchiver.h"
#include "cli/CollectedMessage.h"
#include "cli/OperationJson.h"
#include "cli/ProgressBar.h"
#include "cli/TerminalUi.h"
#include "platform/UserInterface.h"

namespace cli {

// Stops the running library call at SIGINT, SIGTERM or SIGHUP (a closed
// terminal) instead of killing the process: the libraries then remove the
// file they were writing and leave an archive being changed as it was. A
// second signal kills.
class CancelOnSignal {
 public:
  CancelOnSignal();
  ~CancelOnSignal();
  CancelOnSignal(const CancelOnSignal&) = delete;
  CancelOnSignal& operator=(const CancelOnSignal&) = delete;
  static bool requested();

 private:
  struct sigaction m_previousInt = {};
  struct sigaction m_previousTerm = {};
  struct sigaction m_previousHup = {};
};

// A message of the component as a person at a terminal reads it: the
// few catalogue texts that are not in English, in English.
std::string inEnglish(int id, int code, const std::string& text);

class OperationSession {
 public:
  OperationSession(std::string operation, bool json);

  archive::TZipArchiver& zip() { return m_zip; }
  bool json() const { return m_json; }

  // A name from the command line (host or Windows form) as a full
  // Windows-form path; "" when no drive holds it.
  static std::string windowsName(const std::string& given);

  // Names the archive and reads its directory. False, with the reason
  // reported, when it must exist and does not, is a folder, or its
  // directory cannot be read.
  bool openArchive(const std::string& given, bool mustExist);
  const std::string& archive() const { return m_archive; }
  void setArchive(const std::string& winPath) { m_archive = winPath; }

  // Extract and test: answers the library's password requests. With no
  // password given and a terminal, the person is asked: once while the
  // answer fits, up to three times for an entry it does not fit, and no
  // more after an empty answer. Otherwise the answer is "no password", so
  // the library skips the entry and says why.
  void answerPasswordRequests(bool passwordGiven);

  // Join and add --span: the volume code names each entry in a "Copying: "
  // notice as it goes; the progress line shows that already, and a notice
  // is no failure, so such notices are neither printed nor collected.
  void dropCopyingNotices();

  // Runs the component's operation with Ctrl-C turned into a cancel.
  template <typename Operation>
  void run(Operation&& operation) {
    CancelOnSignal cancel;
    operation();
    m_progress.clear();
    m_stopped = CancelOnSignal::requested();
  }

  // Copy: the component reports no bytes, so the bar follows how far the
  // file at `hostPath` has been read.
  void followReading(const std::string& hostPath, const std::string& shownName) {
    if (!m_progress.enabled()) return;
    m_readProgress.emplace(m_progress, hostPath, shownName);
    m_ui.onIdle = [this] { m_readProgress->poll(); };
  }

  // Wipes the progress bar before a question on the terminal.
  void clearProgress() { m_progress.clear(); }

  // A failure of the tool's own (before or around the component): printed
  // without --json, a message with id and code 0 in the JSON object.
  void fail(const std::string& text);
  // A message in the libraries' own form (their code, the component's id
  // from it), for what the tool finds before calling them: a SPEC that
  // matches nothing, for one.
  void failAsLibrary(const CollectedMessage& message);
  bool errorReported() const { return m_errorReported; }
  bool stopped() const { return m_stopped; }

  // The report as the component left it; a verb may adjust it before finish.
  OperationReport report() const;
  // Prints the JSON object or the summary line; returns the exit status.
  int finish(const OperationReport& report, bool succeeded, const std::string& summary);

 private:
  void collect(int id, int code, const std::string& text, bool isError);
  // --verbose: one line for a file or entry the operation reached.
  void nameFile(const std::string& name);

  std::string m_operation;
  bool m_json;
  TerminalUi m_ui;
  platform::ScopedUi m_scopedUi{m_ui};
  ProgressBar m_progress;
  std::optional<ReadProgress> m_readProgress;
  archive::TZipArchiver m_zip;
  std::string m_archive;
  std::string m_reading;  // the archive as given, while its directory is read
  std::vector<CollectedMessage> m_messages;
  bool m_errorReported = false;
  bool m_stopped = false;
  bool m_passwordMissing = false;
  bool m_terminalGaveUp = false;
  std::string m_lastAskedFor;  // the entry the terminal was last asked about
  int m_triesForEntry = 0;
};

}  // namespace cli
