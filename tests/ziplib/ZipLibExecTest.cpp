#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include <zlib.h>

#include "ZipLibraryFixture.h"
#include "libabi/LibraryRecords.h"
#include "platform/DriveTable.h"
#include "platform/File.h"
#include "zipformat/ByteSource.h"
#include "zipformat/CentralDirectory.h"
#include "zipformat/LeReader.h"

namespace ziplibtest {
namespace {

// ---- Round trips: what the library writes, three other tools test clean
// and read back byte for byte. ----

struct RoundTripCase {
  const char* name;
  std::function<void(ZipLibraryTest&, ZipCall&)> prepare;  // files and options
  // Expected entries: stored name -> source file ("" for a folder entry).
  std::map<std::string, std::string> entries;
  std::map<std::string, int> methods;  // checked where given
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class RoundTrip : public ZipLibraryTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTrip, OtherToolsTestAndReadTheArchive) {
  const RoundTripCase& c = GetParam();
  ZipCall call;
  c.prepare(*this, call);
  ASSERT_EQ(run(call), static_cast<int32_t>(c.entries.size()));
  const fs::path archive = m_dir / "test.zip";
  const std::string pw = call.encrypt ? call.password : "";
  EXPECT_TRUE(unzipTests(archive, pw));
  EXPECT_TRUE(sevenZipTests(archive, pw));
  EXPECT_TRUE(pythonTests(archive, pw));
  const auto listed = pythonListing(archive, pw);
  ASSERT_EQ(listed.size(), c.entries.size());
  for (const auto& [name, source] : c.entries) {
    auto it = listed.find(name);
    ASSERT_NE(it, listed.end()) << name;
    const std::string content = source.empty() ? "" : readAll(m_dir / fs::u8path(source));
    EXPECT_EQ(it->second.size, content.size()) << name;
    EXPECT_EQ(it->second.crc, crcOf(content)) << name;
    EXPECT_EQ((it->second.flags & 1) != 0, call.encrypt && !source.empty()) << name;
    const bool utf8 = std::any_of(name.begin(), name.end(), [](char ch) { return ch & 0x80; });
    EXPECT_EQ((it->second.flags & 0x800) != 0, utf8) << name;
    if (c.methods.count(name)) EXPECT_EQ(it->second.method, c.methods.at(name)) << name;
  }
}

void threeFiles(ZipLibraryTest& t) {
  t.writeFile("a.txt", sampleData(100000, true, 1));
  t.writeFile("b.txt", sampleData(300, true, 2));
  t.writeFile("c.dat", sampleData(5000, false, 3));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoundTrip,
    ::testing::Values(
        RoundTripCase{"deflate_files_matching_a_relative_pattern",
                      [](ZipLibraryTest& t, ZipCall& c) { threeFiles(t); c.specs = {"*.txt"}; },
                      {{"a.txt", "a.txt"}, {"b.txt", "b.txt"}},
                      {{"a.txt", 8}, {"b.txt", 8}}},
        RoundTripCase{"level_0_stores_and_star_dot_star_takes_every_name",
                      [](ZipLibraryTest& t, ZipCall& c) {
                        threeFiles(t);
                        t.writeFile("noext", "x");
                        c.specs = {"*.*"};
                        c.level = 0;
                      },
                      {{"a.txt", "a.txt"}, {"b.txt", "b.txt"}, {"c.dat", "c.dat"}, {"noext", "noext"}},
                      {{"a.txt", 0}, {"c.dat", 0}}},
        RoundTripCase{"suffix_list_files_are_stored",
                      [](ZipLibraryTest& t, ZipCall& c) {
                        t.writeFile("pic.GIF", sampleData(20000, true, 4));
                        t.writeFile("doc.txt", sampleData(20000, true, 5));
                        c.specs = {"*.*"};
                        c.suffixes = ".gif:.png:.zip";
                      },
                      {{"pic.GIF", "pic.GIF"}, {"doc.txt", "doc.txt"}},
                      {{"pic.GIF", 0}, {"doc.txt", 8}}},
        RoundTripCase{"encrypted_with_the_given_password",
                      [](ZipLibraryTest& t, ZipCall& c) {
                        threeFiles(t);
                        c.specs = {"*.*"};
                        c.encrypt = true;
                        c.password = "Tr1cky pass";
                      },
                      {{"a.txt", "a.txt"}, {"b.txt", "b.txt"}, {"c.dat", "c.dat"}}, {}},
        RoundTripCase{"folder_recursed_with_folder_entries",
                      [](ZipLibraryTest& t, ZipCall& c) {
                        t.writeFile("docs/a.txt", "alpha");
                        t.writeFile("docs/sub/b.txt", sampleData(70000, true, 6));
                        t.writeFile("docs/.hidden", "h");
                        c.specs = {"docs"};
                        c.recurse = true;
                        c.dirEntries = true;
                      },
                      {{"docs/", ""}, {"docs/a.txt", "docs/a.txt"}, {"docs/sub/", ""},
                       {"docs/sub/b.txt", "docs/sub/b.txt"}},
                      {}},
        RoundTripCase{"hidden_files_with_the_flag_and_exclusions_left_out",
                      [](ZipLibraryTest& t, ZipCall& c) {
                        t.writeFile("docs/.hidden", "h");
                        t.writeFile("docs/keep.txt", "k");
                        t.writeFile("docs/skip.tmp", "s");
                        c.specs = {"docs\\*"};
                        c.hidden = true;
                        c.excludes = {"*.tmp"};
                      },
                      {{"docs/.hidden", "docs/.hidden"}, {"docs/keep.txt", "docs/keep.txt"}},
                      {}},
        RoundTripCase{"utf8_names_with_the_utf8_flag",
                      [](ZipLibraryTest& t, ZipCall& c) {
                        t.writeFile("\xC3\xA9t\xC3\xA9/\xC3\xB1\x61nd\xC3\xBA.txt", "ole");
                        c.specs = {"\xC3\xA9t\xC3\xA9"};
                        c.recurse = true;
                      },
                      {{"\xC3\xA9t\xC3\xA9/\xC3\xB1\x61nd\xC3\xBA.txt",
                        "\xC3\xA9t\xC3\xA9/\xC3\xB1\x61nd\xC3\xBA.txt"}},
                      {}},
        RoundTripCase{"strip_paths_and_dos_names",
                      [](ZipLibraryTest& t, ZipCall& c) {
                        t.writeFile("deep/er/Long name.text", "x");
                        c.specs = {"deep/*.text"};
                        c.recurse = true;
                        c.stripPaths = true;
                        c.forceDos = true;
                      },
                      {{"LONG_NAM.TEX", "deep/er/Long name.text"}}, {}},
        // Above the whole-buffer limit files are streamed; an encrypted one
        // then needs a data descriptor, an incompressible one is rewritten
        // stored.
        RoundTripCase{"big_file_streamed_and_encrypted",
                      [](ZipLibraryTest& t, ZipCall& c) {
                        t.writeFile("big.txt", sampleData(9u << 20, true, 7));
                        c.specs = {"big.txt"};
                        c.encrypt = true;
                        c.password = "pw";
                      },
                      {{"big.txt", "big.txt"}}, {{"big.txt", 8}}},
        RoundTripCase{"big_incompressible_file_streamed_then_stored",
                      [](ZipLibraryTest& t, ZipCall& c) {
                        t.writeFile("noise.bin", sampleData(9u << 20, false, 8));
                        c.specs = {"noise.bin"};
                      },
                      {{"noise.bin", "noise.bin"}}, {{"noise.bin", 0}}},
        // Big compressible files are compressed in pieces that must join
        // into one stream, also around a piece that does not compress.
        RoundTripCase{"big_file_in_pieces_with_an_incompressible_stretch",
                      [](ZipLibraryTest& t, ZipCall& c) {
                        t.writeFile("mixed.log", sampleData(5u << 20, true, 11) +
                                                     sampleData(3u << 20, false, 12) +
                                                     sampleData(3u << 20, true, 13));
                        c.specs = {"mixed.log"};
                      },
                      {{"mixed.log", "mixed.log"}}, {{"mixed.log", 8}}},
        RoundTripCase{"more_files_than_are_read_ahead_at_once",
                      [](ZipLibraryTest& t, ZipCall& c) {
                        for (int i = 0; i < 300; ++i) {
                          char name[32];
                          std::snprintf(name, sizeof name, "many/f%03d.txt", i);
                          t.writeFile(name, sampleData(i * 97 % 20000, i % 3 != 0, 100 + i));
                        }
                        c.specs = {"many"};
                        c.recurse = true;
                      },
                      [] {
                        std::map<std::string, std::string> m;
                        for (int i = 0; i < 300; ++i) {
                          char name[32];
                          std::snprintf(name, sizeof name, "many/f%03d.txt", i);
                          m[name] = name;
                        }
                        return m;
                      }(),
                      {}},
        RoundTripCase{"older_record_layout_is_read_too",
                      [](ZipLibraryTest& t, ZipCall& c) {
                        threeFiles(t);
                        c.specs = {"a.txt", "c.dat"};
                        c.olderLayout = true;
                      },
                      {{"a.txt", "a.txt"}, {"c.dat", "c.dat"}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Changing an archive: update, freshen, delete, move. ----

TEST_F(ZipLibraryTest, UpdateFreshenDeleteAndMoveChangeOnlyWhatTheyShould) {
  writeFile("a.txt", "one");
  writeFile("b.txt", "two");
  setAge("a.txt", 3600);
  setAge("b.txt", 3600);
  ZipCall call;
  call.specs = {"*.txt"};
  ASSERT_EQ(run(call), 2);
  const fs::path archive = m_dir / "test.zip";

  writeFile("b.txt", "two, newer");  // now newer than its entry
  writeFile("c.txt", "three");
  call.freshen = true;  // only b: c is not in the archive
  EXPECT_EQ(run(call), 1);
  auto listed = pythonListing(archive);
  EXPECT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed["b.txt"].crc, crcOf("two, newer"));

  call.freshen = false;
  call.update = true;  // c is new; a and b are not newer than their entries
  EXPECT_EQ(run(call), 1);
  listed = pythonListing(archive);
  EXPECT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed["a.txt"].crc, crcOf("one"));

  ZipCall del;
  del.add = false;
  del.specs = {"B.TXT", "nothing*"};  // case ignored; a spec without match is reported
  EXPECT_EQ(run(del), 1);
  EXPECT_TRUE(hasMessage(vmklib::kErrNothingFound, "Nothing found: nothing*"));
  listed = pythonListing(archive);
  EXPECT_EQ(listed.count("b.txt"), 0u);
  EXPECT_EQ(listed.size(), 2u);

  writeFile("sub/d.txt", "four");
  ZipCall move;
  move.specs = {"sub\\d.txt"};
  move.move = true;
  EXPECT_EQ(run(move), 1);
  EXPECT_FALSE(fs::exists(m_dir / "sub/d.txt"));
  listed = pythonListing(archive);
  EXPECT_EQ(listed["sub/d.txt"].crc, crcOf("four"));

  EXPECT_TRUE(unzipTests(archive));
  EXPECT_TRUE(sevenZipTests(archive));
  EXPECT_TRUE(pythonTests(archive));
}

TEST_F(ZipLibraryTest, ReplacedEntriesKeepTheirPlaceAndOthersAreCopiedUnchanged) {
  writeFile("a.txt", sampleData(50000, true, 1));
  writeFile("b.txt", "bee");
  ZipCall call;
  call.specs = {"a.txt", "b.txt"};
  call.comment = "kept comment";
  ASSERT_EQ(run(call), 2);
  const std::string before = readAll(m_dir / "test.zip");

  writeFile("b.txt", "bee two");
  ZipCall again;
  again.specs = {"b.txt"};
  ASSERT_EQ(run(again), 1);
  const std::string after = readAll(m_dir / "test.zip");
  // a.txt's local record is copied byte for byte at the start.
  const size_t aRecord = before.find(std::string("PK\x03\x04", 4), 4);
  ASSERT_NE(aRecord, std::string::npos);
  EXPECT_EQ(after.substr(0, aRecord), before.substr(0, aRecord));
  EXPECT_EQ(pythonComment(m_dir / "test.zip"), "kept comment");
  EXPECT_TRUE(unzipTests(m_dir / "test.zip"));
}

// Items take their names a few at a time. Over several such batches every
// item still gets its renaming chance in scan order, an item left out or
// whose name is taken already drops only itself, and each item finds its
// existing entry: newer files replace theirs in place, new ones follow in
// scan order.
TEST_F(ZipLibraryTest, ManyItemsUpdatingKeepTheirOrderAndFindTheirEntries) {
  auto name = [](int i) { return "set/f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt"; };
  for (int i = 0; i < 40; ++i) {
    writeFile(name(i), "v1 " + std::to_string(i));
    setAge(name(i), 3600);
  }
  ZipCall call;
  call.specs = {"set\\*.txt"};
  call.update = true;
  ASSERT_EQ(run(call), 40);

  for (int i : {3, 17, 31}) writeFile(name(i), "v2 " + std::to_string(i));  // newer
  for (int i = 40; i < 44; ++i) writeFile(name(i), "new " + std::to_string(i));
  writeFile("set/f2\x01.txt", "left out");
  m_script.renames[name(41)] = name(5);   // taken by f05 before: dropped
  m_script.renames[name(8)] = name(42);   // f08 (old) under a new name; f42 then dropped
  m_reports.clear();
  call.specs = {"set\\*.txt", "set\\f1*.txt"};  // the second finds only names taken
  EXPECT_EQ(run(call), 6);  // three replaced, three new

  std::vector<std::string> chances;
  for (const Report& r : reportsOf(vmklib::kActionNewName)) chances.push_back(r.text);
  std::vector<std::string> expected;
  for (int i = 0; i < 44; ++i) expected.push_back(name(i));
  expected.push_back("set/f2\x01.txt");
  std::sort(expected.begin(), expected.end());
  for (int i = 10; i < 20; ++i) expected.push_back(name(i));
  EXPECT_EQ(chances, expected);
  const auto messages = reportsOf(vmklib::kActionMessage);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].code, vmklib::zp::kErrUnsafeName);

  platform::File file = platform::File::open(win("test.zip"), platform::OpenMode::Read);
  ASSERT_TRUE(file.isOpen());
  zipformat::FileSource source(file);
  zipformat::CentralDirectory cd;
  std::string error;
  ASSERT_TRUE(zipformat::readCentralDirectory(source, cd, error)) << error;
  std::vector<std::string> order;
  for (const auto& e : cd.entries) order.push_back(e.name);
  expected.clear();
  for (int i = 0; i < 40; ++i) expected.push_back(name(i));
  for (int i : {42, 40, 43}) expected.push_back(name(i));
  EXPECT_EQ(order, expected);
  const auto listed = pythonListing(m_dir / "test.zip");
  EXPECT_EQ(listed.at(name(3)).crc, crcOf("v2 3"));
  EXPECT_EQ(listed.at(name(31)).crc, crcOf("v2 31"));
  EXPECT_EQ(listed.at(name(5)).crc, crcOf("v1 5"));
  EXPECT_EQ(listed.at(name(8)).crc, crcOf("v1 8"));
  EXPECT_EQ(listed.at(name(42)).crc, crcOf("v1 8"));
  EXPECT_EQ(listed.at(name(43)).crc, crcOf("new 43"));
}

// ---- Reports. ----

TEST_F(ZipLibraryTest, ReportsCountsFilesAndBytesInSmallSteps) {
  writeFile("a.bin", sampleData(300000, false, 1));
  writeFile("b.txt", "b");
  ZipCall call;
  call.specs = {"*.*"};
  ASSERT_EQ(run(call), 2);
  ASSERT_FALSE(m_reports.empty());
  EXPECT_EQ(m_reports.back().action, vmklib::kActionBatchEnded);
  ASSERT_EQ(reportsOf(vmklib::kActionFileCount).size(), 1u);
  EXPECT_EQ(reportsOf(vmklib::kActionFileCount)[0].value, 2);
  EXPECT_EQ(reportsOf(vmklib::kActionByteCount)[0].value, 300001);
  const auto started = reportsOf(vmklib::kActionFileStarted);
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0].text, "a.bin");
  EXPECT_EQ(started[0].value, 300000);
  int64_t sum = 0;
  for (const Report& r : reportsOf(vmklib::kActionBytesDone)) {
    EXPECT_LE(r.value, 64 * 1024);
    sum += r.value;
  }
  EXPECT_EQ(sum, 300001);
  EXPECT_EQ(reportsOf(vmklib::kActionNewName).size(), 2u);
}

