#pragma once
// Command lines split by the original system's rules.
//
// The program name ends at the first blank unless it is quoted, and takes no
// escapes. The arguments after it follow the C runtime's rules: blanks
// separate arguments outside quotes; 2n backslashes before a quote give n
// backslashes and the quote opens or closes a quoted part; 2n+1 backslashes
// before a quote give n backslashes and a literal quote; backslashes before
// anything else are literal; inside a quoted part, two quotes give one
// literal quote.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The program name as written (without its quotes) and the rest of the line
// after the blanks that follow it.
struct ProgramAndArguments {
  std::string program;
  std::string arguments;
  bool quoted = false;
};
ProgramAndArguments splitProgramName(std::string_view commandLine);

// The arguments of an argument string (the part after the program name).
std::vector<std::string> splitArguments(std::string_view arguments);

// Program name followed by its arguments.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

// One argument quoted so that splitArguments gives it back unchanged.
std::string quoteArgument(std::string_view argument);

}  // namespace platform
