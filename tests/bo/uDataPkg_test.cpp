/*
 * Checks a package of business object references: each entry has a cookie, an OID, key values and
 * possibly an open moniker, and the package can index its entries by OID and by key. The
 * DataPackage fixture joins the package to a fake object space, a fake moniker factory and a
 * recording wait window, and derived fixtures add key structures, unique indexes or a loading
 * service. Tests change the package through its own calls or through the data items of a
 * collection, then read the result back by cookie, by walking an index or from the recorded calls.
 * RebuildIndexes has to run before GetIndex, which then builds a key index the first time it is
 * asked for. Collections refer to the package by plain pointer, so the fixture empties them before
 * it destroys the package.
 */
#include "bo/uDataPkg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

#include "RowsCommonDataSet.h"
#include "TestDataItems.h"
#include "app/iInteractiveACe.h"
#include "app/iWaitWinObjectFactory.h"
#include "backend/Backend.Db.h"
#include "backend/Backend.Svc.h"
#include "backend/Backend.Types.h"
#include "backend/DescriptorFixture.h"
#include "backend/RowBufferTestUtils.h"
#include "backend/uRepObj.h"
#include "bo/iBusinessServices.h"
#include "bo/uKxBusinessObjectCache.h"
#include "bo/uKxStructures.h"
#include "fakes/ExceptionText.h"
#include "fakes/FakeBusinessLayer.h"
#include "fakes/FakeEntityClasses.h"
#include "fakes/FakeServiceContext.h"

namespace kx {
namespace {

using fakes::TFakeBusinessObject;
using fakes::TFakeBusinessObjectSpace;
using fakes::TFakeMoniker;

// StoredObject files its objects under this class and WriteClassDescription writes the descriptor
// of it, so the package finds both only while it is set to the same class.
const TGUID kPackageClass = TGUID::FromLiteral("{3A9C51E2-7B04-4D8F-A6E1-25C0B9D7F314}");

// Records what the package shows in its wait window.
class TRecordingWaitWin : public TKRLInterfacedObject, public IKxWaitWinObject {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxWaitWinObject)
 public:
  String ClassName() const override { return u"TRecordingWaitWin"; }
  // Joins caption, text and both numbers into one entry, so a test can compare the exact sequence.
  // Caption "Balíček - Doklady" with text "Čítam riadky" and two zeros is logged as "Start Balíček
  // - Doklady | Čítam riadky 0 0".
  void Start(const String& ACaption, const String& AText, std::int32_t AMax, std::int32_t ATimeOut) override {
    calls.push_back(u"Start " + ACaption + u" | " + AText + Format(u" %d %d", {AMax, ATimeOut}));
  }
  void Stop(std::int32_t ATimeOut) override { calls.push_back(Format(u"Stop %d", {ATimeOut})); }
  void StopAll() override {}
  void Break() override {}
  void UnBreak() override {}
  void SetText(const String& AText) override { calls.push_back(u"Text " + AText); }
  void SetMax(std::int32_t) override {}
  void Reset() override {}
  bool StepIt() override { return false; }

  // Grows until a test clears it. Tests that look at one step clear it just before that step.
  std::vector<String> calls;
};

// Plays the interactive flag of the application. The flag is a public field, so a test can flip it
// after the object has been registered with the context.
class TInteractiveSwitch : public TKRLInterfacedObject, public IKxInteractiveACe {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxInteractiveACe)
 public:
  explicit TInteractiveSwitch(bool AInteractive) : interactive(AInteractive) {}
  String ClassName() const override { return u"TInteractiveSwitch"; }
  void Lock() override {}
  void Unlock() override {}
  bool GetIsInteractive() override { return interactive; }
  void SetToNonInteractive() override { interactive = false; }
  bool GetSuppressMessages() override { return false; }
  void SetSuppressMessages(bool) override {}
  void CheckCanShowWindow(StringView, IKxCannotShowFormErrorMessage*) override {}
  bool interactive;
};

// Takes the place of the caller's hook that may add key names to the list while
// SetDefaultKeysDefinition is putting it together.
class TRecordingCustomKeys : public TKRLInterfacedObject, public IKxMonikerPackageCustomKeys {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxMonikerPackageCustomKeys)
 public:
  String ClassName() const override { return u"TRecordingCustomKeys"; }
  void Add(TStrings* AKeyNames) override {
    // The copy has to be taken before the loop appends names to the same list, or received would
    // also show this object's own additions.
    received = AKeyNames->GetCommaText();
    for (const auto& name : add) AKeyNames->Add(name);
  }
  std::vector<String> add;
  String received;
};

// A package collection whose items are plain package items; it records the item events.
class TPackageCollection : public TKxCustPackageDataCollection {
 public:
  explicit TPackageCollection(TDataSet* ADataset = nullptr) : TKxCustPackageDataCollection(ADataset) {}
  TKxDataItem* CreateDataItem() override { return new TKxMonikerPackageData(); }
  // The event is stored before the base class handles it, so it stays recorded whatever the base
  // class then does with it.
  void DataItemNotify(TKxDataItem* AItem, TKxDataItemEventType AEvent) override {
    events.push_back(AEvent);
    TKxCustPackageDataCollection::DataItemNotify(AItem, AEvent);
  }
  std::vector<TKxDataItemEventType> events;
};

// Counts link notifications and ignores the sender. It is registered by address, so it must be
// unregistered before it goes out of scope.
struct TLinkCounter {
  int changes = 0;
  void Changed(void*) { ++changes; }
};

// One row for AddKeys. The key's expression isn't listed because AddKeys derives it from the name.
struct TKeySpec {
  const char16_t* name;
  const char16_t* displayName;
  TKxKeyDataType dataType;
  bool unique;
};

class DataPackage : public DescriptorFixture {
 protected:
  void SetUp() override {
    DescriptorFixture::SetUp();
    InitializeRepObj();
    space_ = MakeRef<TFakeBusinessObjectSpace>();
    // The package reaches the moniker factory through this context. A test that swaps in a context
    // without the factory gets an exception from GetMoniker.
    space_->appContext = services->context;
    services->context->RegisterExtension(
        IKxMonikerFactory::IID, Ref<IInterface>(static_cast<IKxMonikerFactory*>(space_->monikerFactory.get())));
    package_ = std::make_unique<TKxMonikerPackage>();
    package_->SetObjectSpace(Ref<IKxObjectSpace>(space_.get()));
    package_->SetBusinessObjectCLSID(kPackageClass);
    waitWin_ = MakeRef<TRecordingWaitWin>();
    package_->SetWaitWin(Ref<IKxWaitWinObject>(waitWin_.get()));
  }
  void TearDown() override {
    // The items go first, while the package they point to still exists. The package goes next, and
    // the wait window and object space it was given are let go after it.
    if (collection_) collection_->Clear();
    collection_ = nullptr;
    package_.reset();
    waitWin_ = nullptr;
    space_ = nullptr;
    DescriptorFixture::TearDown();
  }

  // The position in the list becomes the key index, and the expression is "Expr_" plus the name,
  // so "Code" can be looked up as "Expr_Code". Once the package is indexed, key i has index number
  // i + 1, because number 0 belongs to the OID.
  void AddKeys(std::initializer_list<TKeySpec> AKeys) {
    for (const TKeySpec& spec : AKeys) {
      TKxBusinessKeyDescRecord key;
      key.SetName(spec.name);
      key.SetDisplayName(spec.displayName);
      key.fExpression = String(u"Expr_") + spec.name;
      key.DataType = spec.dataType;
      if (spec.unique) key.Flags.Include(kfUnique);
      package_->KeysDefinition()->GetKeyDescriptions()->Add(key);
    }
  }
  // Two keys: a name (duplicates allowed) and a unique code.
  void AddNameAndCode() { AddKeys({{u"Name", u"Názov", ktString, false}, {u"Code", u"Kód", ktString, true}}); }

  // The cookie of the pair found under the key; -1 when none.
  static std::intptr_t Seek(TKxPackageIndex* AIndex, const String& AKey) {
    // The result of SeekKey decides, so whatever a failed search leaves in cookie is ignored.
    std::intptr_t cookie = -1;
    return AIndex->SeekKey(AKey, cookie) ? cookie : -1;
  }
  // Walks the index from its first pair to its last and writes each as key=cookie. The list
  // therefore checks the sort order as well as the content: B added as cookie 0 and A as cookie 1
  // give "A=1", "B=0".
  static std::vector<String> Keys(TKxPackageIndex* AIndex) {
    std::vector<String> keys;
    String key;
    std::intptr_t cookie = -1;
    for (bool found = AIndex->FirstKey(key, cookie); found; found = AIndex->NextKey(key, cookie))
      keys.push_back(key + Format(u"=%d", {static_cast<int>(cookie)}));
    return keys;
  }
  // The key values stand in the order of the key descriptions. The caller gets the stored object
  // itself, not a copy, so changing its keyValues later changes what the package reads next.
  Ref<TFakeBusinessObject> StoredObject(const String& AOID, std::vector<String> AKeys) {
    Ref<TFakeBusinessObject> object = space_->Store(kPackageClass, AOID);
    object->keyValues = std::move(AKeys);
    return object;
  }
  // The description is set before Open, and the empty update pair follows with nothing else to
  // write. A failed ASSERT_TRUE leaves only this helper; the calling test runs on.
  void WriteClassDescription(const String& ADescription) {
    TKxClassDescriptor descriptor(Context());
    descriptor.Description = ADescription;
    ASSERT_TRUE(descriptor.Open(kPackageClass, toWriteOnly));
    descriptor.BeginUpdate();
    descriptor.EndUpdate();
  }
  // The collection gets a plain pointer to the package and shares its keys definition. A dataset
  // passed here must outlive the collection's items, which matters to tests that keep the dataset
  // as a local variable.
  void MakeCollection(TDataSet* ADataset = nullptr) {
    collection_ = MakeRef<TPackageCollection>(ADataset);
    collection_->SetDataPointer(package_.get());
    collection_->SetKeysDefinition(package_->KeysDefinition());
  }

  Ref<TFakeBusinessObjectSpace> space_;
  std::unique_ptr<TKxMonikerPackage> package_;
  Ref<TRecordingWaitWin> waitWin_;
  // Stays null until a test calls MakeCollection, which is why TearDown checks it before clearing.
  Ref<TPackageCollection> collection_;
};

