/*
 * Implements a data grid that takes its colours from the application's style and adds multiple
 * selection, title buttons and message tracing to the base grid. Messages enter through WndProc,
 * which handles the wheel itself and sends the rest through TracedWndProc to the base class. In
 * painting, the cell object picks row colours from focus, current row and selection, and
 * BeforeDrawColumnCell lets the events adjust them. Multiple selection is kept in a flag of this
 * class, and Options and SetOptions translate between it and the base options. InitializeKCLDBGrid
 * and FinalizeKCLDBGrid must be called in pairs, as they count their calls.
 */
#include "grids/uKCLDBGrid.h"

#include <algorithm>

#include "app/iTollanStyleManagerACe.h"
#include "app/uLogs.h"
#include "controls/iDPIScaling.h"
#include "controls/iKCLStyles.h"
#include "controls/uKCLImageList.h"
#include "controls/uKCLScrollingStyleHook.h"
#include "core/KxAppServices.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/Themes.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"

namespace kx {

namespace {

// Start-ups not yet matched by a shut-down; the style hook is registered while this is above zero.
int gKCLDBGridInits = 0;

bool KCLDBGridCustomStyle() { return TStyleManager::IsCustomStyleActive(); }

// The result is empty when there is no application context or when it does not offer the style
// manager.
Ref<IKxTollanStyleManagerACe> KCLDBGridStyleManager() {
  Ref<IKxTollanStyleManagerACe> manager;
  const Ref<IKxApplicationContext> context = ApplicationContext();
  if (context) Supports<IKxTollanStyleManagerACe>(context.get(), manager);
  return manager;
}

// Null means that tracing is off, which callers use to take the direct path without building any
// log text.
TKxCustomLog* ActiveGridPaintLog() {
  TKxCustomLog* log = GridPaintMsgLog;
  return log != nullptr && log->GetActive() ? log : nullptr;
}

// The text prefixes for one kind of traced call: the line before it, the line after it, and the
// two lines written when it throws. The grid's name and message number are appended to them.
struct TGridTraceTexts {
  const char16_t* Before;
  const char16_t* After;
  const char16_t* ExceptMessage;
  const char16_t* Exception;
};
constexpr TGridTraceTexts kGridWndProcTexts{u"TKCLDBGrid.WndProc_Before:", u"TKCLDBGrid.WndProc_After :",
                                    u"TKCLDBGrid.WndProc.ExceptMessage:", u"TKCLDBGrid.WndProc.Exception:"};
constexpr TGridTraceTexts kGridPaintTexts{u"TKCLDBGrid.WMPaint_Before:", u"TKCLDBGrid.WMPaint_After :",
                                  u"TKCLDBGrid.WMPaint.ExceptMessage:", u"TKCLDBGrid.WMPaint.Exception:"};
constexpr TGridTraceTexts kGridNCPaintTexts{u"TKCLDBGrid.WMNCPaint_Before:", u"TKCLDBGrid.WMNCPaint_After :",
                                    u"TKCLDBGrid.WMNCPaint.ExceptMessage:", u"TKCLDBGrid.WMNCPaint.Exception:"};
constexpr TGridTraceTexts kGridStyleTexts{u"TKCLDBGrid.DoHandleStyleMessage.MessageBefore_",
                                  u"TKCLDBGrid.DoHandleStyleMessage.MessageAfter _",
                                  u"TKCLDBGrid.DoHandleStyleMessage.ExceptMessage",
                                  u"TKCLDBGrid.DoHandleStyleMessage.Exception"};

}  // namespace

// ---- Colours ----

void TKxDBGridColors::InitFrom(IKxTollanStyleManagerACe* AStyleManager, StringView ASuffix) {
  // Without a style manager the colours keep the values they have.
  if (AStyleManager == nullptr) return;
  // The suffix selects the colour set: with "Back", the last part of the key,
  // InactiveSelectedRecordWithoutFocus becomes acl_InactiveSelectedRecordWithoutFocusBack, the key
  // that GetEmptyAreaColor reads too.
  const auto read = [&](StringView AName) { return AStyleManager->GetTOLLANColor(String(u"acl_") + String(AName) + String(ASuffix)); };
  fActiveSelectedRecordHavingFocus = read(u"ActiveSelectedRecordHavingFocus");
  fInactiveSelectedRecordHavingFocus = read(u"InactiveSelectedRecordHavingFocus");
  fActiveRecordHavingFocus = read(u"ActiveRecordHavingFocus");
  fInactiveSelectedRecordWithoutFocus = read(u"InactiveSelectedRecordWithoutFocus");
  fInactiveRecordHavingFocus = read(u"InactiveRecordHavingFocus");
  fActiveSelectedRecordWithoutFocus = read(u"ActiveSelectedRecordWithoutFocus");
  fActiveRecordWithoutFocus = read(u"ActiveRecordWithoutFocus");
}

// ---- The colouring object ----

TKCLDBGrid::TKCLCell::TKCLCell(TKCLDBGrid* AGrid)
    : fGrid(AGrid),
      fFontColors(std::make_unique<TKxDBGridFontColors>()),
      fBackgroundColors(std::make_unique<TKxDBGridBackgroundColors>()) {}

TKCLDBGrid::TKCLCell::~TKCLCell() = default;

// Loads both colour sets on first need rather than in the constructor. Each method that picks a
// colour calls this first, so they can be used in any order.
void TKCLDBGrid::TKCLCell::InitColors() {
  if (fColorsInitialized) return;
  fFontColors->Init(KCLDBGridStyleManager().get());
  fBackgroundColors->Init(KCLDBGridStyleManager().get());
  fColorsInitialized = true;
}

// Works through the canvas: it leaves the row's colours on the brush, pen and font for the drawing
// that follows. The answer is false in either case, so it says nothing about whether colours were
// set.
bool TKCLDBGrid::TKCLCell::Highlight(int ADataRow) {
  if (!fGrid->DataLink()->Active()) return false;
  InitColors();
  // ADataRow counts from the first data row while Row counts the title as well: with a title
  // offset of 1, grid row 3 is data row 2.
  const bool actual = ADataRow == fGrid->Row() - fGrid->TitleOffset();
  const bool selected = RowSelected(ADataRow);
  TCanvas& canvas = fGrid->Canvas();
  canvas.Brush().SetColor(GetHighlightBackgroundColor(actual, selected));
  canvas.Pen().SetColor(GetHighlightFontColor(actual, selected));
  canvas.Font().SetColor(canvas.Pen().Color());
  return false;
}

// Tests the current row first, then selection, then plain rows, so a row that is both current and
// selected gets its own colour. The font and background sets go through the same choice, which
// keeps text and background matched except where AFont is tested.
TColor TKCLDBGrid::TKCLCell::Pick(TKxDBGridColors& AColors, bool AActual, bool ASelected, bool AFont) {
  const bool focused = fGrid->Focused();
  if (AActual && ASelected)
    return focused ? AColors.fActiveSelectedRecordHavingFocus : AColors.fActiveSelectedRecordWithoutFocus;
  if (AActual) return focused ? AColors.fActiveRecordHavingFocus : AColors.fActiveRecordWithoutFocus;
  if (ASelected) {
    if (!focused) return AColors.fInactiveSelectedRecordWithoutFocus;
    // Without a custom style, a selected row of a focused grid keeps the unfocused background,
    // while its font still takes the focused colour.
    if (!AFont && !KCLDBGridCustomStyle()) return AColors.fInactiveSelectedRecordWithoutFocus;
    return AColors.fInactiveSelectedRecordHavingFocus;
  }
  // A greyed grid paints its ordinary rows in the colour of selected rows without focus.
  return fGrid->Greyed() ? AColors.fInactiveSelectedRecordWithoutFocus : AColors.fInactiveRecordHavingFocus;
}

TColor TKCLDBGrid::TKCLCell::GetHighlightBackgroundColor(bool mRowIsActual, bool mRowIsSelected) {
  InitColors();
  return Pick(*fBackgroundColors, mRowIsActual, mRowIsSelected, false);
}

TColor TKCLDBGrid::TKCLCell::GetHighlightFontColor(bool mRowIsActual, bool mRowIsSelected) {
  InitColors();
  return Pick(*fFontColors, mRowIsActual, mRowIsSelected, true);
}

void TKCLDBGrid::TKCLCell::DoGetBtnParams(TField* AField, TColor& ABackground, TSortMarker& ASortMarker,
                                          bool AIsDown) {
  // Without a handler the background and marker stay as the caller set them.
  if (fGrid->OnGetBtnParams) fGrid->OnGetBtnParams(this, AField, &fGrid->Canvas().Font(), ABackground, ASortMarker, AIsDown);
}

// ---- The grid ----

const TClassInfo& TKCLDBGridColumns::StaticClassInfo() {
  // Built once, on the first call, and linked to the parent's class information, which is built
  // first because it is an argument here.
  static const TClassInfo info(u"TKCLDBGridColumns", &TDBGridColumns::StaticClassInfo());
  return info;
}

const TClassInfo& TKCLCustDBGrid::StaticClassInfo() {
  static const TClassInfo info(u"TKCLCustDBGrid", &TKVclDBGrid::StaticClassInfo());
  return info;
}

const TClassInfo& TKCLDBGrid::StaticClassInfo() {
  static const TClassInfo info(u"TKCLDBGrid", &TKCLCustDBGrid::StaticClassInfo());
  return info;
}

TKCLDBGrid::TKCLDBGrid(TComponent* AOwner) : TKCLCustDBGrid(AOwner) {
  // The base constructor made its own column collection; the styled grid's columns replace it.
  FColumns = CreateColumns();
  SetBorderStyle(bsNone);
  // During construction this runs this class's CreateCell, even when a descendant overrides it.
  fCell = CreateCell();
  fRowHighlight = true;
  // The base options are read and written directly, so the multiple selection flag plays no part
  // in these defaults.
  TDBGridOptions options = TKVclCustomDBGrid::Options();
  options.Exclude(dgEditing);
  options.Include(dgRowSelect);
  options.Include(dgAlwaysShowSelection);
  TKVclCustomDBGrid::SetOptions(options);
  fIgnoreRestoreHighlightColor = false;
}

// The cell object holds a plain pointer to the grid, so it is released before the base part of the
// grid is torn down.
TKCLDBGrid::~TKCLDBGrid() { fCell.reset(); }

std::unique_ptr<TKCLDBGrid::TKCLCell> TKCLDBGrid::CreateCell() { return std::make_unique<TKCLCell>(this); }

std::unique_ptr<TDBGridColumns> TKCLDBGrid::CreateColumns() {
  return std::make_unique<TKCLDBGridColumns>(this, TCollection::ItemClassOf<TColumn>());
}

// The indicator column follows fSuppressIndicatorColumn, whatever the loaded options say. The
// options are settled before the base class finishes loading.
void TKCLDBGrid::Loaded() {
  TDBGridOptions options = Options();
  if (fSuppressIndicatorColumn)
    options.Exclude(dgIndicator);
  else
    options.Include(dgIndicator);
  SetOptions(options);
  TKCLCustDBGrid::Loaded();
}

// Lays the flag of this class over the base options, so dgMultiSelect in the result always
// reflects fMultiSelect and not what the base class holds.
TDBGridOptions TKCLDBGrid::Options() const {
  TDBGridOptions result = TKVclCustomDBGrid::Options();
  if (fMultiSelect)
    result.Include(dgMultiSelect);
  else
    result.Exclude(dgMultiSelect);
  return result;
}

// Splits the set in two: given dgTitles and dgMultiSelect, the base class receives dgTitles alone
// and fMultiSelect becomes true. Options puts the two together again.
void TKCLDBGrid::SetOptions(TDBGridOptions AValue) {
  TDBGridOptions inherited = AValue;
  inherited.Exclude(dgMultiSelect);
  TKVclCustomDBGrid::SetOptions(inherited);
  SetMultiSelect(AValue.Contains(dgMultiSelect));
}

void TKCLDBGrid::SetMultiSelect(bool AValue) {
  if (AValue == fMultiSelect) return;
  fMultiSelect = AValue;
  // Rows marked earlier must not reappear as selected when multiple selection is turned on again.
  if (!AValue) SelectedRows().Clear();
}

// Looks up the bookmark of the record that the data set is on at the moment of the call, so the
// answer changes as the data set moves.
bool TKCLDBGrid::ActiveRowSelected() {
  if (!fMultiSelect || !DataLink()->Active()) return false;
  return SelectedRows().Find(DataLink()->DataSet()->GetBookmark());
}

int TKCLDBGrid::SelCount() { return fMultiSelect && DataLink()->Active() ? SelectedRows().Count() : 0; }

void TKCLDBGrid::SetTitleButtons(bool AValue) {
  if (AValue == fTitleButtons) return;
  fTitleButtons = AValue;
  Invalidate();
  // Options adds the multiple selection flag back in, so passing its result on does not clear the
  // selected rows.
  SetOptions(Options());
}

int TKCLDBGrid::GetMinRowHeight() { return ScaleForForm(this, 25); }

int TKCLDBGrid::GetMinTitleHeight() { return ScaleForForm(this, 30); }

int TKCLDBGrid::GetEdgeHorizontal() { return ScaleForForm(this, 5); }

// Ignored at design time and when the height is unchanged, which also spares the resize below.
void TKCLDBGrid::SetRowsHeight(int AValue) {
  if (ComponentState().Contains(csDesigning) || AValue == DefaultRowHeight()) return;
  SetDefaultRowHeight(AValue);
  // The title row is 2 pixels higher than the data rows: a height of 25 gives a title of 27.
  if (TKVclCustomDBGrid::Options().Contains(dgTitles)) SetRowHeights(0, AValue + 2);
  // The size sent is the present one; the message is there to run the grid's resize handling with
  // the new row heights. Without a window there is nothing to send it to.
  if (HandleAllocated()) Perform(WM_SIZE, 0, MakeLParam(ClientWidth(), ClientHeight()));
}

bool TKCLDBGrid::CanShowEditor() { return TKCLCustDBGrid::CanShowEditor() && !ReadOnly(); }

// Turns a grid column into a data column by taking off the indicator. With an indicator offset of
// 1, grid column 0 becomes -1 and gives null, and grid column 1 gives the first column. An
// inactive data link also gives null.
TColumn* TKCLDBGrid::GetColumnAtCol(int AIndex) {
  if (TKVclCustomDBGrid::Options().Contains(dgIndicator)) AIndex -= IndicatorOffset();
  if (DataLink()->Active() && AIndex >= 0 && AIndex < Columns().Count()) return Columns()[AIndex];
  return nullptr;
}

// Lets one event adjust the cell's font and background. OnGetCellParams takes precedence, and
// OnGetCellProps, which is not told about the highlight, is called only in its absence.
void TKCLDBGrid::DoGetCellParams(TField* AField, TFont* AFont, TColor& ABackground, bool AHighlight) {
  if (!OnGetCellParams && !OnGetCellProps) return;
  const TColor background = ABackground;
  const TColor fontColor = AFont->Color();
  if (OnGetCellParams)
    OnGetCellParams(this, AField, AFont, ABackground, AHighlight);
  else
    OnGetCellProps(this, AField, AFont, ABackground);
  // Highlighted cells keep the row's colours unless the grid lets the events recolour them.
  if (AHighlight && !fIgnoreRestoreHighlightColor) {
    // Only the two colours are put back; other changes that the event made to the font, such as
    // bold, remain.
    ABackground = background;
    AFont->SetColor(fontColor);
  }
}

bool TKCLDBGrid::Locate(StringView AField, const Variant& AValue, int APosition) {
  TDataSet* dataSet = DataLink()->DataSet();
  if (dataSet == nullptr) return false;
  const bool found = dataSet->Locate(AField, AValue, TLocateOptions());
  if (found) {
    // Forward and back by as far as it really went: the record stays current and, with enough
    // records after it, the window shows it at row APosition.
    const int moved = dataSet->MoveBy(VisibleRowCount() - APosition);
    // Uses the distance really covered: if 8 records were asked for and only 3 followed, going
    // back 8 would end 5 records before the one found.
    dataSet->MoveBy(-moved);
  }
  return found;
}

// The lower edge of the fixed rows, taken from a fresh layout calculation so that it follows the
// current row heights.
int TKCLDBGrid::FixedRowsHeight() {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  return info.Vert.FixedBoundary;
}

// Covers drawing without a custom style. With one active this is false, and GetEmptyAreaColor
// supplies the grey for the empty area of a read-only grid.
bool TKCLDBGrid::Greyed() {
  return ReadOnly() && GreyIfReadOnly() && !(StyleServices().Enabled() && KCLDBGridCustomStyle());
}

// ---- Painting ----

void TKCLDBGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
  // Noted before the base class draws, because BeforeDrawColumnCell is given the data column but
  // not the row.
  fDrawCellRow = ARow;
  TKCLCustDBGrid::DrawCell(ACol, ARow, ARect, AState);
}

