// The business data grid's selected rows: selecting, unselecting and inverting by IDs or all at
// once, the selection as lists, the change bracket that reports a finished change once, and the
// selection in data-set order.
//
// Two strategies, chosen per call: a sequenced data set is walked through its collection (a
// framework data set) or record by record; otherwise rows are reached by bookmarks and the data
// set's own services. Choices of this unit:
// - A walk over the whole data set runs inside one change bracket, so that selecting many rows
//   reports one change, not one per row.
// - Unselecting by parameters on a sequenced data set that is not a framework one uses the
//   not-sequenced unselection, which needs a framework data set and says so.
// - The string parameters SelectedToParam adds carry no name: the callers read them by position.
// - Data sets of the in-memory table pack have no data set in this build: the current row's
//   selection is the base grid's answer for every data set.
#include <algorithm>
#include <cassert>
#include <utility>
#include <vector>

#include "bizgrids/uHelperTBookMarkList.h"
#include "bizgrids/uKxDBGrid.h"
#include "core/KxCollections.h"
#include "app/KxDialogs.h"
#include "bo/uBusinessKeyTyped.h"
#include "bo/uDataCol.h"
#include "bo/uKxValues.h"
#include "bizgrids/uKxInfoGridPanel.h"
#include "platform/rtl/Lists.h"
#include "core/uKxError.h"
#include "data/uDataDataSet.h"
#include "data/uKxCustomObjectDataSet.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NumberText.h"

namespace kx {

namespace {

constexpr StringView SNotSequencedNoSource =
    u"Checking if dataset is sequenced requires DataSource and DataSource.DataSet to be assigned.";
constexpr StringView SOnlyForIDs = u"Selecting rows based on params works only for IDs";
// The placeholder %0:s takes the method name that CheckNotPaging is given.
constexpr StringView SNotOnPaging = u"Method %0:s is not supported on PagingDataSet";
constexpr StringView SDataItemOnPaging = u"GetSelectedDataItem not implemented on PagingDataSet";
constexpr StringView SWaitCaption = u"Odznačovanie záznamov";
constexpr StringView SSelectingText = u"Označovanie záznamov v gride";
constexpr StringView SUnselectingText = u"Odznačovanie záznamov v gride";
// Number of loop steps between two updates of the wait text. A loop that tests its index from zero
// updates at 0, 100, 200; the record walk counts before it tests and so updates first at 100.
constexpr int kWaitStep = 100;

String CountText(StringView AText, int ACount) { return String(AText) + u": " + IntToStr(ACount); }

// A change bracket of the grid, closed also when the body raises.
class TSelectionBracket {
 public:
  explicit TSelectionBracket(TKxDBGrid& AGrid) : fGrid(AGrid) { fGrid.BeginSelectedRowsChange(); }
  // Locals declared after the bracket are destroyed before it, so the wait window is closed and
  // the controls are enabled again by the time an outermost bracket reports the change. Keep the
  // bracket declared first.
  ~TSelectionBracket() { fGrid.EndSelectedRowsChange(); }
  TSelectionBracket(const TSelectionBracket&) = delete;
  TSelectionBracket& operator=(const TSelectionBracket&) = delete;

 private:
  TKxDBGrid& fGrid;
};

// The thread's wait window, stopped also when the body raises.
class TWaitWindow {
 public:
  explicit TWaitWindow(StringView AText) { Dialogs()->StartWaitWin(String(SWaitCaption), String(AText), 0); }
  ~TWaitWindow() {
    // A destructor must not let an exception out: one leaving it, above all while another is being
    // handled, would end the program. A failure to close the window is therefore swallowed.
    try {
      Dialogs()->StopWaitWin(100);
    } catch (...) {
    }
  }
  TWaitWindow(const TWaitWindow&) = delete;
  TWaitWindow& operator=(const TWaitWindow&) = delete;
  // Static because it writes to the window through Dialogs(), not through an instance; a helper
  // such as SortedByID can update the text without being handed the object. The caller must have a
  // TWaitWindow open.
  static void Text(StringView AText, int ACount) { Dialogs()->SetWaitWinText(CountText(AText, ACount)); }
};

// The data set's controls, enabled again also when the body raises.
class TControlsDisabled {
 public:
  explicit TControlsDisabled(TDataSet& ADataSet) : fDataSet(ADataSet) { fDataSet.DisableControls(); }
  // Runs on every way out of the scope, so each DisableControls is matched by one EnableControls.
  ~TControlsDisabled() { fDataSet.EnableControls(); }
  TControlsDisabled(const TControlsDisabled&) = delete;
  TControlsDisabled& operator=(const TControlsDisabled&) = delete;