// ---------------------------------------------------------------------------------------------
// Cookies and entries

TEST_F(DataPackage, CookiesStayValidUntilDeletedAndAreNeverReusedBeforeClear) {
  EXPECT_EQ(package_->GetFirstCookie(), -1);
  EXPECT_EQ(package_->Add(u"A"), 0);
  EXPECT_EQ(package_->Add(u"B"), 1);
  EXPECT_EQ(package_->Add(u"C"), 2);
  // Deleting the middle entry leaves a hole: Count still reports the three cookies handed out,
  // while UsedItemCount reports the two live entries. The walk then goes from 0 straight to 2, and
  // -1 ends it.
  package_->Delete(1);
  EXPECT_EQ(package_->Count(), 3);
  EXPECT_EQ(package_->UsedItemCount(), 2);
  EXPECT_FALSE(package_->IsValidCookie(1));
  EXPECT_TRUE(package_->IsValidCookie(2));
  EXPECT_FALSE(package_->IsValidCookie(3));
  EXPECT_EQ(package_->GetFirstCookie(), 0);
  EXPECT_EQ(package_->GetNextCookie(0), 2);
  EXPECT_EQ(package_->GetNextCookie(2), -1);
  EXPECT_EQ(package_->GetNextCookie(-1), -1);
  // The new entry gets 3, not the freed 1, so a cookie kept by a caller can't quietly come to mean
  // another entry.
  EXPECT_EQ(package_->Add(u"D"), 3);

  // One cookie below the range, one that was deleted and one just past the last entry, which is 3
  // by now.
  for (std::int32_t cookie : {-1, 1, 4})
    EXPECT_EQ(KxErrorOf([&] { package_->GetOID(cookie); }), u"3301 DataPackageInvalidCookie fatal") << cookie;
  EXPECT_EQ(KxErrorCodeOf([&] { package_->Delete(1); }), 3301);
  EXPECT_EQ(KxErrorCodeOf([&] { package_->GetMoniker(1); }), 3301);
  EXPECT_EQ(KxErrorCodeOf([&] { package_->SetOID(1, u"X"); }), 3301);

  // Numbering starts again at 0 here, so a cookie kept across Clear may name a different entry.
  package_->Clear();
  EXPECT_EQ(package_->Count(), 0);
  EXPECT_EQ(package_->Add(u"E"), 0);
}

// The source has live cookies 0 and 2, and the clone numbers them 0 and 1, so cookies can't be
// carried from one to the other. The keys definition, object space, class and limits carry over;
// the description and the open monikers do not.
TEST_F(DataPackage, CloneRenumbersTheEntriesDenselyAndSharesTheStructure) {
  AddNameAndCode();
  package_->SetMaxMonikers(50);
  package_->SetMinMonikers(20);
  package_->SetDescription(u"Faktúry");
  package_->Add({u"A", u"a", u"1"}, 0);
  package_->Add({u"B", u"b", u"2"}, 0);
  package_->Add({u"C", u"c", u"3"}, 0);
  // Opens the moniker of entry C, so that the check on the clone's entry 1, which is C again,
  // proves that open monikers are not copied.
  package_->GetMoniker(2);
  package_->Delete(1);

  std::unique_ptr<TKxMonikerPackage> clone = package_->Clone();
  EXPECT_EQ(clone->Count(), 2);
  EXPECT_EQ(clone->GetOID(0), u"A");
  EXPECT_EQ(clone->GetOID(1), u"C");
  EXPECT_EQ(clone->GetKey(1, 1), u"3");
  EXPECT_FALSE(clone->HasMoniker(1));
  EXPECT_EQ(clone->KeysDefinition().get(), package_->KeysDefinition().get());
  EXPECT_EQ(clone->ObjectSpace().get(), package_->ObjectSpace().get());
  EXPECT_EQ(clone->BusinessObjectCLSID(), kPackageClass);
  EXPECT_EQ(clone->MaxMonikers(), 50);
  EXPECT_EQ(clone->MinMonikers(), 20);
  EXPECT_EQ(clone->Description(), u"");
  EXPECT_FALSE(clone->Indexed());

  // The clone follows the indexed state of its source. Its index holds the new numbers: C is
  // cookie 2 in the source but is found as 1 in the clone.
  package_->RebuildIndexes();
  std::unique_ptr<TKxMonikerPackage> indexed = package_->Clone();
  ASSERT_TRUE(indexed->Indexed());
  EXPECT_EQ(Seek(indexed->GetIndex(0), u"C"), 1);
}

// The value at the id index becomes the OID, and the values behind it move down one place. With
// {"k0", "A1", "k1"} and id index 1, value 0 is key 0 and value 2 is key 1.
TEST_F(DataPackage, TheValueListHoldsTheOIDAtItsIdIndexAndTheKeysAroundIt) {
  struct TCase {
    std::vector<String> values;
    std::int32_t idIndex;
  };
  for (const TCase& c : {TCase{{u"A1", u"k0", u"k1"}, 0}, TCase{{u"k0", u"A1", u"k1"}, 1},
                         TCase{{u"k0", u"k1", u"A1"}, 2}}) {
    // The same OID goes in three times without an error because the package isn't indexed here;
    // duplicates are refused only once the OID index is active.
    const std::int32_t cookie = package_->Add(c.values, c.idIndex);
    EXPECT_EQ(package_->GetOID(cookie), u"A1") << c.idIndex;
    EXPECT_EQ(package_->GetKey(cookie, 0), u"k0") << c.idIndex;
    EXPECT_EQ(package_->GetKey(cookie, 1), u"k1") << c.idIndex;
  }
  // One value is the OID alone, whatever the id index says.
  const std::int32_t single = package_->Add({u"B2"}, 5);
  EXPECT_EQ(package_->GetOID(single), u"B2");
  // An entry that has no keys answers with empty text. An entry that has keys raises error 3307
  // when the key index is outside its list.
  EXPECT_EQ(package_->GetKey(single, 0), u"");
  EXPECT_NE(MessageOf<EAssertionFailed>([&] { package_->Add(std::vector<String>{}, 0); }), u"<no exception>");
}

// The forms find the OID in different ways: the buffer and the parameters are given its position,
// the entity values are searched for their ID field, and a moniker brings its own OID along with
// the keys of its business object.
TEST_F(DataPackage, BufferEntityParameterAndMonikerFormsAddTheirValues) {
  AddNameAndCode();
  TKxRowBuffer buffer;
  test::AddField(buffer, u"NAME", dtString, 10);
  test::AddField(buffer, u"ID", dtString, 10);
  test::AddField(buffer, u"N", dtInteger);
  buffer.SetStrData(0, u"Alfa");
  buffer.SetStrData(1, u"0000000001");
  // The package holds keys as text, so this integer is read back as "42".
  buffer.SetIntData(2, 42);
  const std::int32_t fromBuffer = package_->Add(&buffer, 1);
  EXPECT_EQ(package_->GetOID(fromBuffer), u"0000000001");
  EXPECT_EQ(package_->GetKey(fromBuffer, 0), u"Alfa");
  EXPECT_EQ(package_->GetKey(fromBuffer, 1), u"42");

  auto row = TRc<TKxRowBuffer>::New(new TKxRowBuffer);
  test::AddField(*row->Get(), u"CODE", dtString, 10);
  // No id index is passed for entity values, so the field is found by name. The lower case name
  // and the second position show that neither case nor place matters.
  test::AddField(*row->Get(), u"id", dtString, 10);
  row->Get()->SetStrData(0, u"K-7");
  row->Get()->SetStrData(1, u"0000000002");
  const std::int32_t fromEntity = package_->Add(Ref<IEntityValues>(TEntityValues::Create(row, nullptr, {})));
  EXPECT_EQ(package_->GetOID(fromEntity), u"0000000002");
  EXPECT_EQ(package_->GetKey(fromEntity, 0), u"K-7");

  TKxParameters params;
  for (const auto& [type, name, value] : {std::tuple{dtString, u"NAME", u"Gama"}, std::tuple{dtInteger, u"CODE", u"7"},
                                         std::tuple{dtString, u"ID", u"0000000003"}}) {
    TKxParameter* param = TKxParameter::CreateFromDataType(type, name);
    param->SetAsString(value);
    params.Add(param);
  }
  const std::int32_t fromParams = package_->Add(&params, 2);
  EXPECT_EQ(package_->GetOID(fromParams), u"0000000003");
  EXPECT_EQ(package_->GetKey(fromParams, 1), u"7");

  Ref<TFakeBusinessObject> object = StoredObject(u"0000000004", {u"Delta", u"D"});
  const Ref<IKxBusinessMoniker> moniker = object->CreateMoniker();
  const std::int32_t fromMoniker = package_->Add(moniker);
  EXPECT_EQ(package_->GetOID(fromMoniker), u"0000000004");
  EXPECT_EQ(package_->GetKey(fromMoniker, 0), u"Delta");
  // The moniker that was passed in becomes the entry's own and counts as open; no second one is
  // made for the same entry.
  EXPECT_EQ(package_->GetMoniker(fromMoniker).get(), moniker.get());
  EXPECT_EQ(package_->OpenedCount(), 1);
}

// The filter sees both OID and keys. A rejected entry has already used up a cookie: Add returns 0
// for A although that cookie is no longer valid, and B gets 1. Callers with a filter set must
// therefore check IsValidCookie on the result.
TEST_F(DataPackage, AFilterDecidesAfterTheEntryIsComplete) {
  std::vector<String> seen;
  package_->SetOnFilterItem([&](TKxPackageItem* AItem, bool& Accept) {
    seen.push_back(AItem->OID() + u":" + AItem->GetKey(0));
    if (AItem->GetKey(0) == u"no") Accept = false;
  });
  const std::int32_t rejected = package_->Add({u"A", u"no"}, 0);
  const std::int32_t kept = package_->Add({u"B", u"yes"}, 0);
  EXPECT_FALSE(package_->IsValidCookie(rejected));
  EXPECT_TRUE(package_->IsValidCookie(kept));
  EXPECT_EQ(seen, (std::vector<String>{u"A:no", u"B:yes"}));
  // The plain OID form is not filtered.
  EXPECT_TRUE(package_->IsValidCookie(package_->Add(u"C")));
}

