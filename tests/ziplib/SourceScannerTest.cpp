// The scan of an add with folders listed ahead on workers gives what the
// scan listing each folder in turn gives: the same items in the same order,
// with the same names and attributes, and the same reports in the same order.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "ZipLibraryFixture.h"
#include "ziplib/SourceScanner.h"
#include "zipformat/WorkerPool.h"

namespace ziplibtest {
namespace {

struct Scanned {
  std::vector<std::string> rows;     // one line per item, every field it carries
  std::vector<std::string> reports;  // links left out, in order
};

std::string describe(const ziplib::SourceItem& item) {
  const platform::FileInfo& f = item.info;
  return item.winPath + " | " + item.hostPath + " | " + item.storedName + " | " + f.name +
         " | dir " + std::to_string(f.isDirectory) + " size " + std::to_string(f.size) +
         " time " + std::to_string(f.modified) + "." + std::to_string(f.modifiedNs) +
         " dos " + std::to_string(f.dosAttributes) + " unread " +
         std::to_string(f.storedAttributesUnread) + " mode " + std::to_string(f.unixMode) +
         " link " + item.linkTarget;
}

Scanned scan(const ziplib::ZipRequest& request, const std::vector<std::string>& skip,
             zipformat::WorkerPool* workers) {
  Scanned out;
  ziplib::SourceScanner scanner(
      request, skip,
      [&out](const std::string& winPath, int error) {
        out.reports.push_back(winPath + " " + std::to_string(error));
      },
      workers);
  ziplib::SourceList list;
  for (const std::string& pattern : request.specs) {
    scanner.scan(pattern, list);
    out.rows.push_back("-- after " + pattern + ": " + std::to_string(list.size()));
  }
  for (size_t i = 0; i < list.size(); ++i) out.rows.push_back(describe(list.item(i)));
  return out;
}

struct ScanCase {
  const char* name;
  std::function<void(ziplib::ZipRequest&)> options;
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ScanAhead : public ZipLibraryTest, public ::testing::WithParamInterface<ScanCase> {};

// A tree wider and deeper than the workers look ahead: many sibling
// folders, nesting, empty folders, hidden names, links to files and
// folders, a link that leads nowhere, one back up the tree, a folder that
// cannot be read (for an unprivileged user), the archive itself inside it.
TEST_P(ScanAhead, GivesTheItemsAndReportsOfAScanInTurn) {
  for (int i = 0; i < 20; ++i) {
    const std::string folder = "tree/wide" + std::to_string(i) + "/";
    fs::create_directories(m_dir / folder);
    for (int k = 0; k < i % 4; ++k) writeFile(folder + "f" + std::to_string(k) + ".txt", "x");
    if (i % 3 == 0) writeFile(folder + "deep/er/est/file.dat", std::string(i, 'd'));
    if (i % 5 == 0) fs::create_directories(m_dir / (folder + "empty"));
  }
  writeFile("tree/.hidden/inside.txt", "h");
  writeFile("tree/.dotfile", "h");
  writeFile("tree/keep.txt", "k");
  writeFile("tree/skip.log", "s");
  writeFile("tree/archive.zip", "not really");
  fs::create_symlink(m_dir / "tree/keep.txt", m_dir / "tree/wide1/to-file");
  fs::create_symlink(m_dir / "tree/wide2", m_dir / "tree/wide3/to-folder");
  fs::create_symlink(m_dir / "tree/nowhere", m_dir / "tree/wide4/broken");
  fs::create_directories(m_dir / "tree/wide5/deep");
  fs::create_symlink(m_dir / "tree", m_dir / "tree/wide5/deep/up");
  fs::create_directories(m_dir / "tree/wide7/closed/inner");
  writeFile("tree/wide7/closed/inner/secret.txt", "s");
  ASSERT_EQ(::chmod((m_dir / "tree/wide7/closed").c_str(), 0), 0);

  ziplib::ZipRequest request;
  request.recurse = true;
  request.hiddenFiles = true;
  request.specs = {win("tree"), win("tree/wide1/*.txt")};
  GetParam().options(request);
  const std::vector<std::string> skip{win("tree/archive.zip"), win("tree/.archive.tmp")};

  const Scanned inTurn = scan(request, skip, nullptr);
  zipformat::WorkerPool workers(4);
  for (int round = 0; round < 3; ++round) {
    const Scanned ahead = scan(request, skip, &workers);
    EXPECT_EQ(ahead.rows, inTurn.rows);
    EXPECT_EQ(ahead.reports, inTurn.reports);
  }
  ::chmod((m_dir / "tree/wide7/closed").c_str(), 0755);

  // The case's point is in the scan: files were found, and the link up the
  // tree is reported whenever links are followed.
  EXPECT_GT(inTurn.rows.size(), 20u);
  const bool loopReported =
      std::any_of(inTurn.reports.begin(), inTurn.reports.end(), [](const std::string& r) {
        return r.find("up " + std::to_string(ELOOP)) != std::string::npos;
      });
  EXPECT_EQ(loopReported, !request.storeLinks);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ScanAhead,
    ::testing::Values(
        ScanCase{"Everything", [](ziplib::ZipRequest&) {}},
        ScanCase{"FolderEntriesWithoutHiddenOrExcluded",
                 [](ziplib::ZipRequest& r) {
                   r.noDirEntries = false;
                   r.hiddenFiles = false;
                   r.excludes = {"*.log", "wide1?"};
                 }},
        ScanCase{"LinksStoredAsLinks", [](ziplib::ZipRequest& r) { r.storeLinks = true; }},
        ScanCase{"PatternInEveryFolder",
                 [](ziplib::ZipRequest& r) { r.specs = {r.specs[0] + "\\*.txt"}; }},
        ScanCase{"DosNamesWithoutPaths",
                 [](ziplib::ZipRequest& r) {
                   r.forceDos = true;
                   r.stripPaths = true;
                 }}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return info.param.name; });

}  // namespace
}  // namespace ziplibtest
