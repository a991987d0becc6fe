#include "cli/TerminalUi.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>

#include "cli/PasswordSource.h"

namespace cli {

namespace {

class TtyFile {
 public:
  TtyFile() : m_fd(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
  ~TtyFile() {
    if (m_fd >= 0) ::close(m_fd);
  }
  TtyFile(const TtyFile&) = delete;
  TtyFile& operator=(const TtyFile&) = delete;
  int fd() const { return m_fd; }
  bool isOpen() const { return m_fd >= 0 && ::isatty(m_fd) == 1; }

  void write(std::string_view text) const {
    while (!text.empty()) {
      ssize_t n = ::write(m_fd, text.data(), text.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      text.remove_prefix(static_cast<size_t>(n));
    }
  }

 private:
  int m_fd;
};

// What a signal handler needs to give the terminal its echo back before the
// process goes: a terminal left without echo looks dead to its user.
volatile sig_atomic_t g_echoFd = -1;
termios g_savedMode;

void restoreEchoAndRaise(int sig) {
  if (g_echoFd >= 0) {
    ::tcsetattr(g_echoFd, TCSAFLUSH, &g_savedMode);
    (void)::write(g_echoFd, "\n", 1);
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

constexpr int kRestoringSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

// Echo off for the life of the guard, also across the signals above.
class EchoOff {
 public:
  explicit EchoOff(int fd) : m_fd(fd) {
    if (::tcgetattr(fd, &m_saved) != 0) return;
    g_savedMode = m_saved;
    g_echoFd = fd;
    struct sigaction action = {};
    action.sa_handler = restoreEchoAndRaise;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kRestoringSignals); ++i)
      ::sigaction(kRestoringSignals[i], &action, &m_previous[i]);
    termios quiet = m_saved;
    // Canonical input stays: the line discipline handles backspace.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    m_active = ::tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (m_active) ::tcsetattr(m_fd, TCSAFLUSH, &m_saved);
    if (g_echoFd == m_fd) {
      g_echoFd = -1;
      for (size_t i = 0; i < std::size(kRestoringSignals); ++i)
        ::sigaction(kRestoringSignals[i], &m_previous[i], nullptr);
    }
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int m_fd;
  termios m_saved = {};
  bool m_active = false;
  struct sigaction m_previous[std::size(kRestoringSignals)] = {};
};

// One line from the terminal; nullopt at end of input before any character.
std::optional<std::string> readLine(int fd) {
  std::string line;
  while (true) {
    char c = 0;
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (c == '\n') return line;
    line += c;
  }
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == ':')) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

std::optional<std::string> askOnTerminal(const std::string& question) {
  if (!terminalAvailable()) return std::nullopt;
  TtyFile tty;
  if (!tty.isOpen()) return std::nullopt;
  std::fflush(stdout);
  tty.write(question);
  return readLine(tty.fd());
}

std::optional<std::string> TerminalUi::passwordDialog(const std::string& caption,
                                                      const std::string& prompt,
                                                      int maxLength) {
  if (!terminalAvailable()) return ConsoleUi::passwordDialog(caption, prompt, maxLength);
  TtyFile tty;
  if (!tty.isOpen()) return ConsoleUi::passwordDialog(caption, prompt, maxLength);
  std::fflush(m_out);

  std::string question = trimmed(caption.empty() ? applicationTitle() : caption);
  if (!prompt.empty()) question += " - " + trimmed(prompt);
  std::optional<std::string> entry;
  {
    // Echo goes off before the prompt shows, so that nothing typed in
    // answer to it can be echoed or thrown away by the switch.
    EchoOff quiet(tty.fd());
    tty.write(question + ": ");
    entry = readLine(tty.fd());
  }
  tty.write("\n");
  if (entry && maxLength >= 0 && entry->size() > static_cast<size_t>(maxLength)) {
    tty.write("The password is longer than " + std::to_string(maxLength) +
              " characters; it was not taken.\n");
    return std::nullopt;
  }
  return entry;
}

}  // namespace cli
