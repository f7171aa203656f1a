#include "imaging/WorkPool.h"

#include <algorithm>
#include <atomic>

namespace fq {

namespace {

// What the caller of a loop and its helpers share. Helpers that start after the loop
// is over find no step left and only touch this, which they keep alive.
struct TLoop {
  std::size_t count = 0;
  const std::function<void(std::size_t)>* step = nullptr;
  const TCancelFlag* cancel = nullptr;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable idle;
  int busy = 0; // threads inside Work
  std::exception_ptr failure;
  bool cancelled = false;

  // Keeps the first failure; no further step starts.
  void Fail(std::exception_ptr error) {
    std::lock_guard lock(mutex);
    if (!failure)
      failure = std::move(error);
    stop = true;
  }

  void Work() {
    {
      std::lock_guard lock(mutex);
      ++busy;
    }
    for (;;) {
      // In this order: a helper that starts after the caller left may look at stop and
      // next only, since the cancel flag and the step live on the caller's frame.
      if (stop.load(std::memory_order_relaxed) || next.load(std::memory_order_relaxed) >= count)
        break;
      if (cancel != nullptr && cancel->Cancelled()) {
        std::lock_guard lock(mutex);
        cancelled = true;
        stop = true;
        break;
      }
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= count)
        break;
      try {
        (*step)(i);
      } catch (...) {
        Fail(std::current_exception());
        break;
      }
    }
    {
      std::lock_guard lock(mutex);
      --busy;
    }
    idle.notify_all();
  }
};

} // namespace

TWorkPool::TWorkPool(int workers) {
  try {
    for (int t = 0; t < workers; ++t)
      FWorkers.emplace_back([this] { WorkerLoop(); });
  } catch (...) {
    // No destructor runs for a pool that was never made: the threads already started
    // must be joined here, or their std::thread would end the program.
    Stop();
    throw;
  }
}

TWorkPool::~TWorkPool() { Stop(); }

void TWorkPool::Stop() {
  {
    std::lock_guard lock(FMutex);
    FStopping = true;
  }
  FWake.notify_all();
  for (std::thread& worker : FWorkers)
    worker.join();
}

namespace {

std::mutex gSharedMutex;
int gSharedThreads = 0; // 0: as many as the processor has cores
bool gSharedMade = false;

} // namespace

bool TWorkPool::SetSharedThreads(int threads) {
  std::lock_guard lock(gSharedMutex);
  if (gSharedMade)
    return false;
  gSharedThreads = std::max(1, threads);
  return true;
}

TWorkPool& TWorkPool::Shared() {
  static TWorkPool pool([] {
    std::lock_guard lock(gSharedMutex);
    gSharedMade = true;
    return gSharedThreads > 0 ? gSharedThreads - 1
                              : std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 1);
  }());
  return pool;
}

void TWorkPool::Post(std::function<void()> job) {
  // No worker would ever take it: a loop's caller and a task's waiter do the work.
  if (FWorkers.empty())
    return;
  {
    std::lock_guard lock(FMutex);
    FQueue.push_back(std::move(job));
  }
  FWake.notify_one();
}

void TWorkPool::WorkerLoop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(FMutex);
      FWake.wait(lock, [&] { return FStopping || !FQueue.empty(); });
      // Jobs left at the end are loops' helpers and tasks whose waiters run them.
      if (FStopping)
        return;
      job = std::move(FQueue.front());
      FQueue.pop_front();
    }
    job(); // a job never throws: loops and tasks keep their failures
  }
}

void TWorkPool::ForEach(std::size_t count, const std::function<void(std::size_t)>& step,
                        const TLoopOptions& options) {
  if (count == 0) {
    ThrowIfCancelled(options.cancel);
    return;
  }
  auto loop = std::make_shared<TLoop>();
  loop->count = count;
  loop->step = &step;
  loop->cancel = options.cancel;

  const int wanted = options.maxThreads > 0 ? std::min(options.maxThreads, Concurrency()) : Concurrency();
  const auto helpers = static_cast<std::size_t>(std::max(0, wanted - 1));
  try {
    for (std::size_t h = 0; h < std::min(helpers, count - 1); ++h)
      Post([loop] { loop->Work(); });
  } catch (...) {
    // Out of memory for the queue: the helpers already posted must not outlive this
    // frame inside a step, so the loop fails as if its first step had thrown.
    loop->Fail(std::current_exception());
  }
  loop->Work();

  // Every step is taken now; wait for the helpers still inside one. (A helper starting
  // later takes no step, so it never calls step, which lives on this frame.)
  std::unique_lock lock(loop->mutex);
  loop->idle.wait(lock, [&] { return loop->busy == 0; });
  if (loop->failure)
    std::rethrow_exception(loop->failure);
  if (loop->cancelled)
    throw ECancelled();
}

} // namespace fq