bool TKCLDBGrid::HighlightCell(int, int ADataRow, const String&, TGridDrawState) { return fCell->Highlight(ADataRow); }

void TKCLDBGrid::BeforeDrawColumnCell(TObject*, const TRect& ARect, int ADataCol, TColumn* AColumn,
                                      TGridDrawState AState) {
  TCanvas& canvas = Canvas();
  // Starts from the colour already on the brush, so the events see the row's colour and can leave
  // it as it is.
  TColor background = canvas.Brush().Color();
  const TDBGridOptions options = TKVclCustomDBGrid::Options();
  const bool shown = options.Contains(dgAlwaysShowSelection) || Focused();
  // A selected cell counts as highlighted only while the selection is visible, that is, when the
  // grid has focus or always shows its selection.
  bool highlight = AState.Contains(gdSelected) && shown;
  // Without row selection only one cell of the current row is in the selected state; this extends
  // the highlight to the rest of that row.
  if (fDrawCellRow == Row() && !options.Contains(dgRowSelect) && fRowHighlight) highlight = shown;
  // A row marked in multiple selection is highlighted even when the grid has no focus and hides
  // its selection.
  if (ActiveRowSelected()) highlight = true;
  DoGetCellParams(AColumn->Field(), &canvas.Font(), background, highlight);
  // The event may have changed the background, and the default drawing takes it from the brush.
  canvas.Brush().SetColor(background);
  if (DefaultDrawing()) DefaultDrawColumnCell(ARect, ADataCol, AColumn, AState);
}

