/*
 * Emulates a small window system: windows owned by the thread that created them, one message queue
 * per thread, and thread-bound call-window-return hooks, all in one process-wide table under one
 * mutex. sendMessage on the owner thread applies the message to the window's state, calls its
 * procedure and then the newest hook of that thread; from another thread it queues the message
 * instead. postMessage and postText always queue, and getMessage blocks until the calling thread's
 * queue is non-empty. Hooks chain through callNextHookEx, which moves from the hook running on
 * this thread to the next older one.
 */
#include "platform/format/FormatWindows.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
namespace {

// Items have a non-zero itemId and their dialog as parent; enumThreadWindows lists only windows
// with itemId 0.
struct Window {
  WindowHandle handle = 0;
  WindowHandle parent = 0;
  ThreadId thread = 0;
  int itemId = 0;
  std::string text;
  bool enabled = true;
  unsigned checked = kBstUnchecked;
  WindowProc proc;
};

// Waited on while holding the system mutex, and notified on every push.
struct Queue {
  std::deque<Message> messages;
  std::condition_variable ready;
};

struct Hook {
  HookHandle handle = 0;
  HookProc proc = nullptr;
  ThreadId thread = 0;
};

struct WindowSystem {
  std::mutex mutex;
  std::map<WindowHandle, Window> windows;
  std::map<ThreadId, std::shared_ptr<Queue>> queues;
  std::vector<Hook> hooks;  // in the order they were set
  // Starts past kApplicationWindow, so a created window never takes that handle; handles are never
  // reused.
  WindowHandle nextWindow = kApplicationWindow + 1;
  HookHandle nextHook = 1;

  // Creates the thread's queue on first use, whether that is a post to it or a read from it.
  std::shared_ptr<Queue> queueOf(ThreadId thread) {
    auto& q = queues[thread];
    if (!q) q = std::make_shared<Queue>();
    return q;
  }
};

WindowSystem& system() {
  static WindowSystem s;
  return s;
}

// Ids start at 1, so no thread gets 0, which setWindowsHookEx refuses.
std::atomic<ThreadId> g_nextThreadId{1};

// The most recently set hook of `thread` that was set before `after`
// (0: the newest of all).
HookProc hookBefore(WindowSystem& s, ThreadId thread, HookHandle after, HookHandle& found) {
  found = 0;
  // Walks from newest to oldest, skipping entries up to and including `after`. With hooks 1, 2 and
  // 3 on this thread, after 0 gives 3, after 3 gives 2, and after 1 gives nullptr. A handle that
  // is no longer set finds nothing.
  bool passed = after == 0;
  for (auto it = s.hooks.rbegin(); it != s.hooks.rend(); ++it) {
    if (!passed) {
      if (it->handle == after) passed = true;
      continue;
    }
    if (it->thread == thread) {
      found = it->handle;
      return it->proc;
    }
  }
  return nullptr;
}

// The hook running on this thread, so callNextHookEx knows where the chain stands; 0 outside any
// hook.
thread_local HookHandle t_runningHook = 0;

// Restores the outer value afterwards, so a hook that sends a message (which starts the chain
// again from the newest hook) still continues from its own place.
intptr_t runHook(HookProc proc, HookHandle handle, int code, uintptr_t wParam, intptr_t lParam) {
  HookHandle outer = t_runningHook;
  t_runningHook = handle;
  intptr_t result = proc(code, wParam, lParam);
  t_runningHook = outer;
  return result;
}

// Applies what a message does to a window's own state.
void applyToState(Window& w, const Message& m) {
  // Only text, check state and enabled state are kept; other messages change nothing stored.
  switch (m.message) {
    case wm::SetText: w.text = m.text; break;
    case wm::BmSetCheck: w.checked = static_cast<unsigned>(m.wParam); break;
    case wm::Enable: w.enabled = m.wParam != 0; break;
    default: break;
  }
}

}  // namespace

// Assigned on a thread's first call and kept for the thread's lifetime.
ThreadId currentThreadId() {
  thread_local const ThreadId id = g_nextThreadId++;
  return id;
}

// The window belongs to the calling thread: messages sent to it from elsewhere are queued for that
// thread.
WindowHandle createWindow(WindowHandle parent, int itemId, const std::string& text,
                          WindowProc proc) {
  auto& s = system();
  std::lock_guard lock(s.mutex);
  Window w;
  w.handle = s.nextWindow++;
  w.parent = parent;
  w.thread = currentThreadId();
  w.itemId = itemId;
  w.text = text;
  w.proc = std::move(proc);
  s.windows[w.handle] = w;
  return w.handle;
}