TEST_F(ZipLibraryTest, NothingFoundIsReportedAndNoArchiveIsCreated) {
  ZipCall call;
  call.specs = {"missing*.txt"};
  EXPECT_EQ(run(call), 0);
  EXPECT_TRUE(hasMessage(vmklib::kErrNothingFound, "Nothing found: missing*.txt"));
  EXPECT_TRUE(hasMessage(vmklib::kErrArchiveNotCreated));
  EXPECT_FALSE(fs::exists(m_dir / "test.zip"));
}

TEST_F(ZipLibraryTest, RenameAnswerGivesTheEntryItsNewName) {
  writeFile("a.txt", "x");
  m_script.renames["a.txt"] = "renamed\\b.txt";
  ZipCall call;
  call.specs = {"a.txt"};
  ASSERT_EQ(run(call), 1);
  const auto listed = pythonListing(m_dir / "test.zip");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed.begin()->first, "renamed/b.txt");
}

// ---- Names readers could not take as written, and files changing under the add. ----

TEST_F(ZipLibraryTest, AwkwardNamesAndFilesChangingWhileReadEachGetTheirOutcome) {
  const std::string ten = "0123456789";
  const std::string big = sampleData(9u << 20, true);  // read in pieces, not whole
  struct Case {
    const char* what;
    std::string file;     // as on disk
    std::string content;  // at the scan
    std::function<void(const fs::path&)> meanwhile;  // after the scan, before the read
    std::string listedAs;  // the name Python's zipfile gives; "" when left out
    bool utf8Flag;
    std::string stored;  // the entry's bytes
    int32_t message;     // the file's message code, 0 for none
  };
  auto append = [](const std::string& more) {
    return [more](const fs::path& f) { std::ofstream(f, std::ios::app | std::ios::binary) << more; };
  };
  auto rewrite = [](const std::string& bytes) {
    return [bytes](const fs::path& f) {
      const auto stamp = fs::last_write_time(f);
      std::ofstream(f, std::ios::trunc | std::ios::binary) << bytes;
      fs::last_write_time(f, stamp + std::chrono::seconds(5));
    };
  };
  const std::vector<Case> cases = {
      {"a UTF-8 name is flagged as UTF-8", "caf\xC3\xA9.txt", ten, nullptr, "caf\xC3\xA9.txt", true,
       ten, 0},
      // zipfile reads an unflagged name as code page 437: 0xE9 is U+0398.
      {"a Latin-1 name is stored as its bytes, unflagged", "caf\xE9.txt", ten, nullptr,
       "caf\xCE\x98.txt", false, ten, 0},
      {"a name with a line break is left out and named", "new\nline.txt", ten, nullptr, "", false,
       "", vmklib::zp::kErrUnsafeName},
      {"a name with a tab is left out and named", "tab\there.txt", ten, nullptr, "", false, "",
       vmklib::zp::kErrUnsafeName},
      {"a file that grows is stored as read and named", "grows.txt", ten, append("more"),
       "grows.txt", false, ten, vmklib::zp::kErrSourceChanged},
      {"a file that shrinks is stored as read and named", "shrinks.txt", ten,
       rewrite("01234"), "shrinks.txt", false, "01234", vmklib::zp::kErrSourceChanged},
      {"a file rewritten at its size is stored as read and named", "same.txt", ten,
       rewrite("abcdefghij"), "same.txt", false, "abcdefghij", vmklib::zp::kErrSourceChanged},
      {"a big file that grows is stored as read and named", "big.txt", big, append("tail"),
       "big.txt", false, big + "tail", vmklib::zp::kErrSourceChanged},
  };
  writeFile("steady.txt", "unchanged");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_reports.clear();
    writeFile(c.file, c.content);
    m_script.onNewName = [&](const std::string& name) {
      if (name == c.file && c.meanwhile) c.meanwhile(m_dir / c.file);
    };
    ZipCall call;
    call.archive = "t" + std::to_string(++n) + ".zip";
    call.specs = {c.file, "steady.txt"};
    EXPECT_EQ(run(call), c.listedAs.empty() ? 1 : 2);
    const auto listed = pythonListing(m_dir / call.archive);
    ASSERT_EQ(listed.size(), c.listedAs.empty() ? 1u : 2u);
    EXPECT_EQ(listed.at("steady.txt").crc, crcOf("unchanged"));
    if (!c.listedAs.empty()) {
      ASSERT_TRUE(listed.count(c.listedAs));
      const Listed& e = listed.at(c.listedAs);
      EXPECT_EQ((e.flags & 0x800) != 0, c.utf8Flag);
      EXPECT_EQ(e.size, c.stored.size());
      EXPECT_EQ(e.crc, crcOf(c.stored));
    }
    const auto messages = reportsOf(vmklib::kActionMessage);
    if (c.message == 0) {
      EXPECT_TRUE(messages.empty()) << messages.front().text;
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].code, c.message);
      EXPECT_NE(messages[0].text.find(c.file), std::string::npos) << messages[0].text;
    }
    fs::remove(m_dir / c.file);
  }
}

