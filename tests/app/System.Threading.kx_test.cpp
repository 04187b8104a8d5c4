#include "app/System.Threading.kx.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>
#include <vector>

#include "ConfigFixture.h"
#include "app/uThreadPoolConfigACe.h"

namespace kx {
namespace {

using Item = Ref<TThreadPool::IThreadPoolWorkItem>;

// A queue of plain numbers shows the index rules; 0 is the free entry.
using NumberQueue = TWorkStealingQueue<int>;

// Polls ACondition for up to a minute and a half (a loaded, sanitized run); the pools' waits in
// these tests are short.
template <typename F>
bool Eventually(F ACondition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!ACondition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(WorkStealingQueue, HoldsThirtyOneEntriesAndGrowsAtTheThirtySecond) {
  NumberQueue queue;
  for (int i = 1; i <= 31; ++i) queue.LocalPush(i);
  EXPECT_EQ(queue.Capacity(), 32);
  queue.LocalPush(32);
  EXPECT_EQ(queue.Capacity(), 64);
  EXPECT_EQ(queue.HeadIndex(), 0);
  EXPECT_EQ(queue.TailIndex(), 32);
  // Order kept across the growth: thieves take the oldest, the owner the newest.
  int item = 0;
  ASSERT_TRUE(queue.TrySteal(item, 0));
  EXPECT_EQ(item, 1);
  ASSERT_TRUE(queue.LocalPop(item));
  EXPECT_EQ(item, 32);
  EXPECT_EQ(queue.Count(), 30);
}

TEST(WorkStealingQueue, GrowsWithLiveEntriesFromTheHeadAtTheStart) {
  NumberQueue queue;
  for (int i = 1; i <= 20; ++i) queue.LocalPush(i);
  int item = 0;
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(queue.TrySteal(item, 0));
  // Head at 15; wrap around the array before it fills.
  for (int i = 21; i <= 46; ++i) queue.LocalPush(i);
  EXPECT_EQ(queue.Capacity(), 32);
  queue.LocalPush(47);
  EXPECT_EQ(queue.Capacity(), 64);
  EXPECT_EQ(queue.HeadIndex(), 0);
  EXPECT_EQ(queue.TailIndex(), 32);
  for (int expected = 16; expected <= 47; ++expected) {
    ASSERT_TRUE(queue.TrySteal(item, 0));
    EXPECT_EQ(item, expected);
  }
  EXPECT_TRUE(queue.IsEmpty());
}

TEST(WorkStealingQueue, EmptyPopAndStealFailAndKeepTheIndices) {
  NumberQueue queue;
  queue.LocalPush(7);
  int item = 0;
  ASSERT_TRUE(queue.LocalPop(item));
  const int head = queue.HeadIndex(), tail = queue.TailIndex();
  EXPECT_FALSE(queue.LocalPop(item));
  EXPECT_FALSE(queue.TrySteal(item, 0));
  EXPECT_EQ(queue.HeadIndex(), head);
  EXPECT_EQ(queue.TailIndex(), tail);
  EXPECT_TRUE(queue.IsEmpty());
}

TEST(WorkStealingQueue, RemovedEntriesAreSkippedOrMoveTheEnds) {
  NumberQueue queue;
  for (int i = 1; i <= 5; ++i) queue.LocalPush(i);
  EXPECT_TRUE(queue.Remove(3));   // middle: cleared
  EXPECT_TRUE(queue.Remove(5));   // tail end: tail moves back
  EXPECT_TRUE(queue.Remove(1));   // head end: head moves on
  EXPECT_FALSE(queue.Remove(9));
  EXPECT_EQ(queue.HeadIndex(), 1);
  EXPECT_EQ(queue.TailIndex(), 4);
  int item = 0;
  ASSERT_TRUE(queue.LocalPop(item));
  EXPECT_EQ(item, 4);
  ASSERT_TRUE(queue.LocalPop(item));  // skips the cleared 3
  EXPECT_EQ(item, 2);
  EXPECT_FALSE(queue.LocalPop(item));

  for (int i = 1; i <= 3; ++i) queue.LocalPush(i);
  EXPECT_TRUE(queue.LocalFindAndRemove(2));
  ASSERT_TRUE(queue.TrySteal(item, 0));
  EXPECT_EQ(item, 1);
  ASSERT_TRUE(queue.TrySteal(item, 0));  // skips the cleared 2
  EXPECT_EQ(item, 3);
}

TEST(WorkStealingQueueThreads, StealWithoutTimeoutGivesUpOnABusyQueue) {
  NumberQueue queue;
  queue.LocalPush(1);
  std::mutex m;
  std::condition_variable cv;
  bool held = false, release = false;
  std::thread holder([&] {
    TMonitorGuard queueLock(queue.QueueLock());
    std::unique_lock guard(m);
    held = true;
    cv.notify_all();
    cv.wait(guard, [&] { return release; });
  });
  {
    std::unique_lock guard(m);
    cv.wait(guard, [&] { return held; });
  }
  int item = 0;
  EXPECT_FALSE(queue.TrySteal(item, 0));
  EXPECT_FALSE(queue.TrySteal(item, 20));
  {
    std::lock_guard guard(m);
    release = true;
  }
  cv.notify_all();
  holder.join();
  EXPECT_TRUE(queue.TrySteal(item, 0));
  EXPECT_EQ(item, 1);
}

TEST(WorkStealingQueueThreads, OwnerAndThievesTakeEveryItemOnce) {
  constexpr int count = 20000;
  NumberQueue queue;
  std::vector<std::atomic<int>> taken(count + 1);
  std::atomic<bool> done{false};
  auto thief = [&] {
    int item = 0;
    while (!done.load() || !queue.IsEmpty())
      if (queue.TrySteal(item, 1)) ++taken[item];
  };
  std::vector<std::thread> thieves;
  for (int i = 0; i < 3; ++i) thieves.emplace_back(thief);
  int item = 0;
  for (int i = 1; i <= count; ++i) {
    queue.LocalPush(i);
    if (i % 3 == 0 && queue.LocalPop(item)) ++taken[item];
  }
  while (queue.LocalPop(item)) ++taken[item];
  done.store(true);
  for (auto& t : thieves) t.join();
  for (int i = 1; i <= count; ++i) ASSERT_EQ(taken[i].load(), 1) << i;
}

TEST(SparseArray, FillsFreeEntriesAndDoublesWhenFull) {
  TSparseArray<int> array(16);
  std::vector<int> values(20);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(array.Add(&values[i]), i);
  EXPECT_EQ(array.Add(&values[16]), 16);
  EXPECT_EQ(array.Length(), 32);
  array.Remove(&values[3]);
  EXPECT_EQ(array.Add(&values[17]), 3);
  EXPECT_EQ(array.Add(&values[18]), 17);
  EXPECT_EQ(TSparseArray<int>(0).Length(), 1);
}

TEST(ObjectCache, HoldsFiftyOneInstancesOfItsClassOnly) {
  const TClassInfo mine(u"Mine", nullptr), other(u"Other", nullptr);
  TObjectCache cache(&mine);
  EXPECT_EQ(cache.Remove(), nullptr);
  std::vector<void*> blocks;
  for (int i = 0; i < 52; ++i) blocks.push_back(::operator new(32));
  EXPECT_FALSE(cache.Insert(blocks[0], &other));
  for (int i = 0; i < 51; ++i) EXPECT_TRUE(cache.Insert(blocks[i], &mine)) << i;
  EXPECT_FALSE(cache.Insert(blocks[51], &mine));
  EXPECT_EQ(cache.Count(), 51);
  // Last in, first out.
  EXPECT_EQ(cache.Remove(), blocks[50]);
  EXPECT_EQ(cache.Remove(), blocks[49]);
  EXPECT_EQ(cache.Count(), 49);
  ::operator delete(blocks[50]);
  ::operator delete(blocks[49]);
  ::operator delete(blocks[51]);
  // The rest go with the cache.
}

TEST(ObjectCache, TakesAChainAtOnceWithinItsMaximum) {
  const TClassInfo mine(u"Mine", nullptr), other(u"Other", nullptr);
  TObjectCache cache(&mine, 4);
  std::vector<void*> blocks;
  for (int i = 0; i < 6; ++i) blocks.push_back(::operator new(32));
  auto link = [&](int AFrom, int ATo) {
    for (int i = AFrom; i < ATo; ++i) *static_cast<void**>(blocks[i]) = blocks[i + 1];
  };
  link(0, 2);  // 0 -> 1 -> 2
  EXPECT_FALSE(cache.InsertChain(blocks[0], blocks[2], 3, &other));
  ASSERT_TRUE(cache.InsertChain(blocks[0], blocks[2], 3, &mine));
  EXPECT_EQ(cache.Count(), 3);
  link(3, 4);  // 3 -> 4: five would be more than the cache holds
  EXPECT_FALSE(cache.InsertChain(blocks[3], blocks[4], 3, &mine));
  EXPECT_TRUE(cache.Insert(blocks[3], &mine));
  // The chain's first comes out first after what was inserted on top of it, then the rest in order.
  EXPECT_EQ(cache.Remove(), blocks[3]);
  EXPECT_EQ(cache.Remove(), blocks[0]);
  EXPECT_EQ(cache.Remove(), blocks[1]);
  EXPECT_EQ(cache.Remove(), blocks[2]);
  EXPECT_EQ(cache.Remove(), nullptr);
  EXPECT_EQ(cache.Count(), 0);
  for (void* block : blocks) ::operator delete(block);
}

TEST(ObjectCache, WorkItemsAreNotLiveInstances) {
  // Never handed to scripts or variants, so they skip the registration every object pays.
  Item item(new TThreadPool::TWorkerData(nullptr, nullptr, [] {}, nullptr));
  EXPECT_FALSE(IsLiveInstance(static_cast<TObject*>(static_cast<TThreadPool::TWorkerData*>(item.get()))));
  TThreadPool pool;
  EXPECT_TRUE(IsLiveInstance(static_cast<TObject*>(&pool)));
}

TEST(ObjectCache, WorkItemsReuseTheMemoryOfFinishedOnes) {
  InitializeThreadPool();
  TThreadPool::TWorkerData* first =
      new TThreadPool::TWorkerData(nullptr, nullptr, [] {}, TThreadPool::NewControlFlag());
  { Item last(first); }  // the last reference frees it into the cache
  TObjectCache* cache = TObjectCaches::Instance()->Find(TThreadPool::TWorkerData::StaticClass());
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->Count(), 1);
  bool ran = false;
  Item second(new TThreadPool::TWorkerData(nullptr, nullptr, [&] { ran = true; }, TThreadPool::NewControlFlag()));
  EXPECT_EQ(static_cast<void*>(static_cast<TThreadPool::TWorkerData*>(second.get())), static_cast<void*>(first));
  EXPECT_EQ(cache->Count(), 0);
  EXPECT_FALSE(second->AlreadyClaimed());
  second->ExecuteWork();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(second->AlreadyClaimed());
  second = nullptr;
  FinalizeThreadPool();
  // The caches stay for the items still about (a pool may outlive the unit); their memory goes.
  EXPECT_EQ(TObjectCaches::Current()->Find(TThreadPool::TWorkerData::StaticClass()), cache);
  EXPECT_EQ(cache->Count(), 0);
}

TEST(ObjectCacheThreads, WorkItemsOfARunningPoolOutliveTheUnitsEnd) {
  // Workers keep making and freeing items through the caches while the unit ends and starts.
  InitializeThreadPool();
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&] {
      while (!stop.load()) {
        Item item(new TThreadPool::TWorkerData(nullptr, nullptr, [] {}, nullptr));
        item->ExecuteWork();
      }
    });
  for (int round = 0; round < 50; ++round) {
    FinalizeThreadPool();
    InitializeThreadPool();
  }
  stop = true;
  for (auto& t : threads) t.join();
  FinalizeThreadPool();
}