// Accept is already true when the filter is called, so a handler has to write to it only to reject
// an entry.
TEST_F(DataPackage, AFilterThatLeavesTheFlagAloneKeepsTheEntry) {
  int calls = 0;
  package_->SetOnFilterItem([&](TKxPackageItem*, bool&) { ++calls; });
  EXPECT_TRUE(package_->IsValidCookie(package_->Add({u"A", u"k"}, 0)));
  EXPECT_EQ(calls, 1);
}

// ---------------------------------------------------------------------------------------------
// Monikers

TEST_F(DataPackage, MonikersComeFromTheFactoryAndAreConnectedToTheObjectSpace) {
  package_->Add(u"0000000001");
  space_->log->Clear();
  const Ref<IKxBusinessMoniker> moniker = package_->GetMoniker(0);
  ASSERT_EQ(space_->monikerFactory->made.size(), 1u);
  EXPECT_EQ(space_->monikerFactory->made[0]->Calls(),
            (std::vector<String>{u"ConnectToObjectSpace"}));
  EXPECT_EQ(space_->monikerFactory->Calls(),
            (std::vector<String>{u"CreateMoniker nil 3 " + kPackageClass.ToString() + u" 0000000001 nil"}));
  EXPECT_EQ(moniker->GetOID(), u"0000000001");
  // A second request returns the moniker the entry already holds; the factory's count of one
  // proves that nothing new was made.
  EXPECT_EQ(package_->GetMoniker(0).get(), moniker.get());
  EXPECT_EQ(space_->monikerFactory->made.size(), 1u);
  EXPECT_EQ(package_->OpenedCount(), 1);
}

// The handler is asked first, once for each entry being opened. If it leaves AObject null, as it
// does for the second OID, the package turns to the factory, so the factory makes one moniker for
// the two entries.
TEST_F(DataPackage, ABusinessObjectFromTheHandlerGivesTheMoniker) {
  Ref<TFakeBusinessObject> object = StoredObject(u"0000000005", {});
  std::vector<String> asked;
  package_->SetOnGetBusinessObject([&](const String& AOID, Ref<IKxBusinessObject>& AObject) {
    asked.push_back(AOID);
    if (AOID == u"0000000005") AObject = object;
  });
  package_->Add(u"0000000005");
  package_->Add(u"0000000006");
  EXPECT_TRUE(package_->GetMoniker(0)->GetBinded());
  EXPECT_FALSE(package_->GetMoniker(1)->GetBinded());
  EXPECT_EQ(asked, (std::vector<String>{u"0000000005", u"0000000006"}));
  EXPECT_EQ(space_->monikerFactory->made.size(), 1u);
}

// The new context has no factory registered. Besides the exception, the entry must be left without
// a moniker, so that a failed opening doesn't look like an open one.
TEST_F(DataPackage, WithoutAMonikerFactoryTheInterfaceCastFails) {
  space_->appContext = MakeRef<fakes::TFakeApplicationContext>();
  package_->Add(u"0000000001");
  EXPECT_THROW(package_->GetMoniker(0), Exception);
  EXPECT_FALSE(package_->HasMoniker(0));
}

// This package never gets an object space. GetMoniker stops at an assertion, and the entry stays
// closed.
TEST_F(DataPackage, WithoutAnObjectSpaceNoMonikerIsMade) {
  TKxMonikerPackage loose;
  loose.Add(u"0000000001");
  EXPECT_NE(MessageOf<EAssertionFailed>([&] { loose.GetMoniker(0); }), u"<no exception>");
  EXPECT_FALSE(loose.HasMoniker(0));
}

// Runs with the default limits. After the 201st opening the 101 oldest monikers, cookies 0 to 100,
// are closed, and the 100 from 101 to 200 remain. The local reference ends with each round of the
// loop, so earlier monikers have no outside holder when the release comes.
TEST_F(DataPackage, OpeningMoreThanMaxMonikersClosesTheOldestUnusedDownToMinMonikers) {
  for (int i = 0; i < 201; ++i) package_->Add(Format(u"%.10d", {i}));
  for (std::int32_t cookie = 0; cookie < 201; ++cookie) {
    const Ref<IKxBusinessMoniker> moniker = package_->GetMoniker(cookie);
    // The factory's own list would count as a holder.
    space_->monikerFactory->made.clear();
    // The moniker whose opening sets off the release must survive it, because it is being handed
    // to the caller at that moment.
    if (cookie == 200) {
      EXPECT_TRUE(package_->HasMoniker(200));
    }
  }
  EXPECT_EQ(package_->OpenedCount(), 100);
  EXPECT_FALSE(package_->HasMoniker(0));
  EXPECT_FALSE(package_->HasMoniker(100));
  EXPECT_TRUE(package_->HasMoniker(101));
  EXPECT_TRUE(package_->HasMoniker(200));
}

// Three entries have a reason to stay open: U has an updated object, N has a new one, and H is
// held by the test. With limits of 4 and 2, opening twenty more entries forces releases that have
// to pass over these three.
TEST_F(DataPackage, HeldMonikersAndUnsavedObjectsStayOpenThroughEveryRelease) {
  Ref<TFakeBusinessObject> updated = StoredObject(u"U", {});
  updated->state = {osUpdated};
  Ref<TFakeBusinessObject> created = StoredObject(u"N", {});
  created->state = {osNew};
  package_->SetOnGetBusinessObject([&](const String& AOID, Ref<IKxBusinessObject>& AObject) {
    if (AOID == u"U") AObject = updated;
    if (AOID == u"N") AObject = created;
  });
  package_->SetMaxMonikers(4);
  package_->SetMinMonikers(2);
  package_->Add(u"U");
  package_->Add(u"N");
  package_->Add(u"H");
  for (int i = 0; i < 20; ++i) package_->Add(Format(u"X%d", {i}));
  package_->GetMoniker(0);
  package_->GetMoniker(1);
  // This reference has to live until the checks below. Without it entry 2 would be an ordinary
  // unused moniker and could be closed like entry 3.
  const Ref<IKxBusinessMoniker> held = package_->GetMoniker(2);
  for (std::int32_t cookie = 3; cookie < 23; ++cookie) {
    package_->GetMoniker(cookie);
    space_->monikerFactory->made.clear();
  }
  EXPECT_TRUE(package_->HasMoniker(0));
  EXPECT_TRUE(package_->HasMoniker(1));
  EXPECT_TRUE(package_->HasMoniker(2));
  EXPECT_FALSE(package_->HasMoniker(3));
  EXPECT_TRUE(package_->HasMoniker(22));

  // Saved, the object no longer needs its moniker open.
  updated->state = {};
  // U has no state flag left, so it can be closed. N still carries osNew, so the same call leaves
  // it open.
  package_->ReleaseUnusedMonikers();
  EXPECT_FALSE(package_->HasMoniker(0));
  EXPECT_TRUE(package_->HasMoniker(1));
}

// The fake moniker keeps the definition and the values it is handed, so the test can check that
// keys stored in the package go along with the moniker.
TEST_F(DataPackage, GetMonikerWithKeysHandsTheKeysToTheKeyService) {
  AddNameAndCode();
  package_->Add({u"0000000001", u"Alfa", u"A"}, 0);
  package_->Add(u"0000000002");
  const Ref<IKxBusinessMoniker> moniker = package_->GetMonikerWithKeys(0);
  auto* fake = dynamic_cast<TFakeMoniker*>(moniker.get());
  ASSERT_NE(fake, nullptr);
  EXPECT_EQ(fake->keysDefinition, package_->KeysDefinition().get());
  EXPECT_EQ(fake->keyValues, (std::vector<String>{u"Alfa", u"A"}));
  // An entry added by OID alone passes one empty text for each key description, two here, rather
  // than an empty list. The plain pointer stays usable after the temporary reference is gone
  // because the factory's list still holds the moniker.
  auto* bare = dynamic_cast<TFakeMoniker*>(package_->GetMonikerWithKeys(1).get());
  EXPECT_EQ(bare->keyValues, (std::vector<String>{u"", u""}));
}

// Setting the OID the entry already has changes nothing and keeps the moniker. A different OID
// closes it, since the open moniker belongs to the old object.
TEST_F(DataPackage, SetOIDWithAnotherOIDClosesTheEntryAndMovesItsOIDPair) {
  package_->Add(u"0000000001");
  const Ref<IKxBusinessMoniker> moniker = package_->GetMoniker(0);
  package_->SetOID(0, u"0000000001");
  EXPECT_TRUE(package_->HasMoniker(0));

  // The index has to be active before the OID changes, because the test is about moving an
  // existing pair: the new OID must lead to cookie 0 and the old one to nothing.
  package_->RebuildIndexes();
  package_->SetOID(0, u"0000000009");
  EXPECT_EQ(package_->GetOID(0), u"0000000009");
  EXPECT_FALSE(package_->HasMoniker(0));
  EXPECT_EQ(package_->OpenedCount(), 0);
  EXPECT_EQ(Seek(package_->GetIndex(0), u"0000000009"), 0);
  EXPECT_EQ(Seek(package_->GetIndex(0), u"0000000001"), -1);
}

// ---------------------------------------------------------------------------------------------
// Keys

TEST_F(DataPackage, KeysByIndexNameAndExpression) {
  AddNameAndCode();
  package_->Add({u"0000000001", u"Alfa", u"A"}, 0);
  package_->Add(u"0000000002");
  // Names and expressions are compared without regard to case: "code" finds Code, and "EXPR_NAME"
  // finds Expr_Name.
  EXPECT_EQ(package_->GetKeyByName(u"code", 0), u"A");
  EXPECT_EQ(package_->GetKeyByExpression(u"EXPR_NAME", 0), u"Alfa");
  EXPECT_EQ(package_->GetKeyByName(u"Name", 1), u"");
  EXPECT_EQ(package_->GetKeyIndexByExpression(u"expr_code"), 1);
  EXPECT_EQ(package_->GetKeyIndexByExpression(u"nothing"), -1);

  // With two keys the valid indexes are 0 and 1. The error text puts the package's own message
  // first and the message of the failed list access after the line break.
  EXPECT_EQ(KxErrorOf([&] { package_->GetKey(0, 2); }),
            u"3307 Nie je možné vrátiť hodnotu kľúča 2.\r\nList index out of bounds (2) fatal");
  EXPECT_EQ(KxErrorCodeOf([&] { package_->GetKey(0, -1); }), 3307);

  package_->SetKey(0, 0, u"Beta");
  EXPECT_EQ(package_->GetKey(0, 0), u"Beta");
  // SetKey only replaces a value that is there. It asserts on an index past the end, and also on
  // cookie 1, whose entry was added by OID alone and so has no key to replace.
  EXPECT_NE(MessageOf<EAssertionFailed>([&] { package_->SetKey(0, 2, u"x"); }), u"<no exception>");
  EXPECT_NE(MessageOf<EAssertionFailed>([&] { package_->SetKey(1, 0, u"x"); }), u"<no exception>");
}

