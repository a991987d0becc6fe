#pragma once
// Drives VMKZIP.DLL the way the component does: a parameter block built
// with BlockBuilder, a callback that records every report and answers from
// a small script, and other zip tools as black-box judges of the result.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Scratch.h"

extern "C" int32_t ZipLibExec(uint8_t* zipBlock);
extern "C" int32_t GetZipLibVersion();

namespace ziplibtest {

namespace fs = std::filesystem;

struct Report {
  int32_t action = 0;
  int32_t code = 0;
  int32_t value = 0;
  std::string text;
};

// How the test callback answers.
struct Script {
  int cancelAtBytesReport = 0;  // answer -1 at this bytes-done report (1-based)
  std::string password;         // answer to a password request; empty: none
  std::map<std::string, std::string> renames;  // action 7: old -> new name
  // Called at each action 7, that is after the files were looked at and
  // before any is read: the moment to change one under the add.
  std::function<void(const std::string& name)> onNewName;
};

struct ZipCall {
  std::vector<std::string> specs;
  std::string archive = "test.zip";
  bool add = true;  // false: delete
  int level = 6;
  bool encrypt = false;
  bool aes = false;  // with encrypt: AES-256
  std::string password;
  bool hidden = false;
  bool dirEntries = false;
  bool stripPaths = false;
  bool recurse = false;
  bool forceDos = false;
  bool move = false;
  bool update = false;
  bool freshen = false;
  bool latestTime = false;
  bool verbose = false;
  std::string suffixes;
  std::string comment;
  std::string tempPath;
  bool archiveOnly = false;
  bool resetArchive = false;
  std::vector<std::string> excludes;
  bool olderLayout = false;  // the record of libraries before version 1.51
};

// One entry as Python's zipfile reads it (after decrypting and checking).
struct Listed {
  uint64_t size = 0;
  uint32_t crc = 0;
  int method = 0;
  int flags = 0;
};

class ZipLibraryTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // Files relative to the test folder, which is the current folder.
  void writeFile(const std::string& rel, const std::string& content);
  void setAge(const std::string& rel, int secondsAgo);
  std::string win(const std::string& rel) const;  // Windows form of a path in the folder
  int32_t run(const ZipCall& call);

  std::vector<Report> reportsOf(int32_t action) const;
  bool hasMessage(int32_t code, const std::string& textPart = "") const;

  // Only C: on "/" while a test runs: no drive map or mount of the machine's
  // changes what the library makes of a path.
  std::unique_ptr<testsupport::DriveTableGuard> m_drives;
  std::unique_ptr<testsupport::ScratchDir> m_scratch;
  fs::path m_dir;
  fs::path m_oldCwd;

  // The scripted answer to one callback (called by the recording callback).
  int32_t answer(const Report& report, uint8_t* record);

  Script m_script;
  std::vector<Report> m_reports;
};

std::string readAll(const fs::path& path);
uint32_t crcOf(const std::string& bytes);
// Pseudo-random bytes; `text` gives compressible words, else noise.
std::string sampleData(size_t size, bool text, uint32_t seed = 1);

// The black-box judges. Each true when the tool tests the archive clean.
bool unzipTests(const fs::path& archive, const std::string& password = "");
bool sevenZipTests(const fs::path& archive, const std::string& password = "");
bool pythonTests(const fs::path& archive, const std::string& password = "");
// Every entry as Python reads it; empty on failure.
std::map<std::string, Listed> pythonListing(const fs::path& archive,
                                            const std::string& password = "");
std::string pythonComment(const fs::path& archive);

}  // namespace ziplibtest
