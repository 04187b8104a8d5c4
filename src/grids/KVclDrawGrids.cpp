// The draw grid and the string grid.
#include "grids/KVclDrawGrids.h"

#include <algorithm>
#include <vector>

#include "platform/gfx/Canvas.h"

namespace kx {

// TKVclCustomDrawGrid

const TClassInfo& TKVclCustomDrawGrid::StaticClassInfo() {
  static const TClassInfo info(u"TKVclCustomDrawGrid", &TKVclCustomGrid::StaticClassInfo());
  return info;
}

const TClassInfo& TKVclDrawGrid::StaticClassInfo() {
  static const TClassInfo info(u"TKVclDrawGrid", &TKVclCustomDrawGrid::StaticClassInfo());
  return info;
}

// A cell is allowed unless the handler clears the flag. MoveCurrent asks here before it changes
// anything, so a refusal leaves position and selection as they were.
bool TKVclCustomDrawGrid::SelectCell(int ACol, int ARow) {
  bool canSelect = true;
  if (OnSelectCell) OnSelectCell(this, ACol, ARow, canSelect);
  return canSelect;
}

String TKVclCustomDrawGrid::GetEditText(int ACol, int ARow) {
  String value;
  if (OnGetEditText) OnGetEditText(this, ACol, ARow, value);
  return value;
}

String TKVclCustomDrawGrid::GetEditMask(int ACol, int ARow) {
  String value;
  if (OnGetEditMask) OnGetEditMask(this, ACol, ARow, value);
  return value;
}

void TKVclCustomDrawGrid::SetEditText(int ACol, int ARow, const String& AValue) {
  if (OnSetEditText) OnSetEditText(this, ACol, ARow, AValue);
}

void TKVclCustomDrawGrid::ColumnMoved(int AFromIndex, int AToIndex) {
  if (OnColumnMoved) OnColumnMoved(this, AFromIndex, AToIndex);
}

void TKVclCustomDrawGrid::RowMoved(int AFromIndex, int AToIndex) {
  if (OnRowMoved) OnRowMoved(this, AFromIndex, AToIndex);
}

// The base runs first, so an open editor is already invalidated when the handler is called.
void TKVclCustomDrawGrid::TopLeftChanged() {
  TKVclCustomGrid::TopLeftChanged();
  OnTopLeftChanged(this);
}

void TKVclCustomDrawGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
  if (OnDrawCell) OnDrawCell(this, ACol, ARow, ARect, AState);
}

// TStringGridStrings

String TStringGridStrings::Get(int Index) const {
  if (FIndex == 0) return String();
  // The sign of FIndex picks the axis. Row 2 is kept as 3, so Get(4) reads column 4 of row 3 - 1 =
  // 2; column 2 is kept as -3, so Get(4) reads column 3 - 1 = 2 of row 4.
  return FIndex > 0 ? FGrid->GetCells(Index, FIndex - 1) : FGrid->GetCells(-FIndex - 1, Index);
}

int TStringGridStrings::GetCount() const {
  if (FIndex == 0) return 0;
  return FIndex > 0 ? FGrid->ColCount() : FGrid->RowCount();
}

TStringsObject TStringGridStrings::GetObject(int Index) const {
  if (FIndex == 0) return nullptr;
  return FIndex > 0 ? FGrid->GetObjects(Index, FIndex - 1) : FGrid->GetObjects(-FIndex - 1, Index);
}

void TStringGridStrings::Put(int Index, StringView S) {
  if (FIndex > 0)
    FGrid->SetCells(Index, FIndex - 1, String(S));
  else if (FIndex < 0)
    FGrid->SetCells(-FIndex - 1, Index, String(S));
}

void TStringGridStrings::PutObject(int Index, TStringsObject AObject) {
  if (FIndex > 0)
    FGrid->SetObjects(Index, FIndex - 1, AObject);
  else if (FIndex < 0)
    FGrid->SetObjects(-FIndex - 1, Index, AObject);
}

int TStringGridStrings::Add(StringView S) {
  for (int i = 0; i < GetCount(); ++i) {
    if (Get(i).empty()) {
      // An empty string goes in as a blank, since the place would otherwise still look free and
      // the next Add would fill it again.
      Put(i, S.empty() ? StringView(u" ") : S);
      return i;
    }
  }
  return -1;
}

