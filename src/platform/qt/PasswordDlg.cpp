/*
 * Builds the password dialog from fixed pixel geometry: a bold 12-pixel Arial font inherited by
 * the children, the prompt label, a masked entry capped at maxLength characters, and OK and Cancel
 * buttons tied to accept and reject. OK is the default button, so Enter in the entry accepts;
 * entry() gives the typed text once exec has returned.
 */
#include "platform/qt/PasswordDlg.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace platform {

TPasswordDlg::TPasswordDlg(const QString& caption, const QString& prompt, int maxLength,
                           const QString& okCaption, const QString& cancelCaption, QWidget* parent)
    : QDialog(parent),
      m_label(new QLabel(prompt, this)),
      m_edit(new QLineEdit(this)),
      m_ok(new QPushButton(okCaption, this)),
      m_cancel(new QPushButton(cancelCaption, this)) {
  setWindowTitle(caption);
  setFixedSize(344, 137);
  QFont font("Arial");
  font.setPixelSize(12);
  font.setBold(true);
  setFont(font);

  m_label->setGeometry(20, 8, 297, 18);
  m_edit->setGeometry(20, 40, 297, m_edit->sizeHint().height());
  m_edit->setEchoMode(QLineEdit::Password);
  // The entry shows '*' whatever the style's own mask character is.
  m_edit->setStyleSheet("lineedit-password-character: 42;");
  m_edit->setMaxLength(maxLength);
  m_ok->setGeometry(44, 72, 90, 28);
  m_ok->setDefault(true);
  m_cancel->setGeometry(205, 72, 90, 28);
  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

  // The dialog is centred on the primary screen's available area; with no primary screen it keeps
  // Qt's own placement.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

QString TPasswordDlg::entry() const { return m_edit->text(); }

}  // namespace platform
