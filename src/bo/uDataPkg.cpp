/*
 * Keeps a list of object ids with optional key strings, where an entry's position in the list is
 * its cookie. Deleting an entry empties its slot without moving the others, so cookies held by
 * indexes and collection items stay valid until the package is cleared. Indexes map an id or a key
 * to a cookie and are built from the entries when first asked for; later changes go to the active
 * ones. Monikers are made on demand, remembered in opening order and released once too many are
 * open. Collection items hold just a cookie and read their id, keys and moniker through the
 * package.
 */
#include "bo/uDataPkg.h"

#include <algorithm>

#include "app/iInteractiveACe.h"
#include "app/iWaitWinObjectFactory.h"
#include "backend/Backend.Db.h"
#include "backend/Backend.Svc.h"
#include "backend/uData.h"
#include "backend/uRepObj.h"
#include "bo/iBusinessServices.h"
#include "bo/uDbUtil.h"
#include "bo/uKxBusinessObjectCache.h"
#include "core/KxDictionary.h"
#include "core/uCoreFunc.h"

namespace kx {

namespace {

// Whether anyone besides the package entry holds the moniker. A framework counted object tells
// its count directly; any other answers through the count its release returns.
bool HeldElsewhere(IKxBusinessMoniker* AMoniker) {
  if (auto* counted = dynamic_cast<TInterfacedObject*>(AMoniker)) return counted->RefCount() > 1;
  // The count returned by _Release equals the count before _AddRef. The package entry accounts for
  // one reference, so 1 means nobody else holds the moniker and 2 means someone does.
  AMoniker->_AddRef();
  return AMoniker->_Release() > 1;
}

}  // namespace

// ---- TKxPackageItem -------------------------------------------------------------------------------

std::unique_ptr<TKxPackageItem> TKxPackageItem::Clone() const {
  // The moniker is left out of the copy, so the new entry gets its own when it is first asked for.
  auto copy = std::make_unique<TKxPackageItem>(fOID);
  copy->fKeys = fKeys;
  copy->fKeysInitialized = fKeysInitialized;
  return copy;
}

// Values below the new count are kept and added ones start empty. A negative count is taken as
// zero, and zero marks the keys as not initialized, which makes GetKey answer an empty string for
// any index.
void TKxPackageItem::SetKeyCount(std::int32_t AValue) {
  fKeys.resize(static_cast<std::size_t>(std::max<std::int32_t>(AValue, 0)));
  fKeysInitialized = AValue > 0;
}

String TKxPackageItem::GetKey(std::int32_t AIndex) const {
  // This comes before the range check: an entry without keys answers empty even for an index that
  // would otherwise raise.
  if (!fKeysInitialized) return String();
  if (AIndex < 0 || AIndex >= KeyCount()) {
    // This exception is never thrown itself; it supplies the cause and message for the KxError.
    // With three keys, index 3 ends here.
    const Exception cause(Format(u"List index out of bounds (%d)", {AIndex}));
    throw KxError::ConvertToFmt(cause, KxErrDataPackageKeyIndex, SPackageItemKey, esFatal, {AIndex, cause.Message()});
  }
  return fKeys[static_cast<std::size_t>(AIndex)];
}

void TKxPackageItem::SetKey(std::int32_t AIndex, const String& AValue) {
  // SetKeyCount must have made room first; writing a key does not grow the list.
  Assert(AIndex >= 0 && AIndex < KeyCount(), SDataPkgUnit, __LINE__);
  fKeys[static_cast<std::size_t>(AIndex)] = AValue;
}

void TKxPackageItem::GetKeys(TStrings* AList) const {
  AList->Clear();
  for (const auto& key : fKeys) AList->Add(key);
}

// ---- TKxPackageIndex ------------------------------------------------------------------------------

TKxPackageIndex::TKxPackageIndex(TKxMonikerPackage* APackage, bool ACaseSensitive)
    : TKxIndex(ACaseSensitive), fPackage(APackage) {}

// Build runs while fActive is still false, so the SetActive(false) inside its Clear returns at
// once, and a build that throws leaves the index inactive. Deactivating changes the flag alone;
// the pairs go in Clear.
void TKxPackageIndex::SetActive(bool AValue) {
  if (AValue == fActive) return;
  if (AValue) Build();
  fActive = AValue;
}

// The key's display name is used when both it and the package description are filled in; otherwise
// the name falls back to the primary key text. The result is kept for as long as fIndexNameCached
// is set.
const String& TKxPackageIndex::IndexName() {
  if (!fIndexNameCached) {
    fIndexName = !fPackage->Description().empty() && !fKeyDisplayName.empty() ? fKeyDisplayName
                                                                               : String(SPackagePrimaryKey);
    fIndexNameCached = true;
  }
  return fIndexName;
}

// Reads the entries in cookie order and puts their pairs into an empty store between BeginBuild
// and EndBuild. The wait window is stopped on the failure path as well as on success.
void TKxPackageIndex::Build() {
  fPackage->WaitWinStart(String(SPackageIndexLoading), {IndexName()});
  bool building = false;
  try {
    Clear();
    const std::int32_t slots = fPackage->Count();
    // Count includes emptied slots, so this is an upper bound plus a tenth for later additions:
    // 1000 slots reserve 1100.
    SetCapacity(slots + slots / 10);
    BeginBuild();
    building = true;
    std::int32_t count = 0;
    for (std::int32_t cookie = fPackage->GetFirstCookie(); cookie >= 0; cookie = fPackage->GetNextCookie(cookie)) {
      ++count;
      // The text is refreshed at every 100000th entry to keep the window cheap. 250000 entries
      // give updates at 100000 and 200000, and the call after the loop shows the final 250000.
      if (count % 100000 == 0) fPackage->WaitWinChangeText(String(SPackageIndexLoadingCount), {IndexName(), count});
      TKxPackageItem* item = fPackage->ItemAt(cookie);
      // Key index 0 stands for the object id and n for the entry's key n - 1, so index 3 reads key
      // 2.
      AddKey(fKeyIndex == 0 ? item->OID() : item->GetKey(fKeyIndex - 1), cookie);
    }
    fPackage->WaitWinChangeText(String(SPackageIndexLoadingCount), {IndexName(), count});
    // Cleared before EndBuild, so that if EndBuild itself raises, the handler below does not call
    // it a second time.
    building = false;
    EndBuild();
  } catch (...) {
    // The build is ended and its pairs dropped, so that the next activation starts from empty.
    if (building) {
      // While this is set, DoEndBuild goes straight to the base class, without the wait window and
      // the profiler calls. An error from ending the build is swallowed so that the original one
      // reaches the caller.
      fAbandoning = true;
      try {
        EndBuild();
      } catch (...) {
      }
      fAbandoning = false;
    }
    TKxIndex::Clear();
    fPackage->WaitWinStop();
    throw;
  }
  fPackage->WaitWinStop();
}

// Wraps the base class's work in a wait window of its own, nested inside the one Build has open,
// so each start here needs its stop on both paths.
void TKxPackageIndex::DoEndBuild() {
  if (fAbandoning) {
    TKxIndex::DoEndBuild();
    return;
  }
  if (fPackage->OnProfilerEnterProc()) fPackage->OnProfilerEnterProc()(u"Index_DoEndBuild");
  fPackage->WaitWinStart(String(SPackageIndexSorting), {IndexName()});
  try {
    TKxIndex::DoEndBuild();
  } catch (...) {
    fPackage->WaitWinStop();
    throw;
  }
  fPackage->WaitWinStop();
  if (fPackage->OnProfilerExitProc()) fPackage->OnProfilerExitProc()(u"Index_DoEndBuild");
}

// An error from the base class is rethrown as a KxError that names the key by its display name, so
// the user can tell which key refused the value.
void TKxPackageIndex::AddKey(const String& AKey, std::intptr_t ADataRef) {
  try {
    TKxIndex::AddKey(AKey, ADataRef);
  } catch (const Exception& E) {
    throw KxError::ConvertToFmt(E, KxErrDataPackageKeyAdd, SPackageIndexAddKey, esSerious,
                                {fKeyDisplayName, E.Message()});
  }
}

// In a unique index the key alone identifies the pair, and that pair may belong to another entry.
// If cookie 2 holds "A" and cookie 5 was refused with the same "A", removing cookie 5 finds 2 here
// and leaves its pair alone. False means nothing was removed.
bool TKxPackageIndex::DeleteCookieKey(const String& AKey, std::int32_t ACookie) {
  if (!AllowDuplicates()) {
    int index = -1;
    if (!Store().Find(AKey, index) || Store().GetDataValue(index) != ACookie) return false;
  }
  return DeleteKey(AKey, ACookie);
}

// An emptied index must also be inactive, because an active one is taken to match the entries. The
// next GetIndex then builds it again.
void TKxPackageIndex::Clear() {
  TKxIndex::Clear();
  SetActive(false);
}

// ---- TKxMonikerPackage: creation and copies ---------------------------------------------------------

TKxMonikerPackage::TKxMonikerPackage()
    : fKeysDefinition(CfxKeysDefinitionFactory::New()), fWaitWin(CFxWaitWinObjectFactory::New(nullptr)) {}

// An exception leaving a destructor would end the program, so Clear is guarded. The index list is
// dropped separately because Clear keeps the index objects of an indexed package.
TKxMonikerPackage::~TKxMonikerPackage() {
  try {
    Clear();
  } catch (...) {
  }
  fIndexesList.clear();
}

// Entries, indexes, description, handlers and wait window are not carried over; a caller that
// needs them sets them on the clone.
std::unique_ptr<TKxMonikerPackage> TKxMonikerPackage::CloneStructure() const {
  auto clone = std::make_unique<TKxMonikerPackage>();
  clone->fObjectSpace = fObjectSpace;
  clone->fBusinessObjectCLSID = fBusinessObjectCLSID;
  clone->fMaxMonikers = fMaxMonikers;
  clone->fMinMonikers = fMinMonikers;
  clone->fKeysDefinition = fKeysDefinition;
  return clone;
}

// Cookies are not preserved when there are gaps: entries at 0, 2 and 3 become 0, 1 and 2 in the
// clone. The entries go straight into the list, so the filter handler is not run on them.
std::unique_ptr<TKxMonikerPackage> TKxMonikerPackage::Clone() {
  auto clone = CloneStructure();
  for (std::int32_t cookie = GetFirstCookie(); cookie >= 0; cookie = GetNextCookie(cookie))
    clone->fDataList.push_back(ItemAt(cookie)->Clone());
  // Indexing comes after the entries are in, as the primary index is built from them at this
  // point.
  if (fIndexed) clone->RebuildIndexes();
  return clone;
}

// ---- Cookies ------------------------------------------------------------------------------------------

bool TKxMonikerPackage::IsValidCookie(std::int32_t ACookie) const {
  // An emptied slot within the range is as invalid as a cookie outside it.
  return ACookie >= 0 && ACookie < Count() && ItemAt(ACookie) != nullptr;
}

std::int32_t TKxMonikerPackage::GetFirstCookie() const { return FindCookieFrom(0); }

// The search starts from the position and not from the entry, so a loop may delete the current
// cookie and still go on. A negative cookie ends the walk.
std::int32_t TKxMonikerPackage::GetNextCookie(std::int32_t ACookie) const {
  return ACookie < 0 ? -1 : FindCookieFrom(ACookie + 1);
}

std::int32_t TKxMonikerPackage::FindCookieFrom(std::int32_t AFrom) const {
  for (std::int32_t cookie = AFrom; cookie < Count(); ++cookie)
    if (ItemAt(cookie) != nullptr) return cookie;
  return -1;
}

// Walks the whole list, since Count also includes the slots emptied by Delete.
std::int32_t TKxMonikerPackage::UsedItemCount() const {
  return static_cast<std::int32_t>(
      std::count_if(fDataList.begin(), fDataList.end(), [](const auto& AItem) { return AItem != nullptr; }));
}

TKxPackageItem* TKxMonikerPackage::CheckedItem(std::int32_t ACookie) const {
  if (!IsValidCookie(ACookie)) throw KxError(KxErrDataPackageInvalidCookie, SDataPackageInvalidCookie, esFatal);
  return ItemAt(ACookie);
}

// ---- Entries ------------------------------------------------------------------------------------------

std::int32_t TKxMonikerPackage::Add(const String& AOID) {
  // The entry goes in before the index is touched, because its position is the cookie the index
  // stores.
  fDataList.push_back(std::make_unique<TKxPackageItem>(AOID));
  const std::int32_t cookie = Count() - 1;
  if (fIndexed) {
    try {
      GetIndex(0)->AddKey(AOID, cookie);
    } catch (...) {
      // A refused id, such as a duplicate, leaves an empty slot at the end. That cookie is not
      // given out again before Clear, so the next entry gets the following number.
      Delete(cookie);
      throw;
    }
  }
  return cookie;
}

std::int32_t TKxMonikerPackage::Add(const std::vector<String>& AValues, std::int32_t AIdIndex) {
  Assert(!AValues.empty(), SDataPkgUnit, __LINE__);
  // A single value is the id itself, and AIdIndex is not looked at.
  if (AValues.size() == 1) return Filter(Add(AValues[0]));
  Assert(AIdIndex >= 0 && AIdIndex < static_cast<std::int32_t>(AValues.size()), SDataPkgUnit, __LINE__);
  // The value at AIdIndex becomes the id and the others become keys in their order: {"a", "ID",
  // "b"} with AIdIndex 1 gives id "ID", key 0 "a" and key 1 "b".
  const std::int32_t cookie = Add(AValues[static_cast<std::size_t>(AIdIndex)]);
  TKxPackageItem* item = ItemAt(cookie);
  // Serves as the key position while storing and as the number of keys to take back on failure. If
  // key 2 is refused it is still 2, so keys 0 and 1 are removed from their indexes.
  std::int32_t stored = 0;
  try {
    item->SetKeyCount(static_cast<std::int32_t>(AValues.size()) - 1);
    for (std::size_t i = 0; i < AValues.size(); ++i) {
      if (static_cast<std::int32_t>(i) == AIdIndex) continue;
      item->SetKey(stored, AValues[i]);
      // An inactive index is passed over, as it will read this entry when it is built.
      if (fIndexed)
        if (TKxPackageIndex* index = ActiveKeyIndex(stored)) index->AddKey(AValues[i], cookie);
      ++stored;
    }
  } catch (...) {
    // Only the keys that went into the indexes are taken out of them again.
    item->SetKeyCount(stored);
    Delete(cookie);
    throw;
  }
  return Filter(cookie);
}

// AIdIndex counts the buffer's fields, since the values are taken over in field order.
std::int32_t TKxMonikerPackage::Add(TKxCustomRowBuffer* ABuffer, std::int32_t AIdIndex) {
  std::vector<String> values;
  const int count = ABuffer->Structure()->FieldCount();
  values.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) values.push_back(ABuffer->GetDataAsString(i));
  return Add(values, AIdIndex);
}