void TStringGridStrings::Assign(const TStrings& Source) {
  BeginUpdate();
  try {
    // Three strings assigned to a row of five columns write columns 0 to 2 and leave 3 and 4 as
    // they were; strings past the end of the row or column are dropped.
    const int count = std::min(Source.Count(), GetCount());
    for (int i = 0; i < count; ++i) {
      Put(i, Source.Get(i));
      PutObject(i, Source.GetObject(i));
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStringGridStrings::Clear() {
  if (FIndex > 0) {
    // Asked for without creating it: a row that was never written has nothing to blank.
    TStringSparseList* row = FGrid->DataRow(FIndex - 1, false);
    if (row == nullptr) return;
    std::vector<int> stored;
    // The indices are collected first because PutObject and Put write to the very list that ForAll
    // is walking.
    row->List().ForAll([&stored](int AIndex, void*) {
      stored.push_back(AIndex);
      return 0;
    });
    for (int index : stored) {
      PutObject(index, nullptr);
      Put(index, u"");
    }
  } else if (FIndex < 0) {
    // A column has no list of its own, so it is blanked row by row. The writes go through DataRow
    // with ACreate true, which gives a row without storage a list.
    for (int i = GetCount() - 1; i >= 0; --i) {
      PutObject(i, nullptr);
      Put(i, u"");
    }
  }
}

void TStringGridStrings::Delete(int) { throw EInvalidGridOperation(SCannotInsertOrDeleteRows); }
void TStringGridStrings::Insert(int, StringView) { throw EInvalidGridOperation(SCannotInsertOrDeleteRows); }

void TStringGridStrings::SetUpdateState(bool AUpdating) { FGrid->SetUpdateState(AUpdating); }

// TKVclStringGrid

const TClassInfo& TKVclStringGrid::StaticClassInfo() {
  static const TClassInfo info(u"TKVclStringGrid", &TKVclDrawGrid::StaticClassInfo());
  return info;
}

// The base constructor has already set the counts that the block sizes are chosen from: more than
// 256 rows or 512 columns take the large blocks.
TKVclStringGrid::TKVclStringGrid(TComponent* AOwner)
    : TKVclDrawGrid(AOwner),
      FData(std::make_unique<TSparseList>(RowCount() > 256 ? SPALarge : SPASmall)),
      FRows(std::make_unique<TSparseList>(RowCount() > 256 ? SPALarge : SPASmall)),
      FCols(std::make_unique<TSparseList>(ColCount() > 512 ? SPALarge : SPASmall)) {}

TKVclStringGrid::~TKVclStringGrid() {
  // The sparse lists hold untyped pointers, so the items have to be deleted by their real type
  // here, while the lists still exist.
  const auto freeStrings = [](int, void* AItem) {
    delete static_cast<TStringGridStrings*>(AItem);
    return 0;
  };
  FRows->ForAll(freeStrings);
  FCols->ForAll(freeStrings);
  FData->ForAll([](int, void* AItem) {
    delete static_cast<TStringSparseList*>(AItem);
    return 0;
  });
}

// FData maps a row to its list of columns. With ACreate false an absent row gives null, so reading
// an empty cell stores nothing.
TStringSparseList* TKVclStringGrid::DataRow(int ARow, bool ACreate) {
  auto* row = static_cast<TStringSparseList*>(FData->Get(ARow));
  if (row == nullptr && ACreate) {
    row = new TStringSparseList(ColCount() > 512 ? SPALarge : SPASmall);
    FData->Put(ARow, row);
  }
  return row;
}

String TKVclStringGrid::GetCells(int ACol, int ARow) {
  TStringSparseList* row = DataRow(ARow, false);
  return row == nullptr ? String() : row->Get(ACol);
}

TStringsObject TKVclStringGrid::GetObjects(int ACol, int ARow) {
  TStringSparseList* row = DataRow(ARow, false);
  return row == nullptr ? nullptr : row->GetObject(ACol);
}

void TKVclStringGrid::SetCells(int ACol, int ARow, const String& AValue) {
  DataRow(ARow, true)->Put(ACol, AValue);
  // Called for their side effect: the string lists of the cell's column and row are made and kept
  // if they were not there yet.
  GetCols(ACol);
  GetRows(ARow);
  Update(ACol, ARow);
}

void TKVclStringGrid::SetObjects(int ACol, int ARow, TStringsObject AValue) {
  DataRow(ARow, true)->PutObject(ACol, AValue);
  GetCols(ACol);
  GetRows(ARow);
  Update(ACol, ARow);
}

TStringGridStrings* TKVclStringGrid::GetRows(int AIndex) {
  auto* strings = static_cast<TStringGridStrings*>(FRows->Get(AIndex));
  if (strings == nullptr) {
    // The grid owns the list until its destructor. Row 0 becomes index 1, because 0 stands for
    // neither row nor column.
    strings = new TStringGridStrings(this, AIndex + 1);
    FRows->Put(AIndex, strings);
  }
  return strings;
}

void TKVclStringGrid::SetRows(int AIndex, const TStrings& AValue) { GetRows(AIndex)->Assign(AValue); }

TStringGridStrings* TKVclStringGrid::GetCols(int AIndex) {
  auto* strings = static_cast<TStringGridStrings*>(FCols->Get(AIndex));
  if (strings == nullptr) {
    strings = new TStringGridStrings(this, -AIndex - 1);
    FCols->Put(AIndex, strings);
  }
  return strings;
}

void TKVclStringGrid::SetCols(int AIndex, const TStrings& AValue) { GetCols(AIndex)->Assign(AValue); }

void TKVclStringGrid::Update(int ACol, int ARow) {
  if (FUpdating || IsUpdating())
    FNeedsUpdating = true;
  else
    InvalidateCell(ACol, ARow);
  // FEditUpdate is above zero while the text comes from the editor itself, which must not be reset
  // by its own typing.
  if (ACol == Col() && ARow == Row() && FEditUpdate == 0) InvalidateEditor();
}

void TKVclStringGrid::SetUpdateState(bool AUpdating) {
  FUpdating = AUpdating;
  // While the grid's own BeginUpdate is open the flag stays set; the base EndUpdate repaints the
  // whole grid in any case.
  if (!AUpdating && FNeedsUpdating && !IsUpdating()) {
    InvalidateGrid();
    FNeedsUpdating = false;
  }
}

String TKVclStringGrid::GetEditText(int ACol, int ARow) {
  String value = GetCells(ACol, ARow);
  if (OnGetEditText) OnGetEditText(this, ACol, ARow, value);
  return value;
}

void TKVclStringGrid::SetEditText(int ACol, int ARow, const String& AValue) {
  // A counter, lowered on both ways out, tells Update that the editor is the source. Unchanged
  // text is not stored again, yet the event still runs.
  ++FEditUpdate;
  try {
    if (AValue != GetCells(ACol, ARow)) SetCells(ACol, ARow, AValue);
  } catch (...) {
    --FEditUpdate;
    throw;
  }
  --FEditUpdate;
  TKVclDrawGrid::SetEditText(ACol, ARow, AValue);
}

void TKVclStringGrid::ColumnMoved(int AFromIndex, int AToIndex) {
  // The row and column string lists stay where they are: they hold just an index and read whatever
  // cell is now at that place.
  FData->ForAll([AFromIndex, AToIndex](int, void* AItem) {
    static_cast<TStringSparseList*>(AItem)->MoveItem(AFromIndex, AToIndex);
    return 0;
  });
  InvalidateGrid();
  TKVclDrawGrid::ColumnMoved(AFromIndex, AToIndex);
}

void TKVclStringGrid::RowMoved(int AFromIndex, int AToIndex) {
  FData->Move(AFromIndex, AToIndex);
  InvalidateGrid();
  TKVclDrawGrid::RowMoved(AFromIndex, AToIndex);
}

void TKVclStringGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
  if (!DefaultDrawing()) {
    TKVclDrawGrid::DrawCell(ACol, ARow, ARect, AState);
    return;
  }
  // The handler gets the cell shrunk by one pixel on each side and replaces the text drawing
  // below.
  TRect area = ARect;
  area.Inflate(-1, -1);
  if (area.IsEmpty()) return;
  if (OnDrawCell) {
    OnDrawCell(this, ACol, ARow, area, AState);
    return;
  }
  TCanvas& canvas = Canvas();
  const String text = GetCells(ACol, ARow);
  const int width = canvas.TextWidth(text);
  int x = area.Left + 5;
  // With an area from 10 to 90 and a text 30 wide, x is 15 at the left, 90 - 30 - 5 = 55 at the
  // right and 10 + (80 - 30) / 2 = 35 in the centre.
  switch (GetCellAlignments(ACol, ARow)) {
    case taRightJustify: x = area.Right - width - 5; break;
    case taCenter: x = area.Left + (area.Width() - width) / 2; break;
    default: break;
  }
  const int y = area.Top + (area.Height() - canvas.TextHeight(text)) / 2;
  const TBrushStyle saved = canvas.Brush().Style();
  // A clear brush keeps the text from painting over the cell's background.
  canvas.Brush().SetStyle(bsClear);
  canvas.TextRect(area, x, y, text);
  canvas.Brush().SetStyle(saved);
}

}  // namespace kx
