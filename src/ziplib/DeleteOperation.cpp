// Deleting entries: the entries whose stored names match a specification
// are left out of the new archive; everything else is copied as it is.

#include "libabi/LibraryRecords.h"
#include "ziplib/ArchiveJob.h"
#include "ziplib/Operations.h"
#include "ziplib/ZipLibraryError.h"
#include "zipformat/Wildcard.h"

namespace ziplib {
namespace {

// A folder entry "docs/" is also named by "docs"; a leading separator is
// not part of any stored name.
bool specMatches(const std::string& spec, const std::string& name) {
  std::string pattern = spec;
  while (!pattern.empty() && (pattern.front() == '\\' || pattern.front() == '/')) pattern.erase(0, 1);
  if (zipformat::matchWildcard(pattern, name)) return true;
  if (!name.empty() && name.back() == '/')
    return zipformat::matchWildcard(pattern, name.substr(0, name.size() - 1));
  return false;
}

}  // namespace

int32_t runDelete(const ZipRequest& request, Reporter& reporter) {
  ArchiveJob job(request);
  job.loadExisting();
  if (!job.hasExisting())
    throw ZipLibraryError(vmklib::zp::kErrArchiveOpen, "Archive not found: " + job.archivePath());
  const auto& old = job.existing().entries;
  std::vector<bool> doomed(old.size(), false);
  size_t count = 0;
  uint64_t bytes = 0;
  for (const std::string& spec : request.specs) {
    bool any = false;
    for (size_t i = 0; i < old.size(); ++i) {
      if (!specMatches(spec, old[i].name)) continue;
      any = true;
      if (!doomed[i]) {
        doomed[i] = true;
        ++count;
        bytes += old[i].compressedSize;
      }
    }
    if (!any) reporter.message(vmklib::kErrNothingFound, "Nothing found: " + spec);
  }
  if (count == 0) {
    reporter.batchEnded();
    return 0;
  }
  reporter.fileCount(count);
  reporter.byteCount(bytes);
  job.begin();
  std::vector<WrittenEntry> kept;
  for (size_t i = 0; i < old.size(); ++i) {
    if (!doomed[i]) {
      kept.push_back(job.copyEntry(old[i]));
      continue;
    }
    reporter.fileStarted(old[i].name, old[i].uncompressedSize);
    reporter.bytesDone(old[i].compressedSize);
    if (request.verbose) reporter.message(vmklib::zp::kInfo, "deleted: " + old[i].name);
  }
  job.finish(kept, job.existing().comment);
  reporter.batchEnded();
  return static_cast<int32_t>(count);
}

}  // namespace ziplib