 private:
  TDataSet& fDataSet;
};

// A null data set counts as not paging, so callers may ask before they have checked for one.
bool IsPaging(TDataSet* ADataSet) {
  Ref<IKxPagingDataSet> paging;
  return ADataSet != nullptr && Supports<IKxPagingDataSet>(static_cast<IInterface*>(ADataSet), paging);
}

void CheckNotPaging(TDataSet* ADataSet, StringView AMethod) {
  if (IsPaging(ADataSet)) throw ENotSupportedException(Format(SNotOnPaging, {String(AMethod)}));
}

// The items of a framework data set with their IDs, sorted by ID as business keys of ktString.
std::vector<std::pair<String, TKxDataItem*>> SortedByID(TKxDataDataSet& AData, int* AVisits = nullptr,
                                                         StringView AWaitText = {}) {
  // Each ID is read once here and kept beside its item, so neither the sort nor the searches call
  // GetID again. AVisits is only read: it supplies the number for the wait text, and null means
  // that no text is written.
  std::vector<std::pair<String, TKxDataItem*>> items;
  const Ref<IKxCustomDataCollection>& collection = AData.Collection();
  const int count = collection->GetCount();
  items.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    TKxDataItem* item = collection->GetItem(i);
    items.emplace_back(item->GetID(), item);
    if (AVisits != nullptr && i % kWaitStep == 0) TWaitWindow::Text(AWaitText, *AVisits);
  }
  // FindSorted depends on this order, so its callers have to compare in a way that agrees with
  // ktString comparison. Items with equal IDs stay in collection order.
  std::stable_sort(items.begin(), items.end(), [](const auto& A, const auto& B) {
    return CfxBusinessKey::Compare(ktString, A.first, B.first) < 0;
  });
  return items;
}

// The item whose ID AID is, by binary search with ACompare (the key against AID: <0, 0, >0).
template <typename TCompare>
TKxDataItem* FindSorted(const std::vector<std::pair<String, TKxDataItem*>>& AItems, TCompare ACompare) {
  // The search keeps the half-open range from low up to but excluding high. For the last of five
  // items: low 0, high 5, middle 2 is too small, so low becomes 3; middle is then 4 and matches.
  // If several items share the ID, whichever the halving meets first is returned.
  std::size_t low = 0;
  std::size_t high = AItems.size();
  while (low < high) {
    // Adding half the distance to low cannot overflow as low + high could, and it keeps middle
    // below high, so both branches shrink the range and the loop ends.
    const std::size_t middle = low + (high - low) / 2;
    const int order = ACompare(AItems[middle].first);
    if (order == 0) return AItems[middle].second;
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return nullptr;
}

}  // namespace

// ---- What the data set is ----

bool TKxDBGrid::IsDataSetSequenced() {
  // Raises instead of answering false, so methods that accept a grid without a data set test
  // GetDataSet() before they come here.
  if (DataSource() == nullptr || DataSource()->DataSet() == nullptr) throw KxError(SNotSequencedNoSource);
  TDataSet* dataSet = DataSource()->DataSet();
  // The data set's own yes wins, even with a filter handler attached. That is why
  // SelectRowsSequenced still has to look at OnFilterRecord itself.
  if (dataSet->IsSequenced()) return true;
  // A data set that says no is still treated as sequenced if it is not a paging one and has no
  // filter handler.
  return !IsPaging(dataSet) && !dataSet->OnFilterRecord;
}

bool TKxDBGrid::IsDataDataSetDriven() { return dynamic_cast<TKxDataDataSet*>(GetDataSet()) != nullptr; }

bool TKxDBGrid::IsDataSetDriven() { return DataSource() != nullptr && DataSource()->DataSet() != nullptr; }

TKxDataItem* TKxDBGrid::DataItem(const TBookmark& ABookmark) {
  TDataSet* dataSet = GetDataSet();
  // The paging test comes before the cast, so a paging data set raises while any other data set
  // that is not a framework one, or none at all, simply gives null.
  if (IsPaging(dataSet)) throw KxError(SDataItemOnPaging);
  auto* data = dynamic_cast<TKxDataDataSet*>(dataSet);
  if (data == nullptr) return nullptr;
  // Starts as null because the result of the lookup is not examined; callers test the item before
  // they use it.
  TKxDataItem* item = nullptr;
  data->Collection()->GetDataItemByBookmark(ABookmark, item);
  return item;
}

String TKxDBGrid::GetID(const TBookmark& ABookmark) {
  // Unlike DataItem, this needs no item, only a data set that can turn a bookmark into an ID. A
  // missing data set or one of another class raises EInvalidCast.
  auto* data = dynamic_cast<TKxCustomObjectDataSet*>(GetDataSet());
  if (data == nullptr) throw EInvalidCast(String(SInvalidCast));
  return data->BookmarkToID(ABookmark);
}

// ---- Selecting ----

int TKxDBGrid::SelectRowsFromParams(TKxParameters* AParams) {
  // Null parameters leave this list empty, which SelectRowsSequenced and SelectRowsInCommonDataSet
  // read as every row. A parameter list that exists but holds nothing selects nothing and returns
  // 0.
  TStringList ids;
  if (AParams != nullptr) {
    if (AParams->Count() == 0) return 0;
    // Only the first parameter's type is tested; it stands for the whole list.
    if (CfxBusinessKeyTyped::KeyDataTypeFromDataType(AParams->Params(0)->DataType()) != ktString) {
      throw KxError(SOnlyForIDs);
    }
    AParams->ValuesToStrings(&ids);
  }
  return SelectRows(&ids);
}

int TKxDBGrid::SelectRows(const String& ARows) {
  TStringList ids;
  // Splits at semicolons and drops empty pieces: "A1;;B2" gives A1 and B2. A text with no ID in
  // it, such as an empty one, gives an empty list, and that means every row, not none.
  std::size_t from = 0;
  while (from <= ARows.size()) {
    std::size_t to = ARows.find(u';', from);
    if (to == String::npos) to = ARows.size();
    if (to > from) ids.Add(StringView(ARows).substr(from, to - from));
    // Steps past the semicolon. After the last piece this is one more than the size, which ends
    // the loop.
    from = to + 1;
  }
  return SelectRows(&ids);
}

int TKxDBGrid::SelectRows(TStrings* ARows) {
  TKxDBGridProfilerBracket profile(*this, u"SelectRows");
  // Has to come before IsDataSetSequenced, which raises when there is no data set.
  if (GetDataSet() == nullptr) return 0;
  return IsDataSetSequenced() ? SelectRowsSequenced(ARows) : SelectRowsNotSequenced(ARows);
}

int TKxDBGrid::SelectRowsSequenced(TStrings* AIDs) {
  auto* data = dynamic_cast<TKxDataDataSet*>(GetDataSet());
  // The collection can be walked directly only for a framework data set without a filter handler.
  // Otherwise the rows are those that the data set's own First and Next yield.
  if (data == nullptr || data->OnFilterRecord) return SelectRowsInCommonDataSet(hsAll, AIDs);
  TSelectionBracket bracket(*this);
  int result = 0;
  {
    // The inner block closes the wait window before the grid is repainted below, while the change
    // bracket is still open.
    TWaitWindow wait(SSelectingText);
    TBookmarkList& selection = SelectedRows();
    // Null and empty both mean every row. Rows selected earlier stay selected in either branch, as
    // nothing is cleared first.
    if (AIDs == nullptr || AIDs->Count() == 0) {
      const Ref<IKxCustomDataCollection>& collection = data->Collection();
      const int count = collection->GetCount();
      for (int i = 0; i < count; ++i) {
        TBookmarkListHelper::SelectBookmark(selection, collection->GetItem(i)->AsDataBookmark());
        if (i % kWaitStep == 0) TWaitWindow::Text(SSelectingText, selection.Count());
      }
    } else {
      // Holds the count from before the sort. Nothing is selected while sorting, so the number
      // shown stays right without being updated.
      int visits = selection.Count();
      // Sorting once and then searching by halves spares a pass over the whole collection for each
      // requested ID.
      const auto items = SortedByID(*data, &visits, SSelectingText);
      for (int i = 0; i < AIDs->Count(); ++i) {
        const String id = AIDs->Get(i);
        TKxDataItem* item =
            FindSorted(items, [&id](const String& AKey) { return CfxBusinessKey::Compare(ktString, AKey, id); });
        // IDs without a matching item are passed over silently.
        if (item != nullptr) TBookmarkListHelper::SelectBookmark(selection, item->AsDataBookmark());
        if (i % kWaitStep == 0) TWaitWindow::Text(SSelectingText, selection.Count());
      }
    }
    // This is the size of the whole selection, not the number of rows added: with three rows
    // already selected and two new ones, the result is 5.
    result = selection.Count();
  }
  Invalidate();
  return result;
}

int TKxDBGrid::SelectRowsNotSequenced(TStrings* AIDs) {
  TDataSet* dataSet = GetDataSet();
  Ref<IKxDataSetBulkSelect> bulk;
  // A data set without the bulk service falls back to the record walk, which opens its own bracket
  // and wait window.
  if (!Supports<IKxDataSetBulkSelect>(static_cast<IInterface*>(dataSet), bulk)) {
    return SelectRowsInCommonDataSet(hsAll, AIDs);
  }
  TSelectionBracket bracket(*this);
  TWaitWindow wait(SSelectingText);
  TControlsDisabled disabled(*dataSet);
  const TBookmark saved = dataSet->GetBookmark();
  bulk->SelectRows(SelectedRows(), AIDs);
  // The cursor is moved back only if the bulk call left it on another record, which avoids a
  // needless jump. An empty bookmark means there was no position to keep.
  if (!saved.empty() && dataSet->CompareBookmarks(saved, dataSet->GetBookmark()) != 0) dataSet->GotoBookmark(saved);
  return SelectedRows().Count();
}

int TKxDBGrid::SelectRowsInCommonDataSet(TKxHowToSelectCommonDataSet AHow, TStrings* AList) {
  TKxDBGridProfilerBracket profile(*this, u"SelectRowsInCommonDataSet");
  TDataSet* dataSet = GetDataSet();
  auto* data = dynamic_cast<TKxDataDataSet*>(dataSet);
  // Matching by ID reads the current item, so it needs a framework data set as well as a list that
  // is not empty. When this is false, a walk that does not invert takes each row.
  const bool byID = data != nullptr && AList != nullptr && AList->Count() > 0;
  TBookmarkList& selection = SelectedRows();
  TSelectionBracket bracket(*this);
  TWaitWindow wait(SSelectingText);
  TControlsDisabled disabled(*dataSet);
  const TBookmark saved = dataSet->GetBookmark();
  try {
    int rows = 0;
    for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) {
      const TBookmark bookmark = dataSet->GetBookmark();
      // Inverting flips each visited row and never looks at AList.
      if (AHow == hsInverse) {
        TBookmarkListHelper::ToggleBookmark(selection, bookmark);
      } else if (!selection.Find(bookmark)) {
        TKxDataItem* item = byID ? data->GetCurrentItem() : nullptr;
        if (!byID || (item != nullptr && AList->IndexOf(item->GetID()) >= 0)) {
          TBookmarkListHelper::SelectBookmark(selection, bookmark);
        }
      }
      if (++rows % kWaitStep == 0) TWaitWindow::Text(SSelectingText, selection.Count());
    }
  } catch (...) {
    // Restores the cursor before passing the exception on. The bookmark is tested first because
    // its record may no longer be there, and a failing jump would replace the original exception.
    if (!saved.empty() && dataSet->BookmarkValid(saved)) dataSet->GotoBookmark(saved);
    throw;
  }
  if (!saved.empty() && dataSet->BookmarkValid(saved)) {
    if (dataSet->CompareBookmarks(saved, dataSet->GetBookmark()) != 0) dataSet->GotoBookmark(saved);
  } else {
    // With no usable old position, the cursor would otherwise stay behind the last record, where
    // the walk ended.
    dataSet->First();
  }
  return selection.Count();
}