struct LimitCase {
  int processors, min, max;
};

TEST(ThreadPool, LimitsFollowTheProcessorCount) {
  for (const LimitCase c : {LimitCase{4, 2, 8}, LimitCase{16, 4, 32}, LimitCase{1, 2, 2}, LimitCase{12, 3, 24}}) {
    TThreadPoolSettings settings;
    settings.ProcessorCount = c.processors;
    TThreadPool pool(settings);
    EXPECT_EQ(pool.MinWorkerThreads(), c.min) << c.processors;
    EXPECT_EQ(pool.MaxWorkerThreads(), c.max) << c.processors;
    EXPECT_EQ(pool.WorkerThreadCount(), 0);
  }
}

TEST(ThreadPool, SettersRefuseValuesOutOfRange) {
  TThreadPoolSettings settings;
  settings.ProcessorCount = 4;
  TThreadPool pool(settings);
  EXPECT_FALSE(pool.SetMaxWorkerThreads(0));
  EXPECT_FALSE(pool.SetMinWorkerThreads(-1));
  EXPECT_EQ(pool.MaxWorkerThreads(), 8);
  EXPECT_EQ(pool.MinWorkerThreads(), 2);
  EXPECT_TRUE(pool.SetMinWorkerThreads(0));
  EXPECT_TRUE(pool.SetMaxWorkerThreads(1));
  EXPECT_EQ(pool.MinWorkerThreads(), 0);
  EXPECT_EQ(pool.MaxWorkerThreads(), 1);
  // Not checked against each other.
  EXPECT_TRUE(pool.SetMinWorkerThreads(5));
  EXPECT_EQ(pool.MinWorkerThreads(), 5);
}

