// The framework's grid core: TKVclCustomGrid shows a rectangle of cells in rows and columns, the
// first FixedCols columns and FixedRows rows fixed (titles), the rest scrolling. It owns the cell
// geometry, the current cell, anchor and selection, the top-left scrolling cell and the extent
// arrays with their streaming; it paints lines, fixed and scrolling cells, focus and highlight in
// three drawing styles through virtual hooks its descendants replace; and it keeps the window's
// scroll bars on a proportional 0..127 scale (pixels for a grid with a single column). It stores
// no cell content: descendants draw the cells.
//
// Choices of this build where the behaviour is left open or the platform differs:
// - The window kernel keeps a window's scroll bars and border outside its client area here (the
//   grid reports them as its non-client edges and paints them), so showing a bar narrows the
//   client area as it does on the platform. The kernel invalidates whole windows: every
//   rectangle the grid repaints or scrolls goes through InvalidateGridArea and ScrollGridArea,
//   which descendants and tests may watch.
// - Right to left (UseRightToLeftAlignment) mirrors the hit test and the client rectangles; the
//   paint pass paints left to right into a surface of its own and copies it mirrored pixel for
//   pixel, which is what the mirrored mapping of the canvas gives (without the one-pixel line
//   shifts that mapping needs); DrawCell then draws each cell's content into its mirrored
//   rectangle, so text still reads left to right. The thumb of a single-column grid is
//   mirrored against the largest pixel offset.
// - Checks on the platform's version answer "6 or later"; "can be themed" is whether the style
//   services are enabled. The kernel has no touch manager, so the grid asks for no gestures
//   beyond its control style.
// - The in-place editor and the grid's side of it live in KVclInplaceEdit; the mouse, keyboard,
//   touch and focus handling in KVclGridsInput.cpp.
// - The platform observers of a grid (the edit-grid link and the position link) are two small
//   observer interfaces below; the grid calls them in the order the platform does.
// - Sound behaviour where the platform's grid misbehaves: an extent index below 0 reads the
//   default and raises "Grid index out of range" when written; scaling keeps hidden extents
//   hidden; moving a column moves every per-column block that exists; moving an element of a
//   block checks both positions.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Colors.h"
#include "platform/gfx/Themes.h"
#include "platform/gfx/Types.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Sets.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DisplayBackend.h"
#include "platform/ui/Filer.h"
#include "platform/ui/ScrollStyle.h"

namespace kx {

inline constexpr StringView SGridIndexOutOfRange = u"Grid index out of range";
inline constexpr StringView STooManyDeleted = u"Too many rows or columns deleted";
inline constexpr StringView SGridTooLarge = u"Grid too large for operation";
inline constexpr StringView SFixedColTooBig = u"Fixed column count must be less than column count";
inline constexpr StringView SFixedRowTooBig = u"Fixed row count must be less than row count";

KX_EXCEPTION_CLASS(EInvalidGridOperation, Exception);

// The largest count an extent block holds.
inline constexpr int MaxCustomExtents = 134217725;

struct TGridCoord {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TGridCoord&, const TGridCoord&) = default;
};

struct TGridRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  TGridCoord TopLeft() const { return {Left, Top}; }
  TGridCoord BottomRight() const { return {Right, Bottom}; }
  // "(Left, Top)(Right, Bottom)".
  static String ToString(const TGridRect& ARect);
  friend bool operator==(const TGridRect&, const TGridRect&) = default;
};

inline TGridRect GridRect(int ALeft, int ATop, int ARight, int ABottom) { return {ALeft, ATop, ARight, ABottom}; }
inline TGridRect GridRect(TGridCoord ATopLeft, TGridCoord ABottomRight) {
  return {ATopLeft.X, ATopLeft.Y, ABottomRight.X, ABottomRight.Y};
}
bool PointInGridRect(int ACol, int ARow, const TGridRect& ARect);

using TGetExtentsFunc = std::function<int(int Index)>;

struct TGridAxisDrawInfo {
  int GridBegin = 0;
  int EffectiveLineWidth = 0;
  int FixedBoundary = 0;
  int GridBoundary = 0;
  int GridExtent = 0;
  int LastFullVisibleCell = 0;
  int FullVisBoundary = 0;
  int FixedCellCount = 0;
  int FirstGridCell = 0;
  int GridCellCount = 0;
  TGetExtentsFunc GetExtent;
};

