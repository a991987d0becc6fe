// The Qt side of the platform layer on the offscreen platform: message
// boxes and the password dialog answered like a user would, file dialog
// filters, document associations and the version query.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "Scratch.h"
#include "platform/qt/DocumentAssociation.h"
#include "platform/KeyState.h"
#include "platform/qt/PasswordDlg.h"
#include "platform/qt/QtDesktop.h"
#include "platform/qt/QtShellDialogs.h"
#include "platform/qt/QtUi.h"
#include "platform/Shortcut.h"
#include "platform/VersionInfo.h"

namespace platform {

// The program's block is defined beside the program; this one stands in.
const VersionBlock& programVersionBlock() {
  // This block has one translation, the pair 0x040C/0x04E4, holding FileVersion "9.9". The last
  // version test looks it up as the path segment 040C04E4.
  static const VersionBlock block{{{0x040C, 0x04E4, {{"FileVersion", "9.9"}}}}};
  return block;
}

namespace {

using testsupport::EnvGuard;
using testsupport::onC;
using testsupport::TempDir;
using testsupport::writeFile;

// Acts on the next modal dialog once it is up.
void whenModal(std::function<void(QWidget*)> act) {
  // A zero-delay timer fires from inside the modal dialog's own event loop. If no dialog is up
  // yet, the lambda schedules itself again, so it polls once per loop turn until a modal widget
  // appears.
  QTimer::singleShot(0, [act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return whenModal(act);
    act(modal);
  });
}

// Ampersands that mark shortcut letters are removed before comparing. A failure is recorded if no
// button matches.
void clickButton(QWidget* dialog, const QString& text) {
  for (auto* button : dialog->findChildren<QAbstractButton*>())
    if (button->text().remove('&') == text) return button->click();
  ADD_FAILURE() << "no button " << text.toStdString();
}

// Each row maps a style to the icon shown, the number of buttons, and the answer returned for the
// button clicked.
TEST(QtUi, MessageBoxShowsTheStyleAndReturnsTheAnswer) {
  QtUi ui;
  struct {
    uint32_t style;
    const char* click;
    int answer;
    QMessageBox::Icon icon;
    int buttons;
  } cases[] = {
      {mb::Ok, "OK", id::Ok, QMessageBox::NoIcon, 1},
      {mb::YesNo | mb::IconQuestion, "No", id::No, QMessageBox::Question, 2},
      {mb::YesNoCancel | mb::IconExclamation, "Cancel", id::Cancel, QMessageBox::Warning, 3},
      {mb::RetryCancel | mb::IconStop, "Retry", id::Retry, QMessageBox::Critical, 2},
      {mb::AbortRetryIgnore | mb::IconInformation, "Ignore", id::Ignore,
       QMessageBox::Information, 3},
  };
  for (const auto& c : cases) {
    QMessageBox::Icon icon{};
    QString text, title;
    int buttons = 0;
    whenModal([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_TRUE(box);
      icon = box->icon();
      text = box->text();
      title = box->windowTitle();
      buttons = static_cast<int>(box->buttons().size());
      clickButton(box, c.click);
    });
    // messageBox blocks in the modal loop. The whenModal callback has already copied the box's
    // state before it clicks. With an empty caption, the box carries the title "VMK_ATLAS".
    EXPECT_EQ(ui.messageBox("Question?", "", c.style), c.answer) << c.click;
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(buttons, c.buttons);
    EXPECT_EQ(text, "Question?");
    EXPECT_EQ(title, "VMK_ATLAS");
  }
}

TEST(QtUi, EscapeOnYesNoAnswersNoAndSecondButtonIsDefault) {
  QtUi ui;
  QString defaultText;
  whenModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    defaultText = box->defaultButton()->text().remove('&');
    // reject acts like Escape. On a Yes/No box, which has no Cancel button, it yields No.
    // DefButton2 makes the second button the default.
    box->reject();
  });
  EXPECT_EQ(ui.messageBox("Sure?", "Caption", mb::YesNo | mb::DefButton2), id::No);
  EXPECT_EQ(defaultText, "No");
}

