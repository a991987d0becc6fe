#include "util/LancerDesExe.h"

#include <cstdlib>

#include "platform/qt/DocumentAssociation.h"
#include "platform/Process.h"
#include "platform/Shortcut.h"
#include "platform/UserInterface.h"
#include "platform/WinPath.h"

namespace util {
namespace {

std::string trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A shortcut pointing at itself (or a chain of them pointing in a circle)
// must not recurse without end.
constexpr int kMaxShortcutDepth = 8;

bool launch(const std::string& command, int showMode, bool wait, int depth) {
  const std::string t = trim(command);
  if (auto child = platform::createProcess(command, showMode)) {
    if (wait) {
      // A quit request while the child runs (the user closed the window)
      // ends the program now with the request's code, as the message loop
      // would once the child had ended; the child runs on by itself.
      if (const auto quit = platform::ui().processMessagesUntil([&] { return child->finished(); }))
        std::exit(*quit);
    }
    return true;
  }
  if (t.empty() || depth >= kMaxShortcutDepth) return false;
  bool started = false;
  const std::string ext = platform::upperCase(platform::extractFileExt(t));
  if (ext == ".LNK" || ext == ".DESKTOP") {
    const std::string target = ResolveShortcut(t);
    if (!target.empty()) started = launch(target, showMode, wait, depth + 1);
  }
  // As on the original system, the associated program is tried as well,
  // even after a shortcut was started. Not for a desktop entry: the
  // desktop associates those with a text editor (they are text), which
  // would open the shortcut beside its target.
  if (ext == ".DESKTOP") return started;
  if (const auto program = platform::findExecutable(t))
    started = launch(*program + "  " + command, showMode, wait, depth + 1) || started;
  return started;
}

}  // namespace

bool LaunchCommand(const std::string& command, int showMode, bool wait) {
  return launch(command, showMode, wait, 0);
}

std::string ResolveShortcut(const std::string& shortcutPath) {
  const auto target = platform::readShortcut(shortcutPath);
  if (!target) return {};
  const std::string line = target->path + "  " + target->arguments;
  const size_t first = line.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : line.substr(first);
}

}  // namespace util
