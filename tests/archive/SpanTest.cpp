// Spanned sets: WriteSpan over numbered files and over simulated removable
// disks that the scripted prompts swap, ReadSpan back into one archive, and
// the prompts and refusals on the way.
#include <cstdlib>
#include <filesystem>
#include <random>

#include "SpanFixture.h"
#include "archive/SpanZip64.h"
#include "archive/ZipArchiverError.h"
#include "platform/WinPath.h"

namespace {

using platform::ScriptedUi;
using testzip::Builder;
using testzip::Entry;
using testzip::readFile;

// Reads a little-endian 16-bit value at byte `at`. Each byte goes through uint8_t first, so a byte
// above 0x7F is not sign-extended into the high bits. Nothing checks bounds: the caller keeps at +
// 1 inside the string.
uint16_t u16At(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8));
}
// Joins two 16-bit halves with the low half first, so bytes 50 4B 03 04 read as 0x04034B50.
uint32_t u32At(const std::string& s, size_t at) {
  return u16At(s, at) | (static_cast<uint32_t>(u16At(s, at + 2)) << 16);
}

// Entries whose groups do not fit a 100-byte volume's rest in many places:
// long names, an empty file, a comment, data larger than a volume.
std::vector<Entry> mixedEntries() {
  // Group sizes against a 100-byte volume: "folder/bravo.txt" has a 46-byte local group (30 + 16)
  // and 150 bytes of data. The 32-character long name has a 62-byte local group and an 82-byte
  // central group (46 + 32 + 4 for its comment), so it fits only near the start of a volume.
  return {{.name = "a.txt", .data = "alpha alpha"},
          {.name = "folder/bravo.txt", .data = std::string(150, 'b')},
          {.name = "c", .data = ""},
          {.name = "long-name-for-a-header-group.txt", .data = std::string(40, 'l'),
           .comment = "note"},
          {.name = "d.bin", .data = std::string(90, '\x01')},
          {.name = "E.TXT", .data = "echo"}};
}

// Adds to the span fixture a reader that collects a numbered set's volumes from disk.
class SpanTest : public testzip::SpanFixture {
 protected:
  // The volumes of a numbered set, data001.zip first, as far as they go.
  std::vector<std::string> numberedVolumes(const std::string& folder, const std::string& stem) {
    std::vector<std::string> volumes;
    // Counts up from 1 and stops at the first missing number, so a gap ends the list. A set that
    // starts at a number other than 1 gives an empty list.
    for (int n = 1;; ++n) {
      char name[32];
      // For stem "data" and n = 1 this gives "data001.zip". %03d pads to three digits only, so n =
      // 1000 would give four.
      std::snprintf(name, sizeof name, "%s%03d.zip", stem.c_str(), n);
      std::string path = folder + "/" + name;
      if (!std::filesystem::exists(path)) return volumes;
      volumes.push_back(readFile(path));
    }
  }
};

