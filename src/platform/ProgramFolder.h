#pragma once
// The folder of the running program, where the files that ship with it lie
// (the stub of the self-extractors, default.ico, the libraries), and the
// folder where the program writes the files it keeps beside itself.

#include <string>

namespace platform {

// Windows form with a trailing backslash ("C:\opt\vmk\"); "" when the
// program's file cannot be found or lies on no drive.
std::string programDirectory();

// The running program's own file in Windows form ("C:\opt\vmk\vmk-atlas");
// "" when it cannot be found or lies on no drive.
std::string programPath();

// Where the program writes the files it keeps beside itself (settings,
// working folder, log): the program's directory when its permission bits let
// the user write there (a portable install, the build tree), else the
// per-user folder $XDG_DATA_HOME/vmk_atlas/ (~/.local/share/... when unset).
// The per-user folder is created readable and writable by its owner only,
// and tightened to that when found wider, because the settings there may
// hold a scrambled password. Windows form with a trailing backslash; the
// program's directory when no per-user folder can be had.
std::string programDataDirectory();
// The same for a given program's directory (Windows form).
std::string programDataDirectory(const std::string& programDir);

}  // namespace platform
