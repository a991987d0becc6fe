#include "platform/qt/QtDesktop.h"

#include <QFont>
#include <QGuiApplication>

#include "platform/KeyState.h"

namespace platform {

bool qtCtrlKeyDown() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  // The state at this moment, not the one of the last event handled.
  return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

QtDesktop::QtDesktop() {
  setCtrlKeyProbe(qtCtrlKeyDown);
  // The fonts the windows name are not on a Linux desktop; Liberation Sans
  // has Arial's metrics and stands in for MS Sans Serif as well.
  QFont::insertSubstitutions("Arial", {"Liberation Sans", "Arimo", "DejaVu Sans"});
  QFont::insertSubstitutions("MS Sans Serif", {"Liberation Sans", "Arimo", "DejaVu Sans"});
}

QtDesktop::~QtDesktop() { setCtrlKeyProbe({}); }

}  // namespace platform
