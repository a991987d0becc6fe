// A tiny program that LaunchCommand starts in the tests: it appends one line
// with its arguments (separated by '|') to the file named by $VMK_PROBE_OUT,
// waits $VMK_PROBE_SLEEP_MS milliseconds, then writes "done" and exits with
// $VMK_PROBE_EXIT. With $VMK_PROBE_PID set, a line "pid|<its pid>" comes
// first, so a test can end a probe that outlived its launcher. With
// $VMK_PROBE_GATE set, it waits (at most two minutes) for that file to
// exist before it goes on, so a test decides when it ends, not a clock.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  const char* out = std::getenv("VMK_PROBE_OUT");
  if (!out) return 99;
  {
    std::ofstream file(out, std::ios::app);
    if (std::getenv("VMK_PROBE_PID")) file << "pid|" << ::getpid() << '\n';
    file << "args";
    for (int i = 1; i < argc; ++i) file << '|' << argv[i];
    file << '\n';
  }
  if (const char* gate = std::getenv("VMK_PROBE_GATE")) {
    for (int i = 0; i < 12000 && !std::ifstream(gate); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (const char* sleep = std::getenv("VMK_PROBE_SLEEP_MS"))
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(sleep)));
  {
    std::ofstream file(out, std::ios::app);
    file << "done\n";
  }
  const char* code = std::getenv("VMK_PROBE_EXIT");
  return code ? std::atoi(code) : 0;
}
