#pragma once
// The folder of the running program, where the files that ship with it lie
// (the stub of the self-extractors, default.ico, the libraries).

#include <string>

namespace platform {

// Windows form with a trailing backslash ("C:\opt\vmk\"); "" when the
// program's file cannot be found or lies on no drive.
std::string programDirectory();

// The running program's own file in Windows form ("C:\opt\vmk\vmk-atlas");
// "" when it cannot be found or lies on no drive.
std::string programPath();

// Where the program writes the files it keeps beside itself (settings,
// working folder, log): the program's directory when it may be written,
// else a per-user folder under the XDG data home ("vmk_atlas"), created
// when missing. Windows form with a trailing backslash.
std::string programDataDirectory();

}  // namespace platform
