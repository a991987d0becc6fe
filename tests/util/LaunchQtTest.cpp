// LaunchCommand waiting inside the Qt application: a quit asked for while
// the launched program runs ends the program with its code.
#include <gtest/gtest.h>

#include <signal.h>

#include <QCoreApplication>

#include "LaunchFixture.h"
#include "platform/qt/QtUi.h"
#include "util/LancerDesExe.h"

namespace util {
namespace {

using namespace launchtest;

TEST_F(Launch, QuitWhileWaitingEndsTheProgramWithItsCode) {
  // The child would run for a minute: only the quit can end the wait early.
  const EnvGuard sleep("VMK_PROBE_SLEEP_MS", std::string("60000"));
  const EnvGuard pid("VMK_PROBE_PID", std::string("1"));
  EXPECT_EXIT(
      {
        platform::QtUi qt;
        platform::ScopedUi scoped(qt);
        // The window is closed while the launched program runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(7); },
            Qt::QueuedConnection);
        LaunchCommand(onC(kProbe) + " long", 1, true);
      },
      ::testing::ExitedWithCode(7), "");
  // The launched program outlives the launcher, as it should; the test ends
  // it so that nothing stays behind.
  ASSERT_TRUE(waitForLog("args|long", 60000)) << log();
  const std::string text = log();
  const pid_t probe = std::stoi(text.substr(text.find("pid|") + 4));
  ASSERT_GT(probe, 0);
  ::kill(probe, SIGKILL);
}

}  // namespace
}  // namespace util
