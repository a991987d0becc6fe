#include "util/ComboIniStock.h"

#include <QComboBox>
#include <QLineEdit>

#include "platform/ProfileString.h"
#include "platform/Volume.h"
#include "platform/WinPath.h"

namespace util {
namespace {

constexpr size_t kMaxValueLength = 1023;

QString qs(const std::string& s) { return QString::fromStdString(s); }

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
  const platform::IniFile ini(iniFile);
  const std::vector<std::string> keys = ini.readSectionKeys(section);
  std::vector<std::string> list;
  if (keys.empty() && defaultEntry) {
    list.push_back(*defaultEntry);
  } else {
    // `last` is among the keys, so this tries one index past the entries.
    for (size_t i = 0; i < keys.size(); ++i) {
      std::string value = ini.readString(section, "n" + std::to_string(i));
      if (value.size() > kMaxValueLength) value.resize(kMaxValueLength);
      if (!value.empty()) list.push_back(value);
    }
  }
  if (list.empty()) return;
  box.clear();
  for (const auto& entry : list) box.addItem(qs(entry));
  std::string last = keys.empty() ? std::string() : ini.readString(section, "last");
  if (last.size() > kMaxValueLength) last.resize(kMaxValueLength);
  const QString text = qs(last.empty() ? list.front() : last);
  setText(box, text);
  // A drive root gets the caret behind it, ready for a folder name.
  if (text.contains(":\\") && text.size() < 4 && box.lineEdit())
    box.lineEdit()->setCursorPosition(text.size());
}

void SaveHistory(QComboBox& box, const std::string& iniFile, const std::string& section) {
  if (box.count() == 0) return;
  const QString text = box.currentText();
  for (int i = box.count() - 1; i >= 0; --i) {
    QString item = box.itemText(i);
    while (item.endsWith(' ')) item.chop(1);
    if (item.isEmpty()) box.removeItem(i);
  }
  platform::IniFile ini(iniFile);
  ini.eraseSection(section);
  for (int i = 0; i < box.count(); ++i)
    ini.writeString(section, "n" + std::to_string(i), box.itemText(i).toStdString());
  ini.writeString(section, "last", text.toStdString());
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
  const uint32_t mask = platform::logicalDrives();
  for (int bit = 0; bit < 26; ++bit)
    if (mask & (1u << bit)) box.addItem(QString("%1:\\").arg(QChar('A' + bit)));
  if (box.count() > 0) setText(box, box.itemText(box.count() > 1 ? 1 : 0));
}

}  // namespace util
