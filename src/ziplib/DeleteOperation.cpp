// Deleting entries: the entries whose stored names match a specification
// are left out of the new archive; everything else is copied as it is.

#include <algorithm>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "libabi/LibraryRecords.h"
#include "ziplib/ArchiveJob.h"
#include "ziplib/CentralRecords.h"
#include "ziplib/Operations.h"
#include "ziplib/ZipLibraryError.h"
#include "zipformat/Wildcard.h"

namespace ziplib {
namespace {

// The specifications folded once. A folder entry "docs/" is also named by
// "docs"; a leading separator is not part of any stored name. Names without
// wildcards (the usual case: entries picked by name) are looked up, so that
// each entry name is folded once however many names are given, and only
// when the hash of its key is among theirs.
class SpecSet {
 public:
  explicit SpecSet(const std::vector<std::string>& specs) {
    for (size_t s = 0; s < specs.size(); ++s) {
      std::string_view pattern = specs[s];
      while (!pattern.empty() && (pattern.front() == '\\' || pattern.front() == '/'))
        pattern.remove_prefix(1);
      zipformat::WildcardPattern folded(pattern);
      if (zipformat::hasWildcards(pattern)) {
        m_patterns.emplace_back(std::move(folded), s);
      } else {
        m_keyHashes.push_back(hashOf(folded.key()));
        m_exact[folded.key()].push_back(s);
      }
    }
    std::sort(m_keyHashes.begin(), m_keyHashes.end());
  }

  // False when no name pattern can name the entry called `name`, found
  // without making its key: a plain ASCII name is folded byte by byte into
  // the hash of its key (and of the key without a folder's separator at the
  // end), which is looked up among the exact names' hashes. Other names,
  // and every name while wildcards are given, may match.
  bool mayMatch(std::string_view name) const {
    if (!m_patterns.empty()) return true;
    uint64_t hash = kHashBasis;
    uint64_t withoutLast = hash;
    for (const char c : name) {
      if (static_cast<unsigned char>(c) >= 0x80) return true;
      withoutLast = hash;
      hash = hashStep(hash, zipformat::entryNameKeyByte(c));
    }
    if (std::binary_search(m_keyHashes.begin(), m_keyHashes.end(), hash)) return true;
    const bool folder = !name.empty() && (name.back() == '/' || name.back() == '\\');
    return folder && std::binary_search(m_keyHashes.begin(), m_keyHashes.end(), withoutLast);
  }

  // Calls found(i) for every name pattern i of the request that names the
  // entry whose entryNameKey is `key`.
  template <typename Found>
  void match(std::string& key, Found&& found) const {
    const bool folder = !key.empty() && key.back() == '/';
    matchKey(key, found);
    if (!folder) return;
    key.pop_back();
    matchKey(key, found);
  }

 private:
  template <typename Found>
  void matchKey(const std::string& key, Found& found) const {
    if (auto it = m_exact.find(key); it != m_exact.end())
      for (size_t s : it->second) found(s);
    for (const auto& [pattern, s] : m_patterns)
      if (pattern.matches(key)) found(s);
  }

  static constexpr uint64_t kHashBasis = 14695981039346656037ull;
  static constexpr uint64_t kHashPrime = 1099511628211ull;
  static uint64_t hashStep(uint64_t hash, char c) {
    return (hash ^ static_cast<unsigned char>(c)) * kHashPrime;
  }
  static uint64_t hashOf(std::string_view key) {
    uint64_t hash = kHashBasis;
    for (const char c : key) hash = hashStep(hash, c);
    return hash;
  }

  std::unordered_map<std::string, std::vector<size_t>> m_exact;
  std::vector<uint64_t> m_keyHashes;  // of m_exact's keys, sorted
  std::vector<std::pair<zipformat::WildcardPattern, size_t>> m_patterns;
};

}  // namespace

int32_t runDelete(const ZipRequest& request, Reporter& reporter) {
  ArchiveJob job(request);
  job.loadExisting();
  if (!job.hasExisting())
    throw ZipLibraryError(vmklib::zp::kErrArchiveOpen, "Archive not found: " + job.archivePath());
  const auto& old = job.existing().entries;
  std::vector<bool> doomed(old.size(), false);
  std::vector<bool> specFound(request.specs.size(), false);
  size_t count = 0;
  uint64_t bytes = 0;
  const SpecSet specs(request.specs);
  std::string key;
  for (size_t i = 0; i < old.size(); ++i) {
    if (!specs.mayMatch(old[i].name)) continue;
    zipformat::entryNameKey(old[i].name, key);  // into the one buffer
    specs.match(key, [&](size_t s) {
      specFound[s] = true;
      if (!doomed[i]) {
        doomed[i] = true;
        ++count;
        bytes += old[i].compressedSize;
      }
    });
  }
  for (size_t s = 0; s < request.specs.size(); ++s)
    if (!specFound[s]) reporter.message(vmklib::kErrNothingFound, "Nothing found: " + request.specs[s]);
  if (count == 0) {
    reporter.batchEnded();
    return 0;
  }
  reporter.fileCount(count);
  reporter.byteCount(bytes);
  // The kept stretches are copied while the next headers are read: nothing
  // else is written until the directory.
  job.begin().copyInBackground();
  // In memory: the old directory is there whole anyway.
  CentralRecords kept;
  kept.reserve(job.existing().centralSize);  // the kept headers take no more than all did
  for (size_t i = 0; i < old.size(); ++i) {
    if (!doomed[i]) {
      job.copyEntry(old[i], kept);
      continue;
    }
    reporter.fileStarted(old[i].name, old[i].uncompressedSize);
    reporter.bytesDone(old[i].compressedSize);
    if (request.verbose) reporter.message(vmklib::zp::kInfo, "deleted: " + old[i].name);
  }
  // The old directory is freed on a helper thread while the new archive goes
  // to the disk (joined before the library returns: the thread runs its code).
  const std::string comment = job.existing().comment;
  std::optional<std::jthread> freeing;
  try {
    freeing.emplace([directory = job.takeExisting()]() mutable { directory.reset(); });
  } catch (const std::system_error&) {
    // No thread to spare: the directory went with the attempt.
  }
  job.finish(kept, comment);
  job.release();
  reporter.batchEnded();
  return static_cast<int32_t>(count);
}

}  // namespace ziplib
