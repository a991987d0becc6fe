#pragma once
// Spanned sets under test: input archives built byte by byte, numbered
// files in the temporary folder, and a simulated removable drive A: whose
// disks (one folder each) the scripted prompts put in as they are asked
// for.

#include <string>
#include <vector>

#include "ArchiverFixture.h"
#include "ZipBuilder.h"
#include "platform/DriveTable.h"

namespace testzip {

// An archive whose local headers carry CRC and sizes 0, the real ones
// following the data in a descriptor, as a writer that cannot seek makes
// them.
inline std::string streamedArchive(const std::vector<Entry>& entries) {
  std::string out, central;
  for (Entry e : entries) {
    e.flags |= 0x0008;  // sizes in a data descriptor behind the data
    const uint32_t offset = static_cast<uint32_t>(out.size());
    le32(out, kLocalSig);
    le16(out, 20);
    le16(out, e.flags);
    le16(out, 0);
    le32(out, e.dosDateTime);
    le32(out, 0);
    le32(out, 0);
    le32(out, 0);
    le16(out, static_cast<uint16_t>(e.name.size()));
    le16(out, 0);
    out += e.name + e.data;
    le32(out, kDescriptorSig);
    le32(out, crcOf(e.data));
    le32(out, static_cast<uint32_t>(e.data.size()));
    le32(out, static_cast<uint32_t>(e.data.size()));
    central += Builder::centralHeader(e, offset);
  }
  archive::EndRecord end;
  end.entriesOnDisk = end.totalEntries = static_cast<uint16_t>(entries.size());
  end.centralSize = static_cast<uint32_t>(central.size());
  end.centralOffset = static_cast<uint32_t>(out.size());
  return out + central + endRecordBytes(end);
}

class SpanFixture : public ArchiverFixture {
 protected:
  void SetUp() override {
    ArchiverFixture::SetUp();
    zip.SetHowToDelete(archive::DeleteOpts::htdFinal);
  }

  std::string host(const std::string& winPath) const { return platform::windowsToHost(winPath); }

  // Disk n (from 1) of drive A:, a new blank one the first time.
  std::string diskFolder(int n) {
    while (static_cast<int>(disks.size()) < n) {
      std::string folder = hostDir + "/disk" + std::to_string(disks.size() + 1);
      std::filesystem::create_directories(folder);
      platform::DriveTable::instance().insertMedium('A', folder, "", diskCapacity);
      disks.push_back(folder);
    }
    return disks[static_cast<size_t>(n - 1)];
  }
  void insertDisk(int n) {
    platform::DriveTable::instance().reinsertMedium('A', diskFolder(n));
  }
  std::string label(int n) {
    std::string current;
    insertDisk(n);
    if (auto d = platform::DriveTable::instance().find('A')) current = d->label;
    return current;
  }

  // The number a prompt asks for: "volume N ..." or, for the last disk,
  // the last disk made.
  int askedDisk(const std::string& text) const {
    if (text.rfind("Please insert last disk", 0) == 0) return static_cast<int>(disks.size());
    const std::string key = "volume ";
    size_t at = text.find(key);
    if (at == std::string::npos) return 0;
    return std::stoi(text.substr(at + key.size()));
  }

  // A user who puts in whichever disk a prompt asks for.
  void obligingUser() {
    platform::DriveTable::instance().mapSimulatedDrive('A');
    ui.onBox = [this](const platform::ScriptedUi::Box& box) -> std::optional<int> {
      if (int n = askedDisk(box.text); n > 0) insertDisk(n);
      return std::nullopt;
    };
  }

  std::vector<std::string> boxTexts() const {
    std::vector<std::string> texts;
    for (const auto& b : ui.boxes) texts.push_back(b.text);
    return texts;
  }

  std::vector<std::string> disks;
  int64_t diskCapacity = 1457664;
};

}  // namespace testzip
