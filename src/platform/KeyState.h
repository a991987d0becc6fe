#pragma once
// The state of the Ctrl key at this moment.
//
// The desktop session installs its probe (QtDesktop.h); without one nothing
// is held down. Tests install a probe of their own.

#include <functional>

namespace platform {

bool ctrlKeyDown();
// An empty function removes the probe.
void setCtrlKeyProbe(std::function<bool()> probe);

// Installs a probe for the life of the guard and restores the previous one.
class ScopedCtrlKeyProbe {
 public:
  explicit ScopedCtrlKeyProbe(std::function<bool()> probe);
  ~ScopedCtrlKeyProbe();
  ScopedCtrlKeyProbe(const ScopedCtrlKeyProbe&) = delete;
  ScopedCtrlKeyProbe& operator=(const ScopedCtrlKeyProbe&) = delete;

 private:
  std::function<bool()> m_previous;
};

}  // namespace platform
