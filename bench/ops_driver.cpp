// Drives VMKZIP.DLL and VMKUNZIP.DLL straight through their entry points,
// with a callback that only counts, so that ops_bench.py can time the
// libraries without the command-line tool around them.
//
//   ops_driver add ARCHIVE LEVEL [--update] FILESPEC...   (recursing, paths kept)
//   ops_driver delete ARCHIVE FILESPEC...
//   ops_driver extract ARCHIVE                        (into the current folder)
//   ops_driver test ARCHIVE
//
// The libraries are loaded from the folder of this program. Prints the
// library's result and the number of error messages; exits 1 when anything
// went wrong.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "libabi/LibraryRecords.h"
#include "libabi/ParamBlocks.h"
#include "platform/WinPath.h"

namespace {

int g_errors = 0;

int32_t countingCallback(uint8_t* record) {
  if (vmklib::get32(record, vmklib::cb::ActionCode) == vmklib::kActionMessage &&
      vmklib::get32(record, vmklib::cb::Code) != 0) {
    if (++g_errors <= 5)
      std::fprintf(stderr, "message %d: %s\n", vmklib::get32(record, vmklib::cb::Code),
                   reinterpret_cast<const char*>(record + vmklib::cb::Text));
  }
  return 0;
}

std::string programFolder() {
  return std::filesystem::canonical("/proc/self/exe").parent_path().string();
}

vmklib::ExecFn loadExec(const char* library, const char* entry) {
  const std::string path = programFolder() + "/" + library;
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), ::dlerror());
    std::exit(2);
  }
  return reinterpret_cast<vmklib::ExecFn>(::dlsym(handle, entry));
}

std::string winPath(const std::string& host) {
  return platform::toWindowsPath(std::filesystem::absolute(host).string());
}

int32_t runZip(bool add, const std::string& archive, int level, bool update,
               const std::vector<std::string>& specs) {
  using namespace vmklib;
  // The zip layout of version 151 (no extra fields), as the driver always
  // wrote it.
  ZipBlockFields f;
  f.version = zip::NewLayoutVersion;
  f.caller = 1;
  f.callback = &countingCallback;
  f.suffixes = ".gif:.png:.z:.zip:.zoo:.arc:.lzh:.arj:.taz:.tgz:.lha";
  f.hiddenFiles = true;
  f.noDirEntries = true;
  f.level = level;
  f.recurse = add;
  f.addMode = add;
  f.deleteMode = !add;
  f.update = update;
  f.archiveName = winPath(archive);
  f.specs = specs;
  BlockBuilder b = encodeZipBlock(f);
  return loadExec("VMKZIP.DLL", "ZipLibExec")(b.data());
}

int32_t runUnzip(bool test, const std::string& archive) {
  using namespace vmklib;
  // The unzip layout without a password field or request count.
  UnzipBlockFields f;
  f.version = unzip::NewLayoutVersion;
  f.caller = 1;
  f.callback = &countingCallback;
  f.test = test;
  f.dirNames = true;
  f.overwrite = true;
  f.archiveName = winPath(archive);
  BlockBuilder b = encodeUnzipBlock(f);
  return loadExec("VMKUNZIP.DLL", "UnzipLibExec")(b.data());
}

int usage() {
  std::fprintf(stderr,
               "usage: ops_driver add ARCHIVE LEVEL [--update] FILESPEC...\n"
               "       ops_driver delete ARCHIVE FILESPEC...\n"
               "       ops_driver extract|test ARCHIVE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string verb = argv[1];
  const std::string archive = argv[2];
  int32_t result = 0;
  if (verb == "add") {
    if (argc < 5) return usage();
    const int level = std::atoi(argv[3]);
    bool update = false;
    std::vector<std::string> specs;
    for (int i = 4; i < argc; ++i) {
      if (std::strcmp(argv[i], "--update") == 0) update = true;
      else specs.push_back(argv[i]);
    }
    result = runZip(true, archive, level, update, specs);
  } else if (verb == "delete") {
    result = runZip(false, archive, 0, false, std::vector<std::string>(argv + 3, argv + argc));
  } else if (verb == "extract" || verb == "test") {
    result = runUnzip(verb == "test", archive);
  } else {
    return usage();
  }
  std::printf("%d %d\n", result, g_errors);
  return g_errors == 0 ? 0 : 1;
}
