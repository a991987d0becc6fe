// Adding files: scan the specifications, decide per file (add, replace,
// keep), write the new archive with the entries that stay copied as they
// are, then put it in place and only then touch the source files (archive
// attribute, move).

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>

#include "libabi/LibraryRecords.h"
#include "platform/File.h"
#include "platform/TempFiles.h"
#include "platform/WinPath.h"
#include "ziplib/ArchiveJob.h"
#include "ziplib/CentralRecords.h"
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

// Names ignoring case, kept as numbers (of scanned items, of existing
// entries) with the upper half of their name's hash (which also places
// them): a million names take sixteen megabytes at most, where a set or map
// of the names themselves took a hundred. A number's name is compared with
// a key (hasKey) only when the two hash alike.
class NameIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  // Whether number n's name has the entryNameKey given.
  using HasKey = std::function<bool(uint32_t, const std::string&)>;

  explicit NameIndex(HasKey hasKey, size_t expected = 0)
      : m_hasKey(std::move(hasKey)), m_slots(std::bit_ceil(std::max<size_t>(1024, expected * 2))) {}

  static uint32_t tagOf(const std::string& key) {
    return static_cast<uint32_t>(std::hash<std::string>{}(key) >> 32);
  }
  // Asks for the slot where a search for `tag` starts: a run of look-ups
  // whose tags are made first then waits for memory once, not each in turn
  // (the slots lie far apart; at a hundred thousand names that wait was
  // most of the look-up).
  void prefetch(uint32_t tag) const { __builtin_prefetch(&m_slots[tag & (m_slots.size() - 1)]); }

  // Adds number n under `key` (the entryNameKey of its name; `tag` its
  // tagOf) unless a number added before has that key; true when added.
  // Numbers must keep their names afterwards.
  bool insert(uint32_t n, const std::string& key, uint32_t tag) {
    if ((m_count + 1) * 4 > m_slots.size() * 3) grow();
    for (size_t at = tag & (m_slots.size() - 1);; at = (at + 1) & (m_slots.size() - 1)) {
      Slot& slot = m_slots[at];
      if (slot.number == kNone) {
        slot = Slot{tag, n};
        ++m_count;
        return true;
      }
      if (slot.tag == tag && m_hasKey(slot.number, key)) return false;
    }
  }

  // The number added under `key` (of tag `tag`), or kNone.
  uint32_t find(const std::string& key, uint32_t tag) const {
    for (size_t at = tag & (m_slots.size() - 1);; at = (at + 1) & (m_slots.size() - 1)) {
      const Slot& slot = m_slots[at];
      if (slot.number == kNone) return kNone;
      if (slot.tag == tag && m_hasKey(slot.number, key)) return slot.number;
    }
  }

 private:
  struct Slot {
    uint32_t tag = 0;
    uint32_t number = kNone;
  };
  void grow() {
    std::vector<Slot> old(m_slots.size() * 2);
    old.swap(m_slots);
    for (const Slot& s : old) {
      if (s.number == kNone) continue;
      size_t at = s.tag & (m_slots.size() - 1);
      while (m_slots[at].number != kNone) at = (at + 1) & (m_slots.size() - 1);
      m_slots[at] = s;
    }
  }

  HasKey m_hasKey;
  std::vector<Slot> m_slots;
  size_t m_count = 0;
};

// Names keyed a few at a time, so that their look-ups can be asked for
// together (NameIndex::prefetch).
class KeyBatch {
 public:
  static constexpr size_t kSize = 16;
  // Slot k gets the key of `name`; its search is asked for in `index` and
  // in `also` when given.
  void set(size_t k, std::string_view name, const NameIndex& index, const NameIndex* also = nullptr) {
    zipformat::entryNameKey(name, m_keys[k]);
    m_tags[k] = NameIndex::tagOf(m_keys[k]);
    index.prefetch(m_tags[k]);
    if (also) also->prefetch(m_tags[k]);
  }
  const std::string& key(size_t k) const { return m_keys[k]; }
  uint32_t tag(size_t k) const { return m_tags[k]; }

