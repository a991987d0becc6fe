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
  // A bzip2 entry's blocks go to the same workers: the one decoding the
  // entry takes those no other has taken, so none waits on another.
  pending.result = m_pool.run([handles = m_handles, stock = m_stock, data, whole, workers = &m_pool] {
    auto handle = handles->take();
    if (!handle) {
      DecodedAhead none;
      none.result.status = DecodeStatus::BadData;  // decoded again the ordinary way
      return none;
    }
    DecodedAhead ahead =
        whole ? decodeAhead(handle->source, data, workers, stock) : checkAhead(handle->source, data);
    handles->give(std::move(handle));
    return ahead;
  });
  m_bytes += pending.bytes;
  m_pending.emplace(index, std::move(pending));
}

std::optional<DecodedAhead> DecodeAhead::take(size_t index) {
  auto it = m_pending.find(index);
  if (it == m_pending.end()) return std::nullopt;
  Pending pending = std::move(it->second);
  m_pending.erase(it);
  m_bytes -= pending.bytes;
  return pending.result.get();
}

void DecodeAhead::drop(size_t index) {
  auto it = m_pending.find(index);
  if (it == m_pending.end()) return;
  m_bytes -= it->second.bytes;
  m_pending.erase(it);  // a running decode finishes on its own; its result is thrown away
}

}  // namespace unziplib
