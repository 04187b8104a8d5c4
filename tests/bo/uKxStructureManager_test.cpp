/*
 * Checks the registry that keeps one structure of fields and keys per class id. GetStructure
 * creates and registers on first use, while TryGetStructure only looks; clearing empties a
 * structure in place, and unregistering also forgets it. The null structure and new structures
 * live outside that registry. The last tests run lookups and registrations from several threads,
 * and one covers the global manager that exists between InitializeKxBo and FinalizeKxBo.
 */
#include "bo/uKxStructureManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "bo/KxBoStartup.h"
#include "core/KxCoreStartup.h"
#include "core/iKRLBuffers.h"

namespace kx {
namespace {

const TGUID kInvoice = TGUID::FromLiteral("{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}");
const TGUID kPartner = TGUID::FromLiteral("{F9E8D7C6-B5A4-4392-8170-6F5E4D3C2B1A}");

// Wraps the untyped out parameter. The cast from void* is unchecked, so the id passed and the type
// cast to must both come from T.
template <typename T>
Ref<T> Get(IKxStructureManager* AManager, StringView APackedClsid) {
  void* p = nullptr;
  AManager->GetStructure(APackedClsid, T::IID, &p);
  return Ref<T>::Adopt(static_cast<T*>(p));
}

template <typename T>
bool TryGet(IKxStructureManager* AManager, const TGUID& ACLSID, Ref<T>& AOut) {
  // The pointer starts out invalid on purpose: a lookup that finds nothing must overwrite it with
  // null, and the tests would notice if it did not.
  void* p = reinterpret_cast<void*>(1);
  const bool found = AManager->TryGetStructure(ACLSID, T::IID, &p);
  AOut = Ref<T>::Adopt(static_cast<T*>(p));
  return found;
}

template <typename T>
Ref<T> NullOf(IKxStructureManager* AManager) {
  void* p = nullptr;
  AManager->NullStructure(T::IID, &p);
  return Ref<T>::Adopt(static_cast<T*>(p));
}

template <typename T>
Ref<T> NewOf(IKxStructureManager* AManager) {
  void* p = nullptr;
  AManager->NewStructure(T::IID, &p);
  return Ref<T>::Adopt(static_cast<T*>(p));
}

// Adds one string field, which is enough to make a structure count as not empty.
void RegisterField(const Ref<IKxStructureDefinition>& ADefinition, std::int32_t ACode, StringView AName) {
  TKxBusinessFieldDescRecord field;
  field.Code = ACode;
  field.Name = String(AName);
  field.DataType = dtString;
  ADefinition->RegisterField(&field);
}

class StructureManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { InitializeKxCore(); }
  void TearDown() override {
    // The manager must go before the core is finalized; left to the fixture's destructor, it would
    // outlive TearDown.
    manager_ = nullptr;
    FinalizeKxCore();
  }

  IKxStructureManager* manager() { return manager_.get(); }
  // Lets a test end the manager early. TearDown then sets an already empty reference to null,
  // which does no harm.
  void DropManager() { manager_ = nullptr; }
  Ref<IKxStructureManagerService> service() { return As<IKxStructureManagerService>(manager_); }

