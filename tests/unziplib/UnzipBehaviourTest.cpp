// The flags and questions of an extraction: reports, selection, overwrite
// rules, passwords, CRC answers, cancel, attributes, a failing disk, links
// already on disk, and the older record layout.

#include <bzlib.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <tuple>

#include "UnzipHarness.h"
#include "libabi/LibraryRecords.h"

namespace {

using namespace unztest;
namespace fs = std::filesystem;
namespace unz = vmklib::unz;

constexpr uint32_t kEntryTime = 0x5A8C6000;  // 2025-04-12 12:00:00 (TZ=UTC)
// These are the Unix seconds that kEntryTime stands for. Time checks compare against this value,
// or against it plus two seconds per DOS step.
constexpr std::time_t kEntryUnixTime = 1744459200;

// This appends "row N\n" lines until at least `size` bytes are built, so it can overshoot by part
// of a row. Callers therefore measure text.size() and never use `size` itself.
std::string bigText(size_t size = 300000) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) text += "row " + std::to_string(i) + "\n";
  return text;
}

// Past what is decoded in one piece: decoded and written on a worker.
constexpr size_t kStreamedSize = (16u << 20) + 100000;

// The archive goes beside the current folder, never into it, so it never shows in
// listTree(inner()). Every call overwrites the same in.zip.
fs::path writeArchive(const ScratchFolder& scratch, const std::vector<ZipItem>& items) {
  const fs::path path = scratch.outer() / "in.zip";
  writeFile(path, makeZip(items));
  return path;
}

// file_time_type's clock need not count from the Unix epoch. The wanted time is therefore reached
// by stepping back from that clock's now by (Unix now − when) seconds.
void setTime(const fs::path& path, std::time_t when) {
  fs::last_write_time(path, fs::file_time_type::clock::now() -
                                std::chrono::seconds(std::time(nullptr) - when));
}

// st is zeroed, so if the path does not exist this returns 0 rather than an earlier file's time.
std::time_t timeOf(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mtime;
}

TEST(UnzipLib, ReportsVersion160) { EXPECT_EQ(unzipVersion(), 160); }

// The expected order is the file count (2), then the byte count of all entries (big.size() + 3 for
// "abc"), the per-file reports, and lastly the batch end.
TEST(UnzipLib, ReportsCountsFilesBytesAndEnd) {
  ScratchFolder scratch;
  const std::string big = bigText();
  const fs::path archive = writeArchive(scratch, {{"big.txt", big}, {"small.txt", "abc"}});
  const Outcome out = runUnzip(archive, {});
  ASSERT_EQ(out.result, 2);
  ASSERT_GE(out.calls.size(), 4u);
  EXPECT_EQ(out.calls[0].action, vmklib::kActionFileCount);
  EXPECT_EQ(out.calls[0].value, 2);
  EXPECT_EQ(out.calls[1].action, vmklib::kActionByteCount);
  EXPECT_EQ(out.calls[1].value, static_cast<int32_t>(big.size() + 3));
  EXPECT_EQ(out.calls.back().action, vmklib::kActionBatchEnded);
  const auto started = out.ofAction(vmklib::kActionFileStarted);
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0].text, "big.txt");
  // A file-started report carries that entry's uncompressed size.
  EXPECT_EQ(started[0].value, static_cast<int32_t>(big.size()));
  // Bytes come at least every 64 KiB, and add up.
  int64_t sum = 0;
  for (const auto& c : out.ofAction(vmklib::kActionBytesDone)) sum += c.value;
  EXPECT_EQ(sum, static_cast<int64_t>(big.size() + 3));
  // For the default 300000-byte text the floor is 300000 / 65536 = 4 byte reports.
  EXPECT_GE(out.ofAction(vmklib::kActionBytesDone).size(), big.size() / (64 * 1024));
  // A relative name works here because the run extracts into the current folder, scratch.inner().
  EXPECT_EQ(readFile("big.txt"), big);
}

TEST(UnzipLib, SelectsBySpecificationsAndSaysWhatMatchedNothing) {
  ScratchFolder scratch;
  const fs::path archive =
      writeArchive(scratch, {{"a.txt", "a"}, {"b.bin", "b"}, {"sub/c.txt", "c"}, {"sub/d.bin", "d"}});
  Options options;
  // "*.txt" also matches sub/c.txt, so the wildcard crosses folders. "SUB\\D.BIN" finds sub/d.bin
  // despite other case and a backslash separator. "missing.*" matches nothing and alone produces
  // the message.
  options.specs = {"*.txt", "SUB\\D.BIN", "missing.*"};
  const Outcome out = runUnzip(archive, options);
  EXPECT_EQ(out.result, 3);
  EXPECT_EQ(listTree(scratch.inner()), (std::vector<std::string>{"a.txt", "sub/c.txt", "sub/d.bin"}));
  ASSERT_EQ(out.messageCodes(), std::vector<int32_t>{vmklib::kErrNothingFound});
  EXPECT_EQ(out.ofAction(vmklib::kActionMessage)[0].text, "Nothing found: missing.*");
}

TEST(UnzipLib, WithoutDirNamesOnlyNamesAreKept) {
  ScratchFolder scratch;
  // The third field turns deflate off. The item is a folder entry, and it still counts toward the
  // result of 2 even though only c.txt lands at the top.
  const fs::path archive = writeArchive(scratch, {{"sub/", "", false}, {"sub/deep/c.txt", "c"}});
  Options options;
  options.dirNames = false;
  const Outcome out = runUnzip(archive, options);
  EXPECT_EQ(out.result, 2);
  EXPECT_EQ(listTree(scratch.inner()), std::vector<std::string>{"c.txt"});
}

