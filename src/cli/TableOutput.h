#pragma once
// The listing as a table for people: one line per entry with sizes, ratio,
// local date and time and CRC, a total line, and the archive comment.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "archive/ZipArchiver.h"

namespace cli {

// `only`: the indices of the entries to show, in order; every entry when
// null. Names are shown in host form, with "/" between folders.
void printListing(std::FILE* out, const archive::TZipArchiver& zip,
                  const std::vector<int>* only = nullptr);

// Text from an archive made safe for a terminal: control characters (which
// could move the cursor or change colours) become '?'. Line feeds and tabs
// are kept when `multiLine` is set; carriage returns are dropped then, so
// that DOS line ends print as plain lines.
std::string printable(std::string_view text, bool multiLine);

// Compression ratio as whole percent (100 - packed/unpacked), rounded; 0 for
// an empty entry. Negative when the entry grew.
int compressionRatio(uint64_t packed, uint64_t unpacked);

}  // namespace cli
