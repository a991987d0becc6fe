#pragma once
// The launch tests' fixture: LaunchCommand on real child processes. The test
// program launch_probe records its arguments in a file, so each case can
// tell what ran and with what; the scripted user interface answers every box.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ShellLinkBuilder.h"
#include "Scratch.h"
#include "platform/ScriptedUi.h"
#include "util/LancerDesExe.h"

namespace util {

using testsupport::EnvGuard;
using testsupport::onC;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
using test::buildShellLink;
using test::LinkSpec;

const std::string kProbe = VMK_LAUNCH_PROBE;

class Launch : public ::testing::Test {
 protected:
  Launch()
      : m_out("VMK_PROBE_OUT", m_dir / "probe.log"),
        m_sleep("VMK_PROBE_SLEEP_MS", std::nullopt),
        m_gate("VMK_PROBE_GATE", std::nullopt),
        m_opener("VMK_DESKTOP_OPENER", kProbe),
        m_scoped(m_ui) {}

  std::string log() const { return readFile(m_dir / "probe.log"); }
  // The bound only catches a child that never gets there.
  bool waitForLog(const std::string& needle, int ms = 120000) const {
    for (int waited = 0; waited < ms; waited += 20) {
      if (log().find(needle) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  TempDir m_dir;
  EnvGuard m_out;
  EnvGuard m_sleep;
  EnvGuard m_gate;
  // Any folder or page the code opens goes to the probe, never to a real
  // file manager or browser.
  EnvGuard m_opener;
  platform::ScriptedUi m_ui;
  platform::ScopedUi m_scoped;
};

}  // namespace util
