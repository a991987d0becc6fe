// The settings block between stub and archive: its bytes, its option bits
// and how blocks of both versions are read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/SfxHeader.h"

using archive::OvrOpts;
using archive::SFXOpts;
using archive::SFXOptsEnum;
using archive::SfxSettings;

namespace {

// Turns a string into the byte vector the header functions take.
std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

struct LengthCase {
  const char* name;
  size_t caption, defaultDir, command, message;
  // Length of the whole block, padding included.
  size_t expected;
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class SfxHeaderLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(SfxHeaderLength, BlockIsStringsPlusTwelveRoundedUpToFour) {
  const LengthCase& c = GetParam();
  SfxSettings s;
  s.caption.assign(c.caption, 'c');
  s.defaultDir.assign(c.defaultDir, 'd');
  s.commandLine.assign(c.command, 'x');
  s.message.assign(c.message, 'm');
  // Each string is filled with its own letter, so one spilling into the padding would show up as a
  // non-zero byte.
  auto block = archive::buildSfxHeader(s);
  ASSERT_EQ(block.size(), c.expected);
  // Bytes 6 and 7 hold the block's own length, little-endian, padding included.
  EXPECT_EQ(block[6] | (block[7] << 8), static_cast<int>(c.expected));
  // The padding is zero and nothing of the strings runs into it.
  const size_t used = 12 + c.caption + c.defaultDir + c.command + c.message;
  for (size_t i = used; i < block.size(); ++i) EXPECT_EQ(block[i], 0) << "padding byte " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, SfxHeaderLength,
    ::testing::Values(LengthCase{"four_empty_strings_give_twelve", 0, 0, 0, 0, 12},
                      LengthCase{"three_character_caption_pads_one_byte", 3, 0, 0, 0, 16},
                      LengthCase{"one_over_a_multiple_pads_three", 1, 0, 0, 0, 16},
                      LengthCase{"exact_multiple_has_no_padding", 2, 1, 1, 0, 16},
                      LengthCase{"every_string_at_the_limit_gives_1032", 255, 255, 255, 255, 1032}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SfxHeader, EmptyBlockIsSignatureOptionsVersionLengthAndFourZeroLengths) {
  SfxSettings s;
  // The option byte is written as given, in byte 3.
  s.optionBits = 0x5A;
  EXPECT_EQ(archive::buildSfxHeader(s),
            (std::vector<uint8_t>{'M', 'P', 'V', 0x5A, 0, 1, 12, 0, 0, 0, 0, 0}));
}

TEST(SfxHeader, StringsFollowEachOtherWithTheirLengths) {
  SfxSettings s;
  s.caption = "Cap";
  s.defaultDir = "C:\\t";
  s.commandLine = "";
  s.message = "Hi";
  auto block = archive::buildSfxHeader(s);
  // From byte 8 on, each string follows its own length byte in the order caption, directory,
  // command line, message; the empty command line is a lone zero, and 12+9 = 21 is padded to 24.
  EXPECT_EQ(std::string(block.begin() + 8, block.end()), std::string("\x03"
                                                                     "Cap"
                                                                     "\x04"
                                                                     "C:\\t"
                                                                     "\x00"
                                                                     "\x02"
                                                                     "Hi"
                                                                     "\x00\x00\x00",
                                                                     16));
}

TEST(SfxHeader, EachOptionTravelsAsItsOwnBit) {
  struct Case {
    SFXOpts options;
    OvrOpts overwrite;
    uint8_t bits;
  };
  // SFXCheckSize is in every set but the last: its bit is the inverse.
  const SFXOpts check{SFXOptsEnum::SFXCheckSize};
  // Each case turns on one option or mode beside SFXCheckSize, so each bit is checked alone; the
  // confirm mode sets no bit.
  const Case cases[] = {
      {check, OvrOpts::OvrConfirm, 0x00},
      {SFXOpts{SFXOptsEnum::SFXCheckSize, SFXOptsEnum::SFXAskCmdLine}, OvrOpts::OvrConfirm, 0x01},
      {SFXOpts{SFXOptsEnum::SFXCheckSize, SFXOptsEnum::SFXAskFiles}, OvrOpts::OvrConfirm, 0x02},
      {SFXOpts{SFXOptsEnum::SFXCheckSize, SFXOptsEnum::SFXHideOverWriteBox}, OvrOpts::OvrConfirm,
       0x04},
      {check, OvrOpts::OvrAlways, 0x08},
      {check, OvrOpts::OvrNever, 0x10},
      {SFXOpts{SFXOptsEnum::SFXCheckSize, SFXOptsEnum::SFXAutoRun}, OvrOpts::OvrConfirm, 0x40},
      {SFXOpts{SFXOptsEnum::SFXCheckSize, SFXOptsEnum::SFXNoSuccessMsg}, OvrOpts::OvrConfirm, 0x80},
      {SFXOpts{}, OvrOpts::OvrConfirm, 0x20},
  };
  for (const Case& c : cases)
    EXPECT_EQ(archive::sfxOptionBits(c.options, c.overwrite), c.bits)
        << "set bits " << int(c.options.bits());
}

TEST(SfxHeader, EverySettingSurvivesTheOptionByte) {
  // Every combination of the six options under each of the three overwrite modes must decode back
  // to what went in.
  for (unsigned set = 0; set < 64; ++set) {
    for (OvrOpts mode : {OvrOpts::OvrConfirm, OvrOpts::OvrAlways, OvrOpts::OvrNever}) {
      const auto options = SFXOpts::fromBits(static_cast<uint8_t>(set));
      const uint8_t bits = archive::sfxOptionBits(options, mode);
      EXPECT_EQ(archive::sfxOptionsFromBits(bits).bits(), set);
      EXPECT_EQ(archive::sfxOverwriteFromBits(bits), mode);
    }
  }
  // Both overwrite bits: "never" wins.
  EXPECT_EQ(archive::sfxOverwriteFromBits(0x18), OvrOpts::OvrNever);
}

// The search must skip the loose "M", "MQ" and "PV" and stop only at a complete "MPV".
TEST(SfxHeader, FoundAfterLeadingBytesAndDecoded) {
  SfxSettings s;
  // 0x83 sets the top bit, which this version keeps.
  s.optionBits = 0x83;
  s.caption = "Title";
  s.defaultDir = "><\\x";
  s.commandLine = "run ><";
  s.message = "1Sure?";
  auto block = archive::buildSfxHeader(s);
  std::vector<uint8_t> window = bytes("stub tail with M and P apart: MQ PV ");
  const size_t at = window.size();
  window.insert(window.end(), block.begin(), block.end());

  auto found = archive::findSfxHeader(window);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->position, at);
  EXPECT_EQ(found->settings.optionBits, 0x83);
  EXPECT_EQ(found->settings.caption, "Title");
  EXPECT_EQ(found->settings.defaultDir, "><\\x");
  EXPECT_EQ(found->settings.commandLine, "run ><");
  EXPECT_EQ(found->settings.message, "1Sure?");
  // Only a version "MPV" block has a message.
  EXPECT_TRUE(found->settings.hasMessage);
}

TEST(SfxHeader, OlderVersionHasThreeStringsAndNoMessage) {
  // "MPU", options with the meaningless 0x80, then the three lengths.
  auto window =
      bytes(std::string("MPU\x83\x02\x03\x01"
                        "ABdirC",
                        13));
  auto found = archive::findSfxHeader(window);
  ASSERT_TRUE(found);
  // The older version drops the 0x80 bit.
  EXPECT_EQ(found->settings.optionBits, 0x03);
  EXPECT_EQ(found->settings.caption, "AB");
  EXPECT_EQ(found->settings.defaultDir, "dir");
  EXPECT_EQ(found->settings.commandLine, "C");
  // hasMessage tells callers whether a message was read or simply absent.
  EXPECT_FALSE(found->settings.hasMessage);
}

TEST(SfxHeader, DamagedLengthsStopAtTheWindow) {
  auto window =
      bytes(std::string("MPV\x00\x00\x01\x0c\x00\xff"
                        "abc",
                        12));
  auto found = archive::findSfxHeader(window);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->settings.caption, "abc");
  // Reading stops at the window's end: the caption is cut short and the strings after it stay
  // empty.
  EXPECT_EQ(found->settings.message, "");
}

TEST(SfxHeader, WindowWithoutSignatureHasNoBlock) {
  // A window without "MPV", or too short for it, yields no block.
  EXPECT_FALSE(archive::findSfxHeader(bytes("MZ stub bytes, MPX, MP")));
  EXPECT_FALSE(archive::findSfxHeader(bytes("MP")));
}

}  // namespace
