/*
 * Keeps a string grid whose rows can be sorted by clicking a title and whose cells are painted in
 * the style's named colours. MouseUp gives the clicked column sort rank 0, SortByOptions settles
 * how its text is compared, and SortRows sorts a snapshot of the rows and writes it back. DrawCell
 * sends a cell to a header or data routine. Sorting, painting and resizing share the per-column
 * options list, whose lookup by column adds a missing entry, so even painting can make it grow.
 */
#include "grids/uKCLStringGrid.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "controls/iKCLFunc.h"
#include "controls/iKCLStyles.h"
#include "controls/uKCLScrollingStyleHook.h"
#include "core/iDateTime.h"
#include "core/iFormatSettings.h"
#include "core/iKRLFloats.h"
#include "grids/KVclInplaceEdit.h"
#include "platform/gfx/Resources.h"
#include "platform/gfx/Themes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Forms.h"

namespace kx {

namespace {

// Balances InitializeKCLStringGrid against FinalizeKCLStringGrid: the hook is registered on the
// step from 0 to 1 and removed on the step from 1 to 0, so several users share one registration.
int gKCLStringGridInitCount = 0;

bool CustomStyle() { return StyleServices().Available() && !StyleServices().IsSystemStyle(); }

// A picture of the module's resources, made transparent; nil when it cannot be loaded.
std::unique_ptr<TBitmap> LoadResourceBitmap(StringView AName) {
  try {
    TPngImage picture;
    picture.LoadFromResourceName(HMODULE{}, AName);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->Assign(&picture);
    bitmap->SetTransparent(true);
    return bitmap;
  } catch (const Exception&) {
    return nullptr;
  }
}

// Upper case for the letters a to z only, as the comparison of rows wants it.
String UpperAscii(const String& AText) {
  // Works on a copy, and letters outside a to z pass unchanged, so "é" and "É" still compare as
  // different. The difference u'a' - u'A' is 32, which turns 'b' (98) into 'B' (66).
  String result = AText;
  for (char16_t& c : result)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - (u'a' - u'A'));
  return result;
}

// Values of which neither is smaller give 0, and that includes a NaN on either side.
int Sign(double A, double B) { return A < B ? -1 : A > B ? 1 : 0; }

// A merge sort over any comparison: it reads only inside the range whatever the comparison
// answers, and keeps rows that compare equal in their order.
template <class T, class TCompare>
void MergeSort(std::vector<T>& AItems, TCompare ACompare) {
  std::vector<T> buffer(AItems.size());
  // Sorted runs double in length with each pass. Five items become runs of 2, 2 and 1, then 4 and
  // 1, then 5, and the loop ends at width 8. An empty or one-item list never enters it.
  for (std::size_t width = 1; width < AItems.size(); width *= 2) {
    for (std::size_t left = 0; left < AItems.size(); left += 2 * width) {
      // Both ends are cut to the list. With five items, width 2 and left 4, middle and right are
      // both 5, so the lone last item is simply copied across.
      const std::size_t middle = std::min(left + width, AItems.size());
      const std::size_t right = std::min(left + 2 * width, AItems.size());
      // An item of the right run goes first only on a strictly negative answer, so a tie takes the
      // left one. The run limits are tested before each comparison, so contradictory answers can
      // misplace rows but not lead outside the buffers.
      std::size_t i = left, j = middle, k = left;
      while (i < middle && j < right) buffer[k++] = ACompare(AItems[j], AItems[i]) < 0 ? std::move(AItems[j++]) : std::move(AItems[i++]);
      while (i < middle) buffer[k++] = std::move(AItems[i++]);
      while (j < right) buffer[k++] = std::move(AItems[j++]);
    }
    // The pass's result goes back into AItems and the moved-from items become the next buffer, so
    // the sorted list is in AItems after any number of passes.
    AItems.swap(buffer);
  }
}

}  // namespace

// TKCLColumnOptions

void TKCLColumnOptions::SetCaption(const String& AValue) {
  // The caption is stored before the grid is touched, so options without a column or an owning
  // grid still hold it. UpdateOptions writes stored captions into row 0 later, at loading for
  // instance.
  fCaption = AValue;
  if (fColumn < 0 || fOwner == nullptr || fOwner->Owner() == nullptr) return;
  try {
    fOwner->Owner()->SetCells(fColumn, 0, AValue);
  } catch (const Exception&) {
  }
}

// TKCLListColumnOptions

TKCLColumnOptions* TKCLListColumnOptions::GetColumnOptions(int ACol) {
  // Never answers null: a column asked for the first time gets fresh options at the end of the
  // list. The items are held by unique_ptr, so pointers handed out earlier survive the list's
  // growth, though not DeleteColumnOptions for that column.
  for (const auto& item : fItems)
    if (item->Column() == ACol) return item.get();
  fItems.push_back(std::make_unique<TKCLColumnOptions>(this));
  fItems.back()->SetColumn(ACol);
  return fItems.back().get();
}

