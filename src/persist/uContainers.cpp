// The serializable containers and their registration with the marshaller.
#include "persist/uContainers.h"

#include <functional>
#include <limits>

#include "core/iKRLBuffers.h"
#include "core/iKRLStrings.h"
#include "platform/rtl/Format.h"

namespace kx {

namespace {

void AddChildrenAsItems(const Ref<IKxDataTreeNode>& AData,
                        const std::function<void(const Ref<IKxDataTreeNode>&)>& AAdd) {
  for (Ref<IKxDataTreeNode> child = AData->GetFirstChild(); child; child = child->GetNext()) AAdd(child);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// String lists.

TKxCustomStringList::TKxCustomStringList() : fItems(std::make_unique<TKxHashedStringList>()) {
  fItems->SetDuplicates(dupAccept);
}

// Appends to the items already there, whatever the child nodes are called; the list is not emptied
// here.
void TKxCustomStringList::DoLoad(const Ref<IKxDataTreeNode>& AData) {
  AddChildrenAsItems(AData, [this](const Ref<IKxDataTreeNode>& AChild) { fItems->Add(AChild->GetAsString()); });
}

void TKxCustomStringList::DoSave(const Ref<IKxDataTreeNode>& AData) {
  for (int i = 0; i < fItems->GetCount(); ++i) AData->AddChild(u"Item")->SetAsString(fItems->Get(i));
}

Ref<IKxStringList> TKxStringList::New() { return NewCleared<TKxStringList>(); }

Ref<IKxStringList> TKxStringList::New(const std::vector<String>& AItems) {
  Ref<IKxStringList> list = New();
  for (const String& item : AItems) list->Add(item);
  return list;
}

String TKxStringList::Remove(int AIndex) {
  String value = fItems->Get(AIndex);
  fItems->Delete(AIndex);
  return value;
}

void TKxStringList::RemoveValue(StringView AValue) {
  const int index = fItems->IndexOf(AValue);
  if (index >= 0) fItems->Delete(index);
}

// Items are trimmed and blank ones left out, so no separator stands for them: "a", " ", "b" with
// separator ",", prefix "(" and suffix ")" give "(a),(b)".
String TKxStringList::Join(StringView ASeparator, StringView APrefix, StringView ASuffix) {
  String result;
  for (int i = 0; i < fItems->GetCount(); ++i) {
    const String item = Trim(fItems->Get(i));
    if (item.empty()) continue;
    if (!result.empty()) result += ASeparator;
    result += String(APrefix) + item + String(ASuffix);
  }
  return result;
}

// Replaces the items by the trimmed pieces of AValue. Empty pieces between separators are kept,
// but a separator at the very end opens no further piece: "a,,b," split at "," gives "a", "" and
// "b".
void TKxStringList::Split(StringView ASeparator, StringView AValue) {
  fItems->Clear();
  if (Trim(AValue).empty()) return;
  // An empty separator would be found at p itself and p would never move on, so the whole text
  // becomes one item.
  if (ASeparator.empty()) {
    fItems->Add(Trim(AValue));
    return;
  }
  std::size_t p = 0;
  do {
    std::size_t hit = AValue.find(ASeparator, p);
    if (hit == StringView::npos) hit = AValue.size();
    fItems->Add(Trim(AValue.substr(p, hit - p)));
    p = hit + ASeparator.size();
  } while (p < AValue.size());
}

// The items of this list that AList lacks, in this list's order and with their repeats; a null
// AList counts as empty, so everything is copied.
Ref<IKxStringList> TKxStringList::Complement(const Ref<IKxStringList>& AList) {
  Ref<IKxStringList> result = New();
  for (int i = 0; i < fItems->GetCount(); ++i) {
    const String item = fItems->Get(i);
    if (!AList || AList->IndexOf(item) < 0) result->Add(item);
  }
  return result;
}

Ref<IKxStringList> TKxStringList::Intersection(const Ref<IKxStringList>& AList) {
  Ref<IKxStringList> result = New();
  if (!AList) return result;
  for (int i = 0; i < fItems->GetCount(); ++i) {
    const String item = fItems->Get(i);
    if (AList->IndexOf(item) >= 0) result->Add(item);
  }
  return result;
}

// Own items go in unchecked, so their repeats stay, while items of AList are tested against the
// growing result: "a", "a" joined with "b", "b" gives "a", "a", "b".
Ref<IKxStringList> TKxStringList::Union(const Ref<IKxStringList>& AList) {
  Ref<IKxStringList> result = New();
  for (int i = 0; i < fItems->GetCount(); ++i) result->Add(fItems->Get(i));
  if (!AList) return result;
  for (int i = 0; i < AList->GetCount(); ++i) {
    const String item = AList->GetItem(i);
    if (result->IndexOf(item) < 0) result->Add(item);
  }
  return result;
}

void TKxStringList::MergeWith(const Ref<IKxStringList>& AList) {
  if (!AList) return;
  for (int i = 0; i < AList->GetCount(); ++i) {
    const String item = AList->GetItem(i);
    if (fItems->IndexOf(item) < 0) fItems->Add(item);
  }
}

void TKxStringList::CopyFrom(const Ref<IKxStringList>& AList) {
  if (!AList) return;
  for (int i = 0; i < AList->GetCount(); ++i) fItems->Add(AList->GetItem(i));
}

Ref<IKxGUIDList> TKxGUIDList::New() { return NewCleared<TKxGUIDList>(); }

// GUIDs are held as the strings Pack makes, in the inherited string list; a search packs its value
// the same way, so both sides compare as strings.
int TKxGUIDList::Add(const TGUID& AValue) { return fItems->Add(KRLGuid::Pack(AValue)); }

void TKxGUIDList::Insert(const TGUID& AValue, int AIndex) { fItems->Insert(AIndex, KRLGuid::Pack(AValue)); }

TGUID TKxGUIDList::Remove(int AIndex) {
  const TGUID value = KRLGuid::Unpack(fItems->Get(AIndex));
  fItems->Delete(AIndex);
  return value;
}

void TKxGUIDList::RemoveValue(const TGUID& AValue) {
  const int index = fItems->IndexOf(KRLGuid::Pack(AValue));
  if (index >= 0) fItems->Delete(index);
}

TGUID TKxGUIDList::GetItem(int AIndex) { return KRLGuid::Unpack(fItems->Get(AIndex)); }

void TKxGUIDList::SetItem(int AIndex, const TGUID& AValue) { fItems->Put(AIndex, KRLGuid::Pack(AValue)); }

int TKxGUIDList::IndexOf(const TGUID& AValue) { return fItems->IndexOf(KRLGuid::Pack(AValue)); }

// ---------------------------------------------------------------------------------------------
// Pointer-family lists.

TKxCustomPointerList::TKxCustomPointerList()
    : fItems(std::make_unique<TList>()),
      fCompareValues(TKxCompareValuesProcObject::Of<&TKxCustomPointerList::CompareDefault>(this)) {}

TKxCustomPointerList::~TKxCustomPointerList() {
  fSorted = false;
  fItems->Clear();
}

// The subtraction runs in 64 bits because the difference of two 32-bit values may not fit in 32:
// 2147483647 and -1 differ by 2147483648, which returns 1 instead of wrapping to a negative
// number. Only the sign of the result has a meaning.
std::int32_t TKxCustomPointerList::CompareDefault(void* AValue1, void* AValue2) {
  const std::int64_t difference = std::int64_t{ToInteger(AValue1)} - std::int64_t{ToInteger(AValue2)};
  if (difference > std::numeric_limits<std::int32_t>::max()) return 1;
  if (difference < std::numeric_limits<std::int32_t>::min()) return -1;
  return static_cast<std::int32_t>(difference);
}

// Turning the flag on sorts first, because the binary searches rely on it; turning it off leaves
// the order as it is. Equal items already in the list stay, whatever fDuplicates says.
void TKxCustomPointerList::SetSorted(bool AValue) {
  if (AValue == fSorted) return;
  if (AValue) Sort();
  fSorted = AValue;
}

void TKxCustomPointerList::Sort() {
  IndexQuickSortM(
      0, fItems->Count() - 1, this, [this](void*, int AIndex1, int AIndex2) { fItems->Exchange(AIndex1, AIndex2); },
      [this](void*, int AIndex1, int AIndex2) { return fCompareValues(fItems->Get(AIndex1), fItems->Get(AIndex2)); });
}

// On a miss AIndex is the place where AddValue inserts the value, so the items must already be in
// the order of fCompareValues.
bool TKxCustomPointerList::FindSorted(void* AValue, int& AIndex) {
  bool found = false;
  AIndex = IndexBinarySearch(
      this, AValue, fItems->Count(), [this](void*, int AIndex) { return fItems->Get(AIndex); },
      [this](void* AItem, void* AKey) { return fCompareValues(AItem, AKey); }, found);
  // The halving meets any equal item; the leftmost one is the answer.
  if (found) {
    while (AIndex > 0 && fCompareValues(fItems->Get(AIndex - 1), AValue) == 0) --AIndex;
  }
  return found;
}

// AStored tells the caller whether the list took the value, which the index alone cannot show:
// under dupIgnore it is that of the item already there. fDuplicates matters only while the list is
// sorted; an unsorted one appends without a search.
int TKxCustomPointerList::AddValue(void* AValue, bool& AStored) {
  AStored = false;
  if (!fSorted) {
    const int index = fItems->Add(AValue);
    AStored = true;
    return index;
  }
  int index = 0;
  if (FindSorted(AValue, index)) {
    switch (fDuplicates) {
      case dupIgnore:
        return index;
      case dupError:
        throw EKxList(Format(SKxListDuplicateValue, {ItemToString(AValue)}));
      case dupAccept:
        break;
    }
  }
  // With dupAccept index is the leftmost equal item, so the new one goes in front of its equals: 4
  // added to 2, 4, 4, 6 lands at 1.
  fItems->Insert(index, AValue);
  AStored = true;
  return index;
}

// A position chosen by the caller could break the order that the binary searches need, so a sorted
// list takes values through AddValue only.
void TKxCustomPointerList::InsertValue(void* AValue, int AIndex) {
  if (fSorted) throw EKxList(SKxListSortedInsert);
  fItems->Insert(AIndex, AValue);
}

void TKxCustomPointerList::SetValue(int AIndex, void* AValue) {
  if (fSorted) throw EKxList(SKxListSortedInsert);
  fItems->Put(AIndex, AValue);
}

int TKxCustomPointerList::IndexOfValue(void* AValue) {
  if (!fSorted) return fItems->IndexOf(AValue);
  int index = 0;
  return FindSorted(AValue, index) ? index : -1;
}

bool TKxCustomPointerList::FindFirst(void* AValue, int& AIndex, const TKxCompareValuesProcObject& ACompareValuesProc) {
  return FindEqual(AValue, AIndex, ACompareValuesProc, false);
}

bool TKxCustomPointerList::FindLast(void* AValue, int& AIndex, const TKxCompareValuesProcObject& ACompareValuesProc) {
  return FindEqual(AValue, AIndex, ACompareValuesProc, true);
}

// An empty ACompareValuesProc falls back to fCompareValues. In a sorted list the procedure given
// must agree with the order of the items. An unsorted list is scanned from the end that is wanted,
// and a miss there leaves AIndex untouched.
bool TKxCustomPointerList::FindEqual(void* AValue, int& AIndex, const TKxCompareValuesProcObject& ACompareValuesProc,
                                     bool ALast) {
  const TKxCompareValuesProcObject compare = ACompareValuesProc ? ACompareValuesProc : fCompareValues;
  const int count = fItems->Count();
  if (!fSorted) {
    for (int n = 0; n < count; ++n) {
      const int i = ALast ? count - 1 - n : n;
      if (compare(fItems->Get(i), AValue) == 0) {
        AIndex = i;
        return true;
      }
    }
    return false;
  }
  // For the last 3 in 1, 3, 3, 5 the search meets index 1, goes right to index 2, then the 5 at
  // index 3 sets high to 2 and ends it with AIndex 2.
  int low = 0;
  int high = count - 1;
  bool found = false;
  while (low <= high) {
    const int middle = (low + high) / 2;
    const std::int32_t result = compare(fItems->Get(middle), AValue);
    if (result == 0) {
      found = true;
      AIndex = middle;
    }
    // An equal item moves the search on to the left for the first one, to the right for the last.
    if (result < 0 || (ALast && result == 0)) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  // After a miss low is the first greater item and high the last smaller one: for 25 in 10, 20, 30
  // FindFirst gives 2 and FindLast 1. Either can lie outside the list, at the count or at -1.
  if (!found) AIndex = ALast ? high : low;
  return found;
}

void TKxCustomPointerList::LoadItem(const Ref<IKxDataTreeNode>& AData) {
  bool stored = false;
  AddValue(FromInteger(AData->GetAsInteger()), stored);
}

void TKxCustomPointerList::SaveItem(const Ref<IKxDataTreeNode>& AData, int AIndex) {
  Assert(AData != nullptr, SKxContainersUnit, __LINE__);
  AData->SetAsInteger(ToInteger(fItems->Get(AIndex)));
}

// Without an override two lists are the same only when both are empty, as DoSameAs then has no
// item to ask about.
bool TKxCustomPointerList::ItemSameAs(const Ref<IKxCommonList>&, int) { return false; }

// The cast to unsigned keeps negative numbers at eight digits: -1 becomes eight times F. AddValue
// puts this text into its duplicate message.
String TKxCustomPointerList::ItemToString(void* AValue) {
  return IntToHex(static_cast<std::uint32_t>(ToInteger(AValue)), 8);
}

void TKxCustomPointerList::DoLoad(const Ref<IKxDataTreeNode>& AData) {
  AddChildrenAsItems(AData, [this](const Ref<IKxDataTreeNode>& AChild) { LoadItem(AChild); });
}

void TKxCustomPointerList::DoSave(const Ref<IKxDataTreeNode>& AData) {
  for (int i = 0; i < fItems->Count(); ++i) SaveItem(AData->AddChild(u"Item"), i);
}

// Clearing also drops the duplicates rule that was set, so it has to be set again for the refilled
// list.
void TKxCustomPointerList::DoClear() {
  fItems->Clear();
  fDuplicates = dupAccept;
}

// The counts are compared first, so each index asked for exists in both lists. Items are compared
// position by position: 1, 2 and 2, 1 differ.
bool TKxCustomPointerList::DoSameAs(const Ref<IKxSerializable>& AObject) {
  Ref<IKxCommonList> other;
  if (!Supports<IKxCommonList>(AObject, other)) return false;
  if (other->GetCount() != fItems->Count()) return false;
  for (int i = 0; i < fItems->Count(); ++i) {
    if (!ItemSameAs(other, i)) return false;
  }
  return true;
}

Ref<IKxPointerList> TKxPointerList::New() { return NewCleared<TKxPointerList>(); }

int TKxPointerList::Add(void* AValue) {
  bool stored = false;
  return AddValue(AValue, stored);
}

void* TKxPointerList::Remove(int AIndex) {
  void* value = fItems->Get(AIndex);
  fItems->Delete(AIndex);
  return value;
}

void TKxPointerList::RemoveValue(void* AValue) {
  const int index = IndexOfValue(AValue);
  if (index >= 0) fItems->Delete(index);
}

bool TKxPointerList::Exist(void* AValue, const TKxCompareValuesProcObject& ACompareValuesProc) {
  int index = 0;
  return FindFirst(AValue, index, ACompareValuesProc);
}

bool TKxPointerList::ItemSameAs(const Ref<IKxCommonList>& AList, int AIndex) {
  Ref<IKxPointerList> other;
  return Supports<IKxPointerList>(AList, other) && other->GetItem(AIndex) == fItems->Get(AIndex);
}

Ref<IKxIntegerList> TKxIntegerList::New() { return NewCleared<TKxIntegerList>(); }

Ref<IKxIntegerList> TKxIntegerList::New(const std::vector<std::int32_t>& AValues) {
  Ref<IKxIntegerList> list = New();
  for (std::int32_t value : AValues) list->Add(value);
  return list;
}

// The number itself is stored in the pointer slot, so no memory belongs to an item and deleting
// one frees nothing.
int TKxIntegerList::Add(std::int32_t AValue) {
  bool stored = false;
  return AddValue(FromInteger(AValue), stored);
}

std::int32_t TKxIntegerList::Remove(int AIndex) {
  const std::int32_t value = ToInteger(fItems->Get(AIndex));
  fItems->Delete(AIndex);
  return value;
}

void TKxIntegerList::RemoveValue(std::int32_t AValue) {
  const int index = IndexOfValue(FromInteger(AValue));
  if (index >= 0) fItems->Delete(index);
}

String TKxIntegerList::Join(StringView ASeparator, StringView APrefix, StringView ASuffix) {
  String result;
  for (int i = 0; i < fItems->Count(); ++i) {
    if (!result.empty()) result += ASeparator;
    result += String(APrefix) + IntToStr(GetItem(i)) + String(ASuffix);
  }
  return result;
}

Ref<IKxIntegerList> TKxIntegerList::Complement(const Ref<IKxIntegerList>& AList) {
  Ref<IKxIntegerList> result = New();
  for (int i = 0; i < fItems->Count(); ++i) {
    if (!AList || AList->IndexOf(GetItem(i)) < 0) result->Add(GetItem(i));
  }
  return result;
}

Ref<IKxIntegerList> TKxIntegerList::Intersection(const Ref<IKxIntegerList>& AList) {
  Ref<IKxIntegerList> result = New();
  if (!AList) return result;
  for (int i = 0; i < fItems->Count(); ++i) {
    if (AList->IndexOf(GetItem(i)) >= 0) result->Add(GetItem(i));
  }
  return result;
}

Ref<IKxIntegerList> TKxIntegerList::Union(const Ref<IKxIntegerList>& AList) {
  Ref<IKxIntegerList> result = New();
  for (int i = 0; i < fItems->Count(); ++i) result->Add(GetItem(i));
  if (!AList) return result;
  for (int i = 0; i < AList->GetCount(); ++i) {
    if (result->IndexOf(AList->GetItem(i)) < 0) result->Add(AList->GetItem(i));
  }
  return result;
}

bool TKxIntegerList::ItemSameAs(const Ref<IKxCommonList>& AList, int AIndex) {
  Ref<IKxIntegerList> other;
  return Supports<IKxIntegerList>(AList, other) && other->GetItem(AIndex) == GetItem(AIndex);
}

// The base destructor clears the raw pointers without releasing them, so the references must be
// given back here, while fItems still holds them.
TKxCustomInterfaceList::~TKxCustomInterfaceList() {
  fSorted = false;
  ReleaseAll();
}

// Releasing an object may run its destructor, which may come back to this list. The pointers are
// therefore copied out and the list emptied first, so such a call meets an empty list and no freed
// object.
void TKxCustomInterfaceList::ReleaseAll() {
  std::vector<IInterface*> entries;
  for (int i = 0; i < fItems->Count(); ++i) entries.push_back(static_cast<IInterface*>(fItems->Get(i)));
  fItems->Clear();
  for (IInterface* entry : entries) {
    if (entry != nullptr) entry->_Release();
  }
}

void TKxCustomInterfaceList::DoClear() {
  ReleaseAll();
  TKxCustomPointerList::DoClear();
}

void TKxCustomInterfaceList::LoadItem(const Ref<IKxDataTreeNode>&) { throw EKxList(SKxListInterfaceNotDeserializable); }

void TKxCustomInterfaceList::SaveItem(const Ref<IKxDataTreeNode>&, int) {
  throw EKxList(SKxListInterfaceNotSerializable);
}

Ref<IKxInterfaceList> TKxInterfaceList::New() { return NewCleared<TKxInterfaceList>(); }

// The list owns one reference per stored pointer. A value turned away by dupIgnore gets none, and
// with dupError AddValue throws before anything is counted.
int TKxInterfaceList::Add(const Ref<IInterface>& AValue) {
  bool stored = false;
  const int index = AddValue(AValue.get(), stored);
  if (stored && AValue) AValue->_AddRef();
  return index;
}

void TKxInterfaceList::Insert(const Ref<IInterface>& AValue, int AIndex) {
  InsertValue(AValue.get(), AIndex);
  if (AValue) AValue->_AddRef();
}

// Adopt hands the list's own reference to the result without counting again, so the object lives
// on in the caller's hands.
Ref<IInterface> TKxInterfaceList::Remove(int AIndex) {
  auto* value = static_cast<IInterface*>(fItems->Get(AIndex));
  fItems->Delete(AIndex);
  return Ref<IInterface>::Adopt(value);
}

void TKxInterfaceList::RemoveValue(const Ref<IInterface>& AValue) {
  const int index = IndexOfValue(AValue.get());
  if (index >= 0) Remove(index);
}

Ref<IInterface> TKxInterfaceList::GetItem(int AIndex) {
  return Ref<IInterface>(static_cast<IInterface*>(fItems->Get(AIndex)));
}

// SetValue throws on a sorted list before any count has changed. The new object is counted before
// the old one is released; if both are the same object, the other order could free it in between.
void TKxInterfaceList::SetItem(int AIndex, const Ref<IInterface>& AValue) {
  auto* old = static_cast<IInterface*>(fItems->Get(AIndex));
  SetValue(AIndex, AValue.get());
  if (AValue) AValue->_AddRef();
  if (old != nullptr) old->_Release();
}

bool TKxInterfaceList::Exist(const Ref<IInterface>& AValue, const TKxCompareValuesProcObject& ACompareValuesProc) {
  int index = 0;
  return TKxCustomPointerList::FindFirst(AValue.get(), index, ACompareValuesProc);
}

bool TKxInterfaceList::ItemSameAs(const Ref<IKxCommonList>& AList, int AIndex) {
  Ref<IKxInterfaceList> other;
  return Supports<IKxInterfaceList>(AList, other) && other->GetItem(AIndex).get() == fItems->Get(AIndex);
}

// ---------------------------------------------------------------------------------------------
// Maps.

TKxCustomPointerMap::TKxCustomPointerMap() : fItems(std::make_unique<TKxHashedStringList>()) {}

Ref<IKxStringList> TKxCustomPointerMap::GetAllKeys() {
  Ref<IKxStringList> keys = TKxStringList::New();
  for (int i = 0; i < fItems->GetCount(); ++i) keys->Add(fItems->Get(i));
  return keys;
}

// Writes each entry as two siblings, Key and then Value; DoLoad depends on that order to pair them
// again.
void TKxCustomPointerMap::DoSave(const Ref<IKxDataTreeNode>& AData) {
  for (int i = 0; i < fItems->GetCount(); ++i) {
    AData->AddChild(u"Key")->SetAsString(fItems->Get(i));
    SaveValue(AData->AddChild(u"Value"), i);
  }
}

// Reads two layouts: the sibling pairs DoSave writes, and nodes of another name that carry Key and
// Value as their own children.
void TKxCustomPointerMap::DoLoad(const Ref<IKxDataTreeNode>& AData) {
  Ref<IKxDataTreeNode> child = AData->GetFirstChild();
  while (child) {
    const String name = child->GetName();
    if (KRLString::Same(name, u"Key")) {
      // A key goes with the value node right after it.
      Ref<IKxDataTreeNode> value = child->GetNext();
      if (value && KRLString::Same(value->GetName(), u"Value")) {
        LoadValue(value, child->GetAsString());
        child = value->GetNext();
      } else {
        // A key without a value node is loaded with null data, and the node after it is looked at
        // in its own right: Key a, Key b, Value 5 loads a without data and b with 5.
        LoadValue(nullptr, child->GetAsString());
        child = value;
      }
      continue;
    }
    // A Value node met here had no Key right before it and is skipped. Other nodes without a Key
    // of their own load under the empty key.
    if (!KRLString::Same(name, u"Value")) LoadValue(child->GetChild(u"Value"), child->ReadString(u"Key", u""));
    child = child->GetNext();
  }
}

void TKxCustomPointerMap::LoadValue(const Ref<IKxDataTreeNode>& AData, StringView AKey) {
  AddSlot(AKey, TKxCustomPointerList::FromInteger(AData ? AData->GetAsInteger() : 0));
}

void TKxCustomPointerMap::SaveValue(const Ref<IKxDataTreeNode>& AData, int AIndex) {
  Assert(AData != nullptr, SKxContainersUnit, __LINE__);
  AData->SetAsInteger(TKxCustomPointerList::ToInteger(fItems->GetObject(AIndex)));
}

int TKxCustomPointerMap::AddSlot(StringView AKey, void* AValue) { return fItems->AddObject(AKey, AValue); }

// Null means either that the key is missing or that null was stored under it; the result does not
// tell them apart.
void* TKxCustomPointerMap::RemoveSlot(StringView AKey) {
  const int index = fItems->IndexOf(AKey);
  if (index < 0) return nullptr;
  return RemoveSlotItem(index);
}

void* TKxCustomPointerMap::GetSlot(StringView AKey) {
  const int index = fItems->IndexOf(AKey);
  return index < 0 ? nullptr : fItems->GetObject(index);
}

void TKxCustomPointerMap::SetSlot(StringView AKey, void* AValue) {
  const int index = fItems->IndexOf(AKey);
  if (index < 0) {
    fItems->AddObject(AKey, AValue);
  } else {
    fItems->PutObject(index, AValue);
  }
}

void* TKxCustomPointerMap::RemoveSlotItem(int AIndex) {
  void* value = fItems->GetObject(AIndex);
  fItems->Delete(AIndex);
  return value;
}

Ref<IKxPointerMap> TKxPointerMap::New() { return NewCleared<TKxPointerMap>(); }

Ref<IKxClassMap> TKxClassMap::New() { return NewCleared<TKxClassMap>(); }

TKxCustomInterfaceMap::~TKxCustomInterfaceMap() { ReleaseAll(); }

// Same order as in the interface list: the map is empty before the first release, so a destructor
// that reaches back finds no freed value.
void TKxCustomInterfaceMap::ReleaseAll() {
  std::vector<IInterface*> values;
  for (int i = 0; i < fItems->GetCount(); ++i) values.push_back(static_cast<IInterface*>(fItems->GetObject(i)));
  fItems->Clear();
  for (IInterface* value : values) {
    if (value != nullptr) value->_Release();
  }
}

void TKxCustomInterfaceMap::DoClear() { ReleaseAll(); }

void TKxCustomInterfaceMap::LoadValue(const Ref<IKxDataTreeNode>&, StringView) {
  throw EKxList(SKxListInterfaceNotDeserializable);
}

void TKxCustomInterfaceMap::SaveValue(const Ref<IKxDataTreeNode>&, int) {
  throw EKxList(SKxListInterfaceNotSerializable);
}

// Whether AddObject took the key shows in the count: it grows from 3 to 4 for a new entry and
// stays at 3 when a repeated key is turned away, and then no reference is taken.
int TKxCustomInterfaceMap::AddReference(StringView AKey, IInterface* AValue) {
  const int count = fItems->GetCount();
  const int index = fItems->AddObject(AKey, AValue);
  if (fItems->GetCount() > count && AValue != nullptr) AValue->_AddRef();
  return index;
}

Ref<IInterface> TKxCustomInterfaceMap::RemoveReference(StringView AKey) {
  return Ref<IInterface>::Adopt(static_cast<IInterface*>(RemoveSlot(AKey)));
}

Ref<IInterface> TKxCustomInterfaceMap::GetReference(StringView AKey) {
  return Ref<IInterface>(static_cast<IInterface*>(GetSlot(AKey)));
}

// Both branches go through the methods that count references; SetSlot would overwrite the old
// pointer without releasing it.
void TKxCustomInterfaceMap::SetReference(StringView AKey, IInterface* AValue) {
  const int index = fItems->IndexOf(AKey);
  if (index < 0) {
    AddReference(AKey, AValue);
  } else {
    SetReferenceItem(index, AValue);
  }
}

Ref<IInterface> TKxCustomInterfaceMap::GetReferenceItem(int AIndex) {
  return Ref<IInterface>(static_cast<IInterface*>(fItems->GetObject(AIndex)));
}

// The new value is in its slot and counted before the old one is released, so setting the same
// object again keeps it alive, and a destructor that reads the map sees the new value.
void TKxCustomInterfaceMap::SetReferenceItem(int AIndex, IInterface* AValue) {
  auto* old = static_cast<IInterface*>(fItems->GetObject(AIndex));
  fItems->PutObject(AIndex, AValue);
  if (AValue != nullptr) AValue->_AddRef();
  if (old != nullptr) old->_Release();
}

Ref<IInterface> TKxCustomInterfaceMap::RemoveReferenceItem(int AIndex) {
  return Ref<IInterface>::Adopt(static_cast<IInterface*>(RemoveSlotItem(AIndex)));
}

Ref<IKxInterfaceMap> TKxInterfaceMap::New() { return NewCleared<TKxInterfaceMap>(); }

// AddReference takes the map's own reference; the local one ends with this method, so an object
// whose key was turned away goes with it unless someone else holds it.
void TKxSerializableMap::LoadValue(const Ref<IKxDataTreeNode>& AData, StringView AKey) {
  Ref<IKxSerializable> value = GlobalMarshal().Load(AData, u"Object");
  AddReference(AKey, value.get());
}

void TKxSerializableMap::SaveValue(const Ref<IKxDataTreeNode>& AData, int AIndex) {
  GlobalMarshal().Save(AData, u"Object", As<IKxSerializable>(GetReferenceItem(AIndex)));
}

// ---------------------------------------------------------------------------------------------
// Registration.

namespace {
Ref<TKxSerializableObjectFactory>& ContainersFactory() {
  static Ref<TKxSerializableObjectFactory> factory;
  return factory;
}
}  // namespace

// A new serializable container has to be added to this list, or the factory will not know its
// class. The factory is also kept in ContainersFactory, because unregistering needs the same
// object.
void InitializeKxContainers() {
  Ref<TKxSerializableObjectFactory> factory = MakeRef<TKxSerializableObjectFactory>();
  for (TKxSerializableObjectClass c :
       {&TKxStringList::StaticClass(), &TKxGUIDList::StaticClass(), &TKxPointerList::StaticClass(),
        &TKxIntegerList::StaticClass(), &TKxInterfaceList::StaticClass(), &TKxPointerMap::StaticClass(),
        &TKxClassMap::StaticClass(), &TKxInterfaceMap::StaticClass(), &TKxSerializableMap::StaticClass(),
        &TKxInteger::StaticClass(), &TKxInt64::StaticClass(), &TKxBoolean::StaticClass(), &TKxString::StaticClass()}) {
    factory->RegisterClass(c);
  }
  GlobalMarshal().RegisterFactory(Ref<IKxSerializableFactory>(factory.get()));
  ContainersFactory() = factory;
}

// Empties the holder before unregistering, so a second call, or one without
// InitializeKxContainers, finds null and does nothing.
void FinalizeKxContainers() {
  Ref<TKxSerializableObjectFactory> factory = std::move(ContainersFactory());
  ContainersFactory() = nullptr;
  if (factory) GlobalMarshal().UnregisterFactory(Ref<IKxSerializableFactory>(factory.get()));
}

}  // namespace kx
