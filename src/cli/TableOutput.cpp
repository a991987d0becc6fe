#include "cli/TableOutput.h"

#include "cli/Conventions.h"
#include "cli/EntrySelection.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <ctime>
#include <unordered_map>

#include "platform/File.h"
#include "zipformat/MethodNames.h"

namespace cli {

namespace {

// Where the name column starts, and the gap from the ratio column to it on
// the total line.
constexpr int kNameColumn = 71;
constexpr int kMethodWidth = 9;  // "Deflate64", "Zstandard"
constexpr int kGapToName = kNameColumn - 29;

void appendPrintable(std::string& out, std::string_view text, bool multiLine) {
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
}

// A number right-aligned in `width` columns (wider numbers take more room);
// zero-padded hexadecimal when `base` is 16.
void appendNumber(std::string& out, int64_t value, int width, int base = 10) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
  int length = static_cast<int>(end - digits);
  if (length < width) out.append(static_cast<size_t>(width - length), base == 16 ? '0' : ' ');
  out.append(digits, end);
}

// "YYYY-MM-DD  HH:MM" in local time; dashes when the stored value is no date.
// Turning a local time into a time_t makes the C library look at the
// time-zone file again on every call, which would cost more than all the
// rest of a long listing. Within one local hour the offset from UTC does not
// change, so each distinct hour is converted once and the minutes and
// seconds are added to it.
class DateTexts {
 public:
  std::string_view text(uint32_t dosDateTime) {
    constexpr uint32_t kMinutesAndSeconds = 0x7FF;  // time bits 0-10
    auto [it, inserted] = m_hours.try_emplace(dosDateTime & ~kMinutesAndSeconds);
    if (inserted) it->second = platform::dosToDateTime(it->first);
    if (it->second == static_cast<std::time_t>(-1)) return kNoDate;
    std::time_t when = it->second + ((dosDateTime >> 5) & 0x3F) * 60 + (dosDateTime & 0x1F) * 2;
    std::tm local{};
    if (!localtime_r(&when, &local) ||
        std::strftime(m_text, sizeof m_text, "%Y-%m-%d  %H:%M", &local) == 0)
      return kNoDate;
    return m_text;
  }

 private:
  static constexpr std::string_view kNoDate = "----------  -----";
  std::unordered_map<uint32_t, std::time_t> m_hours;
  char m_text[32] = {};
};

}  // namespace

std::string printable(std::string_view text, bool multiLine) {
  std::string out;
  out.reserve(text.size());
  appendPrintable(out, text, multiLine);
  return out;
}

int compressionRatio(uint64_t packed, uint64_t unpacked) {
  if (unpacked == 0) return 0;
  double saved = 100.0 - 100.0 * static_cast<double>(packed) / static_cast<double>(unpacked);
  return static_cast<int>(std::lround(saved));
}

void printListing(std::FILE* out, const archive::TZipArchiver& zip, const std::vector<int>* only) {
  const int count = only ? static_cast<int>(only->size()) : zip.EntryCount();
  std::fprintf(out, "Archive: %s\n", printable(forPerson(zip.ZipFileName()), false).c_str());
  std::fprintf(out, "    Length      Packed  Ratio  Date        Time   CRC-32    Method     Name\n");
  std::fprintf(out, "----------  ----------  -----  ----------  -----  --------  ---------  ----\n");
  uint64_t totalPacked = 0;
  uint64_t totalUnpacked = 0;
  DateTexts dates;
  std::string line;  // one buffer for every line: listings run to 100,000s
  for (int i = 0; i < count; ++i) {
    const archive::ZipDirEntry& e = zip.Entry(only ? (*only)[static_cast<size_t>(i)] : i);
    totalPacked += e.PackedSize64;
    totalUnpacked += e.UnpackedSize64;
    line.clear();
    appendNumber(line, static_cast<int64_t>(e.UnpackedSize64), 10);
    line += "  ";
    appendNumber(line, static_cast<int64_t>(e.PackedSize64), 10);
    line += "  ";
    appendNumber(line, compressionRatio(e.PackedSize64, e.UnpackedSize64), 4);
    line += "%  ";
    line += dates.text(e.DosDateTime);
    line += "  ";
    appendNumber(line, e.Crc, 8, 16);
    line += "  ";
    const std::string method = zipformat::methodName(e.Method);
    line += method;
    if (method.size() < kMethodWidth) line.append(kMethodWidth - method.size(), ' ');
    line += "  ";
    appendPrintable(line, hostEntryName(e.FileName), false);
    if (e.Encrypted) line += "  (encrypted)";
    line += '\n';
    if (!e.FileComment.empty()) {
      line.append(kNameColumn, ' ');
      line += "# ";
      appendPrintable(line, e.FileComment, false);
      line += '\n';
    }
    std::fwrite(line.data(), 1, line.size(), out);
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
  std::fprintf(out, "%10" PRIu64 "  %10" PRIu64 "  %4d%%%*s%d %s\n", totalUnpacked, totalPacked,
               compressionRatio(static_cast<uint32_t>(ratioPacked),
                                static_cast<uint32_t>(ratioUnpacked)),
               kGapToName, "", count, count == 1 ? "entry" : "entries");
  std::string comment = zip.ArchiveComment();
  if (!comment.empty()) std::fprintf(out, "\nComment:\n%s\n", printable(comment, true).c_str());
}

}  // namespace cli
