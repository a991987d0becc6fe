// Formatting the disks of a spanned set: the emulated format dialog on its
// own thread, the hook that forces the set's label and locks the dialog,
// the automatic start and close, a cancel, a failure and a system without
// the format facility.
#include <mutex>
#include <random>

#include "SpanFixture.h"
#include "platform/format/FormatDialog.h"

namespace {

using archive::AddOpts;
using archive::AddOptsEnum;
using platform::FormatDialogView;
using testzip::Builder;
using testzip::readFile;

// A seeded mt19937 gives the same bytes on every run, so a failure can be repeated.
std::string noise(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string data(size, '\0');
  for (auto& c : data) c = static_cast<char>(random());
  return data;
}

class FormatTest : public testzip::SpanFixture {
 protected:
  void SetUp() override {
    SpanFixture::SetUp();
    // Every test in this fixture writes a spanned set with erasing on, onto disks of 120000 bytes.
    zip.SetAddOptions(AddOpts{AddOptsEnum::AddDiskSpan, AddOptsEnum::AddDiskSpanErase});
    diskCapacity = 120000;
    obligingUser();
  }
  void TearDown() override {
    platform::setFormatDialogFace({});
    // Puts the facility back after the test that turns it off, so later tests still see it.
    platform::setFormatFacilityAvailable(true);
    SpanFixture::TearDown();
  }

  // Disk n as it comes from the drawer: old files and a label of its own,
  // or no file system at all.
  void usedDisk(int n, bool unformatted = false) {
    const std::string folder = diskFolder(n);
    testzip::writeFile(folder + "/holiday.jpg", "old pictures");
    // An unformatted disk gets an empty label and the unformatted flag; a formatted one is
    // labelled "HOLIDAYS", which the tests expect to be replaced by the set's label.
    platform::DriveTable::instance().insertMedium('A', folder, unformatted ? "" : "HOLIDAYS",
                                                  diskCapacity, unformatted);
  }

  // A user in front of the dialog, called on the dialog's thread.
  void faceUser(std::function<void(const FormatDialogView&)> user) {
    // The factory makes a new HeadlessFormatFace for each dialog, and every one wraps the same
    // user callback.
    platform::setFormatDialogFace([user] {
      return std::make_unique<platform::HeadlessFormatFace>(user);
    });
  }

  // rfind with position 0 acts as a prefix test, so only messages starting with "Copying: " are
  // skipped, and a test can demand that nothing else was reported.
  std::vector<int> messageIdsBesidesCopying() const {
    std::vector<int> ids;
    for (const auto& m : messages)
      if (m.text.rfind("Copying: ", 0) != 0) ids.push_back(m.id);
    return ids;
  }
  bool boxShown(const std::string& text) const {
    for (const auto& b : ui.boxes)
      if (b.text == text) return true;
    return false;
  }
};

TEST_F(FormatTest, WithoutConfirmationEveryDiskIsFormattedAndLabelled) {
  Builder b;
  // Together the two files are 180000 bytes of random data, more than one 120000-byte disk holds;
  // the test checks that exactly two disks were used.
  b.entries = {{.name = "one.bin", .data = noise(100000, 1)},
               {.name = "two.bin", .data = noise(80000, 2)}};
  const std::string input = b.build();
  const std::string in = put("input.zip", input);
  usedDisk(1, /*unformatted=*/true);
  usedDisk(2);
  platform::DriveTable::instance().removeMedium('A');
  // With confirmation off, both disks are erased without a Confirm box, and the test expects no
  // messages besides copying progress.
  zip.SetConfirmErase(false);

  ASSERT_EQ(zip.WriteSpan(in, "A:\\set.zip"), 0) << lastMessage();
  ASSERT_EQ(disks.size(), 2u);
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    // Labels follow the disk number: disk 1 gets "PKBACK# 001" and disk 2 gets "PKBACK# 002"; the
    // literal "00" prefix only fits numbers up to 9.
    EXPECT_EQ(label(n), "PKBACK# 00" + std::to_string(n));
    EXPECT_FALSE(platform::DriveTable::instance().find('A')->unformatted);
    EXPECT_FALSE(std::filesystem::exists(disks[n - 1] + "/holiday.jpg"));
    EXPECT_TRUE(std::filesystem::exists(disks[n - 1] + "/set.zip"));
  }
  EXPECT_TRUE(messageIdsBesidesCopying().empty());

