/*
 * Presents the entries of a moniker package as dataset rows, tied to their entries by cookies. The
 * business class, keys definition and object space come from the package, so it must be set before
 * they are used; GetPackage raises otherwise. Opening first gives the collection the package's
 * keys definition, then fills it from the package if AutoFill is on, and finally lets the sorter
 * bring its sorting information up to date. The compact dataset makes its own package and writes
 * its keys from a list of names just before that same opening path.
 */
#include "data/uKxPackageDataSet.h"

namespace kx {

namespace {
inline constexpr StringView SPackageDataSetUnit = u"data/uKxPackageDataSet";
}  // namespace

// ---- TKxPackageDataSet.TKxSorter

bool TKxPackageDataSet::TKxSorter::CanAddIndex() {
  // Adding a key is allowed unless a handler sets the flag to false.
  bool result = true;
  if (fPackageDataSet->OnCanAddIndex) fPackageDataSet->OnCanAddIndex(result);
  return result;
}

// The key was added by the sorter, so the sorter tells; the sort itself is told by the dataset.
void TKxPackageDataSet::TKxSorter::IndexAdded() {
  if (fPackageDataSet->OnAddIndex) fPackageDataSet->OnAddIndex(static_cast<TObject*>(this));
}

void TKxPackageDataSet::TKxSorter::NotifyAfterSort() {
  if (fPackageDataSet->OnAfterSort) fPackageDataSet->OnAfterSort(fPackageDataSet);
}

// ---- TKxPackageDataSet

// The index and sort events are published, so that a dataset taking over a designed one gets them;
// Mappings is published by every object dataset.
const TClassInfo& TKxPackageDataSet::StaticClassInfo() {
  using C = TKxPackageDataSet;
  static const TClassInfo info(u"TKxPackageDataSet", &TKxCustomObjectDataSet::StaticClassInfo(),
                               {PublishedEvent(u"OnCanAddIndex", &C::OnCanAddIndex),
                                PublishedEvent(u"OnAddIndex", &C::OnAddIndex),
                                PublishedEvent(u"OnAfterSort", &C::OnAfterSort)});
  return info;
}

TKxPackageDataSet::TKxPackageDataSet(TComponent* AOwner) : TKxCustomObjectDataSet(AOwner) {}

TKxPackageDataSet::~TKxPackageDataSet() {
  Destroying();
  // The filters hold this dataset's event: they let it go before the dataset does.
  if (fRollFilters) {
    Ref<IKxDisposable> disposable;
    if (Supports(fRollFilters, disposable)) disposable->Dispose();
  }
  // The sorter points back to this dataset without owning it, so it is released while the
  // dataset's members still exist.
  fSorter = nullptr;
}

HRESULT TKxPackageDataSet::QueryInterface(const TGUID& AIID, void** AObj) {
  if (AIID == IKRLDataSetSort::IID || AIID == IKRLSort::IID) {
    *AObj = static_cast<IKRLDataSetSort*>(this);
    return S_OK;
  }
  return TKxCustomObjectDataSet::QueryInterface(AIID, AObj);
}

TKxPackageDataCollection* TKxPackageDataSet::GetCollection() {
  // The result is null if the collection is of another class, and callers here do not check it. A
  // descendant that overrides CreateCollection must therefore still return a
  // TKxPackageDataCollection or a class derived from it.
  return dynamic_cast<TKxPackageDataCollection*>(static_cast<IKxDataCollection*>(Collection().get()));
}

TKxMonikerPackage* TKxPackageDataSet::GetPackage() {
  TKxMonikerPackage* package = GetCollection()->GetPackage();
  // The package is the collection's data pointer, so a pointer to some other class ends in this
  // error just as a missing one does.
  if (package == nullptr) RaiseDatabaseError(SKxPackageNotSet, this, 0);
  return package;
}

void TKxPackageDataSet::SetPackage(TKxMonikerPackage* APackage) {
  CheckInactive();
  // The package is passed as a bare pointer and never deleted here; its owner must keep it alive
  // for as long as the collection points to it.
  Collection()->SetDataPointer(APackage);
}

void TKxPackageDataSet::SetBusinessObjectCLSID(const String& AValue) {
  TKxMonikerPackage* package = GetPackage();
  CheckInactive();
  package->SetBusinessObjectCLSID(KRLGuid::Unpack(AValue));
}

void TKxPackageDataSet::SetKeysDefinition(const Ref<IKxKeysDefinition>& AValue) {
  TKxMonikerPackage* package = GetPackage();
  CheckInactive();
  // The value is assigned into the package's own definition, which stays the same object. Null
  // changes nothing, whereas in TKxObjectDataSet it drops the definition.
  if (AValue) package->KeysDefinition()->Assign(AValue);
}

void TKxPackageDataSet::UpdateKeysDefinitions() { Collection()->SetKeysDefinition(GetPackage()->KeysDefinition()); }

void TKxPackageDataSet::SetRollFilters(const Ref<IKxRollFilters>& AValue) {
  Assert(!fRollFilters, u"The roll filters are set once", SPackageDataSetUnit, __LINE__);
  fRollFilters = AValue;
  // The event is handed over only at this point, so OnGetObjectSpace should be set before the
  // filters are.
  if (fRollFilters) fRollFilters->SetOnGetObjectSpace(OnGetObjectSpace());
}

Ref<IKxObjectSpace> TKxPackageDataSet::DoGetObjectSpace() {
  TKxMonikerPackage* package = GetPackage();
  // The package's own space wins; the inherited lookup is used only when the package has none.
  if (package->ObjectSpace()) return package->ObjectSpace();
  return TKxCustomObjectDataSet::DoGetObjectSpace();
}

void TKxPackageDataSet::SetOnGetObjectSpace(const TKxOnGetObjectSpaceEvent& AValue) {
  TKxCustomObjectDataSet::SetOnGetObjectSpace(AValue);
  TKxMonikerPackage* package = GetPackage();
  // The event is called at once and its answer stored in the package, where DoGetObjectSpace looks
  // first. Clearing the event leaves the stored space in place.
  if (AValue) package->SetObjectSpace(AValue(this));
}

Ref<IKxCustomDataCollection> TKxPackageDataSet::CreateCollection() {
  Ref<TKxPackageDataCollection> collection = MakeRef<TKxPackageDataCollection>(this);
  return Ref<IKxCustomDataCollection>(static_cast<IKxDataCollection*>(collection.get()));
}

TKxDataItem* TKxPackageDataSet::NewDataItem() {
  const Ref<IKxBusinessObject> object = GetCurrentObject();
  Assert(static_cast<bool>(object), SPackageDataSetUnit, __LINE__);
  // The entry joins the package here, before the item is inserted as a row, which is why
  // DiscardNewItem has to delete it again.
  return new TKxMonikerPackageData(GetPackage()->Add(object->CreateMoniker()));
}

void TKxPackageDataSet::InsertDataItem(TKxDataItem* AItem, bool AAtEnd) {
  if (AAtEnd)
    Collection()->AddItem(AItem);
  else
    Collection()->InsertItem(Navigator()->GetCurrent(), AItem);
}

void TKxPackageDataSet::DeleteItem(TKxDataItem* AItem) {
  TKxCustomObjectDataSet::DeleteItem(AItem);
  // The row goes first, then its package entry. An item of another class has no cookie, so the
  // package is left alone.
  if (auto* item = dynamic_cast<TKxMonikerPackageData*>(AItem)) GetPackage()->Delete(item->Cookie());
}

void TKxPackageDataSet::DiscardNewItem(TKxDataItem* AItem) {
  TKxCustomObjectDataSet::DiscardNewItem(AItem);
  if (auto* item = dynamic_cast<TKxMonikerPackageData*>(AItem)) GetPackage()->Delete(item->Cookie());
}

void TKxPackageDataSet::DeleteCookie(std::int32_t ACookie) {
  // Only the row is removed here, while DeleteItem also deletes the package entry. A cookie
  // without a row does nothing.
  if (TKxDataItem* item = GetCollection()->FindDataItem(ACookie)) Collection()->Remove(item);
}

void TKxPackageDataSet::DoOpen() {
  const Ref<IKxCustomDataCollection>& collection = Collection();
  const bool sorted = collection->GetSorted();
  // Sorting is off while the keys definition is replaced, and the former setting returns whether
  // or not that succeeds.
  collection->SetSorted(false);
  try {
    UpdateKeysDefinitions();
  } catch (...) {
    collection->SetSorted(sorted);
    throw;
  }
  collection->SetSorted(sorted);
  TKxCustomObjectDataSet::DoOpen();
  // With AutoFill off nothing is filled in here, and rows can be added by AddCookie.
  if (fAutoFill) GetPackage()->FillCollection(GetCollection());
}

void TKxPackageDataSet::DoAfterOpen() {
  TKxCustomObjectDataSet::DoAfterOpen();
  Sorter()->ActualizeSortingInfo();
}

bool TKxPackageDataSet::SeekID(const String& AID) {
  const Ref<IKxCustomDataCollection>& collection = Collection();
  // Order 0 is the identifier's key, the same one as package index 0 below, so a collection sorted
  // by it can be searched directly.
  if (collection->GetSorted() && collection->GetOrder() == 0) return Seek(AID, TKxSeekFlags());
  TKxMonikerPackage* package = GetPackage();
  if (!package->Indexed()) return TKxCustomObjectDataSet::SeekID(AID);
  std::intptr_t cookie = -1;
  // The index yields a cookie, not a row, so the rows are then scanned for it. With cookie 7 and
  // rows holding 4, 9 and 7, the match comes at i = 2. An entry that has no row gives false and
  // leaves the position unchanged.
  if (!package->GetIndex(0)->SeekKey(AID, cookie)) return false;
  TKxPackageDataCollection* items = GetCollection();
  for (std::int32_t i = 0; i < items->GetCount(); ++i) {
    TKxMonikerPackageData* item = items->GetPackageData(i);
    if (item->Cookie() == cookie) {
      SetDataBookmark(item);
      return true;
    }
  }
  return false;
}

Ref<IKRLSorter> TKxPackageDataSet::CreateSorter() {
  Ref<TKxSorter> sorter = MakeRef<TKxSorter>(this);
  return Ref<IKRLSorter>(sorter.get());
}

const Ref<IKRLSorter>& TKxPackageDataSet::Sorter() {
  if (!fSorter) fSorter = CreateSorter();
  return fSorter;
}

bool TKxPackageDataSet::CanSortField(const String& AFieldName) {
  // Without a business class the answer is no, and the sorter is neither asked nor created.
  if (KRLGuid::IsNull(GetPackage()->BusinessObjectCLSID())) return false;
  return Sorter()->CanSortField(AFieldName);
}

// ---- TKxCompactDataSet

// The settings are published, so that a dataset taking over a designed one gets them. The
// package's OnGetBusinessObject is no method reference the tables can carry; it is set in code.
const TClassInfo& TKxCompactDataSet::StaticClassInfo() {
  using C = TKxCompactDataSet;
  // AutoFill and the two cast setters are inherited, so their addresses have the base class's
  // member type; the casts turn them into members of this class. Accessors declared here need no
  // cast.
  static const TClassInfo info(
      u"TKxCompactDataSet", &TKxPackageDataSet::StaticClassInfo(),
      {Published(u"AutoFill", static_cast<bool (C::*)() const>(&C::AutoFill),
                 static_cast<void (C::*)(bool)>(&C::SetAutoFill)),
       Published(u"BusinessObjectCLSID", &C::BusinessObjectCLSID,
                 static_cast<void (C::*)(const String&)>(&C::SetBusinessObjectCLSID)),
       Published(u"MaxMonikers", &C::MaxMonikers, &C::SetMaxMonikers),
       Published(u"MinMonikers", &C::MinMonikers, &C::SetMinMonikers),
       PublishedStrings(u"KeyNames", &C::KeyNames, &C::SetKeyNames)});
  return info;
}

TKxCompactDataSet::TKxCompactDataSet(TComponent* AOwner)
    : TKxPackageDataSet(AOwner), fKeyNames(std::make_unique<TPublishedStringList>()),
      fPackage(std::make_unique<TKxMonikerPackage>()) {
  // The package is a member and exists only after the base constructor has finished, so it can be
  // set no earlier than here.
  SetPackage(fPackage.get());
}

TKxCompactDataSet::~TKxCompactDataSet() {
  Destroying();
  try {
    // Closing comes while the package still exists. A failure is only reported, since an exception
    // leaving a destructor would end the program.
    Close();
  } catch (...) {
    DebugOutputFailure(u"TKxCompactDataSet.Destroy");
  }
  // The owned package is destroyed after this body but before the base destructor runs, so the
  // collection must let go of it now.
  Collection()->SetDataPointer(nullptr);
}

void TKxCompactDataSet::SetKeyNames(TStrings* AValue) {
  CheckInactive();
  // The names are copied into the dataset's own list; the caller keeps AValue, which must not be
  // null.
  fKeyNames->Assign(*AValue);
}

void TKxCompactDataSet::DoOpen() {
  const Ref<IKxObjectSpace> space = CheckObjectSpace();
  // The keys go into the package's definition before the inherited DoOpen, which passes that
  // definition on to the collection. In the reverse order the collection would be filled before
  // the named keys were set.
  CfxKeysDefinitionFunc::SetKeys(KeysDefinition(), GetPackage()->BusinessObjectCLSID(), fKeyNames.get(), space);
  TKxPackageDataSet::DoOpen();
}

Ref<IKxObjectSpace> TKxCompactDataSet::DoGetObjectSpace() {
  Ref<IKxObjectSpace> space = TKxPackageDataSet::DoGetObjectSpace();
  // A space found by the inherited lookup is stored in the package, so later calls are answered
  // from there.
  if (space && !GetPackage()->ObjectSpace()) GetPackage()->SetObjectSpace(space);
  return space;
}

}  // namespace kx
