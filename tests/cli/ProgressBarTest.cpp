// The progress line of vmkzip: it must never claim more than 100%, never be
// wider than the terminal allows, and never let a name from the archive
// move the cursor or split a character.

#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "Scratch.h"
#include "cli/ProgressBar.h"

namespace {

using cli::ProgressBar;
using cli::ProgressState;

size_t characters(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

struct RenderCase {
  const char* name;
  ProgressState state;
  int width;
  std::string expected;
};

class ProgressLine : public testing::TestWithParam<RenderCase> {};

TEST_P(ProgressLine, Renders) {
  EXPECT_EQ(ProgressBar::render(GetParam().state, GetParam().width), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    States, ProgressLine,
    testing::Values(
        RenderCase{"nothing_announced_yet", {0, 0, 0, 0, ""}, 80,
                   "  0% [........................] 0 "},
        RenderCase{"bytes_decide_the_percentage", {4, 1000, 1, 500, "a.txt"}, 80,
                   " 50% [############............] 1/4 a.txt"},
        RenderCase{"more_bytes_than_announced_stay_at_100", {1, 10, 1, 25, "x"}, 80,
                   "100% [########################] 1/1 x"},
        RenderCase{"files_decide_without_a_byte_total", {4, 0, 1, 0, "b"}, 80,
                   " 25% [######..................] 1/4 b"},
        RenderCase{"a_long_name_keeps_its_end", {2, 0, 1, 0, "folder\\deeper\\name.txt"}, 52,
                   " 50% [############............] 1/2 ...per\\name.txt"},
        RenderCase{"control_characters_in_a_name_are_shown_as_marks",
                   {1, 0, 1, 0, "evil\x1b[2Jname"}, 80,
                   "100% [########################] 1/1 evil?[2Jname"},
        RenderCase{"a_narrow_terminal_cuts_the_line", {0, 0, 0, 0, "n"}, 10, "  0% [..."}),
    [](const testing::TestParamInfo<RenderCase>& info) { return std::string(info.param.name); });

TEST(ProgressLine, CutsNamesAtCharacterBoundariesAndStaysNarrowerThanTheTerminal) {
  const std::string name = "d\xC3\xA9j\xC3\xA0 \xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC.txt";
  for (int width = 30; width <= 50; ++width) {
    std::string line = ProgressBar::render({3, 0, 2, 0, name}, width);
    EXPECT_LE(characters(line), static_cast<size_t>(width - 1)) << width;
    // Every multi-byte sequence is whole: the line is valid UTF-8.
    for (size_t i = 0; i < line.size();) {
      unsigned char c = static_cast<unsigned char>(line[i]);
      size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      ASSERT_LE(i + length, line.size()) << width;
      for (size_t k = 1; k < length; ++k)
        ASSERT_EQ(static_cast<unsigned char>(line[i + k]) & 0xC0, 0x80) << width;
      i += length;
    }
  }
}

// Copy and sfx report no bytes: their bar follows how far this process has
// read the source, by its open descriptor.
TEST(ReadProgress, FindsTheDescriptorOfAFileAndHowFarItWasRead) {
  testsupport::ScratchDir scratch;
  const std::string path = testsupport::writeFile(scratch / "source.zip", std::string(10000, 'z'));
  EXPECT_EQ(cli::ReadProgress::descriptorOf(path), -1) << "not open yet";
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  char buffer[3000];
  ASSERT_EQ(::read(::fileno(file), buffer, sizeof buffer), 3000);
  const int fd = cli::ReadProgress::descriptorOf(path);
  EXPECT_EQ(fd, ::fileno(file));
  EXPECT_EQ(cli::ReadProgress::readPosition(fd), std::optional<int64_t>(3000));
  std::fclose(file);
  EXPECT_EQ(cli::ReadProgress::readPosition(fd), std::nullopt);
}

}  // namespace
