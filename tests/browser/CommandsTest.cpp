// The commands: Add by dialog and by drop, Extract, Delete, Test, the
// keyboard shortcuts and the password decision, through the real libraries.

#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QSpinBox>
#include <QUrl>

#include "BrowserFixture.h"
#include "platform/ProfileString.h"
#include "util/Encryp.h"

namespace browser::test {
namespace {

using platform::id::No;
using platform::id::Yes;

// Adds to the browser fixture a prebuilt three-file archive, a drop of host paths and a row lookup
// by file name.
class CommandsTest : public BrowserTest {
 protected:
  // A small archive made by the window's own Add: three files in a folder.
  std::string threeFiles() {
    // Three files of different lengths, one of them in a sub-folder: alpha has 400 bytes, while
    // beta and gamma are short texts.
    testsupport::writeFile(tmp / "src/alpha.txt", std::string(400, 'a'));
    testsupport::writeFile(tmp / "src/beta.txt", "beta beta beta");
    testsupport::writeFile(tmp / "src/sub/gamma.txt", "gamma");
    const std::string archive = tmp / "three.zip";
    // The archive does not exist yet; the window is opened on its name and the add creates it.
    open(onC(archive));
    // The \*.* specification takes the folder's files and, as the extraction tests show, the
    // sub-folder's gamma.txt too.
    form->ZipAdd(onC(tmp / "src") + "\\*.*");
    return archive;
  }
  void dropUrls(const std::vector<std::string>& hostPaths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const auto& p : hostPaths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
    data.setUrls(urls);
    const QPoint at = form->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    // The drag enter must be accepted. Because this is a void helper, a failed ASSERT returns from
    // the helper only and the test carries on.
    ASSERT_TRUE(enter.isAccepted());
    // The drop is sent at the same point, the window's centre.
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &drop);
  }
  int rowOf(const std::string& file) {
    // Row 0 is the header and the last row is the Total, so only the rows between are searched.
    // Column 0 holds the bare file name, and -1 means the file is not listed.
    for (int r = 1; r < rows() - 1; ++r)
      if (cell(0, r).toStdString() == file) return r;
    return -1;
  }
};

TEST_F(CommandsTest, AddByDialogCreatesThenUpdatesTheArchive) {
  testsupport::writeFile(tmp / "one.txt", "first file");
  testsupport::writeFile(tmp / "two.txt", "second file");
  open(onC(tmp / "new.zip"));
  // The level set on the control is the one the archiver is given for the add.
  form->UpTxComp->setValue(7);
  dialogs.answerFiles({std::vector<std::string>{onC(tmp / "one.txt"), onC(tmp / "two.txt")}});
  form->Bttn3dAdd->click();
  // Several chosen: the first one is added.
  EXPECT_EQ(archiveNames(), (std::vector<std::string>{onC(tmp / "one.txt").substr(3)}));
  // With path names on, the entry keeps the full path less its first three characters, the drive
  // and its backslash. A new archive gets a plain add, not an update.
  EXPECT_FALSE(form->ZipArchiver1().AddOptions().contains(archive::AddOptsEnum::AddUpdate));
  EXPECT_EQ(form->ZipArchiver1().AddCompLevel(), 7);
  // The file dialog is asked for once, as an open dialog.
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].kind, "open");
  // Grid row 1 lists the entry by its bare name, and row 2 is the Total.
  EXPECT_EQ(cell(0, 1), "one.txt");
  EXPECT_EQ(cell(0, 2), "Total");

  // Without path names, into the existing archive: an update.
  form->CbPath->setChecked(false);
  dialogs.answerFiles({std::vector<std::string>{onC(tmp / "two.txt")}});
  form->CliCBtn3dAdd();
  EXPECT_TRUE(form->ZipArchiver1().AddOptions().contains(archive::AddOptsEnum::AddUpdate));
  // The update into the existing archive brings the count to two.
  EXPECT_EQ(form->ZipArchiver1().EntryCount(), 2);
  // No message box is shown at all; on failure the first box's text is printed.
  EXPECT_TRUE(ui.boxes.empty()) << ui.boxes[0].text;
}

