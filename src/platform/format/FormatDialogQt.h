#pragma once
// The Qt face of the emulated format dialog, and the UDisks2 service that
// formats and labels real devices. A Qt program calls
// installQtFormatServices() once after creating its QApplication.
//
// The dialog itself runs on the format thread; its face is a QDialog on the
// GUI thread, updated through queued calls and answering with messages
// posted to the dialog's items. The GUI thread must keep processing events
// while the format runs, which the archive component does.

namespace platform {

void installQtFormatServices();

}  // namespace platform
