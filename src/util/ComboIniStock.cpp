/*
 * Loads, saves and extends combo-box history lists kept in INI sections through HistoryStore; the
 * functions share no state and work only on the box they are given. LoadHistory replaces the items
 * only when a list was read. SaveHistory drops blank items from the box itself before writing.
 * AddToHistory appends a text not yet listed and makes it current.
 */
#include "util/ComboIniStock.h"

#include <QComboBox>
#include <QLineEdit>

#include "platform/WinPath.h"
#include "util/HistoryStore.h"

namespace util {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// An editable box takes the text as it is; any other box selects the matching item, and findText's
// -1 for a text not listed leaves it with no current item.
void setText(QComboBox& box, const QString& text) {
  if (box.isEditable()) {
    box.setEditText(text);
  } else {
    const int index = box.findText(text);
    box.setCurrentIndex(index);
  }
}

}  // namespace

void LoadHistory(QComboBox& box, const std::string& iniFile, const std::string& section,
                 const std::optional<std::string>& defaultEntry) {
  const std::optional<HistoryList> list = ReadHistory(iniFile, section, defaultEntry);
  // When nothing was read, the box keeps its items and text.
  if (!list) return;
  box.clear();
  for (const auto& entry : list->entries) box.addItem(qs(entry));
  const QString text = qs(list->last);
  setText(box, text);
  // A drive root gets the caret behind it, ready for a folder name.
  if (text.contains(":\\") && text.size() < 4 && box.lineEdit())
    box.lineEdit()->setCursorPosition(text.size());
}

void SaveHistory(QComboBox& box, const std::string& iniFile, const std::string& section) {
  if (box.count() == 0) return;
  // The text is read before blank items are removed, because removing the current item can change
  // it.
  const QString text = box.currentText();
  // Walking backwards keeps the indices not yet visited valid while items are removed. Only a copy
  // is chopped, so an item of spaces alone is removed, while "abc " is kept and written with its
  // trailing space.
  for (int i = box.count() - 1; i >= 0; --i) {
    QString item = box.itemText(i);
    while (item.endsWith(' ')) item.chop(1);
    if (item.isEmpty()) box.removeItem(i);
  }
  std::vector<std::string> entries;
  for (int i = 0; i < box.count(); ++i) entries.push_back(box.itemText(i).toStdString());
  WriteHistory(iniFile, section, entries, text.toStdString());
}

void AddToHistory(QComboBox& box) {
  const QString text = box.currentText();
  for (int i = 0; i < box.count(); ++i)
    if (platform::sameTextIgnoringCase(box.itemText(i).toStdString(), text.toStdString())) return;
  box.addItem(text);
  setText(box, text);
}

void ResetHistoryToDrives(QComboBox& box) {
  box.clear();
  for (const auto& root : DriveRootHistory()) box.addItem(qs(root));
  if (box.count() > 0) setText(box, box.itemText(box.count() > 1 ? 1 : 0));
}

}  // namespace util
