// libFuzzer target: VMKZIP.DLL adding to and deleting from an existing
// archive made of arbitrary bytes (an archive a user adds to may be hostile
// too). Neither run may crash, and each must leave the archive either byte
// for byte as it was or a whole archive again: a directory that reads, every
// entry's local header where the directory says, an added file among its
// entries. No temporary file may stay behind.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "libabi/LibraryRecords.h"
#include "platform/DriveTable.h"
#include "platform/File.h"
#include "platform/WinPath.h"
#include "zipformat/ByteSource.h"
#include "zipformat/CentralDirectory.h"

extern "C" int32_t ZipLibExec(uint8_t* zipBlock);

namespace {

namespace fs = std::filesystem;
namespace z = vmklib::zip;

struct FuzzSetup {
  fs::path folder;
  fs::path archive;
  std::string winArchive;

  FuzzSetup() {
    // Only C: on "/": the run must not depend on what is mounted.
    platform::DriveTable::instance().resetToRootOnly();
    const std::string tag = std::to_string(::getpid()) + "_" + std::to_string(std::random_device{}());
    folder = fs::temp_directory_path() / ("vmk_fuzz_ziplib_" + tag);
    fs::create_directories(folder);
    archive = folder / "input.zip";
    winArchive = platform::hostToWindows(archive.string());
    const fs::path source = folder / "a.txt";
    std::ofstream(source, std::ios::binary) << "added by the fuzz run\n";
    fs::current_path(folder);
  }
  ~FuzzSetup() {
    std::error_code ignored;
    fs::current_path("/", ignored);
    fs::remove_all(folder, ignored);
  }
};

int32_t answerNothing(uint8_t*) { return 0; }

int32_t runOnce(const FuzzSetup& setup, bool add) {
  using namespace vmklib;
  BlockBuilder b(z::NewSize);
  b.put32(z::Caller, 1);
  b.put32(z::CallerVersion, kCallerVersion);
  b.put32(z::CallbackProc, b.addCallback(&answerNothing));
  b.put32(z::PasswordText, b.addString("", 81));
  b.put32(z::FixedTrueFlag, kTrue32);
  b.put32(z::NoDirEntriesFlag, kTrue32);
  b.put32(z::CompressionLevel, 1);
  b.put32(z::AddModeFlag, add ? kTrue32 : kFalse32);
  b.put32(z::DeleteModeFlag, add ? kFalse32 : kTrue32);
  b.put32(z::SpecCount, 1);
  b.put32(z::ArchiveName, b.addString(setup.winArchive));
  const int32_t records = b.addZeros(z::SpecRecordSize);
  b.put32(z::SpecRecords, records);
  b.put32(records, b.addString(add ? "a.txt" : "*.txt"));  // relative: stored as "a.txt"
  b.put32(z::NewLayoutMarker, kLayoutMarker);
  return ZipLibExec(b.data());
}

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The archive as it was, or one that reads whole (with the added entry).
void checkArchive(const FuzzSetup& setup, const std::string& before, bool added) {
  const std::string after = readAll(setup.archive);
  if (after == before) return;
  platform::File file = platform::File::open(setup.winArchive);
  if (!file.isOpen()) std::abort();
  zipformat::FileSource source(file);
  zipformat::CentralDirectory cd;
  std::string error;
  if (!zipformat::readCentralDirectory(source, cd, error)) std::abort();
  bool hasAdded = false;
  for (const zipformat::CentralEntry& e : cd.entries) {
    zipformat::LocalHeader local;
    if (!zipformat::readLocalHeader(source, e, cd.centralOffset, local, error)) std::abort();
    if (e.name == "a.txt") hasAdded = true;
  }
  if (added && !hasAdded) std::abort();
}

// Nothing but the archive and the file to add.
void checkLeftovers(const FuzzSetup& setup) {
  for (const auto& entry : fs::directory_iterator(setup.folder)) {
    const fs::path& path = entry.path();
    if (path != setup.archive && path != setup.folder / "a.txt") std::abort();
  }
}

void writeArchive(const FuzzSetup& setup, const uint8_t* data, size_t size) {
  std::ofstream out(setup.archive, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzSetup setup;
  const std::string input(reinterpret_cast<const char*>(data), size);
  for (const bool add : {true, false}) {
    writeArchive(setup, data, size);
    const int32_t result = runOnce(setup, add);
    if (result < 0) std::abort();
    checkArchive(setup, input, add && result > 0);
    checkLeftovers(setup);
    if (!fs::exists(setup.folder / "a.txt")) std::abort();
  }
  return 0;
}
