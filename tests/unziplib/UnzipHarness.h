#pragma once
// Drives VMKUNZIP.DLL as the archive component does: the library is loaded
// from the program's folder, each call gets a parameter block made by
// BlockBuilder, and a test callback records every CallbackRecord and answers
// questions from a script.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Scratch.h"

namespace unztest {

struct Call {
  int32_t action = 0;
  int32_t code = 0;
  int32_t value = 0;
  std::string text;
};

// What the test callback answers. Each handler may change the record's
// Code, Value and Text; empty handlers leave the library's values.
struct Script {
  std::function<void(int32_t& code, int32_t& value, std::string& text)> password;
  std::function<void(int32_t& code, int32_t& value, std::string& text)> overwrite;
  std::function<void(int32_t& code, int32_t& value, std::string& text)> crcError;
  // Answer non-zero (stop) at the callback with this index (0-based).
  std::optional<size_t> stopAtCall;
};

struct Options {
  bool test = false;
  bool dirNames = true;
  bool overwrite = false;
  bool update = false;
  bool freshen = false;
  std::string password;
  std::vector<std::string> specs;
  int passwordRequests = 1;
  bool olderLayout = false;  // the 16,464-byte record of pre-1.52 callers
};

struct Outcome {
  int32_t result = 0;
  std::vector<Call> calls;
  bool callerMismatch = false;  // a record came back without our Caller

  std::vector<Call> ofAction(int32_t action) const;
  // Message codes (action 4), in order.
  std::vector<int32_t> messageCodes() const;
  bool hasMessage(int32_t code) const;
  // Every message text, one a line (for failure output).
  std::string messages() const;
};

// Runs UnzipLibExec on the archive at `archive` (a host path).
Outcome runUnzip(const std::filesystem::path& archive, const Options& options,
                 const Script& script = {});
// The library's GetUnzipLibVersion.
int32_t unzipVersion();

// A fresh folder, made the current folder for the scope; removed after.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  // The folder that holds the current folder: where nothing may appear.
  const std::filesystem::path& outer() const { return m_outer; }
  // The current folder of the scope.
  const std::filesystem::path& inner() const { return m_inner; }

 private:
  testsupport::ScratchDir m_scratch{"vmk_unziplib_"};
  std::filesystem::path m_outer;
  std::filesystem::path m_inner;
  std::filesystem::path m_oldCwd;
};

// Every regular file and link below `root`, as relative paths.
std::vector<std::string> listTree(const std::filesystem::path& root);
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// Small archives for behaviour tests.
struct ZipItem {
  std::string name;
  std::string data;
  bool deflate = true;
  uint32_t dosDateTime = 0x5A8C6000;  // 2025-04-12 12:00:00
  uint32_t externalAttributes = 0x20;
  uint16_t madeBy = 20;    // high byte 3: Unix, with the mode in the attributes' high half
  bool wrongCrc = false;   // both headers carry a CRC one bit off
  // Other than 0: the entry's method, with `packed` as its stored bytes.
  uint16_t method = 0;
  std::string packed = {};
};
std::string makeZip(const std::vector<ZipItem>& items);
// Deflated without a header, as a zip entry stores it.
std::string rawDeflate(const std::string& data);

// The fixture folder in the source tree.
std::filesystem::path fixture(const std::string& name);

}  // namespace unztest
