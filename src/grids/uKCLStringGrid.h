// The framework's string grid for lists that are not bound to a data set: the string grid with a
// first row of column titles, options per column (title, sorting, proportional resizing, cell
// alignment and indent), sorting by one or more columns with each column's value type found by
// looking at its cells, sorting by a click on a title, an optional row cursor in the first
// column, and the record colours of the maker's style.
//
// Choices of this build:
// - Rows are sorted by a merge sort of our own: the comparison answers 0 for cells that do not
//   convert, which orders nothing strictly, and a sort that trusts the order may leave the range.
//   Rows that compare equal keep their order (one of the orders an unstable sort may give).
// - The sort keeps each row's cells as they are instead of joining them into one text with line
//   breaks and splitting it again, so a cell that holds a line break still compares as one cell.
// - Numbers are read with the framework's format settings after every thousand separator of
//   those settings is taken out; dates with the framework's date conversion. Only conversion
//   errors (EConvertError) count as "not a number" or "not a date"; others pass on.
// - The kernel's control has no Resize notification: the grid keeps its own (Resize, OnResize),
//   run after WM_SIZE.
// - A row index below 0 given to DeleteRow does nothing, as one past the last row does.
// - Writing the captions into the title row and looking for the sorted columns go through the
//   column options that exist, whatever their columns: a sort by a column whose lower
//   neighbours have no options yet still sorts, and no empty caption is written for them.
// - Without fixed rows no title is ever sorted or marked; click sorting needs the focus.
// - The four bitmaps "ADVSG_SORT", "ADVSG_SORT_UP", "ADVSG_SORT_DOWN" and "ADVSG_CURSOR" are small
//   PNG pictures of the module's resources; only the cursor is ever drawn.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "grids/KVclDrawGrids.h"
#include "grids/uDBGridPainter.h"
#include "platform/gfx/Fonts.h"
#include "platform/gfx/Graphics.h"

namespace kx {

enum TKVclAlignVert : std::uint8_t { avMiddle, avTop, avBottom };
enum TKVclAlignHoriz : std::uint8_t { ahLeft, ahRight, ahMiddle };
enum TKCLSortDirection : std::uint8_t { sdAscending, sdDescending };
enum TKCLStringGridSortType : std::uint8_t { gsAutomatic, gsString, gsNumeric, gsDateTime };

// How the cells of a column (or its title) are laid out. Font is a reference, not owned.
struct TKCLCellOptions {
  TKVclAlignVert AlignVert = avMiddle;
  TKVclAlignHoriz AlignHoriz = ahLeft;
  TFont* Font = nullptr;
  TColor BackgroundColor = clNone;
  // The indent of a data cell's text, in pixels.
  int Level = 0;
};

class TKCLCustStringGrid;
class TKCLListColumnOptions;

// The options of one column of a string grid.
class TKCLColumnOptions {
 public:
  explicit TKCLColumnOptions(TKCLListColumnOptions* AOwner) : fOwner(AOwner) {}

  int Column() const { return fColumn; }
  void SetColumn(int AValue) { fColumn = AValue; }
  // The column's place in the sort order: 0 first, -1 not sorted.
  int OrderSorted() const { return fOrderSorted; }
  void SetOrderSorted(int AValue) { fOrderSorted = AValue; }
  bool EnableSort() const { return fEnableSort; }
  void SetEnableSort(bool AValue) { fEnableSort = AValue; }
  TKCLSortDirection SortDirection() const { return fSortDirection; }
  void SetSortDirection(TKCLSortDirection AValue) { fSortDirection = AValue; }
  TKCLStringGridSortType SortType() const { return fSortType; }
  void SetSortType(TKCLStringGridSortType AValue) { fSortType = AValue; }
  // Kept; the comparison does not consult it.
  bool SortCaseSensitive() const { return fSortCaseSensitive; }
  void SetSortCaseSensitive(bool AValue) { fSortCaseSensitive = AValue; }
  // The least width proportional resizing gives the column.
  int MinResize() const { return fMinResize; }
  void SetMinResize(int AValue) { fMinResize = AValue; }
  bool EnableResize() const { return fEnableResize; }
  void SetEnableResize(bool AValue) { fEnableResize = AValue; }
  const String& Caption() const { return fCaption; }
  // Also written into the grid's title cell (Column, 0) when Column is set; a failure to write
  // it is ignored.
  void SetCaption(const String& AValue);
  TKCLCellOptions& HeaderOptions() { return fHeaderOptions; }
  TKCLCellOptions& ColOptions() { return fColOptions; }

