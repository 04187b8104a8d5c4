#include "core/KxCollections.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "core/KxSpecializedCollections.h"
#include "platform/rtl/Interfaces.h"

namespace kx {
namespace kx_collections_test {

class TKxSample {
 public:
  static String StaticClassName() { return u"TKxSample"; }
};

TEST(CollectionTypeNames, NamesAsTheRunTimeTypeInformationGivesThem) {
  EXPECT_EQ(TypeNameOf<int>(), u"Integer");
  EXPECT_EQ(TypeNameOf<std::int64_t>(), u"Int64");
  EXPECT_EQ(TypeNameOf<String>(), u"string");
  EXPECT_EQ(TypeNameOf<bool>(), u"Boolean");
  EXPECT_EQ(TypeNameOf<double>(), u"Double");
  EXPECT_EQ(TypeNameOf<TGUID>(), u"TGUID");
  EXPECT_EQ(TypeNameOf<TKxSample>(), u"TKxSample");
  EXPECT_EQ(TypeNameOf<TKxSample*>(), u"TKxSample");
  EXPECT_EQ(TypeNameOf<Ref<IInterface>>(), u"IInterface");
  EXPECT_EQ(TypeNameOf<TControl*>(), u"TControl");
}

TEST(EKRLGenericsCollectionsException, MessagesCarryTheCollectionAndTheElementType) {
  EKRLGenericsCollectionsException duplicate(SKRLGenericsDuplicateItem, {u"TKxThreadStrings", u"Integer"});
  EXPECT_EQ(duplicate.Message(), u"Pokus o pridanie duplicitnej položky do TKxThreadStrings<Integer> zoznamu.");
  EKRLGenericsCollectionsException locked(SKRLGenericsLockedRelease, {u"TKxThreadObjectList", u"TKxSample"});
  EXPECT_EQ(locked.Message(), u"Pokus o uvoľnenie zamknutého TKxThreadObjectList<TKxSample> zoznamu.");
  EXPECT_EQ(locked.ClassName(), u"EKRLGenericsCollectionsException");
  EXPECT_NE(dynamic_cast<Exception*>(locked.Clone().get()), nullptr);
}

// A collection whose end hands itself to someone that takes and drops a reference, as an end
// that notifies its observers does.
class TSelfReferencingCollection : public KxCollectionObject {
 public:
  TSelfReferencingCollection(std::atomic<int>& ends, std::atomic<int>& destroyed, std::vector<std::int32_t>* nested)
      : ends_(ends), destroyed_(destroyed), nested_(nested) {}
  ~TSelfReferencingCollection() override { ++destroyed_; }

 protected:
  void BeforeDestruction() noexcept override {
    ++ends_;
    if (nested_ == nullptr) return;
    Ref<IInterface> self(static_cast<IInterface*>(this));
    nested_->push_back(self.Detach()->_Release());
  }

 private:
  std::atomic<int>& ends_;
  std::atomic<int>& destroyed_;
  std::vector<std::int32_t>* nested_;
};

TEST(KxCollectionObject, AReferenceTheEndTakesAndDropsStartsNoSecondDestruction) {
  std::atomic<int> ends{0}, destroyed{0};
  std::vector<std::int32_t> nested;
  {
    Ref<IInterface> a(static_cast<IInterface*>(new TSelfReferencingCollection(ends, destroyed, &nested)));
    Ref<IInterface> b = a;
    a = nullptr;
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(nested, std::vector<std::int32_t>{0});
}

TEST(KxCollectionObjectThreads, TheLastTwoReferencesDroppedOnTwoThreadsEndItOnce) {
  for (int round = 0; round < 200; ++round) {
    std::atomic<int> ends{0}, destroyed{0};
    Ref<IInterface> first(static_cast<IInterface*>(new TSelfReferencingCollection(ends, destroyed, nullptr)));
    Ref<IInterface> second = first;
    std::latch ready(2);
    std::thread a([&] {
      ready.arrive_and_wait();
      first = nullptr;
    });
    std::thread b([&] {
      ready.arrive_and_wait();
      second = nullptr;
    });
    a.join();
    b.join();
    ASSERT_EQ(ends.load(), 1) << "round " << round;
    ASSERT_EQ(destroyed.load(), 1) << "round " << round;
  }
}

TEST(CFxCollectionsFactory, EachCallMakesAnIndependentCollection) {
  auto a = CFxCollectionsFactory<int>::NewList();
  auto b = CFxCollectionsFactory<int>::NewList();
  a->Add(1);
  EXPECT_EQ(b->GetCount(), 0);
  EXPECT_EQ(a->GetCount(), 1);
  auto s1 = CFxHashSetFactory<int>::New();
  auto s2 = CFxHashSetFactory<int>::New();
  s1->Add(1);
  EXPECT_EQ(s2->GetCount(), 0);
  auto d1 = CFxDictionaryFactory<int, int>::New();
  auto d2 = CFxDictionaryFactory<int, int>::New();
  d1->Add(1, 1);
  EXPECT_EQ(d2->GetCount(), 0);
  EXPECT_EQ(a->_AddRef(), 2);  // the factory's caller holds the only reference
  a->_Release();
}

TEST(CFxCollectionsFactory, TheListGuidDoesNotDependOnTheElementType) {
  static_assert(IKxList<int>::IID == IKxList<String>::IID);
  static_assert(IKxThreadList<int>::IID == TGUID::FromLiteral("{1CE6184E-9947-45BA-8214-83CBFFFF9B70}"));
  auto strings = CFxCollectionsFactory<String>::NewList();
  void* found = nullptr;
  ASSERT_EQ(strings->QueryInterface(IKxList<int>::IID, &found), S_OK);
  ASSERT_EQ(found, static_cast<void*>(static_cast<IKxList<String>*>(strings.get())));
  strings->_Release();  // the query's reference
  EXPECT_FALSE(Supports<IKxHashSet<String>>(strings));
  // A typed query also compares the element type: no list of integers is handed out.
  EXPECT_FALSE(Supports<IKxList<int>>(strings));
  EXPECT_THROW(As<IKxList<int>>(strings), EIntfCastError);
  EXPECT_TRUE(Supports<IKxList<String>>(strings));
  auto objects = CFxObjectCollectionsFactory<TKxSample>::NewObjectList(false);
  EXPECT_TRUE(Supports<IKxList<TKxSample*>>(objects));
}

}  // namespace kx_collections_test
}  // namespace kx
