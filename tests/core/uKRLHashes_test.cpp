/*
 * Tests the hash index over a string list and the list class that keeps such an index for itself.
 * The first tests build a TKxSLHash directly on a TStringList, so index and list can be driven
 * apart on purpose to reach the assertions. The later ones go through TKRLHashedStringList, where
 * a change to the list must leave lookups correct without further calls. Lookups ignore case until
 * told otherwise, and in the fixed cases the last of several equal items is the one answered.
 */
#include "core/uKRLHashes.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "fakes/ExceptionText.h"
#include "platform/rtl/Locale.h"

namespace kx {
namespace {

bool SameUpper(StringView a, StringView b) { return AnsiUpperCase(a) == AnsiUpperCase(b); }

String AssertionText(int line) { return u"Assertion failure (kx/krl/uKRLHashes, line " + IntToStr(line) + u")"; }

TEST(TKxSLHash, KeysHashByRotatingAndXoringTheirUnits) {
  struct Case {
    StringView key;
    std::uint32_t hash;
  };
  // Each step rotates the running value left by two bits and XORs in the next unit, so sixteen
  // steps make a full turn of 32. In the last case A (0x41) thus lands unrotated on Q (0x51).
  const Case cases[] = {
      {u"", 0},
      {u"A", 0x41},
      {u"AB", 0x146},  // (0x41 << 2) ^ 0x42
      {u"\uFFFF\uFFFF", 0x3FFFC ^ 0xFFFF},
      // Seventeen units: the first unit's bits have rotated past bit 31 and come round again.
      {u"ABCDEFGHIJKLMNOPQ", 0xF18E5B35u},
  };
  for (const Case& c : cases) EXPECT_EQ(TKxSLHash::HashOf(c.key), c.hash) << StringToUtf8(c.key);
}

TEST(TKxSLHash, AnswersTheMostRecentEqualItemWithOrWithoutCase) {
  TStringList list;
  list.SetCommaText(u"a,b,č,a");
  TKxSLHash hash(list, 7);
  EXPECT_EQ(hash.IndexOf(u"a"), 3);
  EXPECT_EQ(hash.IndexOf(u"B"), 1);
  EXPECT_EQ(hash.IndexOf(u"Č"), 2);
  EXPECT_EQ(hash.IndexOf(u"x"), -1);
  hash.SetCaseSensitive(true);
  EXPECT_EQ(hash.IndexOf(u"B"), -1);
  EXPECT_EQ(hash.IndexOf(u"b"), 1);
  // One bucket makes all four entries collide, so only comparing the strings themselves can still
  // find č at 2.
  hash.SetBucketCount(1);
  EXPECT_EQ(hash.IndexOf(u"č"), 2);
}

TEST(TKxSLHash, ProgrammingErrorsNameTheUnitAndLine) {
  TStringList list;
  list.SetCommaText(u"a,b,c");
  TKxSLHash hash(list, 37);
  struct Case {
    std::function<void()> call;
    int line;
  };
  const Case cases[] = {
      {[&] { hash.Remove(3); }, 148},
      {[&] { hash.Exchange(3, 0); }, 175},
      {[&] { hash.Exchange(0, 3); }, 176},
      {[&] { hash.Modify(3, 0); }, 194},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageOf<EAssertionFailed>(c.call), AssertionText(c.line));

  // Only the index loses entry 1; the list still holds three strings. Index 1 therefore passes the
  // range checks above and fails at the later lookup of its entry, which reports differently for
  // the first and second argument of Exchange.
  hash.Remove(1);
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { hash.Exchange(1, 0); }), AssertionText(180));
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { hash.Exchange(0, 1); }), AssertionText(183));
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { hash.Modify(1, 0); }), AssertionText(196));

  // The list shrinks behind the index's back: entries now point past its end.
  TStringList same;
  same.SetCommaText(u"a,a");
  TKxSLHash stale(same, 37);
  same.Delete(1);
  // Both entries share a bucket because their keys are equal, and the newer one is met first: it
  // says 1 while the list has only index 0 left.
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { stale.IndexOf(u"a"); }), AssertionText(265));
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { stale.Remove(0); }), AssertionText(253));
}

TEST(TKRLHashedStringList, DuplicatesApplyToTheUnsortedList) {
  TKRLHashedStringList ignore;
  ignore.Add(u"a");
  // An ignored duplicate is answered with 1 while Count stays 1, so the result can't be used as an
  // item's index.
  EXPECT_EQ(ignore.AddObject(u"a", nullptr), 1);
  EXPECT_EQ(ignore.Add(u"A"), 1);
  EXPECT_EQ(ignore.Count(), 1);

  TKRLHashedStringList accept;
  accept.SetDuplicates(dupAccept);
  accept.Add(u"a");
  EXPECT_EQ(accept.Add(u"a"), 1);
  EXPECT_EQ(accept.Count(), 2);
  EXPECT_EQ(accept.IndexOf(u"a"), 1);

  TKRLHashedStringList error;
  error.SetDuplicates(dupError);
  error.Add(u"a");
  EXPECT_EQ(MessageOf<EStringListError>([&] { error.Add(u"a"); }), u"String list does not allow duplicates");
  EXPECT_EQ(error.Count(), 1);
}

