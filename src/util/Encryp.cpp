#include "util/Encryp.h"

#include <algorithm>

namespace util {
namespace {

constexpr unsigned kStartValue = 250;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One or two digits (the last group of an odd-length text has one).
std::optional<unsigned> hexValue(const std::string& text, size_t pos) {
  const size_t count = std::min<size_t>(2, text.size() - pos);
  if (count == 0) return std::nullopt;
  unsigned value = 0;
  for (size_t i = 0; i < count; ++i) {
    const int d = hexDigit(text[pos + i]);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(d);
  }
  return value;
}

void appendHex(unsigned value, std::string& out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += kDigits[(value >> 4) & 0xF];
  out += kDigits[value & 0xF];
}

std::optional<std::string> crypt(const std::string& text, const std::string& givenKey, bool encode,
                                 const char* defaultKey, bool shortTextGuard) {
  if (shortTextGuard && text.size() <= 2) return std::string();
  // The key length is that of the caller's key: with an empty key every
  // character meets the default key's first character.
  const size_t keyLength = givenKey.size();
  const std::string key = givenKey.empty() ? std::string(defaultKey) : givenKey;
  size_t k = 0;
  auto nextKey = [&] {
    k = k < keyLength ? k + 1 : 1;
    return static_cast<unsigned char>(key[k - 1]);
  };

  std::string out;
  if (encode) {
    out = "FA";
    unsigned v = kStartValue;
    for (const char ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      v = ((v + c) % 255) ^ nextKey();
      appendHex(v, out);
    }
    return out;
  }
  const auto first = hexValue(text, 0);
  if (!first) return std::nullopt;
  unsigned v = *first;
  // "FA" alone is the scrambled empty text.
  for (size_t p = 2; p < text.size(); p += 2) {
    const auto b = hexValue(text, p);
    if (!b) return std::nullopt;
    const unsigned x = *b ^ nextKey();
    // The scrambling added modulo 255, so the character is the difference
    // modulo 255, with 0 standing for 255 (characters are 1 to 255). The
    // plain "x - v, or x - v + 255" is the same except after an output value
    // of 255, where it would turn a character 255 into a NUL.
    unsigned c = (x + 255 - v % 255) % 255;
    if (c == 0) c = 255;
    out += static_cast<char>(static_cast<unsigned char>(c));
    v = *b;
  }
  return out;
}

}  // namespace

std::optional<std::string> CryptPassword(const std::string& text, const std::string& key,
                                         bool encode) {
  return crypt(text, key, encode, kPasswordKey, true);
}

std::optional<std::string> CryptConstant(const std::string& text, const std::string& key,
                                         bool encode) {
  return crypt(text, key, encode, kConstantKey, false);
}

}  // namespace util