// ---- Passwords asked through the callback. ----

std::string inQuotes(const std::string& s) { return "'" + s + "'"; }
int quietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// AES-256 entries small and big (encrypted whole, and streamed), compressible
// and not (streamed, then stored): 7zz tests them and refuses a wrong
// password, 7zz and bsdtar extract them byte for byte, and each entry is an
// AES entry (method 99, encrypted flag).
TEST_F(ZipLibraryTest, AesEntriesAreReadByOtherTools) {
  const std::vector<std::string> names = {"big.txt", "noise.bin", "small.txt", "tiny.txt"};
  writeFile("small.txt", sampleData(100000, true, 21));
  writeFile("tiny.txt", "x");
  writeFile("big.txt", sampleData(9u << 20, true, 22));
  writeFile("noise.bin", sampleData(9u << 20, false, 23));
  ZipCall call;
  call.specs = {"*.*"};
  call.encrypt = true;
  call.aes = true;
  call.password = "Tr1cky pass";
  ASSERT_EQ(run(call), 4);
  const fs::path archive = m_dir / "test.zip";
  EXPECT_TRUE(sevenZipTests(archive, call.password));
  EXPECT_FALSE(sevenZipTests(archive, "wrong"));
  const std::vector<std::pair<std::string, std::string>> extractors = {
      {"7zz", "7zz x -y -bso0 -bsp0 -p" + inQuotes(call.password) + " -o" + inQuotes((m_dir / "by-7zz").string()) +
                  " " + inQuotes(archive.string())},
      {"bsdtar", "mkdir -p " + inQuotes((m_dir / "by-bsdtar").string()) + " && bsdtar -xf " +
                     inQuotes(archive.string()) + " -C " + inQuotes((m_dir / "by-bsdtar").string()) +
                     " --passphrase " + inQuotes(call.password)}};
  for (const auto& [tool, command] : extractors) {
    EXPECT_EQ(quietly(command), 0) << command;
    for (const std::string& name : names)
      EXPECT_TRUE(readAll(m_dir / ("by-" + tool) / name) == readAll(m_dir / name)) << tool << ": " << name;
  }
  const std::string everyEntryAes =
      "import sys, zipfile\n"
      "entries = zipfile.ZipFile(sys.argv[1]).infolist()\n"
      "sys.exit(0 if len(entries) == 4 and all(e.compress_type == 99 and e.flag_bits & 1 for e in entries) else 1)";
  EXPECT_EQ(quietly("python3 -c " + inQuotes(everyEntryAes) + " " + inQuotes(archive.string())), 0);
}

