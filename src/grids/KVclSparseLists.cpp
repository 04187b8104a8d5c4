// Sparse storage behind the string grid.
#include "grids/KVclSparseLists.h"

#include <algorithm>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

namespace kx {

namespace {

[[noreturn]] void ListError(int AIndex) { throw EListError(Format(SListIndexError, {AIndex})); }

}  // namespace

// TSparsePointerArray

TSparsePointerArray::TSparsePointerArray(TSPAQuantum AQuantum)
    : indexMask(AQuantum == SPASmall ? 15 : 255),
      secShift(AQuantum == SPASmall ? 4 : 8),
      FSectionSize(AQuantum == SPASmall ? 16 : 256) {}

// Frees the sections only. The items they point to belong to the caller and stay untouched; absent
// sections are null, which delete[] accepts.
TSparsePointerArray::~TSparsePointerArray() {
  for (void** section : secDir) delete[] section;
}

int TSparsePointerArray::SectionCount() const {
  return static_cast<int>(std::count_if(secDir.begin(), secDir.end(), [](void** s) { return s != nullptr; }));
}

// Splits the index into a section number (high bits) and a slot (low bits) without allocating
// anything. With SPASmall, index 37 gives section 37 >> 4 = 2 and slot 37 & 15 = 5. Null means
// that the section was never made, so the index holds no item.
void** TSparsePointerArray::SlotAt(int Index) const {
  const auto i = static_cast<std::uint32_t>(Index);
  const std::uint32_t section = i >> secShift;
  if (section >= slotsInDir || secDir[section] == nullptr) return nullptr;
  return &secDir[section][i & indexMask];
}

// Remembers the last index read and its value, misses included, so repeated reads of one cell skip
// the lookup. This holds only because MakeAt, the one way to a writable slot, drops the remembered
// index.
void* TSparsePointerArray::GetAt(int Index) {
  if (Index == cachedIndex) return cachedValue;
  void** slot = SlotAt(Index);
  cachedIndex = Index;
  cachedValue = slot == nullptr ? nullptr : *slot;
  return cachedValue;
}

void** TSparsePointerArray::MakeAt(int Index) {
  if (Index < 0) ListError(Index);
  const auto i = static_cast<std::uint32_t>(Index);
  const std::uint32_t section = i >> secShift;
  if (section >= slotsInDir) {
    // Only the directory grows here. Sections skipped on the way stay null and cost one pointer
    // each.
    secDir.resize(section + 1, nullptr);
    slotsInDir = section + 1;
  }
  // The trailing parentheses zero the new section; SlotAt callers and ForAll take a null slot for
  // an empty one.
  if (secDir[section] == nullptr) secDir[section] = new void*[FSectionSize]();
  if (Index > FHighBound) FHighBound = Index;
  // The caller writes through the returned pointer, so a value remembered for this index would go
  // stale.
  cachedIndex = -1;
  return &secDir[section][i & indexMask];
}

void TSparsePointerArray::PutAt(int Index, void* Item) {
  void** slot = SlotAt(Index);
  // Clearing an empty slot must not reach MakeAt, which would allocate a section and raise the
  // high bound for nothing.
  if (Item == nullptr && (slot == nullptr || *slot == nullptr)) return;
  *MakeAt(Index) = Item;
  // Only clearing can lower the high bound; storing an item can at most raise it, and MakeAt has
  // done that.
  if (Item == nullptr) ResetHighBound();
}

// Searches downwards from the old bound. The bound is set to -1 first, so that is what remains if
// no item is found.
void TSparsePointerArray::ResetHighBound() {
  int index = FHighBound;
  FHighBound = -1;
  while (index >= 0) {
    const std::uint32_t section = static_cast<std::uint32_t>(index) >> secShift;
    if (section < slotsInDir && secDir[section] != nullptr) {
      const int first = static_cast<int>(section << secShift);
      // When the section proves empty, index ends at first - 1, the last slot of the section
      // below, and the outer loop goes on from there.
      for (; index >= first; --index) {
        if (secDir[section][static_cast<std::uint32_t>(index) & indexMask] != nullptr) {
          FHighBound = index;
          return;
        }
      }
    } else {
      // A missing section is skipped in one step: with 16 slots, index 40 lies in section 2, which
      // starts at 32, so the search continues at 31.
      index = static_cast<int>(section << secShift) - 1;
    }
  }
}

int TSparsePointerArray::ForAll(const TSPAApply& ApplyFunction) const {
  for (std::uint32_t section = 0; section < slotsInDir; ++section) {
    void** slots = secDir[section];
    if (slots == nullptr) continue;
    for (std::uint32_t slot = 0; slot < FSectionSize; ++slot) {
      if (slots[slot] == nullptr) continue;
      // Rebuilds the index from its two parts, the reverse of SlotAt: section 2, slot 5 with 16
      // slots gives 37.
      const int result = ApplyFunction(static_cast<int>((section << secShift) + slot), slots[slot]);
      if (result != 0) return result;
    }
  }
  return 0;
}

// TSparseList

TSparseList::TSparseList(TSPAQuantum AQuantum)
    : FList(std::make_unique<TSparsePointerArray>(AQuantum)), FQuantum(AQuantum) {}

TSparseList::~TSparseList() = default;

void TSparseList::CheckIndex(int Index) const {
  if (Index < 0) ListError(Index);
}

// Drops the pointers with the whole array; whoever owns the items must free them before this call.
void TSparseList::Clear() {
  FList = std::make_unique<TSparsePointerArray>(FQuantum);
  FCount = 0;
}

void TSparseList::Delete(int Index) {
  if (Index < 0 || Index >= FCount) return;
  // The last round reads the slot at FCount, which is empty, and so clears the old last item.
  // Deleting 1 from A, B, C copies C to 1 and nil to 2.
  for (int i = Index; i < FCount; ++i) FList->PutAt(i, FList->GetAt(i + 1));
  FList->PutAt(FCount, nullptr);
  --FCount;
}

void TSparseList::Exchange(int Index1, int Index2) {
  void* item1 = Get(Index1);
  void* item2 = Get(Index2);
  Put(Index1, item2);
  Put(Index2, item1);
}

int TSparseList::ForAll(const TSPAApply& ApplyFunction) const { return FList->ForAll(ApplyFunction); }

void* TSparseList::Get(int Index) {
  CheckIndex(Index);
  return FList->GetAt(Index);
}

void TSparseList::Insert(int Index, void* Item) {
  CheckIndex(Index);
  // Runs from the top down so that no item is overwritten before it has been copied up.
  for (int i = FCount - 1; i >= Index; --i) FList->PutAt(i + 1, FList->GetAt(i));
  FList->PutAt(Index, Item);
  // Inserting past the end leaves a gap: at index 5 with a count of 2 the count becomes 6. A nil
  // item also raises the count here, unlike in Put.
  if (Index > FCount) FCount = Index;
  ++FCount;
}

// NewIndex is the position after the removal: moving 0 to 2 in A, B, C first leaves B, C and then
// gives B, C, A.
void TSparseList::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  void* item = Get(CurIndex);
  Delete(CurIndex);
  Insert(NewIndex, item);
}