TEST(UnzipLib, OlderLayoutIsReadToo) {
  ScratchFolder scratch;
  const fs::path archive = writeArchive(scratch, {{"a.txt", "a"}, {"b.txt", "b"}});
  Options options;
  options.olderLayout = true;
  // The older record layout must still carry the selection, so only b.txt is written.
  options.specs = {"b.txt"};
  const Outcome out = runUnzip(archive, options);
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(listTree(scratch.inner()), std::vector<std::string>{"b.txt"});
}

// ---- overwrite, update, freshen -------------------------------------------

enum class Disk { Missing, Older, Newer };
// NoHandler leaves script.overwrite unset, so the library's own proposal decides.
enum class Answer { NoHandler, Yes, No };

struct OverwriteCase {
  const char* title;
  bool overwrite, update, freshen;
  Disk disk;
  Answer answer;
  bool asked;
  int32_t askedCode;      // bit 0: the file on disk is older
  // This is the value the question proposes. Only update_proposes_older expects 1, and with no
  // handler that proposal is what happens: the file is replaced.
  int32_t askedProposal;
  bool replaced;          // the archive's content is on disk afterwards
  // This is compared with the low byte of the skip report's value only.
  int32_t skipReason;     // 0: no action 11
};

// Rows can be traced like this: ask_keep_by_default finds an older file, asks with bit 0 set and
// proposal 0, and keeps the disk copy. freshen_skips_missing neither asks nor creates anything and
// reports kSkipNotPresent.
const OverwriteCase kOverwriteCases[] = {
    {"ask_keep_by_default", false, false, false, Disk::Older, Answer::NoHandler, true, 1, 0, false, unz::kSkipExistingKept},
    {"ask_answer_yes", false, false, false, Disk::Newer, Answer::Yes, true, 0, 0, true, 0},
    {"ask_answer_no", false, false, false, Disk::Older, Answer::No, true, 1, 0, false, unz::kSkipExistingKept},
    {"overwrite_silently", true, false, false, Disk::Newer, Answer::No, false, 0, 0, true, 0},
    {"new_file_no_question", false, false, false, Disk::Missing, Answer::No, false, 0, 0, true, 0},
    {"update_keeps_newer", true, true, false, Disk::Newer, Answer::Yes, false, 0, 0, false, unz::kSkipExistingKept},
    {"update_proposes_older", false, true, false, Disk::Older, Answer::NoHandler, true, 1, 1, true, 0},
    {"update_overwrite_older", true, true, false, Disk::Older, Answer::No, false, 0, 0, true, 0},
    {"update_creates_missing", false, true, false, Disk::Missing, Answer::No, false, 0, 0, true, 0},
    {"freshen_skips_missing", true, false, true, Disk::Missing, Answer::Yes, false, 0, 0, false, unz::kSkipNotPresent},
    {"freshen_keeps_newer", true, false, true, Disk::Newer, Answer::Yes, false, 0, 0, false, unz::kSkipExistingKept},
    {"freshen_replaces_older", true, false, true, Disk::Older, Answer::No, false, 0, 0, true, 0},
};

class Overwrite : public testing::TestWithParam<OverwriteCase> {};

