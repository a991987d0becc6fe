#pragma once
// The listing as a table for people: one line per entry with sizes, ratio,
// local date and time and CRC, a total line, and the archive comment.

#include <cstdio>
#include <string>
#include <string_view>

#include "archive/ZipArchiver.h"

namespace cli {

void printListing(std::FILE* out, const archive::TZipArchiver& zip);

// Text from an archive made safe for a terminal: control characters (which
// could move the cursor or change colours) become '?'. Line feeds and tabs
// are kept when `multiLine` is set; carriage returns are dropped then, so
// that DOS line ends print as plain lines.
std::string printable(std::string_view text, bool multiLine);

// Compression ratio as whole percent (100 - packed/unpacked), rounded; 0 for
// an empty entry. Negative when the entry grew.
int compressionRatio(uint64_t packed, uint64_t unpacked);

}  // namespace cli
