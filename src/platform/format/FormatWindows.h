#pragma once
// The small window system behind the emulated format dialog: window
// handles, dialog items by identifier, messages posted to a thread's queue
// and sent on the window's own thread, and message hooks limited to one
// thread that see every message a window of that thread has processed.
//
// It speaks the calls and values the program's format hook expects
// (EnumThreadWindows, GetParent, GetDlgItem, EnableWindow, CheckDlgButton,
// GetDlgItemText, SetDlgItemText, PostMessage, a WH_CALLWNDPROCRET hook and
// CallNextHookEx). Only the format dialog lives here; the program's own
// windows are Qt widgets and have no handles.
//
// Threads: a window belongs to the thread that created it and processes its
// messages there. Posting works from any thread. Sending (SetDlgItemText,
// EnableWindow) from the owner thread processes the message at once, as the
// original did; from another thread it is posted instead.

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

using WindowHandle = uint32_t;  // 0: none
using ThreadId = uint32_t;
using HookHandle = uint32_t;    // 0: none

// A small number naming the calling thread for this layer.
ThreadId currentThreadId();

// The program's main window, the owner of the dialogs it opens.
inline constexpr WindowHandle kApplicationWindow = 1;

namespace wm {
inline constexpr uint32_t Enable = 0x000A;
inline constexpr uint32_t SetText = 0x000C;
inline constexpr uint32_t Close = 0x0010;
inline constexpr uint32_t ShowWindow = 0x0018;
inline constexpr uint32_t User = 0x0400;
inline constexpr uint32_t BmSetCheck = 0x00F1;
inline constexpr uint32_t BmSetStyle = 0x00F4;
inline constexpr uint32_t BmClick = 0x00F5;
}  // namespace wm

inline constexpr int kWhCallWndProcRet = 12;
inline constexpr int kHcAction = 0;
inline constexpr unsigned kBstUnchecked = 0;
inline constexpr unsigned kBstChecked = 1;

struct Message {
  WindowHandle window = 0;
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  std::string text;  // WM_SETTEXT carries its text here, not as a pointer
};

// What a WH_CALLWNDPROCRET hook receives (lParam points at it).
struct CallWndRetStruct {
  intptr_t lResult = 0;
  intptr_t lParam = 0;
  uintptr_t wParam = 0;
  uint32_t message = 0;
  WindowHandle window = 0;
};

using HookProc = intptr_t (*)(int code, uintptr_t wParam, intptr_t lParam);

// A window's procedure: runs on the window's thread after the window's own
// state (text, check mark, enabled) has been updated by the message.
using WindowProc = std::function<void(const Message&)>;

// Creating and destroying (for the dialog's code).
WindowHandle createWindow(WindowHandle parent, int itemId, const std::string& text,
                          WindowProc proc = {});
void destroyWindow(WindowHandle window);

// Queries and changes; they fail (false, 0, "") for an unknown handle.
bool isWindow(WindowHandle window);
WindowHandle getParent(WindowHandle window);
WindowHandle getDlgItem(WindowHandle dialog, int itemId);
int getDlgCtrlId(WindowHandle window);
bool isWindowEnabled(WindowHandle window);
// Returns whether the window was disabled before; WM_ENABLE is sent only
// when the state changes.
bool enableWindow(WindowHandle window, bool enable);
bool checkDlgButton(WindowHandle dialog, int itemId, unsigned check);
unsigned isDlgButtonChecked(WindowHandle dialog, int itemId);
// At most maxChars characters of the item's text.
std::string getDlgItemText(WindowHandle dialog, int itemId, int maxChars);
bool setDlgItemText(WindowHandle dialog, int itemId, const std::string& text);
// WM_SHOWWINDOW with wParam 1, sent.
bool showWindow(WindowHandle window);

bool postMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Posts WM_SETTEXT with its text (for other threads, such as a dialog's face).
bool postText(WindowHandle window, const std::string& text);
// Processes a message on the calling thread (the window's), then runs the
// thread's hooks.
void sendMessage(const Message& message);
// Waits for the next message posted to the calling thread's windows.
Message getMessage();

// Top-level windows (dialogs) created by `thread`; stops when the callback
// answers false. False when the thread has none.
bool enumThreadWindows(ThreadId thread, const std::function<bool(WindowHandle)>& callback);

// Hooks: only WH_CALLWNDPROCRET, only for one thread. 0 on failure.
HookHandle setWindowsHookEx(int idHook, HookProc proc, ThreadId thread);
bool unhookWindowsHookEx(HookHandle hook);
intptr_t callNextHookEx(HookHandle hook, int code, uintptr_t wParam, intptr_t lParam);

}  // namespace platform
