#include "core/KxFinalizers.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/KxInterfacedObjects.h"
#include "platform/rtl/Exceptions.h"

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

}  // namespace
}  // namespace kx
