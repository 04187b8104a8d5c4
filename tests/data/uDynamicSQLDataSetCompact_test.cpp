#include "data/uDynamicSQLDataSetCompact.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bo/uKxStructures.h"
#include "core/KxCoreStartup.h"
#include "fakes/FakeBusinessLayer.h"
#include "fakes/FakeDynamicSQL.h"

namespace kx {
namespace dynsql_compact {
namespace {

using fakes::TFakeBusinessObjectSpace;
using fakes::TFakeDynamicSQL;
using fakes::TFakeOrderLink;
using TSorter = TKxDynSQLCompactDataSet::TKxSorter;

const TGUID kClass = KRLGuid::ToGuid(u"{3C8A1F52-9D4E-4B07-A6E3-5F1B2D7C9A40}");

std::string Text(const String& AText) { return StringToUtf8(AText); }

TKxBusinessKeyDescRecord Key(StringView AName, StringView AExpression, TKxBusinessKeyFlags AFlags) {
  TKxBusinessKeyDescRecord key;
  key.SetName(AName);
  key.SetExpression(AExpression);
  key.DataType = ktString;
  key.Flags = AFlags;
  return key;
}

Ref<IKxKeysStructure> Keys(std::vector<TKxBusinessKeyDescRecord> AKeys) {
  Ref<TKxStructure> structure = MakeRef<TKxStructure>();
  for (TKxBusinessKeyDescRecord& key : AKeys) structure->AddKey(&key);
  return Ref<IKxKeysStructure>(static_cast<IKxKeysStructure*>(structure.get()));
}

Ref<IKRLFieldsSortCrate> Crate(std::initializer_list<std::pair<StringView, TKRLDatasetSorting>> AItems) {
  Ref<TKRLFieldsSortCrate> crate = MakeRef<TKRLFieldsSortCrate>();
  for (const auto& [name, sorting] : AItems) crate->Add(String(name), sorting, u"Title " + String(name));
  return Ref<IKRLFieldsSortCrate>(crate.get());
}

// "name asc|desc" for each item, in order.
std::vector<std::string> Items(const Ref<IKRLFieldsSortCrate>& ACrate) {
  std::vector<std::string> result;
  for (int i = 0; i < ACrate->GetCount(); ++i) {
    const Ref<IKRLFldSortProps> item = ACrate->GetItems(i);
    result.push_back(Text(item->GetName()) + (item->GetSortingType() == dssAscending ? " asc" : " desc"));
  }
  return result;
}

class TCompactFactory : public TKxDynamicSQLDataSetFactory {
 public:
  using TKxDynamicSQLDataSetFactory::TKxDynamicSQLDataSetFactory;
  TKxCustomDataSet* CreateDataset() override { return new TKxDynSQLCompactDataSet(nullptr, this); }
};

// An opened compact dataset of a dynamic SQL whose main dataset has the fields Code, NameKey,
// ByDate, Amount and Extra. The class's search keys: Code, NameKey (on Name), ByDate (internal as
// well), Partner (no field in the main dataset), Extra (outside the keys definition); Amount is
// not a search key. The order links are ORD_DATE, CODE, Partner and NAME; DocDate is mapped to
// ORD_DATE.
class DynSQLCompactDataSet : public ::testing::Test {
 public:
  Ref<IKxObjectSpace> GiveSpace(TObject*) { return Ref<IKxObjectSpace>(static_cast<IKxObjectSpace*>(space_.get())); }
  void AfterSort(void* ASender) { senders_.push_back(ASender); }

