/*
 * Checks how a field name is resolved to a business key and what sorting by that key does to a
 * dataset's collection. The fixture gives a fake class seven keys and the collection a definition
 * holding four of them; a sorter built over the dataset looks the field up, then sets order,
 * direction and title. Two numberings run through the tests: a class key index counts from 0,
 * while the collection's order counts from 1 within the definition. They agree for the four keys
 * in the initial definition and part at Amount, which has index 6 but takes order 5 once added.
 */
#include "data/uKxDatasetKeysSorter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bo/uDataCol.h"
#include "bo/uKeysDefinition.h"
#include "core/KxCoreStartup.h"
#include "fakes/FakeBusinessLayer.h"
#include "fakes/FakeKeysStructure.h"

namespace kx {
namespace keys_sorter {
namespace {

using fakes::TFakeBusinessObjectSpace;

std::string Text(const String& AText) { return StringToUtf8(AText); }

// Every key made here is a string key. An empty expression leaves the key to be found by other
// means, such as its name or a Mappings line.
TKxBusinessKeyDescRecord Key(StringView AName, StringView AExpression, bool AInternal = false) {
  TKxBusinessKeyDescRecord key;
  key.SetName(AName);
  key.SetExpression(AExpression);
  key.DataType = ktString;
  if (AInternal) key.Flags = TKxBusinessKeyFlags{kfInternal};
  return key;
}


// GetBusinessObjectCLSIDGuid returns the id under which SetUp registers the keys in the fake
// object space; the two must match for the class keys to be found.
const TGUID kClass = KRLGuid::ToGuid(u"{5B0E2C41-7A3D-4F7B-9C1E-2D4A6B8C0E13}");

// An object dataset that is never opened: the sorters reach its collection, Mappings, events and
// the keys of its class.
class TSortedDataSet : public TKxCustomObjectDataSet {
 public:
  TSortedDataSet() : TKxCustomObjectDataSet(nullptr) {}
  // Destroying runs while the object is still a TSortedDataSet: once this body ends, virtual calls
  // no longer reach the overrides below.
  ~TSortedDataSet() override { Destroying(); }

  TGUID GetBusinessObjectCLSIDGuid() override { return kClass; }
  TKxDataItem* NewDataItem() override { return nullptr; }
  Ref<IKxCustomDataCollection> CreateCollection() override {
    // The local Ref keeps the collection alive until the interface Ref has been made from its raw
    // pointer.
    Ref<TKxDataCollection> collection = MakeRef<TKxDataCollection>(this);
    return Ref<IKxCustomDataCollection>(collection.get());
  }
  void InsertDataItem(TKxDataItem* AItem, bool) override { Collection()->AddItem(AItem); }
};

// The using-declarations inherit the constructors and make DoCanSortField callable from the tests.
// The fields serve the overrides of the package sorter below.
template <typename TBase>
class TTestSorter : public TBase {
 public:
  using TBase::TBase;
  using TBase::DoCanSortField;
  std::vector<String> log;
  bool canAdd = true;
};

class TTestPackageSorter : public TTestSorter<TKxPackageKeysSorter> {
 public:
  using TTestSorter::TTestSorter;
  // Goes straight to AddKey by key name, without the field lookup that SortData needs, so a key
  // the class lacks can be tried. The index it yields is dropped.
  bool AddKeyForTest(const String& AKeyName) {
    int index = -1;
    return AddKey(AKeyName, false, index);
  }

