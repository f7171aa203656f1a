// The work pool: every step once, failures and cancellation carried back to the caller,
// every thread put to work, loops inside loops and tasks that finish on any pool.
#include "imaging/WorkPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fq {
namespace {

using namespace std::chrono_literals;

// Long enough for a loaded machine, short enough that a fault shows as a failure.
constexpr auto kPatience = 20s;

// Lets threads through once `parties` different ones have arrived. A thread that waits
// longer than kPatience throws instead, so a pool that never sends the threads fails
// the test rather than hanging it.
class TBarrier {
public:
  explicit TBarrier(std::size_t parties) : FParties(parties) {}

  void Arrive() {
    std::unique_lock lock(FMutex);
    FArrived.insert(std::this_thread::get_id());
    FChanged.notify_all();
    if (!FChanged.wait_for(lock, kPatience, [&] { return FArrived.size() >= FParties; }))
      throw std::runtime_error("only " + std::to_string(FArrived.size()) + " threads came");
  }

  std::set<std::thread::id> Threads() {
    std::lock_guard lock(FMutex);
    return FArrived;
  }

private:
  const std::size_t FParties;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::set<std::thread::id> FArrived;
};

// A gate that stays shut until opened; waiting too long throws like TBarrier.
class TGate {
public:
  void Open() {
    std::lock_guard lock(FMutex);
    FOpen = true;
    FChanged.notify_all();
  }
  void Pass() {
    std::unique_lock lock(FMutex);
    if (!FChanged.wait_for(lock, kPatience, [&] { return FOpen; }))
      throw std::runtime_error("the gate was never opened");
  }

private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  bool FOpen = false;
};

// Runs work on a thread of its own and ends the whole test program when it does not
// finish in time: a deadlock fails instead of hanging, and the work's frame never goes
// while it still runs.
void FinishesInTime(const std::function<void()>& work) {
  std::packaged_task<void()> task(work);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  if (done.wait_for(kPatience) != std::future_status::ready) {
    std::fprintf(stderr, "the work did not finish: deadlock\n");
    std::abort();
  }
  runner.join();
  done.get();
}

TEST(WorkPool, EveryStepRunsExactlyOnce) {
  struct Case {
    int workers;
    std::size_t count;
    int maxThreads;
  };
  const std::vector<Case> cases{{0, 0, 0}, {0, 1, 0},  {0, 57, 0},  {1, 1, 0},   {1, 2, 0},  {1, 1000, 0},
                                {3, 3, 0}, {3, 1000, 0}, {3, 1000, 2}, {3, 1000, 1}, {3, 5, 64}, {2, 100, -1}};
  for (const Case& c : cases) {
    TWorkPool pool(c.workers);
    std::vector<std::atomic<int>> runs(c.count);
    pool.ForEach(c.count, [&](std::size_t i) { runs[i].fetch_add(1); }, {.maxThreads = c.maxThreads});
    for (std::size_t i = 0; i < c.count; ++i)
      ASSERT_EQ(runs[i].load(), 1) << "step " << i << " of " << c.count << ", workers " << c.workers
                                   << ", maxThreads " << c.maxThreads;
  }
}

TEST(WorkPool, OneThreadTakesTheStepsInOrderOnTheCaller) {
  TWorkPool pool(3);
  std::vector<std::size_t> order;
  std::set<std::thread::id> threads;
  pool.ForEach(20, [&](std::size_t i) {
    order.push_back(i);
    threads.insert(std::this_thread::get_id());
  }, {.maxThreads = 1});
  ASSERT_EQ(order.size(), 20u);
  for (std::size_t i = 0; i < order.size(); ++i)
    EXPECT_EQ(order[i], i);
  EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

// Three workers and the caller each take a step of one loop, and each of three tasks
// runs on a worker while the caller waits beside them.
TEST(WorkPool, EveryThreadOfThePoolWorks) {
  TWorkPool pool(3);
  ASSERT_EQ(pool.Concurrency(), 4);
  TBarrier loopBarrier(4);
  pool.ForEach(4, [&](std::size_t) { loopBarrier.Arrive(); });
  const std::set<std::thread::id> loopThreads = loopBarrier.Threads();
  EXPECT_EQ(loopThreads.size(), 4u);
  EXPECT_TRUE(loopThreads.contains(std::this_thread::get_id()));

  TBarrier taskBarrier(4);
  std::vector<TTask<std::thread::id>> tasks;
  for (int t = 0; t < 3; ++t)
    tasks.push_back(pool.Submit([&] {
      taskBarrier.Arrive();
      return std::this_thread::get_id();
    }));
  taskBarrier.Arrive();
  std::set<std::thread::id> taskThreads;
  for (TTask<std::thread::id>& task : tasks)
    taskThreads.insert(task.Get());
  EXPECT_EQ(taskThreads.size(), 3u);
  EXPECT_FALSE(taskThreads.contains(std::this_thread::get_id()));
}

// On one thread the steps run in order, so which exception comes first is known: the
// first one reaches the caller, and no step after it starts.
TEST(WorkPool, FirstExceptionReachesTheCallerAndStopsTheLoop) {
  struct Case {
    const char* what;
    std::function<void()> throwFirst;
    std::function<void(const std::exception_ptr&)> check;
  };
  const std::vector<Case> cases{
      {"runtime_error", [] { throw std::runtime_error("step 3"); },
       [](const std::exception_ptr& e) {
         try {
           std::rethrow_exception(e);
         } catch (const std::runtime_error& error) {
           EXPECT_STREQ(error.what(), "step 3");
         }
       }},
      {"bad_alloc", [] { throw std::bad_alloc(); },
       [](const std::exception_ptr& e) { EXPECT_THROW(std::rethrow_exception(e), std::bad_alloc); }},
      {"ECancelled of a loop inside", [] { throw ECancelled(); },
       [](const std::exception_ptr& e) { EXPECT_THROW(std::rethrow_exception(e), ECancelled); }},
  };
  for (const Case& c : cases) {
    TWorkPool pool(0);
    std::vector<int> runs(10, 0);
    std::exception_ptr caught;
    try {
      pool.ForEach(runs.size(), [&](std::size_t i) {
        ++runs[i];
        if (i == 3)
          c.throwFirst();
        if (i == 6)
          throw std::logic_error("a later step ran");
      });
    } catch (...) {
      caught = std::current_exception();
    }
    ASSERT_TRUE(caught) << c.what;
    c.check(caught);
    EXPECT_EQ(runs, (std::vector<int>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0})) << c.what;
  }
}

// A failure on either thread reaches the caller, and only once the other thread's step,
// still running beside it, is done: nothing of the loop runs after ForEach has thrown.
TEST(WorkPool, ExceptionReachesTheCallerAfterEveryRunningStep) {
  struct Case {
    bool onHelper; // else on the caller
    bool badAlloc; // else std::runtime_error
  };
  for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    const std::string what = std::string(c.onHelper ? "helper" : "caller") + (c.badAlloc ? ", bad_alloc" : ", runtime_error");
    TWorkPool pool(1);
    TBarrier barrier(2);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> inside{0};
    std::atomic<bool> threw{false};
    const auto loop = [&] {
      pool.ForEach(2, [&](std::size_t) {
        ++inside;
        barrier.Arrive();
        if ((std::this_thread::get_id() != caller) == c.onHelper) {
          threw = true;
          --inside;
          if (c.badAlloc)
            throw std::bad_alloc();
          throw std::runtime_error("failed");
        }
        std::this_thread::sleep_for(100ms); // still busy when the other one fails
        --inside;
      });
    };
    if (c.badAlloc)
      EXPECT_THROW(loop(), std::bad_alloc) << what;
    else
      EXPECT_THROW(loop(), std::runtime_error) << what;
    EXPECT_TRUE(threw) << what;
    EXPECT_EQ(inside.load(), 0) << what;
  }
}