TEST_F(ZipLibraryTest, PasswordIsAskedWhenNoneIsGiven) {
  writeFile("a.txt", "secret data");
  m_script.password = "asked";
  ZipCall call;
  call.specs = {"a.txt"};
  call.encrypt = true;
  ASSERT_EQ(run(call), 1);
  const auto asks = reportsOf(vmklib::kActionPassword);
  ASSERT_EQ(asks.size(), 1u);
  EXPECT_EQ(asks[0].code & 1, 1);
  EXPECT_TRUE(unzipTests(m_dir / "test.zip", "asked"));
  EXPECT_FALSE(unzipTests(m_dir / "test.zip", "wrong"));
}

TEST_F(ZipLibraryTest, WithoutAPasswordNothingIsAdded) {
  writeFile("a.txt", "secret data");
  ZipCall call;
  call.specs = {"a.txt"};
  call.encrypt = true;
  EXPECT_EQ(run(call), 0);
  EXPECT_TRUE(hasMessage(vmklib::zp::kErrNoPassword));
  EXPECT_TRUE(hasMessage(vmklib::kErrArchiveNotCreated));
  EXPECT_FALSE(fs::exists(m_dir / "test.zip"));
}

// ---- Failures leave the original archive byte for byte. ----

std::vector<std::string> folderNames(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(ZipLibraryTest, CancelMidAddLeavesTheArchiveAndNoTemporaryFile) {
  writeFile("a.txt", "first");
  ZipCall call;
  call.specs = {"a.txt"};
  ASSERT_EQ(run(call), 1);
  const std::string before = readAll(m_dir / "test.zip");
  writeFile("big.bin", sampleData(1 << 20, false, 9));
  const auto namesBefore = folderNames(m_dir);

  m_script.cancelAtBytesReport = 3;
  call.specs = {"big.bin"};
  EXPECT_EQ(run(call), 0);
  EXPECT_EQ(m_reports.back().action, vmklib::kActionBytesDone);  // nothing after the answer
  EXPECT_EQ(readAll(m_dir / "test.zip"), before);
  EXPECT_EQ(folderNames(m_dir), namesBefore);
}

// The end record counts at most 65,535 entries; beyond that a zip64 end
// record counts them. Such an archive (made by Python here, which is quick)
// is read, changed and written back with its count intact.
TEST_F(ZipLibraryTest, MoreThan65535EntriesAreCountedByAZip64EndRecord) {
  constexpr int kEntries = 65537;
  const fs::path archive = m_dir / "test.zip";
  const std::string script =
      "import zipfile\n"
      "with zipfile.ZipFile('" + archive.string() + "', 'w') as z:\n"
      "    for i in range(" + std::to_string(kEntries) + "):\n"
      "        z.writestr('n/%d' % i, str(i))\n";
  std::ofstream(m_dir / "make.py") << script;
  ASSERT_EQ(std::system(("python3 '" + (m_dir / "make.py").string() + "'").c_str()), 0);
  fs::remove(m_dir / "make.py");

  ZipCall del;
  del.add = false;
  del.specs = {"n/7000"};
  ASSERT_EQ(run(del), 1);
  EXPECT_TRUE(unzipTests(archive, ""));
  const auto left = pythonListing(archive, "");
  EXPECT_EQ(left.size(), static_cast<size_t>(kEntries - 1));
  EXPECT_EQ(left.count("n/7000"), 0u);
  const std::string bytes = readAll(archive);
  ASSERT_GT(bytes.size(), 42u);
  EXPECT_EQ(bytes.substr(bytes.size() - 42, 4), std::string("PK\x06\x07"));  // the locator
  EXPECT_EQ(bytes.substr(bytes.size() - 12, 2), std::string("\xFF\xFF"));    // count in the end record
}

// The central headers of a big add go on into a temporary file once they
// outgrow memory: the archive is the same byte for byte as one whose
// headers all stayed in memory (no temporary folder to be had, or one too
// full to take them), the folder is left empty, and a reader finds every
// entry.
TEST_F(ZipLibraryTest, ManyEntriesGiveTheSameArchiveWhetherTheirHeadersSpillOrNot) {
  constexpr int kFolders = 20, kPerFolder = 1000;
  for (int d = 0; d < kFolders; ++d) {
    fs::create_directories(m_dir / "m" / ("d" + std::to_string(d)));
    for (int f = 0; f < kPerFolder; ++f)
      std::ofstream(m_dir / "m" / ("d" + std::to_string(d)) / ("file" + std::to_string(f) + ".txt"))
          << (f % 3 == 0 ? "" : std::to_string(f));
  }
  fs::create_directories(m_dir / "tmp");
  // The seam sees what the archive copies from: the temporary file once.
  std::vector<std::string> copiedFrom;
  platform::setFileFaultHook([&copiedFrom](platform::FileStep step, const std::string& path) {
    if (step == platform::FileStep::KernelCopy) copiedFrom.push_back(path);
    return 0;
  });
  ZipCall call;
  call.specs = {"m"};
  call.recurse = true;
  call.archive = "spilled.zip";
  call.tempPath = win("tmp");
  ASSERT_EQ(run(call), kFolders * kPerFolder);
  platform::setFileFaultHook({});
  ASSERT_EQ(copiedFrom.size(), 1u);
  EXPECT_EQ(fs::path(copiedFrom[0]).parent_path(), m_dir / "tmp");
  EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));
  call.archive = "kept.zip";
  call.tempPath = win("no such folder");
  ASSERT_EQ(run(call), kFolders * kPerFolder);
  // A temporary folder too small for the first megabyte: kept in memory.
  fs::create_directories(m_dir / "medium");
  auto& drives = platform::DriveTable::instance();
  drives.mapSimulatedDrive('Q');
  drives.insertMedium('Q', (m_dir / "medium").string(), "SMALL", 512 * 1024);
  call.archive = "full.zip";
  call.tempPath = "Q:\\";
  ASSERT_EQ(run(call), kFolders * kPerFolder);
  drives.unmapDrive('Q');
  EXPECT_TRUE(fs::is_empty(m_dir / "medium"));
  const std::string spilled = readAll(m_dir / "spilled.zip");
  EXPECT_TRUE(spilled == readAll(m_dir / "kept.zip"));
  EXPECT_TRUE(spilled == readAll(m_dir / "full.zip"));
  const auto listed = pythonListing(m_dir / "spilled.zip");
  EXPECT_EQ(listed.size(), static_cast<size_t>(kFolders * kPerFolder));
  EXPECT_EQ(listed.count("m/d19/file999.txt"), 1u);
}