TEST_F(CommandsTest, AddOfAFolderTakesItsFilesAndSubFolders) {
  testsupport::writeFile(tmp / "tree/a.txt", "a");
  testsupport::writeFile(tmp / "tree/deep/b.txt", "b");
  open(onC(tmp / "tree.zip"));
  // Choosing folders unchecks the file choice, so the add asks the folder dialog.
  form->CBFolderAdd->click();
  EXPECT_FALSE(form->CBFileAdd->isChecked());
  dialogs.answerFolders({platform::FolderChoice{onC(tmp / "tree"), "tree"}});
  form->CliCBtn3dAdd();
  // Entry names keep the folder path without its drive part and include the sub-folder's file.
  const std::string base = onC(tmp / "tree").substr(3);
  EXPECT_EQ(archiveNames(), (std::vector<std::string>{base + "\\a.txt", base + "\\deep\\b.txt"}));
}

TEST_F(CommandsTest, DroppedFilesAndFoldersAreAddedOneByOneWithTheirQuestions) {
  testsupport::writeFile(tmp / "in/x.txt", "x");
  testsupport::writeFile(tmp / "in/y.txt", "y");
  testsupport::writeFile(tmp / "in/folder/z.txt", "z");
  testsupport::writeFile(tmp / "in/folder/inner/w.txt", "w");
  open(onC(tmp / "drop.zip"));
  form->CbPath->setChecked(false);
  form->CBaskAdd->setChecked(true);
  // Answers are taken in order, one per dropped item: yes to x.txt, no to y.txt, yes to the
  // folder.
  ui.answerBoxes({Yes, No, Yes});
  dropUrls({tmp / "in/x.txt", tmp / "in/y.txt", tmp / "in/folder"});
  // Each dropped item gets its own question with its path in brackets, and a folder is asked about
  // as its path plus \*.*.
  EXPECT_EQ(boxTexts(),
            (std::vector<std::string>{"Compress selected files ?[ " + onC(tmp / "in/x.txt") + " ]",
                                      "Compress selected files ?[ " + onC(tmp / "in/y.txt") + " ]",
                                      "Compress selected files ?[ " + onC(tmp / "in/folder") +
                                          "\\*.* ]"}));
  EXPECT_EQ(ui.boxes[0].style, platform::mb::YesNo | platform::mb::IconQuestion);
  // y.txt was declined; the folder came with its sub-folder.
  EXPECT_EQ(archiveNames(), (std::vector<std::string>{"w.txt", "x.txt", "z.txt"}));
  // With path names off the entries are bare names, including w.txt from the inner folder. The
  // five rows are the header, three entries and the Total.
  EXPECT_EQ(rows(), 5);
}

TEST_F(CommandsTest, AddWithoutAnArchiveAndAProgressBarThatEndsHidden) {
  open(std::nullopt);
  // Started without argument the window has an archive name but no file;
  // with the name gone the add is refused.
  form->ZipArchiver1().SetZipFileName("");
  form->ZipAdd("C:\\tmp\\x.txt");
  // The refusal shows as this single box.
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"Error - open a zip file first"});

  // A real add afterwards must leave the progress bar hidden and back at zero.
  threeFiles();
  EXPECT_FALSE(form->ProgressBar1->isVisible());
  EXPECT_EQ(form->ProgressBar1->value(), 0);
}

