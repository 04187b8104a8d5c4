/*
 * Tests how completed calls become statistics, how these are sorted, filtered by thread and
 * regrouped, and how they are saved to and loaded from a file. Most tests feed an output directly
 * through Replay with chosen counters and threads; Record goes through the service and its store
 * instead, for the file tests. A file holds three outputs in a fixed order, by class and method,
 * by method and by area, framed by a header and a trailer. The frequency is 1000 unless a test
 * changes it, so one tick reads as 0.001 seconds. Statistics made with CreateStatistics belong to
 * the caller, who must dispose them.
 */
#include "profiler/uProfilerOutputStatistics.h"

#include <gtest/gtest.h>

#include <functional>

#include "ProfilerTestStore.h"
#include "core/iFormatSettings.h"
#include "fakes/TempFolder.h"
#include "profiler/uProfilerACe.h"

namespace kx {
namespace {

using test::TMemoryDataStore;

std::string Text(const String& AText) { return StringToUtf8(AText); }

// The texts of the framework's settings: "0" + decimal separator + digits.
String Seconds(const char16_t* AWhole, const char16_t* AFraction) {
  return String(AWhole) + KRLFormatSettings::New().DecimalSeparator + AFraction;
}

Ref<IKxProfilerMathodCallData> CallData(const char16_t* AArea, const char16_t* AClass, const char16_t* AMethod,
                                        std::uint32_t AThread = 1) {
  return MakeRef<TKxProfilerMathodCallData>(AArea, AClass, AMethod, AThread);
}

// An area helper with its own captions, or one whose captions fail.
class TCaptionArea : public TKxProfilerArea {
 public:
  TCaptionArea(const String& AArea, const String& AFullName, bool AFails)
      : TKxProfilerArea(AArea, AFullName), fFails(AFails) {}

 protected:
  String DoGetClassCaption(const Ref<IKxProfilerMathodCallData>& ACallData) override {
    // Lets a test see what the display text becomes when a helper raises while making a caption.
    if (fFails) throw Exception(u"caption failed");
    return u"<" + ACallData->GetClass() + u">";
  }
  String DoGetMethodCaption(const Ref<IKxProfilerMathodCallData>& ACallData) override {
    if (fFails) throw Exception(u"caption failed");
    return u"[" + ACallData->GetMethod() + u"]";
  }

 private:
  bool fFails;
};

// One step of a scripted run. The counter is in ticks, and the thread is honoured by Replay only,
// since Record reports from the thread the test runs on.
struct TCallStep {
  char kind;  // 'E' enter, 'X' exit
  const char16_t* cls;
  const char16_t* method;
  std::int64_t counter;
  std::uint32_t thread = 1;
};

class ProfilerStatistics : public TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    context = MakeRef<TKxApplicationContext>(nullptr);
    As<IKxApplicationContextInternals>(context)->Register(
        IKxProfilerACe::IID, Ref<IInterface>(static_cast<IKxProfilerACe*>(MakeRef<TKxProfilerACe>().get())));
    controller = As<IKxProfilerACeController>(As<IKxProfilerACe>(context));
    handler = As<IKxProfilingHandler>(controller);
    Ref<TKxProfilerDataStore> store = MakeRef<TMemoryDataStore>();
    store->Initialize();
    controller->SetDataStore(store);
    // Has to precede the making of outputs, which take their frequency from the service when they
    // are prepared.
    controller->SetFrequency(1000);
  }
  void TearDown() override {
    // Outputs are disposed explicitly, while the service that prepared them still exists; only
    // then are the interfaces and the context released.
    for (Ref<IKxProfilerOutput>& output : made) ::kx::Dispose<IKxProfilerOutput>::Now(output);
    controller = nullptr;
    handler = nullptr;
    As<IKxDisposable>(context)->Dispose();
    context = nullptr;
    TempFolder::TearDown();
  }

  // A prepared output, disposed at the end of the test.
  Ref<IKxProfilerOutput> NewOutput() {
    // Every output is remembered in made, so a test that stops at a failed ASSERT still has its
    // outputs disposed.
    made.push_back(CFxProfilerOutputStatistic::New(handler));
    return made.back();
  }
  // Drives the output the way an export does, without service or store: steps in order, then
  // Finish. Steps of one thread must nest properly, because the caller of a call is taken from
  // what is open on that thread.
  Ref<IKxProfilerOutput> Replay(const std::vector<TCallStep>& ASteps) {
    Ref<IKxProfilerOutput> output = NewOutput();
    const Ref<IKxProfilerOutputExport> replay = As<IKxProfilerOutputExport>(output);
    for (const TCallStep& step : ASteps) {
      const Ref<IKxProfilerMathodCallData> data = CallData(u"BO", step.cls, step.method, step.thread);
      if (step.kind == 'E')
        replay->EnterProc(data, step.counter, nullptr);
      else
        replay->ExitProc(data, step.counter, nullptr, 0);
    }
    replay->Finish();
    return output;
  }
  // Goes through the service, so the calls land in the data store and wait for an export. The
  // thread of a step is ignored here.
  void Record(const std::vector<TCallStep>& ASteps) {
    handler->StartProfiling();
    for (const TCallStep& step : ASteps) {
      if (step.kind == 'E')
        controller->EnterProc(u"BO", step.cls, step.method, nullptr, step.counter);
      else
        controller->ExitProc(u"BO", step.cls, step.method, nullptr, step.counter);
    }
    handler->StopProfiling();
  }
  // The hash depends on the grouping, so AGroupBy must be the one the output was filled with. A
  // grouping without the class lets the caller leave the class empty. The result is null when
  // nothing matches, which the callers check first.
  static Ref<IKxMethodStatistics> Find(const Ref<IKxProfilerOutput>& AOutput, const Ref<IKxProfilerMathodCallData>& AData,
                                       TKxOutputGroupBy AGroupBy = ogbAreaClassMethod) {
    return As<IKxMethodsListInternals>(AOutput)->FindByHash(AData->GetHash(AGroupBy));
  }
  // Reads the list through its current view, so the result reflects the selected thread and the
  // sort order.
  static std::vector<std::string> Methods(const Ref<IKxMethodsList>& AList) {
    std::vector<std::string> methods;
    for (std::int32_t i = 0; i < AList->GetCount(); ++i)
      methods.push_back(Text(AList->GetItem(i)->GetMethodCallData()->GetMethod()));
    return methods;
  }

