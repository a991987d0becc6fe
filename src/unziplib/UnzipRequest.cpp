#include "unziplib/UnzipRequest.h"

#include <algorithm>

namespace unziplib {
namespace {

namespace u = vmklib::unzip;

// Far more than any caller sends; a count beyond it is a damaged block.
constexpr int32_t kMaxSpecs = 1 << 20;
// The component never asks more than 15 times.
constexpr int kMaxPasswordRequests = 15;

}  // namespace

std::optional<UnzipRequest> readUnzipRequest(const uint8_t* block) {
  if (!block) return std::nullopt;
  // The newer layout is checked first: in the older one offset 144 is a
  // specification slot, which holds an offset beyond the record, never 7.
  const bool newer = vmklib::get32(block, u::NewLayoutMarker) == vmklib::kLayoutMarker;
  const bool older = !newer && vmklib::get32(block, u::OldLayoutMarker) == vmklib::kLayoutMarker;
  if (!newer && !older) return std::nullopt;

  UnzipRequest r;
  r.caller = vmklib::get32(block, u::Caller);
  r.callback = vmklib::callbackOf(block, u::CallbackProc);
  r.trace = vmklib::flag32(block, u::TraceFlag);
  r.verbose = vmklib::flag32(block, u::VerboseFlag) || r.trace;
  r.test = vmklib::flag32(block, u::TestFlag);
  r.update = vmklib::flag32(block, u::UpdateFlag);
  r.freshen = !r.update && vmklib::flag32(block, u::FreshenFlag);
  r.dirNames = vmklib::flag32(block, u::DirNamesFlag);
  r.overwrite = vmklib::flag32(block, u::OverwriteFlag);
  r.archiveName = vmklib::stringAt(block, u::ArchiveName);
  r.password = vmklib::stringAt(block, u::PasswordText);

  const int32_t count = vmklib::get32(block, u::SpecCount);
  if (count < 0 || count > kMaxSpecs) return std::nullopt;
  if (newer) {
    const int32_t records = vmklib::get32(block, u::SpecRecords);
    if (count > 0 && records <= 0) return std::nullopt;
    for (int32_t i = 0; i < count; ++i) {
      const size_t field = static_cast<size_t>(records) + static_cast<size_t>(i) * u::SpecRecordSize;
      std::string spec = vmklib::stringAt(block, field);
      if (!spec.empty()) r.specs.push_back(std::move(spec));
    }
    // Version-160 callers always fill the request count; 0 means "never ask".
    if (vmklib::get32(block, vmklib::unzip::CallerVersion) >= vmklib::kExtraFieldsVersion) {
      r.passwordRequests = std::clamp(vmklib::get32(block, u::PasswordRequests), 0, kMaxPasswordRequests);
      r.keepSetId = vmklib::flag32(block, u::KeepSetIdFlag);
    }
  } else {
    if (static_cast<size_t>(count) > vmklib::kSpecSlots) return std::nullopt;
    for (int32_t i = 0; i < count; ++i) {
      std::string spec = vmklib::stringAt(block, u::OldSpecList + static_cast<size_t>(i) * 4);
      if (!spec.empty()) r.specs.push_back(std::move(spec));
    }
  }
  return r;
}

}  // namespace unziplib
