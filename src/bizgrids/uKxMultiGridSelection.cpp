// The multi-column grid's selection of records by bookmarks, from the keyboard and by program,
// the selection as lists, the copy of the selected rows to the clipboard as tab-separated text,
// and the delete of the current or all selected records with confirmations.
//
// Sound behaviour in place of the original's:
// - After a mass delete the data set gets back the delete handler it had before, not none: a
//   form's own delete check otherwise stays lost for every later delete.
// - Every quoted clipboard cell doubles its inner double quotes, not only string fields: a memo
//   or a fieldless cell holding a quote otherwise breaks the line for every reader of TAB text.
// - Keeping a step inside the records never turns it around nor makes a move of a step that has
//   none: a record being appended has a number past the last one, and the anchor's step after the
//   append would otherwise move back a record, which cancels the new record at once.
// Choices of this build where the behaviour is left open:
// - On a data-item data set the keyboard selection counts positions in the data collection; the
//   visited range includes both ends, the anchor excepted.
// - The wait windows of the selection unit are those of the thread's dialogs.
#include <algorithm>
#include <utility>
#include <vector>

#include "app/KxDialogs.h"
#include "bizgrids/uKxInfoGridPanel.h"
#include "bizgrids/uKxMultiGrid.h"
#include "bizgrids/uKxMultiGridRollColumns.h"
#include "bizgrids/uKxMultiGridTypedColumns.h"
#include "bo/iDataSet.h"
#include "bo/uBusinessKeyTyped.h"
#include "bo/uHelperTField.h"
#include "bo/uKxSecurity.h"
#include "controls/Core.System.h"
#include "core/iKRLBuffers.h"
#include "core/uCoreFunc.h"
#include "data/uDataDataSet.h"
#include "data/uDataSet.h"
#include "data/uKxCustomObjectDataSet.h"
#include "data/uKxNotPositionedRowsObjectDataSet.h"
#include "dialogs/fConfirm.h"
#include "dialogs/uWaitWin.h"
#include "hbd/uMixFunc.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Messages.h"
#include "platform/ui/SystemServices.h"

namespace kx {

namespace {

constexpr StringView SSelectWaitCaption = u"Odznačovanie záznamov";
constexpr StringView SSelectingText = u"Označovanie záznamov v gride";
// The progress formats hold one %s, which TWaitWindow::Progress fills with a number of selected
// rows.
constexpr StringView SSelectingProgress = u"Označovanie záznamov v gride: %s";
constexpr StringView SUnselectingText = u"Odznačovanie záznamov v gride";
constexpr StringView SUnselectingProgress = u"Odznačovanie záznamov v gride: %s";
constexpr StringView SClipboardWaitText = u"Doplňujem dáta do clipboardu";
constexpr StringView SAccessDeniedCaption = u"Neoprávnený prístup";
constexpr StringView SAccessDenied = u"Nemáte oprávnenie %s";
constexpr StringView SDeleteWaitCaption = u"Mazanie";
constexpr StringView SDeleteWaitText = u"Okamih, prosím";
constexpr StringView SDeleteCurrent = u"Naozaj chcete vymazať aktuálny záznam?";
constexpr StringView SDeleteAnyway = u"Chcete záznam napriek tomu zmazať?";
constexpr StringView SDeleteResultCaption = u"Upozornenie";
constexpr StringView SDeleteResultText = u"Počet zmazaných záznamov: %0:s";
constexpr TGUID cClipboardPoint = TGUID::FromLiteral("{D0305A86-0353-4D63-ADC5-B7A639142C04}");
constexpr TGUID cClipboardOperation = TGUID::FromLiteral("{C514B726-C989-444B-92BF-7F56C291AE8F}");
// The code a database error must carry for the mass delete in DoDelete to take the record as gone
// instead of stopping the run.
constexpr std::int32_t cRecordAlreadyDeleted = 3401;
// Selection loops refresh the wait text once per this many steps, because a refresh on each row
// would cost time. Loops that test i % 100 == 0 refresh at i = 0, 100, 200 and so on.
constexpr int cWaitStep = 100;

// Ties BeginSelectedRowsChange and EndSelectedRowsChange to a scope, so the counter stays balanced
// on early returns and exceptions. Brackets may nest: the change is reported when the outermost
// one closes, which lets methods that call each other report once.
class TSelectionBracket {
 public:
  explicit TSelectionBracket(TKxMultiGrid& AGrid) : fGrid(AGrid) { fGrid.BeginSelectedRowsChange(); }
  ~TSelectionBracket() { fGrid.EndSelectedRowsChange(); }
  TSelectionBracket(const TSelectionBracket&) = delete;
  TSelectionBracket& operator=(const TSelectionBracket&) = delete;

 private:
  TKxMultiGrid& fGrid;
};

// The thread's wait window, stopped with the delay of 100 also when the body raises.
class TWaitWindow {
 public:
  TWaitWindow(StringView ACaption, StringView AText) { StartWaitWin(String(ACaption), String(AText), 0); }
  ~TWaitWindow() {
    // This destructor can run while another exception is unwinding, and a second one leaving it
    // would end the program, so a failed stop is swallowed.
    try {
      StopWaitWin(100);
    } catch (...) {
    }
  }
  TWaitWindow(const TWaitWindow&) = delete;
  TWaitWindow& operator=(const TWaitWindow&) = delete;
  // Static, because it changes the text of the thread's wait window and needs no object.
  // SortedItems can therefore report progress inside a window its caller opened.
  static void Progress(StringView AFormat, int ACount) { SetWaitWinText(Format(AFormat, {IntToStr(ACount)})); }
};

// Keeps bound controls from following the cursor while a loop walks or deletes records. The
// destructor enables them again on return or exception, so the scope should end before anything
// that needs live controls.
class TControlsDisabled {
 public:
  explicit TControlsDisabled(TDataSet& ADataSet) : fDataSet(ADataSet) { fDataSet.DisableControls(); }
  ~TControlsDisabled() { fDataSet.EnableControls(); }
  TControlsDisabled(const TControlsDisabled&) = delete;
  TControlsDisabled& operator=(const TControlsDisabled&) = delete;

