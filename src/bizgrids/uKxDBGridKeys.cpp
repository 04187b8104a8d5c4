// The business data grid's keys and mouse presses: cursor moves and changes of the row selection.
// The grid handles its keys before the base grid and passes on only those it leaves alone.
//
// Two strategies, chosen per key press: a sequenced data set is moved by record numbers and its
// rows are marked by their position in the framework data set's collection (or, for another data
// set or a filtered one, by a walk of the rows passed); otherwise the data set is walked record by
// record. Shift keeps one anchor row while Shift alone is held: rows passed while moving away from
// it take its state, rows passed while moving back take the opposite one.
//
// Choices of this unit:
// - A mouse press that is not on a data row (a title row, or below the last row) moves nothing:
//   the row it would count from is not a record.
// - The mouse's own button flags are not part of the shift state a press is judged by, so a
//   Shift+click is "exactly Shift" with the left button down.
// Sound behaviour in place of the original's:
// - Shift+Ctrl with Page Up, Page Down, Home and End toggles the same rows in both strategies:
//   the current row and every row up to and including the one reached. The not-sequenced walk
//   toggled the current row a second time after the anchor had, and left out the last two rows.
#include <cstdint>
#include <cstdlib>

#include "bizgrids/iGridFindDialog.h"
#include "bizgrids/uHelperTBookMarkList.h"
#include "bizgrids/uKxDBGrid.h"
#include "bo/uDataCol.h"
#include "data/uDataDataSet.h"
#include "platform/db/DB.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Messages.h"

namespace kx {

namespace {

const TShiftState kNone{};
const TShiftState kShift{ssShift};
const TShiftState kCtrl{ssCtrl};
const TShiftState kAlt{ssAlt};
const TShiftState kShiftCtrl{ssShift, ssCtrl};
const TShiftState kCtrlAlt{ssCtrl, ssAlt};
constexpr int kWholeDataSet = 2147483647;

// The data set's controls, enabled again also when the body raises.
class TControlsOff {
 public:
  explicit TControlsOff(TDataSet& ADataSet) : fDataSet(ADataSet) { fDataSet.DisableControls(); }
  ~TControlsOff() { fDataSet.EnableControls(); }
  TControlsOff(const TControlsOff&) = delete;
  TControlsOff& operator=(const TControlsOff&) = delete;

 private:
  TDataSet& fDataSet;
};

// The data set's AfterScroll handler, detached for a walk and attached again afterwards.
class TAfterScrollOff {
 public:
  explicit TAfterScrollOff(TDataSet& ADataSet) : fDataSet(ADataSet), fSaved(ADataSet.AfterScroll) {
    fDataSet.AfterScroll = nullptr;
  }
  ~TAfterScrollOff() { fDataSet.AfterScroll = fSaved; }
  TAfterScrollOff(const TAfterScrollOff&) = delete;
  TAfterScrollOff& operator=(const TAfterScrollOff&) = delete;

 private:
  TDataSet& fDataSet;
  TDataSetNotifyEvent fSaved;
};

void SetRowSelected(TBookmarkList& ASelection, const TBookmark& ABookmark, bool ASelected) {
  if (ASelected) {
    TBookmarkListHelper::SelectBookmark(ASelection, ABookmark);
  } else {
    TBookmarkListHelper::UnselectBookmark(ASelection, ABookmark);
  }
}

}  // namespace

// ---- Keys ----

void TKxDBGrid::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  TKxDBGridProfilerBracket profile(*this, u"KeyDown");
  if (OnKeyDown) OnKeyDown(this, AKey, AShift);
  if (!DataLink()->Active() || !CanGridAcceptKey(AKey, AShift)) return;
  const std::uint16_t key = AKey;
  const TShiftState shift = AShift;
  const bool passOn = IsDataSetSequenced() ? KeyDownSequenced(AKey, AShift) : KeyDownNotSequenced(AKey, AShift);
  if (!passOn) return;
  if (key == VK_INSERT && shift.Contains(ssShift) && shift.Contains(ssAlt)) return;
  if (key == VK_DELETE && shift.Contains(ssShift) && shift.Contains(ssCtrl)) return;
  // The event has had the key: the base grid's own call of it is kept quiet.
  const TKeyEvent saved = OnKeyDown;
  OnKeyDown = nullptr;
  try {
    TKCLDBGrid::KeyDown(AKey, AShift);
  } catch (...) {
    OnKeyDown = saved;
    throw;
  }
  OnKeyDown = saved;
}