TEST(ThreadPool, ControlFlagStartsBelowZeroAndCountsUp) {
  auto flag = TThreadPool::NewControlFlag();
  EXPECT_EQ(flag->Value(), -1);
  EXPECT_EQ(flag->Increment(), 0);
  EXPECT_EQ(flag->Increment(), 1);
}

// The application layer with a thread-pool configuration whose age the test chooses, and pools
// whose waits are short.
class ThreadPoolThreads : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    saved_ = ThreadPoolSettings();
    settings_.ProcessorCount = 4;
    settings_.WorkerWait = 30;
    settings_.RetireWait = 30;
    settings_.MonitorInterval = 10;
    settings_.MonitorPoll = 5;
    settings_.MonitorCountdown = 5;
    SetThreadPoolSettings(settings_);
  }
  void TearDown() override {
    SetThreadPoolSettings(saved_);
    ConfigFixture::TearDown();
  }
  void WithMaxAge(int ASeconds) {
    auto config = Registered<IKxThreadPoolConfigACe>(MakeRef<TKxThreadPoolConfigACe>());
    Use(*As<IKxCfgSectionACe>(config), "POOL.CFG",
        "[AsynchronousTaskProcessing]\r\nThreadMaxAge=" + std::to_string(ASeconds) + "\r\n");
    ASSERT_EQ(ThreadMaxAge(), static_cast<std::uint32_t>(ASeconds));
  }

  TThreadPoolSettings settings_;
  TThreadPoolSettings saved_;
};

