#pragma once
// Opening folders, documents and web addresses with the desktop's own
// programs (file manager, default application, browser).
//
// The opener is $VMK_DESKTOP_OPENER when set (a program that gets the target
// as its one argument; tests point it at a recorder so that no file manager
// ever starts), else xdg-open, else "gio open".

#include <optional>
#include <string>

#include "platform/Process.h"

namespace platform {

// `target` is a host path or a URL. nullopt when no opener could be started.
std::optional<ChildProcess> openWithDesktop(const std::string& target);

// The folder that an explorer command line names: the last of the
// comma-separated parts that is not a switch ("/e", "/idlist", "/root",
// "/select", "/n"), "" when none.
std::string explorerFolderArgument(const std::string& arguments);

}  // namespace platform
