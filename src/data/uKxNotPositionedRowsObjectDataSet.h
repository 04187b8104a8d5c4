// The rows of a header business object (the lines of a document) shown as a dataset beside the
// header's own dataset. The rows dataset follows the header through a header data link: it fills
// itself from the rows of the header's current object, keeps the header in edit mode while rows
// change, posts or cancels itself when the header posts or cancels, refreshes the header's fields
// after row changes, and refreshes itself when the header's object is reloaded.
//
// Choices of this build:
// - OnGetRowsCollection answers its collection through its last, var argument, nil on entry.
// - The header data link is made by the factory the data layer registers at start-up; outside
//   start-up (no container) the dataset makes the link itself.
// - The rows dataset asks to be told when its header dataset is freed, and leaves the header
//   (linked datasets, handlers) and clears the link's way back to it when it is freed itself, so
//   that neither side keeps a pointer to a dead dataset.
// - Cancelling an insert takes the new object out of the header's rows only while there is a
//   header dataset (without one there are no header rows to leave); the header's fields are
//   refreshed after a cancelled insert, not after a cancelled edit.
// - The header is put into edit mode and marked modified only when it is not editing already.
// - RowsFocusControl does nothing for a position outside the header's rows.
// - "NotAssignedHeaderDataSet" is the framework error 7400 with severity esSerious.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "bo/iBusinessObjects.h"
#include "bo/uKxDataSetNotifyEvents.h"
#include "data/uKxDatasetKeysSorter.h"
#include "data/uKxObjectDataSet.h"
#include "platform/db/DB.h"

namespace kx {

class IKxSimpleIOC;
class TKxNotPositionedRowsObjectDataSet;

// The name under which the data layer registers the header-link factory.
inline constexpr StringView SKxHeaderDataLinkName = u"{EC6FE47A-FDD1-48F8-B1E2-45D79F01D390}";

inline constexpr std::int32_t KxErrNotAssignedHeaderDataSet = 7400;
inline constexpr StringView SKxNotAssignedHeaderDataSet = u"NotAssignedHeaderDataSet";
inline constexpr StringView SKxRowsSoftValidateQuestion = u"Pokračovať?";

// Codes a header dataset sends its linked datasets.
inline constexpr std::int32_t KxLinkedHeaderRenewed = 1;       // reloaded or renewed: cancel and refresh
inline constexpr std::int32_t KxLinkedHeaderFieldChanged = 2;  // a field changed: reread the fields

class IKxHeaderDataLink : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{DC5A49AC-0045-4903-A930-728BF583E60A}");
  virtual TDataSource* GetDataSource() = 0;
  virtual void SetDataSource(TDataSource* AValue) = 0;
  virtual bool Active() = 0;
  virtual TDataSet* GetDataSet() = 0;
  virtual void SetRowsDataSet(TKxNotPositionedRowsObjectDataSet* AValue) = 0;
};

// The link of a rows dataset to its header's data source; it counts its own references.
class TKxHeaderDataLink : public TDataLink, public IKxHeaderDataLink {
 public:
  TKxHeaderDataLink() = default;
  String ClassName() const override { return u"TKxHeaderDataLink"; }

  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override;
  std::int32_t _AddRef() override { return TKxRefCountImplementation::AddRef(fRefCount); }
  std::int32_t _Release() override { return TKxRefCountImplementation::Release(this, fRefCount); }

  TDataSource* GetDataSource() override { return TDataLink::DataSource(); }
  void SetDataSource(TDataSource* AValue) override { TDataLink::SetDataSource(AValue); }
  bool Active() override { return TDataLink::Active(); }
  TDataSet* GetDataSet() override { return TDataLink::DataSet(); }
  void SetRowsDataSet(TKxNotPositionedRowsObjectDataSet* AValue) override { fRowsDataSet = AValue; }

 protected:
  // The rows dataset hears of the change before the link's own handling.
  void ActiveChanged() override;

 private:
  TKxNotPositionedRowsObjectDataSet* fRowsDataSet = nullptr;
  std::atomic<std::int32_t> fRefCount{0};
};

using TKxGetRowsCollectionEvent = TMethodEvent<const Ref<IKxBusinessObject>&, Ref<IKxBusinessMonikerCollection>&>;
using TKxLinkedDatasetNotificationEvent = TMethodEvent<TKxDataDataSet*, std::int32_t>;

class TKxNotPositionedRowsObjectDataSet : public TKxObjectDataSet {
  KX_PUBLISHED(TKxNotPositionedRowsObjectDataSet)
 public:
  // The keys sorter of a rows dataset: it announces every sort through the dataset's OnAfterSort.
  class TKxSorter : public TKxCustomDatasetKeysSorter {
   public:
    explicit TKxSorter(TKxNotPositionedRowsObjectDataSet* ADataSet)
        : TKxCustomDatasetKeysSorter(ADataSet), fRowsDataSet(ADataSet) {}
    String ClassName() const override { return u"TKxNotPositionedRowsObjectDataSet.TKxSorter"; }

   protected:
    void AfterSort() override;
    Ref<IKxKeysDefinition> GetKeysDefinition() override { return fRowsDataSet->KeysDefinition(); }