 private:
  TDataSet& fDataSet;
};

using TIDItems = std::vector<std::pair<String, TKxDataItem*>>;

// The (ID, item) list of the collection, sorted by the string list's own order.
TIDItems SortedItems(TKxDataDataSet& AData, int* AProgressCount, StringView AProgress) {
  TIDItems items;
  const Ref<IKxCustomDataCollection>& collection = AData.Collection();
  const int count = collection->GetCount();
  for (int i = 0; i < count; ++i) {
    TKxDataItem* item = collection->GetItem(i);
    items.emplace_back(item->GetID(), item);
    // The number shown is the caller's count of rows selected so far and does not change during
    // this loop; the refresh just shows that work goes on. With a null AProgressCount there is no
    // report and AProgress is not used.
    if (AProgressCount != nullptr && i % cWaitStep == 0) TWaitWindow::Progress(AProgress, *AProgressCount);
  }
  // A stable sort keeps items with equal IDs in collection order, so a search that returns the
  // first equal entry gives the one that comes first in the collection.
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& A, const auto& B) { return AnsiCompareText(A.first, B.first) < 0; });
  return items;
}

// The string list's find rule: the index of the first entry the comparison calls equal.
template <typename TCompare>
TKxDataItem* FindInList(const TIDItems& AItems, TCompare ACompare) {
  // Binary search: ACompare must be positive when the sought value lies after the entry, and must
  // agree with the order of the list. An equal entry does not stop the loop but moves high to its
  // left, so low ends on the first match. For A, B, B, C and sought B: mid 1 is equal, high
  // becomes 0, mid 0 is too small, low becomes 1, the first B. An empty list starts with high = -1
  // and gives nullptr.
  int low = 0;
  int high = static_cast<int>(AItems.size()) - 1;
  bool found = false;
  while (low <= high) {
    const int mid = (low + high) / 2;
    const int c = ACompare(AItems[static_cast<std::size_t>(mid)].first);
    if (c > 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      if (c == 0) found = true;
    }
  }
  return found ? AItems[static_cast<std::size_t>(low)].second : nullptr;
}

// Looks up the item whose ID matches a parameter's value. The parameter is the first operand of
// the comparison, which gives the sign FindInList expects.
TKxDataItem* FindParamInList(const TIDItems& AItems, const TKxParameter* AParam) {
  return FindInList(AItems, [AParam](const String& AEntry) {
    return CfxBusinessKeyTyped::CompareParameterWithString(AParam, AEntry);
  });
}

// The same look-up for a plain text, used for the tokens of a semicolon list.
TKxDataItem* FindTextInList(const TIDItems& AItems, StringView AText) {
  return FindInList(AItems,
                    [AText](const String& AEntry) { return CFxString::AnsiCompareTextWithStringSort(AText, AEntry); });
}

}  // namespace

// ---- Queries ----

bool TKxMultiGrid::IsRowSelected(int ARow) {
  if (!FGridLink->Active()) return false;
  const int saved = FGridLink->ActiveRecord();
  // The bookmark of a row can be read just for the link's active record, so ARow is made active
  // for the test. The saved record is put back on both the normal and the exception path,
  // otherwise the grid would go on working with the wrong row.
  FGridLink->SetActiveRecord(ARow);
  bool result = false;
  try {
    result = IsCurrentRecordSelected();
  } catch (...) {
    FGridLink->SetActiveRecord(saved);
    throw;
  }
  FGridLink->SetActiveRecord(saved);
  return result;
}

bool TKxMultiGrid::IsCurrentRecordSelected() {
  TDataSet* data = FGridLink->DataSet();
  // The test for an empty selection comes before the bookmark is fetched, so drawing a grid with
  // nothing selected stays cheap.
  if (!MultiSelect() || !FGridLink->Active() || data == nullptr || FBookmarks->Count() == 0) return false;
  int index = 0;
  return FBookmarks->Find(data->GetBookmark(), index);
}

// Turns a position in the bookmark list into its data item. The result is nullptr past the end, on
// a data set without data items, or when the bookmark leads to no item, so callers must test it.
// AIndex counts from 0.
TKxDataItem* TKxMultiGrid::GetSelectedDataItem(int AIndex) {
  auto* data = dynamic_cast<TKxDataDataSet*>(FGridLink->DataSet());
  if (AIndex >= FBookmarks->Count() || data == nullptr) return nullptr;
  TKxDataItem* item = nullptr;
  data->Collection()->GetDataItemByBookmark(FBookmarks->GetItem(AIndex), item);
  return item;
}

// ---- Change bracketing ----

void TKxMultiGrid::BeginSelectedRowsChange() { ++fBeginEndSelectedRowsChangeCounter; }

void TKxMultiGrid::EndSelectedRowsChange() {
  --fBeginEndSelectedRowsChangeCounter;
  // A negative counter means an End without its Begin.
  Assert(fBeginEndSelectedRowsChangeCounter >= 0, SKxMultiGridAssertUnit, __LINE__);
  if (fBeginEndSelectedRowsChangeCounter != 0) return;
  // However many changes were counted inside the bracket, they lead to one notification. The count
  // is cleared afterwards, so the next bracket starts from zero; a bracket without changes
  // notifies nobody but still updates the grid.
  if (fSelectedRowsChangeCounter > 0) DoSelectedRowsChange();
  fSelectedRowsChangeCounter = 0;
  Update();
}

// ---- Keyboard selection ----

void TKxMultiGrid::UpdateSelectionAnchor() { ExtendSelection(false, 0, 0, false, TShiftState()); }

