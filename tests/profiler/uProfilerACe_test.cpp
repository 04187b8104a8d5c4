/*
 * Runs the profiler service through its public interfaces in a real application context and judges
 * it by what a replay of its recording gives. The fixture registers a fresh service, SetStore
 * gives it an in-memory store, the tests start, report enters and exits and stop, and Export turns
 * the recording into texts of method, duration and caller. Order matters throughout: profiling
 * cannot start before a store is set, and a getter first asked before that moment keeps answering
 * a dummy. The last two tests use several threads to check locking and the separation of call
 * stacks.
 */
#include "profiler/uProfilerACe.h"

#include <gtest/gtest.h>

#include <thread>

#include "ProfilerTestOutput.h"
#include "ProfilerTestForm.h"
#include "ProfilerTestStore.h"
#include "profiler/uProfiler.h"

namespace kx {
namespace {

using test::TMemoryDataStore;
using test::TRecordingOutput;

using TGetter = Ref<IKxProfiler> (IKxProfilerACe::*)();

// The getters in their slot order with the area each reports under.
const std::vector<std::pair<TGetter, const char16_t*>> kGetters = {
    {&IKxProfilerACe::GetBOProfiler, u"BO"},
    {&IKxProfilerACe::GetPSAProfiler, u"PA"},
    {&IKxProfilerACe::GetSCRProfiler, u"SCR"},
    {&IKxProfilerACe::GetTCPProfiler, u"TCP"},
    {&IKxProfilerACe::GetRollProfiler, u"ROL"},
    {&IKxProfilerACe::GetPCHProfiler, u"PCH"},
    {&IKxProfilerACe::GetSRVProfiler, u"SRV"},
    {&IKxProfilerACe::GetALAProfiler, u"ALA"},
    {&IKxProfilerACe::GetSITEProfiler, u"SITE"},
    {&IKxProfilerACe::GetSGProfiler, u"SG"},
    {&IKxProfilerACe::GetEProfiler, u"E"},
    {&IKxProfilerACe::GetUFProfiler, u"UF"},
    {&IKxProfilerACe::GetStoreClosingProfiler, u"STCL"},
    {&IKxProfilerACe::GetRestoreConnectionProfiler, u"RC"},
    {&IKxProfilerACe::GetUpdateConnectionProfiler, u"UC"},
    {&IKxProfilerACe::GetFrameProfiler, u"FR"},
    {&IKxProfilerACe::GetShellProfiler, u"SH"},
    {&IKxProfilerACe::GetCRPProfiler, u"CRP"},
    {&IKxProfilerACe::GetSCMProfiler, u"SCM"},
    {&IKxProfilerACe::GetUserInteractionProfiler, u"UI"},
    {&IKxProfilerACe::GetAutoServerTaskProfiler, u"AST"},
    {&IKxProfilerACe::GetServiceManagerProfiler, u"SM"},
    {&IKxProfilerACe::GetCPNTProfiler, u"CPNT"},
    {&IKxProfilerACe::GetDataSetProfiler, u"DT"},
    {&IKxProfilerACe::GetDataProtectionProfiler, u"DP"},
    {&IKxProfilerACe::GetDynamicSQLProfiler, u"DSQL"},
    {&IKxProfilerACe::GetCacheProfiler, u"CH"},
    {&IKxProfilerACe::GetWebAPIProfiler, u"WA"},
    {&IKxProfilerACe::GetBackendProfiler, u"BND"},
};

// Compares only the start of the message, up to the source line number, so the expectation
// survives edits that move the assertion. An exception of another type is not caught here and
// fails the test through the framework.
void ExpectAssertion(const std::function<void()>& ACall, StringView AMessage) {
  try {
    ACall();
    ADD_FAILURE() << "no assertion";
  } catch (const EAssertionFailed& e) {
    const String prefix = String(AMessage) + u" (kx/profilere/uProfilerACe, line ";
    EXPECT_EQ(e.Message().substr(0, prefix.size()), prefix) << StringToUtf8(e.Message());
  }
}

// Owns one context with one service per test. The handler starts and stops profiling, the
// controller takes the store and raw records, and aCe hands out the area profilers; all are views
// of the same object.
class ProfilerService : public ::testing::Test {
 protected:
  void SetUp() override {
    context = MakeRef<TKxApplicationContext>(nullptr);
    As<IKxApplicationContextInternals>(context)->Register(
        IKxProfilerACe::IID, Ref<IInterface>(static_cast<IKxProfilerACe*>(MakeRef<TKxProfilerACe>().get())));
    aCe = As<IKxProfilerACe>(context);  // initialised on the way
    // Plain pointer without ownership, for the accessors that no interface offers, such as
    // StartCount. The downcast holds because SetUp itself registered a TKxProfilerACe, and the
    // references beside it keep the object alive.
    service = static_cast<TKxProfilerACe*>(As<IKxProfilerACeController>(aCe).get());
    controller = As<IKxProfilerACeController>(aCe);
    handler = As<IKxProfilingHandler>(aCe);
  }
  void TearDown() override {
    // The interface references go first, so the context is disposed with no fixture reference to
    // the service left. The form factory is global and may capture a test's local variables by
    // reference, so it must not outlive the test.
    aCe = nullptr;
    controller = nullptr;
    handler = nullptr;
    As<IKxDisposable>(context)->Dispose();
    context = nullptr;
    SetProfilerControlFormFactory(nullptr);
  }
  // Profilers asked for after this call record, while those asked for earlier stay dummies. The
  // returned reference may be ignored, as the controller uses the store from here on.
  Ref<TKxProfilerDataStore> SetStore() {
    Ref<TKxProfilerDataStore> store = MakeRef<TMemoryDataStore>();
    store->Initialize();
    controller->SetDataStore(store);
    return store;
  }
  // Gives one text for each completed call, for example "Given 75 -" for a call of 75 ticks
  // without a caller. Exporting also empties the recording, so a second call in the same test sees
  // only what was recorded in between.
  std::vector<std::string> Export() {
    Ref<TRecordingOutput> out = MakeRef<TRecordingOutput>();
    As<IKxExportStatistics>(aCe)->ExportStatistics(out, ogbAreaClassMethod);
    return out->completed;
  }

