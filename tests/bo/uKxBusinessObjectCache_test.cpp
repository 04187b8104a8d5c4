/*
 * Tests a cache that keeps business objects by class and OID and asks an object space to load what
 * it lacks, and the reference-counted load cache wrapped around it. The fake spaces record their
 * Load calls, so a hit shows as a count that does not grow. An entry is used only while its object
 * still reports the OID it was asked for, and the least recently used entry goes when the cache is
 * full. An object space has to be connected before the first miss, while a hit works without one.
 */
#include "bo/uKxBusinessObjectCache.h"

#include <gtest/gtest.h>

#include "core/iKRLBuffers.h"
#include "fakes/FakeBusinessLayer.h"

namespace kx {
namespace {

using fakes::TFakeBusinessObjectSpace;

constexpr TGUID CLSID_Invoice = TGUID::FromLiteral("{0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}");
constexpr TGUID CLSID_Partner = TGUID::FromLiteral("{11223344-5566-4778-899A-ABBCCDDEEFF0}");

// An object space whose Load can be told to fail.
class TFailingObjectSpace : public TFakeBusinessObjectSpace {
 public:
  Ref<IKxBusinessObject> Load(const TGUID& AClsid, const String& AOID, bool ATest,
                              TKxBusinessObjectCaching ACaching) override {
    // The inherited Load runs before the failure, so that a failing call is counted too and the
    // tests can tell one attempt from two.
    Ref<IKxBusinessObject> object = TFakeBusinessObjectSpace::Load(AClsid, AOID, ATest, ACaching);
    if (fail) throw Exception(u"the database is gone");
    return object;
  }
  bool fail = false;
};

class BusinessObjectCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { fCache.ConnectToObjectSpace(fSpace); }

  Ref<TFailingObjectSpace> fSpace = MakeRef<TFailingObjectSpace>();
  TKxBusinessObjectCache fCache;
};

TEST_F(BusinessObjectCacheTest, KeyIsThePackedClassFollowedByTheOID) {
  EXPECT_EQ(TKxBusinessObjectCache::CacheKey(CLSID_Invoice, u"0000000001"),
            KRLGuid::Pack(CLSID_Invoice) + u"0000000001");
  // The packed class takes 26 characters and the OID 10. Because the class part has a fixed
  // length, different pairs of class and OID cannot run together into the same key.
  EXPECT_EQ(TKxBusinessObjectCache::CacheKey(CLSID_Invoice, u"0000000001").size(), 36u);
}

TEST_F(BusinessObjectCacheTest, ObjectIsLoadedOnceWithTheCallTestFlagAndCachingOn) {
  auto stored = fSpace->Store(CLSID_Invoice, u"0000000001");
  Ref<IKxBusinessObject> first = fCache.LoadBusinessObject(CLSID_Invoice, u"0000000001", true);
  // This call is a hit, so its false flag never reaches the object space; the single recorded Load
  // carries the true of the first call.
  Ref<IKxBusinessObject> second = fCache.LoadBusinessObject(CLSID_Invoice, u"0000000001", false);
  EXPECT_EQ(first.get(), static_cast<IKxBusinessObject*>(stored.get()));
  EXPECT_EQ(second.get(), first.get());
  EXPECT_EQ(fSpace->Calls(), std::vector<String>({u"Load " + CLSID_Invoice.ToString() + u" 0000000001 true sbocEnable"}));
}

TEST_F(BusinessObjectCacheTest, SameOIDInTwoClassesGivesTwoEntries) {
  auto invoice = fSpace->Store(CLSID_Invoice, u"0000000007");
  auto partner = fSpace->Store(CLSID_Partner, u"0000000007");
  // The first round fills both entries and the second must find them. With the OID alone as the
  // key, the two classes would answer for each other or push each other out.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(fCache.LoadBusinessObject(CLSID_Invoice, u"0000000007", false).get(),
              static_cast<IKxBusinessObject*>(invoice.get()));
    EXPECT_EQ(fCache.LoadBusinessObject(CLSID_Partner, u"0000000007", false).get(),
              static_cast<IKxBusinessObject*>(partner.get()));
  }
  EXPECT_EQ(fSpace->LoadCount(CLSID_Invoice, u"0000000007"), 1);
  EXPECT_EQ(fSpace->LoadCount(CLSID_Partner, u"0000000007"), 1);
}

