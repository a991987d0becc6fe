#pragma once
// The password step a window runs right before an add that is to be
// encrypted: the stored permanent password is used unless Ctrl is held
// down; otherwise the user is asked whether the archive gets a password and
// types it twice.

#include <string>

namespace archive {
class TZipArchiver;
}

namespace util {

// Sets AddEncrypt and Password on the component, or leaves them when the
// user wants no password. Returns false, after telling the user, when the
// stored password is damaged: the add must not go on unencrypted.
bool PasswordStep(const std::string& settingsFile, archive::TZipArchiver& archiver);

}  // namespace util
