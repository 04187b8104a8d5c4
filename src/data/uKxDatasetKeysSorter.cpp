/*
 * Maps a field name to one of the business class's keys and makes the collection order itself by
 * that key. A sort request goes from DoSortData through IndexOfSortField to a class key number,
 * then to a key name, then to that key's place in the dataset's keys definition, which sets the
 * collection's order. The lookups share two key lists that CheckKeyLists fills on first use.
 * GetCurrentSortCrate goes the opposite way, from the collection's order to a field name. The
 * package sorter can also add a key missing from the definition.
 */
#include "data/uKxDatasetKeysSorter.h"

#include "core/KxCollections.h"
#include "platform/rtl/Format.h"

namespace kx {

TKxCustomDatasetKeysSorter::TKxCustomDatasetKeysSorter(TKxCustomObjectDataSet* ADataSet)
    : TKRLCustomFieldListDataSetSorter(ADataSet), fDataSet(ADataSet) {}

Ref<IKxKeysStructure> TKxCustomDatasetKeysSorter::GetClassKeys() {
  Ref<IKxObjectSpace> space = fDataSet->GetObjectSpace();
  if (!space) return nullptr;
  Ref<IKxBusinessKeyService> service;
  if (!Supports(space->GetDummyObject(fDataSet->GetBusinessObjectCLSIDGuid()), service)) return nullptr;
  return service->GetKeysStructure(nullptr);
}

void TKxCustomDatasetKeysSorter::CheckKeyLists() {
  if (fKeyNames) return;
  fKeyNames = CFxSpecializedCollectionsFactory::NewIntegerStrings();
  fKeyExpressions = CFxSpecializedCollectionsFactory::NewIntegerStrings();
  Ref<IKxKeysStructure> keys = GetClassKeys();
  if (!keys) return;
  const std::int32_t count = keys->GetCount();
  for (std::int32_t i = 0; i < count; ++i) {
    PKxBusinessKeyDescRecord desc = keys->GetDesc(i);
    if (desc == nullptr || !AcceptKey(*desc)) continue;
    // Both lists take every accepted key, duplicates and empty expressions included, so that
    // position i names the same key in each.
    fKeyNames->AddData(desc->fName, i);
    // The data stored with each entry is the key's number in the class, which differs from its
    // position once a key is refused: with keys 0, 1, 2 and key 1 internal, positions 0 and 1
    // carry 0 and 2.
    fKeyExpressions->AddData(desc->fExpression, i);
  }
}

int TKxCustomDatasetKeysSorter::IndexOfSortField(const String& AFieldName) {
  CheckKeyLists();
  int position = fKeyExpressions->IndexOf(AFieldName);
  if (position < 0) position = fKeyNames->IndexOf(AFieldName);
  if (position < 0) {
    TStrings* mappings = GetFieldList();
    const int line = mappings != nullptr ? mappings->IndexOfName(AFieldName) : -1;
    // The value of a Mappings line is taken as a key name, so it is looked up among the names and
    // not among the expressions.
    if (line >= 0) position = fKeyNames->IndexOf(mappings->GetValueFromIndex(line));
  }
  if (position < 0) {
    const int count = fKeyNames->GetCount();
    for (int i = 0; i < count && position < 0; ++i) {
      if (CKRLSorterLegacy::CompareField(AFieldName, fKeyNames->GetString(i))) position = i;
    }
  }
  // Callers get the class key number, not the list position; KeyNameByIndex turns that number back
  // into a name.
  return position < 0 ? -1 : fKeyExpressions->GetDataValue(position);
}

String TKxCustomDatasetKeysSorter::KeyNameByIndex(int AKeyIndex) {
  CheckKeyLists();
  const int position = fKeyNames->IndexOfData(AKeyIndex);
  return position >= 0 ? fKeyNames->GetString(position) : String();
}

bool TKxCustomDatasetKeysSorter::DoCanSortField(const String& AFieldName) {
  Ref<IKxKeysDefinition> definition = GetKeysDefinition();
  if (!definition) return false;
  const int key = IndexOfSortField(AFieldName);
  if (key < 0) return false;
  // The key must already be in the definition, because AddKey of this class adds nothing.
  return definition->GetKeyDescriptions()->IndexOfName(KeyNameByIndex(key)) >= 0;
}

bool TKxCustomDatasetKeysSorter::DoSortData(const Ref<IKRLFieldsSortCrate>& ADataCrate) {
  if (ADataCrate->GetCount() > 1) throw EKRLDataSetSorterException(SKxKeysSorterMultipleFields);
  Ref<IKRLFldSortProps> item = ADataCrate->GetItems(0);
  const int key = IndexOfSortField(item->GetName());
  if (key < 0) return false;
  const bool descending = item->GetSortingType() == dssDescending;
  const Ref<IKxCustomDataCollection>& collection = fDataSet->Collection();
  const bool wasSorted = collection->GetSorted();
  // Sorted stays off until both order and direction are set, so the collection is not marked as
  // sorted by a half-changed order.
  collection->SetSorted(false);
  const String keyName = KeyNameByIndex(key);
  Ref<IKxKeysDefinition> definition = GetKeysDefinition();
  int index = definition ? definition->GetKeyDescriptions()->IndexOfName(keyName) : -1;
  if (index < 0 && !AddKey(keyName, descending, index)) {
    // The sort did not happen: the collection keeps the order the grid still shows.
    collection->SetSorted(wasSorted);
    return false;
  }
  // Orders count from one while definition positions count from zero: the key at index 0 becomes
  // order 1, and GetCurrentSortCrate subtracts the one again.
  collection->SetOrder(index + 1);
  collection->SetDescendingOrder(descending);
  fDataSet->SetKeyTitle(item->GetTitle());
  collection->SetSorted(true);
  SortChanged();
  return true;
}

void TKxCustomDatasetKeysSorter::SortChanged() {
  if (fDataSet->Active() && fDataSet->Collection()->GetSorted()) {
    fDataSet->Resync(0);
    fDataSet->UpdateCursorPos();
  }
  // The event is raised even when the dataset is closed or its collection unsorted; only the
  // repositioning above depends on that.
  if (fDataSet->OnChangeOrder) fDataSet->OnChangeOrder(fDataSet);
}

Ref<IKRLFieldsSortCrate> TKxCustomDatasetKeysSorter::GetCurrentSortCrate() {
  Ref<TKRLFieldsSortCrate> crate = MakeRef<TKRLFieldsSortCrate>();
  const Ref<IKxCustomDataCollection>& collection = fDataSet->Collection();
  Ref<IKxKeysDefinition> definition = GetKeysDefinition();
  const int order = collection->GetOrder();
  // An unsorted collection, an order below 1 or one beyond the definition's last key gives an
  // empty crate.
  if (collection->GetSorted() && order >= 1 && definition) {
    TKxKeyDescriptions* keys = definition->GetKeyDescriptions();
    if (order <= keys->Count()) {
      String name = keys->GetItem(order - 1).fName;
      if (TStrings* mappings = GetFieldList(); mappings != nullptr) {
        for (int i = 0; i < mappings->Count(); ++i) {
          // Mappings are searched by value here, from key name to field name; when several fields
          // map to one key, the first line wins.
          if (SameText(mappings->GetValueFromIndex(i), name)) {
            name = mappings->GetName(i);
            break;
          }
        }
      }
      crate->Add(name, collection->GetDescendingOrder() ? dssDescending : dssAscending, String());
    }
  }
  return Ref<IKRLFieldsSortCrate>(crate.get());
}

void TKxPackageKeysSorter::AfterSort() {
  TKxCustomDatasetKeysSorter::AfterSort();
  NotifyAfterSort();
}

// Returns false when adding is refused or there is no definition, which DoSortData answers by
// restoring the old Sorted value; a key the class does not know raises an exception instead.
bool TKxPackageKeysSorter::AddKey(const String& AKeyName, bool ADescending, int& AIndex) {
  if (!CanAddIndex()) return false;
  Ref<IKxKeysStructure> keys = GetClassKeys();
  PKxBusinessKeyDescRecord desc = nullptr;
  if (!keys || !keys->FindDesc(AKeyName, desc) || desc == nullptr) {
    throw EKRLDataSetSorterException(Format(SKxKeysSorterKeyNotFound, {AKeyName}));
  }
  Ref<IKxKeysDefinition> definition = GetKeysDefinition();
  if (!definition) return false;
  AIndex = definition->GetKeyDescriptions()->Add(*desc);
  RebuildIndexes();
  const Ref<IKxCustomDataCollection>& collection = DataSet()->Collection();
  collection->SetOrder(AIndex + 1);
  collection->SetDescendingOrder(ADescending);
  SortChanged();
  IndexAdded();
  return true;
}

}  // namespace kx