TEST_F(CommandsTest, ExtractAllOrTheSelectedRows) {
  threeFiles();
  ASSERT_EQ(form->ZipArchiver1().EntryCount(), 3);
  const std::string out = tmp / "out";
  // ExtractionDirectory takes the edited text and adds a final backslash.
  form->ComboExtractPath->setEditText(QString::fromStdString(onC(out)));
  EXPECT_EQ(form->ExtractionDirectory(), onC(out) + "\\");

  // A missing folder: refused, then created with its parents.
  ui.answerBoxes({No});
  // No to the creation question brings a second box with the ATTENTION ! caption, and no folder is
  // made.
  form->Extract();
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[0].text, "[ " + onC(out) + "\\ ] \r\nCreate this directory ?");
  EXPECT_EQ(ui.boxes[0].style, platform::mb::YesNo | platform::mb::IconExclamation);
  EXPECT_EQ(ui.boxes[1].text, "Invalid or nonexistent unit/target path.");
  EXPECT_EQ(ui.boxes[1].caption, "ATTENTION !");
  EXPECT_FALSE(testsupport::hostExists(out));

  // Without path names every file lands straight in the folder, so gamma.txt from the sub-folder
  // is found at its top.
  form->CBUsePathName->setChecked(false);
  ui.boxes.clear();
  ui.answerBoxes({Yes});
  // Yes creates the folder, the last box reports the count, and the button records that it was
  // used.
  form->Bttn3dExtract->click();
  EXPECT_EQ(boxTexts().back(), "3 files extracted.");
  EXPECT_TRUE(testsupport::hostExists(out + "/gamma.txt"));
  EXPECT_EQ(testsupport::readFile(out + "/beta.txt"), "beta beta beta");
  EXPECT_TRUE(form->Bttn3dExtract->Used());

  // Selected rows with the "Total" row among them: the total is left out.
  const std::string sel = tmp / "sel";
  form->ComboExtractPath->setEditText(QString::fromStdString(onC(sel)));
  // Choosing selected files unchecks all files.
  form->CBSelectedFiles->click();
  EXPECT_FALSE(form->CBAllFiles->isChecked());
  // The selection runs from gamma's row to the last row. Only gamma.txt reaches the new folder,
  // after Yes to its creation.
  selectRows(rowOf("gamma.txt"), rows() - 1);
  ui.boxes.clear();
  ui.answerBoxes({Yes});
  form->Extract();
  EXPECT_EQ(boxTexts().back(), "1 files extracted.");
  EXPECT_TRUE(testsupport::hostExists(sel + "/gamma.txt"));
  EXPECT_FALSE(testsupport::hostExists(sel + "/alpha.txt"));

  // Only the "Total" row selected.
  selectRows(rows() - 1, rows() - 1);
  ui.boxes.clear();
  // With only the Total selected, the single box is the refusal, and no creation question comes
  // before it.
  form->Extract();
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"Error - no files selected"});
}

TEST_F(CommandsTest, ExtractOpensTheFolderInTheFileManagerWhenAsked) {
  threeFiles();
  testsupport::makeFolders(tmp / "out");
  form->ComboExtractPath->setEditText(QString::fromStdString(onC(tmp / "out")));
  // With the message off no box shows; with the file-manager choice on, the folder is handed to
  // the recording opener.
  form->CbMsgExtract->setChecked(false);
  form->CBExploExtr->setChecked(true);
  form->Extract();
  EXPECT_TRUE(ui.boxes.empty());
  // The file manager is started, not waited for.
  EXPECT_TRUE(QTest::qWaitFor([&] { return opened().find(tmp / "out") != std::string::npos; }))
      << opened();
}

TEST_F(CommandsTest, ExtractAndDeleteRefuseWhatCannotBeDone) {
  // In an archive with no entries, each command refuses with its own message, in call order.
  writeZip(tmp / "empty.zip", {});
  openArchive(tmp / "empty.zip");
  form->ComboExtractPath->setEditText(QString::fromStdString(onC(tmp.path())));
  form->Extract();
  form->Delete();
  form->Test();
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Error - no files to extract",
                                                  "Error - no files to delete",
                                                  "Error - nothing to Test"}));

  ui.boxes.clear();
  // For a name with no file behind it, extract reports the file as not found, with its extension
  // shown as .ZIP.
  open(onC(tmp / "missing.zip"));
  form->ComboExtractPath->setEditText(QString::fromStdString(onC(tmp.path())));
  form->Extract();
  EXPECT_EQ(boxTexts(),
            std::vector<std::string>{"Error: file not found: " + onC(tmp / "missing.ZIP")});
}