// Unlike GetColumnOptions this adds nothing and answers null when no column holds the rank;
// CompareSortEntries takes that null as the end of the sort columns.
TKCLColumnOptions* TKCLListColumnOptions::GetColumnOptionsSort(int AOrder) const {
  for (const auto& item : fItems)
    if (item->OrderSorted() == AOrder) return item.get();
  return nullptr;
}

// Only the settings go; the cells of the column stay. Pointers to the removed options become
// invalid, and the next GetColumnOptions for this column starts again with new ones.
void TKCLListColumnOptions::DeleteColumnOptions(int ACol) {
  std::erase_if(fItems, [ACol](const auto& AItem) { return AItem->Column() == ACol; });
}

// A rank of -1 means the column takes no part in sorting; ranks in use count up from 0, the most
// significant.
void TKCLListColumnOptions::ClearOrderSort() {
  for (const auto& item : fItems) item->SetOrderSorted(-1);
}

// TKCLCustStringGrid

const TClassInfo& TKCLCustStringGrid::StaticClassInfo() {
  // The record is built on the first call and asks for its parent's record while doing so, so the
  // parent is ready first whatever the order in which source files are initialised.
  static const TClassInfo info(u"TKCLCustStringGrid", &TKVclStringGrid::StaticClassInfo());
  return info;
}

const TClassInfo& TKCLStringGrid::StaticClassInfo() {
  static const TClassInfo info(u"TKCLStringGrid", &TKCLCustStringGrid::StaticClassInfo());
  return info;
}

// The options list gets this grid as its owner, which is the way SetCaption reaches the cells of
// row 0.
TKCLCustStringGrid::TKCLCustStringGrid(TComponent* AOwner)
    : TKVclStringGrid(AOwner),
      fColumnsOptions(std::make_unique<TKCLListColumnOptions>(this)),
      fPainter(std::make_unique<TKxDBGridPainter>()) {
  SetBorderStyle(bsNone);
  // This 25 is also the mark of an untouched height, which Loaded looks for; changing one number
  // means changing the other.
  SetDefaultRowHeight(25);
  // A picture that cannot be loaded leaves a null pointer rather than stopping construction, so
  // code that uses one must test it first, as DrawCursor does.
  fBtmSort = LoadResourceBitmap(u"ADVSG_SORT");
  fBtmSortUp = LoadResourceBitmap(u"ADVSG_SORT_UP");
  fBtmSortDown = LoadResourceBitmap(u"ADVSG_SORT_DOWN");
  fBtmCursor = LoadResourceBitmap(u"ADVSG_CURSOR");
}

TKCLCustStringGrid::~TKCLCustStringGrid() = default;

bool TKCLCustStringGrid::StyledLook() const { return StyleServices().Enabled() && CustomStyle(); }

void TKCLCustStringGrid::Loaded() {
  TKVclStringGrid::Loaded();
  UpdateOptions();
  // Only the values 25 and 30 count as defaults and give way to the standard heights; a row height
  // of 28 stays 28. The header height changes just the field here, and SizeChanged is what applies
  // it to row 0.
  if (DefaultRowHeight() == 25) SetDefaultRowHeight(GetStandardRowHeight());
  if (fDefaultHeaderHeight == 30) fDefaultHeaderHeight = GetStandardHeaderHeight();
}

void TKCLCustStringGrid::UpdateOptions() {
  // Without fixed rows, row 0 holds data, and writing captions there would overwrite it.
  if (FixedRows() <= 0) return;
  try {
    for (int i = 0; i < fColumnsOptions->Count(); ++i) {
      const TKCLColumnOptions* options = fColumnsOptions->Items(i);
      SetCells(options->Column(), 0, options->Caption());
    }
  } catch (const Exception&) {
  }
}

void TKCLCustStringGrid::SetClickSort(bool AValue) {
  fClickSort = AValue;
  // DrawCell chooses between the sortable and the plain title by this flag, so the title row has
  // to be painted again.
  if (FixedRows() > 0) InvalidateRow(0);
}

void TKCLCustStringGrid::SetVisibleCursor(bool AValue) {
  fVisibleCursor = AValue;
  if (Visible()) InvalidateRow(Row());
}

void TKCLCustStringGrid::MoveTo(int ACol, int ARow) {
  // Column and row are only raised to the first non-fixed cell; there is no upper limit here.
  // SelectCell comes before the move because it may refuse the cell and because it repaints the
  // old current row while Row() still names it.
  ACol = std::max(ACol, FixedCols());
  ARow = std::max(ARow, FixedRows());
  if (!SelectCell(ACol, ARow)) return;
  SetCol(ACol);
  SetRow(ARow);
  MoveColRow(ACol, ARow, true, true);
}

