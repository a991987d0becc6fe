// Formatting a disk of a spanned set: the platform's format dialog runs
// modal on a thread of its own while the component's thread keeps its
// message loop turning, and a hook on the dialog's thread fills in what
// the set needs.
#include "archive/FormatThread.h"

#include <chrono>

#include "archive/ZipArchiverImpl.h"
#include "platform/format/FormatDialog.h"
#include "platform/UserInterface.h"
#include "platform/Volume.h"

namespace archive {
namespace {

// The component whose format is running, or none.
std::atomic<ZipArchiverImpl*> g_formatTarget{nullptr};

constexpr uint32_t kSemNoGpFaultErrorBox = 0x0002;
constexpr auto kPollInterval = std::chrono::milliseconds(1);

}  // namespace

FormatThread::FormatThread(ZipArchiverImpl& zip) : m_zip(zip) {
  ZipArchiverImpl* none = nullptr;
  m_busy = !g_formatTarget.compare_exchange_strong(none, &zip);
  if (!m_busy) zip.m_formatAutoStart = true;
  m_thread = std::thread([this] { Execute(); });
}

FormatThread::~FormatThread() {
  if (m_thread.joinable()) m_thread.join();
  if (!m_busy) g_formatTarget = nullptr;
}

void FormatThread::Execute() {
  m_threadId = platform::currentThreadId();
  const uint32_t previousMode =
      platform::setErrorMode(platform::kSemFailCriticalErrors | kSemNoGpFaultErrorBox);
  if (m_busy) {
    // Another component's format is running; it is left alone.
    m_zip.m_formatResult = platform::kShFmtError;
  } else if (auto format = reinterpret_cast<platform::SHFormatDriveProc>(
                 platform::shellProcAddress("SHFormatDrive"))) {
    platform::HookHandle h =
        platform::setWindowsHookEx(platform::kWhCallWndProcRet, &FormatThread::hook, m_threadId);
    if (h != 0) {
      m_zip.m_formatResult = format(platform::kApplicationWindow,
                                    static_cast<uint32_t>(m_zip.m_driveIndex),
                                    platform::kShFmtIdDefault, 0);
      platform::unhookWindowsHookEx(h);
    }
  }
  platform::setErrorMode(previousMode);
  m_zip.m_formatState = 2;
}

intptr_t FormatThread::hook(int code, uintptr_t wParam, intptr_t lParam) {
  if (code >= 0) {
    std::this_thread::sleep_for(kPollInterval);
    if (ZipArchiverImpl* zip = g_formatTarget)
      act(*zip, *reinterpret_cast<const platform::CallWndRetStruct*>(lParam));
  }
  return platform::callNextHookEx(0, code, wParam, lParam);
}

void FormatThread::act(ZipArchiverImpl& zip, const platform::CallWndRetStruct& message) {
  using namespace platform;
  // The dialog shows its items before the component's thread can have found
  // it; until then the dialog is the parent of the item the message went to,
  // so the label and the locks are in place from the first moment.
  WindowHandle dialog = zip.m_formatDialog;
  if (dialog == 0) {
    WindowHandle parent = getParent(message.window);
    dialog = getParent(parent) == kApplicationWindow ? parent : message.window;
  }
  const WindowHandle w = message.window;
  auto is = [&](int id) { return getDlgItem(dialog, id) == w; };

  switch (message.message) {
    case wm::ShowWindow:
    case wm::Enable:
      if (is(fmtdlg::Capacity) || is(fmtdlg::Label)) {
        enableWindow(w, false);
      } else if (is(fmtdlg::QuickFormat)) {
        checkDlgButton(dialog, fmtdlg::QuickFormat, kBstChecked);
        enableWindow(w, false);
      } else if (is(fmtdlg::SystemFiles)) {
        postMessage(w, wm::BmSetCheck, kBstUnchecked, 0);
      }
      break;
    case fmtdlg::Ready:
      if (!zip.m_confirmErase && zip.m_formatAutoStart.exchange(false))
        postMessage(getDlgItem(dialog, fmtdlg::Start), wm::BmClick, 0, 0);
      break;
    case wm::SetText:
      if (is(fmtdlg::Label)) {
        const std::string text = getDlgItemText(dialog, fmtdlg::Label, fmtdlg::kMaxLabel);
        if (text != zip.m_volumeLabel) setDlgItemText(dialog, fmtdlg::Label, zip.m_volumeLabel);
      }
      break;
    case wm::BmSetStyle:
      if (message.wParam == 0 && is(fmtdlg::Close) && !zip.m_confirmErase)
        postMessage(w, wm::BmClick, 0, 0);
      break;
    default:
      break;
  }
}

int32_t ZipArchiverImpl::FormatDisk() {
  m_formatState = 0;
  m_formatResult = platform::kShFmtNoFormat;
  m_formatDialog = 0;
  try {
    m_formatThread = std::make_unique<FormatThread>(*this);
  } catch (const std::system_error&) {
    return platform::kShFmtNoFormat;
  }
  auto& ui = platform::ui();
  while (m_formatState == 0) {
    ui.processMessages();
    if (const platform::ThreadId t = m_formatThread->threadId()) {
      platform::enumThreadWindows(t, [this](platform::WindowHandle w) {
        if (platform::getParent(w) != platform::kApplicationWindow) return true;
        m_formatDialog = w;
        int32_t waiting = 0;
        m_formatState.compare_exchange_strong(waiting, 1);
        return false;
      });
    }
    if (m_formatState == 0) std::this_thread::sleep_for(kPollInterval);
  }
  while (m_formatState != 2) {
    ui.processMessages();
    std::this_thread::sleep_for(kPollInterval);
  }
  m_formatThread.reset();
  return m_formatResult;
}

}  // namespace archive