   private:
    TKxNotPositionedRowsObjectDataSet* fRowsDataSet;
  };

  explicit TKxNotPositionedRowsObjectDataSet(TComponent* AOwner);
  ~TKxNotPositionedRowsObjectDataSet() override;

  // ---- Properties
  TDataSource* HeaderSource() const { return fHeaderLink->GetDataSource(); }
  // The link follows the new source, then the header dataset is taken from it.
  void SetHeaderSource(TDataSource* AValue);
  const Ref<IKxHeaderDataLink>& HeaderLink() const { return fHeaderLink; }
  // Nil when the link's dataset is not an object dataset.
  TKxCustomObjectDataSet* HeaderDataSet() const { return fHeaderDataSet; }
  bool UpdateHeaderDatasetFields() const { return fUpdateHeaderDatasetFields; }
  // Switching it on refreshes the header's fields.
  void SetUpdateHeaderDatasetFields(bool AValue);
  bool HideDeletedDependentRows() const { return fHideDeletedDependentRows; }
  void SetHideDeletedDependentRows(bool AValue) { fHideDeletedDependentRows = AValue; }

  TKxGetRowsCollectionEvent OnGetRowsCollection;
  TDataSetNotifyEvent HeaderDatasetBeforeSet, HeaderDatasetAfterSet;
  TKxLinkedDatasetNotificationEvent OnLinkedDatasetNotificationEvent;
  TNotifyEvent OnAfterSort;

  // ---- Virtual operations
  // The rows of the header's current object: OnGetRowsCollection's, else the object's own; nil
  // without a current header object. "NotAssignedHeaderDataSet" without a header dataset.
  virtual Ref<IKxBusinessMonikerCollection> GetRowsCollection();
  virtual Ref<IKRLSorter> CreateSorter();

  // ---- Operations
  // Takes the header dataset from the link while the link is active.
  void HeaderChanged();
  // Moves to the record of the header's row at ACollectionIndex and focuses AFieldName's control.
  void RowsFocusControl(std::int32_t ACollectionIndex, const String& AFieldName);

  // ---- Overrides
  Ref<IKxBusinessObject> GetInsertObject() override;
  void DoDeleteItem(TKxDataItem* AItem) override;
  void DoOpen() override;
  String GetSoftValidateQuestion() override { return String(SKxRowsSoftValidateQuestion); }
  void LinkedDatasetNotification(TKxDataDataSet* ASender, std::int32_t ACode) override;

  // ---- IKRLDataSetSort
  bool SortData(const Ref<IKRLFieldsSortCrate>& ADataCrate) override { return Sorter()->SortData(ADataCrate); }
  bool SortByField(const String& AFieldName, TKRLDatasetSorting ASortingType) override {
    return Sorter()->SortByField(AFieldName, ASortingType);
  }
  bool CanSortField(const String& AFieldName) override { return Sorter()->CanSortField(AFieldName); }
  int GetSortingItemsCount() override { return Sorter()->GetSortingItemsCount(); }
  Ref<IKRLFldSortProps> GetSortingItems(int AIndex) override { return Sorter()->GetSortingItems(AIndex); }
  TNotifyEvent GetOnAfterSort() override { return OnAfterSort; }
  void SetOnAfterSort(TNotifyEvent Value) override { OnAfterSort = Value; }

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void InternalDelete() override;
  void DoBeforeCancel() override;
  void DoBeforeEdit() override;
  void DoBeforeInsert() override;
  void DoAfterPost() override;
  void DoAfterDelete() override;
  void DoAfterOpen() override;

  void SetHeaderDataSet(TDataSet* ADataSet);
  // Puts the header into edit mode and marks it modified, unless it is editing already.
  void EditHeader();
  // Rereads the header's fields when it is an object dataset and UpdateHeaderDatasetFields is on.
  void UpdateHeaderFields();
  // The rows of the header's current object that are neither deleted, marked for deletion nor
  // refused by OnFilterRowEvent become the dataset's items; the collection's Sorted survives.
  void FillRows();

 private:
  const Ref<IKRLSorter>& Sorter();
  void HeaderBeforePost(TDataSet* ADataSet);
  void HeaderBeforeCancel(TDataSet* ADataSet);
  // Leaves the present header: its linked datasets, its handlers and its free notification.
  void DetachHeader();

  Ref<IKxHeaderDataLink> fHeaderLink;
  TKxCustomObjectDataSet* fHeaderDataSet = nullptr;
  std::unique_ptr<TStringList> fKeys;
  bool fUpdateHeaderDatasetFields = true;
  bool fHideDeletedDependentRows = false;
  Ref<IKRLSorter> fSorter;
  Ref<IKxDataSetNotifyEventHandler> fHandlerOnBeforePost;
  Ref<IKxDataSetNotifyEventHandler> fHandlerOnBeforeCancel;
};

// The data layer's container with the header-link factory; nil outside start-up and shut-down.
IKxSimpleIOC* NotPositionedRowsObjectDataSetIOC();
void InitializeNotPositionedRowsObjectDataSet();
void FinalizeNotPositionedRowsObjectDataSet();

}  // namespace kx