// Decides the state of one row passed by a range move. Mode 1 inverts it. Otherwise rows past the
// anchor in the direction of the move take the anchor's state, and rows the move leaves behind on
// the near side take the opposite. With a selected anchor at 5, moving from 7 up to 6 unselects 7
// and leaves 6 as it is; moving from 6 up to 3 unselects 6 and selects 4 and 3.
void TKxMultiGrid::MarkRangeRow(const TBookmark& ABookmark, int APosition, int ANewPosition, int ADirection,
                                int AMode) {
  // The anchor got its state in ExtendSelection when it was set; touching it again would undo
  // that, above all in mode 1.
  if (APosition == fAnchorRecNo) return;
  if (AMode == 1) {
    FBookmarks->InvertItem(ABookmark);
    return;
  }
  const bool beyond = ADirection > 0 ? APosition > fAnchorRecNo : APosition < fAnchorRecNo;
  bool select;
  if (beyond)
    select = fLastSelection;
  else if (APosition != ANewPosition)
    select = !fLastSelection;
  else
    return;
  if (select)
    FBookmarks->AddItem(ABookmark);
  else
    FBookmarks->DeleteItem(ABookmark);
}

// The one engine behind all selection keys. It may set a new anchor and toggle that row
// (AUseSelect), then moves by ADelta, and with AExtend also marks the rows passed according to
// AMode. A zero ADelta without AUseSelect just places the anchor, which is what
// UpdateSelectionAnchor asks for.
void TKxMultiGrid::ExtendSelection(bool AUseSelect, int ADelta, int AMode, bool AExtend, TShiftState AShift) {
  TSelectionBracket bracket(*this);
  TDataSet* data = FGridLink->DataSet();
  if (data == nullptr || !data->Active()) return;
  auto* items = dynamic_cast<TKxDataDataSet*>(data);
  int recNo = 0;
  int count = 0;
  if (items != nullptr) {
    TKxDataItem* current = items->GetCurrentItem();
    // Positions count from 1 to match RecNo of other data sets. Without a current item the
    // position is -1, which ends the call below before the anchor or the selection is touched.
    recNo = current != nullptr ? items->Collection()->IndexOf(current) + 1 : -1;
    count = items->Collection()->GetCount();
  } else {
    recNo = data->RecNo();
    count = data->RecordCount();
  }
  if (recNo < 0 || count <= 0) return;
  if (ADelta != 0) {
    // The target is held within 1..count and turned back into a step: at record 3 a step of -10
    // becomes -2. For an appended record numbered 11 of 10, a step of 1 would come out as -1; the
    // sign differs from the request, so the step becomes 0.
    const int clipped = std::clamp(recNo + ADelta, 1, count) - recNo;
    ADelta = (clipped > 0) == (ADelta > 0) ? clipped : 0;
  }
  // Zero stands for an anchor not yet set.
  if (fAnchorRecNo == 0) fAnchorRecNo = 1;
  // The anchor survives just while this key and the previous one both came with plain Shift, so a
  // run of Shift+Down grows one range. Any other shift state, or a change of it, starts a new
  // range at the current row.
  if (fLastShift != AShift || AShift != TShiftState{ssShift}) {
    fAnchorRecNo = recNo;
    fAnchorBookmark = data->GetBookmark();
    if (MultiSelect() && FGridLink->Active() && AUseSelect)
      FBookmarks->SetCurrentRowSelected(!FBookmarks->CurrentRowSelected());
    // Remembers the state of the anchor after the toggle; MarkRangeRow spreads it over the range.
    // Starting on an unselected row therefore selects the range, starting on a selected row
    // unselects it.
    fLastSelection = FBookmarks->CurrentRowSelected();
  }
  if (ADelta == 0) {
    // Without a move just the mark of the current row can have changed, so one row is redrawn
    // instead of the grid.
    RefreshRow(FRowIndex);
  } else {
    const bool marking = MultiSelect() && AUseSelect && AExtend;
    const int direction = ADelta > 0 ? 1 : -1;
    // Data items can be reached by position, so the cursor jumps once and the range is marked from
    // the collection afterwards. The same single jump serves any data set when no rows are to be
    // marked.
    if (items != nullptr || !marking) {
      MoveRow(ADelta, false);
      if (marking) {
        const Ref<IKxCustomDataCollection>& collection = items->Collection();
        TKxDataItem* now = items->GetCurrentItem();
        // The position is read again after the move, since the cursor may have stopped elsewhere
        // than asked; the computed target serves when there is no current item.
        const int newRecNo = now != nullptr ? collection->IndexOf(now) + 1 : recNo + ADelta;
        for (int pos = std::min(recNo, newRecNo); pos <= std::max(recNo, newRecNo); ++pos)
          MarkRangeRow(collection->GetItem(pos - 1)->AsDataBookmark(), pos, newRecNo, direction, AMode);
      }
    } else {
      // Here a bookmark can be taken just from the record under the cursor, so the range is walked
      // one record at a time. From 4 with a step of 2, the loop marks 4 and 5 before leaving them,
      // and the call after it marks 6.
      const int target = recNo + ADelta;
      int pos = recNo;
      while (pos != target) {
        MarkRangeRow(data->GetBookmark(), pos, target, direction, AMode);
        MoveRow(direction, false);
        pos += direction;
      }
      MarkRangeRow(data->GetBookmark(), pos, target, direction, AMode);
    }
    Invalidate();
  }
  // Stored at the end, because the anchor test above has to compare with the shift state of the
  // previous call.
  fLastShift = AShift;
  UpdateInfoPanel();
}

