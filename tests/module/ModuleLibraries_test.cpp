// The module's start list in a program: a program that starts the libraries through the list and
// returns from main without their ends exits cleanly. The libraries still started end at the exit,
// before the program's statics go and on a thread of their own, and their threads (the logs'
// refresh timer, the thread pool's workers) with them. Each case runs in a process of its own
// (gtest's "threadsafe" death tests start the program again for the one case), where the leak
// checker also looks at the exit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "app/System.Threading.kx.h"
#include "core/KxAppServices.h"
#include "module/ModuleLibraries.h"

namespace kx {
namespace {

void StartLibraries() {
  for (const TModuleLibrary& library : ModuleLibraries()) library.Initialize();
}

class ModuleLibrariesExit : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The logs' refresh timer runs then (a program's log manager starts one): it is ended with the
// application layer, before the statics it reads go.
TEST_F(ModuleLibrariesExit, AProgramThatReturnsWithoutTheEndsExitsWithZero) {
  EXPECT_EXIT(
      {
        StartLibraries();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Work items running and queued when the program returns: the pool's workers are ended at the
// exit before the statics go.
TEST_F(ModuleLibrariesExit, ThePoolsWorkersAreEndedFirst) {
  EXPECT_EXIT(
      {
        StartLibraries();
        static std::atomic<int> done{0};
        for (int i = 0; i < 16; ++i)
          TThreadPool::Default()->QueueWorkItem([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++done;
          });
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A program that ends the libraries itself: the exit ends nothing again.
TEST_F(ModuleLibrariesExit, LibrariesEndedByTheProgramAreNotEndedAgain) {
  EXPECT_EXIT(
      {
        StartLibraries();
        const auto libraries = ModuleLibraries();
        for (std::size_t i = libraries.size(); i-- > 0;) libraries[i].Finalize();
        SetModuleLibrariesExitEnd([] { std::_Exit(3); });
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The end the program names runs instead of the default one: once, on a thread other than the
// exiting one, and before the destructor of any static, those made before the start and those made
// by later work (registered after the end first was) alike.
std::atomic<int> gEnds{0};
std::thread::id gExitingThread;

struct TDestroyedAfterTheEnd {
  int Status;
  ~TDestroyedAfterTheEnd() {
    if (gEnds.load() != 1) std::_Exit(Status);
  }
};

TEST_F(ModuleLibrariesExit, TheNamedEndRunsOnceOnAThreadOfItsOwnBeforeTheStatics) {
  EXPECT_EXIT(
      {
        static TDestroyedAfterTheEnd before{4};
        gExitingThread = std::this_thread::get_id();
        SetModuleLibrariesExitEnd([] {
          if (std::this_thread::get_id() == gExitingThread) std::_Exit(6);
          ++gEnds;
          const auto libraries = ModuleLibraries();
          for (std::size_t i = libraries.size(); i-- > 0;) libraries[i].Finalize();
        });
        StartLibraries();
        static TDestroyedAfterTheEnd after{5};
        (void)&after;
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A call into the libraries on another thread when the program exits: the exit's start lets no
// other thread's call enter from then on and waits for the call to leave, which does not return
// to its thread; the exiting thread's calls (an exit handler registered before the start, which
// runs after it: on_exit, which the link's wrapper does not see) enter and return as ever. Only
// then does the end end the libraries, which the call used until it left. The program's status is
// its own.
std::atomic<bool> gExitStarted{false};
std::atomic<bool> gRefused{false};
std::atomic<bool> gCallLeft{false};
std::atomic<bool> gExitingThreadCalled{false};

TEST_F(ModuleLibrariesExit, TheEndWaitsForACallInFlightAndLetsNoneEnter) {
  EXPECT_EXIT(
      {
        SetModuleLibrariesExitEnd([] {
          if (!gRefused.load() || !gCallLeft.load() || !gExitingThreadCalled.load()) std::_Exit(5);
          const auto libraries = ModuleLibraries();
          for (std::size_t i = libraries.size(); i-- > 0;) libraries[i].Finalize();
        });
        SetModuleLibrariesExitStart([] { gExitStarted = true; });
        ::on_exit(
            [](int, void*) {
              if (!gCallLeft.load() || !EnterModuleLibraries()) std::_Exit(13);
              LeaveModuleLibraries();
              gExitingThreadCalled = true;
            },
            nullptr);
        StartLibraries();
        std::atomic<bool> inside{false};
        std::thread([&] {
          if (!EnterModuleLibraries()) std::_Exit(6);
          inside = true;
          // Another thread's calls are refused once the exit has started; this one goes on.
          std::thread([] {
            while (!gExitStarted.load()) std::this_thread::yield();
            if (EnterModuleLibraries()) std::_Exit(15);
            gRefused = true;
          }).join();
          std::atomic<bool> ran{false};
          TThreadPool::Default()->QueueWorkItem([&] { ran = true; });
          while (!ran.load()) std::this_thread::yield();
          gCallLeft = true;
          LeaveModuleLibraries();
          std::_Exit(14);
        }).detach();
        while (!inside.load()) std::this_thread::yield();
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

// A call that does not leave within the wait, and exit() from within a call: the end leaves the
// libraries and the program's statics as they are (the call still reads them) and runs the notice
// instead, on another thread; the exiting thread is not waited for. The program's status is its
// own. The check that the notice ran is a destructor function of the program's that runs after
// every other one (the end's included), armed by the case.
std::atomic<int> gLeftRunning{-1};
std::atomic<int> gLeftInExitingThread{-1};
int gExpectedInExitingThread = 0;
const std::vector<int>* gStaticRead = nullptr;

struct TDestroyedAfterAll {
  int Status;
  ~TDestroyedAfterAll() { std::_Exit(Status); }
};

std::atomic<bool> gCheckTheNotice{false};

__attribute__((destructor(101))) void CheckTheNotice() {
  if (!gCheckTheNotice.load()) return;
  if (gLeftRunning.load() != 1) std::_Exit(8);
  if (gLeftInExitingThread.load() != gExpectedInExitingThread) std::_Exit(9);
}

void StartExpectingTheLibrariesLeft(bool AExitingThreadInside) {
  gExitingThread = std::this_thread::get_id();
  gExpectedInExitingThread = AExitingThreadInside ? 1 : 0;
  SetModuleLibrariesExitEnd([] { std::_Exit(7); });
  SetModuleLibrariesExitLeft([](std::size_t ARunning, bool AExitingThreadInside) {
    if (std::this_thread::get_id() == gExitingThread) std::_Exit(12);
    gLeftRunning = static_cast<int>(ARunning);
    gLeftInExitingThread = AExitingThreadInside ? 1 : 0;
  });
  gCheckTheNotice = true;
  StartLibraries();
  static const std::vector<int> read(4096, 1);
  gStaticRead = &read;
  static TDestroyedAfterAll destroyed{10};
  (void)&destroyed;
}

TEST_F(ModuleLibrariesExit, ACallStillRunningAfterTheWaitLeavesEverythingAsItIs) {
  EXPECT_EXIT(
      {
        StartExpectingTheLibrariesLeft(false);
        std::atomic<bool> inside{false};
        std::thread([&] {
          if (!EnterModuleLibraries()) std::_Exit(6);
          inside = true;
          // Never leaves: reads a static and the application context until the process is gone.
          for (;;) {
            long sum = 0;
            for (int value : *gStaticRead) sum += value;
            if (sum != 4096 || ApplicationContext() == nullptr) std::_Exit(11);
          }
        }).detach();
        while (!inside.load()) std::this_thread::yield();
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

TEST_F(ModuleLibrariesExit, ExitFromWithinACallDoesNotWaitForItself) {
  EXPECT_EXIT(
      {
        StartExpectingTheLibrariesLeft(true);
        if (!EnterModuleLibraries()) std::_Exit(6);
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

// A thread's end runs before any of its thread-locals is destroyed, those made before it was asked
// for and those made after alike, and a thread-local made by a destructor is destroyed too. The
// flags are plain globals: a destructor's stores to its own members may be dropped by an optimiser.
std::atomic<int> gDestroyed{0};
std::atomic<int> gDestroyedAtTheEnd{-1};

struct TThreadProbe {
  int Tag = 0;
  ~TThreadProbe() { ++gDestroyed; }
};
thread_local TThreadProbe tMadeFirst;
thread_local TThreadProbe tMadeLast;
thread_local TThreadProbe tMadeByADestructor;

struct TMakesAnother {
  ~TMakesAnother() { tMadeByADestructor.Tag = 3; }
};
thread_local TMakesAnother tMakesAnother;

TEST(ModuleLibrariesThreadEnd, AThreadsEndRunsBeforeItsThreadLocalsGo) {
  SetModuleLibrariesThreadEnd([] { gDestroyedAtTheEnd = gDestroyed.load(); });
  std::thread([] {
    tMadeFirst.Tag = 1;
    tMakesAnother = {};
    WatchThreadEnd();
    tMadeLast.Tag = 2;
  }).join();
  SetModuleLibrariesThreadEnd(nullptr);
  EXPECT_EQ(gDestroyedAtTheEnd.load(), 0);
  EXPECT_EQ(gDestroyed.load(), 3);
}

}  // namespace
}  // namespace kx
