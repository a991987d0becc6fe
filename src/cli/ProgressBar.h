#pragma once
// A one-line progress bar on the terminal for long library runs, fed from
// the component's OnProgress. It appears only when its stream is a terminal
// and the work has gone on for a moment (short runs print nothing), redraws
// a few times a second, and is wiped before any other line is printed.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "archive/ZipArchiver.h"

namespace cli {

struct ProgressState {
  int64_t totalFiles = 0;  // 0: not announced
  int64_t totalBytes = 0;
  int64_t filesStarted = 0;
  int64_t bytesDone = 0;
  std::string currentName;
};

class ProgressBar {
 public:
  // `enabled` false makes every call a no-op (JSON output, not a terminal).
  ProgressBar(std::FILE* out, bool enabled);
  ~ProgressBar() { clear(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void update(archive::ProgressType type, const std::string& name, int64_t size);
  // Wipes the bar if it is on screen; the next update draws it again.
  void clear();
  bool enabled() const { return m_enabled; }

  // The line for `width` columns: percentage, bar, counts and the current
  // name, never wider than width - 1 (a full line would wrap on some
  // terminals). Percent follows the bytes when their total is known.
  static std::string render(const ProgressState& state, int width);

 private:
  void draw();
  int terminalWidth() const;

  std::FILE* m_out;
  bool m_enabled;
  bool m_shown = false;
  std::chrono::milliseconds m_showAfter;
  ProgressState m_state;
  std::chrono::steady_clock::time_point m_started;
  std::chrono::steady_clock::time_point m_lastDrawn;
};

// Progress of a copy the component makes without reporting its bytes
// (copy, sfx, unsfx): how far this process has read the source file, taken
// from the kernel's record of its open descriptors and fed to a bar as the
// component lets its message loop run.
class ReadProgress {
 public:
  ReadProgress(ProgressBar& bar, std::string hostPath, const std::string& shownName);
  // Called often; looks at most a few times a second.
  void poll();

  // The read position of the descriptor `fd` of this process; nothing when
  // it is not open.
  static std::optional<int64_t> readPosition(int fd);
  // A descriptor of this process open on `hostPath`; -1 when none is.
  static int descriptorOf(const std::string& hostPath);

 private:
  ProgressBar& m_bar;
  std::string m_path;
  int m_fd = -1;
  int64_t m_reported = 0;
  std::chrono::steady_clock::time_point m_lastLook;
};

}  // namespace cli