 private:
  TKCLListColumnOptions* fOwner;
  int fColumn = -1;
  bool fEnableSort = false;
  int fOrderSorted = -1;
  TKCLSortDirection fSortDirection = sdAscending;
  TKCLStringGridSortType fSortType = gsAutomatic;
  bool fSortCaseSensitive = false;
  String fCaption;
  TKCLCellOptions fHeaderOptions;
  TKCLCellOptions fColOptions;
  bool fEnableResize = false;
  int fMinResize = 0;
};

// The options of the columns of one grid, an entry for every column ever asked for; owns them.
class TKCLListColumnOptions {
 public:
  explicit TKCLListColumnOptions(TKCLCustStringGrid* AOwner) : fOwner(AOwner) {}
  TKCLCustStringGrid* Owner() const { return fOwner; }
  int Count() const { return static_cast<int>(fItems.size()); }
  TKCLColumnOptions* Items(int AIndex) const { return fItems.at(static_cast<std::size_t>(AIndex)).get(); }
  // The entry of column ACol, made and appended when there is none.
  TKCLColumnOptions* GetColumnOptions(int ACol);
  // The first entry at sort position AOrder; nil when none.
  TKCLColumnOptions* GetColumnOptionsSort(int AOrder) const;
  void DeleteColumnOptions(int ACol);
  // Every entry leaves the sort order.
  void ClearOrderSort();

 private:
  TKCLCustStringGrid* fOwner;
  std::vector<std::unique_ptr<TKCLColumnOptions>> fItems;
};

// One row of the sort: its cells and its index before the sort.
struct TKCLSortedListEntry {
  std::vector<String> Cells;
  int RowNum = 0;
};
using TKCLSortedList = std::vector<TKCLSortedListEntry>;

using TKCLOnAlignHoriz = std::function<TKVclAlignHoriz(TObject* Sender, int ACol, int ARow)>;
using TKCLClickSortEvent = std::function<void(TObject* Sender, int ACol, int ARow)>;

class TKCLCustStringGrid : public TKVclStringGrid {
  KX_PUBLISHED(TKCLCustStringGrid)
 public:
  explicit TKCLCustStringGrid(TComponent* AOwner);
  ~TKCLCustStringGrid() override;

  // New virtual operations, in slot order.
  virtual void SortRows();
  virtual int GetStandardRowHeight() { return 25; }
  virtual int GetStandardHeaderHeight() { return 30; }
  virtual void MoveTo(int ACol, int ARow);
  virtual void SortByOptions();

  void Loaded() override;
  void DeleteRow(int Index) override;
  // Index below 0 or past the last row: a new last row. AStrings nil: the row is cleared.
  void InsertRow(int Index, const TStrings* AStrings);
  TStringGridStrings* SelRow() { return GetRows(Row()); }
  // The captions of the entries into the title row.
  void UpdateOptions();
  // gsNumeric when every data cell of the column is a number, else gsDateTime when every one is
  // a date and time, else gsString.
  TKCLStringGridSortType DetectSortType(int ACol);

  // The three comparisons of two cells (-1, 0, 1).
  static int CompareStringCells(const String& A, const String& B);
  static int CompareNumericCells(const String& A, const String& B);
  static int CompareDateTimeCells(const String& A, const String& B);
  // The number a cell holds (every thousand separator taken out); EConvertError when none.
  static double CellToFloat(const String& AText);
  // Two rows by the sort order of AOptions.
  static int CompareSortEntries(const TKCLListColumnOptions& AOptions, const TKCLSortedListEntry& A,
                                const TKCLSortedListEntry& B);

  // The record colours of the maker's style for the current row (AActive) or another one.
  TColor GetRecordBackColor(bool AActive);
  void InvalidateRecordRow(int ARow, bool AForce);