std::int32_t TKxMonikerPackage::Add(const Ref<IEntityValues>& AValues) {
  return Add(AValues->GetBuffer()->Get(), AValues->GetObjIdIndex());
}

std::int32_t TKxMonikerPackage::Add(TKxParameters* AParams, std::int32_t AIdIndex) {
  std::vector<String> values;
  for (int i = 0; i < AParams->Count(); ++i) values.push_back(AParams->GetParam(i)->GetAsString());
  return Add(values, AIdIndex);
}

// The moniker's object supplies the keys, so this may be costlier than adding an id or ready
// values.
std::int32_t TKxMonikerPackage::Add(const Ref<IKxBusinessMoniker>& AMoniker) {
  const std::int32_t cookie = Add(AMoniker->GetOID());
  try {
    ItemAt(cookie)->SetMoniker(AMoniker);
    // Registered by hand because GetMoniker returns early for an entry that already has a moniker
    // and would not add it to the list. Delete takes it out again if PopulateKeys fails.
    fOpened.push_back(cookie);
    PopulateKeys(cookie, true);
  } catch (...) {
    Delete(cookie);
    throw;
  }
  return Filter(cookie);
}

// Runs once the entry is complete, so the handler can judge by its keys. The cookie is returned
// even for a refused entry; its slot is then empty and IsValidCookie answers false.
std::int32_t TKxMonikerPackage::Filter(std::int32_t ACookie) {
  if (!fOnFilterItem) return ACookie;
  bool accept = true;
  fOnFilterItem(ItemAt(ACookie), accept);
  if (!accept) Delete(ACookie);
  return ACookie;
}

