/*
 * Holds one process-wide Ctrl-key probe behind a mutex; ctrlKeyDown calls it, setCtrlKeyProbe
 * replaces it, and ScopedCtrlKeyProbe swaps one in and restores the previous one.
 */
#include "platform/KeyState.h"

#include <mutex>
#include <utility>

namespace platform {
namespace {

std::mutex g_mutex;
std::function<bool()> g_probe;

}  // namespace

bool ctrlKeyDown() {
  std::function<bool()> probe;
  {
    std::lock_guard lock(g_mutex);
    // The probe is copied under the lock and called outside it, so a slow probe does not hold the
    // mutex.
    probe = g_probe;
  }
  return probe && probe();
}

void setCtrlKeyProbe(std::function<bool()> probe) {
  std::lock_guard lock(g_mutex);
  g_probe = std::move(probe);
}

ScopedCtrlKeyProbe::ScopedCtrlKeyProbe(std::function<bool()> probe) {
  std::lock_guard lock(g_mutex);
  m_previous = std::exchange(g_probe, std::move(probe));
}

ScopedCtrlKeyProbe::~ScopedCtrlKeyProbe() {
  std::lock_guard lock(g_mutex);
  g_probe = std::move(m_previous);
}

}  // namespace platform
