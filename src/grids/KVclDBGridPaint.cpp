// The data-aware grid's cell painting: the indicator column with its record-state images, title
// bands (nested titles of object fields with their expand buttons), data cells with field text,
// highlight and focus, and the shared text writer. Each step that a styled or business grid
// colours differently goes through a virtual operation.
//
// Choices of the Linux build: the canvas has no right-to-left orientation and every colour is a
// pure device colour, so the text writer always takes its direct path; the expand button is a
// flat frame with a filled arrow drawn on the canvas, the platform having no frame controls. A
// title keeps the sort marker's room at the grid's density, as the marker is drawn there.
#include <algorithm>

#include "grids/KVclDBGrids.h"
#include "controls/iDPIScaling.h"
#include "platform/gfx/Themes.h"
#include "platform/ui/SystemServices.h"
#include "platform/ui/WindowMetrics.h"

namespace kx {

namespace {

bool DBGridCustomStyle() { return TStyleManager::IsCustomStyleActive(); }
bool DBGridStylesEnabled() { return StyleServices().Enabled(); }

// The right- or left-pointing arrow of an expand button inside ARect.
void DrawExpandArrow(TCanvas& ACanvas, const TRect& ARect, bool APointsRight) {
  // Brush and pen colours are put back at the end, so the caller goes on with the ones it had set.
  // Brush style and pen width are used as they come.
  const TColor brush = ACanvas.Brush().Color();
  const TColor pen = ACanvas.Pen().Color();
  ACanvas.Brush().SetColor(clBtnFace);
  ACanvas.FillRect(ARect);
  ACanvas.Pen().SetColor(clBtnShadow);
  ACanvas.Rectangle(ARect.Left, ARect.Top, ARect.Right, ARect.Bottom);
  const int cx = (ARect.Left + ARect.Right) / 2;
  const int cy = (ARect.Top + ARect.Bottom) / 2;
  // A quarter of the shorter side gives the arrow's half height: a 17 by 21 button gives 17 / 4 =
  // 4, so the arrow runs from cy - 4 to cy + 4. The floor of 2 keeps a tiny button's arrow
  // recognisable.
  const int half = std::max(2, std::min(ARect.Width(), ARect.Height()) / 4);
  ACanvas.Brush().SetColor(clBtnText);
  ACanvas.Pen().SetColor(clBtnText);
  if (APointsRight)
    ACanvas.Polygon({Point(cx - half / 2, cy - half), Point(cx + half / 2 + 1, cy), Point(cx - half / 2, cy + half)});
  else
    ACanvas.Polygon({Point(cx + half / 2, cy - half), Point(cx - half / 2 - 1, cy), Point(cx + half / 2, cy + half)});
  ACanvas.Brush().SetColor(brush);
  ACanvas.Pen().SetColor(pen);
}

// True when the top byte is zero. DrawTitleCell puts black in place of a title font colour that
// fails this test.
bool IsPlainRGB(TColor AColor) { return (static_cast<std::uint32_t>(AColor) & 0xFF000000u) == 0; }

}  // namespace

// Takes a data column index, without the indicator offset. An index outside the columns gives left
// alignment, so callers need no range check of their own.
TAlignment TKVclCustomDBGrid::ColumnAlignment(int ACol) {
  return ACol >= 0 && ACol < FColumns->Count() ? FColumns->Items(ACol)->Alignment() : taLeftJustify;
}

// Writes the text alone. DrawTitleCell, its caller for styled titles, has painted the background
// and set the font colour and a clear brush beforehand.
void TKVclCustomDBGrid::DrawStyleCellText(TCanvas& ACanvas, TRect ATextRect, const String& AText, bool,
                                          TTextFormat ATextFormat) {
  ACanvas.TextRect(ATextRect, AText, ATextFormat);
}

// A negative ARow asks for the title caption. For data rows ARow does not choose the record: the
// text comes from the field as it stands, so DrawCell must first make the row the data link's
// active record.
String TKVclCustomDBGrid::GetCellText(int ARow, int ACol) {
  if (ACol < 0 || ACol >= FColumns->Count()) return String();
  TColumn* column = FColumns->Items(ACol);
  if (ARow < 0) return column->Title()->Caption();
  return column->Field() != nullptr ? GetFieldText(column->Field()) : String();
}

String TKVclCustomDBGrid::GetFieldText(TField* AField) {
  // A value that cannot be shown shows why instead.
  try {
    return GetFieldDisplayText(AField);
  } catch (const Exception& e) {
    // The message becomes the cell's text, so one bad value does not stop the painting of the
    // grid. Exceptions not derived from Exception still pass through.
    return e.Message();
  }
}

bool TKVclCustomDBGrid::HighlightCell(int, int, const String&, TGridDrawState AState) {
  if (FOptions.Contains(dgMultiSelect) && FDataLink->Active()) {
    // The bookmark is that of the current record, not of a row passed in, so the answer fits a
    // data cell because DrawCell has activated its row before asking. A bookmarked row is
    // highlighted whether or not the grid has the focus.
    const TBookmark current = FDataLink->DataSet()->GetBookmark();
    if (FBookmarks->Find(current)) return true;
  }
  // Without a bookmark match the selected cell is highlighted while the grid is focused or set to
  // keep showing its selection. A held update lock suppresses this except in row select mode.
  return AState.Contains(gdSelected) && (FOptions.Contains(dgAlwaysShowSelection) || Focused()) &&
         (FUpdateLock == 0 || FOptions.Contains(dgRowSelect));
}

void TKVclCustomDBGrid::DrawIndicator(const TRect& ARect, TGridDrawState, int AElement, TColor, int ALeft) {
  if (DBGridStylesEnabled() && DBGridCustomStyle()) return;
  // Element numbers start at 33, so 36 draws image 3. The image is centred vertically: a cell from
  // 20 to 40 with a 12 pixel image puts its top at (60 - 12) / 2 = 24.
  FIndicators->Draw(Canvas(), ALeft, (ARect.Top + ARect.Bottom - FIndicators->Height()) / 2, AElement - 33);
}

void TKVclCustomDBGrid::DrawDataCell(const TRect& ARect, TField* AField, TGridDrawState AState) {
  if (OnDrawDataCell) OnDrawDataCell(this, ARect, AField, AState);
}

void TKVclCustomDBGrid::DrawColumnCell(const TRect& ARect, int ADataCol, TColumn* AColumn, TGridDrawState AState) {
  BeforeDrawColumnCell(this, ARect, ADataCol, AColumn, AState);
  if (OnDrawColumnCell) OnDrawColumnCell(this, ARect, ADataCol, AColumn, AState);
}

// Uses the canvas font and brush as they stand and the record active at the time, so within
// DrawColumnCell it paints the row being drawn. The text is centred vertically, where DrawCell
// itself starts it 2 pixels down.
void TKVclCustomDBGrid::DefaultDrawColumnCell(const TRect& ARect, int, TColumn* AColumn, TGridDrawState) {
  TCanvas& canvas = Canvas();
  const String value = AColumn->Field() != nullptr ? GetFieldText(AColumn->Field()) : String();
  WriteText(canvas, ARect, canvas.TextWidth(u" ") + 2, (ARect.Height() - canvas.TextHeight(value)) / 2, value,
            AColumn->Alignment(), AColumn->UseRightToLeftReading(), ClientWidth() - EdgeHorizontal());
}

// Alignment comes from the field, not from a grid column. A null field still clears the cell, as
// WriteText fills the rectangle before writing the empty text.
void TKVclCustomDBGrid::DefaultDrawDataCell(const TRect& ARect, TField* AField, TGridDrawState) {
  TCanvas& canvas = Canvas();
  const String value = AField != nullptr ? AField->DisplayText() : String();
  const TAlignment alignment = AField != nullptr ? AField->Alignment() : taLeftJustify;
  WriteText(canvas, ARect, canvas.TextWidth(u" ") + 2, 2, value, alignment, false,
            ClientWidth() - EdgeHorizontal());
}

// Works out the left and right edges only; top and bottom stay those of ARect. The caption is
// measured in the canvas's current font, so the title font must be assigned before the call.
TRect TKVclCustomDBGrid::CalcTitleTextRect(int AIndex, const TRect& ARect, TGridDrawState AState) {
  if (AIndex < 0 || AIndex >= FColumns->Count() || AIndex >= FieldCount()) return ARect;
  TCanvas& canvas = Canvas();
  // The room of the sort marker, which is drawn at the grid's density.
  const int marker = AState.Contains(gdSortMarker) ? ScaleForDpi(13, FormPPIOf(this)) : 0;
  const int textWidth = canvas.TextWidth(FColumns->Items(AIndex)->Title()->Caption());
  TRect result = ARect;
  switch (ColumnAlignment(AIndex)) {
    case taRightJustify:
      // The marker's room is taken from the right edge. With ARect from 100 to 200, a 13 pixel
      // marker and 40 pixels of text, Right is 184 and Left 144; a longer caption stops at 103.
      result.Right = ARect.Right - marker - 3;
      result.Left = std::max(result.Right - textWidth, ARect.Left + 3);
      break;
    case taCenter: {
      // Caption and marker are centred as one group. From 100 to 200 with 40 pixels of text and a
      // 13 pixel marker, Left is (100 - 40 - 13) / 2 + 100 = 123 and Right is 163.
      const int width = std::min(textWidth, ARect.Width() - marker - 6);
      result.Left = (ARect.Width() - width - marker) / 2 + ARect.Left;
      result.Right = result.Left + width;
      break;
    }
    default:
      result.Left = ARect.Left + 3;
      result.Right = std::min(ARect.Left + textWidth + 3, ARect.Right - marker - 3);
      break;
  }
  return result;
}

void TKVclCustomDBGrid::WriteText(TCanvas& ACanvas, TRect ARect, int DX, int DY, const String& AText,
                                  TAlignment AAlignment, bool, int ARightLimit) {
  // The whole cell is filled with the current brush first, so callers set the background colour or
  // highlight before calling and need not clear the cell.
  ACanvas.FillRect(ARect);
  TRect area = ARect;
  area.Right -= DX;
  const int width = ACanvas.TextWidth(AText);
  int left = area.Left + DX;
  // With ARect from 0 to 100, DX 6 and 40 pixels of text, area ends at 94: left-aligned text
  // starts at 6, right-aligned at 94 - 40 - 3 = 51, centred at 47 - 20 = 27.
  if (AAlignment == taRightJustify) left = area.Right - width - 3;
  if (AAlignment == taCenter) left = area.Left + area.Width() / 2 - width / 2;
  // The limit is applied after the start position is worked out, so it cuts the text off without
  // shifting its alignment.
  area.Right = std::min(area.Right, ARightLimit);
  const TBrushStyle style = ACanvas.Brush().Style();
  // A clear brush lets the text go over the fill without painting a background of its own. The
  // former style is restored for the caller.
  ACanvas.Brush().SetStyle(bsClear);
  ACanvas.TextRect(area, left, ARect.Top + DY, AText);
  ACanvas.Brush().SetStyle(style);
}

void TKVclCustomDBGrid::DrawCellBackground(const TRect& ARect, TColor AColor, TGridDrawState AState, int ACol,
                                           int ARow, TKxSortState ASortState) {
  TCanvas& canvas = Canvas();
  canvas.Brush().SetColor(AColor);
  canvas.FillRect(ARect);
  // The inherited painter gets a rectangle one pixel wider on each side, and taller too for data
  // columns, while the plain fill above keeps to ARect.
  TRect rect = ARect;
  rect.Left -= 1;
  rect.Right += 1;
  if (ACol >= 0) {
    rect.Top -= 1;
    rect.Bottom += 1;
  }
  // Callers pass data coordinates, and the offsets turn them back into grid ones: with one title
  // row, ARow -1 becomes grid row 0.
  TKVclCustomGrid::DrawCellBackground(rect, AColor, AState, ACol + FIndicatorOffset, ARow + FTitleOffset, ASortState);
}

void TKVclCustomDBGrid::DrawCellHighlight(const TRect& ARect, TGridDrawState AState, int ACol, int ARow) {
  // AState is this method's own copy, so the added flag reaches the inherited painter but not the
  // caller.
  if (FOptions.Contains(dgMultiSelect) && FDataLink->Active() && DrawingStyle() != gdsClassic)
    AState.Include(gdRowSelected);
  TKVclCustomGrid::DrawCellHighlight(ARect, AState, ACol + FIndicatorOffset, ARow + FTitleOffset);
}

TColor TKVclCustomDBGrid::GetEmptyAreaColor() {
  if (GreyIfReadOnly() && FReadOnly) return ColorToRGB(cl3DLight);
  return TKVclCustomGrid::GetEmptyAreaColor();
}

TRect TKVclCustomDBGrid::CalcTitleRect(TColumn* AColumn, int ARow, TColumn*& AMasterCol) {
  // Climbs from the column to the ancestor whose title belongs in this title row. If the chain
  // runs out, AMasterCol is null and the rectangle empty, which callers must test for.
  AMasterCol = AColumn;
  while (AMasterCol != nullptr && AMasterCol->Depth() > ARow) AMasterCol = AMasterCol->ParentColumn();
  if (AMasterCol == nullptr) return TRect();
  const auto masterAt = [](TColumn* AOther, int ADepth) {
    while (AOther != nullptr && AOther->Depth() > ADepth) AOther = AOther->ParentColumn();
    return AOther;
  };
  // Columns scrolled away to the left leave their band to start at the first grid column shown.
  const int hiddenBefore = FColumns->Count() + FixedCols() - ColCount();
  int col = DataToRawColumn(AMasterCol->Index());
  int row;
  if (col < hiddenBefore) {
    col = hiddenBefore;
    row = std::min(ARow, AColumn->Depth());
  } else {
    row = AMasterCol->Depth();
  }
  TRect result = CellRect(col, row);
  // The band grows over the following columns as long as they have the same master, so a master's
  // columns must stand side by side. If the master has index 2 and columns 3 and 4 belong to it
  // but 5 does not, the band ends at column 4's right edge.
  for (int i = AMasterCol->Index() + 1; i < FColumns->Count(); ++i) {
    if (masterAt(FColumns->Items(i), row) != AMasterCol) break;
    const TRect cell = CellRect(DataToRawColumn(i), row);
    if (cell.IsEmpty() || cell.Left >= ClientWidth()) break;
    result.Right = cell.Right;
  }
  // A column with no deeper title below it fills the remaining title rows. With three title rows
  // and depth 0, rows 0 to 2 all get the same rectangle, reaching to the bottom of row 2 less the
  // grid line.
  if (ARow >= AColumn->Depth() && AColumn->Depth() < FTitleOffset - 1) {
    result.Bottom = CellRect(col, FTitleOffset - 1).Bottom;
    result.Bottom -= GridLineWidth();
  }
  return result;
}

void TKVclCustomDBGrid::DrawTitleCell(int ACol, int ARow, TColumn* AColumn, TGridDrawState& AState) {
  TCanvas& canvas = Canvas();
  const bool bothLines = FOptions.Contains(dgColLines) && FOptions.Contains(dgRowLines);
  TColumn* master = nullptr;
  TRect titleRect = CalcTitleRect(AColumn, ARow, master);
  // The cell's own area is cleared first, since the band worked out for it may lie elsewhere or be
  // missing altogether.
  if (ARow > 0 || master == nullptr) {
    canvas.Brush().SetColor(FixedColor());
    canvas.FillRect(CellRect(ACol, ARow));
  }
  if (master == nullptr) {
    // AState is a reference, so the caller sees gdFixed removed on this way out as well as at the
    // end.
    AState.Exclude(gdFixed);
    return;
  }
  // Must come before CalcTitleTextRect, which measures the caption in this font.
  canvas.Font().Assign(master->Title()->Font());
  canvas.Brush().SetColor(master->Title()->Color());
  if (bothLines) titleRect.Inflate(-1, -1);
  TRect textRect = titleRect;
  const int arrowWidth = GetSystemMetrics(SM_CXHSCROLL);
  // A band no wider than the button keeps its full width for the caption. Otherwise the button
  // takes its strip from the trailing edge and textRect shrinks, so caption and background stay
  // clear of it.
  if (titleRect.Width() > arrowWidth && master->Expandable()) {
    TRect button = textRect;
    if (UseRightToLeftAlignment()) {
      button.Right = button.Left + arrowWidth;
      textRect.Left = button.Right;
    } else {
      button.Left = button.Right - arrowWidth;
      textRect.Right = button.Left;
    }
    // Reading left to right, a collapsed title points right and an expanded one left;
    // right-to-left alignment swaps the two.
    const bool pointsRight = master->Expanded() == UseRightToLeftAlignment();
    DrawExpandArrow(canvas, button, pointsRight);
  }
  // Kept across DrawCellBackground, whose inherited painting may change the font colour.
  const TColor titleFontColor = canvas.Font().Color();
  DrawCellBackground(textRect, FixedColor(), AState, RawToDataColumn(ACol), ARow - FTitleOffset, {sstKxNone});
  canvas.Font().SetColor(titleFontColor);
  const int frame = AState.Contains(gdPressed) ? 1 : 0;
  TRect captionRect = CalcTitleTextRect(master->Index(), textRect, AState);
  // Title row 0 gives -1 and row 2 gives -3, so GetCellText sees a negative row and returns the
  // caption.
  const String caption = GetCellText(-1 - ARow, master->Index());
  if (DBGridStylesEnabled()) {
    TColor fontColor = GetStyledTitleFontColor(master);
    if (!IsPlainRGB(fontColor)) fontColor = clBlack;
    canvas.Font().SetColor(fontColor);
    const TColor back = GetStyledTitleColor(master);
    // clNone leaves the background already drawn in place.
    if (back != clNone) {
      canvas.Brush().SetColor(back);
      TRect fill = textRect;
      // Growing by one and then moving down by one keeps the top edge and lowers the bottom by
      // two: 10 to 30 becomes 10 to 32.
      fill.Inflate(1, 1);
      fill.Offset(0, 1);
      canvas.FillRect(fill);
    }
    TTextFormat format{tfSingleLine, tfVerticalCenter, tfEndEllipsis};
    const TAlignment alignment = ColumnAlignment(master->Index());
    format.Include(alignment == taRightJustify ? tfRight : (alignment == taCenter ? tfCenter : tfLeft));
    // The text takes the full height of textRect because the format centres it vertically. A
    // pressed title moves one pixel right and down.
    captionRect.Top = textRect.Top + frame;
    captionRect.Bottom = textRect.Bottom + frame;
    captionRect.Left += frame;
    captionRect.Right += frame;
    const TBrushStyle style = canvas.Brush().Style();
    canvas.Brush().SetStyle(bsClear);
    DrawStyleCellText(canvas, captionRect, caption, true, format);
    canvas.Brush().SetStyle(style);
  } else {
    WriteText(canvas, textRect, frame + canvas.TextWidth(u" "), frame, caption, master->Title()->Alignment(),
              UseRightToLeftAlignment(), ClientWidth() - EdgeHorizontal());
  }
  if (bothLines && DrawingStyle() == gdsClassic && !AState.Contains(gdPressed) && !DBGridCustomStyle()) {
    TRect edge = titleRect;
    // Undoes the earlier inset, so the raised edge runs around the band's outer border and not
    // over the caption.
    edge.Inflate(1, 1);
    DrawEdge(canvas.Handle(), edge, BDR_RAISEDINNER, BF_BOTTOMRIGHT);
    DrawEdge(canvas.Handle(), edge, BDR_RAISEDINNER, BF_TOPLEFT);
  }
  AState.Exclude(gdFixed);
}

void TKVclCustomDBGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
  TCanvas& canvas = Canvas();
  // While the grid is loading, the cell is just filled, and neither the columns nor the data link
  // are touched.
  if (ComponentState().Contains(csLoading)) {
    TColor color = Color();
    if (DBGridCustomStyle() && StyleElements().Contains(seClient)) color = StyleServices().GetStyleColor(scGrid);
    canvas.Brush().SetColor(color);
    canvas.FillRect(ARect);
    return;
  }
  // With one title row and an indicator column, grid cell (3, 1) is data column 2, row 0. Negative
  // values mean a title row or the indicator column.
  const int dataRow = ARow - FTitleOffset;
  const int dataCol = ACol - FIndicatorOffset;
  const bool fixed = AState.Contains(gdFixed);
  const bool bothLines = FOptions.Contains(dgColLines) && FOptions.Contains(dgRowLines);
  TRect rect = ARect;
  if (fixed && bothLines && !DBGridCustomStyle()) rect.Inflate(-1, -1);
  TColor fontColor = canvas.Font().Color();

