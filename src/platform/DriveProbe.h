#pragma once
// Whether a drive's root can be searched, and whether it holds anything: the
// search for "X:\*.*" that tells an empty medium from a missing one.

#include <cstdint>

namespace platform {

// kErrorSuccess when the root holds at least one entry, kErrorFileNotFound
// when it is empty, kErrorPathNotFound / kErrorInvalidDrive /
// kErrorNotReady / kErrorGenFailure or another code when it cannot be
// searched.
uint32_t searchDriveRoot(char letter);

}  // namespace platform