TColor TKCLDBGrid::GetStyledTitleFontColor(TColumn* AColumn) {
  TColor background = clNone;
  TSortMarker marker = smNone;
  // Called only to learn the column's sort marker. No font is passed and the background is
  // dropped, so what a handler sets there has no effect on this colour.
  GetBtnParams(AColumn, nullptr, background, marker, false);
  return GetTOLLANColor(marker == smDown || marker == smUp ? u"acl_SortingColumnTitleFont" : u"acl_StyleFontColor");
}

TColor TKCLDBGrid::GetStyledTitleColor(TColumn* AColumn) {
  TColor background = clNone;
  TSortMarker marker = smNone;
  GetBtnParams(AColumn, nullptr, background, marker, false);
  // Uses the same test as GetStyledTitleFontColor, so the font and background of a sorted column
  // switch together. smNone and smNA both give the plain colour.
  return GetTOLLANColor(marker == smDown || marker == smUp ? u"acl_SortingColumnTitleBack" : u"acl_BlankColor");
}

void TKCLDBGrid::DrawIndicator(const TRect& ARect, TGridDrawState AStyle, int AElement, TColor AFontColor, int ALeft) {
  // Without an active custom style the base class draws its own indicator.
  if (!(StyleServices().Enabled() && KCLDBGridCustomStyle())) {
    TKCLCustDBGrid::DrawIndicator(ARect, AStyle, AElement, AFontColor, ALeft);
    return;
  }
  int index;
  // Each element has two pictures, one for a focused grid and one for an unfocused grid: 37 uses 0
  // or 2, and 36 uses 1 or 3. Other elements draw nothing.
  if (AElement == 37)
    index = Focused() ? 0 : 2;
  else if (AElement == 36)
    index = Focused() ? 1 : 3;
  else
    return;
  Ref<IKxImageListACe> images;
  const Ref<IKxApplicationContext> context = ApplicationContext();
  // A missing image service, list or picture leaves the indicator cell without a mark instead of
  // failing the whole paint.
  if (!context || !Supports<IKxImageListACe>(context.get(), images)) return;
  TKCLImageList* list = images->GetImageList(u"GridIndicators");
  if (list == nullptr || index >= list->Count()) return;
  TBitmap bitmap;
  if (!list->GetBitmap(index, bitmap)) return;
  bitmap.SetTransparentColor(static_cast<TColor>(0xFF00FF));
  bitmap.SetTransparent(true);
  // Centres the picture in the cell: a 16 pixel picture in a 20 pixel cell starts 2 pixels in.
  Canvas().Draw(ARect.Left + (ARect.Width() - bitmap.Width()) / 2, ARect.Top + (ARect.Height() - bitmap.Height()) / 2,
                bitmap);
}

