#pragma once
// The About box: program icon, name and version, a link to the product's
// web page, Close and Help.

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

namespace util {

inline constexpr int kAboutHelpTopic = 219;
inline constexpr const char* kProductPage = "https://vmk-atlas.example.org/";

class TEXPL_AboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TEXPL_AboutBox(QWidget* parent = nullptr);

  // The Help button asks the owner to show this help topic.
  std::function<void(int topic)> OnHelp;

  QLabel* VersionLabel() const { return m_version; }
  QLabel* LinkLabel() const { return m_link; }
  QPushButton* CloseButton() const { return m_close; }
  QPushButton* HelpButton() const { return m_help; }

  // Opens the product's page in the default browser (the link's action).
  void OpenProductPage();

 private:
  QLabel* m_icon;
  QLabel* m_version;
  QLabel* m_link;
  QPushButton* m_close;
  QPushButton* m_help;
};

}  // namespace util