TEST_P(Overwrite, FollowsTheFlagsAndTheAnswer) {
  const OverwriteCase& c = GetParam();
  ScratchFolder scratch;
  // The entry sits in a subfolder, so a freshen of a missing file can also be checked not to
  // create the folder.
  const fs::path archive = writeArchive(scratch, {{"sub/f.txt", "from archive"}});
  const fs::path onDisk = scratch.inner() / "sub" / "f.txt";
  if (c.disk != Disk::Missing) {
    writeFile(onDisk, "on disk");
    // The file on disk is placed a whole day before or after the entry's time, well clear of the
    // two-second DOS steps.
    setTime(onDisk, c.disk == Disk::Older ? kEntryUnixTime - 86400 : kEntryUnixTime + 86400);
  }
  Options options;
  options.overwrite = c.overwrite;
  options.update = c.update;
  options.freshen = c.freshen;
  Script script;
  if (c.answer != Answer::NoHandler)
    script.overwrite = [&](int32_t&, int32_t& value, std::string&) { value = c.answer == Answer::Yes; };
  const Outcome out = runUnzip(archive, options, script);

  const auto asked = out.ofAction(vmklib::kActionOverwrite);
  // ASSERT stops the case before asked[0] is read when no question was expected or seen.
  ASSERT_EQ(asked.size(), c.asked ? 1u : 0u);
  if (c.asked) {
    EXPECT_EQ(asked[0].code & 1, c.askedCode);
    EXPECT_EQ(asked[0].value, c.askedProposal);
    EXPECT_EQ(asked[0].text, "sub/f.txt");
  }
  // The result counts files written, so it is 1 exactly when the archive's content replaced or
  // created the file.
  EXPECT_EQ(out.result, c.replaced ? 1 : 0);
  if (c.replaced) {
    EXPECT_EQ(readFile(onDisk), "from archive");
  } else if (c.disk == Disk::Missing) {
    EXPECT_FALSE(fs::exists(scratch.inner() / "sub")) << "a freshen made a folder";
  } else {
    EXPECT_EQ(readFile(onDisk), "on disk");
  }
  const auto skips = out.ofAction(vmklib::kActionSkipped);
  if (c.skipReason == 0) {
    EXPECT_TRUE(skips.empty());
  } else {
    ASSERT_EQ(skips.size(), 1u);
    // The code must be 0: keeping a file on these flags is a skip without an error, unlike the
    // failures in the hostile table.
    EXPECT_EQ(skips[0].value & 0xFF, c.skipReason);
    EXPECT_EQ(skips[0].code, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Overwrite, testing::ValuesIn(kOverwriteCases),
                         [](const testing::TestParamInfo<OverwriteCase>& info) { return info.param.title; });

// A name that differs only in case is the same name, whether the file was
// there before or was written earlier in the same run.
struct CaseNameCase {
  const char* title;
  std::vector<ZipItem> items;
  std::vector<std::pair<std::string, std::string>> before;  // files on disk first
  int32_t result;
  std::vector<std::pair<std::string, std::string>> after;   // the whole tree afterwards
};

// A folder left behind by many others (its names let go of) and then
// written into again still matches ignoring case.
CaseNameCase caseAfterManyFolders() {
  // The result is 102 because all 100 fxxx entries and both spellings of the file count. Only the
  // first spelling, Dir/a.txt, stays on disk, holding the later data "two".
  CaseNameCase c{"folder_revisited_after_many_others", {}, {}, 102, {{"Dir/a.txt", "two"}}};
  for (int i = 0; i < 100; ++i) {
    char name[16];
    // Zero-padding keeps these names in the same order as listTree, which the `after` list must
    // follow.
    std::snprintf(name, sizeof name, "f%03d/x.txt", i);
    if (i == 70) c.items.push_back({"Dir/a.txt", "one"});
    c.items.push_back({name, "x"});
    c.after.emplace_back(name, "x");
  }
  c.items.push_back({"dir/A.TXT", "two"});
  return c;
}

// Traced rows: in folder_made_this_run_is_in_the_way_of_a_file, "BOX" collides with the folder Box
// and is refused, giving 2. In file_on_disk_is_in_the_way_of_a_new_folder, the file n/f blocks
// n/f/g.txt but n/h.txt is still written.
const CaseNameCase kCaseNameCases[] = {
    {"existing_file_is_replaced_not_doubled", {{"DATA/Read.ME", "new"}}, {{"data/read.me", "old"}},
     1, {{"data/read.me", "new"}}},
    {"file_written_this_run_is_replaced_not_doubled",
     {{"Dir/x.txt", "x"}, {"Dir/a.txt", "one"}, {"dir/A.TXT", "two"}, {"Dir/A.TXT", "three"}}, {}, 4,
     {{"Dir/a.txt", "three"}, {"Dir/x.txt", "x"}}},
    {"folder_made_this_run_is_in_the_way_of_a_file",
     {{"first.txt", "1"}, {"Box/x.txt", "x"}, {"BOX", "file"}}, {}, 2,
     {{"Box/x.txt", "x"}, {"first.txt", "1"}}},
    // The file is still being written when the folder is wanted.
    {"file_written_this_run_is_in_the_way_of_a_folder",
     {{"a/b", "file"}, {"a/b/c.txt", "x"}, {"a/z.txt", "z"}}, {}, 2, {{"a/b", "file"}, {"a/z.txt", "z"}}},
    {"file_written_this_run_in_other_case_is_in_the_way_of_a_folder",
     {{"a/b", "file"}, {"A/B/c.txt", "x"}}, {}, 1, {{"a/b", "file"}}},
    {"file_on_disk_is_in_the_way_of_a_new_folder", {{"n/f/g.txt", "x"}, {"n/h.txt", "h"}},
     {{"n/f", "file"}}, 1, {{"n/f", "file"}, {"n/h.txt", "h"}}},
    caseAfterManyFolders(),
};

// This gives gtest the title to print for a parameter whose vectors it could not print readably.
void PrintTo(const CaseNameCase& c, std::ostream* os) { *os << c.title; }

class CaseNames : public testing::TestWithParam<CaseNameCase> {};

TEST_P(CaseNames, MatchIgnoringCase) {
  const CaseNameCase& c = GetParam();
  ScratchFolder scratch;
  const fs::path archive = writeArchive(scratch, c.items);
  for (const auto& [name, data] : c.before) writeFile(scratch.inner() / name, data);
  Options options;
  // Overwrite is on so replacing a same-named file needs no question, and only the case rules
  // decide the outcome.
  options.overwrite = true;
  EXPECT_EQ(runUnzip(archive, options).result, c.result);
  std::vector<std::string> names;
  for (const auto& [name, data] : c.after) {
    names.push_back(name);
    EXPECT_EQ(readFile(scratch.inner() / name), data) << name;
  }
  // This checks the whole tree: no extra file in another case may exist beside the expected ones.
  EXPECT_EQ(listTree(scratch.inner()), names);
}

INSTANTIATE_TEST_SUITE_P(Table, CaseNames, testing::ValuesIn(kCaseNameCases),
                         [](const testing::TestParamInfo<CaseNameCase>& info) { return info.param.title; });

// ---- passwords -------------------------------------------------------------

TEST(UnzipLib, PasswordTextOpensEncryptedEntriesWithoutAsking) {
  ScratchFolder scratch;
  Options options;
  options.password = "secret";
  const Outcome out = runUnzip(fixture("encrypted.zip"), options);
  EXPECT_EQ(out.result, 2);
  // With password text given, both encrypted entries open without the password question.
  EXPECT_TRUE(out.ofAction(vmklib::kActionPassword).empty());
  EXPECT_EQ(listTree(scratch.inner()), (std::vector<std::string>{"secret-dd.txt", "secret.txt"}));
}

TEST(UnzipLib, AskedPasswordIsUsedAndRemembered) {
  ScratchFolder scratch;
  Options options;
  options.passwordRequests = 3;
  Script script;
  script.password = [](int32_t& code, int32_t&, std::string& text) {
    code = 1;
    text = "secret";
  };
  // Three requests are allowed. The handler sets code 1 to supply text.
  const Outcome out = runUnzip(fixture("encrypted.zip"), options, script);
  EXPECT_EQ(out.result, 2);
  const auto asked = out.ofAction(vmklib::kActionPassword);
  // Only one question is expected: the password given for secret.txt is reused for the second
  // entry.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "secret.txt");
  // The value counts the requests left, here the full 3 on the first ask.
  EXPECT_EQ(asked[0].value, 3);
  EXPECT_EQ(asked[0].code & 1, 0);
}

TEST(UnzipLib, WrongPasswordsAreAskedAgainUpToTheRequestCount) {
  ScratchFolder scratch;
  Options options;
  options.passwordRequests = 3;
  Script script;
  script.password = [](int32_t& code, int32_t&, std::string& text) {
    code = 1;
    text = "wrong";
  };
  const Outcome out = runUnzip(fixture("encrypted.zip"), options, script);
  EXPECT_EQ(out.result, 0);
  const auto asked = out.ofAction(vmklib::kActionPassword);
  // Each entry gets its own three requests, with values counting down 3, 2, 1, before it fails
  // with kErrPassword.
  ASSERT_EQ(asked.size(), 6u);  // three for each entry
  EXPECT_EQ(asked[0].value, 3);
  EXPECT_EQ(asked[1].value, 2);
  EXPECT_EQ(asked[2].value, 1);
  EXPECT_EQ(out.messageCodes(), (std::vector<int32_t>{unz::kErrPassword, unz::kErrPassword}));
  EXPECT_TRUE(listTree(scratch.inner()).empty());
}

TEST(UnzipLib, NoPasswordGivenStopsAsking) {
  ScratchFolder scratch;
  Options options;
  options.passwordRequests = 5;
  Script script;
  // Code 0 with no text means no password was given. Each entry is then asked once only, although
  // five requests were allowed.
  script.password = [](int32_t& code, int32_t& value, std::string&) {
    code = 0;
    value = 0;
  };
  const Outcome out = runUnzip(fixture("encrypted.zip"), options, script);
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.ofAction(vmklib::kActionPassword).size(), 2u);  // once per entry
}

// ---- CRC answers -----------------------------------------------------------

TEST(UnzipLib, CrcMismatchIsKeptOnlyWhenTheAnswerSaysSo) {
  // Both answers run on a fresh scratch folder. Answer 1 keeps crc.txt for a result of 2, and
  // answer 0 discards it for a result of 1.
  for (int answer : {1, 0}) {
    ScratchFolder scratch;
    Script script;
    script.crcError = [answer](int32_t& code, int32_t&, std::string&) { code = answer; };
    const Outcome out = runUnzip(fixture("wrong-crc.zip"), {}, script);
    const auto asked = out.ofAction(vmklib::kActionCrcError);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "crc.txt");
    // The question's code and value differ exactly in bit 0.
    EXPECT_EQ(static_cast<uint32_t>(asked[0].code) ^ 1u, static_cast<uint32_t>(asked[0].value));
    EXPECT_EQ(out.result, answer ? 2 : 1);
    EXPECT_EQ(fs::exists("crc.txt"), answer == 1);
  }
}

