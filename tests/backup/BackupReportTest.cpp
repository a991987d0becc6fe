// Progress, the library's messages, the run summary and the log file.

#include "BackupFixture.h"

namespace backup::test {
namespace {

// The log's limit is 50000 characters. An old log of exactly that size is kept, and the new
// banners are appended after it. One character more makes the window start the file afresh.
TEST_F(BackupWindow, LogKeepsBannersInCrLfLinesAndStartsAfreshPastItsLimit) {
  struct Case {
    const char* name;
    size_t size;
    bool kept;
  };
  for (const Case& c : {Case{"exactly the limit", 50000, true}, Case{"one more", 50001, false}}) {
    SCOPED_TRACE(c.name);
    // An old log of `size` characters in CR LF lines.
    std::string old;
    while (old.size() + 12 <= c.size) old += "old line 01\r\n";
    old += std::string(c.size - old.size(), 'x');
    writeFile(logFile(), old);
    rememberTarget(onC(target()));
    openOnData();
    window->close();
    window.reset();
    const std::string saved = readFile(logFile());
    // rfind with position 0 is a prefix test: the old content must open the saved file exactly
    // when it was kept.
    EXPECT_EQ(saved.rfind(old, 0) == 0, c.kept);
    // When the old log was dropped, the whole file must match the two banners alone.
    const std::string rest = c.kept ? saved.substr(old.size()) : saved;
    // The file's last partial line ends, an empty line, the banner; the
    // closing banner likewise; every line ends with CR LF.
    const QString text = QString::fromStdString(rest);
    // The optional first CR LF closes the old partial line. A fresh file has no partial line, so
    // it may be missing.
    EXPECT_TRUE(text.contains(QRegularExpression(
        "^(\r\n)?\r\n------------         .+         Open VMK_ATLAS         ------------\r\n"
        "\r\n------------         .+         Close VMK_ATLAS         ------------\r\n$")))
        << rest;
    // The first LF must come right after a CR, and the file must hold as many CR as LF characters.
    EXPECT_EQ(saved.find("\n"), saved.find("\r\n") + 1);
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'),
              std::count(saved.begin(), saved.end(), '\r'));
  }
}

TEST_F(BackupWindow, LogThatCannotBeWrittenKeepsTheWindowOpenWithSettingsWritten) {
  // A folder at the log's path makes writing the log fail.
  testsupport::makeFolders(logFile());  // a folder where the log should go
  TSaveForm1& w = openOnData();
  w.UpTxComp->setValue(5);
  // Escape asks the window to close. The failed log write shows one box and keeps the window open,
  // yet the compression level set above is already saved.
  QTest::keyClick(w.EdArchiveName, Qt::Key_Escape);
  ASSERT_EQ(boxTexts().size(), 1u);
  EXPECT_NE(boxTexts()[0].find("Cannot write the log file"), std::string::npos);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(platform::IniFile(onC(ini())).readString("explo", "level"), "5");
}

TEST_F(BackupWindow, ClickOnAListLineShowsItWholeInTheStatusBar) {
  TSaveForm1& w = openOnData();
  // The details view must be open for the list to be shown and take a click.
  w.Btt3DdetailsClick();
  w.ListBox1->addItem("A long error line that does not fit the narrow list at all 42");
  const QRect line = w.ListBox1->visualItemRect(w.ListBox1->item(0));
  // The click lands on the centre of the item's rectangle, in the viewport's coordinates.
  QTest::mouseClick(w.ListBox1->viewport(), Qt::LeftButton, {}, line.center());
  EXPECT_EQ(w.StatusBar1->currentMessage(),
            "A long error line that does not fit the narrow list at all 42");
  EXPECT_EQ(w.ListBox1->statusTip(), w.StatusBar1->currentMessage());
}

TEST_F(BackupWindow, LogFileOfARunHoldsItsLinesInOrder) {
  rememberTarget(onC(target()));
  openOnData();
  clickZip();
  window->close();
  const std::string saved = readFile(logFile());
  // Each piece is searched for from where the previous one was found, so the pieces must occur in
  // this order.
  const char* order[] = {"Open VMK_ATLAS",      "  Inclusion filter : ",
                         "-Archive(s) Creation(s) in Sas_zip dir : ",
                         "-End copy on medium : ", "   Free space on disk : ",
                         "   Creation of : ",    "   Info Zip : [ 3 / ",
                         "-DATA saving finished : Ok", "Close VMK_ATLAS"};
  size_t at = 0;
  for (const char* piece : order) {
    const size_t found = saved.find(piece, at);
    ASSERT_NE(found, std::string::npos) << piece << "\n" << saved;
    at = found;
  }
}

// Code 0 is a plain notice: not listed and not logged. 767 lists the file named after "File not
// found " with " nonexistent". 852237 lists a fixed text, whatever the library says. Any other
// code lists its text with the code appended, but does not log it.
TEST_F(BackupWindow, MessagesFillTheErrorListAndTheLogByTheirCode) {
  TSaveForm1& w = openOnData();
  struct Case {
    int code;
    const char* text;
    const char* listed;  // nullptr: nothing listed
    bool logged;
  };
  const Case cases[] = {
      {0, "Adding: alpha.txt", nullptr, false},
      {767, "File not found C:\\data\\gone.txt", "C:\\data\\gone.txt nonexistent", true},
      {852237, "whatever the library says", "Archive NOT created.", true},
      {12, "Some other trouble", "Some other trouble 12", false},
      {852237, "not created", "Archive NOT created.", true},
      {0, "a plain notice after it", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const int before = w.ListBox1->count();
    const qsizetype logBefore = w.MemoLog().size();
    // Each message is checked by the growth of the list and the log it causes, not by their whole
    // contents.
    w.ZipArchiver1Message(c.code, c.text);
    EXPECT_EQ(w.LastMessageCode(), c.code);
    if (c.listed) {
      ASSERT_EQ(w.ListBox1->count(), before + 1);
      EXPECT_EQ(w.ListBox1->item(before)->text().toStdString(), c.listed);
    } else {
      EXPECT_EQ(w.ListBox1->count(), before);
    }
    EXPECT_EQ(w.MemoLog().size(), logBefore + (c.logged ? 1 : 0));
    if (c.logged) EXPECT_EQ(w.MemoLog().last().toStdString(), c.listed);
  }
}

TEST_F(BackupWindow, ArchiveNotCreatedShowsTheNothingnessReport) {
  rememberTarget(onC(target()));
  TSaveForm1& w = openOnData();
  // The library reports 852237 as its last word during the add.
  w.ZipArchiver1().OnMessage = [&](archive::TZipArchiver&, int, const std::string&) {};
  w.ZipArchiver1().OnProgress = [&](archive::TZipArchiver&, archive::ProgressType type,
                                    const std::string& name, int64_t size) {
    // Progress still reaches the window, so the run ends the way it normally would.
    w.ZipArchiver1Progress(type, name, size);
    if (type == archive::ProgressType::BatchEnded) w.ZipArchiver1Message(852237, "not created");
  };
  clickZip();
  EXPECT_EQ(w.LbFileDest->text(), "The abysmal depths of nothingness...");
  EXPECT_EQ(w.LbResult->text(), "- Error(s) detected ! nonexistent archive ! ");
  EXPECT_EQ(w.windowTitle(), "Data saving : Failure or Warning message(s)");
  EXPECT_TRUE(logHas("Archive NOT created."));
}

TEST_F(BackupWindow, ProgressShowsTheBatchAndNamesWithoutFoldersWhenAsked) {
  // With storepath 0, the processed list shows bare file names.
  setExplo("storepath", "0");
  TSaveForm1& w = openOnData();
  using P = archive::ProgressType;
  w.ZipArchiver1Progress(P::FileCountKnown, "", 2);
  // Byte progress is counted against this total: 500 of 1000 is 50, and the bar shows 1 before any
  // bytes are done.
  w.ZipArchiver1Progress(P::ByteCountKnown, "", 1000);
  EXPECT_TRUE(w.ProgressBar1->isVisibleTo(&w));
  EXPECT_EQ(w.ProgressBar1->value(), 1);
  const std::string first = onC(data()) + "\\beta.txt";
  w.ZipArchiver1Progress(P::FileStarted, first, 500);
  // FileStarted advances the processed count against the FileCountKnown total.
  EXPECT_EQ(w.LbFileNbProcess->text(), "Processed files : 1/2");
  EXPECT_EQ(w.LbFileBgZipd->text().toStdString(), first);
  w.ZipArchiver1Progress(P::BytesDone, "", 500);
  EXPECT_EQ(w.ProgressBar1->value(), 50);
  w.ZipArchiver1Progress(P::FileStarted, onC(data()) + "\\alpha.txt", 500);
  w.ZipArchiver1Progress(P::BytesDone, "", 500);
  EXPECT_EQ(w.ProgressBar1->value(), 100);
  w.ZipArchiver1Progress(P::BatchEnded, "", 0);
  // At batch end the processed list is sorted, not in the order files were added.
  EXPECT_EQ(items(w.ListBox3), (std::vector<std::string>{"alpha.txt", "beta.txt"}));
  EXPECT_EQ(w.LbFileBgZipd->text(), " ");
  EXPECT_FALSE(w.ProgressBar1->isVisibleTo(&w));
  EXPECT_TRUE(items(w.ListBox2).empty());
}

// Four thousand repeated characters would compress well, so a 0% reduction shows that .gif and
// .png are stored unpacked.
TEST_F(BackupWindow, StoredFilesGiveNoReduction) {
  // Files with a stored suffix are not compressed: packed equals unpacked.
  testsupport::makeFolders(scratch / "pictures");
  writeFile(scratch / "pictures/a.gif", std::string(4000, 'x'));
  writeFile(scratch / "pictures/b.png", std::string(4000, 'y'));
  rememberTarget(onC(target()));
  TSaveForm1& w = open("-#" + onC(scratch / "pictures"));
  clickZip();
  EXPECT_NE(w.RunSummary().find("[ 2 / 0% / "), std::string::npos) << w.RunSummary();
}

}  // namespace
}  // namespace backup::test
