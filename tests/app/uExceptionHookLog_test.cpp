/*
 * Tests the process-wide exception hook and the log that listens to it. A raise, while hooked,
 * records the thread's call stack and then calls the registered notifiers on the same thread,
 * before any handler runs. The log's notifier counts the raise and, if the log is enabled and the
 * class is not excluded, writes an entry to the thread's memory ring. Tests call StartWith first,
 * then Install, then raise, and read the result with Count or Memory. Hook state and notifiers are
 * shared by the whole program, so TearDown must undo them.
 */
#include "app/uExceptionHookLog.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "LogFixture.h"
#include "app/iProfiler.h"
#include "app/uExceptionProvider.h"
#include "core/KxFinalizers.h"
#include "core/uKxError.h"

namespace kx {

// Outside the anonymous namespace so that the program's dynamic symbols name it in stack lines.
namespace exceptionhook_test {
// Kept out of line so that it has a stack frame of its own for the tests to find. Code 0 raises an
// exception without a code; any other value raises a KxError that carries it.
[[gnu::noinline]] void ThrowFromHere(int ACode) {
  if (ACode == 0) throw EConvertError(u"no");
  throw KxError(ACode, u"bad", esSerious);
}
}  // namespace exceptionhook_test

namespace {

using exceptionhook_test::ThrowFromHere;

// Raises and handles, as code inside the module does.
void RaiseAndHandle(const std::function<void()>& ARaise) {
  // Catches everything, because some tests raise values that are not exception classes, such as
  // the integer 42.
  try {
    ARaise();
  } catch (...) {
  }
}

class ExceptionHookLog_ : public LogFixture {
 protected:
  // The hook log writes to this thread's memory ring in the compact form "| <entry>".
  void StartWith(const std::string& AMore) {
    // The extra text comes last so that it can open a section of its own, such as
    // [Log.ExceptionHook].
    Configure("Target=memory\r\nLineFormat=|\r\nCanFormatText=0\r\n" + AMore);
    Start();
    log = ExceptionHookLog();
    ASSERT_NE(log, nullptr);
  }
  void Install() {
    ASSERT_TRUE(CFxExceptionProvider::Hook());
    ASSERT_TRUE(CFxExceptionProvider::AddNotifier(log->ExceptNotifier()));
  }
  void TearDown() override {
    // Starts of the hook are counted, so one call may not be enough. The loop ends when nothing is
    // left to undo, and the next test begins unhooked.
    while (CFxExceptionProvider::Unhook()) {
    }
    // The pointer is still null when a test stopped before the log was fetched.
    if (log != nullptr) CFxExceptionProvider::RemoveNotifier(log->ExceptNotifier());
    LogFixture::TearDown();
  }
  std::int64_t Count() {
    // Starts at a value no count can have, so a call that left it untouched would show. Reading
    // also sets the log's count back to zero.
    std::int64_t count = -1;
    log->AtomicGetAndClear(count);
    return count;
  }

