#pragma once
// Small controls of the backup window: a label that shortens a long path to
// fit (its text stays whole, for the tooltip and for readers), and a label
// that answers clicks.

#include <QLabel>

namespace backup {

class PathLabel : public QLabel {
  Q_OBJECT
 public:
  // `separator`: the path separator shortening keeps whole components at.
  explicit PathLabel(QChar separator, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QChar m_separator;
};

class ClickLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;

 signals:
  void clicked();
  void doubleClicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace backup