bool TKxDBGrid::KeyDownBy(bool ASequenced, std::uint16_t& AKey, TShiftState& AShift) {
  TDataSet* dataSet = GetDataSet();
  const TShiftState shift = AShift;
  const auto extend = [&](int ADelta) {
    if (ASequenced) {
      MoveAndSelectSequenced(true, ADelta, smmExtend, true, shift);
    } else {
      MoveAndSelectNotSequenced(ADelta, smmExtend, shift);
    }
  };
  const auto toggleOver = [&](int ADelta) {
    if (ASequenced) {
      MoveAndSelectSequenced(true, ADelta, smmToggle, true, shift);
    } else {
      MoveAndSelectNotSequenced(ADelta, smmToggle, shift, true);
    }
  };
  const auto toggleAndMove = [&](int ADelta) {
    if (ASequenced) {
      MoveAndSelectSequenced(true, ADelta, smmToggle, false, shift);
    } else {
      MoveAndSelectNotSequenced(ADelta, smmToggle, shift);
    }
  };
  // A horizontal scroll while whole rows are selected or highlighted; otherwise the base grid's.
  const auto scroll = [&](int ACode) {
    if (!TKVclCustomDBGrid::Options().Contains(dgRowSelect) && !fRowHighlight) return true;
    Perform(WM_HSCROLL, static_cast<WPARAM>(ACode), 0);
    return false;
  };
  const int key = AKey;

  if (shift == kCtrlAlt && key == VK_INSERT) {
    if (!ReadOnly()) dataSet->Append();
    return false;
  }
  if (shift == kCtrl) {
    switch (key) {
      case VK_LEFT:
        return scroll(SB_PAGELEFT);
      case VK_RIGHT:
        return scroll(SB_PAGERIGHT);
      case VK_INSERT:
      case 'A':
        if (MultiSelect()) SelectAll();
        return false;
      case VK_DELETE:
        if (MultiSelect()) UnselectAll();
        return false;
      case 'F':
        // Without the host's find dialog the key does nothing.
        if (dataSet->ActiveRecord() < dataSet->WindowRecordCount() && CFxGridFindDialog::IsAvailable())
          FindValueInGrid();
        return true;
      default:
        return true;
    }
  }
  if (shift == kAlt) {
    switch (key) {
      case VK_UP:
        GotoPrevBookmark();
        return false;
      case VK_DOWN:
        GotoNextBookmark();
        return false;
      case VK_INSERT:
        if (!ReadOnly()) dataSet->Insert();
        return false;
      case VK_DELETE:
        if (!ReadOnly()) DoDelete();
        return false;
      default:
        return true;
    }
  }
  if (shift == kShift || shift == kShiftCtrl) {
    const bool toggle = shift == kShiftCtrl;
    int distance = 0;
    switch (key) {
      case VK_PRIOR:
        distance = -VisibleRowCount();
        break;
      case VK_NEXT:
        distance = VisibleRowCount();
        break;
      case VK_HOME:
        distance = ASequenced ? -dataSet->RecordCount() : -kWholeDataSet;
        break;
      case VK_END:
        distance = ASequenced ? dataSet->RecordCount() : kWholeDataSet;
        break;
      case VK_UP:
      case VK_DOWN:
        if (toggle) {
          toggleAndMove(key == VK_UP ? -1 : 1);
        } else {
          extend(key == VK_UP ? -1 : 1);
        }
        return false;
      case 'A':
        if (!toggle) return true;
        if (MultiSelect()) UnselectAll();
        return false;
      default:
        return true;
    }
    if (toggle) {
      toggleOver(distance);
    } else {
      extend(distance);
    }
    Invalidate();
    return false;
  }
  if (shift == kNone) {
    switch (key) {
      case VK_LEFT:
        return scroll(SB_LINELEFT);
      case VK_RIGHT:
        return scroll(SB_LINERIGHT);
      case VK_PRIOR:
        MoveRows(ASequenced, -VisibleRowCount(), shift);
        return false;
      case VK_NEXT:
        MoveRows(ASequenced, VisibleRowCount(), shift);
        return false;
      case VK_HOME:
      case VK_END:
        if (ASequenced) {
          MoveRows(true, key == VK_HOME ? -dataSet->RecordCount() : dataSet->RecordCount(), shift);
        } else {
          MoveWithoutSelection(0, key == VK_HOME ? 1 : 2);
        }
        return false;
      case VK_UP:
        MoveUp(false, smmNone, false, shift);
        return false;
      case VK_DOWN:
        MoveDown(false, smmNone, false, shift);
        return false;
      case VK_INSERT:
        if (MultiSelect()) toggleAndMove(1);
        return false;
      default:
        return true;
    }
  }
  return true;
}