// Many small files go to the workers in batches; an archive made that way
// is byte for byte the one made by adding the same files one call at a
// time (each call a batch of one), big, empty and unreadable files among
// them.
TEST_F(ZipLibraryTest, FilesAddedInBatchesGiveTheArchiveOfFilesAddedOneByOne) {
  std::vector<std::string> names;
  for (int i = 0; i < 120; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "b/f%03d.txt", i);
    const size_t size = i == 70 ? (9u << 20) : i % 10 == 0 ? 0 : static_cast<size_t>(i * 131 % 5000);
    writeFile(name, sampleData(size, i % 3 != 0, 500 + i));
    names.emplace_back(name);
  }
  platform::setFileFaultHook([](platform::FileStep step, const std::string& path) {
    return step == platform::FileStep::Open && path.ends_with("/f033.txt") ? EACCES : 0;
  });
  ZipCall all;
  all.specs = {"b"};
  all.recurse = true;
  all.archive = "all.zip";
  ASSERT_EQ(run(all), 119);
  ZipCall one;
  one.archive = "one.zip";
  for (const std::string& name : names) {
    one.specs = {name};
    ASSERT_EQ(run(one), name.ends_with("/f033.txt") ? 0 : 1) << name;
  }
  platform::setFileFaultHook({});
  EXPECT_TRUE(readAll(m_dir / "all.zip") == readAll(m_dir / "one.zip"));
  EXPECT_TRUE(unzipTests(m_dir / "all.zip"));
}

// Files are read and compressed ahead on other threads; the caller still
// hears of each file in one piece and in archive order.
TEST_F(ZipLibraryTest, ReportsOfEachFileComeTogetherInArchiveOrder) {
  std::vector<std::pair<std::string, size_t>> files;
  for (int i = 0; i < 40; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "r/f%02d.txt", i);
    const size_t size = i == 20 ? (9u << 20) : static_cast<size_t>(i * 7919 % 300000);
    writeFile(name, sampleData(size, true, 200 + i));
    files.emplace_back(std::string(name), size);
  }
  ZipCall call;
  call.specs = {"r"};
  call.recurse = true;
  ASSERT_EQ(run(call), 40);
  size_t file = 0;
  uint64_t bytes = 0;
  for (const Report& r : m_reports) {
    if (r.action == vmklib::kActionFileStarted) {
      if (file > 0) EXPECT_EQ(bytes, files[file - 1].second) << files[file - 1].first;
      ASSERT_LT(file, files.size());
      EXPECT_EQ(r.text, files[file].first);
      EXPECT_EQ(static_cast<size_t>(r.value), files[file].second);
      ++file;
      bytes = 0;
    } else if (r.action == vmklib::kActionBytesDone) {
      ASSERT_GT(file, 0u);
      bytes += static_cast<uint64_t>(r.value);
    }
  }
  EXPECT_EQ(file, files.size());
  EXPECT_EQ(bytes, files.back().second);
  EXPECT_EQ(m_reports.back().action, vmklib::kActionBatchEnded);
}

