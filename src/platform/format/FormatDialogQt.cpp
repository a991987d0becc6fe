/*
 * Puts a Qt face on the emulated dialog. QtFormatFace receives views on the dialog's thread and
 * queues each one to the GUI thread, where a FormatWindow is built on opened, refreshed on changed
 * and deleted on closed. The window answers the user only by posting messages to the dialog's
 * items: clicks, label text and check states. Every change therefore goes through the dialog
 * thread's loop and comes back as a new view. installQtFormatServices installs the face factory
 * and the UDisks2 handlers for real devices.
 */
#include "platform/format/FormatDialogQt.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>

#include <memory>

#include "platform/format/FormatDialog.h"
#include "platform/format/FormatMedium.h"
#include "platform/format/FormatUdisks.h"

namespace platform {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The window; closing it by its frame is the Close button.
class FormatWindow : public QDialog {
 public:
  // The widgets are children of the window, so Qt deletes them with it; the object names let tests
  // find them. The label edit caps input at kMaxLabel characters.
  explicit FormatWindow(WindowHandle dialog) : m_dialog(dialog) {
    setModal(true);
    setObjectName("FormatDialog");
    auto* grid = new QGridLayout(this);  // owned by the window
    m_capacity = new QLabel(this);
    m_label = new QLineEdit(this);
    m_label->setObjectName("label");
    m_label->setMaxLength(static_cast<int>(fmtdlg::kMaxLabel));
    m_quick = new QCheckBox("&Quick format", this);
    m_quick->setObjectName("quick");
    m_system = new QCheckBox("&Copy system files", this);
    m_system->setObjectName("system");
    m_status = new QLabel(this);
    m_status->setObjectName("status");
    m_start = new QPushButton("&Start", this);
    m_start->setObjectName("start");
    m_close = new QPushButton("&Close", this);
    m_close->setObjectName("close");
    grid->addWidget(new QLabel("Capacity:", this), 0, 0);
    grid->addWidget(m_capacity, 0, 1);
    grid->addWidget(new QLabel("Volume &label:", this), 1, 0);
    grid->addWidget(m_label, 1, 1);
    grid->addWidget(m_quick, 2, 0, 1, 2);
    grid->addWidget(m_system, 3, 0, 1, 2);
    grid->addWidget(m_status, 4, 0, 1, 2);
    grid->addWidget(m_start, 5, 0);
    grid->addWidget(m_close, 5, 1);

    connect(m_start, &QPushButton::clicked, this, [this] { click(fmtdlg::Start); });
    connect(m_close, &QPushButton::clicked, this, [this] { click(fmtdlg::Close); });
    // textEdited fires on user edits only, not on setText, so filling the edit from a view posts
    // nothing back.
    connect(m_label, &QLineEdit::textEdited, this, [this](const QString& text) {
      postText(getDlgItem(m_dialog, fmtdlg::Label), text.toStdString());
    });
    auto check = [this](int id) {
      return [this, id](bool on) {
        // The toggle is passed on as BM_SETCHECK, which the dialog thread applies to the item's
        // check state.
        postMessage(getDlgItem(m_dialog, id), wm::BmSetCheck, on ? kBstChecked : kBstUnchecked, 0);
      };
    };
    connect(m_quick, &QCheckBox::toggled, this, check(fmtdlg::QuickFormat));
    connect(m_system, &QCheckBox::toggled, this, check(fmtdlg::SystemFiles));
  }

  // Signals are blocked while the checks and label are set, so a refresh is not posted back as if
  // the user had acted. The label is rewritten only when it differs, since setText would move the
  // cursor while the user types.
  void show(const FormatDialogView& v) {
    setWindowTitle(qs(std::string("Format ") + v.driveLetter + ":"));
    m_capacity->setText(qs(v.capacity));
    if (m_label->text() != qs(v.label)) {
      QSignalBlocker quiet(m_label);
      m_label->setText(qs(v.label));
    }
    // The label and both checkboxes are also locked while a format runs, whatever their enabled
    // flags say; Start follows its own flag only.
    m_label->setEnabled(v.labelEnabled && !v.formatting);
    {
      QSignalBlocker quiet(m_quick);
      m_quick->setChecked(v.quickFormat);
    }
    m_quick->setEnabled(v.quickFormatEnabled && !v.formatting);
    {
      QSignalBlocker quiet(m_system);
      m_system->setChecked(v.systemFiles);
    }
    m_system->setEnabled(v.systemFilesEnabled && !v.formatting);
    m_status->setText(qs(v.status));
    m_start->setEnabled(v.startEnabled);
    // The Close button reads Cancel only when the view's text is exactly "Cancel".
    m_close->setText(qs(v.closeText == "Cancel" ? "&Cancel" : "&Close"));
  }

 protected:
  // Closing by the frame becomes a Close message to the dialog; the run's closed call later
  // deletes this window.
  void closeEvent(QCloseEvent* event) override {
    // The dialog goes away when its thread says so, not before.
    event->ignore();
    postMessage(m_dialog, wm::Close, 0, 0);
  }
  // Escape also becomes Close for the dialog instead of hiding the window.
  void reject() override { postMessage(m_dialog, wm::Close, 0, 0); }

 private:
  // Posted, because this runs on the GUI thread while the item belongs to the dialog's thread.
  void click(int id) { postMessage(getDlgItem(m_dialog, id), wm::BmClick, 0, 0); }

  WindowHandle m_dialog;
  QLabel* m_capacity;
  QLineEdit* m_label;
  QCheckBox* m_quick;
  QCheckBox* m_system;
  QLabel* m_status;
  QPushButton* m_start;
  QPushButton* m_close;
};

// Lives on the dialog's thread; everything it does to widgets is queued to
// the GUI thread.
class QtFormatFace : public FormatDialogFace {
 public:
  // The view is copied into the queued call. Queued calls run in order, so changed and closed
  // never reach a window before this call has built it.
  void opened(const FormatDialogView& view) override {
    auto window = m_window;
    QMetaObject::invokeMethod(qApp, [window, view] {
      window->widget = std::make_unique<FormatWindow>(view.dialog);
      window->widget->show(view);
      window->widget->QDialog::show();
    }, Qt::QueuedConnection);
  }
  void changed(const FormatDialogView& view) override {
    auto window = m_window;
    QMetaObject::invokeMethod(qApp, [window, view] {
      // Null once closed has run; the view is then dropped.
      if (window->widget) window->widget->show(view);
    }, Qt::QueuedConnection);
  }
  void closed() override {
    auto window = m_window;
    QMetaObject::invokeMethod(qApp, [window] { window->widget.reset(); }, Qt::QueuedConnection);
  }

 private:
  // Shared with every queued call, so the holder stays alive until the last one has run, even
  // after exec has destroyed the face.
  struct Window {
    std::unique_ptr<FormatWindow> widget;  // touched on the GUI thread only
  };
  std::shared_ptr<Window> m_window = std::make_shared<Window>();
};

}  // namespace

void installQtFormatServices() {
  // The factory checks for a QApplication each time a dialog opens, not at install time.
  setFormatDialogFace([]() -> std::unique_ptr<FormatDialogFace> {
    // Without a widget application there is nothing to show it on.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    return std::make_unique<QtFormatFace>();
  });
  // The real-device handlers are installed whatever kind of application runs.
  setRealMediaHandlers(RealMediaHandlers{&udisksFormat, &udisksSetLabel});
}

}  // namespace platform