TEST_F(SpanTest, NumberedFilesFillVolumesAndKeepGroupsTogether) {
  struct Case {
    // The byte limit for every volume of the set.
    int maxVolume;
    // Bytes held back on the first volume only. WriteSpan gets this value through
    // SetKeepFreeOnDisk1.
    int keepFree;
  } cases[] = {{100, 0}, {100, 40}, {1000, 300}};
  Builder b;
  b.entries = mixedEntries();
  b.archiveComment = "set comment";
  // The input is built once and shared by all cases. The checks below read b.layout, which
  // describes this built input, so the builder must not change after this line.
  const std::string input = b.build();
  const std::string in = put("input.zip", input);

  for (const auto& c : cases) {
    SCOPED_TRACE("volume " + std::to_string(c.maxVolume) + ", keep " + std::to_string(c.keepFree));
    // The folder is named by maxVolume + keepFree (100, 140 and 1300), so the sets of different
    // cases never share a folder.
    const std::string folder = hostDir + "/set" + std::to_string(c.maxVolume + c.keepFree);
    std::filesystem::create_directories(folder);
    const std::string winFolder = platform::hostToWindows(folder);
    zip.SetMaxVolumeSize(c.maxVolume);
    // For case {100, 40} this passes 60; for {1000, 300} it passes 700.
    zip.SetMinFreeVolumeSize(c.maxVolume - c.keepFree);
    zip.SetKeepFreeOnDisk1(c.keepFree);
    messages.clear();
    // ASSERT inside the loop stops the remaining cases too, not just this one.
    ASSERT_EQ(zip.WriteSpan(in, winFolder + "\\data.zip"), 0) << lastMessage();
    // Writing numbered files into a plain folder must finish without any prompt box.
    EXPECT_TRUE(ui.boxes.empty());

    const auto volumes = numberedVolumes(folder, "data");
    ASSERT_GE(volumes.size(), 2u);
    std::string stream;
    std::vector<size_t> starts;
    for (size_t v = 0; v < volumes.size(); ++v) {
      // Volume 0 loses keepFree from its limit. For case {100, 40} it may hold 60 bytes, and each
      // later volume 100.
      const size_t usable = c.maxVolume - (v == 0 ? c.keepFree : 0);
      EXPECT_LE(volumes[v].size(), usable) << "volume " << v;
      // starts[v] is the offset of volume v in the joined stream, which volumeOf searches.
      starts.push_back(stream.size());
      stream += volumes[v];
    }
    // The stream is the input plus 4 leading bytes, which the next line checks against
    // kDescriptorSig. So every input offset appears 4 bytes later in the stream, hence the "4 +"
    // below.
    ASSERT_EQ(stream.size(), input.size() + 4);
    EXPECT_EQ(u32At(stream, 0), testzip::kDescriptorSig);
    // Returns the last volume starting at or before `at`. With starts {0, 100, 160}, at = 130
    // gives volume 1.
    auto volumeOf = [&](size_t at) {
      size_t v = 0;
      while (v + 1 < starts.size() && starts[v + 1] <= at) ++v;
      return v;
    };
    // Every group lies on one volume, and the central headers and the end
    // record name the volume and offset where their records landed.
    for (size_t i = 0; i < b.entries.size(); ++i) {
      // Where entry i's central header sits in the stream: its input offset plus the 4-byte lead.
      const size_t central = 4 + b.layout.centralHeaderStarts[i];
      // The local header's offset is read from field 42 of the central header in the unsplit
      // input. That is the offset the header held before spanning rewrote it.
      const size_t local = 4 + u32At(input, b.layout.centralHeaderStarts[i] + 42);
      // A local group is the fixed 30-byte header plus the name; the builder adds no extra field.
      const size_t localGroup = 30 + b.entries[i].name.size();
      // A central group is the fixed 46-byte header, the name and the comment; for the long-name
      // entry that is 82 bytes.
      const size_t centralGroup = 46 + b.entries[i].name.size() + b.entries[i].comment.size();
      EXPECT_EQ(volumeOf(local), volumeOf(local + localGroup - 1)) << b.entries[i].name;
      EXPECT_EQ(volumeOf(central), volumeOf(central + centralGroup - 1)) << b.entries[i].name;
      // After spanning, field 34 holds the 0-based volume of the local header, and field 42 its
      // offset counted from that volume's start.
      EXPECT_EQ(u16At(stream, central + 34), volumeOf(local)) << b.entries[i].name;
      EXPECT_EQ(u32At(stream, central + 42), local - starts[volumeOf(local)]) << b.entries[i].name;
    }
    // The end record's fields checked below are its disk number (+4), its central start disk (+6)
    // and its central offset (+16).
    const size_t end = 4 + b.layout.endRecordStart;
    const size_t firstCentral = 4 + b.layout.centralStart;
    // The end record lies on the final volume and nothing follows it on another volume.
    EXPECT_EQ(volumeOf(end), volumes.size() - 1);
    EXPECT_EQ(volumeOf(end), volumeOf(stream.size() - 1));
    EXPECT_EQ(u16At(stream, end + 4), volumes.size() - 1);
    EXPECT_EQ(u16At(stream, end + 6), volumeOf(firstCentral));
    EXPECT_EQ(u32At(stream, end + 16), firstCentral - starts[volumeOf(firstCentral)]);
    // Only the 100-byte cases are checked, because their groups cannot all fit the space a volume
    // has left.
    if (c.maxVolume == 100) {
      // Some volume was closed early for a group: the rule was exercised.
      bool closedEarly = false;
      // The first volume is skipped because its limit may be lowered by keepFree. The last is
      // skipped because it can be short simply because the data ran out.
      for (size_t v = 1; v + 1 < volumes.size(); ++v) closedEarly |= volumes[v].size() < 100;
      EXPECT_TRUE(closedEarly);
    }

    // The directory reader follows the set; ReadSpan joins it back into the
    // very archive it came from.
    char last[32];
    // The set is named by its last volume; three volumes give "\data003.zip". %zu matches size_t.
    std::snprintf(last, sizeof last, "\\data%03zu.zip", volumes.size());
    zip.SetZipFileName(winFolder + last);
    // The directory reader counts entries across the whole set, starting from that last volume.
    ASSERT_EQ(zip.EntryCount(), static_cast<int>(b.entries.size()));
    // Entry takes a 0-based index here, and the name comes back with '\' in place of '/'.
    EXPECT_EQ(zip.Entry(1).FileName, "folder\\bravo.txt");
    std::string out = winFolder + "\\joined.zip";
    // `out` is read and may be rewritten. Given a full file name, it is left as it was (checked
    // next). Given a folder, as in the streamed test, it receives a name.
    ASSERT_EQ(zip.ReadSpan(winFolder + last, out), 0) << lastMessage();
    EXPECT_EQ(out, winFolder + "\\joined.zip");
    // Byte equality shows the join drops the 4-byte lead and restores every rewritten volume
    // number and offset.
    EXPECT_EQ(readFile(folder + "/joined.zip"), input);
  }
  // messages is cleared at the start of each case, so only the last case's messages (1000, 300)
  // are searched here.
  bool copyingLines = false;
  for (const auto& m : messages) copyingLines |= m.text == "Copying: folder\\bravo.txt";
  EXPECT_TRUE(copyingLines);
  EXPECT_NE(std::find_if(messages.begin(), messages.end(),
                         [](const auto& m) { return m.text == "Copying: Central directory"; }),
            messages.end());
}