  // Reading back with the add options cleared must give the input byte for byte.
  zip.SetAddOptions({});
  std::string out = winDir + "\\joined.zip";
  ASSERT_EQ(zip.ReadSpan("A:\\set.zip", out), 0);
  EXPECT_EQ(readFile(host(out)), input);
}

TEST_F(FormatTest, AnEarlierVolumePutBackIsAskedAboutBeforeItIsFormatted) {
  Builder b;
  b.entries = {{.name = "one.bin", .data = noise(100000, 3)},
               {.name = "two.bin", .data = noise(80000, 4)}};
  const std::string input = b.build();
  const std::string in = put("input.zip", input);
  zip.SetConfirmErase(false);
  bool putBack = false;
  // The first time disk 2 is asked for, disk 1 goes back in instead, so the component finds an
  // earlier volume; every later request gets the disk it names, and any Confirm box is answered No
  // so disk 1 is not overwritten.
  ui.onBox = [&](const platform::ScriptedUi::Box& box) -> std::optional<int> {
    const int n = askedDisk(box.text);
    if (n == 2 && !putBack) {
      putBack = true;
      insertDisk(1);
    } else if (n > 0) {
      insertDisk(n);
    }
    if (box.caption == "Confirm") return platform::id::No;
    // Boxes with any other caption get no scripted answer.
    return std::nullopt;
  };
  ASSERT_EQ(zip.WriteSpan(in, "A:\\set.zip"), 0) << lastMessage();
  EXPECT_TRUE(boxShown(
      "ATTENTION: This is previous disk no 1!!!\nAre you sure you want to overwrite the contents"));

  obligingUser();
  zip.SetAddOptions({});
  std::string out = winDir + "\\joined.zip";
  ASSERT_EQ(zip.ReadSpan("A:\\set.zip", out), 0);
  EXPECT_EQ(readFile(host(out)), input);
}

TEST_F(FormatTest, TheLabelStaysTheSetsWhateverTheUserTypes) {
  Builder b;
  b.entries = {{.name = "small.txt", .data = "small"}};
  const std::string in = put("input.zip", b.build());
  usedDisk(1);
  // The face callback runs on the dialog's thread while the test thread reads seen after
  // WriteSpan, so both sides take the mutex.
  std::mutex seenMutex;
  std::vector<FormatDialogView> seen;
  bool closing = false;
  faceUser([&](const FormatDialogView& v) {
    std::lock_guard lock(seenMutex);
    // Only on the first view does the user type "MYDISK" and press Start.
    if (seen.empty()) {
      platform::postText(platform::getDlgItem(v.dialog, platform::fmtdlg::Label), "MYDISK");
      platform::postMessage(platform::getDlgItem(v.dialog, platform::fmtdlg::Start),
                            platform::wm::BmClick, 0, 0);
    }
    seen.push_back(v);
    // The closing flag makes sure Close is posted once, even if several views show the finished
    // state.
    if (!closing && v.status == "Format complete." && v.closeText == "Close") {
      closing = true;
      platform::postMessage(platform::getDlgItem(v.dialog, platform::fmtdlg::Close),
                            platform::wm::BmClick, 0, 0);
    }
  });

  ASSERT_EQ(zip.WriteSpan(in, "A:\\set.zip"), 0) << lastMessage();
  EXPECT_EQ(label(1), "PKBACK# 001");
  EXPECT_FALSE(std::filesystem::exists(disks[0] + "/holiday.jpg"));
  std::lock_guard lock(seenMutex);
  // Takes the first view recorded during formatting: the label is already the set's, the Close
  // button reads Cancel, and the label and quick format boxes are locked.
  const auto formatting = std::find_if(seen.begin(), seen.end(),
                                       [](const FormatDialogView& v) { return v.formatting; });
  ASSERT_NE(formatting, seen.end());
  EXPECT_EQ(formatting->label, "PKBACK# 001");
  EXPECT_EQ(formatting->closeText, "Cancel");
  EXPECT_FALSE(formatting->labelEnabled);
  EXPECT_TRUE(formatting->quickFormat);
  EXPECT_FALSE(formatting->quickFormatEnabled);
  EXPECT_FALSE(formatting->systemFiles);
  // No view at any point showed the label the user typed.
  for (const auto& v : seen) EXPECT_NE(v.label, "MYDISK");
}