// Maps a key to a call of ExtendSelection and returns true when the key was used. Shift states are
// compared as whole sets, so Shift together with Alt, for instance, is not handled here.
bool TKxMultiGrid::SelectionKeyDown(std::uint16_t AKey, TShiftState AShift) {
  const int page = FGridLink->BufferCount();
  const TShiftState shift{ssShift};
  const TShiftState ctrlShift{ssShift, ssCtrl};
  if (AShift == shift) {
    switch (AKey) {
      case VK_UP:
      case VK_DOWN:
        ExtendSelection(true, AKey == VK_UP ? -1 : 1, 2, true, shift);
        return true;
      case VK_PRIOR:
      case VK_NEXT:
        // A page is the number of records the link buffers. ExtendSelection shortens the step near
        // either end.
        ExtendSelection(true, AKey == VK_PRIOR ? -page : page, 2, true, shift);
        Invalidate();
        return true;
      default:
        return false;
    }
  }
  if (AShift == ctrlShift) {
    switch (AKey) {
      case VK_UP:
      case VK_DOWN:
        // Without AExtend the row being left is toggled as the new anchor and the row reached
        // keeps its state, so separate rows can be picked.
        ExtendSelection(true, AKey == VK_UP ? -1 : 1, 1, false, ctrlShift);
        return true;
      case VK_PRIOR:
      case VK_NEXT:
        // Mode 1 with AExtend inverts each row of the page once: the starting row is toggled as
        // the anchor and MarkRangeRow skips it while inverting the others.
        ExtendSelection(true, AKey == VK_PRIOR ? -page : page, 1, true, ctrlShift);
        Invalidate();
        return true;
      default:
        return false;
    }
  }
  if (AShift == TShiftState() && AKey == VK_INSERT) {
    // Insert toggles the current row and steps down, like Ctrl+Shift+Down. On the last record the
    // step is 0 and just the toggle remains.
    ExtendSelection(true, 1, 1, false, TShiftState());
    return true;
  }
  return false;
}

// ---- Whole-selection operations ----

void TKxMultiGrid::SelectAll() {
  if (!MultiSelect()) return;
  TDataSet* data = FGridLink->DataSet();
  if (data == nullptr) return;
  if (dynamic_cast<TKxDataDataSet*>(data) != nullptr) {
    SelectRows(static_cast<TKxParameters*>(nullptr));
    return;
  }
  {
    TSelectionBracket bracket(*this);
    TWaitWindow wait(SSelectWaitCaption, SSelectingText);
    if (!(data->Bof() && data->Eof())) {
      TControlsDisabled disabled(*data);
      const TDataSetNotifyEvent afterScroll = data->AfterScroll;
      // The walk visits each record, so the scroll handler is taken off to keep a form from
      // reacting to every step. It returns after the cursor is back at its bookmark, so the way
      // back does not fire it either.
      data->AfterScroll = TDataSetNotifyEvent();
      const TBookmark saved = data->GetBookmark();
      try {
        for (data->First(); !data->Eof(); data->Next()) FBookmarks->AddItem(data->GetBookmark());
      } catch (...) {
        data->GotoBookmark(saved);
        data->AfterScroll = afterScroll;
        throw;
      }
      data->GotoBookmark(saved);
      data->AfterScroll = afterScroll;
    }
  }
  RepaintGrid();
}

void TKxMultiGrid::UnselectAll() {
  if (!MultiSelect()) return;
  TDataSet* data = FGridLink->DataSet();
  // A null data set gives a null cast and falls through to the plain clearing below, so the
  // selection can be emptied without data.
  if (dynamic_cast<TKxDataDataSet*>(data) != nullptr) {
    UnSelectRows(nullptr);
    return;
  }
  {
    TSelectionBracket bracket(*this);
    TWaitWindow wait(SSelectWaitCaption, SSelectingText);
    FBookmarks->Clear();
  }
  RepaintGrid();
}

void TKxMultiGrid::InvertSelectedRows() {
  if (!MultiSelect()) return;
  TDataSet* data = FGridLink->DataSet();
  if (data == nullptr) return;
  if (dynamic_cast<TKxDataDataSet*>(data) != nullptr) {
    // The selected IDs are noted first because SelectAll overwrites the selection. With B selected
    // among A, B, C and D, everything is selected and then B is removed, which leaves A, C and D.
    // The outer bracket joins both steps into one change notification.
    TKxParameters ids;
    for (int i = 0; i < FBookmarks->Count(); ++i) {
      if (TKxDataItem* item = GetSelectedDataItem(i))
        ids.NewFromDataType(dtString, u"ID" + IntToStr(i))->SetAsString(item->GetID());
    }
    TSelectionBracket bracket(*this);
    SelectAll();
    if (ids.Count() > 0) UnSelectRows(&ids);
    return;
  }
  TSelectionBracket bracket(*this);
  TWaitWindow wait(SSelectWaitCaption, SSelectingText);
  if (data->Bof() && data->Eof()) return;
  const TBookmark saved = data->GetBookmark();
  std::vector<TBookmark> selected;
  // Bookmarks are copied because SelectAll changes the list they come from. Removing the copies
  // from the full selection leaves the rows that were not selected before.
  for (int i = 0; i < FBookmarks->Count(); ++i) selected.push_back(FBookmarks->GetItem(i));
  SelectAll();
  for (const TBookmark& bookmark : selected) FBookmarks->DeleteItem(bookmark);
  data->GotoBookmark(saved);
}

// ---- By program ----

