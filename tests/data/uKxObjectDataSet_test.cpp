/*
 * Tests the dataset that presents business objects of one class through monikers, each item of its
 * collection wrapping one. The fixture gives it a fake object space and a class, and a test either
 * seeds it and opens it or calls its filling methods while it is closed. Much is checked through
 * the fake moniker factory, which keeps a list of what it made, so a test can see which monikers
 * the dataset created and with which class and keys definition. Filling from a rows collection,
 * inserting a record and changing the class all have to leave the items and that definition in
 * step.
 */
#include "data/uKxObjectDataSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/KxCoreStartup.h"
#include "fakes/FakeBusinessLayer.h"
#include "fakes/SeededObjectDataSet.h"
#include "platform/rtl/TypInfo.h"

namespace kx {
namespace object_dataset {
namespace {

using fakes::TFakeBusinessObject;
using fakes::TFakeBusinessObjectSpace;
using fakes::TFakeMoniker;
using fakes::TFakeMonikerCollection;

// Objects are stored under the first class. The second serves only to change the dataset's class,
// and the fixture declares no fields for it.
const TGUID kClass = KRLGuid::ToGuid(u"{3C1F7B20-95D4-4E6A-8B2C-71E0A4D9F516}");
const TGUID kOtherClass = KRLGuid::ToGuid(u"{9A4E0C63-2B7D-4F18-A5E9-0C3D6B1F8E27}");

using TTestDataSet = fakes::TSeededObjectDataSet;

// The dataset starts closed and without field objects. A test that opens it first adds the ID
// field, matching the one declared on the dummy object here.
class ObjectDataSet : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeKxCore();
    space_ = MakeRef<TFakeBusinessObjectSpace>();
    space_->Dummy(kClass)->AddField(u"ID", 1, dtInteger);
    data_ = std::make_unique<TTestDataSet>();
    data_->SetOnGetObjectSpace(TKxOnGetObjectSpaceEvent::Of<&ObjectDataSet::GiveSpace>(this));
    data_->SetBusinessObjectCLSID(KRLGuid::Pack(kClass));
  }
  void TearDown() override {
    // The dataset is released before the space it obtains its objects from, and both before the
    // core is finalized.
    data_.reset();
    space_ = nullptr;
    FinalizeKxCore();
  }
  Ref<IKxObjectSpace> GiveSpace(TObject*) { return Ref<IKxObjectSpace>(static_cast<IKxObjectSpace*>(space_.get())); }

  // A row of the document: a moniker bound to its object in the given state.
  Ref<TFakeMoniker> Row(const String& AOID, TKxBusinessObjectStates AState) {
    Ref<TFakeBusinessObject> object = space_->Store(kClass, AOID);
    // The state is what filling looks at when it decides whether to keep a row.
    object->state = AState;
    return MakeRef<TFakeMoniker>(object);
  }
  Ref<TFakeMonikerCollection> Rows(std::initializer_list<Ref<TFakeMoniker>> AMonikers) {
    Ref<TFakeMonikerCollection> rows = MakeRef<TFakeMonikerCollection>();
    rows->clsid = kClass;
    rows->objectSpace = space_.get();
    rows->monikers = AMonikers;
    return rows;
  }
  // The OIDs of the objects the dataset's items are bound to, in order.
  std::vector<String> ItemObjects() {
    // Goes through each moniker to its object, so the list is the same whether an item holds the
    // original moniker or a new one for the same object.
    std::vector<String> oids;
    const Ref<IKxMonikerDataCollection> collection = data_->GetCollection();
    for (int i = 0; i < data_->Collection()->GetCount(); ++i)
      oids.push_back(collection->GetMonikerItem(i)->Moniker()->GetBusinessObject()->GetOID());
    return oids;
  }

