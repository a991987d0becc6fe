/*
 * Implements BufferStock, a mutex-guarded pool of malloc'd blocks. Each block stores its size in a
 * 16-byte header in front of the bytes handed out. take reuses the smallest kept block that fits,
 * or else mallocs a new one. give keeps a block while the kept total stays within the cap, or else
 * frees it. The destructor frees whatever is still kept.
 */
#include "unziplib/AheadBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace unziplib {
namespace {

size_t sizeOf(const void* block) {
  size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  return size;
}

}  // namespace

BufferStock::~BufferStock() {
  for (void* block : m_kept) std::free(block);
}

void* BufferStock::take(size_t size) {
  {
    std::lock_guard lock(m_mutex);
    // The smallest kept block that is large enough.
    auto best = m_kept.end();
    for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
      if (sizeOf(*it) >= size && (best == m_kept.end() || sizeOf(*it) < sizeOf(*best))) best = it;
    }
    if (best != m_kept.end()) {
      void* block = *best;
      m_keptBytes -= sizeOf(block);
      m_kept.erase(best);
      return static_cast<uint8_t*>(block) + kHeader;
    }
  }
  void* block = std::malloc(size + kHeader);
  if (!block) return nullptr;
  std::memcpy(block, &size, sizeof size);
  return static_cast<uint8_t*>(block) + kHeader;
}

void BufferStock::give(void* bytes) {
  if (!bytes) return;
  void* block = static_cast<uint8_t*>(bytes) - kHeader;
  {
    std::lock_guard lock(m_mutex);
    // With the 8 MiB cap, a 3 MiB block returned while 6 MiB are kept is freed rather than kept.
    if (m_keptBytes + sizeOf(block) <= kMaxKept) {
      try {
        m_kept.push_back(block);
        m_keptBytes += sizeOf(block);
        return;
      } catch (const std::bad_alloc&) {  // then it is simply not kept
      }
    }
  }
  std::free(block);
}

}  // namespace unziplib