void TKCLDBGrid::DrawIndicatorFrame(const TRect& ARect, TGridDrawState) {
  if (!KCLDBGridCustomStyle()) return;
  TCanvas& canvas = Canvas();
  canvas.Pen().SetColor(GetTOLLANColor(u"acl_GridLineColor"));
  // Both lines lie outside the rectangle: for a top of 20 and a bottom of 40 they run at 18 and
  // 41.
  canvas.MoveTo(ARect.Left - 1, ARect.Top - 2);
  canvas.LineTo(ARect.Right + 1, ARect.Top - 2);
  canvas.MoveTo(ARect.Left - 1, ARect.Bottom + 1);
  canvas.LineTo(ARect.Right + 1, ARect.Bottom + 1);
}

void TKCLDBGrid::DrawRowEdge(const TRect& ARect, int, bool, int ALineWidth) {
  // The margins beside the cells stay blank: a row's band (the selected or current row's colour)
  // runs within the cells, from the indicator column to the last column's grid line.
  TRect strip = ARect;
  // Widened to take in the grid lines above and below: a strip from 20 to 40 with a line width of
  // 1 is filled from 19 to 41, so no line runs on into the margin.
  strip.Top -= ALineWidth;
  strip.Bottom += ALineWidth;
  TCanvas& canvas = Canvas();
  canvas.Brush().SetColor(GetTOLLANColor(u"acl_BlankColor"));
  canvas.FillRect(strip);
}

