#pragma once
// The scrambling of texts kept in the settings file: the permanent password
// (password routine) and the program's own hidden texts (constant routine).
//
// Scrambled form: "FA" followed by two upper-case hexadecimal digits per
// character. Each character is added to the previous output value modulo
// 255 and combined by XOR with a key character. The key is the caller's,
// used cyclically; an empty key means the routine's default key, of which
// only the first character is then used. This hides a text from a casual
// look and nothing more.
//
// `encode` set scrambles, clear unscrambles. The password routine gives an
// empty text for inputs of 2 characters or fewer, in both directions.
// Unscrambling text that is not hexadecimal digits gives nullopt.

#include <optional>
#include <string>

namespace util {

inline constexpr const char* kPasswordKey = "KQWe7";
inline constexpr const char* kConstantKey = "Zorq-Plim";

std::optional<std::string> CryptPassword(const std::string& text, const std::string& key,
                                         bool encode);
std::optional<std::string> CryptConstant(const std::string& text, const std::string& key,
                                         bool encode);

}  // namespace util