// Removes the window and the windows whose parent it is, then drops their messages from every
// queue.
void destroyWindow(WindowHandle window) {
  auto& s = system();
  std::lock_guard lock(s.mutex);
  std::vector<WindowHandle> doomed{window};
  for (const auto& [h, w] : s.windows)
    if (w.parent == window) doomed.push_back(h);
  for (WindowHandle h : doomed) s.windows.erase(h);
  for (auto& [thread, queue] : s.queues)
    std::erase_if(queue->messages, [&](const Message& m) {
      return std::find(doomed.begin(), doomed.end(), m.window) != doomed.end();
    });
}

bool isWindow(WindowHandle window) {
  auto& s = system();
  std::lock_guard lock(s.mutex);
  return s.windows.count(window) != 0;
}

WindowHandle getParent(WindowHandle window) {
  auto& s = system();
  std::lock_guard lock(s.mutex);
  auto it = s.windows.find(window);
  return it == s.windows.end() ? 0 : it->second.parent;
}

// Returns the first child with that id, or 0 when there is none or the dialog is 0.
WindowHandle getDlgItem(WindowHandle dialog, int itemId) {
  if (dialog == 0) return 0;
  auto& s = system();
  std::lock_guard lock(s.mutex);
  for (const auto& [h, w] : s.windows)
    if (w.parent == dialog && w.itemId == itemId) return h;
  return 0;
}

int getDlgCtrlId(WindowHandle window) {
  auto& s = system();
  std::lock_guard lock(s.mutex);
  auto it = s.windows.find(window);
  return it == s.windows.end() ? 0 : it->second.itemId;
}

bool isWindowEnabled(WindowHandle window) {
  auto& s = system();
  std::lock_guard lock(s.mutex);
  auto it = s.windows.find(window);
  return it != s.windows.end() && it->second.enabled;
}

// Returns the previous disabled state and sends nothing when the state already matches. The lock
// is released before sendMessage, which takes the same non-recursive mutex.
bool enableWindow(WindowHandle window, bool enable) {
  bool wasDisabled;
  {
    auto& s = system();
    std::lock_guard lock(s.mutex);
    auto it = s.windows.find(window);
    if (it == s.windows.end()) return false;
    wasDisabled = !it->second.enabled;
    if (wasDisabled == !enable) return wasDisabled;
  }
  sendMessage(Message{window, wm::Enable, enable ? 1u : 0u, 0, {}});
  return wasDisabled;
}

bool checkDlgButton(WindowHandle dialog, int itemId, unsigned check) {
  WindowHandle item = getDlgItem(dialog, itemId);
  if (item == 0) return false;
  sendMessage(Message{item, wm::BmSetCheck, check, 0, {}});
  return true;
}

// A missing item reads as unchecked.
unsigned isDlgButtonChecked(WindowHandle dialog, int itemId) {
  WindowHandle item = getDlgItem(dialog, itemId);
  auto& s = system();
  std::lock_guard lock(s.mutex);
  auto it = s.windows.find(item);
  return it == s.windows.end() ? kBstUnchecked : it->second.checked;
}

// A lead byte and its continuation bytes count as one character: "Grüße" with maxChars 3 gives
// "Grü", 4 bytes.
std::string getDlgItemText(WindowHandle dialog, int itemId, int maxChars) {
  WindowHandle item = getDlgItem(dialog, itemId);
  auto& s = system();
  std::lock_guard lock(s.mutex);
  auto it = s.windows.find(item);
  if (it == s.windows.end() || maxChars <= 0) return {};
  const std::string& text = it->second.text;
  // Characters, not bytes: a UTF-8 sequence is never cut.
  size_t end = 0;
  int chars = 0;
  while (end < text.size() && chars < maxChars) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    ++chars;
  }
  return text.substr(0, end);
}

bool setDlgItemText(WindowHandle dialog, int itemId, const std::string& text) {
  WindowHandle item = getDlgItem(dialog, itemId);
  if (item == 0) return false;
  sendMessage(Message{item, wm::SetText, 0, 0, text});
  return true;
}

// wParam 1 is passed to the procedure and hooks; the window's stored state does not record
// visibility.
bool showWindow(WindowHandle window) {
  if (!isWindow(window)) return false;
  sendMessage(Message{window, wm::ShowWindow, 1, 0, {}});
  return true;
}