TEST_F(ZipLibraryTest, CancelWhileFilesAreReadAheadStopsAtOnce) {
  struct Case {
    const char* name;
    std::function<void(ZipLibraryTest&)> files;
    int cancelAt;
  };
  const std::vector<Case> cases = {
      {"many small files",
       [](ZipLibraryTest& t) {
         for (int i = 0; i < 60; ++i)
           t.writeFile("m/f" + std::to_string(i) + ".txt", sampleData(150000, true, 300 + i));
       },
       30},
      {"a big file in pieces",
       [](ZipLibraryTest& t) { t.writeFile("m/big.log", sampleData(12u << 20, true, 400)); }, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(m_dir / "m");
    fs::remove(m_dir / "test.zip");
    writeFile("a.txt", "first");
    ZipCall call;
    call.specs = {"a.txt"};
    m_script.cancelAtBytesReport = 0;
    ASSERT_EQ(run(call), 1);
    const std::string before = readAll(m_dir / "test.zip");
    c.files(*this);
    const auto namesBefore = folderNames(m_dir);
    m_script.cancelAtBytesReport = c.cancelAt;
    call.specs = {"m"};
    call.recurse = true;
    EXPECT_EQ(run(call), 0);
    EXPECT_EQ(m_reports.back().action, vmklib::kActionBytesDone);  // nothing after the answer
    EXPECT_EQ(readAll(m_dir / "test.zip"), before);
    EXPECT_EQ(folderNames(m_dir), namesBefore);
  }
}

TEST_F(ZipLibraryTest, FullMediumLeavesTheArchiveAndNoTemporaryFile) {
  fs::create_directories(m_dir / "medium");
  auto& drives = platform::DriveTable::instance();
  drives.mapSimulatedDrive('Q');
  drives.insertMedium('Q', (m_dir / "medium").string(), "SMALL", 200 * 1024);
  writeFile("small.txt", "small");
  writeFile("noise.bin", sampleData(300 * 1024, false, 10));

  ZipCall call;
  call.archive = "Q:\\test.zip";
  call.specs = {"small.txt"};
  ASSERT_EQ(run(call), 1);
  const std::string before = readAll(m_dir / "medium/test.zip");
  ASSERT_FALSE(before.empty());

  call.specs = {"noise.bin"};
  EXPECT_EQ(run(call), 0);
  EXPECT_TRUE(hasMessage(vmklib::zp::kErrWrite));
  EXPECT_EQ(readAll(m_dir / "medium/test.zip"), before);
  EXPECT_EQ(folderNames(m_dir / "medium"), std::vector<std::string>{"test.zip"});
  drives.unmapDrive('Q');
}

// The entries that stay are copied inside the kernel where the file system
// can, through a buffer where it cannot (another file system, an old
// kernel): both give the same archive, and both stop at a medium's capacity.
TEST_F(ZipLibraryTest, KeptEntriesAreCopiedAlikeInsideTheKernelOrNotAndStopAtACapacity) {
  writeFile("a.txt", sampleData(300 * 1024, true, 3));
  writeFile("b.bin", sampleData(90 * 1024, false, 4));
  writeFile("c.txt", "sea");
  writeFile("d.txt", sampleData(5000, true, 5));
  setAge("a.txt", 3600);
  setAge("d.txt", 3600);
  ZipCall make;
  make.specs = {"a.txt", "b.bin", "c.txt", "d.txt"};
  ASSERT_EQ(run(make), 4);
  const std::string made = readAll(m_dir / "test.zip");
  writeFile("a.txt", sampleData(300 * 1024, true, 6));  // newer than its entry
  writeFile("e.txt", "new");
  fs::remove(m_dir / "c.txt");

  auto& drives = platform::DriveTable::instance();
  drives.mapSimulatedDrive('Q');
  std::string firstResult;
  for (const int kernelCopyError : {0, EXDEV, ENOSYS}) {
    SCOPED_TRACE(kernelCopyError);
    platform::setFileFaultHook([kernelCopyError](platform::FileStep step, const std::string& path) {
      const bool archive = path.size() >= 4 && path.compare(path.size() - 4, 4, ".zip") == 0;
      return step == platform::FileStep::KernelCopy && archive ? kernelCopyError : 0;
    });
    writeFile("test.zip", made);
    ZipCall del;
    del.add = false;
    del.specs = {"c.txt"};
    ASSERT_EQ(run(del), 1);
    ZipCall update;
    update.specs = {"*.txt"};
    update.update = true;  // a.txt replaced in its place, e.txt added, b and d copied
    ASSERT_EQ(run(update), 2);
    const std::string result = readAll(m_dir / "test.zip");
    if (firstResult.empty()) firstResult = result;
    EXPECT_TRUE(result == firstResult);
    const auto listed = pythonListing(m_dir / "test.zip");
    EXPECT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed.count("c.txt"), 0u);
    EXPECT_EQ(listed.at("b.bin").crc, crcOf(sampleData(90 * 1024, false, 4)));

    // On a medium with room for the archive once but not twice, a delete
    // (which rewrites the whole archive beside the old) fails whole.
    fs::remove_all(m_dir / "medium");
    fs::create_directories(m_dir / "medium");
    writeFile("medium/test.zip", made);
    drives.insertMedium('Q', (m_dir / "medium").string(), "SMALL", made.size() + made.size() / 2);
    m_reports.clear();
    ZipCall full;
    full.archive = "Q:\\test.zip";
    full.add = false;
    full.specs = {"c.txt"};
    EXPECT_EQ(run(full), 0);
    EXPECT_TRUE(hasMessage(vmklib::zp::kErrWrite));
    EXPECT_EQ(readAll(m_dir / "medium/test.zip"), made);
    EXPECT_EQ(folderNames(m_dir / "medium"), std::vector<std::string>{"test.zip"});
  }
  platform::setFileFaultHook({});
  drives.unmapDrive('Q');
}

