#pragma once
// History lists on combo boxes, kept by HistoryStore.h in one INI section
// per box: keys n0, n1, ... for the entries in order and `last` for the
// box's text.

#include <optional>
#include <string>

class QComboBox;

namespace util {

// Fills the box from the section. A missing or empty section gives
// [defaultEntry] when one is given; with nothing to load the box keeps its
// items and text.
void LoadHistory(QComboBox& box, const std::string& iniFile, const std::string& section,
                 const std::optional<std::string>& defaultEntry = std::nullopt);
// Writes the section anew from the box's items (blank ones dropped) and its
// text. A box without items leaves the section as it is.
void SaveHistory(QComboBox& box, const std::string& iniFile, const std::string& section);
// Appends the box's text unless it is listed already (letter case ignored).
void AddToHistory(QComboBox& box);
// The list becomes the drive roots; the text the second of them (the first
// when there is only one).
void ResetHistoryToDrives(QComboBox& box);

}  // namespace util