TEST_F(BusinessObjectCacheTest, ObjectWhoseOIDChangedIsLoadedAnew) {
  auto stored = fSpace->Store(CLSID_Invoice, u"0000000001");
  fCache.LoadBusinessObject(CLSID_Invoice, u"0000000001", false);
  // Changes the very object the cache holds. The entry for 0000000001 now contains an object that
  // calls itself 0000000002, so it no longer counts as a hit and the space is asked a second time.
  stored->oid = u"0000000002";
  fCache.LoadBusinessObject(CLSID_Invoice, u"0000000001", false);
  EXPECT_EQ(fSpace->LoadCount(CLSID_Invoice, u"0000000001"), 2);

  // The comparison is exact: a change of letter case is a change.
  auto lettered = fSpace->Store(CLSID_Invoice, u"000000000A");
  fCache.LoadBusinessObject(CLSID_Invoice, u"000000000A", false);
  lettered->oid = u"000000000a";
  fCache.LoadBusinessObject(CLSID_Invoice, u"000000000A", false);
  EXPECT_EQ(fSpace->LoadCount(CLSID_Invoice, u"000000000A"), 2);
}

TEST_F(BusinessObjectCacheTest, NothingIsCachedWhenTheLoadFindsNothingOrFails) {
  EXPECT_FALSE(fCache.LoadBusinessObject(CLSID_Invoice, u"0000000404", false));
  // An empty result is not remembered, so the same question goes to the object space again and an
  // object stored in the meantime would be found.
  EXPECT_FALSE(fCache.LoadBusinessObject(CLSID_Invoice, u"0000000404", false));
  EXPECT_EQ(fSpace->LoadCount(CLSID_Invoice, u"0000000404"), 2);

  fSpace->Store(CLSID_Invoice, u"0000000500");
  fSpace->fail = true;
  EXPECT_THROW(fCache.LoadBusinessObject(CLSID_Invoice, u"0000000500", false), Exception);
  fSpace->fail = false;
  EXPECT_TRUE(fCache.LoadBusinessObject(CLSID_Invoice, u"0000000500", false));
  // One load is the failed attempt and the other the successful one, so the exception left no
  // entry behind.
  EXPECT_EQ(fSpace->LoadCount(CLSID_Invoice, u"0000000500"), 2);
}

TEST_F(BusinessObjectCacheTest, KeepsTheTenThousandMostRecentlyUsed) {
  auto oid = [](int AIndex) { return IntToStr(AIndex); };
  // With a limit of N, objects 0 to N-1 fill the cache exactly. Object N, stored by the next line,
  // is the one too many.
  for (int i = 0; i < KxBusinessObjectCacheMaxItems; ++i) fSpace->Store(CLSID_Invoice, oid(i));
  fSpace->Store(CLSID_Invoice, oid(KxBusinessObjectCacheMaxItems));
  for (int i = 0; i < KxBusinessObjectCacheMaxItems; ++i) fCache.LoadBusinessObject(CLSID_Invoice, oid(i), false);
  fCache.LoadBusinessObject(CLSID_Invoice, oid(0), false);  // found: now the most recent
  // The hit on 0 has moved it to the recent end, so 1 is now the oldest and has to make room for
  // this object.
  fCache.LoadBusinessObject(CLSID_Invoice, oid(KxBusinessObjectCacheMaxItems), false);

  fCache.LoadBusinessObject(CLSID_Invoice, oid(0), false);
  EXPECT_EQ(fSpace->LoadCount(CLSID_Invoice, oid(0)), 1);
  // Object 2 is looked up before 1 on purpose. Loading 1 again pushes out the oldest entry, which
  // would be 2 if this hit had not just made it recent.
  fCache.LoadBusinessObject(CLSID_Invoice, oid(2), false);
  EXPECT_EQ(fSpace->LoadCount(CLSID_Invoice, oid(2)), 1);
  fCache.LoadBusinessObject(CLSID_Invoice, oid(1), false);  // the least recent one went
  EXPECT_EQ(fSpace->LoadCount(CLSID_Invoice, oid(1)), 2);
}

TEST_F(BusinessObjectCacheTest, MissWithoutObjectSpaceIsAnAssertion) {
  // A cache of its own, because the one in the fixture is connected in SetUp.
  TKxBusinessObjectCache cache;
  EXPECT_FALSE(cache.GetObjectSpace());
  EXPECT_THROW(cache.LoadBusinessObject(CLSID_Invoice, u"0000000001", false), EAssertionFailed);
}

