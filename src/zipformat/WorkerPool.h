#pragma once
// A few threads that run independent pieces of work (compressing,
// inflating, checking) while the calling thread keeps the archive, the
// callback and every decision to itself. Work items own what they touch;
// the pool never calls back.
//
// The destructor drops work that has not started and waits for the rest,
// so nothing runs once the owner is gone (a cancel unwinds through it).

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zipformat {

class WorkerPool {
 public:
  // One thread per processor, at least one, at most `maxThreads`.
  explicit WorkerPool(unsigned maxThreads = 8);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned threads() const { return static_cast<unsigned>(m_threads.size()); }
  void submit(std::function<void()> work);
  // Runs `work` on a worker; its result (or exception) comes through the
  // future.
  template <class Work>
  auto run(Work work) -> std::future<decltype(work())> {
    auto task = std::make_shared<std::packaged_task<decltype(work())()>>(std::move(work));
    auto result = task->get_future();
    submit([task] { (*task)(); });
    return result;
  }

 private:
  void loop();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_queue;
  bool m_stopping = false;
  std::vector<std::thread> m_threads;
};

}  // namespace zipformat
