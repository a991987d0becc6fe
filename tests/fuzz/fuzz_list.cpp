// libFuzzer target: List on arbitrary bytes, and both listings of whatever it
// read. List must neither crash nor read outside what it read, the listings
// must never throw (names may be any bytes), and no box may wait.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "archive/ZipArchiver.h"
#include "cli/JsonOutput.h"
#include "cli/TableOutput.h"
#include "platform/DriveTable.h"
#include "platform/ScriptedUi.h"
#include "platform/UserInterface.h"
#include "platform/WinPath.h"

namespace {

struct FuzzSetup {
  platform::ScriptedUi ui;
  std::filesystem::path hostPath;
  std::string winPath;
  std::FILE* sink = nullptr;

  FuzzSetup() {
    // Only C: on "/": the run must not depend on what is mounted.
    platform::DriveTable::instance().resetToRootOnly();
    // Any prompt that still appears (a volume request) is refused.
    ui.setDefaultAnswer(platform::id::Cancel);
    platform::setUi(&ui);
    hostPath = std::filesystem::temp_directory_path() /
               ("vmk_fuzz_list_" + std::to_string(std::random_device{}()) + ".zip");
    winPath = platform::hostToWindows(hostPath.string());
    sink = std::fopen("/dev/null", "w");
  }
  ~FuzzSetup() {
    platform::setUi(nullptr);
    if (sink) std::fclose(sink);
    std::error_code ignored;
    std::filesystem::remove(hostPath, ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzSetup setup;
  {
    std::ofstream out(setup.hostPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  setup.ui.boxes.clear();

  archive::TZipArchiver zip;
  zip.SetUnattended(true);
  // The three character rules see the same bytes across the corpus.
  zip.SetCodePage(static_cast<archive::CodePageOpts>(size % 3));
  zip.OnMessage = [](archive::TZipArchiver&, int, const std::string&) {};
  zip.SetZipFileName(setup.winPath);

  std::string json = cli::dumpJson(cli::listingToJson(zip, {}));
  if (json.empty()) std::abort();
  cli::printListing(setup.sink, zip);
  return 0;
}
