/*
 * Draws a one-line progress bar on a terminal and, for copies that report no bytes, measures how
 * far this process has read a file. ProgressBar::update folds each event into m_state and, once
 * the start delay has passed, calls draw at most every kRedrawEvery; draw formats with render and
 * overwrites the line, and clear wipes it. ReadProgress announces one file and its size in its
 * constructor, then each poll finds the descriptor open on the path through /proc/self/fd, reads
 * its offset from /proc/self/fdinfo and sends only the growth as BytesDone.
 */
#include "cli/ProgressBar.h"

#include <dirent.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "cli/TableOutput.h"

namespace cli {

namespace {

// Work shorter than this shows no bar at all; after it, a few redraws a
// second are enough for the eye and cost nothing next to the work.
constexpr auto kShowAfter = std::chrono::milliseconds(400);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kDefaultWidth = 80;
constexpr int kBarWidth = 24;

// The last `columns` characters of a name: its end tells more than its start.
// Counted in UTF-8 characters so that a cut never splits one.
std::string tail(const std::string& name, size_t columns) {
  // Counts characters by skipping UTF-8 continuation bytes (10xxxxxx): "héllo" is 6 bytes but 5
  // characters.
  size_t chars = 0;
  for (unsigned char c : name)
    if ((c & 0xC0) != 0x80) ++chars;
  if (chars <= columns) return name;
  // No room for "..." plus a character, so only dots are returned; a width of 0 gives an empty
  // string.
  if (columns <= 3) return std::string(columns, '.');
  // Characters to drop so that columns - 3 remain after the "...": 10 characters into 6 columns
  // skips 7 and keeps the last 3.
  size_t skip = chars - (columns - 3);
  size_t at = 0;
  // Stops on the lead byte of the first kept character, so substr starts on a character boundary.
  for (; at < name.size(); ++at) {
    if ((static_cast<unsigned char>(name[at]) & 0xC0) != 0x80) {
      if (skip == 0) break;
      --skip;
    }
  }
  return "..." + name.substr(at);
}

}  // namespace

// VMKZIP_PROGRESS_AFTER_MS replaces the delay before the bar shows, so
// that checks on a pseudo-terminal see it whatever the machine's speed.
static std::chrono::milliseconds showAfter() {
  const char* given = std::getenv("VMKZIP_PROGRESS_AFTER_MS");
  if (!given || !*given) return kShowAfter;
  char* end = nullptr;
  const long ms = std::strtol(given, &end, 10);
  // Only a whole non-negative decimal is taken: "12x", "-5" or "abc" fall back to the 400 ms
  // default.
  return *end == '\0' && ms >= 0 ? std::chrono::milliseconds(ms) : kShowAfter;
}

// The bar also needs the stream to be a terminal; the delay is counted from construction, not from
// the first update.
ProgressBar::ProgressBar(std::FILE* out, bool enabled)
    : m_out(out),
      m_enabled(enabled && ::isatty(::fileno(out)) == 1),
      m_showAfter(showAfter()),
      m_started(std::chrono::steady_clock::now()) {}

std::string ProgressBar::render(const ProgressState& s, int width) {
  double fraction = 0.0;
  // Bytes are preferred, then files; with neither total known the bar stays at 0%.
  if (s.totalBytes > 0)
    fraction = static_cast<double>(s.bytesDone) / static_cast<double>(s.totalBytes);
  else if (s.totalFiles > 0)
    fraction = static_cast<double>(s.filesStarted) / static_cast<double>(s.totalFiles);
  // Clamped because the done count can exceed an announced total.
  fraction = std::clamp(fraction, 0.0, 1.0);

  const int filled = static_cast<int>(fraction * kBarWidth);
  // The percentage is truncated and right-aligned in 3 columns: fraction 0.5 with 3 of 10 files
  // gives " 50% [############............] 3/10 ".
  std::string line = std::to_string(static_cast<int>(fraction * 100.0));
  line.insert(0, 3 - std::min<size_t>(3, line.size()), ' ');
  line += "% [" + std::string(static_cast<size_t>(filled), '#') +
          std::string(static_cast<size_t>(kBarWidth - filled), '.') + "] ";
  line += std::to_string(s.filesStarted);
  if (s.totalFiles > 0) line += "/" + std::to_string(s.totalFiles);
  line += " ";

  // Width 1 or less gives a limit of 0 and so an empty line; the name gets only the columns left
  // after the counts.
  const size_t limit = width > 1 ? static_cast<size_t>(width - 1) : 0;
  if (line.size() >= limit) return line.substr(0, limit);
  return line + tail(printable(s.currentName, false), limit - line.size());
}

void ProgressBar::update(archive::ProgressType type, const std::string& name, int64_t size) {
  if (!m_enabled) return;
  using archive::ProgressType;
  switch (type) {
    case ProgressType::FileCountKnown: m_state.totalFiles = size; break;
    case ProgressType::ByteCountKnown: m_state.totalBytes = size; break;
    case ProgressType::FileStarted:
      ++m_state.filesStarted;
      m_state.currentName = name;
      break;
    case ProgressType::BytesDone: m_state.bytesDone += size; break;
    // Wipes without drawing again; the next event draws only if the delay and throttle allow.
    case ProgressType::BatchEnded: clear(); return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (now - m_started < m_showAfter) return;
  // The first draw is never throttled: m_shown is still false, so the untouched m_lastDrawn is not
  // consulted.
  if (m_shown && now - m_lastDrawn < kRedrawEvery) return;
  m_lastDrawn = now;
  draw();
}

void ProgressBar::draw() {
  std::string line = render(m_state, terminalWidth());
  // \r returns to the line's start and ESC[K erases the rest, so a shorter line leaves no
  // leftovers of the previous one.
  std::fprintf(m_out, "\r%s\033[K", line.c_str());
  std::fflush(m_out);
  m_shown = true;
}

void ProgressBar::clear() {
  // Calling clear when nothing is shown writes nothing, so the destructor and repeated clears are
  // harmless.
  if (!m_shown) return;
  std::fputs("\r\033[K", m_out);
  std::fflush(m_out);
  m_shown = false;
}

ReadProgress::ReadProgress(ProgressBar& bar, std::string hostPath, const std::string& shownName)
    : m_bar(bar), m_path(std::move(hostPath)) {
  struct stat st {};
  // Only a regular file gets totals; for anything else the bar has nothing announced and stays at
  // 0%.
  if (::stat(m_path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    m_bar.update(archive::ProgressType::FileCountKnown, std::string(), 1);
    m_bar.update(archive::ProgressType::ByteCountKnown, std::string(), st.st_size);
    m_bar.update(archive::ProgressType::FileStarted, shownName, st.st_size);
  }
}

void ReadProgress::poll() {
  const auto now = std::chrono::steady_clock::now();
  // m_lastLook starts at the clock's epoch, so the first poll always looks.
  if (now - m_lastLook < kRedrawEvery) return;
  m_lastLook = now;
  std::optional<int64_t> position;
  if (m_fd >= 0) position = readPosition(m_fd);
  if (!position) {
    // Not open yet, or closed and its number given to another file.
    m_fd = descriptorOf(m_path);
    if (m_fd < 0) return;
    position = readPosition(m_fd);
  }
  // Only forward movement is sent, and m_reported keeps the sum sent, so the bar's bytesDone
  // equals the highest offset seen; seeks backwards are ignored.
  if (position && *position > m_reported) {
    m_bar.update(archive::ProgressType::BytesDone, std::string(), *position - m_reported);
    m_reported = *position;
  }
}

std::optional<int64_t> ReadProgress::readPosition(int fd) {
  std::FILE* info = std::fopen(("/proc/self/fdinfo/" + std::to_string(fd)).c_str(), "r");
  if (!info) return std::nullopt;
  long long position = -1;
  char line[256];
  while (std::fgets(line, sizeof line, info))
    if (std::sscanf(line, "pos: %lld", &position) == 1) break;
  std::fclose(info);
  // Without a "pos:" line the -1 start value stays and counts as not open.
  if (position < 0) return std::nullopt;
  return position;
}

int ReadProgress::descriptorOf(const std::string& hostPath) {
  char resolved[PATH_MAX];
  // Entries in /proc/self/fd link to canonical absolute paths, so the name is canonicalised first
  // to compare like with like.
  if (!::realpath(hostPath.c_str(), resolved)) return -1;
  DIR* folder = ::opendir("/proc/self/fd");
  if (!folder) return -1;
  int found = -1;
  while (dirent* e = ::readdir(folder)) {
    if (e->d_name[0] == '.') continue;
    const int fd = std::atoi(e->d_name);
    // The directory stream's own descriptor points at /proc/self/fd and is skipped.
    if (fd == ::dirfd(folder)) continue;
    char target[PATH_MAX];
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    // readlink adds no terminator; one byte is kept free for it.
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    if (std::strcmp(target, resolved) == 0) {
      found = fd;
      break;
    }
  }
  ::closedir(folder);
  return found;
}

int ProgressBar::terminalWidth() const {
  winsize size = {};
  // A zero column count from the ioctl falls back to 80 columns.
  if (::ioctl(::fileno(m_out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultWidth;
}

}  // namespace cli
