/*
 * Keeps sorted keys with an interface each, creates empty lists, and sorts or searches containers
 * through callbacks. In TKxSortedInterfaceList, fValues holds the sorted keys and fObjects the
 * interfaces in order of adding; each key's data is its index into fObjects. Key indexes shift as
 * keys come and go, while object indexes hold until Clear. The sort and search functions see items
 * through the callbacks alone.
 */
#include "core/uClasses.h"

#include "core/KxCollections.h"
#include "platform/rtl/IndexSort.h"

namespace kx {

// ---------------------------------------------------------------------------------------------
// TKxSortedInterfaceList

TKxSortedInterfaceList::TKxSortedInterfaceList(TDuplicates ADuplicates)
    : fValues(CFxSpecializedCollectionsFactory::NewIntegerStrings()) {
  // Both settings are made while the list is empty, so they apply from the first key on.
  fValues->SetSorted(true);
  fValues->SetDuplicates(ADuplicates);
}

int TKxSortedInterfaceList::Add(StringView AValue, const Ref<IInterface>& AObject) {
  fObjects.push_back(AObject);
  // Adding "b" and then "a" gives object indexes 0 and 1, while the sorted keys read "a", "b" with
  // data 1, 0.
  const int objectIndex = static_cast<int>(fObjects.size()) - 1;
  fValues->AddData(String(AValue), objectIndex);
  return objectIndex;
}

void TKxSortedInterfaceList::Delete(StringView AValue) {
  const int index = IndexOf(AValue);
  if (index >= 0) Delete(index);
}

void TKxSortedInterfaceList::Delete(int AIndex) {
  // The slot is looked up before the key goes, since afterwards AIndex would mean the next key.
  // Add always appends, so emptied slots are not reused and fObjects shrinks only in Clear.
  fObjects[static_cast<std::size_t>(fValues->GetDataValue(AIndex))] = nullptr;
  fValues->Delete(AIndex);
}

void TKxSortedInterfaceList::Clear() {
  // Both lists are emptied together; object indexes handed out earlier become invalid, as
  // numbering restarts at 0.
  fValues->Clear();
  fObjects.clear();
}

int TKxSortedInterfaceList::IndexOf(StringView AValue) const { return fValues->IndexOf(String(AValue)); }

bool TKxSortedInterfaceList::Find(StringView AValue, int& AIndex) const {
  AIndex = IndexOf(AValue);
  return AIndex >= 0;
}

Ref<IInterface> TKxSortedInterfaceList::FindObject(StringView AValue) const {
  const int index = IndexOf(AValue);
  return index >= 0 ? GetObject(index) : nullptr;
}

Ref<IInterface> TKxSortedInterfaceList::FindObjectByKey(int AnIndex) const { return FindObject(GetItem(AnIndex)); }

String TKxSortedInterfaceList::GetItem(int AIndex) const { return fValues->GetString(AIndex); }

Ref<IInterface> TKxSortedInterfaceList::GetObject(int AIndex) const {
  return fObjects[static_cast<std::size_t>(fValues->GetDataValue(AIndex))];
}

void TKxSortedInterfaceList::SetObject(int AIndex, const Ref<IInterface>& AValue) {
  fObjects[static_cast<std::size_t>(fValues->GetDataValue(AIndex))] = AValue;
}

Ref<IInterface> TKxSortedInterfaceList::GetObjectByObjectIndex(int AIndex) const {
  // The limit is the number of slots, not Count(): after three adds and one delete, index 2 is
  // still valid. A deleted key's slot gives null.
  if (AIndex < 0 || AIndex >= static_cast<int>(fObjects.size())) throw EListError(Format(SListIndexError, {AIndex}));
  return fObjects[static_cast<std::size_t>(AIndex)];
}

int TKxSortedInterfaceList::GetObjectIndexOf(StringView AValue) const { return fValues->GetDataValue(IndexOf(AValue)); }

int TKxSortedInterfaceList::Count() const { return fValues->GetCount(); }

// ---------------------------------------------------------------------------------------------
// Container helpers

std::unique_ptr<TKRLStringList> NewStringList() { return std::make_unique<TKRLStringList>(); }

std::unique_ptr<TList> NewList() { return std::make_unique<TList>(); }

void IndexQuickSort(int L, int R, void* AContainer, TKxIndexExchange AExchange, TKxIndexCompare ACompare) {
  QuickSortIndexes(
      L, R, [&](int i, int j) { return ACompare(AContainer, i, j); },
      [&](int i, int j) { AExchange(AContainer, i, j); });
}

// Unlike the plain function pointers above, these callbacks can carry state; an empty one throws
// std::bad_function_call when invoked.
void IndexQuickSortM(int L, int R, void* AContainer, const TKxIndexExchangeM& AExchange,
                     const TKxIndexCompareM& ACompare) {
  QuickSortIndexes(
      L, R, [&](int i, int j) { return ACompare(AContainer, i, j); },
      [&](int i, int j) { AExchange(AContainer, i, j); });
}

// Items must already be in the order ACompare defines. For items 10, 20, 30 and key 25, mid 1
// moves lo to 2, mid 2 moves hi to 1, and 2 is returned as the insert position. A Count of 0 skips
// the loop and returns 0.
int IndexBinarySearch(void* AContainer, void* AKey, int Count, const TKxIndexGetItem& AGetItem,
                      const TKxIndexCompareKey& ACompare, bool& AFound) {
  int lo = 0;
  int hi = Count - 1;
  AFound = false;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = ACompare(AGetItem(AContainer, mid), AKey);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        AFound = true;
        // With hi already at mid - 1, this ends the loop and makes mid the result. Among equal
        // items it need not be the first: five equal ones give 2.
        lo = mid;
      }
    }
  }
  return lo;
}

}  // namespace kx
