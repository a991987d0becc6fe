// What vmkzip shows a person: the Windows-form paths in a message in host
// form, and nothing else in the message changed.

#include <string>

#include <gtest/gtest.h>

#include "cli/Conventions.h"

namespace {

struct PersonCase {
  const char* name;
  std::string given;
  std::string shown;
};

class ForPerson : public testing::TestWithParam<PersonCase> {};

TEST_P(ForPerson, ShowsHostPaths) { EXPECT_EQ(cli::forPerson(GetParam().given), GetParam().shown); }

// C: is the root folder when no drive map says otherwise.
INSTANTIATE_TEST_SUITE_P(
    Messages, ForPerson,
    testing::Values(
        PersonCase{"a_path_up_to_a_colon", "C:\\tmp\\a.zip: no such file",
                   "/tmp/a.zip: no such file"},
        PersonCase{"a_path_with_spaces_to_the_end", "cannot be extracted: C:\\my docs\\a b.txt",
                   "cannot be extracted: /my docs/a b.txt"},
        PersonCase{"a_quoted_path_ends_at_its_quote", "open \"C:\\x\\y.zip\" failed",
                   "open \"/x/y.zip\" failed"},
        PersonCase{"two_paths", "C:\\a.zip and C:\\b\\c.zip", "/a.zip and /b/c.zip"},
        PersonCase{"a_drive_letter_inside_a_word_is_no_path", "ABC:\\x", "ABC:\\x"},
        PersonCase{"an_escaped_byte_elsewhere_stays", "a\\0b.txt: refused", "a\\0b.txt: refused"},
        PersonCase{"an_unknown_drive_stays", "Q:\\data\\x.zip", "Q:\\data\\x.zip"},
        PersonCase{"no_path", "Nothing found: *.txt", "Nothing found: *.txt"}),
    [](const testing::TestParamInfo<PersonCase>& info) { return std::string(info.param.name); });

}  // namespace
