#pragma once
// Turns the file specifications of an add into the files and folders to
// put in the archive, with their stored names.
//
// A specification is a file, a folder (all its files) or a path whose last
// component holds wildcards; relative ones count from the current folder.
// With recursion the pattern applies in every subfolder. Files found by a
// pattern or in a folder are left out when hidden or system (unless asked
// for); a file named outright is what the user asked for and is kept. The
// archive-only rule and the exclusions apply to every file.
//
// Symbolic links are followed, linked folders too, unless the request
// stores links: each link is then one item of its own, whose data is its
// target. A link that cannot be followed (it leads nowhere, round in a
// loop, or back into a folder being walked) is left out and handed to the
// caller by name, never dropped without a word.

#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/HostFiles.h"
#include "ziplib/ZipRequest.h"

namespace zipformat {
class WorkerPool;
}

namespace ziplib {

// One item whole, as the writer and the messages take it; made from a
// SourceList when it is needed.
struct SourceItem {
  std::string winPath;     // full Windows-form path
  std::string hostPath;    // the same file as the listing found it
  std::string storedName;  // "/" separators; folders end in "/"
  platform::FileInfo info;  // of the link itself for a link item
  std::string linkTarget;   // a link stored as a link: its target, never empty

  bool isLink() const { return !linkTarget.empty(); }
};

// The items of an add, kept small: each folder's paths and stored prefix
// once, each item a fixed record with its on-disk name in a shared pool. A
// million files take about fifty bytes each, where whole items with their
// paths took several hundred.
class SourceList {
 public:
  SourceList() = default;
  SourceList(const SourceList&) = delete;
  SourceList& operator=(const SourceList&) = delete;
  SourceList(SourceList&&) = default;
  SourceList& operator=(SourceList&&) = default;

  size_t size() const { return m_records.size(); }
  bool empty() const { return m_records.empty(); }

  SourceItem item(size_t i) const;
  std::string storedName(size_t i) const;
  // The same into `out`, whose storage is reused.
  void storedName(size_t i, std::string& out) const;
  std::string winPath(size_t i) const;
  bool isDirectory(size_t i) const { return m_records[i].dosAttributes & kFolderBit; }
  uint64_t fileSize(size_t i) const { return m_records[i].size; }
  std::time_t modified(size_t i) const { return static_cast<std::time_t>(m_records[i].modified); }
  void setStoredName(size_t i, std::string storedName);

  // Item `from` takes the place of item `to` (before it), which is gone.
  void moveDown(size_t from, size_t to);
  // Drops the items from `count` on.
  void truncate(size_t count);

  // The scanner's side. A folder: its Windows path ends in "\", its host
  // path in "/"; items found in it are named by their on-disk name.
  uint32_t addFolder(std::string winPath, std::string hostPath, std::string storedPrefix);
  const std::string& folderWinPath(uint32_t folder) const { return m_folders[folder].winPath; }
  const std::string& folderHostPath(uint32_t folder) const { return m_folders[folder].hostPath; }
  const std::string& folderStoredPrefix(uint32_t folder) const { return m_folders[folder].storedPrefix; }
  // `info.name` in `folder`, stored as `storedName`; `winPath` is how the
  // user wrote it.
  void add(uint32_t folder, const platform::FileInfo& info, const std::string& winPath,
           const std::string& storedName, std::string linkTarget = {});

 private:
  static constexpr uint8_t kFolderBit = 0x10;
  static constexpr uint8_t kUnreadBit = 0x80;  // stored attributes still to be read
  struct Folder {
    std::string winPath;
    std::string hostPath;
    std::string storedPrefix;
  };
  // 32 bytes: what the entry and the decisions need of the file, no more.
  // A folder is told by its DOS folder bit, stored attributes not yet read
  // by the top bit; of the mode only the type and permission bits an entry
  // stores are kept.
  struct Record {
    uint32_t nameAt = 0;  // in the pool
    uint32_t folder = 0;
    uint64_t size = 0;
    int64_t modified = 0;
    int32_t modifiedNs = 0;
    uint16_t unixMode = 0;
    uint8_t nameLength = 0;  // a name on disk has at most 255 bytes
    uint8_t dosAttributes = 0;
  };
  // Names in blocks that never move, so that no growth copies them all.
  class NamePool {
   public:
    uint32_t add(std::string_view name);
    std::string_view at(uint32_t where, size_t length) const {
      return {m_blocks[where / kBlock].get() + where % kBlock, length};
    }

