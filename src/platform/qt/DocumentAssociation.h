#pragma once
// "The program associated with a document": the desktop's default
// application for the document's MIME type, as the freedesktop lists say.
//
// The MIME type comes from the shared MIME database (name and content). The
// default application is the first installed desktop entry that the
// mimeapps.list files name for that type or, failing that, for one of its
// parent types, searched in this order: $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS,
// $XDG_DATA_HOME/applications, $XDG_DATA_DIRS/applications; then the
// mimeinfo.cache files of the data folders. Its program is the first word of
// the entry's Exec line, looked up in $PATH when it is a bare name.

#include <optional>
#include <string>

namespace platform {

// The associated program's path in Windows form; nullopt when the document
// does not exist or no application is associated with it.
std::optional<std::string> findExecutable(const std::string& documentPath);

// The desktop entry file (host path) chosen for a MIME type; "" when none.
std::string defaultApplicationFor(const std::string& mimeType);

}  // namespace platform
