#pragma once
// FormatThread: the thread that runs the platform's format dialog for one
// component, with the hook that gives the disk the set's label, locks the
// dialog's other choices and, when ConfirmErase is false, starts the format
// and closes the dialog by itself.
//
// Only one format runs in the process: a thread made while another format
// is running does nothing but answer -1. The thread is joined when the
// object is destroyed, which the component does only after it has seen the
// thread finish.

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/format/FormatWindows.h"

namespace archive {

class ZipArchiverImpl;

class FormatThread {
 public:
  // Starts the thread at once.
  explicit FormatThread(ZipArchiverImpl& zip);
  ~FormatThread();
  FormatThread(const FormatThread&) = delete;
  FormatThread& operator=(const FormatThread&) = delete;

  // The thread's id for the window functions; 0 until it has begun.
  platform::ThreadId threadId() const { return m_threadId; }

 private:
  void Execute();
  static intptr_t hook(int code, uintptr_t wParam, intptr_t lParam);
  static void act(ZipArchiverImpl& zip, const platform::CallWndRetStruct& message);

  ZipArchiverImpl& m_zip;
  bool m_busy = false;  // another format was running when this one was made
  std::atomic<platform::ThreadId> m_threadId{0};
  std::thread m_thread;  // last: it starts once everything above is set
};

}  // namespace archive