  Ref<IKxApplicationContext> context;
  Ref<IKxProfilerACeController> controller;
  Ref<IKxProfilingHandler> handler;
  std::vector<Ref<IKxProfilerOutput>> made;
};

TEST_F(ProfilerStatistics, FiguresAndTheirTexts) {
  // Three calls of 5, 2 and 9 ticks: the sum is 16, the minimum 2 and the maximum 9. The average
  // 16 / 3 = 5.333 ticks becomes 0.005333 seconds, which shows that it is not rounded to whole
  // ticks first.
  const Ref<IKxProfilerOutput> output = Replay({{'E', u"TFoo", u"Load", 10}, {'X', u"TFoo", u"Load", 15},
                                                {'E', u"TFoo", u"Load", 20}, {'X', u"TFoo", u"Load", 22},
                                                {'E', u"TFoo", u"Load", 30}, {'X', u"TFoo", u"Load", 39}});
  const Ref<IKxMethodStatistics> s = Find(output, CallData(u"BO", u"TFoo", u"Load"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetNumberOfCalls(), 3);
  EXPECT_EQ(s->GetSpendTime(), 16);
  EXPECT_EQ(s->GetSpendTimeWithoutChildren(), 16);
  EXPECT_EQ(s->GetMinCall(), 2);
  EXPECT_EQ(s->GetMaxCall(), 9);
  EXPECT_EQ(s->GetNumberOfCallsText(), u"3");
  EXPECT_EQ(s->GetSpendTimeText(), Seconds(u"0", u"016000"));
  EXPECT_EQ(s->GetSpendTimeWithoutChildrenText(), Seconds(u"0", u"016000"));
  EXPECT_EQ(s->GetMinCallText(), Seconds(u"0", u"002000"));
  EXPECT_EQ(s->GetMaxCallText(), Seconds(u"0", u"009000"));
  EXPECT_EQ(s->GetAvgCallText(), Seconds(u"0", u"005333"));
  EXPECT_EQ(s->GetGroupBy(), ogbAreaClassMethod);
  EXPECT_EQ(s->GetHash(), s->GetMethodCallData()->GetHash(ogbAreaClassMethod));

  // Thousands are grouped with the framework's separator.
  const Ref<IKxMethodStatistics> many = As<IKxProfilerOutputExportStatistics>(output)->CreateStatistics(
      CallData(u"BO", u"TFoo", u"Many"), ogbAreaClassMethod);
  // 1234 calls of 1000 ticks are 1234 seconds, so both the count and the time pass the thousands
  // mark.
  for (int i = 0; i < 1234; ++i) As<IKxMethodStatisticsInternals>(many)->AddCall(1000, nullptr, nullptr);
  EXPECT_EQ(many->GetNumberOfCallsText(), String(u"1") + KRLFormatSettings::New().ThousandSeparator + u"234");
  EXPECT_EQ(many->GetSpendTimeText(), String(u"1") + KRLFormatSettings::New().ThousandSeparator + Seconds(u"234", u"000000"));
  // This statistics was created but never added to the output, so the output will not dispose it.
  As<IKxDisposable>(many)->Dispose();
}

TEST_F(ProfilerStatistics, MinimumStartsAtMinusOneAndAZeroCallSetsIt) {
  const Ref<IKxMethodStatistics> s = As<IKxProfilerOutputExportStatistics>(NewOutput())->CreateStatistics(
      CallData(u"BO", u"TFoo", u"Load"), ogbAreaClassMethod);
  // -1 stands for "no call yet". With 0 as the start value, a real call of 0 ticks could not be
  // told from none.
  EXPECT_EQ(s->GetMinCall(), -1);
  EXPECT_EQ(s->GetMaxCall(), 0);
  EXPECT_EQ(s->GetAvgCallText(), Seconds(u"0", u"000000"));  // no calls: no division by zero
  const Ref<IKxMethodData> md = MakeRef<TKxMethodData>();
  // The minimum moves from -1 to 0 and keeps the call's method data. The maximum is already 0 and
  // is not exceeded, so it stores no data, as the checks below confirm.
  As<IKxMethodStatisticsInternals>(s)->AddCall(0, md, md);
  auto* statistics = dynamic_cast<TKxMethodStatistics*>(s.get());
  EXPECT_EQ(s->GetMinCall(), 0);
  EXPECT_EQ(statistics->MinCallEnterMD().get(), md.get());
  EXPECT_EQ(s->GetMaxCall(), 0);
  EXPECT_EQ(statistics->MaxCallEnterMD(), nullptr);
  As<IKxDisposable>(s)->Dispose();
}

TEST_F(ProfilerStatistics, ChildrenAndCallers) {
  // C is called from A for 2 ticks and from B for 4. Each caller keeps its own child entry with
  // just its share, while the entry for C itself sums up to 2 calls and 6 ticks. A lasts 10, so 8
  // remain without children. D calls nothing and must not turn up among C's callers.
  const Ref<IKxProfilerOutput> output = Replay({{'E', u"T", u"A", 0},
                                                {'E', u"T", u"C", 1},
                                                {'X', u"T", u"C", 3},
                                                {'X', u"T", u"A", 10},
                                                {'E', u"T", u"B", 20},
                                                {'E', u"T", u"C", 21},
                                                {'X', u"T", u"C", 25},
                                                {'X', u"T", u"B", 30},
                                                {'E', u"T", u"D", 40},
                                                {'X', u"T", u"D", 41}});
  const Ref<IKxMethodStatistics> a = Find(output, CallData(u"BO", u"T", u"A"));
  const Ref<IKxMethodStatistics> b = Find(output, CallData(u"BO", u"T", u"B"));
  const Ref<IKxMethodStatistics> c = Find(output, CallData(u"BO", u"T", u"C"));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(Methods(a->GetChildrenCalls()), std::vector<std::string>{"C"});
  EXPECT_EQ(Methods(b->GetChildrenCalls()), std::vector<std::string>{"C"});
  EXPECT_EQ(a->GetChildrenCalls()->GetItem(0)->GetSpendTime(), 2);
  EXPECT_EQ(b->GetChildrenCalls()->GetItem(0)->GetSpendTime(), 4);
  EXPECT_EQ(a->GetSpendTimeWithoutChildren(), 8);
  EXPECT_EQ(c->GetNumberOfCalls(), 2);
  EXPECT_EQ(c->GetSpendTime(), 6);

  // The list of callers is built for the asker, who disposes it; its items still belong to the
  // output.
  Ref<IKxMethodsList> callers = c->GetCallers();
  EXPECT_EQ(Methods(callers), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(Methods(a->GetCallers()).empty());
  // The callers list owns nothing: disposing it leaves the statistics whole.
  ::kx::Dispose<IKxMethodsList>::Now(callers);
  EXPECT_EQ(a->GetChildrenCalls()->GetCount(), 1);
  EXPECT_EQ(a->GetMinCall(), 10);
}

TEST_F(ProfilerStatistics, ViewsByThread) {
  // M runs on two threads and makes two entries, because the thread is part of a statistics'
  // identity. The highest thread id checks the labels, which print it as the signed value -1.
  const Ref<IKxProfilerOutput> output = Replay({{'E', u"T", u"M", 0, 2},
                                                {'X', u"T", u"M", 1, 2},
                                                {'E', u"T", u"M", 2, 1},
                                                {'X', u"T", u"M", 3, 1},
                                                {'E', u"T", u"N", 4, 0xFFFFFFFFu},
                                                {'X', u"T", u"N", 5, 0xFFFFFFFFu}});
  const Ref<IKxMethodsList> list = As<IKxMethodsList>(output);
  const Ref<IKxStrings<std::int32_t>> keys = list->GetKeys();
  ASSERT_EQ(keys->GetCount(), 4);
  std::vector<std::string> texts;
  for (std::int32_t i = 0; i < keys->GetCount(); ++i) {
    texts.push_back(Text(keys->GetString(i)));
    // The data value of each key equals its position, and this is the number SetSelectedKey
    // expects. Position 0 shows all threads together.
    EXPECT_EQ(keys->GetDataValue(i), i);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"All thread", "Thread_-1", "Thread_1", "Thread_2"}));
  EXPECT_EQ(list->GetSelectedKey(), 0);
  EXPECT_EQ(list->GetCount(), 3);
  // The last step returns to key 0, to show that a filtered view loses nothing.
  const std::vector<std::pair<std::int32_t, std::vector<std::string>>> views = {
      {1, {"N"}}, {2, {"M"}}, {3, {"M"}}, {0, {"M", "M", "N"}}};
  for (const auto& [key, methods] : views) {
    list->SetSelectedKey(key);
    EXPECT_EQ(list->GetSelectedKey(), key);
    EXPECT_EQ(Methods(list), methods) << key;
  }
  list->SetSelectedKey(2);
  // Views 2 and 3 both contain just an M, so the thread id is needed to prove that the right one
  // is shown.
  EXPECT_EQ(list->GetItem(0)->GetMethodCallData()->GetThreadID(), 1u);
}