// The name in brackets comes from the class descriptor, so the description must be written before
// the lookups fail. All three forms raise 3305: the one by expression says so in its text, and the
// one with a display name puts a longer explanation in front.
TEST_F(DataPackage, AMissingKeyNamesTheKeyAndTheClassDescription) {
  WriteClassDescription(u"Faktúra");
  AddNameAndCode();
  package_->Add({u"0000000001", u"Alfa", u"A"}, 0);
  EXPECT_EQ(KxErrorOf([&] { package_->GetKeyByName(u"Date", 0); }),
            u"3305 V package není klíč Date (Faktúra) fatal");
  EXPECT_EQ(KxErrorOf([&] { package_->GetKeyByExpression(u"Expr_Date", 0); }),
            u"3305 V package není klíč Expression=Expr_Date (Faktúra) fatal");
  EXPECT_EQ(KxErrorOf([&] { package_->GetKeyByName(u"Podľa dátumu", u"Date", 0); }),
            u"3305 Nie je možné filtrovať za \"Podľa dátumu\". Pokiaľ ide o filtrovanie za def. položku, je možné, "
            u"že nemáte pre tento kľúč aktivované načítanie dát. To je možné zapnúť v agende Definovateľné položky "
            u"tlačidlom \"Načítať dáta\". V package není klíč Date (Faktúra) fatal");
  // The first argument only serves the error text; the key is found by the second.
  EXPECT_EQ(package_->GetKeyByName(u"Podľa mena", u"Name", 0), u"Alfa");
  // The key name is valid here, so the failure comes from the cookie and is reported as 3301
  // instead of 3305.
  EXPECT_EQ(KxErrorCodeOf([&] { package_->GetKeyByName(u"F", u"Name", 7); }), 3301);
}

// A missing descriptor must not hide the real error: the text still names the key and leaves the
// brackets empty.
TEST_F(DataPackage, AClassWithoutDescriptorIsNamedEmpty) {
  EXPECT_EQ(KxErrorOf([&] { package_->GetKeyByName(u"Date", 0); }), u"3305 V package není klíč Date () fatal");
}

// The first call reads keys into an entry that had only its OID, and leaves the moniker it needed
// for that open.
TEST_F(DataPackage, PopulateKeysReadsTheKeysOfTheBusinessObject) {
  AddNameAndCode();
  StoredObject(u"0000000001", {u"Alfa", u"A"});
  package_->Add(u"0000000001");
  package_->PopulateKeys(0, true);
  EXPECT_EQ(package_->GetKey(0, 1), u"A");
  EXPECT_TRUE(package_->HasMoniker(0));

  // Without key descriptions nothing is asked and the entry has no keys.
  package_->KeysDefinition()->Assign(nullptr);
  space_->log->Clear();
  package_->PopulateKeys(0, false);
  EXPECT_EQ(space_->Calls(), std::vector<String>{});
  // The earlier values "Alfa" and "A" are gone. If the entry still had keys, index 5 would raise
  // 3307 instead of giving empty text.
  EXPECT_EQ(package_->GetKey(0, 5), u"");
}

// ---------------------------------------------------------------------------------------------
// The default keys definition

class DataPackageDefaultKeys : public DataPackage {
 protected:
  // Sets up the keys the class offers and a default list with one name the class knows and one it
  // doesn't.
  void SetUp() override {
    DataPackage::SetUp();
    Ref<TKxNewStructure> structure = MakeRef<TKxNewStructure>();
    Ref<IKxStructureDefinition> definition =
        As<IKxStructureDefinition>(static_cast<IKxFieldsStructure*>(structure.get()));
    struct TKey {
      const char16_t* name;
      bool isDefault;
      bool internal;
    };
    // The flags differ on purpose: ID is only internal, Code only default, Hidden both. Name, Date
    // and Extra have neither flag, so they get into the result only when somebody asks for them.
    for (const TKey& k : {TKey{u"ID", false, true}, TKey{u"Code", true, false}, TKey{u"Name", false, false},
                          TKey{u"Date", false, false}, TKey{u"Hidden", true, true}, TKey{u"Extra", false, false}}) {
      TKxBusinessKeyDescRecord key;
      key.SetName(k.name);
      key.DataType = ktString;
      if (k.isDefault) key.Flags.Include(kfDefault);
      if (k.internal) key.Flags.Include(kfInternal);
      definition->RegisterKey(&key);
    }
    // The package asks the object space for a dummy object of the class, so the structure has to
    // hang on that object to be found.
    space_->Dummy(kPackageClass)->keysStructure =
        As<IKxKeysStructure>(static_cast<IKxFieldsStructure*>(structure.get()));
    custom_ = MakeRef<TRecordingCustomKeys>();
    defaults_.Add(u"Name");
    defaults_.Add(u"Bogus");
  }
  void TearDown() override {
    custom_ = nullptr;
    DataPackage::TearDown();
  }
  // The names the keys definition was filled with.
  String NamesAsked() {
    String last;
    // Searching backwards from position 0 is a test for the prefix, whose 17 characters are then
    // cut off. The last match wins, so a test can call SetDefaultKeysDefinition twice without
    // clearing the log in between.
    for (const String& call : space_->Calls())
      if (call.rfind(u"GetKeysStructure ", 0) == 0) last = call.substr(17);
    return last;
  }

  Ref<TRecordingCustomKeys> custom_;
  TStringList defaults_;
};

// The list starts as Name, Bogus and grows by the flagged keys ID, Code and Hidden. The hook sees
// these five and adds Date and Other. Unknown names are dropped after that, which removes Bogus
// and Other. The hook must therefore expect names the class doesn't have.
TEST_F(DataPackageDefaultKeys, TheListGrowsByDefaultAndInternalKeysAndLosesUnknownNames) {
  custom_->add = {u"Date", u"Other"};
  String defaultKey = u"Date";
  package_->SetDefaultKeysDefinition(kPackageClass, &defaults_, defaultKey,
                                     Ref<IKxMonikerPackageCustomKeys>(custom_.get()));
  EXPECT_EQ(custom_->received, u"Name,Bogus,ID,Code,Hidden");
  EXPECT_EQ(NamesAsked(), u"Name,ID,Code,Hidden,Date");
  EXPECT_EQ(space_->Calls().front(), u"GetDummyObject " + kPackageClass.ToString());
  EXPECT_EQ(defaultKey, u"Date");
  // The definition ends up with the six keys registered in SetUp, although five names were asked
  // for. The choice of names is visible in NamesAsked, not in this count.
  EXPECT_EQ(package_->KeysDefinition()->GetKeyDescriptions()->Count(), 6);
}

// Extra carries no flag and isn't in the default list, yet it is added because it is the requested
// default key. Missing is unknown, so the variable is overwritten with the first key that isn't
// internal: in ID, Code, Hidden that is Code, as ID is internal. The default list may be null.
TEST_F(DataPackageDefaultKeys, AKnownDefaultKeyIsAppendedAndAnUnknownOneFallsBackToTheFirstPublicKey) {
  String known = u"Extra";
  package_->SetDefaultKeysDefinition(kPackageClass, &defaults_, known, Ref<IKxMonikerPackageCustomKeys>(custom_.get()));
  EXPECT_EQ(NamesAsked(), u"Name,ID,Code,Hidden,Extra");
  EXPECT_EQ(known, u"Extra");

  String unknown = u"Missing";
  package_->SetDefaultKeysDefinition(kPackageClass, nullptr, unknown, Ref<IKxMonikerPackageCustomKeys>(custom_.get()));
  EXPECT_EQ(NamesAsked(), u"ID,Code,Hidden");
  EXPECT_EQ(unknown, u"Code");

  // Unlike the default list, the hook is required; passing null fails an assertion.
  String any = u"x";
  EXPECT_NE(MessageOf<EAssertionFailed>([&] {
              package_->SetDefaultKeysDefinition(kPackageClass, nullptr, any, nullptr);
            }),
            u"<no exception>");
}

// ---------------------------------------------------------------------------------------------
// Indexes

TEST_F(DataPackage, IndexesNeedIndexingAndAValidNumber) {
  AddNameAndCode();
  EXPECT_EQ(KxErrorOf([&] { package_->GetIndex(0); }), u"3303 DataPackageNotIndexed fatal");
  EXPECT_EQ(KxErrorCodeOf([&] { package_->IndexByName(u""); }), 3303);
  EXPECT_EQ(KxErrorCodeOf([&] { package_->GetIndexByKeyIndex(0); }), 3303);

  package_->RebuildIndexes();
  EXPECT_TRUE(package_->Indexed());
  // Two keys make three indexes, because number 0 is the OID index. Key index 1 is therefore index
  // number 2.
  ASSERT_EQ(package_->IndexCount(), 3);
  EXPECT_EQ(package_->IndexListName(1), u"Name");
  EXPECT_EQ(package_->IndexListName(2), u"Code");
  EXPECT_EQ(package_->GetIndexByKeyIndex(1), 2);
  EXPECT_EQ(package_->GetIndexByKeyIndex(2), -1);
  EXPECT_EQ(package_->GetIndexByExpression(u"expr_code"), 2);
  EXPECT_EQ(package_->GetIndexByExpression(u"none"), -1);
  // A bad number has its own code, 3304, so it can be told apart from 3303 for a package that
  // isn't indexed.
  EXPECT_EQ(KxErrorOf([&] { package_->GetIndex(3); }), u"3304 DataPackageInvalidIndex 3 fatal");
  EXPECT_EQ(KxErrorCodeOf([&] { package_->GetIndex(-1); }), 3304);

  // Only the OID index is built; key indexes wait until they are asked for.
  waitWin_->calls.clear();
  package_->GetIndex(0);
  EXPECT_EQ(waitWin_->calls.size(), 0u);
  package_->GetIndex(1);
  // One build makes five calls: a start and a count for loading, a start for sorting, and two
  // stops.
  EXPECT_EQ(waitWin_->calls.size(), 5u);
  EXPECT_TRUE(package_->IndexByName(u"")->Active());
  // The index object counts the OID as 0 and the keys from 1, so Code reports 2.
  // GetIndexByKeyIndex counts keys alone, so its argument for Code is 1. Mixing the two up lands
  // on the neighbouring index.
  EXPECT_EQ(package_->IndexByName(u"")->KeyIndex(), 0);
  EXPECT_EQ(package_->GetIndexByKeyIndex(0), 1);
  EXPECT_EQ(package_->IndexByName(u"code")->KeyIndex(), 2);
  // Asking by name activates the index just as GetIndex does; nothing has requested index 2 by
  // number in this test.
  EXPECT_TRUE(package_->IndexByName(u"code")->Active());
  EXPECT_NE(MessageOf<EAssertionFailed>([&] { package_->IndexByName(u"Date"); }), u"<no exception>");

  package_->DeactivateIndexes();
  EXPECT_EQ(KxErrorCodeOf([&] { package_->GetIndex(0); }), 3303);
}