void TKxMonikerPackage::Delete(std::int32_t ACookie) {
  TKxPackageItem* item = CheckedItem(ACookie);
  // The index pairs are removed first, while the entry still holds the strings they are found by.
  // If the primary index has no pair for this cookie, the key indexes are skipped too.
  if (fIndexed && GetIndex(0)->DeleteCookieKey(item->OID(), ACookie) && item->KeysInitialized()) {
    for (std::int32_t key = 0; key < item->KeyCount(); ++key)
      if (TKxPackageIndex* index = ActiveKeyIndex(key)) index->DeleteCookieKey(item->GetKey(key), ACookie);
  }
  // The slot stays in place as null, since erasing it would shift all later cookies. The entry,
  // with its moniker, is destroyed when the method returns, after the opened list has been
  // updated.
  std::unique_ptr<TKxPackageItem> gone = std::move(fDataList[static_cast<std::size_t>(ACookie)]);
  RemoveOpened(ACookie);
}

// The opened list must not keep the cookie of an emptied slot, because ReleaseUnusedMonikers uses
// the entry behind it without a null check.
void TKxMonikerPackage::RemoveOpened(std::int32_t ACookie) {
  auto it = std::find(fOpened.begin(), fOpened.end(), ACookie);
  if (it != fOpened.end()) fOpened.erase(it);
}