TEST_F(ProfilerStatistics, SortingByEachField) {
  // calls, spend with children, child spend, thread
  const Ref<IKxProfilerOutput> output = Replay({
      // b: 1 call of 10000 (10 s average), thread 1
      {'E', u"T", u"b", 0}, {'X', u"T", u"b", 10000},
      // A: 3 calls of 3000 (9 s spend, 3 s average), calls a child of 2500 once, thread 5
      {'E', u"T", u"A", 20000, 5}, {'E', u"T", u"c", 20100, 5}, {'X', u"T", u"c", 22600, 5},
      {'X', u"T", u"A", 23000, 5}, {'E', u"T", u"A", 30000, 5}, {'X', u"T", u"A", 33000, 5},
      {'E', u"T", u"A", 40000, 5}, {'X', u"T", u"A", 43000, 5},
      // c also called alone: 2 calls, 2500 and 9000 (5.75 s average), thread 5
      {'E', u"T", u"c", 50000, 5}, {'X', u"T", u"c", 59000, 5}});
  const Ref<IKxMethodsList> list = As<IKxMethodsList>(output);
  // A comes before c although c's first call ends earlier, at 22600 against 23000: a method takes
  // its place when it is first entered.
  EXPECT_EQ(Methods(list), (std::vector<std::string>{"b", "A", "c"}));  // the order added
  struct TStatCase {
    TKxSortField field;
    std::vector<std::string> ascending;
  };
  // For figures, ascending means the largest first, while texts run from A to Z. The spend of c is
  // 2500 + 9000 = 11500, and A has 9000 with its child and 6500 without.
  const std::vector<TStatCase> cases = {
      {sfMethod, {"A", "b", "c"}},           // texts without regard to case
      {sfWithChildren, {"c", "b", "A"}},     // 11500, 10000, 9000
      {sfWithoutChildren, {"c", "b", "A"}},  // 11500, 10000, 6500
      {sfNumberOfCalls, {"A", "c", "b"}},    // 3, 2, 1
      {sfMinCall, {"b", "A", "c"}},          // 10000, 3000, 2500
      {sfMaxCall, {"b", "c", "A"}},          // 10000, 9000, 3000
      {sfAvgCall, {"b", "c", "A"}},          // 10 s before 9-something, as numbers
  };
  for (const TStatCase& c : cases) {
    list->SetSortSettings({c.field, soAscending});
    EXPECT_EQ(Methods(list), c.ascending) << c.field;
    list->SetSortSettings({c.field, soDescending});
    // The three methods differ in each of these fields, so descending has to be the exact mirror
    // image.
    EXPECT_EQ(Methods(list), std::vector<std::string>(c.ascending.rbegin(), c.ascending.rend())) << c.field;
  }
  list->SetSortSettings({sfThread, soAscending});
  // A and c share thread 5, so their mutual order is left unchecked. Thread 1 comes last because
  // the larger number goes first, as with the figures.
  EXPECT_EQ(Methods(list).back(), "b");

  // ToggleSort flips on the same field and starts ascending on a new one.
  list->ToggleSort(sfNumberOfCalls);
  EXPECT_EQ(Methods(list), (std::vector<std::string>{"A", "c", "b"}));
  EXPECT_EQ(list->GetSortSettings().SortOrder, soAscending);
  list->ToggleSort(sfNumberOfCalls);
  EXPECT_EQ(Methods(list), (std::vector<std::string>{"b", "c", "A"}));
  EXPECT_EQ(list->GetSortSettings().SortOrder, soDescending);
  // The order was descending just before; changing the field must reset it to ascending instead of
  // flipping or keeping it.
  list->ToggleSort(sfMaxCall);
  EXPECT_EQ(list->GetSortSettings().SortField, sfMaxCall);
  EXPECT_EQ(list->GetSortSettings().SortOrder, soAscending);
  EXPECT_EQ(Methods(list), (std::vector<std::string>{"b", "c", "A"}));
  // A view selected later is sorted as well.
  list->SetSelectedKey(list->GetKeys()->IndexOf(u"Thread_5"));
  EXPECT_EQ(Methods(list), (std::vector<std::string>{"c", "A"}));
}