void TKCLCustStringGrid::DeleteRow(int Index) {
  if (Index < 0 || Index >= RowCount()) return;
  // Rows below move up one place and the last one is cut off. Deleting row 2 of 5 copies row 3 to
  // 2 and row 4 to 3, then leaves 4 rows. An index out of range changes nothing.
  for (int row = Index; row < RowCount() - 1; ++row) GetRows(row)->Assign(*GetRows(row + 1));
  SetRowCount(RowCount() - 1);
}

void TKCLCustStringGrid::InsertRow(int Index, const TStrings* AStrings) {
  // The grid grows first, so there is a free last row to shift into, and the range test sees the
  // new count. An index below 0 or past the end therefore means appending.
  SetRowCount(RowCount() + 1);
  if (Index < 0 || Index >= RowCount()) Index = RowCount() - 1;
  // Copying runs from the bottom up so that each row is read before it is overwritten. Inserting
  // at 1 in a grid of 4 rows copies 3 to 4, 2 to 3 and 1 to 2, then fills row 1.
  for (int row = RowCount() - 1; row > Index; --row) GetRows(row)->Assign(*GetRows(row - 1));
  if (AStrings != nullptr)
    GetRows(Index)->Assign(*AStrings);
  else
    GetRows(Index)->Clear();
}

// ---- Sorting ----

double TKCLCustStringGrid::CellToFloat(const String& AText) {
  const char16_t separator = KRLFormatSettings::New().ThousandSeparator;
  String text = AText;
  // With a comma as thousand separator, "1,234" becomes "1234" before conversion. A separator of 0
  // means there is none to remove.
  if (separator != 0) std::erase(text, separator);
  return KRLFloat::StrToFloat(text);
}

TKCLStringGridSortType TKCLCustStringGrid::DetectSortType(int ACol) {
  // Both kinds are assumed until a cell fails to convert, and the scan stops once both are ruled
  // out. One plain word in the column is enough to make it text, and a column that fits both kinds
  // is numeric.
  bool numeric = true;
  bool dateTime = true;
  for (int row = FixedRows(); row < RowCount() && (numeric || dateTime); ++row) {
    const String text = GetCells(ACol, row);
    if (numeric) {
      try {
        (void)CellToFloat(text);
      } catch (const EConvertError&) {
        numeric = false;
      }
    }
    if (dateTime) {
      try {
        (void)CFxDateTime::StrToDateTime(text);
      } catch (const EConvertError&) {
        dateTime = false;
      }
    }
  }
  return numeric ? gsNumeric : dateTime ? gsDateTime : gsString;
}