TEST_F(ThreadPoolThreads, FirstItemStartsTheLowerLimitOfWorkersAtOnce) {
  WithMaxAge(300);
  for (const auto& [min, expected] : {std::pair{3, 3}, std::pair{0, 1}, std::pair{1, 1}}) {
    TThreadPool pool;
    pool.SetMinWorkerThreads(min);
    std::atomic<bool> ran{false};
    pool.QueueWorkItem([&] { ran = true; });
    EXPECT_EQ(pool.WorkerThreadCount(), expected) << min;
    EXPECT_EQ(pool.MonitorThreadStatus() & 1, 1);
    EXPECT_TRUE(Eventually([&] { return ran.load(); }));
  }
}

TEST_F(ThreadPoolThreads, SharedControlFlagRunsTheWorkOnce) {
  WithMaxAge(300);
  std::atomic<int> runs{0};
  auto flag = TThreadPool::NewControlFlag();
  {
    TThreadPool pool;
    for (int i = 0; i < 5; ++i) pool.QueueWorkItem([&] { ++runs; }, flag);
    // A worker claims the flag after it has taken the item from the queue: the last claim is
    // awaited, not the empty queue, which comes first.
    EXPECT_TRUE(Eventually([&] { return flag->Value() == 4; })) << flag->Value();
  }
  EXPECT_EQ(flag->Value(), 4);
  EXPECT_EQ(runs.load(), 1);
}