TEST(WorkPool, RaisedCancelFlagStopsTheRemainingSteps) {
  {
    // One thread: the step that raises the flag is the last to run.
    TWorkPool pool(0);
    TCancelFlag cancel;
    std::vector<int> runs(8, 0);
    EXPECT_THROW(pool.ForEach(runs.size(), [&](std::size_t i) {
      ++runs[i];
      if (i == 2)
        cancel.Cancel();
    }, {.cancel = &cancel}), ECancelled);
    EXPECT_EQ(runs, (std::vector<int>{1, 1, 1, 0, 0, 0, 0, 0}));
  }
  {
    // Four threads: the steps after the tenth wait until the flag is up, so at most one
    // of them per other thread was taken before; each thread finishes the step it has
    // and takes no other.
    TWorkPool pool(3);
    TCancelFlag cancel;
    TGate raised;
    std::atomic<int> runs{0};
    EXPECT_THROW(pool.ForEach(1000, [&](std::size_t i) {
      ++runs;
      if (i == 10) {
        cancel.Cancel();
        raised.Open();
      } else if (i > 10) {
        raised.Pass();
      }
    }, {.cancel = &cancel}), ECancelled);
    EXPECT_GE(runs.load(), 11);
    EXPECT_LE(runs.load(), 11 + 3);
  }
  {
    // Raised before the loop: no step at all, also for an empty loop.
    TWorkPool pool(1);
    TCancelFlag cancel;
    cancel.Cancel();
    std::atomic<int> runs{0};
    EXPECT_THROW(pool.ForEach(50, [&](std::size_t) { ++runs; }, {.cancel = &cancel}), ECancelled);
    EXPECT_THROW(pool.ForEach(0, [&](std::size_t) { ++runs; }, {.cancel = &cancel}), ECancelled);
    EXPECT_EQ(runs.load(), 0);
    // Lowered again, the same flag lets a loop run to its end.
    cancel.Reset();
    pool.ForEach(50, [&](std::size_t) { ++runs; }, {.cancel = &cancel});
    EXPECT_EQ(runs.load(), 50);
  }
}