// ---- Unselecting ----

int TKxDBGrid::UnSelectRows(TKxParameters* AParams) {
  if (GetDataSet() == nullptr) return 0;
  // Null and empty differ here: null clears the whole selection, while an empty list names no rows
  // and changes nothing.
  if (AParams != nullptr && AParams->Count() == 0) return 0;
  return IsDataSetSequenced() ? UnSelectRowsSequenced(AParams) : UnSelectRowsNotSequenced(AParams);
}

int TKxDBGrid::ClearSelection() {
  // For a framework data set the result is the number of rows still selected, so 0, in line with
  // the other unselecting methods.
  if (dynamic_cast<TKxDataDataSet*>(GetDataSet()) != nullptr) {
    {
      // The block ends the bracket before the repaint, so an outermost call has reported the
      // change by then. Inside a caller's bracket the report waits for that one to end.
      TSelectionBracket bracket(*this);
      SelectedRows().Clear();
    }
    Invalidate();
    return 0;
  }
  // Callers of other data sets learn how many rows the clearing dropped.
  const int result = SelectedRows().Count();
  SelectedRows().Clear();
  return result;
}

int TKxDBGrid::UnSelectRowsSequenced(TKxParameters* AParams) {
  if (AParams == nullptr) return ClearSelection();
  auto* data = dynamic_cast<TKxDataDataSet*>(GetDataSet());
  if (data == nullptr) return UnSelectRowsNotSequenced(AParams);
  TSelectionBracket bracket(*this);
  int result = 0;
  {
    TWaitWindow wait(SUnselectingText);
    TBookmarkList& selection = SelectedRows();
    // No counter is passed, so the sort writes no wait text; the loop below does.
    const auto items = SortedByID(*data);
    for (int i = 0; i < AParams->Count(); ++i) {
      const TKxParameter* param = AParams->Params(i);
      // The comparison is the parameter's against the key; the search wants the key's.
      TKxDataItem* item = FindSorted(items, [param](const String& AKey) {
        // With parameter "B" and key "A" the comparison is positive; negated it says that the key
        // is too small, and the search goes on in the upper half. Without the sign change it would
        // move away from the match.
        return -CfxBusinessKeyTyped::CompareParameterWithString(param, AKey);
      });
      if (item != nullptr) TBookmarkListHelper::UnselectBookmark(selection, item->AsDataBookmark());
      if (i % kWaitStep == 0) TWaitWindow::Text(SUnselectingText, selection.Count());
    }
    // Counts the rows that remain selected, not those removed.
    result = selection.Count();
  }
  Invalidate();
  return result;
}

