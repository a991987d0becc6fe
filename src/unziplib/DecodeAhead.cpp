#include "unziplib/DecodeAhead.h"

#include <mutex>
#include <vector>

#include "platform/File.h"
#include "zipformat/ZipFormat.h"
#include "zipformat/ByteSource.h"

namespace unziplib {

// Open handles on the archive, one per worker that needs one: a shared
// handle would mix up the positions of concurrent reads.
class ArchiveHandles {
 public:
  explicit ArchiveHandles(std::string archiveName) : m_archiveName(std::move(archiveName)) {}

  struct Handle {
    explicit Handle(platform::File f) : file(std::move(f)), source(file) {}
    platform::File file;
    zipformat::FileSource source;
  };

  std::unique_ptr<Handle> take() {
    {
      std::lock_guard lock(m_mutex);
      if (!m_free.empty()) {
        auto handle = std::move(m_free.back());
        m_free.pop_back();
        return handle;
      }
    }
    platform::File file = platform::File::open(m_archiveName, platform::OpenMode::Read);
    if (!file.isOpen()) return nullptr;
    return std::make_unique<Handle>(std::move(file));
  }

  void give(std::unique_ptr<Handle> handle) {
    std::lock_guard lock(m_mutex);
    m_free.push_back(std::move(handle));
  }

 private:
  std::string m_archiveName;
  std::mutex m_mutex;
  std::vector<std::unique_ptr<Handle>> m_free;
};

DecodeAhead::DecodeAhead(const std::string& archiveName, bool testing)
    : m_testing(testing), m_handles(std::make_shared<ArchiveHandles>(archiveName)) {}

DecodeAhead::~DecodeAhead() = default;

bool DecodeAhead::canStart() const {
  return m_pending.empty() || (m_pending.size() < kMaxEntries && m_bytes < kMaxBytes);
}

void DecodeAhead::start(size_t index, const EntryData& data) {
  // Handing a tiny entry to another thread costs more than decoding it.
  if (data.compressedSize + data.uncompressedSize < kMinBytes) return;
  if (m_pending.count(index)) return;
  const bool whole = fitsOnePiece(data);
  const bool streamed = !whole && m_testing && data.method == zipformat::kMethodDeflated;
  if (!whole && !streamed) return;
  Pending pending;
  pending.bytes = whole ? data.compressedSize + data.uncompressedSize : kStreamBytes;
  if (!m_open) {
    m_open = std::make_shared<Group>();
    m_open->results = std::make_shared<std::vector<DecodedAhead>>();
  }
  pending.group = m_open;
  pending.slot = m_open->work.size();
  m_open->work.emplace_back(data, whole);
  m_open->bytes += pending.bytes;
  m_bytes += pending.bytes;
  m_pending.emplace(index, std::move(pending));
  if (streamed || m_open->work.size() >= kGroupEntries || m_open->bytes >= kGroupBytes ||
      m_withWorkers < kKeepBusy)
    handOver();
}

void DecodeAhead::handOver() {
  if (!m_open) return;
  std::shared_ptr<Group> group = std::move(m_open);
  m_withWorkers += group->work.size();
  // A bzip2 entry's blocks go to the same workers: the one decoding the
  // entry takes those no other has taken, so none waits on another.
  group->done = m_pool
                    .run([handles = m_handles, stock = m_stock, work = group->work, results = group->results,
                          workers = &m_pool] {
                      auto handle = handles->take();
                      results->reserve(work.size());
                      for (const auto& [data, whole] : work) {
                        if (!handle) {
                          DecodedAhead none;
                          none.result.status = DecodeStatus::BadData;  // decoded again the ordinary way
                          results->push_back(std::move(none));
                        } else {
                          results->push_back(whole ? decodeAhead(handle->source, data, workers, stock)
                                                   : checkAhead(handle->source, data));
                        }
                      }
                      if (handle) handles->give(std::move(handle));
                    })
                    .share();
}

std::optional<DecodedAhead> DecodeAhead::take(size_t index) {
  auto it = m_pending.find(index);
  if (it == m_pending.end()) return std::nullopt;
  Pending pending = std::move(it->second);
  m_pending.erase(it);
  m_bytes -= pending.bytes;
  if (pending.group == m_open) handOver();
  --m_withWorkers;
  pending.group->done.get();
  return std::move((*pending.group->results)[pending.slot]);
}

void DecodeAhead::drop(size_t index) {
  auto it = m_pending.find(index);
  if (it == m_pending.end()) return;
  m_bytes -= it->second.bytes;
  // A group still being filled is handed over anyway (it may hold later
  // entries); a running decode finishes on its own, its result thrown away.
  if (it->second.group == m_open) handOver();
  --m_withWorkers;
  m_pending.erase(it);
}

}  // namespace unziplib