  // Properties.
  TKCLListColumnOptions& ColumnsOptions() { return *fColumnsOptions; }
  bool ResizeCol() const { return fResizeCol; }
  void SetResizeCol(bool AValue) { fResizeCol = AValue; }
  int ResizeSpace() const { return fResizeSpace; }
  void SetResizeSpace(int AValue) { fResizeSpace = AValue; }
  bool ClickSort() const { return fClickSort; }
  void SetClickSort(bool AValue);
  bool VisibleCursor() const { return fVisibleCursor; }
  void SetVisibleCursor(bool AValue);
  int DefaultHeaderHeight() const { return fDefaultHeaderHeight; }
  void SetDefaultHeaderHeight(int AValue) { fDefaultHeaderHeight = AValue; }
  TKCLOnAlignHoriz OnAlignHoriz;
  TKCLClickSortEvent OnClickSort;
  TNotifyEvent OnResize;
  TGridCoord MouseCell() const { return fMouseCell; }
  bool MouseCellPainted() const { return fMouseCellPainted; }
  TBitmap* CursorBitmap() const { return fBtmCursor.get(); }
  TKxDBGridPainter& Painter() { return *fPainter; }
  const TKCLSortedList& SortedList() const { return fSortedList; }

 protected:
  // The colour answers of the grid core.
  int GetEdgeHorizontal() override { return 10; }
  bool HasRowFrame() override { return true; }
  TColor GetRowFrameColor() override;
  TColor GetHighlightColor() override;
  TColor GetThemedLineColor() override;
  TColor GetThemedCellColor() override;
  TColor GetThemedFixedLineColor() override;
  TColor GetThemedFixedColor() override;
  bool ShowRowSelectFocusRect() override;

  void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override;
  void DrawCellHighlight(const TRect& ARect, TGridDrawState AState, int ACol, int ARow) override;
  void DrawRowEdge(const TRect& ARect, int ARow, bool ALeft, int ALineWidth) override;
  bool SelectCell(int ACol, int ARow) override;
  void MouseMove(TShiftState AShift, int X, int Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  virtual void Resize();
  void SizeChanged(int OldColCount, int OldRowCount) override;
  void TopLeftChanged() override;
  void Dispatch(TMessage& AMessage) override;

  // The painting steps.
  void DrawHeaderCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState, TAlignment AAlignment,
                      TSortMarker AMarker);
  void DrawSortableHeaderCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState);
  void DrawStandartHeaderText(const TRect& ARect, TAlignment AAlignment, const String& AText);
  void DrawDataCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState);
  void DrawStandartText(const TRect& ARect, const String& AText, TKVclAlignHoriz AHorizontalAlignment = ahLeft);
  void DrawCursor(const TRect& ARect);

 private:
  bool StyledLook() const;
  // The right 10 pixels of a title cell painted again.
  void InvalidateMarkerArea(const TGridCoord& ACell);

  bool fResizeCol = false;
  int fResizeSpace = 4;
  std::unique_ptr<TKCLListColumnOptions> fColumnsOptions;
  TKCLSortedList fSortedList;
  bool fClickSort = false;
  std::unique_ptr<TBitmap> fBtmSort;
  std::unique_ptr<TBitmap> fBtmSortUp;
  std::unique_ptr<TBitmap> fBtmSortDown;
  std::unique_ptr<TBitmap> fBtmCursor;
  bool fVisibleCursor = false;
  std::unique_ptr<TKxDBGridPainter> fPainter;
  TGridCoord fMouseCell{-1, -1};
  bool fMouseCellPainted = false;
  int fDefaultHeaderHeight = 30;
};

class TKCLStringGrid : public TKCLCustStringGrid {
  KX_PUBLISHED(TKCLStringGrid)
 public:
  explicit TKCLStringGrid(TComponent* AOwner) : TKCLCustStringGrid(AOwner) {}
};

// Registers the grids' scrolling style hook for TKCLStringGrid (once; counted).
void InitializeKCLStringGrid();
void FinalizeKCLStringGrid();

}  // namespace kx