TEST_F(FormatTest, ACancelOrAFailedFormatStopsTheSet) {
  Builder b;
  b.entries = {{.name = "small.txt", .data = "small"}};
  const std::string in = put("input.zip", b.build());
  zip.SetConfirmErase(false);
  struct Case {
    const char* name;
    bool pullDisk;    // the disk is taken out while the dialog is up
    bool shown;       // 11007 appears in a box
  } cases[] = {{"cancel before the automatic start", false, false},
               {"the format fails", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    usedDisk(1);
    platform::DriveTable::instance().removeMedium('A');
    ui.boxes.clear();
    messages.clear();
    faceUser([&](const FormatDialogView& v) {
      // The flag is per thread, so the user acts only on the first view that a given thread sees.
      static thread_local bool acted = false;
      if (acted) return;
      acted = true;
      // Pulling the disk makes the format fail, while pressing Close before the automatic start
      // cancels it; both end in -7 with ErrorCode 11007, but only the failure shows the "User
      // canceled operation" box.
      if (c.pullDisk) platform::DriveTable::instance().removeMedium('A');
      else platform::postMessage(platform::getDlgItem(v.dialog, platform::fmtdlg::Close),
                                 platform::wm::BmClick, 0, 0);
    });
    EXPECT_EQ(zip.WriteSpan(in, "A:\\set.zip"), -7);
    EXPECT_EQ(zip.ErrorCode, 11007);
    EXPECT_EQ(boxShown("User canceled operation"), c.shown);
    // In both cases nothing is written and the old file stays.
    EXPECT_FALSE(std::filesystem::exists(disks[0] + "/set.zip"));
    EXPECT_TRUE(std::filesystem::exists(disks[0] + "/holiday.jpg"));
  }
}

TEST_F(FormatTest, WithoutAFormatFacilityTheSetIsWrittenSilently) {
  Builder b;
  b.entries = {{.name = "small.txt", .data = "small"}};
  const std::string in = put("input.zip", b.build());
  usedDisk(1);
  platform::DriveTable::instance().removeMedium('A');
  platform::setFormatFacilityAvailable(false);
  // With the facility off, FormatDisk returns -3 and WriteSpan still succeeds; the old file is
  // kept, the set's label is still applied, and only "Please insert disk" boxes appear.
  EXPECT_EQ(archive::ZipArchiverTestAccess(zip).FormatDisk(), -3);
  ASSERT_EQ(zip.WriteSpan(in, "A:\\set.zip"), 0);
  EXPECT_TRUE(std::filesystem::exists(disks[0] + "/holiday.jpg"));
  EXPECT_TRUE(std::filesystem::exists(disks[0] + "/set.zip"));
  EXPECT_EQ(label(1), "PKBACK# 001");
  EXPECT_TRUE(messageIdsBesidesCopying().empty());
  for (const auto& box : ui.boxes) EXPECT_EQ(box.text.rfind("Please insert disk", 0), 0u) << box.text;
}

}  // namespace
