#include "platform/qt/QtDesktop.h"

#include <QGuiApplication>

#include "platform/KeyState.h"

namespace platform {

bool qtCtrlKeyDown() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  // The state at this moment, not the one of the last event handled.
  return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

QtDesktop::QtDesktop() { setCtrlKeyProbe(qtCtrlKeyDown); }

QtDesktop::~QtDesktop() { setCtrlKeyProbe({}); }

}  // namespace platform
