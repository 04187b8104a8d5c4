/*
 * Checks a cache of fixed size that stores display results and condition values under a key, a
 * version and a sub-key. Entries fill the slots as a ring, so a full cache overwrites its oldest
 * entry, while hash chains over the same slots serve the lookups. A lookup reports through its
 * state argument whether the entry is valid, present but invalid, or not there. The tests follow
 * an entry from adding through invalidating and changing to eviction and clearing, and check that
 * slots and chains agree after each of these.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "bizgrids/uKxDBGrid.h"
#include "platform/rtl/Exceptions.h"

namespace kx {
namespace {

TKxEvalDisplayResult Text(StringView AText) {
  TKxEvalDisplayResult result;
  result.Data = String(AText);
  return result;
}

TEST(ExpressionResultCache, StartsEmptyWithEverySlotFree) {
  TKxQREvResultCache cache(4);
  EXPECT_EQ(cache.Newest(), -1);
  EXPECT_TRUE(cache.IsClear());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(cache.Slot(i).Key, u"0000000000");
    EXPECT_EQ(cache.Slot(i).Value_R.Data, u"?????");
    EXPECT_EQ(cache.Slot(i).Value_C, KxECRFalse);
    EXPECT_TRUE(cache.Chain(i).empty());
  }
  TQREvResultCacheFoundState found = cfsValid;
  const TKxEvalDisplayResult previous = Text(u"kept");
  // A miss hands back the caller's previous result, so a cell can go on showing its old text until
  // a new one is evaluated. The state starts as cfsValid to prove that the lookup sets it.
  EXPECT_EQ(cache.ValueResultOf(u"A01", 1, 0, found, previous).Data, u"kept");
  EXPECT_EQ(found, cfsNotFound);
  EXPECT_EQ(cache.ValueConditionOf(u"A01", 1, found), KxECRFalse);
  EXPECT_EQ(found, cfsNotFound);
  EXPECT_FALSE(cache.GetIsValid(u"A01", 1, 0));
  // Marking a missing entry must neither raise nor create one, unlike the Change methods, which
  // raise.
  cache.SetIsValid(u"A01", 1, 0, true);  // nothing to mark
  EXPECT_FALSE(cache.GetIsValid(u"A01", 1, 0));
}

TEST(ExpressionResultCache, TheOldestEntryIsOverwrittenFirst) {
  TKxQREvResultCache cache(3);
  // Three slots take four entries: A01, A02 and A03 go to slots 0, 1 and 2, then A04 wraps round
  // to slot 0 and pushes out A01.
  for (const char16_t* oid : {u"A01", u"A02", u"A03", u"A04"}) cache.AddResult(oid, 1, 0, Text(oid));
  TQREvResultCacheFoundState found = cfsValid;
  cache.ValueResultOf(u"A01", 1, 0, found);
  EXPECT_EQ(found, cfsNotFound);
  EXPECT_EQ(cache.ValueResultOf(u"A02", 1, 0, found).Data, u"A02");
  EXPECT_EQ(found, cfsValid);
  EXPECT_EQ(cache.ValueResultOf(u"A04", 1, 0, found).Data, u"A04");
  EXPECT_EQ(found, cfsValid);
  EXPECT_EQ(cache.Newest(), 0);
  EXPECT_EQ(cache.Slot(0).Key, u"A04");
}

TEST(ExpressionResultCache, InvalidEntriesKeepTheirValueUntilChanged) {
  TKxQREvResultCache cache(5);
  cache.AddResult(u"0000000007", 3, 0, Text(u"old"));
  cache.SetIsValid(u"0000000007", 3, 0, false);
  TQREvResultCacheFoundState found = cfsValid;
  // An invalid entry still returns its old value, and only the state tells the caller to evaluate
  // it again. Changing the value makes the entry valid.
  EXPECT_EQ(cache.ValueResultOf(u"0000000007", 3, 0, found).Data, u"old");
  EXPECT_EQ(found, cfsNotValid);
  EXPECT_FALSE(cache.GetIsValid(u"0000000007", 3, 0));

  cache.ChangeValueResult(u"0000000007", 3, 0, Text(u"new"));
  EXPECT_EQ(cache.ValueResultOf(u"0000000007", 3, 0, found).Data, u"new");
  EXPECT_EQ(found, cfsValid);
  // The change kept the entry's slot: the ring goes on where it was.
  EXPECT_EQ(cache.Newest(), 0);

  cache.AddCondition(u"0000000007", 3, KxECRTrue);
  // Conditions live under sub-key 1, so this marks the condition only, not the result stored under
  // sub-key 0.
  cache.SetIsValid(u"0000000007", 3, 1, false);
  EXPECT_EQ(cache.ValueConditionOf(u"0000000007", 3, found), KxECRTrue);
  EXPECT_EQ(found, cfsNotValid);
  cache.ChangeValueCondition(u"0000000007", 3, KxECRError);
  EXPECT_EQ(cache.ValueConditionOf(u"0000000007", 3, found), KxECRError);
  EXPECT_EQ(found, cfsValid);
}

TEST(ExpressionResultCache, ChangingAMissingEntryRaises) {
  TKxQREvResultCache cache(2);
  // The single entry has version 1 and sub-key 0. Each case misses it in a different part: the
  // key, the version or the sub-key.
  cache.AddResult(u"0000000001", 1, 0, Text(u"x"));
  const struct {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"condition never added", [&] { cache.ChangeValueCondition(u"0000000009", 1, KxECRTrue); }},
      {"result of another version", [&] { cache.ChangeValueResult(u"0000000001", 2, 0, Text(u"y")); }},
      {"result of another sub-key", [&] { cache.ChangeValueResult(u"0000000001", 1, 2, Text(u"y")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Caught by hand, not with EXPECT_THROW, because the message is checked too.
    try {
      c.change();
      ADD_FAILURE() << "no exception";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), u"Hodnota v cachi nenájdená");
    }
  }
}

TEST(ExpressionResultCache, VersionsAndSubKeysAreEntriesOfTheirOwn) {
  TKxQREvResultCache cache(4);
  cache.AddResult(u"0000000001", 1, 0, Text(u"v1"));
  cache.AddResult(u"0000000001", 2, 0, Text(u"v2"));
  cache.AddResult(u"0000000001", 2, 2, Text(u"colour"));
  TQREvResultCacheFoundState found = cfsNotFound;
  EXPECT_EQ(cache.ValueResultOf(u"0000000001", 1, 0, found).Data, u"v1");
  EXPECT_EQ(found, cfsValid);
  EXPECT_EQ(cache.ValueResultOf(u"0000000001", 2, 0, found).Data, u"v2");
  EXPECT_EQ(cache.ValueResultOf(u"0000000001", 2, 2, found).Data, u"colour");
  // Keys compare exactly.
  cache.ValueResultOf(u"000000000A", 1, 0, found);
  EXPECT_EQ(found, cfsNotFound);
}

TEST(ExpressionResultCache, HashOfTheFirstThreeCharactersAndTheSubKey) {
  const struct {
    const char16_t* key;
    std::int32_t subKey;
    std::int32_t hash;
  } cases[] = {
      {u"", 0, 0},
      {u"A", 2, 0},
      {u"AB", 1, 0},
      {u"ABC", 0, 0x41424300},
      {u"ABCDEFG", 1, 0x41424301},
      {u"ABC", 258, 0x41424302},  // only the sub-key's low byte
      // A negative sum is shifted right as an unsigned number.
      {u"\u00FF00", 0, static_cast<std::int32_t>(0xFF303000u >> 1)},
      // Only the low byte of each character counts.
      {u"\u0141BC", 0, 0x41424300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.subKey));
    EXPECT_EQ(TKxQREvResultCache::HashOf(c.key, c.subKey), c.hash);
  }
  TKxQREvResultCache cache(7);
  // The bucket is the hash modulo the cache's size, here 3. It can serve as an index directly
  // because the hash is not negative.
  EXPECT_EQ(cache.BucketOf(u"ABC", 0), 0x41424300 % 7);
}

TEST(ExpressionResultCache, ShortKeysShareBucketZeroAndAreFound) {
  TKxQREvResultCache cache(5);
  cache.AddResult(u"A", 1, 0, Text(u"one"));
  cache.AddResult(u"AB", 1, 0, Text(u"two"));
  cache.AddResult(u"", 1, 2, Text(u"none"));
  // All three hash to 0 and share one chain, so a lookup there must compare the whole key, version
  // and sub-key.
  EXPECT_EQ(cache.Chain(0).size(), 3u);
  TQREvResultCacheFoundState found = cfsNotFound;
  EXPECT_EQ(cache.ValueResultOf(u"A", 1, 0, found).Data, u"one");
  EXPECT_EQ(cache.ValueResultOf(u"AB", 1, 0, found).Data, u"two");
  EXPECT_EQ(cache.ValueResultOf(u"", 1, 2, found).Data, u"none");
  EXPECT_EQ(found, cfsValid);
}

// An object without OID yet carries "0000000000". Its entry must leave its chain when its slot is
// taken, or the chain would keep a slot that now belongs to another key (and, with one bucket,
// point to itself).
TEST(ExpressionResultCache, TheEmptyOidIsCachedAndEvictedLikeAnyOther) {
  TKxQREvResultCache cache(1);
  cache.AddResult(u"0000000000", 1, 0, Text(u"new object"));
  TQREvResultCacheFoundState found = cfsNotFound;
  EXPECT_EQ(cache.ValueResultOf(u"0000000000", 1, 0, found).Data, u"new object");
  EXPECT_EQ(found, cfsValid);
  cache.AddResult(u"0000000001", 1, 0, Text(u"stored object"));
  // With one slot and one bucket the new entry reuses the slot and the chain of the old one. A
  // size of 1 shows that the old link was removed before the new one was made.
  ASSERT_EQ(cache.Chain(0).size(), 1u);
  cache.ValueResultOf(u"0000000000", 1, 0, found);
  EXPECT_EQ(found, cfsNotFound);
  EXPECT_EQ(cache.ValueResultOf(u"0000000001", 1, 0, found).Data, u"stored object");

  TKxQREvResultCache ring(3);
  // Sixteen entries go through three slots, so every slot is reused several times, also by the key
  // that free slots carry.
  for (int round = 0; round < 4; ++round)
    for (const char16_t* oid : {u"0000000000", u"0000000001", u"0000000002", u"0000000003"})
      ring.AddResult(oid, round, 0, Text(oid));
  std::size_t linked = 0;
  for (int bucket = 0; bucket < ring.Size(); ++bucket) {
    const auto chain = ring.Chain(bucket);
    // A slot linked twice in a chain would make the set smaller than the chain. Together with the
    // total of 3 this means that each slot hangs in exactly one place.
    EXPECT_EQ(std::set<const TQREvResultCacheItem*>(chain.begin(), chain.end()).size(), chain.size());
    linked += chain.size();
  }
  EXPECT_EQ(linked, 3u);
}

TEST(ExpressionResultCache, ClearEmptiesEverySlotOnce) {
  TKxQREvResultCache cache(3);
  cache.AddResult(u"B01", 1, 0, Text(u"x"));
  cache.AddCondition(u"B02", 1, KxECRTrue);
  EXPECT_FALSE(cache.IsClear());
  cache.Clear();
  EXPECT_TRUE(cache.IsClear());
  EXPECT_EQ(cache.Newest(), -1);
  TQREvResultCacheFoundState found = cfsValid;
  cache.ValueResultOf(u"B01", 1, 0, found);
  EXPECT_EQ(found, cfsNotFound);
  // The slots must look as in a new cache and the chains must be empty too, or a lookup could
  // still reach a cleared slot.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cache.Slot(i).Key, u"0000000000");
    EXPECT_EQ(cache.Slot(i).Value_R.Data, u"?????");
    EXPECT_TRUE(cache.Chain(i).empty());
  }
  // Clearing a clear cache leaves it alone; the next entry takes the first slot again.
  cache.Clear();
  // Newest() is -1 after clearing, so the next entry goes to slot 0, not to slot 2 after the two
  // entries added before.
  cache.AddResult(u"B03", 1, 0, Text(u"y"));
  EXPECT_EQ(cache.Newest(), 0);
  EXPECT_EQ(cache.Slot(0).Key, u"B03");
}

}  // namespace
}  // namespace kx
