#pragma once
// Text formats of sizes, durations and dates, and the wait that keeps the
// windows alive.

#include <cstdint>
#include <ctime>
#include <string>

namespace util {

// "mm:ss Sec." of end - start milliseconds; minutes may exceed two digits.
std::string DurationText(int64_t startTick, int64_t endTick);
// " ? " when the file is not found; "n Ko" from 2048 bytes on; else
// "n Octets".
std::string SizeText(const std::string& filePath);
// Size in bytes; 0 when not found.
int64_t FileSizeOf(const std::string& filePath);
// "n b" up to 1023, then "x Ko" and "x Mo" with 3 significant digits and the
// locale's decimal separator; empty for negative sizes and from 1 GiB on.
std::string ShortSizeText(int64_t bytes);
// Today's day and month as four digits ("2503" or "0325"), empty when `on`
// is not set. The second form takes the moment to use.
std::string DatePrefix(bool dayFirst, bool on);
std::string DatePrefix(bool dayFirst, bool on, std::time_t now);
// Returns after `ms` milliseconds, processing the application's messages
// meanwhile.
void WaitMs(int64_t ms);
// Milliseconds of a monotonic clock (the tick counter).
int64_t TickCount();

}  // namespace util
