#include "platform/ui/MessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "UiTestSupport.h"
#include "core/iKRLSystem.h"
#include "platform/ui/ExtCtrls.h"

namespace kx::test {
namespace {

struct TRecorder {
  std::vector<std::pair<HWND, std::uint32_t>> Seen;
  TWndProc Proc(HWND* AHandle) {
    return [this, AHandle](TMessage& AMessage) { Seen.emplace_back(*AHandle, AMessage.Msg); };
  }
};

class MessageQueueTest : public UiTest {};

TEST_F(MessageQueueTest, PostedMessagesArriveInOrderOnlyWhenPumped) {
  std::vector<std::pair<std::uint32_t, LPARAM>> seen;
  const HWND window = AllocateHWnd([&](TMessage& AMessage) { seen.emplace_back(AMessage.Msg, AMessage.LParam); });
  EXPECT_TRUE(PostMessage(window, WM_USER + 1, 0, 10));
  EXPECT_TRUE(PostMessage(window, 1935, 0, 20));
  EXPECT_TRUE(PostMessage(window, WM_USER + 1, 0, 30));
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(ProcessMessages());
  const std::vector<std::pair<std::uint32_t, LPARAM>> expected{{WM_USER + 1, 10}, {1935, 20}, {WM_USER + 1, 30}};
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(ProcessMessages());
  DeallocateHWnd(window);
  EXPECT_FALSE(PostMessage(window, WM_USER, 0, 0));
}

TEST_F(MessageQueueTest, MessagesPostedWhileDeliveringComeInTheSamePump) {
  std::vector<std::uint32_t> seen;
  HWND window = 0;
  window = AllocateHWnd([&](TMessage& AMessage) {
    seen.push_back(AMessage.Msg);
    if (AMessage.Msg == WM_USER) PostMessage(window, WM_USER + 2);
  });
  PostMessage(window, WM_USER);
  PostMessage(window, WM_USER + 1);
  ProcessMessages();
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{WM_USER, WM_USER + 1, WM_USER + 2}));
  DeallocateHWnd(window);
}

TEST_F(MessageQueueTest, SendMessageAnswersAtOnceAndPeekSeesTheQueue) {
  const HWND window = AllocateHWnd([](TMessage& AMessage) { AMessage.Result = static_cast<LRESULT>(AMessage.WParam) * 2; });
  EXPECT_EQ(SendMessage(window, WM_USER, 21), 42);
  PostMessage(window, WM_KEYDOWN, 65);
  PostMessage(window, WM_CHAR, u'a');
  TWindowMsg msg;
  ASSERT_TRUE(PeekMessage(msg, window, WM_CHAR, WM_CHAR, false));
  EXPECT_EQ(msg.wParam, WPARAM{u'a'});
  ASSERT_TRUE(PeekMessage(msg, 0, WM_CHAR, WM_CHAR, true));
  EXPECT_FALSE(PeekMessage(msg, 0, WM_CHAR, WM_CHAR, false));
  ASSERT_TRUE(PeekMessage(msg, 0, 0, 0, false));
  EXPECT_EQ(msg.message, WM_KEYDOWN);
  EXPECT_EQ(SendMessage(0xDEAD, WM_USER, 1), 0);
  DeallocateHWnd(window);
}

TEST_F(MessageQueueTest, DestroyingAParentSendsDestroyDownAndNonClientDestroyUp) {
  TRecorder recorder;
  HWND parent = 0, child = 0, grandchild = 0;
  parent = CreateWindowHandle(0, recorder.Proc(&parent));
  child = CreateWindowHandle(parent, recorder.Proc(&child));
  grandchild = CreateWindowHandle(child, recorder.Proc(&grandchild));
  DestroyWindow(parent);
  const std::vector<std::pair<HWND, std::uint32_t>> expected{
      {parent, WM_DESTROY},       {child, WM_DESTROY},    {grandchild, WM_DESTROY},
      {grandchild, WM_NCDESTROY}, {child, WM_NCDESTROY}, {parent, WM_NCDESTROY}};
  EXPECT_EQ(recorder.Seen, expected);
  EXPECT_FALSE(IsWindow(parent));
  EXPECT_FALSE(IsWindow(grandchild));
}

