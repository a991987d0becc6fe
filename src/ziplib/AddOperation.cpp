// Adding files: scan the specifications, decide per file (add, replace,
// keep), write the new archive with the entries that stay copied as they
// are, then put it in place and only then touch the source files (archive
// attribute, move).

#include <algorithm>
#include <cstring>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "libabi/LibraryRecords.h"
#include "platform/File.h"
#include "platform/WinPath.h"
#include "ziplib/ArchiveJob.h"
#include "ziplib/EntryWriter.h"
#include "ziplib/Operations.h"
#include "ziplib/SourceScanner.h"
#include "ziplib/StoredName.h"
#include "ziplib/ZipLibraryError.h"
#include "zipformat/Wildcard.h"
#include "zipformat/WorkerPool.h"

namespace ziplib {
namespace {

// The caller's new name for an entry, kept within the archive: no drive,
// no leading separator, no "..".
std::string cleanNewName(const std::string& name, bool isDirectory) {
  std::string s = storedPathOf(name);
  if (s.empty()) return {};
  return isDirectory ? s + "/" : s;
}

std::string password(const ZipRequest& request, Reporter& reporter, const std::string& archive) {
  if (!request.encrypt) return {};
  if (!request.password.empty()) return request.password;
  return reporter.askPassword(archive);
}

// Extraction refuses names with control characters (a line break or a
// zero byte would let a name pass for another in listings and logs, or cut
// it short); such a file is left out now rather than stored for a later
// refusal.
bool hasControlCharacter(const std::string& name) {
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

void setLatestTime(const std::string& archive, const std::vector<WrittenEntry>& entries) {
  uint32_t newest = 0;
  for (const WrittenEntry& w : entries) newest = std::max(newest, w.entry.dosDateTime);
  if (newest != 0) platform::setFileModificationTime(archive, platform::dosToDateTime(newest));
}

}  // namespace

int32_t runAdd(const ZipRequest& request, Reporter& reporter) {
  ArchiveJob job(request);
  const std::string pw = password(request, reporter, job.archivePath());
  if (request.encrypt && pw.empty()) {
    reporter.message(vmklib::zp::kErrNoPassword,
                     "No password given: nothing added to " + job.archivePath());
    return 0;
  }
  job.loadExisting();

  // Scan, one specification after the other; the first spelling of a name wins.
  size_t linksLeftOut = 0;
  SourceScanner scanner(request, {job.archivePath(), job.tempPath()},
                        [&reporter, &linksLeftOut](const std::string& winPath, int error) {
                          ++linksLeftOut;
                          reporter.message(vmklib::zp::kErrSourceOpen,
                                           "Cannot follow the link, left out: " + winPath + " (" +
                                               std::strerror(error) + ")");
                        });
  std::vector<SourceItem> items;
  std::unordered_set<std::string> seen;
  for (const std::string& spec : request.specs) {
    const size_t linksBefore = linksLeftOut;
    std::vector<SourceItem> found = scanner.scan(spec);
    if (found.empty()) {
      // A link named outright and left out was reported by name already.
      if (linksLeftOut == linksBefore)
        reporter.message(vmklib::kErrNothingFound, "Nothing found: " + spec);
      continue;
    }
    // Kept in place and moved over whole: with 100,000 files a second,
    // growing list would double what the names take.
    size_t kept = 0;
    for (SourceItem& item : found) {
      if (auto renamed = reporter.newName(item.storedName)) {
        std::string clean = cleanNewName(*renamed, item.info.isDirectory);
        if (!clean.empty()) item.storedName = std::move(clean);
      }
      if (hasControlCharacter(item.storedName)) {
        reporter.message(vmklib::zp::kErrUnsafeName,
                         "Left out, a name with a control character (such as a line break) "
                         "cannot be extracted: " + item.winPath);
        continue;
      }
      if (!seen.insert(zipformat::entryNameKey(item.storedName)).second) continue;
      if (&found[kept] != &item) found[kept] = std::move(item);
      ++kept;
    }
    found.resize(kept);
    if (items.empty()) {
      items = std::move(found);
    } else {
      items.reserve(items.size() + found.size());
      std::move(found.begin(), found.end(), std::back_inserter(items));
    }
  }

  // Decide: which existing entries a file replaces, which files are new.
  std::unordered_map<std::string, size_t> existingByName;
  if (job.hasExisting())
    for (size_t i = 0; i < job.existing().entries.size(); ++i)
      existingByName.emplace(zipformat::entryNameKey(job.existing().entries[i].name), i);
  std::unordered_map<size_t, size_t> replacement;  // existing index -> item index
  std::vector<size_t> fresh;                       // items appended at the end
  uint64_t files = 0, bytes = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const SourceItem& item = items[i];
    auto it = existingByName.find(zipformat::entryNameKey(item.storedName));
    if (it == existingByName.end()) {
      if (request.freshen) continue;
      fresh.push_back(i);
    } else {
      if (item.info.isDirectory) continue;  // the folder entry is there already
      if ((request.update || request.freshen) &&
          platform::dateTimeToDos(item.info.modified) <= job.existing().entries[it->second].dosDateTime)
        continue;
      replacement[it->second] = i;
    }
    ++files;
    bytes += item.info.size;
  }
  if (files == 0) {
    reporter.batchEnded();
    return 0;
  }
  reporter.fileCount(files);
  reporter.byteCount(bytes);

