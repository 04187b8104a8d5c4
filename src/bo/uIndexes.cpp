/*
 * Holds the pairs in one string store that is appended to during a build and sorted when the
 * outermost build ends. The expected order is BeginBuild, AddKey for the pairs, EndBuild, then the
 * seeks, which assert that the index is built. Successful seeks and steps record their place in
 * fPosition, and NextKey, PrevKey and SeekNextKey start from it. That position is a plain list
 * index: adding or deleting a pair does not adjust it.
 */
#include "bo/uIndexes.h"

#include <algorithm>

#include "app/iPerformance.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

namespace {

// A progress hint is considered every this many pairs, and fixed once they took longer than
// the wait window's step.
constexpr int kIterateCheckEvery = 5000;
constexpr std::uint32_t kIterateWaitStepMs = 500;

}  // namespace

int TKxIndex::TKxStore::TKxStoreComparer::Compare(int AIndex1, int AIndex2) {
  const std::intptr_t a = fStore->GetDataValue(AIndex1);
  const std::intptr_t b = fStore->GetDataValue(AIndex2);
  // Compared rather than subtracted, because the difference of two references may not fit into the
  // int result.
  if (a == b) return 0;
  return a < b ? -1 : 1;
}

Ref<IKxKeyStringsDataComparer> TKxIndex::TKxStore::CreateDataComparer() {
  // The comparer keeps a plain pointer to this store, so it must not be used after the store is
  // gone.
  return MakeRef<TKxStoreComparer>(this);
}

TKxIndex::TKxIndex(bool ACaseSensitive)
    : fStrIndex(MakeRef<TKxStore>()), fPosition(std::make_unique<TIndexPosition>()) {
  fStrIndex->SetDuplicates(dupAccept);
  fStrIndex->SetCaseSensitive(ACaseSensitive);
  fStrIndex->SetKeyDataType(ktString);
}

int TKxIndex::Count() const { return fStrIndex->GetCount(); }

bool TKxIndex::AllowDuplicates() const { return fStrIndex->GetDuplicates() == dupAccept; }

void TKxIndex::SetAllowDuplicates(bool AValue) {
  // DoEndBuild puts back the setting saved by DoBeginBuild, so a change made during a build would
  // be lost.
  Assert(fBuilding == 0, u"The index is being built", SIndexesUnit, __LINE__);
  fStrIndex->SetDuplicates(AValue ? dupAccept : dupError);
}

TKxKeyDataType TKxIndex::KeyDataType() const { return fStrIndex->GetKeyDataType(); }

void TKxIndex::SetKeyDataType(TKxKeyDataType AValue) {
  Assert(fBuilding == 0, u"The index is being built", SIndexesUnit, __LINE__);
  // The pairs of a built index are already sorted by the old key type; another type would need
  // another order. Clear makes the change possible again.
  Assert(!fBuilded, u"The index is built", SIndexesUnit, __LINE__);
  fStrIndex->SetKeyDataType(AValue);
}

void TKxIndex::SetCapacity(int AValue) { fStrIndex->SetCapacity(AValue); }

void TKxIndex::BeginBuild() {
  Assert(!fBuilded, u"The index is built", SIndexesUnit, __LINE__);
  // Builds nest: only the outermost BeginBuild prepares the store, and after two calls the second
  // EndBuild does the sorting.
  if (fBuilding == 0) DoBeginBuild();
  ++fBuilding;
}

void TKxIndex::EndBuild() {
  Assert(!fBuilded, u"The index is built", SIndexesUnit, __LINE__);
  Assert(fBuilding > 0, u"The index is not being built", SIndexesUnit, __LINE__);
  --fBuilding;
  if (fBuilding == 0) DoEndBuild();
}

void TKxIndex::DoBeginBuild() {
  fStrIndex->SetSorted(false);
  fAllowDuplicates = AllowDuplicates();
  // Pairs are only appended while building, so equal keys must be accepted meanwhile.
  if (!fAllowDuplicates) fStrIndex->SetDuplicates(dupAccept);
}

