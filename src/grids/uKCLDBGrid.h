// The framework's styled data-aware grid, the base of the business grids: a read-only list by
// default that selects whole rows, always shows its selection and colours every row by its state
// (current or not, selected or not, grid focused or not) from the maker's colour file. It adds
// title buttons with sort markers, cell-colouring events, multi-selection by Ctrl+click, minimum
// row and title heights, 5-pixel side margins, styled indicator images, its own wheel handling
// and optional tracing of its window messages. The colour lookup lives in TKCLCell, which the
// business grid replaces through CreateCell.
//
// Choices of this build:
// - The wheel counts as "inside the active window" when the grid's form is the active form.
// - Traced messages: the running number grows by 100001 before a message is handled and is
//   written with the "_Before" line; it falls by 100000 afterwards and is written with the
//   "_After" line. Paint and non-client paint messages are traced inside the message's own
//   lines, numbered the same way.
// - The style-message handling is traced only while a style hook sees the grid's messages: without
//   a custom style there is no such handling to trace. Its four texts are followed by the grid's
//   name, "_" and the running number, as the window procedure's are.
// - A context-menu request asked from the keyboard has no mouse position and so is never over
//   the title row: the grid's menu opens for it even with title buttons.
#pragma once

#include <functional>
#include <memory>

#include "grids/KVclDBGrids.h"
#include "grids/uDBGridPainter.h"

namespace kx {

class IKxTollanStyleManagerACe;

// The seven row-state colours of one kind (font or background), read from the colour file.
class TKxDBGridColors : public TObject {
 public:
  virtual void Init(IKxTollanStyleManagerACe* AStyleManager) { (void)AStyleManager; }
  TColor fActiveSelectedRecordHavingFocus = clNone;
  TColor fInactiveSelectedRecordHavingFocus = clNone;
  TColor fActiveRecordHavingFocus = clNone;
  TColor fInactiveSelectedRecordWithoutFocus = clNone;
  TColor fInactiveRecordHavingFocus = clNone;
  TColor fActiveSelectedRecordWithoutFocus = clNone;
  TColor fActiveRecordWithoutFocus = clNone;

 protected:
  void InitFrom(IKxTollanStyleManagerACe* AStyleManager, StringView ASuffix);
};

class TKxDBGridFontColors : public TKxDBGridColors {
 public:
  void Init(IKxTollanStyleManagerACe* AStyleManager) override { InitFrom(AStyleManager, u"Font"); }
};

class TKxDBGridBackgroundColors : public TKxDBGridColors {
 public:
  void Init(IKxTollanStyleManagerACe* AStyleManager) override { InitFrom(AStyleManager, u"Back"); }
};

using TGetBtnParamsEvent = std::function<void(TObject* ASender, TField* AField, TFont* AFont, TColor& ABackground,
                                              TSortMarker& ASortMarker, bool AIsDown)>;
using TGetCellPropsEvent = std::function<void(TObject* Sender, TField* Field, TFont* AFont, TColor& Background)>;
using TGetCellParamsEvent =
    std::function<void(TObject* Sender, TField* Field, TFont* AFont, TColor& Background, bool Highlight)>;

class TKCLDBGridColumns : public TDBGridColumns {
  KX_PUBLISHED(TKCLDBGridColumns)
 public:
  using TDBGridColumns::TDBGridColumns;
};

class TKCLCustDBGrid : public TKVclDBGrid {
  KX_PUBLISHED(TKCLCustDBGrid)
 public:
  explicit TKCLCustDBGrid(TComponent* AOwner) : TKVclDBGrid(AOwner) {}
};

class TKCLDBGrid : public TKCLCustDBGrid {
  KX_PUBLISHED(TKCLDBGrid)
 public:
  // The colouring object: the row-state colours of the grid's rows.
  class TKCLCell : public TObject {
   public:
    explicit TKCLCell(TKCLDBGrid* AGrid);
    ~TKCLCell() override;
    void InitColors();
    // Puts the colours of data row ADataRow on the grid's canvas; always false, so the grid
    // core never paints its own highlight.
    virtual bool Highlight(int ADataRow);
    TColor GetHighlightBackgroundColor(bool mRowIsActual, bool mRowIsSelected);
    TColor GetHighlightFontColor(bool mRowIsActual, bool mRowIsSelected);
    void DoGetBtnParams(TField* AField, TColor& ABackground, TSortMarker& ASortMarker, bool AIsDown);
    void GetBtnParams(TColumn* AColumn, TFont* AFont, TColor& ABackground, TSortMarker& ASortMarker, bool AIsDown) {
      fGrid->GetBtnParams(AColumn, AFont, ABackground, ASortMarker, AIsDown);
    }
    TCanvas& GetCanvas() { return fGrid->Canvas(); }
    TGridDataLink* DataLink() { return fGrid->DataLink(); }
    int GetFixedCols() { return fGrid->FixedCols(); }
    int GetFixedRows() { return fGrid->FixedRows(); }
    int GridRow() { return fGrid->Row(); }
    bool GetTitleButtons() { return fGrid->TitleButtons(); }
    int TitleOffset() { return fGrid->TitleOffset(); }
    bool GridFocused() { return fGrid->Focused(); }
    bool RowSelected(int ADataRow) { return ADataRow >= 0 && fGrid->RowSelected(ADataRow); }
    TKCLDBGrid* Grid() const { return fGrid; }
    TKxDBGridFontColors& FontColors() { return *fFontColors; }
    TKxDBGridBackgroundColors& BackgroundColors() { return *fBackgroundColors; }

