#pragma once
// Buffers for entries decoded ahead, kept for the next entries once an
// entry is written. Taken fresh for every entry, each page of them would be
// mapped and cleared anew by the system, which costs a good part of what
// decoding a fast method takes. The stock keeps a bounded amount and lets
// everything go when the last buffer and its owner are gone.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace unziplib {

class BufferStock {
 public:
  BufferStock() = default;
  BufferStock(const BufferStock&) = delete;
  BufferStock& operator=(const BufferStock&) = delete;
  ~BufferStock();

  // Room for `size` bytes: a kept block at least that large, or a new one.
  void* take(size_t size);
  void give(void* block);

 private:
  // Each block carries its size in front of it.
  static constexpr size_t kHeader = 16;
  // What is kept between entries at most.
  static constexpr size_t kMaxKept = 8u << 20;

  std::mutex m_mutex;
  std::vector<void*> m_kept;  // the blocks, headers included
  size_t m_keptBytes = 0;
};

// Hands out memory from a stock (or the heap without one), and leaves the
// bytes it makes room for as they are: they are written over at once.
template <class T>
class StockAllocator {
 public:
  using value_type = T;
  // A buffer moved or swapped keeps its stock.
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  StockAllocator() = default;
  explicit StockAllocator(std::shared_ptr<BufferStock> stock) : m_stock(std::move(stock)) {}
  template <class U>
  StockAllocator(const StockAllocator<U>& other) : m_stock(other.stock()) {}

  T* allocate(size_t n) {
    if (!m_stock) return static_cast<T*>(::operator new(n * sizeof(T)));
    void* block = m_stock->take(n * sizeof(T));
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* p, size_t) {
    if (m_stock) {
      m_stock->give(p);
    } else {
      ::operator delete(p);
    }
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
      ::new (static_cast<void*>(p)) U;
    } else {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  }

  const std::shared_ptr<BufferStock>& stock() const { return m_stock; }
  template <class U>
  bool operator==(const StockAllocator<U>& other) const { return m_stock == other.stock(); }

 private:
  std::shared_ptr<BufferStock> m_stock;
};

using AheadBytes = std::vector<uint8_t, StockAllocator<uint8_t>>;

}  // namespace unziplib