 protected:
  void SetUp() override {
    InitializeKxCore();
    space_ = MakeRef<TFakeBusinessObjectSpace>();
    space_->Dummy(kClass)->AddField(u"ID", 1, dtInteger);
    const TKxBusinessKeyFlags search{kfForSearch};
    const std::vector<TKxBusinessKeyDescRecord> defined = {
        Key(u"Code", u"Code", search), Key(u"NameKey", u"Name", search),
        Key(u"ByDate", u"", TKxBusinessKeyFlags{kfForSearch, kfInternal})};
    std::vector<TKxBusinessKeyDescRecord> all = defined;
    all.push_back(Key(u"Partner", u"", search));
    all.push_back(Key(u"Extra", u"ExtraField", search));
    all.push_back(Key(u"Amount", u"Amount", TKxBusinessKeyFlags()));

    for (const char16_t* name : {u"Code", u"NameKey", u"ByDate", u"Amount", u"Extra"})
      mainDesc_.NewField()->FieldName = name;
    dynSQL_ = MakeRef<TFakeDynamicSQL>();
    dynSQL_->AddDataSet(u"main")->description = &mainDesc_;
    for (const char16_t* id : {u"ORD_DATE", u"CODE", u"Partner", u"NAME"}) dynSQL_->AddOrder(id);
    dynSQL_->supportsObjectKeySorting = true;
    dynSQL_->preferSortedByObjectKey = true;
    factory_ = std::make_unique<TCompactFactory>([this] { return Ref<IKxDynamicSQL>(dynSQL_); });

    data_.reset(dynamic_cast<TKxDynSQLCompactDataSet*>(factory_->CreateDataset()));
    ASSERT_TRUE(data_);
    data_->SetBusinessObjectCLSID(KRLGuid::Pack(kClass));
    data_->SetOnGetObjectSpace(TKxOnGetObjectSpaceEvent::Of<&DynSQLCompactDataSet::GiveSpace>(this));
    data_->Mappings()->Add(u"DocDate=ORD_DATE");
    data_->OnAfterSort = TNotifyEvent::Of<&DynSQLCompactDataSet::AfterSort>(this);
    TField* field = new TIntegerField(data_.get());
    field->SetFieldName(u"ID");
    field->SetDataSet(data_.get());
    // The keys definition is made when the dataset opens; the class knows more keys afterwards.
    space_->Dummy(kClass)->keysStructure = Keys(defined);
    data_->Open();
    space_->Dummy(kClass)->keysStructure = Keys(all);
  }
  void TearDown() override {
    data_.reset();
    factory_.reset();
    dynSQL_ = nullptr;
    space_ = nullptr;
    FinalizeKxCore();
  }
  Ref<TSorter> NewSorter() { return MakeRef<TSorter>(data_.get()); }
  TFakeOrderLink& Order(int AIndex) { return *dynSQL_->orders.at(static_cast<std::size_t>(AIndex)); }
  // "kind/position/temporary name" of every order link, in the dynamic SQL's order.
  std::vector<std::string> OrderStates() {
    std::vector<std::string> result;
    for (const auto& order : dynSQL_->orders)
      result.push_back(std::to_string(order->usedKind) + "/" + std::to_string(order->order) + "/" +
                       Text(order->temporarySortFieldName));
    return result;
  }