int TKxMultiGrid::SelectRows(TKxParameters* AParams) {
  auto* data = dynamic_cast<TKxDataDataSet*>(FGridLink->DataSet());
  // A null AParams means all items, an empty one means none. The two must not be mixed up by
  // callers that build the list from a possibly empty choice.
  if (data == nullptr || (AParams != nullptr && AParams->Count() == 0)) return 0;
  // The loops below read the collection directly and would ignore the filter handler, so with a
  // handler set the records are taken by walking the data set.
  if (data->OnFilterRecord) return SelectRowsInCommonDataSet(false, AParams);
  int result = 0;
  {
    TSelectionBracket bracket(*this);
    TWaitWindow wait(SSelectWaitCaption, SSelectingText);
    if (AParams == nullptr) {
      const Ref<IKxCustomDataCollection>& collection = data->Collection();
      for (int i = 0; i < collection->GetCount(); ++i) {
        FBookmarks->AddItem(collection->GetItem(i)->AsDataBookmark());
        if (i % cWaitStep == 0) TWaitWindow::Progress(SSelectingProgress, FBookmarks->Count());
      }
    } else {
      int shown = FBookmarks->Count();
      // The list is sorted once so that each parameter costs a binary search instead of a pass
      // through the collection. Parameters without a matching item are skipped.
      const TIDItems items = SortedItems(*data, &shown, SSelectingProgress);
      for (int i = 0; i < AParams->Count(); ++i) {
        if (TKxDataItem* item = FindParamInList(items, AParams->Params(i))) FBookmarks->AddItem(item->AsDataBookmark());
        if (i % cWaitStep == 0) TWaitWindow::Progress(SSelectingProgress, FBookmarks->Count());
      }
    }
    // The result is the size of the whole selection, not the number of rows added: two new rows on
    // top of three selected ones give 5.
    result = FBookmarks->Count();
  }
  RepaintGrid();
  UpdateInfoPanel();
  return result;
}

int TKxMultiGrid::SelectRows(const String& ARows) {
  auto* data = dynamic_cast<TKxDataDataSet*>(FGridLink->DataSet());
  if (data == nullptr) return 0;
  int result = 0;
  {
    TSelectionBracket bracket(*this);
    TWaitWindow wait(SSelectWaitCaption, SSelectingText);
    int shown = FBookmarks->Count();
    const TIDItems items = SortedItems(*data, &shown, SSelectingProgress);
    std::size_t from = 0;
    // Takes one ID per turn. From "A1;;B2; ;C3" it looks up A1 and B2, then meets the blank token
    // and stops, so C3 is not reached. A token is trimmed just for the blank test; spaces around
    // an ID take part in the search.
    while (true) {
      // Leading separators are skipped; a blank token ends the list.
      while (from < ARows.size() && ARows[from] == u';') ++from;
      std::size_t to = ARows.find(u';', from);
      if (to == String::npos) to = ARows.size();
      const String token = ARows.substr(from, to - from);
      if (Trim(token).empty()) break;
      if (TKxDataItem* item = FindTextInList(items, token)) FBookmarks->AddItem(item->AsDataBookmark());
      // Left on the separator, which the skipping loop passes at the next turn. At the end of the
      // text the next token is empty and ends the loop.
      from = to;
    }
    result = FBookmarks->Count();
  }
  RepaintGrid();
  UpdateInfoPanel();
  return result;
}

// Walks the data set itself, so it works with any kind and respects what the data set shows. AHow
// inverts each row and takes precedence over AParams. Parameters count just for a data-item data
// set; without usable ones all visited rows are selected.
int TKxMultiGrid::SelectRowsInCommonDataSet(bool AHow, TKxParameters* AParams) {
  TDataSet* data = FGridLink->DataSet();
  if (data == nullptr) return 0;
  auto* items = dynamic_cast<TKxDataDataSet*>(data);
  const bool byParams = items != nullptr && AParams != nullptr && AParams->Count() > 0;
  TWaitWindow wait(SSelectWaitCaption, SSelectingText);
  TControlsDisabled disabled(*data);
  const TBookmark saved = data->GetBookmark();
  int rows = 0;
  for (data->First(); !data->Eof(); data->Next()) {
    if (AHow) {
      FBookmarks->SetCurrentRowSelected(!FBookmarks->CurrentRowSelected());
    } else if (byParams) {
      TKxDataItem* item = items->GetCurrentItem();
      const String id = item != nullptr ? item->GetID() : String();
      for (int i = 0; i < AParams->Count(); ++i) {
        // IDs are compared here as exact strings, unlike the sorted look-up of SelectRows, which
        // goes through comparison functions.
        if (AParams->Params(i)->GetAsString() == id) {
          FBookmarks->SetCurrentRowSelected(true);
          break;
        }
      }
    } else {
      FBookmarks->SetCurrentRowSelected(true);
    }
    if (++rows % cWaitStep == 0) TWaitWindow::Progress(SSelectingProgress, FBookmarks->Count());
  }
  // The bookmark may be empty or no longer valid after the walk; the cursor then stays where the
  // walk ended.
  if (!saved.empty() && data->BookmarkValid(saved)) data->GotoBookmark(saved);
  return FBookmarks->Count();
}

int TKxMultiGrid::UnSelectRows(TKxParameters* AParams) {
  auto* data = dynamic_cast<TKxDataDataSet*>(FGridLink->DataSet());
  // The 0 returned here means that nothing was done, not that the selection is empty. After a
  // removal by parameters the result is the number of rows still selected.
  if (data == nullptr || (AParams != nullptr && AParams->Count() == 0)) return 0;
  TSelectionBracket bracket(*this);
  if (AParams == nullptr) {
    FBookmarks->Clear();
    RepaintGrid();
    return 0;
  }
  int result = 0;
  {
    TWaitWindow wait(SSelectWaitCaption, SUnselectingText);
    const TIDItems items = SortedItems(*data, nullptr, SUnselectingProgress);
    for (int i = 0; i < AParams->Count(); ++i) {
      if (TKxDataItem* item = FindParamInList(items, AParams->Params(i))) FBookmarks->DeleteItem(item->AsDataBookmark());
      if (i % cWaitStep == 0) TWaitWindow::Progress(SUnselectingProgress, FBookmarks->Count());
    }
    result = FBookmarks->Count();
  }
  RepaintGrid();
  UpdateInfoPanel();
  return result;
}

// ---- Lists from the selection ----