   private:
    static constexpr size_t kBlock = 1 << 20;
    static constexpr size_t kMaxBlocks = 4096;  // offsets fit 32 bits
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_used = kBlock;  // in the last block
  };

  std::string_view name(const Record& r) const { return m_names.at(r.nameAt, r.nameLength); }
  std::string derivedStoredName(const Record& r) const;
  void derivedStoredName(const Record& r, std::string& out) const;

  std::vector<Folder> m_folders;
  NamePool m_names;
  std::deque<Record> m_records;  // grows block by block: no copy of the whole
  // What few items have: stored names that are not the folder's prefix and
  // the on-disk name (renamed, made DOS names, stripped of their folder),
  // Windows paths spelt otherwise than on disk (named outright), link
  // targets.
  std::unordered_map<uint32_t, std::string> m_storedNames;
  std::unordered_map<uint32_t, std::string> m_winPaths;
  std::unordered_map<uint32_t, std::string> m_linkTargets;
  std::string m_scratch;  // a derived stored name, its storage reused
};

// A link left out because it cannot be followed; `error` is the system's
// error number (ELOOP also for a link back into a folder being walked).
using UnfollowableLink = std::function<void(const std::string& winPath, int error)>;

class SourceScanner {
 public:
  // Files that are one of `skipPaths` (the archive itself, its temporary
  // copy) are never picked up. With `workers`, the folders the walk is about
  // to enter are listed ahead on them (the look at each file is most of a
  // scan); the items, their order and the reports stay those of a walk
  // that lists each folder in turn, and all come from the calling thread.
  SourceScanner(const ZipRequest& request, std::vector<std::string> skipPaths,
                UnfollowableLink onUnfollowable = {}, zipformat::WorkerPool* workers = nullptr);

  // Appends the items of one specification to `out`, in folder order; none
  // when it matched nothing.
  void scan(const std::string& spec, SourceList& out);

 private:
  class Listing;  // a folder listed ahead on a worker, or in turn
  // A subfolder met in a listing: left alone, reported as a loop, or walked.
  enum class Subfolder { Skip, Loop, Walk };
  Subfolder subfolder(const platform::FileInfo& f, const std::string& sub,
                      const std::string& stored) const;
  std::shared_ptr<Listing> listAhead(const std::string& winFolder);
  std::vector<platform::FileInfo> listing(const std::string& winFolder,
                                          const std::shared_ptr<Listing>& ahead);
  void walk(uint32_t folder, const std::string& pattern, SourceList& out, int depth,
            const std::shared_ptr<Listing>& ahead = nullptr);
  void addFile(uint32_t folder, const std::string& winPath, const std::string& stored,
               const platform::FileInfo& info, bool named, SourceList& out);
  void addFolderItem(uint32_t folder, const std::string& winPath, const std::string& stored,
                     const platform::FileInfo& info, SourceList& out);
  // A link found or named: stored as a link, or reported when it cannot be
  // followed. False when the caller should go on with what it leads to.
  bool handledAsLink(uint32_t folder, const std::string& winPath, const std::string& stored,
                     const platform::FileInfo& info, bool named, SourceList& out);
  bool takes(const std::string& winPath, const std::string& stored, const platform::FileInfo& info,
             bool named) const;
  bool excluded(const std::string& winPath, const std::string& stored,
                const std::string& name) const;
  std::string finalName(const std::string& stored) const;
  // The folder holding the file or folder `fullPath` names, for an item
  // named outright.
  uint32_t parentFolder(const std::string& fullPath, SourceList& out);

  const ZipRequest& m_request;
  // The paths left out: upper-cased, and by identity those that exist.
  std::vector<std::string> m_skipKeys;
  std::vector<platform::FileInfo> m_skipFiles;
  UnfollowableLink m_onUnfollowable;
  // The folders of the walk from its start down to the one being read, by
  // identity: a linked folder among them would be walked without end.
  std::vector<std::pair<uint64_t, uint64_t>> m_walkPath;
  zipformat::WorkerPool* m_workers = nullptr;
  // Listings started ahead and not yet taken by the walk: few, so that a
  // wide tree is never held in memory whole.
  size_t m_ahead = 0;
};

}  // namespace ziplib
