#pragma once
// The program's verbs in the desktop shell: written by a run without
// argument, removed by a run with the "#DEL#!" marker. Both work on the
// class registry of the platform layer and then mirror its state into what
// the Linux file managers read (platform/DesktopMirror.h).

#include <string>

namespace browser {

// Writes the folder, program and zip verbs and the zip association into the
// class registry, asking through the user-interface service whether to take
// over .zip when another ProgID owns it. A registry step that fails ends the
// writing silently; what was written stays. Mirrors the result into the
// desktop. The caller shows the About box afterwards.
void RegisterShellVerbs(const std::string& programPath);  // Windows form

// Toggles the .vmk association, deletes the verbs and says "Shell
// association DEactivated." in a box captioned "Info"; a registry failure
// skips the rest silently, the box included. Mirrors the result into the
// desktop.
void UnregisterShellVerbs();
// The same for verbs that start `programPath` (Windows form); the run above
// passes the running program.
void UnregisterShellVerbs(const std::string& programPath);

}  // namespace browser