int TKCLCustStringGrid::CompareStringCells(const String& A, const String& B) {
  // The order is that of the UTF-16 code units, not of a language. Reducing the answer to -1, 0 or
  // 1 lets CompareSortEntries negate it without overflow.
  const int order = A.compare(B);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int TKCLCustStringGrid::CompareNumericCells(const String& A, const String& B) {
  try {
    return Sign(CellToFloat(A), CellToFloat(B));
  } catch (const EConvertError&) {
    // Text that is no number counts as equal to anything, so the next sort column decides, or else
    // the merge keeps the left run's row first. Such answers need not form a consistent order,
    // which MergeSort tolerates.
    return 0;
  }
}

int TKCLCustStringGrid::CompareDateTimeCells(const String& A, const String& B) {
  try {
    return Sign(CFxDateTime::StrToDateTime(A), CFxDateTime::StrToDateTime(B));
  } catch (const EConvertError&) {
    // As with numbers, a cell that does not convert ties with the other one instead of ending the
    // sort.
    return 0;
  }
}

int TKCLCustStringGrid::CompareSortEntries(const TKCLListColumnOptions& AOptions, const TKCLSortedListEntry& A,
                                           const TKCLSortedListEntry& B) {
  // Text is raised to upper case for comparison only, so "abc" and "ABC" tie while the cells keep
  // their spelling. A column the row does not have reads as empty text.
  const auto cell = [](const TKCLSortedListEntry& AEntry, int ACol) {
    return ACol >= 0 && ACol < static_cast<int>(AEntry.Cells.size()) ? UpperAscii(AEntry.Cells[static_cast<std::size_t>(ACol)])
                                                                       : String();
  };
  // Ranks are tried from 0 up, and the first that tells the rows apart decides. If rank 0 ties and
  // rank 1 is descending with "A" against "B", -1 becomes 1 and "B" comes first. A gap in the
  // ranks ends the search.
  for (int order = 0; order < AOptions.Count(); ++order) {
    const TKCLColumnOptions* options = AOptions.GetColumnOptionsSort(order);
    if (options == nullptr) break;
    const String a = cell(A, options->Column());
    const String b = cell(B, options->Column());
    int result = 0;
    switch (options->SortType()) {
      case gsNumeric: result = CompareNumericCells(a, b); break;
      case gsDateTime: result = CompareDateTimeCells(a, b); break;
      default: result = CompareStringCells(a, b); break;
    }
    if (options->SortDirection() == sdDescending) result = -result;
    if (result != 0) return result;
  }
  return 0;
}

void TKCLCustStringGrid::SortByOptions() {
  // Nothing is sorted while the cell editor is open, nor when there are fewer than two data rows.
  if (InplaceEditor() != nullptr && InplaceEditor()->Visible()) return;
  if (RowCount() <= FixedRows() + 1) return;
  bool sorted = false;
  for (int i = 0; i < fColumnsOptions->Count(); ++i) {
    TKCLColumnOptions* options = fColumnsOptions->Items(i);
    if (options->OrderSorted() < 0) continue;
    // The detected kind replaces gsAutomatic in the options, so later sorts use it without looking
    // at the cells again. New contents of another kind need the type set back to gsAutomatic.
    if (options->SortType() == gsAutomatic) options->SetSortType(DetectSortType(options->Column()));
    sorted = true;
  }
  if (sorted) SortRows();
}

void TKCLCustStringGrid::SortRows() {
  fSortedList.clear();
  const int fixedRows = FixedRows();
  // The sort works on copies of the cells, and RowNum remembers where each row came from, so that
  // its objects and the current row can be found afterwards.
  for (int row = fixedRows; row < RowCount(); ++row) {
    TKCLSortedListEntry entry;
    entry.RowNum = row;
    for (int col = 0; col < ColCount(); ++col) entry.Cells.push_back(GetCells(col, row));
    fSortedList.push_back(std::move(entry));
  }
  const TKCLListColumnOptions& options = *fColumnsOptions;
  MergeSort(fSortedList, [&options](const TKCLSortedListEntry& A, const TKCLSortedListEntry& B) {
    return CompareSortEntries(options, A, B);
  });
  // Every row takes the cells and objects of the row that now stands at its place.
  std::vector<std::vector<TStringsObject>> objects;
  // Objects are collected for every row before the first write, because writing replaces objects
  // that a later row still needs. If old rows 3, 1, 2 are the new order under one fixed row, row 1
  // takes the objects of old row 3.
  for (const TKCLSortedListEntry& entry : fSortedList) {
    std::vector<TStringsObject> row;
    for (int col = 0; col < ColCount(); ++col) row.push_back(GetObjects(col, entry.RowNum));
    objects.push_back(std::move(row));
  }
  for (std::size_t k = 0; k < fSortedList.size(); ++k) {
    const int row = static_cast<int>(k) + fixedRows;
    for (int col = 0; col < ColCount(); ++col) {
      SetCells(col, row, fSortedList[k].Cells[static_cast<std::size_t>(col)]);
      SetObjects(col, row, objects[k][static_cast<std::size_t>(col)]);
    }
  }
  // The cursor follows its record, not its row number. With old rows 3, 1, 2 in the new order, one
  // fixed row and row 3 current, the match is at k = 0 and the cursor moves to row 1.
  const int current = Row();
  for (std::size_t k = 0; k < fSortedList.size(); ++k)
    if (fSortedList[k].RowNum == current) {
      MoveTo(Col(), static_cast<int>(k) + fixedRows);
      break;
    }
}

// ---- Mouse, size and scrolling ----

void TKCLCustStringGrid::MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  const bool modifier = AShift.Contains(ssShift) || AShift.Contains(ssCtrl) || AShift.Contains(ssAlt);
  // A click sorts only in a focused grid in its normal state, so the end of a column resize does
  // not count, and neither does a click with Shift, Ctrl or Alt held.
  if (fClickSort && Focused() && GridState() == gsNormal && FixedRows() > 0 && !modifier) {
    int col = -1;
    int row = -1;
    MouseToCell(X, Y, col, row);
    if (col >= 0) {
      TKCLColumnOptions* options = fColumnsOptions->GetColumnOptions(col);
      if (options->EnableSort() && row >= 0 && row < FixedRows()) {
        // Only a column that already leads the sort reverses its direction; another column starts
        // with the direction it has stored. This must come before ClearOrderSort, which wipes the
        // rank tested here.
        if (options->OrderSorted() == 0)
          options->SetSortDirection(options->SortDirection() == sdAscending ? sdDescending : sdAscending);
        fColumnsOptions->ClearOrderSort();
        options->SetOrderSorted(0);
        // The handler runs after the new rank is set but before the rows move, so it can still
        // adjust the options, for example give a second column rank 1.
        if (OnClickSort) OnClickSort(this, col, row);
        const TCursor previous = Screen()->Cursor();
        Screen()->SetCursor(crHourGlass);
        try {
          SortByOptions();
        } catch (...) {
          Screen()->SetCursor(previous);
          throw;
        }
        Screen()->SetCursor(previous);
        InvalidateRow(0);
      }
    }
  }
  TKVclStringGrid::MouseUp(AButton, AShift, X, Y);
}

