#pragma once
// A component wired to one of the fake libraries (tests/archive/fakes): the
// fake is picked by pointing DLLDirectory at its folder, its state is read
// straight from the loaded module, and both libraries are unloaded after
// every test so the process-wide handles start empty.

#include <dlfcn.h>

#include <string>

#include "ArchiverFixture.h"
#include "archive/LibraryBridge.h"
#include "fakes/FakeLibrary.h"

namespace testzip {

inline std::string fakeFolder(const std::string& name) {
  return std::string(VMK_BRIDGE_FAKES_DIR) + "/" + name;
}

class BridgeFixture : public ArchiverFixture {
 protected:
  void TearDown() override {
    archive::TZipArchiver::UnloadZipLibrary();
    archive::TZipArchiver::UnloadUnzipLibrary();
    ArchiverFixture::TearDown();
  }

  // The state of a fake the bridge has loaded (nullptr when it is not
  // loaded: RTLD_NOLOAD never loads a second copy).
  static fake::State* loadedFake(const std::string& hostFile) {
    void* module = dlopen(hostFile.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (module == nullptr) return nullptr;
    auto stateOf = reinterpret_cast<fake::State* (*)()>(dlsym(module, "FakeLibraryState"));
    fake::State* state = stateOf != nullptr ? stateOf() : nullptr;
    dlclose(module);
    return state;
  }

  // Loads the fake of folder `name` as the zip or unzip library and hands
  // back its state, cleared.
  fake::State& loadFake(archive::LibraryKind kind, const std::string& name) {
    zip.SetDLLDirectory(platform::hostToWindows(fakeFolder(name)));
    const bool isZip = kind == archive::LibraryKind::Zip;
    if (isZip)
      zip.LoadZipLibrary();
    else
      zip.LoadUnzipLibrary();
    fake::State* state =
        loadedFake(fakeFolder(name) + (isZip ? "/VMKZIP.DLL" : "/VMKUNZIP.DLL"));
    if (state == nullptr) {
      ADD_FAILURE() << "fake " << name << " is not loaded";
      static fake::State none;
      return none;
    }
    state->clear();
    return *state;
  }

  // One Add (or Delete) through the loaded zip library, as the operations
  // do it: version, block, call.
  int32_t execZip(bool addMode = true, const std::string& archiveName = "C:\\t\\a.zip") {
    int32_t version = zip.ZipLibraryVersion();
    auto block = archive::ZipArchiverTestAccess(zip).BuildZipParams(version, addMode, archiveName);
    if (!block) return -1;
    archive::LibraryCall call(zip, archive::ZipArchiverTestAccess(zip).CallerId(),
                              archive::LibraryKind::Zip);
    return call.exec(*block);
  }

  int32_t execUnzip(const std::string& archiveName = "C:\\t\\a.zip") {
    int32_t version = zip.UnzipLibraryVersion();
    auto block = archive::ZipArchiverTestAccess(zip).BuildUnzipParams(version, archiveName);
    if (!block) return -1;
    archive::LibraryCall call(zip, archive::ZipArchiverTestAccess(zip).CallerId(),
                              archive::LibraryKind::Unzip);
    return call.exec(*block);
  }
};

}  // namespace testzip