  Ref<IKxApplicationContext> context;
  Ref<IKxProfilerACe> aCe;
  TKxProfilerACe* service = nullptr;
  Ref<IKxProfilerACeController> controller;
  Ref<IKxProfilingHandler> handler;
};

TEST_F(ProfilerService, GettersAnswerOneCachedProfilerEachDummyBeforeTheStore) {
  // Half the getters first asked before the store, half after.
  std::vector<Ref<IKxProfiler>> first(kGetters.size());
  // The kind of profiler is settled at the first request and then cached. Slot 0 (BO) is asked
  // before the store exists and remains a dummy; slot 1 (PA) is asked afterwards and records. The
  // check below expects exactly the odd slots to support the internals interface.
  for (std::size_t i = 0; i < kGetters.size(); i += 2) first[i] = (aCe.get()->*kGetters[i].first)();
  SetStore();
  for (std::size_t i = 1; i < kGetters.size(); i += 2) first[i] = (aCe.get()->*kGetters[i].first)();
  for (std::size_t i = 0; i < kGetters.size(); ++i) {
    const Ref<IKxProfiler> again = (aCe.get()->*kGetters[i].first)();
    ASSERT_TRUE(again) << i;
    EXPECT_EQ(again.get(), first[i].get()) << i;
    EXPECT_EQ(again->GetArea(), kGetters[i].second) << i;
    Ref<IKxProfilerInternals> real;
    const bool recording = i % 2 == 1;
    EXPECT_EQ(Supports<IKxProfilerInternals>(again, real), recording) << i;
  }
  // A do-nothing profiler: not enabled, no method data, no owner.
  const Ref<IKxProfiler> dummy = aCe->GetBOProfiler();
  handler->StartProfiling();
  EXPECT_FALSE(dummy->GetEnabled());
  EXPECT_EQ(dummy->NewMethodData({u"a"}, {TVarRec(true)}), nullptr);
  EXPECT_EQ(dummy->GetOwner(), nullptr);
  // Nothing closes this enter. Had it been recorded, the export at the end would not be empty,
  // because a replay also completes calls left open.
  dummy->EnterProc(u"C", u"M", nullptr);
  EXPECT_TRUE(aCe->GetPSAProfiler()->GetEnabled());
  // Both sides are brought to IKxProfilerOwner before the step to void*. With several base
  // interfaces the address of one base can differ from that of another, so comparing the raw
  // service pointer could fail for the same object.
  EXPECT_EQ(static_cast<void*>(aCe->GetPSAProfiler()->GetOwner().get()),
            static_cast<void*>(static_cast<IKxProfilerOwner*>(service)));
  handler->StopProfiling();
  EXPECT_TRUE(Export().empty());
}

TEST_F(ProfilerService, SetDataStorePublishesTheExceptionProfilerAndFinalisationClearsIt) {
  // The published profiler is global, so this line also depends on earlier tests having disposed
  // their contexts in TearDown.
  EXPECT_EQ(GlobalProfiler(), nullptr);
  SetStore();
  ASSERT_TRUE(GlobalProfiler());
  EXPECT_EQ(GlobalProfiler().get(), aCe->GetEProfiler().get());
  EXPECT_EQ(GlobalProfiler()->GetArea(), u"E");
  EXPECT_TRUE(Supports<IKxProfilerInternals>(GlobalProfiler()));  // first asked here: a recording one
  // TearDown disposes the same context again, so this test relies on a repeated Dispose being
  // allowed.
  As<IKxDisposable>(context)->Dispose();
  EXPECT_EQ(GlobalProfiler(), nullptr);
}

TEST_F(ProfilerService, StartsNestAndAnUnmatchedStopIsRefused) {
  // No store is set yet, so there is nowhere to record and the start is refused.
  ExpectAssertion([&] { handler->StartProfiling(); }, u"Assertion failure");
  SetStore();
  handler->StartProfiling();
  handler->StartProfiling();
  // Two starts and one stop leave the count at 1, so profiling is still on; only the second stop
  // brings it to 0.
  handler->StopProfiling();
  EXPECT_TRUE(handler->GetEnabled());
  EXPECT_TRUE(controller->GetEnabled());
  handler->StopProfiling();
  EXPECT_FALSE(handler->GetEnabled());
  ExpectAssertion([&] { handler->StopProfiling(); }, u"Profiler: chyba v zanoření Start() a Stop()");
  // The refused stop must leave the count at 0. At -1 the next start would only reach 0 and
  // profiling would stay off.
  EXPECT_EQ(service->StartCount(), 0);
  handler->StartProfiling();
  // The store cannot be exchanged or taken away while profiling runs, and the refused call must
  // leave the old one in place.
  ExpectAssertion([&] { controller->SetDataStore(nullptr); }, u"Assertion failure");
  EXPECT_TRUE(controller->GetDataStore());
  handler->StopProfiling();
}

TEST_F(ProfilerService, AllowedThreadsRestrictTheNextStartAndGoWithTheLastStop) {
  SetStore();
  handler->AddEnabledThread(42);
  // Adding the same thread twice keeps a single entry.
  handler->AddEnabledThread(42);
  EXPECT_EQ(service->EnabledThreads(), std::vector<std::uint32_t>{42});
  const Ref<IKxProfiler> bo = aCe->GetBOProfiler();
  handler->StartProfiling();
  ExpectAssertion([&] { handler->AddEnabledThread(7); },
                  u"Profiler: Povolená vlákna lze přidávat jenom při zastaveném profilování");
  EXPECT_EQ(service->EnabledThreads(), std::vector<std::uint32_t>{42});
  EXPECT_TRUE(bo->GetEnabled());  // enabled, though this thread is not allowed
  // The list holds only 42, so reports from this thread are dropped one by one although the
  // profiler says it is enabled. GetEnabled tells about the service, not about the calling thread.
  bo->EnterProc(u"TFoo", u"Load", nullptr);
  bo->ExitProc(u"TFoo", u"Load", nullptr);
  handler->StopProfiling();
  EXPECT_TRUE(service->EnabledThreads().empty());
  EXPECT_TRUE(Export().empty());

  // The last stop emptied the list, so the thread has to be named again for this run. With an
  // empty list no thread is excluded, which is why the other tests record without adding
  // themselves.
  handler->AddEnabledThread(ProfilerCurrentThreadId());
  handler->StartProfiling();
  bo->EnterProc(u"TFoo", u"Load", nullptr);
  bo->ExitProc(u"TFoo", u"Load", nullptr);
  handler->StopProfiling();
  EXPECT_EQ(Export().size(), 1u);
}

TEST_F(ProfilerService, CountersGivenAreRecordedUnchangedAndMinusOneReadsTheClock) {
  SetStore();
  EXPECT_EQ(controller->GetFrequency(), 1000000000);
  handler->StartProfiling();
  // Explicit counters are taken as they are: 175 - 100 gives the 75 expected below, whatever the
  // real clock says.
  controller->EnterProc(u"BO", u"TFoo", u"Given", nullptr, 100);
  controller->ExitProc(u"BO", u"TFoo", u"Given", nullptr, 175);
  // The two readings enclose the calls that pass -1. Both of their clock values must lie between
  // before and after, so the duration cannot exceed the difference.
  const std::int64_t before = controller->GetPerformanceCounter();
  controller->EnterProc(u"BO", u"TFoo", u"Clock", nullptr, -1);
  controller->ExitProc(u"BO", u"TFoo", u"Clock", nullptr, -1);
  const std::int64_t after = controller->GetPerformanceCounter();
  handler->StopProfiling();
  // Recording stops with the stop: nothing more is written.
  controller->EnterProc(u"BO", u"TFoo", u"Late", nullptr, 1);
  const std::vector<std::string> calls = Export();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], "Given 75 -");
  // "Clock " has six characters, so the number starts at index 6, and stoll stops at the space
  // before the caller.
  const std::int64_t clock = std::stoll(calls[1].substr(6));
  EXPECT_GE(clock, 0);
  EXPECT_LE(clock, after - before);
}

