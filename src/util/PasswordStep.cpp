/*
 * Sets up encryption for the next add. A stored scrambled password is unscrambled and used unless
 * Ctrl is held; otherwise the user is asked, and on yes the archiver's own prompt supplies the
 * password. Both paths turn on AddEncrypt before setting the password, cut to 255 characters.
 */
#include "util/PasswordStep.h"

#include "archive/ZipArchiver.h"
#include "platform/ProfileString.h"
#include "platform/UserInterface.h"
#include "util/Encryp.h"
#include "util/PsswIni.h"
#include "util/TestTouche.h"

namespace util {

bool PasswordStep(const std::string& settingsFile, archive::TZipArchiver& archiver) {
  const platform::IniFile ini(settingsFile);
  const std::string stored = ini.readString(kPasswordSection, kStoredPasswordKey);
  auto encrypt = [&archiver] {
    archive::AddOpts options = archiver.AddOptions();
    options.include(archive::AddOptsEnum::AddEncrypt);
    archiver.SetAddOptions(options);
  };
  // Holding Ctrl bypasses the stored password, so this one archive can get another password or
  // none.
  if (!stored.empty() && !CtrlKeyDown()) {
    const auto plain = CryptPassword(stored, "", false);
    if (!plain) {
      platform::ui().messageBox("The stored permanent password is damaged ('" + stored +
                                    "' is not a valid scrambled value). Store it again.",
                                "", platform::mb::Ok | platform::mb::IconStop);
      return false;
    }
    encrypt();
    archiver.SetPassword(plain->substr(0, 255));
    return true;
  }
  const int answer = platform::ui().messageBox("Do you want a password for this archive ?", "",
                                               platform::mb::YesNo | platform::mb::IconQuestion);
  // No leaves the add options untouched and still returns true, so the add goes on without
  // encryption.
  if (answer == platform::id::No) return true;
  encrypt();
  archiver.SetPassword(archiver.PromptAddPassword().substr(0, 255));
  return true;
}

}  // namespace util
