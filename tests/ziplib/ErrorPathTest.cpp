// Where VMKZIP.DLL fails: each failure gets its message, the archive keeps
// every entry it had (byte for byte when nothing could be added), no
// temporary file stays behind and no source file is lost. Failures the
// machine cannot be made to produce (refused permissions under root, a
// rename or a delete that fails) come from the platform layer's file
// fault seam and the safe replace's.

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>

#include "ZipLibraryFixture.h"
#include "libabi/LibraryRecords.h"
#include "platform/File.h"
#include "platform/SafeReplace.h"

namespace ziplibtest {
namespace {

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Fails `step` with `error` on every file whose host path ends in `tail`.
std::function<int(platform::FileStep, const std::string&)> failOn(platform::FileStep step,
                                                                   std::string tail, int error) {
  return [step, tail = std::move(tail), error](platform::FileStep s, const std::string& path) {
    return s == step && endsWith(path, tail) ? error : 0;
  };
}

// Fails one step of every safe replace with `error`.
std::function<int(platform::ReplaceStep)> failAt(platform::ReplaceStep step, int error) {
  return [step, error](platform::ReplaceStep s) { return s == step ? error : 0; };
}

struct ErrorCase {
  const char* what;
  // Files and options beyond the archive test.zip holding old.txt and
  // other.txt; may install a fault.
  std::function<void(ZipLibraryTest&, ZipCall&)> arrange;
  int32_t added;            // what ZipLibExec returns
  int32_t code;             // the message
  std::string textPart;     // what it says ("{dir}" stands for the test folder's Windows form)
  // Entries afterwards, name -> content; empty: the archive byte for byte as before.
  std::map<std::string, std::string> entries;
  std::vector<std::string> sourcesKept;  // files that must still be there
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.what; }

class ZipErrorPath : public ZipLibraryTest, public ::testing::WithParamInterface<ErrorCase> {
 protected:
  void TearDown() override {
    platform::setFileFaultHook({});
    platform::setReplaceFaultHook({});
    ZipLibraryTest::TearDown();
  }
};

std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().filename().string().rfind("VMZ", 0) == 0) out.push_back(e.path().string());
  return out;
}

TEST_P(ZipErrorPath, NamesTheFailureAndLosesNothing) {
  const ErrorCase& c = GetParam();
  writeFile("old.txt", "old entry");
  writeFile("other.txt", "other entry");
  ZipCall first;
  first.specs = {"old.txt", "other.txt"};
  ASSERT_EQ(run(first), 2);

  ZipCall call;
  c.arrange(*this, call);
  const std::string before = readAll(m_dir / "test.zip");
  const int32_t added = run(call);
  platform::setFileFaultHook({});
  platform::setReplaceFaultHook({});

  EXPECT_EQ(added, c.added);
  std::string text = c.textPart;
  if (const auto at = text.find("{dir}"); at != std::string::npos)
    text.replace(at, 5, win(""));
  EXPECT_TRUE(hasMessage(c.code, text)) << "no message " << c.code << " with \"" << text << "\"";
  // The failure is said once, and nothing else goes wrong on the way.
  const auto messages = reportsOf(vmklib::kActionMessage);
  ASSERT_EQ(messages.size(), 1u) << (messages.empty() ? "" : messages.back().text);

  if (c.entries.empty()) {
    EXPECT_EQ(readAll(m_dir / "test.zip"), before);
  } else {
    const auto listed = pythonListing(m_dir / "test.zip");
    ASSERT_EQ(listed.size(), c.entries.size());
    for (const auto& [name, content] : c.entries) {
      ASSERT_EQ(listed.count(name), 1u) << name;
      EXPECT_EQ(listed.at(name).crc, crcOf(content)) << name;
      EXPECT_EQ(listed.at(name).size, content.size()) << name;
    }
    EXPECT_TRUE(unzipTests(m_dir / "test.zip"));
  }
  EXPECT_TRUE(leftovers(m_dir).empty()) << leftovers(m_dir).front();
  for (const std::string& kept : c.sourcesKept)
    EXPECT_TRUE(fs::exists(m_dir / kept)) << kept << " was lost";
}