  TKxExceptionHookLog* log = nullptr;
};

TEST_F(ExceptionHookLog_, TheHookIsCountedAndUnhookWithoutTrackingDoesNothing) {
  StartWith("");
  EXPECT_FALSE(CFxExceptionProvider::IsHooked());
  EXPECT_FALSE(CFxExceptionProvider::Unhook());
  EXPECT_TRUE(CFxExceptionProvider::Hook());
  // Hook returns true only for the start that installs it, whereas Unhook returns true for each
  // start it takes back. Two starts therefore need two calls to Unhook, and a third returns false.
  EXPECT_FALSE(CFxExceptionProvider::Hook()) << "a second start is counted, not installed";
  EXPECT_TRUE(CFxExceptionProvider::Unhook());
  EXPECT_TRUE(CFxExceptionProvider::IsHooked()) << "one start is left";
  EXPECT_TRUE(CFxExceptionProvider::Unhook());
  EXPECT_FALSE(CFxExceptionProvider::IsHooked());
  EXPECT_FALSE(CFxExceptionProvider::Unhook());
  // An empty method is refused both when adding and when removing.
  EXPECT_FALSE(CFxExceptionProvider::AddNotifier({}));
  EXPECT_FALSE(CFxExceptionProvider::RemoveNotifier({}));
}

TEST_F(ExceptionHookLog_, CountsEveryRaiseWhileHookedAndStartsAgainAfterTheRead) {
  StartWith("");
  RaiseAndHandle([] { ThrowFromHere(0); });
  EXPECT_EQ(Count(), 0) << "nothing is counted before the hook";
  Install();
  RaiseAndHandle([] { ThrowFromHere(0); });
  // The four raises cover a framework exception, an excluded class, a standard exception and a
  // plain integer, and each adds one to the count.
  RaiseAndHandle([] { throw EAbort(u"excluded, but counted"); });
  RaiseAndHandle([] { throw std::runtime_error("not a framework exception"); });
  RaiseAndHandle([] { throw 42; });
  EXPECT_EQ(Count(), 4);
  EXPECT_EQ(Count(), 0);
  CFxExceptionProvider::Unhook();
  RaiseAndHandle([] { ThrowFromHere(0); });
  EXPECT_EQ(Count(), 0) << "nothing is counted after the hook is removed";
}

// A notifier that raises an exception of its own each time it is called.
struct TRaisingNotifier {
  int calls = 0;
  String seen;
  void Notify(const std::exception* E, const void*, bool) {
    ++calls;
    // The pointer is checked because a raised value need not be a std::exception.
    seen = E != nullptr ? Utf8ToString(E->what()) : u"";
    throw std::logic_error("from the notifier");
  }
};

TEST_F(ExceptionHookLog_, NotifiersRunOncePerEntryAndNeverChangeTheRaisedException) {
  StartWith("");
  Install();
  TRaisingNotifier notifier;
  // The method refers to the local notifier by address, so it has to be removed before the test
  // ends.
  const auto method = TExceptNotifyMethod::Of<&TRaisingNotifier::Notify>(&notifier);
  ASSERT_TRUE(CFxExceptionProvider::AddNotifier(method));
  // Adding the same method twice makes two entries, so one raise calls it twice, yet a single
  // removal takes out both.
  ASSERT_TRUE(CFxExceptionProvider::AddNotifier(method));
  String caught;
  try {
    ThrowFromHere(0);
  } catch (const Exception& E) {
    caught = E.Message();
  }
  EXPECT_EQ(caught, u"no");
  EXPECT_EQ(notifier.seen, u"no");
  EXPECT_EQ(notifier.calls, 2) << "once per entry; the notifier's own raise is not notified";
  // The two exceptions raised inside the notifier are not counted either, only the one from
  // ThrowFromHere.
  EXPECT_EQ(Count(), 1);
  EXPECT_TRUE(CFxExceptionProvider::RemoveNotifier(method));
  RaiseAndHandle([] { ThrowFromHere(0); });
  EXPECT_EQ(notifier.calls, 2) << "every entry of the method is removed";
  EXPECT_EQ(Count(), 1);
}

TEST_F(ExceptionHookLog_, WritesTheEntryWithTheRecordedCallStackAfterTheCode) {
  StartWith("[Log.ExceptionHook]\r\nEnabled=1\r\n");
  Install();
  // Drops whatever was written earlier, so the ring holds this raise alone.
  MonitorList()->Get()->Clear();
  RaiseAndHandle([] { ThrowFromHere(42); });
  const String written = Memory();
  // Each "| " starts one log entry. The final bracket already belongs to the first stack line and
  // shows that a stack follows.
  const String head = u"| KxError exception| -----| Message:\r\nbad| Code: 42| CallStack:\r\n[";
  ASSERT_EQ(written.substr(0, head.size()), head);
  const std::size_t end = written.rfind(u"| -----| ");
  // The closing text "| -----| " is 9 characters long, so nothing may come after it.
  ASSERT_EQ(end + 9, written.size()) << "the block ends after the call stack";
  // Starts one character early to take the bracket back in, and the length grows by one to match.
  // In the first line, index 17 is the bracket plus the sixteen characters before "]".
  const String stack = written.substr(head.size() - 1, end - head.size() + 1);
  // The first frame is the raising function, in the plain form: no module, no offset.
  EXPECT_EQ(stack.find(u"] kx::exceptionhook_test::ThrowFromHere(int)\r\n"), 17U) << StringToUtf8(stack);
  EXPECT_EQ(stack.find(u"!"), String::npos);
  EXPECT_EQ(stack.find(u"+0x"), String::npos);
  EXPECT_EQ(stack.substr(stack.size() - 2), u"\r\n");
}

TEST_F(ExceptionHookLog_, ExcludedOrInactiveOrWithoutAStackWritesAccordingly) {
  StartWith("[Log.ExceptionHook]\r\nEnabled=1\r\n");
  Install();
  MonitorList()->Get()->Clear();
  RaiseAndHandle([] { throw EAbort(u"x"); });
  EXPECT_EQ(Memory(), u"") << "an excluded class is counted only";
  EXPECT_EQ(Count(), 1);

  // Without a stack-trace text there is no call-stack event.
  try {
    ThrowFromHere(0);
  } catch (const std::exception& E) {
    // The hook has already counted and logged this raise. Unhooking takes the stack text away and
    // the clear removes the hook's entry, so the direct call writes the same exception again
    // without a call stack.
    CFxExceptionProvider::Unhook();
    MonitorList()->Get()->Clear();
    log->LogException(&E);
  }
  EXPECT_EQ(Memory(), u"| EConvertError exception| -----| Message:\r\nno| -----| ");

  log->SetEnabled(false);
  // Only the hook is started again; the log's notifier stayed registered while it was off.
  ASSERT_TRUE(CFxExceptionProvider::Hook());
  MonitorList()->Get()->Clear();
  RaiseAndHandle([] { ThrowFromHere(0); });
  EXPECT_EQ(Memory(), u"") << "an inactive log writes nothing";
  // One raise came before the unhooking and one after it. The direct LogException call does not
  // count, and a disabled log still does.
  EXPECT_EQ(Count(), 2);
}

TEST_F(ExceptionHookLog_, TheCallStackSwitchGatesTheSection) {
  StartWith("[Log.ExceptionHook]\r\nEnabled=1\r\nCallStack=0\r\n");
  EXPECT_FALSE(log->CallStack());
  Install();
  MonitorList()->Get()->Clear();
  RaiseAndHandle([] { ThrowFromHere(0); });
  EXPECT_EQ(Memory(), u"| EConvertError exception| -----| Message:\r\nno| -----| ");
}

TEST_F(ExceptionHookLog_, ReadsTheCallStackKeyFromEverySectionButLogs) {
  StartWith("");
  EXPECT_EQ(log->GetDefaultLevel(), logError);
  struct Case {
    std::string config;
    bool callStack;
  };
  // A key given without a section of its own has no effect. The last two cases hold the same
  // sections in opposite order with the same result, so the machine's own section wins by rank and
  // not by position.
  const std::vector<Case> cases = {
      {"", true},
      {"CallStack=0\r\n", true},
      {"[Log.ExceptionHook]\r\nCallStack=0\r\n", false},
      {"[" + machine + ":Logs]\r\nCallStack=0\r\n", false},
      {"[" + machine + ":ExceptionHook]\r\nCallStack=0\r\n", false},
      {"[" + machine + ":Log.ExceptionHook]\r\nCallStack=0\r\n", false},
      {"[Log.ExceptionHook]\r\nCallStack=0\r\n[" + machine + ":Log.ExceptionHook]\r\nCallStack=1\r\n", true},
      {"[" + machine + ":Log.ExceptionHook]\r\nCallStack=1\r\n[Log.ExceptionHook]\r\nCallStack=0\r\n", true},
  };
  for (const Case& c : cases) {
    Configure(c.config);
    // A new log is made after each Configure, because the one from StartWith was set up with other
    // text.
    auto fresh = TKxCustomLog::CreateLog<TKxExceptionHookLog>(SExceptionHookLogName, true);
    EXPECT_EQ(fresh->CallStack(), c.callStack) << c.config;
    EXPECT_EQ(fresh->GetLevel(), logError) << c.config;
  }
}

// Records the profiler calls it gets.
class TRecordingProfiler : public TInterfacedObject, public IKxProfiler {
  KX_IMPLEMENTS(TInterfacedObject, IKxProfiler)
 public:
  void EnterProc(const String& AClass, const String& AMethod, const Ref<IKxMethodData>& AMD) override {
    // The suffix shows whether method data came along; the expected lists contain none.
    calls.push_back(u"Enter " + AClass + u"." + AMethod + (AMD ? u" data" : u""));
  }
  // Calls by number leave a different mark, so the comparison would fail if the hook used them in
  // place of names.
  void EnterProc(const String&, std::int32_t, const Ref<IKxMethodData>&) override { calls.push_back(u"Enter #"); }
  void ExitProc(const String& AClass, const String& AMethod, const Ref<IKxMethodData>& AMD) override {
    calls.push_back(u"Exit " + AClass + u"." + AMethod + (AMD ? u" data" : u""));
  }
  void ExitProc(const String&, std::int32_t, const Ref<IKxMethodData>&) override { calls.push_back(u"Exit #"); }
  bool GetEnabled() override { return true; }
  String GetArea() override { return u"E"; }
  Ref<IKxMethodData> NewMethodData(const std::vector<String>&, const std::vector<TVarRec>&) override { return nullptr; }
  Ref<IKxProfilerOwner> GetOwner() override { return nullptr; }