// ---- cancel ----------------------------------------------------------------

// Entries of some size are decoded ahead on other threads; a wrong CRC
// there is asked about exactly as for one decoded in turn.
TEST(UnzipLib, CrcMismatchOfAnEntryDecodedAheadIsAskedTheSame) {
  for (bool deflate : {true, false}) {
    for (int answer : {1, 0}) {
      SCOPED_TRACE(std::string(deflate ? "deflated" : "stored") + ", answer " + std::to_string(answer));
      ScratchFolder scratch;
      std::string zip = makeZip({{"a.txt", "a"}, {"crc.txt", bigText(), deflate}, {"z.txt", "z"}});
      // Flip one bit of the CRC in the local and in the central header.
      const size_t local = zip.find(std::string("PK\x03\x04", 4), 1);
      const size_t central = zip.find(std::string("PK\x01\x02", 4));
      const size_t second = zip.find(std::string("PK\x01\x02", 4), central + 4);
      ASSERT_NE(local, std::string::npos);
      ASSERT_NE(second, std::string::npos);
      zip[local + 14] ^= 1;
      zip[second + 16] ^= 1;
      writeFile(scratch.outer() / "in.zip", zip);
      Script script;
      script.crcError = [answer](int32_t& code, int32_t&, std::string&) { code = answer; };
      const Outcome out = runUnzip(scratch.outer() / "in.zip", {}, script);
      const auto asked = out.ofAction(vmklib::kActionCrcError);
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].text, "crc.txt");
      EXPECT_EQ(static_cast<uint32_t>(asked[0].code) ^ 1u, static_cast<uint32_t>(asked[0].value));
      // There are three entries, so the result is 3 with crc.txt kept and 2 without it. z.txt,
      // after it, is written either way.
      EXPECT_EQ(out.result, answer ? 3 : 2);
      EXPECT_EQ(fs::exists("crc.txt"), answer == 1);
      EXPECT_EQ(readFile("z.txt"), "z");
    }
  }
}

