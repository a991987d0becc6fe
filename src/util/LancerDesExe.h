#pragma once
// Starting programs, documents and shortcuts from a command line.

#include <string>

namespace util {

// Starts the command line's program (show mode 0 hidden, 1 normal, 2
// minimised, 3 maximised). When that fails: a shortcut (.lnk, and desktop
// entries) is started through its target, and the program associated with
// the document is started with the command line as its argument. With
// `wait`, returns when the program has ended, processing the application's
// messages meanwhile. Reports nothing; returns whether anything started.
bool LaunchCommand(const std::string& command, int showMode, bool wait);

// The shortcut's target path, two spaces and its arguments, leading blanks
// removed; empty when the file is not a readable shortcut.
std::string ResolveShortcut(const std::string& shortcutPath);

}  // namespace util