TEST_F(BusinessObjectCacheTest, ObjectSpaceCanBeReplacedAndSurvivesClearing) {
  auto stored = fSpace->Store(CLSID_Invoice, u"0000000001");
  fCache.LoadBusinessObject(CLSID_Invoice, u"0000000001", false);

  // The new space holds a different object under the same class and OID, so the pointer returned
  // tells which space it came from.
  auto other = MakeRef<TFakeBusinessObjectSpace>();
  other->Store(CLSID_Invoice, u"0000000001");
  fCache.ConnectToObjectSpace(other);
  EXPECT_EQ(fCache.GetObjectSpace().get(), static_cast<IKxObjectSpace*>(other.get()));
  EXPECT_EQ(fCache.LoadBusinessObject(CLSID_Invoice, u"0000000001", false).get(),
            static_cast<IKxBusinessObject*>(stored.get()));  // cached objects stay
  EXPECT_EQ(other->LoadCount(CLSID_Invoice, u"0000000001"), 0);

  // Taken while the cache holds the object. Clearing must give back exactly one reference and
  // leave the connection to the object space alone.
  const std::int32_t held = stored->RefCount();
  fCache.ClearLoadedBusinessObjects();
  EXPECT_EQ(stored->RefCount(), held - 1);
  EXPECT_EQ(fCache.GetObjectSpace().get(), static_cast<IKxObjectSpace*>(other.get()));
  fCache.LoadBusinessObject(CLSID_Invoice, u"0000000001", false);
  // With the entry gone, the same request is a miss and reaches the space connected last.
  EXPECT_EQ(other->LoadCount(CLSID_Invoice, u"0000000001"), 1);
}

TEST_F(BusinessObjectCacheTest, AssignTakesTheObjectsButNotTheObjectSpace) {
  fSpace->Store(CLSID_Invoice, u"0000000001");
  fSpace->Store(CLSID_Partner, u"0000000002");
  fCache.LoadBusinessObject(CLSID_Invoice, u"0000000001", false);
  fCache.LoadBusinessObject(CLSID_Partner, u"0000000002", false);

  // This space knows nothing of objects 1 and 2, so the copy can return them only if Assign
  // brought them over.
  auto other = MakeRef<TFakeBusinessObjectSpace>();
  other->Store(CLSID_Invoice, u"0000000003");
  TKxBusinessObjectCache copy;
  copy.ConnectToObjectSpace(other);
  copy.LoadBusinessObject(CLSID_Invoice, u"0000000003", false);
  copy.Assign(&fCache);

  EXPECT_EQ(copy.GetObjectSpace().get(), static_cast<IKxObjectSpace*>(other.get()));
  EXPECT_TRUE(copy.LoadBusinessObject(CLSID_Invoice, u"0000000001", false));
  EXPECT_TRUE(copy.LoadBusinessObject(CLSID_Partner, u"0000000002", false));
  EXPECT_EQ(other->LoadCount(CLSID_Invoice, u"0000000001"), 0);
  EXPECT_EQ(other->LoadCount(CLSID_Partner, u"0000000002"), 0);
  copy.LoadBusinessObject(CLSID_Invoice, u"0000000003", false);  // its own object went
  // Loaded once before Assign and once after, because the assigned entries replace the old ones
  // and are not merged with them.
  EXPECT_EQ(other->LoadCount(CLSID_Invoice, u"0000000003"), 2);

  // Self-assignment must not empty the cache before it has read it. Null, in contrast, empties it.
  copy.Assign(&copy);
  EXPECT_TRUE(copy.LoadBusinessObject(CLSID_Invoice, u"0000000001", false));
  copy.Assign(nullptr);
  copy.LoadBusinessObject(CLSID_Invoice, u"0000000001", false);
  // The space has no such object, but the attempt still counts. That it is the first one shows
  // that the lookup after the self-assignment was a hit.
  EXPECT_EQ(other->LoadCount(CLSID_Invoice, u"0000000001"), 1);
}

