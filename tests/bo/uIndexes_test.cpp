/*
 * Checks a sorted index of pairs, each made of a text key and an integer data reference. Pairs are
 * collected between BeginBuild and EndBuild, and the outermost EndBuild sorts them; seeking,
 * deleting and changing keys need that finished state. Seeks and steps share one current position,
 * which a continued seek starts from. The tests compare the whole order through Pairs, or the
 * found pair together with Position, and the last one shows that calls in the wrong state raise an
 * assertion.
 */
#include "bo/uIndexes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/KxCoreStartup.h"
#include "fakes/ExceptionText.h"
#include "platform/rtl/Clock.h"

namespace kx {
namespace {

using TKeyPair = std::pair<String, std::intptr_t>;
using TKeyPairs = std::vector<TKeyPair>;

// Starts the core before each test and shuts it down afterwards, and gives the tests a way to
// build an index and to read it back.
class Indexes : public ::testing::Test {
 protected:
  void SetUp() override { InitializeKxCore(); }
  void TearDown() override { FinalizeKxCore(); }

  // An index built from the pairs in the given order.
  static void Build(TKxIndex& AIndex, const TKeyPairs& APairs) {
    // Within the build the pairs are just appended, so the order given here does not matter until
    // EndBuild sorts them.
    AIndex.BeginBuild();
    for (const TKeyPair& pair : APairs) AIndex.AddKey(pair.first, pair.second);
    AIndex.EndBuild();
  }

