/*
 * Routes a sort request to one of two places. DoSortData either sorts the loaded package by a
 * business key or writes the wanted fields into the order links of the dynamic SQL. The flag
 * GetSortedByObjectKey on the dynamic SQL records which way was taken, and GetCurrentSortCrate and
 * AfterSort read it later to report and complete the sort. The dynamic SQL is not cached: each
 * call fetches it through the dataset's factory.
 */
#include "data/uDynamicSQLDataSetCompact.h"

#include "platform/rtl/Exceptions.h"

namespace kx {

namespace {
inline constexpr StringView SMainDataSetName = u"MAIN";
}  // namespace

// ---- TKxDynSQLCompactDataSet.TKxSorter

TKxDynSQLCompactDataSet::TKxSorter::TKxSorter(TKxDynSQLCompactDataSet* ADataSet)
    : TKxCustomDatasetKeysSorter(ADataSet), fDynSQLDataSet(ADataSet) {}

Ref<IKxDynamicSQL> TKxDynSQLCompactDataSet::TKxSorter::DynSQL() const {
  Ref<IKxDynamicSQL> dynSQL = fDynSQLDataSet->DynSQL();
  Assert(dynSQL != nullptr, SDynamicSQLDataSetCompactUnit, __LINE__);
  return dynSQL;
}

// A mapping line is final: with "NAME=CUST_NAME" the field NAME matches the order cust_name but
// not an order called NAME, since the legacy comparison is then not tried.
bool TKxDynSQLCompactDataSet::TKxSorter::MatchesOrder(const String& AFieldName, const String& AOrderID) {
  if (TStrings* mappings = GetFieldList(); mappings != nullptr) {
    const int line = mappings->IndexOfName(AFieldName);
    if (line >= 0) return SameText(mappings->GetValueFromIndex(line), AOrderID);
  }
  return CKRLSorterLegacy::CompareField(AFieldName, AOrderID);
}

// DoCanSortField and DoSortData both look links up here, so a field offered as sortable through a
// link is found again when the sort runs.
Ref<IKxOrderLink> TKxDynSQLCompactDataSet::TKxSorter::FindOrderLink(const String& AFieldName) {
  const Ref<IKxDynamicSQL> dynSQL = DynSQL();
  const std::int32_t count = dynSQL->GetOrderCount();
  for (std::int32_t i = 0; i < count; ++i) {
    Ref<IKxOrderLink> link = dynSQL->GetOrders(i);
    if (MatchesOrder(AFieldName, link->GetID())) return link;
  }
  return nullptr;
}

bool TKxDynSQLCompactDataSet::TKxSorter::IsObjectKeySort(const String& AFieldName) {
  return DynSQL()->SupportsObjectKeySorting() && IndexOfSortField(AFieldName) >= 0;
}

void TKxDynSQLCompactDataSet::TKxSorter::ResetOrders() {
  const Ref<IKxDynamicSQL> dynSQL = DynSQL();
  const std::int32_t count = dynSQL->GetOrderCount();
  for (std::int32_t i = 0; i < count; ++i) {
    Ref<IKxOrderLink> link = dynSQL->GetOrders(i);
    link->SetUsedKind(okNone);
    link->SetOrder(-1);
  }
}

bool TKxDynSQLCompactDataSet::TKxSorter::DoSortData(const Ref<IKRLFieldsSortCrate>& ADataCrate) {
  const Ref<IKxDynamicSQL> dynSQL = DynSQL();
  const bool objectKeyWanted = dynSQL->GetSortedByObjectKey() || dynSQL->GetPreferSortedByObjectKey();
  // The package can be ordered by one business key only; several fields always go to the query.
  if (objectKeyWanted && ADataCrate->GetCount() == 1 && IsObjectKeySort(ADataCrate->GetItems(0)->GetName())) {
    // Set before the inherited sort because GetCurrentSortCrate and AfterSort choose their branch
    // by it. The other path clears it, after which the preference tested above can still lead back
    // here.
    dynSQL->SetSortedbyObjectKey(true);
    const bool result = TKxCustomDatasetKeysSorter::DoSortData(ADataCrate);
    // The package is ordered by the key now, so choices left from an earlier sort must not stay on
    // the links.
    ResetOrders();
    return result;
  }
  dynSQL->SetSortedbyObjectKey(false);
  ResetOrders();
  const int count = ADataCrate->GetCount();
  for (int i = 0; i < count; ++i) {
    const Ref<IKRLFldSortProps> item = ADataCrate->GetItems(i);
    const Ref<IKxOrderLink> link = FindOrderLink(item->GetName());
    if (!link) return false;
    switch (item->GetSortingType()) {
      case dssAscending:
        link->SetUsedKind(okAscending);
        break;
      case dssDescending:
        link->SetUsedKind(okDescending);
        break;
      default:
        AssertionFailure(StringView(), SDynamicSQLDataSetCompactUnit, __LINE__);
    }
    // The position in the request becomes the rank: for NAME ascending, then DATE descending, the
    // link of NAME gets 0 and that of DATE gets 1.
    link->SetOrder(i);
    // Through the mappings the field name can differ from the link's identifier; it is kept so
    // that GetCurrentSortCrate can report the field that was asked for.
    link->SetTemporarySortFieldName(item->GetName());
  }
  return true;
}

bool TKxDynSQLCompactDataSet::TKxSorter::DoCanSortField(const String& AFieldName) {
  if (IsObjectKeySort(AFieldName) && TKxCustomDatasetKeysSorter::DoCanSortField(AFieldName)) return true;
  return static_cast<bool>(FindOrderLink(AFieldName));
}

// Without a main dataset or its description the key is refused quietly, not treated as an error.
bool TKxDynSQLCompactDataSet::TKxSorter::AcceptKey(const TKxBusinessKeyDescRecord& ADesc) {
  if (!ADesc.Flags.Contains(kfForSearch)) return false;
  const Ref<IKxDynamicSQLDataSet> main = DynSQL()->DataSetByName(String(SMainDataSetName));
  if (!main) return false;
  const TKxDynamicSQLDatasetDesc* description = main->GetDataPointer();
  return description != nullptr && description->FieldByName(ADesc.fName) != nullptr;
}

Ref<IKRLFieldsSortCrate> TKxDynSQLCompactDataSet::TKxSorter::GetCurrentSortCrate() {
  const Ref<IKxDynamicSQL> dynSQL = DynSQL();
  if (dynSQL->GetSortedByObjectKey()) return TKxCustomDatasetKeysSorter::GetCurrentSortCrate();
  Ref<TKRLFieldsSortCrate> crate = MakeRef<TKRLFieldsSortCrate>();
  const std::int32_t count = dynSQL->GetOrderCount();
  for (std::int32_t i = 0; i < count; ++i) {
    const Ref<IKxOrderLink> link = dynSQL->GetOrders(i);
    const TKxOrderKind kind = link->GetUsedKind();
    if (kind == okNone) continue;
    String name = link->GetTemporarySortFieldName();
    // A link used without a recorded field name is reported by its own identifier.
    if (name.empty()) name = link->GetID();
    crate->Add(name, kind == okAscending ? dssAscending : dssDescending, String());
  }
  return Ref<IKRLFieldsSortCrate>(crate.get());
}

void TKxDynSQLCompactDataSet::TKxSorter::AfterSort() {
  TKxCustomDatasetKeysSorter::AfterSort();
  const Ref<IKxDynamicSQL> dynSQL = DynSQL();
  if (dynSQL->GetSortedByObjectKey()) {
    String keyName;
    // The first item is enough, as DoSortData takes the key path for a single field only; with no
    // sorting item the key name is set to empty.
    if (GetSortingItemsCount() > 0) keyName = KeyNameByIndex(IndexOfSortField(GetSortingItems(0)->GetName()));
    dynSQL->SetSortObjectKeyName(keyName);
  }
  // Fired last and on either path, so a handler already finds the key name stored.
  if (fDynSQLDataSet->OnAfterSort) fDynSQLDataSet->OnAfterSort(static_cast<TObject*>(this));
}

// ---- TKxDynSQLCompactDataSet

TKxDynSQLCompactDataSet::TKxDynSQLCompactDataSet(TComponent* AOwner, TKxDynamicSQLDataSetFactory* ADatasetFactory)
    : TKxCompactDataSet(AOwner), fDatasetFactory(ADatasetFactory) {}

Ref<IKxDynamicSQL> TKxDynSQLCompactDataSet::DynSQL() const {
  return fDatasetFactory != nullptr ? fDatasetFactory->DynSQL() : nullptr;
}

// The sorter keeps a plain pointer to this dataset, so it must not be used after the dataset is
// gone.
Ref<IKRLSorter> TKxDynSQLCompactDataSet::CreateSorter() {
  Ref<TKxSorter> sorter = MakeRef<TKxSorter>(this);
  return Ref<IKRLSorter>(sorter.get());
}

}  // namespace kx
