// The layouts of the multi-column grid: the layout lists, the placement of the columns on the
// lines of a row with their offsets, the elastic column that takes the rest of a line, the row
// height, the visible-line switch, the column operations and the sizing of column widths.
//
// Choices where the behaviour is left open:
// - Switching the visible line suspends the row count while columns are attached and detached
//   and allows it again before the row count, the row index and the layouts are brought up to
//   date, so that the final row count is computed. A changed count is not followed by LinkActive
//   there (its edit-mode step would end a record's editing, which the switch never does): the
//   row index, the editor and the scroll bar are brought up to date by the switch itself.
// - The row height is written only when the placement changed it; writing an unchanged value
//   does nothing.
#include <algorithm>
#include <vector>

#include "bizgrids/uKxMultiGrid.h"
#include "controls/iDPIScaling.h"
#include "core/KxAppServices.h"
#include "dialogs/uKxPopupMenu.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Messages.h"
#include "platform/ui/SystemServices.h"

namespace kx {

namespace {

// One column sizing at a time, over all grids: a width change rebuilds the layouts, which must
// not start another sizing.
bool gResizingColumn = false;

// Copies the pointers into a vector, so that a caller can attach, detach or resize columns while
// walking them, although such changes rebuild or reorder the list itself. The columns stay owned
// elsewhere.
std::vector<TKxMultiGridCustomColumn*> ListOf(TKxMultiGrid::IKxColumnList& AList) {
  std::vector<TKxMultiGridCustomColumn*> result;
  result.reserve(static_cast<std::size_t>(AList.GetCount()));
  for (int i = 0; i < AList.GetCount(); ++i) result.push_back(AList.GetItem(i));
  return result;
}

void AttachColumn(TKxMultiGrid* AGrid, TKxMultiGridCustomColumn* AColumn) {
  Assert(AColumn != nullptr, u"base/lib/cmpl/uKxMultiGrid", __LINE__);
  AColumn->SetParentComponent(AGrid);
}

void DetachColumn(TKxMultiGridCustomColumn* AColumn) {
  Assert(AColumn != nullptr, u"base/lib/cmpl/uKxMultiGrid", __LINE__);
  AColumn->SetParentComponent(nullptr);
}

}  // namespace

// ---- Column operations ----

void TKxMultiGrid::AddColumn(TKxMultiGridCustomColumn* AColumn) {
  if (fVisibleLine < 0 || AColumn->Line() == fVisibleLine)
    AttachColumn(this, AColumn);
  else
    AddHiddenColumn(AColumn);
}

void TKxMultiGrid::InsertColumn(TKxMultiGridCustomColumn* AColumn) {
  // Room is made before the column comes in: with orders 0, 1, 2 on the line, inserting at 1 gives
  // 0, 2, 3 and leaves 1 free for the new column.
  IncrementOrders(AColumn->Layout(), AColumn->Line(), AColumn->Order());
  AddColumn(AColumn);
}

void TKxMultiGrid::IncrementOrders(int ALayout, int ALine, int AFrom) {
  Assert(ALayout >= 0 && ALayout < LayoutCount(), u"base/lib/cmpl/uKxMultiGrid", __LINE__);
  // Each order change rebuilds the layouts: the list is fetched anew for every column.
  for (int i = Layouts(ALayout)->GetCount() - 1; i >= 0; --i) {
    const Ref<IKxColumnList> layout = Layouts(ALayout);
    // Raising an order rebuilds the lists, so the index from the loop's start may no longer exist
    // in the list just fetched.
    if (!layout || i >= layout->GetCount()) continue;
    TKxMultiGridCustomColumn* column = layout->GetItem(i);
    if (column->Line() == ALine && column->Order() >= AFrom) column->SetOrder(column->Order() + 1);
  }
}

void TKxMultiGrid::RemoveColumn(TKxMultiGridCustomColumn* AColumn) {
  // The column may be in the hidden list or attached to the grid, so it is taken out of both. This
  // method does not delete it.
  RemoveHiddenColumn(AColumn);
  DetachColumn(AColumn);
}

void TKxMultiGrid::ClearColums() {
  // Dropped first, so that no pointer to a deleted column is left here. The loop below relies on
  // each deletion taking the column out of FColumns; without that it would not end.
  FLastSelectedColumn = nullptr;
  while (FColumns->GetCount() > 0) delete FColumns->Last();
  if (!fDestroying) UpdateLayouts();
}

void TKxMultiGrid::RelocateColumns(const std::vector<TKxMultiGridCustomColumn*>& AColumns, int ANewLine, int ANewOrder,
                                   int ANewWidth, bool ANewReadonly, bool ANewElastic) {
  for (TKxMultiGridCustomColumn* column : AColumns) {
    column->SetLine(ANewLine);
    column->SetOrder(ANewOrder);
    column->SetElastic(ANewElastic);
    // A width of 3 or less means "keep the present width", so a caller can move columns to another
    // line or order without resizing them.
    if (ANewWidth > 3) column->SetWidth(ANewWidth);
    column->SetReadOnly(ANewReadonly);
  }
}

TKxMultiGridCustomColumn* TKxMultiGrid::ColumnByName(StringView AColumnName) {
  // Searches FColumns alone, so a column waiting in fHiddenColumns gives nullptr, like an unknown
  // name.
  for (int i = 0; i < FColumns->GetCount(); ++i)
    if (FColumns->GetItem(i)->GetName() == AColumnName) return FColumns->GetItem(i);
  return nullptr;
}

void TKxMultiGrid::EndLayout() {
  // Suppressions nest: with a count of 2 the first call only lowers it to 1 and the second
  // rebuilds. A call at count 0 does nothing, so the count never becomes negative here.
  if (FLayoutSupressCount > 0 && --FLayoutSupressCount == 0) UpdateLayouts();
}

void TKxMultiGrid::InternalAddColumn(TKxMultiGridCustomColumn* AColumn) {
  FColumns->Add(AColumn);
  UpdateLayouts();
}

void TKxMultiGrid::InternalRemoveColumn(TKxMultiGridCustomColumn* AColumn) {
  // The editor leaves the column while the column is still whole: a pending text is written
  // through a column that stays alive, and dropped with one being destroyed, whose own parts are
  // gone already (writing would run, and could fail, inside its destructor).
  if (AColumn == FSelectedColumn || AColumn == FLastSelectedColumn) {
    if (AColumn->ComponentState().Contains(csDestroying) || fDestroying) {
      if (AColumn == FSelectedColumn) FEditTextModified = false;
      FSelectedColumn = nullptr;
      FLastSelectedColumn = nullptr;
    } else {
      EndCellEdit(true);
    }
  }
  if (fHintColumn == AColumn) fHintColumn = nullptr;
  // A drag of the removed column ends here; otherwise the next mouse move would call ResizeColumn
  // with a column that has left the grid.
  if (fSizingColumn == AColumn) {
    fSizingColumn = nullptr;
    fGridState = TKxGridState::gsNormal;
  }
  FColumns->Remove(AColumn);
  UpdateLayouts();
}

void TKxMultiGrid::ColumnChanged() {
  if (!IsLoading()) UpdateLayouts();
}

// ---- Rebuild and placement ----

void TKxMultiGrid::UpdateLayouts() {
  // Rebuilds the layout lists from FColumns. The columns are sorted before they are dealt out, so
  // every layout list comes out in the comparer's order, on which the placement relies.
  if (IsLoading() || fDestroying) return;
  FColumns->Sort(TKxColumnComparer::New());
  // Raised before the lists are cleared, so a handler still finds the old layouts here;
  // OnLayoutsChanged below comes after the new placement.
  if (OnLayoutsChange) OnLayoutsChange(this);
  FLayouts->Clear();
  EndCellEdit(true);
  // The first layout is added even when the grid has no columns, so layout 0 always exists after a
  // rebuild.
  FLayouts->Add(CFxCollectionsFactory<TKxMultiGridCustomColumn*>::NewList());
  for (int i = 0; i < FColumns->GetCount(); ++i) {
    TKxMultiGridCustomColumn* column = FColumns->GetItem(i);
    // Fills gaps in the numbering: if only layout 0 exists and a column asks for layout 2, lists 1
    // and 2 are added, and 1 stays empty unless another column uses it.
    while (FLayouts->GetCount() <= column->Layout())
      FLayouts->Add(CFxCollectionsFactory<TKxMultiGridCustomColumn*>::NewList());
    FLayouts->GetItem(column->Layout())->Add(column);
  }
  // Must come before the event and the sinks, which are told of a finished layout and may read the
  // new offsets and widths.
  CalcColumnPositions();
  if (OnLayoutsChanged) OnLayoutsChanged(this);
  for (int i = 0; i < fSinks->GetCount(); ++i) fSinks->GetItem(i)->ColumnLayoutChanged();
  RepaintGrid();
}

// Works through each layout in three steps: line heights, the elastic width, then the offsets. The
// elastic width has to be settled before the offsets, because each Left is the sum of the widths
// before it. The row height is shared, so it is the largest over all layouts.
void TKxMultiGrid::CalcColumnPositions() {
  if (IsLoading()) return;
  const bool rowLines = HasOption(TKxMultiGridOption::goRowLines);
  const bool colLines = HasOption(TKxMultiGridOption::goColLines);
  const int imageArea = HasImages() ? fImages->Width() + 3 : 0;
  int height = 0;
  for (int l = 0; l < FLayouts->GetCount(); ++l) {
    const std::vector<TKxMultiGridCustomColumn*> columns = ListOf(*FLayouts->GetItem(l));
    int maxLine = 0;
    // Invisible columns count here too, so their line exists in lineHeight, though they add no
    // height to it. With no columns there is still one line, number 0.
    for (TKxMultiGridCustomColumn* column : columns) maxLine = std::max(maxLine, column->Line());
    std::vector<int> lineHeight(static_cast<std::size_t>(maxLine) + 1, 0);
    for (TKxMultiGridCustomColumn* column : columns)
      if (column->Visible() && column->Line() >= 0) {
        int& line = lineHeight[static_cast<std::size_t>(column->Line())];
        line = std::max(line, column->Height());
      }
    // Starts with one pixel for each separator between lines: two lines of 20 and 18 with row
    // lines give 1 + 20 + 18 = 39.
    int layoutHeight = rowLines ? maxLine : 0;
    for (int line : lineHeight) layoutHeight += line;
    height = std::max(height, layoutHeight);
    // No visible column has given a height so far, so the default is used, scaled for the screen
    // where the application asks for it. A row height below 1 is never passed on.
    if (height < 1) {
      height = DefaultRowHeight();
      const Ref<IKxApplicationContext> context = ApplicationContext();
      if (context && CFxDPIScaling::ScaleUI(context.get())) height = CFxDPIScaling::ScaleValue(height);
    }
    // One elastic column a line: the first in order; the others lose the flag for good.
    for (int i = 0; i <= maxLine; ++i) {
      TKxMultiGridCustomColumn* elastic = nullptr;
      int sum = 0;
      for (TKxMultiGridCustomColumn* column : columns) {
        if (!column->Visible() || column->Line() != i) continue;
        if (!column->Elastic() || elastic != nullptr) {
          column->ClearElasticFlag();
          sum += column->Width();
        } else {
          elastic = column;
        }
        // Every visible column, the elastic one included, is followed by a one-pixel column line.
        if (colLines) ++sum;
      }
      // The rest of the line goes to the elastic column. With a row width of 500, fixed columns of
      // 100 and 150, column lines, a gap of 12 and no images, it gets 500 - 253 - 12 = 235. It
      // never falls below 3, even when the fixed columns already fill the line.
      if (elastic != nullptr) elastic->SetWidthField(std::max(RowWidth() - sum - GapSize() - imageArea, 3));
    }
    int top = 0;
    for (int i = 0; i <= maxLine; ++i) {
      int left = 0;
      for (TKxMultiGridCustomColumn* column : columns) {
        if (!column->Visible() || column->Line() != i) continue;
        column->SetTop(top);
        column->SetLeft(left);
        // With column lines, widths of 100 and 80 put the columns at 0 and 101, and a third one at
        // 182. ResizeColumn finds a column's neighbour by this one-pixel step.
        left += column->Width() + (colLines ? 1 : 0);
      }
      const int lineHeightI = lineHeight[static_cast<std::size_t>(i)];
      top += lineHeightI;
      // No separator follows the last line or a line without height: heights 20, 0 and 18 give
      // tops 0, 21 and 21.
      if (rowLines && i < maxLine && lineHeightI > 0) ++top;
    }
  }
  if (height != FRowHeight) SetRowHeight(height);
  UpdateEdit();
}

// ---- Visible line ----

void TKxMultiGrid::SetVisibleLine(int AValue) {
  if (AValue == fVisibleLine) return;
  fEnableCalculateRowCount = false;
  try {
    // Hidden columns return before the others leave. A negative value brings all of them back,
    // whatever their line. Both loops walk copies, since attaching and hiding change the lists.
    for (TKxMultiGridCustomColumn* column : ListOf(*fHiddenColumns)) {
      if (AValue >= 0 && column->Line() != AValue) continue;
      AttachColumn(this, column);
      RemoveHiddenColumn(column);
    }
    if (AValue >= 0) {
      for (TKxMultiGridCustomColumn* column : ListOf(*FColumns)) {
        if (column->Line() == AValue) continue;
        DetachColumn(column);
        AddHiddenColumn(column);
      }
    }
    // Set only when all columns have moved, so a failure on the way leaves the old value in place.
    fVisibleLine = AValue;
  } catch (...) {
    // Without this a failed switch would leave the row count suspended for good.
    fEnableCalculateRowCount = true;
    throw;
  }
  fEnableCalculateRowCount = true;
  // The rows are higher or lower now. A changed count is taken without LinkActive, whose edit-mode
  // step would end a record's editing: the row and the editor follow here, and the scroll bar's
  // page with them.
  RecountRows();
  UpdateRowIndex();
  UpdateScrollBar();
  UpdateLayouts();
}

int TKxMultiGrid::GetMaxLine() {
  // Looks at the hidden and the attached columns, so the answer does not depend on which line is
  // shown just now. It is -1 for a grid without columns.
  int result = -1;
  for (int i = 0; i < fHiddenColumns->GetCount(); ++i) result = std::max(result, fHiddenColumns->GetItem(i)->Line());
  for (int i = 0; i < FColumns->GetCount(); ++i) result = std::max(result, FColumns->GetItem(i)->Line());
  return result;
}

void TKxMultiGrid::ShowVisibleLineMenu(int X, int Y) {
  // The menu is created once and refilled at each call, as the number of lines and the checked
  // item may have changed.
  if (fVisibleLinePopupMenu == nullptr) fVisibleLinePopupMenu = new TKxPopupMenu(this);
  TMenuItem* items = fVisibleLinePopupMenu->Items();
  items->Clear();
  auto addItem = [&](const String& ACaption, int ATag, bool AChecked) {
    auto* item = new TMenuItem(fVisibleLinePopupMenu);
    item->SetCaption(ACaption);
    item->SetTag(ATag);
    item->SetRadioItem(true);
    item->SetGroupIndex(1);
    item->SetChecked(AChecked);
    item->OnClick = TNotifyEvent::Of<&TKxMultiGrid::VisibleLineItemClick>(this);
    items->Add(item);
  };
  const int maxLine = GetMaxLine();
  // The tag is the line number plus one, which leaves 0 for the whole row. With a single line
  // there is nothing to choose between, so only the whole-row item is offered.
  if (maxLine > 0)
    for (int i = 0; i <= maxLine; ++i) addItem(Format(SKxVisibleLinePart, {i + 1}), i + 1, i == fVisibleLine);
  addItem(String(SKxVisibleLineWhole), 0, fVisibleLine < 0);
  const TPoint at = ClientToScreen(TPoint{X, Y});
  fVisibleLinePopupMenu->Popup(at.X, at.Y);
}

void TKxMultiGrid::VisibleLineItemClick(void* ASender) {
  SetVisibleLine(static_cast<TMenuItem*>(static_cast<TObject*>(ASender))->GetTag() - 1);
}

// ---- Auto-size widths ----

void TKxMultiGrid::ApplyAutoSizeWidths() {
  if (ComponentState().Contains(csDesigning)) return;
  // Walks a copy because SetWidth rebuilds the layouts and sorts FColumns again. A column without
  // a measured text width keeps its width.
  for (TKxMultiGridCustomColumn* column : ListOf(*FColumns))
    if (column->AutoSize() && column->MaxTextWidth() > 0) column->SetWidth(column->MaxTextWidth());
}

// ---- Column sizing ----

void TKxMultiGrid::ResizeColumn(TKxMultiGridCustomColumn* AColumn, int ANewWidth, bool ACtrl) {
  // Applies a wanted width if the line can take it, otherwise changes nothing. The flag is shared
  // by all grids, so every way out below has to clear it, the early return and the exception
  // included.
  if (gResizingColumn || AColumn == nullptr) return;
  gResizingColumn = true;
  try {
    const int delta = ANewWidth - AColumn->Width();
    if (delta == 0) {
      gResizingColumn = false;
      return;
    }
    TKxMultiGridCustomColumn* last = nullptr;
    TKxMultiGridCustomColumn* elastic = nullptr;
    TKxMultiGridCustomColumn* neighbour = nullptr;
    for (TKxMultiGridCustomColumn* column : ListOf(*FColumns)) {
      if (!column->Visible() || column->Line() != AColumn->Line() || column->Layout() != AColumn->Layout()) continue;
      last = column;
      if (column->Elastic()) elastic = column;
      // The neighbour begins one pixel after this column's end, past the column line: for a column
      // at 0 with width 100 it is the one at 101.
      if (column->Left() == AColumn->Left() + AColumn->Width() + 1) neighbour = column;
    }
    bool allowed = true;
    // Without an elastic column nothing absorbs the growth, so widening is refused once the last
    // column of the line already ends beyond the usable width. Narrowing stays possible.
    if (elastic == nullptr && delta > 0 && last != nullptr) {
      int limit = Width() - GetSystemMetrics(SM_CXVSCROLL) - 11 - GapSize();
      if (HasImages()) limit -= fImages->Width();
      if (last->Left() + last->Width() > limit) allowed = false;
    }
    // Case 1: no elastic column, or one further right that takes the difference, so only this
    // column changes. Case 2: this column is the elastic one, so its neighbour changes the
    // opposite way and the rebuild gives it the rest. Case 3: the elastic column is on the left,
    // so this column and its neighbour trade width. Case 0, where no right neighbour can give way,
    // is refused.
    int sizingCase = 0;
    if (elastic == nullptr || elastic->Left() > AColumn->Left())
      sizingCase = 1;
    else if (elastic == AColumn && neighbour != nullptr)
      sizingCase = 2;
    else if (elastic->Left() < AColumn->Left() && neighbour != nullptr)
      sizingCase = 3;
    if (sizingCase == 0) allowed = false;
    if (allowed) {
      const int elasticWidth = elastic != nullptr ? elastic->Width() : 0;
      const int neighbourWidth = neighbour != nullptr ? neighbour->Width() : 0;
      if (AColumn->Width() + delta < 3) allowed = false;
      if (elastic != nullptr && elasticWidth - delta < 3) allowed = false;
      switch (sizingCase) {
        case 1:
          if (elastic != nullptr && delta < 0 && elasticWidth - delta < 3) allowed = false;
          break;
        case 2:
          // A neighbour of 40 can give 30 and keep 10, but giving 38 would leave 2, below the
          // least width of 3.
          if (neighbourWidth - delta < 3) allowed = false;
          break;
        case 3:
          if (delta > 0 && (neighbourWidth - delta < 3 || elasticWidth + delta < 3)) allowed = false;
          break;
        default:
          break;
      }
    }
    if (allowed) {
      // Position and width are remembered because the first SetWidth rebuilds the layouts and
      // moves the columns, AColumn included, while the loop still compares against the old values.
      const int left = AColumn->Left();
      const int width = AColumn->Width();
      const int neighbourLeft = neighbour != nullptr ? neighbour->Left() : -1;
      const int line = AColumn->Line();
      const int layout = AColumn->Layout();
      for (TKxMultiGridCustomColumn* column : ListOf(*FColumns)) {
        // Columns of other layouts with the same line and place follow along, which keeps the
        // layouts aligned; with Ctrl the change stays in AColumn's own layout.
        if (!column->Visible() || column->Line() != line || (ACtrl && column->Layout() != layout)) continue;
        // Case 3 with elastic 100 at 0, this column 50 at 101, neighbour 60 at 152 and delta 10:
        // the column becomes 60 and the elastic one 90, so the neighbour is still at 152 and is
        // found. It then shrinks to 50 and the elastic column is back at 100.
        if ((sizingCase == 1 || sizingCase == 3) && column->Left() == left && column->Width() == width)
          column->SetWidth(column->Width() + delta);
        else if ((sizingCase == 2 || sizingCase == 3) && column->Left() == neighbourLeft)
          column->SetWidth(column->Width() - delta);
      }
    }
  } catch (...) {
    gResizingColumn = false;
    throw;
  }
  gResizingColumn = false;
}

bool TKxMultiGrid::HitTestColumnBorder(int X, int Y, TKxGridState& AState, TKxMultiGridCustomColumn*& AColumn,
                                       int& APos, int& AOriginalSize) {
  if (!HasOption(TKxMultiGridOption::goHeaders)) return false;
  const TRect header = GetCellAreaRect(0);
  if (X < header.Left || X >= header.Right || Y < header.Top || Y >= header.Bottom) return false;
  // The header follows the layout of the current row; without a valid row it falls back to layout
  // 0.
  const int rowLayout = FRowIndex >= 0 && FRowIndex < FActiveRows->Count() ? FActiveRows->GetRows(FRowIndex)->Layout() : 0;
  const Ref<IKxColumnList> layout = Layouts(rowLayout);
  if (!layout) return false;
  // Column offsets start at 0 after the edge, the gap and the image area, so this turns them into
  // the mouse's coordinates.
  const int shift = EdgeLeft() + GapSize() + (HasImages() ? fImages->Width() + 3 : 0);
  for (TKxMultiGridCustomColumn* column : ListOf(*layout)) {
    if (!column->Visible()) continue;
    TRect strip{column->Left() + column->Width() + shift, column->Top(), column->Left() + column->Width() + 1 + shift,
                column->Top() + column->Height()};
    if (HasOption(TKxMultiGridOption::goFixColLines) && HasOption(TKxMultiGridOption::goColLines)) ++strip.Right;
    if (!HasOption(TKxMultiGridOption::goRowLines)) --strip.Bottom;
    // Widens the thin line into something the mouse can catch: a column ending at 112 with a strip
    // of one pixel is hit from X 109 to 115.
    strip.Left -= 3;
    strip.Right += 3;
    if (X >= strip.Left && X < strip.Right && Y >= strip.Top && Y < strip.Bottom) {
      AState = TKxGridState::gsColSizing;
      AColumn = column;
      APos = X;
      AOriginalSize = column->Width();
      return true;
    }
  }
  return false;
}

bool TKxMultiGrid::SizingMouseDown(int X, int Y) {
  // The hit test writes its results only on a hit, so the grid's own sizing fields are left alone
  // when the press is elsewhere.
  TKxGridState state = TKxGridState::gsNormal;
  TKxMultiGridCustomColumn* column = nullptr;
  int pos = 0;
  int size = 0;
  if (!HitTestColumnBorder(X, Y, state, column, pos, size)) return false;
  fGridState = state;
  fSizingColumn = column;
  fSizingPos = pos;
  fOriginalSize = size;
  return true;
}

bool TKxMultiGrid::SizingMouseMove(int X, TShiftState AShift) {
  if (fGridState != TKxGridState::gsColSizing) return false;
  // Measured from the press, not from the last move, so refused steps do not add up: pressed at
  // 200 on a width of 100, X 215 asks for 115.
  ResizeColumn(fSizingColumn, X + fOriginalSize - fSizingPos, AShift.Contains(ssCtrl));
  return true;
}

bool TKxMultiGrid::SizingMouseUp(int X, TShiftState AShift) {
  if (fGridState != TKxGridState::gsColSizing) return false;
  try {
    ResizeColumn(fSizingColumn, X + fOriginalSize - fSizingPos, AShift.Contains(ssCtrl));
  } catch (...) {
    // The drag ends even when the last resize fails; otherwise the grid would go on sizing with no
    // button held.
    fGridState = TKxGridState::gsNormal;
    fSizingColumn = nullptr;
    throw;
  }
  fGridState = TKxGridState::gsNormal;
  fSizingColumn = nullptr;
  return true;
}

void TKxMultiGrid::MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  // The right button alone over the header's gap opens the line menu.
  if (AButton == mbRight && AShift == TShiftState{ssRight} && HasSeveralLines() && X <= GapSize() && Y <= FRowHeight) {
    ShowVisibleLineMenu(X, Y);
    return;
  }
  // A left press on a column border starts a sizing and is not passed on; all other presses reach
  // the base class.
  if (AButton != mbLeft || !SizingMouseDown(X, Y)) TCustomControl::MouseDown(AButton, AShift, X, Y);
}

void TKxMultiGrid::MouseMove(TShiftState AShift, int X, int Y) {
  if (!SizingMouseMove(X, AShift)) TCustomControl::MouseMove(AShift, X, Y);
}

void TKxMultiGrid::MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  if (!SizingMouseUp(X, AShift)) TCustomControl::MouseUp(AButton, AShift, X, Y);
}

bool TKxMultiGrid::SizingKeyDown(std::uint16_t AKey, TShiftState AShift) {
  if ((AKey != VK_LEFT && AKey != VK_RIGHT) || AShift != TShiftState{ssShift, ssAlt}) return false;
  TKxMultiGridCustomColumn* column = SelectedColumn();
  // One key press changes the width by 2 pixels, under the same limits as a drag. The key counts
  // as handled even when no column is selected or the change is refused.
  if (column != nullptr) ResizeColumn(column, column->Width() + (AKey == VK_LEFT ? -2 : 2), false);
  return true;
}

}  // namespace kx
