#pragma once
// `vmkzip sfx` and `vmkzip unsfx`: the self-extractor conversions of the
// component, unattended, with the result code and the settings read back.

#include <span>
#include <string>

namespace cli {

// `args` are the words after the verb; returns the exit status.
int runSfx(std::span<const std::string> args);
int runUnsfx(std::span<const std::string> args);

}  // namespace cli
