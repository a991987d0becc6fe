#pragma once
// `vmkzip list`: reads an archive's directory with the component, unattended,
// and prints it as a table or as JSON.

#include <span>
#include <string>

namespace cli {

// `args` are the words after "list"; returns the exit status.
int runList(std::span<const std::string> args);

}  // namespace cli
