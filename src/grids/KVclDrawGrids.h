// The two ready-to-use grids over the grid core: TKVclCustomDrawGrid / TKVclDrawGrid, whose
// cells are drawn and edited through events, and TKVclStringGrid, which keeps a text and an
// object per cell in sparse lists and draws the text aligned in its cell. TStringGridStrings
// presents one row or one column of a string grid as a string list.
//
// Choices of this build:
// - The grid core already hands DrawCell a right-to-left grid's cells at their mirrored places
//   on a canvas that is not mirrored, so OnDrawCell always draws in left-to-right coordinates
//   without mirroring the canvas again.
// - Moving a column moves each row's items within its sparse list, so moving stores no empty
//   items in place of cells that hold none.
// - Clearing a row blanks the cells it has stored, taken before the first is blanked.
#pragma once

#include <memory>

#include "grids/KVclGrids.h"
#include "grids/KVclSparseLists.h"

namespace kx {

inline constexpr StringView SCannotInsertOrDeleteRows = u"Cannot insert or delete rows from grid";

class TKVclCustomDrawGrid : public TKVclCustomGrid {
  KX_PUBLISHED(TKVclCustomDrawGrid)
 public:
  explicit TKVclCustomDrawGrid(TComponent* AOwner) : TKVclCustomGrid(AOwner) {}

  TMovedEvent OnColumnMoved;
  TDrawCellEvent OnDrawCell;
  TGetEditEvent OnGetEditMask;
  TGetEditEvent OnGetEditText;
  TMovedEvent OnRowMoved;
  TSelectCellEvent OnSelectCell;
  TSetEditEvent OnSetEditText;
  TNotifyEvent OnTopLeftChanged;

  using TKVclCustomGrid::EditorMode;
  using TKVclCustomGrid::SetEditorMode;

 protected:
  bool SelectCell(int ACol, int ARow) override;
  String GetEditText(int ACol, int ARow) override;
  String GetEditMask(int ACol, int ARow) override;
  void SetEditText(int ACol, int ARow, const String& AValue) override;
  void ColumnMoved(int AFromIndex, int AToIndex) override;
  void RowMoved(int AFromIndex, int AToIndex) override;
  void TopLeftChanged() override;
  void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override;
  bool ShowVertLines() override { return true; }
};

class TKVclDrawGrid : public TKVclCustomDrawGrid {
  KX_PUBLISHED(TKVclDrawGrid)
 public:
  explicit TKVclDrawGrid(TComponent* AOwner) : TKVclCustomDrawGrid(AOwner) {}
};

class TKVclStringGrid;

class TStringGridStrings : public TStrings {
 public:
  // AIndex: row r is r + 1, column c is -(c + 1), 0 none.
  TStringGridStrings(TKVclStringGrid* AGrid, int AIndex) : FGrid(AGrid), FIndex(AIndex) {}
  String ClassName() const override { return u"TStringGridStrings"; }

  String Get(int Index) const override;
  int GetCount() const override;
  TStringsObject GetObject(int Index) const override;
  void Put(int Index, StringView S) override;
  void PutObject(int Index, TStringsObject AObject) override;
  // S (a blank for an empty S) into the first index without text; -1 when every index has text.
  int Add(StringView S) override;
  void Assign(const TStrings& Source) override;
  void Clear() override;
  // Raise EInvalidGridOperation "Cannot insert or delete rows from grid".
  void Delete(int Index) override;
  void Insert(int Index, StringView S) override;
  int Index() const { return FIndex; }

 protected:
  void SetUpdateState(bool AUpdating) override;

 private:
  TKVclStringGrid* FGrid;
  int FIndex;
};

class TKVclStringGrid : public TKVclDrawGrid {
  KX_PUBLISHED(TKVclStringGrid)
 public:
  explicit TKVclStringGrid(TComponent* AOwner);
  ~TKVclStringGrid() override;

  String GetCells(int ACol, int ARow);
  void SetCells(int ACol, int ARow, const String& AValue);
  TStringsObject GetObjects(int ACol, int ARow);
  void SetObjects(int ACol, int ARow, TStringsObject AValue);
  // Made on first access and kept; assigning copies a string list into it.
  TStringGridStrings* GetRows(int AIndex);
  void SetRows(int AIndex, const TStrings& AValue);
  TStringGridStrings* GetCols(int AIndex);
  void SetCols(int AIndex, const TStrings& AValue);

  // The storage as it stands.
  TSparseList& Data() { return *FData; }
  TSparseList& RowStrings() { return *FRows; }
  TSparseList& ColStrings() { return *FCols; }

 protected:
  friend class TStringGridStrings;
  String GetEditText(int ACol, int ARow) override;
  void SetEditText(int ACol, int ARow, const String& AValue) override;
  void ColumnMoved(int AFromIndex, int AToIndex) override;
  void RowMoved(int AFromIndex, int AToIndex) override;
  void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override;
  // The cell changed: repainted now, or once when the update that holds repaints back ends.
  void Update(int ACol, int ARow);
  void SetUpdateState(bool AUpdating);
  TStringSparseList* DataRow(int ARow, bool ACreate);
  using TKVclDrawGrid::Update;

  bool FUpdating = false;
  bool FNeedsUpdating = false;
  int FEditUpdate = 0;
  std::unique_ptr<TSparseList> FData;
  std::unique_ptr<TSparseList> FRows;
  std::unique_ptr<TSparseList> FCols;
};

}  // namespace kx
