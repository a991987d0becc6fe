#pragma once
// Decoding the entries that come next on worker threads while the calling
// thread writes the current one. Each worker reads the archive through a
// handle of its own; nothing here reports or asks anything: the results
// wait until the run reaches their entry and replays them.
//
// What is decoded ahead stays within a fixed number of entries and a fixed
// amount of memory, whatever the archive claims.

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "unziplib/EntryDecoder.h"
#include "zipformat/WorkerPool.h"

namespace unziplib {

class ArchiveHandles;

class DecodeAhead {
 public:
  // `testing`: entries are only checked, so those too big for one piece
  // can be checked ahead through the stream as well.
  DecodeAhead(const std::string& archiveName, bool testing);
  ~DecodeAhead();
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  // Whether another entry may be started now.
  bool canStart() const;
  // Starts entry `index` when it fits one piece (or is checked through the
  // stream); otherwise nothing.
  void start(size_t index, const EntryData& data);
  // The result for entry `index`, waiting for it; nullopt when it was not
  // started. Either way the entry is forgotten.
  std::optional<DecodedAhead> take(size_t index);
  // Forgets entry `index` (it was skipped).
  void drop(size_t index);
  // The threads, for spreading one entry's own work over them too.
  zipformat::WorkerPool& workers() { return m_pool; }

 private:
  static constexpr size_t kMaxEntries = 256;
  static constexpr uint64_t kMinBytes = 8 * 1024;
  // What a check through the stream holds at a time, counted in the budget.
  static constexpr uint64_t kStreamBytes = 1u << 20;
  static constexpr uint64_t kMaxBytes = 24u << 20;

  // Entries in a row handed to one worker together: one hand-over and one
  // wake for several small entries, not one each.
  static constexpr size_t kGroupEntries = 8;
  static constexpr uint64_t kGroupBytes = 512 * 1024;
  // A group is handed over before it is full when fewer entries than this
  // are with the workers: they must not run dry.
  static constexpr size_t kKeepBusy = 16;

  struct Group {
    std::vector<std::pair<EntryData, bool>> work;  // the entry, and whether decoded whole
    uint64_t bytes = 0;
    std::shared_ptr<std::vector<DecodedAhead>> results;
    std::shared_future<void> done;  // valid once handed over
  };
  struct Pending {
    std::shared_ptr<Group> group;
    size_t slot = 0;
    uint64_t bytes = 0;
  };
  void handOver();

  bool m_testing;
  std::shared_ptr<ArchiveHandles> m_handles;
  std::shared_ptr<BufferStock> m_stock = std::make_shared<BufferStock>();
  std::unordered_map<size_t, Pending> m_pending;
  std::shared_ptr<Group> m_open;  // being filled
  size_t m_withWorkers = 0;       // entries handed over and not yet taken
  uint64_t m_bytes = 0;
  // Last, so that its threads stop before what they use goes.
  zipformat::WorkerPool m_pool;
};

}  // namespace unziplib
