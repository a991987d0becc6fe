/*
 * Runs the emulated format dialog. SHFormatDrive turns the drive number into a letter and refuses
 * drives that the drive table lacks or that cannot be formatted. Otherwise it builds a
 * FormatDialogRun on the calling thread and returns what exec yields. The run creates the dialog
 * and its items, then pumps this thread's queue until a Close message or a Close click ends it,
 * handing a view to the face after each message. A Start click formats synchronously inside its
 * handler through formatMedium, so no other queued message is handled meanwhile. A process-wide
 * flag decides whether shellProcAddress hands out SHFormatDrive at all.
 */
#include "platform/format/FormatDialog.h"

#include <atomic>
#include <mutex>

#include "platform/DriveTable.h"
#include "platform/format/FormatMedium.h"

namespace platform {
namespace {

// Atomic because neither the setter nor the readers take a lock; it starts on, so SHFormatDrive is
// found unless it is switched off.
std::atomic<bool> g_facilityAvailable{true};
// Guards g_faceFactory, since setFormatDialogFace may replace it while a dialog on another thread
// calls makeFace.
std::mutex g_faceMutex;
FormatDialogFaceFactory g_faceFactory;

// Calls whatever factory is set when a dialog opens; with an empty factory there is no face, and
// exec then skips every face call.
std::unique_ptr<FormatDialogFace> makeFace() {
  std::lock_guard lock(g_faceMutex);
  return g_faceFactory ? g_faceFactory() : nullptr;
}

// Negative means unknown. Below 10 MiB the size is divided by 1000 × 1024 and gets two decimals:
// 1474560 bytes gives "1.44 MB". From 10 MiB on it is whole mebibytes: 20971520 bytes gives "20
// MB".
std::string capacityText(int64_t bytes) {
  if (bytes < 0) return "Unknown capacity";
  char text[64];
  if (bytes < 10 * 1024 * 1024)
    std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(bytes) / (1000.0 * 1024.0));
  else
    std::snprintf(text, sizeof text, "%lld MB", static_cast<long long>(bytes / (1024 * 1024)));
  return text;
}

// One run of the dialog, on the thread that called SHFormatDrive.
class FormatDialogRun {
 public:
  // Creates the dialog and its seven items on this thread, so sent messages to them run here. Each
  // item's procedure captures its id, which lets itemProc tell Start from Close. The label text is
  // only stored here; exec puts it into the item.
  FormatDialogRun(WindowHandle owner, const Drive& drive, uint32_t fmtId)
      : m_letter(drive.letter), m_fmtId(fmtId) {
    m_dialog = createWindow(owner, 0, std::string("Format ") + m_letter + ":",
                            [this](const Message& m) { dialogProc(m); });
    auto item = [this](int id, const std::string& text) {
      createWindow(m_dialog, id, text, [this, id](const Message& m) { itemProc(id, m); });
    };
    item(fmtdlg::Capacity, capacityText(drive.capacity));
    item(fmtdlg::Label, {});
    item(fmtdlg::QuickFormat, "&Quick format");
    item(fmtdlg::SystemFiles, "&Copy system files");
    item(fmtdlg::Status, {});
    item(fmtdlg::Start, "&Start");
    item(fmtdlg::Close, "&Close");
    m_initialLabel = drive.label;
  }
  // Destroying the dialog also removes its items and drops messages still queued for them.
  ~FormatDialogRun() { destroyWindow(m_dialog); }
  FormatDialogRun(const FormatDialogRun&) = delete;
  FormatDialogRun& operator=(const FormatDialogRun&) = delete;

  // The label text, the items' show messages and the Ready message all pass through sendMessage in
  // that order, so a hook on this thread sees them before the loop starts. getMessage blocks
  // without a timeout. Each turn handles one message and then sends the face a fresh view, unless
  // that message ended the run. The result is kShFmtCancel if nothing was formatted, kShFmtError
  // if the last format failed, and otherwise fmtId.
  int32_t exec() {
    m_face = makeFace();
    setDlgItemText(m_dialog, fmtdlg::Label, m_initialLabel);
    for (int id : {fmtdlg::Capacity, fmtdlg::Label, fmtdlg::QuickFormat, fmtdlg::SystemFiles,
                   fmtdlg::Status, fmtdlg::Start, fmtdlg::Close})
      showWindow(getDlgItem(m_dialog, id));
    if (m_face) m_face->opened(view());
    sendMessage(Message{m_dialog, fmtdlg::Ready, 0, 0, {}});
    if (m_face) m_face->changed(view());
    while (!m_ended) {
      sendMessage(getMessage());
      if (m_face && !m_ended) m_face->changed(view());
    }
    if (m_face) m_face->closed();
    m_face.reset();
    if (m_lastOutcome == 0) return kShFmtCancel;
    if (m_lastOutcome < 0) return kShFmtError;
    return static_cast<int32_t>(m_fmtId);
  }

