// One SortRows of 100,000 rows beside a plain std::stable_sort of the same
// texts, so the cost of the grid's own work (kind detection, conversion,
// collation, moving whole rows) is seen against the bare sort.
// Run a release build: `grid_sort_bench` (QT_QPA_PLATFORM=offscreen without
// a display). Not a test.

#include "widgets/SortableGrid.h"

#include <QApplication>
#include <QLocale>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace widgets;

namespace {

constexpr int kRows = 100'000;

// Names like an archive listing's, and sizes as numbers, in random order.
const std::vector<QString>& texts(bool numbers) {
  static const auto make = [](bool asNumbers) {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> size(0, 50'000'000);
    std::vector<QString> out;
    out.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
      const int n = size(random);
      out.push_back(asNumbers ? QString::number(n)
                              : QStringLiteral("folder%1/File_%2.dat").arg(n % 97).arg(n, 8, 36));
    }
    return out;
  };
  static const std::vector<QString> names = make(false);
  static const std::vector<QString> sizes = make(true);
  return numbers ? sizes : names;
}

void fillGrid(TSortableGrid& grid, bool numbers) {
  const auto& column = texts(numbers);
  for (int i = 0; i < kRows; ++i) {
    grid.SetCells(0, i + 1, column[i]);
    grid.SetCells(1, i + 1, QString::number(i));
  }
}

void SortRows(benchmark::State& state) {
  const bool numbers = state.range(0) != 0;
  TSortableGrid grid;
  grid.SetFixedCols(0);
  grid.SetColCount(4);
  grid.SetRowCount(kRows + 1);
  for (auto _ : state) {
    state.PauseTiming();
    fillGrid(grid, numbers);
    state.ResumeTiming();
    grid.SortRows(0, {});
  }
  state.SetLabel(numbers ? "sizes, detected as numbers" : "names, detected as text");
}

void PlainStableSort(benchmark::State& state) {
  const bool numbers = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<QString> copy = texts(numbers);
    state.ResumeTiming();
    std::stable_sort(copy.begin(), copy.end());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetLabel(numbers ? "sizes as texts" : "names");
}

}  // namespace

BENCHMARK(SortRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainStableSort)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
