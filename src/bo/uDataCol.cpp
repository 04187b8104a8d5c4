/*
 * Keeps data items in ordered collections and finds them by key, ID or bookmark. An item holds a
 * counted reference to its collection, while the collection lists plain pointers; that reference
 * is what ownership means here, so removal frees an item still attached and spares one detached
 * first. Items report through NotifyCollection to DataItemNotify, which adds, removes or
 * repositions them, and list changes then go through DoDataChange to the groups, the change
 * handler and the links. Inserts and searches in a sorted collection are binary, so fSorted, the
 * key data type and the direction must match the list's real order. A process-wide set of live
 * items lets a bookmark, which is an address, be checked before use.
 */
#include "bo/uDataCol.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "core/iKRLBuffers.h"
#include "core/iKRLSystem.h"
#include "core/uCoreFunc.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ThreadLocal.h"

namespace kx {

namespace {

// The data items alive, by address: a data bookmark names one of them or none. Items are made
// and freed on the threads of their datasets, so the set has its own lock. Never destroyed, so
// an item freed at process exit still finds it.
struct TLiveItems {
  std::mutex lock;
  std::unordered_set<const TKxDataItem*> items;
};

// Built on the first call, which C++ makes thread-safe for a local static, so items created during
// static initialization find it ready.
TLiveItems& LiveItems() {
  static TNoDestructor<TLiveItems> live;
  return *live;
}

[[noreturn]] void RaiseIndexOutOfBounds() {
  throw KxError(KxErrIndexOutOfBounds, SIndexOutOfBounds, esFatal);
}

// The address a bookmark holds in its first 8 bytes (machine byte order, as written).
std::uintptr_t BookmarkAddress(const TBytes& ABookmark) {
  // Reads from byte 7 down, so byte 0 ends up lowest: bytes 10 20 followed by zeros (hex) give
  // 0x2010. The caller must have checked that there are at least 8 bytes.
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | ABookmark[static_cast<std::size_t>(i)];
  return static_cast<std::uintptr_t>(value);
}

// Keeps a collection alive while one of its operations drops references that may be its last.
class TKeepAlive {
 public:
  explicit TKeepAlive(TKxDataCollection* ACollection) {
    // With a count of 0 the collection is unreferenced or already being destroyed; taking and
    // dropping a reference then would bring the count back to 0 and destroy it from here.
    if (ACollection->RefCount() > 0) fRef = ACollection;
  }