void TSparseList::Put(int Index, void* Item) {
  CheckIndex(Index);
  FList->PutAt(Index, Item);
  FCount = FList->HighBound() + 1;
}

// TStringSparseList

TStringSparseList::TStringSparseList(TSPAQuantum AQuantum) : FList(std::make_unique<TSparseList>(AQuantum)) {}

TStringSparseList::~TStringSparseList() {
  FList->ForAll([](int, void* AItem) {
    delete static_cast<TStrItem*>(AItem);
    return 0;
  });
}

TStringSparseList::TStrItem* TStringSparseList::Item(int Index) const {
  return static_cast<TStrItem*>(FList->Get(Index));
}

void TStringSparseList::Changed() { OnChange(this); }

String TStringSparseList::Get(int Index) const {
  const TStrItem* item = Item(Index);
  return item == nullptr ? String() : item->FString;
}

int TStringSparseList::GetCount() const { return FList->Count(); }

TStringsObject TStringSparseList::GetObject(int Index) const {
  const TStrItem* item = Item(Index);
  return item == nullptr ? nullptr : item->FObject;
}

// Replaces the record but carries its object over. Empty text without an object stores nil, so the
// index takes no record and the count can shrink. The new record is in the list before the old one
// is freed, so the list doesn't point to freed memory.
void TStringSparseList::Put(int Index, StringView S) {
  TStrItem* old = Item(Index);
  TStringsObject object = old == nullptr ? nullptr : old->FObject;
  TStrItem* item = S.empty() && object == nullptr ? nullptr : new TStrItem{object, String(S)};
  FList->Put(Index, item);
  delete old;
  Changed();
}

void TStringSparseList::PutObject(int Index, TStringsObject AObject) {
  TStrItem* item = Item(Index);
  if (item != nullptr) {
    item->FObject = AObject;
  } else if (AObject != nullptr) {
    FList->Put(Index, new TStrItem{AObject, String()});
  }
  Changed();
}

void TStringSparseList::Delete(int Index) {
  // Fetched before the list closes the gap, since afterwards this index refers to the next item.
  TStrItem* item = Item(Index);
  FList->Delete(Index);
  delete item;
  Changed();
}

void TStringSparseList::MoveItem(int CurIndex, int NewIndex) { FList->Move(CurIndex, NewIndex); }

void TStringSparseList::Exchange(int Index1, int Index2) { FList->Exchange(Index1, Index2); }

void TStringSparseList::Insert(int Index, StringView S) {
  // Empty text gets a record too, unlike in Put.
  FList->Insert(Index, new TStrItem{nullptr, String(S)});
  Changed();
}

void TStringSparseList::Clear() {
  // The records go first, because clearing the sparse list drops the pointers to them.
  FList->ForAll([](int, void* AItem) {
    delete static_cast<TStrItem*>(AItem);
    return 0;
  });
  FList->Clear();
  Changed();
}

// Reads a count, then pairs of index and text. WriteData writes the indexes in rising order, so on
// an empty list each insertion lands at or past the end and shifts nothing: indexes 2 and 5 give
// counts of 3 and then 6.
void TStringSparseList::ReadData(TComponentReader& Reader) {
  for (int n = Reader.ReadInteger(); n > 0; --n) {
    const int index = Reader.ReadInteger();
    Insert(index, Reader.ReadString());
  }
}

// Walks the list twice because the number of stored records must precede them in the stream. Gaps
// are implied by the indexes, and the objects are not written.
void TStringSparseList::WriteData(TComponentWriter& Writer) {
  int stored = 0;
  FList->ForAll([&stored](int, void*) {
    ++stored;
    return 0;
  });
  Writer.WriteInteger(static_cast<std::int32_t>(stored));
  FList->ForAll([&Writer](int AIndex, void* AItem) {
    Writer.WriteInteger(static_cast<std::int32_t>(AIndex));
    Writer.WriteString(static_cast<TStrItem*>(AItem)->FString);
    return 0;
  });
}

void TStringSparseList::DefineProperties(TPropertyFiler& AFiler) {
  AFiler.DefineProperty(
      u"List", [this](TComponentReader& AReader) { ReadData(AReader); },
      [this](TComponentWriter& AWriter) { WriteData(AWriter); }, true);
}

}  // namespace kx