  Ref<TFakeBusinessObjectSpace> space_;
  std::unique_ptr<TTestDataSet> data_;
};

// The sorter is made through the dataset's own container and is tied to that dataset. A container
// shared by two instances could hand one of them a sorter that works on the other.
TEST_F(ObjectDataSet, EachInstanceMakesItsOwnSorter) {
  TTestDataSet other;
  Ref<IKRLDataSetSort> first = As<IKRLDataSetSort>(static_cast<IInterface*>(static_cast<IKRLDataSetSort*>(data_.get())));
  ASSERT_TRUE(first);
  for (TTestDataSet* data : {data_.get(), &other}) {
    Ref<IKRLSorter> sorter = As<IKRLSorter>(data->IOC()->New(String(SKxObjectDataSetSorterName)));
    auto* keysSorter = dynamic_cast<TKxObjectDataSet::TKxSorter*>(sorter.get());
    ASSERT_NE(keysSorter, nullptr);
    EXPECT_EQ(keysSorter->DataSet(), data);
  }
  EXPECT_NE(data_->IOC().get(), other.IOC().get());
  // The dataset's sort interface goes to its sorter: without class keys nothing can be sorted.
  EXPECT_FALSE(first->CanSortField(u"ID"));
  EXPECT_EQ(first->GetSortingItemsCount(), 0);
  // OnAfterSort is kept for the caller.
  int fired = 0;
  struct TListener {
    int* count;
    void Fire(void*) { ++*count; }
  } listener{&fired};
  // The handler is set through the sort interface and only its presence is checked, as nothing is
  // sorted here.
  first->SetOnAfterSort(TNotifyEvent::Of<&TListener::Fire>(&listener));
  EXPECT_TRUE(static_cast<bool>(first->GetOnAfterSort()));
}

TEST_F(ObjectDataSet, TheBusinessClassChangesOnlyWhileClosed) {
  // This reference also keeps the old definition alive. Without it a new definition could be
  // placed at the freed address, and the comparison of pointers further down would prove nothing.
  Ref<IKxKeysDefinition> before = data_->KeysDefinition();
  ASSERT_TRUE(before);
  EXPECT_EQ(data_->KeysDefinition().get(), before.get());  // built once
  data_->SetBusinessObjectCLSID(KRLGuid::Pack(kOtherClass));
  EXPECT_EQ(data_->GetBusinessObjectCLSIDGuid(), kOtherClass);
  EXPECT_EQ(data_->BusinessObjectCLSID(), KRLGuid::Pack(kOtherClass));
  EXPECT_NE(data_->KeysDefinition().get(), before.get());  // a new definition for the new class

  // Back to the class of the seeded row before opening.
  data_->SetBusinessObjectCLSID(KRLGuid::Pack(kClass));
  TField* field = new TIntegerField(data_.get());
  field->SetFieldName(u"ID");
  field->SetDataSet(data_.get());
  data_->seed = {Row(u"A", {})};
  data_->Open();
  // Refused while open, and without side effects: the class and the loaded record are the same
  // afterwards.
  EXPECT_ANY_THROW(data_->SetBusinessObjectCLSID(KRLGuid::Pack(kOtherClass)));
  EXPECT_EQ(data_->GetBusinessObjectCLSIDGuid(), kClass);
  EXPECT_EQ(data_->RecordCount(), 1);
}

TEST_F(ObjectDataSet, TheBusinessClassIsPublishedAndTakenOverFromADesignedDataSet) {
  EXPECT_EQ(data_->ClassName(), u"TKxObjectDataSet");
  EXPECT_TRUE(IsPublishedProp(data_.get(), u"Mappings"));
  // The published value is the packed form of the class id, the same that SetBusinessObjectCLSID
  // takes.
  EXPECT_EQ(GetPropValue(data_.get(), u"BusinessObjectCLSID"), Variant(KRLGuid::Pack(kClass)));
  TTestDataSet target;
  target.KxAssignDataset(data_.get());
  EXPECT_EQ(target.GetBusinessObjectCLSIDGuid(), kClass);
  // Writing through type information has to reach the same setter as a direct call, so the id is
  // read back in its unpacked form.
  SetPropValue(data_.get(), u"BusinessObjectCLSID", Variant(KRLGuid::Pack(kOtherClass)));
  EXPECT_EQ(data_->GetBusinessObjectCLSIDGuid(), kOtherClass);
}

// AddMoniker returns the position of the new item, 0 and then 1, and sets the keys definition on
// the moniker it was given. It keeps that moniker itself, and a null one is refused.
TEST_F(ObjectDataSet, AddedMonikersCarryTheKeysDefinition) {
  Ref<TFakeMoniker> moniker = Row(u"A", {});
  EXPECT_EQ(data_->AddMoniker(moniker), 0);
  EXPECT_EQ(data_->AddMoniker(Row(u"B", {})), 1);
  EXPECT_EQ(moniker->keysDefinition, data_->KeysDefinition().get());
  EXPECT_EQ(data_->GetCollection()->GetMonikerItem(0)->Moniker().get(), static_cast<IKxBusinessMoniker*>(moniker.get()));
  EXPECT_ANY_THROW(data_->AddMoniker(nullptr));
}

// Rows that are deleted or marked for deletion are left out in both cases, and Refused only when
// the filter is set. New and updated rows are kept in their order.
TEST_F(ObjectDataSet, FillingFromRowsSkipsDeletedMarkedAndFilteredRows) {
  struct TFilter {
    void Accept(const Ref<IKxBusinessMoniker>& ARow, bool& AAccept) { AAccept = ARow->GetOID() != u"Refused"; }
  } filter;
  const struct {
    const char* name;
    bool sorted;
    bool filtered;
    std::vector<String> expected;
  } cases[] = {
      {"unsorted, no filter", false, false, {u"Kept1", u"Refused", u"Kept2"}},
      {"sorted, filtered", true, true, {u"Kept1", u"Kept2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the fill and compared after it, so the fill may not leave the setting changed in
    // either case.
    data_->Collection()->SetSorted(c.sorted);
    data_->OnFilterRowEvent =
        c.filtered ? TKxFilterRowEvent::Of<&TFilter::Accept>(&filter) : TKxFilterRowEvent();
    data_->AddMoniker(Row(u"Old", {}));  // a previous fill is cleared
    Ref<TFakeMonikerCollection> rows = Rows({Row(u"Kept1", {osUpdated}), Row(u"Deleted", {osDeleted}),
                                             Row(u"Refused", {}), Row(u"Marked", {osMarkForDelete}),
                                             Row(u"Kept2", {osNew})});
    // The factory's list grows across the cases, so the monikers of this fill are those past the
    // present size: three in the first case, two in the second.
    const std::size_t madeBefore = space_->monikerFactory->made.size();
    data_->FillFromCollectionMoniker(rows);
    EXPECT_EQ(ItemObjects(), c.expected);
    EXPECT_EQ(data_->Collection()->GetSorted(), c.sorted);
    // Each item is a new moniker of the class, carrying the new definition, not the row itself.
    ASSERT_EQ(space_->monikerFactory->made.size() - madeBefore, c.expected.size());
    // Read after the fill, since the items must carry the definition the collection uses now.
    const Ref<IKxKeysDefinition> definition = data_->Collection()->GetKeysDefinition();
    ASSERT_TRUE(definition);
    for (std::size_t i = madeBefore; i < space_->monikerFactory->made.size(); ++i) {
      EXPECT_EQ(space_->monikerFactory->made[i]->clsid, kClass);
      EXPECT_EQ(space_->monikerFactory->made[i]->keysDefinition, definition.get());
    }
  }
}

// A fill that keeps no row must still clear the old item and leave the sorted setting on. D2
// carries both states at once.
TEST_F(ObjectDataSet, FillingFromOnlyDeletedRowsLeavesTheDataSetEmptyAndSorted) {
  data_->Collection()->SetSorted(true);
  data_->AddMoniker(Row(u"Old", {}));
  data_->FillFromCollectionMoniker(Rows({Row(u"D1", {osDeleted}), Row(u"D2", {osDeleted, osMarkForDelete})}));
  EXPECT_EQ(data_->Collection()->GetCount(), 0);
  EXPECT_TRUE(data_->Collection()->GetSorted());
  EXPECT_ANY_THROW(data_->FillFromCollectionMoniker(nullptr));
}

TEST_F(ObjectDataSet, AFailingRowKeepsTheSortedSetting) {
  data_->Collection()->SetSorted(true);
  // Placed second, so the fill fails after it has begun. The sorted setting has to hold on this
  // way out too.
  Ref<TFakeMoniker> broken = MakeRef<TFakeMoniker>(kClass, u"Gone");  // no object and no object space
  EXPECT_ANY_THROW(data_->FillFromCollectionMoniker(Rows({Row(u"Kept", {}), broken})));
  EXPECT_TRUE(data_->Collection()->GetSorted());
}

TEST_F(ObjectDataSet, ANewItemIsANewMonikerBoundToTheCurrentObject) {
  TKxDataItem* item = data_->NewDataItem();
  // NewDataItem hands the item to its caller, so the test takes ownership at once and a failing
  // assertion does not leak it.
  std::unique_ptr<TKxDataItem> owned(item);
  auto* monikerItem = dynamic_cast<TKxMonikerStandaloneData*>(item);
  ASSERT_NE(monikerItem, nullptr);
  ASSERT_FALSE(space_->monikerFactory->made.empty());
  Ref<TFakeMoniker> made = space_->monikerFactory->made.back();
  EXPECT_EQ(monikerItem->Moniker().get(), static_cast<IKxBusinessMoniker*>(made.get()));
  EXPECT_EQ(made->clsid, kClass);
  std::vector<String> calls = made->Calls();
  // No insert is under way, so there is no current object and the moniker is bound to nil. The
  // binding call is made all the same.
  EXPECT_NE(std::find(calls.begin(), calls.end(), u"BindObject nil"), calls.end());
}

TEST_F(ObjectDataSet, AnInsertedRowIsAMonikerOfTheNewObjectAtTheCursor) {
  TField* field = new TIntegerField(data_.get());
  field->SetFieldName(u"ID");
  field->SetDataSet(data_.get());
  data_->seed = {Row(u"A", {}), Row(u"B", {})};
  data_->Open();
  // Puts the cursor on B, so that inserting before the cursor and appending give different
  // results: A, new, B against A, B, new.
  data_->Last();
  data_->Insert();
  ASSERT_TRUE(data_->NewObject());
  // Taken before Post, so that the object in the finished item can be compared with the one the
  // insert began with.
  const Ref<IKxBusinessObject> inserted = data_->NewObject();
  data_->Post();
  ASSERT_FALSE(space_->monikerFactory->made.empty());
  Ref<TFakeMoniker> made = space_->monikerFactory->made.back();
  // The item's moniker is bound to the same object, not to a copy or a reloaded one.
  EXPECT_EQ(static_cast<IKxBusinessObject*>(made->object.get()), inserted.get());
  EXPECT_EQ(made->keysDefinition, data_->Collection()->GetKeysDefinition().get());
  // Inserted before the row the cursor stood on, not appended.
  const std::vector<String> objects = ItemObjects();
  ASSERT_EQ(objects.size(), 3U);
  EXPECT_EQ(objects[0], u"A");
  EXPECT_EQ(objects[1], inserted->GetOID());
  EXPECT_EQ(objects[2], u"B");
}

}  // namespace
}  // namespace object_dataset
}  // namespace kx
