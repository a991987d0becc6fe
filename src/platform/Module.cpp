#include "platform/Module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/WinPath.h"

namespace platform {
namespace {

// Handles start well above 32 and are never reused while the process runs,
// so a stale handle cannot reach a module loaded later.
constexpr ModuleHandle kFirstHandle = 0x100;

struct LoadedModule {
  void* native = nullptr;
  int references = 0;
};

struct ModuleTable {
  std::mutex mutex;
  std::map<ModuleHandle, LoadedModule> modules;
  ModuleHandle next = kFirstHandle;
};

ModuleTable& table() {
  static ModuleTable t;
  return t;
}

bool isRegularFile(const std::string& hostPath) {
  struct stat st {};
  return !hostPath.empty() && ::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string programFolder() {
  std::string buffer(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  buffer.resize(static_cast<size_t>(n));
  size_t slash = buffer.rfind('/');
  return slash == std::string::npos ? std::string() : buffer.substr(0, slash == 0 ? 1 : slash);
}

// The host file `name` in hostFolder, its letter case resolved like every
// other file name of the program; "" when there is no such file.
std::string fileInFolder(const std::string& hostFolder, const std::string& name) {
  if (hostFolder.empty()) return {};
  std::string winFolder = hostToWindows(hostFolder);
  std::string candidate;
  if (!winFolder.empty()) {
    if (winFolder.back() != '\\') winFolder += '\\';
    candidate = windowsToHost(winFolder + name);
  } else {
    // A folder outside every drive: only the exact spelling can be found.
    candidate = hostFolder + (hostFolder.back() == '/' ? "" : "/") + name;
  }
  return isRegularFile(candidate) ? candidate : std::string();
}

bool hasFolderPart(const std::string& name) {
  return name.find_first_of("\\/") != std::string::npos || isWindowsPath(name);
}

std::string withDefaultExtension(const std::string& name) {
  size_t lastSeparator = name.find_last_of("\\/:");
  size_t nameStart = lastSeparator == std::string::npos ? 0 : lastSeparator + 1;
  if (name.find('.', nameStart) != std::string::npos) return name;
  return name + ".DLL";
}

// The loader's own search also reads LD_LIBRARY_PATH, where an empty or a
// relative entry stands for a folder of the current one. A file of that name
// there would be loaded from the current folder after all; the name is then
// not handed to the loader.
bool currentFolderWouldServe(const std::string& name) {
  const char* paths = std::getenv("LD_LIBRARY_PATH");
  if (paths == nullptr) return false;
  const std::string list = paths;
  size_t start = 0;
  for (;;) {
    const size_t end = list.find_first_of(":;", start);
    const std::string entry = list.substr(start, end == std::string::npos ? end : end - start);
    if (entry.empty() || entry.front() != '/') {
      if (isRegularFile((entry.empty() ? std::string(".") : entry) + "/" + name)) return true;
    }
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

void* openNative(const std::string& target) {
  // Every symbol is resolved now: a module that cannot be bound completely
  // counts as not loadable instead of failing at its first call.
  return ::dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
}

ModuleHandle registerModule(void* native) {
  ModuleTable& t = table();
  std::lock_guard lock(t.mutex);
  for (auto& [handle, module] : t.modules) {
    if (module.native == native) {
      // dlopen counted this load too; each load is matched by one dlclose.
      ++module.references;
      return handle;
    }
  }
  ModuleHandle handle = t.next++;
  t.modules[handle] = LoadedModule{native, 1};
  return handle;
}

}  // namespace

ModuleHandle loadLibrary(const std::string& rawName) {
  if (rawName.empty()) return 0;
  const std::string name = withDefaultExtension(rawName);

  void* native = nullptr;
  if (hasFolderPart(name)) {
    std::string hostPath = windowsToHost(toWindowsPath(name));
    if (isRegularFile(hostPath)) native = openNative(hostPath);
  } else {
    // Never the current folder: a user who runs the program inside a
    // download or shared folder must not run a library someone put there.
    std::string found = fileInFolder(programFolder(), name);
    // A bare name given to dlopen is searched in the system's folders only
    // (LD_LIBRARY_PATH, the run path, the loader cache, the default folders).
    if (!found.empty())
      native = openNative(found);
    else if (!currentFolderWouldServe(name))
      native = openNative(name);
  }
  if (native == nullptr) return 0;
  return registerModule(native);
}

void* getProcAddress(ModuleHandle module, const char* procName) {
  if (procName == nullptr) return nullptr;
  void* native = nullptr;
  {
    ModuleTable& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.modules.find(module);
    if (it == t.modules.end()) return nullptr;
    native = it->second.native;
  }
  return ::dlsym(native, procName);
}

bool freeLibrary(ModuleHandle module) {
  void* native = nullptr;
  {
    ModuleTable& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.modules.find(module);
    if (it == t.modules.end()) return false;
    native = it->second.native;
    if (--it->second.references == 0) t.modules.erase(it);
  }
  return ::dlclose(native) == 0;
}

}  // namespace platform
