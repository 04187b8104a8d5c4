/*
 * Tests a cache that forgets entries by age in milliseconds, by number, or by both, and lists them
 * oldest first. Add and Find drop what the policy no longer allows, while changing the policy
 * drops nothing by itself. The tests pin the clock, move it by hand and read the remaining keys as
 * one string, which shows order and content together. Further cases cover replacement, removal,
 * assignment between caches, the supported interfaces and the release of counted values.
 */
#include "bo/uKxManagedCache.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/Clock.h"

namespace kx {
namespace {

using TTextCache = TKxManagedCache<String, String>;

// The cache's keys, oldest first.
String Keys(const Ref<TTextCache>& ACache) {
  // Reads the list and does not call Find, because a Find can drop or reorder entries. Keys of one
  // letter make the result readable: A, B and C give "ABC".
  String keys;
  for (const auto& item : ACache->GetAllItems()) keys += item.Key;
  return keys;
}

String Found(const Ref<TTextCache>& ACache, const String& AKey) {
  // The dash stands for a miss, so a test must not store it as a value.
  String value = u"-";
  return ACache->Find(AKey, value) ? value : u"-";
}

class ManagedCacheTest : public ::testing::Test {
 protected:
  // Moves the pinned tick count to AMilliseconds after the test's start.
  void At(std::uint64_t AMilliseconds) { fClock.TickCount(1000000 + AMilliseconds); }

