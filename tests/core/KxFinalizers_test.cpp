#include "core/KxFinalizers.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/KxCoreStartup.h"
#include "core/KxInterfacedObjects.h"
#include "core/iDateTime.h"
#include "core/iFormatSettings.h"
#include "core/iKRLSystem.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"

namespace kx {
namespace {

std::string g_finalizerCalls;

void FinA() { g_finalizerCalls += 'A'; }
void FinB() { g_finalizerCalls += 'B'; }
void FinC() { g_finalizerCalls += 'C'; }
void FinRaises() {
  g_finalizerCalls += '!';
  throw EConvertError(u"boom");
}
void FinRaisesForeign() {
  g_finalizerCalls += '?';
  throw 42;
}
// Registers another finalizer while a run is under way: that run must not see it.
void FinRegistersC() {
  g_finalizerCalls += 'R';
  RegisterFinalizeProc(&FinC);
}

class KxFinalizers : public ::testing::Test {
 protected:
  void SetUp() override {
    FinalizeKxFinalizers();
    g_finalizerCalls.clear();
  }
  void TearDown() override {
    FinalizeKxFinalizers();
    g_finalizerCalls.clear();
  }
};

TEST_F(KxFinalizers, RunNewestFirst) {
  RegisterFinalizeProc(&FinA);
  RegisterFinalizeProc(&FinB);
  RegisterFinalizeProc(&FinC);
  CallFinalizeProcs();
  EXPECT_EQ(g_finalizerCalls, "CBA");
  CallFinalizeProcs();  // the list stays registered
  EXPECT_EQ(g_finalizerCalls, "CBACBA");
}

TEST_F(KxFinalizers, ARaisingFinalizerDoesNotStopTheRest) {
  RegisterFinalizeProc(&FinA);
  RegisterFinalizeProc(&FinRaises);
  RegisterFinalizeProc(&FinRaisesForeign);
  RegisterFinalizeProc(&FinB);
  static std::vector<String> output;
  output.clear();
  SetDebugOutputProc([](StringView text) { output.emplace_back(text); });
  EXPECT_NO_THROW(CallFinalizeProcs());
  SetDebugOutputProc(nullptr);
  EXPECT_EQ(g_finalizerCalls, "B?!A");
  // Each swallowed failure is reported, as failed releases are.
  EXPECT_EQ(output,
            (std::vector<String>{u"Error in CallFinalizeProcs()\r\n", u"Error in CallFinalizeProcs()\r\nboom"}));
}

TEST_F(KxFinalizers, RunWorksOnASnapshot) {
  RegisterFinalizeProc(&FinA);
  RegisterFinalizeProc(&FinRegistersC);
  CallFinalizeProcs();
  EXPECT_EQ(g_finalizerCalls, "RA");
  g_finalizerCalls.clear();
  UnregisterFinalizeProc(&FinRegistersC);  // runs it once more, which adds a second C
  g_finalizerCalls.clear();
  CallFinalizeProcs();
  EXPECT_EQ(g_finalizerCalls, "CCA");
}

TEST_F(KxFinalizers, UnregisterRemovesOneEntryAndRunsItOnce) {
  RegisterFinalizeProc(&FinA);
  RegisterFinalizeProc(&FinB);
  RegisterFinalizeProc(&FinA);
  UnregisterFinalizeProc(&FinA);
  EXPECT_EQ(g_finalizerCalls, "A");
  g_finalizerCalls.clear();
  CallFinalizeProcs();
  EXPECT_EQ(g_finalizerCalls, "BA");
}

TEST_F(KxFinalizers, UnregisterOfAnUnknownProcedureDoesNothing) {
  RegisterFinalizeProc(&FinA);
  UnregisterFinalizeProc(&FinB);
  EXPECT_EQ(g_finalizerCalls, "");
  CallFinalizeProcs();
  EXPECT_EQ(g_finalizerCalls, "A");
}

TEST_F(KxFinalizers, ShutdownRunsOnceAndEmptiesTheList) {
  RegisterFinalizeProc(&FinA);
  RegisterFinalizeProc(&FinB);
  FinalizeKxFinalizers();
  EXPECT_EQ(g_finalizerCalls, "BA");
  CallFinalizeProcs();
  EXPECT_EQ(g_finalizerCalls, "BA");
}

thread_local int t_threadState = 0;
int g_releasedOnWorker = 0;
void FinReleaseThreadState() {
  if (t_threadState != 0) ++g_releasedOnWorker;
  t_threadState = 0;
}

TEST_F(KxFinalizers, AWorkerThreadReleasesItsOwnState) {
  g_releasedOnWorker = 0;
  RegisterFinalizeProc(&FinReleaseThreadState);
  std::thread worker([] {
    t_threadState = 7;
    CallFinalizeProcs();
  });
  worker.join();
  EXPECT_EQ(g_releasedOnWorker, 1);
  CallFinalizeProcs();  // this thread built nothing
  EXPECT_EQ(g_releasedOnWorker, 1);
}

// A host thread's end hook is a thread-local made at its first call of the module, whose destructor
// runs the finalizers (here the core's end, which runs them too); what a later call makes of the
// thread's own state (its format settings, its date copy, its user and machine names) is
// destroyed before it, and the finalizers still release that state.
struct TEndAsTheModuleEnds {
  ~TEndAsTheModuleEnds() { FinalizeKxCore(); }
};

TEST(KxFinalizersAtThreadEnd, FinalizersThatRunAfterTheThreadsOwnDestructorsFindNothingDestroyed) {
  std::thread host([] {
    static thread_local TEndAsTheModuleEnds end;
    (void)&end;
    InitializeKxCore();
    const TFormatSettings settings = KRLFormatSettings::New();
    EXPECT_FALSE(settings.LongMonthNames[8].empty());
    EXPECT_FALSE(CFxDateTime::ToStr(EncodeDate(2026, 9, 1)).empty());
    (void)KRLSystem::GetUserName();
    (void)KRLSystem::GetMachineName();
  });
  host.join();
}

// The state itself: made when first asked for, freed by Release and made anew afterwards.
struct TCountedState {
  TCountedState() { ++made; }
  ~TCountedState() { ++freed; }
  int value = 0;
  static inline int made = 0, freed = 0;
};

TEST(KxFinalizersAtThreadEnd, ThreadStateIsMadeOnDemandAndFreedByReleaseOrTheThreadsEnd) {
  std::thread worker([] {
    TKxThreadState<TCountedState>::Get().value = 5;
    EXPECT_EQ(TKxThreadState<TCountedState>::Get().value, 5);
    TKxThreadState<TCountedState>::Release();
    TKxThreadState<TCountedState>::Release();
    EXPECT_EQ(TKxThreadState<TCountedState>::Get().value, 0);
    EXPECT_EQ(TCountedState::made, 2);
    EXPECT_EQ(TCountedState::freed, 1);
  });
  worker.join();
  EXPECT_EQ(TCountedState::freed, 2);  // the thread ended without its finalizers
}

}  // namespace
}  // namespace kx
