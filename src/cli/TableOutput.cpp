#include "cli/TableOutput.h"

#include <cinttypes>
#include <cmath>
#include <ctime>

#include "platform/File.h"

namespace cli {

std::string printable(std::string_view text, bool multiLine) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (multiLine && (c == '\n' || c == '\t')) {
      out += static_cast<char>(c);
    } else if (multiLine && c == '\r') {
      continue;
    } else if (c < 0x20 || c == 0x7F) {
      out += '?';
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080..U+009F: the C1 controls, CSI among them.
      out += '?';
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int compressionRatio(uint32_t packed, uint32_t unpacked) {
  if (unpacked == 0) return 0;
  double saved = 100.0 - 100.0 * static_cast<double>(packed) / static_cast<double>(unpacked);
  return static_cast<int>(std::lround(saved));
}

namespace {

// Where the name column starts, and the gap from the ratio column to it on
// the total line.
constexpr int kNameColumn = 60;
constexpr int kGapToName = kNameColumn - 29;

// "YYYY-MM-DD  HH:MM" in local time; dashes when the stored value is no date.
std::string dosDateText(uint32_t dosDateTime) {
  std::time_t when = platform::dosToDateTime(dosDateTime);
  std::tm local{};
  char text[32];
  if (when == static_cast<std::time_t>(-1) || !localtime_r(&when, &local) ||
      std::strftime(text, sizeof text, "%Y-%m-%d  %H:%M", &local) == 0)
    return "----------  -----";
  return text;
}

}  // namespace

void printListing(std::FILE* out, const archive::TZipArchiver& zip) {
  const int count = zip.EntryCount();
  std::fprintf(out, "Archive: %s\n", printable(zip.ZipFileName(), false).c_str());
  std::fprintf(out, "    Length      Packed  Ratio  Date        Time   CRC-32    Name\n");
  std::fprintf(out, "----------  ----------  -----  ----------  -----  --------  ----\n");
  uint64_t totalPacked = 0;
  uint64_t totalUnpacked = 0;
  for (int i = 0; i < count; ++i) {
    const archive::ZipDirEntry& e = zip.Entry(i);
    totalPacked += e.PackedSize;
    totalUnpacked += e.UnpackedSize;
    std::fprintf(out, "%10" PRIu32 "  %10" PRIu32 "  %4d%%  %s  %08" PRIx32 "  %s%s\n",
                 e.UnpackedSize, e.PackedSize, compressionRatio(e.PackedSize, e.UnpackedSize),
                 dosDateText(e.DosDateTime).c_str(), e.Crc, printable(e.FileName, false).c_str(),
                 e.Encrypted ? "  (encrypted)" : "");
    if (!e.FileComment.empty())
      std::fprintf(out, "%*s# %s\n", kNameColumn, "", printable(e.FileComment, false).c_str());
  }
  std::fprintf(out, "----------  ----------  -----%*s----\n", kGapToName, "");
  // The sums are 64-bit; scale copies of both into 32 bits so the total
  // ratio is rounded like the entries' ratios.
  uint64_t ratioPacked = totalPacked;
  uint64_t ratioUnpacked = totalUnpacked;
  while (ratioUnpacked > UINT32_MAX || ratioPacked > UINT32_MAX) {
    ratioUnpacked >>= 1;
    ratioPacked >>= 1;
  }
  std::fprintf(out, "%10" PRIu64 "  %10" PRIu64 "  %4d%%%*s%d %s\n",
               totalUnpacked, totalPacked,
               compressionRatio(static_cast<uint32_t>(ratioPacked),
                                static_cast<uint32_t>(ratioUnpacked)),
               kGapToName, "", count, count == 1 ? "entry" : "entries");
  std::string comment = zip.ArchiveComment();
  if (!comment.empty()) std::fprintf(out, "\nComment:\n%s\n", printable(comment, true).c_str());
}

}  // namespace cli
