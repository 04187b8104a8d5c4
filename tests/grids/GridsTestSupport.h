// The grid tests' fixture and test grid: a grid on a form of the offscreen backend that records
// the areas it repaints and scrolls, can be switched to right to left, and counts its hooks.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "controls/ControlsTestSupport.h"
#include "grids/KVclGrids.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Forms.h"

namespace kx::test {

struct TScrolledArea {
  int DX = 0;
  int DY = 0;
  TRect Area;
  unsigned Flags = 0;
  friend bool operator==(const TScrolledArea&, const TScrolledArea&) = default;
};

struct TDrawnCell {
  int Col = 0;
  int Row = 0;
  TRect Rect;
  TGridDrawState State;
};

class TTestGrid : public TKVclCustomGrid {
 public:
  using TKVclCustomGrid::TKVclCustomGrid;
  using TKVclCustomGrid::AdjustSize;
  using TKVclCustomGrid::ChangeSize;
  using TKVclCustomGrid::ClampInView;
  using TKVclCustomGrid::FocusChanged;
  using TKVclCustomGrid::MoveAnchor;
  using TKVclCustomGrid::MoveCurrent;
  using TKVclCustomGrid::ScrollDataInfo;
  using TKVclCustomGrid::ShowEditor;

  bool UseRightToLeftAlignment() const override { return RightToLeft; }
  bool RightToLeft = false;
  // SizeChanged raises this many times more.
  int FailSizeChanged = 0;
  bool FrameRows = false;
  int SizeChangedCalls = 0;
  int TopLeftChangedCalls = 0;
  std::vector<TRect> Invalidated;
  std::vector<TScrolledArea> Scrolled;
  std::vector<std::pair<int, int>> ColumnMoves;
  std::vector<TDrawnCell> Drawn;
  // Cells SelectCell refuses: none unless set.
  std::function<bool(int, int)> Selectable;
  // The sort state the title row is drawn with; the empty area's colour (clNone: the grid's).
  TKxSortState TitleSortState{sstKxNone};
  TColor EmptyAreaColor = clNone;
  using TKVclCustomGrid::DrawMove;
  using TKVclCustomGrid::DrawSizingLine;
  void SetSizing(TGridState AState, int APos) {
    FGridState = AState;
    FSizingPos = APos;
  }
  void SetMoving(TGridState AState, int AIndex, int APos) {
    FGridState = AState;
    FMoveIndex = AIndex;
    FMovePos = APos;
  }
  // Edge margins beside and above the cells (0: none, as the base grid has).
  int Edge = 0;
  std::vector<std::pair<int, bool>> RowEdges;
  int GetEdgeHorizontal() override { return Edge; }
  void SetHotTrack(const TGridRect& ARect, bool APressed) {
    FHotTrackCell.Rect = ARect;
    FHotTrackCell.Pressed = APressed;
  }

 protected:
  void DrawCellWithSortState(int ACol, int ARow, const TRect& ARect, TGridDrawState AState, TKxSortState) override {
    Drawn.push_back({ACol, ARow, ARect, AState});
  }
  void DrawCellBackground(const TRect& ARect, TColor AColor, TGridDrawState AState, int ACol, int ARow,
                          TKxSortState ASortState) override {
    TKVclCustomGrid::DrawCellBackground(ARect, AColor, AState, ACol, ARow, ARow == 0 ? TitleSortState : ASortState);
  }
  bool SelectCell(int ACol, int ARow) override { return !Selectable || Selectable(ACol, ARow); }
  TColor GetEmptyAreaColor() override {
    return EmptyAreaColor == clNone ? TKVclCustomGrid::GetEmptyAreaColor() : EmptyAreaColor;
  }
  void InvalidateGridArea(const TRect& ARect) override {
    Invalidated.push_back(ARect);
    TKVclCustomGrid::InvalidateGridArea(ARect);
  }
  void ScrollGridArea(int DX, int DY, const TRect& ARect, unsigned AFlags) override {
    Scrolled.push_back({DX, DY, ARect, AFlags});
    TKVclCustomGrid::ScrollGridArea(DX, DY, ARect, AFlags);
  }
  void SizeChanged(int, int) override {
    ++SizeChangedCalls;
    if (FailSizeChanged > 0) {
      --FailSizeChanged;
      throw EInvalidGridOperation(u"size refused");
    }
  }
  void TopLeftChanged() override {
    ++TopLeftChangedCalls;
    TKVclCustomGrid::TopLeftChanged();
  }
  void ColumnMoved(int AFrom, int ATo) override { ColumnMoves.emplace_back(AFrom, ATo); }
  bool HasRowFrame() override { return FrameRows; }
  void DrawRowEdge(const TRect&, int ARow, bool ALeft, int) override { RowEdges.emplace_back(ARow, ALeft); }
};

// A grid that writes "column:row" into each cell, as a descendant draws its content.
class TTextGrid : public TTestGrid {
 public:
  using TTestGrid::TTestGrid;

 protected:
  void DrawCellWithSortState(int ACol, int ARow, const TRect& ARect, TGridDrawState AState, TKxSortState ASort) override {
    TTestGrid::DrawCellWithSortState(ACol, ARow, ARect, AState, ASort);
    TRect text = ARect;
    text.Inflate(-3, -3);
    Canvas().Brush().SetStyle(bsClear);
    Canvas().TextRect(text, text.Left, text.Top, Format(u"%d:%d", {ACol, ARow}));
  }
};

class GridsTest : public ControlsTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A grid on a shown form, with its window; the client area is AWidth x AHeight without border.
  TTestGrid& MakeGrid(int AWidth = 300, int AHeight = 200);
  // The same with a grid of class G.
  template <class G>
  G& MakeGridOf(int AWidth, int AHeight) {
    PlaceGrid(new G(PrepareForm(AWidth, AHeight)), AWidth, AHeight);
    return static_cast<G&>(*fGrid);
  }
  TForm* PrepareForm(int AWidth, int AHeight);
  // A grid whose client area stays AWidth x AHeight: no scroll bars, no border.
  TTestGrid& LayoutGrid(int AWidth, int AHeight);
  // The grid's paint pass on a new recording context of its client size.
  std::shared_ptr<TDeviceContext> PaintGrid();
  static std::vector<TCanvasCall> CallsNamed(const std::shared_ptr<TDeviceContext>& AContext, StringView AOperation);
  // Makes the grid the focused control of the active form.
  void FocusGrid();
  void PlaceGrid(TTestGrid* AGrid, int AWidth, int AHeight);
  std::unique_ptr<TForm> fForm;
  TTestGrid* fGrid = nullptr;
};

}  // namespace kx::test