  std::vector<String> calls;
};

TEST_F(ExceptionHookLog_, TheNotifierIsMeasuredWhenTheProfilerIsPublished) {
  StartWith("[Log.ExceptionHook]\r\nEnabled=1\r\n");
  Install();
  // This reference keeps the profiler alive after it is withdrawn, so its list can still be read.
  auto profiler = MakeRef<TRecordingProfiler>();
  SetGlobalProfiler(Ref<IKxProfiler>(profiler.get()));
  RaiseAndHandle([] { ThrowFromHere(0); });
  SetGlobalProfiler(nullptr);
  // Raised with no profiler published, so it must add nothing to the four recorded calls.
  RaiseAndHandle([] { ThrowFromHere(0); });
  // The hook's whole work under "Exception", the log's notice under the exception's class.
  EXPECT_EQ(profiler->calls, (std::vector<String>{u"Enter Exception.HookedRaiseException",
                                                  u"Enter EConvertError.ExceptNotifyProc",
                                                  u"Exit EConvertError.ExceptNotifyProc",
                                                  u"Exit Exception.HookedRaiseException"}));
  // What is no framework exception is measured under the root class.
  profiler->calls.clear();
  SetGlobalProfiler(Ref<IKxProfiler>(profiler.get()));
  RaiseAndHandle([] { throw std::runtime_error("not a framework exception"); });
  SetGlobalProfiler(nullptr);
  EXPECT_EQ(profiler->calls, (std::vector<String>{u"Enter Exception.HookedRaiseException",
                                                  u"Enter Exception.ExceptNotifyProc",
                                                  u"Exit Exception.ExceptNotifyProc",
                                                  u"Exit Exception.HookedRaiseException"}));
}

TEST_F(ExceptionHookLog_, TheNotifierRunsOnTheRaisingThreadWithThatThreadsStack) {
  StartWith("[Log.ExceptionHook]\r\nEnabled=1\r\n");
  Install();
  String written;
  std::thread([&] {
    RaiseAndHandle([] { ThrowFromHere(42); });
    // Read inside the thread, because the memory ring belongs to the thread that wrote it.
    written = Memory();
    // Frees the thread's own records before it ends.
    CallFinalizeProcs();
  }).join();
  EXPECT_NE(written.find(u"| Code: 42| CallStack:\r\n["), String::npos) << StringToUtf8(written);
  EXPECT_NE(written.find(u"ThrowFromHere"), String::npos);
  EXPECT_EQ(GetLastExceptionStackText(nullptr), u"") << "this thread raised nothing";
}

TEST_F(ExceptionHookLog_, ThePerThreadFinalizerClearsOnlyTheEndingThreadsRecord) {
  StartWith("");
  Install();
  RaiseAndHandle([] { ThrowFromHere(0); });
  // Kept for comparison, to show that the other thread's raise and cleanup leave this thread's
  // record alone.
  const String mine = GetLastExceptionStackText(nullptr);
  EXPECT_NE(mine.find(u"ThrowFromHere"), String::npos);
  String before, after;
  std::thread([&] {
    RaiseAndHandle([] { ThrowFromHere(1); });
    before = GetLastExceptionStackText(nullptr);
    CallFinalizeProcs();
    after = GetLastExceptionStackText(nullptr);
  }).join();
  EXPECT_NE(before, u"");
  EXPECT_EQ(after, u"");
  EXPECT_EQ(GetLastExceptionStackText(nullptr), mine);
  // The record goes once the finalizers run on the thread that owns it.
  CallFinalizeProcs();
  EXPECT_EQ(GetLastExceptionStackText(nullptr), u"");
}

TEST_F(ExceptionHookLog_, AnExceptionObjectHasAStackTextOnlyWhileHooked) {
  StartWith("");
  // This object is never thrown. The text it gets later comes from the thread's last recorded
  // raise, not from the object itself.
  const EConvertError error(u"x");
  Install();
  RaiseAndHandle([] { ThrowFromHere(0); });
  EXPECT_NE(ExceptionStackTrace(error), u"");
  CFxExceptionProvider::Unhook();
  EXPECT_EQ(ExceptionStackTrace(error), u"");
}

TEST_F(ExceptionHookLog_, AFreedLogIsNoLongerNotified) {
  StartWith("[Log.ExceptionHook]\r\nEnabled=1\r\n");
  Install();
  // The log is freed here, so the pointer in the fixture must not be used until it is fetched
  // again below. The raise in between would reach a dead object if the notifier were still
  // registered.
  FinalizeExceptionHookLog();
  RaiseAndHandle([] { ThrowFromHere(0); });
  InitializeExceptionHookLog();
  // TearDown uses this pointer as well, so it has to refer to the new log.
  log = ExceptionHookLog();
  EXPECT_EQ(Count(), 0);
}

}  // namespace
}  // namespace kx
