/*
 * Builds the About dialog: an icon beside the version and link labels, with Close and Help below.
 * The link and OpenProductPage open the same page through the desktop opener. Help passes the
 * about topic to OnHelp when the owner has set it.
 */
#include "util/EXPL_AboutBoxUnit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/DesktopOpener.h"
#include "util/VerAbout.h"

namespace util {

TEXPL_AboutBox::TEXPL_AboutBox(QWidget* parent)
    : QDialog(parent),
      m_icon(new QLabel(this)),
      m_version(new QLabel(this)),
      m_link(new QLabel(this)),
      m_close(new QPushButton("Close", this)),
      m_help(new QPushButton("Help", this)) {
  setWindowTitle("About");
  QIcon icon = QApplication::windowIcon();
  // When the application has no window icon, a standard drive icon is shown.
  if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
  m_icon->setPixmap(icon.pixmap(32, 32));
  m_version->setText(QString::fromStdString("VMK_ATLAS " + ReadVersionValue(2)));
  m_link->setText(QString("<a href=\"%1\">%1</a>").arg(kProductPage));
  m_link->setTextFormat(Qt::RichText);
  // The page opens through the desktop opener, not Qt's, so that it is the
  // same path as every other document the program opens.
  m_link->setOpenExternalLinks(false);
  connect(m_link, &QLabel::linkActivated, this, [this] { OpenProductPage(); });
  // Close is the default button, so Enter accepts the dialog.
  m_close->setDefault(true);
  connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_help, &QPushButton::clicked, this, [this] {
    // Help does nothing while OnHelp is unset.
    if (OnHelp) OnHelp(kAboutHelpTopic);
  });

  auto* top = new QHBoxLayout;
  top->addWidget(m_icon);
  auto* texts = new QVBoxLayout;
  texts->addWidget(m_version);
  texts->addWidget(m_link);
  // The stretch factor of 1 gives the text column the row's spare width.
  top->addLayout(texts, 1);
  auto* buttons = new QHBoxLayout;
  // The stretch pushes both buttons to the right edge.
  buttons->addStretch(1);
  buttons->addWidget(m_close);
  buttons->addWidget(m_help);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addLayout(buttons);
}

void TEXPL_AboutBox::OpenProductPage() { platform::openWithDesktop(kProductPage); }

}  // namespace util