// A loop inside a step of another loop finishes also when no worker is free for it.
TEST(WorkPool, LoopInsideALoopFinishesOnSmallPools) {
  for (const int workers : {0, 1, 3}) {
    TWorkPool pool(workers);
    constexpr std::size_t outer = 6;
    constexpr std::size_t inner = 40;
    std::vector<std::atomic<int>> runs(outer * inner);
    FinishesInTime([&] {
      pool.ForEach(outer, [&](std::size_t i) {
        pool.ForEach(inner, [&](std::size_t j) { runs[i * inner + j].fetch_add(1); });
      });
    });
    for (std::size_t k = 0; k < runs.size(); ++k)
      ASSERT_EQ(runs[k].load(), 1) << "workers " << workers << ", step " << k;
  }
}

TEST(WorkPool, TaskGetReturnsTheValueOrRethrows) {
  for (const int workers : {0, 1, 3}) {
    TWorkPool pool(workers);
    TTask<int> number = pool.Submit([] { return 6 * 7; });
    TTask<std::string> text = pool.Submit([] { return std::string(1000, 'x'); });
    TTask<std::shared_ptr<int>> pointer = pool.Submit([] { return std::make_shared<int>(5); });
    TTask<int> failing = pool.Submit([]() -> int { throw std::runtime_error("task failed"); });
    TTask<void> outOfMemory = pool.Submit([] { throw std::bad_alloc(); });
    bool ran = false;
    TTask<void> plain = pool.Submit([&] { ran = true; });
    EXPECT_EQ(number.Get(), 42) << workers;
    EXPECT_FALSE(number.Valid());
    EXPECT_EQ(text.Get(), std::string(1000, 'x')) << workers;
    EXPECT_EQ(*pointer.Get(), 5) << workers;
    try {
      failing.Get();
      ADD_FAILURE() << "no exception, workers " << workers;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "task failed");
    }
    EXPECT_THROW(outOfMemory.Get(), std::bad_alloc) << workers;
    plain.Get();
    EXPECT_TRUE(ran) << workers;
  }
}

// With every worker busy (or none at all), Get runs the task on the waiting thread.
TEST(WorkPool, TaskRunsOnTheWaiterWhenNoWorkerIsFree) {
  const std::thread::id caller = std::this_thread::get_id();
  {
    TWorkPool pool(0);
    TTask<std::thread::id> task = pool.Submit([] { return std::this_thread::get_id(); });
    EXPECT_EQ(task.Get(), caller);
  }
  {
    TWorkPool pool(1);
    TGate release;
    TBarrier started(2);
    TTask<std::thread::id> blocker = pool.Submit([&] {
      started.Arrive();
      release.Pass();
      return std::this_thread::get_id();
    });
    started.Arrive(); // the only worker is in blocker now
    TTask<std::thread::id> waiting = pool.Submit([] { return std::this_thread::get_id(); });
    EXPECT_EQ(waiting.Get(), caller);
    release.Open();
    EXPECT_NE(blocker.Get(), caller);
  }
}

