#include "app/uTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/KxCoreStartup.h"

namespace kx {
namespace {

class Timer : public ::testing::Test {
 protected:
  void SetUp() override { InitializeKxCore(); }
  void TearDown() override { FinalizeKxCore(); }

  // Waits until the callback has run at least ACount times.
  void WaitForCalls(int ACount) {
    std::unique_lock<std::mutex> lock(mutex);
    signal.wait(lock, [&] { return calls >= ACount; });
  }
  void Called() {
    {
      std::lock_guard<std::mutex> guard(mutex);
      ++calls;
    }
    signal.notify_all();
  }

  std::mutex mutex;
  std::condition_variable signal;
  int calls = 0;
};

TEST_F(Timer, IntervalZeroFiresAgainAsSoonAsTheCallbackReturnsAndErrorsStayInside) {
  TKxTimer timer(u"T");
  EXPECT_EQ(timer.Interval(), 1000);
  EXPECT_EQ(timer.WaitTimeout(), 2500);
  timer.SetInterval(0);
  timer.StartTimer([&](TKxTimerAllPlatforms* ATimer) {
    EXPECT_EQ(ATimer, &timer);
    Called();
    throw Exception(u"callback failed");
  });
  EXPECT_TRUE(timer.Started());
  EXPECT_NE(timer.ThreadID(), 0u);
  WaitForCalls(3);
  timer.StopTimer(false);
  EXPECT_FALSE(timer.Started());
  EXPECT_TRUE(timer.Terminated());

  // Stopped from outside, it may be started again.
  const int before = calls;
  timer.StartTimer([&](TKxTimerAllPlatforms*) { Called(); });
  WaitForCalls(before + 1);
}

TEST_F(Timer, StartChecksItsArgumentAndState) {
  TKxTimer timer(u"T");
  EXPECT_THROW(timer.StartTimer(nullptr), EAssertionFailed);
  timer.StartTimer([](TKxTimerAllPlatforms*) {});
  EXPECT_THROW(timer.StartTimer([](TKxTimerAllPlatforms*) {}), EAssertionFailed);
  timer.StopTimer(true);  // only requested: the destructor waits
}

TEST_F(Timer, StopFromInsideTheCallbackEndsTheThreadAndTheDestructorWaits) {
  std::atomic<bool> startedInside{false};
  {
    TKxTimer timer(u"T");
    timer.SetInterval(0);
    timer.StartTimer([&](TKxTimerAllPlatforms* ATimer) {
      ATimer->StopTimer(true);
      startedInside = ATimer->Started();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      Called();
    });
    WaitForCalls(1);
  }
  EXPECT_TRUE(startedInside);
  EXPECT_EQ(calls, 1);
}

TEST_F(Timer, DisposeStopsTheCallsAndWaitsForARunningOne) {
  TKxTimer timer(u"T");
  timer.SetInterval(0);
  std::atomic<bool> disposed{false};
  std::atomic<bool> calledAfterDispose{false};
  timer.StartTimer([&](TKxTimerAllPlatforms*) {
    if (disposed) calledAfterDispose = true;
    Called();
  });
  WaitForCalls(2);
  timer.Dispose();
  disposed = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  timer.StopTimer(false);
  EXPECT_FALSE(calledAfterDispose);
}

TEST_F(Timer, ThreadThatOutlivesTheWaitFailsTheTimeoutAssertion) {
  // The call holds until the test has looked, however late a loaded machine lets it look: a call
  // that merely slept could end before a late wait timed out, and the wait would rightly pass.
  std::mutex lock;
  std::condition_variable released;
  bool looked = false;
  TKxTimer timer(u"Slow");
  timer.SetInterval(0);
  timer.SetWaitTimeout(20);
  timer.StartTimer([&](TKxTimerAllPlatforms*) {
    Called();
    std::unique_lock<std::mutex> held(lock);
    released.wait(held, [&] { return looked; });
  });
  // Declared after the timer, so gone before it: the call ends before the destructor waits for it.
  struct TRelease {
    std::mutex& Lock;
    std::condition_variable& Released;
    bool& Looked;
    ~TRelease() {
      {
        std::lock_guard<std::mutex> guard(Lock);
        Looked = true;
      }
      Released.notify_all();
    }
  } release{lock, released, looked};
  WaitForCalls(1);
  try {
    timer.StopTimer(false);
    FAIL() << "no assertion";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message().rfind(u"Timer (Slow): TIMEOUT (kx/krl/uTimer, line ", 0), 0u) << StringToUtf8(e.Message());
  }
  // The destructor swallows nothing more and still waits for the thread.
}

}  // namespace
}  // namespace kx
