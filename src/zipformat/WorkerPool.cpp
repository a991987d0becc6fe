/*
 * Each worker waits on one mutex-guarded queue. submit appends an item and wakes one worker. The
 * destructor sets the stop flag, drops queued items, wakes all workers and joins them.
 */
#include "zipformat/WorkerPool.h"

#include <algorithm>

namespace zipformat {

WorkerPool::WorkerPool(unsigned maxThreads) {
  // hardware_concurrency() may report 0, which is raised to 1, and a maxThreads of 0 counts as 1;
  // 16 processors with the default 8 give 8 threads.
  const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, std::max(1u, maxThreads));
  m_threads.reserve(n);
  for (unsigned i = 0; i < n; ++i) m_threads.emplace_back([this] { loop(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    m_queue.clear();
  }
  m_wake.notify_all();
  for (std::thread& t : m_threads) t.join();
}

void WorkerPool::submit(std::function<void()> work) {
  {
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(work));
  }
  m_wake.notify_one();
}

void WorkerPool::loop() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(m_mutex);
      m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
      // The stop flag wins over queued work, so nothing starts once the destructor has set it.
      if (m_stopping) return;
      work = std::move(m_queue.front());
      m_queue.pop_front();
    }
    work();
  }
}

}  // namespace zipformat