void TKxDBGrid::MoveRows(bool ASequenced, int ADelta, TShiftState AShift) {
  if (ASequenced) {
    MoveAndSelectSequenced(false, ADelta, smmNone, false, AShift);
  } else {
    MoveWithoutSelection(ADelta, 0);
  }
}

void TKxDBGrid::EndKeyboardMove(TShiftState AShift) {
  fLastShift = AShift;
  RefreshInfoPanel();
}

// ---- Sequenced moves ----

void TKxDBGrid::MoveAndSelectSequenced(bool AExtend, int ADelta, TKxSelectionMarkMode AMode, bool AMark,
                                       TShiftState AShift) {
  BeginSelectedRowsChange();
  BeginUpdate();
  try {
    TDataSet* dataSet = GetDataSet();
    auto* data = dynamic_cast<TKxDataDataSet*>(dataSet);
    const Ref<IKxCustomDataCollection> collection = data != nullptr ? data->Collection() : nullptr;
    const auto indexOf = [&collection](TKxDataItem* AItem) {
      return AItem != nullptr && collection ? collection->IndexOf(AItem) : -1;
    };
    const int startIndex = data != nullptr ? indexOf(data->GetCurrentItem()) : -1;
    const int recNo = dataSet->RecNo();
    const int recordCount = dataSet->RecordCount();
    if (recNo >= 0 && recordCount >= 1) {
      int delta = ADelta;
      if (static_cast<std::int64_t>(recNo) + delta < 1) delta = 1 - recNo;
      if ((AExtend || recNo != recordCount) && static_cast<std::int64_t>(recNo) + delta > recordCount) {
        delta = recordCount - recNo;
      }
      if (fAnchorRecNo == 0) fAnchorRecNo = 1;
      TBookmarkList& selection = SelectedRows();
      if (!(fLastShift == AShift && AShift == kShift)) {
        fAnchorRecNo = recNo;
        fAnchorBookmark = dataSet->GetBookmark();
        if (MultiSelect() && DataLink()->Active() && AExtend) {
          TBookmarkListHelper::ToggleBookmark(selection, fAnchorBookmark);
        }
        fLastSelection = selection.Find(dataSet->GetBookmark());
      }
      if (delta != 0) {
        const bool mark = MultiSelect() && AExtend && AMark;
        // The state a row passed gets: beyond the anchor the anchor's, on its near side the opposite.
        const auto markRow = [&](const TBookmark& ABookmark, bool ABeyond) {
          if (AMode == smmToggle) {
            TBookmarkListHelper::ToggleBookmark(selection, ABookmark);
          } else {
            SetRowSelected(selection, ABookmark, ABeyond ? fLastSelection : !fLastSelection);
          }
        };
        if (mark && (data == nullptr || data->OnFilterRecord)) {
          TControlsOff controls(*dataSet);
          TAfterScrollOff afterScroll(*dataSet);
          const bool forward = delta > 0;
          int steps = std::abs(delta);
          while (true) {
            const int row = dataSet->RecNo();
            if (row != fAnchorRecNo) {
              const bool beyond = (forward && row > fAnchorRecNo) || (!forward && row < fAnchorRecNo);
              if (beyond || steps > 0) markRow(dataSet->GetBookmark(), beyond);
            }
            if (steps == 0) break;
            if (forward) {
              dataSet->Next();
            } else {
              dataSet->Prior();
            }
            --steps;
          }
        } else {
          if (std::abs(delta) > DataLink()->BufferCount()) {
            if (recNo + delta > recordCount) {
              dataSet->Last();
            } else {
              dataSet->SetRecNo(recNo + delta);
            }
          } else {
            dataSet->MoveBy(delta);
          }
          if (mark) {
            const int anchorIndex = indexOf(DataItem(fAnchorBookmark));
            const int newIndex = indexOf(data->GetCurrentItem());
            const int from = std::min(startIndex, newIndex);
            const int to = std::max(startIndex, newIndex);
            for (int i = from; i <= to && i >= 0; ++i) {
              if (i == anchorIndex) continue;
              const bool beyond = (delta > 0 && i > anchorIndex) || (delta < 0 && i < anchorIndex);
              if (i == newIndex && !beyond) continue;
              markRow(collection->GetItem(i)->AsDataBookmark(), beyond);
            }
          }
        }
      }
    }
  } catch (...) {
    EndKeyboardMove(AShift);
    EndUpdate();
    if (UpdateLock() == 0) Repaint();
    EndSelectedRowsChange();
    throw;
  }
  EndKeyboardMove(AShift);
  EndUpdate();
  if (UpdateLock() == 0) Repaint();
  EndSelectedRowsChange();
}