int TKxDBGrid::UnSelectRowsNotSequenced(TKxParameters* AParams) {
  if (AParams == nullptr) return ClearSelection();
  TDataSet* dataSet = GetDataSet();
  if (dynamic_cast<TKxDataDataSet*>(dataSet) == nullptr) throw EInvalidCast(String(SInvalidCast));
  TSelectionBracket bracket(*this);
  TWaitWindow wait(SUnselectingText);
  TStringList ids;
  AParams->ValuesToStrings(&ids);
  // A sorted list finds entries by binary search, which matters because IndexOf is called once for
  // each selected row.
  ids.SetSorted(true);
  TControlsDisabled disabled(*dataSet);
  const TBookmark saved = dataSet->GetBookmark();
  TBookmarkList& selection = SelectedRows();
  // The loop removes entries from the selection, so it runs over a copy; indexing the live list
  // would skip the entry after each removal.
  const std::vector<TBookmark> snapshot = selection.ToArray();
  try {
    for (std::size_t i = 0; i < snapshot.size(); ++i) {
      // Works from the selected bookmarks to the IDs, not from the parameters to the rows, so the
      // work follows the size of the selection and the data set is not walked.
      if (ids.IndexOf(GetID(snapshot[i])) >= 0) TBookmarkListHelper::UnselectBookmark(selection, snapshot[i]);
      if (i % kWaitStep == 0) TWaitWindow::Text(SUnselectingText, selection.Count());
    }
  } catch (...) {
    // The same restoring step is needed on both ways out, here before the exception goes on and
    // below after a normal end.
    if (!saved.empty() && dataSet->CompareBookmarks(saved, dataSet->GetBookmark()) != 0) dataSet->GotoBookmark(saved);
    throw;
  }
  if (!saved.empty() && dataSet->CompareBookmarks(saved, dataSet->GetBookmark()) != 0) dataSet->GotoBookmark(saved);
  return selection.Count();
}

// ---- Inverting ----

void TKxDBGrid::InvertSelectedRows() {
  TKxDBGridProfilerBracket profile(*this, u"InvertSelectedRows");
  TDataSet* dataSet = GetDataSet();
  if (dataSet == nullptr) return;
  if (IsDataSetSequenced()) {
    // Without a collection to work with, the record walk flips each row in a single pass.
    if (dynamic_cast<TKxDataDataSet*>(dataSet) == nullptr) {
      SelectRowsInCommonDataSet(hsInverse, nullptr);
      return;
    }
    // Remembers the present selection by ID before SelectAll, after which the old rows could no
    // longer be told from the new. With rows A, B, C and B selected, the list holds B, everything
    // is selected, then B is unselected, leaving A and C.
    TKxParameters selected;
    for (const TBookmark& bookmark : std::vector<TBookmark>(SelectedRows().ToArray())) {
      TKxDataItem* item = DataItem(bookmark);
      // A bookmark that leads to no item has no ID to remember, so it is left out.
      if (item == nullptr) continue;
      TKxParameter* param = TKxParameter::CreateFromDataType(dtString, u"ID");
      param->SetAsString(item->GetID());
      selected.Add(param);
    }
    // Joins SelectAll and the unselection into one reported change. Without it listeners would
    // also be told of the moment when every row is selected.
    TSelectionBracket bracket(*this);
    SelectAll();
    if (selected.Count() > 0) UnSelectRows(&selected);
    return;
  }
  Ref<IKxDataSetBulkSelect> bulk;
  if (Supports<IKxDataSetBulkSelect>(static_cast<IInterface*>(dataSet), bulk)) {
    TSelectionBracket bracket(*this);
    TWaitWindow wait(SSelectingText);
    bulk->InvertRows(SelectedRows());
    return;
  }
  // Last resort for a data set that is neither sequenced nor able to invert by itself.
  SelectRowsInCommonDataSet(hsInverse, nullptr);
}

// ---- Moving between selected rows ----

bool TKxDBGrid::GotoNextBookmark() { return IsDataSetSequenced() ? GotoNextBookmarkSequenced() : GotoNextBookmarkNotSequenced(); }

bool TKxDBGrid::GotoPrevBookmark() { return IsDataSetSequenced() ? GotoPrevBookmarkSequenced() : GotoPrevBookmarkNotSequenced(); }

bool TKxDBGrid::GotoSelectedSequenced(int ADirection) {
  auto* data = dynamic_cast<TKxDataDataSet*>(GetDataSet());
  if (data == nullptr) return false;
  const Ref<IKxCustomDataCollection>& collection = data->Collection();
  TKxDataItem* current = data->GetCurrentItem();
  // No current item gives -1, and a negative index from the collection is treated alike: there is
  // no place to start from, so the cursor stays.
  const int start = current == nullptr ? -1 : collection->IndexOf(current);
  if (start < 0) return false;
  TBookmarkList& selection = SelectedRows();
  const int count = collection->GetCount();
  // Starts beside the current row, so that row is never its own target, and stops at either end
  // without wrapping. From index 4, a direction of -1 tries 3, 2, 1, 0. ADirection must not be
  // zero, or the index would never advance.
  for (int i = start + ADirection; i >= 0 && i < count; i += ADirection) {
    TKxDataItem* item = collection->GetItem(i);
    if (selection.Find(item->AsDataBookmark())) {
      data->SetDataBookmark(item);
      return true;
    }
  }
  return false;
}