// Cookies start again from 0 afterwards. An indexed package keeps its emptied index objects for
// RebuildIndexes to reuse, but it counts as not indexed until that is called.
void TKxMonikerPackage::Clear() {
  fDataList.clear();
  fOpened.clear();
  if (fIndexed) {
    for (auto& entry : fIndexesList)
      if (entry.second->Active()) entry.second->Clear();
  } else {
    fIndexesList.clear();
  }
  fIndexed = false;
}

// Replaces the collection's content with one item per occupied slot. Link notifications are held
// back during the refill, and every stop must be matched by an end, also when adding fails.
void TKxMonikerPackage::FillCollection(TKxCustPackageDataCollection* ACollection) {
  ACollection->BeginStopNotifyLinks();
  try {
    ACollection->Clear();
    for (std::int32_t cookie = GetFirstCookie(); cookie >= 0; cookie = GetNextCookie(cookie))
      ACollection->AddCookie(cookie);
  } catch (...) {
    ACollection->EndStopNotifyLinks();
    throw;
  }
  ACollection->EndStopNotifyLinks();
}

// ---- Values of an entry ---------------------------------------------------------------------------------

String TKxMonikerPackage::GetOID(std::int32_t ACookie) { return CheckedItem(ACookie)->OID(); }

void TKxMonikerPackage::SetOID(std::int32_t ACookie, const String& AValue) {
  TKxPackageItem* item = CheckedItem(ACookie);
  if (AValue == item->OID()) return;
  // The index goes first: if it refuses the new id as a duplicate, the entry still has its old id
  // and moniker.
  if (fIndexed) GetIndex(0)->ChangeKey(item->OID(), ACookie, AValue);
  item->SetOID(AValue);
  // The moniker stands for the object with the old id, so it is dropped and the next GetMoniker
  // makes one for the new id.
  item->SetMoniker(nullptr);
  RemoveOpened(ACookie);
}

String TKxMonikerPackage::GetKey(std::int32_t ACookie, std::int32_t AKeyIndex) {
  return CheckedItem(ACookie)->GetKey(AKeyIndex);
}

void TKxMonikerPackage::SetKey(std::int32_t ACookie, std::int32_t AKeyIndex, const String& AValue) {
  TKxPackageItem* item = CheckedItem(ACookie);
  Assert(AKeyIndex >= 0 && AKeyIndex < item->KeyCount(), SDataPkgUnit, __LINE__);
  const String current = item->GetKey(AKeyIndex);
  if (AValue == current) return;
  // As with the id, the index is changed before the entry, so a refusal leaves the two in
  // agreement.
  if (fIndexed)
    if (TKxPackageIndex* index = ActiveKeyIndex(AKeyIndex)) index->ChangeKey(current, ACookie, AValue);
  item->SetKey(AKeyIndex, AValue);
}

// Used for the text of an error, so a failed lookup gives an empty description and does not
// replace the error being reported.
String TKxMonikerPackage::ClassDescription() {
  if (!fObjectSpace) return String();
  try {
    TKxClassDescriptor descriptor(fObjectSpace->GetAppContext());
    if (descriptor.Open(fBusinessObjectCLSID, toReadOnly)) return descriptor.Description;
  } catch (const Exception&) {
  }
  return String();
}

void TKxMonikerPackage::RaiseKeyNotFound(const String& AKeyName) {
  throw KxError::CreateFmt(KxErrDataPackageKeyNotFound, SDataPackageKeyNotFound, esFatal,
                           {AKeyName, ClassDescription()});
}

// A key's position among the descriptions is also its position in the entry, which is why the
// definition and the stored keys must keep the same order.
String TKxMonikerPackage::GetKeyByName(const String& AKeyName, std::int32_t ACookie) {
  const std::int32_t index = KeyDescriptions()->IndexOfName(AKeyName);
  if (index < 0) RaiseKeyNotFound(AKeyName);
  return GetKey(ACookie, index);
}

String TKxMonikerPackage::GetKeyByExpression(const String& AKeyExpression, std::int32_t ACookie) {
  const std::int32_t index = GetKeyIndexByExpression(AKeyExpression);
  if (index < 0) RaiseKeyNotFound(u"Expression=" + AKeyExpression);
  return GetKey(ACookie, index);
}

// Adds the filter text to the error of the plain lookup. KxError is caught first so that its code
// and severity survive; other exceptions become EPackageGetKeyByName.
String TKxMonikerPackage::GetKeyByName(const String& AFilter, const String& AKeyName, std::int32_t ACookie) {
  try {
    return GetKeyByName(AKeyName, ACookie);
  } catch (const KxError& E) {
    throw KxError::CreateFmt(E.ErrorCode(), SPackageFilterKey, E.Severity(), {AFilter, E.Message()});
  } catch (const Exception& E) {
    throw EPackageGetKeyByName(Format(SPackageFilterKey, {AFilter, E.Message()}));
  }
}

// Reads the keys from the business object, brings the active indexes in line and stores the keys
// in the entry last. ANew says that the entry has no key pairs in the indexes yet, so pairs are
// added and not changed.
void TKxMonikerPackage::PopulateKeys(std::int32_t ACookie, bool ANew) {
  TKxPackageItem* item = CheckedItem(ACookie);
  // With no keys defined the method ends here, before a moniker or its object is needed.
  if (KeyDescriptions()->Count() == 0) {
    item->SetKeyCount(0);
    return;
  }
  // The object's values are compared with the entry's current keys.
  TStringList current;
  item->GetKeys(&current);
  TStringList values;
  const Ref<IKxBusinessMoniker> moniker = GetMoniker(ACookie);
  moniker->GetBusinessObject()->PopulateKeys(&values, fKeysDefinition.get());
  if (fIndexed) {
    // The keys done so far, so that a refusal by a later index can take them back: a refused
    // change leaves every index as it was before the call, and the entry keeps its old keys.
    int done = 0;
    try {
      for (; done < values.Count(); ++done) {
        TKxPackageIndex* index = ActiveKeyIndex(done);
        if (index == nullptr) continue;
        if (ANew) {
          index->AddKey(values.Get(done), ACookie);
        } else {
          // A key position the entry did not have before counts as an empty old value.
          const String old = done < current.Count() ? current.Get(done) : String();
          if (values.Get(done) != old) index->ChangeKey(old, ACookie, values.Get(done));
        }
      }
    } catch (...) {
      // At this point done is the position of the key that was refused. If key 2 fails, keys 0 and
      // 1 are undone and key 2 is not touched.
      UndoKeys(ACookie, ANew, current, values, done);
      throw;
    }
  }
  // Reached once no index has refused, so the entry never shows keys that its active indexes do
  // not have.
  item->SetKeyCount(values.Count());
  for (int key = 0; key < values.Count(); ++key) item->SetKey(key, values.Get(key));
}