  // Reads the pairs in index order through Iterate, which leaves the current position alone, so it
  // can be called between seeks.
  static TKeyPairs Pairs(TKxIndex& AIndex) {
    TKeyPairs pairs;
    AIndex.Iterate([&](String& AKey, std::intptr_t& ADataRef, void*, int) { pairs.emplace_back(AKey, ADataRef); },
                   false, nullptr);
    return pairs;
  }
};

// The built index of the (b,7), (a,1), (b,3) example.
class SmallIndex : public Indexes {
 protected:
  void SetUp() override {
    // The core has to be running before the index is built.
    Indexes::SetUp();
    Build(index_, {{u"b", 7}, {u"a", 1}, {u"b", 3}});
  }
  TKxIndex index_{false};
  // Start values that no pair of the index has, so that a call which fails to write its results is
  // noticed.
  String key_ = u"?";
  std::intptr_t ref_ = 99;
};

// ---------------------------------------------------------------------------------------------
// Building

TEST_F(SmallIndex, SortsKeysAndEqualKeysByDataReference) {
  EXPECT_TRUE(index_.Builded());
  EXPECT_TRUE(index_.AllowDuplicates());
  EXPECT_EQ(Pairs(index_), (TKeyPairs{{u"a", 1}, {u"b", 3}, {u"b", 7}}));
}

TEST_F(Indexes, ANewIndexIsAnEmptyCaseInsensitiveStringIndexThatAcceptsDuplicates) {
  TKxIndex index(false);
  EXPECT_FALSE(index.Builded());
  EXPECT_TRUE(index.AllowDuplicates());
  EXPECT_EQ(index.KeyDataType(), ktString);
  EXPECT_EQ(index.Position(), -1);
  EXPECT_EQ(index.Count(), 0);
}

TEST_F(Indexes, EqualNumericKeysAreOrderedByDataReferenceToo) {
  TKxIndex index(false);
  index.SetKeyDataType(ktInteger);
  index.SetCapacity(10);
  // Compared as numbers, 9 comes before 10, where text order would put "10" first. The three equal
  // keys follow their signed references -2, 3, 5, and the empty key goes last.
  Build(index, {{u"10", 5}, {u"9", 8}, {u"10", -2}, {u"", 0}, {u"10", 3}});
  EXPECT_EQ(Pairs(index), (TKeyPairs{{u"9", 8}, {u"10", -2}, {u"10", 3}, {u"10", 5}, {u"", 0}}));
}

TEST_F(Indexes, NestedBuildsSortOnceAtTheOutermostEnd) {
  TKxIndex index(false);
  index.AddKey(u"c", 3);  // before the build: appended too
  index.BeginBuild();
  index.BeginBuild();
  index.AddKey(u"b", 2);
  index.EndBuild();
  // The inner EndBuild merely closes one level. The index is still unsorted, and AddKey goes on
  // appending.
  EXPECT_FALSE(index.Builded());
  index.AddKey(u"a", 1);
  index.EndBuild();
  EXPECT_TRUE(index.Builded());
  EXPECT_EQ(Pairs(index), (TKeyPairs{{u"a", 1}, {u"b", 2}, {u"c", 3}}));
}

TEST_F(Indexes, AUniqueIndexBuiltFromEqualKeysKeepsThemButRefusesAnother) {
  TKxIndex index(false);
  index.SetAllowDuplicates(false);
  // Uniqueness is not checked while building, so both "x" pairs stay. It applies to AddKey on the
  // finished index, where "X" is refused too because keys are compared without regard to case.
  Build(index, {{u"x", 1}, {u"y", 5}, {u"x", 2}});
  EXPECT_FALSE(index.AllowDuplicates());
  EXPECT_EQ(index.Count(), 3);
  EXPECT_EQ(MessageOf<EStringListError>([&] { index.AddKey(u"X", 3); }), u"String list does not allow duplicates");
  EXPECT_EQ(MessageOf<EStringListError>([&] { index.AddKey(u"y", 3); }), u"String list does not allow duplicates");
  EXPECT_EQ(index.Count(), 3);
  // A new key goes straight to its sorted place, here before "x", so it is the first one without
  // another build.
  index.AddKey(u"w", 4);
  EXPECT_EQ(index.Count(), 4);
  String key;
  std::intptr_t ref = 0;
  ASSERT_TRUE(index.FirstKey(key, ref));
  EXPECT_EQ(TKeyPair(key, ref), TKeyPair(u"w", 4));
}

TEST_F(SmallIndex, AddKeyOnABuiltIndexGoesInFrontOfEqualKeys) {
  // On a finished index the new pair is put before the first equal key and not sorted by
  // reference. The order becomes 5, 3, 7, where a build would have given 3, 5, 7.
  index_.AddKey(u"b", 5);
  index_.AddKey(u"0", 0);
  index_.AddKey(u"c", 9);
  EXPECT_EQ(Pairs(index_), (TKeyPairs{{u"0", 0}, {u"a", 1}, {u"b", 5}, {u"b", 3}, {u"b", 7}, {u"c", 9}}));
}

TEST_F(SmallIndex, ClearEmptiesTheIndexForANewBuild) {
  ASSERT_TRUE(index_.FirstKey(key_, ref_));
  index_.Clear();
  // Clear also takes back the built state. Without that the Build below would be refused, as a
  // built index does not accept BeginBuild.
  EXPECT_FALSE(index_.Builded());
  EXPECT_EQ(index_.Position(), -1);
  EXPECT_EQ(index_.Count(), 0);
  Build(index_, {{u"q", 4}});
  EXPECT_EQ(Pairs(index_), (TKeyPairs{{u"q", 4}}));
}

// ---------------------------------------------------------------------------------------------
// Seeking and stepping

TEST_F(SmallIndex, SeekKeyLandsOnTheFirstPairOfTheKeyAndSeekNextKeyContinues) {
  // The order is (a,1), (b,3), (b,7), so the first "b" is at position 1.
  ASSERT_TRUE(index_.SeekKey(u"B", ref_));
  EXPECT_EQ(ref_, 3);
  EXPECT_EQ(index_.Position(), 1);
  ASSERT_TRUE(index_.SeekNextKey(u"b", key_, ref_, {}));
  EXPECT_EQ(TKeyPair(key_, ref_), TKeyPair(u"b", 7));
  // No further "b" follows. The results are reset to an empty key and -1, while the position stays
  // on the last pair, 2.
  EXPECT_FALSE(index_.SeekNextKey(u"b", key_, ref_, {}));
  EXPECT_EQ(TKeyPair(key_, ref_), TKeyPair(u"", -1));
  EXPECT_EQ(index_.Position(), 2);
  // Not found: the position stays.
  EXPECT_FALSE(index_.SeekKey(u"c", ref_));
  EXPECT_EQ(ref_, -1);
  EXPECT_EQ(index_.Position(), 2);
}

TEST_F(SmallIndex, SeekKeyExMatchesPrefixesAndNearestGreaterKeys) {
  ASSERT_TRUE(index_.SeekKeyEx(u"B", key_, ref_, {sfPartial}));
  EXPECT_EQ(TKeyPair(key_, ref_), TKeyPair(u"b", 3));
  EXPECT_EQ(index_.Position(), 1);
  // "c" is greater than every key, so there is no nearest greater one and the position stays at 1.
  EXPECT_FALSE(index_.SeekKeyEx(u"c", key_, ref_, {sfApprox}));
  EXPECT_EQ(TKeyPair(key_, ref_), TKeyPair(u"", -1));
  EXPECT_EQ(index_.Position(), 1);
  // "aa" lies between "a" and "b", so the seek lands on the first pair of the next greater key.
  ASSERT_TRUE(index_.SeekKeyEx(u"aa", key_, ref_, {sfApprox}));
  EXPECT_EQ(TKeyPair(key_, ref_), TKeyPair(u"b", 3));
  // With sfApprox a continued seek is a plain step.
  ASSERT_TRUE(index_.SeekNextKey(u"aa", key_, ref_, {sfApprox}));
  EXPECT_EQ(TKeyPair(key_, ref_), TKeyPair(u"b", 7));
}

TEST_F(Indexes, SeekNextKeyComparesPrefixesOfTextKeysOnly) {
  TKxIndex text(false);
  Build(text, {{u"bb", 2}, {u"c", 3}, {u"ba", 1}});
  String key;
  std::intptr_t ref = 0;
  ASSERT_TRUE(text.SeekKeyEx(u"b", key, ref, {sfPartial}));
  EXPECT_EQ(TKeyPair(key, ref), TKeyPair(u"ba", 1));
  ASSERT_TRUE(text.SeekNextKey(u"b", key, ref, {sfPartial}));
  EXPECT_EQ(TKeyPair(key, ref), TKeyPair(u"bb", 2));
  // The step reaches "c", which does not begin with "b", so the seek fails.
  EXPECT_FALSE(text.SeekNextKey(u"b", key, ref, {sfPartial}));
  EXPECT_EQ(TKeyPair(key, ref), TKeyPair(u"", -1));
  // The position moved on to "c" all the same.
  EXPECT_EQ(text.Position(), 2);

  TKxIndex numbers(false);
  numbers.SetKeyDataType(ktInteger);
  // As text "12" would begin with "1", but integer keys are compared as numbers, so continuing
  // from 1 finds no match even with sfPartial.
  Build(numbers, {{u"1", 1}, {u"12", 2}});
  ASSERT_TRUE(numbers.SeekKeyEx(u"1", key, ref, {sfPartial}));
  EXPECT_EQ(ref, 1);
  EXPECT_FALSE(numbers.SeekNextKey(u"1", key, ref, {sfPartial}));
  EXPECT_EQ(ref, -1);
}

TEST_F(SmallIndex, StepsForwardsAndBackwards) {
  ASSERT_TRUE(index_.LastKey(key_, ref_));
  EXPECT_EQ(TKeyPair(key_, ref_), TKeyPair(u"b", 7));
  ASSERT_TRUE(index_.PrevKey(key_, ref_));
  ASSERT_TRUE(index_.PrevKey(key_, ref_));
  EXPECT_EQ(TKeyPair(key_, ref_), TKeyPair(u"a", 1));
  // Stepping back from the first pair fails and resets the results, but the position remains 0.
  // NextKey therefore goes on to (b,3) at position 1.
  EXPECT_FALSE(index_.PrevKey(key_, ref_));
  EXPECT_EQ(TKeyPair(key_, ref_), TKeyPair(u"", -1));
  EXPECT_EQ(index_.Position(), 0);
  ASSERT_TRUE(index_.NextKey(key_, ref_));
  EXPECT_EQ(TKeyPair(key_, ref_), TKeyPair(u"b", 3));
  ASSERT_TRUE(index_.FirstKey(key_, ref_));
  EXPECT_EQ(TKeyPair(key_, ref_), TKeyPair(u"a", 1));
}

TEST_F(Indexes, FirstAndLastKeyOfAnEmptyIndexLeaveNoPosition) {
  TKxIndex index(false);
  Build(index, {});
  String key = u"?";
  std::intptr_t ref = 5;
  EXPECT_FALSE(index.FirstKey(key, ref));
  EXPECT_EQ(TKeyPair(key, ref), TKeyPair(u"", -1));
  EXPECT_FALSE(index.LastKey(key, ref));
  EXPECT_EQ(index.Position(), -1);
  // Stepping needs a current position. Without one it is a misuse that raises an assertion, unlike
  // running past an end, which returns false.
  EXPECT_THROW(index.NextKey(key, ref), EAssertionFailed);
}

// ---------------------------------------------------------------------------------------------
// Changing a built index

TEST_F(SmallIndex, DeleteKeyRemovesThePairOfTheDataReference) {
  // Key and reference must both match: "b" exists but not with 9, and "z" does not exist at all.
  EXPECT_FALSE(index_.DeleteKey(u"b", 9));
  EXPECT_FALSE(index_.DeleteKey(u"z", 1));
  EXPECT_EQ(index_.Count(), 3);
  // The reference selects among equal keys, so (b,7) goes and (b,3) stays.
  EXPECT_TRUE(index_.DeleteKey(u"B", 7));
  EXPECT_EQ(Pairs(index_), (TKeyPairs{{u"a", 1}, {u"b", 3}}));
}

TEST_F(Indexes, DeleteKeyOfAUniqueIndexIgnoresTheDataReference) {
  TKxIndex index(false);
  index.SetAllowDuplicates(false);
  Build(index, {{u"a", 1}, {u"b", 2}});
  // In a unique index the key alone identifies the pair, so the wrong reference 99 does not
  // prevent the deletion.
  EXPECT_TRUE(index.DeleteKey(u"b", 99));
  EXPECT_EQ(Pairs(index), (TKeyPairs{{u"a", 1}}));
}

TEST_F(SmallIndex, ChangeKeyMovesAPairThatIsThere) {
  // The pair must be found under its old key and reference before anything is changed; otherwise
  // the index stays as it was.
  EXPECT_FALSE(index_.ChangeKey(u"b", 9, u"c"));
  EXPECT_FALSE(index_.ChangeKey(u"x", 1, u"c"));
  EXPECT_EQ(index_.Count(), 3);
  EXPECT_TRUE(index_.ChangeKey(u"a", 1, u"c"));
  EXPECT_EQ(Pairs(index_), (TKeyPairs{{u"b", 3}, {u"b", 7}, {u"c", 1}}));
}

TEST_F(Indexes, ARefusedChangeKeyKeepsThePairUnderItsOldKey) {
  TKxIndex index(false);
  index.SetAllowDuplicates(false);
  Build(index, {{u"a", 1}, {u"b", 2}});
  // The new key "b" is already taken. The refusal must not cost the pair: (a,1) has to be back
  // under its old key when the exception arrives.
  EXPECT_EQ(MessageOf<EStringListError>([&] { index.ChangeKey(u"a", 1, u"b"); }),
            u"String list does not allow duplicates");
  EXPECT_EQ(Pairs(index), (TKeyPairs{{u"a", 1}, {u"b", 2}}));

  // Also where the old key had an equal twin from the build.
  TKxIndex twins(false);
  // Here (a,2) still holds the old key, so putting (a,1) back through the ordinary uniqueness
  // check would be refused as well. The count of 3 shows that it returned all the same.
  twins.SetAllowDuplicates(false);
  Build(twins, {{u"a", 1}, {u"a", 2}, {u"b", 3}});
  EXPECT_THROW(twins.ChangeKey(u"a", 1, u"b"), EStringListError);
  EXPECT_EQ(twins.Count(), 3);
}

// ---------------------------------------------------------------------------------------------
// Iterating

TEST_F(Indexes, IterateHandsOutCopiesInEitherDirection) {
  TKxIndex index(false);
  Build(index, {{u"b", 2}, {u"a", 1}, {u"c", 3}});
  int data = 0;
  TKeyPairs seen;
  index.Iterate(
      [&](String& AKey, std::intptr_t& ADataRef, void* AData, int AWaitWinPos) {
        // The caller's pointer is handed through unchanged, and -1 as the last argument means that
        // there is no progress to report.
        EXPECT_EQ(AData, &data);
        EXPECT_EQ(AWaitWinPos, -1);
        seen.emplace_back(AKey, ADataRef);
        // Changes what the callback was given; the second reading below proves that the index
        // keeps its own values.
        AKey = u"changed";
        ADataRef = 42;
      },
      true, &data);
  EXPECT_EQ(seen, (TKeyPairs{{u"c", 3}, {u"b", 2}, {u"a", 1}}));
  EXPECT_EQ(Pairs(index), (TKeyPairs{{u"a", 1}, {u"b", 2}, {u"c", 3}}));
  EXPECT_EQ(index.Position(), -1);
}

TEST_F(Indexes, IterateReportsProgressOnceTheFirstChecksTookLongerThanTheWaitStep) {
  TKxIndex index(false);
  // With integer keys the sorted order equals the order of adding, so pair N holds the number N -
  // 1.
  index.SetKeyDataType(ktInteger);
  index.BeginBuild();
  for (int i = 0; i < 12000; ++i) index.AddKey(IntToStr(i), i);
  index.EndBuild();

  struct Run {
    const char* name;
    std::uint64_t msPer1000;  // how long 1000 pairs take: pair N is reached at N * msPer1000 / 1000
    // The expected reports, each as the number of pairs visited and the progress value passed with
    // that pair.
    std::vector<std::pair<int, int>> reported;
  } runs[] = {
      // 600 ms by the check at 5000 pairs: a hint every 5000 pairs from then on.
      {"slow", 120, {{5000, 5000}, {10000, 10000}}},
      // 300 ms at 5000 is within the step, 600 ms at 10000 is not.
      {"later", 60, {{10000, 10000}}},
      // Exactly the step is not more than it.
      {"on the step", 100, {{10000, 10000}}},
      {"fast", 0, {}},
  };
  for (Run& run : runs) {
    // The pinned clock replaces real time, so the result does not depend on the speed of the
    // machine. At 120 ms per 1000 pairs, pair 5000 is reached after 600 ms and reported; at 100 ms
    // it is reached after exactly 500 ms, so the first report waits until pair 10000.
    TClockPin pin;
    const std::uint64_t start = 1000000;
    pin.TickCount(start);
    int visited = 0;
    std::vector<std::pair<int, int>> reported;
    index.Iterate(
        [&](String&, std::intptr_t&, void*, int AWaitWinPos) {
          ++visited;
          if (AWaitWinPos != -1) reported.emplace_back(visited, AWaitWinPos);
          // The clock as the next pair is reached.
          pin.TickCount(start + (visited + 1) * run.msPer1000 / 1000);
        },
        false, nullptr);
    EXPECT_EQ(visited, 12000) << run.name;
    // The last 2000 pairs of the 12000 bring no report, because the next check would come at
    // 15000.
    EXPECT_EQ(reported, run.reported) << run.name;
  }
}

// ---------------------------------------------------------------------------------------------
// Misuse

TEST_F(Indexes, MisuseIsRefusedByAssertions) {
  String key;
  std::intptr_t ref = 0;
  // Each case first brings a fresh index into some state and then makes one call which that state
  // does not allow. The lambdas capture key and ref merely as places for results.
  const struct {
    const char* name;
    std::function<void(TKxIndex&)> prepare;
    std::function<void(TKxIndex&)> misuse;
  } cases[] = {
      {"build a built index", [](TKxIndex& i) { Build(i, {}); }, [](TKxIndex& i) { i.BeginBuild(); }},
      {"end the build of a built index", [](TKxIndex& i) { Build(i, {}); }, [](TKxIndex& i) { i.EndBuild(); }},
      {"end a build never begun", [](TKxIndex&) {}, [](TKxIndex& i) { i.EndBuild(); }},
      {"duplicates during a build", [](TKxIndex& i) { i.BeginBuild(); },
       [](TKxIndex& i) { i.SetAllowDuplicates(false); }},
      {"key type during a build", [](TKxIndex& i) { i.BeginBuild(); },
       [](TKxIndex& i) { i.SetKeyDataType(ktInteger); }},
      {"key type of a built index", [](TKxIndex& i) { Build(i, {}); },
       [](TKxIndex& i) { i.SetKeyDataType(ktInteger); }},
      {"seek before the build", [](TKxIndex& i) { i.AddKey(u"a", 1); },
       [&](TKxIndex& i) { i.SeekKey(u"a", ref); }},
      {"seek ex during the build", [](TKxIndex& i) { i.BeginBuild(); },
       [&](TKxIndex& i) { i.SeekKeyEx(u"a", key, ref, {}); }},
      {"continue a seek without a position", [](TKxIndex& i) { Build(i, {{u"a", 1}}); },
       [&](TKxIndex& i) { i.SeekNextKey(u"a", key, ref, {}); }},
      {"next right after creation", [](TKxIndex&) {}, [&](TKxIndex& i) { i.NextKey(key, ref); }},
      {"prior right after creation", [](TKxIndex&) {}, [&](TKxIndex& i) { i.PrevKey(key, ref); }},
      {"delete from an unsorted index", [](TKxIndex& i) { i.AddKey(u"a", 1); },
       [](TKxIndex& i) { i.DeleteKey(u"a", 1); }},
      {"change in an unsorted index", [](TKxIndex& i) { i.AddKey(u"a", 1); },
       [](TKxIndex& i) { i.ChangeKey(u"a", 1, u"b"); }},
  };
  for (const auto& c : cases) {
    TKxIndex index(false);
    // Runs outside the expectation, so an exception during preparation fails the test and is not
    // taken for the expected one.
    c.prepare(index);
    EXPECT_THROW(c.misuse(index), EAssertionFailed) << c.name;
  }
}

}  // namespace
}  // namespace kx