// Local headers here carry zero CRC and sizes. Spanning and joining must carry each data
// descriptor along with its data.
TEST_F(SpanTest, StreamedEntriesKeepTheirDataBothWays) {
  const std::string input = testzip::streamedArchive(
      {{.name = "first.txt", .data = std::string(300, 'f')},
       {.name = "empty", .data = ""},
       {.name = "third.bin", .data = std::string(1000, '\x7f')}});
  const std::string in = put("streamed.zip", input);
  zip.SetMaxVolumeSize(256);
  zip.SetMinFreeVolumeSize(200);
  ASSERT_EQ(zip.WriteSpan(in, winDir + "\\s.zip"), 0);
  const auto volumes = numberedVolumes(hostDir, "s");
  // The data alone is 1300 bytes; split into volumes of at most 256 bytes it needs at least 6
  // volumes.
  ASSERT_GE(volumes.size(), 6u);
  size_t total = 0;
  for (const auto& v : volumes) total += v.size();
  // The volume sizes add up to the input plus the 4-byte lead, so no per-volume bytes are added.
  EXPECT_EQ(total, input.size() + 4);

  char last[32];
  std::snprintf(last, sizeof last, "\\s%03zu.zip", volumes.size());
  // A folder ending in '\' asks ReadSpan to choose the file name. The next checks require a .zip
  // name in that same folder.
  std::string out = winDir + "\\";
  ASSERT_EQ(zip.ReadSpan(winDir + last, out), 0);
  ASSERT_EQ(platform::extractFileExt(out), ".zip");
  EXPECT_EQ(platform::extractFilePath(out), winDir + "\\");
  EXPECT_EQ(readFile(host(out)), input);
  // testzip() checks each entry's CRC, and third.bin must still read back as 1000 bytes.
  const std::string check = "python3 -c \"import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
                            "sys.exit(z.testzip() is not None or len(z.read('third.bin'))!=1000)\" '" +
                            host(out) + "'";
  // std::system returns a raw wait status, which is 0 only when the shell exits with 0.
  EXPECT_EQ(std::system(check.c_str()), 0);
}

TEST_F(SpanTest, ReadingFromAVolumeOtherThanTheLastNamesIt) {
  Builder b;
  b.entries = mixedEntries();
  const std::string in = put("input.zip", b.build());
  zip.SetMaxVolumeSize(100);
  // With the minimum equal to the 100-byte limit, the set from mixedEntries spans at least three
  // volumes, as the next ASSERT requires.
  zip.SetMinFreeVolumeSize(100);
  ASSERT_EQ(zip.WriteSpan(in, winDir + "\\data.zip"), 0);
  ASSERT_GE(numberedVolumes(hostDir, "data").size(), 3u);
  // Unattended, the refusal is reported as a message rather than a box, so each case can check
  // messages.back().
  zip.SetUnattended(true);

  struct Case {
    const char* volume;
    int id;
    const char* text;
  } cases[] = {
      {"data001.zip", 11037,
       "This is the first disk in a backup set,\nplease insert the last disk of this set"},
      {"data002.zip", 11038,
       "This is the 2th disk in a backup set,\nplease insert the last disk of this set"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.volume);
    std::string out = winDir + "\\joined.zip";
    messages.clear();
    // The expected text for volume 2 reads "2th" exactly as the component produces it.
    EXPECT_EQ(zip.ReadSpan(winDir + "\\" + c.volume, out), -7);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().id, c.id);
    EXPECT_EQ(messages.back().text, c.text);
    // On failure `out` is emptied and no joined file is created.
    EXPECT_EQ(out, "");
    EXPECT_FALSE(std::filesystem::exists(hostDir + "/joined.zip"));
    EXPECT_FALSE(zip.UnzipRunning);
  }
}

