// The user-interface service: the quiet default, installing a service, and
// the scripted one the other suites answer boxes with.

#include "platform/ScriptedUi.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// setUi(nullptr) brings back the quiet default, which answers id::None and std::nullopt and still
// reports the title.
TEST(QuietUi, ShowsNothingAndAnswersNone) {
  setUi(nullptr);
  EXPECT_EQ(ui().messageBox("text", "caption", mb::YesNo), id::None);
  EXPECT_EQ(ui().passwordDialog("caption", "prompt", 80), std::nullopt);
  ui().setBusyCursor(true);
  ui().setBusyCursor(false);
  ui().processMessages();
  EXPECT_EQ(ui().applicationTitle(), "VMK_ATLAS");
}

// ScopedUi installs a service on construction and restores the previous one on destruction, so
// scopes nest. After the last scope ends, the quiet default answers again.
TEST(ScopedUi, InstallsAndRestores) {
  ScriptedUi outer, inner;
  {
    ScopedUi a(outer);
    EXPECT_EQ(&ui(), &outer);
    {
      ScopedUi b(inner);
      EXPECT_EQ(&ui(), &inner);
    }
    EXPECT_EQ(&ui(), &outer);
  }
  EXPECT_NE(&ui(), &outer);
  EXPECT_EQ(ui().messageBox("x", "", mb::Ok), id::None);
}

TEST(ScriptedUi, RecordsBoxesAndAnswersFromTheScript) {
  ScriptedUi scripted;
  ScopedUi scope(scripted);
  // Scripted answers are used in order. Once they run out, the default answer applies, which is
  // id::Ok until setDefaultAnswer changes it.
  scripted.answerBoxes({id::Retry, id::Cancel});
  EXPECT_EQ(ui().messageBox("Insert disk 2", "Disk", mb::RetryCancel | mb::IconExclamation),
            id::Retry);
  EXPECT_EQ(ui().messageBox("Insert disk 3", "Disk", mb::RetryCancel), id::Cancel);
  EXPECT_EQ(ui().messageBox("Done", "", mb::Ok | mb::IconInformation), id::Ok);  // default
  scripted.setDefaultAnswer(id::No);
  EXPECT_EQ(ui().messageBox("Overwrite?", "Confirm", mb::YesNo), id::No);

  // Each box is recorded with its text, caption, style and the answer given. The masks split the
  // style into buttons and icon.
  ASSERT_EQ(scripted.boxes.size(), 4u);
  EXPECT_EQ(scripted.boxes[0].text, "Insert disk 2");
  EXPECT_EQ(scripted.boxes[0].caption, "Disk");
  EXPECT_EQ(scripted.boxes[0].style & mb::ButtonsMask, mb::RetryCancel);
  EXPECT_EQ(scripted.boxes[0].style & mb::IconMask, mb::IconExclamation);
  EXPECT_EQ(scripted.boxes[0].answer, id::Retry);
  EXPECT_EQ(scripted.boxes[1].answer, id::Cancel);
  // An empty caption is recorded as the application title.
  EXPECT_EQ(scripted.boxes[2].caption, "VMK_ATLAS");  // empty caption: the title
  EXPECT_EQ(scripted.boxes[2].answer, id::Ok);
  EXPECT_EQ(scripted.boxes[3].answer, id::No);
}

TEST(ScriptedUi, OnBoxActsWhileTheBoxIsUpAndMayAnswer) {
  ScriptedUi scripted;
  scripted.answerBoxes({id::Abort});
  int disk = 1;
  // onBox runs for each box before it is answered. A returned value becomes the answer, and
  // std::nullopt falls back to the script.
  scripted.onBox = [&](const ScriptedUi::Box& box) -> std::optional<int> {
    ++disk;  // the "user" swaps the disk
    if (box.text == "answer yourself") return std::nullopt;
    return id::Ignore;
  };
  EXPECT_EQ(scripted.messageBox("swap", "Disk", mb::AbortRetryIgnore), id::Ignore);
  // The scripted Abort is still there for this second box, so an answer given by onBox does not
  // use up a scripted one.
  EXPECT_EQ(scripted.messageBox("answer yourself", "Disk", mb::AbortRetryIgnore), id::Abort);
  EXPECT_EQ(disk, 3);
  EXPECT_EQ(scripted.boxes[0].answer, id::Ignore);
  EXPECT_EQ(scripted.boxes[1].answer, id::Abort);
}

TEST(ScriptedUi, BoxesShownFromOnBoxAreRecordedToo) {
  ScriptedUi scripted;
  scripted.onBox = [&](const ScriptedUi::Box& box) -> std::optional<int> {
    // The outer box sits at index 0 even though it finishes last, so the outer box's slot is taken
    // before onBox runs, and its answer is filled in afterwards.
    if (box.text == "outer") return scripted.messageBox("inner", "", mb::Ok) == id::Ok ? id::Yes : id::No;
    return std::nullopt;
  };
  EXPECT_EQ(scripted.messageBox("outer", "", mb::YesNo), id::Yes);
  ASSERT_EQ(scripted.boxes.size(), 2u);
  EXPECT_EQ(scripted.boxes[0].text, "outer");
  EXPECT_EQ(scripted.boxes[0].answer, id::Yes);
  EXPECT_EQ(scripted.boxes[1].text, "inner");
}

TEST(ScriptedUi, PasswordsComeFromTheScriptAndEndInCancel) {
  ScriptedUi scripted;
  // Answers are used in order. A std::nullopt entry acts like Cancel, and an empty script also
  // gives std::nullopt.
  scripted.answerPasswords({"secret", std::nullopt, "ünïcödé-long"});
  EXPECT_EQ(scripted.passwordDialog("Password", "Enter the password for a.txt", 80), "secret");
  EXPECT_EQ(scripted.passwordDialog("Password", "again", 80), std::nullopt);
  // maxLength counts characters, not bytes, so five accented letters are kept whole.
  EXPECT_EQ(scripted.passwordDialog("Password", "short field", 5), "ünïcö");  // characters
  EXPECT_EQ(scripted.passwordDialog("Password", "script is empty", 80), std::nullopt);
  // Every prompt is recorded, including the one asked after the script ran out.
  ASSERT_EQ(scripted.passwordPrompts.size(), 4u);
  EXPECT_EQ(scripted.passwordPrompts[0].prompt, "Enter the password for a.txt");
  EXPECT_EQ(scripted.passwordPrompts[2].maxLength, 5);
}

TEST(ScriptedUi, BusyCursorNestsAndMessagesAreCounted) {
  ScriptedUi scripted;
  ScopedUi scope(scripted);
  int clicks = 0;
  scripted.onProcessMessages = [&] { ++clicks; };
  {
    // BusyCursor raises busyDepth for its lifetime and lowers it when it ends.
    BusyCursor outer;
    EXPECT_EQ(scripted.busyDepth, 1);
    {
      BusyCursor inner;
      EXPECT_EQ(scripted.busyDepth, 2);
      ui().processMessages();
    }
    ui().processMessages();
  }
  EXPECT_EQ(scripted.busyDepth, 0);
  // busyShown counts the two true calls, one per BusyCursor. Each processMessages adds to
  // messagesProcessed and runs onProcessMessages once.
  EXPECT_EQ(scripted.busyShown, 2);
  EXPECT_EQ(scripted.messagesProcessed, 2);
  EXPECT_EQ(clicks, 2);
  scripted.setBusyCursor(false);  // unbalanced: stays at zero
  EXPECT_EQ(scripted.busyDepth, 0);
}

}  // namespace
}  // namespace platform
