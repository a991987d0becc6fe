/*
 * A fixed-layout Qt dialog that edits two settings in the settings file: the scrambled permanent
 * password and the auto-close delay. The constructor places its child widgets in pixel geometry,
 * centres the dialog and then calls FormCreate, which fills the texts and loads the stored values.
 * BttnOkClick checks that the two masked edits agree, scrambles the entry, writes both values, and
 * closes only when both writes succeed. The dialog owns its IniFile through m_ini.
 */
#include "util/PsswIni.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>

#include "platform/UserInterface.h"
#include "util/Encryp.h"

namespace util {
namespace {

QLineEdit* maskedEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setEchoMode(QLineEdit::Password);
  edit->setStyleSheet("lineedit-password-character: 35;");  // '#'
  // Caps what can be typed at 80 characters, so no longer password can be entered here.
  edit->setMaxLength(kPasswordMaxLength);
  return edit;
}

}  // namespace

TFormPswIni::TFormPswIni(const std::string& settingsFile, QWidget* parent)
    : QDialog(parent),
      m_ini(std::make_unique<platform::IniFile>(settingsFile)),
      m_passwordGroup(new QGroupBox(" Permament Zip PassWord  ", this)),
      m_explanation(new QLabel(m_passwordGroup)),
      m_passwordLabel(new QLabel(m_passwordGroup)),
      m_edit1(maskedEdit(m_passwordGroup)),
      m_checkingLabel(new QLabel(m_passwordGroup)),
      m_edit2(maskedEdit(m_passwordGroup)),
      m_timeGroup(new QGroupBox(" Time before Autoclose of VELOMARK  ", this)),
      m_timeText(new QLabel(m_timeGroup)),
      m_upDown(new QSpinBox(m_timeGroup)),
      m_secondes(new QLabel("Secondes", m_timeGroup)),
      m_ok(new QPushButton("Ok", this)),
      m_esc(new QPushButton("Esc", this)) {
  setWindowTitle("Type in Zip Password / AutoClose delay");
  setFixedSize(360, 304);
  m_passwordGroup->setGeometry(8, 8, 344, 160);
  m_explanation->setGeometry(10, 20, 324, 64);
  m_explanation->setWordWrap(true);
  m_passwordLabel->setGeometry(10, 92, 90, 22);
  m_edit1->setGeometry(104, 92, 230, 22);
  m_checkingLabel->setGeometry(10, 124, 90, 22);
  m_edit2->setGeometry(104, 124, 230, 22);
  m_timeGroup->setGeometry(8, 174, 344, 84);
  m_timeText->setGeometry(10, 18, 324, 34);
  m_timeText->setWordWrap(true);
  m_upDown->setGeometry(10, 54, 60, 22);
  m_upDown->setRange(1, 60);
  m_secondes->setGeometry(78, 54, 80, 22);
  m_ok->setGeometry(100, 266, 75, 28);
  m_ok->setDefault(true);
  m_esc->setGeometry(185, 266, 75, 28);
  connect(m_ok, &QPushButton::clicked, this, [this] { BttnOkClick(); });
  connect(m_esc, &QPushButton::clicked, this, [this] { BttnCancelClick(); });
  // Without a primary screen the dialog keeps its default position.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  // FormCreate runs last, once every widget it writes to exists.
  FormCreate();
}

TFormPswIni::~TFormPswIni() = default;

void TFormPswIni::FormCreate() {
  m_explanation->setText(
      "You can store in a crypted format your permanent ZIP password. This password will be used "
      "for ALL upcomming Zip/Exe archives. To delete the stored password, keep both edit zones "
      "empty and validate.");
  m_timeText->setText(
      "VELOMARK will close itself if no error occur during process Specify time before auto "
      "close( 20 secondes by default ).");
  m_passwordLabel->setText("Password : ");
  m_checkingLabel->setText("Checking : ");

  const std::string stored = m_ini->readString(kPasswordSection, kStoredPasswordKey);
  // A stored value shorter than 4 characters is not unscrambled, and the edits start empty.
  if (stored.size() >= 4) {
    const auto plain = CryptPassword(stored, "", false);
    if (plain) {
      m_edit1->setText(QString::fromStdString(*plain));
    } else {
      // The user can only repair a damaged value by storing a new one, so
      // the dialog says so and opens with empty edits.
      platform::ui().messageBox(
          "The stored password is damaged ('" + stored +
              "' is not a valid scrambled value). Type it in again or leave both edit zones "
              "empty to delete it.",
          "", platform::mb::Ok | platform::mb::IconExclamation);
    }
  }
  // Copying the first edit means OK without any change passes the match check; after a damaged
  // value both edits stay empty.
  m_edit2->setText(m_edit1->text());
  // QSpinBox clamps a stored delay outside 1 to 60 into that range.
  m_upDown->setValue(m_ini->readInteger(kTimeoutSection, kTimeoutKey, kDefaultTimeoutSec));
}

void TFormPswIni::clearEdits() {
  m_edit1->clear();
  m_edit2->clear();
  m_edit1->setFocus();
}

void TFormPswIni::BttnOkClick() {
  // On a mismatch both edits are cleared and the dialog stays open.
  if (m_edit1->text() != m_edit2->text()) {
    platform::ui().messageBox("Inputs differents, resume please.", "", platform::mb::Ok);
    clearEdits();
    return;
  }
  const std::string entry = m_edit2->text().toStdString();
  std::string stored;
  // An empty entry writes the empty value, which deletes the stored password.
  if (!entry.empty()) {
    // The minimum is counted in QString characters, not in bytes of the UTF-8 entry.
    if (m_edit2->text().size() < kPasswordMinLength) {
      platform::ui().messageBox("The password must have at least 3 characters, resume please.",
                                "", platform::mb::Ok);
      clearEdits();
      return;
    }
    // value_or turns a scramble that gives nothing into the empty value.
    stored = CryptPassword(entry, "", true).value_or(std::string());
    // Anyone who can read the scrambled form can unscramble it: the file
    // becomes its owner's alone before the password goes in. A file system
    // without rights (a FAT stick) keeps the file as it is.
    m_ini->restrictToOwner();
  }
  // The && means the delay is not written when the password write fails.
  const bool written = m_ini->writeString(kPasswordSection, kStoredPasswordKey, stored) &&
                       m_ini->writeInteger(kTimeoutSection, kTimeoutKey, m_upDown->value());
  if (!written) {
    platform::ui().messageBox("The settings file " + m_ini->fileName() + " could not be written.",
                              "", platform::mb::Ok | platform::mb::IconStop);
    return;
  }
  accept();
}

// Cancel writes nothing.
void TFormPswIni::BttnCancelClick() { reject(); }

}  // namespace util