 protected:
  // Logs the question before answering it, so a refusal leaves an entry too.
  bool CanAddIndex() override {
    log.push_back(u"can add");
    return canAdd;
  }
  // This and the next two overrides record a name in place of the base behaviour, so the log shows
  // which steps ran and in what order.
  void RebuildIndexes() override { log.push_back(u"rebuild"); }
  void IndexAdded() override { log.push_back(u"added"); }
  void NotifyAfterSort() override { log.push_back(u"after sort"); }
};

using TObjectSorter = TTestSorter<TKxCustomDatasetKeysSorter>;

// Each title is derived from its field name, so a test can recognise it again in the dataset's
// KeyTitle.
Ref<IKRLFieldsSortCrate> Crate(std::initializer_list<std::pair<StringView, TKRLDatasetSorting>> AItems) {
  Ref<TKRLFieldsSortCrate> crate = MakeRef<TKRLFieldsSortCrate>();
  for (const auto& [name, sorting] : AItems) crate->Add(String(name), sorting, u"Title " + String(name));
  return Ref<IKRLFieldsSortCrate>(crate.get());
}

class KeysSorter : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeKxCore();
    keys_ = MakeRef<TFakeKeysStructure>();
    space_ = MakeRef<TFakeBusinessObjectSpace>();
    space_->Dummy(kClass)->keysStructure = Ref<IKxKeysStructure>(keys_.get());
    data_.SetOnGetObjectSpace(TKxOnGetObjectSpaceEvent::Of<&KeysSorter::GiveSpace>(this));
    // A key's position here is the index IndexOfSortField returns, from ID at 0 to Amount at 6.
    // The loop below and the tests rely on these numbers, so a key inserted in the middle would
    // shift them.
    keys_->keys = {Key(u"ID", u"ID", true),        Key(u"Code", u"Code"),        Key(u"NameKey", u"Name"),
                   Key(u"Partner", u""),          Key(u"ByDate", u""),          Key(u"Hidden", u"Secret", true),
                   Key(u"Amount", u"")};
    // A line reads field=key, so the field PartnerLabel sorts by the key Partner.
    data_.Mappings()->Add(u"PartnerLabel=Partner");
    data_.Mappings()->Add(u"DocDate=ByDate");
    definition_ = MakeRef<TKxKeysDefinition>();
    // Code, NameKey, Partner and ByDate become orders 1 to 4. ID, Hidden and Amount stay out of
    // the definition.
    for (int i : {1, 2, 3, 4}) definition_->GetKeyDescriptions()->Add(keys_->keys[static_cast<std::size_t>(i)]);
    data_.Collection()->SetKeysDefinition(Ref<IKxKeysDefinition>(definition_.get()));
    data_.OnChangeOrder = TNotifyEvent::Of<&KeysSorter::OrderChanged>(this);
  }
  Ref<IKxObjectSpace> GiveSpace(TObject*) { return Ref<IKxObjectSpace>(static_cast<IKxObjectSpace*>(space_.get())); }
  // Stores the title as it stands when the event fires, which lets a test prove that the title was
  // set before the event.
  void OrderChanged(void*) { changes_.push_back(data_.KeyTitle()); }