TEST_F(SpanTest, ACancelledDiskPromptLeavesNoJoinedFile) {
  platform::DriveTable::instance().mapSimulatedDrive('A');
  insertDisk(1);
  // 100 bytes of 'x' hold no end record, so the reader cannot treat disk 1 as the last one and
  // must ask for another disk.
  testzip::writeFile(disks[0] + "/set.zip", std::string(100, 'x'));  // no end record
  // The single scripted answer cancels the first box; a second box would get no scripted answer.
  ui.answerBoxes({platform::id::Cancel});
  std::string out = winDir + "\\joined.zip";
  EXPECT_EQ(zip.ReadSpan("A:\\set.zip", out), -7);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "Please insert last disk\nin drive: A:\\");
  EXPECT_EQ(zip.ErrorCode, 11007);
  EXPECT_EQ(out, "");
  EXPECT_FALSE(std::filesystem::exists(hostDir + "/joined.zip"));
}

TEST_F(SpanTest, UnattendedWritesOnlyWhereNoPromptIsNeeded) {
  Builder b;
  b.entries = mixedEntries();
  const std::string in = put("input.zip", b.build());
  zip.SetUnattended(true);

  // A fixed folder needs no prompt, so the unattended write proceeds and creates fixed001.zip.
  EXPECT_EQ(zip.WriteSpan(in, winDir + "\\fixed.zip"), 0);
  EXPECT_TRUE(std::filesystem::exists(hostDir + "/fixed001.zip"));
  EXPECT_TRUE(messages.empty() || messages.back().id == 0);

  // The volume is there already: overwriting it needs a yes.
  messages.clear();
  // Same target again: fixed001.zip now exists, and overwriting it needs a confirmation that
  // unattended mode cannot give.
  EXPECT_EQ(zip.WriteSpan(in, winDir + "\\fixed.zip"), -7);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().id, 11025);

  // A removable drive needs a disk put in.
  platform::DriveTable::instance().mapSimulatedDrive('A');
  messages.clear();
  EXPECT_EQ(zip.WriteSpan(in, "A:\\set.zip"), -7);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().id, 11025);
  EXPECT_EQ(messages.back().text, "Unattended disk spanning not implemented");
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_FALSE(zip.ZipRunning);
}

// A few MB of text and noise, the same on every run.
std::vector<std::pair<std::string, std::string>> makeCorpus() {
  // The fixed seed makes the corpus identical on every run. random() % 9 picks among the nine
  // entries of words.
  std::mt19937 random(20261212);
  std::vector<std::pair<std::string, std::string>> files;
  const char* words[] = {"volume ", "archive ", "disk ", "header ", "central ", "label ",
                         "spanned ", "format ", "\n"};
  for (int i = 0; i < 6; ++i) {
    std::string text;
    while (text.size() < 300000) text += words[random() % 9];
    files.push_back({"docs/text" + std::to_string(i) + ".txt", text});
  }
  for (int i = 0; i < 4; ++i) {
    std::string noise(600000 + i * 1000, '\0');
    for (auto& c : noise) c = static_cast<char>(random());
    files.push_back({"bin/noise" + std::to_string(i) + ".dat", noise});
  }
  return files;
}

