/*
 * Checks the text made from another thread's call stack, the bounded capture of its frames and the
 * binding of the unwinder library. Most tests park a helper thread in a function with a known
 * name, so that the stack read from outside stands still and can be recognised. The fixture starts
 * core before app and ends them in reverse order, and it sets the library name back first, because
 * a test may have changed it.
 */
#include "app/uKxJclDebug.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/KxAppStartup.h"
#include "app/uKxStackWalk.h"
#include "core/KxCoreStartup.h"
#include "core/iKRLSystem.h"
#include "fakes/ExceptionText.h"

namespace kx {

// Outside the anonymous namespace so that the program's dynamic symbols name it in stack lines.
namespace exceptionhook_test {
// Tells it waits only once it holds the lock that the wait gives up, so an asker that sees the
// flag finds the thread inside the wait.
[[gnu::noinline]] void WaitInHere(std::mutex& ALock, std::condition_variable& AWake, bool& AWaiting,
                                  const bool& ADone) {
  std::unique_lock<std::mutex> guard(ALock);
  AWaiting = true;
  AWake.notify_all();
  // The predicate is checked again after each wake-up, spurious ones included, so the thread stays
  // in this frame until its owner sets the flag.
  AWake.wait(guard, [&] { return ADone; });
}
}  // namespace exceptionhook_test

namespace {

// A thread that waits in WaitInHere until it is let go, optionally with every signal blocked.
class TWaitingThread {
 public:
  explicit TWaitingThread(bool ABlockSignals) {
    fThread = std::thread([this, ABlockSignals] {
      // pthread_sigmask changes the mask of the calling thread, so it has to run inside the new
      // thread, before the wait begins.
      if (ABlockSignals) {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
      }
      exceptionhook_test::WaitInHere(fLock, fWake, fWaiting, fDone);
    });
    std::unique_lock<std::mutex> guard(fLock);
    // The one condition variable serves both directions: here it tells that the thread waits, and
    // in the destructor that it may leave. Each side has its own flag as predicate, so a wake-up
    // meant for the other does no harm.
    fWake.wait(guard, [this] { return fWaiting; });
  }
  ~TWaitingThread() {
    {
      // This block gives the lock up before the join. The thread has to take it again to return
      // from its wait, and joining with the lock held would block both for good.
      std::lock_guard<std::mutex> guard(fLock);
      fDone = true;
    }
    fWake.notify_all();
    fThread.join();
  }
  TThreadHandle Handle() { return static_cast<TThreadHandle>(fThread.native_handle()); }

 private:
  std::mutex fLock;
  std::condition_variable fWake;
  bool fWaiting = false;
  bool fDone = false;
  std::thread fThread;
};

class JclDebug : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeKxCore();
    InitializeKxApp();
  }
  void TearDown() override {
    SetStackWalkLibrary(SStackWalkLibrary);
    FinalizeKxApp();
    FinalizeKxCore();
  }
};

TEST_F(JclDebug, AnotherThreadsStackIsItsFramesWithModulesAndOffsets) {
  TWaitingThread thread(false);
  const String text = GetThreadCallStackText(thread.Handle());
  TStringList lines;
  lines.SetTextStr(text);
  ASSERT_GT(lines.Count(), 1) << StringToUtf8(text);
  EXPECT_LE(lines.Count(), 127);
  EXPECT_EQ(text.substr(text.size() - 2), u"\r\n");
  EXPECT_NE(text.find(u"kx_app_tests!kx::exceptionhook_test::WaitInHere("), String::npos) << StringToUtf8(text);
  for (int i = 0; i < lines.Count(); ++i) {
    const String line = lines[i];
    // The bracket is at 0 and 16 units of address follow at 1 to 16, so the closing bracket and
    // the space are at 17 and 18.
    EXPECT_EQ(line.substr(0, 1) + line.substr(17, 2), u"[] ") << StringToUtf8(line);
    EXPECT_NE(line.find(u"+0x"), String::npos) << StringToUtf8(line);
  }
  EXPECT_NE(KRLSystem::GetCallstack(thread.Handle()).find(u"!kx::exceptionhook_test::WaitInHere("), String::npos)
      << "the provider is registered with the system unit";
}

