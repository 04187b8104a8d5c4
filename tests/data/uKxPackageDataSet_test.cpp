/*
 * Checks a dataset whose rows are entries of a package of business-object monikers, using a fake
 * object space instead of a database. For each test the fixture starts the core, builds the fake
 * space and a compact dataset for one class, and hooks the dataset's object-space event to itself.
 * The tests put stored objects into the package, open the dataset and compare what the rows show
 * with what the package holds. The two can differ, since a cookie may be in the package without
 * being shown; the auto-fill and seeking tests turn on that.
 */
#include "data/uKxPackageDataSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/KxCoreStartup.h"
#include "fakes/FakeBusinessLayer.h"
#include "fakes/FakeKeysStructure.h"
#include "platform/rtl/TypInfo.h"

namespace kx {
namespace package_dataset {
namespace {

using fakes::TFakeBusinessObjectSpace;

const TGUID kClass = KRLGuid::ToGuid(u"{6D2B9E41-0C7A-4F35-B8D1-3E5A7C9F0B24}");

// Turns an exception into text that can be compared. When nothing is raised the marker comes back,
// so a missing exception shows up as a mismatch; an exception not derived from Exception passes
// through and fails the test.
std::string Raised(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const Exception& e) {
    return StringToUtf8(e.Message());
  }
  return "<no exception>";
}

class PackageDataSet : public ::testing::Test {
 public:
  // Answers the dataset's object-space event. It has to be public: the test bodies are derived
  // classes that name it as &PackageDataSet::GiveSpace, which C++ refuses for a protected member.
  Ref<IKxObjectSpace> GiveSpace(TObject*) { return Ref<IKxObjectSpace>(static_cast<IKxObjectSpace*>(space_.get())); }

 protected:
  void SetUp() override {
    InitializeKxCore();
    space_ = MakeRef<TFakeBusinessObjectSpace>();
    // The class's dummy object gets the same ID field that Stored gives each object, matching the
    // integer field created on the dataset below.
    space_->Dummy(kClass)->AddField(u"ID", 1, dtInteger);
    data_ = std::make_unique<TKxCompactDataSet>(nullptr);
    data_->SetBusinessObjectCLSID(KRLGuid::Pack(kClass));
    data_->SetOnGetObjectSpace(TKxOnGetObjectSpaceEvent::Of<&PackageDataSet::GiveSpace>(this));
    TField* field = new TIntegerField(data_.get());
    field->SetFieldName(u"ID");
    field->SetDataSet(data_.get());
  }
  void TearDown() override {
    // The dataset goes first, because its event points at this fixture and its package works with
    // the fake space. The core is finalized once the fixture has let go of both.
    data_.reset();
    space_ = nullptr;
    FinalizeKxCore();
  }
  // An entry whose moniker holds its object already, so that nothing is fetched from a database.
  std::int32_t Stored(const String& AOID) {
    Ref<fakes::TFakeBusinessObject> object = space_->Store(kClass, AOID);
    object->AddField(u"ID", 1, dtInteger);
    // The returned cookie is the entry's handle in the package, used later with AddCookie,
    // DeleteCookie and IsValidCookie.
    return data_->GetPackage()->Add(object->CreateMoniker());
  }

