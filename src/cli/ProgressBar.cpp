#include "cli/ProgressBar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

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
  size_t chars = 0;
  for (unsigned char c : name)
    if ((c & 0xC0) != 0x80) ++chars;
  if (chars <= columns) return name;
  if (columns <= 3) return std::string(columns, '.');
  size_t skip = chars - (columns - 3);
  size_t at = 0;
  for (; at < name.size(); ++at) {
    if ((static_cast<unsigned char>(name[at]) & 0xC0) != 0x80) {
      if (skip == 0) break;
      --skip;
    }
  }
  return "..." + name.substr(at);
}

}  // namespace

ProgressBar::ProgressBar(std::FILE* out, bool enabled)
    : m_out(out),
      m_enabled(enabled && ::isatty(::fileno(out)) == 1),
      m_started(std::chrono::steady_clock::now()) {}

std::string ProgressBar::render(const ProgressState& s, int width) {
  double fraction = 0.0;
  if (s.totalBytes > 0)
    fraction = static_cast<double>(s.bytesDone) / static_cast<double>(s.totalBytes);
  else if (s.totalFiles > 0)
    fraction = static_cast<double>(s.filesStarted) / static_cast<double>(s.totalFiles);
  fraction = std::clamp(fraction, 0.0, 1.0);

  const int filled = static_cast<int>(fraction * kBarWidth);
  std::string line = std::to_string(static_cast<int>(fraction * 100.0));
  line.insert(0, 3 - std::min<size_t>(3, line.size()), ' ');
  line += "% [" + std::string(static_cast<size_t>(filled), '#') +
          std::string(static_cast<size_t>(kBarWidth - filled), '.') + "] ";
  line += std::to_string(s.filesStarted);
  if (s.totalFiles > 0) line += "/" + std::to_string(s.totalFiles);
  line += " ";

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
    case ProgressType::BatchEnded: clear(); return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (now - m_started < kShowAfter) return;
  if (m_shown && now - m_lastDrawn < kRedrawEvery) return;
  m_lastDrawn = now;
  draw();
}

void ProgressBar::draw() {
  std::string line = render(m_state, terminalWidth());
  std::fprintf(m_out, "\r%s\033[K", line.c_str());
  std::fflush(m_out);
  m_shown = true;
}

void ProgressBar::clear() {
  if (!m_shown) return;
  std::fputs("\r\033[K", m_out);
  std::fflush(m_out);
  m_shown = false;
}

int ProgressBar::terminalWidth() const {
  winsize size = {};
  if (::ioctl(::fileno(m_out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultWidth;
}

}  // namespace cli
