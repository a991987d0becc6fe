#include <gtest/gtest.h>

#include "util/Encryp.h"

namespace util {
namespace {

struct Known {
  const char* name;
  bool passwordRoutine;
  std::string plain;
  std::string key;
  std::string scrambled;
};

// Worked out by hand from the stored form: "FA", then per character
// ((previous + c) mod 255) XOR key character, as two upper-case digits.
class ScrambledForms : public ::testing::TestWithParam<Known> {};

TEST_P(ScrambledForms, ScrambleGivesTheStoredFormAndBack) {
  const Known& k = GetParam();
  auto crypt = k.passwordRoutine ? CryptPassword : CryptConstant;
  EXPECT_EQ(crypt(k.plain, k.key, true), k.scrambled);
  EXPECT_EQ(crypt(k.scrambled, k.key, false), k.plain);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScrambledForms,
    ::testing::Values(
        Known{"password_three_characters_give_eight_digits", true, "abc", "", "FA1732DE"},
        Known{"password_of_six", true, "secret", "", "FA25C16EAB5A85"},
        Known{"password_with_digit_and_capital", true, "Password1", "", "FA002AD60133E917302A"},
        Known{"constant_routine_uses_Z", false, "abc", "", "FA0632CF"},
        Known{"constant_routine_empty_text_is_FA", false, "", "", "FA"},
        Known{"caller_key_cycles_after_five", true, "abcdefgh", "12345", "FA6DFD5282D2085DF6"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Scrambling, EveryCharacterAndEveryPairRoundTrips) {
  // Each character 1 to 255 after each other, so every previous output
  // value meets every character (including 255 after an output of 0xFF).
  for (int a = 1; a <= 255; ++a) {
    for (int b = 1; b <= 255; ++b) {
      std::string plain = "xy";
      plain += static_cast<char>(a);
      plain += static_cast<char>(b);
      for (const std::string& key : {std::string(), std::string("k3y!\xff")}) {
        const auto scrambled = CryptPassword(plain, key, true);
        ASSERT_TRUE(scrambled);
        ASSERT_EQ(CryptPassword(*scrambled, key, false), plain) << a << "," << b;
        ASSERT_EQ(CryptConstant(*CryptConstant(plain, key, true), key, false), plain);
      }
    }
  }
  std::string all;
  for (int c = 1; c <= 255; ++c) all += static_cast<char>(c);
  EXPECT_EQ(CryptPassword(*CryptPassword(all, "", true), "", false), all);
  EXPECT_EQ(CryptConstant(*CryptConstant(all, "", true), "", false), all);
  EXPECT_EQ(CryptPassword(all, "", true)->size(), 2u + 2 * 255);
}

TEST(Scrambling, EmptyKeyUsesOnlyTheDefaultKeysFirstCharacter) {
  // Worked out by hand like the table above: with the empty key every pair
  // is combined with "K" (or "Z"); the whole default key given by the
  // caller cycles through its five characters instead.
  EXPECT_EQ(CryptPassword("aaaa", "", true), "FA1733DF0A");
  EXPECT_EQ(CryptPassword("aaaa", "K", true), "FA1733DF0A");
  EXPECT_EQ(CryptPassword("aaaa", "KQWe7", true), "FA1729DD5A");
  EXPECT_EQ(CryptConstant("aaaa", "", true), "FA063DC47C");
  EXPECT_EQ(CryptConstant("aaaa", "Z", true), "FA063DC47C");
}

TEST(Scrambling, FiveCharacterKeyWrapsAtTheSixthCharacter) {
  // By hand: the sixth "z" is combined with "A" again and the seventh with
  // "B"; a key that did not wrap would change the last two pairs.
  EXPECT_EQ(CryptPassword("zzzzzzz", "ABCDE", true), "FA34EC24DA10CB04");
  EXPECT_EQ(CryptPassword("FA34EC24DA10CB04", "ABCDE", false), "zzzzzzz");
}

TEST(Scrambling, PasswordRoutineGivesNothingForTwoCharactersOrFewer) {
  for (const std::string text : {"", "a", "ab", "FA"}) {
    EXPECT_EQ(CryptPassword(text, "", true), std::string()) << text;
    EXPECT_EQ(CryptPassword(text, "", false), std::string()) << text;
  }
  // Three characters are enough, in either direction.
  EXPECT_EQ(CryptPassword("FA1", "", false)->size(), 1u);
  EXPECT_EQ(CryptConstant("ab", "", true)->size(), 6u);
}

TEST(Scrambling, DigitsAreReadInEitherCaseAndNonHexIsAnError) {
  EXPECT_EQ(CryptPassword("fa1732de", "", false), "abc");
  EXPECT_EQ(CryptPassword("FA17G2DE", "", false), std::nullopt);
  EXPECT_EQ(CryptPassword("XY1732DE", "", false), std::nullopt);
  EXPECT_EQ(CryptConstant("FA 1", "", false), std::nullopt);
}

}  // namespace
}  // namespace util