// Queues the message even when called from the owner thread, where it is handled once the loop
// calls getMessage; false for an unknown window.
bool postMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  auto& s = system();
  std::lock_guard lock(s.mutex);
  auto it = s.windows.find(window);
  if (it == s.windows.end()) return false;
  auto q = s.queueOf(it->second.thread);
  q->messages.push_back(Message{window, message, wParam, lParam, {}});
  q->ready.notify_all();
  return true;
}

// Like postMessage, but the queued message carries text.
bool postText(WindowHandle window, const std::string& text) {
  auto& s = system();
  std::lock_guard lock(s.mutex);
  auto it = s.windows.find(window);
  if (it == s.windows.end()) return false;
  auto q = s.queueOf(it->second.thread);
  q->messages.push_back(Message{window, wm::SetText, 0, 0, text});
  q->ready.notify_all();
  return true;
}

// The state is applied and the procedure fetched under the lock, but the procedure and the hook
// run after the lock is released, so they may call back into this module. The hook's
// CallWndRetStruct lives on this stack only for the call. A message to an unknown window is
// dropped.
void sendMessage(const Message& message) {
  auto& s = system();
  WindowProc proc;
  ThreadId thread;
  {
    std::lock_guard lock(s.mutex);
    auto it = s.windows.find(message.window);
    if (it == s.windows.end()) return;
    thread = it->second.thread;
    if (thread != currentThreadId()) {
      // Another thread's window: it processes the message in its own loop.
      auto q = s.queueOf(thread);
      q->messages.push_back(message);
      q->ready.notify_all();
      return;
    }
    // The state changes before the procedure runs, so the procedure already reads the new text or
    // check.
    applyToState(it->second, message);
    proc = it->second.proc;
  }
  if (proc) proc(message);
  HookHandle first = 0;
  HookProc hook;
  {
    std::lock_guard lock(s.mutex);
    hook = hookBefore(s, thread, 0, first);
  }
  if (hook) {
    CallWndRetStruct info{0, message.lParam, message.wParam, message.message, message.window};
    runHook(hook, first, kHcAction, 1, reinterpret_cast<intptr_t>(&info));
  }
}

// The wait predicate covers spurious wakeups.
Message getMessage() {
  auto& s = system();
  std::unique_lock lock(s.mutex);
  auto q = s.queueOf(currentThreadId());
  q->ready.wait(lock, [&] { return !q->messages.empty(); });
  Message m = std::move(q->messages.front());
  q->messages.pop_front();
  return m;
}

// Collects the thread's top-level windows under the lock and calls back without it; a false return
// stops the walk. The result says whether any window was found.
bool enumThreadWindows(ThreadId thread, const std::function<bool(WindowHandle)>& callback) {
  std::vector<WindowHandle> found;
  {
    auto& s = system();
    std::lock_guard lock(s.mutex);
    for (const auto& [h, w] : s.windows)
      if (w.thread == thread && w.itemId == 0) found.push_back(h);
  }
  for (WindowHandle h : found)
    if (!callback(h)) break;
  return !found.empty();
}

// Accepts only call-window-return hooks bound to a thread; any other request gives 0.
HookHandle setWindowsHookEx(int idHook, HookProc proc, ThreadId thread) {
  if (idHook != kWhCallWndProcRet || !proc || thread == 0) return 0;
  auto& s = system();
  std::lock_guard lock(s.mutex);
  HookHandle h = s.nextHook++;
  s.hooks.push_back(Hook{h, proc, thread});
  return h;
}

bool unhookWindowsHookEx(HookHandle hook) {
  auto& s = system();
  std::lock_guard lock(s.mutex);
  return std::erase_if(s.hooks, [&](const Hook& h) { return h.handle == hook; }) != 0;
}

// Outside a running hook this returns 0. The next hook runs as the running one, so its own
// callNextHookEx goes one step older, and its result is passed back up.
intptr_t callNextHookEx(HookHandle hook, int code, uintptr_t wParam, intptr_t lParam) {
  auto& s = system();
  HookHandle next = 0;
  HookProc proc;
  {
    std::lock_guard lock(s.mutex);
    // The chain goes on from the hook running on this thread; the handle
    // is taken for the call's shape, as callers pass whatever they hold.
    (void)hook;
    HookHandle from = t_runningHook;
    if (from == 0) return 0;
    proc = hookBefore(s, currentThreadId(), from, next);
  }
  return proc ? runHook(proc, next, code, wParam, lParam) : 0;
}

}  // namespace platform