TColor TKCLDBGrid::GetRowFrameColor() {
  return GetTOLLANColor(Focused() ? u"acl_ActiveFrameAroundRecordHavingFocus" : u"acl_InactiveFrameAroundRecordHavingFocus");
}

// Asks for the colour as if for the current row, so only focus and the selection of the active
// record can change it.
TColor TKCLDBGrid::GetHighlightColor() { return fCell->GetHighlightBackgroundColor(true, ActiveRowSelected()); }
TColor TKCLDBGrid::GetThemedLineColor() { return GetTOLLANColor(u"acl_GridLineColor"); }
TColor TKCLDBGrid::GetThemedCellColor() { return GetTOLLANColor(u"acl_GridBackgroundColor"); }
TColor TKCLDBGrid::GetThemedFixedLineColor() { return GetTOLLANColor(u"acl_GridFixedBorderColor"); }
TColor TKCLDBGrid::GetThemedFixedColor() { return GetTOLLANColor(u"acl_GridFixedColor"); }

TColor TKCLDBGrid::GetEmptyAreaColor() {
  // The counterpart of Greyed for a custom style: a read-only grid then shows its empty area in
  // the same key as unfocused selected rows.
  if (ReadOnly() && GreyIfReadOnly() && KCLDBGridCustomStyle()) return GetTOLLANColor(u"acl_InactiveSelectedRecordWithoutFocusBack");
  return TKCLCustDBGrid::GetEmptyAreaColor();
}