struct TGridDrawInfo {
  TGridAxisDrawInfo Horz;
  TGridAxisDrawInfo Vert;
};

struct THotTrackCellInfo {
  bool Pressed = false;
  TMouseButton Button = mbLeft;
  TGridRect Rect{-1, -1, -1, -1};
  TGridCoord Coord() const { return Rect.TopLeft(); }
};

enum TGridState : std::uint8_t { gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving };

enum TGridDrawStateItem : std::uint8_t {
  gdSelected, gdFocused, gdFixed, gdRowSelected, gdHotTrack, gdPressed, gdSortMarker
};
using TGridDrawState = TSet<TGridDrawStateItem, std::uint8_t>;

enum TKxSortStateItem : std::uint8_t { sstKxNone, sstKxUp, sstKxDown };
using TKxSortState = TSet<TKxSortStateItem, std::uint8_t>;

enum TEditStyle : std::uint8_t { esSimple, esEllipsis, esPickList };
enum TGridDrawingStyle : std::uint8_t { gdsClassic, gdsThemed, gdsGradient };

enum TGridOption : std::uint8_t {
  goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goDrawFocusSelected, goRowSizing,
  goColSizing, goRowMoving, goColMoving, goEditing, goTabs, goRowSelect, goAlwaysShowEditor, goThumbTracking,
  goFixedColClick, goFixedRowClick, goFixedHotTrack, goFixedColDefAlign, goFixedRowDefAlign
};
using TGridOptions = TSet<TGridOption, std::uint32_t>;

using TSelectCellEvent = std::function<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)>;
using TDrawCellEvent = std::function<void(TObject* Sender, int ACol, int ARow, const TRect& Rect, TGridDrawState State)>;
using TFixedCellClickEvent = std::function<void(TObject* Sender, int ACol, int ARow)>;
using TGetEditEvent = std::function<void(TObject* Sender, int ACol, int ARow, String& Value)>;
using TSetEditEvent = std::function<void(TObject* Sender, int ACol, int ARow, const String& Value)>;
using TMovedEvent = std::function<void(TObject* Sender, int FromIndex, int ToIndex)>;

class TKVclInplaceEdit;
class TKVclInplaceEditList;
class TKVclCustomGrid;

// The directions timer-driven scrolling moves the anchor in while selecting with the mouse.
enum TGridScrollDirection : std::uint8_t { sdLeft, sdRight, sdUp, sdDown };
using TGridScrollDirections = TSet<TGridScrollDirection, std::uint8_t>;

// The platform's edit-grid-link observer: something outside the grid that edits the value behind
// it (a data binding). Nothing in the module attaches one.
class TKVclEditGridLinkObserver {
 public:
  virtual ~TKVclEditGridLinkObserver() = default;
  // Whether an edit is pending.
  virtual bool IsEditing() = 0;
  // Starts editing; false when editing cannot start.
  virtual bool Edit() = 0;
  virtual void Modified() = 0;
  // Posts the pending edit; may raise.
  virtual void Update() = 0;
  virtual void Reset() = 0;
  virtual bool IsValidChar(char16_t AKey) = 0;
  // The grid's current column, given when the observer is added.
  virtual void SetCurrent(int ACol) = 0;
};

// The platform's position-link observer: told before and after the current row changes.
class TKVclPositionLinkObserver {
 public:
  virtual ~TKVclPositionLinkObserver() = default;
  virtual void PosChanging() = 0;
  virtual void PosChanged() = 0;
};

// The search for the largest left column behind the horizontal scroll range: it ignores columns
// of zero or negative width. Lives for one range computation.
class TKxUpdateScrollRange {
 public:
  explicit TKxUpdateScrollRange(TKVclCustomGrid* AGrid) : fGrid(AGrid) {}
  virtual ~TKxUpdateScrollRange() = default;

  virtual void CalcDrawInfoXY(TGridDrawInfo& ADrawInfo, int AUseWidth, int AUseHeight);
  virtual int GetColCount();
  virtual int GetRowCount();
  virtual HWND GetHandle();
  virtual void DoUpdate();