  ArchiveOutput& out = job.begin();
  zipformat::WorkerPool pool;
  EntryOptions options{request.level, request.storeSuffixes, pw, request.encryptAes};
  EntryWriter writer(out, reporter, options, pool);
  std::vector<WrittenEntry> entries;
  std::vector<const SourceItem*> added;
  // The archive's new order: existing entries in place (each replaced by
  // its file or copied), then the new files.
  struct Step {
    const zipformat::CentralEntry* keep = nullptr;  // copied unless `item` replaces it
    const SourceItem* item = nullptr;
  };
  std::vector<Step> steps;
  if (job.hasExisting()) {
    const auto& old = job.existing().entries;
    for (size_t i = 0; i < old.size(); ++i) {
      auto r = replacement.find(i);
      steps.push_back({&old[i], r == replacement.end() ? nullptr : &items[r->second]});
    }
  }
  for (size_t i : fresh) steps.push_back({nullptr, &items[i]});

  size_t ahead = 0;  // the next step whose file may be started
  for (size_t s = 0; s < steps.size(); ++s) {
    ahead = std::max(ahead, s);
    while (ahead < steps.size() && writer.canStart()) {
      if (steps[ahead].item) writer.start(*steps[ahead].item);
      ++ahead;
    }
    const Step& step = steps[s];
    if (step.item) {
      WrittenEntry w;
      w.localOffset = out.position();
      if (writer.add(*step.item, w.entry)) {
        entries.push_back(std::move(w));
        added.push_back(step.item);
        if (request.verbose) reporter.message(vmklib::zp::kInfo, "added: " + step.item->storedName);
        continue;
      }
    }
    // A file that cannot be read leaves its old entry in place.
    if (step.keep) entries.push_back(job.copyEntry(*step.keep));
  }

  if (added.empty()) {
    reporter.batchEnded();
    return 0;  // the temporary file goes; the archive stays as it was
  }
  const std::string comment =
      request.hasComment ? request.comment : job.hasExisting() ? job.existing().comment : "";
  job.finish(entries, comment);
  if (request.latestTime) setLatestTime(job.archivePath(), entries);

  // The archive is safe on disk; now the sources may change.
  for (const SourceItem* item : added) {
    if (item->info.isDirectory) continue;
    if (request.resetArchive) platform::setArchiveAttribute(item->winPath, false);
    if (request.move && !platform::deleteFile(item->winPath))
      reporter.message(vmklib::zp::kErrMoveDelete, "Cannot delete after moving: " + item->winPath);
  }
  reporter.batchEnded();
  return static_cast<int32_t>(added.size());
}

}  // namespace ziplib