TEST(QtUi, PasswordDialogLayoutAndAnswers) {
  QtUi ui;
  whenModal([](QWidget* w) {
    auto* dialog = qobject_cast<TPasswordDlg*>(w);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->size(), QSize(344, 137));
    EXPECT_EQ(dialog->windowTitle(), "Mot de Passe");
    EXPECT_EQ(dialog->font().family(), "Arial");
    EXPECT_EQ(dialog->font().pixelSize(), 12);
    EXPECT_TRUE(dialog->font().bold());
    EXPECT_EQ(dialog->promptLabel()->geometry(), QRect(20, 8, 297, 18));
    EXPECT_EQ(dialog->edit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog->edit()->maxLength(), 80);
    EXPECT_EQ(dialog->okButton()->geometry(), QRect(44, 72, 90, 28));
    EXPECT_EQ(dialog->cancelButton()->geometry(), QRect(205, 72, 90, 28));
    EXPECT_EQ(dialog->okButton()->text(), "&Ok");
    EXPECT_EQ(dialog->cancelButton()->text(), "&Annuler");
    // The edit's maxLength of 80 cuts the 100 characters typed, so exactly 80 come back.
    dialog->edit()->setText(QString(100, 'x'));  // more than fits
    dialog->okButton()->click();
  });
  EXPECT_EQ(ui.passwordDialog("Mot de Passe", "Entrer votre mot de passe ", 80),
            std::string(80, 'x'));

  whenModal([](QWidget* w) {
    auto* dialog = qobject_cast<TPasswordDlg*>(w);
    dialog->edit()->setText("typed");
    // Cancel returns no value even though text was typed.
    dialog->cancelButton()->click();
  });
  EXPECT_EQ(ui.passwordDialog("c", "p", 80), std::nullopt);

  // The captions stay set on this ui for later dialogs. Pressing OK with an empty field returns an
  // empty string, not std::nullopt, so it can be told apart from Cancel.
  ui.setPasswordButtonCaptions("&Yes", "&No");
  whenModal([](QWidget* w) {
    auto* dialog = qobject_cast<TPasswordDlg*>(w);
    EXPECT_EQ(dialog->okButton()->text(), "&Yes");
    dialog->okButton()->click();
  });
  EXPECT_EQ(ui.passwordDialog("c", "p", 80), std::string());
}

// Calls are counted. Two true calls need two false calls before the override cursor goes away, and
// an extra false is ignored.
TEST(QtUi, BusyCursorNests) {
  QtUi ui;
  ui.setBusyCursor(true);
  ui.setBusyCursor(true);
  ASSERT_TRUE(QGuiApplication::overrideCursor());
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  ui.setBusyCursor(false);
  EXPECT_TRUE(QGuiApplication::overrideCursor());
  ui.setBusyCursor(false);
  EXPECT_FALSE(QGuiApplication::overrideCursor());
  ui.setBusyCursor(false);  // one too many does no harm
}

TEST(QtDesktop, InstallsTheServicesForItsLifetime) {
  const UserInterface* during = nullptr;
  {
    // While the desktop is alive, ui() returns its interface. After it is destroyed, ui() returns
    // a different one.
    QtDesktop desktop;
    during = &ui();
    EXPECT_EQ(during, &desktop.userInterface());
    EXPECT_FALSE(ctrlKeyDown());  // offscreen: nothing held down
  }
  EXPECT_NE(&ui(), during);
}

TEST(ShellDialogs, FiltersInQtForm) {
  // Filter text alternates "description|patterns". Pairs are joined with ";;", "*.*" becomes "*",
  // and the patterns are added in parentheses even when the description already shows them.
  EXPECT_EQ(qtNameFilter("Zip files (*.zip)|*.zip|All (*.*)|*.*"),
            "Zip files (*.zip) (*.zip);;All (*.*) (*)");
  // Patterns separated by semicolons become patterns separated by spaces inside one pair of
  // parentheses.
  EXPECT_EQ(qtNameFilter("Archives|*.zip;*.exe"), "Archives (*.zip *.exe)");
  EXPECT_EQ(qtNameFilter(""), "");
}