// Switches indexing off and on several times. The index object must stay the same throughout, so
// that a pointer a caller took earlier remains usable and becomes active again.
TEST_F(DataPackage, OnlyTheOIDIndexIsBuiltByRebuildIndexes) {
  AddNameAndCode();
  package_->Add({u"B", u"beta", u"2"}, 0);
  package_->Add({u"A", u"alfa", u"1"}, 0);
  package_->RebuildIndexes();
  package_->DeactivateIndexes();
  package_->RebuildIndexes();
  TKxPackageIndex* oid = package_->GetIndex(0);
  // Pairs come in key order, not in the order of adding: A was added second and has cookie 1, yet
  // stands first.
  EXPECT_EQ(Keys(oid), (std::vector<String>{u"A=1", u"B=0"}));
  EXPECT_FALSE(oid->AllowDuplicates());
  EXPECT_EQ(oid->KeyDataType(), ktASCIIString);
  package_->DeactivateIndexes();
  package_->RebuildIndexes();
  EXPECT_TRUE(oid->Active());
  // A second call reuses the index objects.
  EXPECT_EQ(package_->GetIndex(0), oid);
  TKxPackageIndex* code = package_->GetIndex(2);
  EXPECT_FALSE(code->AllowDuplicates());
  EXPECT_TRUE(package_->GetIndex(1)->AllowDuplicates());
  EXPECT_EQ(Keys(code), (std::vector<String>{u"1=1", u"2=0"}));
  EXPECT_EQ(code->KeyDisplayName(), u"Kód");

  // Keys that went away take their indexes with them.
  package_->KeysDefinition()->GetKeyDescriptions()->Assign(static_cast<TKxKeyDescriptions*>(nullptr));
  // With no key descriptions left only the OID index remains. The pointer in code is not to be
  // used from here on, because its index has been removed.
  package_->RebuildIndexes();
  EXPECT_EQ(package_->IndexCount(), 1);
}

// The check needs the active OID index. The refused entry has used up cookie 1, but that cookie is
// invalid, and the pair of the first entry still leads to 0.
TEST_F(DataPackage, ADuplicateOIDIsRefusedWith3306AndTheOriginalStaysIndexed) {
  package_->Add(u"0000000001");
  package_->RebuildIndexes();
  const String message = KxErrorOf([&] { package_->Add(u"0000000001"); });
  // Only the beginning is compared; the text after the line break is left open. The two spaces
  // stand around the empty display name of the OID index.
  EXPECT_EQ(message.rfind(u"3306 Do kľúča  nie je možné pridať hodnotu.\r\n", 0), 0u) << StringToUtf8(message);
  EXPECT_EQ(package_->UsedItemCount(), 1);
  EXPECT_FALSE(package_->IsValidCookie(1));
  EXPECT_EQ(Seek(package_->GetIndex(0), u"0000000001"), 0);
}

TEST_F(DataPackage, ADuplicateValueOfAUniqueKeyRemovesTheNewEntryOnly) {
  AddNameAndCode();
  package_->Add({u"0000000001", u"Alfa", u"A"}, 0);
  package_->RebuildIndexes();
  // Both key indexes have to be built before the second Add. An inactive index takes no part in
  // changes, so the repeated code "A" wouldn't be noticed at that point.
  package_->GetIndex(1);
  package_->GetIndex(2);
  try {
    package_->Add({u"0000000002", u"Beta", u"A"}, 0);
    FAIL() << "no error";
  } catch (const KxError& e) {
    EXPECT_EQ(e.ErrorCode(), 3306);
    EXPECT_EQ(e.Severity(), esSerious);
    EXPECT_EQ(e.Message().rfind(u"Do kľúča Kód nie je možné pridať hodnotu.\r\n", 0), 0u);
  }
  EXPECT_FALSE(package_->IsValidCookie(1));
  EXPECT_EQ(Keys(package_->GetIndex(0)), (std::vector<String>{u"0000000001=0"}));
  // "Beta" clashes with nothing in the name index, so its absence shows that the whole new entry
  // was taken back, not just the value that failed.
  EXPECT_EQ(Keys(package_->GetIndex(1)), (std::vector<String>{u"Alfa=0"}));
  EXPECT_EQ(Keys(package_->GetIndex(2)), (std::vector<String>{u"A=0"}));
}

// A name (duplicates allowed) and two unique keys: a refusal can come from the second key index
// or from the last, after earlier indexes already took the entry's values.
class DataPackageRefusals : public DataPackage {
 protected:
  // The first entry takes the name Alfa, the code A and the number 1. The loop then activates all
  // three key indexes, so each later change is checked against them at once.
  void SetUp() override {
    DataPackage::SetUp();
    AddKeys({{u"Name", u"Názov", ktString, false},
             {u"Code", u"Kód", ktString, true},
             {u"Number", u"Číslo", ktString, true}});
    package_->Add({u"0000000001", u"Alfa", u"A", u"1"}, 0);
    package_->RebuildIndexes();
    for (int index = 1; index <= 3; ++index) package_->GetIndex(index);
  }
  // A snapshot of all four indexes. Comparing one from before a refusal with one from after
  // reveals any pair added, lost or moved.
  std::vector<std::vector<String>> AllKeys() {
    std::vector<std::vector<String>> all;
    for (int index = 0; index <= 3; ++index) all.push_back(Keys(package_->GetIndex(index)));
    return all;
  }
  struct TRefusal {
    const char* name;
    std::vector<String> keys;  // the business object's keys
    const char16_t* refusedBy;
  };
  // In the first case the code "A" belongs to the first entry, so only the OID and name pairs have
  // to be undone. In the second the code "B" is free and the number "1" is taken, so one more
  // index has to be undone.
  static std::vector<TRefusal> Refusals() {
    return {{"by the second key index", {u"Beta", u"A", u"2"}, u"Kód"},
            {"by the last key index", {u"Beta", u"B", u"1"}, u"Číslo"}};
  }
};

// Both cases run on the same package and compare with one snapshot, so something left over from
// the first refusal would also make the second fail. The moniker passed in must not stay counted
// as open either.
TEST_F(DataPackageRefusals, AMonikerRefusedByALaterKeyIndexLeavesNoPairInAnyIndex) {
  const auto before = AllKeys();
  for (const TRefusal& c : Refusals()) {
    SCOPED_TRACE(c.name);
    Ref<TFakeBusinessObject> object = StoredObject(u"0000000002", c.keys);
    const String message = KxErrorOf([&] { package_->Add(object->CreateMoniker()); });
    EXPECT_EQ(message.rfind(u"3306 Do kľúča " + String(c.refusedBy) + u" nie je možné pridať hodnotu.", 0), 0u)
        << StringToUtf8(message);
    EXPECT_EQ(package_->UsedItemCount(), 1);
    EXPECT_EQ(package_->OpenedCount(), 0);
    // No search finds a pair that names the deleted entry.
    EXPECT_EQ(AllKeys(), before);
    // The name "Beta" was free in both cases, so a pair left in that index would be found here.
    EXPECT_EQ(Seek(package_->GetIndex(1), u"Beta"), -1);
  }
}

// Here the entry exists already and its keys are read again through DataChanged. A refusal part of
// the way must restore two things together, the pairs in the indexes and the values stored in the
// entry; otherwise a later change would look for pairs that aren't there.
TEST_F(DataPackageRefusals, KeysReadAgainAndRefusedPartWayLeaveTheIndexesAndTheEntryAsTheyWere) {
  Ref<TFakeBusinessObject> object = StoredObject(u"0000000002", {u"Gama", u"G", u"7"});
  package_->Add(object->CreateMoniker());
  MakeCollection();
  collection_->AddCookie(1);
  TKxMonikerPackageData* item = collection_->GetPackageData(0);
  const auto before = AllKeys();
  for (const TRefusal& c : Refusals()) {
    SCOPED_TRACE(c.name);
    // The entry's moniker refers to this same object, so DataChanged reads the new values.
    object->keyValues = c.keys;
    EXPECT_EQ(KxErrorCodeOf([&] { item->DataChanged(); }), 3306);
    EXPECT_EQ(AllKeys(), before);
    EXPECT_EQ(package_->GetKey(1, 0), u"Gama");
    EXPECT_EQ(package_->GetKey(1, 1), u"G");
    EXPECT_EQ(package_->GetKey(1, 2), u"7");
  }
  // A change that every index takes goes through after the refusals.
  object->keyValues = {u"Beta", u"B", u"2"};
  item->DataChanged();
  EXPECT_EQ(Keys(package_->GetIndex(1)), (std::vector<String>{u"Alfa=0", u"Beta=1"}));
  EXPECT_EQ(Keys(package_->GetIndex(3)), (std::vector<String>{u"1=0", u"2=1"}));
}