void TKxMultiGrid::FillListFromSelectedRows(const Ref<IKxDataItemList>& AList, bool AUseRowSelect) {
  auto* data = dynamic_cast<TKxDataDataSet*>(FGridLink->DataSet());
  // Without data items or a list to fill, the caller's list keeps its former content; it is not
  // cleared.
  if (data == nullptr || !AList) return;
  AList->Clear();
  for (int i = 0; i < FBookmarks->Count(); ++i)
    if (TKxDataItem* item = GetSelectedDataItem(i)) AList->Add(item);
  // The current item stands in when there are no bookmarks at all. If bookmarks exist but none
  // leads to an item, the list stays empty.
  if (FBookmarks->Count() == 0 && AUseRowSelect) {
    if (TKxDataItem* current = data->GetCurrentItem()) AList->Add(current);
  }
}

// Clears the list before anything else, so on a data set without data items the caller gets an
// empty list rather than old content. The entries are plain item pointers, and the list does not
// own them.
void TKxMultiGrid::FillListFromSelectedRows(TList* AList, bool AUseRowSelect) {
  Assert(AList != nullptr, SKxMultiGridAssertUnit, __LINE__);
  AList->Clear();
  const Ref<IKxDataItemList> items = CFxDataItemListFactory::New();
  FillListFromSelectedRows(items, AUseRowSelect);
  for (int i = 0; i < items->GetCount(); ++i) AList->Add(items->GetItem(i));
}

// Same path as the pointer list, but each item is reduced to its ID.
void TKxMultiGrid::FillListFromSelectedRows(TStrings* AList, bool AUseRowSelect) {
  Assert(AList != nullptr, SKxMultiGridAssertUnit, __LINE__);
  AList->Clear();
  const Ref<IKxDataItemList> items = CFxDataItemListFactory::New();
  FillListFromSelectedRows(items, AUseRowSelect);
  for (int i = 0; i < items->GetCount(); ++i) AList->Add(items->GetItem(i)->GetID());
}

void TKxMultiGrid::FillListFromSelectedRows(const Ref<IKxBookmarkList>& AList, bool AUseRowSelect) {
  auto* data = dynamic_cast<TKxDataDataSet*>(FGridLink->DataSet());
  if (data == nullptr || !AList) return;
  AList->Clear();
  // Bookmarks are passed on as they are, without checking that an item still stands behind them,
  // so this list can be longer than the item list of the same selection.
  for (int i = 0; i < FBookmarks->Count(); ++i) AList->Add(FBookmarks->GetItem(i));
  if (FBookmarks->Count() == 0 && AUseRowSelect && data->GetCurrentItem() != nullptr) AList->Add(data->GetBookmark());
}

// Gives the selected items in the order of the collection instead of the order of the bookmark
// list, by going through the collection and testing each item. With an empty selection the current
// item is always used; there is no switch for it.
void TKxMultiGrid::FillSortedListFromSelectedRows(const Ref<IKxDataItemList>& AList) {
  auto* data = dynamic_cast<TKxDataDataSet*>(FGridLink->DataSet());
  if (data == nullptr || !AList) return;
  AList->Clear();
  const int wanted = FBookmarks->Count();
  if (wanted == 0) {
    if (TKxDataItem* current = data->GetCurrentItem()) AList->Add(current);
    return;
  }
  const Ref<IKxCustomDataCollection>& collection = data->Collection();
  int index = 0;
  // Stops as soon as as many items are found as there are bookmarks, which spares the rest of a
  // large collection. A bookmark without an item makes the scan run to the end.
  for (int i = 0; i < collection->GetCount() && AList->GetCount() < wanted; ++i) {
    TKxDataItem* item = collection->GetItem(i);
    if (FBookmarks->Find(item->AsDataBookmark(), index)) AList->Add(item);
  }
}

void TKxMultiGrid::FillSortedListFromSelectedRows(TList* AList) {
  Assert(AList != nullptr, SKxMultiGridAssertUnit, __LINE__);
  AList->Clear();
  const Ref<IKxDataItemList> items = CFxDataItemListFactory::New();
  FillSortedListFromSelectedRows(items);
  for (int i = 0; i < items->GetCount(); ++i) AList->Add(items->GetItem(i));
}

void TKxMultiGrid::FillSortedStringsFromSelectedRows(TStrings* AList) {
  // A null list is accepted and ignored here, whereas the overloads taking TList assert on it.
  if (AList == nullptr || dynamic_cast<TKxDataDataSet*>(FGridLink->DataSet()) == nullptr) return;
  AList->Clear();
  const Ref<IKxDataItemList> items = CFxDataItemListFactory::New();
  FillSortedListFromSelectedRows(items);
  for (int i = 0; i < items->GetCount(); ++i) AList->Add(items->GetItem(i)->GetID());
}

void TKxMultiGrid::FillStringsFromSelectedRows(TStrings* AList) {
  if (AList == nullptr || dynamic_cast<TKxDataDataSet*>(FGridLink->DataSet()) == nullptr) return;
  FillListFromSelectedRows(AList, true);
}

// ---- Clipboard ----

String TKxMultiGrid::FormatClipboardCell(const String& AText, TField* AField) {
  // Closes each cell with a tab as well, so callers simply join cells. The text a"b becomes "a""b"
  // and a tab.
  const auto quoted = [](const String& AValue) {
    String result = u"\"";
    for (char16_t c : AValue) {
      if (c == u'"') result += u'"';
      result += c;
    }
    return result + u"\"\t";
  };
  if (AField == nullptr) return quoted(AText);
  // A null date gives an empty cell instead of a text for it. Access to the field is tested before
  // its value is read; a protected field skips this branch and goes out as its quoted display
  // text.
  if (AField->DataType() == ftDateTime && DataProtectionAccessible(AField->DataSet(), AField) &&
      AField->AsDateTime() == CFxDate::NullDate())
    return u"\t";
  // Numbers stay unquoted, in the form the column displays.
  if (dynamic_cast<TNumericField*>(AField) != nullptr) return AText + u"\t";
  return quoted(AText);
}

