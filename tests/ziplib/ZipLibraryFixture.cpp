/*
 * Test fixture helpers that drive the zip component through its parameter block and check the
 * resulting archives with outside tools. SetUp registers the fixture in a file-level pointer, so
 * the plain function passed as callback can hand each record to answer(). answer() logs every
 * report and replies from the per-test script: it cancels at a chosen bytes report, supplies a
 * password and renames entries. run() resets the logs and encodes a ZipCall into a block before
 * calling ZipLibExec. The free helpers then check the archive with unzip, 7zz and Python's
 * zipfile.
 */
#include "ZipLibraryFixture.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "libabi/LibraryRecords.h"
#include "libabi/ParamBlocks.h"
#include "platform/WinPath.h"

namespace ziplibtest {
namespace {

// Reached from recordingCallback. SetUp sets it and TearDown clears it, so a callback that arrives
// outside a test only reads the record and returns 0.
ZipLibraryTest* g_current = nullptr;
// Counts bytes-done reports across one run(). run() sets it back to zero first.
int g_bytesReports = 0;

int32_t recordingCallback(uint8_t* record) {
  ZipLibraryTest* t = g_current;
  Report r;
  r.action = vmklib::get32(record, vmklib::cb::ActionCode);
  r.code = vmklib::get32(record, vmklib::cb::Code);
  r.value = vmklib::get32(record, vmklib::cb::Value);
  const char* text = reinterpret_cast<const char*>(record + vmklib::cb::Text);
  r.text.assign(text, strnlen(text, vmklib::cb::TextSize));
  // run() always stores 42 as the caller, so each record must carry it back unchanged.
  EXPECT_EQ(vmklib::get32(record, vmklib::cb::Caller), 42);
  return t ? t->answer(r, record) : 0;
}

std::string quote(const std::string& s) { return "'" + s + "'"; }

// All output is discarded. The result is the raw std::system status, and callers treat only 0 as
// success.
int shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

}  // namespace

int32_t ZipLibraryTest::answer(const Report& r, uint8_t* record) {
  m_reports.push_back(r);
  // The counter is incremented before the compare, so a cancelAtBytesReport of 0 never matches. A
  // value of 3 cancels on the third bytes report by returning -1.
  if (r.action == vmklib::kActionBytesDone && ++g_bytesReports == m_script.cancelAtBytesReport)
    return -1;
  if (r.action == vmklib::kActionPassword) {
    // As the component answers: Code 1 with the password, or Code 0.
    vmklib::put32(record, vmklib::cb::Code, m_script.password.empty() ? 0 : 1);
    vmklib::put32(record, vmklib::cb::Value, 0);
    // The text area is zeroed first, so the copied password ends up NUL-terminated within
    // TextSize. An empty password leaves it all zero.
    std::memset(record + vmklib::cb::Text, 0, vmklib::cb::TextSize);
    std::memcpy(record + vmklib::cb::Text, m_script.password.data(), m_script.password.size());
  }
  if (r.action == vmklib::kActionNewName) {
    if (m_script.onNewName) m_script.onNewName(r.text);
    // Only names listed in renames get a new name. Others pass through with the record unchanged,
    // but onNewName still sees every name.
    auto it = m_script.renames.find(r.text);
    if (it != m_script.renames.end()) {
      vmklib::put32(record, vmklib::cb::ActionCode, vmklib::kActionPassword);  // 8: renamed
      std::memset(record + vmklib::cb::Text, 0, vmklib::cb::TextSize);
      std::memcpy(record + vmklib::cb::Text, it->second.data(), it->second.size());
    }
  }
  return 0;
}

void ZipLibraryTest::SetUp() {
  m_scratch = std::make_unique<testsupport::ScratchDir>("vmk_ziplib_");
  m_dir = m_scratch->path();
  m_oldCwd = fs::current_path();
  // Relative paths used by the component resolve inside the scratch directory while the test runs.
  fs::current_path(m_dir);
  g_current = this;
}

void ZipLibraryTest::TearDown() {
  g_current = nullptr;
  // The old working directory is restored before the scratch directory is removed, so the process
  // never sits in a deleted directory.
  fs::current_path(m_oldCwd);
  m_scratch.reset();
}

void ZipLibraryTest::writeFile(const std::string& rel, const std::string& content) {
  const fs::path p = m_dir / fs::u8path(rel);
  fs::create_directories(p.parent_path());
  // Binary mode writes the content byte for byte. Missing parent directories were created just
  // above.
  std::ofstream(p, std::ios::binary) << content;
}

void ZipLibraryTest::setAge(const std::string& rel, int secondsAgo) {
  // The modification time is set that many seconds before now, for tests of update, freshen and
  // latest-time modes.
  fs::last_write_time(m_dir / fs::u8path(rel),
                      fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

std::string ZipLibraryTest::win(const std::string& rel) const {
  return platform::toWindowsPath((m_dir / fs::u8path(rel)).string());
}

int32_t ZipLibraryTest::run(const ZipCall& c) {
  using namespace vmklib;
  m_reports.clear();
  g_bytesReports = 0;
  ZipBlockFields f;
  // olderLayout selects the version one below NewLayoutVersion. Otherwise the block uses the
  // version with extra fields.
  f.version = c.olderLayout ? zip::NewLayoutVersion - 1 : kExtraFieldsVersion;
  f.caller = 42;
  f.callback = &recordingCallback;
  f.password = c.password;
  f.suffixes = c.suffixes;
  f.encrypt = c.encrypt;
  f.hiddenFiles = c.hidden;
  f.noDirEntries = !c.dirEntries;
  f.verbose = c.verbose;
  f.level = c.level;
  // Strip, recurse, move, update and freshen are set only when adding. With add false the block is
  // in delete mode and these flags stay off.
  f.stripPaths = c.add && c.stripPaths;
  f.recurse = c.add && c.recurse;
  f.addMode = c.add;
  f.forceDos = c.forceDos;
  f.move = c.add && c.move;
  f.deleteMode = !c.add;
  f.update = c.add && c.update;
  f.freshen = c.add && c.freshen;
  f.latestTime = c.latestTime;
  f.archiveName = c.archive;
  f.specs = c.specs;
  f.tempPath = c.tempPath;
  f.comment = c.comment;
  f.archiveOnly = c.archiveOnly;
  f.resetArchive = c.resetArchive;
  f.excludes = c.excludes;
  BlockBuilder b = encodeZipBlock(f);
  return ZipLibExec(b.data());
}

std::vector<Report> ZipLibraryTest::reportsOf(int32_t action) const {
  std::vector<Report> out;
  for (const Report& r : m_reports)
    if (r.action == action) out.push_back(r);
  return out;
}

bool ZipLibraryTest::hasMessage(int32_t code, const std::string& textPart) const {
  for (const Report& r : m_reports)
    if (r.action == vmklib::kActionMessage && r.code == code &&
        r.text.find(textPart) != std::string::npos)
      return true;
  return false;
}

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

uint32_t crcOf(const std::string& bytes) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string sampleData(size_t size, bool text, uint32_t seed) {
  static const char* kWords[] = {"archive ", "zip ", "folder ", "data ", "backup\n", "disk ",
                                 "VMK ", "entry "};
  std::string out;
  out.reserve(size + 16);
  // The +1 means seed 0 starts the state at 1, not at 0, which xorshift would never leave. Equal
  // seeds give equal data.
  uint32_t x = seed * 2654435761u + 1;
  while (out.size() < size) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    // x & 7 picks one of the eight words. Binary mode takes the low byte of x.
    if (text) out += kWords[x & 7];
    else out.push_back(static_cast<char>(x));
  }
  // A text word can run past size. The reserve leaves room for that, and resize trims the
  // overshoot.
  out.resize(size);
  return out;
}

bool unzipTests(const fs::path& archive, const std::string& password) {
  // unzip gets -P only for a non-empty password. Exit status 0 means every entry tested good.
  return shell("unzip -tq " + (password.empty() ? "" : "-P " + quote(password) + " ") +
               quote(archive.string())) == 0;
}

bool sevenZipTests(const fs::path& archive, const std::string& password) {
  // -p is passed even when the password is empty.
  return shell("7zz t -bso0 -bsp0 -p" + quote(password) + " " + quote(archive.string())) == 0;
}

namespace {
// testzip returns None only when every entry reads back with a matching CRC.
const char* kPythonTest = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
if len(sys.argv) > 2: z.setpassword(sys.argv[2].encode())
sys.exit(0 if z.testzip() is None else 1)
)";
// Each entry prints one tab-separated line. The name is hex-encoded so that names with spaces or
// tabs survive the whitespace split below.
const char* kPythonList = R"(
import sys, zipfile, zlib
z = zipfile.ZipFile(sys.argv[1])
if len(sys.argv) > 2: z.setpassword(sys.argv[2].encode())
for i in z.infolist():
    d = z.read(i)
    print("%s\t%d\t%08x\t%d\t%d" % (i.filename.encode("utf-8").hex(), len(d), zlib.crc32(d), i.compress_type, i.flag_bits))
)";

std::string pythonArgs(const fs::path& archive, const std::string& password) {
  return quote(archive.string()) + (password.empty() ? "" : " " + quote(password));
}
}  // namespace