  if (fixed && dataCol < 0) {
    if (DBGridCustomStyle()) {
      HighlightCell(dataCol, dataRow, String(), AState);
      fontColor = canvas.Font().Color();
      if (!Enabled()) Font().SetColor(clGrayText);
      DrawCellBackground(rect, canvas.Brush().Color(), AState, dataCol, dataRow, {sstKxNone});
    } else {
      TRect background = rect;
      if (dataRow >= 0) background.Right += 1;
      canvas.Brush().SetColor(FixedColor());
      canvas.FillRect(background);
    }
    if (dataRow >= 0 && FDataLink->Active()) {
      bool marked = dataRow == FDataLink->ActiveRecord();
      // Stays -1 if GetIndicatorKind sets nothing; the element then falls back to 33, the first
      // image. The call gets a copy of the rectangle, so rect is unchanged for the drawing below.
      int kind = -1;
      TRect kindRect = rect;
      GetIndicatorKind(ARow, kindRect, kind);
      // Kinds from 3 up are drawn on any row, the lower ones on the active record's row alone.
      // Kind 3 gives element 36, which DrawIndicator turns into image 3.
      if (kind >= 3) marked = true;
      if (marked) {
        const int element = kind >= 0 && kind <= 4 ? 33 + kind : 33;
        DrawIndicator(rect, AState, element, fontColor, rect.Right - FIndicators->Width());
      }
      DrawIndicatorFrame(rect, AState);
      if (dataRow == FDataLink->ActiveRecord()) FSelRow = ARow;
    }
  } else {
    TColumn* column = dataCol >= 0 && dataCol < FColumns->Count() ? FColumns->Items(dataCol) : nullptr;
    if (column == nullptr || !column->Showing()) return;
    if (!fixed) {
      canvas.Font().Assign(column->Font());
      canvas.Brush().SetColor(column->Color());
      if (DBGridCustomStyle()) {
        if (StyleElements().Contains(seFont))
          canvas.Font().SetColor(StyleServices().GetStyleFontColor(sfGridItemNormal));
        else
          canvas.Font().SetColor(Font().Color());
        canvas.Brush().SetColor(StyleElements().Contains(seClient) ? StyleServices().GetStyleColor(scGrid) : Color());
      }
    }
    if (dataRow < 0) {
      DrawTitleCell(ACol, ARow, column, AState);
      return;
    }
    // A row past the records the data link's window holds has nothing to show: while the grid
    // measures its visible rows it counts a thousand, and a paint may come in between.
    if (!FDataLink->Active() || dataRow >= FDataLink->RecordCount()) {
      canvas.FillRect(rect);
      return;
    }
    // Moving the active record makes field texts, bookmarks and the drawing handlers refer to this
    // row. It has to be put back on every way out, or painting would leave the data link on
    // another record.
    const int saved = FDataLink->ActiveRecord();
    FDataLink->SetActiveRecord(dataRow);
    try {
      const String value = column->Field() != nullptr ? GetCellText(dataRow, dataCol) : String();
      // The highlight comes before WriteText, which fills the cell with whatever brush is set by
      // then. HighlightCell is asked even when default drawing is off.
      if (HighlightCell(dataCol, dataRow, value, AState) && FDefaultDrawing)
        DrawCellHighlight(rect, AState, dataCol, dataRow);
      if (!Enabled()) canvas.Font().SetColor(clGrayText);
      if (FDefaultDrawing)
        WriteText(canvas, rect, canvas.TextWidth(u" ") + 2, 2, value, column->Alignment(),
                  column->UseRightToLeftReading(), ClientWidth() - EdgeHorizontal());
      // Handlers run after the default text, so what they paint lies on top. The field-based one
      // is skipped once the columns are no longer in their default state.
      if (FColumns->State() == csDefault) DrawDataCell(rect, column->Field(), AState);
      DrawColumnCell(rect, dataCol, column, AState);
    } catch (...) {
      FDataLink->SetActiveRecord(saved);
      throw;
    }
    FDataLink->SetActiveRecord(saved);
    // A handler may have left another brush style behind, which would spoil later fills.
    canvas.Brush().SetStyle(bsSolid);
    // The focus frame marks a single cell, so row select goes without it, as do design time, a
    // held update lock and custom styles.
    if (FDefaultDrawing && AState.Contains(gdSelected) && (FOptions.Contains(dgAlwaysShowSelection) || Focused()) &&
        !ComponentState().Contains(csDesigning) && !FOptions.Contains(dgRowSelect) && FUpdateLock == 0 &&
        IsActiveControl() && !DBGridCustomStyle()) {
      TRect focus = rect;
      if (DrawingStyle() == gdsThemed) focus.Inflate(-1, -1);
      canvas.DrawFocusRect(focus);
    }
    return;
  }
}