void TKxIndex::DoEndBuild() {
  // The saved duplicates setting returns before the sort, so the sort runs under it. fBuilded is
  // set last, so an error raised by the sort leaves the index unbuilt.
  if (AllowDuplicates() != fAllowDuplicates) fStrIndex->SetDuplicates(fAllowDuplicates ? dupAccept : dupError);
  fStrIndex->SetSorted(true);
  fBuilded = true;
}

void TKxIndex::AddKey(const String& AKey, std::intptr_t ADataRef) { fStrIndex->AddData(AKey, ADataRef); }

bool TKxIndex::DeleteKey(const String& AKey, std::intptr_t ADataRef) {
  int index = -1;
  if (!fStrIndex->Find(AKey, index)) return false;
  // In a unique index the key alone identifies the pair, so ADataRef is not looked at.
  if (!AllowDuplicates()) {
    fStrIndex->Delete(index);
    return true;
  }
  // Walks forward only, so it relies on Find giving the first of the equal keys. With (A,1),
  // (A,4), (A,9), deleting (A,4) steps over the first pair and removes the second.
  for (int i = index; i < fStrIndex->GetCount() && fStrIndex->KeyCompare(fStrIndex->GetString(i), AKey) == 0; ++i) {
    if (fStrIndex->GetDataValue(i) == ADataRef) {
      fStrIndex->Delete(i);
      return true;
    }
  }
  return false;
}

bool TKxIndex::ChangeKey(const String& AKey, std::intptr_t ADataRef, const String& ANewKey) {
  // An unknown pair ends here, so the new key is never added without an old one being removed.
  if (!DeleteKey(AKey, ADataRef)) return false;
  try {
    AddKey(ANewKey, ADataRef);
  } catch (...) {
    // The new key was refused: the pair keeps its old key.
    PutBack(AKey, ADataRef);
    throw;
  }
  return true;
}

void TKxIndex::PutBack(const String& AKey, std::intptr_t ADataRef) {
  // The pair was there a moment ago, so it goes back even beside an equal key of a unique index
  // that was built with duplicates.
  const TDuplicates duplicates = fStrIndex->GetDuplicates();
  fStrIndex->SetDuplicates(dupAccept);
  try {
    // Goes straight to the store and not through the virtual AddKey, so an override that refused
    // the new key has no say here.
    fStrIndex->AddData(AKey, ADataRef);
  } catch (...) {
    fStrIndex->SetDuplicates(duplicates);
    throw;
  }
  fStrIndex->SetDuplicates(duplicates);
}

void TKxIndex::Clear() {
  fStrIndex->Clear();
  // Lets the next BeginBuild pass its assertion; until then the seeks assert.
  fBuilded = false;
  fPosition->Reset();
}

bool TKxIndex::NotFound(String& AKey, std::intptr_t& ADataRef) {
  AKey.clear();
  ADataRef = -1;
  return false;
}

bool TKxIndex::ReturnPair(int AIndex, String& AKey, std::intptr_t& ADataRef) {
  AKey = fStrIndex->GetString(AIndex);
  ADataRef = fStrIndex->GetDataValue(AIndex);
  fPosition->SetPosition(AIndex);
  return true;
}

bool TKxIndex::SeekKey(const String& AKey, std::intptr_t& ADataRef) {
  Assert(fBuilded, u"The index is not built", SIndexesUnit, __LINE__);
  int index = -1;
  if (!fStrIndex->Find(AKey, index)) {
    ADataRef = -1;
    return false;
  }
  ADataRef = fStrIndex->GetDataValue(index);
  fPosition->SetPosition(index);
  return true;
}

bool TKxIndex::SeekKeyEx(const String& AKey, String& AFindedKey, std::intptr_t& ADataRef, TKxSeekFlags AFlags) {
  Assert(fBuilded, u"The index is not built", SIndexesUnit, __LINE__);
  int index = -1;
  if (!fStrIndex->FindEx(AKey, index, AFlags)) return NotFound(AFindedKey, ADataRef);
  return ReturnPair(index, AFindedKey, ADataRef);
}

