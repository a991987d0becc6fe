/*
 * Writes and removes the program's shell verbs and the .zip association in the platform's class
 * registry, then mirrors the registry into the desktop. writeVerbs and removeVerbs stop at the
 * first step that fails and return false, and anything written before that step stays. The public
 * functions ignore that result and mirror in every case, but they do nothing at all when the
 * registry cannot be opened. Each verb runs the program with a marker before the quoted "%1": "-#"
 * for folders, "-&" for zip-to-exe and exe-to-zip, and "-!" for zip-to-files.
 */
#include "browser/ShellRegistration.h"

#include "platform/ClassRegistry.h"
#include "platform/qt/DesktopMirror.h"
#include "platform/ProgramFolder.h"
#include "platform/UserInterface.h"

namespace browser {
namespace {

constexpr const char* kZipAutoFile = "zip_auto_file";

// Each step goes on only while the previous ones succeeded.
bool writeVerbs(platform::ClassRegistry& reg, const std::string& programPath) {
  if (!reg.writeDefault("Folder\\shell\\Files To &Zip\\command",
                        "\"" + programPath + "\" -#\"%1\""))
    return false;
  if (!reg.writeDefault("exefile\\shell\\Exe To &Zip\\command", programPath + " -&\"%1\""))
    return false;
  if (!reg.createKey(".zip")) return false;
  // A missing or empty default means no other ProgID owns .zip, so the program's own key is taken
  // without asking.
  std::string progId = reg.readDefault(".zip").value_or("");
  if (progId.empty()) {
    progId = kZipAutoFile;
  } else if (progId != kZipAutoFile) {
    const int answer = platform::ui().messageBox(
        progId + " is currently associated with your *.Zip files.\r"
                 "Do you wish a file association *.Zip with VMK_ATLAS ?",
        "", platform::mb::YesNo | platform::mb::IconExclamation);
    // If the user declines, the other ProgID keeps .zip, and the two zip verbs are written under
    // that ProgID. The default icon always goes under the program's own key.
    if (answer == platform::id::Yes) progId = kZipAutoFile;
  }
  return reg.writeDefault(".zip", progId) &&
         reg.writeDefault(std::string(kZipAutoFile) + "\\defaulticon", programPath + ",0") &&
         reg.writeDefault(progId + "\\shell\\Zip To &Exe\\command", programPath + " -&\"%1\"") &&
         reg.writeDefault(progId + "\\shell\\Zip To &Files\\command", programPath + " -!\"%1\"");
}

bool removeVerbs(platform::ClassRegistry& reg) {
  if (!reg.createKey(".vmk")) return false;
  const std::string vmk = reg.readDefault(".vmk").value_or("");
  // Toggles the default: an empty value becomes "vmkfile", and any other value becomes empty.
  if (!reg.writeDefault(".vmk", vmk.empty() ? "vmkfile" : "")) return false;
  // Keys under both "zip_auto_file" and "Zipper" are deleted in list order. The first deletion
  // that fails stops the loop, so the later keys and the message are skipped.
  for (const char* key : {
           "Folder\\shell\\Files To &Zip\\command",
           "zip_auto_file\\shell\\Zip To &Exe\\command",
           "Zipper\\shell\\Zip To &Exe\\command",
           "zip_auto_file\\shell\\Restaurer",
           "Zipper\\shell\\Restaurer",
           "zip_auto_file\\shell\\Zip To &Files\\command",
           "Zipper\\shell\\Zip To &Files\\command",
           "exefile\\shell\\Exe To &Zip\\command",
       })
    if (!reg.deleteTree(key)) return false;
  platform::ui().messageBox("Shell association DEactivated.", "Info", platform::mb::Ok);
  return true;
}

}  // namespace

void RegisterShellVerbs(const std::string& programPath) {
  // A registry that cannot be read says nothing about the verbs, so the
  // desktop keeps what it has.
  platform::ClassRegistry reg;
  if (!reg.open()) return;
  writeVerbs(reg, programPath);
  // Runs even when writeVerbs stopped part way, so the desktop reflects whatever the registry now
  // holds.
  platform::mirrorShellVerbs(reg, programPath);
}

void UnregisterShellVerbs() { UnregisterShellVerbs(platform::programPath()); }

void UnregisterShellVerbs(const std::string& programPath) {
  platform::ClassRegistry reg;
  if (!reg.open()) return;
  removeVerbs(reg);
  platform::mirrorShellVerbs(reg, programPath);
}

}  // namespace browser
