#pragma once
// The one application every Qt test runs in: the offscreen platform (no
// test opens a window on a real display, also when run by hand), the time
// zone and the locale fixed so that numbers, dates and times read the same
// on every machine, and the scripted user interface installed so that a box
// nobody scripted is recorded instead of shown.

#include <memory>

#include "platform/ScriptedUi.h"

class QApplication;

namespace testsupport {

class QtHarness {
 public:
  // Sets the process up and makes the application; argc and argv must
  // outlive it, as QApplication requires.
  QtHarness(int& argc, char** argv);
  ~QtHarness();
  QtHarness(const QtHarness&) = delete;
  QtHarness& operator=(const QtHarness&) = delete;

  // The scripted interface installed for the whole run; a test that wants
  // a fresh script installs its own with platform::ScopedUi over it.
  static platform::ScriptedUi& ui();

 private:
  std::unique_ptr<QApplication> m_app;
  std::unique_ptr<platform::ScopedUi> m_scoped;
};

// The environment of the process fixed before anything reads it: the
// offscreen platform when none is chosen, TZ=UTC and the C.UTF-8 locale.
// QtHarness calls it; suites without Qt may call it from a main of their own.
void fixProcessEnvironment();

}  // namespace testsupport