bool pythonTests(const fs::path& archive, const std::string& password) {
  return shell("python3 -c " + quote(kPythonTest) + " " + pythonArgs(archive, password)) == 0;
}

std::map<std::string, Listed> pythonListing(const fs::path& archive, const std::string& password) {
  std::map<std::string, Listed> out;
  const std::string cmd =
      "python3 -c " + quote(kPythonList) + " " + pythonArgs(archive, password) + " 2>/dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  // A peer that could not list the archive is a failure of the test, never
  // an empty listing that a check for absent entries would take as proof.
  if (!p) {
    ADD_FAILURE() << "python3 could not be started to list " << archive;
    return out;
  }
  std::string text;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) text.append(buf, n);
  // A non-zero exit discards any partial output and returns an empty map along with the recorded
  // failure.
  if (const int status = ::pclose(p); status != 0) {
    ADD_FAILURE() << "python3 could not list " << archive << " (status " << status << ")";
    return {};
  }
  std::istringstream lines(text);
  std::string hexName;
  while (lines >> hexName) {
    Listed l;
    std::string crc;
    lines >> l.size >> crc >> l.method >> l.flags;
    l.crc = static_cast<uint32_t>(std::stoul(crc, nullptr, 16));
    std::string name;
    // Hex pairs are decoded back to bytes. A stray odd last digit is ignored.
    for (size_t i = 0; i + 1 < hexName.size(); i += 2)
      name.push_back(static_cast<char>(std::stoi(hexName.substr(i, 2), nullptr, 16)));
    // If two entries have the same name, the later line replaces the earlier one.
    out[name] = l;
  }
  return out;
}

std::string pythonComment(const fs::path& archive) {
  const std::string cmd = "python3 -c " +
                          quote("import sys,zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).comment.decode())") +
                          " " + quote(archive.string());
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) {
    ADD_FAILURE() << "python3 could not be started to read the comment of " << archive;
    return {};
  }
  std::string text;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) text.append(buf, n);
  // The text read so far is still returned after a failed exit, with the failure recorded.
  if (const int status = ::pclose(p); status != 0)
    ADD_FAILURE() << "python3 could not read the comment of " << archive << " (status " << status << ")";
  return text;
}

}  // namespace ziplibtest