 private:
  // The temporary from MakeRef lives to the end of this expression, so the member takes its own
  // reference before the temporary lets go.
  Ref<IKxStructureManager> manager_{MakeRef<TKxStructureManager>().get()};
};

TEST_F(StructureManagerTest, OneStructurePerClassWhetherAskedByClsidOrPackedText) {
  Ref<IKxBOFieldsStructure> missing;
  EXPECT_FALSE(TryGet(manager(), kInvoice, missing));
  EXPECT_EQ(missing, nullptr);
  // Asking registered nothing.
  EXPECT_FALSE(TryGet(manager(), kInvoice, missing));

  // Unlike the lookups above, this call creates and registers the structure.
  Ref<IKxStructureDefinition> byClsid = GetStructure<IKxStructureDefinition>(manager(), kInvoice);
  RegisterField(byClsid, 1, u"Number");
  Ref<IKxBOFieldsStructure> byText = Get<IKxBOFieldsStructure>(manager(), KRLGuid::Pack(kInvoice));
  ASSERT_TRUE(byText);
  EXPECT_EQ(byText->GetCount(), 1);
  EXPECT_EQ(byText->GetClsid(), KRLGuid::Pack(kInvoice));
  EXPECT_FALSE(byText->GetCloned());
  EXPECT_TRUE(Supports<IKxManagerStructure>(byText));
  // Both sides are compared through the same interface, because pointers to different interfaces
  // of one object need not be equal.
  EXPECT_EQ(As<IKxStructureDefinition>(byText), byClsid);

  Ref<IKxBOFieldsStructure> found;
  EXPECT_TRUE(TryGet(manager(), kInvoice, found));
  EXPECT_EQ(found, byText);
  // Another class has a structure of its own.
  EXPECT_NE(As<IKxStructureDefinition>(GetStructure<IKxBOFieldsStructure>(manager(), kPartner)), byClsid);

  // A registered structure without the interface asked for: found, nothing handed out.
  Ref<IKxStructureManager> notAStructureInterface;
  // The result says only that the class is registered, so a caller must test the returned
  // reference as well.
  EXPECT_TRUE(TryGet(manager(), kInvoice, notAStructureInterface));
  EXPECT_EQ(notAStructureInterface, nullptr);
}

TEST_F(StructureManagerTest, AStructureWithoutTheInterfaceAskedForIsNotRegistered) {
  void* p = nullptr;
  EXPECT_THROW(manager()->GetStructure(kInvoice, IKxStructureManager::IID, &p), EAssertionFailed);
  EXPECT_EQ(p, nullptr);
  Ref<IKxStructure> missing;
  // The failed request must not leave a structure behind, so the class is still unknown here.
  EXPECT_FALSE(TryGet(manager(), kInvoice, missing));
  EXPECT_THROW(manager()->NewStructure(IKxStructureManager::IID, &p), EAssertionFailed);
  EXPECT_THROW(manager()->NullStructure(IKxStructureManager::IID, &p), EAssertionFailed);
}

TEST_F(StructureManagerTest, ClearKeepsTheClassRegisteredAndEmpty) {
  Ref<IKxStructureDefinition> definition = GetStructure<IKxStructureDefinition>(manager(), kInvoice);
  RegisterField(definition, 1, u"Number");
  TKxBusinessKeyDescRecord key;
  key.fName = u"ByNumber";
  definition->RegisterKey(&key);
  Ref<IKxBOFieldsStructure> fields = As<IKxBOFieldsStructure>(definition);
  // The clone stays referenced through the test, so a later clone cannot reuse its address and
  // look like the same object.
  Ref<IKxFieldsStructure> clone = fields->Clone(nullptr);

  service()->ClearStructure(kInvoice);
  EXPECT_TRUE(fields->IsEmpty());
  EXPECT_EQ(As<IKxKeysStructure>(definition)->GetCount(), 0);
  // The clone was let go: the next one is new.
  EXPECT_NE(fields->Clone(nullptr), clone);
  Ref<IKxStructureDefinition> again;
  EXPECT_TRUE(TryGet(manager(), kInvoice, again));
  // Clearing works in place: references taken earlier still point at the registered structure.
  EXPECT_EQ(again, definition);
  // A class never asked for is nothing to clear.
  service()->ClearStructure(kPartner);
  Ref<IKxStructure> missing;
  EXPECT_FALSE(TryGet(manager(), kPartner, missing));
}

TEST_F(StructureManagerTest, AfterUnregisteringANewStructureIsMade) {
  Ref<IKxStructureDefinition> first = GetStructure<IKxStructureDefinition>(manager(), kInvoice);
  RegisterField(first, 1, u"Number");
  service()->UnregisterStructure(kInvoice);
  // Holders of the old structure keep a live object, but its fields are gone.
  EXPECT_TRUE(As<IKxFieldsStructure>(first)->IsEmpty());
  Ref<IKxStructure> missing;
  EXPECT_FALSE(TryGet(manager(), kInvoice, missing));
  Ref<IKxStructureDefinition> second = GetStructure<IKxStructureDefinition>(manager(), kInvoice);
  // The old structure is still held by first, so differing pointers really mean two objects.
  EXPECT_NE(second, first);
  service()->UnregisterStructure(kPartner);
}

TEST_F(StructureManagerTest, NullStructureIsOneObjectNeverFoundByClsid) {
  Ref<IKxFieldsStructure> null = NullOf<IKxFieldsStructure>(manager());
  ASSERT_TRUE(null);
  EXPECT_EQ(NullOf<IKxFieldsStructure>(manager()), null);
  EXPECT_TRUE(null->IsEmpty());
  EXPECT_EQ(null->GetClsid(), KRLGuid::NullPacked());
  Ref<IKxFieldsStructure> found;
  EXPECT_FALSE(TryGet(manager(), TGUID{}, found));
  // Asking by the default class id registers an ordinary structure, separate from the null one.
  EXPECT_NE(GetStructure<IKxFieldsStructure>(manager(), TGUID{}), null);
  // A clone of it is let go with the manager.
  EXPECT_EQ(null->Clone(nullptr), null->Clone(nullptr));
}

TEST_F(StructureManagerTest, NewStructureIsNewEachTimeAndTakesAnyName) {
  Ref<IKxStructureDefinition> a = NewOf<IKxStructureDefinition>(manager());
  Ref<IKxStructureDefinition> b = NewOf<IKxStructureDefinition>(manager());
  EXPECT_NE(a, b);
  RegisterField(a, 1, u"U_Anything");
  EXPECT_EQ(As<IKxFieldsStructure>(a)->GetClsid(), u"");
  // Registered structures do offer this interface, so its absence marks one that the manager does
  // not keep.
  EXPECT_FALSE(Supports<IKxManagerStructure>(a));
}

TEST_F(StructureManagerTest, TheManagersEndEmptiesItsStructures) {
  Ref<IKxFieldsStructure> fields = GetStructure<IKxFieldsStructure>(manager(), kInvoice);
  RegisterField(As<IKxStructureDefinition>(fields), 1, u"Number");
  Ref<IKxFieldsStructure> clone = fields->Clone(nullptr);
  clone = nullptr;
  DropManager();
  // The test's reference keeps the structure alive past its manager. The fields are emptied, but
  // the class id remains.
  EXPECT_TRUE(fields->IsEmpty());
  EXPECT_EQ(fields->GetClsid(), KRLGuid::Pack(kInvoice));
}

TEST_F(StructureManagerTest, TheLayersStartUpInstallsTheGlobalManager) {
  InitializeKxBo();
  Ref<IKxStructureManager> global = GetStructureManager();
  ASSERT_TRUE(global);
  EXPECT_TRUE(Supports<IKxStructureManagerService>(global));
  int reads = 0;
  StructureManager::Read([&](IKxStructureManager* AManager) {
    ++reads;
    EXPECT_EQ(AManager, global.get());
  });
  EXPECT_EQ(reads, 1);
  // The test gives up its own reference first, so that it does not keep the manager alive beyond
  // the layer's end.
  global = nullptr;
  FinalizeKxBo();
  EXPECT_EQ(GetStructureManager(), nullptr);
  // With no global manager the callback is not run, and the count stays at 1.
  StructureManager::Read([&](IKxStructureManager*) { ++reads; });
  EXPECT_EQ(reads, 1);
}

// A suite name of its own lets the thread tests be picked out with a gtest filter.
class StructureManagerThreads : public StructureManagerTest {};

TEST_F(StructureManagerThreads, ManyThreadsAskingForOneClassGetOneStructure) {
  constexpr int kThreads = 8;
  std::vector<IInterface*> got(kThreads, nullptr);
  // The references are kept until the comparison, so equal addresses mean one object and not a
  // reused one.
  std::vector<Ref<IKxStructureDefinition>> held(kThreads);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop goes on changing it. Each thread writes only
    // its own elements of vectors sized beforehand, so no lock is needed.
    threads.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      held[static_cast<std::size_t>(i)] = GetStructure<IKxStructureDefinition>(manager(), kInvoice);
      got[static_cast<std::size_t>(i)] = held[static_cast<std::size_t>(i)].get();
    });
  }
  // The threads spin until this point, which makes their first requests fall close together.
  go = true;
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)], got[0]) << i;
  EXPECT_NE(got[0], nullptr);
}