 private:
  // Reads every item back from the window system, so the face also sees text and checks changed by
  // posted messages or hooks. Texts are capped at 64 characters, and the status at 512.
  FormatDialogView view() const {
    FormatDialogView v;
    v.dialog = m_dialog;
    v.driveLetter = m_letter;
    v.capacity = getDlgItemText(m_dialog, fmtdlg::Capacity, 64);
    v.label = getDlgItemText(m_dialog, fmtdlg::Label, 64);
    v.labelEnabled = isWindowEnabled(getDlgItem(m_dialog, fmtdlg::Label));
    v.quickFormat = isDlgButtonChecked(m_dialog, fmtdlg::QuickFormat) == kBstChecked;
    v.quickFormatEnabled = isWindowEnabled(getDlgItem(m_dialog, fmtdlg::QuickFormat));
    v.systemFiles = isDlgButtonChecked(m_dialog, fmtdlg::SystemFiles) == kBstChecked;
    v.systemFilesEnabled = isWindowEnabled(getDlgItem(m_dialog, fmtdlg::SystemFiles));
    v.startEnabled = isWindowEnabled(getDlgItem(m_dialog, fmtdlg::Start));
    v.closeText = getDlgItemText(m_dialog, fmtdlg::Close, 64);
    v.status = getDlgItemText(m_dialog, fmtdlg::Status, 512);
    v.formatting = m_formatting;
    return v;
  }

  // Only Close ends the run; exec checks the flag after the current message returns.
  void dialogProc(const Message& m) {
    if (m.message == wm::Close) m_ended = true;
  }

  // A Start click is ignored while a format is marked as running.
  void itemProc(int id, const Message& m) {
    if (m.message != wm::BmClick) return;
    // A disabled button takes no clicks.
    if (!isWindowEnabled(m.window)) return;
    if (id == fmtdlg::Start && !m_formatting) runFormat();
    if (id == fmtdlg::Close) m_ended = true;
  }

  // Reads the label (at most kMaxLabel characters) and the quick flag before touching any item. It
  // then shows the running state (Start disabled, Close reading Cancel with style 1) and pushes it
  // to the face before formatMedium blocks this thread.
  void runFormat() {
    const std::string label = getDlgItemText(m_dialog, fmtdlg::Label, fmtdlg::kMaxLabel);
    const bool quick = isDlgButtonChecked(m_dialog, fmtdlg::QuickFormat) == kBstChecked;
    m_formatting = true;
    enableWindow(getDlgItem(m_dialog, fmtdlg::Start), false);
    setDlgItemText(m_dialog, fmtdlg::Close, "Cancel");
    sendMessage(Message{getDlgItem(m_dialog, fmtdlg::Close), wm::BmSetStyle, 1, 1, {}});
    setDlgItemText(m_dialog, fmtdlg::Status, "Formatting...");
    if (m_face) m_face->changed(view());

    const FormatOutcome outcome = formatMedium(m_letter, label, quick);
    // Only the latest format counts: a failure after a success makes exec return kShFmtError.
    m_lastOutcome = outcome.formatted ? 1 : -1;

    m_formatting = false;
    setDlgItemText(m_dialog, fmtdlg::Status,
                   outcome.formatted ? "Format complete." : "Format failed: " + outcome.error);
    setDlgItemText(m_dialog, fmtdlg::Close, "Close");
    enableWindow(getDlgItem(m_dialog, fmtdlg::Start), true);
    // The system's sign that the format is over: Cancel is a plain button
    // again.
    sendMessage(Message{getDlgItem(m_dialog, fmtdlg::Close), wm::BmSetStyle, 0, 1, {}});
  }

  WindowHandle m_dialog = 0;
  char m_letter;
  uint32_t m_fmtId;
  std::string m_initialLabel;
  std::unique_ptr<FormatDialogFace> m_face;
  // Set by a Close message or click; exec leaves its loop before the next getMessage.
  bool m_ended = false;
  bool m_formatting = false;
  int m_lastOutcome = 0;  // 0 nothing formatted, 1 formatted, -1 failed
};

}  // namespace

void setFormatFacilityAvailable(bool available) { g_facilityAvailable = available; }
bool formatFacilityAvailable() { return g_facilityAvailable; }

// Gives SHFormatDrive's address only for that exact name while the flag is on; any other name
// gives nullptr.
void* shellProcAddress(const std::string& name) {
  if (name == "SHFormatDrive" && g_facilityAvailable)
    return reinterpret_cast<void*>(&SHFormatDrive);
  return nullptr;
}

// Dialogs that are already open keep the face they made.
void setFormatDialogFace(FormatDialogFaceFactory factory) {
  std::lock_guard lock(g_faceMutex);
  g_faceFactory = std::move(factory);
}

// Drive 0 is 'A', so 2 gives 'C'; 26 and above give kShFmtNoFormat. The options argument is not
// used. The call blocks until the dialog ends.
int32_t SHFormatDrive(WindowHandle owner, uint32_t drive, uint32_t fmtId, uint32_t) {
  if (drive >= 26) return kShFmtNoFormat;
  const char letter = static_cast<char>('A' + drive);
  const auto found = DriveTable::instance().find(letter);
  // A drive that cannot be formatted gets no dialog at all.
  if (!found || !canFormatMedium(letter)) return kShFmtNoFormat;
  // The run lives on this stack frame, and its destructor removes the windows after exec returns.
  FormatDialogRun run(owner, *found, fmtId);
  return run.exec();
}

}  // namespace platform
