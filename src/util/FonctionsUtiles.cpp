#include "util/FonctionsUtiles.h"

#include <chrono>
#include <clocale>
#include <cstdio>
#include <thread>

#include "platform/File.h"
#include "platform/UserInterface.h"

namespace util {
namespace {

std::string twoDigits(int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Three significant digits in the general format, trailing zeros dropped;
// from 1000 on the scientific form with at least two exponent digits.
std::string general3(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3G", value);
  return buffer;  // printf already uses the locale's decimal separator
}

}  // namespace

std::string DurationText(int64_t startTick, int64_t endTick) {
  const int64_t elapsed = endTick - startTick;
  const int64_t minutes = elapsed / 60000;
  const int64_t seconds = (elapsed / 1000) % 60;
  return twoDigits(minutes) + ":" + twoDigits(seconds) + " Sec.";
}

int64_t FileSizeOf(const std::string& filePath) {
  const int64_t size = platform::fileSize(filePath);
  return size < 0 ? 0 : size;
}

std::string SizeText(const std::string& filePath) {
  if (!platform::fileExists(filePath)) return " ? ";
  const int64_t size = FileSizeOf(filePath);
  if (size >= 2048) return std::to_string(size / 1024) + " Ko";
  return std::to_string(size) + " Octets";
}

std::string ShortSizeText(int64_t n) {
  if (n < 0) return {};
  if (n <= 1023) return std::to_string(n) + " b";
  if (n < 1048576) return general3(static_cast<double>(n) / 1024.0) + " Ko";
  if (n < 1073741824) return general3(static_cast<double>(n) / 1048576.0) + " Mo";
  return {};
}

std::string DatePrefix(bool dayFirst, bool on) { return DatePrefix(dayFirst, on, std::time(nullptr)); }

std::string DatePrefix(bool dayFirst, bool on, std::time_t now) {
  if (!on) return {};
  std::tm local{};
  localtime_r(&now, &local);
  const std::string day = twoDigits(local.tm_mday);
  const std::string month = twoDigits(local.tm_mon + 1);
  return dayFirst ? day + month : month + day;
}

int64_t TickCount() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void WaitMs(int64_t ms) {
  const int64_t start = TickCount();
  while (TickCount() - start <= ms) {
    platform::ui().processMessages();
    // A short nap per turn keeps the loop from taking a whole core.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace util
