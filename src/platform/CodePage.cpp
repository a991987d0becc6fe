/*
 * Converts OEM code-page text to UTF-8 by looking up each byte from 0x80 on in a 128-entry table,
 * which iconv fills once per code page and caches. The code page comes from three sources in turn:
 * a value set through setOemCodePage, then $VMK_OEM_CODEPAGE, then a guess from the locale
 * variables that picks 850 or 437. Tables are built under one mutex into a map that lives for the
 * whole process, so a reference handed out stays valid. The override is an atomic and is read on
 * each lookup.
 */
#include "platform/CodePage.h"

#include <iconv.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>

namespace platform {
namespace {

// 0 means no override, which sends oemCodePage on to the environment and the locale.
std::atomic<unsigned> g_override{0};

// The languages whose DOS code page was 850 (Multilingual Latin 1).
bool isWesternEuropean(const std::string& language, const std::string& territory) {
  static const char* const kLanguages[] = {
      "fr", "de", "es", "it", "pt", "nl", "da", "sv", "no", "nb", "nn", "fi", "is",
      "ca", "eu", "gl", "ga", "gd", "cy", "br", "oc", "fo", "lb", "rm", "fy", "af",
      "id", "ms", "sw", "wa", "an", "ast", "fur", "sc", "co",
  };
  for (const char* l : kLanguages)
    if (language == l) return true;
  // English outside the United States had 850 too (the United Kingdom,
  // Ireland, Canada, Australia, New Zealand); US English and the rest 437.
  if (language == "en") {
    for (const char* t : {"GB", "IE", "CA", "AU", "NZ"})
      if (territory == t) return true;
  }
  return false;
}

unsigned codePageOfLocale() {
  const char* value = nullptr;
  // The first non-empty variable wins. For example, with LC_ALL unset and LC_CTYPE="de_DE.UTF-8",
  // the locale is "de_DE.UTF-8" whatever LANG says.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) {
      value = v;
      break;
    }
  }
  if (!value) return 437;
  // language[_TERRITORY][.codeset][@modifier]
  std::string locale(value);
  // Trace: "en_GB.UTF-8@euro" becomes "en_GB", so the language is "en" and the territory "GB",
  // giving 850. "C" or "POSIX" has no known language, giving 437.
  locale = locale.substr(0, locale.find_first_of(".@"));
  const auto underscore = locale.find('_');
  const std::string language = locale.substr(0, underscore);
  const std::string territory = underscore == std::string::npos ? "" : locale.substr(underscore + 1);
  return isWesternEuropean(language, territory) ? 850 : 437;
}

using Table = std::array<std::string, 128>;

// The 128 upper characters of a code page in UTF-8, through iconv ("CP850",
// or "IBM850" for an iconv that only knows that name).
Table buildTable(unsigned codePage) {
  Table table;
  table.fill("?");
  iconv_t cd = iconv_open("UTF-8", ("CP" + std::to_string(codePage)).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1))
    cd = iconv_open("UTF-8", ("IBM" + std::to_string(codePage)).c_str());
  // With no converter under either name, every upper byte keeps "?".
  if (cd == reinterpret_cast<iconv_t>(-1)) return table;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    char in = static_cast<char>(byte);
    char out[8];
    char* inPtr = &in;
    char* outPtr = out;
    size_t inLeft = 1, outLeft = sizeof out;
    // Clears any shift state left by the previous byte, so each byte converts on its own.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset the state
    // An entry is replaced only when the one input byte was consumed and at least one output byte
    // came out; otherwise it keeps "?". Eight output bytes hold any single UTF-8 character.
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0 &&
        outPtr != out) {
      table[byte - 0x80].assign(out, static_cast<size_t>(outPtr - out));
    }
  }
  iconv_close(cd);
  return table;
}

const Table& tableFor(unsigned codePage) {
  static std::mutex mutex;
  static std::map<unsigned, Table> tables;  // node-based: references stay valid
  std::lock_guard lock(mutex);
  auto it = tables.find(codePage);
  // Building under the lock means that two threads asking for a new code page at once build it
  // only once.
  if (it == tables.end()) it = tables.emplace(codePage, buildTable(codePage)).first;
  return it->second;
}

}  // namespace

unsigned oemCodePage() {
  if (unsigned forced = g_override.load()) return forced;
  // A value of 0, a non-number (strtoul gives 0) or 100000 and above falls through to the locale.
  if (const char* env = std::getenv("VMK_OEM_CODEPAGE"); env && *env) {
    const unsigned long value = std::strtoul(env, nullptr, 10);
    if (value > 0 && value < 100000) return static_cast<unsigned>(value);
  }
  return codePageOfLocale();
}

void setOemCodePage(unsigned codePage) { g_override.store(codePage); }

std::string oemToAnsi(std::string_view oemText) {
  const Table* table = nullptr;
  std::string out;
  out.reserve(oemText.size());
  for (char c : oemText) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
      continue;
    }
    // The table is fetched on the first upper byte only, so ASCII text never takes the lock or
    // calls iconv. The code page is read once per call, so one string never mixes two tables.
    if (!table) table = &tableFor(oemCodePage());
    // Index is the byte minus 0x80; for example, byte 0x82 reads entry 2.
    out += (*table)[byte - 0x80];
  }
  return out;
}

}  // namespace platform
