// Damaged and malicious archives: each with what extraction and testing must
// make of it. Nothing may ever appear outside the current folder, and no
// temporary or partial file may stay behind.

#include <gtest/gtest.h>

#include <algorithm>

#include "UnzipHarness.h"
#include "libabi/LibraryRecords.h"

namespace {

using namespace unztest;
namespace unz = vmklib::unz;

struct HostileCase {
  const char* title;
  // Only the part before the first dot also names the test instance, so each fixture has to differ
  // in that part and hold no other dot.
  const char* fixture;
  int32_t extracted;                  // result of an extraction
  std::vector<std::string> tree;      // what the current folder then holds
  // These are compared as sorted lists, so order is free but the count is not: two kErrUnsafeName
  // means two entries were refused.
  std::vector<int32_t> codes;         // messages that must come (in any order)
  // This may exceed the extraction result. traversal.zip extracts 1 but tests 3, because only
  // extraction refuses the unsafe names.
  int32_t tested;                     // result of a test run
  // This stays empty unless a row passes a password. Only the encrypted rows do: "not-it" to fail,
  // or "pw" to reach the damage behind it.
  std::string password = {};
};

// Each row runs through both tests below. For example, symlink-chain.zip must extract 3 files
// (climb/evil.txt, good.txt, here) with one kErrLinkOut, and test as 4.
const HostileCase kCases[] = {
    {"parent folder components are refused", "traversal.zip", 1, {"good.txt"},
     {unz::kErrUnsafeName, unz::kErrUnsafeName}, 3},
    {"backslash parent components are refused", "traversal-backslash.zip", 1, {"good.txt"},
     {unz::kErrUnsafeName}, 2},
    {"absolute names are refused", "absolute.zip", 1, {"good.txt"},
     {unz::kErrUnsafeName, unz::kErrUnsafeName}, 3},
    {"drive letters are refused", "drive-letter.zip", 1, {"good.txt"},
     {unz::kErrUnsafeName, unz::kErrUnsafeName}, 3},
    {"control characters in names are refused", "control-name.zip", 1, {"good.txt"},
     {unz::kErrUnsafeName}, 2},
    {"link entries that point out are refused, the folder of the same name is ours",
     "symlink-out.zip", 2, {"good.txt", "up/evil.txt"}, {unz::kErrLinkOut, unz::kErrLinkOut}, 4},
    {"a link that leads out through an earlier link is refused", "symlink-chain.zip", 3,
     {"climb/evil.txt", "good.txt", "here"}, {unz::kErrLinkOut}, 4},
    {"a link that stays inside is made", "symlink-in.zip", 2, {"alias", "sub/target.txt"}, {}, 2},
    {"a cut deflate stream leaves no file", "truncated-deflate.zip", 1, {"good.txt"},
     {unz::kErrData}, 1},
    {"a cut archive is not read", "truncated-archive.zip", 0, {}, {unz::kErrArchiveFormat}, 0},
    {"a wrong CRC discards the file without a handler", "wrong-crc.zip", 1, {"good.txt"},
     {unz::kErrCrc}, 1},
    {"a wrong password extracts nothing", "encrypted.zip", 0, {},
     {unz::kErrPassword, unz::kErrPassword}, 0, "not-it"},
    {"entries sharing their data are refused", "overlapping.zip", 1, {"good.txt"},
     {unz::kErrOverlap, unz::kErrOverlap}, 1},
    {"entries sharing their data are refused when the directory is out of order",
     "overlapping-out-of-order.zip", 1, {"good.txt"}, {unz::kErrOverlap, unz::kErrOverlap}, 1},
    {"a small entry claiming 4 GB stops where its data ends", "huge-claim.zip", 1, {"good.txt"},
     {unz::kErrData}, 1},
    {"data running past its declared size is stopped", "more-than-claimed.zip", 1, {"good.txt"},
     {unz::kErrData}, 1},
    {"stored data whose sizes disagree is refused", "stored-size-mismatch.zip", 1, {"good.txt"},
     {unz::kErrData}, 1},
    {"other methods are skipped with a message", "unsupported-method.zip", 1, {"good.txt"},
     {unz::kErrMethod}, 1},
    {"a wrong AES password extracts nothing", "aes.zip", 1, {"good.txt"}, {unz::kErrPassword}, 1,
     "not-it"},
    {"an AES entry whose authentication code does not match leaves no file",
     "aes-changed-code.zip", 1, {"good.txt"}, {unz::kErrData}, 1, "pw"},
    {"an AES entry too short for its salt is refused", "aes-short-salt.zip", 1, {"good.txt"},
     {unz::kErrData}, 1, "pw"},
    {"a cut or damaged Deflate64 stream leaves no file", "damaged-deflate64.zip", 1, {"good.txt"},
     {unz::kErrData, unz::kErrData}, 1},
    {"a cut or damaged bzip2 stream leaves no file", "damaged-bzip2.zip", 1, {"good.txt"},
     {unz::kErrData, unz::kErrData}, 1},
    {"a cut or damaged LZMA stream leaves no file", "damaged-lzma.zip", 1, {"good.txt"},
     {unz::kErrData, unz::kErrData}, 1},
    {"a cut or damaged Zstandard stream leaves no file", "damaged-zstd.zip", 1, {"good.txt"},
     {unz::kErrData, unz::kErrData}, 1},
    {"a cut or damaged xz stream leaves no file", "damaged-xz.zip", 1, {"good.txt"},
     {unz::kErrData, unz::kErrData}, 1},
    {"a sound Zip64 entry is extracted", "zip64-good.zip", 2, {"good.txt", "wide.txt"}, {}, 2},
    {"a Zip64 field left out makes the directory unreadable", "zip64-field-missing.zip", 0, {},
     {unz::kErrArchiveFormat}, 0},
    {"a Zip64 size past the end of the file is refused", "zip64-size-past-end.zip", 1,
     {"good.txt"}, {unz::kErrLocalHeader}, 1},
    {"a Zip64 offset past the end of the file is not read", "zip64-offset-past-end.zip", 0, {},
     {unz::kErrArchiveFormat}, 0},
    {"a local Zip64 field that disagrees with the directory is refused",
     "zip64-local-disagrees.zip", 1, {"good.txt"}, {unz::kErrLocalHeader}, 1},
    {"sizes from the central directory when the local header has none",
     "descriptor-sizes-zero.zip", 2, {"dd.txt", "zero.txt"}, {}, 2},
};

class HostileArchive : public testing::TestWithParam<HostileCase> {};

// The vector is taken by value, so the caller's expected list is not reordered. Sorting lets two
// code lists be compared as multisets.
std::vector<int32_t> sorted(std::vector<int32_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST_P(HostileArchive, ExtractionKeepsInsideAndReports) {
  const HostileCase& c = GetParam();
  // The checks below treat inner() as the folder the run extracts into, and outer() as its parent,
  // which must hold only that folder.
  ScratchFolder scratch;
  Options options;
  options.password = c.password;
  // With no requests allowed, only the row's password text is tried. A wrong one therefore ends in
  // kErrPassword rather than in a question.
  options.passwordRequests = 0;
  const Outcome out = runUnzip(fixture(c.fixture), options);

  EXPECT_EQ(out.result, c.extracted);
  // Rows give relative file paths in the order listTree returns them. A link such as "alias" in
  // symlink-in.zip counts as an entry of its own.
  EXPECT_EQ(listTree(scratch.inner()), c.tree);
  // Nothing beside the current folder: only "target" itself.
  for (const auto& entry : std::filesystem::directory_iterator(scratch.outer()))
    EXPECT_EQ(entry.path().filename(), "target");
  // This is a fixed path outside the scratch area, which must still be absent after the run.
  EXPECT_FALSE(std::filesystem::exists("/tmp/vmk-unzip-evil.txt"));
  EXPECT_EQ(sorted(out.messageCodes()), sorted(c.codes));
  // Every failure is also reported as a skipped file, with the same code.
  std::vector<int32_t> skipCodes;
  // This gathers the code carried by every skipped-file report.
  for (const auto& call : out.ofAction(vmklib::kActionSkipped)) skipCodes.push_back(call.code);
  std::vector<int32_t> failures = c.codes;
  // kErrArchiveFormat is the only code with no matching skip. For truncated-archive.zip the
  // expected skip list is therefore empty, while zip64-size-past-end.zip still expects one
  // kErrLocalHeader skip.
  failures.erase(std::remove(failures.begin(), failures.end(), unz::kErrArchiveFormat), failures.end());
  EXPECT_EQ(sorted(skipCodes), sorted(failures));
  EXPECT_FALSE(out.callerMismatch);
}

// Testing uses the same row and password. The test must return the row's count and leave nothing
// under outer(), which covers the current folder and anything beside it.
TEST_P(HostileArchive, TestingWritesNothingAndCountsGoodData) {
  const HostileCase& c = GetParam();
  ScratchFolder scratch;
  Options options;
  options.test = true;
  options.password = c.password;
  options.passwordRequests = 0;
  const Outcome out = runUnzip(fixture(c.fixture), options);
  EXPECT_EQ(out.result, c.tested);
  EXPECT_TRUE(listTree(scratch.outer()).empty());
}

INSTANTIATE_TEST_SUITE_P(Table, HostileArchive, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                           // The instance name is derived from the fixture:
                           // "zip64-size-past-end.zip" becomes "zip64_size_past_end", because
                           // gtest names allow no hyphen or dot.
                           std::string name = info.param.fixture;
                           name = name.substr(0, name.find('.'));
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