TEST_F(ThreadPoolThreads, ItemsWithoutWorkStillClaimTheirControlFlags) {
  WithMaxAge(300);
  TThreadPool pool;
  auto byProcedure = TThreadPool::NewControlFlag();
  auto byEvent = TThreadPool::NewControlFlag();
  pool.QueueWorkItem(std::function<void()>(), byProcedure);
  pool.QueueWorkItem(nullptr, TNotifyEvent(), byEvent);
  EXPECT_TRUE(Eventually([&] { return byProcedure->Value() == 0 && byEvent->Value() == 0; }));
}

TEST_F(ThreadPoolThreads, OneWorkerRunsWhatIsQueuedFromOutsideInOrder) {
  WithMaxAge(300);
  TThreadPool pool;
  pool.SetMinWorkerThreads(1);
  pool.SetMaxWorkerThreads(1);
  std::vector<int> order;
  // Rounds of several hundred items behind a held worker, so that the queue grows with items
  // taken from its front and wraps around behind them.
  int next = 0;
  for (const int count : {300, 700, 450}) {
    TLightweightEvent release;
    pool.QueueWorkItem([&] { release.WaitFor(); });
    for (int i = 0; i < count; ++i) pool.QueueWorkItem([&order, id = next++] { order.push_back(id); });
    release.SetEvent();
    ASSERT_TRUE(Eventually([&] { return pool.QueuedRequestCount() == 0; }));
  }
  pool.Destroy();
  ASSERT_EQ(order.size(), static_cast<std::size_t>(next));
  for (int i = 0; i < next; ++i) ASSERT_EQ(order[i], i);
}

TEST_F(ThreadPoolThreads, NotifyEventGetsItsSender) {
  WithMaxAge(300);
  struct Receiver {
    std::atomic<void*> sender{nullptr};
    void Run(void* ASender) { sender = ASender; }
  } receiver;
  TObject sender;
  TThreadPool pool;
  pool.QueueWorkItem(&sender, TNotifyEvent::Of<&Receiver::Run>(&receiver));
  EXPECT_TRUE(Eventually([&] { return receiver.sender.load() == &sender; }));
}

TEST_F(ThreadPoolThreads, FailingItemsLeaveTheWorkersRunning) {
  WithMaxAge(300);
  std::atomic<int> runs{0};
  {
    TThreadPool pool;
    pool.SetMaxWorkerThreads(1);
    pool.SetMinWorkerThreads(1);
    for (int i = 0; i < 10; ++i) {
      pool.QueueWorkItem([] { throw Exception(u"failed"); });
      pool.QueueWorkItem([] { throw 42; });
      pool.QueueWorkItem([&] { ++runs; });
    }
    EXPECT_TRUE(Eventually([&] { return runs.load() == 10; }));
    EXPECT_EQ(pool.WorkerThreadCount(), 1);
  }
}

