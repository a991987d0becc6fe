/*
 * Builds the one test application in a fixed order: the process environment first, then the
 * default locale, then the QApplication, and last the scripted interface installed through a
 * ScopedUi; the destructor undoes the last two in reverse.
 */
#include "QtHarness.h"

#include <clocale>
#include <cstdlib>
#include <ctime>

#include <QApplication>
#include <QLocale>

namespace testsupport {

void fixProcessEnvironment() {
  // Test discovery runs the program outside ctest's environment, so the
  // program sets these itself.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  ::setenv("LC_ALL", "C.UTF-8", 1);
  std::setlocale(LC_ALL, "C.UTF-8");
}

QtHarness::QtHarness(int& argc, char** argv) {
  fixProcessEnvironment();
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  m_app = std::make_unique<QApplication>(argc, argv);
  m_scoped = std::make_unique<platform::ScopedUi>(ui());
}

QtHarness::~QtHarness() {
  m_scoped.reset();
  m_app.reset();
}

platform::ScriptedUi& QtHarness::ui() {
  static platform::ScriptedUi scripted;
  return scripted;
}

}  // namespace testsupport
