// The one set of worker threads every parallel loop of the program runs on.
//
// A loop's caller always takes part in its own loop, and a task that no worker has
// started yet is run by the thread that waits for it. So work never waits for a free
// worker: a loop inside a task of another loop, or a pool of one thread, still finishes,
// only with less help. The first exception of a loop or task (std::bad_alloc included)
// is carried back to the caller and rethrown there; a raised cancel flag stops the
// remaining steps and the caller gets ECancelled.
#pragma once

#include "imaging/Cancellation.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace fq {

template <class R>
class TTask;

struct TLoopOptions {
  // At most this many threads (the caller included) work on the loop; 0: every thread
  // of the pool and the caller.
  int maxThreads = 0;
  // Looked at before every step; when raised, no further step starts and ForEach
  // throws ECancelled once the running ones are done.
  const TCancelFlag* cancel = nullptr;
};

class TWorkPool {
public:
  // A pool of `workers` threads besides its callers (at least 0).
  explicit TWorkPool(int workers);
  ~TWorkPool();
  TWorkPool(const TWorkPool&) = delete;
  TWorkPool& operator=(const TWorkPool&) = delete;

  // The program's pool: one worker fewer than the processor has cores (at least one),
  // since the caller works too, or as SetSharedThreads said. Made on first use.
  static TWorkPool& Shared();

  // How many threads (the caller included, at least 1) the program's pool is to give a
  // loop, said before its first use: 1 makes a pool without workers, where every loop
  // and task runs on the thread that waits for it. False, and nothing changes, when the
  // pool is made already.
  static bool SetSharedThreads(int threads);

  // Threads that can work on one loop: the workers and the caller.
  [[nodiscard]] int Concurrency() const { return static_cast<int>(FWorkers.size()) + 1; }

  // Runs step(i) for every i in [0, count), in rising order of taking (so a caller who
  // wants the largest first passes them first), on the caller and up to
  // options.maxThreads - 1 workers. Returns when every step is done. After a step
  // throws, no further step starts and the first exception is rethrown here.
  void ForEach(std::size_t count, const std::function<void(std::size_t)>& step, const TLoopOptions& options = {});

  // Starts fn beside the caller; the handle's Get waits for it (running it on the
  // waiting thread when no worker has taken it yet) and returns its value or rethrows.
  // fn must be copyable.
  template <class Fn>
  auto Submit(Fn fn) -> TTask<decltype(fn())>;

private:
  template <class>
  friend class TTask;
  void Post(std::function<void()> job);
  void WorkerLoop();
  void Stop();

  std::mutex FMutex;
  std::condition_variable FWake;
  std::deque<std::function<void()>> FQueue;
  bool FStopping = false;
  std::vector<std::thread> FWorkers;
};

// A task started by TWorkPool::Submit. Get, and the destructor, are called from the
// thread that submitted it or one that waits for it. A handle dropped without Get drops
// its task: one that no thread has started never runs (so a caller leaving on an
// exception does not first do the task's work itself), one that runs is waited for.
template <class R>
class TTask {
public:
  TTask() = default;
  TTask(TTask&&) noexcept = default;
  TTask& operator=(TTask&& other) noexcept {
    if (this != &other) {
      Drop();
      FState = std::move(other.FState);
    }
    return *this;
  }
  ~TTask() { Drop(); }

  [[nodiscard]] bool Valid() const { return FState != nullptr; }

  // Runs the task on this thread when no thread has started it yet, so that a thread
  // that would otherwise wait for another task does this one's work meanwhile. True
  // when it ran it here; Get then returns at once.
  bool TryRun() { return FState != nullptr && FState->RunIfWaiting(); }

  // Whether the task is over (its Get does not wait).
  [[nodiscard]] bool Ready() const {
    if (!FState)
      return false;
    std::lock_guard lock(FState->mutex);
    return FState->phase == TState::Done;
  }

  // The task's value; rethrows what it threw. Once only (Valid is false after).
  R Get() {
    Wait();
    std::shared_ptr<TState> state = std::move(FState);
    if (state->failure)
      std::rethrow_exception(state->failure);
    if constexpr (!std::is_void_v<R>)
      return std::move(*state->value);
  }

private:
  friend class TWorkPool;
  struct TState {
    std::mutex mutex;
    std::condition_variable done;
    enum { Waiting, Running, Done } phase = Waiting;
    std::function<R()> fn;
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
    std::exception_ptr failure;

    // Runs the task unless another thread took it already (or it was dropped); true when
    // this one ran it.
    bool RunIfWaiting() {
      {
        std::lock_guard lock(mutex);
        if (phase != Waiting)
          return false;
        phase = Running;
      }
      try {
        if constexpr (std::is_void_v<R>)
          fn();
        else
          value.emplace(fn());
      } catch (...) {
        failure = std::current_exception();
      }
      fn = nullptr;
      {
        std::lock_guard lock(mutex);
        phase = Done;
      }
      done.notify_all();
      return true;
    }
  };

  void Wait() {
    if (!FState->RunIfWaiting()) {
      std::unique_lock lock(FState->mutex);
      FState->done.wait(lock, [&] { return FState->phase == TState::Done; });
    }
  }

  void Drop() {
    if (!FState)
      return;
    bool dropped = false;
    {
      std::unique_lock lock(FState->mutex);
      if (FState->phase == TState::Waiting) {
        FState->phase = TState::Done; // the queued job finds it done and does nothing
        dropped = true;
      } else {
        FState->done.wait(lock, [&] { return FState->phase == TState::Done; });
      }
    }
    // What it holds or made goes now, not when a worker reaches the job that still
    // names it: a result may hold memory or a file written beside its target.
    if (dropped) {
      FState->fn = nullptr;
    } else {
      if constexpr (std::is_void_v<R>)
        FState->value = false;
      else
        FState->value.reset();
      FState->failure = nullptr;
    }
    FState.reset();
  }

  std::shared_ptr<TState> FState;
};

template <class Fn>
auto TWorkPool::Submit(Fn fn) -> TTask<decltype(fn())> {
  using R = decltype(fn());
  TTask<R> task;
  task.FState = std::make_shared<typename TTask<R>::TState>();
  task.FState->fn = std::move(fn);
  // The queue holds the state alive: a task run by its waiter leaves a job that finds
  // it done and does nothing.
  Post([state = task.FState] { state->RunIfWaiting(); });
  return task;
}

} // namespace fq