void TKCLCustStringGrid::InvalidateMarkerArea(const TGridCoord& ACell) {
  // MouseMove may pass the "no cell" value {-1, -1}, which is dropped here. Otherwise only the
  // last 10 pixels are repainted: a cell from 100 to 180 gives 170 to 180.
  if (!HandleAllocated() || ACell.X < 0 || ACell.Y < 0) return;
  const TRect cell = CellRect(ACell.X, ACell.Y);
  if (cell.IsEmpty()) return;
  InvalidateGridArea(Rect(cell.Right - 10, cell.Top, cell.Right, cell.Bottom));
}

void TKCLCustStringGrid::MouseMove(TShiftState AShift, int X, int Y) {
  if (StyleServices().Enabled() && FixedRows() > 0) {
    int col = -1;
    int row = -1;
    MouseToCell(X, Y, col, row);
    const TGridCoord cell{col, row};
    const bool title = col >= 0 && row >= 0 && row < FixedRows();
    // Repainting happens only when the mouse enters a different title cell or has just left the
    // titles; moving about inside one title or over the data costs nothing.
    if ((title && cell != fMouseCell) || (!title && fMouseCellPainted)) {
      InvalidateMarkerArea(fMouseCell);
      InvalidateMarkerArea(cell);
      fMouseCell = cell;
      fMouseCellPainted = title;
    }
  }
  TKVclStringGrid::MouseMove(AShift, X, Y);
}

void TKCLCustStringGrid::Resize() {
  if (OnResize) OnResize(this);
  if (!fResizeCol) return;
  // One pixel per column is set aside, then the fixed-width columns are taken off. What remains is
  // shared out among the resizable columns in proportion to their present widths.
  int avail = ClientWidth() - ColCount();
  int sum = 0;
  for (int col = 0; col < ColCount(); ++col) {
    if (fColumnsOptions->GetColumnOptions(col)->EnableResize())
      sum += GetColWidths(col);
    else
      avail -= GetColWidths(col);
  }
  // No resizable column, or only ones of width 0, leaves nothing to scale and would mean dividing
  // by zero below.
  if (sum == 0) return;
  // With a client width of 703, three columns, one fixed at 100, two resizable at 100 and 200 and
  // no reserved space, avail is 600 and sum is 300, so the two become 200 and 400. MinResize wins
  // over the share, so the total may exceed the space.
  for (int col = 0; col < ColCount(); ++col) {
    const TKCLColumnOptions* options = fColumnsOptions->GetColumnOptions(col);
    if (!options->EnableResize()) continue;
    // Rounded half to even, as the platform rounds.
    const int width = static_cast<int>(std::nearbyint(static_cast<double>(avail - fResizeSpace) / sum * GetColWidths(col)));
    SetColWidths(col, width < options->MinResize() ? options->MinResize() : width);
  }
  TopLeftChanged();
}

void TKCLCustStringGrid::SizeChanged(int OldColCount, int OldRowCount) {
  TKVclStringGrid::SizeChanged(OldColCount, OldRowCount);
  // A change in the number of rows or columns sets the title height again, since row 0 may be new.
  if (RowCount() > 0) SetRowHeights(0, fDefaultHeaderHeight);
  if (StyledLook() && fVisibleCursor && ColCount() > 0) SetColWidths(0, 0);
}

void TKCLCustStringGrid::TopLeftChanged() {
  TKVclStringGrid::TopLeftChanged();
  TGridOptions options = Options();
  if (!options.Contains(goRowSelect)) return;
  // Out and in again: the selected row is painted anew.
  options.Exclude(goRowSelect);
  SetOptions(options);
  options.Include(goRowSelect);
  SetOptions(options);
}

void TKCLCustStringGrid::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_SIZE:
      // The inherited handling goes first; Resize then works from the client width.
      TKVclStringGrid::Dispatch(AMessage);
      Resize();
      return;
    case CM_MOUSELEAVE: {
      TKVclStringGrid::Dispatch(AMessage);
      // The cell is remembered before the field is reset, as its marker area still has to be
      // repainted.
      const TGridCoord marked = fMouseCell;
      fMouseCell = TGridCoord{-1, -1};
      if (fMouseCellPainted) {
        fMouseCellPainted = false;
        InvalidateMarkerArea(marked);
      }
      return;
    }
    default: TKVclStringGrid::Dispatch(AMessage);
  }
}