   protected:
    TKCLDBGrid* fGrid;
    std::unique_ptr<TKxDBGridFontColors> fFontColors;
    std::unique_ptr<TKxDBGridBackgroundColors> fBackgroundColors;
    bool fColorsInitialized = false;

   private:
    TColor Pick(TKxDBGridColors& AColors, bool AActual, bool ASelected, bool AFont);
  };

  explicit TKCLDBGrid(TComponent* AOwner);
  ~TKCLDBGrid() override;

  // The options with dgMultiSelect standing for MultiSelect; the inherited grid never sees it.
  TDBGridOptions Options() const;
  void SetOptions(TDBGridOptions AValue);
  bool MultiSelect() const { return fMultiSelect; }
  virtual void SetMultiSelect(bool AValue);
  bool TitleButtons() const { return fTitleButtons; }
  void SetTitleButtons(bool AValue);
  int RowsHeight() const { return DefaultRowHeight(); }
  void SetRowsHeight(int AValue);
  bool SuppressIndicatorColumn() const { return fSuppressIndicatorColumn; }
  void SetSuppressIndicatorColumn(bool AValue) { fSuppressIndicatorColumn = AValue; }
  bool IgnoreRestoreHighlightColor() const { return fIgnoreRestoreHighlightColor; }
  void SetIgnoreRestoreHighlightColor(bool AValue) { fIgnoreRestoreHighlightColor = AValue; }
  bool LastFindingValueInGridSuccessful() const { return fLastFindingValueInGridSuccessful; }
  void SetLastFindingValueInGridSuccessful(bool AValue) { fLastFindingValueInGridSuccessful = AValue; }
  TColumn* PressedCol() const { return fPressedCol; }
  TKCLCell& Cell() const { return *fCell; }
  int SelCount();
  int FixedRowsHeight();
  int ColWidths(int AIndex) const { return GetColWidths(AIndex); }
  // Finds AValue in field AField and shows the record in data row APosition (from 1) when
  // enough records follow it.
  bool Locate(StringView AField, const Variant& AValue, int APosition);

  bool ActiveRowSelected() override;
  // 25, 30 and 5 at 96 pixels per inch, at the grid's density.
  int GetMinRowHeight() override;
  int GetMinTitleHeight() override;
  int GetEdgeHorizontal() override;
  void Loaded() override;
  void WndProc(TMessage& AMessage) override;
  void Dispatch(TMessage& AMessage) override;
  bool DoHandleStyleMessage(TMessage& AMessage) override;

  TGetBtnParamsEvent OnGetBtnParams;
  TGetCellPropsEvent OnGetCellProps;
  TGetCellParamsEvent OnGetCellParams;
  TNotifyEvent OnTopLeftChanged;

 protected:
  friend class TKCLCell;
  virtual void GetBtnParams(TColumn* AColumn, TFont* AFont, TColor& ABackground, TSortMarker& ASortMarker,
                            bool AIsDown) {
    (void)AColumn;
    (void)AFont;
    (void)ABackground;
    (void)ASortMarker;
    (void)AIsDown;
  }
  virtual TColumn* GetColumnAtCol(int AIndex);
  virtual void DoGetCellParams(TField* AField, TFont* AFont, TColor& ABackground, bool AHighlight);
  virtual std::unique_ptr<TKCLCell> CreateCell();

  std::unique_ptr<TDBGridColumns> CreateColumns() override;
  bool CanShowEditor() override;
  void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override;
  bool HighlightCell(int ADataCol, int ADataRow, const String& AValue, TGridDrawState AState) override;
  void BeforeDrawColumnCell(TObject* ASender, const TRect& ARect, int ADataCol, TColumn* AColumn,
                            TGridDrawState AState) override;
  TColor GetStyledTitleFontColor(TColumn* AColumn) override;
  TColor GetStyledTitleColor(TColumn* AColumn) override;
  void DrawIndicator(const TRect& ARect, TGridDrawState AStyle, int AElement, TColor AFontColor, int ALeft) override;
  void DrawIndicatorFrame(const TRect& ARect, TGridDrawState AStyle) override;
  void DrawRowEdge(const TRect& ARect, int ARow, bool ALeft, int ALineWidth) override;
  bool HasRowFrame() override { return false; }
  TColor GetRowFrameColor() override;
  TColor GetHighlightColor() override;
  TColor GetThemedLineColor() override;
  TColor GetThemedCellColor() override;
  TColor GetThemedFixedLineColor() override;
  TColor GetThemedFixedColor() override;
  TColor GetEmptyAreaColor() override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  void TopLeftChanged() override;
  // Whether the grid is read-only and greys it while no custom style paints it.
  bool Greyed();

  bool fTitleButtons = false;
  bool fRowHighlight = true;
  bool fMultiSelect = false;
  TColumn* fPressedCol = nullptr;
  bool fPressed = false;
  int fDrawCellRow = 0;
  bool fLastFindingValueInGridSuccessful = false;
  std::unique_ptr<TKCLCell> fCell;
  int fNumberMessage = 0;
  bool fIgnoreRestoreHighlightColor = false;
  bool fSuppressIndicatorColumn = false;

 private:
  bool WheelMessage(TMessage& AMessage);
  void TracedWndProc(TMessage& AMessage);
};

// Registers (and removes) the scrolling style hook for the styled data-aware grid.
void InitializeKCLDBGrid();
void FinalizeKCLDBGrid();

}  // namespace kx
