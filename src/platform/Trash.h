#pragma once
// Deleting files the way the desktop shell does: with undo the file moves to
// the freedesktop Trash (the home trash for files on the home file system,
// the volume's .Trash-$UID folder otherwise); without undo it is unlinked.

#include <string>

namespace platform {

// 0 on success, a non-zero system error code otherwise (2 when the file does
// not exist).
int shellDeleteFile(const std::string& winPath, bool allowUndo);

// The home trash folder ($XDG_DATA_HOME/Trash, ~/.local/share/Trash when
// unset). Tests point it elsewhere with the environment variable
// VMK_TRASH_HOME: when set, it is the trash for every file (no volume
// trash folders are used), and its info files hold absolute paths.
// Folders are deleted with everything in them (moved whole to the trash).
std::string homeTrashFolder();

}  // namespace platform