bool TKCLCustStringGrid::SelectCell(int ACol, int ARow) {
  const bool result = TKVclStringGrid::SelectCell(ACol, ARow);
  // The target row needs the forced repaint because it is not current yet, while Row() still names
  // the row being left. Both are repainted even if the cell was refused.
  InvalidateRecordRow(ARow, true);
  InvalidateRecordRow(Row(), false);
  return result;
}

void TKCLCustStringGrid::InvalidateRecordRow(int ARow, bool AForce) {
  // In the styled look the colour of a record also covers the lines above and below it, so the
  // area grows by the line width: a row from 50 to 75 with 1-pixel lines repaints 49 to 76 over
  // the full client width. Other cases need just the row.
  if (StyledLook() && ARow >= FixedRows() && ARow < RowCount() && (AForce || ARow == Row())) {
    if (!HandleAllocated()) return;
    TGridDrawInfo info;
    CalcDrawInfo(info);
    TRect frame;
    GridRectToScreenRect(GridRect(0, ARow, ColCount() - 1, ARow), frame, false);
    if (frame.IsEmpty()) return;
    frame.Top -= info.Vert.EffectiveLineWidth;
    frame.Bottom += info.Vert.EffectiveLineWidth;
    frame.Left = 0;
    frame.Right = ClientWidth();
    InvalidateGridArea(frame);
    return;
  }
  InvalidateRow(ARow);
}

// ---- Colours ----

TColor TKCLCustStringGrid::GetRecordBackColor(bool AActive) {
  const bool focused = Focused();
  if (AActive) return GetTOLLANColor(focused ? u"acl_ActiveRecordHavingFocusBack" : u"acl_ActiveRecordWithoutFocusBack");
  return GetTOLLANColor(focused ? u"acl_InactiveRecordHavingFocusBack" : u"acl_InactiveRecordWithoutFocusBack");
}

TColor TKCLCustStringGrid::GetRowFrameColor() {
  return GetTOLLANColor(Focused() ? u"acl_ActiveFrameAroundRecordHavingFocus" : u"acl_InactiveFrameAroundRecordHavingFocus");
}

TColor TKCLCustStringGrid::GetHighlightColor() { return GetRecordBackColor(true); }
TColor TKCLCustStringGrid::GetThemedLineColor() { return GetTOLLANColor(u"acl_GridLineColor"); }
TColor TKCLCustStringGrid::GetThemedCellColor() { return GetTOLLANColor(u"acl_GridBackgroundColor"); }
TColor TKCLCustStringGrid::GetThemedFixedLineColor() { return GetTOLLANColor(u"acl_GridFixedBorderColor"); }
TColor TKCLCustStringGrid::GetThemedFixedColor() { return GetTOLLANColor(u"acl_GridFixedColor"); }
bool TKCLCustStringGrid::ShowRowSelectFocusRect() { return !StyledLook(); }

// ---- Painting ----

void TKCLCustStringGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
  if (!DefaultDrawing()) {
    TKVclStringGrid::DrawCell(ACol, ARow, ARect, AState);
    return;
  }
  // Only row 0 gets the sortable title, and only with a fixed column present; further fixed rows
  // use the plain header even though MouseUp accepts clicks on them.
  if (ARow == 0 && FixedRows() > 0 && FixedCols() > 0 && fClickSort &&
      fColumnsOptions->GetColumnOptions(ACol)->EnableSort())
    DrawSortableHeaderCell(ACol, ARow, ARect, AState);
  else if (ARow < FixedRows())
    DrawHeaderCell(ACol, ARow, ARect, AState, taLeftJustify, smNone);
  else
    DrawDataCell(ACol, ARow, ARect, AState);
  // The cursor comes last because the cell's own background would cover it.
  if (fVisibleCursor && ARow == Row() && ACol == 0) DrawCursor(ARect);
}

void TKCLCustStringGrid::DrawHeaderCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState,
                                        TAlignment AAlignment, TSortMarker AMarker) {
  TRect r = ARect;
  // The right 10 pixels stay free of text, the same strip that InvalidateMarkerArea repaints.
  r.Right -= 10;
  const bool sorted = AMarker == smDown || AMarker == smUp;
  TColor font = GetTOLLANColor(sorted ? u"acl_SortingColumnTitleFont" : u"acl_StyleFontColor");
  const TColor back = GetTOLLANColor(sorted ? u"acl_SortingColumnTitleBack" : u"acl_BlankColor");
  // Above white is no colour; system colours (negative) pass.
  if (static_cast<std::int32_t>(font) > 0xFFFFFF) font = clBlack;
  TCanvas& canvas = Canvas();
  // Font and brush are set before the choice below, so an OnDrawCell handler, which replaces the
  // standard text, starts with the title's colours.
  canvas.Font().SetColor(font);
  canvas.Brush().SetColor(back);
  if (OnDrawCell)
    OnDrawCell(this, ACol, ARow, r, AState);
  else
    DrawStandartHeaderText(r, AAlignment, GetCells(ACol, ARow));
}