  int CalcMaxCell(const TGridAxisDrawInfo& AAxis, int AStart);
  int CalcMaxCellX(const TGridAxisDrawInfo& AAxis, int AStart);
  TGridCoord CalcMaxTopLeft(const TGridCoord& ACoord, const TGridDrawInfo& ADrawInfo);
  void CalcSizeInfo(TGridDrawInfo& ADrawInfo, TGridCoord& AMaxTopLeft);
  // The range of scroll bar ACode: 0..127 when AFixeds lies below the largest top-left, 0..0
  // otherwise; a current top-left beyond the largest moves back to it (one window update).
  void SetAxisRange(int& AMax, int& AOld, int& ACurrent, int ACode, int AFixeds, TGridDrawInfo& ADrawInfo,
                    TGridCoord& AMaxTopLeft, bool& AUpdated);

 protected:
  TKVclCustomGrid* fGrid;
};

class TKVclCustomGrid : public TCustomControl, public TDefinesProperties {
  KX_PUBLISHED(TKVclCustomGrid)
 public:
  explicit TKVclCustomGrid(TComponent* AOwner);
  ~TKVclCustomGrid() override;

  // Counts and fixed counts.
  int ColCount() const { return FColCount; }
  void SetColCount(int AValue);
  int RowCount() const { return FRowCount; }
  void SetRowCount(int AValue);
  int FixedCols() const { return FFixedCols; }
  void SetFixedCols(int AValue);
  int FixedRows() const { return FFixedRows; }
  void SetFixedRows(int AValue);

  // Extents.
  int DefaultColWidth() const { return FDefaultColWidth; }
  void SetDefaultColWidth(int AValue);
  int DefaultRowHeight() const { return FDefaultRowHeight; }
  void SetDefaultRowHeight(int AValue);
  TAlignment DefaultColAlignment() const { return FDefaultColAlignment; }
  void SetDefaultColAlignment(TAlignment AValue);
  int GetColWidths(int AIndex) const;
  void SetColWidths(int AIndex, int AValue);
  int GetRowHeights(int AIndex) const;
  void SetRowHeights(int AIndex, int AValue);
  bool GetTabStops(int AIndex) const;
  void SetTabStops(int AIndex, bool AValue);
  TAlignment GetColAlignments(int AIndex) const;
  void SetColAlignments(int AIndex, TAlignment AValue);
  TAlignment GetCellAlignments(int ACol, int ARow) const;
  int GridLineWidth() const { return FGridLineWidth; }
  void SetGridLineWidth(int AValue);
  // The extent blocks as held: element 0 the count, then one value per index; empty: none.
  const std::vector<std::int32_t>& ColWidthsBlock() const { return FColWidths; }
  const std::vector<std::int32_t>& RowHeightsBlock() const { return FRowHeights; }
  const std::vector<std::int32_t>& TabStopsBlock() const { return FTabStops; }
  const std::vector<std::int32_t>& ColAlignmentsBlock() const { return FColAlignments; }

  // Current cell, selection, top-left.
  int Col() const { return FCurrent.X; }
  void SetCol(int AValue);
  int Row() const { return FCurrent.Y; }
  void SetRow(int AValue);
  TGridCoord Anchor() const { return FAnchor; }
  int LeftCol() const { return FTopLeft.X; }
  void SetLeftCol(int AValue);
  int TopRow() const { return FTopLeft.Y; }
  void SetTopRow(int AValue);
  TGridRect Selection() const;
  void SetSelection(const TGridRect& AValue);
  int VisibleColCount();
  int VisibleRowCount();
  int GridWidth();
  int GridHeight();
  int ColOffset() const { return FColOffset; }