bool TKxDBGrid::GotoSelectedNotSequenced(int ADirection) {
  TDataSet* dataSet = GetDataSet();
  if (dynamic_cast<TKxDataDataSet*>(dataSet) == nullptr) throw EInvalidCast(String(SInvalidCast));
  TBookmarkList& selection = SelectedRows();
  if (selection.Count() == 0) return false;
  // Keeps the attached controls from following the cursor until the move is finished.
  TControlsDisabled disabled(*dataSet);
  const TBookmark current = dataSet->GetBookmark();
  // An unselected current row joins the ordered list for this call only, so that it can be placed.
  const bool withCurrent = !selection.Find(current);
  fAddActualBookmartToSortedSelectedRows = withCurrent;
  // A list cached earlier would lack the current row, so it is dropped and GetSortedSelectedRows
  // builds one that includes it. If the current row is selected, the cached list can serve as it
  // is.
  if (withCurrent) fSortedSelectedRows = nullptr;
  bool moved = false;
  try {
    const Ref<IKxBookmarkList> sorted = GetSortedSelectedRows();
    int position = -1;
    for (int i = 0; i < sorted->GetCount(); ++i) {
      // Positions are compared by the data set, not by the raw contents of the bookmarks.
      if (dataSet->CompareBookmarks(sorted->GetItem(i), current) == 0) {
        position = i;
        break;
      }
    }
    const int target = position + ADirection;
    // The test of position matters: if the current row were not found, -1 plus a forward step
    // would give 0 and jump to the first row. With records 2 and 7 selected and the cursor on 5,
    // the list is 2, 5, 7; position is 1, so forward leads to 7 and back to 2.
    if (position >= 0 && target >= 0 && target < sorted->GetCount()) {
      dataSet->GotoBookmark(sorted->GetItem(target));
      moved = true;
    }
  } catch (...) {
    // The list built for this call contains a row that is not selected, so it must not remain in
    // the cache, even after a failure. The flag is cleared for the same reason.
    if (withCurrent) fSortedSelectedRows = nullptr;
    fAddActualBookmartToSortedSelectedRows = false;
    throw;
  }
  if (withCurrent) fSortedSelectedRows = nullptr;
  fAddActualBookmartToSortedSelectedRows = false;
  return moved;
}

// ---- The selection as lists ----

std::vector<TKxDataItem*> TKxDBGrid::SortedSelectedItems() {
  std::vector<TKxDataItem*> items;
  auto* data = dynamic_cast<TKxDataDataSet*>(GetDataSet());
  if (data == nullptr) return items;
  CheckNotPaging(data, u"FillSortedListFromSelectedRows");
  TBookmarkList& selection = SelectedRows();
  const int wanted = selection.Count();
  // With nothing selected the current row stands in for the selection; this applies to each list
  // that is built on this method.
  if (wanted == 0) {
    if (TKxDataItem* current = data->GetCurrentItem()) items.push_back(current);
    return items;
  }
  if (!IsDataSetSequenced()) {
    // Without a sequence to walk, the data set itself puts the bookmarks in order, and each is
    // then turned into its item.
    const Ref<IKxBookmarkList> sorted = data->SortBookmarkList(selection.List());
    for (int i = 0; i < sorted->GetCount(); ++i) {
      if (TKxDataItem* item = DataItem(sorted->GetItem(i))) items.push_back(item);
    }
    return items;
  }
  const Ref<IKxCustomDataCollection>& collection = data->Collection();
  const int count = collection->GetCount();
  // Walking the collection gives data-set order without sorting. The walk stops once as many items
  // are found as there are selected rows: with three selected among the first ten, the rest is not
  // visited.
  for (int i = 0; i < count && static_cast<int>(items.size()) < wanted; ++i) {
    TKxDataItem* item = collection->GetItem(i);
    if (selection.Find(item->AsDataBookmark())) items.push_back(item);
  }
  return items;
}

std::vector<TKxDataItem*> TKxDBGrid::SelectedItems(bool AUseRowSelect, StringView AMethod) {
  std::vector<TKxDataItem*> items;
  auto* data = dynamic_cast<TKxDataDataSet*>(GetDataSet());
  if (data == nullptr) return items;
  // AMethod serves only to name the caller in the paging exception.
  CheckNotPaging(data, AMethod);
  TBookmarkList& selection = SelectedRows();
  // Runs over a copy, so the loop does not depend on the live list. The items come in the order of
  // the selection, not of the data set.
  for (const TBookmark& bookmark : std::vector<TBookmark>(selection.ToArray())) {
    if (TKxDataItem* item = DataItem(bookmark)) items.push_back(item);
  }
  // The fallback looks at the selection, not at the items found: if rows are selected but none
  // leads to an item, the result stays empty and the current row is not added.
  if (selection.Count() == 0 && AUseRowSelect) {
    if (TKxDataItem* current = data->GetCurrentItem()) items.push_back(current);
  }
  return items;
}

std::vector<String> TKxDBGrid::SelectedIDs(bool AUseRowSelect) {
  std::vector<String> ids;
  TDataSet* dataSet = GetDataSet();
  if (dynamic_cast<TKxDataDataSet*>(dataSet) == nullptr) return ids;
  if (IsDataSetSequenced()) {
    for (TKxDataItem* item : SelectedItems(AUseRowSelect, u"FillListFromSelectedRows")) ids.push_back(item->GetID());
    return ids;
  }
  // IDs are taken straight from the bookmarks here because DataItem raises on a paging data set,
  // while GetID does not need an item.
  TBookmarkList& selection = SelectedRows();
  for (const TBookmark& bookmark : std::vector<TBookmark>(selection.ToArray())) ids.push_back(GetID(bookmark));
  if (selection.Count() == 0 && AUseRowSelect) {
    const TBookmark current = dataSet->GetBookmark();
    if (!current.empty() && dataSet->BookmarkValid(current)) ids.push_back(GetID(current));
  }
  return ids;
}