// Local header of the first entry (old.txt) given a wrong signature.
void damageFirstLocalHeader(ZipLibraryTest& t) {
  std::fstream f(t.m_dir / "test.zip", std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(0);
  f.write("XX", 2);
}

const std::string kBig = sampleData((8u << 20) + 4096, true, 7);  // read in pieces, not whole

INSTANTIATE_TEST_SUITE_P(
    ZipLibrary, ZipErrorPath,
    ::testing::Values(
        ErrorCase{"a file that cannot be opened is left out, the others added",
                  [](ZipLibraryTest& t, ZipCall& call) {
                    t.writeFile("new.txt", "new entry");
                    t.writeFile("locked.txt", "locked");
                    call.specs = {"new.txt", "locked.txt"};
                    platform::setFileFaultHook(failOn(platform::FileStep::Open, "/locked.txt", EACCES));
                  },
                  1, vmklib::zp::kErrSourceOpen, "Cannot open, left out: {dir}locked.txt",
                  {{"old.txt", "old entry"}, {"other.txt", "other entry"}, {"new.txt", "new entry"}},
                  {"locked.txt"}},
        ErrorCase{"a small file that fails while read is left out",
                  [](ZipLibraryTest& t, ZipCall& call) {
                    t.writeFile("new.txt", "new entry");
                    t.writeFile("bad.txt", "bad sector");
                    call.specs = {"new.txt", "bad.txt"};
                    platform::setFileFaultHook(failOn(platform::FileStep::Read, "/bad.txt", EIO));
                  },
                  1, vmklib::zp::kErrSourceOpen, "Read error, left out: {dir}bad.txt",
                  {{"old.txt", "old entry"}, {"other.txt", "other entry"}, {"new.txt", "new entry"}},
                  {"bad.txt"}},
        ErrorCase{"a large file that fails while read is left out, nothing half-written",
                  [](ZipLibraryTest& t, ZipCall& call) {
                    t.writeFile("new.txt", "new entry");
                    t.writeFile("big.txt", kBig);
                    call.specs = {"big.txt", "new.txt"};
                    platform::setFileFaultHook(failOn(platform::FileStep::Read, "/big.txt", EIO));
                  },
                  1, vmklib::zp::kErrSourceOpen, "Read error, left out: {dir}big.txt",
                  {{"old.txt", "old entry"}, {"other.txt", "other entry"}, {"new.txt", "new entry"}},
                  {"big.txt"}},
        ErrorCase{"an update whose file cannot be read keeps the old entry",
                  [](ZipLibraryTest& t, ZipCall& call) {
                    t.writeFile("old.txt", "changed on disk");
                    call.specs = {"old.txt"};
                    platform::setFileFaultHook(failOn(platform::FileStep::Open, "/old.txt", EACCES));
                  },
                  0, vmklib::zp::kErrSourceOpen, "Cannot open, left out: {dir}old.txt", {},
                  {"old.txt"}},
        ErrorCase{"a temporary file that cannot be made leaves the archive",
                  [](ZipLibraryTest& t, ZipCall& call) {
                    t.writeFile("new.txt", "new entry");
                    call.specs = {"new.txt"};
                    platform::setReplaceFaultHook(failAt(platform::ReplaceStep::CreateTemp, ENOSPC));
                  },
                  0, vmklib::zp::kErrTempFile, "Cannot create the temporary file in ", {},
                  {"new.txt"}},
        ErrorCase{"a replace that fails leaves the old archive and no temporary file",
                  [](ZipLibraryTest& t, ZipCall& call) {
                    t.writeFile("new.txt", "new entry");
                    call.specs = {"new.txt"};
                    platform::setReplaceFaultHook(failAt(platform::ReplaceStep::Rename, EACCES));
                  },
                  0, vmklib::zp::kErrReplace, "the new file cannot take its place", {},
                  {"new.txt"}},
        ErrorCase{"a move whose delete fails keeps that file; the others are moved",
                  [](ZipLibraryTest& t, ZipCall& call) {
                    t.writeFile("stuck.txt", "stuck");
                    t.writeFile("gone.txt", "gone");
                    call.specs = {"stuck.txt", "gone.txt"};
                    call.move = true;
                    platform::setFileFaultHook(failOn(platform::FileStep::Delete, "/stuck.txt", EBUSY));
                  },
                  2, vmklib::zp::kErrMoveDelete, "Cannot delete after moving: {dir}stuck.txt",
                  {{"old.txt", "old entry"}, {"other.txt", "other entry"}, {"stuck.txt", "stuck"},
                   {"gone.txt", "gone"}},
                  {"stuck.txt"}},
        ErrorCase{"a damaged entry stops an add before the archive is touched",
                  [](ZipLibraryTest& t, ZipCall& call) {
                    damageFirstLocalHeader(t);
                    t.writeFile("new.txt", "new entry");
                    call.specs = {"new.txt"};
                  },
                  0, vmklib::zp::kErrCopyEntry, "{dir}test.zip: ", {}, {"new.txt"}},
        ErrorCase{"a damaged entry stops a delete of another before the archive is touched",
                  [](ZipLibraryTest& t, ZipCall& call) {
                    damageFirstLocalHeader(t);
                    call.specs = {"other.txt"};
                    call.add = false;
                  },
                  0, vmklib::zp::kErrCopyEntry, "{dir}test.zip: ", {}, {}},
        // The kept entries are copied on a thread of their own there.
        ErrorCase{"a delete whose copy of the kept entries fails leaves the archive",
                  [](ZipLibraryTest&, ZipCall& call) {
                    call.specs = {"other.txt"};
                    call.add = false;
                    platform::setFileFaultHook(failOn(platform::FileStep::KernelCopy, "/test.zip", EIO));
                  },
                  0, vmklib::zp::kErrWrite, "the archive is unchanged", {}, {}}));

}  // namespace
}  // namespace ziplibtest