TEST_F(SpanTest, CorpusOverFloppiesJoinsIntoATestedArchive) {
  const auto corpus = makeCorpus();
  const std::string corpusDir = hostDir + "/corpus";
  for (const auto& [name, data] : corpus) {
    std::filesystem::create_directories(std::filesystem::path(corpusDir + "/" + name).parent_path());
    testzip::writeFile(corpusDir + "/" + name, data);
  }
  const std::string inputHost = hostDir + "/input.zip";
  // Runs inside corpusDir so the names stored are relative, like docs/text0.txt. The sorted
  // listing fixes the entry order, and the list comprehension is used only for its writes.
  const std::string make = "cd '" + corpusDir + "' && python3 -c \"import zipfile,sys,os\n"
                           "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
                           "  [z.write(os.path.join(d,f)) for d in ['docs','bin'] for f in sorted(os.listdir(d))]\" '" +
                           inputHost + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const std::string input = readFile(inputHost);

  // From here each prompt puts in the disk it names. diskFolder creates a new blank disk the first
  // time a number is asked for.
  obligingUser();
  ASSERT_EQ(zip.WriteSpan(platform::hostToWindows(inputHost), "A:\\backup.zip"), 0)
      << lastMessage();
  ASSERT_GE(disks.size(), 2u);
  EXPECT_EQ(ui.boxes.front().text, "Please insert disk volume 1\nin drive: A:\\");
  for (size_t n = 1; n <= disks.size(); ++n) {
    // label(n) also leaves disk n in the drive, so this loop ends with the last disk in.
    EXPECT_EQ(label(static_cast<int>(n)), "PKBACK# 00" + std::to_string(n));
    EXPECT_TRUE(std::filesystem::exists(disks[n - 1] + "/backup.zip"));
    EXPECT_LE(std::filesystem::file_size(disks[n - 1] + "/backup.zip"), 1457664u);
  }

  // The boxes are cleared so front() is the read's first prompt. Disk 1 is put back, so the reader
  // must first ask for the last disk.
  ui.boxes.clear();
  insertDisk(1);
  std::string out = winDir + "\\";
  ASSERT_EQ(zip.ReadSpan("A:\\backup.zip", out), 0) << lastMessage();
  EXPECT_EQ(ui.boxes.front().text, "Please insert last disk\nin drive: A:\\");
  EXPECT_EQ(readFile(host(out)), input);
  // unzip -t tests each entry. The diff that follows compares the extracted tree with the corpus
  // file by file.
  EXPECT_EQ(std::system(("unzip -tq '" + host(out) + "' >/dev/null").c_str()), 0);
  const std::string extract = "mkdir -p '" + hostDir + "/out' && cd '" + hostDir +
                              "/out' && unzip -q '" + host(out) + "' && diff -r '" + corpusDir +
                              "' .";
  EXPECT_EQ(std::system(extract.c_str()), 0);
}

TEST_F(SpanTest, TooSmallDiskIsRefusedAndLeftEmpty) {
  Builder b;
  b.entries = mixedEntries();
  const std::string in = put("input.zip", b.build());
  // Two passes, Retry then Cancel. The folder names include the answer value, so the passes never
  // share a disk folder.
  for (int answer : {platform::id::Retry, platform::id::Cancel}) {
    SCOPED_TRACE(answer);
    platform::DriveTable::instance().mapSimulatedDrive('A');
    const std::string small = hostDir + "/small" + std::to_string(answer);
    const std::string big = hostDir + "/big" + std::to_string(answer);
    std::filesystem::create_directories(small);
    std::filesystem::create_directories(big);
    ui.boxes.clear();
    messages.clear();
    bool smallIn = false;
    // The first prompt puts in the 30000-byte disk once. When the refusal box appears, the
    // 1457664-byte disk replaces it and the pass's answer is returned. Other prompts leave the
    // drive as it is.
    ui.onBox = [&](const ScriptedUi::Box& box) -> std::optional<int> {
      if (box.text == "This disk has not enough free space available") {
        platform::DriveTable::instance().insertMedium('A', big, "", 1457664);
        return answer;
      }
      if (!smallIn) platform::DriveTable::instance().insertMedium('A', small, "", 30000);
      smallIn = true;
      return std::nullopt;
    };
    const int result = zip.WriteSpan(in, "A:\\set.zip");
    // In both passes nothing is written to the disk that was refused.
    EXPECT_FALSE(std::filesystem::exists(small + "/set.zip"));
    const auto refusal = std::find_if(ui.boxes.begin(), ui.boxes.end(), [](const auto& box) {
      return box.text == "This disk has not enough free space available";
    });
    ASSERT_NE(refusal, ui.boxes.end());
    EXPECT_EQ(refusal->style, platform::mb::RetryCancel | platform::mb::IconStop);
    EXPECT_EQ(refusal->caption, ui.applicationTitle());
    if (answer == platform::id::Retry) {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(std::filesystem::exists(big + "/set.zip"));
    } else {
      EXPECT_EQ(result, -7);
      EXPECT_EQ(zip.ErrorCode, 11007);
      // The last box is still the refusal, so cancelling shows no further box.
      EXPECT_EQ(ui.boxes.back().text, refusal->text);  // the cancel itself is not shown
    }
  }
}