void TKxMonikerPackage::UndoKeys(std::int32_t ACookie, bool ANew, const TStringList& ACurrent,
                                 const TStringList& AValues, int ACount) noexcept {
  // Each key is undone in its own try block, so trouble with one does not stop the rest.
  for (int key = 0; key < ACount; ++key) {
    TKxPackageIndex* index = ActiveKeyIndex(key);
    if (index == nullptr) continue;
    try {
      if (ANew) {
        // A new entry had no earlier pairs, so removing the added ones is enough.
        index->DeleteCookieKey(AValues.Get(key), ACookie);
      } else {
        const String old = key < ACurrent.Count() ? ACurrent.Get(key) : String();
        // A change that found no old pair put nothing in, so there is nothing to take back.
        if (AValues.Get(key) != old && index->DeleteCookieKey(AValues.Get(key), ACookie))
          index->AddKey(old, ACookie);
      }
    } catch (...) {
      // The old value left this index a moment ago, so only a broken index refuses it back;
      // the refusal that is on its way to the caller says more than this one.
    }
  }
}

// ---- Monikers ------------------------------------------------------------------------------------------

Ref<IKxBusinessMoniker> TKxMonikerPackage::GetMoniker(std::int32_t ACookie) {
  TKxPackageItem* item = CheckedItem(ACookie);
  // An entry with a moniker returns it without moving it in the opened list; the order there is
  // that of opening, not of last use.
  if (item->Moniker()) return item->Moniker();
  if (fOnGetBusinessObject) {
    Ref<IKxBusinessObject> object;
    // The handler may leave the object empty, in which case the moniker is made by the factory
    // below. The object space is needed for that second way alone.
    fOnGetBusinessObject(item->OID(), object);
    if (object) item->SetMoniker(object->CreateMoniker());
  }
  if (!item->Moniker()) {
    Assert(static_cast<bool>(fObjectSpace), u"The package has no object space", SDataPkgUnit, __LINE__);
    const Ref<IKxMonikerFactory> factory = As<IKxMonikerFactory>(fObjectSpace->GetAppContext());
    item->SetMoniker(factory->CreateMoniker(nullptr, 3, fBusinessObjectCLSID, item->OID(), nullptr));
    item->Moniker()->ConnectToObjectSpace(fObjectSpace);
  }
  fOpened.push_back(ACookie);
  // The caller's reference keeps this moniker from the release below.
  Ref<IKxBusinessMoniker> result = item->Moniker();
  // With a maximum of 100 and a minimum of 50, the 101st opened moniker starts a release that goes
  // on until 50 are left or the rest must be kept.
  if (static_cast<std::int32_t>(fOpened.size()) > fMaxMonikers) ReleaseUnusedMonikers();
  return result;
}

// Passes the entry's stored keys to the moniker together with the definition they belong to.
Ref<IKxBusinessMoniker> TKxMonikerPackage::GetMonikerWithKeys(std::int32_t ACookie) {
  Ref<IKxBusinessMoniker> moniker = GetMoniker(ACookie);
  const Ref<IKxMonikerKeyService> keyService = As<IKxMonikerKeyService>(moniker);
  keyService->SetKeysDefinition(fKeysDefinition.get());
  TKxPackageItem* item = ItemAt(ACookie);
  TStringList values;
  // The list gets one value per key description, with empty strings for keys the entry lacks, so
  // that positions match the definition.
  for (std::int32_t key = 0; key < KeyDescriptions()->Count(); ++key)
    values.Add(key < item->KeyCount() ? item->GetKey(key) : String());
  keyService->SetKeyValues(&values);
  return moniker;
}

// Goes from the oldest opened moniker on. With cookies {4, 7, 9}, a minimum of 1 and 4 in use, 4
// is stepped over, then 7 and 9 are released in turn from position 1. More than the minimum can
// remain if enough monikers must be kept.
void TKxMonikerPackage::ReleaseUnusedMonikers() {
  std::size_t position = 0;
  while (position < fOpened.size() && static_cast<std::int32_t>(fOpened.size()) > fMinMonikers) {
    TKxPackageItem* item = ItemAt(fOpened[position]);
    IKxBusinessMoniker* moniker = item->Moniker().get();
    bool keep = moniker != nullptr && HeldElsewhere(moniker);
    // A new or updated object holds changes that would be lost with its moniker. Only a bound
    // moniker is asked for its object.
    if (!keep && moniker != nullptr && moniker->GetBinded()) {
      const TKxBusinessObjectStates state = moniker->GetBusinessObject()->GetState();
      keep = state.Contains(osNew) || state.Contains(osUpdated);
    }
    if (keep) {
      ++position;
    } else {
      item->SetMoniker(nullptr);
      fOpened.erase(fOpened.begin() + static_cast<std::ptrdiff_t>(position));
    }
  }
}

bool TKxMonikerPackage::HasMoniker(std::int32_t ACookie) { return static_cast<bool>(CheckedItem(ACookie)->Moniker()); }

// ---- Keys definition -------------------------------------------------------------------------------------

