#pragma once
// TFormPswIni: sets, changes or deletes the permanent zip password and the
// auto-close delay stored beside it in the settings file.

#include <QDialog>
#include <memory>
#include <string>

#include "platform/ProfileString.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace util {

// Settings of the password store.
inline constexpr const char* kPasswordSection = "div";
inline constexpr const char* kStoredPasswordKey = "dateinstall";
inline constexpr const char* kTimeoutSection = "general";
inline constexpr const char* kTimeoutKey = "timeoutsec";
inline constexpr int kDefaultTimeoutSec = 20;
inline constexpr int kPasswordMaxLength = 80;
// Shorter passwords have no scrambled form; they are refused rather than
// stored readable.
inline constexpr int kPasswordMinLength = 3;

class TFormPswIni : public QDialog {
  Q_OBJECT
 public:
  // `settingsFile`: the window's settings file (Windows form).
  explicit TFormPswIni(const std::string& settingsFile, QWidget* parent = nullptr);
  ~TFormPswIni() override;

  QLineEdit* PasswordEdit() const { return m_edit1; }
  QLineEdit* CheckingEdit() const { return m_edit2; }
  QSpinBox* TimeoutUpDown() const { return m_upDown; }
  QGroupBox* TimeoutGroup() const { return m_timeGroup; }
  QPushButton* OkButton() const { return m_ok; }
  QPushButton* EscButton() const { return m_esc; }

  void BttnOkClick();
  void BttnCancelClick();

 private:
  void FormCreate();
  void clearEdits();

  // The dialog's own INI object, released with the dialog.
  std::unique_ptr<platform::IniFile> m_ini;
  QGroupBox* m_passwordGroup;
  QLabel* m_explanation;
  QLabel* m_passwordLabel;
  QLineEdit* m_edit1;
  QLabel* m_checkingLabel;
  QLineEdit* m_edit2;
  QGroupBox* m_timeGroup;
  QLabel* m_timeText;
  QSpinBox* m_upDown;
  QLabel* m_secondes;
  QPushButton* m_ok;
  QPushButton* m_esc;
};

}  // namespace util
