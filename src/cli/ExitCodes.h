#pragma once
// The tool's exit statuses; scripts depend on them.

namespace cli {

inline constexpr int kExitOk = 0;     // done (warnings allowed)
inline constexpr int kExitError = 1;  // the archive could not be read
inline constexpr int kExitUsage = 2;  // the command line was wrong

}  // namespace cli
