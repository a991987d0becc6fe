#pragma once
// `vmkzip join`: the volumes of a spanned set gathered into one archive
// through the component's ReadSpan.

#include <span>
#include <string>

namespace cli {

// `args` are the words after "join"; returns the exit status.
int runJoin(std::span<const std::string> args);

}  // namespace cli