// ---- Not-sequenced moves ----

void TKxDBGrid::UpdateSelectionAnchor(TShiftState AShift, int ADelta) {
  TDataSet* dataSet = GetDataSet();
  TBookmarkList& selection = SelectedRows();
  const TBookmark current = dataSet->GetBookmark();
  if (!(fLastShift == AShift && AShift == kShift)) {
    if (MultiSelect() && DataLink()->Active()) TBookmarkListHelper::ToggleBookmark(selection, current);
    fLastSelection = selection.Find(current);
    fLastSelectionDirection = ADelta;
    fLastSelectionBookmark = current;
  }
  if (!current.empty() && !fLastSelectionBookmark.empty() &&
      dataSet->CompareBookmarks(current, fLastSelectionBookmark) == 0) {
    fLastSelectionDirection = ADelta;
  }
}

void TKxDBGrid::MarkWhileMoving(int ADelta, TKxSelectionMarkMode AMode, bool AOverRows) {
  TDataSet* dataSet = GetDataSet();
  TBookmarkList& selection = SelectedRows();
  int remaining = ADelta;
  if (AMode == smmToggle && AOverRows) {
    // The anchor step toggled the current row; each row reached after it is toggled once.
    while (remaining != 0) {
      if (remaining > 0) {
        dataSet->Next();
        if (dataSet->Eof()) break;
        --remaining;
      } else {
        dataSet->Prior();
        if (dataSet->Bof()) break;
        ++remaining;
      }
      TBookmarkListHelper::ToggleBookmark(selection, dataSet->GetBookmark());
    }
    return;
  }
  while (true) {
    const TBookmark current = dataSet->GetBookmark();
    if (AMode == smmToggle) {
      if (std::abs(remaining) > 1) TBookmarkListHelper::ToggleBookmark(selection, current);
    } else if (AMode == smmExtend) {
      const bool reverse = (remaining > 0 && fLastSelectionDirection < 0) || (remaining < 0 && fLastSelectionDirection > 0);
      SetRowSelected(selection, current, fLastSelection && !reverse);
    }
    if (remaining > 0) {
      dataSet->Next();
      if (dataSet->Eof()) break;
      --remaining;
    } else if (remaining < 0) {
      dataSet->Prior();
      if (dataSet->Bof()) break;
      ++remaining;
    } else {
      break;
    }
  }
}

void TKxDBGrid::MoveAndSelectNotSequenced(int ADelta, TKxSelectionMarkMode AMode, TShiftState AShift, bool AOverRows) {
  BeginSelectedRowsChange();
  BeginUpdate();
  try {
    UpdateSelectionAnchor(AShift, ADelta);
    if (ADelta != 0) {
      TDataSet* dataSet = GetDataSet();
      if (UpdateLock() == 1) {
        TControlsOff controls(*dataSet);
        MarkWhileMoving(ADelta, AMode, AOverRows);
      } else {
        MarkWhileMoving(ADelta, AMode, AOverRows);
      }
    }
  } catch (...) {
    EndKeyboardMove(AShift);
    EndUpdate();
    if (UpdateLock() == 0) Repaint();
    EndSelectedRowsChange();
    throw;
  }
  EndKeyboardMove(AShift);
  EndUpdate();
  if (UpdateLock() == 0) Repaint();
  EndSelectedRowsChange();
}