TEST_F(ProfilerService, AreaRegistryFindsByCodeAndMakesNullHelpersOnce) {
  auto bo = MakeRef<TKxNullProfilerArea>(u"BO", u"BusinessObject");
  controller->RegisterArea(bo);
  ExpectAssertion([&] { controller->RegisterArea(nullptr); }, u"Area helper instance was not specified.");
  try {
    // The code alone decides what counts as a duplicate; a different full name does not help.
    controller->RegisterArea(MakeRef<TKxNullProfilerArea>(u"BO", u"Other"));
    ADD_FAILURE();
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message().substr(0, 19), u"Assertion failure (");
  }
  EXPECT_EQ(controller->FindArea(u"BO").get(), static_cast<IKxProfilerArea*>(bo.get()));
  // An unknown code yields a helper made on demand, with the code doubling as its full name. It is
  // kept, so the second lookup returns the same object.
  const Ref<IKxProfilerArea> stcl = controller->FindArea(u"STCL");
  EXPECT_EQ(stcl->GetArea(), u"STCL");
  EXPECT_EQ(stcl->GetFullAreaName(), u"STCL");
  EXPECT_EQ(controller->FindArea(u"STCL").get(), stcl.get());
  EXPECT_NE(controller->FindArea(u"bo").get(), static_cast<IKxProfilerArea*>(bo.get()));  // exact comparison
  auto data = MakeRef<TKxProfilerMathodCallData>(u"STCL", u"TRaw", u"Raw", 1);
  EXPECT_EQ(stcl->GetClassCaption(data), u"TRaw");
  EXPECT_EQ(stcl->GetMethodCaption(data), u"Raw");
  EXPECT_EQ(stcl->GetColor(), clWindow);
  EXPECT_EQ(stcl->GetFontColor(), clWindowText);
}