  Ref<TFakeKeysStructure> keys_;
  Ref<TFakeBusinessObjectSpace> space_;
  Ref<TKxKeysDefinition> definition_;
  // Declared after the fakes and the definition, so it is destroyed before them.
  TSortedDataSet data_;
  std::vector<String> changes_;
};

TEST_F(KeysSorter, FieldsFindTheirKeysByExpressionNameMappingsAndLegacyNames) {
  Ref<TObjectSorter> sorter = MakeRef<TObjectSorter>(&data_);
  const struct {
    const char16_t* field;
    int key;
  } cases[] = {
      {u"Name", 2},           // expression
      {u"code", 1},           // name, without regard to case
      {u"PartnerLabel", 3},   // a Mappings line
      {u"Partner_ID", 3},     // the legacy comparison
      {u"Amount", 6},         // a key outside the dataset's definition is still the class's
      {u"ID", -1},            // internal: never offered, not even by its expression
      {u"Secret", -1},        // internal
      {u"Hidden", -1},
      {u"Unknown", -1},
  };
  // The field name is printed because all the cases share this one assertion.
  for (const auto& c : cases) EXPECT_EQ(sorter->IndexOfSortField(c.field), c.key) << Text(c.field);
  EXPECT_EQ(Text(sorter->KeyNameByIndex(3)), "Partner");
  // Index 0 is the internal ID key, whose name is withheld as an empty string.
  EXPECT_EQ(Text(sorter->KeyNameByIndex(0)), "");
  EXPECT_EQ(Text(sorter->MappedName(u"DocDate")), "ByDate");

  // DoCanSortField asks for more than IndexOfSortField, which did find Amount above.
  EXPECT_TRUE(sorter->DoCanSortField(u"Name"));
  EXPECT_TRUE(sorter->DoCanSortField(u"DocDate"));
  EXPECT_FALSE(sorter->DoCanSortField(u"Amount"));  // not in the keys definition
  EXPECT_FALSE(sorter->DoCanSortField(u"ID"));
}

TEST_F(KeysSorter, SortingSetsOrderDirectionAndTitleThenReportsTheSortUnderTheFieldName) {
  Ref<TObjectSorter> sorter = MakeRef<TObjectSorter>(&data_);
  ASSERT_TRUE(sorter->SortData(Crate({{u"PartnerLabel", dssDescending}})));
  const Ref<IKxCustomDataCollection>& collection = data_.Collection();
  EXPECT_TRUE(collection->GetSorted());
  // PartnerLabel maps to Partner, the third key of the definition, hence order 3.
  EXPECT_EQ(collection->GetOrder(), 3);
  EXPECT_TRUE(collection->GetDescendingOrder());
  EXPECT_EQ(Text(data_.KeyTitle()), "Title PartnerLabel");
  ASSERT_EQ(changes_.size(), 1u);
  EXPECT_EQ(Text(changes_[0]), "Title PartnerLabel");

  // The crate reflects the collection's state: the key Partner is turned back into the field
  // PartnerLabel through its Mappings line, but the title is not carried along.
  Ref<IKRLFieldsSortCrate> present = sorter->GetCurrentSortCrate();
  ASSERT_EQ(present->GetCount(), 1);
  EXPECT_EQ(Text(present->GetItems(0)->GetName()), "PartnerLabel");
  EXPECT_EQ(present->GetItems(0)->GetSortingType(), dssDescending);
  EXPECT_EQ(Text(present->GetItems(0)->GetTitle()), "");

  // A key without a Mappings line is reported under its own name.
  ASSERT_TRUE(sorter->SortByField(u"Name", dssAscending));
  // Refreshes the sorter's own item list, which the next lines read.
  sorter->ActualizeSortingInfo();
  ASSERT_EQ(sorter->GetSortingItemsCount(), 1);
  EXPECT_EQ(Text(sorter->GetSortingItems(0)->GetName()), "NameKey");
  EXPECT_EQ(sorter->GetSortingItems(0)->GetSortingType(), dssAscending);

  // Turning off the sorted flag is enough to empty the crate; the test sets no new order.
  collection->SetSorted(false);
  EXPECT_EQ(sorter->GetCurrentSortCrate()->GetCount(), 0);
}

TEST_F(KeysSorter, UnsortableRequestsLeaveTheCollectionAlone) {
  Ref<TObjectSorter> sorter = MakeRef<TObjectSorter>(&data_);
  // Gives a known state, order 1 ascending. The refused single-field requests below ask for
  // descending, so a half-applied one would show in the direction as well.
  ASSERT_TRUE(sorter->SortData(Crate({{u"Code", dssAscending}})));
  // Drops the event of the sort above, so an entry found later can only come from a refused
  // request.
  changes_.clear();

  EXPECT_FALSE(sorter->SortData(Crate({{u"Unknown", dssDescending}})));
  EXPECT_FALSE(sorter->SortData(Crate({{u"Secret", dssDescending}})));
  const Ref<IKxCustomDataCollection>& collection = data_.Collection();
  EXPECT_TRUE(collection->GetSorted());
  EXPECT_EQ(collection->GetOrder(), 1);
  EXPECT_FALSE(collection->GetDescendingOrder());
  EXPECT_TRUE(changes_.empty());

  // Two fields in one crate throw, whereas an unknown or internal field just returns false.
  // ADD_FAILURE is reached only when nothing was thrown.
  try {
    sorter->SortData(Crate({{u"Code", dssAscending}, {u"Name", dssAscending}}));
    ADD_FAILURE() << "two fields sorted by one key";
  } catch (const EKRLDataSetSorterException& e) {
    EXPECT_EQ(Text(e.Message()), Text(String(SKxKeysSorterMultipleFields)));
  }
  EXPECT_EQ(collection->GetOrder(), 1);

  // A class key the object dataset's definition lacks cannot be added: false, and the collection
  // stays sorted as it was.
  EXPECT_FALSE(sorter->SortData(Crate({{u"Amount", dssDescending}})));
  EXPECT_TRUE(collection->GetSorted());
  EXPECT_EQ(collection->GetOrder(), 1);
  EXPECT_FALSE(collection->GetDescendingOrder());
  EXPECT_TRUE(changes_.empty());
}

TEST_F(KeysSorter, ThePackageSorterAddsAMissingKeyOnce) {
  Ref<TTestPackageSorter> sorter = MakeRef<TTestPackageSorter>(&data_);
  // The object sorter declines Amount; this one accepts it because it can extend the definition.
  EXPECT_TRUE(sorter->DoCanSortField(u"Amount"));
  EXPECT_FALSE(sorter->DoCanSortField(u"Unknown"));

  ASSERT_TRUE(sorter->SortData(Crate({{u"Amount", dssDescending}})));
  // The definition grows from 4 keys to 5 and the new key goes last, so its order is 5.
  EXPECT_EQ(definition_->GetKeyDescriptions()->Count(), 5);
  EXPECT_EQ(data_.Collection()->GetOrder(), 5);
  EXPECT_TRUE(data_.Collection()->GetDescendingOrder());
  EXPECT_TRUE(data_.Collection()->GetSorted());
  // Permission comes first, then the rebuild and the added notice, and the sort is reported last.
  const std::vector<String> expected = {u"can add", u"rebuild", u"added", u"after sort"};
  EXPECT_EQ(sorter->log, expected);

  sorter->log.clear();
  ASSERT_TRUE(sorter->SortData(Crate({{u"Amount", dssAscending}})));
  EXPECT_EQ(definition_->GetKeyDescriptions()->Count(), 5);
  // The key is already in the definition, so there is no question, rebuild or added notice this
  // time.
  EXPECT_EQ(sorter->log, std::vector<String>{u"after sort"});
}

TEST_F(KeysSorter, ThePackageSorterRefusesKeysItMayNotOrCannotAdd) {
  Ref<TTestPackageSorter> sorter = MakeRef<TTestPackageSorter>(&data_);
  sorter->canAdd = false;
  // A refusal from CanAddIndex comes back as false, not as an exception, and the definition keeps
  // its 4 keys.
  EXPECT_FALSE(sorter->SortData(Crate({{u"Amount", dssAscending}})));
  EXPECT_EQ(definition_->GetKeyDescriptions()->Count(), 4);

  // A key the business class does not know cannot be added.
  sorter->canAdd = true;
  try {
    sorter->AddKeyForTest(u"Missing");
    ADD_FAILURE() << "unknown key added";
  } catch (const EKRLDataSetSorterException& e) {
    EXPECT_EQ(Text(e.Message()),
              "Definícia kľúča Missing nebola nájdená, kľúč nie je možné pridať do package datasetu.");
  }
  EXPECT_EQ(definition_->GetKeyDescriptions()->Count(), 4);
}

}  // namespace
}  // namespace keys_sorter
}  // namespace kx
