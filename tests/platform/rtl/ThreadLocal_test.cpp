// A thread's object is there for every use on the thread, also for one after the thread's end took
// it: from a key destructor, from a thread-local's destructor that runs after the thread's ends,
// and from an exit handler on the exiting thread. Each is made again and destroyed again where the
// thread still ends it, so that nothing leaks; the thread's ends registered as first run before
// the objects go.
#include "platform/rtl/ThreadLocal.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

namespace kx {
namespace {

std::atomic<int> gMade{0};
std::atomic<int> gDestroyed{0};
// What a late use found: 1 a whole object, 2 a destroyed one.
std::atomic<int> gLateUse{0};

constexpr int kWhole = 0x5eed;

struct TProbe {
  TProbe() { ++gMade; }
  ~TProbe() {
    Mark = 0;
    ++gDestroyed;
  }
  int Mark = kWhole;
  std::string Text = std::string(64, 'x');
};

thread_local TThreadLocal<TProbe> tProbe;

void UseLate() {
  TProbe& probe = tProbe.Get();
  gLateUse = probe.Mark == kWhole && probe.Text.size() == 64 ? 1 : 2;
}

// A plain thread-local made before the probe: the C++ run time destroys it after the probe's end.
struct TLateUser {
  bool Armed = false;
  ~TLateUser() {
    if (Armed) UseLate();
  }
};
thread_local TLateUser tLateUser;

enum class TLateUse { KeyDestructor, ThreadLocalDestructor };

TEST(ThreadLocal, AUseAfterTheThreadsEndFindsAWholeObjectThatIsDestroyedAgain) {
  static pthread_key_t key;
  ASSERT_EQ(0, ::pthread_key_create(&key, [](void*) { UseLate(); }));
  for (const TLateUse use : {TLateUse::KeyDestructor, TLateUse::ThreadLocalDestructor}) {
    const std::string what = use == TLateUse::KeyDestructor ? "key destructor" : "thread-local destructor";
    gMade = 0;
    gDestroyed = 0;
    gLateUse = 0;
    std::thread([use] {
      if (use == TLateUse::ThreadLocalDestructor) tLateUser.Armed = true;
      tProbe.Get().Text += "y";
      tProbe.Get().Text.pop_back();
      if (use == TLateUse::KeyDestructor) ::pthread_setspecific(key, &key);
    }).join();
    EXPECT_EQ(1, gLateUse.load()) << what;
    EXPECT_EQ(2, gMade.load()) << what << ": made at the first use and again for the late one";
    EXPECT_EQ(2, gDestroyed.load()) << what << ": each destroyed";
  }
  ::pthread_key_delete(key);
}

// The process's exiting thread: exit() destroys its thread-locals before the exit handlers run.
TEST(ThreadLocal, AnExitHandlerOnTheExitingThreadFindsAWholeObject) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        tProbe.Get();
        std::atexit([] {
          UseLate();
          if (gLateUse.load() != 1 || gMade.load() != 2) std::_Exit(4);
        });
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

TEST(ThreadLocal, TheThreadsFirstEndsRunBeforeItsObjectsGo) {
  static std::atomic<int> destroyedAtTheFirst{-1};
  gDestroyed = 0;
  std::thread([] {
    tProbe.Get();
    AtThreadEnd([](void*) { destroyedAtTheFirst = gDestroyed.load(); }, nullptr, true);
    tProbe.Reset();
    tProbe.Get();
  }).join();
  EXPECT_EQ(1, destroyedAtTheFirst.load()) << "only the object Reset took";
  EXPECT_EQ(2, gDestroyed.load());
}

}  // namespace
}  // namespace kx