// Progress is reported after each 100000 entries and once more with the total, so 250000 entries
// give the texts 100000, 200000 and 250000. Sorting starts while the loading window is still open,
// so two starts are followed by two stops.
TEST_F(DataPackage, BuildingAKeyIndexReportsItsProgressInTheWaitWindow) {
  AddNameAndCode();
  package_->SetDescription(u"Faktúry");
  std::vector<String> profiler;
  package_->SetOnProfilerEnterProc([&](const String& AName) { profiler.push_back(u"enter " + AName); });
  package_->SetOnProfilerExitProc([&](const String& AName) { profiler.push_back(u"exit " + AName); });
  // The name takes only seven different values while the code is different for each entry, so the
  // name index is built from long runs of duplicates.
  for (int i = 0; i < 250000; ++i) package_->Add({Format(u"%.10d", {i}), Format(u"N%d", {i % 7}), Format(u"%d", {i})}, 0);
  package_->RebuildIndexes();
  EXPECT_EQ(waitWin_->calls, (std::vector<String>{
                                 u"Start Balíček - Faktúry | Načítanie dát kľúča - Primárny kľúč... 0 0",
                                 u"Text Načítanie dát kľúča - Primárny kľúč - 100000",
                                 u"Text Načítanie dát kľúča - Primárny kľúč - 200000",
                                 u"Text Načítanie dát kľúča - Primárny kľúč - 250000",
                                 u"Start Balíček - Faktúry | Triedim kľúč - Primárny kľúč 0 0",
                                 u"Stop 100",
                                 u"Stop 100",
                             }));
  waitWin_->calls.clear();
  package_->GetIndex(1);
  EXPECT_EQ(waitWin_->calls, (std::vector<String>{
                                 u"Start Balíček - Faktúry | Načítanie dát kľúča - Názov... 0 0",
                                 u"Text Načítanie dát kľúča - Názov - 100000",
                                 u"Text Načítanie dát kľúča - Názov - 200000",
                                 u"Text Načítanie dát kľúča - Názov - 250000",
                                 u"Start Balíček - Faktúry | Triedim kľúč - Názov 0 0",
                                 u"Stop 100",
                                 u"Stop 100",
                             }));
  // One enter and exit pair for each of the two builds, the OID index and the name index. Adding
  // the entries triggered neither hook.
  EXPECT_EQ(profiler, (std::vector<String>{u"enter Index_DoEndBuild", u"exit Index_DoEndBuild",
                                           u"enter Index_DoEndBuild", u"exit Index_DoEndBuild"}));
  EXPECT_EQ(package_->GetIndex(1)->Count(), 250000);
}

// With a single entry the 100000 step is never reached, so the closing count of 1 is the only
// progress text.
TEST_F(DataPackage, WithoutADescriptionEveryIndexIsCalledThePrimaryKey) {
  AddNameAndCode();
  package_->Add({u"A", u"alfa", u"1"}, 0);
  package_->RebuildIndexes();
  waitWin_->calls.clear();
  package_->GetIndex(2);
  EXPECT_EQ(waitWin_->calls, (std::vector<String>{
                                 u"Start Balíček -  | Načítanie dát kľúča - Primárny kľúč... 0 0",
                                 u"Text Načítanie dát kľúča - Primárny kľúč - 1",
                                 u"Start Balíček -  | Triedim kľúč - Primárny kľúč 0 0",
                                 u"Stop 100",
                                 u"Stop 100",
                             }));
}

// The second entry has a name but no code. Building the code index reads key 1 of that entry and
// fails with 3307, while the name index can still be built.
TEST_F(DataPackage, AFailedBuildLeavesTheIndexInactiveAndTheNextActivationBuildsItAgain) {
  AddNameAndCode();
  package_->Add({u"A", u"alfa", u"1"}, 0);
  const std::int32_t shortEntry = package_->Add({u"B", u"beta"}, 0);
  package_->RebuildIndexes();
  waitWin_->calls.clear();
  EXPECT_EQ(KxErrorCodeOf([&] { package_->GetIndex(2); }), 3307);
  // The wait window has to be stopped even when the build fails, or it would stay on the screen.
  EXPECT_EQ(waitWin_->calls.back(), u"Stop 100");
  EXPECT_FALSE(package_->IndexByName(u"Name") == nullptr);
  EXPECT_TRUE(package_->IndexByName(u"Name")->Active());
  // Once the short entry is gone, the next GetIndex starts the build afresh, which works only
  // because the failed index was left inactive rather than half filled.
  package_->Delete(shortEntry);
  EXPECT_EQ(Keys(package_->GetIndex(2)), (std::vector<String>{u"1=0"}));
}

// All three indexes are activated while the package is empty, so what they contain below comes
// from the single changes and not from a build.
TEST_F(DataPackage, EveryChangeOfAnEntryReachesTheActiveIndexes) {
  AddNameAndCode();
  package_->RebuildIndexes();
  package_->GetIndex(1);
  package_->GetIndex(2);
  // Add with values: the OID and every key.
  package_->Add({u"0000000001", u"Alfa", u"A"}, 0);
  // Add of a moniker: the keys of the business object, as a new entry.
  StoredObject(u"0000000002", {u"Beta", u"B"});
  package_->Add(u"0000000002");
  package_->PopulateKeys(1, true);
  EXPECT_EQ(Keys(package_->GetIndex(1)), (std::vector<String>{u"Alfa=0", u"Beta=1"}));
  EXPECT_EQ(Keys(package_->GetIndex(2)), (std::vector<String>{u"A=0", u"B=1"}));

  // Populating an existing entry changes only the values that moved.
  dynamic_cast<TFakeMoniker*>(package_->GetMoniker(1).get())->object->keyValues = {u"Gama", u"B"};
  // Only the name moved. The code "B" is in a unique index and stays the same, so the entry must
  // not be refused because of its own pair.
  package_->PopulateKeys(1, false);
  EXPECT_EQ(Keys(package_->GetIndex(1)), (std::vector<String>{u"Alfa=0", u"Gama=1"}));
  EXPECT_EQ(Keys(package_->GetIndex(2)), (std::vector<String>{u"A=0", u"B=1"}));

  // SetKey takes the key index, so 1 means Code, whose pairs are in index number 2.
  package_->SetKey(0, 1, u"C");
  EXPECT_EQ(Keys(package_->GetIndex(2)), (std::vector<String>{u"B=1", u"C=0"}));
  package_->SetOID(0, u"0000000009");
  EXPECT_EQ(Keys(package_->GetIndex(0)), (std::vector<String>{u"0000000002=1", u"0000000009=0"}));

  package_->Delete(0);
  EXPECT_EQ(Keys(package_->GetIndex(0)), (std::vector<String>{u"0000000002=1"}));
  EXPECT_EQ(Keys(package_->GetIndex(1)), (std::vector<String>{u"Gama=1"}));
  EXPECT_EQ(Keys(package_->GetIndex(2)), (std::vector<String>{u"B=1"}));

  // An entry whose keys were never read leaves only its OID pair behind.
  package_->Add(u"0000000003");
  package_->Delete(2);
  EXPECT_EQ(Keys(package_->GetIndex(0)), (std::vector<String>{u"0000000002=1"}));
  EXPECT_EQ(Keys(package_->GetIndex(1)), (std::vector<String>{u"Gama=1"}));
}

// Both the Add and the SetKey happen before the name index exists. The build reads the current
// values, so it finds Beta and no trace of Alfa.
TEST_F(DataPackage, InactiveKeyIndexesAreLeftAloneUntilBuilt) {
  AddNameAndCode();
  package_->RebuildIndexes();
  package_->Add({u"0000000001", u"Alfa", u"A"}, 0);
  package_->SetKey(0, 0, u"Beta");
  EXPECT_EQ(Keys(package_->GetIndex(1)), (std::vector<String>{u"Beta=0"}));
}