TEST_F(ProfilerService, ExportNeedsADestinationAndPrepareOutputInitialisesAndConnects) {
  SetStore();
  try {
    As<IKxExportStatistics>(aCe)->ExportStatistics(nullptr, ogbArea);
    ADD_FAILURE();
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message().substr(0, 34), u"ADestination instance is required.");
  }
  Ref<TRecordingOutput> out = MakeRef<TRecordingOutput>();
  // The output receives the service's counter frequency and application context here. Without the
  // frequency it could not turn ticks into seconds.
  handler->PrepareOutput(out);
  EXPECT_EQ(out->GetPerformanceFrequency(), 1000000000);
  EXPECT_EQ(out->GetAppContext().get(), context.get());
}

using test::TCountingForm;

TEST_F(ProfilerService, ControlFormIsMadeOnceAndShownOnEveryRequest) {
  handler->ShowControlForm();  // no window layer: nothing happens
  int made = 0, shown = 0;
  // The factory runs at the first request after it is set, and the form it makes is kept: two
  // requests give made 1 and shown 2.
  SetProfilerControlFormFactory([&](Ref<IKxApplicationContext> AContext) {
    EXPECT_EQ(AContext.get(), context.get());
    ++made;
    return std::make_unique<TCountingForm>(shown);
  });
  handler->ShowControlForm();
  handler->ShowControlForm();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(shown, 2);
}

