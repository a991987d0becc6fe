#include "platform/UserInterface.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {
namespace {

// The service before any is installed: nothing can be shown, so a box
// answers id::None ("could not be shown") rather than pretending the user
// pressed Cancel, and a password dialog is cancelled.
class QuietUi final : public UserInterface {
 public:
  int messageBox(const std::string&, const std::string&, uint32_t) override { return id::None; }
  void setBusyCursor(bool) override {}
  void processMessages() override {}
  std::optional<std::string> passwordDialog(const std::string&, const std::string&, int) override {
    return std::nullopt;
  }
};

QuietUi g_quiet;
std::atomic<UserInterface*> g_current{nullptr};

}  // namespace

std::optional<int> UserInterface::processMessagesUntil(const std::function<bool()>& done) {
  while (!done()) {
    processMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

UserInterface& ui() {
  UserInterface* current = g_current.load();
  return current ? *current : g_quiet;
}

void setUi(UserInterface* service) { g_current.store(service); }

ScopedUi::ScopedUi(UserInterface& service) : m_previous(g_current.exchange(&service)) {}

ScopedUi::~ScopedUi() { g_current.store(m_previous); }

}  // namespace platform