// Clearing an indexed package empties and deactivates the index objects but keeps them, so the
// pointer in name stays valid and is filled again after RebuildIndexes. Clearing a package that
// isn't indexed removes the objects, and the pointer must not be used after that.
TEST_F(DataPackage, ClearKeepsTheIndexObjectsOnlyWhileIndexed) {
  AddNameAndCode();
  package_->Add({u"0000000001", u"Alfa", u"A"}, 0);
  package_->RebuildIndexes();
  TKxPackageIndex* name = package_->GetIndex(1);
  package_->Clear();
  EXPECT_FALSE(package_->Indexed());
  ASSERT_EQ(package_->IndexCount(), 3);
  EXPECT_FALSE(name->Active());
  EXPECT_EQ(name->Count(), 0);

  package_->Add({u"0000000002", u"Beta", u"B"}, 0);
  package_->RebuildIndexes();
  EXPECT_EQ(package_->GetIndex(1), name);
  EXPECT_EQ(Keys(name), (std::vector<String>{u"Beta=0"}));

  package_->DeactivateIndexes();
  package_->Clear();
  EXPECT_EQ(package_->IndexCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// Wait window

TEST_F(DataPackage, TheWaitWindowTakesTheDescriptionAsCaption) {
  package_->SetDescription(u"Doklady");
  package_->WaitWinStart(u"Čítam %s", {u"riadky"});
  package_->WaitWinChangeText(u"%d z %d", {1, 2});
  package_->WaitWinChangeText(u"koniec");
  // No time-out is passed here, yet the window receives 100; the package supplies that number
  // itself. The caption is sent only with the start, not with the text changes.
  package_->WaitWinStop();
  EXPECT_EQ(waitWin_->calls, (std::vector<String>{u"Start Balíček - Doklady | Čítam riadky 0 0", u"Text 1 z 2",
                                                  u"Text koniec", u"Stop 100"}));
}

// A new package already has a window object that does nothing, so callers needn't check for null.
// While the switch says non-interactive, SetWaitWin keeps that object and ignores the one offered.
// The test sets the window again after flipping the switch.
TEST_F(DataPackage, ANonInteractiveApplicationKeepsTheSilentWaitWindow) {
  TKxMonikerPackage fresh;
  Ref<IKxWaitWinObject> silent = fresh.WaitWin();
  ASSERT_TRUE(silent);
  EXPECT_FALSE(silent->StepIt());
  fresh.SetObjectSpace(Ref<IKxObjectSpace>(space_.get()));

  auto interactive = MakeRef<TInteractiveSwitch>(false);
  services->context->RegisterExtension(IKxInteractiveACe::IID,
                                       Ref<IInterface>(static_cast<IKxInteractiveACe*>(interactive.get())));
  fresh.SetWaitWin(Ref<IKxWaitWinObject>(waitWin_.get()));
  EXPECT_EQ(fresh.WaitWin().get(), silent.get());

  interactive->interactive = true;
  fresh.SetWaitWin(Ref<IKxWaitWinObject>(waitWin_.get()));
  EXPECT_EQ(fresh.WaitWin().get(), static_cast<IKxWaitWinObject*>(waitWin_.get()));
}

TEST(WaitWinObjectFactory, WithoutAManagerTheObjectDoesNothingAndAManagerNeedsTheDialogsLayer) {
  Ref<IKxWaitWinObject> silent = CFxWaitWinObjectFactory::New(nullptr);
  silent->Start(u"a", u"b", 10, 0);
  silent->SetText(u"c");
  EXPECT_FALSE(silent->StepIt());
  silent->Stop(0);
  // The address of a local variable serves as a manager that can be recognised again. It is no
  // real manager, so nothing may read through this pointer; the maker below only compares it.
  auto* manager = reinterpret_cast<TKxWaitWinManager*>(&silent);
  EXPECT_THROW(CFxWaitWinObjectFactory::New(manager), Exception);
  TKxWaitWinManager* seen = nullptr;
  CFxWaitWinObjectFactory::SetMaker([&](TKxWaitWinManager* AManager) {
    seen = AManager;
    return silent;
  });
  EXPECT_EQ(CFxWaitWinObjectFactory::New(manager).get(), silent.get());
  EXPECT_EQ(seen, manager);
  // The maker is shared by the whole program and captures local variables by reference. Left in
  // place, it would refer to dead variables once this test ends.
  CFxWaitWinObjectFactory::SetMaker(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Package data items and collections

TEST_F(DataPackage, FillCollectionAddsOneItemPerValidCookie) {
  package_->Add(u"A");
  package_->Add(u"B");
  package_->Add(u"C");
  package_->Delete(1);
  MakeCollection();
  // An item that matches no entry of the package. The two items counted after the fill show that
  // FillCollection replaces the old content instead of adding to it.
  collection_->AddCookie(7);
  TLinkCounter listener;
  collection_->RegisterLink(TNotifyEvent::Of<&TLinkCounter::Changed>(&listener), true);
  package_->FillCollection(collection_.get());
  // Unregistered at once, so that the items added further down aren't counted and the collection
  // keeps no address of the local listener.
  collection_->RegisterLink(TNotifyEvent::Of<&TLinkCounter::Changed>(&listener), false);
  // The links hear of the whole fill once.
  EXPECT_EQ(listener.changes, 1);
  ASSERT_EQ(collection_->GetCount(), 2);
  EXPECT_EQ(collection_->GetPackageData(0)->Cookie(), 0);
  EXPECT_EQ(collection_->GetPackageData(1)->Cookie(), 2);
  EXPECT_EQ(collection_->GetPackageData(1)->ID(), u"C");
  EXPECT_EQ(collection_->GetPackageData(1)->Package(), package_.get());

  // Adds a second item for cookie 2. The search returns the first match, the item at position 1.
  collection_->AddCookie(2);
  EXPECT_EQ(collection_->FindDataItem(2), collection_->GetItem(1));
  EXPECT_EQ(collection_->FindDataItem(5), nullptr);
}

// The item belongs to a collection with a package but has no cookie, which is an error when the
// entry is needed.
TEST_F(DataPackage, AnItemWithoutCookieFailsWith3301) {
  MakeCollection();
  collection_->AddItem(new TKxMonikerPackageData());
  TKxMonikerPackageData* item = collection_->GetPackageData(0);
  EXPECT_EQ(item->Cookie(), -1);
  EXPECT_EQ(KxErrorCodeOf([&] { item->Moniker(); }), 3301);
  EXPECT_EQ(KxErrorCodeOf([&] { item->HasMoniker(); }), 3301);
  EXPECT_EQ(KxErrorCodeOf([&] { item->MonikerOID(); }), 3301);

  // Without a collection there is no package to ask, so the item answers with empty values even
  // though it has a cookie. Code that handles detached items can rely on getting no exception from
  // these calls.
  TKxMonikerPackageData loose(3);
  EXPECT_EQ(loose.Package(), nullptr);
  EXPECT_EQ(loose.Key(), u"");
  EXPECT_EQ(loose.MonikerOID(), u"");
  EXPECT_FALSE(loose.HasMoniker());
  EXPECT_EQ(loose.GetAdditionalKey(0), u"");
}

TEST_F(DataPackage, TheItemKeyFollowsTheCollectionOrderAndTheGroupKeyItsName) {
  AddKeys({{u"Name", u"Názov", ktString, false}, {u"Code", u"Kód", ktString, false}, {u"City", u"Mesto", ktString, false}});
  package_->Add({u"0000000001", u"Alfa", u"A", u"Nitra"}, 0);
  MakeCollection();
  collection_->AddCookie(0);
  TKxMonikerPackageData* item = collection_->GetPackageData(0);
  EXPECT_EQ(item->Key(), u"0000000001");
  // The order is an index number, so 3 means key 2, the city, and the initial order gives the OID.
  // GetAdditionalKey takes the bare key index instead, so its 1 means the code.
  collection_->SetOrder(3);
  EXPECT_EQ(item->Key(), u"Nitra");
  EXPECT_EQ(item->GetAdditionalKey(1), u"A");
  EXPECT_EQ(item->GetAdditionalKeyByName(u"Name"), u"Alfa");
  EXPECT_EQ(item->GetAdditionalKeyByExpression(u"Expr_Code"), u"A");
  EXPECT_EQ(KxErrorCodeOf([&] { item->GetAdditionalKeyByName(u"Date"); }), 3305);

  // The group key stays empty until a key name is set and grouping is switched on.
  EXPECT_EQ(item->GroupKey(), u"");
  collection_->SetGroupKeyName(u"City");
  collection_->SetGrouped(true);
  EXPECT_EQ(item->GroupKey(), u"Nitra");
  // An unknown group key gives empty text, whereas asking for the same name as an additional key
  // raises 3305.
  collection_->SetGroupKeyName(u"Date");
  EXPECT_EQ(item->GroupKey(), u"");
  EXPECT_FALSE(item->HasMoniker());
  item->Moniker();
  EXPECT_TRUE(item->HasMoniker());
}

// The collection is ordered by name and grouped by city; the code plays neither part. Only a
// change that can move the item in the view is reported as an event.
TEST_F(DataPackage, DataChangedTellsTheCollectionWhichKeyMoved) {
  AddKeys({{u"Name", u"Názov", ktString, false}, {u"Code", u"Kód", ktString, false}, {u"City", u"Mesto", ktString, false}});
  Ref<TFakeBusinessObject> object = StoredObject(u"0000000001", {u"Alfa", u"A", u"Nitra"});
  package_->Add(u"0000000001");
  package_->PopulateKeys(0, true);
  package_->RebuildIndexes();
  package_->GetIndex(2);
  MakeCollection();
  collection_->SetOrder(1);
  collection_->SetGroupKeyName(u"City");
  collection_->SetGrouped(true);
  collection_->AddCookie(0);
  TKxMonikerPackageData* item = collection_->GetPackageData(0);

  struct TCase {
    std::vector<String> keys;
    std::vector<TKxDataItemEventType> events;
  };
  // Each case is compared with the one before it. First only the code changes and no event
  // follows, then the city changes and gives the group event. In the last case name and city both
  // change, Trnava going back to Nitra, and the key event alone is sent.
  for (const TCase& c : {TCase{{u"Alfa", u"B", u"Nitra"}, {}}, TCase{{u"Alfa", u"B", u"Trnava"}, {deChangeGroupKey}},
                         TCase{{u"Beta", u"B", u"Nitra"}, {deChangeKey}}}) {
    object->keyValues = c.keys;
    collection_->events.clear();
    item->DataChanged();
    EXPECT_EQ(collection_->events, c.events) << StringToUtf8(c.keys[0] + c.keys[2]);
  }
  // The key that is neither ordering nor grouping still reached its active index.
  EXPECT_EQ(Keys(package_->GetIndex(2)), (std::vector<String>{u"B=0"}));
}

// The entry stands for an object that has not been saved yet. After the save the entry must carry
// the new OID, its pair must move within the index, and the moniker opened under the old OID must
// be closed.
TEST_F(DataPackage, SavingANewObjectBringsItsOIDIntoTheEntryAndTheIndex) {
  Ref<TFakeBusinessObject> created = space_->Adopt(MakeRef<TFakeBusinessObject>(kPackageClass, String()));
  created->state = {osNew};
  // Hands out the same object whatever OID is asked for, which is enough because the package has a
  // single entry.
  package_->SetOnGetBusinessObject([&](const String&, Ref<IKxBusinessObject>& AObject) { AObject = created; });
  package_->Add(u"");
  package_->RebuildIndexes();
  MakeCollection();
  collection_->AddCookie(0);
  TKxMonikerPackageData* item = collection_->GetPackageData(0);
  // A plain pointer into the moniker the entry holds. It is used only before Save, because the
  // entry lets the moniker go there.
  auto* moniker = dynamic_cast<TFakeMoniker*>(item->Moniker().get());
  ASSERT_NE(moniker, nullptr);
  // The business layer gives the saved object its OID.
  moniker->oid = u"0000000077";
  item->Save();
  EXPECT_EQ(package_->GetOID(0), u"0000000077");
  EXPECT_FALSE(package_->HasMoniker(0));
  EXPECT_EQ(Keys(package_->GetIndex(0)), (std::vector<String>{u"0000000077=0"}));
  const std::vector<String> calls = created->Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), u"Save"), calls.end());
}

TEST_F(DataPackage, TheLoadCacheOfTheDatasetIsConnectedOnceAndOnlyWhenOn) {
  test::TRowsCommonDataSet dataset;
  package_->Add(u"0000000001");
  package_->Add(u"0000000002");
  package_->Add(u"0000000003");
  MakeCollection(&dataset);
  collection_->AddCookie(0);
  collection_->AddCookie(1);
  collection_->AddCookie(2);

  // Off: never connected, not even after switching it on later.
  collection_->GetPackageData(0)->Moniker();
  dataset.SetLoadCache(true);
  auto* first = dynamic_cast<TFakeMoniker*>(collection_->GetPackageData(0)->Moniker().get());
  EXPECT_FALSE(first->loadCache);

  auto* second = dynamic_cast<TFakeMoniker*>(collection_->GetPackageData(1)->Moniker().get());
  ASSERT_TRUE(second->loadCache);
  EXPECT_EQ(second->loadCache.get(), static_cast<IInterface*>(dataset.ExternalLoadCache().get()));
  collection_->GetPackageData(1)->Moniker();
  const std::vector<String> calls = second->Calls();
  // The item was opened twice, but the cache was connected the first time only.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), u"SetLoadCache"), 1);

  // A moniker with a cache of its own keeps it.
  package_->GetMoniker(2);
  auto* third = dynamic_cast<TFakeMoniker*>(package_->GetMoniker(2).get());
  // Any interface object will do as the other cache, since the test compares nothing but its
  // identity.
  auto own = MakeRef<TRecordingWaitWin>();
  third->loadCache = Ref<IInterface>(static_cast<IKxWaitWinObject*>(own.get()));
  collection_->GetPackageData(2)->Moniker();
  EXPECT_EQ(third->loadCache.get(), static_cast<IInterface*>(static_cast<IKxWaitWinObject*>(own.get())));
  // The dataset is a local variable and is gone before TearDown runs, so the items have to be
  // removed while it still exists.
  collection_->Clear();
}

// One entry for each situation: the first moniker is neither bound nor loaded, the second is bound
// to the object from the handler, and the third has been given entity values. Only the first needs
// loading.
TEST_F(DataPackage, NeedPrefetchAsksForMonikersNeitherBoundNorLoadedAhead) {
  Ref<TFakeBusinessObject> object = StoredObject(u"0000000002", {});
  package_->SetOnGetBusinessObject([&](const String& AOID, Ref<IKxBusinessObject>& AObject) {
    if (AOID == u"0000000002") AObject = object;
  });
  package_->Add(u"0000000001");
  package_->Add(u"0000000002");
  package_->Add(u"0000000003");
  MakeCollection();
  package_->FillCollection(collection_.get());
  EXPECT_TRUE(collection_->NeedPrefetch(0, PrefetchNext));
  EXPECT_FALSE(collection_->NeedPrefetch(1, PrefetchNext));
  collection_->GetPackageData(2)->Moniker()->SetEntityValues(
      Ref<IEntityValues>(TEntityValues::Create(TRc<TKxRowBuffer>::New(new TKxRowBuffer), nullptr, {})));
  EXPECT_FALSE(collection_->NeedPrefetch(2, PrefetchPrev));
}

// ---------------------------------------------------------------------------------------------
// Prefetch

// Answers each load of a command, or of a batch, with a row whose ID is the object id asked for.
class TLoadingService : public TKRLInterfacedObject, public IService {
  KX_IMPLEMENTS(TKRLInterfacedObject, IService)
 public:
  String ClassName() const override { return u"TLoadingService"; }
  // Adds one list to requests for each call, with a single id for a plain command and all ids for
  // a batch. The size of requests therefore tells how often the service was called, however many
  // rows were loaded.
  Ref<IMsg> Execute(const Ref<ICmd>& ACmd, const TMaybe<TSessionConnectionItem>&) override {
    Ref<IBatchCmd> batch;
    if (!Supports<IBatchCmd>(ACmd, batch)) {
      String id;
      Ref<IMsg> reply = Load(ACmd, &id);
      requests.push_back(std::vector<String>{id});
      return reply;
    }
    std::vector<String> ids;
    std::vector<Ref<IMsg>> items;
    for (const Ref<ICmd>& item : batch->GetItems()) {
      // The empty text is added first, so that Load can write the id straight into it. The pointer
      // stays good because ids doesn't grow again until Load has returned.
      ids.push_back(u"");
      items.push_back(Load(item, &ids.back()));
    }
    requests.push_back(ids);
    // The replies stand in the same order as the commands of the batch.
    return Ref<IMsg>(TBatchMsg::New(TVec<Ref<IMsg>>::Create(std::move(items))));
  }

  std::vector<std::vector<String>> requests;
  std::vector<Ref<IMsg>> replies;

 private:
  Ref<IMsg> Load(const Ref<ICmd>& ACmd, String* AObjId) {
    const Ref<ILoadEntityCmd> load = As<ILoadEntityCmd>(ACmd);
    // The cached flag is added to the recorded id, so a single comparison checks both which object
    // was asked for and how.
    if (AObjId != nullptr) *AObjId = load->GetObjId() + (load->GetCached() ? u" cached" : u"");
    auto row = TRc<TKxRowBuffer>::New(new TKxRowBuffer);
    test::AddField(*row->Get(), u"ID", dtString, 10);
    row->Get()->SetStrData(0, load->GetObjId());
    replies.push_back(Ref<IMsg>(TLoadEntityMsg::New(row, u"key " + load->GetObjId())));
    return replies.back();
  }
};

// A dataset of the object datasets' kind: it keeps the object space the rows load in.
class TKeeperDataSet : public test::TRowsCommonDataSet, public IKxObjectSpaceKeeper {
 public:
  // Answers for the keeper interface itself and leaves the rest to the base dataset. No reference
  // is counted here, which fits the two methods below.
  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override {
    if (AIID == IKxObjectSpaceKeeper::IID) {
      *AObj = static_cast<IKxObjectSpaceKeeper*>(this);
      return S_OK;
    }
    return TRowsCommonDataSet::QueryInterface(AIID, AObj);
  }
  // References are not counted. The dataset is a plain member of the fixture, so it lives and dies
  // with the fixture and not with the last reference to it.
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }
  Ref<IKxObjectSpace> GetObjectSpace() override { return objectSpace; }
  Ref<IKxObjectSpace> objectSpace;
};