TEST(BusinessObjectLoadCacheTest, AnswersItsInterfacesAndForwardsToTheInnerCache) {
  auto space = MakeRef<TFakeBusinessObjectSpace>();
  auto stored = space->Store(CLSID_Invoice, u"0000000001");
  Ref<IKxBusinessObjectLoadCache> loadCache = MakeRef<TKxBusinessObjectLoadCache>();

  // The interfaces are queried from one another and must all lead to the same object: the space
  // set through the injection is seen through the second interface and in the inner cache, and the
  // way back gives the pointer the test started with.
  Ref<IKxObjectSpaceInjection> injection;
  ASSERT_TRUE(Supports<IKxObjectSpaceInjection>(loadCache, injection));
  injection->SetObjectSpace(space);
  Ref<IKxObtainObjectSpace> obtain;
  ASSERT_TRUE(Supports<IKxObtainObjectSpace>(loadCache, obtain));
  EXPECT_EQ(obtain->GetObjectSpace().get(), static_cast<IKxObjectSpace*>(space.get()));
  Ref<IKxBusinessObjectLoadCacheInternalServices> internals;
  ASSERT_TRUE(Supports<IKxBusinessObjectLoadCacheInternalServices>(loadCache, internals));
  EXPECT_EQ(internals->GetBusinessObjectCache()->GetObjectSpace().get(), static_cast<IKxObjectSpace*>(space.get()));
  Ref<IKxBusinessObjectLoadCache> again;
  ASSERT_TRUE(Supports<IKxBusinessObjectLoadCache>(obtain, again));
  EXPECT_EQ(again.get(), loadCache.get());

  EXPECT_EQ(loadCache->LoadBusinessObject(CLSID_Invoice, u"0000000001", true).get(),
            static_cast<IKxBusinessObject*>(stored.get()));
  loadCache->LoadBusinessObject(CLSID_Invoice, u"0000000001", true);
  EXPECT_EQ(space->LoadCount(CLSID_Invoice, u"0000000001"), 1);
  loadCache->ClearLoadedBusinessObjects();
  loadCache->LoadBusinessObject(CLSID_Invoice, u"0000000001", true);
  // Two loads in four steps: a miss, a hit, the clearing and another miss, so both loading and
  // clearing reach the inner cache.
  EXPECT_EQ(space->LoadCount(CLSID_Invoice, u"0000000001"), 2);
}

TEST(BusinessObjectLoadCacheTest, AssignsFromAnotherCacheUnlessNil) {
  auto space = MakeRef<TFakeBusinessObjectSpace>();
  space->Store(CLSID_Invoice, u"0000000001");
  TKxBusinessObjectCache source;
  source.ConnectToObjectSpace(space);
  source.LoadBusinessObject(CLSID_Invoice, u"0000000001", false);

  auto loadCache = MakeRef<TKxBusinessObjectLoadCache>();
  // A null source is accepted without an error and leaves the load cache unconnected.
  loadCache->AssignBusinessObjectLoadCache(nullptr);
  EXPECT_FALSE(loadCache->GetObjectSpace());
  loadCache->AssignBusinessObjectLoadCache(&source);
  // The source is connected to a space, but just its objects are taken over.
  EXPECT_FALSE(loadCache->GetObjectSpace());
  EXPECT_TRUE(loadCache->LoadBusinessObject(CLSID_Invoice, u"0000000001", false));  // a hit needs no object space
  // The one load is the source's own, made before the objects were assigned.
  EXPECT_EQ(space->LoadCount(CLSID_Invoice, u"0000000001"), 1);
}

TEST(BusinessObjectLoadCacheTest, ReleasingItReleasesTheObjectsAndTheObjectSpace) {
  auto space = MakeRef<TFakeBusinessObjectSpace>();
  auto stored = space->Store(CLSID_Invoice, u"0000000001");
  // Both baselines are read after Store, so they already include what the space itself holds.
  const std::int32_t spaceHeld = space->RefCount();
  const std::int32_t objectHeld = stored->RefCount();
  {
    Ref<IKxBusinessObjectLoadCache> loadCache = MakeRef<TKxBusinessObjectLoadCache>();
    // The interface obtained by As is a temporary that is released at the end of the statement, so
    // it does not disturb the counts below.
    As<IKxObjectSpaceInjection>(loadCache)->SetObjectSpace(space);
    loadCache->LoadBusinessObject(CLSID_Invoice, u"0000000001", false);
    EXPECT_EQ(space->RefCount(), spaceHeld + 1);
    EXPECT_EQ(stored->RefCount(), objectHeld + 1);
  }
  // The load cache had a single reference, which ended with the block. Counts back at the baseline
  // show that it let go of both the space and the object.
  EXPECT_EQ(space->RefCount(), spaceHeld);
  EXPECT_EQ(stored->RefCount(), objectHeld);
}

}  // namespace
}  // namespace kx