 private:
  std::array<std::string, kSize> m_keys;
  std::array<uint32_t, kSize> m_tags{};
};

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

  // The workers list folders ahead of the scan, then read and compress.
  zipformat::WorkerPool pool;
  // Scan, one specification after the other; the first spelling of a name wins.
  size_t linksLeftOut = 0;
  SourceScanner scanner(request, {job.archivePath(), job.tempPath()},
                        [&reporter, &linksLeftOut](const std::string& winPath, int error) {
                          ++linksLeftOut;
                          reporter.message(vmklib::zp::kErrSourceOpen,
                                           "Cannot follow the link, left out: " + winPath + " (" +
                                               std::strerror(error) + ")");
                        },
                        &pool);
  // The existing entries by name, made first so that each item is looked
  // up as soon as its name is final. The first of entries whose names
  // differ only in case is the one found.
  const size_t oldCount = job.hasExisting() ? job.existing().entries.size() : 0;
  std::optional<NameIndex> existingByName;
  KeyBatch batch;
  if (oldCount > 0) {
    const auto& old = job.existing().entries;
    existingByName.emplace(
        [&old](uint32_t i, const std::string& key) { return zipformat::hasEntryNameKey(old[i].name, key); },
        oldCount);
    for (size_t first = 0; first < oldCount; first += KeyBatch::kSize) {
      const size_t count = std::min(KeyBatch::kSize, oldCount - first);
      for (size_t k = 0; k < count; ++k) batch.set(k, old[first + k].name, *existingByName);
      for (size_t k = 0; k < count; ++k)
        existingByName->insert(static_cast<uint32_t>(first + k), batch.key(k), batch.tag(k));
    }
  }

  SourceList items;
  // Per item kept, the existing entry of its name (NameIndex::kNone for
  // none); only when there are existing entries.
  std::vector<uint32_t> existingOf;
  {
    // The stored names taken; let go once the scan is done.
    std::string name;  // buffers kept for every item
    // An update finds about as many files as the archive holds: room for
    // them from the start spares growing the index step by step.
    NameIndex taken(
        [&items, &name](uint32_t i, const std::string& key) {
          items.storedName(i, name);
          return zipformat::hasEntryNameKey(name, key);
        },
        oldCount);
    std::string stored;
    std::array<size_t, KeyBatch::kSize> ready{};  // items of the batch that passed the checks
    for (const std::string& spec : request.specs) {
      const size_t linksBefore = linksLeftOut;
      const size_t before = items.size();
      scanner.scan(spec, items);
      if (items.size() == before) {
        // A link named outright and left out was reported by name already.
        if (linksLeftOut == linksBefore)
          reporter.message(vmklib::kErrNothingFound, "Nothing found: " + spec);
        continue;
      }
      // Items left out are overwritten in place by the ones after them. A
      // few items at a time get their renaming chance and checks, in order,
      // then take their names, so that the look-ups of their names are
      // asked for together.
      size_t kept = before;
      for (size_t first = before; first < items.size(); first += KeyBatch::kSize) {
        const size_t end = std::min(items.size(), first + KeyBatch::kSize);
        size_t count = 0;
        for (size_t i = first; i < end; ++i) {
          items.storedName(i, stored);
          if (auto renamed = reporter.newName(stored)) {
            std::string clean = cleanNewName(*renamed, items.isDirectory(i));
            if (!clean.empty()) {
              stored = std::move(clean);
              items.setStoredName(i, stored);
            }
          }
          if (hasControlCharacter(stored)) {
            reporter.message(vmklib::zp::kErrUnsafeName,
                             "Left out, a name with a control character (such as a line break) "
                             "cannot be extracted: " + items.winPath(i));
            continue;
          }
          batch.set(count, stored, taken, existingByName ? &*existingByName : nullptr);
          ready[count++] = i;
        }
        for (size_t k = 0; k < count; ++k) {
          const size_t i = ready[k];
          if (kept != i) items.moveDown(i, kept);
          if (!taken.insert(static_cast<uint32_t>(kept), batch.key(k), batch.tag(k))) continue;
          if (existingByName) {
            if (existingOf.size() <= kept) existingOf.resize(kept + 1);
            existingOf[kept] = existingByName->find(batch.key(k), batch.tag(k));
          }
          ++kept;
        }
      }
      items.truncate(kept);
      if (existingOf.size() > kept) existingOf.resize(kept);
    }
  }

  // Decide: which existing entries a file replaces, which files are new.
  std::unordered_map<size_t, uint32_t> replacement;  // existing index -> item index
  // Items appended at the end; without an existing archive, all of them.
  std::vector<uint32_t> fresh;
  const bool allFresh = !job.hasExisting() && !request.freshen;
  uint64_t files = 0, bytes = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (allFresh) {
      ++files;
      bytes += items.fileSize(i);
      continue;
    }
    const uint32_t existing = existingByName ? existingOf[i] : NameIndex::kNone;
    if (existing == NameIndex::kNone) {
      if (request.freshen) continue;
      fresh.push_back(static_cast<uint32_t>(i));
    } else {
      if (items.isDirectory(i)) continue;  // the folder entry is there already
      if ((request.update || request.freshen) &&
          platform::dateTimeToDos(items.modified(i)) <= job.existing().entries[existing].dosDateTime)
        continue;
      replacement[existing] = static_cast<uint32_t>(i);
    }
    ++files;
    bytes += items.fileSize(i);
  }
  existingByName.reset();
  if (files == 0) {
    reporter.batchEnded();
    return 0;
  }
  reporter.fileCount(files);
  reporter.byteCount(bytes);

  ArchiveOutput& out = job.begin();
  EntryOptions options{request.level, request.storeSuffixes, pw, request.encryptAes};
  EntryWriter writer(out, reporter, options, pool);
  CentralRecords central(request.tempPath.empty() ? platform::tempPath() : request.tempPath);
  // Only a move or the archive attribute needs to know the files added
  // once the archive is in place.
  const bool touchSources = request.resetArchive || request.move;
  std::vector<uint32_t> added;
  size_t addedCount = 0;

  // The archive's new order: existing entries in place (each replaced by
  // its file or copied), then the new files.
  constexpr uint32_t kNone = UINT32_MAX;
  const size_t stepCount = oldCount + (allFresh ? items.size() : fresh.size());
  auto itemOf = [&](size_t s) -> uint32_t {
    if (s >= oldCount) return allFresh ? static_cast<uint32_t>(s - oldCount) : fresh[s - oldCount];
    auto r = replacement.find(s);
    return r == replacement.end() ? kNone : r->second;
  };
  // The items looked at ahead and not yet written, in step order; folders,
  // links and big files among them take no worker but count here, so that
  // a run of them does not make every item whole at once.
  std::deque<std::pair<size_t, SourceItem>> window;
  constexpr size_t kMaxWindow = 1024;
  size_t ahead = 0;  // the next step whose file may be started
  for (size_t s = 0; s < stepCount; ++s) {
    ahead = std::max(ahead, s);
    while (ahead < stepCount && window.size() < kMaxWindow && writer.canStart()) {
      const uint32_t i = itemOf(ahead);
      if (i != kNone) {
        window.emplace_back(ahead, items.item(i));
        writer.start(ahead, window.back().second);
      }
      ++ahead;
    }
    const uint32_t i = itemOf(s);
    if (i != kNone) {
      SourceItem item;
      if (!window.empty() && window.front().first == s) {
        item = std::move(window.front().second);
        window.pop_front();
      } else {
        item = items.item(i);
      }
      zipformat::CentralEntry entry;
      const uint64_t localOffset = out.position();
      if (writer.add(s, item, entry)) {
        central.add(entry, localOffset);
        ++addedCount;
        if (touchSources) added.push_back(i);
        if (request.verbose) reporter.message(vmklib::zp::kInfo, "added: " + item.storedName);
        continue;
      }
    }
    // A file that cannot be read leaves its old entry in place.
    if (s < oldCount) {
      job.copyEntry(job.existing().entries[s], central);
    }
  }

  if (addedCount == 0) {
    reporter.batchEnded();
    return 0;  // the temporary file goes; the archive stays as it was
  }
  const std::string comment =
      request.hasComment ? request.comment : job.hasExisting() ? job.existing().comment : "";
  // The old directory is freed on a worker while the new archive goes to
  // the disk (the pool waits for it at the latest when it ends).
  pool.submit([old = std::make_shared<std::optional<zipformat::CentralDirectory>>(job.takeExisting())] {
    old->reset();
  });
  job.finish(central, comment);
  if (request.latestTime && central.newestDosTime() != 0)
    platform::setFileModificationTime(job.archivePath(), platform::dosToDateTime(central.newestDosTime()));
  job.release();

  // The archive is safe on disk; now the sources may change.
  for (const uint32_t i : added) {
    if (items.isDirectory(i)) continue;
    const std::string winPath = items.winPath(i);
    if (request.resetArchive) platform::setArchiveAttribute(winPath, false);
    if (request.move && !platform::deleteFile(winPath))
      reporter.message(vmklib::zp::kErrMoveDelete, "Cannot delete after moving: " + winPath);
  }
  reporter.batchEnded();
  return static_cast<int32_t>(std::min<size_t>(addedCount, INT32_MAX));
}

}  // namespace ziplib
