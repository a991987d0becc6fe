/*
 * Forwards the Ctrl query to the platform layer; the state is read at each call, never kept.
 */
#include "util/TestTouche.h"

#include "platform/KeyState.h"

namespace util {

bool CtrlKeyDown() { return platform::ctrlKeyDown(); }

}  // namespace util
