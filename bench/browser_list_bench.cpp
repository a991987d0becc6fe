// The browser window's listing of a large archive, offscreen: the archive's
// directory read when the window opens on it, then ListZipFiles (fill,
// sort, "Total" row, column fitting, status summary) timed REPEATS times.
// Prints the medians and the process's peak resident memory.
//
//   browser_list_bench ARCHIVE [REPEATS]

#include <sys/resource.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "browser/MainForm.h"
#include "platform/ProgramFolder.h"
#include "platform/WinPath.h"
#include "widgets/SortableGrid.h"

namespace {

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: browser_list_bench ARCHIVE [REPEATS]\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string archive = platform::hostToWindows(std::filesystem::absolute(argv[1]).string());
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("vmk_list_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch);
  const std::string settings = platform::hostToWindows((scratch / "VMK_ATLS.INI").string());

  // Opening: the window's creation reads the directory and fills once.
  const auto t0 = std::chrono::steady_clock::now();
  browser::TMainForm form({archive, settings, platform::programDirectory()});
  const double open = seconds(std::chrono::steady_clock::now() - t0);
  const int entries = form.ZipArchiver1().EntryCount();
  if (form.StringGrid1->RowCount() != entries + 2) {
    std::fprintf(stderr, "the grid holds %d rows for %d entries\n", form.StringGrid1->RowCount(),
                 entries);
    return 1;
  }

  // Wall time is what the user waits; the CPU time of the process tells
  // the same on a machine busy with other work.
  std::vector<double> listings;
  std::vector<double> cpu;
  for (int i = 0; i < repeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    form.ListZipFiles();
    cpu.push_back(cpuSeconds() - cpuStart);
    listings.push_back(seconds(std::chrono::steady_clock::now() - start));
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::filesystem::remove_all(scratch);
  std::printf("entries            %d\n", entries);
  std::printf("window open        %.3f s (directory read and first listing)\n", open);
  std::printf("ListZipFiles       %.3f s (median of %d)\n", median(listings), repeats);
  std::printf("ListZipFiles CPU   %.3f s (median of %d)\n", median(cpu), repeats);
  std::printf("peak memory        %.1f MB\n", usage.ru_maxrss / 1024.0);
  return 0;
}