TEST_F(CommandsTest, DeleteTheSelectedRowsAfterTheQuestion) {
  threeFiles();
  // With asking on, No leaves all three entries.
  form->CbAskDel->setChecked(true);
  selectRows(rowOf("alpha.txt"), rowOf("alpha.txt"));
  ui.answerBoxes({No});
  form->Delete();
  EXPECT_EQ(form->ZipArchiver1().EntryCount(), 3);
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"Delete selected file(s) ?"});

  ui.boxes.clear();
  ui.answerBoxes({Yes});
  // The selection ends on the Total row, yet only gamma.txt is deleted.
  selectRows(rowOf("gamma.txt"), rows() - 1);
  form->Delete();
  ASSERT_EQ(ui.boxes.size(), 2u);
  // The report ends with the process time as two digits, a colon and two digits.
  EXPECT_TRUE(QString::fromStdString(ui.boxes[1].text)
                  .contains(QRegularExpression("^1 files deleted. Process time : \\d\\d:\\d\\d Sec.$")))
      << ui.boxes[1].text;
  // Four rows remain: the header, alpha, beta and the Total.
  EXPECT_EQ(rows(), 4);
  EXPECT_EQ(rowOf("gamma.txt"), -1);
}

TEST_F(CommandsTest, TestReportsGoodAndDamagedEntries) {
  threeFiles();
  // An archive made by the window's own add passes with the good-files message.
  form->Test();
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_TRUE(ui.boxes[0].text.starts_with("ALL files are ckecked and good. Test time : "))
      << ui.boxes[0].text;

  std::vector<ZipItem> items;
  // Ten stored entries are written, and entries 3 and 7 get a wrong CRC, so the report counts 2.
  for (int i = 0; i < 10; ++i)
    items.push_back({"f" + std::to_string(i) + ".txt", "content " + std::to_string(i), -1, -1,
                     i == 3 || i == 7});
  writeZip(tmp / "damaged.zip", items);
  openArchive(tmp / "damaged.zip");
  ui.boxes.clear();
  form->Btt3dTest->click();
  EXPECT_EQ(boxTexts().back(), "ERRORS !! Number of corrupted files or not tested : 2");
}