TEST_F(ProfilerStatistics, RegroupingSumsCallsAndSpendAndTakesMinAndMax) {
  // Load is called inside Save and also alone, in two classes. Grouped by method, the four Loads
  // of 5, 3, 1 and 7 ticks give a sum of 16, a minimum of 1 and a maximum of 7.
  const Ref<IKxProfilerOutput> source = Replay({{'E', u"X", u"Save", 0},
                                                {'E', u"X", u"Load", 1},
                                                {'X', u"X", u"Load", 6},  // X.Load 5
                                                {'X', u"X", u"Save", 10},
                                                {'E', u"X", u"Load", 20},
                                                {'X', u"X", u"Load", 23},  // X.Load 3
                                                {'E', u"Y", u"Save", 30},
                                                {'E', u"Y", u"Load", 31},
                                                {'X', u"Y", u"Load", 32},  // Y.Load 1
                                                {'X', u"Y", u"Save", 40},
                                                {'E', u"Y", u"Load", 50},
                                                {'X', u"Y", u"Load", 57}});  // Y.Load 7
  const Ref<IKxProfilerOutput> byMethod = NewOutput();
  As<IKxExportStatistics>(source)->ExportStatistics(byMethod, ogbAreaMethod);
  ASSERT_EQ(As<IKxMethodsList>(byMethod)->GetCount(), 2);
  // The empty class does no harm, since the hash for this grouping leaves the class out.
  const Ref<IKxMethodStatistics> load = Find(byMethod, CallData(u"BO", u"", u"Load"), ogbAreaMethod);
  ASSERT_TRUE(load);
  EXPECT_EQ(load->GetGroupBy(), ogbAreaMethod);
  EXPECT_EQ(load->GetNumberOfCalls(), 4);
  EXPECT_EQ(load->GetSpendTime(), 16);
  EXPECT_EQ(load->GetMinCall(), 1);
  EXPECT_EQ(load->GetMaxCall(), 7);
  EXPECT_EQ(load->GetMethodCallData()->GetClass(), u"X");  // the first source's call data
  const Ref<IKxMethodStatistics> save = Find(byMethod, CallData(u"BO", u"", u"Save"), ogbAreaMethod);
  ASSERT_TRUE(save);
  EXPECT_EQ(save->GetSpendTime(), 20);
  // The two Saves take 10 each and contain Loads of 5 and 1, so 20 - 6 = 14 remains. The merged
  // child entry covers just these nested Loads, not the ones made alone.
  EXPECT_EQ(save->GetSpendTimeWithoutChildren(), 14);
  ASSERT_EQ(save->GetChildrenCalls()->GetCount(), 1);
  const Ref<IKxMethodStatistics> child = save->GetChildrenCalls()->GetItem(0);
  EXPECT_EQ(child->GetNumberOfCalls(), 2);
  EXPECT_EQ(child->GetSpendTime(), 6);
  EXPECT_EQ(child->GetMinCall(), 1);
  EXPECT_EQ(child->GetMaxCall(), 5);

  const Ref<IKxProfilerOutput> byArea = NewOutput();
  // Regrouping an output that is itself regrouped must work too. The 4 Loads and 2 Saves give 6
  // calls and 16 + 20 = 36 ticks, in which nested time is counted in both the caller and the
  // child.
  As<IKxExportStatistics>(byMethod)->ExportStatistics(byArea, ogbArea);
  ASSERT_EQ(As<IKxMethodsList>(byArea)->GetCount(), 1);
  const Ref<IKxMethodStatistics> area = As<IKxMethodsList>(byArea)->GetItem(0);
  EXPECT_EQ(area->GetNumberOfCalls(), 6);
  EXPECT_EQ(area->GetSpendTime(), 36);
  EXPECT_EQ(area->GetMinCall(), 1);
  EXPECT_EQ(area->GetMaxCall(), 10);

  // A merged statistics without calls has no minimum to offer.
  const Ref<IKxProfilerOutputExportStatistics> owner = As<IKxProfilerOutputExportStatistics>(byArea);
  const Ref<IKxMethodStatistics> empty = owner->CreateStatistics(CallData(u"BO", u"", u"E"), ogbArea);
  // The empty statistics still holds -1 as its minimum. Taken as a number it would win over 1, so
  // a merge has to skip it.
  As<IKxMethodStatisticsInternals>(area)->Merge(empty);
  EXPECT_EQ(area->GetMinCall(), 1);
  As<IKxDisposable>(empty)->Dispose();
}