// ---- Input ----

void TKCLDBGrid::MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  // The base class handles the press first, so the toggle at the end acts on the record that is
  // current after it.
  TKCLCustDBGrid::MouseDown(AButton, AShift, X, Y);
  const TGridCoord cell = MouseCoord(X, Y);
  // Null when the press was on the indicator or outside the columns.
  fPressedCol = GetColumnAtCol(cell.X);
  if (!fMultiSelect || !DataLink()->Active() || AButton != mbLeft || !AShift.Contains(ssCtrl)) return;
  const bool onTitle = cell.Y >= 0 && cell.Y < TitleOffset();
  // On the title, Ctrl with the left button leaves the selection alone at design time or while
  // columns can be resized.
  if (onTitle && (ComponentState().Contains(csDesigning) || TKVclCustomDBGrid::Options().Contains(dgColumnResize)))
    return;
  SelectedRows().SetCurrentRowSelected(!SelectedRows().CurrentRowSelected());
}

void TKCLDBGrid::TopLeftChanged() {
  TKCLCustDBGrid::TopLeftChanged();
  OnTopLeftChanged(this);
}

// Answers true on every path, as the grid takes the turn whether or not it moved. Each message
// moves one column or one row, however large the turn.
bool TKCLDBGrid::WheelMessage(TMessage& AMessage) {
  TCustomForm* form = GetParentForm(this);
  // Only the grid of the active window turns; elsewhere the turn is dropped.
  if (form == nullptr || !form->Active()) return true;
  // The high word is signed: 0xFF88 becomes -120, a turn towards the user.
  const auto delta = static_cast<std::int16_t>((AMessage.WParam >> 16) & 0xFFFF);
  const TShiftState shift = KeysToShiftState(AMessage.WParam & 0xFFFF);
  if (shift.Contains(ssCtrl)) {
    // With Ctrl the wheel scrolls sideways, stopping at the first column that is not fixed and at
    // the last column.
    if (delta > 0 && LeftCol() > FixedCols())
      SetLeftCol(LeftCol() - 1);
    else if (delta < 0 && LeftCol() < ColCount() - 1)
      SetLeftCol(LeftCol() + 1);
    Invalidate();
    return true;
  }
  // A plain turn is passed on as an arrow key, so it goes through the same key handling as the
  // keyboard, including the shift state.
  std::uint16_t key = delta < 0 ? VK_DOWN : VK_UP;
  KeyDown(key, shift);
  return true;
}