TEST_F(SpanTest, DiskAlreadyHoldingTheFileIsConfirmed) {
  Builder b;
  // Three entries of 90000 random bytes with 120000-byte disks: at most one entry's data fits a
  // disk, so the set needs at least three disks.
  std::mt19937 random(7);
  for (int i = 0; i < 3; ++i) {
    std::string data(90000, '\0');
    for (auto& c : data) c = static_cast<char>(random());
    b.entries.push_back({.name = "part" + std::to_string(i), .data = data});
  }
  const std::string input = b.build();
  const std::string in = put("input.zip", input);
  diskCapacity = 120000;
  platform::DriveTable::instance().mapSimulatedDrive('A');
  // diskCapacity is set first, so disks 1 to 3 are all created at 120000 bytes before writing
  // starts.
  diskFolder(3);
  // Disk 3 already holds a file with the target name, whose modification time is then set 48 hours
  // back.
  testzip::writeFile(disks[2] + "/set.zip", "somebody else's file");
  std::filesystem::last_write_time(disks[2] + "/set.zip",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
  insertDisk(1);

  // Asked for disk 2, the user first puts disk 1 back in and says No; asked
  // for disk 3, which holds a file of that name, the user says Yes.
  bool reinserted = false;
  // The first request for disk 2 puts disk 1 back instead. A Confirm box starting with "ATTENTION"
  // gets No, and any other Confirm gets Yes.
  ui.onBox = [&](const ScriptedUi::Box& box) -> std::optional<int> {
    const int n = askedDisk(box.text);
    if (n == 2 && !reinserted) {
      reinserted = true;
      insertDisk(1);
    } else if (n > 0) {
      insertDisk(n);
    }
    if (box.caption == "Confirm") return box.text.rfind("ATTENTION", 0) == 0 ? platform::id::No
                                                                             : platform::id::Yes;
    return std::nullopt;
  };
  ASSERT_EQ(zip.WriteSpan(in, "A:\\set.zip"), 0) << lastMessage();
  std::vector<ScriptedUi::Box> confirms;
  for (const auto& box : ui.boxes)
    if (box.caption == "Confirm") confirms.push_back(box);
  // Exactly two confirmations: one for the reinserted disk 1 and one for the existing file on disk
  // 3.
  ASSERT_EQ(confirms.size(), 2u);
  EXPECT_EQ(confirms[0].text,
            "ATTENTION: This is previous disk no 1!!!\nAre you sure you want to overwrite the "
            "contents");
  EXPECT_EQ(confirms[0].style, platform::mb::YesNoCancel | platform::mb::IconExclamation |
                                   platform::mb::DefButton2);
  EXPECT_EQ(confirms[1].text, "There is already a file A:\\set.zip\nDo you want to overwrite this file");
  // Disk 3 now carries a set label, so its foreign file was overwritten and not skipped.
  EXPECT_EQ(label(1), "PKBACK# 001");
  EXPECT_EQ(label(3), "PKBACK# 003");

  // Replaces the scripted handler with one that puts in whichever disk is asked for, so the read
  // can walk the whole set.
  obligingUser();
  std::string out = winDir + "\\joined.zip";
  ASSERT_EQ(zip.ReadSpan("A:\\set.zip", out), 0) << lastMessage();
  EXPECT_EQ(readFile(host(out)), input);
}

}  // namespace

// ---- Sets that need Zip64 ------------------------------------------------------

namespace zip64 {

// Little-endian 8 bytes, lowest byte first.
std::string u64le(uint64_t v) {
  std::string s;
  for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}

// Builds a Zip64 extra block: header id 0x0001, then a 16-bit length whose high byte is always 0.
// Only data under 256 bytes is encoded correctly.
std::string block(const std::string& data) {
  std::string b = {'\x01', '\x00', static_cast<char>(data.size()), '\x00'};
  return b + data;
}

}  // namespace zip64