TEST_F(ProfilerStatistics, Failures) {
  const Ref<IKxProfilerOutput> output = NewOutput();
  const Ref<IKxProfilerOutputExportStatistics> stats = As<IKxProfilerOutputExportStatistics>(output);
  const std::vector<std::pair<const char*, std::function<void()>>> inconsistent = {
      {"completed call without statistics",
       [&] { stats->AddCompletedCall(CallData(u"BO", u"T", u"M"), ogbAreaClassMethod, nullptr, 1, nullptr, nullptr); }},
      {"merge without a target", [&] {
         // The output contains nothing grouped by method, so the merge finds no target. The source
         // was never handed over and must be disposed here before the error travels on.
         const Ref<IKxMethodStatistics> s = stats->CreateStatistics(CallData(u"BO", u"T", u"M"), ogbAreaClassMethod);
         try {
           stats->MergeStatistics(s, ogbAreaMethod);
         } catch (...) {
           As<IKxDisposable>(s)->Dispose();
           throw;
         }
       }}};
  for (const auto& [name, call] : inconsistent) {
    try {
      call();
      ADD_FAILURE() << name;
    } catch (const EProfiler& e) {
      EXPECT_EQ(e.Message(), u"Profiling data consistency error.") << name;
    }
  }

  // An output never given a frequency.
  Ref<TKxProfilerOutputStatistics> bare = MakeRef<TKxProfilerOutputStatistics>();
  // The object is made without the factory and so never prepared. A second reference is taken
  // before the first is dropped, which keeps the object alive for the check.
  Ref<IKxProfilerOutputExport> bareExport(static_cast<IKxProfilerOutputExportStatistics*>(bare.get()));
  bare = nullptr;
  try {
    bareExport->EnterProc(CallData(u"BO", u"T", u"M"), 1, nullptr);
    ADD_FAILURE() << "no assertion";
  } catch (const EAssertionFailed& e) {
    // Only the beginning is compared, because the place of the assertion follows in the
    // parenthesis.
    EXPECT_EQ(e.Message().rfind(u"ProfilerOutput not initialized (", 0), 0u) << Text(e.Message());
  }
  ::kx::Dispose<IKxProfilerOutputExport>::Now(bareExport);

  // A second statistics with the same hash is refused.
  stats->EnsureStatistics(CallData(u"BO", u"T", u"M"), ogbAreaClassMethod);
  const Ref<IKxMethodStatistics> twin = stats->CreateStatistics(CallData(u"BO", u"T", u"M"), ogbAreaClassMethod);
  EXPECT_THROW(As<IKxMethodsListInternals>(output)->Add(twin), Exception);
  // The refused twin did not change owner, so the test disposes it, and the list still counts one.
  As<IKxDisposable>(twin)->Dispose();
  EXPECT_EQ(As<IKxMethodsList>(output)->GetCount(), 1);
}

TEST_F(ProfilerStatistics, DisplayTextsPerGroupingFromTheAreaHelper) {
  controller->RegisterArea(MakeRef<TCaptionArea>(u"QQ", u"Quux", false));
  controller->RegisterArea(MakeRef<TCaptionArea>(u"FF", u"Failing", true));
  const Ref<IKxProfilerOutputExportStatistics> owner = As<IKxProfilerOutputExportStatistics>(NewOutput());
  struct TStatCase {
    const char16_t* area;
    TKxOutputGroupBy groupBy;
    const char16_t* text;
  };
  // Class and method grouping joins the area code with both captions; without the class, the
  // area's full name takes its place. A caption that raises replaces the whole text with the error
  // message. Grouping by area asks for no caption, so the failing helper does no damage there.
  const std::vector<TStatCase> cases = {
      {u"QQ", ogbAreaClassMethod, u"QQ.<TFoo>.[Load]"},
      {u"QQ", ogbAreaMethod, u"QQ.Quux.[Load]"},
      {u"QQ", ogbArea, u"QQ.Quux"},
      {u"ZZ", ogbAreaClassMethod, u"ZZ.TFoo.Load"},  // no helper registered: the raw texts
      {u"ZZ", ogbArea, u"ZZ.ZZ"},
      {u"FF", ogbAreaClassMethod, u"caption failed"},
      {u"FF", ogbArea, u"FF.Failing"},
  };
  for (const TStatCase& c : cases) {
    const Ref<IKxMethodStatistics> s = owner->CreateStatistics(CallData(c.area, u"TFoo", u"Load"), c.groupBy);
    EXPECT_EQ(s->GetMethodText(), c.text) << Text(c.text);
    // Holds for ZZ as well, because the service makes a plain helper for a code it does not know.
    EXPECT_EQ(s->GetProfilerArea()->GetArea(), c.area);
    As<IKxDisposable>(s)->Dispose();
  }
}

// ---------------------------------------------------------------------------------------------
// The profiler file

struct TBytesBuilder {
  TBytes bytes;
  TBytesBuilder& Byte(std::uint8_t AValue) {
    bytes.push_back(AValue);
    return *this;
  }
  // Writes the low byte first, so Int(1000, 8) gives E8 03 and six zeros. Negative numbers are
  // passed converted to unsigned and keep their bit pattern.
  TBytesBuilder& Int(std::uint64_t AValue, int AWidth) {
    for (int i = 0; i < AWidth; ++i) bytes.push_back(static_cast<std::uint8_t>(AValue >> (8 * i)));
    return *this;
  }
  // The length is the number of UTF-8 bytes, not of characters, and no terminator follows.
  TBytesBuilder& Str(const std::string& AText) {
    Int(AText.size(), 4);
    bytes.insert(bytes.end(), AText.begin(), AText.end());
    return *this;
  }
};