  // Holds the tick count still, so an entry ages only when a test calls At and real running time
  // has no influence.
  TClockPin fClock;
  void SetUp() override { At(0); }
};

TEST(ManagedCacheForgetWhenTest, LimitsAreStrictAndNonPositiveAgeOrNegativeCountMeansNone) {
  struct Case {
    std::int32_t AgeGreater, MaxItems;
    std::uint64_t Age;
    std::int32_t Count;
    bool Outdated, Overloaded, Unlimited;
  };
  // An age of 1000 against a limit of 1000 is kept and 1001 is not; two items against a limit of 2
  // fit and three do not. Zero is treated differently by the two limits: no age limit, but a count
  // limit that allows no items.
  const Case cases[] = {
      {1000, 2, 1000, 2, false, false, false},  {1000, 2, 1001, 3, true, true, false},
      {0, -1, 5000000, 100000, false, false, true}, {-5, -1, 5000000, 100000, false, false, true},
      {0, 0, 0, 1, false, true, false},         {0, 0, 0, 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.AgeGreater << "/" << c.MaxItems << " age " << c.Age << " count " << c.Count);
    TKxManagedCacheForgetWhen policy;
    policy.AgeGreater = c.AgeGreater;
    policy.MaxItems = c.MaxItems;
    EXPECT_EQ(policy.IsOutdated(c.Age), c.Outdated);
    EXPECT_EQ(policy.IsOverloaded(c.Count), c.Overloaded);
    EXPECT_EQ(policy.Unlimited(), c.Unlimited);
  }
}

TEST(ManagedCacheForgetWhenTest, AssignCopiesBothLimitsAndIgnoresNil) {
  TKxManagedCacheForgetWhen source, target;
  source.AgeGreater = 250;
  source.MaxItems = 7;
  target.Assign(&source);
  EXPECT_EQ(target.AgeGreater, 250);
  EXPECT_EQ(target.MaxItems, 7);
  target.Assign(nullptr);
  EXPECT_EQ(target.AgeGreater, 250);
  EXPECT_EQ(target.MaxItems, 7);
}

TEST_F(ManagedCacheTest, CountLimitAloneMakesAHitTheYoungest) {
  // The first argument is the age limit and the second the count limit, so this cache limits only
  // the number.
  auto cache = MakeRef<TTextCache>(0, 2);
  cache->Add(u"A", u"a");
  cache->Add(u"B", u"b");
  cache->Add(u"C", u"c");
  EXPECT_EQ(Keys(cache), u"BC");
  EXPECT_EQ(Found(cache, u"A"), u"-");

  EXPECT_EQ(Found(cache, u"B"), u"b");
  EXPECT_EQ(Keys(cache), u"CB");
  // The hit on B turned "BC" into "CB". Adding D makes three entries and C, now the oldest, is
  // dropped, which leaves "BD".
  cache->Add(u"D", u"d");
  EXPECT_EQ(Keys(cache), u"BD");

  // The youngest stays where it is.
  EXPECT_EQ(Found(cache, u"D"), u"d");
  EXPECT_EQ(Keys(cache), u"BD");
}

TEST_F(ManagedCacheTest, AgeLimitForgetsOldEntriesAndHitsDoNotReorder) {
  auto cache = MakeRef<TTextCache>(1000, 2);
  cache->Add(u"A", u"a");
  At(100);
  cache->Add(u"B", u"b");
  // With an age limit set, a hit leaves A at the old end, so A is still the first to go when C
  // arrives.
  EXPECT_EQ(Found(cache, u"A"), u"a");
  EXPECT_EQ(Keys(cache), u"AB");

  At(200);
  cache->Add(u"C", u"c");  // over the count: the oldest goes, though it was just found
  EXPECT_EQ(Keys(cache), u"BC");

  At(1100);  // B is exactly 1000 ms old: not older than the limit
  EXPECT_EQ(Found(cache, u"C"), u"c");
  EXPECT_EQ(Keys(cache), u"BC");

  At(1101);
  // B was added at 100 and is now 1001 ms old, so looking up C drops it. C dates from 200 and
  // stays.
  EXPECT_EQ(Found(cache, u"C"), u"c");
  EXPECT_EQ(Keys(cache), u"C");

  At(5000);
  // Add checks ages as well: C is 4800 ms old and goes, although one more entry would fit the
  // count limit.
  cache->Add(u"D", u"d");
  EXPECT_EQ(Keys(cache), u"D");
}

TEST_F(ManagedCacheTest, AgeLimitWithoutCountLimitKeepsAnyNumber) {
  auto cache = MakeRef<TTextCache>(1000, -1);
  for (char16_t c = u'a'; c <= u'z'; ++c) cache->Add(String(1, c), String(1, c));
  EXPECT_EQ(cache->GetCount(), 26);
  EXPECT_EQ(Found(cache, u"a"), u"a");
  EXPECT_EQ(Keys(cache).substr(0, 2), u"ab");  // no reordering without a count limit
  At(1001);
  // All entries date from time 0. The expired ones are dropped before the lookup, so this one miss
  // empties the whole cache.
  EXPECT_EQ(Found(cache, u"z"), u"-");
  EXPECT_EQ(cache->GetCount(), 0);
}

TEST_F(ManagedCacheTest, NegativeAgeWithCountLimitDoesNotReorderOnHit) {
  auto cache = MakeRef<TTextCache>(-1, 2);
  cache->Add(u"A", u"a");
  cache->Add(u"B", u"b");
  // A negative age limit means no ageing, just as zero does, but only with exactly zero does a hit
  // move the entry. A stays oldest and is dropped when C comes.
  EXPECT_EQ(Found(cache, u"A"), u"a");
  cache->Add(u"C", u"c");
  EXPECT_EQ(Keys(cache), u"BC");
}

TEST_F(ManagedCacheTest, ReplacingAValueKeepsItsAgeAndPlace) {
  auto cache = MakeRef<TTextCache>(1000, -1);
  cache->Add(u"A", u"a1");
  At(500);
  cache->Add(u"B", u"b");
  At(900);
  // The new value inherits the entry time 0, not 900. At 1001 the entry is therefore over the
  // limit, while B, from 500, is only 501 ms old.
  cache->Add(u"A", u"a2");
  EXPECT_EQ(Keys(cache), u"AB");
  EXPECT_EQ(Found(cache, u"A"), u"a2");
  At(1001);
  EXPECT_EQ(Found(cache, u"A"), u"-");
  EXPECT_EQ(Found(cache, u"B"), u"b");
}

TEST_F(ManagedCacheTest, NoItemsAllowedKeepsNothing) {
  auto cache = MakeRef<TTextCache>(0, 0);
  // The entry makes the count 1, which is over the limit of 0, so it is gone again before Add
  // returns.
  cache->Add(u"A", u"a");
  EXPECT_EQ(cache->GetCount(), 0);
  EXPECT_EQ(Found(cache, u"A"), u"-");
  cache->Add(u"A", u"a");
  EXPECT_EQ(cache->GetCount(), 0);
}

TEST_F(ManagedCacheTest, UnlimitedPolicyForgetsNothing) {
  for (const std::int32_t age : {0, -1000}) {
    SCOPED_TRACE(age);
    At(0);
    auto cache = MakeRef<TTextCache>(age, -1);
    for (int i = 0; i < 500; ++i) cache->Add(IntToStr(i), IntToStr(i));
    At(100000000);
    EXPECT_EQ(Found(cache, u"0"), u"0");
    cache->Add(u"x", u"x");
    EXPECT_EQ(cache->GetCount(), 501);
    // Without limits a hit does not reorder either: "0" was just found and is still the oldest.
    EXPECT_EQ(cache->GetAllItems()[0].Key, u"0");
  }
}

TEST_F(ManagedCacheTest, PolicyChangesApplyFromTheNextPurge) {
  auto cache = MakeRef<TTextCache>(0, -1);
  cache->Add(u"A", u"a");
  cache->Add(u"B", u"b");
  cache->Add(u"C", u"c");

  TKxManagedCacheForgetWhen policy;
  policy.AgeGreater = 0;
  policy.MaxItems = 1;
  cache->SetForgetWhen(&policy);
  EXPECT_EQ(cache->GetForgetWhen()->MaxItems, 1);
  EXPECT_NE(cache->GetForgetWhen(), &policy);  // copied, not taken over
  EXPECT_EQ(cache->GetCount(), 3);             // setting purges nothing
  // The lookup applies the new limit of 1 and drops A and B. C survives because it is the
  // youngest.
  EXPECT_EQ(Found(cache, u"C"), u"c");
  EXPECT_EQ(Keys(cache), u"C");

  cache->SetForgetWhen(nullptr);
  EXPECT_EQ(cache->GetForgetWhen()->MaxItems, 1);

  // The returned policy is the cache's own object, so changing it directly takes effect. C and D
  // fit the limit of 2, and E then pushes C out.
  cache->GetForgetWhen()->MaxItems = 2;
  cache->Add(u"D", u"d");
  cache->Add(u"E", u"e");
  EXPECT_EQ(Keys(cache), u"DE");
}

TEST_F(ManagedCacheTest, RemoveUnlinksFromAnyPlace) {
  auto cache = MakeRef<TTextCache>(0, -1);
  for (const char16_t* key : {u"A", u"B", u"C", u"D"}) cache->Add(key, key);
  // The removals take a middle entry, the oldest, the youngest, an unknown key and the last one
  // left. Adding E afterwards shows that both ends of the list were reset properly.
  cache->Remove(u"B");
  EXPECT_EQ(Keys(cache), u"ACD");
  cache->Remove(u"A");
  EXPECT_EQ(Keys(cache), u"CD");
  cache->Remove(u"D");
  EXPECT_EQ(Keys(cache), u"C");
  cache->Remove(u"nothing");
  EXPECT_EQ(Keys(cache), u"C");
  cache->Remove(u"C");
  EXPECT_EQ(cache->GetCount(), 0);
  cache->Add(u"E", u"e");
  EXPECT_EQ(Keys(cache), u"E");
  cache->Clear();
  EXPECT_EQ(cache->GetCount(), 0);
  EXPECT_EQ(cache->GetAllItems().Count(), 0);
}

TEST_F(ManagedCacheTest, KeysCompareExactlyUnlessAComparerIsGiven) {
  auto exact = MakeRef<TTextCache>(0, -1);
  exact->Add(u"Key", u"1");
  EXPECT_EQ(Found(exact, u"KEY"), u"-");

  class TCaseless : public TInterfacedObject, public IEqualityComparer<String> {
    KX_IMPLEMENTS(TInterfacedObject, IEqualityComparer<String>)
   public:
    bool Equals(const String& Left, const String& Right) override { return UpperCase(Left) == UpperCase(Right); }
    // Has to hash the same upper-cased text that Equals compares. Otherwise "Key" and "KEY" would
    // be equal but hash differently, and the lookup could miss.
    std::int32_t GetHashCode(const String& Value) override {
      return static_cast<std::int32_t>(std::hash<String>()(UpperCase(Value)));
    }
  };
  auto caseless = MakeRef<TTextCache>(0, -1, MakeRef<TCaseless>());
  caseless->Add(u"Key", u"1");
  EXPECT_EQ(Found(caseless, u"KEY"), u"1");
}

TEST_F(ManagedCacheTest, AssignCopiesTheSourceOldestFirstUnderTheOwnPolicy) {
  auto source = MakeRef<TTextCache>(0, -1);
  for (const char16_t* key : {u"A", u"B", u"C"}) source->Add(key, key);
  auto target = MakeRef<TTextCache>(0, 2);
  target->Add(u"X", u"x");
  At(10);
  // X is discarded, then A, B and C are added in that order under the target's limit of 2, so A
  // drops out again.
  target->Assign(source);
  EXPECT_EQ(Keys(target), u"BC");
  EXPECT_EQ(Keys(source), u"ABC");

  // The copies are as young as the assignment.
  target->GetForgetWhen()->AgeGreater = 5;
  target->GetForgetWhen()->MaxItems = -1;
  // The copies date from 10, so at 15 they are exactly 5 ms old and kept, and at 16 they are 6 ms
  // old and dropped.
  At(15);
  EXPECT_EQ(Found(target, u"B"), u"B");
  At(16);
  EXPECT_EQ(Found(target, u"B"), u"-");
}

TEST_F(ManagedCacheTest, AssignFromNilOrItselfAndFromASourceWithoutItems) {
  auto cache = MakeRef<TTextCache>(0, -1);
  cache->Add(u"A", u"a");
  cache->Add(u"B", u"b");
  // Must not clear first, or the cache would lose the entries it is about to copy.
  cache->Assign(cache);
  EXPECT_EQ(Keys(cache), u"AB");
  cache->Assign(nullptr);
  EXPECT_EQ(cache->GetCount(), 0);

  // A cache of another kind that cannot list its entries.
  class TOpaqueCache : public TInterfacedObject, public IKxManagedCache<String, String> {
    KX_IMPLEMENTS(TInterfacedObject, IKxManagedCache<String, String>)
   public:
    void Assign(const Ref<IKxManagedCache<String, String>>&) override {}
    void Clear() override {}
    void Add(const String&, const String&) override {}
    bool Find(const String&, String&) override { return false; }
    TKxManagedCacheForgetWhen* GetForgetWhen() override { return nullptr; }
    void SetForgetWhen(const TKxManagedCacheForgetWhen*) override {}
    void Remove(const String&) override {}
    std::int32_t GetCount() override { return 0; }
  };
  cache->Add(u"C", u"c");
  // The source does not offer the interface for listing entries. The failure has to come before
  // the target is cleared, so C is still there afterwards.
  EXPECT_THROW(cache->Assign(MakeRef<TOpaqueCache>()), EIntfCastError);
  EXPECT_EQ(Keys(cache), u"C");
}

TEST_F(ManagedCacheTest, AnswersItsInterfacesByGuid) {
  Ref<IKxManagedCache<String, String>> cache = MakeRef<TTextCache>(0, -1);
  // The extra parentheses keep the macro from splitting its argument at the comma in the template
  // list.
  EXPECT_TRUE((Supports<IKxManagedCacheItems<String, String>>(cache)));
  EXPECT_FALSE((Supports<IKxManagedCacheItems<String, int>>(cache)));
  void* raw = nullptr;
  ASSERT_EQ(cache->QueryInterface(TGUID::FromLiteral("{1D032DEF-E454-4CF2-BE87-303B821B888D}"), &raw), S_OK);
  // A successful QueryInterface hands out a counted reference, which has to be released by hand
  // because it sits in a raw pointer.
  static_cast<IInterface*>(raw)->_Release();
  ASSERT_EQ(cache->QueryInterface(TGUID::FromLiteral("{BF5EB935-C996-4462-A404-40C7B4E90C13}"), &raw), S_OK);
  static_cast<IInterface*>(raw)->_Release();
}

// A counted value that notes when it is freed.
class TTracked : public TInterfacedObject {
 public:
  TTracked(std::vector<String>& AFreed, String AName) : fFreed(AFreed), fName(std::move(AName)) {}
  ~TTracked() override { fFreed.push_back(fName); }