// Testing checks a deflated entry too big for one piece ahead, through the
// stream; the caller hears the same reports as when it is extracted in
// turn, also when its CRC is wrong.
TEST(UnzipLib, TestingABigEntryAheadReportsAsExtractingIt) {
  // This is 5 MiB of seeded random bytes, which barely compress. Even deflated, noise.bin stays
  // too big for one piece.
  std::mt19937 random(99);
  std::string noise(5u << 20, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  for (bool wrongCrc : {false, true}) {
    SCOPED_TRACE(wrongCrc ? "wrong CRC" : "sound");
    ScratchFolder scratch;
    std::string zip = makeZip({{"a.txt", bigText()}, {"noise.bin", noise}, {"z.txt", "z"}});
    if (wrongCrc) {
      // Searching from offset 1 finds the second local header, noise.bin's. second is its central
      // header.
      const size_t local = zip.find(std::string("PK\x03\x04", 4), 1);
      const size_t central = zip.find(std::string("PK\x01\x02", 4));
      const size_t second = zip.find(std::string("PK\x01\x02", 4), central + 4);
      ASSERT_NE(second, std::string::npos);
      zip[local + 14] ^= 1;
      zip[second + 16] ^= 1;
    }
    writeFile(scratch.outer() / "in.zip", zip);
    Options testing;
    testing.test = true;
    // The test run comes first. Testing writes nothing, so the extraction after it starts from an
    // empty folder.
    const Outcome tested = runUnzip(scratch.outer() / "in.zip", testing);
    const Outcome extracted = runUnzip(scratch.outer() / "in.zip", {});
    EXPECT_EQ(tested.result, wrongCrc ? 2 : 3);
    // Only file-started and bytes-done reports are compared, as action and value pairs, so test
    // and extraction must report the same progress in the same order.
    auto progress = [](const Outcome& o) {
      std::vector<std::pair<int32_t, int32_t>> out;
      for (const Call& c : o.calls)
        if (c.action == vmklib::kActionFileStarted || c.action == vmklib::kActionBytesDone)
          out.emplace_back(c.action, c.value);
      return out;
    };
    EXPECT_EQ(progress(tested), progress(extracted));
    EXPECT_EQ(tested.messageCodes(), wrongCrc ? std::vector<int32_t>{unz::kErrCrc} : std::vector<int32_t>{});
  }
}

// The archive extracted again into an emptied current folder, answering
// stop at call `stopAt`.
Outcome runStoppedAt(const ScratchFolder& scratch, const fs::path& archive, size_t stopAt) {
  // The current folder is deleted and remade, so the working directory is set again to a folder
  // that exists.
  fs::remove_all(scratch.inner());
  fs::create_directory(scratch.inner());
  fs::current_path(scratch.inner());
  Script script;
  script.stopAtCall = stopAt;
  return runUnzip(archive, {}, script);
}

TEST(UnzipLib, StopAnsweredMidFileLeavesNothingAndCallsNoMore) {
  // 300000 bytes fits one decoded piece. kStreamedSize goes past it and takes the worker path.
  for (const size_t size : {size_t{300000}, kStreamedSize}) {
    SCOPED_TRACE(size);
    ScratchFolder scratch;
    const fs::path archive = writeArchive(
        scratch, {{"first.txt", "1"}, {"big/big.txt", bigText(size)}, {"last.txt", "3"}, {"new/last.txt", "4"}});
    // Find the first bytes report of big.txt in an undisturbed run.
    const Outcome full = runUnzip(archive, {});
    size_t stopAt = 0;
    bool inBig = false;
    for (size_t i = 0; i < full.calls.size() && !stopAt; ++i) {
      // inBig is reset at every file start, so only bytes reports between big.txt's start and the
      // next start qualify.
      if (full.calls[i].action == vmklib::kActionFileStarted) inBig = full.calls[i].text == "big/big.txt";
      if (inBig && full.calls[i].action == vmklib::kActionBytesDone) stopAt = i;
    }
    // A stopAt of 0 means no such report was found. Index 0 is the file count anyway.
    ASSERT_NE(stopAt, 0u);

    const Outcome out = runStoppedAt(scratch, archive, stopAt);
    EXPECT_EQ(out.result, 1);
    // The call answered with stop must be the last one, so no report follows it.
    EXPECT_EQ(out.calls.size(), stopAt + 1);
    // first.txt survives. Neither a partial big.txt nor the later last.txt or new/ is left.
    EXPECT_EQ(listTree(scratch.inner()), std::vector<std::string>{"first.txt"});
  }
}

// ---- many small files --------------------------------------------------------

// Small files are written ahead on other threads, straight to their names,
// also in folders the run makes for them or for folder entries; the same
// archive extracted again over them, with every name taken, goes the
// ordinary way (a temporary name, then a rename). Both give the same files,
// times and modes and the same calls in the same order.
TEST(UnzipLib, SmallFilesWrittenAheadMatchFilesWrittenInTurn) {
  // The umask is fixed at 022, so the default mode is a known 0644. It is restored after both
  // runs.
  const mode_t oldMask = ::umask(022);
  std::vector<ZipItem> items;
  const std::string piece(70000, 'p');  // two pieces of progress
  // Traced: i=2 gives d2/f2.txt with mode 0666. i=4 gives d1/f4.txt at +4 steps, which is +8 s.
  // i=27 gives n27/deep/f27.txt at +54 s with mode 0640. i=100, d1/f100.txt, has a wrong CRC.
  for (int i = 0; i < 240; ++i) {
    ZipItem item;
    item.name = i % 8 == 3 ? "n" + std::to_string(i) + "/deep/f" + std::to_string(i) + ".txt"
                           : "d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".txt";
    item.data = i % 40 == 7 ? piece + std::to_string(i) : std::string(i % 17, 'a' + i % 26);
    item.deflate = i % 2 == 0;
    item.dosDateTime = kEntryTime + static_cast<uint32_t>(i % 30);  // two seconds a step
    if (i % 5 == 1) item.externalAttributes = 0x21;  // read-only
    if (i % 5 == 2) {
      item.madeBy = 0x0314;
      item.externalAttributes = (0100000u | (i % 2 ? 0640u : 0666u)) << 16;  // 0666: past the umask
    }
    item.wrongCrc = i == 100;
    // Some new folders come as entries of their own first.
    if (i % 16 == 3) items.push_back({"n" + std::to_string(i) + "/", "", false});
    items.push_back(item);
  }
  // The result of 255 counts 240 files minus the discarded f100, plus 15 folder entries and this
  // rewrite.
  items.push_back({"d2/f5.txt", "again"});  // a name written earlier in the run
  ScratchFolder scratch;
  const fs::path archive = writeArchive(scratch, items);
  Options options;
  options.overwrite = true;
  Script script;
  // Answering 0 discards the file with the wrong CRC.
  script.crcError = [](int32_t& code, int32_t&, std::string&) { code = 0; };

  const Outcome ahead = runUnzip(archive, options, script);
  struct Seen {
    std::string data;
    std::time_t time;
    mode_t mode;
    bool operator==(const Seen&) const = default;
  };
  // lstat reports the name itself and does not follow it. The full st_mode, type bits included,
  // must match between the two runs.
  auto seen = [&] {
    std::map<std::string, Seen> tree;
    for (const std::string& name : listTree(scratch.inner())) {
      struct stat st {};
      ::lstat((scratch.inner() / name).c_str(), &st);
      tree[name] = {readFile(scratch.inner() / name), st.st_mtime, st.st_mode};
    }
    return tree;
  };
  const auto writtenAhead = seen();
  // The second run finds every name taken, so each file goes through a temporary name and a
  // rename.
  const Outcome inTurn = runUnzip(archive, options, script);
  const auto writtenInTurn = seen();
  ::umask(oldMask);

  EXPECT_EQ(ahead.result, 255);
  EXPECT_EQ(ahead.messageCodes(), std::vector<int32_t>{unz::kErrCrc});
  EXPECT_FALSE(fs::exists(scratch.inner() / "d1" / "f100.txt"));
  EXPECT_EQ(writtenAhead.size(), 239u);
  EXPECT_EQ(writtenAhead.at("d2/f5.txt").data, "again");
  EXPECT_EQ(writtenAhead.at("d1/f4.txt").time, kEntryUnixTime + 8);
  EXPECT_EQ(writtenAhead.at("d1/f7.txt").data, piece + "7");
  EXPECT_EQ(writtenAhead.at("d2/f2.txt").mode & 07777, 0666u);
  EXPECT_EQ(writtenAhead.at("d1/f7.txt").mode & 07777, 0640u);
  EXPECT_EQ(writtenAhead.at("d0/f6.txt").mode & 07777, 0444u);
  EXPECT_EQ(writtenAhead.at("d0/f0.txt").mode & 07777, 0644u);
  EXPECT_EQ(writtenAhead.at("n11/deep/f11.txt").mode & 07777, 0444u);
  EXPECT_EQ(writtenAhead.at("n27/deep/f27.txt").mode & 07777, 0640u);
  EXPECT_EQ(writtenAhead.at("n27/deep/f27.txt").time, kEntryUnixTime + 54);
  EXPECT_TRUE(writtenAhead == writtenInTurn);
  auto calls = [](const Outcome& o) {
    std::vector<std::tuple<int32_t, int32_t, int32_t, std::string>> out;
    for (const Call& c : o.calls) out.emplace_back(c.action, c.code, c.value, c.text);
    return out;
  };
  EXPECT_EQ(calls(ahead), calls(inTurn));
  std::vector<std::string> started;
  for (const Call& c : ahead.ofAction(vmklib::kActionFileStarted)) started.push_back(c.text);
  std::vector<std::string> names;
  for (const ZipItem& item : items) names.push_back(item.name);
  // Every entry, folder entries and the discarded file included, gets exactly one file-started
  // report, in archive order.
  EXPECT_EQ(started, names);
}

// Files too big for one piece are decoded and written on workers while the
// run goes on, under temporary names, and reported in turn. Extracted again
// over themselves (the ordinary way: in turn, on the calling thread) they
// give the same files and the same calls; a wrong CRC asks as in turn, and
// a file discarded or damaged leaves nothing.
TEST(UnzipLib, BigFilesWrittenOnWorkersMatchFilesWrittenInTurn) {
  const std::string text = bigText(kStreamedSize);
  const std::string other = text.substr(1000) + "tail";
  // big/cut.log carries only the first 20000 bytes of its deflate stream and ends in kErrData.
  // big/stored.bin is stored, read-only, and 4 DOS steps late.
  std::vector<ZipItem> items = {
      {"a/first.txt", "1"},
      {"big/one.log", text},
      {"a/second.txt", "2"},
      {"media/two.bin", other, false},
      {"big/kept.log", other, true, kEntryTime, 0x20, 20, true},     // wrong CRC, kept
      {"big/dropped.log", text, true, kEntryTime, 0x20, 20, true},   // wrong CRC, discarded
      {"big/cut.log", text, true, kEntryTime, 0x20, 20, false, 8, rawDeflate(text).substr(0, 20000)},
      {"big/stored.bin", text + "x", false, kEntryTime + 4, 0x21},
  };
  for (int i = 0; i < 40; ++i) items.push_back({"z" + std::to_string(i) + "/f.txt", std::to_string(i)});
  ScratchFolder scratch;
  const fs::path archive = writeArchive(scratch, items);
  Options options;
  options.overwrite = true;
  Script script;
  // Only big/kept.log is kept. big/dropped.log, with the same fault, is discarded.
  script.crcError = [](int32_t& code, int32_t&, std::string& text) { code = text == "big/kept.log" ? 1 : 0; };

  const Outcome ahead = runUnzip(archive, options, script);
  const std::vector<std::string> treeAhead = listTree(scratch.inner());
  std::map<std::string, std::pair<std::time_t, mode_t>> statsAhead;
  for (const std::string& name : treeAhead) {
    struct stat st {};
    ::lstat((scratch.inner() / name).c_str(), &st);
    statsAhead[name] = {st.st_mtime, st.st_mode};
  }
  // There are 48 entries: the two failed ones leave 46 files.
  EXPECT_EQ(ahead.result, 46);
  EXPECT_EQ(ahead.messageCodes(), (std::vector<int32_t>{unz::kErrCrc, unz::kErrData}));
  EXPECT_EQ(readFile(scratch.inner() / "big/one.log"), text);
  EXPECT_EQ(readFile(scratch.inner() / "media/two.bin"), other);
  EXPECT_EQ(readFile(scratch.inner() / "big/kept.log"), other);
  EXPECT_EQ(readFile(scratch.inner() / "big/stored.bin"), text + "x");
  EXPECT_EQ(statsAhead["big/stored.bin"].first, kEntryUnixTime + 8);
  EXPECT_EQ(statsAhead["big/stored.bin"].second & 0222, 0u);
  EXPECT_FALSE(fs::exists(scratch.inner() / "big/dropped.log"));
  EXPECT_FALSE(fs::exists(scratch.inner() / "big/cut.log"));
  EXPECT_EQ(treeAhead.size(), 46u) << "no temporary file is left";

  // The names that failed are taken too, so that every entry goes in turn.
  writeFile(scratch.inner() / "big/dropped.log", "old");
  writeFile(scratch.inner() / "big/cut.log", "old");
  const Outcome inTurn = runUnzip(archive, options, script);
  EXPECT_EQ(readFile(scratch.inner() / "big/dropped.log"), "old");
  EXPECT_EQ(readFile(scratch.inner() / "big/cut.log"), "old");
  EXPECT_EQ(readFile(scratch.inner() / "big/one.log"), text);
  // Time and mode, including the read-only state of big/stored.bin, must match what the first run
  // produced.
  for (const auto& [name, st] : statsAhead) {
    struct stat now {};
    ::lstat((scratch.inner() / name).c_str(), &now);
    EXPECT_EQ(std::make_pair(now.st_mtime, now.st_mode), st) << name;
  }
  auto calls = [](const Outcome& o) {
    std::vector<std::tuple<int32_t, int32_t, int32_t, std::string>> out;
    for (const Call& c : o.calls) out.emplace_back(c.action, c.code, c.value, c.text);
    return out;
  };
  EXPECT_EQ(calls(ahead), calls(inTurn));
}

// A cancel at one file leaves the files before it and none of those
// written ahead of it.
TEST(UnzipLib, StopAmongSmallFilesLeavesOnlyTheFilesBeforeIt) {
  ScratchFolder scratch;
  std::vector<ZipItem> items;
  // Indexes 1000 onward keep every name four digits wide, so listTree order matches archive order.
  for (int i = 0; i < 200; ++i) items.push_back({"d/f" + std::to_string(1000 + i) + ".txt", "x" + std::to_string(i)});
  const fs::path archive = writeArchive(scratch, items);
  const Outcome full = runUnzip(archive, {});
  size_t stopAt = 0;
  for (size_t i = 0; i < full.calls.size() && !stopAt; ++i) {
    // The stop comes at the file-started report of the 121st file. f1000 through f1119, 120 files,
    // are expected to remain.
    if (full.calls[i].action == vmklib::kActionFileStarted && full.calls[i].text == "d/f1120.txt") stopAt = i;
  }
  ASSERT_NE(stopAt, 0u);

  const Outcome out = runStoppedAt(scratch, archive, stopAt);
  EXPECT_EQ(out.calls.size(), stopAt + 1);
  std::vector<std::string> before;
  for (int i = 0; i < 120; ++i) before.push_back("d/f" + std::to_string(1000 + i) + ".txt");
  EXPECT_EQ(listTree(scratch.inner()), before);
}

// ---- attributes ------------------------------------------------------------

TEST(UnzipLib, RestoresTimeAndReadOnlyState) {
  ScratchFolder scratch;
  const fs::path archive =
      writeArchive(scratch, {{"ro.txt", "r", true, kEntryTime, 0x21}, {"rw.txt", "w", true, kEntryTime, 0x20}});
  EXPECT_EQ(runUnzip(archive, {}).result, 2);
  struct stat ro {}, rw {};
  ASSERT_EQ(::stat("ro.txt", &ro), 0);
  ASSERT_EQ(::stat("rw.txt", &rw), 0);
  EXPECT_EQ(ro.st_mode & 0222, 0u);
  EXPECT_NE(rw.st_mode & 0200, 0u);
  EXPECT_EQ(timeOf("ro.txt"), kEntryUnixTime);
  EXPECT_EQ(timeOf("rw.txt"), kEntryUnixTime);
}

// ---- the disk refuses ------------------------------------------------------

// A file that replaces another is written under a temporary name; a new
// one straight to its name: neither is left in part.
TEST(UnzipLib, FailedWriteLeavesTheOldFileAndNoPartialOne) {
  for (bool oldFile : {true, false}) {
    SCOPED_TRACE(oldFile ? "replacing" : "new");
    ScratchFolder scratch;
    const fs::path archive = writeArchive(scratch, {{"a.txt", "a"}, {"big.txt", bigText()}, {"z.txt", "z"}});
    // The archive was written before the limit, so only the run's own writes are affected.
    if (oldFile) writeFile(scratch.inner() / "big.txt", "old");
    // A file size limit makes every write beyond 100 KB fail, as a full disk.
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit limited = old;
    limited.rlim_cur = 100 * 1024;
    // SIGXFSZ is ignored so an oversized write returns an error instead of ending the test
    // process.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &limited);
    Options options;
    options.overwrite = true;
    const Outcome out = runUnzip(archive, options);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    // a.txt and z.txt stay under 100 KiB and are written. Only big.txt, at about 300000 bytes,
    // fails.
    EXPECT_EQ(out.result, 2);
    EXPECT_EQ(out.messageCodes(), std::vector<int32_t>{unz::kErrWrite});
    const auto skipped = out.ofAction(vmklib::kActionSkipped);
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].text, "big.txt");
    if (oldFile) {
      EXPECT_EQ(listTree(scratch.inner()), (std::vector<std::string>{"a.txt", "big.txt", "z.txt"}));
      EXPECT_EQ(readFile(scratch.inner() / "big.txt"), "old");
    } else {
      EXPECT_EQ(listTree(scratch.inner()), (std::vector<std::string>{"a.txt", "z.txt"}));
    }
  }
}