  // Declared before data_, so that member destruction also releases the dataset first if TearDown
  // did not get to it.
  Ref<TFakeBusinessObjectSpace> space_;
  std::unique_ptr<TKxCompactDataSet> data_;
};

// A plain package dataset starts without a package, while the compact one brings its own. Even the
// readers must raise here instead of returning an empty value.
TEST_F(PackageDataSet, EveryOperationNeedingThePackageSaysItIsNotSet) {
  TKxPackageDataSet bare(nullptr);
  const std::function<void()> actions[] = {
      [&] { bare.GetPackage(); },
      [&] { bare.BusinessObjectCLSID(); },
      [&] { bare.SetBusinessObjectCLSID(KRLGuid::Pack(kClass)); },
      [&] { bare.KeysDefinition(); },
      [&] { bare.GetObjectSpace(); },
      [&] { bare.SetOnGetObjectSpace(TKxOnGetObjectSpaceEvent::Of<&PackageDataSet::GiveSpace>(this)); },
  };
  for (const auto& action : actions) EXPECT_EQ(Raised(action), "Package doesn't set.");
  EXPECT_EQ(data_->BusinessObjectCLSID(), KRLGuid::Pack(kClass));
  // The event's object space went to the package.
  EXPECT_EQ(data_->GetPackage()->ObjectSpace().get(), static_cast<IKxObjectSpace*>(space_.get()));
  // The fixture sets neither limit, so these are the defaults.
  EXPECT_EQ(data_->MaxMonikers(), 200);
  EXPECT_EQ(data_->MinMonikers(), 100);
}

// Auto-fill is on unless switched off: the first Open shows both entries, the second shows none
// until a cookie is added by hand.
TEST_F(PackageDataSet, AutoFillDecidesWhetherOpeningShowsThePackage) {
  const std::int32_t first = Stored(u"0000000001");
  Stored(u"0000000002");
  data_->Open();
  EXPECT_EQ(data_->RecordCount(), 2);
  // The package, its class and the key names stay as they are while the rows are shown.
  TStringList names;
  names.Add(u"Code");
  EXPECT_ANY_THROW(data_->SetKeyNames(&names));
  EXPECT_ANY_THROW(data_->SetPackage(nullptr));
  EXPECT_ANY_THROW(data_->SetBusinessObjectCLSID(KRLGuid::Pack(TGUID{})));
  // Still no names, so the refused SetKeyNames above raised before it changed the list.
  EXPECT_EQ(data_->KeyNames()->Count(), 0);
  data_->Close();

  data_->SetAutoFill(false);
  data_->Open();
  EXPECT_EQ(data_->RecordCount(), 0);
  data_->AddCookie(first);
  // The count is read after a Resync when a cookie is added, but straight after DeleteCookie when
  // one is removed.
  data_->Resync(TResyncMode());
  EXPECT_EQ(data_->RecordCount(), 1);
  data_->DeleteCookie(first);
  data_->DeleteCookie(first);  // a cookie no longer shown is ignored
  EXPECT_EQ(data_->RecordCount(), 0);
  EXPECT_TRUE(data_->GetPackage()->IsValidCookie(first));  // still in the package
}

TEST_F(PackageDataSet, TheKeyNamesAndEventsArePublishedAndTakenOverFromADesignedDataSet) {
  EXPECT_EQ(data_->ClassName(), u"TKxCompactDataSet");
  PPropInfo keyNames = GetPropInfo(data_.get(), u"KeyNames");
  ASSERT_NE(keyNames, nullptr);
  // Compares pointers: the property hands out the dataset's own list, not a copy.
  EXPECT_EQ(dynamic_cast<TStrings*>(GetObjectProp(data_.get(), keyNames)), data_->KeyNames());
  TKxCompactDataSet designed(nullptr);
  TStringList names;
  names.Add(u"Code");
  names.Add(u"Name");
  designed.SetKeyNames(&names);
  designed.SetBusinessObjectCLSID(KRLGuid::Pack(kClass));  // published: it comes along too
  // The handlers do nothing, because the test only compares which method and object each event is
  // bound to.
  struct Handlers {
    void CanAdd(bool&) {}
    void Added(void*) {}
    void Sorted(void*) {}
  } handlers;
  designed.OnCanAddIndex = TKxCanAddIndexEvent::Of<&Handlers::CanAdd>(&handlers);
  designed.OnAddIndex = TNotifyEvent::Of<&Handlers::Added>(&handlers);
  designed.OnAfterSort = TNotifyEvent::Of<&Handlers::Sorted>(&handlers);
  data_->KxAssignDataset(&designed);
  EXPECT_EQ(data_->KeyNames()->GetCommaText(), u"Code,Name");
  // Equal contents in a different list object: the names are copied, so the local designed dataset
  // can be destroyed without taking them along.
  EXPECT_NE(data_->KeyNames(), designed.KeyNames());
  // The index and sort events the package dataset publishes come along.
  EXPECT_EQ(data_->OnCanAddIndex, designed.OnCanAddIndex);
  EXPECT_EQ(data_->OnAddIndex, designed.OnAddIndex);
  EXPECT_EQ(data_->OnAfterSort, designed.OnAfterSort);
  EXPECT_TRUE(data_->ClassInfo()->InheritsFrom(u"TKxPackageDataSet"));
  // Through the tables too, the names stay as they are while the rows are shown.
  data_->Open();
  TPublishedStringList other;
  other.Add(u"Other");
  // The generic property setter must meet the same refusal as a direct SetKeyNames call on an open
  // dataset.
  EXPECT_ANY_THROW(SetObjectProp(data_.get(), keyNames, &other));
  EXPECT_EQ(data_->KeyNames()->GetCommaText(), u"Code,Name");
}

// Values written to the dataset by property name must arrive in its package. The limits differ, 50
// and 20, so that mixing them up would show.
TEST_F(PackageDataSet, TheCompactDataSetPublishesItsPackagesSettings) {
  TKxCompactDataSet compact(nullptr);
  SetOrdProp(&compact, GetPropInfo(&compact, u"AutoFill"), 0);
  SetOrdProp(&compact, GetPropInfo(&compact, u"MaxMonikers"), 50);
  SetOrdProp(&compact, GetPropInfo(&compact, u"MinMonikers"), 20);
  const String clsid = u"{5B0E2C41-7A3D-4F7B-9C1E-2D4A6B8C0E13}";
  SetStrProp(&compact, GetPropInfo(&compact, u"BusinessObjectCLSID"), clsid);
  EXPECT_FALSE(compact.AutoFill());
  EXPECT_EQ(compact.GetPackage()->MaxMonikers(), 50);
  EXPECT_EQ(compact.GetPackage()->MinMonikers(), 20);
  // Checked in both directions: the property reads as the packed form of the package's id, and
  // that id equals the unpacked text that was written.
  EXPECT_EQ(GetStrProp(&compact, GetPropInfo(&compact, u"BusinessObjectCLSID")),
            KRLGuid::Pack(compact.GetPackage()->BusinessObjectCLSID()));
  EXPECT_EQ(compact.GetPackage()->BusinessObjectCLSID(), KRLGuid::Unpack(clsid));
  EXPECT_EQ(GetOrdProp(&compact, GetPropInfo(&compact, u"MaxMonikers")), 50);
}

TEST_F(PackageDataSet, AKeyAddedForASortIsAnnouncedByTheSorterAndTheSortByTheDataSet) {
  Ref<TFakeKeysStructure> keys = MakeRef<TFakeKeysStructure>();
  auto key = [](StringView AName, StringView AExpression) {
    TKxBusinessKeyDescRecord result;
    result.SetName(AName);
    result.SetExpression(AExpression);
    result.DataType = ktString;
    return result;
  };
  keys->keys.push_back(key(u"ByName", u"Name"));
  space_->Dummy(kClass)->keysStructure = Ref<IKxKeysStructure>(keys.get());
  // Records the senders in order of arrival, since the test is about who announces each event as
  // well as how often.
  struct Listener {
    std::vector<const TObject*> added, sorted;
    void Added(void* ASender) { added.push_back(static_cast<const TObject*>(ASender)); }
    void Sorted(void* ASender) { sorted.push_back(static_cast<const TObject*>(ASender)); }
  } listener;
  data_->OnAddIndex = TNotifyEvent::Of<&Listener::Added>(&listener);
  data_->OnAfterSort = TNotifyEvent::Of<&Listener::Sorted>(&listener);
  Stored(u"0000000001");
  data_->Open();
  // The class gains a key the package's definition does not have.
  keys->keys.push_back(key(u"ByID", u"ID"));
  // No key on ID existed when the dataset was opened. The sort takes the new one into the
  // definition, which then counts 2: ByName and ByID.
  ASSERT_TRUE(data_->SortByField(u"ID", dssAscending));
  EXPECT_EQ(data_->KeysDefinition()->GetKeyDescriptions()->Count(), 2);
  ASSERT_EQ(listener.added.size(), 1u);
  EXPECT_EQ(listener.added[0]->ClassName(), u"TKxPackageDataSet.TKxSorter");
  ASSERT_EQ(listener.sorted.size(), 1u);
  EXPECT_EQ(listener.sorted[0], data_.get());
}

// Unlike DeleteCookie, which only takes the row away, deleting a record also ends its entry in the
// package.
TEST_F(PackageDataSet, DeletingARowOrCancellingAnInsertTakesItsCookieOutOfThePackage) {
  const std::int32_t first = Stored(u"0000000001");
  Stored(u"0000000002");
  data_->Open();
  data_->First();
  data_->Delete();
  EXPECT_FALSE(data_->GetPackage()->IsValidCookie(first));
  EXPECT_EQ(data_->RecordCount(), 1);

  // An insert that fails while its row is written leaves no cookie behind.
  data_->Append();
  // The steps of writing a new row are called by hand so that the test can stop halfway, when the
  // item already has a valid cookie but the insert is not finished.
  ASSERT_TRUE(data_->NewObject());
  TKxDataItem* item = data_->NewDataItem();
  auto* packageItem = dynamic_cast<TKxMonikerPackageData*>(item);
  ASSERT_NE(packageItem, nullptr);
  const std::int32_t cookie = packageItem->Cookie();
  EXPECT_TRUE(data_->GetPackage()->IsValidCookie(cookie));
  // Discarding gives up the cookie but not the item, which the test still deletes itself. The
  // cookie was copied beforehand because the item is gone by the last check.
  data_->DiscardNewItem(item);
  delete item;
  EXPECT_FALSE(data_->GetPackage()->IsValidCookie(cookie));
  data_->Cancel();
}

// The rows are added as third, then second, so they are not in OID order and a search that assumed
// that order could miss them.
TEST_F(PackageDataSet, SeekingAnIdGoesThroughThePackagesOidIndex) {
  Stored(u"0000000001");
  const std::int32_t second = Stored(u"0000000002");
  const std::int32_t third = Stored(u"0000000003");
  // Rebuilt when all three entries are in the package and before the first seek.
  data_->GetPackage()->RebuildIndexes();
  data_->SetAutoFill(false);
  data_->Open();
  data_->AddCookie(third);
  data_->AddCookie(second);
  data_->Resync(TResyncMode());
  // Guards the premise: with sorted rows, the seeks below could succeed through the row order and
  // say nothing about the index.
  ASSERT_FALSE(data_->Collection()->GetSorted());
  EXPECT_TRUE(data_->SeekID(u"0000000002"));
  EXPECT_EQ(data_->GetCurrentObjectOID(), u"0000000002");
  EXPECT_TRUE(data_->SeekID(u"0000000003"));
  EXPECT_EQ(data_->GetCurrentObjectOID(), u"0000000003");
  EXPECT_FALSE(data_->SeekID(u"0000000001"));  // in the package, not among the rows
  EXPECT_FALSE(data_->SeekID(u"0000000009"));  // nowhere
}

TEST_F(PackageDataSet, RollFiltersAreSetOnceAndSortingNeedsAClass) {
  Ref<fakes::TFakeRollFilters> filters = MakeRef<fakes::TFakeRollFilters>();
  data_->SetRollFilters(Ref<IKxRollFilters>(filters.get()));
  EXPECT_TRUE(static_cast<bool>(filters->onGetObjectSpace));  // they find the dataset's object space
  EXPECT_ANY_THROW(data_->SetRollFilters(Ref<IKxRollFilters>(filters.get())));
  EXPECT_FALSE(data_->CanSortField(u"ID"));  // the class has no keys
  // Without a class the question is still answered with false, not with an exception.
  data_->SetBusinessObjectCLSID(KRLGuid::Pack(TGUID{}));
  EXPECT_FALSE(data_->CanSortField(u"ID"));
}

}  // namespace
}  // namespace package_dataset
}  // namespace kx