// Readers search the list while other classes are registered and unregistered.
TEST_F(StructureManagerThreads, LookupsMeetRegistrationAndUnregistration) {
  std::atomic<bool> stop{false};
  std::atomic<int> passes{0};
  std::thread reader([&] {
    while (!stop.load()) {
      Ref<IKxStructure> s;
      // The outcome is ignored, since the writer keeps adding and removing this class and either
      // answer is right.
      TryGet(manager(), kInvoice, s);
      GetStructure<IKxStructure>(manager(), kPartner);
      ++passes;
    }
  });
  for (int i = 0; i < 200; ++i) {
    const TGUID clsid = CreateGUID();
    GetStructure<IKxStructure>(manager(), clsid);
    GetStructure<IKxStructure>(manager(), kInvoice);
    service()->UnregisterStructure(clsid);
    service()->UnregisterStructure(kInvoice);
  }
  // On a busy machine the reader may not have started before the writer is done.
  while (passes.load() == 0) std::this_thread::yield();
  stop = true;
  reader.join();
  Ref<IKxStructure> s;
  // The writer's last step removed kInvoice and the reader only looks it up, so it is gone. The
  // reader did register kPartner, which needs the one completed pass waited for above.
  EXPECT_FALSE(TryGet(manager(), kInvoice, s));
  EXPECT_TRUE(TryGet(manager(), kPartner, s));
}

}  // namespace
}  // namespace kx