void TKxMonikerPackage::SetDefaultKeysDefinition(const TGUID& GetBusinessObjectCLSID, TStrings* fDefaultKeys,
                                                 String& fDefaultKey,
                                                 const Ref<IKxMonikerPackageCustomKeys>& ACustomKeys) {
  // Collects the key names, drops those the class does not know and sets the definition from the
  // rest. fDefaultKey is also an output: it may come back as another key. The index list is not
  // touched here, so call RebuildIndexes afterwards if the package is indexed.
  Assert(static_cast<bool>(ACustomKeys), SDataPkgUnit, __LINE__);
  Assert(static_cast<bool>(fObjectSpace), u"The package has no object space", SDataPkgUnit, __LINE__);
  const Ref<IKxKeysStructure> structure =
      As<IKxBusinessKeyService>(fObjectSpace->GetDummyObject(GetBusinessObjectCLSID))->GetKeysStructure(nullptr);
  TStringList names;
  if (fDefaultKeys != nullptr) names.Assign(*fDefaultKeys);
  for (std::int32_t i = 0; i < structure->GetCount(); ++i) {
    const PKxBusinessKeyDescRecord desc = structure->GetDesc(i);
    if ((desc->Flags.Contains(kfDefault) || desc->Flags.Contains(kfInternal)) && names.IndexOf(desc->fName) < 0)
      names.Add(desc->fName);
  }
  // The custom keys get the list before the check below, so names added there are also tested
  // against the structure.
  ACustomKeys->Add(&names);
  // Runs backwards so that deleting a name does not shift those still to be checked.
  for (int i = names.Count() - 1; i >= 0; --i) {
    PKxBusinessKeyDescRecord desc = nullptr;
    if (!structure->FindDesc(names.Get(i), desc)) names.Delete(i);
  }
  PKxBusinessKeyDescRecord defaultDesc = nullptr;
  if (names.IndexOf(fDefaultKey) < 0 && structure->FindDesc(fDefaultKey, defaultDesc)) names.Add(fDefaultKey);
  CfxKeysDefinitionFunc::SetKeys(fKeysDefinition, GetBusinessObjectCLSID, &names, fObjectSpace);
  TKxKeyDescriptions* descriptions = KeyDescriptions();
  // If the default key did not make it into the definition, the first key that is not internal
  // takes its place. With none to choose from, fDefaultKey stays as it was.
  if (descriptions->IndexOfName(fDefaultKey) >= 0) return;
  for (std::int32_t i = 0; i < descriptions->Count(); ++i) {
    const TKxBusinessKeyDescRecord desc = descriptions->GetItem(i);
    if (!desc.Flags.Contains(kfInternal)) {
      fDefaultKey = desc.fName;
      return;
    }
  }
}

// ---- Indexes --------------------------------------------------------------------------------------------

void TKxMonikerPackage::CheckIndex(std::int32_t AIndex) {
  if (!fIndexed) throw KxError(KxErrDataPackageNotIndexed, SDataPackageNotIndexed, esFatal);
  if (AIndex < 0 || AIndex >= IndexCount())
    throw KxError::CreateFmt(KxErrDataPackageInvalidIndex, SDataPackageInvalidIndex, esFatal, {AIndex});
}

// Index 0 is the primary one, so key 0 is found at position 1. Null means there is nothing to
// update: the index does not exist or will read the entries when built. The callers test fIndexed
// themselves.
TKxPackageIndex* TKxMonikerPackage::ActiveKeyIndex(std::int32_t AKeyIndex) {
  const std::int32_t position = AKeyIndex + 1;
  if (AKeyIndex < 0 || position >= IndexCount()) return nullptr;
  TKxPackageIndex* index = fIndexesList[static_cast<std::size_t>(position)].second.get();
  return index->Active() ? index : nullptr;
}

// Matches the index list to the key descriptions: position 0 for the object id, position i + 1 for
// key i. Existing index objects are cleared and reused by position, so their settings are assigned
// afresh, and surplus ones are dropped from the end.
void TKxMonikerPackage::RebuildIndexes() {
  for (auto& entry : fIndexesList) entry.second->Clear();
  if (fIndexesList.empty()) {
    auto index = std::make_unique<TKxPackageIndex>(this, true);
    // Object ids must be unique and are compared case-sensitively; the key indexes below are
    // created case-insensitive and allow duplicates unless the key is flagged unique.
    index->SetAllowDuplicates(false);
    index->SetKeyDataType(ktASCIIString);
    index->SetKeyIndex(0);
    fIndexesList.emplace_back(String(), std::move(index));
  }
  TKxKeyDescriptions* descriptions = KeyDescriptions();
  for (std::int32_t i = 0; i < descriptions->Count(); ++i) {
    const TKxBusinessKeyDescRecord desc = descriptions->GetItem(i);
    const std::size_t position = static_cast<std::size_t>(i) + 1;
    if (position < fIndexesList.size())
      fIndexesList[position].first = desc.fName;
    else
      fIndexesList.emplace_back(desc.fName, std::make_unique<TKxPackageIndex>(this, false));
    TKxPackageIndex* index = fIndexesList[position].second.get();
    index->SetKeyIndex(i + 1);
    index->SetKeyDisplayName(desc.fDisplayName);
    index->SetAllowDuplicates(!desc.Flags.Contains(kfUnique));
    index->SetKeyDataType(desc.DataType);
  }
  while (static_cast<std::int32_t>(fIndexesList.size()) > descriptions->Count() + 1) fIndexesList.pop_back();
  // Must be set before GetIndex, whose check raises for a package that is not indexed. Only the
  // primary index is built here; a key index waits for its first request.
  fIndexed = true;
  GetIndex(0);
}

// The first request builds the index, so it can take long, show the wait window and raise, for
// instance on duplicate values in a unique key.
TKxPackageIndex* TKxMonikerPackage::GetIndex(std::int32_t AIndex) {
  CheckIndex(AIndex);
  TKxPackageIndex* index = fIndexesList[static_cast<std::size_t>(AIndex)].second.get();
  index->SetActive(true);
  return index;
}

