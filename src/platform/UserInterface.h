#pragma once
// The user-interface service. Nothing below the windows shows anything by
// itself: message boxes, the hourglass cursor, processing pending messages
// and the password dialog go through the current service. The program
// installs the Qt implementation; tests install ScriptedUi, which records
// every box and answers from a script; the command-line tool installs a
// terminal one.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// Box styles and answers, with the values of the original system.
namespace mb {
inline constexpr uint32_t Ok = 0x0000;
inline constexpr uint32_t OkCancel = 0x0001;
inline constexpr uint32_t AbortRetryIgnore = 0x0002;
inline constexpr uint32_t YesNoCancel = 0x0003;
inline constexpr uint32_t YesNo = 0x0004;
inline constexpr uint32_t RetryCancel = 0x0005;
inline constexpr uint32_t ButtonsMask = 0x000F;
inline constexpr uint32_t IconStop = 0x0010;
inline constexpr uint32_t IconQuestion = 0x0020;
inline constexpr uint32_t IconExclamation = 0x0030;
inline constexpr uint32_t IconInformation = 0x0040;
inline constexpr uint32_t IconMask = 0x00F0;
inline constexpr uint32_t DefButton2 = 0x0100;
}  // namespace mb

namespace id {
inline constexpr int None = 0;  // the box could not be shown
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Abort = 3;
inline constexpr int Retry = 4;
inline constexpr int Ignore = 5;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
}  // namespace id

class UserInterface {
 public:
  virtual ~UserInterface() = default;

  // A modal box; returns the id of the button pressed (id::None when it could
  // not be shown). An empty caption means the application title.
  virtual int messageBox(const std::string& text, const std::string& caption,
                         uint32_t style) = 0;

  // The hourglass cursor on (true) or back to normal (false). Calls nest.
  virtual void setBusyCursor(bool busy) = 0;

  // Lets the message loop run once, so windows repaint and clicks arrive.
  virtual void processMessages() = 0;

  // Lets the message loop run until `done` answers true (asked every few
  // milliseconds); returns nullopt then. When the application is asked to
  // quit meanwhile (its last window closed), returns at once with the exit
  // code of that request, and the caller decides how the program ends. The
  // default turns processMessages in a loop and knows no quit request.
  virtual std::optional<int> processMessagesUntil(const std::function<bool()>& done);

  // The modal password dialog: the entry when OK was pressed, nullopt on
  // Cancel, Escape or closing. The entry is shown as '*' and holds at most
  // maxLength characters.
  virtual std::optional<std::string> passwordDialog(const std::string& caption,
                                                    const std::string& prompt,
                                                    int maxLength) = 0;

  // The application's title, the caption of boxes that name none.
  virtual std::string applicationTitle() const { return "VMK_ATLAS"; }
};

// The current service; until a real one is installed, a quiet one that
// shows nothing: its boxes answer id::None (the box could not be shown, so
// no button was pressed, not even Cancel), its password dialogs are
// cancelled (nullopt), and the cursor and message loop do nothing.
UserInterface& ui();
// Installs a service (not owned); nullptr goes back to the quiet default.
void setUi(UserInterface* service);

// Hourglass for the life of the guard.
class BusyCursor {
 public:
  BusyCursor() { ui().setBusyCursor(true); }
  ~BusyCursor() { ui().setBusyCursor(false); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// Installs a service for the life of the guard and restores the previous one.
class ScopedUi {
 public:
  explicit ScopedUi(UserInterface& service);
  ~ScopedUi();
  ScopedUi(const ScopedUi&) = delete;
  ScopedUi& operator=(const ScopedUi&) = delete;

 private:
  UserInterface* m_previous;
};

}  // namespace platform
