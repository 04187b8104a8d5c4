/*
 * Checks the value types and helpers of the functional toolkit: optional values, shared vectors,
 * two-sided results, values computed on demand, and procedures that skip calls coming too soon.
 * Much of it concerns what copies share: copied vectors point to one array, and copies of a
 * debounced procedure use one time stamp. The debounce tests supply their own tick source, so time
 * passes only when a test changes it.
 */
#include "core/KxFunctional.h"

#include <gtest/gtest.h>

#include <memory>

namespace kx {
namespace {

TEST(KxMaybe, JustAndNothing) {
  const TMaybe<String> nothing = Maybe::Nothing<String>();
  EXPECT_TRUE(nothing.IsNothing());
  EXPECT_FALSE(nothing.IsJust());
  // The value of a Nothing may be read and is the type's default, here an empty string.
  EXPECT_EQ(nothing.fValue, u"");

  const TMaybe<String> just = Maybe::Just<String>(u"abc");
  EXPECT_TRUE(just.GetIsJust());
  EXPECT_FALSE(just.GetIsNothing());
  EXPECT_EQ(just.fValue, u"abc");

  // Create stores the negation of AIsNothing and keeps the value either way.
  const TMaybe<int> created = TMaybe<int>::Create(true, 5);
  EXPECT_TRUE(created.IsNothing());
  EXPECT_EQ(created.fValue, 5);
}

TEST(KxMaybe, MatchAndIfJustPickTheSide) {
  auto describe = [](const TMaybe<int>& m) {
    return Maybe::Match(m, [](int v) { return IntToStr(v); }, [] { return String(u"none"); });
  };
  EXPECT_EQ(describe(Maybe::Just(7)), u"7");
  EXPECT_EQ(describe(Maybe::Nothing<int>()), u"none");

  int seen = 0;
  int calls = 0;
  // The counter proves that the Nothing call below does not run the procedure at all, which the
  // unchanged value alone would show less directly.
  Maybe::IfJust(Maybe::Just(3), [&](int v) { seen = v, ++calls; });
  Maybe::IfJust(Maybe::Nothing<int>(), [&](int v) { seen = v, ++calls; });
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(calls, 1);
}

TEST(KxVec, CountItemsAndEnumeration) {
  const TVec<int> none;
  EXPECT_EQ(none.GetCount(), 0);
  auto e0 = none.GetEnumerator();
  EXPECT_FALSE(e0.MoveNext());

  const TVec<int> v = TVec<int>::FromArray({4, 5, 6});
  EXPECT_EQ(v.Count(), 3);
  EXPECT_EQ(v.Items(2), 6);
  String seen;
  auto e = v.GetEnumerator();
  while (e.MoveNext()) seen += IntToStr(e.Current());
  EXPECT_EQ(seen, u"456");
  EXPECT_FALSE(e.MoveNext());  // stays at the end
  // Running past the end does not invalidate Current, which goes on giving the last item.
  EXPECT_EQ(e.Current(), 6);
  // Out-of-range access is refused rather than read past the array.
  EXPECT_THROW(v.GetItem(3), ERangeError);
  EXPECT_THROW(none.GetItem(0), ERangeError);
}

TEST(KxVec, CreateSharesFromArrayCopies) {
  auto items = std::make_shared<const std::vector<int>>(std::vector<int>{1, 2});
  const TVec<int> shared = TVec<int>::Create(items);
  const TVec<int> copy = shared;
  // Equal pointers, not just equal contents, prove that neither Create nor copying the vector
  // duplicated the array.
  EXPECT_EQ(shared.fItems.get(), items.get());
  EXPECT_EQ(copy.fItems.get(), items.get());
  const TVec<int> copied = Vec::CopyItems(shared);
  EXPECT_NE(copied.fItems.get(), items.get());
  EXPECT_EQ(*copied.fItems, *items);
}

TEST(KxVec, AllAndAny) {
  struct Case {
    std::vector<bool> items;
    bool all, any;
  };
  // The first row fixes the empty case: All holds because no item is false, and Any fails because
  // no item is true.
  const Case cases[] = {
      {{}, true, false},
      {{true}, true, true},
      {{false}, false, false},
      {{true, false, true}, false, true},
      {{false, false}, false, false},
  };
  for (const auto& c : cases) {
    const auto v = TVec<bool>::Create(c.items);
    EXPECT_EQ(Vec::All(v), c.all) << c.items.size();
    EXPECT_EQ(Vec::Any(v), c.any) << c.items.size();
  }
}

TEST(KxVec, FilterMapSorted) {
  const auto v = TVec<int>::FromArray({3, 8, 1, 6});
  // Filtering keeps the original order, so 3, 8, 1, 6 gives 8, 6 and not 6, 8.
  const auto even = Vec::Filter(v, [](int i) { return i % 2 == 0; });
  EXPECT_EQ(*even.fItems, (std::vector<int>{8, 6}));
  const auto texts = Vec::Map(v, [](int i) { return IntToStr(i * 10); });
  EXPECT_EQ(*texts.fItems, (std::vector<String>{u"30", u"80", u"10", u"60"}));
  // Ordinal: upper case before lower case, "B" before "a".
  const auto sorted = Vec::Sorted(TVec<String>::FromArray({u"b", u"a", u"B", u"ab"}));
  EXPECT_EQ(*sorted.fItems, (std::vector<String>{u"B", u"a", u"ab", u"b"}));
  EXPECT_EQ(Vec::Sorted(TVec<String>()).GetCount(), 0);
}

TEST(KxVec, RunsSplitWhereTheTestFails) {
  // Each item is compared only with the one before it, so a3 after b1 opens a new run although an
  // earlier run also began with a. Reading the first character requires non-empty strings.
  auto sameFirst = [](const String& item, const String& previous) { return item[0] == previous[0]; };
  auto runsOf = [&](std::initializer_list<String> items) {
    String out;
    for (const auto& run : Vec::Runs(TVec<String>::FromArray(items), sameFirst)) {
      out += u"[";
      for (const auto& s : run) out += s + u" ";
      out += u"]";
    }
    return out;
  };
  EXPECT_EQ(runsOf({u"a1", u"a2", u"b1", u"a3", u"a4"}), u"[a1 a2 ][b1 ][a3 a4 ]");
  EXPECT_EQ(runsOf({u"x"}), u"[x ]");
  EXPECT_EQ(runsOf({}), u"[]");  // one run, holding the empty vector
}

TEST(KxPairEitherThunkVoid, Basics) {
  const auto p = Pair::Create(String(u"k"), 2);
  EXPECT_EQ(p.Key, u"k");
  EXPECT_EQ(p.Value, 2);

  const auto left = Either::Left<String, TVoid>(u"clipboard busy");
  EXPECT_TRUE(left.IsLeft());
  EXPECT_EQ(left.fLeft, u"clipboard busy");
  const auto right = Either::Right<String, TVoid>();
  EXPECT_TRUE(right.IsRight());

  EXPECT_TRUE(TVoid{} == TVoid{});
  EXPECT_FALSE(TVoid{} < TVoid{});
  EXPECT_FALSE(TVoid{} > TVoid{});

  int computed = 0;
  // A second evaluation would give 20, so reading 10 twice shows that the first result is stored.
  auto thunk = Thunk::Create<int>([&] { return ++computed * 10; });
  EXPECT_EQ(computed, 0);  // nothing before the first read
  EXPECT_EQ(thunk.GetValue(), 10);
  EXPECT_EQ(thunk.GetValue(), 10);
  EXPECT_EQ(computed, 1);
}

// A tick source the test moves by hand.
class KxDebounce : public ::testing::Test {
 protected:
  // Make's procedures capture the fixture and read this field at each call, so changing it moves
  // their clock. They must not outlive the fixture.
  std::uint32_t ticks_ = 1000;
  int runs_ = 0;
  TProcRef<> Make(std::uint32_t interval) {
    return Func::Debounce([this] { ++runs_; }, interval, [this] { return ticks_; });
  }
};

TEST_F(KxDebounce, SkipsCallsWithinTheIntervalOfCreationAndOfTheLastRun) {
  auto proc = Make(500);
  proc();
  EXPECT_EQ(runs_, 0);  // immediately after creation
  // Creation stamped 1000, so at 1600 the interval has passed; the run then moves the stamp to
  // 1600.
  ticks_ += 600;
  proc();
  EXPECT_EQ(runs_, 1);
  ticks_ += 100;
  proc();
  EXPECT_EQ(runs_, 1);
  // At 2100 exactly 500 ticks have passed since the run at 1600, and that is enough. The skipped
  // call at 1700 must not move the stamp, or only 400 would have passed here.
  ticks_ += 400;
  proc();
  EXPECT_EQ(runs_, 2);
}

TEST_F(KxDebounce, StampIsSharedByCopiesAndSetAfterTheRun) {
  // The stamp is read again after AProc returns: a slow procedure starts the interval at its end.
  auto proc = Func::Debounce([this] { ++runs_, ticks_ += 300; }, 500, [this] { return ticks_; });
  // The run starts at 1500 and leaves the stamp at 1800, so at 2200 the copy is still too early. A
  // copy with its own stamp from creation, 1000, would run.
  auto copy = proc;
  ticks_ += 500;
  proc();
  EXPECT_EQ(runs_, 1);
  ticks_ += 400;  // 700 after the call began, 400 after it ended
  copy();
  EXPECT_EQ(runs_, 1);
}

TEST_F(KxDebounce, AWrappedTickCountRuns) {
  // The counter stands 256 ticks before its wrap, so by 10 only 266 ticks have really passed,
  // fewer than the interval. The call runs even so: a count below the stamp ends the wait, at the
  // price of one early run.
  ticks_ = 0xFFFFFF00u;
  auto proc = Make(500);
  ticks_ = 10;  // wrapped below the stamp
  proc();
  EXPECT_EQ(runs_, 1);
}

}  // namespace
}  // namespace kx