// ---- links already on disk -------------------------------------------------

TEST(UnzipLib, ExistingLinksLeadingOutAreNeitherFollowedNorReplaced) {
  ScratchFolder scratch;
  const fs::path elsewhere = scratch.outer() / "elsewhere";
  fs::create_directory(elsewhere);
  writeFile(elsewhere / "victim.txt", "precious");
  // Both links point outside the current folder: one to a folder, one to a file.
  fs::create_directory_symlink(elsewhere, scratch.inner() / "out");
  fs::create_symlink(elsewhere / "victim.txt", scratch.inner() / "victim.txt");
  const fs::path archive = writeArchive(scratch, {{"out/evil.txt", "x"}, {"victim.txt", "x"}, {"ok.txt", "ok"}});
  Options options;
  options.overwrite = true;
  const Outcome out = runUnzip(archive, options);
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(out.messageCodes(), (std::vector<int32_t>{unz::kErrLinkOut, unz::kErrLinkOut}));
  EXPECT_EQ(listTree(elsewhere), std::vector<std::string>{"victim.txt"});
  EXPECT_EQ(readFile(elsewhere / "victim.txt"), "precious");
  // The link itself stays in place and is not replaced by a plain file.
  EXPECT_TRUE(fs::is_symlink(scratch.inner() / "victim.txt"));
}