// The primary index is registered under an empty name. A name that is not found fails an
// assertion, while the searches below answer -1.
TKxPackageIndex* TKxMonikerPackage::IndexByName(const String& AIndexName) {
  CheckIndex(0);
  for (std::int32_t i = 0; i < IndexCount(); ++i)
    if (CFxString::AnsiSame(fIndexesList[static_cast<std::size_t>(i)].first, AIndexName)) return GetIndex(i);
  Assert(false, u"Unknown package index", SDataPkgUnit, __LINE__);
  return nullptr;
}

// Answers a position for GetIndex without building anything. The search starts at 1 to leave out
// the primary index; key 2 is the index whose KeyIndex is 3.
std::int32_t TKxMonikerPackage::GetIndexByKeyIndex(std::int32_t AKeyIndex) {
  CheckIndex(0);
  for (std::int32_t i = 1; i < IndexCount(); ++i)
    if (fIndexesList[static_cast<std::size_t>(i)].second->KeyIndex() == AKeyIndex + 1) return i;
  return -1;
}

std::int32_t TKxMonikerPackage::GetKeyIndexByExpression(const String& AIndexExpression) {
  TKxKeyDescriptions* descriptions = KeyDescriptions();
  for (std::int32_t i = 0; i < descriptions->Count(); ++i)
    if (CFxString::AnsiSame(descriptions->GetItem(i).fExpression, AIndexExpression)) return i;
  return -1;
}

// Goes from expression to key position to index position, so an expression belonging to key 2
// normally gives 3; -1 from either step is passed on.
std::int32_t TKxMonikerPackage::GetIndexByExpression(const String& AIndexExpression) {
  const std::int32_t keyIndex = GetKeyIndexByExpression(AIndexExpression);
  return keyIndex < 0 ? -1 : GetIndexByKeyIndex(keyIndex);
}

// ---- Wait window -----------------------------------------------------------------------------------------

void TKxMonikerPackage::SetWaitWin(const Ref<IKxWaitWinObject>& AValue) {
  // In a session that is not interactive the new window is ignored without an error and the
  // present one stays. Without an object space this cannot be asked, and the window is accepted.
  if (fObjectSpace) {
    Ref<IKxInteractiveACe> interactive;
    if (Supports<IKxInteractiveACe>(fObjectSpace->GetAppContext(), interactive) && !interactive->GetIsInteractive())
      return;
  }
  fWaitWin = AValue;
}

void TKxMonikerPackage::WaitWinStart(const String& AText) {
  fWaitWin->Start(Format(SPackageWaitCaption, {fDescription}), AText, 0, 0);
}

void TKxMonikerPackage::WaitWinStart(const String& AText, FormatArgs AParams) { WaitWinStart(Format(AText, AParams)); }

void TKxMonikerPackage::WaitWinChangeText(const String& AText) { fWaitWin->SetText(AText); }

void TKxMonikerPackage::WaitWinChangeText(const String& AText, FormatArgs AParams) {
  WaitWinChangeText(Format(AText, AParams));
}

void TKxMonikerPackage::WaitWinStop() { fWaitWin->Stop(100); }

// ---- TKxMonikerPackageData ---------------------------------------------------------------------------------

TKxMonikerPackage* TKxMonikerPackageData::Package() const {
  // Null while the item belongs to no collection, or when the collection's data pointer is not a
  // package.
  return Collection() ? dynamic_cast<TKxMonikerPackage*>(Collection()->GetDataPointer()) : nullptr;
}

void TKxMonikerPackageData::SetCookie(std::int32_t AValue) {
  if (AValue == fCookie) return;
  fCookie = AValue;
  // The item's key is read through its cookie, so a new cookie means a new key for the collection.
  NotifyCollection(deChangeKey);
}

String TKxMonikerPackageData::GetKey() {
  if (!Collection()) return String();
  // The order uses the same numbering as the indexes: 0 or less gives the object id, and 3 gives
  // key 2.
  const std::int32_t order = Collection()->GetOrder();
  if (order <= 0) return Package()->GetOID(fCookie);
  return Package()->GetKey(fCookie, order - 1);
}

// A failed lookup, such as an unknown key name, gives an empty group key and not an error.
String TKxMonikerPackageData::GetGroupKey() {
  if (!Collection() || !Collection()->GetGrouped()) return String();
  try {
    return Package()->GetKeyByName(GetGroupKeyName(), fCookie);
  } catch (...) {
    return String();
  }
}

String TKxMonikerPackageData::GetMonikerOID() {
  if (!Collection()) return String();
  return Package()->GetOID(fCookie);
}

Ref<IKxBusinessMoniker> TKxMonikerPackageData::GetMoniker() {
  TKxMonikerPackage* package = Package();
  Assert(package != nullptr, u"The package item has no package", SDataPkgUnit, __LINE__);
  Ref<IKxBusinessMoniker> moniker = package->GetMoniker(fCookie);
  if (!fAlreadyCalledConnectToExternalLoadCache) {
    // Set before the call, so the connection is tried once per item even if the attempt raises.
    fAlreadyCalledConnectToExternalLoadCache = true;
    ConnectToExternalLoadCache(moniker);
  }
  return moniker;
}

bool TKxMonikerPackageData::HasMoniker() {
  if (!Collection()) return false;
  return Package()->HasMoniker(fCookie);
}

String TKxMonikerPackageData::GetAdditionalKey(std::int32_t AIndex) {
  TKxMonikerPackage* package = Package();
  return package != nullptr ? package->GetKey(fCookie, AIndex) : String();
}

String TKxMonikerPackageData::GetAdditionalKeyByName(const String& AName) {
  TKxMonikerPackage* package = Package();
  return package != nullptr ? package->GetKeyByName(AName, fCookie) : String();
}

String TKxMonikerPackageData::GetAdditionalKeyByExpression(const String& AExpression) {
  TKxMonikerPackage* package = Package();
  return package != nullptr ? package->GetKeyByExpression(AExpression, fCookie) : String();
}