std::vector<String> TKxDBGrid::SortedSelectedIDs() {
  std::vector<String> ids;
  TDataSet* dataSet = GetDataSet();
  if (dynamic_cast<TKxDataDataSet*>(dataSet) == nullptr) return ids;
  // Sorts bookmarks and reads their IDs without going through items. With nothing selected, or on
  // a sequenced data set, SortedSelectedItems does the work, including its fallback to the current
  // row.
  if (SelectedRows().Count() > 0 && !IsDataSetSequenced()) {
    auto* objects = dynamic_cast<TKxCustomObjectDataSet*>(dataSet);
    if (objects == nullptr) throw EInvalidCast(String(SInvalidCast));
    const Ref<IKxBookmarkList> sorted = objects->SortBookmarkList(SelectedRows().List());
    for (int i = 0; i < sorted->GetCount(); ++i) ids.push_back(objects->BookmarkToID(sorted->GetItem(i)));
    return ids;
  }
  for (TKxDataItem* item : SortedSelectedItems()) ids.push_back(item->GetID());
  return ids;
}

void TKxDBGrid::FillListFromCurrentRow(const Ref<IKxList<TKxDataItem*>>& AList) {
  if (!AList) return;
  AList->Clear();
  auto* data = dynamic_cast<TKxDataDataSet*>(GetDataSet());
  if (data == nullptr) return;
  CheckNotPaging(data, u"FillListFromCurrentRow");
  if (TKxDataItem* current = data->GetCurrentItem()) AList->Add(current);
}

void TKxDBGrid::FillListFromCurrentRow(TStrings* AList) {
  assert(AList != nullptr);
  AList->Clear();
  const Ref<IKxList<TKxDataItem*>> items = CFxDataItemListFactory::New();
  // Goes through the item overload, and so raises on a paging data set just as that one does.
  FillListFromCurrentRow(items);
  for (int i = 0; i < items->GetCount(); ++i) AList->Add(items->GetItem(i)->GetID());
}

void TKxDBGrid::FillListFromCurrentRow(const Ref<IKxList<String>>& AList) {
  if (!AList) return;
  AList->Clear();
  auto* data = dynamic_cast<TKxDataDataSet*>(GetDataSet());
  if (data == nullptr) return;
  // Reads the current item without a paging check, unlike the two overloads above.
  if (TKxDataItem* current = data->GetCurrentItem()) AList->Add(current->GetID());
}

void TKxDBGrid::FillListFromSelectedRows(const Ref<IKxList<TKxDataItem*>>& AList, bool AUseRowSelect) {
  if (!AList) return;
  AList->Clear();
  for (TKxDataItem* item : SelectedItems(AUseRowSelect, u"FillListFromSelectedRows")) AList->Add(item);
}

void TKxDBGrid::FillListFromSelectedRows(const Ref<IKxList<String>>& AList, bool AUseRowSelect) {
  TKxDBGridProfilerBracket profile(*this, u"FillListFromSelectedRows.IKxList");
  if (!AList) return;
  AList->Clear();
  for (const String& id : SelectedIDs(AUseRowSelect)) AList->Add(id);
}

void TKxDBGrid::FillListFromSelectedRows(const Ref<IKxHashSet<String>>& AList, bool AUseRowSelect) {
  if (!AList) return;
  AList->Clear();
  // The set keeps each ID once, so it can hold fewer entries than there are selected rows.
  for (const String& id : SelectedIDs(AUseRowSelect)) AList->Add(id);
}

void TKxDBGrid::FillListFromSelectedRows(TStrings* AList, bool AUseRowSelect) {
  TKxDBGridProfilerBracket profile(*this, u"FillListFromSelectedRows.TStrings");
  assert(AList != nullptr);
  AList->Clear();
  for (const String& id : SelectedIDs(AUseRowSelect)) AList->Add(id);
}

void TKxDBGrid::FillListFromSelectedRows(const Ref<IKxList<Ref<IKxBusinessMoniker>>>& AList, bool AUseRowSelect) {
  TKxDBGridProfilerBracket profile(*this, u"FillListFromSelectedRows.IKxListOfMonikers");
  assert(AList);
  AList->Clear();
  TDataSet* dataSet = GetDataSet();
  auto* objects = dynamic_cast<TKxCustomObjectDataSet*>(dataSet);
  // The list is cleared before this test, so a data set that cannot supply monikers leaves it
  // empty, not with old content.
  if (objects == nullptr) return;
  // The monikers come by ID from the data set itself, whatever the strategy.
  TBookmarkList& selection = SelectedRows();
  std::vector<String> ids;
  for (const TBookmark& bookmark : std::vector<TBookmark>(selection.ToArray())) ids.push_back(GetID(bookmark));
  if (selection.Count() == 0 && AUseRowSelect) {
    const TBookmark current = dataSet->GetBookmark();
    if (!current.empty() && dataSet->BookmarkValid(current)) ids.push_back(GetID(current));
  }
  for (const String& id : ids) AList->Add(objects->GetMonikerById(id));
}

void TKxDBGrid::FillListFromSelectedRows(TList* AList, bool AUseRowSelect) {
  assert(AList != nullptr);
  AList->Clear();
  for (TKxDataItem* item : SelectedItems(AUseRowSelect, u"FillListFromSelectedRows")) AList->Add(item);
}

void TKxDBGrid::FillListFromSelectedRows(const Ref<IKxBookmarkList>& AList, bool AUseRowSelect) {
  assert(AList);
  AList->Clear();
  TBookmarkList& selection = SelectedRows();
  for (const TBookmark& bookmark : std::vector<TBookmark>(selection.ToArray())) AList->Add(bookmark);
  TDataSet* dataSet = GetDataSet();
  // Bookmarks need no framework data set, so the selection is copied even when there is no data
  // set at all; only the fallback to the current row asks for one.
  if (selection.Count() == 0 && AUseRowSelect && dataSet != nullptr) {
    const TBookmark current = dataSet->GetBookmark();
    if (!current.empty()) AList->Add(current);
  }
}