TEST_F(MessageQueueTest, ATimerFiresOnlyAtOrAfterItsInterval) {
  int fired = 0;
  const HWND window = AllocateHWnd([&](TMessage& AMessage) {
    if (AMessage.Msg == WM_TIMER && AMessage.WParam == 7) ++fired;
  });
  ASSERT_NE(SetTimer(window, 7, 300), 0u);
  struct TStep {
    std::uint64_t Advance;
    int Fired;
  };
  // Each step lets time pass and pumps once; a pump fires a due timer once however late it is.
  const TStep steps[] = {{0, 0}, {299, 0}, {1, 1}, {0, 1}, {150, 1}, {150, 2}, {1000, 3}, {0, 3}, {299, 3}, {1, 4}};
  for (const TStep& step : steps) {
    Advance(step.Advance);
    ProcessMessages();
    EXPECT_EQ(fired, step.Fired) << "after " << step.Advance;
  }
  EXPECT_TRUE(KillTimer(window, 7));
  Advance(5000);
  ProcessMessages();
  EXPECT_EQ(fired, 4);
  EXPECT_FALSE(KillTimer(window, 7));
  DeallocateHWnd(window);
}

struct TTicker {
  int Count = 0;
  void Tick(void*) { ++Count; }
};

TEST_F(MessageQueueTest, TheTimerComponentFiresWhileEnabledAndRestartsOnANewInterval) {
  TTicker ticker;
  TTimer timer(nullptr);
  timer.SetInterval(50);
  timer.SetOnTimer(TNotifyEvent::Of<&TTicker::Tick>(&ticker));
  Advance(49);
  ProcessMessages();
  EXPECT_EQ(ticker.Count, 0);
  Advance(1);
  ProcessMessages();
  EXPECT_EQ(ticker.Count, 1);
  timer.SetEnabled(false);
  Advance(500);
  ProcessMessages();
  EXPECT_EQ(ticker.Count, 1);
  timer.SetEnabled(true);
  Advance(40);
  timer.SetInterval(60);  // counts from now
  Advance(50);
  ProcessMessages();
  EXPECT_EQ(ticker.Count, 1);
  Advance(10);
  ProcessMessages();
  EXPECT_EQ(ticker.Count, 2);
}

class MessageQueueThreads : public UiTest {};

TEST_F(MessageQueueThreads, SynchronizeRunsOnTheMainThreadWhileItPumps) {
  const auto mainId = std::this_thread::get_id();
  std::atomic<bool> done{false};
  std::thread::id ranOn;
  bool workerSawMain = true;
  std::string error;
  std::thread worker;
  UnpinTickCount();  // the loop waits on the real clock
  // The worker starts from inside the loop: a call made before the loop runs fails at once.
  RunMessageLoop([&] {
    if (!worker.joinable()) {
      worker = std::thread([&] {
        workerSawMain = IsMainThread();
        try {
          Synchronize([&] { ranOn = std::this_thread::get_id(); });
          Synchronize([] { throw EConvertError(u"raised on the main thread"); });
        } catch (const EConvertError& e) {
          error = e.what();
        }
        done = true;
        WakeMainThread();
      });
    }
    return done.load();
  });
  worker.join();
  EXPECT_FALSE(workerSawMain);
  EXPECT_EQ(ranOn, mainId);
  EXPECT_EQ(error, "raised on the main thread");
}

TEST_F(MessageQueueThreads, SynchronizeFailsAtOnceWhenTheMainThreadDoesNotPump) {
  bool ran = false;
  bool failed = false;
  std::thread worker([&] {
    try {
      Synchronize([&] { ran = true; });
    } catch (const EMainThreadCallError& e) {
      failed = e.Message() == SNoMainThreadLoop;
    }
  });
  worker.join();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(failed);
}

TEST_F(MessageQueueThreads, ACallStillWaitingWhenTheLoopEndsFails) {
  bool ran = false;
  bool failed = false;
  std::thread worker;
  SetMainThreadPumpGrace(20);
  // The loop's first question waits until the worker's call is queued and then ends the loop,
  // before any pump could run the call.
  RunMessageLoop([&] {
    worker = std::thread([&] {
      try {
        Synchronize([&] { ran = true; });
      } catch (const EMainThreadCallError& e) {
        failed = e.Message() == SMainThreadLoopEnded;
      }
    });
    while (PendingMainThreadCalls() == 0) std::this_thread::yield();
    return true;
  });
  worker.join();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(failed);
  EXPECT_EQ(PendingMainThreadCalls(), 0);
}

