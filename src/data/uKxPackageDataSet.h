// The object dataset over a moniker package: the rows are package entries addressed by cookies,
// and the business class, keys definition and object space live in the package. The compact
// dataset owns its package and builds the keys definition from a list of key names.
// Choices of this build: the dataset's buffer-count part of the package-dataset internals is
// left out, as nothing here asks for it; the package sorter fires OnAfterSort after each sort.
#pragma once

#include <cstdint>
#include <memory>

#include "bo/iKRLDataSetSorter.h"
#include "bo/uDataPkg.h"
#include "core/iKRLBuffers.h"
#include "data/uKxCustomObjectDataSet.h"
#include "data/uKxDatasetKeysSorter.h"

namespace kx {

inline constexpr StringView SKxPackageNotSet = u"Package doesn't set.";

using TKxCanAddIndexEvent = TMethodEvent<bool&>;

// The package items of a package dataset; the package is the collection's data pointer.
class TKxPackageDataCollection : public TKxCustPackageDataCollection {
 public:
  using TKxCustPackageDataCollection::TKxCustPackageDataCollection;
  String ClassName() const override { return u"TKxPackageDataCollection"; }

  TKxDataItem* CreateDataItem() override { return new TKxMonikerPackageData(); }
  TKxMonikerPackageData* GetMonikerItem(std::int32_t AIndex) { return GetPackageData(AIndex); }
  TKxMonikerPackage* GetPackage() { return dynamic_cast<TKxMonikerPackage*>(DataPointer()); }
};

class TKxPackageDataSet : public TKxCustomObjectDataSet, public IKRLDataSetSort {
  KX_PUBLISHED(TKxPackageDataSet)
 public:
  // The package sorter: it adds a missing key to the package and announces every sort.
  class TKxSorter : public TKxPackageKeysSorter {
   public:
    explicit TKxSorter(TKxPackageDataSet* ADataSet) : TKxPackageKeysSorter(ADataSet), fPackageDataSet(ADataSet) {}
    String ClassName() const override { return u"TKxPackageDataSet.TKxSorter"; }

   protected:
    Ref<IKxKeysDefinition> GetKeysDefinition() override { return fPackageDataSet->KeysDefinition(); }
    bool CanAddIndex() override;
    void RebuildIndexes() override { fPackageDataSet->GetPackage()->RebuildIndexes(); }
    void IndexAdded() override;
    void NotifyAfterSort() override;

   private:
    TKxPackageDataSet* fPackageDataSet;
  };

  explicit TKxPackageDataSet(TComponent* AOwner);
  ~TKxPackageDataSet() override;

  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override;
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }

  // ---- Properties
  bool AutoFill() const { return fAutoFill; }
  void SetAutoFill(bool AValue) { fAutoFill = AValue; }
  // "Package doesn't set." without a package.
  TKxMonikerPackage* GetPackage();
  // Refused while open.
  void SetPackage(TKxMonikerPackage* APackage);
  TKxPackageDataCollection* GetCollection();
  String BusinessObjectCLSID() { return KRLGuid::Pack(GetPackage()->BusinessObjectCLSID()); }
  void SetBusinessObjectCLSID(const String& AValue) override;
  TGUID GetBusinessObjectCLSIDGuid() override { return GetPackage()->BusinessObjectCLSID(); }
  Ref<IKxKeysDefinition> KeysDefinition() { return GetKeysDefinition(); }
  const Ref<IKxRollFilters>& RollFilters() const { return fRollFilters; }
  // Set once; the filters find their object space through this dataset's event.
  void SetRollFilters(const Ref<IKxRollFilters>& AValue);
  TKxCanAddIndexEvent OnCanAddIndex;
  TNotifyEvent OnAddIndex;

  // ---- Operations
  // The collection takes the package's keys definition.
  void UpdateKeysDefinitions();
  std::int32_t AddCookie(std::int32_t ACookie) { return GetCollection()->AddCookie(ACookie); }
  void DeleteCookie(std::int32_t ACookie);
  bool SeekID(const String& AID) override;

  // ---- Overrides
  Ref<IKxObjectSpace> DoGetObjectSpace() override;
  // The package collection finds its object space here.
  Ref<IKxObjectSpace> GetObjectSpace() override { return DoGetObjectSpace(); }
  void SetOnGetObjectSpace(const TKxOnGetObjectSpaceEvent& AValue) override;
  TKxDataItem* NewDataItem() override;
  void DeleteItem(TKxDataItem* AItem) override;
  void DiscardNewItem(TKxDataItem* AItem) override;
  void DoOpen() override;

  // ---- IKRLDataSetSort
  bool SortData(const Ref<IKRLFieldsSortCrate>& ADataCrate) override { return Sorter()->SortData(ADataCrate); }
  bool SortByField(const String& AFieldName, TKRLDatasetSorting ASortingType) override {
    return Sorter()->SortByField(AFieldName, ASortingType);
  }
  bool CanSortField(const String& AFieldName) override;
  int GetSortingItemsCount() override { return Sorter()->GetSortingItemsCount(); }
  Ref<IKRLFldSortProps> GetSortingItems(int AIndex) override { return Sorter()->GetSortingItems(AIndex); }
  TNotifyEvent GetOnAfterSort() override { return OnAfterSort; }
  void SetOnAfterSort(TNotifyEvent Value) override { OnAfterSort = Value; }
  TNotifyEvent OnAfterSort;

 protected:
  // A new package sorter serving this dataset.
  virtual Ref<IKRLSorter> CreateSorter();
  Ref<IKxKeysDefinition> GetKeysDefinition() override { return GetPackage()->KeysDefinition(); }
  void SetKeysDefinition(const Ref<IKxKeysDefinition>& AValue) override;
  Ref<IKxCustomDataCollection> CreateCollection() override;
  void InsertDataItem(TKxDataItem* AItem, bool AAtEnd) override;
  void DoAfterOpen() override;

 private:
  const Ref<IKRLSorter>& Sorter();

  bool fAutoFill = true;
  Ref<IKxRollFilters> fRollFilters;
  Ref<IKRLSorter> fSorter;
};

// A package dataset owning its package; its keys are named in KeyNames.
class TKxCompactDataSet : public TKxPackageDataSet {
  KX_PUBLISHED(TKxCompactDataSet)
 public:
  explicit TKxCompactDataSet(TComponent* AOwner);
  ~TKxCompactDataSet() override;

  // The owned package's limits and class.
  std::int32_t MaxMonikers() const { return fPackage->MaxMonikers(); }
  void SetMaxMonikers(std::int32_t AValue) { fPackage->SetMaxMonikers(AValue); }
  std::int32_t MinMonikers() const { return fPackage->MinMonikers(); }
  void SetMinMonikers(std::int32_t AValue) { fPackage->SetMinMonikers(AValue); }
  String BusinessObjectCLSID() const { return KRLGuid::Pack(fPackage->BusinessObjectCLSID()); }
  const TKxGetBusinessObjectEvent& OnGetBusinessObject() { return GetPackage()->OnGetBusinessObject(); }
  void SetOnGetBusinessObject(TKxGetBusinessObjectEvent AValue) { GetPackage()->SetOnGetBusinessObject(std::move(AValue)); }
  TStrings* KeyNames() const { return fKeyNames.get(); }
  // Refused while open.
  void SetKeyNames(TStrings* AValue);

  void DoOpen() override;
  Ref<IKxObjectSpace> DoGetObjectSpace() override;

 private:
  std::unique_ptr<TPublishedStringList> fKeyNames;
  std::unique_ptr<TKxMonikerPackage> fPackage;
};

}  // namespace kx
