/*
 * Stores the last error separately for each thread; every thread starts at kErrorSuccess.
 */
#include "platform/ErrorCodes.h"

namespace platform {
namespace {

thread_local uint32_t t_lastError = kErrorSuccess;

}  // namespace

uint32_t lastError() { return t_lastError; }
void setLastError(uint32_t code) { t_lastError = code; }

}  // namespace platform