// Code that pumps now and then (a pass, a pause, a pass) takes a call queued between passes; once
// it stops pumping, a waiting call fails instead of waiting for ever.
TEST_F(MessageQueueThreads, ACallQueuedRightAfterALonePumpRunsAtTheNext) {
  struct TCase {
    const char* Name;
    int GraceMs;
    bool PumpAgain;
    bool Runs;
  };
  const TCase cases[] = {
      {"the next pass runs it", 600000, true, true},
      {"no next pass: it fails once the grace has run out", 20, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SetMainThreadPumpGrace(c.GraceMs);
    ProcessMessages();
    std::atomic<bool> ran{false}, finished{false};
    bool failed = false;
    std::thread worker([&] {
      try {
        Synchronize([&] { ran = true; });
      } catch (const EMainThreadCallError&) {
        failed = true;
      }
      finished = true;
    });
    if (c.PumpAgain) {
      while (PendingMainThreadCalls() == 0 && !finished) std::this_thread::yield();
      ProcessMessages();
    }
    worker.join();
    EXPECT_EQ(ran.load(), c.Runs);
    EXPECT_EQ(failed, !c.Runs);
    EXPECT_EQ(PendingMainThreadCalls(), 0);
  }
}

TEST_F(MessageQueueThreads, TheMainThreadIsTheOneThatInitialisedTheLayer) {
  bool mainThere = false, systemThere = false;
  std::thread other([&] {
    InitializeUI();
    mainThere = IsMainThread();
    systemThere = KRLSystem::IsMainThread();
  });
  other.join();
  EXPECT_TRUE(mainThere);
  EXPECT_TRUE(systemThere);
  EXPECT_FALSE(IsMainThread());
  EXPECT_FALSE(KRLSystem::IsMainThread());
  InitializeUI();
  EXPECT_TRUE(IsMainThread());
  EXPECT_TRUE(KRLSystem::IsMainThread());
}

// A host that calls from thread after thread: once the main thread has ended, the thread that
// adopts it is the main thread, and the ended thread's windows, with the messages posted to them
// and their timers, are its own. While the main thread lives, adopting changes nothing.
TEST_F(MessageQueueThreads, AThreadAdoptsTheMainThreadOnceItHasEnded) {
  TRecorder recorder;
  HWND window = 0;
  std::thread first([&] {
    InitializeUI();
    window = AllocateHWnd(recorder.Proc(&window));
    EXPECT_TRUE(PostMessage(window, WM_USER + 1, 0, 0));
    EXPECT_NE(SetTimer(window, 5, 10), 0u);
  });
  first.join();
  bool mainBefore = true, mainAfter = false, systemAfter = false, othersMain = true;
  std::vector<std::pair<HWND, std::uint32_t>> seen;
  std::thread second([&] {
    mainBefore = IsMainThread();
    AdoptMainThread();
    mainAfter = IsMainThread();
    systemAfter = KRLSystem::IsMainThread();
    std::thread other([&] {
      AdoptMainThread();
      othersMain = IsMainThread();
    });
    other.join();
    ProcessMessages();
    SendMessage(window, WM_USER + 2);
    Advance(10);
    ProcessMessages();
    seen = recorder.Seen;
  });
  second.join();
  EXPECT_FALSE(mainBefore);
  EXPECT_TRUE(mainAfter);
  EXPECT_TRUE(systemAfter);
  EXPECT_FALSE(othersMain) << "the main thread lived";
  const std::vector<std::pair<HWND, std::uint32_t>> expected{{window, WM_USER + 1}, {window, WM_USER + 2}, {window, WM_TIMER}};
  EXPECT_EQ(seen, expected);
  // The adopting thread has ended in its turn: this one takes over.
  EXPECT_FALSE(IsMainThread());
  AdoptMainThread();
  EXPECT_TRUE(IsMainThread());
  DeallocateHWnd(window);
}

// A caller whose calls are serialised (the module's exports) takes the main thread over from a
// living one, with its windows and what was posted to them, unless that thread is inside a
// message loop, whose end would then go uncounted.
TEST_F(MessageQueueThreads, ALivingMainThreadIsTakenOverOutsideItsLoops) {
  TRecorder recorder;
  HWND window = 0;
  InitializeUI();
  window = AllocateHWnd(recorder.Proc(&window));
  EXPECT_TRUE(PostMessage(window, WM_USER + 1, 0, 0));
  bool taken = false, mainThere = false, systemThere = false;
  std::vector<std::pair<HWND, std::uint32_t>> seen;
  std::thread([&] {
    taken = TakeMainThread();
    mainThere = IsMainThread();
    systemThere = KRLSystem::IsMainThread();
    ProcessMessages();
    seen = recorder.Seen;
  }).join();
  EXPECT_TRUE(taken);
  EXPECT_TRUE(mainThere);
  EXPECT_TRUE(systemThere);
  EXPECT_EQ((std::vector<std::pair<HWND, std::uint32_t>>{{window, WM_USER + 1}}), seen);
  EXPECT_FALSE(IsMainThread());
  // Taken back by this thread, which then runs a loop: another thread cannot take it meanwhile.
  EXPECT_TRUE(TakeMainThread());
  bool takenInLoop = true;
  RunMessageLoop([&] {
    std::thread([&] { takenInLoop = TakeMainThread(); }).join();
    return true;
  });
  EXPECT_FALSE(takenInLoop);
  EXPECT_TRUE(IsMainThread());
  DeallocateHWnd(window);
}

}  // namespace
}  // namespace kx::test