TEST(SpanZip64, CentralHeadersCarryWhatTheirFieldsCannot) {
  using archive::span::placeCentralHeader;
  // The explicit length 9 keeps the embedded zero byte, which a plain string literal would end at.
  const std::string other("UT\x05\x00\x01\x01\x02\x03\x04", 9);  // an extended timestamp, kept
  struct Case {
    const char* name;
    uint32_t packed, unpacked;  // as the header holds them
    std::string extra;
    uint32_t disk;
    uint64_t offset;
    uint16_t wantDisk;
    uint32_t wantOffset;
    std::string wantExtra;
  };
  // In the last case, volume 70000 is 0x00011170. The field saturates to 0xFFFF and the block
  // holds 70 11 01 00.
  const Case cases[] = {
      {"values that fit change the fields and nothing else", 10, 20, other, 3, 1000, 3, 1000,
       other},
      {"an offset of 4 GiB goes into a new block, first", 10, 20, other, 0, 1ull << 32, 0,
       0xFFFFFFFF, zip64::block(zip64::u64le(1ull << 32)) + other},
      {"saturated sizes stay in the block, the offset joins them", 0xFFFFFFFF, 0xFFFFFFFF,
       other + zip64::block(zip64::u64le(5ull << 30) + zip64::u64le(4ull << 30)), 2,
       0x1'0000'0010, 2, 0xFFFFFFFF,
       zip64::block(zip64::u64le(5ull << 30) + zip64::u64le(4ull << 30) +
                    zip64::u64le(0x1'0000'0010)) + other},
      {"a saturated size with a small offset keeps its block as it was", 0xFFFFFFFF, 7,
       zip64::block(zip64::u64le(6ull << 30)), 1, 99, 1, 99,
       zip64::block(zip64::u64le(6ull << 30))},
      {"volume 65,535 and beyond goes into the block", 10, 20, "", 70000, 5, 0xFFFF, 5,
       zip64::block(std::string("\x70\x11\x01\x00", 4))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A zeroed 46-byte central header. Only the signature, the two sizes (fields 20 and 24) and
    // the extra length (bytes 30 and 31) are filled in.
    std::string h(46, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) h[at + i] = static_cast<char>(v >> (8 * i));
    };
    put32(0, 0x02014B50);
    put32(20, c.packed);
    put32(24, c.unpacked);
    h[30] = static_cast<char>(c.extra.size());
    h[31] = static_cast<char>(c.extra.size() >> 8);
    std::string extra = c.extra;
    auto* bytes = reinterpret_cast<uint8_t*>(h.data());
    // Writes disk and offset into fields 34 and 42, and may rewrite `extra`. The next lines check
    // the fields, the new extra, and that the length at 30 matches it.
    placeCentralHeader({bytes, 46}, extra, c.disk, c.offset);
    const auto r = archive::recordReader({bytes, 46});
    EXPECT_EQ(r.u16(34), c.wantDisk);
    EXPECT_EQ(r.u32(42), c.wantOffset);
    EXPECT_EQ(extra, c.wantExtra);
    EXPECT_EQ(r.u16(30), extra.size());
    // Reading back must give the full values from the fields or the block, whichever holds them.
    const auto values = archive::span::centralValues({bytes, 46}, extra);
    EXPECT_EQ(values.disk, c.disk);
    EXPECT_EQ(values.offset, c.offset);
  }

  // A saturated field whose value is missing is damage, not a guess.
  std::string h(46, '\0');
  // The packed size is saturated but the extra is empty, so there is no 64-bit value to find and
  // the call must throw.
  for (int i = 20; i < 24; ++i) h[i] = '\xFF';
  std::string empty;
  EXPECT_THROW(placeCentralHeader({reinterpret_cast<uint8_t*>(h.data()), 46}, empty, 0, 0),
               archive::EZipArchiver);
}