void TKVclCustomDBGrid::FocusChanged(bool AFocused) {
  if (!HandleAllocated()) return;
  if (!AFocused) {
    // The selection is remembered, widened to column 0, so that the area is repainted on the
    // focus's return even if the selection has moved meanwhile.
    fSelectionOnKillFocus = Selection();
    fSelectionOnKillFocus.Left = 0;
    TGridRect rect = Selection();
    rect.Left = 0;
    InvalidateGridRect(rect);
  } else {
    InvalidateGridRect(Selection());
    InvalidateGridRect(fSelectionOnKillFocus);
  }
  if (!FDataLink->Active()) return;
  const int rows = std::min(VisibleRowCount(), FDataLink->RecordCount());
  // The loop goes one past the visible count to reach a partly shown last row: 10 visible rows of
  // 25 records check rows 0 to 10. With 5 records the inner test rejects row 5.
  for (int row = 0; row <= rows; ++row)
    if (row < FDataLink->RecordCount() && RowSelected(row)) InvalidateRow(row + FTitleOffset);
}

int TKVclCustomDBGrid::CalcColWidth(int ATextLength, const String& ACaption, TObject* AColumnObj) {
  int result = TKVclCustomGrid::CalcColWidth(ATextLength, ACaption, AColumnObj);
  // An object that is not a column keeps the inherited width.
  auto* column = dynamic_cast<TColumn*>(AColumnObj);
  if (column != nullptr && FOptions.Contains(dgTitles)) {
    TControlCanvas canvas;
    canvas.SetControl(this);
    canvas.Font().Assign(column->Title()->Font());
    // Widens the column to fit its caption in the title font: an inherited width of 60 and a 70
    // pixel caption give 74. A wider inherited result stands.
    result = std::max(result, canvas.TextWidth(column->Title()->Caption()) + 4);
  }
  return result;
}

}  // namespace kx