 private:
  Ref<TKxDataCollection> fRef;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TKxDataItem

TKxDataItem::TKxDataItem() {
  TLiveItems& live = LiveItems();
  std::lock_guard<std::mutex> guard(live.lock);
  live.items.insert(this);
}

// Handles an item deleted directly while still attached. After Free, or a removal by the
// collection, fCollection is already clear and no second notice goes out.
TKxDataItem::~TKxDataItem() {
  if (fCollection) {
    // An exception leaving a destructor ends the program, so a failing notice is only reported and
    // the item's destruction goes on.
    try {
      NotifyCollection(deRemove);
    } catch (...) {
      DebugOutputFailure(u"TKxDataItem.Destroy");
    }
    fCollection = nullptr;
  }
  TLiveItems& live = LiveItems();
  std::lock_guard<std::mutex> guard(live.lock);
  live.items.erase(this);
}

// Sends the notice before the delete, while the derived part of the item still exists; from the
// destructor, virtual calls would reach only the base class. Delete in the collection detaches the
// item before calling this, so the notice is then skipped.
void TKxDataItem::Free() {
  NotifyCollection(deRemove);
  delete this;
}

// Moves the item between collections: the old one unlists it without freeing it, the new one lists
// it. A null Value just takes it out, since the second notice then has no receiver. Setting the
// same collection again returns early, which keeps the item's position.
void TKxDataItem::SetCollection(const Ref<IKxCustomDataCollection>& Value) {
  if (Value == fCollection) return;
  NotifyCollection(deRemove);
  fCollection = Value;
  NotifyCollection(deInsert);
}

void TKxDataItem::NotifyCollection(TKxDataItemEventType Event) {
  if (!fCollection) return;
  // The collection may lose its last reference while it handles the event.
  Ref<IKxCustomDataCollection> collection = fCollection;
  collection->DataItemNotify(this, Event);
}

String TKxDataItem::GetGroupKeyName() { return fCollection ? fCollection->GetGroupKeyName() : String(); }

// The base item has nothing to check: it clears any earlier message and leaves ACanSave as the
// caller set it.
String TKxDataItem::Validate(String& Msg, bool& ACanSave) {
  (void)ACanSave;
  Msg.clear();
  return String();
}

bool TKxDataItem::ValidateDelete(String& Msg, bool& ACanDelete) {
  (void)ACanDelete;
  Msg.clear();
  return true;
}

String TKxDataItem::GetAdditionalKey(std::int32_t AIndex) {
  (void)AIndex;
  return String();
}

String TKxDataItem::GetAdditionalKeyByName(const String& AName) {
  (void)AName;
  return String();
}

String TKxDataItem::GetAdditionalKeyByExpression(const String& AExpression) {
  (void)AExpression;
  return String();
}

// The bookmark is the item's own address, so it has a meaning only in this process and while the
// item lives.
TBytes TKxDataItem::AsDataBookmark() { return KRLBytes::PointerToBytes(this); }

void TKxDataItem::SetProfiler2(const Ref<IKxProfiler>& AValue, const String& APackedClsid) {
  (void)APackedClsid;
  fProfiler = AValue;
}

void TKxDataItem::ProfileEnter(StringView AMethod) {
  if (fProfiler) fProfiler->EnterProc(ClassName(), String(AMethod), nullptr);
}

void TKxDataItem::ProfileExit(StringView AMethod) {
  if (fProfiler) fProfiler->ExitProc(ClassName(), String(AMethod), nullptr);
}

// The candidate pointer is only compared until the set confirms it, so a bookmark of a freed item
// raises EBookmark without being dereferenced. The lock covers the lookup alone: the caller must
// see to it that the item is not freed while the result is in use.
TKxDataItem* DataBookmarkToDataItem(const TBytes& ABookmark) {
  if (ABookmark.size() != 8) throw EBookmark(SInvalidBookmark);
  const auto* candidate = reinterpret_cast<const TKxDataItem*>(BookmarkAddress(ABookmark));
  TLiveItems& live = LiveItems();
  std::lock_guard<std::mutex> guard(live.lock);
  if (live.items.find(candidate) == live.items.end()) throw EBookmark(SInvalidBookmark);
  return const_cast<TKxDataItem*>(candidate);
}

Ref<IKxDataItemList> CFxDataItemListFactory::New() { return CFxCollectionsFactory<TKxDataItem*>::NewList(); }

// ---------------------------------------------------------------------------------------------
// TKxDataItemCollection

TKxDataItemCollection::TKxDataItemCollection(TDataSet* ADataset)
    : fLinks(CFxSpecializedCollectionsFactory::NewNotifyEventList()), fDataset(ADataset) {}

// ---------------------------------------------------------------------------------------------
// Comparers

int TKxDataCollection::TKxDataItemCustomComparer::Compare(TKxDataItem* const& Left, TKxDataItem* const& Right) {
  // A key that cannot be read must not break off the sort, so failures become an order of their
  // own: an unreadable item goes after a readable one, and two unreadable ones tie. Equal keys are
  // ordered by ID.
  String leftKey;
  String rightKey;
  bool leftFailed = false;
  bool rightFailed = false;
  try {
    leftKey = Left->Key();
  } catch (...) {
    leftFailed = true;
  }
  try {
    rightKey = Right->Key();
  } catch (...) {
    rightFailed = true;
  }
  int result;
  if (leftFailed || rightFailed) {
    result = leftFailed == rightFailed ? 0 : (leftFailed ? 1 : -1);
  } else {
    result = CompareKeys(leftKey, rightKey);
    if (result == 0) result = CompareText(Left->ID(), Right->ID());
  }
  // The sign flips for the whole result, so in descending order unreadable items come first and
  // the ID order is reversed too.
  return fDescOrder ? -result : result;
}

int TKxDataCollection::TKxDataItemStringComparer::CompareKeys(const String& ALeft, const String& ARight) {
  return CFxString::AnsiCompareTextWithStringSort(ALeft, ARight, true);
}

int TKxDataCollection::TKxDataItemASCIIComparer::CompareKeys(const String& ALeft, const String& ARight) {
  return CompareText(ALeft, ARight);
}

int TKxDataCollection::TKxDataItemIntegerComparer::CompareKeys(const String& ALeft, const String& ARight) {
  // IndexOfKey compares with the same CfxBusinessKey function, so its binary search follows the
  // order this comparer produces.
  return CfxBusinessKey::Compare(ktInteger, ALeft, ARight);
}

int TKxDataCollection::TKxDataItemFloatComparer::CompareKeys(const String& ALeft, const String& ARight) {
  return CfxBusinessKey::Compare(ktFloat, ALeft, ARight);
}

// Makes a comparer on first request and keeps it in one slot per kind and direction. A key type
// without a case yields null, which SetKeyDataType refuses and Sort asserts against.
TKxDataCollection::TKxDataItemComparer TKxDataCollection::TKxComparerCache::GetComparer(TKxKeyDataType AKeyDataType,
                                                                                       bool ADescending) {
  auto get = [ADescending](TKxDataItemComparer& AAscending, TKxDataItemComparer& ADescendingOne, auto AMake) {
    TKxDataItemComparer& slot = ADescending ? ADescendingOne : AAscending;
    if (!slot) slot = AMake(ADescending);
    return slot;
  };
  switch (AKeyDataType) {
    case ktString:
      return get(fStringComparer, fStringComparerDesc,
                 [](bool d) { return TKxDataItemComparer(MakeRef<TKxDataItemStringComparer>(d)); });
    case ktASCIIString:
      return get(fASCIIComparer, fASCIIComparerDesc,
                 [](bool d) { return TKxDataItemComparer(MakeRef<TKxDataItemASCIIComparer>(d)); });
    case ktInteger:
      return get(fIntegerComparer, fIntegerComparerDesc,
                 [](bool d) { return TKxDataItemComparer(MakeRef<TKxDataItemIntegerComparer>(d)); });
    // Date-time keys share the float comparers and their slots.
    case ktFloat:
    case ktDateTime:
      return get(fFloatComparer, fFloatComparerDesc,
                 [](bool d) { return TKxDataItemComparer(MakeRef<TKxDataItemFloatComparer>(d)); });
    default:
      return nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// TKxDataCollection: items, ownership and notification

TKxDataCollection::TKxDataCollection(TDataSet* ADataset)
    : TKxDataItemCollection(ADataset), fItems(CFxCollectionsFactory<TKxDataItem*>::NewList()) {}

void TKxDataCollection::BeforeDestruction() {
  // Only items that hold no reference here can still be owned at this point (none, as a rule);
  // they go without notices, since nobody can be told about a collection that is going.
  if (fItems) {
    const TArray<TKxDataItem*> items = fItems->ToArray();
    // The list is emptied before any item is deleted, so code reached from an item's destructor
    // finds no pointer to a freed item here.
    fItems->Clear();
    for (TKxDataItem* item : items) {
      if (item != nullptr && Owns(item)) {
        // Without this the item's destructor would send deRemove back into the collection being
        // destroyed.
        DetachItem(item);
        delete item;
      }
    }
  }
  TKxDataItemCollection::BeforeDestruction();
}

// Looks at the item's reference, not at the list. The cast matters: AttachItem stores the
// interface address, which can differ from this object's own address.
bool TKxDataCollection::Owns(const TKxDataItem* AItem) const {
  return AItem->fCollection.get() == static_cast<const IKxCustomDataCollection*>(this);
}

// The item now holds a counted reference, so attached items keep their collection alive; detaching
// the last one may destroy it, hence TKeepAlive in the operations below.
void TKxDataCollection::AttachItem(TKxDataItem* AItem) { AItem->fCollection = static_cast<IKxCustomDataCollection*>(this); }

TKxDataItem* TKxDataCollection::GetItem(std::int32_t AIndex) {
  if (AIndex < 0 || AIndex >= GetCount()) RaiseIndexOutOfBounds();
  return fItems->GetItem(AIndex);
}

std::int32_t TKxDataCollection::AddItem(TKxDataItem* Item) {
  TKeepAlive keep(this);
  // Takes the item out of its present collection first. If that is this one, the old entry goes
  // before the new one is made, so the item is not listed twice.
  Item->NotifyCollection(deRemove);
  std::int32_t index;
  if (fSorted) {
    index = InsertSorted(Item);
  } else {
    index = fItems->Add(Item);
  }
  AttachItem(Item);
  DoDataChange();
  return index;
}

// A sorted collection ignores Index and places the item by key. Otherwise Index counts after the
// removal: moving B of A B C D to index 3 first leaves A C D, then gives A C D B.
void TKxDataCollection::InsertItem(std::int32_t Index, TKxDataItem* Item) {
  if (fSorted) {
    AddItem(Item);
    return;
  }
  TKeepAlive keep(this);
  Item->NotifyCollection(deRemove);
  fItems->Insert(Index, Item);
  AttachItem(Item);
  DoDataChange();
}

void TKxDataCollection::Delete(std::int32_t Index) {
  TKeepAlive keep(this);
  TKxDataItem* item = GetItem(Index);
  // The handler runs while the item is still listed and alive. It is also called for an item that
  // is merely leaving for another collection.
  if (fOnDeleteDataItem) fOnDeleteDataItem(item);
  fItems->Delete(Index);
  // An item that still names this collection is freed with its entry; one detached beforehand only
  // loses the entry. Detaching before Free stops its notice from coming back here.
  if (Owns(item)) {
    DetachItem(item);
    item->Free();
  }
  DoDataChange();
}

// Frees the item if it is still attached, so Item may be dangling on return. Use SetCollection to
// take it out alive. Answers the former index, or -1 if it was not listed.
std::int32_t TKxDataCollection::Remove(TKxDataItem* Item) {
  const std::int32_t index = IndexOf(Item);
  if (index >= 0) Delete(index);
  return index;
}

void TKxDataCollection::Clear() {
  TKeepAlive keep(this);
  // Holds back renumbering, which would otherwise run over the remaining items after each delete;
  // EndGroupUpdate does it once. The change handler and links are still called per deleted item.
  BeginGroupUpdate();
  try {
    // Going backwards, a delete shifts no item that is still to be visited.
    for (std::int32_t i = GetCount() - 1; i >= 0; --i) Delete(i);
  } catch (...) {
    EndGroupUpdate();
    throw;
  }
  EndGroupUpdate();
}

void TKxDataCollection::Exchange(std::int32_t Index1, std::int32_t Index2) {
  // In a sorted collection the keys fix the positions, so nothing is swapped, yet the change
  // notice still goes out; Move returns without one.
  if (!fSorted) fItems->Exchange(Index1, Index2);
  DoDataChange();
}

void TKxDataCollection::Move(std::int32_t CurIndex, std::int32_t NewIndex) {
  if (fSorted) return;
  fItems->Move(CurIndex, NewIndex);
  DoDataChange();
}

std::int32_t TKxDataCollection::IndexOf(TKxDataItem* Item) { return fItems->IndexOf(Item); }

void TKxDataCollection::DataItemNotify(TKxDataItem* AItem, TKxDataItemEventType AEvent) {
  TKeepAlive keep(this);
  switch (AEvent) {
    case deRemove:
      // The reference goes first, so Remove does not free the item.
      if (Owns(AItem)) DetachItem(AItem);
      Remove(AItem);
      break;
    case deInsert:
      // SetCollection has already pointed the item here although the list does not hold it yet.
      // Detached, it reaches AddItem as an ownerless newcomer and triggers no removal notice.
      if (Owns(AItem)) DetachItem(AItem);
      AddItem(AItem);
      break;
    case deChangeKey:
      // Only a sorted list depends on keys; in an unsorted one the item stays put and no change is
      // announced.
      if (fSorted) {
        InsertSorted(AItem);
        DoDataChange();
      }
      break;
    case deDeleteData:
      break;
    case deChangeGroupKey:
      Regroup();
      break;
  }
}

void TKxDataCollection::DoDataChange() {
  TKeepAlive keep(this);
  // Groups are renumbered first, so that the handler and the links see current group IDs.
  Regroup();
  if (fOnDataChange) fOnDataChange(Sender());
  if (fStopNotifyLinks == 0) NotifyLinks();
}

void TKxDataCollection::NotifyLinks() {
  TKeepAlive keep(this);
  // Works on a copy, because a link may register or unregister links while it runs. One added
  // during the pass is first called at the next change.
  const TArray<TNotifyEvent> links = fLinks->ToArray();
  for (const TNotifyEvent& link : links) {
    // A link unregistered by an earlier one (or its object gone with it) is not called.
    if (fLinks->IndexOf(link) < 0) continue;
    link(Sender());
  }
}

void TKxDataCollection::RegisterLink(TNotifyEvent EventProc, bool Register) {
  if (Register)
    fLinks->Add(EventProc);
  else
    fLinks->Remove(EventProc);
}

void TKxDataCollection::EndStopNotifyLinks() {
  // Stops can be nested; only the outermost end calls the links, once, whatever the number of
  // changes held back.
  --fStopNotifyLinks;
  if (fStopNotifyLinks == 0) NotifyLinks();
}

// ---------------------------------------------------------------------------------------------
// Group numbering

void TKxDataCollection::EndGroupUpdate() {
  // Regroup does nothing until the count is back at 0, so nested updates renumber once, at the
  // outermost end.
  --fGroupUpdateCount;
  Regroup();
}

void TKxDataCollection::Regroup() {
  if (fGrouped && fGroupUpdateCount == 0) UpdateGroupIDs(-1);
}

// Numbers runs of equal neighbouring group keys, not distinct keys: A A B A gets 0 0 1 2. Keys
// must therefore lie together in the list to form one group.
void TKxDataCollection::UpdateGroupIDs(std::int32_t AFromIndex) {
  const std::int32_t count = GetCount();
  if (count == 0 || AFromIndex >= count) return;
  std::int32_t index;
  std::int32_t number;
  String key;
  if (AFromIndex <= 0) {
    TKxDataItem* first = GetItem(0);
    first->SetGroupID(0);
    key = first->GroupKey();
    number = 0;
    index = 1;
  } else {
    // Continues from the item before, whose number must already be right. In A A B A from index 2,
    // it starts with key A and number 0, then gives B 1 and the last A 2.
    TKxDataItem* previous = GetItem(AFromIndex - 1);
    key = previous->GroupKey();
    number = previous->GroupID();
    index = AFromIndex;
  }
  for (; index < count; ++index) {
    TKxDataItem* item = GetItem(index);
    String itemKey = item->GroupKey();
    if (itemKey != key) {
      key = std::move(itemKey);
      ++number;
    }
    item->SetGroupID(number);
  }
}

void TKxDataCollection::SetGroupKeyName(const String& AValue) {
  if (AValue == fGroupKeyName) return;
  fGroupKeyName = AValue;
  // Items read this name through GetGroupKeyName, so their group keys may change with it.
  Regroup();
}

void TKxDataCollection::SetGrouped(bool AValue) {
  if (AValue == fGrouped) return;
  fGrouped = AValue;
  // Numbers only when grouping was switched on; switched off, the items keep their last group IDs.
  Regroup();
}

// ---------------------------------------------------------------------------------------------
// Prefetch, bookmarks and IDs

bool TKxDataCollection::NeedPrefetch(std::int32_t AItem, TKxPrefetchDirection ADirection) {
  (void)AItem;
  (void)ADirection;
  return false;
}

void TKxDataCollection::Prefetch(std::int32_t AItem, TKxPrefetchDirection ADirection) {
  if (!NeedPrefetch(AItem, ADirection)) return;
  const std::int32_t pageSize = GetOptimalPageItemsCount();
  // The page starts with AItem itself and stops at the end of the list. With a page size of 10, 8
  // items and AItem 3, going back takes the 4 items 3 to 0, going forward the 5 items 3 to 7.
  const std::int32_t count =
      ADirection == PrefetchPrev ? std::min(pageSize, AItem + 1) : std::min(pageSize, GetCount() - AItem);
  const std::int32_t step = ADirection == PrefetchPrev ? -1 : 1;
  std::vector<TKxDataItem*> items;
  // An AItem past the end makes count negative, which as a size_t would ask for an enormous
  // reservation; the loop then adds nothing.
  items.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (std::int32_t i = 0; i < count; ++i) items.push_back(GetItem(AItem + i * step));
  DoPrefetch(items);
}

// Asks whether this collection lists the item, and answers false for a short bookmark where
// DataBookmarkToDataItem raises.
bool TKxDataCollection::Exists(const TBytes& Item) {
  if (Item.size() < 8) return false;
  // Compared by address only; the bookmark is not read as an item.
  auto* candidate = reinterpret_cast<TKxDataItem*>(BookmarkAddress(Item));
  return IndexOf(candidate) != -1;
}

// The lookup spans the live items of the whole process, so the item found may belong to another
// collection.
void TKxDataCollection::GetDataItemByBookmark(const TBytes& ABookmark, TKxDataItem*& DataItem) {
  DataItem = DataBookmarkToDataItem(ABookmark);
}

// Scans from the start and takes the first exact match; DataBookmark is left untouched when there
// is none.
bool TKxDataCollection::SeekID(const String& AID, TBytes& DataBookmark) {
  for (std::int32_t i = 0; i < GetCount(); ++i) {
    TKxDataItem* item = GetItem(i);
    if (item->ID() == AID) {
      DataBookmark = item->AsDataBookmark();
      return true;
    }
  }
  return false;
}

std::int32_t TKxDataCollection::GetDataItemIndexByOID(const String& AOID) {
  TBytes bookmark;
  if (!SeekID(AOID, bookmark)) return -1;
  return IndexOf(DataBookmarkToDataItem(bookmark));
}

TKxDataItem* TKxDataCollection::GetItemFromMemory(const String& AID) {
  for (std::int32_t i = 0; i < GetCount(); ++i) {
    TKxDataItem* item = GetItem(i);
    if (item->ID() == AID) return item;
  }
  return nullptr;
}

void TKxDataCollection::FillAllIDToParam(TKxParameter* AParam) {
  TKxParameters* list = AParam->AsList();
  for (std::int32_t i = 0; i < GetCount(); ++i) list->NewFromDataType(dtString, u"")->SetAsString(GetItem(i)->ID());
}

// A snapshot of pointers: later changes to the collection do not show in it, and it does not keep
// the items alive.
Ref<IKxDataItemList> TKxDataCollection::GetAllItems() {
  Ref<IKxDataItemList> result = CFxDataItemListFactory::New();
  for (std::int32_t i = 0; i < GetCount(); ++i) result->Add(fItems->GetItem(i));
  return result;
}

// ---------------------------------------------------------------------------------------------
// Operations a plain collection has no cursor for

TKxDataItem* TKxDataCollection::CurrentItem() { KRLSystem::NotImplemented(); }
// The functions here that should answer a value have no return statement, so they count on
// NotImplemented not returning.
bool TKxDataCollection::GotoID(const String&) { KRLSystem::NotImplemented(); }
bool TKxDataCollection::ExistsID(const String&) { KRLSystem::NotImplemented(); }
void TKxDataCollection::MoveFirst() { KRLSystem::NotImplemented(); }
void TKxDataCollection::MoveLast() { KRLSystem::NotImplemented(); }
bool TKxDataCollection::MovePrev() { KRLSystem::NotImplemented(); }
bool TKxDataCollection::MoveNext() { KRLSystem::NotImplemented(); }
void TKxDataCollection::FindInSort(const String&) { KRLSystem::NotImplemented(); }
void TKxDataCollection::SetMaxCapacity(std::int32_t) { KRLSystem::NotImplemented(); }

// ---------------------------------------------------------------------------------------------
// Ordering

void TKxDataCollection::SortedGuard() { Assert(!(fCheckBeforeSort && fSorted), SDataColUnit, __LINE__); }

void TKxDataCollection::SetOrder(std::int32_t AValue) {
  if (AValue == fOrder) return;
  SortedGuard();
  fOrder = AValue;
  // Must come before Resort, which sorts by the key data type set here and checks the name
  // recorded here.
  UpdateOrderKey();
  if (fSorted) Resort();
}

void TKxDataCollection::SetKeysDefinition(const Ref<IKxKeysDefinition>& AValue) {
  if (AValue == fKeysDefinition) return;
  // The list is ordered by the old definition, so replacing one while sorted is refused whatever
  // fCheckBeforeSort says.
  Assert(!(fKeysDefinition && fSorted), SDataColUnit, __LINE__);
  fKeysDefinition = AValue;
  UpdateOrderKey();
}

void TKxDataCollection::SetKeyDataType(TKxKeyDataType AValue) {
  if (AValue == fKeyDataType) return;
  SortedGuard();
  // A keys definition dictates the type through UpdateOrderKey, so it cannot be set by hand beside
  // one. This check and the next run before anything changes.
  if (fKeysDefinition) throw KxError(KxErrKeyDataTypeCannotBeChanged, SKeyDataTypeCannotBeChanged, esFatal);
  if (!GetComparer(AValue, fDescendingOrder)) throw KxError(KxErrKeyDataTypeInvalid, SKeyDataTypeInvalid, esFatal);
  fKeyDataType = AValue;
  if (fSorted) Resort();
}

void TKxDataCollection::SetDescendingOrder(bool AValue) {
  if (AValue == fDescendingOrder) return;
  SortedGuard();
  // IndexOfKey reads this flag to choose its direction, so a sorted list has to be re-sorted along
  // with it.
  fDescendingOrder = AValue;
  if (fSorted) Resort();
}

// Switching on sorts the list, and Resort sets the flag; switching off leaves the items in their
// present order.
void TKxDataCollection::SetSorted(bool AValue) {
  if (AValue == fSorted) return;
  if (AValue)
    Resort();
  else
    fSorted = false;
}

// Marks the list as sorted without sorting it. The caller must have filled it in the order of the
// current key type and direction, or binary searches will miss items.
void TKxDataCollection::SortedSoftly() {
  SortedGuard();
  fSorted = true;
}

void TKxDataCollection::UpdateOrderKey() {
  fOrderKeyName.clear();
  // Orders count from 1, and 0 or less means none: order 2 takes description 1. Without a
  // definition or order the key data type stays as it was.
  if (!fKeysDefinition || fOrder <= 0) return;
  TKxKeyDescriptions* descriptions = fKeysDefinition->GetKeyDescriptions();
  if (descriptions->Count() < fOrder)
    throw KxError(KxErrDataCollectionInvalidOrder, SDataCollectionInvalidOrder, esFatal);
  const TKxBusinessKeyDescRecord description = descriptions->GetItem(fOrder - 1);
  fKeyDataType = description.DataType;
  fOrderKeyName = description.fName;
}

void TKxDataCollection::Resort() {
  if (fKeysDefinition && fOrder > 0) {
    TKxKeyDescriptions* descriptions = fKeysDefinition->GetKeyDescriptions();
    if (descriptions->Count() < fOrder)
      throw KxError(KxErrDataCollectionInvalidOrder, SDataCollectionInvalidOrder, esFatal);
    // The definition may have changed since the order was chosen; a different name at that
    // position means the order now points at another key.
    if (descriptions->GetItem(fOrder - 1).fName != fOrderKeyName)
      throw KxError(KxErrDataCollectionInvalidOrder, SDataCollectionInvalidOrderName, esFatal);
  }
  Sort();
  DoDataChange();
  // Set last, so a sort that raises does not mark an unsorted collection as sorted.
  fSorted = true;
}

void TKxDataCollection::Sort() {
  String text(SSortingCollection);
  if (!fKeyTitle.empty()) text += Format(SSortingCollectionByKey, {fKeyTitle});
  WaitWinStart(text);
  // The wait window must be closed on both paths, also when the comparer is missing or the sort
  // raises.
  try {
    TKxDataItemComparer comparer = GetComparer(fKeyDataType, fDescendingOrder);
    Assert(static_cast<bool>(comparer), SDataColUnit, __LINE__);
    fItems->Sort(comparer);
  } catch (...) {
    WaitWinStop();
    throw;
  }
  WaitWinStop();
}

// Serves newcomers and items whose key has changed. It sends no change notice for the new place;
// AddItem and DataItemNotify do that afterwards.
std::int32_t TKxDataCollection::InsertSorted(TKxDataItem* AItem) {
  std::int32_t oldIndex = -1;
  if (Owns(AItem)) {
    oldIndex = fItems->IndexOf(AItem);
    // The entry goes before the search, because a changed key at its old place would break the
    // order the binary search depends on.
    if (oldIndex >= 0) fItems->Delete(oldIndex);
  } else {
    AItem->NotifyCollection(deRemove);
  }
  std::int32_t position;
  try {
    position = IndexOfKey(AItem->Key(), false, true);
  } catch (...) {
    // An item of this collection keeps its place; a newcomer stays out.
    if (oldIndex >= 0) fItems->Insert(oldIndex, AItem);
    throw;
  }
  AttachItem(AItem);
  // -1 means the list is empty or the key belongs after the last item, so the item is appended.
  if (position == -1) return fItems->Add(AItem);
  fItems->Insert(position, AItem);
  return position;
}

String TKxDataCollection::ItemKeyForSearch(std::int32_t AIndex, const String& AKey, bool APartial) {
  String key = GetItem(AIndex)->Key();
  // Cuts the item's key to the length of the search key: for "Smith", "Smithson" is compared as
  // "Smith". Shorter keys stay whole.
  if (APartial && key.size() > AKey.size()) key.resize(AKey.size());
  return key;
}

std::int32_t TKxDataCollection::IndexOfKey(const String& AKey, bool Partial, bool Approx) {
  const std::int32_t count = GetCount();
  if (count == 0) return -1;
  auto compare = [&](std::int32_t AIndex) {
    return CfxBusinessKey::Compare(fKeyDataType, ItemKeyForSearch(AIndex, AKey, Partial), AKey);
  };
  // Without an order only a full scan is possible; it answers the first match and disregards
  // Approx.
  if (!fSorted) {
    for (std::int32_t i = 0; i < count; ++i)
      if (compare(i) == 0) return i;
    return -1;
  }
  std::int32_t lo = 0;
  std::int32_t hi = count - 1;
  std::int32_t result = -1;
  std::int32_t last = -1;
  std::int32_t mid = -1;
  while (lo <= hi) {
    mid = (lo + hi) / 2;
    int cmp = compare(mid);
    if (fDescendingOrder) cmp = -cmp;
    last = cmp;
    if (cmp < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      // Remembers the match and goes on to the left, so duplicates yield the first one: for 20 in
      // 10 20 20 30 the answer is 1.
      if (cmp == 0) result = mid;
    }
  }
  // With no match, this gives the place where the key would be inserted. For 25 in 10 20 30, mid
  // ends at 2 on a larger key, so 2; for 35 it ends at 2 on a smaller one, giving 3, which equals
  // the count and becomes -1.
  if (Approx && result < 0) result = last < 0 ? mid + 1 : mid;
  if (result >= count) result = -1;
  return result;
}

bool TKxDataCollection::Seek(const String& AKey, TKxSeekFlags AFlags, TBytes& DataBookmark) {
  bool partial = AFlags.Contains(sfPartial);
  // Cutting a number or date changes its value: a partial search for 12 would match 123.
  if (fKeyDataType == ktInteger || fKeyDataType == ktFloat || fKeyDataType == ktCurrency ||
      fKeyDataType == ktDateTime)
    partial = false;
  const bool approx = AFlags.Contains(sfApprox);
  std::int32_t i = IndexOfKey(AKey, partial, approx);
  while (i >= 0) {
    try {
      DataBookmark = GetItem(i)->AsDataBookmark();
      break;
    } catch (...) {
      // An item whose bookmark cannot be made is passed over. The next one is tried if it has the
      // same key, or in any case when approximate; otherwise the search ends with false.
      ++i;
      if (i < GetCount() &&
          (approx || CfxBusinessKey::Compare(fKeyDataType, ItemKeyForSearch(i, AKey, partial), AKey) == 0))
        continue;
      i = -1;
    }
  }
  return i >= 0;
}

}  // namespace kx