// Declared ahead because lists and statistics compare each other recursively: a list compares its
// items, and each item compares its list of children.
void ExpectEqualStatistics(const Ref<IKxMethodStatistics>& AExpected, const Ref<IKxMethodStatistics>& AActual,
                           const std::string& APath);

void ExpectEqualLists(const Ref<IKxMethodsList>& AExpected, const Ref<IKxMethodsList>& AActual,
                      const std::string& APath) {
  // An unequal count has to leave the function, otherwise the loop could ask the shorter list for
  // an item it does not have.
  ASSERT_EQ(AExpected->GetCount(), AActual->GetCount()) << APath;
  // Items are paired by position, so a difference in order is reported as a difference in content.
  // The path grows with each level and tells where in the tree it lies.
  for (std::int32_t i = 0; i < AExpected->GetCount(); ++i)
    ExpectEqualStatistics(AExpected->GetItem(i), AActual->GetItem(i), APath + "/" + std::to_string(i));
}

void ExpectEqualStatistics(const Ref<IKxMethodStatistics>& AExpected, const Ref<IKxMethodStatistics>& AActual,
                           const std::string& APath) {
  const Ref<IKxProfilerMathodCallData> e = AExpected->GetMethodCallData();
  const Ref<IKxProfilerMathodCallData> a = AActual->GetMethodCallData();
  EXPECT_EQ(e->GetArea(), a->GetArea()) << APath;
  EXPECT_EQ(e->GetClass(), a->GetClass()) << APath;
  EXPECT_EQ(e->GetMethod(), a->GetMethod()) << APath;
  EXPECT_EQ(e->GetThreadID(), a->GetThreadID()) << APath;
  EXPECT_EQ(AExpected->GetHash(), AActual->GetHash()) << APath;
  EXPECT_EQ(AExpected->GetGroupBy(), AActual->GetGroupBy()) << APath;
  EXPECT_EQ(AExpected->GetNumberOfCalls(), AActual->GetNumberOfCalls()) << APath;
  EXPECT_EQ(AExpected->GetSpendTime(), AActual->GetSpendTime()) << APath;
  EXPECT_EQ(AExpected->GetSpendTimeWithoutChildren(), AActual->GetSpendTimeWithoutChildren()) << APath;
  EXPECT_EQ(AExpected->GetMinCall(), AActual->GetMinCall()) << APath;
  EXPECT_EQ(AExpected->GetMaxCall(), AActual->GetMaxCall()) << APath;
  // The recursion ends at a statistics whose list of children is empty.
  ExpectEqualLists(AExpected->GetChildrenCalls(), AActual->GetChildrenCalls(), APath + " children");
}

void ExpectEqualOutputs(const TKxProfilerFileOutputs& AExpected, const TKxProfilerFileOutputs& AActual) {
  for (std::size_t i = 0; i < AExpected.size(); ++i) {
    EXPECT_EQ(AExpected[i]->GetPerformanceFrequency(), AActual[i]->GetPerformanceFrequency()) << i;
    // Compares the lists in their current view and order, so both sides should be in the same
    // state, as freshly filled or loaded outputs are.
    ExpectEqualLists(As<IKxMethodsList>(AExpected[i]), As<IKxMethodsList>(AActual[i]), "output " + std::to_string(i));
  }
}

// Save lasts 200 and contains TFoo.Load with 40 and TBar.Load with 15; Post lasts 1000 and stands
// alone. That makes four methods with three different names in one area.
const std::vector<TCallStep> kRecording = {{'E', u"TFoo", u"Save", 100},  {'E', u"TFoo", u"Load", 110},
                                       {'X', u"TFoo", u"Load", 150},  {'E', u"TBar", u"Load", 160},
                                       {'X', u"TBar", u"Load", 175},  {'X', u"TFoo", u"Save", 300},
                                       {'E', u"TBar", u"Post", 400},  {'X', u"TBar", u"Post", 1400}};

TEST_F(ProfilerStatistics, EmptyRecordingGivesTheSmallestFile) {
  CFxProfilerOutputStatistic::SaveToFile(handler, PathOf("empty.ap"));
  TBytesBuilder expected;
  expected.Str("TOLLAN profiler");
  // Each empty output takes 1 + 8 + 1 + 4 = 14 bytes. With the header of 4 + 15 and the trailer of
  // 4 + 3 the file comes to 19 + 42 + 7 = 68.
  for (int i = 0; i < 3; ++i) expected.Byte(2).Int(1000, 8).Byte(1).Int(0, 4);
  expected.Str("EOF");
  EXPECT_EQ(expected.bytes.size(), 68u);
  EXPECT_EQ(ReadFile("empty.ap"), expected.bytes);
}