  Ref<TFakeBusinessObjectSpace> space_;
  TKxDynamicSQLDatasetDesc mainDesc_;
  Ref<TFakeDynamicSQL> dynSQL_;
  std::unique_ptr<TCompactFactory> factory_;
  std::unique_ptr<TKxDynSQLCompactDataSet> data_;
  std::vector<void*> senders_;
};

TEST_F(DynSQLCompactDataSet, KnowsItsFactoryAndTheFactorysDynamicSQL) {
  EXPECT_EQ(data_->DatasetFactory(), factory_.get());
  EXPECT_EQ(data_->DynSQL().get(), static_cast<IKxDynamicSQL*>(dynSQL_.get()));

  // Without a dynamic SQL there is nothing to sort by: a programming error, not a crash.
  TCompactFactory without(nullptr);
  TKxDynSQLCompactDataSet orphan(nullptr, &without);
  EXPECT_EQ(orphan.DynSQL(), nullptr);
  Ref<TSorter> sorter = MakeRef<TSorter>(&orphan);
  EXPECT_THROW(sorter->FindOrderLink(u"Code"), EAssertionFailed);
  EXPECT_THROW(sorter->SortData(Crate({{u"Code", dssAscending}})), EAssertionFailed);
}

TEST_F(DynSQLCompactDataSet, FieldsMatchOrderLinksThroughMappingsOrTheLegacyNames) {
  Ref<TSorter> sorter = NewSorter();
  const struct {
    const char16_t* field;
    const char16_t* order;
    bool matches;
  } cases[] = {
      {u"DocDate", u"ord_date", true},     // the Mappings value, without regard to case
      {u"DocDate", u"DocDate", false},     // a mapped field is its Mappings value only
      {u"Partner_ID", u"Partner", true},   // the legacy comparison
      {u"code", u"CODE", true},
      {u"Name", u"Code", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sorter->MatchesOrder(c.field, c.order), c.matches) << Text(c.field) << " " << Text(c.order);

  // The first matching link in the dynamic SQL's order wins.
  dynSQL_->AddOrder(u"Partner_ID");
  EXPECT_EQ(sorter->FindOrderLink(u"Partner_ID").get(), static_cast<IKxOrderLink*>(&Order(2)));
  EXPECT_EQ(sorter->FindOrderLink(u"DocDate").get(), static_cast<IKxOrderLink*>(&Order(0)));
  EXPECT_EQ(sorter->FindOrderLink(u"Unknown"), nullptr);
}

TEST_F(DynSQLCompactDataSet, OnlySearchKeysWithAFieldInTheMainDatasetAreOffered) {
  const struct {
    const char16_t* field;
    bool offered;
  } cases[] = {
      {u"Code", true},
      {u"Name", true},        // by the key's expression
      {u"ByDate", true},      // an internal search key is offered here
      {u"Extra", true},       // outside the keys definition, still a key of the class
      {u"Partner", false},    // no such field in the main dataset
      {u"Amount", false},     // not a search key
  };
  Ref<TSorter> sorter = NewSorter();
  for (const auto& c : cases) EXPECT_EQ(sorter->IndexOfSortField(c.field) >= 0, c.offered) << Text(c.field);
  for (const auto& c : cases) EXPECT_EQ(sorter->IsObjectKeySort(c.field), c.offered) << Text(c.field);

  dynSQL_->supportsObjectKeySorting = false;
  EXPECT_FALSE(sorter->IsObjectKeySort(u"Code"));

  // A main dataset without description, or none at all, offers no key.
  dynSQL_->datasets[0]->description = nullptr;
  EXPECT_EQ(NewSorter()->IndexOfSortField(u"Code"), -1);
  dynSQL_->datasets[0]->description = &mainDesc_;
  dynSQL_->datasets[0]->name = u"ROWS";
  EXPECT_EQ(NewSorter()->IndexOfSortField(u"Code"), -1);
}

TEST_F(DynSQLCompactDataSet, AFieldCanBeSortedByAKeyOfTheDefinitionOrByAnOrderLink) {
  const struct {
    const char16_t* field;
    bool supported;
    bool sortable;
  } cases[] = {
      {u"ByDate", true, true},       // a key of the definition, without order link
      {u"ByDate", false, false},     // the dynamic SQL cannot sort by keys
      {u"Extra", true, false},       // a class key outside the definition, without order link
      {u"Name", true, true},         // NameKey is defined
      {u"Partner_ID", true, true},   // no accepted key; the Partner link
      {u"DocDate", true, true},      // the mapped link
      {u"Amount", true, false},
      {u"Unknown", true, false},
  };
  for (const auto& c : cases) {
    dynSQL_->supportsObjectKeySorting = c.supported;
    EXPECT_EQ(data_->CanSortField(c.field), c.sortable) << Text(c.field) << " " << c.supported;
  }
  // A key outside the definition may still be sorted through its order link.
  dynSQL_->supportsObjectKeySorting = true;
  dynSQL_->AddOrder(u"ExtraField");
  EXPECT_TRUE(data_->CanSortField(u"ExtraField"));
}

TEST_F(DynSQLCompactDataSet, AOneFieldKeyRequestSortsThePackageAndResetsEveryOrderLink) {
  Order(1).usedKind = okDescending;
  Order(1).order = 0;
  Order(1).temporarySortFieldName = u"Code";
  dynSQL_->ownLog.Clear();

  ASSERT_TRUE(data_->SortData(Crate({{u"Name", dssDescending}})));
  EXPECT_TRUE(dynSQL_->sortedByObjectKey);
  const Ref<IKxCustomDataCollection>& collection = data_->Collection();
  EXPECT_TRUE(collection->GetSorted());
  EXPECT_EQ(collection->GetOrder(), 2);
  EXPECT_TRUE(collection->GetDescendingOrder());
  EXPECT_EQ(Text(data_->KeyTitle()), "Title Name");
  for (const std::string& state : OrderStates()) EXPECT_EQ(state.substr(0, 5), "0/-1/") << state;
  const std::vector<String> expected = {
      u"SetSortedbyObjectKey true",
      u"SetUsedKind ORD_DATE 0", u"SetOrder ORD_DATE -1", u"SetUsedKind CODE 0", u"SetOrder CODE -1",
      u"SetUsedKind Partner 0",  u"SetOrder Partner -1",  u"SetUsedKind NAME 0", u"SetOrder NAME -1",
      u"SetSortObjectKeyName NameKey",
  };
  EXPECT_EQ(dynSQL_->Calls(), expected);
  ASSERT_EQ(senders_.size(), 1u);
  EXPECT_NE(senders_[0], static_cast<void*>(static_cast<TObject*>(data_.get())));  // the sorter sends it

  // While the dynamic SQL sorts by the key, the present sort is the package's.
  EXPECT_EQ(Items(NewSorter()->GetCurrentSortCrate()), std::vector<std::string>{"NameKey desc"});

  // A key the definition lacks cannot be added here: false, nothing announced.
  senders_.clear();
  EXPECT_FALSE(data_->SortData(Crate({{u"Extra", dssAscending}})));
  EXPECT_TRUE(senders_.empty());
  EXPECT_EQ(collection->GetOrder(), 2);
}

TEST_F(DynSQLCompactDataSet, KeyFieldsGoToTheOrderLinksUnlessTheKeyIsWantedAndAlone) {
  const struct {
    bool sortedByKey;
    bool prefer;
    std::initializer_list<std::pair<StringView, TKRLDatasetSorting>> items;
    bool byKey;
  } cases[] = {
      {false, true, {{u"Code", dssAscending}}, true},
      {true, false, {{u"Code", dssAscending}}, true},
      {false, false, {{u"Code", dssAscending}}, false},
      {true, true, {{u"Code", dssAscending}, {u"Name", dssAscending}}, false},
      {true, true, {{u"Partner_ID", dssAscending}}, false},  // no key for the field
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Text(String(c.items.begin()->first)) + " " + std::to_string(c.items.size()));
    dynSQL_->sortedByObjectKey = c.sortedByKey;
    dynSQL_->preferSortedByObjectKey = c.prefer;
    Order(1).usedKind = okNone;
    ASSERT_TRUE(data_->SortData(Crate(c.items)));
    EXPECT_EQ(dynSQL_->sortedByObjectKey, c.byKey);
    EXPECT_EQ(Order(1).usedKind != okNone, !c.byKey && c.items.begin()->first == u"Code");
  }
}

TEST_F(DynSQLCompactDataSet, SeveralFieldsSetTheOrderLinksAndTheCurrentCrateListsThem) {
  dynSQL_->sortedByObjectKey = true;
  Order(3).usedKind = okAscending;  // a link of an earlier request
  dynSQL_->ownLog.Clear();

  ASSERT_TRUE(data_->SortData(Crate({{u"code", dssDescending}, {u"DocDate", dssAscending}})));
  EXPECT_FALSE(dynSQL_->sortedByObjectKey);
  const std::vector<std::string> states = {"1/1/DocDate", "2/0/code", "0/-1/", "0/-1/"};
  EXPECT_EQ(OrderStates(), states);
  // No key name is handed over when the query orders itself.
  for (const String& call : dynSQL_->Calls()) EXPECT_EQ(call.find(u"SetSortObjectKeyName"), String::npos);
  EXPECT_EQ(senders_.size(), 1u);

  // The crate follows the dynamic SQL's order of links, under the temporary names, or the
  // identifier of a link that has none.
  Order(3).usedKind = okAscending;
  const std::vector<std::string> listed = {"DocDate asc", "code desc", "NAME asc"};
  EXPECT_EQ(Items(NewSorter()->GetCurrentSortCrate()), listed);
  // The dataset's sorting items are the request's.
  ASSERT_EQ(data_->GetSortingItemsCount(), 2);
  EXPECT_EQ(Text(data_->GetSortingItems(0)->GetName()), "code");
}

TEST_F(DynSQLCompactDataSet, AFieldWithoutOrderLinkFailsTheRequestAndKeepsTheLinksSetBeforeIt) {
  ASSERT_TRUE(data_->SortData(Crate({{u"Partner_ID", dssAscending}})));
  senders_.clear();
  EXPECT_FALSE(data_->SortData(Crate({{u"Code", dssAscending}, {u"Unknown", dssDescending}, {u"DocDate", dssAscending}})));
  const std::vector<std::string> states = {"0/-1/", "1/0/Code", "0/-1/Partner_ID", "0/-1/"};
  EXPECT_EQ(OrderStates(), states);
  EXPECT_TRUE(senders_.empty());
  ASSERT_EQ(data_->GetSortingItemsCount(), 1);  // the last sort that succeeded
  EXPECT_EQ(Text(data_->GetSortingItems(0)->GetName()), "Partner_ID");

  // A direction other than the two is a programming error.
  Ref<TKRLFieldsSortCrate> odd = MakeRef<TKRLFieldsSortCrate>();
  odd->Add(u"DocDate", static_cast<TKRLDatasetSorting>(2), String());
  EXPECT_THROW(data_->SortData(Ref<IKRLFieldsSortCrate>(odd.get())), EAssertionFailed);
}

TEST_F(DynSQLCompactDataSet, AfterAKeySortTheKeyServingTheFirstItemIsNamedAndTheSorterAnnouncesIt) {
  Ref<TSorter> sorter = NewSorter();
  ASSERT_TRUE(sorter->SortData(Crate({{u"ByDate", dssAscending}})));
  EXPECT_EQ(Text(dynSQL_->sortObjectKeyName), "ByDate");
  ASSERT_EQ(senders_.size(), 1u);
  EXPECT_EQ(senders_[0], static_cast<void*>(static_cast<TObject*>(sorter.get())));

  // A sort through the order links announces itself too, and keeps the last key name.
  ASSERT_TRUE(sorter->SortData(Crate({{u"DocDate", dssAscending}, {u"Name", dssAscending}})));
  EXPECT_EQ(Text(dynSQL_->sortObjectKeyName), "ByDate");
  EXPECT_EQ(senders_.size(), 2u);
  data_->OnAfterSort = nullptr;
  EXPECT_TRUE(sorter->SortData(Crate({{u"Code", dssAscending}})));
  EXPECT_EQ(Text(dynSQL_->sortObjectKeyName), "Code");
}

}  // namespace
}  // namespace dynsql_compact
}  // namespace kx
