/*
 * Keeps a chained hash of item indexes beside an unsorted string list, so that a lookup compares
 * only the texts filed in one bucket. TKxSLHash stores no text: it finds an entry through the
 * list's current text for that index. A removal or renumbering must therefore reach the index
 * while the list still holds the old text, and an addition must come after the list has the new
 * one. TKRLHashedStringList overrides the list's changes to keep that order, and leaves a sorted
 * list to the base class.
 */
#include "core/uKRLHashes.h"

#include <utility>

#include "platform/rtl/Locale.h"

namespace kx {

// ---------------------------------------------------------------------------------------------
// TKxSLHash

TKxSLHash::TKxSLHash(const TStrings& AStringList, int ASize) : fStringList(&AStringList) {
  fBuckets.resize(static_cast<std::size_t>(ASize > 0 ? ASize : 1));
  ResetHash();
}

std::uint32_t TKxSLHash::HashOf(StringView AKey) {
  std::uint32_t h = 0;
  // The rotation brings the top two bits round to the bottom instead of losing them. For "AB", h
  // is 0x41, then 0x104 xor 0x42 = 0x146 (326); with 37 buckets that is bucket 30.
  for (char16_t c : AKey) h = ((h << 2) | (h >> 30)) ^ c;
  return h;
}

String TKxSLHash::KeyOf(StringView AText) const { return fCaseSensitive ? String(AText) : AnsiUpperCase(AText); }

TKxSLHash::TChain& TKxSLHash::BucketOf(StringView AKey) { return fBuckets[HashOf(AKey) % fBuckets.size()]; }

TKxSLHash::TChain::iterator TKxSLHash::FindEntry(int AIndex, TChain*& AChain) {
  AChain = &BucketOf(KeyOf(fStringList->Get(AIndex)));
  // The chain is searched from before its head so that the caller can unlink what it finds.
  const int count = fStringList->GetCount();
  auto before = AChain->before_begin();
  for (auto it = AChain->begin(); it != AChain->end(); before = it, ++it) {
    Assert(*it < count, SKRLHashesUnit, 253);
    // A forward_list can erase only after a given position, so the predecessor is returned. It may
    // be before_begin(), which must not be dereferenced.
    if (*it == AIndex) return before;
  }
  return AChain->end();
}

void TKxSLHash::Add(int AIndex) { BucketOf(KeyOf(fStringList->Get(AIndex))).push_front(AIndex); }

void TKxSLHash::Remove(int AIndex) {
  Assert(AIndex < fStringList->GetCount(), SKRLHashesUnit, 148);
  TChain* chain;
  const auto before = FindEntry(AIndex, chain);
  if (before != chain->end()) chain->erase_after(before);
}

// The entry stays in its chain and only its number changes, so the text now at AOldIndex must be
// the one that moves to ANewIndex.
void TKxSLHash::Modify(int AOldIndex, int ANewIndex) {
  Assert(AOldIndex < fStringList->GetCount(), SKRLHashesUnit, 194);
  TChain* chain;
  const auto before = FindEntry(AOldIndex, chain);
  Assert(before != chain->end(), SKRLHashesUnit, 196);
  *std::next(before) = ANewIndex;
}

void TKxSLHash::Exchange(int AIndex1, int AIndex2) {
  const int count = fStringList->GetCount();
  Assert(AIndex1 < count, SKRLHashesUnit, 175);
  Assert(AIndex2 < count, SKRLHashesUnit, 176);
  TChain* chain1;
  const auto before1 = FindEntry(AIndex1, chain1);
  Assert(before1 != chain1->end(), SKRLHashesUnit, 180);
  TChain* chain2;
  const auto before2 = FindEntry(AIndex2, chain2);
  Assert(before2 != chain2->end(), SKRLHashesUnit, 183);
  // Both entries are located before either is changed; altering the first early could make the
  // second search stop at it when the two share a chain.
  std::swap(*std::next(before1), *std::next(before2));
}

int TKxSLHash::IndexOf(StringView Key) const {
  const String key = KeyOf(Key);
  const TChain& chain = fBuckets[HashOf(key) % fBuckets.size()];
  const int count = fStringList->GetCount();
  for (int index : chain) {
    Assert(index < count, SKRLHashesUnit, 265);
    const String text = fStringList->Get(index);
    if (fCaseSensitive ? text == key : AnsiUpperCase(text) == key) return index;
  }
  return -1;
}

void TKxSLHash::Clear() {
  for (TChain& chain : fBuckets) chain.clear();
}

void TKxSLHash::ResetHash() {
  Clear();
  // Ascending adds at the chain head leave the highest index first, so after a rebuild IndexOf
  // finds the last of several equal items.
  for (int i = 0; i < fStringList->GetCount(); ++i) Add(i);
}

void TKxSLHash::Grow() {
  const int count = fStringList->GetCount();
  // A list of 100 items gets 37 buckets and one of 101 gets 151. SetBucketCount returns at once
  // when the number stays the same.
  SetBucketCount(count <= 100 ? 37 : count <= 1000 ? 151 : count <= 10000 ? 1031 : 2017);
}

void TKxSLHash::SetBucketCount(int AValue) {
  if (AValue == BucketCount() || AValue <= 0) return;
  Clear();
  fBuckets.resize(static_cast<std::size_t>(AValue));
  ResetHash();
}

void TKxSLHash::SetCaseSensitive(bool AValue) {
  if (AValue == fCaseSensitive) return;
  fCaseSensitive = AValue;
  ResetHash();
}

// ---------------------------------------------------------------------------------------------
// TKRLHashedStringList

TKRLHashedStringList::TKRLHashedStringList() = default;
TKRLHashedStringList::~TKRLHashedStringList() = default;

TKxSLHash& TKRLHashedStringList::HashIndex() const {
  if (!fHash) fHash = std::make_unique<TKxSLHash>(*this, 37);
  return *fHash;
}

template <typename F>
void TKRLHashedStringList::Maintain(F&& AChange) {
  try {
    AChange(HashIndex());
  } catch (...) {
    // Some entries may already be renumbered while the list is not, so the index can't be repaired
    // in place.
    fHash.reset();
    throw;
  }
}

int TKRLHashedStringList::IndexOf(StringView S) const {
  if (Sorted()) return TKRLStringList::IndexOf(S);
  TKxSLHash& hash = HashIndex();
  // The list's setting may have changed since the index was built; a difference rebuilds the index
  // here.
  hash.SetCaseSensitive(CaseSensitive());
  return hash.IndexOf(S);
}

int TKRLHashedStringList::AddObject(StringView S, TStringsObject AObject) {
  if (!Sorted() && IndexOf(S) >= 0) {
    switch (Duplicates()) {
      case dupIgnore:
        return GetCount();
      case dupError:
        Error(SDuplicateString);
      case dupAccept:
        break;
    }
  }
  return TKRLStringList::AddObject(S, AObject);
}

void TKRLHashedStringList::InsertItem(int AIndex, StringView S, TStringsObject AObject) {
  if (Sorted()) {
    TKRLStringList::InsertItem(AIndex, S, AObject);
    return;
  }
  Maintain([&](TKxSLHash& hash) {
    // Ascending, so that no entry ever says the count while the chains are still searched.
    for (int i = AIndex; i < GetCount(); ++i) hash.Modify(i, i + 1);
    TKRLStringList::InsertItem(AIndex, S, AObject);
    hash.Add(AIndex);
    hash.Grow();
  });
}

void TKRLHashedStringList::Delete(int AIndex) {
  if (Sorted() || AIndex < 0 || AIndex >= GetCount()) {
    TKRLStringList::Delete(AIndex);
    return;
  }
  Maintain([&](TKxSLHash& hash) {
    hash.Remove(AIndex);
    // Renumbering looks texts up at their old places, so the base delete comes last. Deleting item
    // 1 of 4 turns 2 into 1, then 3 into 2.
    for (int i = AIndex + 1; i < GetCount(); ++i) hash.Modify(i, i - 1);
    TKRLStringList::Delete(AIndex);
  });
}

void TKRLHashedStringList::Put(int AIndex, StringView S) {
  if (Sorted() || AIndex < 0 || AIndex >= GetCount()) {
    TKRLStringList::Put(AIndex, S);
    return;
  }
  Maintain([&](TKxSLHash& hash) {
    // Remove finds the entry by the old text and Add files it by the new one, hence the base Put
    // between them.
    hash.Remove(AIndex);
    TKRLStringList::Put(AIndex, S);
    hash.Add(AIndex);
  });
}

void TKRLHashedStringList::Exchange(int AIndex1, int AIndex2) {
  const int count = GetCount();
  if (Sorted() || AIndex1 < 0 || AIndex1 >= count || AIndex2 < 0 || AIndex2 >= count) {
    TKRLStringList::Exchange(AIndex1, AIndex2);
    return;
  }
  Maintain([&](TKxSLHash& hash) {
    hash.Exchange(AIndex1, AIndex2);
    TKRLStringList::Exchange(AIndex1, AIndex2);
  });
}

void TKRLHashedStringList::Clear() {
  if (fHash) fHash->Clear();
  TKRLStringList::Clear();
}

void TKRLHashedStringList::CustomSort(const TStringListSortCompare& ACompare) {
  fHash.reset();
  TKRLStringList::CustomSort(ACompare);
}

}  // namespace kx