TEST(Associations, ParentTypeAndDataFolderListsAreUsed) {
  TempDir dir;
  const EnvGuard config("XDG_CONFIG_HOME", dir / "config");
  const EnvGuard configDirs("XDG_CONFIG_DIRS", dir / "etc");
  const EnvGuard data("XDG_DATA_HOME", dir / "data");
  // Types of our own, so that no association of the machine interferes; the
  // system's database stays readable behind them.
  const char* systemDirs = std::getenv("XDG_DATA_DIRS");
  // The test share folder comes first, followed by the system's data folders, or the usual
  // defaults when XDG_DATA_DIRS is unset or empty.
  const EnvGuard dataDirs("XDG_DATA_DIRS", dir / "share:" +
                                               (systemDirs && *systemDirs
                                                    ? std::string(systemDirs)
                                                    : std::string("/usr/local/share:/usr/share")));
  // The child type declares the parent as its parent type, and each type is matched by its own
  // glob.
  writeFile(dir / "share/mime/packages/vmk-test.xml",
            "<?xml version=\"1.0\"?>\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
            " <mime-type type=\"application/x-vmk-parent\"><glob pattern=\"*.vmkparent\"/>"
            "</mime-type>\n"
            " <mime-type type=\"application/x-vmk-child\"><glob pattern=\"*.vmkchild\"/>"
            "<sub-class-of type=\"application/x-vmk-parent\"/></mime-type>\n"
            "</mime-info>\n");
  // missing.desktop is listed first but does not exist, so the expected answer viewer.desktop
  // shows that missing entries are skipped.
  writeFile(dir / "share/applications/mimeinfo.cache",
            "[MIME Cache]\napplication/x-vmk-parent=missing.desktop;viewer.desktop;\n");
  writeFile(dir / "share/applications/viewer.desktop",
            "[Desktop Entry]\nType=Application\nExec=/bin/cat %f\n");
  const std::string child = writeFile(dir / "doc.vmkchild", "child\n");
  // The child type has no entry of its own, so the parent type's association is used.
  EXPECT_EQ(defaultApplicationFor("application/x-vmk-child"),
            dir / "share/applications/viewer.desktop");
  // The document is matched by its glob, and the program from the entry's Exec line comes back in
  // C: form.
  EXPECT_EQ(findExecutable(onC(child)), onC("/bin/cat"));
  // A user default beats the system cache.
  writeFile(dir / "data/applications/mine.desktop",
            "[Desktop Entry]\nType=Application\nExec=sh -c true\n");
  // The user default in XDG_CONFIG_HOME names mine.desktop, which is found under
  // XDG_DATA_HOME/applications.
  writeFile(dir / "config/mimeapps.list",
            "[Default Applications]\napplication/x-vmk-child=mine.desktop\n");
  EXPECT_EQ(defaultApplicationFor("application/x-vmk-child"),
            dir / "data/applications/mine.desktop");
  // The glob matches, but the file does not exist, and that gives no result.
  EXPECT_EQ(findExecutable(onC(dir / "missing.vmkchild")), std::nullopt);
  EXPECT_EQ(defaultApplicationFor("application/x-vmk-nothing"), "");
}

TEST(Shortcuts, DesktopEntries) {
  auto app = parseDesktopEntry(
      "[Desktop Entry]\nType=Application\nExec=/usr/bin/ed \"a b\" %F --x=100%%\n"
      "[Desktop Action new]\nExec=/bin/false\n");
  ASSERT_TRUE(app);
  EXPECT_EQ(app->path, "C:\\usr\\bin\\ed");
  EXPECT_EQ(app->arguments, "\"a b\" --x=100%");
  // For a Link entry, the URL is returned unchanged as the path.
  auto link = parseDesktopEntry("[Desktop Entry]\nType=Link\nURL=https://example.org/\n");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->path, "https://example.org/");
  // An Application entry without Exec, or text without the group, yields nothing.
  EXPECT_FALSE(parseDesktopEntry("[Desktop Entry]\nType=Application\n"));
  EXPECT_FALSE(parseDesktopEntry("not a desktop entry"));
}

// The query path is "\StringFileInfo\" + language and code page as four hex digits each + "\" +
// name. The segment names and hex digits match regardless of case, but the value name must match
// exactly. An unknown translation or a path cut short gives std::nullopt.
TEST(VersionInfo, QueriesByTranslationAndName) {
  const VersionBlock block{{{0x0409, 0x04B0, {{"FileVersion", "1.2"}, {"ProductName", "P"}}},
                            {0x040C, 0x04E4, {{"FileVersion", "1.2 fr"}}}}};
  ASSERT_EQ(versionTranslations(block).size(), 2u);
  // Translations are listed in the order the block holds them.
  EXPECT_EQ(versionTranslations(block)[0], std::make_pair(uint16_t{0x0409}, uint16_t{0x04B0}));
  EXPECT_EQ(verQueryValue(block, "\\StringFileInfo\\040904B0\\FileVersion"), "1.2");
  EXPECT_EQ(verQueryValue(block, "\\stringfileinfo\\040c04e4\\FileVersion"), "1.2 fr");
  EXPECT_EQ(verQueryValue(block, "\\StringFileInfo\\040904B0\\fileversion"), std::nullopt);
  EXPECT_EQ(verQueryValue(block, "\\StringFileInfo\\041104B0\\FileVersion"), std::nullopt);
  EXPECT_EQ(verQueryValue(block, "\\StringFileInfo\\0409"), std::nullopt);
  EXPECT_EQ(verQueryValue(programVersionBlock(), "\\StringFileInfo\\040C04E4\\FileVersion"), "9.9");
}

TEST(KeyState, ProbeIsScopedAndSwappable) {
  EXPECT_FALSE(ctrlKeyDown());
  {
    // The probe replaces the key check only while held is alive; afterwards the previous answer
    // returns.
    const ScopedCtrlKeyProbe held([] { return true; });
    EXPECT_TRUE(ctrlKeyDown());
  }
  EXPECT_FALSE(ctrlKeyDown());
}

}  // namespace
}  // namespace platform
