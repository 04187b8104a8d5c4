/*
 * Keeps records in memory and sorts the records themselves, while a sorter object answers which
 * fields the order rests on. A sort request goes through the sorter to DoSortData, which calls
 * back the dataset's SortOnFields. After the records are sorted, SortOnFields has the sorter
 * rebuild its items from the dataset's index fields, and opening the dataset does the same. The
 * mappings list is shared: the dataset owns it and the sorter reads it.
 */
#include "data/uKALMemoryData.h"

namespace kx {

const TClassInfo& TKALMemoryDataset::StaticClassInfo() {
  static const TClassInfo info(
      u"TKALMemoryDataset", &TRxMemoryData::StaticClassInfo(),
      {Published(u"DisableRequiredFields", &TKALMemoryDataset::DisableRequiredFields,
                 &TKALMemoryDataset::SetDisableRequiredFields),
       PublishedEvent(u"OnAfterSort", &TKALMemoryDataset::OnAfterSort),
       PublishedEvent(u"OnDatasetSorted", &TKALMemoryDataset::OnDatasetSorted),
       PublishedEvent(u"OnBeforeSort", &TKALMemoryDataset::OnBeforeSort),
       PublishedEvent(u"OnGetHasUnicodeData", &TKALMemoryDataset::OnGetHasUnicodeData)});
  return info;
}

TKALMemoryDataset::TKALMemoryDataset(TComponent* AOwner)
    : TRxMemoryData(AOwner), fMappings(std::make_unique<TStringList>()) {}

TKALMemoryDataset::~TKALMemoryDataset() = default;

// The pointer stored is that of the matching interface base, as each has its own place in the
// object; IKRLSort is reached by way of IKRLDataSetSort.
HRESULT TKALMemoryDataset::QueryInterface(const TGUID& AIID, void** AObj) {
  if (AIID == IKxDatasetFields::IID) {
    *AObj = static_cast<IKxDatasetFields*>(this);
  } else if (AIID == IKxMoveRecord::IID) {
    *AObj = static_cast<IKxMoveRecord*>(this);
  } else if (AIID == IKRLDataSetSort::IID) {
    *AObj = static_cast<IKRLDataSetSort*>(this);
  } else if (AIID == IKRLSort::IID) {
    *AObj = static_cast<IKRLSort*>(static_cast<IKRLDataSetSort*>(this));
  } else {
    return TRxMemoryData::QueryInterface(AIID, AObj);
  }
  return S_OK;
}

Ref<IKRLSorter> TKALMemoryDataset::CreateSorter() { return MakeRef<TKALSorter>(this); }

const Ref<IKRLSorter>& TKALMemoryDataset::Sorter() {
  if (!fSorter) fSorter = CreateSorter();
  return fSorter;
}

void TKALMemoryDataset::SetMappings(const TStrings* AValue) {
  if (AValue == nullptr) {
    fMappings->Clear();
  } else {
    fMappings->Assign(*AValue);
  }
}

String TKALMemoryDataset::GetIndexField(int AIndex) const { return IndexField(AIndex)->FieldName(); }

void TKALMemoryDataset::SortOnFields(const String& AFieldNames, bool ACaseInsensitive, bool ADescending) {
  TRxMemoryData::SortOnFields(AFieldNames, ACaseInsensitive, ADescending);
  // Done here and not in the sorter, so that a direct call of SortOnFields also leaves the sorting
  // items in step with the records.
  Sorter()->ActualizeSortingInfo();
}

bool TKALMemoryDataset::HasUnicodeData(const String& AFieldName) {
  // Without a handler a column counts as Unicode; a handler has to clear the flag to say
  // otherwise.
  bool isUnicode = true;
  if (OnGetHasUnicodeData) OnGetHasUnicodeData(this, AFieldName, isUnicode);
  return isUnicode;
}

void TKALMemoryDataset::DoBeforeSort(String& AFieldNames, bool& ACaseInsensitive, bool& ADescending) {
  if (OnBeforeSort) OnBeforeSort(this, AFieldNames, ACaseInsensitive, ADescending);
}

void TKALMemoryDataset::DoBeforeLoad() {
  // Changes the field objects themselves, so switching DisableRequiredFields off later does not
  // make them required again.
  if (!fDisableRequiredFields) return;
  for (TField* field : Fields()) field->SetRequired(false);
}

void TKALMemoryDataset::DoAfterOpen() {
  TRxMemoryData::DoAfterOpen();
  Sorter()->ActualizeSortingInfo();
}

void TKALMemoryDataset::MoveRecord(int ADirection) {
  if (State() == dsEdit || State() == dsInsert) return;
  const int recNo = RecNo();
  const int neighbour = recNo + ADirection;
  if (ADirection < 0 ? recNo <= 1 : recNo >= RecordCount()) return;
  const TBookmark bookmark = GetBookmark();
  // RecNo counts from 1 and ExchangeRecords from 0. Moving record 3 up gives neighbour 2 and
  // exchanges positions 2 and 1.
  ExchangeRecords(recNo - 1, neighbour - 1);
  if (ADirection < 0) {
    Prior();
  } else {
    Next();
  }
  Resync(0);
  GotoBookmark(bookmark);
}

// ---- The sorter ----

bool TKALMemoryDataset::TKALSorter::DoSortData(const Ref<IKRLFieldsSortCrate>& ADataCrate) {
  // The crate must hold at least one item, since item 0 gives the direction.
  const String names = GetSortFieldNames(ADataCrate);
  // One direction for every field: the first item's.
  DataSet()->SortOnFields(names, true, ADataCrate->GetItems(0)->GetSortingType() == dssDescending);
  if (DataSet()->OnDatasetSorted) DataSet()->OnDatasetSorted(static_cast<TObject*>(this));
  return true;
}

bool TKALMemoryDataset::TKALSorter::DoCanSortField(const String& AFieldName) {
  // A mapped name is accepted at once, without asking whether a field of that name can be sorted.
  if (DataSet()->Mappings()->IndexOfName(AFieldName) >= 0) return true;
  return DataSet()->IsSortableField(AFieldName);
}

void TKALMemoryDataset::TKALSorter::DoActualizeSortingInfo() {
  Ref<IKRLFieldsSortCrate> crate = MakeRef<TKRLFieldsSortCrate>();
  const TKRLDatasetSorting sorting = DataSet()->DescendingSort() ? dssDescending : dssAscending;
  for (int i = 0; i < DataSet()->IndexFieldCount(); ++i) crate->Add(DataSet()->GetIndexField(i), sorting, String());
  RefreshSortingItems(crate);
}

void TKALMemoryDataset::TKALSorter::AfterSort() {
  if (DataSet()->OnAfterSort) DataSet()->OnAfterSort(static_cast<TDataSet*>(DataSet()));
}

TStrings* TKALMemoryDataset::TKALSorter::GetFieldList() { return DataSet()->Mappings(); }

}  // namespace kx