// Passes the message to the base class and, while the paint log is active, writes a line before
// and after it. An exception is logged and thrown on, so tracing does not change how errors
// travel.
void TKCLDBGrid::TracedWndProc(TMessage& AMessage) {
  TKxCustomLog* log = ActiveGridPaintLog();
  if (log == nullptr) {
    TKCLCustDBGrid::WndProc(AMessage);
    return;
  }
  const TGridTraceTexts& texts = AMessage.Msg == WM_PAINT     ? kGridPaintTexts
                             : AMessage.Msg == WM_NCPAINT ? kGridNCPaintTexts
                                                          : kGridWndProcTexts;
  // Reads the number anew at each call, so the lines written later show its changed value.
  const auto number = [&] { return GetName() + u"_" + IntToStr(fNumberMessage); };
  // The low digits count messages and the hundred thousands show how many are still open. From 0,
  // a message logs 100001 and one nested in it 200002; closing the inner one leaves 100002, and
  // closing the outer one leaves 2.
  fNumberMessage += 100001;
  log->WriteWndMessage(String(texts.Before) + number(), AMessage, logDebug);
  try {
    TKCLCustDBGrid::WndProc(AMessage);
  } catch (const Exception& e) {
    // The level must be closed on this path too, or every later line would appear nested one
    // deeper.
    fNumberMessage -= 100000;
    log->WriteWndMessage(String(texts.ExceptMessage) + number(), AMessage, logDebug);
    log->WriteException(String(texts.Exception) + number(), e, logError);
    throw;
  }
  fNumberMessage -= 100000;
  log->WriteWndMessage(String(texts.After) + number(), AMessage, logDebug);
}