// ---- Moves without marking ----

void TKxDBGrid::MoveWithoutSelection(int ACount, int AKind) {
  BeginUpdate();
  try {
    if (ACount != 0 || AKind != 0) MoveCursor(ACount, AKind);
  } catch (...) {
    EndKeyboardMove(TShiftState());
    EndUpdate();
    if (UpdateLock() == 0) Repaint();
    throw;
  }
  EndKeyboardMove(TShiftState());
  EndUpdate();
  if (UpdateLock() == 0) Repaint();
}

void TKxDBGrid::MoveCursor(int ACount, int AKind) {
  auto* data = dynamic_cast<TKxDataDataSet*>(GetDataSet());
  if (data != nullptr && data->OnFilterRecord) {
    MoveCursorStepwise(ACount, AKind);
  } else {
    MoveCursorDirect(ACount, AKind);
  }
}

void TKxDBGrid::MoveCursorDirect(int ACount, int AKind) {
  TDataSet* dataSet = GetDataSet();
  if (AKind == 1) {
    dataSet->First();
  } else if (AKind == 2) {
    dataSet->Last();
  } else {
    dataSet->MoveBy(ACount);
  }
}

// A filtered data set is stepped record by record, so that only the records its filter keeps
// are passed.
void TKxDBGrid::MoveCursorStepwise(int ACount, int AKind) {
  TDataSet* dataSet = GetDataSet();
  if (AKind == 1) {
    while (!dataSet->Bof()) dataSet->Prior();
  } else if (AKind == 2) {
    while (!dataSet->Eof()) dataSet->Next();
  } else {
    for (int i = 0; i < std::abs(ACount); ++i) {
      if (ACount > 0) {
        dataSet->Next();
        if (dataSet->Eof()) break;
      } else {
        dataSet->Prior();
        if (dataSet->Bof()) break;
      }
    }
  }
}

// ---- Up and Down ----

void TKxDBGrid::MoveUp(bool AExtend, TKxSelectionMarkMode AMode, bool AMark, TShiftState AShift) {
  if (UnchangedInsert() && DataLink()->Eof()) {
    GetDataSet()->Cancel();
  } else if (IsDataSetSequenced()) {
    MoveAndSelectSequenced(AExtend, -1, AMode, AMark, AShift);
  } else {
    MoveWithoutSelection(-1, 0);
  }
}

void TKxDBGrid::MoveDown(bool AExtend, TKxSelectionMarkMode AMode, bool AMark, TShiftState AShift) {
  TDataSet* dataSet = GetDataSet();
  if (UnchangedInsert()) {
    if (!DataLink()->Eof()) dataSet->Cancel();
  } else if (IsDataSetSequenced()) {
    MoveAndSelectSequenced(AExtend, 1, AMode, AMark, AShift);
  } else {
    MoveWithoutSelection(1, 0);
  }
  if (DataLink()->Eof() && dataSet->CanModify() && !ReadOnly() && TKVclCustomDBGrid::Options().Contains(dgEditing)) {
    dataSet->Append();
  }
}

// ---- Mouse ----

void TKxDBGrid::MouseSelection(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  if (!IsDataDataSetDriven() || !DataLink()->Active()) return;
  const TGridCoord cell = MouseCoord(X, Y);
  if (cell.Y < TitleOffset()) return;
  const int delta = cell.Y - Row();
  const bool sequenced = IsDataSetSequenced();
  TShiftState keys = AShift;
  keys.Exclude(ssLeft);
  keys.Exclude(ssRight);
  keys.Exclude(ssMiddle);
  if (keys == kShift && AButton == mbLeft) {
    if (sequenced) {
      MoveAndSelectSequenced(true, delta, smmExtend, true, kShift);
    } else {
      MoveAndSelectNotSequenced(delta, smmExtend, kShift);
    }
    Invalidate();
    return;
  }
  // A plain click on a data row moves there; a sequenced move also sets the anchor there.
  if (sequenced) {
    MoveAndSelectSequenced(false, delta, smmNone, false, AShift);
  } else {
    MoveWithoutSelection(delta, 0);
  }
}

}  // namespace kx
