// The object dataset over a free list of business-object monikers: the application fills it in
// OnOpen through AddMoniker or FillFromCollectionMoniker, names its business class by a stored
// identifier, and sorts it by business keys through a sorter each instance makes for itself.
// Choices of this build:
// - OnAfterSort is kept and handed back through the sort interface but never fired here: the
//   object dataset's sorter announces nothing after a sort.
// - A moniker receives the keys definition through its key service and is bound to its object
//   through its writer; a moniker without them is added as it is.
// - The moniker-collection interface holds only its own two operations (C++ would otherwise ask
//   for every collection operation anew); GetCollection answers it, Collection() the rest.
#pragma once

#include <cstdint>
#include <functional>

#include "app/uSimpleIOC.h"
#include "core/iKRLBuffers.h"
#include "bo/iKRLDataSetSorter.h"
#include "bo/uDataCol.h"
#include "bo/uMonikerStandaloneData.h"
#include "data/uKxCustomObjectDataSet.h"
#include "data/uKxDatasetKeysSorter.h"

namespace kx {

// The name under which every object dataset registers its sorter factory in its own container.
inline constexpr StringView SKxObjectDataSetSorterName = u"{06BD537B-A35F-42E9-B667-88A8DA824F49}";

// Only the two operations of a moniker collection: the collection's other operations stay with
// the IKxCustomDataCollection it implements already, so the implementation is not written twice.
class IKxMonikerDataCollection : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{345EECCF-BA05-4101-9070-C1DD2B6E25C9}");
  // A new item over the moniker, added at the end; its index.
  virtual std::int32_t AddMoniker(const Ref<IKxBusinessMoniker>& AMoniker) = 0;
  virtual TKxMonikerStandaloneData* GetMonikerItem(std::int32_t AIndex) = 0;
};

// A data collection of standalone moniker items.
class TKxMonikerDataCollection : public TKxDataCollection, public IKxMonikerDataCollection, public IKxDisposable {
  KX_IMPLEMENTS(TKxDataCollection, IKxMonikerDataCollection, IKxDisposable)
 public:
  using TKxDataCollection::TKxDataCollection;
  String ClassName() const override { return u"TKxMonikerDataCollection"; }

  TKxDataItem* CreateDataItem() override { return new TKxMonikerStandaloneData(nullptr); }
  std::int32_t AddMoniker(const Ref<IKxBusinessMoniker>& AMoniker) override;
  TKxMonikerStandaloneData* GetMonikerItem(std::int32_t AIndex) override;
  void Dispose() override { TKxDataCollection::Clear(); }
};

using TKxFilterRowEvent = TMethodEvent<const Ref<IKxBusinessMoniker>&, bool&>;

class TKxObjectDataSet : public TKxCustomObjectDataSet, public IKRLDataSetSort {
  KX_PUBLISHED(TKxObjectDataSet)
 public:
  // The keys sorter of an object dataset.
  class TKxSorter : public TKxCustomDatasetKeysSorter {
   public:
    explicit TKxSorter(TKxObjectDataSet* ADataSet)
        : TKxCustomDatasetKeysSorter(ADataSet), fObjectDataSet(ADataSet) {}
    String ClassName() const override { return u"TKxObjectDataSet.TKxSorter"; }

   protected:
    // The dataset's own definition, built on demand.
    Ref<IKxKeysDefinition> GetKeysDefinition() override { return fObjectDataSet->KeysDefinition(); }

   private:
    TKxObjectDataSet* fObjectDataSet;
  };

  explicit TKxObjectDataSet(TComponent* AOwner);
  ~TKxObjectDataSet() override;

  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override;
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }

  // ---- Properties
  const Ref<IKxSimpleIOC>& IOC() const { return fIOC; }
  String BusinessObjectCLSID() const { return KRLGuid::Pack(fBusinessObjectCLSID); }
  // Refused while the dataset is open; the keys definition is built anew on the next read.
  void SetBusinessObjectCLSID(const String& AValue) override;
  TGUID GetBusinessObjectCLSIDGuid() override { return fBusinessObjectCLSID; }
  // The collection's definition; without one, a new definition of the class becomes it.
  Ref<IKxKeysDefinition> KeysDefinition() { return GetKeysDefinition(); }
  Ref<IKxMonikerDataCollection> GetCollection();
  TKxFilterRowEvent OnFilterRowEvent;

  // ---- Operations
  // AMoniker must be assigned; it receives the keys definition and is added at the end.
  std::int32_t AddMoniker(const Ref<IKxBusinessMoniker>& AMoniker);
  // The rows of ACollMoniker (assigned) that are neither deleted, marked for deletion nor
  // refused by OnFilterRowEvent become the dataset's items; the collection's Sorted survives.
  void FillFromCollectionMoniker(const Ref<IKxBusinessMonikerCollection>& ACollMoniker);

  // ---- IKRLDataSetSort
  bool SortData(const Ref<IKRLFieldsSortCrate>& ADataCrate) override;
  bool SortByField(const String& AFieldName, TKRLDatasetSorting ASortingType) override;
  bool CanSortField(const String& AFieldName) override;
  int GetSortingItemsCount() override;
  Ref<IKRLFldSortProps> GetSortingItems(int AIndex) override;
  TNotifyEvent GetOnAfterSort() override { return fOnAfterSort; }
  void SetOnAfterSort(TNotifyEvent Value) override { fOnAfterSort = Value; }

  TKxDataItem* NewDataItem() override;

 protected:
  Ref<IKxKeysDefinition> GetKeysDefinition() override;
  Ref<IKxCustomDataCollection> CreateCollection() override;
  void InsertDataItem(TKxDataItem* AItem, bool AAtEnd) override;

  // A new moniker of the dataset's class from the object space's moniker factory, carrying the
  // definition and bound to AObject.
  Ref<IKxBusinessMoniker> NewMoniker(const Ref<IKxObjectSpace>& AObjectSpace,
                                     const Ref<IKxKeysDefinition>& ADefinition,
                                     const Ref<IKxBusinessObject>& AObject);

  // The rows a dataset shows: neither deleted nor marked for deletion, nor refused by
  // OnFilterRowEvent.
  bool AcceptsRow(const Ref<IKxBusinessMoniker>& ARow);
  // Empties the collection and runs AFill with its Sorted switched off; Sorted is restored also
  // when AFill fails, so a failing row does not leave the collection unsorted behind the grid's back.
  void RefillCollection(const std::function<void()>& AFill);

 private:
  const Ref<IKRLSorter>& Sorter();

  Ref<IKxSimpleIOC> fIOC;
  TGUID fBusinessObjectCLSID{};
  Ref<IKRLSorter> fSorter;
  TNotifyEvent fOnAfterSort;
};

}  // namespace kx
