// The memory dataset as the framework uses it: the framework's sorting contract served by a sorter
// that sorts the records themselves, records the user moves up and down by hand, the owner's
// answer whether a column holds Unicode data, required-field checks that can be switched off for
// a load, and a hook through which the owner adjusts a sort before it runs.
// A sort request sorts every field in the direction of its first item.
#pragma once

#include <memory>

#include "bo/uKRLDataSetSorter.h"
#include "data/RxMemDS.h"
#include "platform/rtl/StringList.h"

namespace kx {

class TKALMemoryDataset : public TRxMemoryData, public IKxDatasetFields, public IKxMoveRecord, public IKRLDataSetSort {
  KX_PUBLISHED(TKALMemoryDataset)
 public:
  // The third argument carries the sort's case-insensitive flag (true: ignore case).
  using TKALOnBeforeSortEvent = TMethodEvent<TObject*, String&, bool&, bool&>;
  using TKALOnGetHasUnicodeDataEvent = TMethodEvent<TObject*, const String&, bool&>;

  class TKALSorter : public TKRLCustomFieldListDataSetSorter {
   public:
    explicit TKALSorter(TKALMemoryDataset* ADataSet) : TKRLCustomFieldListDataSetSorter(ADataSet) {}
    String ClassName() const override { return u"TKALMemoryDataset.TKALSorter"; }

   protected:
    bool DoSortData(const Ref<IKRLFieldsSortCrate>& ADataCrate) override;
    bool DoCanSortField(const String& AFieldName) override;
    void DoActualizeSortingInfo() override;
    void AfterSort() override;
    TStrings* GetFieldList() override;

   private:
    TKALMemoryDataset* DataSet() const { return static_cast<TKALMemoryDataset*>(ServicedDataSet()); }
  };

  explicit TKALMemoryDataset(TComponent* AOwner);
  ~TKALMemoryDataset() override;

  // References are not counted: the owner frees the dataset.
  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override;
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }

  bool DisableRequiredFields() const { return fDisableRequiredFields; }
  void SetDisableRequiredFields(bool AValue) { fDisableRequiredFields = AValue; }
  // name=value lines: a requested sort name and the dataset fields it sorts on.
  TStrings* Mappings() const { return fMappings.get(); }
  void SetMappings(const TStrings* AValue);
  String GetIndexField(int AIndex) const;
  int GetIndexFieldCount() const { return IndexFieldCount(); }

  void SortOnFields(const String& AFieldNames, bool ACaseInsensitive = true, bool ADescending = false) override;

  // IKxDatasetFields
  bool HasUnicodeData(const String& AFieldName) override;
  // IKxMoveRecord
  void MoveRecordUp() override { MoveRecord(-1); }
  void MoveRecordDown() override { MoveRecord(1); }
  // IKRLDataSetSort
  bool SortData(const Ref<IKRLFieldsSortCrate>& ADataCrate) override { return Sorter()->SortData(ADataCrate); }
  bool SortByField(const String& AFieldName, TKRLDatasetSorting ASortingType) override {
    return Sorter()->SortByField(AFieldName, ASortingType);
  }
  bool CanSortField(const String& AFieldName) override { return Sorter()->CanSortField(AFieldName); }
  int GetSortingItemsCount() override { return Sorter()->GetSortingItemsCount(); }
  Ref<IKRLFldSortProps> GetSortingItems(int AIndex) override { return Sorter()->GetSortingItems(AIndex); }
  TNotifyEvent GetOnAfterSort() override { return OnAfterSort; }
  void SetOnAfterSort(TNotifyEvent AValue) override { OnAfterSort = AValue; }

  TNotifyEvent OnAfterSort;
  TNotifyEvent OnDatasetSorted;
  TKALOnBeforeSortEvent OnBeforeSort;
  TKALOnGetHasUnicodeDataEvent OnGetHasUnicodeData;

 protected:
  virtual Ref<IKRLSorter> CreateSorter();
  // The sorter, made by CreateSorter on first use, so that a descendant's sorter serves it.
  const Ref<IKRLSorter>& Sorter();
  void DoBeforeSort(String& AFieldNames, bool& ACaseInsensitive, bool& ADescending) override;
  void DoBeforeLoad() override;
  void DoAfterOpen() override;

 private:
  // Exchanges the current record with its neighbour in ADirection; it stays current.
  void MoveRecord(int ADirection);

  bool fDisableRequiredFields = false;
  std::unique_ptr<TStringList> fMappings;
  Ref<IKRLSorter> fSorter;
};

}  // namespace kx
