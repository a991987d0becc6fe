/*
 * Tests drive the unzip library through its exported entry points. runUnzip encodes Options into a
 * parameter block and points the library's callback at testCallback. It publishes the script and a
 * fresh Outcome through g_running, which the callback reads to log each record and write scripted
 * answers back into it. The rest builds the conditions around a run: a scratch current folder,
 * file helpers, and in-memory zip archives assembled byte by byte.
 */
#include "UnzipHarness.h"

#include <dlfcn.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "libabi/LibraryRecords.h"
#include "libabi/ParamBlocks.h"
#include "platform/DriveTable.h"
#include "platform/WinPath.h"

namespace unztest {
namespace {

namespace u = vmklib::unzip;
namespace cb = vmklib::cb;

// Loads the library with every symbol resolved at load time and requires both entry points,
// throwing otherwise.
struct Library {
  void* handle = nullptr;
  vmklib::ExecFn exec = nullptr;
  vmklib::VersionFn version = nullptr;
  Library() {
    handle = ::dlopen(VMK_UNZIP_DLL, RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw std::runtime_error(std::string("cannot load VMKUNZIP.DLL: ") + ::dlerror());
    exec = reinterpret_cast<vmklib::ExecFn>(::dlsym(handle, "UnzipLibExec"));
    version = reinterpret_cast<vmklib::VersionFn>(::dlsym(handle, "GetUnzipLibVersion"));
    if (!exec || !version) throw std::runtime_error("VMKUNZIP.DLL lacks an entry point");
  }
};

// As a function-local static, the library is loaded on first use and shared by every later call.
Library& library() {
  static Library lib;
  return lib;
}

// Shared by runUnzip and testCallback; it holds pointers into runUnzip's locals and is valid only
// while exec runs.
struct Running {
  const Script* script = nullptr;
  Outcome* outcome = nullptr;
  int32_t caller = 0;
};
Running g_running;
// Passed in the block's caller field; testCallback expects it back in each record.
constexpr int32_t kCallerId = 0x5A17;

// The library calls this once per record; each is logged in order before any answer is written, so
// calls[i] is the record that got index i.
int32_t testCallback(uint8_t* record) {
  Call call;
  call.action = vmklib::get32(record, cb::ActionCode);
  call.code = vmklib::get32(record, cb::Code);
  call.value = vmklib::get32(record, cb::Value);
  const char* text = reinterpret_cast<const char*>(record + cb::Text);
  // strnlen bounds the read, so a text field with no terminator still ends at TextSize.
  call.text.assign(text, strnlen(text, cb::TextSize));
  if (vmklib::get32(record, cb::Caller) != g_running.caller) g_running.outcome->callerMismatch = true;
  const size_t index = g_running.outcome->calls.size();
  g_running.outcome->calls.push_back(call);

  const Script& s = *g_running.script;
  // The action values differ, so at most one handler is chosen.
  const std::function<void(int32_t&, int32_t&, std::string&)>* handler = nullptr;
  if (call.action == vmklib::kActionPassword && s.password) handler = &s.password;
  if (call.action == vmklib::kActionOverwrite && s.overwrite) handler = &s.overwrite;
  if (call.action == vmklib::kActionCrcError && s.crcError) handler = &s.crcError;
  // With no crcError handler, 2 is written into Code. A handler, when present, starts from the
  // library's original code.
  if (call.action == vmklib::kActionCrcError && !s.crcError) vmklib::put32(record, cb::Code, 2);
  if (handler) {
    int32_t code = call.code, value = call.value;
    std::string answer = call.text;
    (*handler)(code, value, answer);
    vmklib::put32(record, cb::Code, code);
    vmklib::put32(record, cb::Value, value);
    std::memset(record + cb::Text, 0, cb::TextSize);
    // Copying at most TextSize - 1 bytes into the zeroed field keeps a terminating zero; a longer
    // answer is cut short.
    std::memcpy(record + cb::Text, answer.data(), std::min(answer.size(), cb::TextSize - 1));
  }
  // Only the call whose 0-based index equals stopAtCall gets -1. Every other call, including later
  // ones, gets 0.
  return s.stopAtCall && *s.stopAtCall == index ? -1 : 0;
}

}  // namespace

// Keeps the calls of one action in the order they arrived.
std::vector<Call> Outcome::ofAction(int32_t action) const {
  std::vector<Call> out;
  for (const auto& c : calls)
    if (c.action == action) out.push_back(c);
  return out;
}

std::vector<int32_t> Outcome::messageCodes() const {
  std::vector<int32_t> out;
  for (const auto& c : ofAction(vmklib::kActionMessage)) out.push_back(c.code);
  return out;
}

bool Outcome::hasMessage(int32_t code) const {
  for (int32_t c : messageCodes())
    if (c == code) return true;
  return false;
}

std::string Outcome::messages() const {
  std::string out;
  // Each message becomes "code text" on its own line.
  for (const auto& c : ofAction(vmklib::kActionMessage)) out += std::to_string(c.code) + " " + c.text + "\n";
  return out;
}

Outcome runUnzip(const std::filesystem::path& archive, const Options& o, const Script& script) {
  // Each run starts from a drive table holding only the root.
  platform::DriveTable::instance().resetToRootOnly();
  vmklib::UnzipBlockFields f;
  // Giving one less than NewLayoutVersion makes the block use the older record layout.
  f.version = o.olderLayout ? u::NewLayoutVersion - 1 : vmklib::kExtraFieldsVersion;
  f.caller = kCallerId;
  f.callback = &testCallback;
  f.password = o.password;
  f.test = o.test;
  f.update = o.update;
  f.freshen = o.freshen;
  f.dirNames = o.dirNames;
  f.overwrite = o.overwrite;
  // The library is given an absolute path in Windows form, so the current folder does not change
  // which archive is read.
  f.archiveName = platform::hostToWindows(std::filesystem::absolute(archive).string());
  f.specs = o.specs;
  f.passwordRequests = o.passwordRequests;
  vmklib::BlockBuilder block = vmklib::encodeUnzipBlock(f);
  Outcome outcome;
  // Must be set before exec, because callbacks arrive during it. It is cleared afterwards so no
  // pointer to the returned local outcome remains.
  g_running = {&script, &outcome, kCallerId};
  outcome.result = library().exec(block.data());
  g_running = {};
  return outcome;
}

int32_t unzipVersion() { return library().version(); }

// m_scratch is declared first, so its folder already exists here. The current folder moves into
// "target" below it, leaving outer() free to check for stray output.
ScratchFolder::ScratchFolder() {
  m_oldCwd = std::filesystem::current_path();
  m_outer = m_scratch.path();
  m_inner = m_outer / "target";
  std::filesystem::create_directories(m_inner);
  std::filesystem::current_path(m_inner);
}

ScratchFolder::~ScratchFolder() {
  // Errors are swallowed so the destructor never throws; m_scratch is destroyed only after this
  // body returns.
  std::error_code ignored;
  // Out of the folder before the scratch folder goes.
  std::filesystem::current_path(m_oldCwd, ignored);
}

// Paths come back relative to root with '/' separators and sorted, e.g. root/a/b.txt gives
// "a/b.txt", so comparisons do not depend on iteration order.
std::vector<std::string> listTree(const std::filesystem::path& root) {
  std::vector<std::string> out;
  for (auto it = std::filesystem::recursive_directory_iterator(root);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    if (it->is_symlink() || it->is_regular_file())
      out.push_back(it->path().lexically_relative(root).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Missing parent folders are created, and an existing file is truncated.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {
// Little-endian, as zip fields are: 0x1234 is written as 0x34 then 0x12.
void put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
}  // namespace

std::string rawDeflate(const std::string& data) {
  z_stream z{};
  // Negative window bits make zlib emit raw deflate with no zlib header or checksum.
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound sizes the buffer so that one Z_FINISH call completes; the resize then trims to
  // the bytes actually written.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string makeZip(const std::vector<ZipItem>& items) {
  std::string out, central;
  for (const auto& item : items) {
    // A non-zero method stores packed verbatim. Otherwise method 8 (deflate) or 0 (stored) is
    // used.
    const std::string payload = item.method ? item.packed : item.deflate ? rawDeflate(item.data) : item.data;
    const uint16_t method = item.method ? item.method : item.deflate ? 8 : 0;
    // The CRC always covers the uncompressed data, even when packed is used; wrongCrc flips its
    // lowest bit in both headers.
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(item.data.data()), static_cast<uInt>(item.data.size()))) ^
        (item.wrongCrc ? 1u : 0u);
    // The local header's position, recorded for the central directory entry.
    const uint32_t offset = static_cast<uint32_t>(out.size());
    put32(out, 0x04034B50); put16(out, 20); put16(out, 0); put16(out, method);
    put32(out, item.dosDateTime); put32(out, crc);
    put32(out, static_cast<uint32_t>(payload.size())); put32(out, static_cast<uint32_t>(item.data.size()));
    put16(out, static_cast<uint16_t>(item.name.size())); put16(out, 0);
    out += item.name + payload;
    put32(central, 0x02014B50); put16(central, item.madeBy); put16(central, 20); put16(central, 0);
    put16(central, method); put32(central, item.dosDateTime); put32(central, crc);
    put32(central, static_cast<uint32_t>(payload.size())); put32(central, static_cast<uint32_t>(item.data.size()));
    put16(central, static_cast<uint16_t>(item.name.size())); put16(central, 0); put16(central, 0);
    put16(central, 0); put16(central, 0); put32(central, item.externalAttributes); put32(central, offset);
    central += item.name;
  }
  // The central directory follows all local entries; the end record gives its entry count twice,
  // its size and its offset, all truncated to 16 and 32 bits.
  const uint32_t centralOffset = static_cast<uint32_t>(out.size());
  out += central;
  put32(out, 0x06054B50); put16(out, 0); put16(out, 0);
  put16(out, static_cast<uint16_t>(items.size())); put16(out, static_cast<uint16_t>(items.size()));
  put32(out, static_cast<uint32_t>(central.size())); put32(out, centralOffset); put16(out, 0);
  return out;
}

std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(VMK_UNZIP_FIXTURES) / name;
}

}  // namespace unztest