  // Looks.
  TGridOptions Options() const { return FOptions; }
  void SetOptions(TGridOptions AValue);
  TGridOptions DesignOptionsBoost() const { return FDesignOptionsBoost; }
  void SetDesignOptionsBoost(TGridOptions AValue) { FDesignOptionsBoost = AValue; }
  TGridDrawingStyle DrawingStyle() const { return FDrawingStyle; }
  void SetDrawingStyle(TGridDrawingStyle AValue);
  TGridDrawingStyle InternalDrawingStyle() const { return FInternalDrawingStyle; }
  TColor FixedColor() const { return FFixedColor; }
  void SetFixedColor(TColor AValue);
  TColor GradientStartColor() const { return FGradientStartColor; }
  void SetGradientStartColor(TColor AValue);
  TColor GradientEndColor() const { return FGradientEndColor; }
  void SetGradientEndColor(TColor AValue);
  bool IsGradientEndColorStored() const;
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle AValue);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle AValue);
  bool DefaultDrawing() const { return FDefaultDrawing; }
  void SetDefaultDrawing(bool AValue);
  bool EditorMode() const { return FEditorMode; }
  void SetEditorMode(bool AValue);
  bool GreyIfReadOnly() const { return FGreyIfReadOnly; }
  void SetGreyIfReadOnly(bool AValue) { FGreyIfReadOnly = AValue; }
  bool SaveCellExtents() const { return FSaveCellExtents; }
  void SetSaveCellExtents(bool AValue) { FSaveCellExtents = AValue; }
  TGridState GridState() const { return FGridState; }
  const THotTrackCellInfo& HotTrackCell() const { return FHotTrackCell; }
  TColor InternalColor() const { return FInternalColor; }
  bool VirtualView = false;
  TFixedCellClickEvent OnFixedCellClick;

  // The update counter: while above 0 the scroll range stays and count changes do not repaint.
  void BeginUpdate();
  void EndUpdate();
  bool IsUpdating() const { return FUpdateCount > 0; }
  // Within a density change of the grid's form (see FScalingView).
  bool IsScalingView() const { return FScalingView; }
  int UpdateCount() const { return FUpdateCount; }

  // Layout.
  void CalcDrawInfo(TGridDrawInfo& ADrawInfo);
  void CalcDrawInfoXY(TGridDrawInfo& ADrawInfo, int AUseWidth, int AUseHeight);
  void CalcFixedInfo(TGridDrawInfo& ADrawInfo);
  TGridCoord CalcCoordFromPoint(int X, int Y, const TGridDrawInfo& ADrawInfo);
  TGridCoord MouseCoord(int X, int Y);
  void MouseToCell(int X, int Y, int& ACol, int& ARow);
  TRect BoxRect(int ALeft, int ATop, int ARight, int ABottom);
  TRect CellRect(int ACol, int ARow);
  void GridRectToScreenRect(const TGridRect& AGridRect, TRect& AScreenRect, bool AIncludeLine);
  TGridCoord CalcMaxTopLeft(const TGridCoord& ACoord, const TGridDrawInfo& ADrawInfo);
  virtual int GetEdgeHorizontal() { return 0; }
  virtual int GetEdgeVertical() { return 0; }
  int EdgeHorizontal() { return GetEdgeHorizontal(); }
  int EdgeVertical() { return GetEdgeVertical(); }

  // Moves.
  void MoveColRow(int ACol, int ARow, bool AMoveAnchor, bool AShow);
  void FocusCell(int ACol, int ARow, bool AMoveAnchor);
  void MoveColumn(int AFromIndex, int AToIndex);
  void MoveRow(int AFromIndex, int AToIndex);
  virtual void DeleteColumn(int ACol);
  virtual void DeleteRow(int ARow);
  void MoveTopLeft(int ALeft, int ATop);

  // Repaints.
  void InvalidateCell(int ACol, int ARow);
  void InvalidateCol(int ACol);
  void InvalidateRow(int ARow);
  void InvalidateGridRect(const TGridRect& AGridRect);
  void InvalidateGrid();
  void InvalidateRowEdges(const TGridRect& AGridRect);
  void InvalidateRowFrame();

  int TextWidthToColWidth(int ATextLength, const String& ACaption, TObject* AColumnObj);
  bool IsActiveControl();
  void UpdateDesigner();

  // Scrolling.
  void UpdateScrollRange();
  void UpdateScrollPos();
  void ModifyScrollBar(int AScrollBar, int AScrollCode, int APos, bool AUseRightToLeft);
  void ScrollData(int DX, int DY);

  // The in-place editor: nil until it is first shown.
  TKVclInplaceEdit* InplaceEditor() const { return FInplaceEdit; }
  int InplaceCol() const { return FInplaceCol; }
  int InplaceRow() const { return FInplaceRow; }

  // Input.
  // Whether the client point lies on a sizing line (the one being dragged, or one CalcSizingState finds).
  bool Sizing(int X, int Y);
  TPoint HitTestPoint() const { return FHitTest; }
  TPoint PanPoint() const { return FPanPoint; }
  int SizingIndex() const { return FSizingIndex; }
  int SizingPos() const { return FSizingPos; }
  int MoveIndex() const { return FMoveIndex; }
  int MovePos() const { return FMovePos; }
  // The observers (not owned; nil: none). An added edit-grid-link observer gets the current column.
  void SetEditGridLinkObserver(TKVclEditGridLinkObserver* AObserver);
  TKVclEditGridLinkObserver* EditGridLinkObserver() const { return FEditGridLink; }
  void SetPositionLinkObserver(TKVclPositionLinkObserver* AObserver) { FPositionLink = AObserver; }
  TKVclPositionLinkObserver* PositionLinkObserver() const { return FPositionLink; }

  void ChangeScale(int M, int D) override;
  void DefineProperties(TPropertyFiler& AFiler) override;
  TRect NonClientEdges() const override;
  void Dispatch(TMessage& AMessage) override;
  using TCustomControl::AdjustSize;

 protected:
  friend class TKxUpdateScrollRange;
  friend class TKVclInplaceEdit;
  friend class TKVclInplaceEditList;

  // Virtual operations in slot order.
  virtual void EraseBackground(TCanvas&) {}
  virtual int CalcColWidth(int ATextLength, const String& ACaption, TObject* AColumnObj);
  virtual void SelectionMoved(const TGridRect& AOldSel);
  virtual void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState);
  virtual void DrawCellWithSortState(int, int, const TRect&, TGridDrawState, TKxSortState) {}
  virtual void DrawCellBackground(const TRect& ARect, TColor AColor, TGridDrawState AState, int ACol, int ARow,
                                  TKxSortState ASortState);
  virtual void DrawCellHighlight(const TRect& ARect, TGridDrawState AState, int ACol, int ARow);
  virtual bool SelectCell(int, int) { return true; }
  virtual TColor GetEmptyAreaColor() { return FInternalColor; }
  virtual bool ShowVertLines();
  virtual void FocusChanged(bool AFocused);
  virtual void DrawRowEdge(const TRect&, int, bool, int) {}
  virtual bool HasRowFrame() { return false; }
  virtual TColor GetRowFrameColor() { return clBlack; }
  virtual TColor GetHighlightColor();
  virtual TColor GetThemedLineColor();
  virtual TColor GetThemedCellColor();
  virtual TColor GetThemedFixedLineColor();
  virtual TColor GetThemedFixedColor();
  virtual bool ShowRowSelectFocusRect() { return true; }

  // Overridable notifications.
  virtual void AdjustSize(int AIndex, int AAmount, bool ARows);
  virtual void ColumnMoved(int, int) {}
  virtual void RowMoved(int, int) {}
  virtual void SizeChanged(int, int) {}
  virtual void TopLeftChanged();
  virtual void ColWidthsChanged();
  virtual void RowHeightsChanged();

  // The in-place editor's side (KVclInplaceEdit.cpp).
  virtual TKVclInplaceEdit* CreateEditor();
  virtual bool CanShowEditor();
  virtual void ShowEditor();
  virtual void HideEditor();
  void ShowEditorChar(char16_t ACh);
  virtual void UpdateEdit();
  virtual void InvalidateEditor();
  void HideEdit();
  // The editor's caret after its text, nothing selected (when there is an editor).
  void DeselectEditor();
  void UpdateEditor();
  void UpdateText();
  virtual String GetEditText(int ACol, int ARow);
  virtual String GetEditMask(int ACol, int ARow);
  virtual int GetEditLimit() { return 0; }
  virtual TEditStyle GetEditStyle(int, int) { return esSimple; }
  virtual void SetEditText(int ACol, int ARow, const String& AValue);
  virtual bool CanEditModify() { return FCanEditModify; }
  virtual bool CanEditAcceptKey(char16_t) { return true; }

  // Mouse, keyboard, touch and focus (KVclGridsInput.cpp).
  void MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  void MouseMove(TShiftState AShift, int X, int Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  void KeyPress(char16_t& AKey) override;
  void DoExit() override;
  virtual bool DoMouseWheelDown(TShiftState AShift, TPoint AMousePos);
  virtual bool DoMouseWheelUp(TShiftState AShift, TPoint AMousePos);
  virtual void CalcSizingState(int X, int Y, TGridState& AState, int& AIndex, int& ASizingPos, int& ASizingOfs,
                               TGridDrawInfo& ADrawInfo);
  virtual TGridRect CalcHotTrackRect(const TGridCoord& ACoord);
  virtual bool CanGridAcceptKey(std::uint16_t, TShiftState) { return true; }
  virtual bool BeginColumnDrag(int&, int&, const TPoint&) { return true; }
  virtual bool BeginRowDrag(int&, int&, const TPoint&) { return true; }
  virtual bool CheckColumnDrag(int&, int&, const TPoint&) { return true; }
  virtual bool CheckRowDrag(int&, int&, const TPoint&) { return true; }
  virtual bool EndColumnDrag(int&, int&, const TPoint&) { return true; }
  virtual bool EndRowDrag(int&, int&, const TPoint&) { return true; }
  virtual void FixedCellClick(int ACol, int ARow);
  virtual void TimedScroll(TGridScrollDirections ADirection);
  // The messages of input and focus; false for one the grid leaves to its parent class.
  bool InputMessage(TMessage& AMessage);

  // Where every repaint and every scroll of part of the window goes.
  virtual void InvalidateGridArea(const TRect& ARect);
  virtual void ScrollGridArea(int DX, int DY, const TRect& ARect, unsigned AFlags);

  void Initialize();
  void MoveCurrent(int ACol, int ARow, bool AMoveAnchor, bool AShow);
  void MoveAnchor(const TGridCoord& ANewAnchor);
  void ChangeSize(int ANewColCount, int ANewRowCount);
  void ClampInView(const TGridCoord& ACoord);
  void TopLeftMoved(const TGridCoord& AOldTopLeft);
  void ScrollDataInfo(int DX, int DY, const TGridDrawInfo& ADrawInfo);
  void ResizeCol(int AIndex, int AOldSize, int ANewSize);
  void ResizeRow(int AIndex, int AOldSize, int ANewSize);

  // The exclusive-or feedback of sizing (at FSizingPos) and of moving (at FMovePos): drawing
  // either twice erases it. Outside a paint they draw on the window's surface.
  void DrawSizingLine(const TGridDrawInfo& ADrawInfo);
  void DrawMove();

  void Paint() override;
  void CreateParams(TCreateParams& AParams) override;
  void CreateWnd() override;
  // Whether the pass paints left to right into the surface that is copied back mirrored.
  bool PaintsMirrored() const { return FPaintingMirrored; }

  // Fields, in the order the grid keeps them.
  TGridCoord FAnchor;
  TFormBorderStyle FBorderStyle = bsSingle;
  bool FCanEditModify = false;
  int FColCount = 5;
  TGridCoord FCurrent;
  int FDefaultColWidth = 64;
  int FDefaultRowHeight = 24;
  TGridDrawingStyle FDrawingStyle = gdsThemed;
  int FFixedCols = 1;
  int FFixedRows = 1;
  TColor FFixedColor = clBtnFace;
  TColor FGradientEndColor = clNone;
  TColor FGradientStartColor = clWhite;
  int FGridLineWidth = 1;
  TGridOptions FOptions;
  TPoint FPanPoint;
  int FRowCount = 5;
  TScrollStyle FScrollBars = TScrollStyle::ssBoth;
  TGridCoord FTopLeft;
  int FSizingIndex = 0;
  int FSizingPos = 0;
  int FSizingOfs = 0;
  int FMoveIndex = 0;
  int FMovePos = 0;
  TPoint FHitTest;
  TKVclInplaceEdit* FInplaceEdit = nullptr;  // owned as a component of the grid
  int FInplaceCol = -1;
  int FInplaceRow = -1;
  int FColOffset = 0;
  bool FDefaultDrawing = true;
  bool FEditorMode = false;
  std::vector<std::int32_t> FColWidths;
  std::vector<std::int32_t> FRowHeights;
  // The widths and heights before a run of density changes, so a change and back gives them as
  // they were rather than a pixel off for each rounding.
  TScaledValue FDefaultColWidthScale;
  TScaledValue FDefaultRowHeightScale;
  std::vector<TScaledValue> FColWidthScales;
  std::vector<TScaledValue> FRowHeightScales;
  std::vector<std::int32_t> FTabStops;
  std::vector<std::int32_t> FColAlignments;
  int FUpdateCount = 0;
  // From a density change's start to its end (the window's density messages): the scroll range
  // waits for the final sizes, so the top-left cell is not clamped to a box of two densities.
  bool FScalingView = false;
  bool FScalingCurrentShown = false;
  // The place before a run of density changes: each change gives back its top-left cell (then
  // keeps the current cell in view if it was), so a change and back restores the place even where
  // a step between had to scroll. A run goes on while the place is the one the last change left.
  TGridCoord FScalingTopLeft{};
  TGridCoord FScalingProducedTopLeft{};
  TGridCoord FScalingProducedCurrent{};
  bool FScalingPlaceValid = false;
  TAlignment FDefaultColAlignment = taLeftJustify;
  bool FEditorModeBeforeMoving = false;
  bool FGreyIfReadOnly = false;
  TGridState FGridState = gsNormal;
  bool FSaveCellExtents = true;
  TGridOptions FDesignOptionsBoost;
  TColor FInternalColor = clNone;
  TGridDrawingStyle FInternalDrawingStyle = gdsThemed;
  THotTrackCellInfo FHotTrackCell;
  TKVclEditGridLinkObserver* FEditGridLink = nullptr;
  TKVclPositionLinkObserver* FPositionLink = nullptr;

 private:
  void MoveAndScroll(int AMouse, int ACellHit, TGridDrawInfo& ADrawInfo, TGridAxisDrawInfo& AAxis, int AScrollBar,
                     const TPoint& AMousePt);
  void CancelMode();
  void TimerMessage();
  void GestureMessage(TMessage& AMessage);
  void SetCursorMessage(TMessage& AMessage);
  void InvalidateHotTrack();
  // Posts a pending edit of the edit-grid-link observer; on failure resets it, takes the focus and raises again.
  void PostObserverEdit();
  void PaintPass();
  void PaintMirrored();
  void DrawLines(const TGridDrawInfo& ADrawInfo, bool ADoHorz, bool ADoVert, int ACol, int ARow, const TRect& ABounds,
                 TColor AOnColor, TColor AOffColor, int AMaxStroke);
  void DrawAxisLines(const TGridDrawInfo& ADrawInfo, const TGridAxisDrawInfo& AAxis, int ACell, bool AVertical,
                     const TRect& ABounds, TColor AColor, int AMaxStroke);
  void DrawCells(const TGridDrawInfo& ADrawInfo, int ACol, int ARow, int AStartX, int AStartY, int AStopX, int AStopY,
                 TColor AColor, TGridDrawState AIncludeDrawState, unsigned AFrameFlags1, unsigned AFrameFlags2);
  void DrawRowEdges(const TGridDrawInfo& ADrawInfo);
  void DrawRowFrame(const TGridDrawInfo& ADrawInfo);
  void DrawFocusRectangle(const TRect& ARect, bool AShrink);
  void DrawXorLine(TPoint AFrom, TPoint ATo, int AWidth);
  bool RectVisible(const TRect& ARect);
  void PaintNonClient(HDC ADC);
  void EraseBackgroundMessage(TMessage& AMessage);
  void SetScrollRange(int ABar, int AMax);
  void SetScrollPosition(int ABar, int APos);
  bool ScrollBarShown(int ABar) const;
  void ModifyPixelScrollBar(int AScrollCode, int APos, int ADirection);
  void UpdateInternalDrawingStyle();
  int ZeroWidth();
  TRect CalcRowFrameRect(const TGridDrawInfo& ADrawInfo);

  // Cell content waits while a mirrored pass paints: text reads left to right even in a
  // mirrored grid, so it is drawn after the copy, in the mirrored cell.
  struct TDeferredCell {
    int Col;
    int Row;
    TRect Rect;
    TGridDrawState State;
    TFontData Font;
  };
  bool FPaintingMirrored = false;
  std::vector<TDeferredCell> FDeferredCells;
};

}  // namespace kx