void TKCLCustStringGrid::DrawSortableHeaderCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
  const TKCLColumnOptions* options = fColumnsOptions->GetColumnOptions(ACol);
  const TKVclAlignHoriz horizontal = OnAlignHoriz ? OnAlignHoriz(this, ACol, ARow) : ahLeft;
  const TAlignment alignment = horizontal == ahRight ? taRightJustify : horizontal == ahMiddle ? taCenter : taLeftJustify;
  const TSortMarker marker =
      options->OrderSorted() < 0 ? smNone : options->SortDirection() == sdDescending ? smDown : smUp;
  DrawHeaderCell(ACol, ARow, ARect, AState, alignment, marker);

  TCanvas& canvas = Canvas();
  const int w = canvas.TextWidth(GetCells(ACol, 0));
  // The 13 pixels are a gap of 3 plus 10 for the marker. In a left-aligned cell from 0 to 100 with
  // text 40 wide, the text ends at 43 and the marker's place is 46 to 56; longer text is cut at 84
  // so the marker still fits.
  const int d = AState.Contains(gdSortMarker) ? 13 : 0;
  TRect text = ARect;
  switch (alignment) {
    case taRightJustify:
      text.Right = ARect.Right - d - 3;
      text.Left = std::max(text.Right - w, ARect.Left + 3);
      break;
    case taCenter: {
      // Text and marker are centred together. In a cell 100 wide with text of 40 and d = 13, the
      // text starts at (100 - 40 - 13) / 2 = 23 and ends at 63.
      const int shown = std::min(w, ARect.Width() - d - 6);
      text.Left = ARect.Left + (ARect.Width() - shown - d) / 2;
      text.Right = text.Left + shown;
      break;
    }
    default:
      text.Left = ARect.Left + 3;
      text.Right = std::min(text.Left + w, ARect.Right - d - 3);
      break;
  }
  TRect place = Rect(text.Right + 3, ARect.Top, text.Right + 13, ARect.Bottom);
  place.Inflate(-1, -1);
  fPainter->DrawSortMarker(marker, place, canvas);
}

void TKCLCustStringGrid::DrawStandartHeaderText(const TRect& ARect, TAlignment AAlignment, const String& AText) {
  TCanvas& canvas = Canvas();
  canvas.FillRect(ARect);
  TRect r = ARect;
  TTextFormat format{tfSingleLine, tfVerticalCenter, tfEndEllipsis};
  switch (AAlignment) {
    case taRightJustify: format.Include(tfRight); break;
    case taCenter: format.Include(tfCenter); break;
    default:
      // Left-aligned text is inset only after the fill, so the background still reaches the cell's
      // edge.
      r.Left += 4;
      format.Include(tfLeft);
      break;
  }
  CFxCanvas::TextRectCondens(canvas, r, AText, format);
}

void TKCLCustStringGrid::DrawDataCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
  TCanvas& canvas = Canvas();
  if (CustomStyle()) canvas.Pen().SetColor(GetRecordBackColor(false));
  TRect r = ARect;
  // Without vertical lines the fill reaches one pixel further on both sides, so neighbouring cells
  // join without a gap.
  if (!ShowVertLines()) {
    r.Left -= 1;
    r.Right += 1;
  }
  canvas.FillRect(r);
  // The level is used as an indent in pixels. It is added after the fill, so the indent has the
  // cell's background, and a drawing handler gets the indented rectangle too.
  r.Left += fColumnsOptions->GetColumnOptions(ACol)->ColOptions().Level;
  if (OnDrawCell)
    OnDrawCell(this, ACol, ARow, r, AState);
  else
    DrawStandartText(r, GetCells(ACol, ARow));
}

void TKCLCustStringGrid::DrawStandartText(const TRect& ARect, const String& AText, TKVclAlignHoriz AHorizontalAlignment) {
  TCanvas& canvas = Canvas();
  const int width = canvas.TextWidth(AText);
  int x = ARect.Left + 2;
  if (AHorizontalAlignment == ahRight)
    x = ARect.Right - width - 2;
  else if (AHorizontalAlignment == ahMiddle)
    x = ARect.Left + (ARect.Width() - width) / 2;
  // The height is measured on "Wy", a capital and a descender, not on the text itself, so the
  // baseline is the same in every cell of a row.
  const int y = ARect.Top + (ARect.Height() - canvas.TextHeight(u"Wy")) / 2;
  canvas.TextRect(ARect, x, y, AText);
}