TEST_F(ProfilerService, MethodDataTravelWithTheRecords) {
  SetStore();
  handler->StartProfiling();
  const Ref<IKxProfiler> bo = aCe->GetBOProfiler();
  const Ref<IKxMethodData> md = bo->NewMethodData({u"id"}, {TVarRec(std::int32_t{5})});
  // A method can be given as a number, which appears as its decimal text, so the export starts
  // with "3 ". The data go with the enter only, hence the single count in withEnterMD.
  bo->EnterProc(u"TFoo", 3, md);
  bo->ExitProc(u"TFoo", 3, nullptr);
  handler->StopProfiling();
  Ref<TRecordingOutput> out = MakeRef<TRecordingOutput>();
  As<IKxExportStatistics>(aCe)->ExportStatistics(out, ogbAreaClassMethod);
  ASSERT_EQ(out->completed.size(), 1u);
  EXPECT_EQ(out->completed[0].substr(0, 2), "3 ");
  EXPECT_EQ(out->withEnterMD, 1);
}

TEST_F(ProfilerService, StoppedReportsCostNothingAndNeverRaise) {
  const Ref<IKxProfiler> before = aCe->GetCPNTProfiler();  // dummy
  SetStore();
  const Ref<IKxProfiler> after = aCe->GetDataSetProfiler();
  // Profiling was never started, so both kinds of profiler must swallow the reports. The enters on
  // the dummy have no exits, which is harmless as it keeps no stack.
  for (int i = 0; i < 1000; ++i) {
    before->EnterProc(u"C", i, nullptr);
    after->EnterProc(u"C", i, nullptr);
    after->ExitProc(u"C", i, nullptr);
  }
  EXPECT_TRUE(Export().empty());
}

class ProfilerServiceThreads : public ProfilerService {};

// Calls back into the service from the replay, as a statistics output asks for area helpers.
class TAskingOutput : public TRecordingOutput {
 public:
  std::function<void()> onFinish;
  // Runs the callback in the middle of the export, before the base class finishes. onFinish must
  // be set beforehand, because calling an empty std::function throws.
  void Finish() override {
    onFinish();
    TRecordingOutput::Finish();
  }
};

TEST_F(ProfilerServiceThreads, StartingWhileAnExportAsksTheServiceDoesNotDeadlock) {
  SetStore();
  handler->StartProfiling();
  aCe->GetBOProfiler()->EnterProc(u"TFoo", u"Load", nullptr);
  handler->StopProfiling();
  Ref<TAskingOutput> out = MakeRef<TAskingOutput>();
  bool started = false;
  out->onFinish = [&] {
    // Another thread starts and stops profiling while this one holds the export.
    std::thread other([&] {
      handler->StartProfiling();
      handler->StopProfiling();
      started = true;
    });
    other.join();
    EXPECT_EQ(controller->FindArea(u"BO")->GetArea(), u"BO");
  };
  As<IKxExportStatistics>(aCe)->ExportStatistics(out, ogbAreaClassMethod);
  EXPECT_TRUE(started);
  // The one enter has no exit, yet the finished replay reports it as a completed call.
  EXPECT_EQ(out->completed.size(), 1u);
}

TEST_F(ProfilerServiceThreads, ManyThreadsRecordAtOnceAndEveryCallIsCounted) {
  SetStore();
  handler->StartProfiling();
  constexpr int kThreads = 8;
  constexpr int kCalls = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      // Each thread asks for the profilers itself, so their first creation is contended as well as
      // the recording.
      const Ref<IKxProfiler> bo = aCe->GetBOProfiler();
      const Ref<IKxProfiler> dt = aCe->GetDataSetProfiler();
      for (int i = 0; i < kCalls; ++i) {
        bo->EnterProc(u"TFoo", u"Load", nullptr);
        dt->EnterProc(u"TDs", u"Open", nullptr);
        dt->ExitProc(u"TDs", u"Open", nullptr);
        bo->ExitProc(u"TFoo", u"Load", nullptr);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  handler->StopProfiling();
  int loads = 0, opens = 0;
  for (const std::string& call : Export()) {
    // Durations vary, so only the method at the start and the caller at the end are compared. Each
    // Load must have no caller and each Open must have Load; a stack shared between threads would
    // mix these up. Expected are 8 * 300 = 2400 of each.
    if (call.rfind("Load ", 0) == 0 && call.substr(call.size() - 2) == " -") ++loads;
    if (call.rfind("Open ", 0) == 0 && call.substr(call.size() - 5) == " Load") ++opens;
  }
  EXPECT_EQ(loads, kThreads * kCalls);
  EXPECT_EQ(opens, kThreads * kCalls);
}

}  // namespace
}  // namespace kx