TEST_F(ProfilerStatistics, SaveToFileThenLoadGivesTheSameStatisticsAndEmptiesTheRecording) {
  // What the file should hold: the replay and its two regroupings.
  TKxProfilerFileOutputs expected = {Replay(kRecording), NewOutput(), NewOutput()};
  // Both regroupings start from the detailed output, and their places in the array match the order
  // in the file.
  As<IKxExportStatistics>(expected[0])->ExportStatistics(expected[1], ogbAreaMethod);
  As<IKxExportStatistics>(expected[0])->ExportStatistics(expected[2], ogbArea);

  Record(kRecording);
  // Exports the recording from the store, builds the two regroupings and writes the three outputs,
  // so nothing is left for a second save.
  CFxProfilerOutputStatistic::SaveToFile(handler, PathOf("run.ap"));
  TKxProfilerFileOutputs loaded = CFxProfilerOutputStatistic::LoadFromFile(handler, PathOf("run.ap"));
  // Loaded outputs belong to the caller; adding them to made hands them to TearDown.
  made.insert(made.end(), loaded.begin(), loaded.end());
  // Threads as recorded: the replay above used thread 1, the recording the test's own thread.
  for (std::size_t i = 0; i < 3; ++i) {
    const Ref<IKxMethodsList> list = As<IKxMethodsList>(loaded[i]);
    ASSERT_GT(list->GetCount(), 0) << i;
    EXPECT_EQ(list->GetItem(0)->GetMethodCallData()->GetThreadID(), ProfilerCurrentThreadId());
  }
  // Four class and method pairs shrink to the three names Save, Load and Post, and then to the one
  // area.
  EXPECT_EQ(As<IKxMethodsList>(loaded[0])->GetCount(), 4);
  EXPECT_EQ(As<IKxMethodsList>(loaded[1])->GetCount(), 3);
  EXPECT_EQ(As<IKxMethodsList>(loaded[2])->GetCount(), 1);
  EXPECT_EQ(As<IKxMethodsList>(loaded[2])->GetItem(0)->GetSpendTime(), 200 + 40 + 15 + 1000);  // nested calls count in both

  // The same outputs written from memory load field for field.
  CFxProfilerOutputStatistic::SaveOutputsToFile(expected, PathOf("window.ap"));
  TKxProfilerFileOutputs again = CFxProfilerOutputStatistic::LoadFromFile(handler, PathOf("window.ap"));
  made.insert(made.end(), again.begin(), again.end());
  // The comparison uses the file written from expected, not the recorded one, because thread ids
  // and therefore hashes differ between replay and recording.
  ExpectEqualOutputs(expected, again);

  // The export emptied the recording.
  CFxProfilerOutputStatistic::SaveToFile(handler, PathOf("after.ap"));
  // 68 bytes is the size of a file without a single call, as worked out in the test of the
  // smallest file.
  EXPECT_EQ(ReadFile("after.ap").size(), 68u);
}

TEST_F(ProfilerStatistics, WrittenFormsByteForByte) {
  const Ref<IKxProfilerOutput> one = NewOutput();
  const Ref<IKxProfilerOutputExport> replay = As<IKxProfilerOutputExport>(one);
  // The method name has two letters outside ASCII, so its seven characters take nine bytes and the
  // stored length must be 9.
  const Ref<IKxProfilerMathodCallData> data = CallData(u"BO", u"TFoo", u"Načítaj", 7);
  replay->EnterProc(data, 10, nullptr);
  replay->ExitProc(data, 15, nullptr, 0);
  CFxProfilerOutputStatistic::SaveOutputsToFile({one, NewOutput(), NewOutput()}, PathOf("one.ap"));
  TBytesBuilder expected;
  expected.Str("TOLLAN profiler");
  // Output version 2 with its frequency, then list version 1 with one item. The version bytes come
  // first, so a reader knows which fields to expect.
  expected.Byte(2).Int(1000, 8).Byte(1).Int(1, 4);
  expected.Byte(1).Byte(2).Str("BO").Str("TFoo").Str("Na\xC4\x8D\xC3\xADtaj").Int(7, 4);
  // The number of calls takes four bytes; the spend, minimum and maximum take eight each. All
  // three times are 5, since there was a single call from 10 to 15.
  expected.Int(1, 4).Int(5, 8).Int(5, 8).Int(5, 8);
  // An empty list of children with its own version byte, then the time spent in children and the
  // grouping.
  expected.Byte(1).Int(0, 4).Int(0, 8).Byte(ogbAreaClassMethod);
  for (int i = 0; i < 2; ++i) expected.Byte(2).Int(1000, 8).Byte(1).Int(0, 4);
  expected.Str("EOF");
  EXPECT_EQ(ReadFile("one.ap"), expected.bytes);
}

TEST_F(ProfilerStatistics, OlderFormsLoad) {
  // A version 1 output carries no frequency, so loading must take the service's. With 500, the
  // stored 3000 ticks read as 6 seconds.
  controller->SetFrequency(500);
  TBytesBuilder file;
  file.Str("TOLLAN profiler");
  // Version 1 output (no frequency), one statistics with a version 1 call data (no thread id).
  file.Byte(1).Byte(1).Int(1, 4);
  file.Byte(1).Byte(1).Str("BO").Str("TFoo").Str("Load");
  file.Int(2, 4).Int(3000, 8).Int(1000, 8).Int(2000, 8);
  file.Byte(1).Int(0, 4).Int(0, 8).Byte(ogbAreaClassMethod);
  for (int i = 0; i < 2; ++i) file.Byte(1).Byte(1).Int(0, 4);
  file.Str("EOF");
  WriteFile("old.ap", file.bytes);
  TKxProfilerFileOutputs loaded = CFxProfilerOutputStatistic::LoadFromFile(handler, PathOf("old.ap"));
  made.insert(made.end(), loaded.begin(), loaded.end());
  EXPECT_EQ(loaded[0]->GetPerformanceFrequency(), 500);
  const Ref<IKxMethodsList> list = As<IKxMethodsList>(loaded[0]);
  ASSERT_EQ(list->GetCount(), 1);
  const Ref<IKxMethodStatistics> s = list->GetItem(0);
  // The old call data have no thread id; 0 takes its place and appears as a thread of its own in
  // the keys.
  EXPECT_EQ(s->GetMethodCallData()->GetThreadID(), 0u);
  EXPECT_EQ(s->GetMethodCallData()->GetMethod(), u"Load");
  EXPECT_EQ(s->GetSpendTimeText(), Seconds(u"6", u"000000"));
  const Ref<IKxStrings<std::int32_t>> keys = list->GetKeys();
  ASSERT_EQ(keys->GetCount(), 2);
  EXPECT_EQ(keys->GetString(1), u"Thread_0");
}

