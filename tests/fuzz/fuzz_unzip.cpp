// libFuzzer target: UnzipLibExec on arbitrary bytes, once testing and once
// extracting into a scratch folder. Neither may crash, read outside what the
// archive holds, write anywhere in its scratch tree but the target, or leave
// a temporary file behind; every question is answered (a password,
// overwrite, keep a damaged file) so that those paths are fuzzed too.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "libabi/LibraryRecords.h"
#include "libabi/ParamBlocks.h"
#include "platform/DriveTable.h"
#include "platform/WinPath.h"

extern "C" int32_t UnzipLibExec(uint8_t* block);

namespace {

namespace fs = std::filesystem;
namespace u = vmklib::unzip;
namespace cb = vmklib::cb;

// The scratch tree: the archive at its top and the target a few folders
// down, so that a name that climbs out of the target by one level or by
// several still lands inside the tree, where the check below sees it.
constexpr int kTargetDepth = 4;

struct FuzzSetup {
  fs::path outer;
  fs::path inner;
  fs::path archive;
  std::string winArchive;
  std::vector<fs::path> chain;  // the folders between outer and inner

  FuzzSetup() {
    // Only C: on "/": the run must not depend on what is mounted.
    platform::DriveTable::instance().resetToRootOnly();
    const std::string tag = std::to_string(::getpid()) + "_" + std::to_string(std::random_device{}());
    outer = fs::temp_directory_path() / ("vmk_fuzz_unzip_" + tag);
    inner = outer;
    for (int level = 1; level < kTargetDepth; ++level) {
      inner /= "level" + std::to_string(level);
      chain.push_back(inner);
    }
    inner /= "target";
    fs::create_directories(inner);
    archive = outer / "input.zip";
    winArchive = platform::hostToWindows(archive.string());
    fs::current_path(inner);
  }
  ~FuzzSetup() {
    std::error_code ignored;
    fs::remove_all(outer, ignored);
  }
};

int32_t answerEverything(uint8_t* record) {
  switch (vmklib::get32(record, cb::ActionCode)) {
    case vmklib::kActionPassword:
      vmklib::put32(record, cb::Code, 1);
      std::memcpy(record + cb::Text, "secret", 7);
      break;
    case vmklib::kActionOverwrite: vmklib::put32(record, cb::Value, 1); break;
    case vmklib::kActionCrcError: vmklib::put32(record, cb::Code, 1); break;
    default: break;
  }
  return 0;
}

int32_t runOnce(const std::string& archive, bool test) {
  vmklib::UnzipBlockFields f;
  f.caller = 1;
  f.callback = &answerEverything;
  f.test = test;
  f.dirNames = true;
  f.password = "pw";
  f.archiveName = archive;
  f.passwordRequests = 2;
  vmklib::BlockBuilder block = vmklib::encodeUnzipBlock(f);
  return UnzipLibExec(block.data());
}

// The library's temporary names: ".vmkunz-" + 16 hex digits + ".tmp". An
// entry may carry any name, so only the exact form counts.
bool isTemporaryName(const std::string& name) {
  static const std::string prefix = ".vmkunz-";
  if (name.size() != prefix.size() + 16 + 4 || name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name.compare(name.size() - 4, 4, ".tmp") != 0) return false;
  return name.find_first_not_of("0123456789abcdef", prefix.size()) == name.size() - 4;
}

// What a run may leave: files inside the target, none of them a temporary
// one, and nothing anywhere else in the scratch tree.
void checkPlaces(const FuzzSetup& setup) {
  for (auto it = fs::recursive_directory_iterator(setup.outer);
       it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& path = it->path();
    if (path == setup.inner) {
      it.disable_recursion_pending();
      continue;
    }
    if (path != setup.archive &&
        std::find(setup.chain.begin(), setup.chain.end(), path) == setup.chain.end())
      std::abort();
  }
  for (auto it = fs::recursive_directory_iterator(setup.inner);
       it != fs::recursive_directory_iterator(); ++it) {
    if (isTemporaryName(it->path().filename().string())) std::abort();
  }
}

void emptyFolder(const fs::path& folder) {
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(folder, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (!it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzSetup setup;
  {
    std::ofstream out(setup.archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const int32_t tested = runOnce(setup.winArchive, true);
  if (tested < 0) std::abort();
  const int32_t extracted = runOnce(setup.winArchive, false);
  if (extracted < 0) std::abort();
  checkPlaces(setup);
  emptyFolder(setup.inner);
  return 0;
}