// Messages handled inside this call still advance the count, so the line after it can show a
// higher number than the line before.
bool TKCLDBGrid::DoHandleStyleMessage(TMessage& AMessage) {
  TKxCustomLog* log = ActiveGridPaintLog();
  if (log == nullptr || StyleHook() == nullptr) return TKCLCustDBGrid::DoHandleStyleMessage(AMessage);
  // Inside the window procedure's lines: the number the message already took.
  const auto number = [&] { return GetName() + u"_" + IntToStr(fNumberMessage); };
  log->WriteWndMessage(String(kGridStyleTexts.Before) + number(), AMessage, logDebug);
  bool handled = false;
  try {
    handled = TKCLCustDBGrid::DoHandleStyleMessage(AMessage);
  } catch (const Exception& e) {
    log->WriteWndMessage(String(kGridStyleTexts.ExceptMessage) + number(), AMessage, logDebug);
    log->WriteException(String(kGridStyleTexts.Exception) + number(), e, logError);
    // Thrown on so that the window procedure's own trace also records the failure and closes its
    // level.
    throw;
  }
  log->WriteWndMessage(String(kGridStyleTexts.After) + number(), AMessage, logDebug);
  return handled;
}

void TKCLDBGrid::WndProc(TMessage& AMessage) {
  // Handled completely here: the message reaches neither the trace nor the base class, and the
  // result marks it as processed.
  if (AMessage.Msg == WM_MOUSEWHEEL) {
    WheelMessage(AMessage);
    AMessage.Result = 1;
    return;
  }
  // In a window that is not active this message is swallowed as well; otherwise it continues to
  // the base class like any other.
  if (AMessage.Msg == CM_MOUSEWHEEL) {
    TCustomForm* form = GetParentForm(this);
    if (form == nullptr || !form->Active()) {
      AMessage.Result = 1;
      return;
    }
  }
  TracedWndProc(AMessage);
}

void TKCLDBGrid::Dispatch(TMessage& AMessage) {
  // Title buttons keep the right button for themselves (a business grid opens its title menu
  // there): no popup menu of the grid or of its parents opens over the title row.
  if (AMessage.Msg == WM_CONTEXTMENU && AMessage.LParam != -1 && fTitleButtons &&
      TKVclCustomDBGrid::Options().Contains(dgTitles)) {
    // The message carries screen coordinates. A position of -1, which Windows sends when the menu
    // is opened from the keyboard, names no point and so goes to the normal handling.
    const TPoint at = ScreenToClient(Point(LParamX(AMessage.LParam), LParamY(AMessage.LParam)));
    const TGridCoord cell = MouseCoord(at.X, at.Y);
    // The lower bound is needed because a point outside the cells can give a negative row, which
    // is not the title.
    if (cell.Y >= 0 && cell.Y < TitleOffset()) {
      AMessage.Result = 1;
      return;
    }
  }
  TKCLCustDBGrid::Dispatch(AMessage);
}

void InitializeKCLDBGrid() {
  // Only the first call registers the hook; later ones just raise the count.
  if (gKCLDBGridInits++ == 0) TStyleEngine::RegisterStyleHook(u"TKCLDBGrid", TKCLScrollingStyleHook::Class());
}

void FinalizeKCLDBGrid() {
  // A call without a matching start-up is ignored, so the count can't fall below zero. After two
  // start-ups, the second shut-down is the one that removes the hook.
  if (gKCLDBGridInits == 0 || --gKCLDBGridInits != 0) return;
  TStyleEngine::UnRegisterStyleHook(u"TKCLDBGrid", TKCLScrollingStyleHook::Class());
}

}  // namespace kx
