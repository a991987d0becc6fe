#pragma once
// The platform's drive-format dialog, emulated: SHFormatDrive, looked up by
// name among the shell's exports, opens a modal dialog on the calling
// thread, formats the medium when Start is pressed and returns when the
// dialog is closed.
//
// The dialog is made of windows of FormatWindows.h, so a format hook set on
// the thread sees its items by the identifiers below and drives them with
// the messages the original dialog answered to: the items are shown
// (WM_SHOWWINDOW) when the dialog opens, WM_USER + 2 reaches the dialog
// when it is ready for input, Start is BM_CLICK on item 1, and when a
// format ends the Close item (2), which reads "Cancel" while the format
// runs, gets BM_SETSTYLE with style 0 back.
//
// What the user sees is a face: a Qt dialog when a Qt application runs
// (FormatDialogQt.h installs it), and otherwise a headless one through
// which tests act as the user; with no face installed nobody but a hook can
// press anything.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/format/FormatWindows.h"

namespace platform {

// Item identifiers of the dialog.
namespace fmtdlg {
inline constexpr int Start = 1;
inline constexpr int Close = 2;        // "Close", "Cancel" while formatting
inline constexpr int Capacity = 35;    // the medium's capacity (fixed here)
inline constexpr int Label = 38;       // the volume label, 11 characters
inline constexpr int QuickFormat = 39; // erase without overwriting the data
inline constexpr int SystemFiles = 41; // make the disk start a system: never
inline constexpr int Status = 50;      // progress and errors
inline constexpr uint32_t Ready = wm::User + 2;
inline constexpr size_t kMaxLabel = 11;
}  // namespace fmtdlg

// Results, those of the original call.
inline constexpr int32_t kShFmtError = -1;
inline constexpr int32_t kShFmtCancel = -2;
inline constexpr int32_t kShFmtNoFormat = -3;
inline constexpr uint32_t kShFmtIdDefault = 0xFFFF;

using SHFormatDriveProc = int32_t (*)(WindowHandle owner, uint32_t drive, uint32_t fmtId,
                                      uint32_t options);

// The shell's export of that name; nullptr for a name it lacks, and for
// "SHFormatDrive" when the format facility is switched off.
void* shellProcAddress(const std::string& name);
// Tests switch the facility off to play a system without it.
void setFormatFacilityAvailable(bool available);
bool formatFacilityAvailable();

int32_t SHFormatDrive(WindowHandle owner, uint32_t drive, uint32_t fmtId, uint32_t options);

// What a face shows: a copy of the dialog's items.
struct FormatDialogView {
  WindowHandle dialog = 0;
  char driveLetter = 'A';
  std::string capacity;
  std::string label;
  bool labelEnabled = true;
  bool quickFormat = false;
  bool quickFormatEnabled = true;
  bool systemFiles = false;
  bool systemFilesEnabled = true;
  bool startEnabled = true;
  std::string closeText;
  std::string status;
  bool formatting = false;
};

// A face is told, on the dialog's thread, whenever the dialog changed, and
// acts as the user by posting to the dialog's items (postMessage with
// BM_CLICK, postText), from any thread.
class FormatDialogFace {
 public:
  virtual ~FormatDialogFace() = default;
  virtual void opened(const FormatDialogView& view) = 0;
  virtual void changed(const FormatDialogView& view) = 0;
  virtual void closed() = 0;
};

using FormatDialogFaceFactory = std::function<std::unique_ptr<FormatDialogFace>()>;
// Installs the factory of the faces of the dialogs opened from now on; an
// empty one means no face.
void setFormatDialogFace(FormatDialogFaceFactory factory);

// A headless face: hands every view to a function, on the dialog's thread,
// for tests that act as the user.
class HeadlessFormatFace : public FormatDialogFace {
 public:
  explicit HeadlessFormatFace(std::function<void(const FormatDialogView&)> user)
      : m_user(std::move(user)) {}
  void opened(const FormatDialogView& view) override { if (m_user) m_user(view); }
  void changed(const FormatDialogView& view) override { if (m_user) m_user(view); }
  void closed() override {}

 private:
  std::function<void(const FormatDialogView&)> m_user;
};

}  // namespace platform
