// The entry points of VMKZIP.DLL. This is the edge of every operation:
// whatever goes wrong inside is reported here, once, through the callback.

#include <malloc.h>

#include <cstdint>
#include <exception>

#include "libabi/LibraryRecords.h"
#include "platform/File.h"
#include "platform/WinPath.h"
#include "ziplib/Operations.h"
#include "ziplib/Reporter.h"
#include "ziplib/ZipLibraryError.h"
#include "ziplib/ZipRequest.h"

namespace {

constexpr int32_t kVersion = 160;

int32_t exec(uint8_t* block) {
  if (!block) return 0;
  vmklib::CallbackFn callback = vmklib::callbackOf(block, vmklib::zip::CallbackProc);
  ziplib::Reporter reporter(vmklib::get32(block, vmklib::zip::Caller), callback);
  std::string archive;
  bool deleting = false;
  try {
    const ziplib::ZipRequest request = ziplib::readZipRequest(block);
    archive = platform::expandFileName(request.archiveName);
    deleting = request.deleteMode && !request.addMode;
    const int32_t count = deleting ? ziplib::runDelete(request, reporter)
                                   : ziplib::runAdd(request, reporter);
    if (!deleting && !platform::fileExists(archive))
      reporter.message(vmklib::kErrArchiveNotCreated, "Archive not created: " + archive);
    return count;
  } catch (const ziplib::Cancelled&) {
    return 0;  // the caller asked to stop; it hears nothing more
  } catch (const ziplib::ZipLibraryError& e) {
    try {
      reporter.message(e.code(), e.what());
      if (!deleting && !archive.empty() && !platform::fileExists(archive))
        reporter.message(vmklib::kErrArchiveNotCreated, "Archive not created: " + archive);
    } catch (...) {
    }
    return 0;
  } catch (const std::exception& e) {
    try {
      reporter.message(vmklib::zp::kErrWrite, std::string("Operation failed: ") + e.what());
    } catch (...) {
    }
    return 0;
  }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t GetZipLibVersion() { return kVersion; }

__attribute__((visibility("default"))) int32_t ZipLibExec(uint8_t* zipBlock) {
  const int32_t count = exec(zipBlock);
  // An add of many files leaves much of the heap free but scattered; the
  // caller reads the new archive's directory next, and should not find
  // that memory still held.
  malloc_trim(0);
  return count;
}

}  // extern "C"
