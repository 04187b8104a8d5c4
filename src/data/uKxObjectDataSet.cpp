/*
 * Keeps a dataset's rows as a collection of standalone business-object monikers and sorts them by
 * business keys. Monikers arrive singly through AddMoniker or in bulk through
 * FillFromCollectionMoniker, and both paths end in the collection's own AddMoniker, which wraps
 * the moniker in a data item. The keys definition is read from the collection, built on first need
 * and dropped when the class identifier changes. Sort calls go through Sorter(), which asks the
 * instance's container for a sorter once and keeps it.
 */
#include "data/uKxObjectDataSet.h"

#include "bo/iBusinessServices.h"
#include "bo/uKeysDefinition.h"

namespace kx {

namespace {
inline constexpr StringView SObjectDataSetUnit = u"data/uKxObjectDataSet";
}  // namespace

// ---- TKxMonikerDataCollection

std::int32_t TKxMonikerDataCollection::AddMoniker(const Ref<IKxBusinessMoniker>& AMoniker) {
  return TKxDataCollection::AddItem(new TKxMonikerStandaloneData(AMoniker));
}

TKxMonikerStandaloneData* TKxMonikerDataCollection::GetMonikerItem(std::int32_t AIndex) {
  // The cast is unchecked: it relies on the items being TKxMonikerStandaloneData, as AddMoniker,
  // CreateDataItem and NewDataItem make them.
  return static_cast<TKxMonikerStandaloneData*>(TKxDataCollection::GetItem(AIndex));
}

// ---- TKxObjectDataSet

TKxObjectDataSet::TKxObjectDataSet(TComponent* AOwner) : TKxCustomObjectDataSet(AOwner) {
  // Each instance has its own container, so that two datasets never share a sorter.
  Ref<TKxSimpleIOC> ioc = MakeRef<TKxSimpleIOC>();
  fIOC = Ref<IKxSimpleIOC>(static_cast<IKxSimpleIOC*>(ioc.get()));
  // The factory captures a bare pointer to the dataset, and so does the sorter it makes; neither
  // may be used once the dataset is gone.
  fIOC->RegisterType(String(SKxObjectDataSetSorterName), [this]() -> Ref<IInterface> {
    Ref<TKxSorter> sorter = MakeRef<TKxSorter>(this);
    return Ref<IInterface>(static_cast<IKRLSorter*>(sorter.get()));
  });
}

TKxObjectDataSet::~TKxObjectDataSet() {
  Destroying();
  fSorter = nullptr;
}

// The class identifier is published here; Mappings is published by every object dataset.
const TClassInfo& TKxObjectDataSet::StaticClassInfo() {
  using C = TKxObjectDataSet;
  static const TClassInfo info(u"TKxObjectDataSet", &TKxCustomObjectDataSet::StaticClassInfo(),
                               {Published(u"BusinessObjectCLSID", &C::BusinessObjectCLSID, &C::SetBusinessObjectCLSID)});
  return info;
}

HRESULT TKxObjectDataSet::QueryInterface(const TGUID& AIID, void** AObj) {
  // Both identifiers get the same pointer. Reference counting is switched off in this class, so
  // holding the interface does not keep the dataset alive.
  if (AIID == IKRLDataSetSort::IID || AIID == IKRLSort::IID) {
    *AObj = static_cast<IKRLDataSetSort*>(this);
    return S_OK;
  }
  return TKxCustomObjectDataSet::QueryInterface(AIID, AObj);
}

void TKxObjectDataSet::SetBusinessObjectCLSID(const String& AValue) {
  CheckInactive();
  fBusinessObjectCLSID = KRLGuid::Unpack(AValue);
  // Without this, GetKeysDefinition would find the definition of the former class and go on using
  // it.
  SetKeysDefinition(nullptr);
}

Ref<IKxKeysDefinition> TKxObjectDataSet::GetKeysDefinition() {
  Ref<IKxKeysDefinition> definition = Collection()->GetKeysDefinition();
  if (!definition) {
    definition = CreateKeysDefinition();
    SetKeysDefinition(definition);
  }
  return definition;
}

Ref<IKxMonikerDataCollection> TKxObjectDataSet::GetCollection() { return As<IKxMonikerDataCollection>(Collection()); }

Ref<IKxCustomDataCollection> TKxObjectDataSet::CreateCollection() {
  Ref<TKxMonikerDataCollection> collection = MakeRef<TKxMonikerDataCollection>(this);
  return Ref<IKxCustomDataCollection>(static_cast<IKxDataCollection*>(collection.get()));
}

void TKxObjectDataSet::InsertDataItem(TKxDataItem* AItem, bool AAtEnd) {
  if (AAtEnd)
    Collection()->AddItem(AItem);
  else
    Collection()->InsertItem(Navigator()->GetCurrent(), AItem);
}

Ref<IKxBusinessMoniker> TKxObjectDataSet::NewMoniker(const Ref<IKxObjectSpace>& AObjectSpace,
                                                     const Ref<IKxKeysDefinition>& ADefinition,
                                                     const Ref<IKxBusinessObject>& AObject) {
  const Ref<IKxMonikerFactory> factory = As<IKxMonikerFactory>(AObjectSpace->GetAppContext());
  Ref<IKxBusinessMoniker> moniker = factory->CreateMoniker(nullptr, 1, fBusinessObjectCLSID, String(), nullptr);
  // The definition may be null, as NewDataItem passes on whatever the collection holds; the key
  // service is then not asked for.
  if (ADefinition) {
    if (Ref<IKxMonikerKeyService> keys = As<IKxMonikerKeyService>(moniker)) keys->SetKeysDefinition(ADefinition.get());
  }
  if (Ref<IKxMonikerWriter> writer = As<IKxMonikerWriter>(moniker)) writer->BindObject(AObject);
  return moniker;
}

TKxDataItem* TKxObjectDataSet::NewDataItem() {
  // The definition is read straight from the collection, so unlike AddMoniker this does not cause
  // a missing one to be built.
  Ref<IKxBusinessMoniker> moniker = NewMoniker(CheckObjectSpace(), Collection()->GetKeysDefinition(), GetCurrentObject());
  return new TKxMonikerStandaloneData(moniker);
}

std::int32_t TKxObjectDataSet::AddMoniker(const Ref<IKxBusinessMoniker>& AMoniker) {
  Assert(static_cast<bool>(AMoniker), SObjectDataSetUnit, __LINE__);
  const Ref<IKxKeysDefinition> definition = KeysDefinition();
  if (Ref<IKxMonikerKeyService> keys = As<IKxMonikerKeyService>(AMoniker)) keys->SetKeysDefinition(definition.get());
  return GetCollection()->AddMoniker(AMoniker);
}

void TKxObjectDataSet::FillFromCollectionMoniker(const Ref<IKxBusinessMonikerCollection>& ACollMoniker) {
  Assert(static_cast<bool>(ACollMoniker), SObjectDataSetUnit, __LINE__);
  const Ref<IKxMonikerDataCollection> monikers = GetCollection();
  // The fill runs on an emptied collection, and the new definition is set before the first row, so
  // that the rows made below carry the same one.
  RefillCollection([&] {
    const Ref<IKxKeysDefinition> definition = CfxKeysDefinitionFactory::New(
        ACollMoniker->GetCLSID(), static_cast<TStrings*>(nullptr), ACollMoniker->GetObjectSpace());
    SetKeysDefinition(definition);
    const Ref<IKxObjectSpace> space = CheckObjectSpace();
    const Ref<IKxBusinessMonikerEnumerator> rows = ACollMoniker->GetEnumerator(0);
    while (rows->MoveNext()) {
      const Ref<IKxBusinessMoniker> row = rows->GetCurrent();
      // An accepted row is not added itself: a new moniker is bound to its business object. Of
      // five rows with one deleted and one refused by the event, three items are added.
      if (AcceptsRow(row)) monikers->AddMoniker(NewMoniker(space, definition, row->GetBusinessObject()));
    }
  });
}

bool TKxObjectDataSet::AcceptsRow(const Ref<IKxBusinessMoniker>& ARow) {
  const TKxBusinessObjectStates state = ARow->GetState();
  // These rows are turned away before the event, so a handler can neither see them nor bring them
  // back.
  if (state.Contains(osDeleted) || state.Contains(osMarkForDelete)) return false;
  // A missing handler, or one that leaves the flag alone, keeps the row.
  bool accept = true;
  if (OnFilterRowEvent) OnFilterRowEvent(ARow, accept);
  return accept;
}

void TKxObjectDataSet::RefillCollection(const std::function<void()>& AFill) {
  const Ref<IKxCustomDataCollection> collection = Collection();
  const bool sorted = collection->GetSorted();
  collection->SetSorted(false);
  try {
    collection->Clear();
    AFill();
  } catch (...) {
    // Only the flag is restored: rows added before the failure stay, and the former rows are
    // already cleared.
    collection->SetSorted(sorted);
    throw;
  }
  collection->SetSorted(sorted);
}

const Ref<IKRLSorter>& TKxObjectDataSet::Sorter() {
  // One sorter is kept so that GetSortingItems asks the same object that did the sorting.
  if (!fSorter) fSorter = As<IKRLSorter>(fIOC->New(String(SKxObjectDataSetSorterName)));
  return fSorter;
}

bool TKxObjectDataSet::SortData(const Ref<IKRLFieldsSortCrate>& ADataCrate) {
  ProfilerEnter(u"SortData");
  try {
    const bool result = Sorter()->SortData(ADataCrate);
    ProfilerExit(u"SortData");
    return result;
  } catch (...) {
    // The profiler section is closed on the failing path too, so that enter and exit stay paired.
    ProfilerExit(u"SortData");
    throw;
  }
}

bool TKxObjectDataSet::SortByField(const String& AFieldName, TKRLDatasetSorting ASortingType) {
  return Sorter()->SortByField(AFieldName, ASortingType);
}

bool TKxObjectDataSet::CanSortField(const String& AFieldName) { return Sorter()->CanSortField(AFieldName); }

int TKxObjectDataSet::GetSortingItemsCount() { return Sorter()->GetSortingItemsCount(); }

Ref<IKRLFldSortProps> TKxObjectDataSet::GetSortingItems(int AIndex) { return Sorter()->GetSortingItems(AIndex); }

}  // namespace kx
