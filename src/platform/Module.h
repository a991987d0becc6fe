#pragma once
// Libraries loaded at run time, the way the program's original system loads
// them: by file name, searched for like a Windows module, and handed out as a
// small integer handle.
//
// Search order for a bare name (no folder part): the program's folder (the
// folder of the running executable), then the system's own search
// (LD_LIBRARY_PATH, the run path, the loader cache, the default folders);
// never the current folder, where anyone may have left a file of that name.
// The name is matched regardless of letter case in the program's folder.
// A name with a folder part, in Windows form ("C:\libs\VMKZIP.DLL",
// "libs\VMKZIP.DLL") or as a host path, is loaded from there and nowhere
// else. A name without an extension gets ".DLL", as the original loader did.
//
// A handle is 0 when the file is missing or cannot be loaded, and otherwise
// a value above 32, so the old rule "32 or below means failure" holds.
// Loading the same module twice gives the same handle; each load needs its
// own free.

#include <cstdint>
#include <string>

namespace platform {

using ModuleHandle = uint32_t;

ModuleHandle loadLibrary(const std::string& name);
// The address of an exported function or object; nullptr when the handle is
// unknown or the module has no such export.
void* getProcAddress(ModuleHandle module, const char* procName);
// False for a handle that is not loaded.
bool freeLibrary(ModuleHandle module);

}  // namespace platform
