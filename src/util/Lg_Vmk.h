#pragma once
// Constants shared by both windows.

namespace util {

// Default archive name of the main window when it gets no path.
inline constexpr const char* kNoName = "NoName";
// The backup window's log file, beside the program.
inline constexpr const char* kLogFileName = "VMKLogrun.txt";

}  // namespace util