TEST_F(JclDebug, AThreadThatCannotBeReadGivesOneLine) {
  TWaitingThread deaf(true);
  struct Case {
    const char* name;
    TThreadHandle handle;
  };
  // The handles are zero, an unmapped address, a real handle moved by one byte, and a running
  // thread that cannot take a signal. Each must end in the same single line, not in a crash or an
  // endless wait.
  const Case cases[] = {
      {"no handle", 0},
      {"unmapped", 0x10},
      {"misaligned", deaf.Handle() + 1},
      {"signals blocked", deaf.Handle()},
  };
  for (const Case& c : cases) EXPECT_EQ(GetThreadCallStackText(c.handle), u"no callstack returned\r\n") << c.name;
}

TEST_F(JclDebug, TheWalkIsBoundedByTheFramesAskedAndTheArray) {
  TWaitingThread thread(false);
  std::array<void*, 128> frames{};
  struct Case {
    std::uint32_t skip, capture;
    std::size_t room;
    std::uint16_t stored;
  };
  // The expected count is capture less skip, limited by the room: skip 1 and capture 3 give 2, and
  // capture 128 into room for 4 gives 4. A skip above the capture, as 6 against 5, gives 0 and no
  // wrapped-around number.
  const Case cases[] = {
      {5, 5, 128, 0}, {6, 5, 128, 0}, {0, 0, 128, 0}, {1, 0, 128, 0},
      {0, 3, 128, 3}, {1, 3, 128, 2}, {0, 128, 4, 4},  {0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    frames.fill(nullptr);
    EXPECT_EQ(CaptureThreadBackTrace(thread.Handle(), c.skip, c.capture, std::span<void*>(frames.data(), c.room),
                                     nullptr),
              c.stored)
        << c.skip << "/" << c.capture << " into " << c.room;
    // In the row with room for 4 this looks at the first element past the span, which still lies
    // inside the array of 128.
    EXPECT_EQ(frames[c.stored], nullptr) << "nothing past the count is written";
  }
  EXPECT_EQ(CaptureThreadBackTrace(0, 1, 128, frames, nullptr), 0) << "an unreadable thread";
}

TEST_F(JclDebug, AnUnwinderThatCannotBeBoundIsReportedInTheText) {
  std::atomic<void*> procedure{nullptr};
  EXPECT_EQ(MessageOf<EKxStackWalkException>(
                [&] { BindStackWalkProcedure(procedure, u"libkx-no-such-unwinder.so.1", u"_Unwind_Backtrace"); }),
            u"Cannot load library libkx-no-such-unwinder.so.1");
  EXPECT_EQ(MessageOf<EKxStackWalkException>(
                [&] { BindStackWalkProcedure(procedure, SStackWalkLibrary, u"_Unwind_NoSuchStep"); }),
            u"Cannot locate procedure _Unwind_NoSuchStep in library libgcc_s.so.1");
  // Once the slot is filled, the next call returns without an exception although both its library
  // and its procedure do not exist.
  BindStackWalkProcedure(procedure, SStackWalkLibrary, SStackWalkGetIP);
  EXPECT_NE(procedure.load(), nullptr);
  EXPECT_EQ(MessageOf<EKxStackWalkException>(
                [&] { BindStackWalkProcedure(procedure, u"libkx-no-such-unwinder.so.1", u"_Unwind_NoSuchStep"); }),
            u"<no exception>")
      << "a bound procedure is kept";

  TWaitingThread thread(false);
  // A failure to load the library comes back as the text itself and does not reach the caller as
  // an exception. Setting the name back makes the next call work again.
  SetStackWalkLibrary(u"libkx-no-such-unwinder.so.1");
  EXPECT_EQ(GetThreadCallStackText(thread.Handle()),
            u"Exception when try to get callstack EKxStackWalkException: Cannot load library "
            u"libkx-no-such-unwinder.so.1\r\n");
  SetStackWalkLibrary(SStackWalkLibrary);
  EXPECT_NE(GetThreadCallStackText(thread.Handle()).find(u"WaitInHere"), String::npos);
}

TEST_F(JclDebug, TheProviderAndTheFinalizerLeaveWithTheUnit) {
  TWaitingThread thread(false);
  EXPECT_NE(KRLSystem::GetCallstack(thread.Handle()), u"");
  // Ends this one unit while the rest of the app stays up. It is started again at the end, so that
  // TearDown finds the same state as after the other tests.
  FinalizeKxJclDebug();
  EXPECT_EQ(KRLSystem::GetCallstack(thread.Handle()), u"");
  InitializeKxJclDebug();
}

}  // namespace
}  // namespace kx
