#include "platform/rtl/SyncObjs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kx {
namespace {

TEST(MonitorThreads, AWaitReleasesEveryEntryAndTakesThemBack) {
  TSyncMonitor monitor;
  std::atomic<bool> waiting{false}, entered{false};
  bool pulsed = false;
  std::thread waiter([&] {
    monitor.Enter();
    monitor.Enter();  // re-entered, as a pool's lock is while it grows
    waiting = true;
    pulsed = monitor.Wait(INFINITE);
    EXPECT_TRUE(monitor.IsOwner());
    monitor.Exit();
    EXPECT_TRUE(monitor.IsOwner());  // the second entry came back with the lock
    monitor.Exit();
    EXPECT_FALSE(monitor.IsOwner());
  });
  while (!waiting) std::this_thread::yield();
  // The waiter entered twice; its wait must still let another thread in.
  monitor.Enter();
  entered = true;
  monitor.Pulse();
  monitor.Exit();
  waiter.join();
  EXPECT_TRUE(entered);
  EXPECT_TRUE(pulsed);
  EXPECT_TRUE(monitor.TryEnter(0));
  monitor.Exit();
}

TEST(MonitorThreads, TimedEntryAndWaitGiveUp) {
  TSyncMonitor monitor;
  monitor.Enter();
  EXPECT_FALSE(monitor.Wait(10));  // nobody pulses
  EXPECT_TRUE(monitor.IsOwner());
  std::thread other([&] {
    EXPECT_FALSE(monitor.TryEnter(0));
    EXPECT_FALSE(monitor.TryEnter(10));
    EXPECT_FALSE(monitor.IsOwner());
    monitor.Exit();  // not the owner: nothing happens
  });
  other.join();
  EXPECT_TRUE(monitor.IsOwner());
  monitor.Exit();
}

TEST(MonitorThreads, PulseWakesOneAndPulseAllTheRest) {
  TSyncMonitor monitor;
  std::atomic<int> waiting{0}, woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      TMonitorGuard guard(monitor);
      ++waiting;
      if (monitor.Wait(INFINITE)) ++woken;
    });
  auto allWaiting = [&] {
    // A waiter counts itself before it waits; once it waits, the lock is free again.
    while (waiting.load() < 3) std::this_thread::yield();
    TMonitorGuard guard(monitor);
  };
  allWaiting();
  monitor.Pulse();
  while (woken.load() < 1) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(woken.load(), 1);
  monitor.PulseAll();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 3);
}

TEST(MonitorThreads, APulseGivenBeforeTheOwnerWaitsReachesItsWaiter) {
  // The pulse is sent when the pulsing thread gives up the lock; a wait gives it up too.
  TSyncMonitor monitor;
  std::atomic<bool> waiting{false};
  std::thread waiter([&] {
    TMonitorGuard guard(monitor);
    waiting = true;
    EXPECT_TRUE(monitor.Wait(INFINITE));
    monitor.Pulse();  // back to the thread that woke it
  });
  while (!waiting) std::this_thread::yield();
  monitor.Enter();
  monitor.Pulse();
  EXPECT_TRUE(monitor.Wait(10000));
  monitor.Exit();
  waiter.join();
}

TEST(LightweightEventThreads, StaysSetUntilReset) {
  TLightweightEvent event;
  EXPECT_FALSE(event.IsSet());
  EXPECT_EQ(event.WaitFor(5), TWaitResult::wrTimeout);
  std::thread setter([&] { event.SetEvent(); });
  EXPECT_EQ(event.WaitFor(INFINITE), TWaitResult::wrSignaled);
  setter.join();
  EXPECT_EQ(event.WaitFor(0), TWaitResult::wrSignaled);  // manual reset: every wait ends at once
  EXPECT_EQ(event.WaitFor(0), TWaitResult::wrSignaled);
  event.ResetEvent();
  EXPECT_EQ(event.WaitFor(0), TWaitResult::wrTimeout);
  EXPECT_TRUE(TLightweightEvent(true).IsSet());
}

}  // namespace
}  // namespace kx