void TKxDBGrid::FillStringFromSelectedRows(String& AString) {
  TKxDBGridProfilerBracket profile(*this, u"FillStringFromSelectedRows");
  TStringList ids;
  // False keeps the current row out, so an empty selection gives an empty text. The result has the
  // form that SelectRows reads, such as "A1;B2"; an ID containing a semicolon would be split when
  // read back.
  FillListFromSelectedRows(&ids, false);
  AString.clear();
  for (int i = 0; i < ids.Count(); ++i) {
    if (i > 0) AString += u';';
    AString += ids.Get(i);
  }
}

void TKxDBGrid::FillSortedListFromSelectedRows(const Ref<IKxBookmarkList>& AList) {
  TKxDBGridProfilerBracket profile(*this, u"FillSortedListFromSelectedRows");
  assert(AList);
  AList->Clear();
  TDataSet* dataSet = GetDataSet();
  if (dataSet == nullptr) return;
  TBookmarkList& selection = SelectedRows();
  if (selection.Count() == 0) {
    // Being at the beginning and the end at once means that the data set has no records, and so
    // there is no current row to add.
    if (!(dataSet->Bof() && dataSet->Eof())) AList->Add(dataSet->GetBookmark());
    return;
  }
  if (!IsDataSetSequenced()) {
    auto* data = dynamic_cast<TKxCustomObjectDataSet*>(dataSet);
    if (data == nullptr) throw EInvalidCast(String(SInvalidCast));
    // Here the data set puts the bookmarks in order, and they are copied into the caller's list
    // without being resolved to items.
    const Ref<IKxBookmarkList> sorted = data->SortBookmarkList(selection.List());
    for (int i = 0; i < sorted->GetCount(); ++i) AList->Add(sorted->GetItem(i));
    return;
  }
  if (dynamic_cast<TKxDataDataSet*>(dataSet) != nullptr) {
    for (TKxDataItem* item : SortedSelectedItems()) AList->Add(item->AsDataBookmark());
    return;
  }
  // Other data sets are walked; the cursor stays after the last record.
  TControlsDisabled disabled(*dataSet);
  for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) {
    const TBookmark bookmark = dataSet->GetBookmark();
    if (selection.Find(bookmark)) AList->Add(bookmark);
  }
}

void TKxDBGrid::FillSortedStringsFromSelectedRows(TStrings* AList) {
  assert(AList != nullptr);
  AList->Clear();
  // Goes by IDs and not items, so rows selected on a paging data set can be listed too. The
  // TStrings overload of FillSortedListFromSelectedRows goes through items and raises there.
  for (const String& id : SortedSelectedIDs()) AList->Add(id);
}

void TKxDBGrid::FillSortedListFromSelectedRows(const Ref<IKxList<TKxDataItem*>>& AList) {
  if (!AList) return;
  AList->Clear();
  for (TKxDataItem* item : SortedSelectedItems()) AList->Add(item);
}

void TKxDBGrid::FillSortedListFromSelectedRows(TList* AList) {
  assert(AList != nullptr);
  AList->Clear();
  for (TKxDataItem* item : SortedSelectedItems()) AList->Add(item);
}

void TKxDBGrid::FillSortedListFromSelectedRows(TStrings* AList) {
  assert(AList != nullptr);
  AList->Clear();
  for (TKxDataItem* item : SortedSelectedItems()) AList->Add(item->GetID());
}

void TKxDBGrid::FillSortedListFromSelectedRows(const Ref<IKxList<String>>& AList) {
  assert(AList);
  AList->Clear();
  for (const String& id : SortedSelectedIDs()) AList->Add(id);
}

void TKxDBGrid::FillSortedListFromSelectedRows(const Ref<IKxList<Ref<IKxBusinessMoniker>>>& AList) {
  assert(AList);
  auto* objects = dynamic_cast<TKxCustomObjectDataSet*>(GetDataSet());
  if (objects == nullptr) return;
  for (const String& id : SortedSelectedIDs()) AList->Add(objects->GetMonikerById(id));
}

Ref<IKxValueList> TKxDBGrid::GetSelectedIDs() {
  Ref<IKxValueList> result = NewValueList();
  // With nothing selected the current row's ID is returned, since the row fallback is switched on
  // here.
  for (TKxDataItem* item : SelectedItems(true, u"FillListFromSelectedRows")) result->Add(StringView(item->GetID()));
  return result;
}

Ref<IKxList<TKxDataItem*>> TKxDBGrid::GetSelectedOrCurrentRows(bool AActiveDetail) {
  Ref<IKxList<TKxDataItem*>> result = CFxDataItemListFactory::New();
  // AActiveDetail forces the current row even if others are selected. Otherwise the selection is
  // returned in data-set order, and the current row only when nothing is selected.
  if (AActiveDetail || SelectedRows().Count() == 0) {
    FillListFromCurrentRow(result);
  } else {
    FillSortedListFromSelectedRows(result);
  }
  return result;
}

void TKxDBGrid::SelectedToParam(TKxParameter* AParam) {
  assert(AParam != nullptr);
  // Adds to what AParam already holds and does not fall back to the current row, so an empty
  // selection adds nothing.
  for (const TBookmark& bookmark : std::vector<TBookmark>(SelectedRows().ToArray())) {
    AParam->NewFromDataType(dtString, u"")->SetAsString(GetID(bookmark));
  }
}

// Brackets nest through this counter, and each call must be matched by one EndSelectedRowsChange.
void TKxDBGrid::BeginSelectedRowsChange() { ++fBeginEndSelectedRowsChangeCounter; }

void TKxDBGrid::EndSelectedRowsChange() {
  assert(fBeginEndSelectedRowsChangeCounter > 0 && "more selection brackets ended than begun");
  // Where assertions are compiled out, this keeps a surplus call from driving the counter below
  // zero, which would upset later brackets.
  if (fBeginEndSelectedRowsChangeCounter <= 0) return;
  // Inner brackets end here. For two nested ones, the first end lowers the counter from 2 to 1 and
  // returns; the second reaches 0 and goes on to report.
  if (--fBeginEndSelectedRowsChangeCounter > 0) return;
  const bool changed = fSelectedRowsChangeCounter > 0;
  // Reset before the handler runs, so that changes the handler itself makes are counted afresh and
  // reported on their own instead of being wiped afterwards.
  fSelectedRowsChangeCounter = 0;
  if (changed) DoSelectedRowsChange();
}

