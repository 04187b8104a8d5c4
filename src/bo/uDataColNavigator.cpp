/*
 * Keeps a cursor over a data collection as a status, an index and the item at that index. Relative
 * moves treat BOF and EOF as places just outside the rows and end in SetCurrent, which takes the
 * item and asks the collection to prefetch. The collection's change link leads to Synchronize,
 * which looks the kept item up again and then follows it to its new index, or keeps the place when
 * the item is gone. Moving without a collection raises KxErrDataCollectionNotConnected.
 */
#include "bo/uDataColNavigator.h"

#include "core/iKRLSystem.h"
#include "core/uKxError.h"

namespace kx {

// Only a real change raises fStatusChanged. The flag makes SetCurrent and SetBookmark run in full
// even when the index or item is unchanged, as when stepping from BOF back to row 0.
void TKxNavigator::SetStatus(TKxNavigatorStatus AStatus) {
  if (AStatus == fStatus) return;
  fStatus = AStatus;
  fStatusChanged = true;
}

TKxDataCollectionNavigator::~TKxDataCollectionNavigator() {
  if (!fCollection) return;
  // An exception leaving a destructor would end the program, so a failure to unregister is only
  // reported.
  try {
    fCollection->RegisterLink(Link(), false);
  } catch (...) {
    DebugOutputFailure(u"TKxDataCollectionNavigator.Destroy");
  }
}

void TKxDataCollectionNavigator::CheckConnected() {
  if (!fCollection) throw KxError(KxErrDataCollectionNotConnected, SDataCollectionNotConnected, esFatal);
}

void TKxDataCollectionNavigator::SetCollection(const Ref<IKxCustomDataCollection>& Value) {
  if (Value == fCollection) return;
  if (fCollection) fCollection->RegisterLink(Link(), false);
  fCollection = Value;
  if (!fCollection) return;
  fCollection->RegisterLink(Link(), true);
  // Refresh returns at once on BOF or EOF, so a status left from the previous collection must be
  // replaced first.
  SetStatus(nsBrowse);
  fCurrent = 0;
  Refresh();
}

void TKxDataCollectionNavigator::CollectionChanged(void* Sender) {
  (void)Sender;
  CheckConnected();
  // In any other status there is no current row to follow, so the change is ignored.
  if (fStatus == nsBrowse) Synchronize();
}

void TKxDataCollectionNavigator::Synchronize() {
  const std::int32_t index = fCollection->IndexOf(fBookmark);
  if (index == fCurrent) return;
  if (index == -1) {
    fBookmark = nullptr;
    SetStatus(nsDeleted);
  }
  // A handler replaces the default repositioning; after a deletion it finds the status nsDeleted
  // and the bookmark null.
  if (fOnSynchronize) {
    fOnSynchronize(static_cast<TObject*>(this));
    return;
  }
  if (fStatus == nsDeleted)
    Refresh();
  else
    Resync();
}

void TKxDataCollectionNavigator::SetCurrent(std::int32_t Value) {
  CheckConnected();
  if (Value == fCurrent && !fStatusChanged) return;
  const std::int32_t count = fCollection->GetCount();
  // Checked before any field is written, so a bad index leaves the cursor where it was.
  if (Value < 0 || Value >= count) throw KxError(KxErrIndexOutOfBounds, SIndexOutOfBounds, esFatal);
  fStatusChanged = false;
  SetStatus(nsBrowse);
  fStatusChanged = false;
  // On the last row nothing lies ahead, so the prefetch turns back: with 10 rows, going from 4 to
  // 5 prefetches next, from 8 to 9 previous.
  const bool forward = Value >= fCurrent && Value + 1 != count;
  fCurrent = Value;
  fBookmark = fCollection->GetItem(Value);
  if (!fIsClosing) As<IKxDataCollection>(fCollection)->Prefetch(fCurrent, forward ? PrefetchNext : PrefetchPrev);
}

void TKxDataCollectionNavigator::SetBookmark(TKxDataItem* Value) {
  CheckConnected();
  if (Value == fBookmark && !fStatusChanged) return;
  // Unlike SetCurrent, this starts no prefetch.
  const std::int32_t index = fCollection->IndexOf(Value);
  if (index == -1) throw KxError(KxErrBookmarkNotFound, SBookmarkNotFound, esFatal);
  SetStatus(nsBrowse);
  fStatusChanged = false;
  fBookmark = Value;
  fCurrent = index;
}

TBytes TKxDataCollectionNavigator::GetBookmarkBytes() {
  CheckConnected();
  return fBookmark != nullptr ? fBookmark->AsDataBookmark() : TBytes();
}

void TKxDataCollectionNavigator::SetBookmarkBytes(const TBytes& Value) {
  CheckConnected();
  SetBookmark(DataBookmarkToDataItem(Value));
}

void TKxDataCollectionNavigator::GotoBookmark(const TBytes& ABookmark, std::int32_t& fRecNo) {
  SetBookmarkBytes(ABookmark);
  fRecNo = fCurrent;
}

void TKxDataCollectionNavigator::MoveBy(std::int32_t Delta) {
  CheckConnected();
  const std::int32_t count = fCollection->GetCount();
  std::int32_t target;
  // BOF counts as index -1 and EOF as index count. With 5 rows, a Delta of 1 from BOF gives 0, and
  // -1 from EOF gives 4.
  if (fStatus == nsBOF)
    target = Delta - 1;
  else if (fStatus == nsEOF)
    target = Delta + count;
  else
    target = Delta + fCurrent;
  // Running off either end changes only the status; fCurrent and fBookmark keep the last row.
  if (target < 0) {
    SetStatus(nsBOF);
  } else if (target >= count) {
    SetStatus(nsEOF);
  } else {
    SetStatus(nsBrowse);
    SetCurrent(target);
  }
}

void TKxDataCollectionNavigator::Move(std::int32_t Rows) {
  CheckConnected();
  if (Rows == 0) return;
  if (fCollection->IsEmpty()) {
    SetStatus(nsBOF);
    return;
  }
  MoveBy(Rows);
}

void TKxDataCollectionNavigator::MoveFirst() {
  CheckConnected();
  if (fCollection->GetCount() > 0) SetCurrent(0);
}

void TKxDataCollectionNavigator::MoveLast() {
  CheckConnected();
  const std::int32_t count = fCollection->GetCount();
  if (count > 0) SetCurrent(count - 1);
}

void TKxDataCollectionNavigator::MoveToBOF() {
  MoveFirst();
  if (!IsBOF()) MovePrev();
}

void TKxDataCollectionNavigator::MoveToEOF() {
  MoveLast();
  if (!IsEOF()) MoveNext();
}

void TKxDataCollectionNavigator::MoveToNavigatorCountIncOne() {
  CheckConnected();
  // The extra one matters from BOF: with 5 rows, 6 - 1 = 5 reaches EOF, while a move by 5 would
  // stop on row 4.
  Move(fCollection->GetCount() + 1);
}

void TKxDataCollectionNavigator::MovePrevAndGetResult(TGetResult& Result) {
  MovePrev();
  // Result is written only at BOF; otherwise the caller's value stands.
  if (IsBOF()) Result = grBOF;
}

void TKxDataCollectionNavigator::MoveFirstBeforeClose() {
  CheckConnected();
  // Suppresses the prefetch in SetCurrent, and is reset on failure too so that later moves
  // prefetch again.
  fIsClosing = true;
  try {
    MoveFirst();
  } catch (...) {
    fIsClosing = false;
    throw;
  }
  fIsClosing = false;
}

bool TKxDataCollectionNavigator::IsEmpty() {
  CheckConnected();
  return fCollection->IsEmpty();
}

std::int32_t TKxDataCollectionNavigator::GetCount() {
  CheckConnected();
  return fCollection->GetCount();
}

bool TKxDataCollectionNavigator::IsBOF() { return IsEmpty() || fStatus == nsBOF; }

bool TKxDataCollectionNavigator::IsEOF() { return IsEmpty() || fStatus == nsEOF; }

TKxDataItem* TKxDataCollectionNavigator::GetCurrentItem() {
  CheckConnected();
  if (fStatus != nsBrowse || fCollection->GetCount() == 0) return nullptr;
  return fCollection->GetItem(fCurrent);
}

void TKxDataCollectionNavigator::Refresh() {
  CheckConnected();
  if (fStatus == nsBOF || fStatus == nsEOF) return;
  if (fCollection->IsEmpty()) {
    SetStatus(nsBOF);
    return;
  }
  ResetToCurrent();
}

TKxDataItem* TKxDataCollectionNavigator::ResetToCurrent() {
  const std::int32_t count = fCollection->GetCount();
  // When the last of 5 rows is removed, index 4 becomes 3. The collection must not be empty, since
  // GetItem(0) would then raise.
  if (fCurrent >= count) fCurrent = count - 1;
  if (fCurrent < 0) fCurrent = 0;
  SetStatus(nsBrowse);
  fStatusChanged = false;
  fBookmark = fCollection->GetItem(fCurrent);
  return fBookmark;
}

void TKxDataCollectionNavigator::Resync() {
  CheckConnected();
  if (fStatus == nsBOF || fStatus == nsEOF) return;
  if (fCollection->IsEmpty()) {
    SetStatus(nsBOF);
    return;
  }
  ResyncToBookmark();
}

std::int32_t TKxDataCollectionNavigator::ResyncToBookmark() {
  // Keeps the item and corrects the index, the reverse of ResetToCurrent.
  const std::int32_t index = fCollection->IndexOf(fBookmark);
  if (index == -1) throw KxError(KxErrBookmarkNotFound, SBookmarkNotFound, esFatal);
  SetStatus(nsBrowse);
  fStatusChanged = false;
  fCurrent = index;
  return fCurrent;
}

bool TKxDataCollectionNavigator::InternalFirstGotoID(std::int32_t& fRecno, const String& fIDForOpen) {
  CheckConnected();
  const std::int32_t count = fCollection->GetCount();
  for (std::int32_t i = 0; i < count; ++i) {
    if (fCollection->GetItem(i)->ID() != fIDForOpen) continue;
    // Stops one row before the match: an ID at index 4 puts the cursor on 3. A match at index 0
    // sets fRecno to -1 and returns false without moving; with no match fRecno stays untouched.
    fRecno = i - 1;
    if (fRecno < 0) return false;
    SetCurrent(fRecno);
    return true;
  }
  return false;
}

void TKxDataCollectionNavigator::SetPositionToID(std::int32_t& fRecno, const String& AID) {
  CheckConnected();
  const std::int32_t count = fCollection->GetCount();
  for (std::int32_t i = 0; i < count; ++i) {
    if (fCollection->GetItem(i)->ID() != AID) continue;
    // The first match wins; without one, neither fRecno nor the cursor changes.
    fRecno = i;
    SetCurrent(i);
    return;
  }
}

void TKxDataCollectionNavigator::SetChanged(const String& AId) {
  CheckConnected();
  const std::int32_t index = fCollection->IndexOfKey(AId, false, false);
  if (index >= 0) fCollection->GetItem(index)->SetSelected(true);
}

void TKxDataCollectionNavigator::FindInSort(const String& ASortValue) {
  (void)ASortValue;
  CheckConnected();
  KRLSystem::NotImplemented();
}

}  // namespace kx
