#pragma once
// The tool's exit statuses; scripts depend on them.

namespace cli {

inline constexpr int kExitOk = 0;     // done (warnings allowed)
// The archive could not be read, the component reported an error, or an
// operation processed nothing.
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;  // the command line was wrong

}  // namespace cli
