/*
 * Draws a PathLabel's text shortened to fit its width by keeping whole path components, and turns
 * a ClickLabel's left-button releases and double-clicks into signals. Only the painted text is
 * shortened; text() stays whole, so tooltips and callers still read the full path.
 */
#include "backup/BackupWidgets.h"

#include <QMouseEvent>
#include <QPainter>

namespace backup {

PathLabel::PathLabel(QChar separator, QWidget* parent) : QLabel(parent), m_separator(separator) {}

// Keeps the beginning of the path (the drive or the root) and as many whole
// components from its end as fit, with "..." between them.
void PathLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QFontMetrics metrics(font());
  const QRect area = contentsRect();
  QString shown = text();
  if (metrics.horizontalAdvance(shown) > area.width()) {
    const QStringList parts = shown.split(m_separator);
    // With no separator in the text, the head is just "..." and the loop below does not run. For
    // example, C:\a\b\longname gives C:\...\longname when that fits.
    const QString head = parts.size() > 1 ? parts.first() + m_separator + "..." : QString("...");
    QString tail;
    for (int i = static_cast<int>(parts.size()) - 1; i > 0; --i) {
      const QString candidate = m_separator + parts[i] + tail;
      if (metrics.horizontalAdvance(head + candidate) > area.width()) break;
      tail = candidate;
    }
    // If not even the last component fits beside the head, the code falls back to plain left
    // elision.
    shown = tail.isEmpty() ? metrics.elidedText(shown, Qt::ElideLeft, area.width()) : head + tail;
  }
  painter.setPen(palette().color(foregroundRole()));
  painter.drawText(area, static_cast<int>(alignment()), shown);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  // A click counts only if the release lands inside the label, so a press dragged off the label
  // emits nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit clicked();
  QLabel::mouseReleaseEvent(event);
}

void ClickLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit doubleClicked();
  QLabel::mouseDoubleClickEvent(event);
}

}  // namespace backup