 private:
  // Refers to the test's vector, which therefore has to outlive the cache and each tracked value
  // in it.
  std::vector<String>& fFreed;
  String fName;
};

TEST_F(ManagedCacheTest, ForgottenRemovedClearedAndFinalEntriesReleaseTheirValues) {
  std::vector<String> freed;
  {
    auto cache = MakeRef<TKxManagedCache<String, Ref<IInterface>>>(0, 2);
    cache->Add(u"A", MakeRef<TTracked>(freed, u"a"));
    cache->Add(u"B", MakeRef<TTracked>(freed, u"b"));
    cache->Add(u"C", MakeRef<TTracked>(freed, u"c"));
    EXPECT_EQ(freed, std::vector<String>({u"a"}));
    // Replacing the value releases the old one at once, while the entry itself stays.
    cache->Add(u"B", MakeRef<TTracked>(freed, u"b2"));
    EXPECT_EQ(freed, std::vector<String>({u"a", u"b"}));
    Ref<IInterface> found;
    EXPECT_TRUE(cache->Find(u"B", found));  // moved to the young end: the entry is remade
    // The cache holds its own reference to "b2", so dropping this one frees nothing, even though
    // the entry was remade by the hit.
    found = nullptr;
    EXPECT_EQ(freed, std::vector<String>({u"a", u"b"}));
    cache->Remove(u"C");
    EXPECT_EQ(freed, std::vector<String>({u"a", u"b", u"c"}));
    cache->Add(u"D", MakeRef<TTracked>(freed, u"d"));
    // B and D are the entries left, so "b2" and "d" follow the three freed before and make five.
    // "e" is freed only when the cache itself goes out of scope.
    cache->Clear();
    EXPECT_EQ(freed.size(), 5u);
    cache->Add(u"E", MakeRef<TTracked>(freed, u"e"));
  }
  EXPECT_EQ(freed.size(), 6u);
  EXPECT_EQ(freed.back(), u"e");
}

}  // namespace
}  // namespace kx
