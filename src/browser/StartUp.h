#pragma once
// The program's entry: the settings file, the application's title and help
// file, and the choice of the run from the first command-line argument.
//
// Most runs are started by the desktop through the verbs the registration
// run writes: "-!" (Zip To Files) and "-&" (Zip To Exe, Exe To Zip) lead to
// the browser window, "-#" (Files To Zip, on a folder) to the backup
// window; "#DEL#!" anywhere removes the verbs again.

#include <optional>
#include <string>

namespace browser {

enum class RunKind { Registration, Deregistration, MainWindow, BackupWindow };

// Only the argument's upper-case form is looked at, and as a whole: a
// folder whose path holds ".zip" opens the browser window.
RunKind DispatchRun(const std::optional<std::string>& argument);

// An argument as the desktop hands it over: a host path, alone or behind
// one of the markers, is turned into Windows form; anything else stays.
std::string ArgumentFromHost(const std::string& argument);

// The whole program: returns its exit code.
int RunProgram(int argc, char** argv);

}  // namespace browser
