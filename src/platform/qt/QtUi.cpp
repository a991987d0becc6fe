#include "platform/qt/QtUi.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/qt/PasswordDlg.h"

namespace platform {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

struct ButtonSpec {
  QMessageBox::StandardButton button;
  int answer;
};

std::vector<ButtonSpec> buttonsFor(uint32_t style) {
  using B = QMessageBox;
  switch (style & mb::ButtonsMask) {
    case mb::OkCancel: return {{B::Ok, id::Ok}, {B::Cancel, id::Cancel}};
    case mb::AbortRetryIgnore:
      return {{B::Abort, id::Abort}, {B::Retry, id::Retry}, {B::Ignore, id::Ignore}};
    case mb::YesNoCancel: return {{B::Yes, id::Yes}, {B::No, id::No}, {B::Cancel, id::Cancel}};
    case mb::YesNo: return {{B::Yes, id::Yes}, {B::No, id::No}};
    case mb::RetryCancel: return {{B::Retry, id::Retry}, {B::Cancel, id::Cancel}};
    default: return {{B::Ok, id::Ok}};
  }
}

QMessageBox::Icon iconFor(uint32_t style) {
  switch (style & mb::IconMask) {
    case mb::IconStop: return QMessageBox::Critical;
    case mb::IconQuestion: return QMessageBox::Question;
    case mb::IconExclamation: return QMessageBox::Warning;
    case mb::IconInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

}  // namespace

int QtUi::messageBox(const std::string& text, const std::string& caption, uint32_t style) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return id::None;
  QMessageBox box(iconFor(style), qs(caption.empty() ? applicationTitle() : caption), qs(text));
  const std::vector<ButtonSpec> buttons = buttonsFor(style);
  for (const auto& spec : buttons) box.addButton(spec.button);
  const size_t defaultIndex = (style & mb::DefButton2) && buttons.size() > 1 ? 1 : 0;
  box.setDefaultButton(buttons[defaultIndex].button);
  // Escape and the close box answer as the original does: Cancel where there
  // is one, else No for Yes/No (which has no close box there), else the
  // only button.
  for (const auto& spec : buttons)
    if (spec.answer == id::Cancel) box.setEscapeButton(spec.button);
  if (!box.escapeButton() && buttons.size() == 1) box.setEscapeButton(buttons[0].button);
  if (!box.escapeButton() && (style & mb::ButtonsMask) == mb::YesNo)
    box.setEscapeButton(QMessageBox::No);
  box.exec();
  // Escape or the close box leave no clicked button: the escape button's
  // answer counts.
  QAbstractButton* pressed = box.clickedButton() ? box.clickedButton() : box.escapeButton();
  const auto clicked = box.standardButton(pressed);
  for (const auto& spec : buttons)
    if (spec.button == clicked) return spec.answer;
  return (style & mb::ButtonsMask) == mb::Ok ? id::Ok : id::Cancel;
}

void QtUi::setBusyCursor(bool busy) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  if (busy)
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  else if (QGuiApplication::overrideCursor())
    QGuiApplication::restoreOverrideCursor();
}

void QtUi::processMessages() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

std::optional<int> QtUi::processMessagesUntil(const std::function<bool()>& done) {
  if (!QCoreApplication::instance()) return UserInterface::processMessagesUntil(done);
  if (done()) return std::nullopt;
  // A quit request ends every event loop of the thread with its code, this
  // one too; turning processEvents by hand would never see it, and the
  // program would live on without a window until `done`.
  QEventLoop loop;
  bool reached = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) {
      reached = true;
      loop.exit(0);
    }
  });
  poll.start();
  // A quit asked for before the wait began makes exec return -1 at once;
  // the code given then is out of reach, and -1 ends the program instead.
  const int code = loop.exec();
  if (reached) return std::nullopt;
  return code;
}

std::optional<std::string> QtUi::passwordDialog(const std::string& caption,
                                                const std::string& prompt, int maxLength) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return std::nullopt;
  TPasswordDlg dialog(qs(caption), qs(prompt), maxLength, qs(m_okCaption), qs(m_cancelCaption),
                      QApplication::activeWindow());
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.entry().toStdString();
}

void QtUi::setPasswordButtonCaptions(std::string okCaption, std::string cancelCaption) {
  m_okCaption = std::move(okCaption);
  m_cancelCaption = std::move(cancelCaption);
}

}  // namespace platform