TEST_F(ThreadPoolThreads, IdleWorkersRetireAfterTheMaximumAge) {
  WithMaxAge(0);
  settings_.MonitorCountdown = 100000;  // the monitor outlives the workers
  SetThreadPoolSettings(settings_);
  TThreadPool pool;
  std::atomic<int> runs{0};
  for (int i = 0; i < 20; ++i) pool.QueueWorkItem([&] { ++runs; });
  EXPECT_TRUE(Eventually([&] { return runs.load() == 20; }));
  EXPECT_TRUE(Eventually([&] { return pool.WorkerThreadCount() == 0; }));
  EXPECT_EQ(pool.IdleWorkerThreadCount(), 0);
  EXPECT_EQ(pool.RetiredWorkerThreadCount(), 0);
  // The last worker ended with nothing queued: from now on the monitor stays with the pool.
  EXPECT_EQ(pool.MonitorThreadStatus(), 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(pool.MonitorThreadStatus(), 3);
  pool.QueueWorkItem([&] { ++runs; });
  EXPECT_TRUE(Eventually([&] { return runs.load() == 21; }));
  EXPECT_TRUE(Eventually([&] { return pool.WorkerThreadCount() == 0; }));
}

TEST_F(ThreadPoolThreads, OnlyTheWorkerThatNeverWorkedRetiresWithinTheAge) {
  WithMaxAge(300);
  TThreadPool pool;
  std::atomic<int> runs{0};
  pool.QueueWorkItem([&] { ++runs; });
  EXPECT_EQ(pool.WorkerThreadCount(), 2);
  EXPECT_TRUE(Eventually([&] { return runs.load() == 1; }));
  // The worker without an item has its last work at tick 0, long past the age; the other one
  // worked a moment ago and waits again through many idle waits of 30 ms.
  EXPECT_TRUE(Eventually([&] { return pool.WorkerThreadCount() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(pool.WorkerThreadCount(), 1);
  EXPECT_EQ(pool.IdleWorkerThreadCount(), 1);
}

TEST_F(ThreadPoolThreads, WithoutConfigurationWorkersUseTheDefaultAgeAndStayCounted) {
  // No thread-pool configuration in the root context.
  TThreadPool pool;
  std::atomic<int> runs{0};
  pool.QueueWorkItem([&] { ++runs; });
  EXPECT_TRUE(Eventually([&] { return runs.load() == 1; }));
  // The idle worker that never worked retires by the default age; the other stays, counted.
  EXPECT_TRUE(Eventually([&] { return pool.WorkerThreadCount() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(pool.WorkerThreadCount(), 1);
  EXPECT_EQ(pool.IdleWorkerThreadCount(), 1);
  EXPECT_NO_THROW(pool.Destroy());
  EXPECT_EQ(pool.WorkerThreadCount(), 0);
}

TEST_F(ThreadPoolThreads, AWokenRetiringWorkerCanRetireAgain) {
  WithMaxAge(0);
  settings_.RetireWait = 400;
  SetThreadPoolSettings(settings_);
  TThreadPool pool;
  pool.SetMinWorkerThreads(1);
  pool.SetMaxWorkerThreads(1);
  std::atomic<int> runs{0};
  pool.QueueWorkItem([&] { ++runs; });
  ASSERT_TRUE(Eventually([&] { return pool.RetiredWorkerThreadCount() == 1; }));
  // The only worker is retiring: the new item wakes it.
  pool.QueueWorkItem([&] { ++runs; });
  EXPECT_TRUE(Eventually([&] { return runs.load() == 2; }));
  EXPECT_FALSE(pool.RetiredThreadWakeEventSet());
  EXPECT_TRUE(Eventually([&] { return pool.WorkerThreadCount() == 0; }));
}

TEST_F(ThreadPoolThreads, AnItemWakesTheOnlyWorkerWhileItRetiresAndItEndsWithNothingQueued) {
  WithMaxAge(0);
  // A saturated processor keeps the monitor from waking the retiring worker.
  settings_.ReadSystemTimes = [](TSystemTimes& ATimes) {
    static std::atomic<std::uint64_t> tick{0};
    const std::uint64_t n = ++tick;
    ATimes.Kernel = ATimes.User = 50 * n;
    return true;
  };
  settings_.RetireWait = 200;
  settings_.MonitorCountdown = 100000;
  SetThreadPoolSettings(settings_);
  TThreadPool pool;
  pool.SetMinWorkerThreads(1);
  pool.SetMaxWorkerThreads(1);
  std::atomic<int> runs{0};
  pool.QueueWorkItem([&] { ++runs; });
  ASSERT_TRUE(Eventually([&] { return pool.RetiredWorkerThreadCount() == 1; }));
  // Nobody waits on the queue and the monitor does not help: the item itself wakes the retiring
  // worker, which runs it rather than leaving it queued, and retires again afterwards.
  pool.QueueWorkItem([&] { ++runs; });
  EXPECT_TRUE(Eventually([&] { return runs.load() == 2; }));
  EXPECT_TRUE(Eventually([&] { return pool.WorkerThreadCount() == 0; }));
  EXPECT_EQ(pool.QueuedRequestCount(), 0);
}

TEST_F(ThreadPoolThreads, DestroyRunsEverythingQueuedAndJoins) {
  WithMaxAge(300);
  std::atomic<int> runs{0};
  auto pool = std::make_unique<TThreadPool>();
  pool->SetMaxWorkerThreads(2);
  for (int i = 0; i < 2000; ++i)
    pool->QueueWorkItem([&] {
      std::this_thread::yield();
      ++runs;
    });
  pool.reset();
  EXPECT_EQ(runs.load(), 2000);
}

TEST_F(ThreadPoolThreads, MonitorEndsAfterItsCountdownAndTheNextItemStartsOne) {
  WithMaxAge(300);
  TThreadPool pool;
  std::atomic<int> runs{0};
  pool.QueueWorkItem([&] { ++runs; });
  EXPECT_EQ(pool.MonitorThreadStatus(), 1);
  EXPECT_TRUE(Eventually([&] { return pool.MonitorThreadStatus() == 0; }));
  EXPECT_GT(pool.WorkerThreadCount(), 0);
  pool.QueueWorkItem([&] { ++runs; });
  EXPECT_EQ(pool.MonitorThreadStatus(), 1);
  EXPECT_TRUE(Eventually([&] { return runs.load() == 2; }));
}

TEST_F(ThreadPoolThreads, MonitorSamplesTheLoadFromTheSystemTimes) {
  WithMaxAge(300);
  // Each sample: 100 ticks pass, 25 of them idle.
  auto tick = std::make_shared<std::atomic<std::uint64_t>>(0);
  settings_.ReadSystemTimes = [tick](TSystemTimes& ATimes) {
    const std::uint64_t n = ++*tick;
    ATimes.Idle = 25 * n;
    ATimes.Kernel = 60 * n;  // with the idle time
    ATimes.User = 40 * n;
    return true;
  };
  settings_.MonitorCountdown = 1000;
  SetThreadPoolSettings(settings_);
  TThreadPool pool;
  pool.QueueWorkItem([] {});
  EXPECT_TRUE(Eventually([&] { return pool.CurrentCPUUsage() == 75; }));
  EXPECT_TRUE(Eventually([&] { return pool.AverageCPUUsage() == 75; }));
}

TEST_F(ThreadPoolThreads, ASaturatedProcessorSendsABusyWorkerIntoRetirement) {
  WithMaxAge(300);
  // Every sample: all 100 ticks busy.
  auto tick = std::make_shared<std::atomic<std::uint64_t>>(0);
  settings_.ReadSystemTimes = [tick](TSystemTimes& ATimes) {
    const std::uint64_t n = ++*tick;
    ATimes.Kernel = 50 * n;
    ATimes.User = 50 * n;
    return true;
  };
  settings_.MonitorCountdown = 100000;
  settings_.SuspendPause = 20;
  settings_.SuspendSpacing = 0;
  SetThreadPoolSettings(settings_);
  TThreadPool pool;
  pool.SetMinWorkerThreads(0);
  std::atomic<int> runs{0};
  pool.QueueWorkItem([&] { ++runs; });
  ASSERT_TRUE(Eventually([&] { return pool.AverageCPUUsage() >= 95; }));
  // Within the age, but the load stays at 100 through the pause: the worker retires.
  pool.QueueWorkItem([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ++runs;
  });
  EXPECT_TRUE(Eventually([&] { return runs.load() == 2; }));
  EXPECT_TRUE(Eventually([&] { return pool.WorkerThreadCount() == 0; }));
}

TEST_F(ThreadPoolThreads, IdleWorkersAtTheLimitRunTheOwnItemsOfABusyWorker) {
  WithMaxAge(300);
  settings_.WorkerWait = 600000;  // a worker left asleep sleeps through the whole test
  SetThreadPoolSettings(settings_);
  TThreadPool pool;
  pool.SetMinWorkerThreads(4);
  pool.SetMaxWorkerThreads(4);
  constexpr int items = 3000;
  pool.QueueWorkItem([] {});  // starts the four workers
  for (int round = 0; round < 5; ++round) {
    ASSERT_TRUE(Eventually([&] { return pool.WorkerThreadCount() == 4 && pool.IdleWorkerThreadCount() == 4; }))
        << round;
    // Shared with the items, which a failed round leaves to the pool's end.
    struct TRound {
      std::atomic<int> ran{0};
      TLightweightEvent allRan;
      TLightweightEvent busyDone;
      std::atomic<bool> ranWhileBusy{false};
    };
    auto state = std::make_shared<TRound>();
    // The busy worker queues on its own queue and stays busy until the others ran everything, or
    // until a time-out far beyond what they need: the failure.
    pool.QueueWorkItem([&pool, state] {
      for (int i = 0; i < items; ++i)
        pool.QueueWorkItem([state] {
          if (++state->ran == items) state->allRan.SetEvent();
        });
      state->ranWhileBusy = state->allRan.WaitFor(90000) == TWaitResult::wrSignaled;
      state->busyDone.SetEvent();
    });
    ASSERT_EQ(state->busyDone.WaitFor(180000), TWaitResult::wrSignaled) << round;
    ASSERT_TRUE(state->ranWhileBusy.load()) << round << ": " << state->ran.load() << " of " << items;
  }
}

TEST_F(ThreadPoolThreads, HundredThousandTasksRunOnceEach) {
  WithMaxAge(300);
  constexpr int producers = 8, perProducer = 12500, roots = producers * perProducer;
  // Every fourth task queues one more from inside the pool: local queues and stealing.
  std::vector<std::atomic<std::uint8_t>> ran(roots + roots / 4);
  {
    TThreadPool pool;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
      threads.emplace_back([&, p] {
        for (int i = 0; i < perProducer; ++i) {
          const int id = p * perProducer + i;
          pool.QueueWorkItem([&, id] {
            ++ran[id];
            if (id % 4 == 0) pool.QueueWorkItem([&, id] { ++ran[roots + id / 4]; });
          });
        }
      });
    for (auto& t : threads) t.join();
  }
  for (std::size_t i = 0; i < ran.size(); ++i) ASSERT_EQ(ran[i].load(), 1) << i;
}

}  // namespace
}  // namespace kx