// The base class saves first because the object's id may be different afterwards. SetOID then
// updates the entry and the primary index, and does nothing if the id is the same.
void TKxMonikerPackageData::Save() {
  TKxMonikerData::Save();
  Package()->SetOID(fCookie, Moniker()->GetOID());
}

void TKxMonikerPackageData::DataChanged() {
  TKxMonikerPackage* package = Package();
  if (package == nullptr) return;
  // Both keys are read before PopulateKeys overwrites the stored values, as there is no other way
  // to tell afterwards what changed.
  const String key = GetKey();
  const String groupKey = GetGroupKey();
  package->PopulateKeys(fCookie, false);
  // At most one notification is sent, and the sort key takes precedence over the group key. When
  // sorting by object id, PopulateKeys cannot change the key, so just the group key counts.
  if (GetKey() != key)
    NotifyCollection(deChangeKey);
  else if (GetGroupKey() != groupKey)
    NotifyCollection(deChangeGroupKey);
}

void TKxMonikerPackageData::ConnectToExternalLoadCache(const Ref<IKxBusinessMoniker>& AMoniker) {
  Ref<IKxExternalLoadCache> external;
  // A moniker that already has a load cache keeps it; the dataset's own is handed over only where
  // there is none.
  if (!Supports<IKxExternalLoadCache>(AMoniker, external) || external->GetLoadCache()) return;
  if (!Collection()) return;
  auto* dataset = dynamic_cast<TKxCommonDataSet*>(Collection()->GetDataset());
  if (dataset == nullptr || !dataset->LoadCache()) return;
  external->SetLoadCache(Ref<IInterface>(dataset->ExternalLoadCache()));
}

// ---- TKxCustPackageDataCollection ---------------------------------------------------------------------------

std::int32_t TKxCustPackageDataCollection::AddCookie(std::int32_t ACookie) {
  auto* item = dynamic_cast<TKxMonikerPackageData*>(CreateDataItem());
  Assert(item != nullptr, u"The collection makes no package items", SDataPkgUnit, __LINE__);
  // The cookie is set before AddItem, so the item can already tell its key when the collection
  // takes it in.
  item->SetCookie(ACookie);
  return AddItem(item);
}

// A linear search, which answers null when no item carries the cookie.
TKxDataItem* TKxCustPackageDataCollection::FindDataItem(std::int32_t ACookie) {
  for (std::int32_t i = 0; i < GetCount(); ++i)
    if (auto* item = dynamic_cast<TKxMonikerPackageData*>(GetItem(i)); item != nullptr && item->Cookie() == ACookie)
      return item;
  return nullptr;
}

TKxMonikerPackageData* TKxCustPackageDataCollection::GetPackageData(std::int32_t AIndex) {
  return dynamic_cast<TKxMonikerPackageData*>(GetItem(AIndex));
}

Ref<IKxObjectSpace> TKxCustPackageDataCollection::GetObjectSpace() {
  TDataSet* dataset = GetDataset();
  Assert(dataset != nullptr, u"The collection has no dataset", SDataPkgUnit, __LINE__);
  return As<IKxObjectSpaceKeeper>(static_cast<IInterface*>(dataset))->GetObjectSpace();
}

bool TKxCustPackageDataCollection::NeedPrefetch(std::int32_t AItem, TKxPrefetchDirection ADirection) {
  (void)ADirection;
  TDataSet* dataset = GetDataset();
  // While the dataset is being destroyed nothing more is loaded, and the item's moniker is not
  // touched.
  if (dataset != nullptr && dataset->ComponentState().Contains(csDestroying)) return false;
  const Ref<IKxBusinessMoniker> moniker = GetPackageData(AItem)->Moniker();
  // A moniker that is bound or has entity values already has its data. DoPrefetch sets those
  // values, which keeps the same item from being fetched again.
  return !moniker->GetBinded() && !moniker->GetEntityValues();
}

void TKxCustPackageDataCollection::DoPrefetch(const std::vector<TKxDataItem*>& AItems) {
  TKxDataCollection::DoPrefetch(AItems);
  Assert(!AItems.empty(), u"Nothing to prefetch", SDataPkgUnit, __LINE__);
  std::vector<TKxMonikerData*> items;
  items.reserve(AItems.size());
  for (TKxDataItem* item : AItems) {
    auto* monikerItem = dynamic_cast<TKxMonikerData*>(item);
    Assert(monikerItem != nullptr, u"A prefetched item has no moniker", SDataPkgUnit, __LINE__);
    items.push_back(monikerItem);
  }
  // The class of the first item is used for the whole batch, so the items are expected to be of
  // one class.
  const TGUID classId = items.front()->Moniker()->GetCLSID();
  std::vector<String> fieldNames;
  // The queries ask for the dataset's fields alone, not for everything the class has.
  for (TField* field : GetDataset()->Fields()) fieldNames.push_back(field->FieldName());
  const TVec<String> fields = TVec<String>::Create(fieldNames);
  const Ref<IKxObjectSpace> objectSpace = GetObjectSpace();
  const TEntityValuesCache cache = CFxDictionaryFactory<String, Ref<IEntityValues>>::New();
  std::vector<TOp<Ref<IEntityValues>>> ops;
  ops.reserve(items.size());
  for (TKxMonikerData* item : items) {
    const Ref<IEntityQuery> query = EntityQuery::Prepare(objectSpace.get(), classId, fields);
    ops.push_back(Db::Op::LoadEntity(objectSpace.get(), query, item->GetID(), cache));
  }
  // The loads, one per item and sharing one cache, are run together as a batch. Result k belongs
  // to item k, so ops must stay in the order of items.
  const TVec<Ref<IEntityValues>> results =
      Run::Ops<Ref<IEntityValues>>(objectSpace.get(), TVec<TOp<Ref<IEntityValues>>>::Create(std::move(ops)));
  for (std::size_t k = 0; k < items.size(); ++k)
    items[k]->Moniker()->SetEntityValues(results[static_cast<int>(k)]);
}

}  // namespace kx
