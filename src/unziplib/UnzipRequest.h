#pragma once
// What an UnzipLibExec call asks for, read out of its parameter block.
//
// Both record layouts are accepted: the newer one (LayoutMarker 7 at offset
// 144) that the component sends to a version-160 library, and the older one
// (marker at 72, specification pointers from 76) of earlier callers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "libabi/LibraryRecords.h"

namespace unziplib {

struct UnzipRequest {
  int32_t caller = 0;
  vmklib::CallbackFn callback = nullptr;
  bool trace = false;
  bool verbose = false;
  bool test = false;
  bool update = false;
  bool freshen = false;  // never together with update
  bool dirNames = false;
  bool overwrite = false;
  std::string archiveName;
  std::string password;
  std::vector<std::string> specs;
  int passwordRequests = 1;
  bool keepSetId = false;  // set-id and sticky bits of Unix entries restored
};

// nullopt when the block carries neither layout marker.
std::optional<UnzipRequest> readUnzipRequest(const uint8_t* block);

}  // namespace unziplib