bool TKxIndex::SeekNextKey(const String& AKey, String& AFindedKey, std::intptr_t& ADataRef, TKxSeekFlags AFlags) {
  Assert(fBuilded, u"The index is not built", SIndexesUnit, __LINE__);
  Assert(fPosition->IsValid(), u"The index has no position", SIndexesUnit, __LINE__);
  if (AFlags.Contains(sfApprox)) return NextKey(AFindedKey, ADataRef);
  if (!NextKey(AFindedKey, ADataRef)) return false;
  String key = AFindedKey;
  // A prefix seek compares only as many characters as were asked for: for "AB" the next key "ABC"
  // is cut to "AB" and matches, while "AC" does not. Keys of other types are compared whole.
  if (AFlags.Contains(sfPartial) && TKxKeys::IsTextKeyDataType(KeyDataType()) && key.size() > AKey.size())
    key.resize(AKey.size());
  if (fStrIndex->KeyCompare(key, AKey) == 0) return true;
  // The position has moved on all the same.
  return NotFound(AFindedKey, ADataRef);
}

bool TKxIndex::FirstKey(String& AKey, std::intptr_t& ADataRef) {
  // Unlike a failed seek, this drops the old position even when the index turns out empty.
  fPosition->Reset();
  if (Count() == 0) return NotFound(AKey, ADataRef);
  return ReturnPair(0, AKey, ADataRef);
}

bool TKxIndex::LastKey(String& AKey, std::intptr_t& ADataRef) {
  fPosition->Reset();
  if (Count() == 0) return NotFound(AKey, ADataRef);
  return ReturnPair(Count() - 1, AKey, ADataRef);
}

bool TKxIndex::NextKey(String& AKey, std::intptr_t& ADataRef) {
  Assert(fPosition->IsValid(), u"The index has no position", SIndexesUnit, __LINE__);
  const int next = fPosition->Position() + 1;
  // At the end the position stays on the last pair. With three pairs and position 2, NextKey
  // fails, and PrevKey then returns pair 1.
  if (next >= Count()) return NotFound(AKey, ADataRef);
  return ReturnPair(next, AKey, ADataRef);
}

bool TKxIndex::PrevKey(String& AKey, std::intptr_t& ADataRef) {
  Assert(fPosition->IsValid(), u"The index has no position", SIndexesUnit, __LINE__);
  // After deletions the position may lie past the end; the previous pair is then the last one.
  const int previous = std::min(fPosition->Position(), Count()) - 1;
  if (previous < 0) return NotFound(AKey, ADataRef);
  return ReturnPair(previous, AKey, ADataRef);
}

void TKxIndex::Iterate(const TKxIndexIterateProc& AProc, bool ADescending, void* AData) {
  const std::uint32_t start = CFxPerformance::GetTickCount();
  int step = 0;
  int visited = 0;
  // The count is taken once, so the loop makes no more rounds when the procedure adds pairs.
  const int count = Count();
  for (int n = 0; n < count; ++n) {
    // Descending order leaves the positions still to come unchanged when the procedure deletes the
    // pair it was given.
    const int index = ADescending ? count - 1 - n : n;
    // The procedure may have deleted pairs.
    if (index >= Count()) continue;
    ++visited;
    // The time is checked only until step is set. If 5000 pairs took 300 ms and 10000 took 620 ms,
    // step becomes 10000 and the hint comes at 10000, 20000 and so on.
    if (step == 0 && visited % kIterateCheckEvery == 0 &&
        CFxPerformance::GetTickCount() - start > kIterateWaitStepMs)
      step = visited;
    String key = fStrIndex->GetString(index);
    std::intptr_t dataRef = fStrIndex->GetDataValue(index);
    AProc(key, dataRef, AData, step > 0 && visited % step == 0 ? visited : -1);
  }
}

}  // namespace kx
