// The parameter blocks as the fake libraries receive them, byte for byte:
// both layouts of each record, the flags, the strings behind the offsets.
#include "ZipArchiverTestAccess.h"
#include "BridgeFixture.h"

namespace testzip {
namespace {

using archive::AddOpts;
using archive::AddOptsEnum;
using archive::AddStoreExts;
using archive::AddStoreSuffixEnum;
using archive::ExtrOpts;
using archive::ExtrOptsEnum;
using archive::LibraryKind;
using vmklib::get16;
using vmklib::get32;
namespace zf = vmklib::zip;
namespace uf = vmklib::unzip;

// Checks the parameter blocks the fakes receive. The fake records the whole record, the strings
// behind its offsets, and the specs and exclusions it read.
class BlockLayoutTest : public BridgeFixture {
 protected:
  // Every byte of the record outside `written` is 0.
  static void expectZeroExcept(const std::vector<uint8_t>& record,
                               std::initializer_list<std::pair<size_t, size_t>> written) {
    // Each byte outside every [at, at+width) range must be 0 and is reported by index. {44, 4}
    // covers bytes 44 to 47.
    for (size_t i = 0; i < record.size(); ++i) {
      bool inField = false;
      for (auto [at, width] : written) inField |= i >= at && i < at + width;
      if (!inField) EXPECT_EQ(record[i], 0) << "byte " << i;
    }
  }
};

// ---- ZipParams -------------------------------------------------------------------

TEST_F(BlockLayoutTest, ZipVersion150GetsTheOldRecordWithSpecificationSlots) {
  // The 1.50 zip fake gets the old record, with specs in slots and the layout marker 7 at
  // OldLayoutMarker.
  fake::State& f = loadFake(LibraryKind::Zip, "zip150");
  zip.FSpecArgs() = {"C:\\data\\*.txt", "C:\\data\\b.doc"};
  zip.SetFSpecArgsExcl({"*.bak"});
  zip.SetTempDir("C:\\tmp");
  zip.SetAddOptions(AddOpts{AddOptsEnum::AddArchiveOnly, AddOptsEnum::AddResetArchive});
  // The fake's result comes back both as exec's return value and as SuccessCount.
  f.result = 2;
  EXPECT_EQ(execZip(true, "C:\\t\\new.zip"), 2);
  EXPECT_EQ(zip.SuccessCount, 2);

  ASSERT_EQ(f.record.size(), zf::OldSize);
  EXPECT_EQ(get32(f.record.data(), zf::OldLayoutMarker), 7);
  EXPECT_EQ(get32(f.record.data(), zf::SpecCount), 2);
  EXPECT_EQ(f.specs, (std::vector<std::string>{"C:\\data\\*.txt", "C:\\data\\b.doc"}));
  // Slots past the spec count stay 0, so the library cannot read stale names.
  EXPECT_TRUE(f.specSlotsBeyondCountZero);
  EXPECT_EQ(f.strings[zf::ArchiveName], "C:\\t\\new.zip");
  // Byte 128 on is the marker and the slots: no temp path, comment,
  // archive flags or exclusions in this layout.
  EXPECT_EQ(get32(f.record.data(), zf::OldSpecList + 8), 0);
}

// The 1.51 fake gets the new record. The 1.60 fields (comment, archive flags, exclusions) stay 0
// even though the options are set.
TEST_F(BlockLayoutTest, ZipVersion151GetsTheNewRecordWithoutTheVersion160Fields) {
  fake::State& f = loadFake(LibraryKind::Zip, "zip151");
  zip.FSpecArgs() = {"a.txt", "sub\\b.txt", "*.c"};
  zip.SetFSpecArgsExcl({"*.bak"});
  zip.SetTempDir("C:\\tmp");
  zip.SetAddOptions(AddOpts{AddOptsEnum::AddArchiveOnly, AddOptsEnum::AddResetArchive});
  execZip();

  ASSERT_EQ(f.record.size(), zf::NewSize);
  const uint8_t* r = f.record.data();
  EXPECT_EQ(get32(r, zf::NewLayoutMarker), 7);
  EXPECT_EQ(get32(r, zf::SpecCount), 3);
  EXPECT_EQ(f.specs, (std::vector<std::string>{"a.txt", "sub\\b.txt", "*.c"}));
  // The reserved part of each spec record stays 0.
  EXPECT_TRUE(f.specRecordsReservedZero);
  EXPECT_EQ(f.strings[zf::TempPath], "C:\\tmp");
  EXPECT_EQ(get32(r, zf::CommentText), 0);
  EXPECT_EQ(get16(r, zf::ArchiveOnlyFlag), 0);
  EXPECT_EQ(get16(r, zf::ResetArchiveFlag), 0);
  EXPECT_EQ(get32(r, zf::ExcludeCount), 0);
  EXPECT_EQ(get32(r, zf::ExcludeList), 0);
  EXPECT_TRUE(f.excludes.empty());
}

// Builds a real archive with a comment and opens it. The comment sent is the archive's own, and
// EntryCount 1 shows the file was read.
TEST_F(BlockLayoutTest, ZipVersion160GetsCommentArchiveBitsAndExclusions) {
  Builder b;
  Entry entry;
  entry.name = "x.txt";
  entry.data = "x";
  b.entries = {entry};
  b.archiveComment = "made on monday";
  writeFile(hostDir + "/c.zip", b.build());
  zip.SetZipFileName(winDir + "\\c.zip");
  ASSERT_EQ(zip.EntryCount(), 1);

  fake::State& f = loadFake(LibraryKind::Zip, "zip160");
  zip.FSpecArgs() = {"x.txt"};
  zip.SetFSpecArgsExcl({"*.bak", "tmp\\*"});
  zip.SetAddOptions(AddOpts{AddOptsEnum::AddArchiveOnly, AddOptsEnum::AddResetArchive});
  execZip();

  const uint8_t* r = f.record.data();
  ASSERT_EQ(f.record.size(), zf::NewSize);
  EXPECT_EQ(f.strings[zf::CommentText], "made on monday");
  // These two 16-bit flags are written as 1, whereas RecurseFlag is written as 0xFFFF.
  EXPECT_EQ(get16(r, zf::ArchiveOnlyFlag), 1);  // 1, not 0xFFFF
  EXPECT_EQ(get16(r, zf::ResetArchiveFlag), 1);
  EXPECT_EQ(get32(r, zf::ExcludeCount), 2);
  EXPECT_EQ(f.excludes, (std::vector<std::string>{"*.bak", "tmp\\*"}));
  // An empty TempDir gives offset 0, not a pointer to "". The password does the opposite.
  EXPECT_EQ(get32(r, zf::TempPath), 0);  // TempDir empty
  EXPECT_EQ(get32(r, zf::NewLayoutMarker), 7);
}

// An empty comment, exclusion list, suffix set or temp dir each gives offset 0.
TEST_F(BlockLayoutTest, ZipVersion160LeavesEmptyCommentAndExclusionsAtZero) {
  fake::State& f = loadFake(LibraryKind::Zip, "zip160");
  zip.FSpecArgs() = {"x.txt"};
  zip.SetAddStoreSuffixes(AddStoreExts{});
  execZip();
  const uint8_t* r = f.record.data();
  EXPECT_EQ(get32(r, zf::CommentText), 0);
  EXPECT_EQ(get32(r, zf::ExcludeCount), 0);
  EXPECT_EQ(get32(r, zf::ExcludeList), 0);
  EXPECT_EQ(get32(r, zf::SuffixList), 0);
  EXPECT_EQ(get32(r, zf::TempPath), 0);
}

// Sets every add option at once with Trace on and checks each field, then checks that nothing
// outside these fields is written.
TEST_F(BlockLayoutTest, ZipAddFlagsAreSetFromTheOptionsAndNothingElseIsWritten) {
  fake::State& f = loadFake(LibraryKind::Zip, "zip151");
  zip.FSpecArgs() = {"*.*"};
  zip.SetAddOptions(AddOpts{AddOptsEnum::AddRecurseDirs, AddOptsEnum::AddMove,
                            AddOptsEnum::AddFreshen, AddOptsEnum::AddUpdate,
                            AddOptsEnum::AddZipTime, AddOptsEnum::AddForceDOS,
                            AddOptsEnum::AddHiddenFiles, AddOptsEnum::AddEncrypt});
  zip.SetTrace(true);  // Verbose stays false
  zip.SetAddCompLevel(6);
  zip.SetPassword("pw");
  execZip();

  const uint8_t* r = f.record.data();
  // Not unattended, so the owner window field is set; the unattended delete below gets 0.
  EXPECT_EQ(get32(r, zf::OwnerWindow), vmklib::kOwnerWindowPresent);
  EXPECT_EQ(get32(r, zf::Caller), static_cast<int32_t>(archive::ZipArchiverTestAccess(zip).CallerId()));
  // CallerVersion is 160 even for the 1.51 fake: it is the component's own version.
  EXPECT_EQ(get32(r, zf::CallerVersion), 160);
  EXPECT_EQ(get32(r, zf::TraceFlag), -1);
  EXPECT_EQ(f.strings[zf::PasswordText], "pw");
  // Without SetAddStoreSuffixes the list holds the eleven suffixes of 0x0FFF other than .exe, in
  // enumeration order.
  EXPECT_EQ(f.strings[zf::SuffixList], ".gif:.png:.z:.zip:.zoo:.arc:.lzh:.arj:.taz:.tgz:.lha");
  EXPECT_EQ(get32(r, zf::EncryptFlag), -1);
  EXPECT_EQ(get32(r, zf::HiddenFilesFlag), -1);
  // Both flags are inverted options: they are -1 while AddSeparateDirs or AddDirNames is absent.
  EXPECT_EQ(get32(r, zf::NoDirEntriesFlag), -1);  // AddSeparateDirs not set
  EXPECT_EQ(get32(r, zf::VerboseFlag), -1);       // Trace implies it
  EXPECT_EQ(get32(r, zf::FixedTrueFlag), -1);
  EXPECT_EQ(get32(r, zf::CompressionLevel), 6);
  EXPECT_EQ(get32(r, zf::StripPathsFlag), -1);  // AddDirNames not set
  EXPECT_EQ(get16(r, zf::RecurseFlag), 0xFFFF);
  EXPECT_EQ(get32(r, zf::AddModeFlag), -1);
  EXPECT_EQ(get32(r, zf::ForceDosFlag), -1);
  EXPECT_EQ(get32(r, zf::MoveFlag), -1);
  EXPECT_EQ(get32(r, zf::DeleteModeFlag), 0);
  EXPECT_EQ(get32(r, zf::UpdateFlag), -1);
  EXPECT_EQ(get32(r, zf::FreshenFlag), 0);  // Update wins over Freshen
  EXPECT_EQ(get32(r, zf::LatestTimeFlag), -1);
  EXPECT_EQ(get32(r, zf::SpecCount), 1);
  // The ranges cover the fields this test sets. Any other nonzero byte is a stray write.
  expectZeroExcept(f.record,
                   {{0, 36}, {44, 4}, {52, 12}, {72, 6}, {80, 24}, {108, 4}, {120, 8},
                    {140, 4}, {212, 4}});
}

// Each option alone changes only its own field. Verbose without Trace sets VerboseFlag but leaves
// TraceFlag at 0.
TEST_F(BlockLayoutTest, ZipFlagsFollowEachOptionAlone) {
  struct Case {
    const char* name;
    AddOpts options;
    bool verbose;
    size_t field;
    int32_t expected;
  };
  const Case cases[] = {
      {"freshen alone is a freshen", AddOpts{AddOptsEnum::AddFreshen}, false, zf::FreshenFlag, -1},
      {"separate dirs gives dir entries", AddOpts{AddOptsEnum::AddSeparateDirs}, false,
       zf::NoDirEntriesFlag, 0},
      {"dir names keeps paths", AddOpts{AddOptsEnum::AddDirNames}, false, zf::StripPathsFlag, 0},
      {"verbose alone", AddOpts{}, true, zf::VerboseFlag, -1},
      {"verbose alone is no trace", AddOpts{}, true, zf::TraceFlag, 0},
      {"quiet", AddOpts{}, false, zf::VerboseFlag, 0},
  };
  // Loaded once; f.clear() before each call makes the record that call's own.
  fake::State& f = loadFake(LibraryKind::Zip, "zip160");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zip.FSpecArgs() = {"a"};
    zip.SetAddOptions(c.options);
    zip.SetVerbose(c.verbose);
    f.clear();
    execZip();
    EXPECT_EQ(get32(f.record.data(), c.field), c.expected);
  }
}

// A delete clears every add-only flag whatever the options say. Unattended gives owner window 0,
// and the spec is sent unchanged, slash included.
TEST_F(BlockLayoutTest, ZipDeleteClearsTheAddOnlyFlags) {
  fake::State& f = loadFake(LibraryKind::Zip, "zip160");
  zip.FSpecArgs() = {"sub/a.txt"};
  zip.SetAddOptions(AddOpts{AddOptsEnum::AddRecurseDirs, AddOptsEnum::AddMove,
                            AddOptsEnum::AddFreshen, AddOptsEnum::AddUpdate,
                            AddOptsEnum::AddEncrypt});
  zip.SetUnattended(true);
  execZip(false);
  const uint8_t* r = f.record.data();
  EXPECT_EQ(get32(r, zf::OwnerWindow), 0);
  EXPECT_EQ(get32(r, zf::AddModeFlag), 0);
  EXPECT_EQ(get32(r, zf::DeleteModeFlag), -1);
  EXPECT_EQ(get32(r, zf::StripPathsFlag), 0);
  EXPECT_EQ(get16(r, zf::RecurseFlag), 0);
  EXPECT_EQ(get32(r, zf::MoveFlag), 0);
  EXPECT_EQ(get32(r, zf::UpdateFlag), 0);
  EXPECT_EQ(get32(r, zf::FreshenFlag), 0);
  EXPECT_EQ(get32(r, zf::EncryptFlag), 0);
  EXPECT_EQ(f.specs, std::vector<std::string>{"sub/a.txt"});
}

// The order follows the enumeration, not the set: EXE with GIF gives ".gif:.exe". 0x0FFF has
// twelve bits and gives twelve suffixes, and an empty set gives "".
TEST_F(BlockLayoutTest, StoreSuffixListFollowsTheEnumerationOrder) {
  struct Case {
    AddStoreExts set;
    const char* list;
  };
  const Case cases[] = {
      {AddStoreExts{AddStoreSuffixEnum::assEXE}, ".exe"},
      {AddStoreExts{AddStoreSuffixEnum::assEXE, AddStoreSuffixEnum::assGIF}, ".gif:.exe"},
      {AddStoreExts::fromBits(0x0FFF),
       ".gif:.png:.z:.zip:.zoo:.arc:.lzh:.arj:.taz:.tgz:.lha:.exe"},
      {AddStoreExts{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(archive::storeSuffixList(c.set.bits()), c.list);
}

// Even an empty password is a real pointer to "". Its buffer holds at least 81 bytes, room for 80
// characters and a terminator.
TEST_F(BlockLayoutTest, ZipPasswordBufferHoldsAtLeast81BytesAndTheWholePassword) {
  fake::State& f = loadFake(LibraryKind::Zip, "zip160");
  zip.FSpecArgs() = {"a"};
  execZip();
  // An empty password is an empty string behind a real pointer.
  EXPECT_NE(get32(f.record.data(), zf::PasswordText), 0);
  EXPECT_EQ(f.strings[zf::PasswordText], "");
  EXPECT_GE(f.passwordRoom, 81u);

  // Longer than 80: cutting it would encrypt with a key nobody knows.
  const std::string longPassword(120, 'k');
  // All 120 characters must reach the library.
  zip.SetPassword(longPassword);
  zip.FSpecArgs() = {"a"};
  f.clear();
  execZip();
  EXPECT_EQ(f.strings[zf::PasswordText], longPassword);
}

// The 1.50 layout has 4097 slots, so 4098 specs are refused before any block is built. exec
// returns -1, the fake is never called, and one message and one box explain why.
TEST_F(BlockLayoutTest, OldLayoutsRefuseMoreSpecificationsThanTheyHaveSlots) {
  std::vector<std::string> many;
  for (int i = 0; i < 4098; ++i) many.push_back("f" + std::to_string(i));

  fake::State& f = loadFake(LibraryKind::Zip, "zip150");
  zip.SetFSpecArgs(many);
  EXPECT_EQ(execZip(), -1);  // no block
  EXPECT_EQ(f.execCalls, 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text,
            "Too many file specifications for VMKZIP.DLL 1.50: 4098 given, at most 4097 "
            "possible. Nothing was done.");
  EXPECT_EQ(ui.boxes.size(), 1u);

  // Exactly 4,097 fit; the newer layouts take any number.
  many.pop_back();
  // 4097 specs fill every slot, with "f4096" in the last one.
  zip.SetFSpecArgs(many);
  EXPECT_EQ(execZip(), 0);
  EXPECT_EQ(f.specs.size(), 4097u);
  EXPECT_EQ(f.specs.back(), "f4096");

  // The 1.52 unzip layout uses spec records and takes all 4098.
  fake::State& u = loadFake(LibraryKind::Unzip, "unzip152");
  many.push_back("f4097");
  zip.SetFSpecArgs(many);
  execUnzip();
  EXPECT_EQ(u.specs.size(), 4098u);
}

// ---- UnzipParams -----------------------------------------------------------------

TEST_F(BlockLayoutTest, UnzipVersion151GetsTheOldRecord) {
  // The 1.51 unzip fake gets the old record, and its result 4 is returned from exec.
  fake::State& f = loadFake(LibraryKind::Unzip, "unzip151");
  zip.FSpecArgs() = {"docs\\*.txt"};
  zip.SetPasswordReqCount(3);
  f.result = 4;
  EXPECT_EQ(execUnzip("C:\\t\\in.zip"), 4);

  ASSERT_EQ(f.record.size(), uf::OldSize);
  EXPECT_EQ(get32(f.record.data(), uf::OldLayoutMarker), 7);
  EXPECT_EQ(f.specs, std::vector<std::string>{"docs\\*.txt"});
  EXPECT_TRUE(f.specSlotsBeyondCountZero);
  EXPECT_EQ(f.strings[uf::ArchiveName], "C:\\t\\in.zip");
}

// The 1.52 fake gets the new record, but PasswordRequests stays 0: that field is filled only for
// 1.60.
TEST_F(BlockLayoutTest, UnzipVersion152GetsTheNewRecordWithoutPasswordRequests) {
  fake::State& f = loadFake(LibraryKind::Unzip, "unzip152");
  zip.FSpecArgs() = {"a", "b"};
  zip.SetPasswordReqCount(3);
  execUnzip();
  ASSERT_EQ(f.record.size(), uf::NewSize);
  EXPECT_EQ(get32(f.record.data(), uf::NewLayoutMarker), 7);
  EXPECT_EQ(get32(f.record.data(), uf::PasswordRequests), 0);
  EXPECT_EQ(f.specs, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(f.specRecordsReservedZero);
}

// Sets every extract option with Verbose on and a 200-character password, then checks each field
// and that no other byte is written.
TEST_F(BlockLayoutTest, UnzipVersion160GetsPasswordRequestsAndAllFlags) {
  fake::State& f = loadFake(LibraryKind::Unzip, "unzip160");
  zip.SetPasswordReqCount(3);
  zip.SetExtrOptions(ExtrOpts{ExtrOptsEnum::ExtrDirNames, ExtrOptsEnum::ExtrOverWrite,
                              ExtrOptsEnum::ExtrFreshen, ExtrOptsEnum::ExtrUpdate,
                              ExtrOptsEnum::ExtrTest});
  zip.SetVerbose(true);
  const std::string password(200, 'p');  // the full length, not 80
  zip.SetPassword(password);
  // No specifications: the count and the record offset are both 0.
  execUnzip();  // no specifications: every entry

  const uint8_t* r = f.record.data();
  ASSERT_EQ(f.record.size(), uf::NewSize);
  EXPECT_EQ(get32(r, uf::OwnerWindow), vmklib::kOwnerWindowPresent);
  EXPECT_EQ(get32(r, uf::Caller), static_cast<int32_t>(archive::ZipArchiverTestAccess(zip).CallerId()));
  EXPECT_EQ(get32(r, uf::CallerVersion), 160);
  // Verbose alone leaves TraceFlag at 0.
  EXPECT_EQ(get32(r, uf::TraceFlag), 0);
  EXPECT_EQ(f.strings[uf::PasswordText], password);
  EXPECT_EQ(get32(r, uf::TestFlag), -1);
  EXPECT_EQ(get32(r, uf::FixedTrueFlag), -1);
  EXPECT_EQ(get32(r, uf::VerboseFlag), -1);
  EXPECT_EQ(get32(r, uf::UpdateFlag), -1);
  // Update and Freshen are both set, and only Update reaches the block.
  EXPECT_EQ(get32(r, uf::FreshenFlag), 0);  // Update wins over Freshen
  EXPECT_EQ(get32(r, uf::DirNamesFlag), -1);
  EXPECT_EQ(get32(r, uf::OverwriteFlag), -1);
  EXPECT_EQ(get32(r, uf::SpecCount), 0);
  EXPECT_EQ(get32(r, uf::SpecRecords), 0);
  EXPECT_EQ(get32(r, uf::PasswordRequests), 3);
  EXPECT_EQ(get32(r, uf::NewLayoutMarker), 7);
  expectZeroExcept(f.record, {{0, 20}, {24, 8}, {40, 32}, {104, 4}, {144, 4}});
}

TEST_F(BlockLayoutTest, LinkAndSetIdWishesFillTheirFieldsOnlyWhenAskedFor) {
  // Left at 0 unless asked for, so a block without them stays byte for byte
  // what the records above expect.
  fake::State& z = loadFake(LibraryKind::Zip, "zip160");
  // The zip and unzip fakes are separate modules, so each keeps its own state.
  fake::State& u = loadFake(LibraryKind::Unzip, "unzip160");
  zip.FSpecArgs() = {"a"};
  zip.SetAddStoreLinks(true);
  zip.SetExtrKeepSetId(true);
  execZip();
  EXPECT_EQ(get32(z.record.data(), zf::StoreLinksFlag), -1);
  z.clear();
  // A delete stores no files, so the link flag goes back to 0 even though SetAddStoreLinks is
  // still on.
  execZip(false);  // a delete stores nothing
  EXPECT_EQ(get32(z.record.data(), zf::StoreLinksFlag), 0);
  execUnzip();
  EXPECT_EQ(get32(u.record.data(), uf::KeepSetIdFlag), -1);
}

// Freshen alone is sent as freshen. Trace implies Verbose, and Unattended gives owner window 0.
TEST_F(BlockLayoutTest, UnzipFreshenAloneAndQuietSettings) {
  fake::State& f = loadFake(LibraryKind::Unzip, "unzip160");
  zip.SetExtrOptions(ExtrOpts{ExtrOptsEnum::ExtrFreshen});
  zip.SetTrace(true);
  zip.SetUnattended(true);
  execUnzip();
  const uint8_t* r = f.record.data();
  EXPECT_EQ(get32(r, uf::FreshenFlag), -1);
  EXPECT_EQ(get32(r, uf::UpdateFlag), 0);
  EXPECT_EQ(get32(r, uf::TestFlag), 0);
  EXPECT_EQ(get32(r, uf::TraceFlag), -1);
  EXPECT_EQ(get32(r, uf::VerboseFlag), -1);
  EXPECT_EQ(get32(r, uf::OwnerWindow), 0);
}

// Unattended, encrypting and without a password, a pre-1.60 unzip gets eighty '~' instead of "".
// The 1.60 library, an attended call, no encryption, or a given password each keep the real text.
TEST_F(BlockLayoutTest, UnattendedOldUnzipGetsAPlaceholderInsteadOfAnEmptyPassword) {
  struct Case {
    const char* name;
    const char* fake;
    bool unattended;
    bool encrypt;
    std::string password;
    std::string expected;
  };
  const std::string placeholder(80, '~');
  const Case cases[] = {
      {"old library, unattended, encrypting, no password", "unzip152", true, true, "",
       placeholder},
      {"old layout too", "unzip151", true, true, "", placeholder},
      {"version 1.60 asks no more than allowed", "unzip160", true, true, "", ""},
      {"attended", "unzip152", false, true, "", ""},
      {"not encrypting", "unzip152", true, false, "", ""},
      {"a password is given", "unzip152", true, true, "given", "given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::State& f = loadFake(LibraryKind::Unzip, c.fake);
    zip.SetUnattended(c.unattended);
    zip.SetAddOptions(c.encrypt ? AddOpts{AddOptsEnum::AddEncrypt} : AddOpts{});
    zip.SetPassword(c.password);
    execUnzip();
    EXPECT_NE(get32(f.record.data(), uf::PasswordText), 0);
    EXPECT_EQ(f.strings[uf::PasswordText], c.expected);
    // Unloaded after each case, so the next case's fake is loaded afresh from its own folder.
    archive::TZipArchiver::UnloadUnzipLibrary();
  }
}

}  // namespace
}  // namespace testzip