// Builds the heading line and, as it goes, fills AColumns with the columns used. The row methods
// take their cells from that list, so headings and cells stay in the same order. AColumns must
// come in empty, since columns are appended.
String TKxMultiGrid::GetTitleForClipboard(std::vector<TKxMultiGridCustomColumn*>& AColumns) {
  String title;
  std::vector<String> keys;
  for (int i = 0; i < FColumns->GetCount(); ++i) {
    TKxMultiGridCustomColumn* column = FColumns->GetItem(i);
    if (!column->Visible() || column->Field() == nullptr || Trim(column->FieldName()).empty()) continue;
    String key = column->FieldName();
    if (auto* roll = dynamic_cast<TKxMultiGridCustomRollColumn*>(column)) {
      // Several roll columns can show different texts of one ID field, so the text field is part
      // of the key: Firm_ID.Code and Firm_ID.Name both stay, while a second Firm_ID.Code is
      // dropped.
      const String textField = roll->TextField();
      if (!textField.empty()) key += u"." + textField;
    }
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    keys.push_back(key);
    AColumns.push_back(column);
    title += column->Caption() + u"\t";
  }
  while (!title.empty() && title.back() == u'\t') title.pop_back();
  return title;
}

String TKxMultiGrid::GetClipboardRowText(const std::vector<TKxMultiGridCustomColumn*>& AColumns) {
  String row;
  TDataSet* data = FGridLink->DataSet();
  for (TKxMultiGridCustomColumn* column : AColumns) {
    TField* field = nullptr;
    // A look-up column is formatted without a field, so its text is quoted and not judged by the
    // type of the field it is bound to.
    if (dynamic_cast<TKxMultiGridLookupColumn*>(column) == nullptr && data != nullptr)
      field = data->FindField(column->FieldName());
    // The display text belongs to the record under the cursor, so callers position the data set
    // first. Tabs left at the end by empty last cells are cut off afterwards; an empty quoted cell
    // ends in a quote and stays.
    row += FormatClipboardCell(column->DisplayText(), field);
  }
  while (!row.empty() && row.back() == u'\t') row.pop_back();
  return row;
}

String TKxMultiGrid::GetSelectedRowsText(const std::vector<TKxMultiGridCustomColumn*>& AColumns) {
  String rows;
  TDataSet* data = FGridLink->DataSet();
  // With nothing selected, the current record is copied as the single row.
  if (FBookmarks->Count() == 0) return GetClipboardRowText(AColumns) + u"\r\n";
  for (int i = 0; i < FBookmarks->Count(); ++i) {
    // Moves the cursor and leaves it on the last bookmark; SaveSelectedRowsToClipboard puts it
    // back.
    data->GotoBookmark(FBookmarks->GetItem(i));
    rows += GetClipboardRowText(AColumns) + u"\r\n";
    StepItWaitWin();
  }
  return rows;
}

String TKxMultiGrid::GetSortedSelectedRowsText(const std::vector<TKxMultiGridCustomColumn*>& AColumns) {
  // The unchecked cast relies on the caller having tested for a data-item data set, as
  // SaveSelectedRowsToClipboard does.
  auto* data = static_cast<TKxDataDataSet*>(FGridLink->DataSet());
  TStringList ids;
  FillSortedStringsFromSelectedRows(&ids);
  String rows;
  for (int i = 0; i < ids.Count(); ++i) {
    // An ID the data set cannot seek gives no row, but the progress still advances. With an empty
    // selection the ID list already holds the current item.
    if (data->SeekID(ids.Get(i))) rows += GetClipboardRowText(AColumns) + u"\r\n";
    StepItWaitWin();
  }
  return rows;
}

void TKxMultiGrid::SaveSelectedRowsToClipboard() {
  const Ref<IKxContext> context = Context();
  TCustomForm* form = GetParentForm(this);
  // The right is tested before any data is read. A refusal shows the name of the operation and
  // leaves the clipboard as it was.
  if (!CanPerformOperation(context, cClipboardPoint, cClipboardOperation)) {
    const String operation = GetSecurityOperationText(context, KRLGuid::Pack(cClipboardPoint), cClipboardOperation);
    ShowMessageEx(String(SAccessDeniedCaption), Format(SAccessDenied, {operation}), mdWarning, form, false, 0);
    return;
  }
  TDataSet* data = FGridLink->DataSet();
  if (data == nullptr) return;
  std::vector<TKxMultiGridCustomColumn*> columns;
  const String title = GetTitleForClipboard(columns);
  // Started and stopped on the thread's manager, so that the pair holds whatever dialogs are
  // installed (the dialogs' stop is a no-op for some of them).
  StartProgressWaitWin(String(), String(SClipboardWaitText), FBookmarks->Count(), 0);
  const int recNo = data->RecNo();
  String rows;
  try {
    rows = dynamic_cast<TKxDataDataSet*>(data) != nullptr ? GetSortedSelectedRowsText(columns)
                                                          : GetSelectedRowsText(columns);
  } catch (...) {
    // The cursor is put back before the wait window stops, also on failure. A record number of
    // zero or less names no position to return to.
    if (recNo > 0) data->SetRecNo(recNo);
    WaitWinManager()->Stop(100);
    throw;
  }
  if (recNo > 0) data->SetRecNo(recNo);
  WaitWinManager()->Stop(100);
  // The whole text is finished before the clipboard is touched, so an error while reading rows
  // cannot leave half a copy there.
  const String text = title + u"\r\n" + rows;
  Utils::DoClipboard([&text] { Clipboard().SetAsText(text); });
}

// ---- Delete ----

