/*
 * Replays enter and exit events against a recording output and compares the calls it completes,
 * then checks the call data those events carry. Events go in through EnterProc and ExitProc, and
 * Finish closes what is still open; the output keeps completed calls in a list, so each replay
 * uses a fresh one. The later tests cover assertions, grouping keys and the stream form.
 */
#include "profiler/uProfilerOutput.h"

#include <gtest/gtest.h>

#include "ProfilerTestOutput.h"
#include "profiler/uProfilerDataStore.h"

namespace kx {
namespace {

using test::TRecordingOutput;

struct TStep {
  char kind;  // 'E' enter, 'X' exit
  std::uint32_t thread;
  const char16_t* method;
  std::int64_t counter;
};

// Expected strings read method, elapsed counter, enclosing method, with - where no call encloses
// it. In the nested case B runs from 12 to 20 inside A, giving "B 8 A".
struct TReplayCase {
  const char* name;
  std::vector<TStep> steps;
  std::vector<std::string> atExits;   // completed before Finish
  std::vector<std::string> atFinish;  // completed by Finish
};

// An exit on a thread with no open call is measured from the first enter of the whole replay: 50 -
// 10 gives 40 for A on thread 2. Finish takes the latest exit as the end of open calls, so a call
// entered after it gets a negative time: E gives 13 - 14 = -1.
TEST(StackOutput, ReplayPairsExitsWithTheInnermostOpenCallOfTheirThread) {
  const std::vector<TReplayCase> cases = {
      {"one call", {{'E', 1, u"A", 10}, {'X', 1, u"A", 15}}, {"A 5 -"}, {}},
      {"nested call",
       {{'E', 1, u"A", 10}, {'E', 1, u"B", 12}, {'X', 1, u"B", 20}, {'X', 1, u"A", 30}},
       {"B 8 A", "A 20 -"},
       {}},
      {"exit without an open call counts from the first enter",
       {{'E', 1, u"B", 10}, {'X', 2, u"A", 50}},
       {"A 40 -"},
       {"B 40 -"}},
      {"exit closes the innermost call whatever it names",
       {{'E', 1, u"A", 10}, {'E', 1, u"B", 20}, {'X', 1, u"A", 25}},
       {"B 5 A"},
       {"A 15 -"}},
      {"open calls close at the latest exit",
       {{'E', 1, u"A", 10}, {'E', 1, u"B", 20}, {'X', 1, u"B", 30}},
       {"B 10 A"},
       {"A 20 -"}},
      {"threads close in the order they first appeared, innermost first",
       {{'E', 7, u"A", 10}, {'E', 3, u"C", 11}, {'E', 7, u"B", 12}, {'X', 3, u"D", 13}, {'E', 3, u"E", 14}},
       {"C 2 -"},
       {"B 1 A", "A 3 -", "E -1 -"}},
      {"exit before any enter counts from 0", {{'X', 1, u"A", 9}}, {"A 9 -"}, {}},
  };
  for (const TReplayCase& c : cases) {
    Ref<TRecordingOutput> out = MakeRef<TRecordingOutput>();
    for (const TStep& step : c.steps) {
      // Enter and exit get separate call data objects, so pairing cannot rely on object identity.
      auto data = MakeRef<TKxProfilerMathodCallData>(u"BO", u"TFoo", step.method, step.thread);
      if (step.kind == 'E')
        out->EnterProc(data, step.counter, nullptr);
      else
        out->ExitProc(data, step.counter, nullptr, 0);
    }
    EXPECT_EQ(out->completed, c.atExits) << c.name;
    // Clearing here leaves only the calls Finish completes for the second comparison.
    out->completed.clear();
    out->Finish();
    EXPECT_EQ(out->completed, c.atFinish) << c.name;
  }
}

TEST(StackOutput, OrphanExitAsksForItsStatisticsAndMethodDataGoWithTheCall) {
  Ref<TRecordingOutput> out = MakeRef<TRecordingOutput>();
  Ref<IKxMethodData> md = MakeRef<TKxMethodData>();
  auto a = MakeRef<TKxProfilerMathodCallData>(u"BO", u"TFoo", u"A", 1);
  out->ExitProc(a, 5, nullptr, 0);
  EXPECT_EQ(out->ensured, std::vector<std::string>{"A"});
  out->EnterProc(a, 10, md);
  out->ExitProc(a, 12, md, 0);
  EXPECT_EQ(out->entered, std::vector<std::string>{"A"});
  EXPECT_EQ(out->withEnterMD, 1);
  // The orphan exit passed no method data, so only the second exit counts.
  EXPECT_EQ(out->withExitMD, 1);
}

TEST(StackOutput, AssertionsOnNilCallDataAndFrequency) {
  Ref<TRecordingOutput> out = MakeRef<TRecordingOutput>();
  EXPECT_THROW(out->EnterProc(nullptr, 1, nullptr), EAssertionFailed);
  EXPECT_THROW(out->ExitProc(nullptr, 1, nullptr, 0), EAssertionFailed);
  EXPECT_THROW(out->Init(0), EAssertionFailed);
  EXPECT_THROW(out->Init(-5), EAssertionFailed);
  out->Init(1000000000);
  EXPECT_EQ(out->GetPerformanceFrequency(), 1000000000);
  // The setter accepts 0, which Init rejects.
  out->SetPerformanceFrequency(0);
  EXPECT_EQ(out->GetPerformanceFrequency(), 0);
}

TEST(MethodCallData, GroupingKeysAndHashes) {
  auto data = MakeRef<TKxProfilerMathodCallData>(u"BO", u"TFoo", u"Load", 7);
  EXPECT_EQ(data->GetGroupingKey(ogbAreaClassMethod), u"7BOTFooLoad");
  EXPECT_EQ(data->GetGroupingKey(ogbAreaMethod), u"7BOLoad");
  EXPECT_EQ(data->GetGroupingKey(ogbArea), u"7BO");
  auto id = MakeRef<TKxProfilerMathodCallData>(u"BO", u"TFoo", u"Load", 1234);
  // Pins the exact hash for thread 1234, so a change to the key text or the hash function fails
  // here.
  EXPECT_EQ(id->GetHash(ogbAreaClassMethod), 0x581A2FD9u);
  EXPECT_THROW(data->GetHash(static_cast<TKxOutputGroupBy>(3)), EAssertionFailed);
  // A thread id above 2^31 is written unsigned.
  EXPECT_EQ(ProfilerMethodKey(4294967295u, u"E", u"", u""), u"4294967295E");
}

TEST(MethodCallData, StreamFormVersionTwoAndVersionOneWithoutThread) {
  auto data = MakeRef<TKxProfilerMathodCallData>(u"BO", u"TFoo", u"Load", 7);
  TMemoryStream s;
  data->WriteData(s);
  s.SetPosition(0);
  auto read = MakeRef<TKxProfilerMathodCallData>(u"", u"", u"", 0);
  read->ReadData(s);
  EXPECT_EQ(read->GetGroupingKey(ogbAreaClassMethod), u"7BOTFooLoad");
  // The first byte of the stream is its version. Only that byte changes, and the target starts
  // with thread 5, so reading 0 back proves that version 1 resets the thread instead of keeping
  // the constructor's value.
  static_cast<std::uint8_t*>(s.Memory())[0] = 1;
  s.SetPosition(0);
  auto old = MakeRef<TKxProfilerMathodCallData>(u"", u"", u"", 5);
  old->ReadData(s);
  EXPECT_EQ(old->GetThreadID(), 0u);
  static_cast<std::uint8_t*>(s.Memory())[0] = 3;
  s.SetPosition(0);
  EXPECT_THROW(old->ReadData(s), EProfilerDataVersion);
}

}  // namespace
}  // namespace kx