TEST(UnzipLib, LinksInsideAreFollowed) {
  ScratchFolder scratch;
  fs::create_directory(scratch.inner() / "real");
  // The link target is relative and stays inside the current folder, so writing through alias/
  // lands in real/.
  fs::create_directory_symlink("real", scratch.inner() / "alias");
  const fs::path archive = writeArchive(scratch, {{"alias/f.txt", "f"}});
  EXPECT_EQ(runUnzip(archive, {}).result, 1);
  EXPECT_EQ(readFile(scratch.inner() / "real" / "f.txt"), "f");
}

}  // namespace

namespace {

// What make-fixtures.py puts in every entry of methods.zip.
std::string methodsText() {
  // This builds 6000 numbered lines, each with i % 7 copies of ten letters. It then appends 70000
  // zero bytes and the text's first 70000 bytes again.
  std::string text;
  for (int i = 0; i < 6000; ++i) {
    text += std::to_string(i) + " ";
    for (int k = 0; k < i % 7; ++k) text += "abcdefghij";
    text += "\n";
  }
  const std::string head = text.substr(0, 70000);
  text += std::string(70000, '\0') + head;
  return text;
}

TEST(UnzipLib, EveryMethodBesideDeflateExtractsByteForByte) {
  ScratchFolder scratch;
  const Outcome out = runUnzip(fixture("methods.zip"), {});
  // All five entries must extract. Their sorted names double as the expected tree.
  EXPECT_EQ(out.result, 5) << out.messages();
  const std::vector<std::string> names = {"bzip2.txt", "deflate64.txt", "lzma.txt", "xz.txt", "zstd.txt"};
  ASSERT_EQ(listTree(scratch.inner()), names);
  const std::string expected = methodsText();
  // EXPECT_TRUE on == keeps a failure from printing both multi-megabyte strings.
  for (const std::string& name : names) EXPECT_TRUE(readFile(scratch.inner() / name) == expected) << name;
}

// A bzip2 entry of many blocks has its blocks decoded on the workers:
// sound, it comes out byte for byte; cut or damaged in a later block, it
// leaves no file and is reported as damaged, when testing too.
TEST(UnzipLib, Bzip2EntryOfManyBlocksIsWholeOrNothing) {
  std::mt19937 random(15);
  std::string text;
  while (text.size() < (1u << 20)) text += std::to_string(random() % 1000000) + (random() % 9 ? " " : "\n");
  // Level 1: blocks of 100,000 bytes, so about ten of them.
  std::string packed(text.size() + text.size() / 50 + 700, '\0');
  unsigned size = static_cast<unsigned>(packed.size());
  // The trailing arguments are block size 1, no verbosity and work factor 0.
  ASSERT_EQ(BZ2_bzBuffToBuffCompress(packed.data(), &size, text.data(), static_cast<unsigned>(text.size()), 1, 0, 0),
            BZ_OK);
  packed.resize(size);
  struct Variant {
    const char* title;
    std::string packed;
  };
  std::string damaged = packed;
  // XORing one byte with 0x5A at the middle damages a block in the stream's second half.
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x5A);
  const Variant variants[] = {{"sound", packed}, {"cut", packed.substr(0, packed.size() * 2 / 3)},
                              {"damaged", damaged}};
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.title);
    // Only the untouched stream equals packed, so "cut" and "damaged" both count as not sound.
    const bool sound = v.packed == packed;
    ScratchFolder scratch;
    ZipItem big{"big.txt", text};
    // Method 12 is bzip2 in the zip format. The prepared stream replaces what makeZip would
    // compress.
    big.method = 12;
    big.packed = v.packed;
    writeFile(scratch.outer() / "in.zip", makeZip({{"a.txt", "a"}, big, {"z.txt", "z"}}));
    const Outcome out = runUnzip(scratch.outer() / "in.zip", {});
    // The result is 3 when sound and 2 otherwise: the damaged entry is dropped while a.txt and
    // z.txt still extract.
    EXPECT_EQ(out.result, sound ? 3 : 2) << out.messages();
    EXPECT_EQ(out.messageCodes(), sound ? std::vector<int32_t>{} : std::vector<int32_t>{unz::kErrData});
    if (sound) {
      EXPECT_TRUE(readFile(scratch.inner() / "big.txt") == text);
    } else {
      // No partial or temporary file either.
      EXPECT_EQ(listTree(scratch.inner()), (std::vector<std::string>{"a.txt", "z.txt"}));
    }
    Options testing;
    testing.test = true;
    // The test run must give the same count as extraction for each variant.
    EXPECT_EQ(runUnzip(scratch.outer() / "in.zip", testing).result, sound ? 3 : 2);
  }
}

TEST(UnzipLib, MethodNotSupportedIsNamed) {
  ScratchFolder scratch;
  const Outcome out = runUnzip(fixture("unsupported-method.zip"), {});
  // The message must name both the method number and the method.
  EXPECT_NE(out.messages().find("compression method 98 (PPMd) is not supported"), std::string::npos)
      << out.messages();
}

}  // namespace
