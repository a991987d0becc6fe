#pragma once
// The two operations of VMKZIP.DLL. Both return the number of files added
// or deleted and report through the Reporter; errors are thrown as
// ZipLibraryError or Cancelled and reported by the caller.

#include <cstdint>

#include "ziplib/Reporter.h"
#include "ziplib/ZipRequest.h"

namespace ziplib {

int32_t runAdd(const ZipRequest& request, Reporter& reporter);
int32_t runDelete(const ZipRequest& request, Reporter& reporter);

}  // namespace ziplib