TEST_F(CommandsTest, KeypadMinusDeletesWhileTheMainMinusOnlyTypes) {
  threeFiles();
  QLineEdit* edit = form->ComboExtractPath->lineEdit();
  edit->setFocus();
  edit->setText("C:\\x");
  selectRows(rowOf("beta.txt"), rowOf("beta.txt"));
  // The main minus key only types into the box, even with a row selected.
  QTest::keyClick(edit, Qt::Key_Minus, Qt::NoModifier);
  EXPECT_EQ(form->ZipArchiver1().EntryCount(), 3);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(edit->text(), "C:\\x-");

  // With the keypad modifier the same key deletes the selected row at once, showing one report box
  // and no question, and still types its minus.
  QTest::keyClick(edit, Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_EQ(form->ZipArchiver1().EntryCount(), 2);
  EXPECT_EQ(edit->text(), "C:\\x--");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_TRUE(ui.boxes[0].text.starts_with("1 files deleted."));
}

TEST_F(CommandsTest, FolderBoxTakesOnlyPathCharactersAndEnterKeepsTheText) {
  open(onC(tmp / "a.zip"));
  QLineEdit* edit = form->ComboExtractPath->lineEdit();
  edit->clear();
  // The trailing space is kept.
  QTest::keyClicks(edit, "D:\\Save_1 ");
  // The accented letter and % are refused, while letters, digits, backslash, colon, underscore,
  // space and ~ are kept.
  QKeyEvent accented(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString::fromUtf8("é"));
  QApplication::sendEvent(edit, &accented);
  QTest::keyClicks(edit, "%~");
  EXPECT_EQ(edit->text(), "D:\\Save_1 ~");
  // Enter adds the text to the history, and it becomes the extraction folder with a final
  // backslash.
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_NE(form->ComboExtractPath->findText("D:\\Save_1 ~"), -1);
  EXPECT_EQ(form->ExtractionDirectory(), "D:\\Save_1 ~\\");
}

// Escape closes the window from any control, here a check box, and closing writes msgextr as 0.
TEST_F(CommandsTest, EscapeQuitsAndWritesTheSettings) {
  open(onC(tmp / "a.zip"));
  form->CbMsgExtract->setChecked(false);
  QTest::keyClick(form->CBOverWrite, Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(platform::IniFile(settingsFile()).readString("explo", "msgextr"), "0");
}

TEST_F(CommandsTest, PasswordFromTheStoreUnlessCtrlIsHeld) {
  // The stored password is kept under div/dateinstall in the form util::CryptPassword gives.
  platform::IniFile(settingsFile())
      .writeString("div", "dateinstall", *util::CryptPassword("secret1", "", true));
  testsupport::writeFile(tmp / "p1.txt", "protected one");
  testsupport::writeFile(tmp / "p2.txt", "protected two");
  open(onC(tmp / "pw.zip"));
  form->CBPassWord->setChecked(true);
  // With Ctrl up the stored password is used without a question, and the entry is encrypted.
  form->ZipAdd(onC(tmp / "p1.txt"));
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(form->ZipArchiver1().Password(), "secret1");
  ASSERT_EQ(form->ZipArchiver1().EntryCount(), 1);
  EXPECT_TRUE(form->ZipArchiver1().Entry(0).Encrypted);

  // Ctrl held: asked; No leaves the next file unencrypted.
  ctrlDown = true;
  ui.answerBoxes({No});
  form->ZipAdd(onC(tmp / "p2.txt"));
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"Do you want a password for this archive ?"});
  ASSERT_EQ(form->ZipArchiver1().EntryCount(), 2);
  // Only the first file's entry is encrypted.
  for (int i = 0; i < 2; ++i) {
    const auto& e = form->ZipArchiver1().Entry(i);
    EXPECT_EQ(e.Encrypted, e.FileName.ends_with("p1.txt")) << e.FileName;
  }
}

TEST_F(CommandsTest, PasswordAskedWhenNoneIsStored) {
  testsupport::writeFile(tmp / "p.txt", "asked for");
  open(onC(tmp / "ask.zip"));
  // The choice shows up on a right click on the page, as its hint says.
  EXPECT_FALSE(form->CBPassWord->isVisibleTo(form.get()));
  QWidget* page = form->PageControl1->widget(0);
  emit page->customContextMenuRequested(QPoint(5, 5));
  EXPECT_TRUE(form->CBPassWord->isVisibleTo(form.get()));
  form->CBPassWord->setChecked(true);
  // With nothing stored, Yes to the question leads to two password prompts, both answered with the
  // same text, and the entry is encrypted.
  ui.answerBoxes({Yes});
  ui.answerPasswords({std::string("typed pw"), std::string("typed pw")});
  form->ZipAdd(onC(tmp / "p.txt"));
  EXPECT_EQ(ui.passwordPrompts.size(), 2u);
  ASSERT_EQ(form->ZipArchiver1().EntryCount(), 1);
  EXPECT_TRUE(form->ZipArchiver1().Entry(0).Encrypted);
}

TEST_F(CommandsTest, HelpOpensTheDocumentBesideTheProgramAtItsTopic) {
  testsupport::writeFile(tmp / "prog/velomark.html", "<html></html>");
  // The window is built directly, not shown, with tmp/prog as the program folder that holds the
  // help document.
  form = std::make_unique<TMainForm>(
      MainFormSetup{onC(tmp / "a.zip"), settingsFile(), onC(tmp / "prog") + "\\"});
  form->Btt3dAide->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !opened().empty(); }));
  // The opener receives the document as a file URL with the topic as its fragment.
  EXPECT_EQ(opened(), "file://" + (tmp / "prog/velomark.html") + "#topic-219\n");
}

}  // namespace
}  // namespace browser::test