// An archive as other tools write them: local headers whose extra field is
// longer than the directory's, data descriptors with and without their
// signature, a directory out of the entries' order, hundreds of small
// entries close together and a large one among them. Deleting some leaves
// every other entry's record (header, data, descriptor) as it was.
TEST_F(ZipLibraryTest, DeletingFromArchivesOfOtherShapesKeepsTheOtherRecordsAsTheyWere) {
  using zipformat::appendU16;
  using zipformat::appendU32;
  struct Made {
    std::string name, record;
    uint32_t crc;
    size_t size, offset;
  };
  std::vector<Made> made;
  std::string archive;
  for (int i = 0; i < 1000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.txt", i);
    const std::string data = i == 400 ? sampleData(100000, false, 9) : sampleData(200 + i % 300, true, i);
    const uint32_t crc = static_cast<uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                                       static_cast<uInt>(data.size())));
    const bool descriptor = i % 5 == 0;
    std::string extra;  // a field of our own, 200 bytes, in the local header only
    if (i % 7 == 0) {
      appendU16(extra, 0xCAFE);
      appendU16(extra, 200);
      extra += std::string(200, 'x');
    }
    std::string r;
    appendU32(r, 0x04034b50);
    appendU16(r, 10);
    appendU16(r, descriptor ? 8 : 0);
    appendU16(r, 0);  // stored
    appendU32(r, 0x58214000);
    appendU32(r, descriptor ? 0 : crc);
    appendU32(r, descriptor ? 0 : static_cast<uint32_t>(data.size()));
    appendU32(r, descriptor ? 0 : static_cast<uint32_t>(data.size()));
    appendU16(r, static_cast<uint16_t>(std::strlen(name)));
    appendU16(r, static_cast<uint16_t>(extra.size()));
    r += name + extra + data;
    if (descriptor) {
      if (i % 10 == 0) appendU32(r, 0x08074b50);
      appendU32(r, crc);
      appendU32(r, static_cast<uint32_t>(data.size()));
      appendU32(r, static_cast<uint32_t>(data.size()));
    }
    made.push_back({name, r, crc, data.size(), archive.size()});
    archive += r;
  }
  const size_t centralAt = archive.size();
  for (size_t k = 0; k < made.size(); ++k) {
    const Made& m = made[(k * 7) % made.size()];  // every entry once, out of order
    const uint16_t flags = static_cast<uint16_t>(
        static_cast<uint8_t>(m.record[6]) | static_cast<uint8_t>(m.record[7]) << 8);
    std::string c;
    appendU32(c, 0x02014b50);
    appendU16(c, 0x0314);
    appendU16(c, 10);
    appendU16(c, flags);
    appendU16(c, 0);
    appendU32(c, 0x58214000);
    appendU32(c, m.crc);
    appendU32(c, static_cast<uint32_t>(m.size));
    appendU32(c, static_cast<uint32_t>(m.size));
    appendU16(c, static_cast<uint16_t>(m.name.size()));
    appendU16(c, 0);
    appendU16(c, 0);
    appendU16(c, 0);
    appendU16(c, 0);
    appendU32(c, 0100644u << 16);
    appendU32(c, static_cast<uint32_t>(m.offset));
    archive += c + m.name;
  }
  std::string end;
  appendU32(end, 0x06054b50);
  appendU32(end, 0);
  appendU16(end, static_cast<uint16_t>(made.size()));
  appendU16(end, static_cast<uint16_t>(made.size()));
  appendU32(end, static_cast<uint32_t>(archive.size() - centralAt));
  appendU32(end, static_cast<uint32_t>(centralAt));
  appendU16(end, 0);
  writeFile("test.zip", archive + end);
  ASSERT_TRUE(unzipTests(m_dir / "test.zip"));

  ZipCall del;
  del.add = false;
  del.specs = {"f000.txt", "F399.TXT", "f401.txt", "f99?.txt", "f700.txt"};
  ASSERT_EQ(run(del), 14);
  const std::string after = readAll(m_dir / "test.zip");
  for (const Made& m : made) {
    const bool deleted = m.name == "f000.txt" || m.name == "f399.txt" || m.name == "f401.txt" ||
                         m.name.compare(0, 3, "f99") == 0 || m.name == "f700.txt";
    EXPECT_EQ(after.find(m.record) == std::string::npos, deleted) << m.name;
  }
  EXPECT_EQ(pythonListing(m_dir / "test.zip").size(), made.size() - 14);
  EXPECT_TRUE(unzipTests(m_dir / "test.zip"));
  EXPECT_TRUE(pythonTests(m_dir / "test.zip"));
}

// Delete names entries as stored names are compared: case ignored (Unicode
// upper case beyond ASCII), "\\" for "/", a leading separator dropped, a
// folder entry also named without its separator; a name that is longer or
// shorter by nothing but case or separators is still no match.
TEST_F(ZipLibraryTest, DeleteNamesEntriesCaseAndSeparatorsAside) {
  const std::string folder = "\xC3\xA4rger", file = folder + "/\xC3\xBC" "ber.txt";  // ärger/über.txt
  const std::string folderUp = "\xC3\x84rger", fileUp = "\xC3\x84RGER/\xC3\x9C" "BER.TXT";
  writeFile("a.txt", "a");
  writeFile("dir/b.txt", "b");
  writeFile(file, "u");
  writeFile("notes.md", "n");
  ZipCall make;
  make.specs = {"a.txt", "dir", folder, "notes.md"};
  make.recurse = true;
  make.dirEntries = true;
  ASSERT_EQ(run(make), 6);
  const std::string made = readAll(m_dir / "test.zip");
  const std::set<std::string> all = {"a.txt", "dir/", "dir/b.txt", folder + "/", file, "notes.md"};
  struct Case {
    std::vector<std::string> names;  // as the caller gives them
    std::set<std::string> deleted;
    std::vector<std::string> notFound;
  };
  const std::vector<Case> cases = {
      {{"A.TXT", "\\NOTES.MD"}, {"a.txt", "notes.md"}, {}},
      {{"DIR", "Dir\\B.txt"}, {"dir/", "dir/b.txt"}, {}},
      {{fileUp, folderUp + "\\"}, {file, folder + "/"}, {}},
      {{"a.tx", "a.txt/", "dir/b"}, {}, {"a.tx", "a.txt/", "dir/b"}},
      {{"*.MD", "dir\\"}, {"notes.md", "dir/"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.front());
    writeFile("test.zip", made);
    m_reports.clear();
    ZipCall del;
    del.add = false;
    del.specs = c.names;
    EXPECT_EQ(run(del), static_cast<int32_t>(c.deleted.size()));
    std::set<std::string> left;
    for (const auto& [name, listed] : pythonListing(m_dir / "test.zip")) left.insert(name);
    std::set<std::string> expected;
    for (const std::string& name : all)
      if (!c.deleted.count(name)) expected.insert(name);
    EXPECT_EQ(left, expected);
    for (const std::string& missing : c.notFound)
      EXPECT_TRUE(hasMessage(vmklib::kErrNothingFound, "Nothing found: " + missing)) << missing;
  }
}

TEST_F(ZipLibraryTest, DamagedArchiveIsNotTouched) {
  writeFile("a.txt", "x");
  writeFile("test.zip", "this is no zip archive at all, just text");
  ZipCall call;
  call.specs = {"a.txt"};
  EXPECT_EQ(run(call), 0);
  EXPECT_TRUE(hasMessage(vmklib::zp::kErrArchiveFormat));
  EXPECT_EQ(readAll(m_dir / "test.zip"), "this is no zip archive at all, just text");
}

// ---- Archive attribute, temporary folder, archive time. ----

TEST_F(ZipLibraryTest, ArchiveAttributeSelectsAndIsResetAfterTheAdd) {
  writeFile("a.txt", "changed");
  writeFile("b.txt", "backed up");
  const std::string bPath = (m_dir / "b.txt").string();
  if (::setxattr(bPath.c_str(), "user.DOSATTRIB", "0x0", 3, 0) != 0)
    GTEST_SKIP() << "no user extended attributes here";
  ZipCall call;
  call.specs = {"*.txt"};
  call.archiveOnly = true;
  call.resetArchive = true;
  ASSERT_EQ(run(call), 1);
  EXPECT_EQ(pythonListing(m_dir / "test.zip").count("a.txt"), 1u);
  // Both are backed up now: a second run finds nothing.
  EXPECT_EQ(run(call), 0);
  EXPECT_TRUE(hasMessage(vmklib::kErrNothingFound));
}

// When no attribute chooses the files, the stored DOS attributes are read
// from each open file by the writer instead of during the listing; every
// kind of entry still carries them in the low byte of its external
// attributes (a small file read ahead, a big one read here, a folder).
TEST_F(ZipLibraryTest, StoredDosAttributesReachEveryKindOfEntry) {
  writeFile("h/system.txt", "s");
  writeFile("h/plain.txt", "p");
  writeFile("h/big.bin", sampleData(9u << 20, false, 7));
  writeFile("h/sub/x.txt", "x");
  const struct {
    const char* path;
    const char* stored;
  } kStored[] = {{"h/system.txt", "0x4"}, {"h/big.bin", "0x6"}, {"h/sub", "0x2"}};
  for (const auto& s : kStored)
    if (::setxattr((m_dir / s.path).c_str(), "user.DOSATTRIB", s.stored, std::strlen(s.stored), 0) != 0)
      GTEST_SKIP() << "no user extended attributes here";
  ZipCall call;
  call.specs = {"h"};
  call.recurse = true;
  call.hidden = true;
  call.dirEntries = true;
  ASSERT_EQ(run(call), 6);
  // Name -> low byte of the external attributes, from the central headers.
  std::map<std::string, int> dos;
  const std::string bytes = readAll(m_dir / "test.zip");
  auto u16 = [&bytes](size_t at) { return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8; };
  for (size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4))
    dos[bytes.substr(at + 46, u16(at + 28))] = static_cast<uint8_t>(bytes[at + 38]);
  EXPECT_EQ(dos["h/system.txt"], 0x04);  // system, archive bit cleared by a backup
  EXPECT_EQ(dos["h/plain.txt"], 0x20);   // none stored: the archive bit
  EXPECT_EQ(dos["h/big.bin"], 0x06);
  EXPECT_EQ(dos["h/sub/"], 0x12);
  EXPECT_EQ(dos["h/sub/x.txt"], 0x20);
}