// A file whose stored frequency is 0 or negative has no seconds: the texts show the tick counts.
TEST_F(ProfilerStatistics, AFileWithoutAFrequencyShowsTheCounts) {
  for (const std::int64_t frequency : {std::int64_t{0}, std::int64_t{-5}}) {
    TBytesBuilder file;
    file.Str("TOLLAN profiler");
    // The same unusable frequency is given to all three outputs, each of which stores its own
    // copy.
    file.Byte(2).Int(static_cast<std::uint64_t>(frequency), 8).Byte(1).Int(1, 4);
    file.Byte(1).Byte(2).Str("BO").Str("TFoo").Str("Load").Int(1, 4);
    file.Int(3, 4).Int(3001, 8).Int(1000, 8).Int(2000, 8);
    // One tick was spent in children, so 3001 becomes 3000 without them. The two values differ,
    // which shows that the texts do not simply repeat one figure.
    file.Byte(1).Int(0, 4).Int(1, 8).Byte(ogbAreaClassMethod);
    for (int i = 0; i < 2; ++i) file.Byte(2).Int(static_cast<std::uint64_t>(frequency), 8).Byte(1).Int(0, 4);
    file.Str("EOF");
    WriteFile("nofrequency.ap", file.bytes);
    TKxProfilerFileOutputs loaded = CFxProfilerOutputStatistic::LoadFromFile(handler, PathOf("nofrequency.ap"));
    made.insert(made.end(), loaded.begin(), loaded.end());
    const Ref<IKxMethodsList> list = As<IKxMethodsList>(loaded[0]);
    ASSERT_EQ(list->GetCount(), 1);
    const Ref<IKxMethodStatistics> s = list->GetItem(0);
    const String thousands(1, KRLFormatSettings::New().ThousandSeparator);
    EXPECT_EQ(s->GetSpendTimeText(), u"3" + thousands + u"001") << frequency;
    EXPECT_EQ(s->GetSpendTimeWithoutChildrenText(), u"3" + thousands + u"000") << frequency;
    EXPECT_EQ(s->GetMinCallText(), u"1" + thousands + u"000") << frequency;
    EXPECT_EQ(s->GetMaxCallText(), u"2" + thousands + u"000") << frequency;
    // 3001 / 3 is 1000.33, shown without decimals as a plain count.
    EXPECT_EQ(s->GetAvgCallText(), u"1" + thousands + u"000") << frequency;
    EXPECT_EQ(s->GetNumberOfCallsText(), u"3") << frequency;
  }
}

TEST_F(ProfilerStatistics, DamagedFilesAreRefused) {
  // The lambda's deduced return type is a value, so the builder is copied out. Str returns a
  // reference to the temporary, which would dangle if passed on as it is.
  const auto header = [] { return TBytesBuilder().Str("TOLLAN profiler"); };
  const auto emptyOutput = [](TBytesBuilder& b) { b.Byte(2).Int(1000, 8).Byte(1).Int(0, 4); };
  struct TStatCase {
    const char* name;
    TBytes bytes;
    const char* error;  // the class name
    String message;
  };
  const String notProfiler = u"Zdá sa, že súbor " + PathOf("bad.ap") + u" neobsahuje profilovacie údaje.";
  std::vector<TStatCase> cases;
  {
    TBytesBuilder b = header();
    // Version 3 is one above the newest form written, so the loader must refuse it instead of
    // guessing at its layout.
    b.Byte(3).Int(1000, 8).Byte(1).Int(0, 4);
    cases.push_back({"output version 3", b.bytes, "EProfilerDataVersion", u"Dáta nie sú konzistentné."});
  }
  {
    TBytesBuilder b = header();
    // The first output is sound, which moves the fault to the second one and shows that versions
    // are checked in each.
    emptyOutput(b);
    b.Byte(2).Int(1000, 8).Byte(2).Int(0, 4);
    cases.push_back({"list version 2", b.bytes, "EProfilerDataVersion", u"Dáta nie sú konzistentné."});
  }
  // As long as the real header and different only in the last letter, so the text itself must be
  // compared.
  cases.push_back({"wrong header", TBytesBuilder().Str("TOLLAN profilex").bytes, "EProfiler", notProfiler});
  {
    TBytesBuilder b = header();
    for (int i = 0; i < 3; ++i) emptyOutput(b);
    // The three outputs before it are valid, so nothing but the trailer can cause the refusal.
    b.Str("EOX");
    cases.push_back({"wrong trailer", b.bytes, "EProfiler", notProfiler});
  }
  {
    // One method stored twice in one list: the rebuilt hash list refuses the second.
    TBytesBuilder b = header();
    // The announced count of 2 matches what follows, so the bytes are readable; the error comes
    // only when the list is rebuilt. The file ends there, as loading never gets further.
    b.Byte(2).Int(1000, 8).Byte(1).Int(2, 4);
    for (int i = 0; i < 2; ++i) {
      b.Byte(1).Byte(2).Str("BO").Str("TFoo").Str("Load").Int(1, 4);
      b.Int(1, 4).Int(5, 8).Int(5, 8).Int(5, 8).Byte(1).Int(0, 4).Int(0, 8).Byte(ogbAreaClassMethod);
    }
    cases.push_back({"duplicate statistics", b.bytes, "EStringListError", u"String list does not allow duplicates"});
  }
  // Ends where the first output should begin, and the stream's own error is passed on unchanged.
  cases.push_back({"header only", header().bytes, "EReadError", u"Stream read error"});
  for (const TStatCase& c : cases) {
    WriteFile("bad.ap", c.bytes);
    try {
      CFxProfilerOutputStatistic::LoadFromFile(handler, PathOf("bad.ap"));
      ADD_FAILURE() << c.name;
    } catch (const Exception& e) {
      // The catch takes any framework exception, so the class name is compared to tell a version
      // error from the general profiler error.
      EXPECT_EQ(Text(e.ClassName()), c.error) << c.name;
      EXPECT_EQ(e.Message(), c.message) << c.name;
    }
  }
}

}  // namespace
}  // namespace kx
