#pragma once
// The verbs that change or unpack archives. Each takes the words after its
// name and returns the exit status: 0 done, 1 the component reported an
// error or processed nothing, 2 a wrong command line.

#include <span>
#include <string>

namespace cli {

int runAdd(std::span<const std::string> args);
int runExtract(std::span<const std::string> args);
int runTest(std::span<const std::string> args);
int runDelete(std::span<const std::string> args);
int runCopy(std::span<const std::string> args);

// The words of a file specification as the libraries take them: Windows-form
// specs as they are, absolute host paths converted, and relative ones kept
// relative to the current folder with "/" turned into "\".
std::string specForLibrary(const std::string& spec);

}  // namespace cli
