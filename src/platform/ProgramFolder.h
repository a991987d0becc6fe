#pragma once
// The folder of the running program, where the files that ship with it lie
// (the stub of the self-extractors, default.ico, the libraries).

#include <string>

namespace platform {

// Windows form with a trailing backslash ("C:\opt\vmk\"); "" when the
// program's file cannot be found or lies on no drive.
std::string programDirectory();

// Where the program writes the files it keeps beside itself (settings,
// working folder, log): the program's directory when the user may write
// there (a portable install, the build tree), else the per-user folder
// $XDG_DATA_HOME/vmk_atlas/ (~/.local/share/... when unset), created on
// demand. Windows form with a trailing backslash; "" when neither exists.
std::string programDataDirectory();

}  // namespace platform
