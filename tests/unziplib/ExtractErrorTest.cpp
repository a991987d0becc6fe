// Entries VMKUNZIP.DLL cannot extract: something of another kind in the way
// on disk, or a local header that does not hold. Each is named in one
// message and skipped; what was on disk stays as it was and the other
// entries are extracted.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "UnzipHarness.h"
#include "libabi/LibraryRecords.h"

namespace {

using namespace unztest;
namespace fs = std::filesystem;
namespace unz = vmklib::unz;

struct ExtractErrorCase {
  const char* what;
  std::vector<ZipItem> items;
  // Damages the archive bytes and puts things in the way in the folder.
  std::function<void(std::string& archive, const fs::path& folder)> arrange;
  int32_t code;
  std::string message;
  // Regular files afterwards, each with its content.
  std::map<std::string, std::string> files;
  // Checks what is not a regular file (a folder, a pipe) is still there.
  std::function<void(const fs::path& folder)> alsoKept;
};

void PrintTo(const ExtractErrorCase& c, std::ostream* os) { *os << c.what; }

class ExtractError : public testing::TestWithParam<ExtractErrorCase> {};

TEST_P(ExtractError, IsNamedSkippedAndTouchesNothing) {
  const ExtractErrorCase& c = GetParam();
  ScratchFolder scratch;
  std::string bytes = makeZip(c.items);
  c.arrange(bytes, scratch.inner());
  const fs::path archive = scratch.outer() / "in.zip";
  writeFile(archive, bytes);

  const Outcome out = runUnzip(archive, Options{});

  EXPECT_EQ(out.result, static_cast<int32_t>(c.items.size()) - 1);
  EXPECT_EQ(out.messageCodes(), std::vector<int32_t>{c.code}) << out.messages();
  const auto messages = out.ofAction(vmklib::kActionMessage);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front().text, c.message);
  std::vector<std::string> names;
  for (const auto& [name, content] : c.files) {
    names.push_back(name);
    EXPECT_EQ(readFile(scratch.inner() / name), content) << name;
  }
  EXPECT_EQ(listTree(scratch.inner()), names);
  if (c.alsoKept) c.alsoKept(scratch.inner());
  EXPECT_EQ(readFile(archive), bytes);
}

const std::vector<ZipItem> kTwo = {{"a.txt", "alpha"}, {"b.txt", "beta"}};

// Little-endian field of the first local header (the archive's first bytes).
void setField(std::string& bytes, size_t at, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

const ExtractErrorCase kExtractErrors[] = {
    {"a folder where the file would go", kTwo,
     [](std::string&, const fs::path& folder) { writeFile(folder / "a.txt" / "mine.txt", "mine"); },
     unz::kErrInTheWay, "a.txt: a folder of that name is in the way",
     {{"a.txt/mine.txt", "mine"}, {"b.txt", "beta"}}, nullptr},
    {"a pipe where the file would go", kTwo,
     [](std::string&, const fs::path& folder) { ASSERT_EQ(::mkfifo((folder / "a.txt").c_str(), 0600), 0); },
     unz::kErrInTheWay, "a.txt: a special file of that name is in the way", {{"b.txt", "beta"}},
     [](const fs::path& folder) { EXPECT_TRUE(fs::is_fifo(folder / "a.txt")); }},
    {"a file where the entry's folder would go", {{"d/a.txt", "alpha"}, {"b.txt", "beta"}},
     [](std::string&, const fs::path& folder) { writeFile(folder / "d", "mine"); },
     unz::kErrInTheWay, "d/a.txt: a file stands where its folder should be",
     {{"b.txt", "beta"}, {"d", "mine"}}, nullptr},
    {"a local header without its signature", kTwo,
     [](std::string& bytes, const fs::path&) { setField(bytes, 0, 0x04034b51, 4); },
     unz::kErrLocalHeader, "a.txt: The local header of a.txt is missing.", {{"b.txt", "beta"}},
     nullptr},
    {"a local header whose extra field runs into the next entry", kTwo,
     [](std::string& bytes, const fs::path&) { setField(bytes, 28, 0xFFFF, 2); },
     unz::kErrLocalHeader, "a.txt: The local header of a.txt is cut short.", {{"b.txt", "beta"}},
     nullptr},
};

INSTANTIATE_TEST_SUITE_P(Table, ExtractError, testing::ValuesIn(kExtractErrors),
                         [](const testing::TestParamInfo<ExtractErrorCase>& info) {
                           return "Case" + std::to_string(info.index);
                         });

}  // namespace
