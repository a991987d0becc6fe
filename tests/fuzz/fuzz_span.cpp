// libFuzzer target: ReadSpan on arbitrary volumes, and WriteSpan on arbitrary
// input. The input's first byte gives the number of volumes (1 to 4), the
// next pairs of bytes where the rest is cut; the pieces become data001.zip,
// data002.zip, ... on a fixed drive and ReadSpan joins them from the last
// one. The whole rest is also handed to WriteSpan as a plain archive, with
// small volumes. Neither may crash, loop, read outside what it read or
// change what it reads. A failed ReadSpan leaves no partial output; a failed
// WriteSpan keeps the volumes it finished (a user holds those disks already)
// but answers with a failure code, and both leave nothing but their own
// numbered files behind.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>

#include "archive/ZipArchiver.h"
#include "platform/DriveTable.h"
#include "platform/ScriptedUi.h"
#include "platform/UserInterface.h"
#include "platform/WinPath.h"

namespace {

struct FuzzSetup {
  platform::ScriptedUi ui;
  std::filesystem::path folder;
  std::string winFolder;

  FuzzSetup() {
    platform::DriveTable::instance().resetToRootOnly();
    ui.setDefaultAnswer(platform::id::Cancel);
    platform::setUi(&ui);
    folder = std::filesystem::temp_directory_path() /
             ("vmk_fuzz_span_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    winFolder = platform::hostToWindows(folder.string());
  }
  ~FuzzSetup() {
    platform::setUi(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  void clear() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
      std::filesystem::remove(entry.path(), ignored);
    ui.boxes.clear();
  }
  // Whether the file still holds exactly these bytes.
  bool holds(const std::string& name, const uint8_t* data, size_t size) const {
    std::ifstream in(folder / name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.size() == size && (size == 0 || std::memcmp(bytes.data(), data, size) == 0);
  }
  // Whether the folder holds only `keep` and the volumes base001.zip,
  // base002.zip, ... numbered without a gap.
  bool onlyVolumesOf(const std::string& base, const std::set<std::string>& keep) const {
    std::set<std::string> volumes;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (keep.count(name)) continue;
      if (name.size() != base.size() + 7 || name.compare(0, base.size(), base) != 0) return false;
      volumes.insert(name);
    }
    for (size_t n = 1; n <= volumes.size(); ++n) {
      char expected[64];
      std::snprintf(expected, sizeof expected, "%s%03zu.zip", base.c_str(), n);
      if (!volumes.count(expected)) return false;
    }
    return true;
  }
  std::string write(const std::string& name, const uint8_t* data, size_t size) {
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return winFolder + "\\" + name;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzSetup setup;
  if (size < 1) return 0;
  setup.clear();
  const size_t volumes = 1 + data[0] % 4;
  size_t at = 1;
  std::vector<size_t> cuts;
  for (size_t v = 1; v < volumes && at + 2 <= size; ++v, at += 2)
    cuts.push_back(static_cast<size_t>(data[at]) | (static_cast<size_t>(data[at + 1]) << 8));
  const uint8_t* rest = data + at;
  const size_t restSize = size - at;

  std::string last;
  std::set<std::string> inputs;
  std::vector<std::pair<size_t, size_t>> pieces;
  size_t from = 0;
  for (size_t v = 0; v <= cuts.size(); ++v) {
    size_t to = v < cuts.size() ? std::min(restSize, from + cuts[v]) : restSize;
    char name[16];
    std::snprintf(name, sizeof name, "data%03zu.zip", v + 1);
    last = setup.write(name, rest + from, to - from);
    inputs.insert(name);
    pieces.emplace_back(from, to);
    from = to;
  }

  archive::TZipArchiver zip;
  zip.SetUnattended(true);
  zip.SetHowToDelete(archive::DeleteOpts::htdFinal);
  zip.OnMessage = [](archive::TZipArchiver&, int, const std::string&) {};
  std::string out = setup.winFolder + "\\joined.zip";
  const int read = zip.ReadSpan(last, out);
  if (read != 0 && (!out.empty() || std::filesystem::exists(setup.folder / "joined.zip")))
    std::abort();
  for (size_t v = 0; v < pieces.size(); ++v) {
    char name[16];
    std::snprintf(name, sizeof name, "data%03zu.zip", v + 1);
    if (!setup.holds(name, rest + pieces[v].first, pieces[v].second - pieces[v].first))
      std::abort();
  }
  inputs.insert("joined.zip");
  if (!setup.onlyVolumesOf("out", inputs)) std::abort();  // no volume of its own yet

  const std::string plain = setup.write("plain.zip", rest, restSize);
  zip.SetMaxVolumeSize(64 + static_cast<int>(size % 512));
  zip.SetMinFreeVolumeSize(64);
  const int written = zip.WriteSpan(plain, setup.winFolder + "\\out.zip");
  if (written != 0 && written != -7 && written != -8 && written != -9) std::abort();
  if (zip.ZipRunning || zip.UnzipRunning) std::abort();
  if (!setup.holds("plain.zip", rest, restSize)) std::abort();
  inputs.insert("plain.zip");
  if (!setup.onlyVolumesOf("out", inputs)) std::abort();
  return 0;
}
