#pragma once
// The program's shell verbs as Linux file managers see them.
//
// The class registry is where the program writes its verbs; file managers
// read freedesktop files instead. After every change to the verbs the
// registry's state is mirrored, all in the user's own folders:
//
//  - one desktop entry per verb, hidden from menus, in
//    $XDG_DATA_HOME/applications/vmk-atlas-<verb>.desktop, with the MIME
//    types of the verb's class (folders, Windows programs, zip archives) and
//    the verb's command as its Exec line (the program's host path; "%1"
//    becomes %f, the text around it stays glued to the file);
//  - one KDE service menu per class in $XDG_DATA_HOME/kio/servicemenus/
//    offering the same verbs in the context menu;
//  - when .zip names "zip_auto_file" and verbs of the program lie under it
//    (the association was taken), vmk-atlas.desktop opening the archive in
//    the browser window, made the user's default application for
//    application/zip in $XDG_CONFIG_HOME/mimeapps.list (only that key is
//    touched);
//  - the program's icon (default.ico beside it) as a PNG in
//    $XDG_DATA_HOME/icons/hicolor/32x32/apps/vmk-atlas.png while any verb is
//    there.
//
// Only the verbs whose command starts the program itself are mirrored, so
// another program's verbs under a shared ProgID stay that program's
// business. Files of ours that the registry no longer backs are removed.
// System folders are never written.

#include <string>

namespace platform {

class ClassRegistry;

// `programPath` in Windows form. False when a file could not be written or
// removed (the rest is still done).
bool mirrorShellVerbs(const ClassRegistry& registry, const std::string& programPath);

// The desktop-entry id that the association makes the default application.
inline constexpr const char* kDesktopEntryId = "vmk-atlas.desktop";

}  // namespace platform