void TKCLCustStringGrid::DrawCellHighlight(const TRect& ARect, TGridDrawState AState, int ACol, int ARow) {
  if (!CustomStyle()) {
    TKVclStringGrid::DrawCellHighlight(ARect, AState, ACol, ARow);
    return;
  }
  const bool focused = Focused();
  const TColor back = GetTOLLANColor(focused ? u"acl_ActiveRecordHavingFocusBack" : u"acl_ActiveRecordWithoutFocusBack");
  const TColor font = GetTOLLANColor(focused ? u"acl_ActiveRecordHavingFocusFont" : u"acl_ActiveRecordWithoutFocusFont");
  TCanvas& canvas = Canvas();
  canvas.Pen().SetColor(back);
  // Pen, brush and font are left in the active record's colours on return; nothing is restored, so
  // text drawn next on this canvas uses them.
  canvas.Pen().SetStyle(psSolid);
  canvas.Brush().SetStyle(bsClear);
  canvas.Brush().SetColor(back);
  canvas.Font().SetColor(font);
  TRect r = ARect;
  if (!ShowVertLines()) {
    r.Left -= 1;
    r.Right += 1;
  }
  canvas.FillRect(r);
}

void TKCLCustStringGrid::DrawRowEdge(const TRect& ARect, int ARow, bool ALeft, int ALineWidth) {
  TKVclStringGrid::DrawRowEdge(ARect, ARow, ALeft, ALineWidth);
  TCanvas& canvas = Canvas();
  // The fill goes over the inherited edge in the record's own colour and takes in the line above
  // and below, which is why InvalidateRecordRow widens its area by the same amount.
  canvas.Brush().SetColor(GetRecordBackColor(ARow == Row()));
  canvas.FillRect(Rect(ARect.Left, ARect.Top - ALineWidth, ARect.Right, ARect.Bottom + ALineWidth));
}

void TKCLCustStringGrid::DrawCursor(const TRect& ARect) {
  TCanvas& canvas = Canvas();
  if (!CustomStyle()) {
    if (fBtmCursor && !fBtmCursor->Empty()) canvas.Draw(ARect.Left, ARect.Top, *fBtmCursor);
    return;
  }
  const bool focused = Focused();
  const TColor back = GetTOLLANColor(focused ? u"acl_ActiveRecordHavingFocusBack" : u"acl_ActiveRecordWithoutFocusBack");
  canvas.Pen().SetColor(back);
  canvas.Brush().SetColor(back);
  canvas.FillRect(ARect);
  canvas.Pen().SetColor(GetTOLLANColor(focused ? u"acl_ActiveRecordHavingFocusFont" : u"acl_ActiveRecordWithoutFocusFont"));
  // A solid triangle pointing right, 9 pixels high and 5 wide; pen colour and brush style come
  // back as they were, also when drawing raises.
  const TColor savedPen = canvas.Pen().Color();
  const TBrushStyle savedBrush = canvas.Brush().Style();
  const auto restore = [&] {
    canvas.Pen().SetColor(savedPen);
    canvas.Brush().SetStyle(savedBrush);
  };
  try {
    canvas.Brush().SetStyle(bsSolid);
    canvas.Pen().SetMode(pmCopy);
    canvas.Pen().SetStyle(psSolid);
    const int cx = ARect.Left + ARect.Width() / 2;
    const int cy = ARect.Top + ARect.Height() / 2 + 1;
    // Each step draws one column, two pixels shorter than the last. LineTo leaves out its end
    // point, so i = 0 covers cy - 5 to cy + 3, 9 pixels, and i = 4 covers only cy - 1.
    for (int i = 0; i <= 4; ++i) {
      canvas.MoveTo(cx + i - 1, cy + i - 5);
      canvas.LineTo(cx + i - 1, cy - i + 4);
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

void InitializeKCLStringGrid() {
  if (gKCLStringGridInitCount++ == 0)
    TStyleEngine::RegisterStyleHook(u"TKCLStringGrid", TKCLScrollingStyleHook::Class());
}

void FinalizeKCLStringGrid() {
  // A call without a matching InitializeKCLStringGrid returns before the decrement, so the count
  // cannot fall below 0; otherwise only the last user's call removes the hook.
  if (gKCLStringGridInitCount == 0 || --gKCLStringGridInitCount != 0) return;
  TStyleEngine::UnRegisterStyleHook(u"TKCLStringGrid", TKCLScrollingStyleHook::Class());
}

}  // namespace kx