TEST(SpanZip64, EndRecordsSaturateAndAZip64RecordCarriesTheValues) {
  using archive::span::EndValues;
  EndValues small;
  small.totalEntries = small.entriesOnDisk = 3;
  small.centralSize = 300;
  small.centralOffset = 4000;
  small.thisDisk = 2;
  small.centralDisk = 1;
  // When every value fits, only the 22-byte plain end record is written.
  EXPECT_EQ(archive::span::endRecords(small, 0, 3).size(), 22u);

  EndValues big = small;
  big.totalEntries = big.entriesOnDisk = 70000;
  big.centralOffset = 5ull << 30;
  const std::string records = archive::span::endRecords(big, 1234, 3);
  // 56 bytes of Zip64 end record, a 20-byte locator, then the 22-byte plain end record.
  ASSERT_EQ(records.size(), 56u + 20u + 22u);
  const auto* bytes = reinterpret_cast<const uint8_t*>(records.data());
  const auto parsed = archive::span::parseZip64End({bytes, 56});
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->totalEntries, 70000u);
  EXPECT_EQ(parsed->centralOffset, 5ull << 30);
  EXPECT_EQ(parsed->thisDisk, 2u);
  EXPECT_EQ(parsed->centralDisk, 1u);
  const auto r = archive::recordReader({bytes, records.size()});
  EXPECT_EQ(r.u32(56), 0x07064B50u);
  EXPECT_EQ(r.u32(60), 2u);     // the record's volume
  EXPECT_EQ(r.u32(64), 1234u);  // its offset there
  EXPECT_EQ(r.u32(72), 3u);     // volumes in all
  // The plain end record starts after the other two records: 56 + 20 = 76.
  const archive::EndRecord end = archive::EndRecord::parse({bytes + 76, 22});
  EXPECT_EQ(end.totalEntries, 0xFFFF);
  EXPECT_EQ(end.centralOffset, 0xFFFFFFFFu);
  EXPECT_EQ(end.centralSize, 300u);  // what fits stays itself
  EXPECT_EQ(end.thisDisk, 2);
}

TEST_F(SpanTest, MoreEntriesThanTheEndRecordCountsSpanAndJoinWithZip64Records) {
  // Python writes the count in a Zip64 end record; one entry is streamed
  // with a Zip64 local field and so a 64-bit data descriptor.
  const std::string inputHost = hostDir + "/many.zip";
  // The wrapper offers write, flush and tell but no seek. 65600 empty entries plus streamed.txt
  // make 65601, more than the 65535 a 16-bit count holds.
  const std::string make =
      "python3 -c \"import sys, zipfile\n"
      "class Stream:\n"
      "  def __init__(s, f): s.f = f\n"
      "  def write(s, b): return s.f.write(b)\n"
      "  def flush(s): s.f.flush()\n"
      "  def tell(s): return s.f.tell()\n"
      "with open(sys.argv[1], 'wb') as f, zipfile.ZipFile(Stream(f), 'w') as z:\n"
      "  with z.open('streamed.txt', 'w', force_zip64=True) as e: e.write(b'streamed ' * 50)\n"
      "  for i in range(65600): z.writestr('f%05d' % i, b'')\n\" '" +
      inputHost + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  // With a 2,000,000-byte limit, the ASSERT below expects at least three volumes.
  zip.SetMaxVolumeSize(2'000'000);
  ASSERT_EQ(zip.WriteSpan(platform::hostToWindows(inputHost), winDir + "\\many.zip"), 0)
      << lastMessage();
  const auto volumes = numberedVolumes(hostDir, "many");
  ASSERT_GE(volumes.size(), 3u);
  // The last volume: a Zip64 end record and its locator right in front of
  // the end record, whose count is saturated.
  const std::string& last = volumes.back();
  ASSERT_GE(last.size(), 98u);
  // The last 98 bytes are taken as the three end records in the 56 + 20 + 22 layout, which leaves
  // no room for an archive comment.
  const auto* tail = reinterpret_cast<const uint8_t*>(last.data()) + last.size() - 98;
  const auto zip64 = archive::span::parseZip64End({tail, 56});
  ASSERT_TRUE(zip64.has_value());
  EXPECT_EQ(zip64->totalEntries, 65601u);
  EXPECT_EQ(zip64->thisDisk, volumes.size() - 1);
  EXPECT_EQ(archive::EndRecord::parse({tail + 76, 22}).totalEntries, 0xFFFF);

  // The directory reader lists the set from its last volume.
  char lastName[32];
  std::snprintf(lastName, sizeof lastName, "\\many%03zu.zip", volumes.size());
  zip.SetZipFileName(winDir + lastName);
  // The count must come from the Zip64 end record, since the plain record shows only 0xFFFF.
  EXPECT_EQ(zip.EntryCount(), 65601) << lastMessage();

  std::string out = winDir + "\\joined.zip";
  ASSERT_EQ(zip.ReadSpan(winDir + lastName, out), 0) << lastMessage();
  const std::string check =
      "python3 -c \"import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
      "sys.exit(z.testzip() is not None or len(z.infolist()) != 65601 or "
      "z.read('streamed.txt') != b'streamed ' * 50)\" '" + host(out) + "'";
  EXPECT_EQ(std::system(check.c_str()), 0);
  EXPECT_EQ(std::system(("unzip -tq '" + host(out) + "' >/dev/null").c_str()), 0);
}
