/*
 * Checks the profiler of one area against a controller that records calls, and the method data
 * built from argument names and values. A report goes from the profiler through the controller
 * interface into a list that the test then compares; the controller's enabled flag, read through
 * the profiler, decides whether anything arrives. The method data tests need no controller: they
 * compare the text of each value kind, the name=value lines, and the bytes written to and read
 * back from a memory stream.
 */
#include "profiler/uProfiler.h"

#include <gtest/gtest.h>

#include "profiler/uProfilerArea.h"
#include "profiler/uProfilerDataStore.h"

namespace kx {
namespace {

// A controller that records what the area profiler forwards.
class TRecordingController : public TInterfacedObject, public IKxProfilerACeController {
  KX_IMPLEMENTS(TInterfacedObject, IKxProfilerACeController)
 public:
  // One forwarded report as plain values, comparable after the call has returned; of the method
  // data only its presence is kept.
  struct TCall {
    String kind, area, cls, method;
    bool hasMD;
    std::int64_t counter;
  };
  Ref<IKxProfilerDataStore> GetDataStore() override { return nullptr; }
  void SetDataStore(const Ref<IKxProfilerDataStore>&) override {}
  // Answers from the public field at the moment of the call, so a test can switch recording while
  // a profiler already holds this controller.
  bool GetEnabled() override { return enabled; }
  void RegisterArea(const Ref<IKxProfilerArea>&) override {}
  Ref<IKxProfilerArea> FindArea(const String&) override { return nullptr; }
  std::int64_t GetFrequency() override { return 1; }
  void SetFrequency(std::int64_t) override {}
  std::int64_t GetPerformanceCounter() override { return 0; }
  void EnterProc(const String& AArea, const String& AClass, const String& AMethod, const Ref<IKxMethodData>& AMD,
                 std::int64_t APerfCntr) override {
    calls.push_back({u"enter", AArea, AClass, AMethod, static_cast<bool>(AMD), APerfCntr});
  }
  void ExitProc(const String& AArea, const String& AClass, const String& AMethod, const Ref<IKxMethodData>& AMD,
                std::int64_t APerfCntr) override {
    calls.push_back({u"exit", AArea, AClass, AMethod, static_cast<bool>(AMD), APerfCntr});
  }
  std::vector<TCall> calls;
  bool enabled = false;
};

// Adds the interface the plain recorder lacks: a cast of the controller to IKxProfilerOwner
// succeeds here and raises there.
class TOwnerController : public TRecordingController, public IKxProfilerOwner {
  KX_IMPLEMENTS(TRecordingController, IKxProfilerOwner)
};

TEST(AreaProfiler, ForwardsEveryReportWithItsAreaAndCounterMinusOne) {
  auto owner = MakeRef<TRecordingController>();
  owner->enabled = true;
  auto profiler = MakeRef<TKxProfiler>(u"BO", Ref<IKxProfilerACeController>(owner));
  Ref<IKxProfiler> p = profiler;
  const Ref<IKxMethodData> md = p->NewMethodData({u"id"}, {TVarRec(std::int32_t{1})});
  p->EnterProc(u"TFoo", u"Load", nullptr);
  p->EnterProc(u"TFoo", -7, md);
  // The largest 32-bit value; with -7 above it covers the sign and the upper limit of turning
  // method numbers into text.
  p->ExitProc(u"TFoo", std::int32_t{2147483647}, nullptr);
  p->ExitProc(u"TFoo", u"Load", md);
  // ASSERT rather than EXPECT, because the loop indexes four entries and a shorter list would be
  // read past its end.
  ASSERT_EQ(owner->calls.size(), 4u);
  const std::vector<std::pair<String, String>> expected = {
      {u"enter", u"Load"}, {u"enter", u"-7"}, {u"exit", u"2147483647"}, {u"exit", u"Load"}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(owner->calls[i].kind, expected[i].first);
    EXPECT_EQ(owner->calls[i].method, expected[i].second);
    EXPECT_EQ(owner->calls[i].area, u"BO");
    EXPECT_EQ(owner->calls[i].cls, u"TFoo");
    // The controller would answer 0 if asked for a counter value, so -1 shows that the profiler
    // passed its own marker instead.
    EXPECT_EQ(owner->calls[i].counter, -1);
  }
  EXPECT_TRUE(owner->calls[1].hasMD);
  EXPECT_EQ(p->GetArea(), u"BO");
  // Stopped, a method number is not even turned into text: the service would drop the report.
  owner->enabled = false;
  // The four earlier reports have to go, or the check for an empty list would fail on them.
  owner->calls.clear();
  p->EnterProc(u"TFoo", 5, nullptr);
  p->ExitProc(u"TFoo", 5, nullptr);
  EXPECT_TRUE(owner->calls.empty());
}

TEST(AreaProfiler, EnabledIsTheOwnersAndTheOwnerIsCastToTheServiceMarker) {
  auto owner = MakeRef<TRecordingController>();
  Ref<IKxProfiler> p = MakeRef<TKxProfiler>(u"E", Ref<IKxProfilerACeController>(owner));
  EXPECT_FALSE(p->GetEnabled());
  owner->enabled = true;
  EXPECT_TRUE(p->GetEnabled());
  EXPECT_THROW(p->GetOwner(), EIntfCastError);
  auto service = MakeRef<TOwnerController>();
  Ref<IKxProfiler> q = MakeRef<TKxProfiler>(u"E", Ref<IKxProfilerACeController>(service));
  // The expected pointer is cast to IKxProfilerOwner before void*, since with several base classes
  // one object has a different address for each interface.
  EXPECT_EQ(static_cast<void*>(q->GetOwner().get()), static_cast<void*>(static_cast<IKxProfilerOwner*>(service.get())));
}

TEST(AreaProfiler, WithoutOwnerEveryReportRaises) {
  Ref<IKxProfiler> p = MakeRef<TKxProfiler>(u"BO", nullptr);
  // Wrapped in lambdas so that each overload runs inside its own try block and one that fails does
  // not keep the others from being checked.
  const std::vector<std::function<void()>> reports = {
      [&] { p->EnterProc(u"C", u"M", nullptr); }, [&] { p->EnterProc(u"C", 1, nullptr); },
      [&] { p->ExitProc(u"C", u"M", nullptr); }, [&] { p->ExitProc(u"C", 1, nullptr); }};
  for (const auto& report : reports) {
    try {
      report();
      ADD_FAILURE();
    } catch (const EProfiler& e) {
      EXPECT_EQ(e.Message(), u"Owner není přiřazen.");
    }
  }
}

TEST(MethodData, NoNamesGiveNil) {
  Ref<IKxProfiler> p = MakeRef<TKxProfiler>(u"BO", nullptr);
  // Names decide whether there is any data: two values without a name give nil, not an empty
  // object.
  EXPECT_EQ(p->NewMethodData({}, {TVarRec(std::int32_t{1}), TVarRec(true)}), nullptr);
}

TEST(MethodData, ValueTextsByKind) {
  // The literal is split because a hexadecimal escape runs on over following hexadecimal digits,
  // and the letter a would be taken as one.
  const ShortString shortText("\xE8" "ak");  // "čak" in code page 1250
  const AnsiString ansiText(std::string("\x9A" "o"));
  const std::int64_t big = -9000000000LL;
  const String wide = u"Žltý";
  const char* pchar = "abc";
  struct Case {
    TVarRec value;
    String text;
  };
  const std::vector<Case> cases = {
      {TVarRec(std::int32_t{-42}), u"-42"}, {TVarRec(true), u"1"},     {TVarRec(false), u"0"},
      {TVarRec('\x8A'), u"Š"},              {TVarRec(shortText), u"čak"}, {TVarRec(pchar), u"abc"},
      {TVarRec(ansiText), u"šo"},           {TVarRec(big), u"-9000000000"}, {TVarRec(wide), u"Žltý"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProfilerValueText(c.value), c.text) << int(c.value.VType);
  try {
    // A floating-point value has no text here; it raises an assertion failure.
    ProfilerValueText(TVarRec(1.5));
    ADD_FAILURE();
  } catch (const EAssertionFailed& e) {
    // Compares just the first two characters, so the rest of the message may change freely.
    EXPECT_EQ(e.Message().substr(0, 2), u"3 ");
  }
}

TEST(MethodData, LinesNamesValuesAndText) {
  Ref<IKxProfiler> p = MakeRef<TKxProfiler>(u"BO", nullptr);
  const String third = u"c";
  // One value fewer than names: the last name gets an empty value.
  const Ref<IKxMethodData> md =
      p->NewMethodData({u"id", u"ok", u"a=b", u"missing"}, {TVarRec(std::int32_t{42}), TVarRec(true), TVarRec(third)});
  ASSERT_EQ(md->GetCount(), 4);
  EXPECT_EQ(md->GetName(1), u"ok");
  EXPECT_EQ(md->GetValue(0), u"42");
  // A line is split at its first equals sign, not where name and value were joined: name a=b with
  // value c is kept as a=b=c and reads back as name a, value b=c.
  EXPECT_EQ(md->GetName(2), u"a");
  EXPECT_EQ(md->GetValue(2), u"b=c");
  EXPECT_EQ(md->GetValue(3), u"");
  EXPECT_EQ(md->GetText(), u"id=42\r\nok=1\r\na=b=c\r\nmissing=\r\n");
}

TEST(MethodData, StreamFormRoundTripAndVersionCheck) {
  Ref<TKxMethodData> md = MakeRef<TKxMethodData>(std::vector<String>{u"a=x"}, std::vector<TVarRec>{TVarRec(true)});
  TMemoryStream s;
  md->WriteData(s);
  // Version 1, then a four-byte little-endian line count of 1, then name and value, each as a
  // four-byte length and two-byte characters. Lengths count characters, not bytes: the line a=x=1
  // splits into a (length 1) and x=1 (length 3, six bytes).
  const std::vector<std::uint8_t> expected = {1, 1, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 3, 0, 0, 0, 'x', 0, '=', 0, '1', 0};
  ASSERT_EQ(s.Size(), static_cast<std::int64_t>(expected.size()));
  EXPECT_EQ(std::vector<std::uint8_t>(static_cast<std::uint8_t*>(s.Memory()),
                                      static_cast<std::uint8_t*>(s.Memory()) + s.Size()),
            expected);
  // Writing left the position at the end, where ReadData would find no version byte.
  s.SetPosition(0);
  md->ReadData(s);  // appends
  EXPECT_EQ(md->GetText(), u"a=x=1\r\na=x=1\r\n");

  // The neighbours of the accepted version 1 on both sides.
  for (std::uint8_t version : {0, 2}) {
    TMemoryStream bad;
    bad.Write(&version, 1);
    bad.SetPosition(0);
    Ref<TKxMethodData> target = MakeRef<TKxMethodData>();
    try {
      target->ReadData(bad);
      ADD_FAILURE();
    } catch (const EProfilerDataVersion& e) {
      EXPECT_EQ(e.Message(), u"Dáta nie sú konzistentné.");
    }
    EXPECT_EQ(bad.Position(), 1) << "nothing read after the version";
  }
  TMemoryStream empty;
  // Version 1 and a line count of zero: a valid stream that adds no lines.
  const std::uint8_t v1[] = {1, 0, 0, 0, 0};
  empty.Write(v1, 5);
  empty.SetPosition(0);
  Ref<TKxMethodData> none = MakeRef<TKxMethodData>();
  none->ReadData(empty);
  EXPECT_EQ(none->GetCount(), 0);
}

}  // namespace
}  // namespace kx