// A handle dropped before any thread took its task drops the task: it never runs.
TEST(WorkPool, DroppedTaskThatNeverStartedNeverRuns) {
  TWorkPool pool(1);
  TGate release;
  TBarrier started(2);
  TTask<void> blocker = pool.Submit([&] {
    started.Arrive();
    release.Pass();
  });
  started.Arrive();
  std::atomic<bool> ran{false};
  {
    TTask<void> dropped = pool.Submit([&] { ran = true; });
  }
  release.Open();
  blocker.Get();
  // The worker reaches a later task only after the dropped one's place in the queue.
  TBarrier after(2);
  TTask<void> later = pool.Submit([&] { after.Arrive(); });
  after.Arrive();
  later.Get();
  EXPECT_FALSE(ran.load());
}

// A thread that would wait for one task runs another that no thread has started yet;
// a task that runs elsewhere or is over is left alone.
TEST(WorkPool, TryRunRunsOnlyATaskNoThreadHasStarted) {
  const std::thread::id caller = std::this_thread::get_id();
  TWorkPool pool(1);
  TGate release;
  TBarrier started(2);
  TTask<std::thread::id> blocker = pool.Submit([&] {
    started.Arrive();
    release.Pass();
    return std::this_thread::get_id();
  });
  started.Arrive(); // the only worker is in blocker now
  TTask<std::thread::id> waiting = pool.Submit([] { return std::this_thread::get_id(); });
  EXPECT_FALSE(waiting.Ready());
  EXPECT_FALSE(blocker.TryRun());
  EXPECT_FALSE(blocker.Ready());
  EXPECT_TRUE(waiting.TryRun());
  EXPECT_TRUE(waiting.Ready());
  EXPECT_FALSE(waiting.TryRun()); // once only
  EXPECT_EQ(waiting.Get(), caller);
  release.Open();
  EXPECT_NE(blocker.Get(), caller);
  EXPECT_FALSE(TTask<int>().TryRun());
  EXPECT_FALSE(TTask<int>().Ready());
}

// What a finished task made goes with its handle, also while the pool's queue still
// names the task (its waiter ran it before a worker reached it): a result that holds
// memory or a staged file must not outlive the caller that dropped it.
TEST(WorkPool, DroppedFinishedTaskReleasesItsValueAtOnce) {
  TWorkPool pool(1);
  TGate release;
  TBarrier started(2);
  TTask<void> blocker = pool.Submit([&] {
    started.Arrive();
    release.Pass();
  });
  started.Arrive();
  std::weak_ptr<int> watch;
  {
    TTask<std::shared_ptr<int>> task = pool.Submit([&watch] {
      auto value = std::make_shared<int>(8);
      watch = value;
      return value;
    });
    // The worker is blocked, so the queue still holds the task's job once it ran here.
    ASSERT_TRUE(task.TryRun());
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired()) << "the dropped task's value is still held";
  release.Open();
  blocker.Get();
}

// The program's pool is sized once: before its first use as asked (one thread: no
// worker at all, every task run by its waiter), after it a new size changes nothing.
// The first part runs in a fresh process of its own, where the pool is not made yet.
TEST(WorkPool, SharedPoolIsSizedBeforeItsFirstUseOnly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const int threads : {1, 3}) {
    EXPECT_EXIT(
        {
          const bool sized = TWorkPool::SetSharedThreads(threads);
          const std::thread::id caller = std::this_thread::get_id();
          TTask<std::thread::id> task = TWorkPool::Shared().Submit([] { return std::this_thread::get_id(); });
          // Without a worker only the waiter can run it.
          const bool onCaller = task.Get() == caller;
          const bool resized = TWorkPool::SetSharedThreads(threads + 1);
          std::exit(sized && !resized && TWorkPool::Shared().Concurrency() == threads && (threads != 1 || onCaller)
                        ? 0
                        : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << threads;
  }
  const int threads = TWorkPool::Shared().Concurrency();
  EXPECT_FALSE(TWorkPool::SetSharedThreads(threads + 3));
  EXPECT_EQ(TWorkPool::Shared().Concurrency(), threads);
}

} // namespace
} // namespace fq
