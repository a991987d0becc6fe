/*
 * Paints and wires the two decorative controls. TBttn3d draws itself in three layers: an outer
 * gradient ring for the bevel, a radially shaded inner dome, and a shadowed caption. The pressed
 * state, the hover flag set on enter and leave, and the used flag each change those colours and
 * repaint. TLabel3d relies on QLabel's frame and switches its shadow between raised and sunken. It
 * turns mouse releases and double clicks into its own signals. SetHint splits one hint text into a
 * tooltip and a status-bar text.
 */
#include "browser/Controls3d.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace browser {

TBttn3d::TBttn3d(const QString& caption, const QColor& face, QWidget* parent)
    : QAbstractButton(parent), m_face(face) {
  setText(caption);
  QFont f = font();
  f.setPointSize(16);
  f.setBold(true);
  setFont(f);
  setCursor(Qt::PointingHandCursor);
  // The button never takes keyboard focus, so clicking it leaves focus where it was.
  setFocusPolicy(Qt::NoFocus);
}

void TBttn3d::SetUsed(bool used) {
  m_used = used;
  update();
}

QSize TBttn3d::sizeHint() const { return {90, 35}; }

void TBttn3d::enterEvent(QEnterEvent* event) {
  m_hover = true;
  update();
  QAbstractButton::enterEvent(event);
}

void TBttn3d::leaveEvent(QEvent* event) {
  m_hover = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void TBttn3d::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF outer = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  // Half the shorter side makes the ends fully round. At the 90x35 size hint, outer is 87x32, so
  // radius is 16.
  const qreal radius = std::min(outer.width(), outer.height()) / 2.0;
  const bool down = isDown();

  // Outer ring: the bevel, light at the top left, dark at the bottom right.
  QLinearGradient ring(outer.topLeft(), outer.bottomRight());
  ring.setColorAt(0, down ? m_face.darker(170) : m_face.lighter(160));
  ring.setColorAt(1, down ? m_face.lighter(160) : m_face.darker(200));
  QPainterPath shape;
  shape.addRoundedRect(outer, radius, radius);
  p.fillPath(shape, ring);

  // The dome, lit from the top left; the inner bevel (4 pixels) sinks once
  // the button has been used.
  const qreal bevel = 4;
  const QRectF inner = outer.adjusted(bevel, bevel, -bevel, -bevel);
  // The radius is clamped at zero for buttons too small for the 4-pixel bevel. At 90x35, inner is
  // 79x24 with radius 12.
  const qreal innerRadius = std::max<qreal>(0, radius - bevel);
  // The highlight centre sits at 35% across and 30% down the dome, and spreads over 80% of its
  // longer side.
  QRadialGradient dome(inner.left() + inner.width() * 0.35, inner.top() + inner.height() * 0.3,
                       std::max(inner.width(), inner.height()) * 0.8);
  QColor face = m_hover ? m_face.lighter(112) : m_face;
  dome.setColorAt(0, down ? face.darker(115) : face.lighter(150));
  dome.setColorAt(0.55, face);
  dome.setColorAt(1, face.darker(down ? 180 : 150));
  QPainterPath innerShape;
  innerShape.addRoundedRect(inner, innerRadius, innerRadius);
  p.fillPath(innerShape, dome);
  // A dark rim marks a used or pressed button; otherwise a light rim keeps the dome raised.
  QPen edge((m_used || down) ? face.darker(220) : face.lighter(170), 1.2);
  p.setPen(edge);
  p.drawPath(innerShape);

  // Caption with a soft shadow.
  const QRectF textRect = inner.translated(down ? 1 : 0, down ? 1 : 0);
  p.setFont(font());
  p.setPen(QColor(0, 0, 0, 90));
  // The translucent black shadow is drawn first, one pixel offset, so the caption covers it.
  p.drawText(textRect.translated(1, 1), Qt::AlignCenter, text());
  p.setPen(isEnabled() ? QColor(Qt::white) : QColor(Qt::lightGray));
  p.drawText(textRect, Qt::AlignCenter, text());
}

TLabel3d::TLabel3d(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Raised);
  setLineWidth(1);
  setAlignment(Qt::AlignCenter);
  setCursor(Qt::PointingHandCursor);
  QFont f = font();
  f.setBold(true);
  setFont(f);
}

void TLabel3d::SetLowered(bool lowered) {
  m_lowered = lowered;
  setFrameShadow(lowered ? QFrame::Sunken : QFrame::Raised);
}

void TLabel3d::enterEvent(QEnterEvent* event) {
  // Entering lowers the bevel; nothing in this class raises it again.
  SetLowered(true);
  QLabel::enterEvent(event);
}

void TLabel3d::mouseReleaseEvent(QMouseEvent* event) {
  // Emits clicked only for a left-button release inside the label, so dragging out before
  // releasing cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit clicked();
  QLabel::mouseReleaseEvent(event);
}

void TLabel3d::mouseDoubleClickEvent(QMouseEvent* event) {
  emit doubleClicked();
  QLabel::mouseDoubleClickEvent(event);
}

void SetHint(QWidget* control, const QString& hint) {
  // Only the first bar splits the hint. For "Save|Saves the folder", the tooltip is "Save" and the
  // status text "Saves the folder".
  const qsizetype bar = hint.indexOf('|');
  if (bar < 0) {
    control->setToolTip(hint);
    control->setStatusTip(hint);
  } else {
    control->setToolTip(hint.left(bar));
    control->setStatusTip(hint.mid(bar + 1));
  }
}

}  // namespace browser
