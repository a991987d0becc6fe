#pragma once
// Whether the Ctrl key is held down at this moment.

namespace util {

bool CtrlKeyDown();

}  // namespace util
