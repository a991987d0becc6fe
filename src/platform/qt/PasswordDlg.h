#pragma once
// The archive component's password dialog: a fixed 344 x 137 box with the
// prompt, an entry shown as '*' and the OK / Cancel buttons, centred on the
// screen.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace platform {

class TPasswordDlg : public QDialog {
  Q_OBJECT
 public:
  TPasswordDlg(const QString& caption, const QString& prompt, int maxLength,
               const QString& okCaption, const QString& cancelCaption, QWidget* parent = nullptr);

  QString entry() const;
  QLabel* promptLabel() const { return m_label; }
  QLineEdit* edit() const { return m_edit; }
  QPushButton* okButton() const { return m_ok; }
  QPushButton* cancelButton() const { return m_cancel; }

 private:
  QLabel* m_label;
  QLineEdit* m_edit;
  QPushButton* m_ok;
  QPushButton* m_cancel;
};

}  // namespace platform
