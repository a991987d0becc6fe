#include "cli/OperationSession.h"

#include "cli/Conventions.h"

#include <algorithm>
#include <cstdio>

#include "archive/Messages.h"
#include "cli/ExitCodes.h"
#include "cli/JsonOutput.h"
#include "cli/PasswordSource.h"
#include "cli/TableOutput.h"
#include "platform/File.h"
#include "platform/SafeReplace.h"
#include "platform/WinPath.h"

namespace cli {

namespace {

volatile sig_atomic_t g_cancelRequested = 0;

void requestCancel(int sig) {
  if (g_cancelRequested) {
    // Asked twice: the user wants out now.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return;
  }
  g_cancelRequested = 1;
}

// Asks of the terminal for one entry before it is given up.
constexpr int kTerminalTries = 3;

// Component messages that do not make the run fail: the reader's warnings
// about a damaged but readable archive, and notices.
bool isWarning(int id) {
  switch (id) {
    case archive::msg::ListStructureWarning:
    case archive::msg::ListGarbageWarning:
    case archive::msg::UnattendedExtract:   // without a password
    case archive::msg::ZipLibraryLoaded:    // Trace only
    case archive::msg::UnzipLibraryLoaded:  // Trace only
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string inEnglish(int id, int code, const std::string& text) {
  // The component's own messages (code 0) about passwords come from its
  // catalogue in French; a terminal gets them in English, --json as they are.
  if (code != 0) return text;
  switch (id) {
    case archive::msg::PasswordMismatch: return "the two passwords typed differ";
    case archive::msg::NoAddPassword:
    case archive::msg::NoExtractPassword: return "no password given";
    default: return text;
  }
}

CancelOnSignal::CancelOnSignal() {
  g_cancelRequested = 0;
  struct sigaction action = {};
  action.sa_handler = requestCancel;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, &m_previousInt);
  ::sigaction(SIGTERM, &action, &m_previousTerm);
  ::sigaction(SIGHUP, &action, &m_previousHup);
}

CancelOnSignal::~CancelOnSignal() {
  ::sigaction(SIGINT, &m_previousInt, nullptr);
  ::sigaction(SIGTERM, &m_previousTerm, nullptr);
  ::sigaction(SIGHUP, &m_previousHup, nullptr);
}

bool CancelOnSignal::requested() { return g_cancelRequested != 0; }

OperationSession::OperationSession(std::string operation, bool json)
    : m_operation(std::move(operation)), m_json(json), m_progress(stderr, !json && !quiet()) {
  // No box may wait for an answer and the libraries get no owner window.
  m_zip.SetUnattended(true);
  m_zip.OnMessage = [this](archive::TZipArchiver& sender, int errCode, const std::string& text) {
    // Library messages carry their own code; the component's carry 0 and
    // leave their catalogue id in ErrorCode.
    // Volumes written or joined are named one by one in "Copying: " notices,
    // which the component raises without a catalogue id.
    static const std::string copying = archive::messageText(archive::msg::Copying);
    const bool notice = errCode == 0 && text.compare(0, copying.size(), copying) == 0;
    const bool isError = !notice && (errCode != 0 || !isWarning(sender.ErrorCode));
    collect(sender.ErrorCode, errCode, text, isError);
    if (CancelOnSignal::requested()) sender.CancelRequested = true;
  };
  m_zip.OnProgress = [this](archive::TZipArchiver& sender, archive::ProgressType type,
                            const std::string& name, int64_t size) {
    if (type == archive::ProgressType::FileStarted && verbose() && !m_json) nameFile(name);
    m_progress.update(type, name, size);
    if (CancelOnSignal::requested()) sender.CancelRequested = true;
  };
}

void OperationSession::dropCopyingNotices() {
  const std::string copying = archive::messageText(archive::msg::Copying);
  m_zip.OnMessage = [report = m_zip.OnMessage, copying](archive::TZipArchiver& z, int code,
                                                         const std::string& text) {
    if (code == 0 && text.rfind(copying, 0) == 0) return;
    report(z, code, text);
  };
}

std::string OperationSession::windowsName(const std::string& given) {
  const std::string winPath = platform::toWindowsPath(given);
  return winPath.empty() ? std::string() : platform::expandFileName(winPath);
}

void OperationSession::collect(int id, int code, const std::string& text, bool isError) {
  m_messages.push_back({id, code, text});
  if (isError) m_errorReported = true;
  if (!m_json) {
    m_progress.clear();
    // What reading the archive finds is said of the archive by name.
    const std::string prefix = m_reading.empty() ? std::string() : m_reading + ": ";
    std::fprintf(stderr, "vmkzip: %s\n",
                 printable(forPerson(prefix + inEnglish(id, code, text)), false).c_str());
  }
}

void OperationSession::fail(const std::string& text) { collect(0, 0, text, true); }

void OperationSession::failAsLibrary(const CollectedMessage& message) {
  m_zip.ErrorCode = message.id;
  m_zip.LibraryErrorCode = message.code;
  collect(message.id, message.code, message.text, true);
}

void OperationSession::nameFile(const std::string& name) {
  // As zip and unzip name them: the verb's word, then the name.
  static const std::pair<const char*, const char*> kWords[] = {
      {"add", "adding"},     {"extract", "extracting"}, {"test", "testing"},
      {"delete", "deleting"}, {"join", "joining"},        {"copy", "copying"}};
  const char* word = "";
  for (const auto& [operation, ing] : kWords)
    if (m_operation == operation) word = ing;
  m_progress.clear();
  // Stored names and relative paths come in Windows form too.
  std::string shown = forPerson(name);
  std::replace(shown.begin(), shown.end(), '\\', '/');
  std::fprintf(personOut(), "  %s: %s\n", word, printable(shown, false).c_str());
  std::fflush(personOut());
}

bool OperationSession::openArchive(const std::string& given, bool mustExist) {
  m_archive = windowsName(given);
  if (m_archive.empty()) {
    fail(given + ": no drive holds this path");
    return false;
  }
  if (platform::directoryExists(m_archive)) {
    fail(given + ": is a folder, not an archive");
    return false;
  }
  const bool exists = platform::fileExists(m_archive);
  if (!exists && mustExist) {
    const std::string kind = platform::specialFileKind(m_archive);
    fail(given + (kind.empty() ? ": no such file"
                               : ": is " + kind + ", not a regular file; it is left alone"));
    return false;
  }
  m_reading = given;
  m_zip.SetZipFileName(m_archive);
  m_reading.clear();
  // The reader empties ZipFileName after an error it has reported; a name
  // that does not exist yet stays, for an archive still to be made.
  return !exists || !m_zip.ZipFileName().empty();
}

void OperationSession::answerPasswordRequests(bool passwordGiven) {
  const bool mayAsk = !passwordGiven && terminalAvailable();
  m_zip.OnPasswordError = [this, passwordGiven, mayAsk](archive::TZipArchiver&,
                                                        std::string& newPassword,
                                                        const std::string& forFile,
                                                        uint32_t& repeatCount) {
    if (!passwordGiven) m_passwordMissing = true;
    if (!mayAsk || m_terminalGaveUp) return;
    m_progress.clear();
    // The library asks again for the same entry only when the last answer
    // did not fit it.
    std::string shownName = forPerson(forFile);
    std::replace(shownName.begin(), shownName.end(), '\\', '/');
    shownName = printable(shownName, false);
    if (forFile == m_lastAskedFor) {
      ++m_triesForEntry;
      std::fprintf(stderr, "vmkzip: that password does not fit %s\n", shownName.c_str());
    } else {
      m_lastAskedFor = forFile;
      m_triesForEntry = 1;
    }
    std::optional<std::string> entry = platform::ui().passwordDialog(
        "Password for " + shownName, std::string(), static_cast<int>(kPasswordMaxBytes));
    if (!entry || entry->empty()) {
      m_terminalGaveUp = true;
      return;
    }
    m_passwordMissing = false;
    newPassword = *entry;
    // A mistyped password may be typed again for the same entry, up to
    // kTerminalTries times in all; the library counts the remaining asks
    // down from what is answered here.
    repeatCount = static_cast<uint32_t>(std::max(0, kTerminalTries - m_triesForEntry + 1));
  };
}

OperationReport OperationSession::report() const {
  OperationReport r;
  r.operation = m_operation;
  r.archive = forScript(m_archive);
  r.successCount = m_zip.SuccessCount;
  r.entryCount = m_zip.EntryCount();
  r.errorCode = m_zip.ErrorCode;
  r.libraryErrorCode = m_zip.LibraryErrorCode;
  r.messages = m_messages;
  for (CollectedMessage& m : r.messages) m.text = forScript(m.text);
  return r;
}

int OperationSession::finish(const OperationReport& report, bool succeeded,
                             const std::string& summary) {
  succeeded = succeeded && !m_stopped;
  if (m_json) {
    std::string text = dumpJson(operationToJson(report));
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
  } else {
    if (m_stopped) std::fputs("vmkzip: stopped on request\n", stderr);
    if (m_passwordMissing)
      std::fprintf(stderr,
                   "vmkzip: a password is needed; give it with --password-file FILE, the "
                   "variable %s or --password\n",
                   kPasswordVariable);
    if (!summary.empty() && !quiet())
      std::fprintf(personOut(), "%s\n", printable(forPerson(summary), false).c_str());
  }
  if (std::fflush(stdout) != 0) {
    std::perror("vmkzip: writing the result");
    return kExitError;
  }
  return succeeded ? kExitOk : kExitError;
}

}  // namespace cli