void TKxMultiGrid::DoDelete() {
  // All of these must allow it: the grid option, CanDelete and a grid that is not read-only.
  // Otherwise the call ends without a message.
  if (!HasOption(TKxMultiGridOption::goAllowDelete) || !CanDelete() || FReadOnly) return;
  TDataSet* data = FGridLink->DataSet();
  TCustomForm* form = GetParentForm(this);
  const String appTitle = Application()->Title();
  if (MultiSelect() && FBookmarks->Count() > 0) {
    const TDataSetState state = data->State();
    // Going through the bookmarks would leave the record being edited, so a mass delete is refused
    // in these states. EAbort ends the operation silently.
    if (state == dsEdit || state == dsInsert || state == dsSetKey) throw EAbort(SOperationAborted);
    if (MessageBoxShow(appTitle, ConfirmDeleteRecordsText(FBookmarks->Count()), mdWarning, mdbYesNo, 2,
                       TMsgDlgParams(), form, false, 0) != mrYes)
      return;
    std::vector<TBookmark> bookmarks;
    // The loop below removes entries from FBookmarks as records go, so it must run over a copy.
    for (int i = 0; i < FBookmarks->Count(); ++i) bookmarks.push_back(FBookmarks->GetItem(i));
    int deleted = 0;
    {
      TControlsDisabled disabled(*data);
      auto* items = dynamic_cast<TKxDataDataSet*>(data);
      auto* rows = dynamic_cast<TKxNotPositionedRowsObjectDataSet*>(data);
      TKxDataDataSetValidateEvent previous;
      if (items != nullptr) {
        previous = items->OnValidateDelete;
        // During the run the data set's delete questions go to ConfirmObjectDelete, which can end
        // the whole run. The former handler is saved first, since restore needs it.
        items->OnValidateDelete = TKxDataDataSetValidateEvent::Of<&TKxMultiGrid::ConfirmObjectDelete>(this);
      }
      if (rows != nullptr) rows->SetUpdateHeaderDatasetFields(false);
      // Undoes the temporary settings; it is called on both ways out, before the exception goes on
      // and before the result dialog opens.
      const auto restore = [&] {
        fDeleteDlgIdent = TGUID();
        fDeleteAutoConfirmation->Stop();
        if (items != nullptr) items->OnValidateDelete = previous;
        if (rows != nullptr) rows->SetUpdateHeaderDatasetFields(true);
      };
      try {
        fDeleteAutoConfirmation->Start(String(SDeleteWaitCaption), String(SDeleteWaitText));
        // One identifier serves all questions of this run, and the next run gets its own.
        fDeleteDlgIdent = CreateGUID();
        // An earlier run may have left the flag set, which would end this one at its first
        // failure.
        fCancelDeleteSelected = false;
        for (const TBookmark& bookmark : bookmarks) {
          fDeleteAutoConfirmation->Update();
          try {
            data->GotoBookmark(bookmark);
            // Cleared first, so a record without an object does not carry the previous record's
            // name into a question or an error entry.
            fActualConfirmationObjectName.clear();
            if (auto* objects = dynamic_cast<TKxCustomObjectDataSet*>(data)) {
              if (Ref<IKxBusinessObject> object = objects->GetCurrentObject())
                fActualConfirmationObjectName = object->GetDisplayName();
            }
          } catch (const EKxDatabaseError& e) {
            // The record is gone already: it counts as deleted.
            if (e.ErrorCode() != cRecordAlreadyDeleted) throw;
            FBookmarks->DeleteItem(bookmark);
            ++deleted;
            continue;
          }
          try {
            data->Delete();
            FBookmarks->DeleteItem(bookmark);
            ++deleted;
          } catch (const Exception& e) {
            // A failed delete is noted under the object's name and the loop goes on, leaving that
            // record selected. If the third of five fails, four are counted as deleted and the
            // third stays marked. After a cancel in the question the rest is not tried.
            fDeleteAutoConfirmation->AddConvertedError(e, fActualConfirmationObjectName);
            if (fCancelDeleteSelected) break;
          }
        }
      } catch (...) {
        restore();
        throw;
      }
      restore();
    }
    // Shown after the block has enabled the controls again and the data set has its own handler
    // back.
    fDeleteAutoConfirmation->ShowResultDialog(form, String(SDeleteResultCaption),
                                              Format(SDeleteResultText, {IntToStr(deleted)}));
    ShowDeletedRecordsMessage(deleted, form);
    DoAfterDelete();
    return;
  }
  const TDataSetState state = data->State();
  // An empty data set has nothing to delete, unless a record is being inserted or edited: a new
  // record in an empty set also reports both ends and must still be removable.
  if (data->Bof() && data->Eof() && state != dsEdit && state != dsInsert && state != dsSetKey) return;
  if (MessageBoxShow(appTitle, String(SDeleteCurrent), mdWarning, mdbYesNo, 2, TMsgDlgParams(), form, false, 0) !=
      mrYes)
    return;
  {
    // The inner block closes the wait window before DoAfterDelete runs.
    TWaitWindow wait(SDeleteWaitCaption, SDeleteWaitText);
    data->Delete();
  }
  DoAfterDelete();
}

// Called by the data set during the delete loop of DoDelete when a delete needs an answer.
// APerform carries the decision back. No refuses this record and lets the run continue, while
// Cancel also sets the flag that stops the loop. Any unexpected dialog result counts as a refusal.
void TKxMultiGrid::ConfirmObjectDelete(TKxDataDataSet*, const String& AMsg, bool& APerform) {
  const String caption = Application()->Title() + u" " + fActualConfirmationObjectName;
  const String description = AMsg + u"\r\n" + String(SDeleteAnyway);
  switch (fDeleteAutoConfirmation->ShowDialog(GetParentForm(this), caption, description, 2, fDeleteDlgIdent,
                                              TNotifyEvent())) {
    case mrCancel:
      APerform = false;
      fCancelDeleteSelected = true;
      break;
    case mrYes:
      APerform = true;
      break;
    default:
      APerform = false;
      break;
  }
}

}  // namespace kx