TEST_F(ZipLibraryTest, TempPathAndLatestTime) {
  fs::create_directories(m_dir / "tmp");
  writeFile("a.txt", "a");
  writeFile("b.txt", "b");
  setAge("a.txt", 86400 * 10);
  setAge("b.txt", 86400 * 3);
  ZipCall call;
  call.specs = {"*.txt"};
  call.tempPath = win("tmp");
  call.latestTime = true;
  ASSERT_EQ(run(call), 2);
  EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));
  const auto archiveTime = fs::last_write_time(m_dir / "test.zip");
  const auto bTime = fs::last_write_time(m_dir / "b.txt");
  EXPECT_LE(std::chrono::abs(archiveTime - bTime), std::chrono::seconds(2));
}

TEST_F(ZipLibraryTest, ReportsItsVersion) { EXPECT_EQ(GetZipLibVersion(), 160); }

}  // namespace
}  // namespace ziplibtest

namespace ziplibtest {
namespace {

// A self-extractor's stub stays in front of the archive, and the archive
// never takes itself in.
TEST_F(ZipLibraryTest, StubInFrontIsKeptAndTheArchiveIsNotAddedToItself) {
  writeFile("a.txt", "alpha");
  ZipCall call;
  call.specs = {"a.txt"};
  ASSERT_EQ(run(call), 1);
  const std::string stub(4096, 'S');
  writeFile("test.zip", stub + readAll(m_dir / "test.zip"));
  writeFile("b.txt", "bravo");

  call.specs = {"*.*"};
  ASSERT_EQ(run(call), 2);  // a.txt and b.txt, not test.zip
  const std::string after = readAll(m_dir / "test.zip");
  EXPECT_EQ(after.substr(0, stub.size()), stub);
  const auto listed = pythonListing(m_dir / "test.zip");
  EXPECT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed.count("b.txt"), 1u);
  EXPECT_TRUE(unzipTests(m_dir / "test.zip"));
  EXPECT_TRUE(sevenZipTests(m_dir / "test.zip"));

  ZipCall del;
  del.add = false;
  del.specs = {"*"};  // every entry: an empty archive remains
  EXPECT_EQ(run(del), 2);
  EXPECT_TRUE(pythonTests(m_dir / "test.zip"));
  EXPECT_TRUE(pythonListing(m_dir / "test.zip").empty());
}

}  // namespace
}  // namespace ziplibtest

#include "platform/SafeReplace.h"

namespace ziplibtest {
namespace {

// Adding, deleting, updating and moving all end in the platform's safe
// replace: a failing write, sync, rename or temporary file leaves the
// archive byte for byte, no temporary file, the sources of a move in place,
// and a message that names the archive and the reason.
TEST_F(ZipLibraryTest, AFailingStepOfTheReplaceLeavesTheArchiveAsItWas) {
  using platform::ReplaceStep;
  struct Step {
    const char* what;
    ReplaceStep step;
    int error;
    int32_t code;
    const char* textPart;
  };
  const Step steps[] = {
      {"temporary file", ReplaceStep::CreateTemp, EACCES, vmklib::zp::kErrTempFile,
       "Permission denied"},
      {"write", ReplaceStep::Write, ENOSPC, vmklib::zp::kErrWrite, "Write error"},
      {"sync", ReplaceStep::Sync, EIO, vmklib::zp::kErrWrite, "Input/output error"},
      {"rename", ReplaceStep::Rename, EBUSY, vmklib::zp::kErrReplace, "cannot take its place"},
  };
  struct Operation {
    const char* what;
    std::function<void(ZipCall&)> set;
  };
  const Operation operations[] = {
      {"add", [](ZipCall& c) { c.specs = {"new.txt"}; }},
      {"update", [](ZipCall& c) { c.specs = {"a.txt"}, c.update = true; }},
      {"move", [](ZipCall& c) { c.specs = {"new.txt"}, c.move = true; }},
      {"delete", [](ZipCall& c) { c.specs = {"a.txt"}, c.add = false; }},
  };
  writeFile("a.txt", "first");
  ZipCall first;
  first.specs = {"a.txt"};
  ASSERT_EQ(run(first), 1);
  const std::string before = readAll(m_dir / "test.zip");
  writeFile("a.txt", "first, changed");
  setAge("a.txt", -10);
  writeFile("new.txt", sampleData(300000, true, 5));
  const auto namesBefore = folderNames(m_dir);

  for (const Operation& operation : operations) {
    for (const Step& s : steps) {
      SCOPED_TRACE(std::string(operation.what) + ", failing " + s.what);
      m_reports.clear();
      platform::setReplaceFaultHook([&](ReplaceStep step) { return step == s.step ? s.error : 0; });
      ZipCall call;
      operation.set(call);
      EXPECT_EQ(run(call), 0);
      platform::setReplaceFaultHook({});
      EXPECT_EQ(readAll(m_dir / "test.zip"), before);
      EXPECT_EQ(folderNames(m_dir), namesBefore);
      EXPECT_TRUE(hasMessage(s.code, s.textPart));
      EXPECT_TRUE(hasMessage(s.code, "test.zip"));
    }
  }
}

}  // namespace
}  // namespace ziplibtest