void TKxDBGrid::BookmarksChanged(void* Sender) {
  // Its own bracket makes a lone change report at once, while a change inside a larger bracket is
  // only counted until that one ends.
  BeginSelectedRowsChange();
  try {
    // The handler that was there before runs first. If it raises, this change is not counted and
    // the cached order is kept, but the bracket is still closed.
    fOldOnSelectedRowsChange(Sender);
    ++fSelectedRowsChangeCounter;
    // The cached order describes the old selection; GetSortedSelectedRows builds it anew when next
    // asked.
    fSortedSelectedRows = nullptr;
  } catch (...) {
    EndSelectedRowsChange();
    throw;
  }
  EndSelectedRowsChange();
}

void TKxDBGrid::DoSelectedRowsChange() {
  // Without a listener, the cost of collecting the IDs is saved.
  if (!AfterSelectionChanged) return;
  TStringList ids;
  // The current row is not substituted, so after clearing the listener receives an empty list. The
  // list is a local and lives only for the duration of the call.
  FillListFromSelectedRows(&ids, false);
  AfterSelectionChanged(this, &ids);
}

// ---- The record counter panel ----

void TKxDBGrid::SetInfoGridPanel(TKxInfoGridPanel* AValue) {
  // The old panel is released before the new one is stored, because UnlinkInfoGridPanel works on
  // the field. Setting the same panel again only renews its bindings.
  if (fInfoGridPanel != nullptr && fInfoGridPanel != AValue) UnlinkInfoGridPanel();
  fInfoGridPanel = AValue;
  if (AValue == nullptr) return;
  AValue->SetMultiSelect(MultiSelect());
  // Asks to be told when the panel is destroyed, since the grid keeps a plain pointer to it.
  AValue->FreeNotification(this);
  // The three callbacks capture this grid, so they must be removed while both objects still exist,
  // which UnlinkInfoGridPanel does.
  AValue->OnIsPagingDataSet = [this] { return IsPagingDataSet(); };
  AValue->OnRecordCount = [this] { return InfoRecordCount(); };
  AValue->OnRecordPosition = [this] { return InfoRecordPosition(); };
  // Also fills the new panel with the current numbers, because Invalidate refreshes it.
  Invalidate();
}

// The panel's questions are bound to this grid: a panel that outlives its link must not ask them.
void TKxDBGrid::UnlinkInfoGridPanel() {
  if (fInfoGridPanel == nullptr) return;
  fInfoGridPanel->OnIsPagingDataSet = nullptr;
  fInfoGridPanel->OnRecordCount = nullptr;
  fInfoGridPanel->OnRecordPosition = nullptr;
  fInfoGridPanel->RemoveFreeNotification(this);
  // Cleared last, as the steps above still use the pointer.
  fInfoGridPanel = nullptr;
}

void TKxDBGrid::Invalidate() {
  TKCLDBGrid::Invalidate();
  // Ties the panel to repainting, so whatever repaints the grid through this method also updates
  // the counters.
  RefreshInfoPanel();
}

void TKxDBGrid::RefreshInfoPanel() {
  // During destruction the data set and the selection must not be asked any more.
  if (ComponentState().Contains(csDestroying) || fInfoGridPanel == nullptr) return;
  TKxInfoGridPanel& panel = *fInfoGridPanel;
  if (TDataSet* dataSet = GetDataSet()) {
    const bool filtered = static_cast<bool>(dataSet->OnFilterRecord);
    if (IsDataSetSequenced()) {
      panel.SetFiltered(filtered);
      if (filtered) {
        // With a filter handler the total is set to 0 and the data set's record count is not used.
        panel.SetAllCount(0);
      } else if (dataSet->Active()) {
        // The setters are called only when a value differs, which spares the panel needless work
        // as this runs on each repaint.
        if (panel.AllCount() != dataSet->RecordCount()) panel.SetAllCount(dataSet->RecordCount());
        if (panel.Actual() != dataSet->RecNo()) panel.SetActual(dataSet->RecNo());
      } else {
        if (panel.AllCount() != 0) panel.SetAllCount(0);
        if (panel.Actual() != 0) panel.SetActual(0);
      }
    } else {
      panel.SetFiltered(filtered);
      panel.SetAllCount(0);
      // For a data set that is not sequenced the record count is not read here; the panel's button
      // is put back to its initial caption instead.
      panel.InitRecordCountButtonCaption();
    }
  }
  // Done even without a data set. The flag lets code that changes many rows hold this counter
  // back.
  if (!fSuppressSelectedCountRefresh && panel.SelectedCount() != SelectedRows().Count()) {
    panel.SetSelectedCount(SelectedRows().Count());
  }
}

Ref<IKxBookmarkList> TKxDBGrid::GetSortedSelectedRows() {
  // Kept until BookmarksChanged or GotoSelectedNotSequenced drops it, so repeated moves do not
  // sort again.
  if (fSortedSelectedRows) return fSortedSelectedRows;
  TDataSet* dataSet = DataLink()->DataSet();
  auto* data = dynamic_cast<TKxDataDataSet*>(dataSet);
  if (data == nullptr) throw EInvalidCast(String(SInvalidCast));
  if (fAddActualBookmartToSortedSelectedRows) {
    // The current row is added to a temporary list, so the grid's real selection is not altered
    // just to place the cursor among the selected rows.
    TBookmarkList withCurrent(this);
    TBookmarkListHelper::AddAll(withCurrent, SelectedRows());
    TBookmarkListHelper::SelectBookmark(withCurrent, data->GetBookmark());
    fSortedSelectedRows = data->SortBookmarkList(withCurrent.List());
  } else {
    fSortedSelectedRows = data->SortBookmarkList(SelectedRows().List());
  }
  return fSortedSelectedRows;
}

}  // namespace kx
