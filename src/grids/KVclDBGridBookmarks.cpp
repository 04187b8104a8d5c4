// The data-aware grid's multi-selection. The hash set refuses changes while one of its
// enumerators lives, so every loop that removes bookmarks walks a snapshot of the set.
#include "core/KxDictionary.h"
#include "grids/KVclDBGrids.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

namespace {

constexpr StringView SDBGridsUnit = u"kx/kvcl/uVclDBGrids";
constexpr StringView SBookmarkDataSetClosed = u"Cannot perform this operation on a closed dataset";
constexpr StringView SBookmarkIndexError = u"List index out of bounds (%d)";

}  // namespace

TBookmarkList::TBookmarkList(TKVclCustomDBGrid* AGrid)
    : FList(CFxHashSetFactory<TBytes>::New(0)), FGrid(AGrid) {}

TBookmarkList::~TBookmarkList() {
  try {
    Clear();
  } catch (...) {
    // A grid that goes away cannot report a failed repaint request.
  }
}

// An empty list returns before any notification, so Changed does not run when nothing was
// selected. Inside an update the set and the cached array are still emptied at once, but the
// repaint and Changed wait for EndUpdate.
void TBookmarkList::Clear() {
  if (FList->GetCount() == 0) return;
  FList->Clear();
  FTempArray.clear();
  if (fUpdates == 0) {
    FGrid->Invalidate();
    Changed();
  }
}

TBookmark TBookmarkList::CurrentRow() const {
  if (!FLinkActive) throw EInvalidGridOperation(String(SBookmarkDataSetClosed));
  return FGrid->DataLink()->DataSet()->GetBookmark();
}

bool TBookmarkList::CurrentRowSelected() { return Find(CurrentRow()); }

void TBookmarkList::SetCurrentRowSelected(bool AValue) {
  const TBookmark current = CurrentRow();
  if (current.empty() || Find(current) == AValue) return;
  if (AValue)
    AddBookmark(current);
  else
    DeleteBookmark(current);
  FGrid->InvalidateRow(FGrid->Row());
}

// Leaving early when the state already matches keeps AddBookmark from meeting a duplicate and
// DeleteBookmark from throwing for a bookmark that is not in the set.
void TBookmarkList::SetSelected(const TBookmark& ABookmark, bool AValue) {
  if (ABookmark.empty() || Find(ABookmark) == AValue) return;
  if (AValue)
    AddBookmark(ABookmark);
  else
    DeleteBookmark(ABookmark);
  if (fUpdates == 0) FGrid->InvalidateRow(FGrid->Row());
}

void TBookmarkList::AddBookmark(const TBookmark& ABookmark) {
  FList->Add(ABookmark);
  if (fUpdates == 0) Changed();
  FTempArray.clear();
}

void TBookmarkList::DeleteBookmark(const TBookmark& ABookmark) {
  if (!FList->Contains(ABookmark)) throw EListError(String(SBookmarkIndexError));
  FList->Remove(ABookmark);
  Changed();
  FTempArray.clear();
}

int TBookmarkList::CompareBookmarks(const TBookmark& A, const TBookmark& B) const {
  return FGrid->DataLink()->DataSet()->CompareBookmarks(A, B);
}

// The data set decides equality through a linear scan. On a miss AIndex is left on the last
// position (2 for three items, 0 for none), so callers must go by the returned flag, as
// IndexOfInArray does.
bool TBookmarkList::FindInArray(const TBookmark& AItem, int& AIndex) {
  const std::vector<TBookmark>& items = ToArray();
  for (AIndex = 0; AIndex < static_cast<int>(items.size()); ++AIndex)
    if (CompareBookmarks(items[static_cast<std::size_t>(AIndex)], AItem) == 0) return true;
  if (AIndex > 0) --AIndex;
  return false;
}

int TBookmarkList::IndexOfInArray(const TBookmark& AItem) {
  int index = -1;
  return FindInArray(AItem, index) ? index : -1;
}

// An empty cache means "not built yet", so whatever changes FList must also clear FTempArray. The
// result refers to the cache itself: adding, deleting or clearing bookmarks makes a held reference
// stale.
const std::vector<TBookmark>& TBookmarkList::ToArray() {
  if (FTempArray.empty()) FTempArray = FList->ToArray();
  return FTempArray;
}

// Gives the first bookmark the enumerator meets, with no promise about which one. The list must
// not be empty.
TBookmark TBookmarkList::SomeOne() {
  Assert(Count() > 0, SDBGridsUnit, __LINE__);
  Ref<IEnumerator<TBytes>> e = FList->GetEnumerator();
  e->MoveNext();
  return e->GetCurrent();
}

// Updates nest: with fUpdates at 2 the first call just lowers it to 1, and the second reaches 0
// and reports once. A call without an open update is ignored.
void TBookmarkList::EndUpdate() {
  if (fUpdates <= 0) return;
  if (--fUpdates == 0) {
    Changed();
    FGrid->Invalidate();
  }
}

// The selection is dropped on opening as well as on closing, so no bookmark outlives the link
// state it was taken in.
void TBookmarkList::LinkActive(bool AValue) {
  Clear();
  FLinkActive = AValue;
}

void TBookmarkList::Delete() {
  TDataSet* dataSet = FGrid->DataLink()->DataSet();
  const TArray<TBytes> snapshot = FList->ToArray();
  dataSet->DisableControls();
  try {
    // Each bookmark leaves the set right after its row is deleted. If a deletion throws, the rows
    // already gone are no longer selected and the remaining ones still are.
    for (const TBookmark& bookmark : snapshot) {
      dataSet->GotoBookmark(bookmark);
      dataSet->Delete();
      DeleteBookmark(bookmark);
    }
  } catch (...) {
    dataSet->EnableControls();
    throw;
  }
  dataSet->EnableControls();
}

bool TBookmarkList::Refresh() {
  TDataSet* dataSet = FGrid->DataLink()->DataSet();
  Ref<IKxOwnGetInvalidBookmaks> own;
  const bool hasOwn = Supports(static_cast<IInterface*>(dataSet), own);
  dataSet->CheckBrowseMode();
  bool result = false;
  // A data set with its own bulk check gets the whole set in one call. A single bookmark, or a
  // data set without that interface, goes through BookmarkValid one by one.
  if (Count() != 1 && hasOwn) {
    const TArray<TBytes> invalid = own->GetInvalidBookmarks(FList)->ToArray();
    for (const TBookmark& bookmark : invalid) {
      DeleteBookmark(bookmark);
      result = true;
    }
  } else {
    const TArray<TBytes> snapshot = FList->ToArray();
    for (const TBookmark& bookmark : snapshot) {
      if (dataSet->BookmarkValid(bookmark)) continue;
      DeleteBookmark(bookmark);
      result = true;
    }
  }
  return result;
}

}  // namespace kx
