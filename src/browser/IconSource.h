#pragma once
// Icons for the self-extractor's preview, the way the shell hands them out:
// an .ico file gives its icon for index 0, a Windows program or library its
// icon number `index`. Everything is kept as .ico bytes.

#include <optional>
#include <string>

#include "archive/ZipArchiver.h"

namespace browser {

// The icon, or nullopt when the file is missing, is not an icon file, a
// program or a library, or has no icon of that number.
std::optional<archive::TIcon> ExtractIconFromFile(const std::string& winPath, int index);

// The icon as the stub can carry it: one 32x32 image with 16 colours (a
// 766-byte .ico file). Such an icon comes back unchanged; any other is
// drawn at 32x32 in the standard 16-colour palette. Empty when the bytes
// are no readable icon.
archive::TIcon ToSfxIcon(const archive::TIcon& icon);

}  // namespace browser
