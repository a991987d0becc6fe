/*
 * Turns shortcut files into a target path plus an argument string, and readShortcut loads the file
 * whole and picks the parser by extension. parseShellLink checks the fixed header and skips the ID
 * list. It takes the target from the link-information block through linkInfoTarget, then reads up
 * to four counted strings in flag order, using the relative path when no target was found.
 * parseDesktopEntry keeps only keys from the [Desktop Entry] section and returns URL for Link
 * entries, otherwise the first Exec word as the path and the rest requoted as arguments. Every
 * binary read goes through one LeReader, whose failed state, once set, makes the parse return
 * nullopt.
 */
#include "platform/Shortcut.h"

#include <cstdint>
#include <fstream>
#include <sstream>

#include "platform/CommandLine.h"
#include "platform/DriveTable.h"
#include "platform/Utf8.h"
#include "platform/WinPath.h"
#include "zipformat/LeReader.h"

namespace platform {
namespace {

// Decodes little-endian UTF-16 and pairs a high surrogate with a following low one: 0xD83D then
// 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate left unpaired becomes U+FFFD,
// and an odd trailing byte is dropped.
std::string utf16ToUtf8(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    uint32_t unit = static_cast<unsigned char>(bytes[i]) |
                    (static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      const uint32_t low = static_cast<unsigned char>(bytes[i + 2]) |
                           (static_cast<unsigned char>(bytes[i + 3]) << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    if (unit >= 0xD800 && unit < 0xE000) unit = 0xFFFD;
    appendUtf8(unit, out);
  }
  return out;
}

constexpr uint32_t kHasLinkTargetIdList = 0x01;
constexpr uint32_t kHasLinkInfo = 0x02;
constexpr uint32_t kHasName = 0x04;
constexpr uint32_t kHasRelativePath = 0x08;
constexpr uint32_t kHasWorkingDir = 0x10;
constexpr uint32_t kHasArguments = 0x20;
constexpr uint32_t kIsUnicode = 0x80;

constexpr uint32_t kVolumeIdAndLocalBasePath = 0x01;
constexpr uint32_t kCommonNetworkRelativeLinkAndPathSuffix = 0x02;

constexpr unsigned char kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Target from the link-information block: "" when it names none, nothing
// when the block is broken (a field or string outside it).
std::optional<std::string> linkInfoTarget(const zipformat::LeReader& r, size_t start,
                                          size_t size) {
  const size_t end = start + size;
  const uint32_t headerSize = r.u32(start + 4);
  const uint32_t flags = r.u32(start + 8);
  const uint32_t localBaseOffset = r.u32(start + 16);
  const uint32_t networkOffset = r.u32(start + 20);
  const uint32_t suffixOffset = r.u32(start + 24);
  // A header of at least 0x1C bytes covers the five fields just read, the last of which ends at
  // offset 0x1C, and reads beyond the bytes show up in r.failed().
  if (r.failed() || headerSize < 0x1C || headerSize > size) return std::nullopt;
  std::string suffix;
  // The suffix string is bounded by end, the end of this block.
  if (suffixOffset != 0) suffix = r.cString(start + suffixOffset, end);
  if (r.failed()) return std::nullopt;
  auto join = [](std::string base, const std::string& tail) -> std::string {
    if (tail.empty()) return base;
    if (!base.empty() && base.back() != '\\') base += '\\';
    return base + tail;
  };
  // The network form is tried first; its sub-block must be at least 0x14 bytes, lie inside the
  // link-information block and contain its own name offset.
  if ((flags & kCommonNetworkRelativeLinkAndPathSuffix) && networkOffset != 0) {
    const size_t net = start + networkOffset;
    const uint32_t netSize = r.u32(net);
    const uint32_t netNameOffset = r.u32(net + 8);
    if (r.failed() || netSize < 0x14 || net + netSize > end || netNameOffset >= netSize)
      return std::nullopt;
    const std::string netName = r.cString(net + netNameOffset, net + netSize);
    if (r.failed()) return std::nullopt;
    return join(netName, suffix);
  }
  if ((flags & kVolumeIdAndLocalBasePath) && localBaseOffset != 0) {
    const std::string base = r.cString(start + localBaseOffset, end);
    if (r.failed()) return std::nullopt;
    return join(base, suffix);
  }
  // Neither form is present, so the target is empty and the caller may fall back to the relative
  // path.
  return {};
}

std::string readWholeFile(const std::string& hostPath, bool& ok) {
  std::ifstream in(hostPath, std::ios::binary);
  // ok only tells whether the file could be opened; on failure the result is empty.
  ok = static_cast<bool>(in);
  std::stringstream s;
  if (ok) s << in.rdbuf();
  return s.str();
}

// Exec's field codes (%f, %U, ...) stand for files the launcher would pass;
// "%%" is a literal percent sign.
std::string withoutFieldCodes(const std::string& exec) {
  // A '%' followed by any character drops both, except "%%", which keeps one '%': "app %U -x"
  // becomes "app  -x", and a lone trailing '%' is kept.
  std::string out;
  for (size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] == '%' && i + 1 < exec.size()) {
      if (exec[i + 1] == '%') out += '%';
      ++i;
      continue;
    }
    out += exec[i];
  }
  return out;
}

// Splits an Exec value by the desktop-entry quoting rules: double quotes
// group, and inside them a backslash escapes the next character.
std::vector<std::string> splitExec(const std::string& exec) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  // The Exec value run "a b" c splits into run, a b and c; a quote starts a word even when empty,
  // and runs of blanks produce no empty words.
  for (size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      if (c == '\\' && i + 1 < exec.size()) word += exec[++i];
      else if (c == '"') quoted = false;
      else word += c;
    } else if (c == '"') {
      quoted = inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

}  // namespace

std::optional<ShortcutTarget> parseShellLink(std::string_view bytes) {
  // Without a link folder, a relative path is returned as stored.
  return parseShellLink(bytes, {});
}

std::optional<ShortcutTarget> parseShellLink(std::string_view bytes, const std::string& linkFolder) {
  // Any field outside the bytes fails the reader, and the link with it.
  const zipformat::LeReader r(bytes);
  // The first four bytes must hold 0x4C, the offset at which the fields after the header begin;
  // the next 16 bytes must equal kLinkClsid.
  if (r.u32(0) != 0x4C || r.failed() || !r.has(4, 16)) return std::nullopt;
  for (size_t i = 0; i < 16; ++i)
    if (static_cast<unsigned char>(bytes[4 + i]) != kLinkClsid[i]) return std::nullopt;
  const uint32_t flags = r.u32(20);
  size_t pos = 0x4C;
  if (flags & kHasLinkTargetIdList) {
    const uint16_t idListSize = r.u16(pos);
    // The ID list is skipped by its 16-bit size plus the two bytes of the size field itself; its
    // content is never read.
    pos += 2 + idListSize;
  }
  std::string target;
  if (flags & kHasLinkInfo) {
    const uint32_t infoSize = r.u32(pos);
    // The block must be big enough for the fields linkInfoTarget reads and must lie wholly inside
    // the bytes.
    if (r.failed() || infoSize < 0x1C || !r.has(pos, infoSize)) return std::nullopt;
    const std::optional<std::string> info = linkInfoTarget(r, pos, infoSize);
    if (!info) return std::nullopt;
    target = *info;
    pos += infoSize;
  }
  // The string-data block: each string is a count of characters and the
  // characters, present in this order as the flags say.
  auto readString = [&](bool present, std::string& out) {
    if (!present || r.failed()) return;
    const uint16_t count = r.u16(pos);
    // In a Unicode link the count is in UTF-16 units, so a count of 5 covers 10 bytes; in an ANSI
    // link it counts bytes.
    const size_t length = (flags & kIsUnicode) ? size_t{count} * 2 : count;
    if (r.failed() || !r.has(pos + 2, length)) return;
    const std::string raw = r.bytes(pos + 2, length);
    out = (flags & kIsUnicode) ? utf16ToUtf8(raw) : std::string(raw);
    pos += 2 + length;
  };
  std::string name, relative, workingDir, arguments;
  readString(flags & kHasName, name);
  readString(flags & kHasRelativePath, relative);
  readString(flags & kHasWorkingDir, workingDir);
  readString(flags & kHasArguments, arguments);
  if (r.failed()) return std::nullopt;
  // This applies only when the link-information block gave no target: a relative path with a drive
  // letter such as D:\app.exe is used as is, otherwise it is appended to linkFolder and passed
  // through expandFileName.
  if (target.empty() && !relative.empty()) {
    if (relative.size() > 1 && relative[1] == ':') target = relative;
    else if (!linkFolder.empty()) target = expandFileName(linkFolder + relative);
    else target = relative;
  }
  // A link that names no target at all is treated as unreadable.
  if (target.empty()) return std::nullopt;
  return ShortcutTarget{target, arguments};
}

std::optional<ShortcutTarget> parseDesktopEntry(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::string line, section, type, exec, url;
  while (std::getline(in, line)) {
    // Dropping a trailing CR lets CRLF files parse like LF ones.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      section = line;
      continue;
    }
    // Keys outside [Desktop Entry], including any before the first section header, are ignored,
    // and a later duplicate key overwrites an earlier one.
    if (section != "[Desktop Entry]") continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Spaces are trimmed on both sides of '=', so "Exec = app" still sets Exec.
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    value.erase(0, value.find_first_not_of(' '));
    if (key == "Type") type = value;
    else if (key == "Exec") exec = value;
    else if (key == "URL") url = value;
  }
  // A Link entry takes only URL and never looks at Exec.
  if (type == "Link") {
    if (url.empty()) return std::nullopt;
    return ShortcutTarget{url, {}};
  }
  const std::vector<std::string> words = splitExec(withoutFieldCodes(exec));
  if (words.empty()) return std::nullopt;
  ShortcutTarget result;
  // An absolute host path such as /usr/bin/app is converted to Windows form, while a bare program
  // name is kept as it is.
  result.path = words[0].front() == '/' ? hostToWindows(words[0]) : words[0];
  for (size_t i = 1; i < words.size(); ++i) {
    if (!result.arguments.empty()) result.arguments += ' ';
    // Each remaining word is requoted with quoteArgument and joined with single spaces into one
    // command-line string.
    result.arguments += quoteArgument(words[i]);
  }
  return result;
}

std::optional<ShortcutTarget> readShortcut(const std::string& winPath) {
  // The name is converted to Windows form first, so the extension test and extractFilePath both
  // work on that form, and the folder found resolves relative link targets.
  const std::string windows = toWindowsPath(winPath);
  bool ok = false;
  const std::string bytes = readWholeFile(windowsToHost(windows), ok);
  if (!ok) return std::nullopt;
  // The extension is compared without case; any other extension, or none, is parsed as a shell
  // link.
  if (sameTextIgnoringCase(extractFileExt(windows), ".desktop")) return parseDesktopEntry(bytes);
  return parseShellLink(bytes, extractFilePath(windows));
}

}  // namespace platform
