#pragma once
// Free space and readiness of drives. Neither shows anything for an empty
// drive; both report through their results.

#include <cstdint>

namespace util {

// Free bytes available to the user on drive d (0 the current drive, 1 A:,
// 2 B:, ...), -1 when the query fails. The newer query is used when the
// system has it, else the cluster counts of the older one.
int64_t FreeBytesOnDrive(int drive);

// 0 not ready (no medium, unknown drive), 1 other error, 2 ready and empty,
// 3 ready with files.
int DriveReadiness(char letter);

}  // namespace util
