#pragma once
// The browser window's decorative controls: the round shaded action button
// and the label on a raised bevel. Their look is free; what a click does is
// the window's.

#include <QAbstractButton>
#include <QColor>
#include <QLabel>

namespace browser {

// A hemispherical push button: a shaded dome in its face colour with the
// caption in bold. Once used, its inner bevel is drawn lowered.
class TBttn3d : public QAbstractButton {
  Q_OBJECT
 public:
  TBttn3d(const QString& caption, const QColor& face, QWidget* parent = nullptr);

  QColor FaceColor() const { return m_face; }
  bool Used() const { return m_used; }
  void SetUsed(bool used);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QColor m_face;
  bool m_used = false;
  bool m_hover = false;
};

// A label on a bevel that the window raises and lowers as the mouse moves.
class TLabel3d : public QLabel {
  Q_OBJECT
 public:
  explicit TLabel3d(const QString& text, QWidget* parent = nullptr);
  bool Lowered() const { return m_lowered; }
  void SetLowered(bool lowered);

 signals:
  void clicked();
  void doubleClicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;

 private:
  bool m_lowered = false;
};

// "tooltip|status text": the part before the bar becomes the tooltip, the
// part after it the status-bar text (the whole text when there is no bar).
void SetHint(QWidget* control, const QString& hint);

}  // namespace browser
