// The format dialog's Qt face: a person at the window types a label of
// their own, presses Start and then Close, while the format runs on its
// thread and the component's thread keeps the events flowing.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "SpanFixture.h"
#include "platform/format/FormatDialog.h"
#include "platform/format/FormatDialogQt.h"
#include "platform/format/FormatMedium.h"

namespace {

using archive::AddOpts;
using archive::AddOptsEnum;

// Looks among the top-level widgets for a visible one named "FormatDialog" and returns null when
// there is none; it is used both inside the message hook and after WriteSpan returns.
QWidget* formatWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "FormatDialog" && w->isVisible()) return w;
  return nullptr;
}

class FormatQtTest : public testzip::SpanFixture {
 protected:
  void SetUp() override {
    SpanFixture::SetUp();
    // Installed after the fixture's own setup; TearDown passes empty values to the face and media
    // handler setters before the fixture tears down.
    platform::installQtFormatServices();
  }
  void TearDown() override {
    platform::setFormatDialogFace({});
    platform::setRealMediaHandlers({});
    SpanFixture::TearDown();
  }
};

TEST_F(FormatQtTest, APersonAtTheWindowFormatsTheDiskWithTheSetsLabel) {
  testzip::Builder b;
  b.entries = {{.name = "small.txt", .data = "small"}};
  const std::string in = put("input.zip", b.build());
  obligingUser();
  diskFolder(1);
  testzip::writeFile(disks[0] + "/old.txt", "old");
  platform::DriveTable::instance().removeMedium('A');
  zip.SetAddOptions(AddOpts{AddOptsEnum::AddDiskSpan, AddOptsEnum::AddDiskSpanErase});

  // The hook runs each time the component processes messages, and step moves on only when the
  // window shows the expected state, so an early call just pumps events and returns.
  enum class Step { Type, Start, Close, Done } step = Step::Type;
  bool labelLocked = false, quickLocked = false;
  ui.onProcessMessages = [&] {
    QApplication::processEvents();
    QWidget* window = formatWindow();
    if (!window) return;
    auto* label = window->findChild<QLineEdit*>("label");
    auto* quick = window->findChild<QCheckBox*>("quick");
    auto* status = window->findChild<QLabel*>("status");
    switch (step) {
      case Step::Type:
        // The person types although the box is locked.
        label->setText("MINE");
        emit label->textEdited("MINE");
        step = Step::Start;
        break;
      case Step::Start:
        // Start is pressed only once the typed "MINE" has been replaced by the set's label, which
        // proves the person's text was overridden.
        if (label->text() != "PKBACK# 001") break;
        labelLocked = !label->isEnabled();
        // Both conditions must hold: quick format checked and its box disabled.
        quickLocked = quick->isChecked() && !quick->isEnabled();
        window->findChild<QPushButton*>("start")->click();
        step = Step::Close;
        break;
      case Step::Close:
        if (status->text() != "Format complete.") break;
        window->findChild<QPushButton*>("close")->click();
        step = Step::Done;
        break;
      case Step::Done:
        break;
    }
  };

  ASSERT_EQ(zip.WriteSpan(in, "A:\\set.zip"), 0) << lastMessage();
  EXPECT_EQ(step, Step::Done);
  EXPECT_TRUE(labelLocked);
  EXPECT_TRUE(quickLocked);
  EXPECT_EQ(label(1), "PKBACK# 001");
  EXPECT_FALSE(std::filesystem::exists(disks[0] + "/old.txt"));
  EXPECT_TRUE(std::filesystem::exists(disks[0] + "/set.zip"));
  // The window may take a few event rounds to disappear, so up to 20 rounds are pumped before
  // checking that it is gone.
  for (int i = 0; i < 20 && formatWindow(); ++i) QApplication::processEvents();
  EXPECT_EQ(formatWindow(), nullptr);
}

}  // namespace