class DataPackagePrefetch : public DataPackage {
 protected:
  // The backend service layer is initialised before the pool and the entity space are set up. The
  // pool gets the loading service, and the dataset gets its object space and fields before it is
  // opened.
  void SetUp() override {
    DataPackage::SetUp();
    InitializeBackendSvc();
    pool_ = MakeRef<fakes::TFakeServicePool>(log);
    services->context->RegisterExtension(IKxServicePoolProvider::IID,
                                         Ref<IInterface>(static_cast<IServicePool*>(pool_.get())));
    service_ = MakeRef<TLoadingService>();
    pool_->service = Ref<IService>(service_.get());
    entities_ = MakeRef<fakes::TFakeObjectSpace>(Context(), Ref<IConnectionItem>(MakeRef<fakes::TFakeConnectionItem>()));
    entities_->AddClass(kPackageClass, kPersistClass);
    entities_->AddField(kPackageClass, u"NAME");
    entities_->AddField(kPackageClass, u"CODE");
    entities_->Install();
    dataset_.objectSpace = Ref<IKxObjectSpace>(entities_.get());
    dataset_.FieldDefs().Add(u"NAME", ftWideString, 10);
    dataset_.FieldDefs().Add(u"CODE", ftWideString, 10);
    dataset_.Open();
  }
  // The collection goes first, because its items use both the dataset and the package. The pool
  // then gives up the service and the objects in its released list before the service layer is
  // shut down, and the base fixture comes last.
  void TearDown() override {
    if (collection_) collection_->Clear();
    collection_ = nullptr;
    dataset_.Close();
    dataset_.objectSpace = nullptr;
    entities_ = nullptr;
    pool_->service = nullptr;
    pool_->released.clear();
    service_ = nullptr;
    pool_ = nullptr;
    ClearBackendSvcThreadSlots();
    FinalizeBackendSvc();
    DataPackage::TearDown();
  }

  // The persistent class that the entity space is told to use for kPackageClass.
  static constexpr TGUID kPersistClass = TGUID::FromLiteral("{8C2E4A61-0D9B-4F37-B5A2-61E0C3D8F719}");
  Ref<fakes::TFakeServicePool> pool_;
  Ref<TLoadingService> service_;
  Ref<fakes::TFakeObjectSpace> entities_;
  TKeeperDataSet dataset_;
};

TEST_F(DataPackagePrefetch, APageOfRowsLoadsInOneBatchAndEachMonikerGetsItsOwnValues) {
  for (const char16_t* oid : {u"0000000001", u"0000000002", u"0000000003", u"0000000004"}) package_->Add(oid);
  MakeCollection(&dataset_);
  package_->FillCollection(collection_.get());
  EXPECT_EQ(collection_->GetObjectSpace().get(), static_cast<IKxObjectSpace*>(entities_.get()));

  // The rows are passed out of order and with row 1 left out. The batch must keep the order given,
  // and each reply must still reach its own moniker, which the loop below checks by comparing
  // object ids.
  collection_->DoPrefetch({collection_->GetItem(2), collection_->GetItem(0), collection_->GetItem(3)});
  ASSERT_EQ(service_->requests.size(), 1u);
  EXPECT_EQ(service_->requests[0],
            (std::vector<String>{u"0000000003 cached", u"0000000001 cached", u"0000000004 cached"}));
  for (std::int32_t i : {0, 2, 3}) {
    const Ref<IEntityValues> values = collection_->GetPackageData(i)->Moniker()->GetEntityValues();
    ASSERT_TRUE(values) << i;
    EXPECT_EQ(values->GetObjId(), package_->GetOID(i)) << i;
  }
  // Opening the moniker of the row that was left out doesn't load it, so it still asks for a
  // prefetch afterwards.
  EXPECT_FALSE(collection_->GetPackageData(1)->Moniker()->GetEntityValues());
  EXPECT_FALSE(collection_->NeedPrefetch(0, PrefetchNext));
  EXPECT_TRUE(collection_->NeedPrefetch(1, PrefetchNext));

  // An empty page is a mistake of the caller and fails an assertion; it doesn't pass as nothing to
  // do.
  EXPECT_NE(MessageOf<EAssertionFailed>([&] { collection_->DoPrefetch({}); }), u"<no exception>");
}

// The two failures differ: a dataset that isn't a keeper fails with an ordinary exception, while a
// collection with no dataset at all fails an assertion.
TEST_F(DataPackagePrefetch, WithoutAnObjectSpaceKeeperTheCollectionHasNoObjectSpace) {
  test::TRowsCommonDataSet plain;
  MakeCollection(&plain);
  EXPECT_THROW(collection_->GetObjectSpace(), Exception);
  collection_ = nullptr;
  MakeCollection();
  EXPECT_NE(MessageOf<EAssertionFailed>([&] { collection_->GetObjectSpace(); }), u"<no exception>");
}

}  // namespace
}  // namespace kx
