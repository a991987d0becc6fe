// LaunchCommand while the Qt user-interface service waits: closing the
// program's window ends the wait and the program, with its exit code.
#include <signal.h>

#include <QCoreApplication>

#include "LaunchFixture.h"
#include "platform/qt/QtUi.h"

namespace util {
namespace {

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
