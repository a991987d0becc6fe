// The OEM code page: chosen from the locale, overridable, and converted to
// UTF-8 through iconv.

#include "platform/CodePage.h"
#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include "Scratch.h"

namespace platform {
namespace {

// One row of the table: the OEM code page, one byte in it, and the UTF-8 text that byte should
// become.
struct OemCase {
  unsigned codePage;
  unsigned char byte;
  const char* utf8;
};

class OemToAnsi : public testing::TestWithParam<OemCase> {
 protected:
  // Setting 0 clears the page a case chose, so later tests fall back to the environment and locale
  // again.
  void TearDown() override { setOemCodePage(0); }
};

TEST_P(OemToAnsi, ConvertsTheByte) {
  setOemCodePage(GetParam().codePage);
  EXPECT_EQ(oemToAnsi(std::string(1, static_cast<char>(GetParam().byte))), GetParam().utf8);
}

// Byte 0x82 is the same letter in 437 and 850 while 0xD5 and 0x9B differ; a byte a page leaves
// undefined, or a page that does not exist, both give "?".
INSTANTIATE_TEST_SUITE_P(
    Table, OemToAnsi,
    testing::Values(OemCase{437, 0x82, "é"}, OemCase{850, 0x82, "é"},  // the same in both
                    OemCase{437, 0xD5, "╒"}, OemCase{850, 0xD5, "ı"},  // box drawing vs. Latin
                    OemCase{437, 0x9B, "¢"}, OemCase{850, 0x9B, "ø"},
                    OemCase{437, 0xE1, "ß"}, OemCase{850, 0xE1, "ß"},
                    OemCase{437, 0x8E, "Ä"}, OemCase{850, 0x99, "Ö"},
                    OemCase{437, 0xB0, "░"},
                    OemCase{1252, 0x81, "?"},    // not defined in that code page
                    OemCase{4242, 0x80, "?"}),   // no such code page at all
    [](const testing::TestParamInfo<OemCase>& info) {
      // Test names may hold only letters, digits and underscores, so the name is built from the
      // numbers, e.g. "cp437_byte_82"; the longest, "cp4242_byte_80", fits easily in 32 bytes.
      char name[32];
      std::snprintf(name, sizeof name, "cp%u_byte_%02X", info.param.codePage, info.param.byte);
      return std::string(name);
    });

TEST(OemText, AsciiStaysAndEachHighByteGrows) {
  setOemCodePage(850);
  // Each 0x82 becomes the two UTF-8 bytes of "é", so the 11-byte input grows to 13 bytes.
  EXPECT_EQ(oemToAnsi("R\x82sum\x82.txt"), "Résumé.txt");
  EXPECT_EQ(oemToAnsi(""), "");
  // The embedded NUL survives, so the conversion goes by the string's length and not by a
  // terminating zero.
  EXPECT_EQ(oemToAnsi(std::string("a\0b", 3)), std::string("a\0b", 3));
  // Reset here because, unlike the parameterised suite, this test has no TearDown to do it.
  setOemCodePage(0);
}

struct LocaleCase {
  const char* locale;
  unsigned codePage;
};

class OemCodePageOfLocale : public testing::TestWithParam<LocaleCase> {};

// With the setter cleared and VMK_OEM_CODEPAGE unset, only LC_ALL decides the page.
TEST_P(OemCodePageOfLocale, Chooses) {
  setOemCodePage(0);
  testsupport::EnvGuard env("VMK_OEM_CODEPAGE", std::nullopt);
  testsupport::EnvGuard all("LC_ALL", GetParam().locale);
  EXPECT_EQ(oemCodePage(), GetParam().codePage);
}

// English (US), Japanese, Polish, C and POSIX give 437; the other Western European locales give
// 850, also without an encoding suffix or with an "@" modifier.
INSTANTIATE_TEST_SUITE_P(
    Table, OemCodePageOfLocale,
    testing::Values(LocaleCase{"en_US.UTF-8", 437}, LocaleCase{"en_GB.UTF-8", 850},
                    LocaleCase{"de_DE.UTF-8", 850}, LocaleCase{"fr_CA.UTF-8", 850},
                    LocaleCase{"pt_BR.UTF-8", 850}, LocaleCase{"nb_NO.UTF-8", 850},
                    LocaleCase{"sv_SE", 850}, LocaleCase{"ca_ES@valencia", 850},
                    LocaleCase{"ja_JP.UTF-8", 437}, LocaleCase{"pl_PL.UTF-8", 437},
                    LocaleCase{"C", 437}, LocaleCase{"POSIX", 437}),
    [](const testing::TestParamInfo<LocaleCase>& info) {
      // Locale names hold '.', '@' and '-', which test names may not, so "en_US.UTF-8" becomes
      // "en_US_UTF_8".
      std::string name = info.param.locale;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// The variables are read as LC_ALL, then LC_CTYPE, then LANG: with LC_ALL unset, de_AT gives 850;
// without LC_CTYPE, LANG's en_US gives 437; with none set the answer is still 437.
TEST(OemCodePage, LocaleVariablesAreTakenInOrder) {
  setOemCodePage(0);
  testsupport::EnvGuard env("VMK_OEM_CODEPAGE", std::nullopt);
  testsupport::EnvGuard all("LC_ALL", std::nullopt);
  testsupport::EnvGuard ctype("LC_CTYPE", "de_AT.UTF-8");
  testsupport::EnvGuard lang("LANG", "en_US.UTF-8");
  EXPECT_EQ(oemCodePage(), 850u);
  ::unsetenv("LC_CTYPE");
  EXPECT_EQ(oemCodePage(), 437u);
  ::unsetenv("LANG");
  EXPECT_EQ(oemCodePage(), 437u);
}

// The setter wins over VMK_OEM_CODEPAGE, which wins over the locale; setOemCodePage(0) removes
// only the setter's choice, so 850 from the environment returns.
TEST(OemCodePage, EnvironmentAndSetterOverrideTheLocale) {
  testsupport::EnvGuard all("LC_ALL", "en_US.UTF-8");
  testsupport::EnvGuard env("VMK_OEM_CODEPAGE", "850");
  setOemCodePage(0);
  EXPECT_EQ(oemCodePage(), 850u);
  setOemCodePage(437);
  EXPECT_EQ(oemCodePage(), 437u);
  setOemCodePage(0);
  EXPECT_EQ(oemCodePage(), 850u);
}

}  // namespace
}  // namespace platform

// Host file names are bytes; only those that are UTF-8 may be flagged so.
TEST(Utf8Validity, WellFormedTextOnly) {
  // Each case is a C string, so none can hold a NUL; the invalid ones cover a Latin-1 byte,
  // sequences cut short, overlong forms, a surrogate, a code point above U+10FFFF, a stray
  // continuation byte and a trailing 0xFF.
  struct Case {
    const char* bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},  // two, three and four bytes
      {"\xF4\x8F\xBF\xBF", true},                           // U+10FFFF
      {"caf\xE9.txt", false},                               // Latin-1
      {"\xC3", false},                                      // cut short
      {"\xE2\x82", false},
      {"\xC0\xAF", false},          // an overlong "/"
      {"\xE0\x80\xAF", false},      // the same in three bytes
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\x80", false},              // a continuation byte first
      {"\xC3\xA9\xFF", false},
  };
  // Printing the bytes on failure shows which case went wrong.
  for (const Case& c : cases) EXPECT_EQ(platform::isValidUtf8(c.bytes), c.valid) << c.bytes;
}
