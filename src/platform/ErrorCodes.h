#pragma once
// The layer's error codes and the thread's last error. Every service of the
// layer that fails sets the last error to one of the original system's
// codes, which callers test; errno values map onto these.

#include <cstdint>

namespace platform {

// Error codes the program tests for.
inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorPathNotFound = 3;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorInvalidDrive = 15;
inline constexpr uint32_t kErrorNotReady = 21;      // no medium in the drive
inline constexpr uint32_t kErrorGenFailure = 31;    // unformatted medium
inline constexpr uint32_t kErrorSharingViolation = 32;
inline constexpr uint32_t kErrorHandleEof = 38;  // a file ended before the bytes asked for
inline constexpr uint32_t kErrorDiskFull = 112;
// Further codes the layer reports (errno values map onto these).
inline constexpr uint32_t kErrorTooManyOpenFiles = 4;
inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorNotEnoughMemory = 8;
inline constexpr uint32_t kErrorNotSameDevice = 17;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorCallNotImplemented = 120;
inline constexpr uint32_t kErrorNegativeSeek = 131;
inline constexpr uint32_t kErrorDirNotEmpty = 145;
inline constexpr uint32_t kErrorAlreadyExists = 183;
inline constexpr uint32_t kErrorFilenameExcedRange = 206;

// The code of the thread's last failure; kErrorSuccess when none was set.
uint32_t lastError();
void setLastError(uint32_t code);

}  // namespace platform
