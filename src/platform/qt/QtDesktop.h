#pragma once
// The desktop session's services on Qt, installed for the life of one
// object: the user-interface service, the shell dialogs and the Ctrl-key
// probe. A program creates one right after its QApplication.

#include <functional>

#include "platform/qt/QtShellDialogs.h"
#include "platform/qt/QtUi.h"

namespace platform {

class QtDesktop {
 public:
  QtDesktop();
  ~QtDesktop();
  QtDesktop(const QtDesktop&) = delete;
  QtDesktop& operator=(const QtDesktop&) = delete;

  QtUi& userInterface() { return m_ui; }

 private:
  QtUi m_ui;
  QtShellDialogs m_dialogs;
  ScopedUi m_uiGuard{m_ui};
  ScopedShellDialogs m_dialogsGuard{m_dialogs};
};

// The Ctrl key as the window system reports it right now.
bool qtCtrlKeyDown();

}  // namespace platform
