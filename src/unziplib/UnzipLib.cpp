// The entry points of VMKUNZIP.DLL. Nothing thrown inside may cross them.

#include <cstdint>
#include <exception>
#include <new>

#include "libabi/LibraryRecords.h"
#include "unziplib/Reporter.h"
#include "unziplib/UnzipRequest.h"
#include "unziplib/UnzipRun.h"

namespace {
constexpr int32_t kUnzipLibVersion = 160;
}

extern "C" __attribute__((visibility("default"))) int32_t GetUnzipLibVersion() {
  return kUnzipLibVersion;
}

extern "C" __attribute__((visibility("default"))) int32_t UnzipLibExec(uint8_t* block) {
  const std::optional<unziplib::UnzipRequest> request = unziplib::readUnzipRequest(block);
  if (!request) {
    // Without a readable block there is no callback to complain through,
    // unless the common part still names one.
    if (block) {
      unziplib::Reporter reporter(vmklib::callbackOf(block, vmklib::unzip::CallbackProc),
                                vmklib::get32(block, vmklib::unzip::Caller));
      try {
        reporter.message(vmklib::unz::kErrBadRequest, "The parameter block has no known layout.");
      } catch (...) {
      }
    }
    return 0;
  }
  unziplib::Reporter reporter(request->callback, request->caller);
  unziplib::UnzipRun run(*request, reporter);
  try {
    run.run();
  } catch (const unziplib::Stopped&) {
    // The caller asked to stop; what was finished stays finished.
  } catch (const std::bad_alloc&) {
    try {
      reporter.message(vmklib::unz::kErrData, "Not enough memory to go on.");
    } catch (...) {
    }
  } catch (const std::exception& error) {
    try {
      reporter.message(vmklib::unz::kErrData, std::string("Unexpected error: ") + error.what());
    } catch (...) {
    }
  }
  return run.succeeded();
}