TEST(TKRLHashedStringList, IndexFollowsTheListsCaseSensitivity) {
  TKRLHashedStringList list;
  list.Add(u"a");
  EXPECT_EQ(list.IndexOf(u"A"), 0);
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf(u"A"), -1);
  list.SetCaseSensitive(false);
  EXPECT_EQ(list.IndexOf(u"A"), 0);
}

// Random inserts, deletes, replacements, exchanges and moves; after each, every key must be found
// exactly when some item equals it, at an item that does.
TEST(TKRLHashedStringList, IndexStaysInStepWithEveryChange) {
  const StringView keys[] = {u"a", u"B", u"b", u"č", u"Č", u"x", u"yy", u"z"};
  // A fixed seed repeats the same run, so a failing step can be reproduced.
  std::mt19937 generator(108);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(generator); };
  TKRLHashedStringList list;
  list.SetDuplicates(dupAccept);
  for (int step = 0; step < 1500; ++step) {
    const int count = list.Count();
    const StringView key = keys[pick(8)];
    enum { kAdd, kInsert, kDelete, kPut, kExchange, kMove };
    // With fewer than two items only kAdd runs, since pick(0) would ask for the range 0 to -1,
    // which the distribution does not allow.
    int op = count < 2 ? kAdd : pick(6);
    // Grow past 101 items first (the index is rebuilt with more buckets), then churn.
    if (op == kDelete && step < 700) op = kInsert;
    switch (op) {
      case kAdd:
        list.Add(key);
        break;
      case kInsert:
        list.Insert(pick(count + 1), key);
        break;
      case kDelete:
        list.Delete(pick(count));
        break;
      case kPut:
        list.Put(pick(count), key);
        break;
      case kExchange:
        list.Exchange(pick(count), pick(count));
        break;
      case kMove:
        list.Move(pick(count), pick(count));
        break;
    }
    for (StringView k : keys) {
      const int found = list.IndexOf(k);
      bool present = false;
      for (int i = 0; i < list.Count() && !present; ++i) present = SameUpper(list[i], k);
      ASSERT_EQ(found >= 0, present) << step << " " << StringToUtf8(k);
      if (found >= 0) {
        ASSERT_TRUE(SameUpper(list[found], k)) << step;
      }
    }
  }
  EXPECT_GT(list.Count(), 101);
  list.Clear();
  EXPECT_EQ(list.IndexOf(u"a"), -1);
  list.Add(u"z");
  EXPECT_EQ(list.IndexOf(u"Z"), 0);
}

TEST(TKRLHashedStringList, BucketCountGrowsWithTheList) {
  TKRLHashedStringList list;
  list.SetDuplicates(dupAccept);
  struct Step {
    int count;
    int buckets;
  };
  // Counts must ascend because the loop only adds. The pairs straddle each threshold: 100 items
  // still use 37 buckets, the 101st brings 151.
  const Step steps[] = {{1, 37}, {100, 37}, {101, 151}, {1000, 151}, {1001, 1031}, {10000, 1031}, {10001, 2017}};
  for (const Step& s : steps) {
    while (list.Count() < s.count) list.Add(IntToStr(list.Count()));
    ASSERT_NE(list.Hash(), nullptr);
    EXPECT_EQ(list.Hash()->BucketCount(), s.buckets) << s.count;
  }
  EXPECT_EQ(list.IndexOf(u"9999"), 9999);
}

TEST(TKRLHashedStringList, SortingFreesTheIndexAndTheListSearchesAsThePlatformDoes) {
  TKRLHashedStringList list;
  list.SetCommaText(u"x,y,z");
  list.Delete(0);
  EXPECT_EQ(list.IndexOf(u"z"), 1);
  list.SetCommaText(u"m,c,a");
  EXPECT_NE(list.Hash(), nullptr);
  list.SetSorted(true);
  EXPECT_EQ(list.Hash(), nullptr);
  EXPECT_EQ(list.IndexOf(u"m"), 2);
  EXPECT_EQ(list.Add(u"b"), 1);
  EXPECT_EQ(list.Add(u"b"), 1);  // the sorted list's own duplicate answer: the existing index
  EXPECT_EQ(list.Hash(), nullptr);
  // Switching sorting off keeps the order a, b, c, m, so d is appended at 4 and the index comes
  // back.
  list.SetSorted(false);
  list.Add(u"d");
  EXPECT_EQ(list.IndexOf(u"D"), 4);
  EXPECT_EQ(list.IndexOf(u"a"), 0);
  EXPECT_NE(list.Hash(), nullptr);
}

}  // namespace
}  // namespace kx
