// How the multi-column grid paints itself: each visible record is drawn into its own row bitmap
// and copied to the window, a dirty row or the current one drawn anew; then the header row with
// the captions of the current row's layout, the gap (indicator) and image cells, the row lines,
// the focus frame and the background under the last row.
//
// Choices of this build where the behaviour is left open:
// - The gap and image cells are painted after the row bitmaps are copied, so that their
//   indicators, visible-line arrows and row images show.
// - The update rectangle is the whole client area: the window kernel repaints a control whole.
// - The indicator glyphs: 0 a right-pointing triangle of five vertical strokes, 1 an I-beam, 2 an
//   eight-pointed star of four strokes, 3 a round dot, 4 a small arrow with a dot.
#include <algorithm>

#include "bizgrids/uKxMultiGrid.h"
#include "bizgrids/uKxMultiGridColors.h"
#include "controls/iKCLFunc.h"
#include "controls/iKCLStyles.h"
#include "controls/uImageListACe.h"
#include "core/KxAppServices.h"
#include "grids/uKxMultiGridSettings.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/Themes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Messages.h"

namespace kx {

namespace {

// Stands in for a value that failed to read. DrawDataCell shows it in place of the text, so that
// one bad field costs one cell and not the whole paint.
constexpr StringView SCellError = u"Chyba!";
constexpr StringView SPaintUnit = u"base/lib/cmpl/uKxMultiGrid";

bool Themed() { return StyleServices().Enabled(); }
// Implies Themed(). The grid thus has three looks: no theme, the system theme, and a custom style,
// under which the indicators are drawn into the row bitmaps instead of over them.
bool CustomStyle() { return StyleServices().Enabled() && TStyleManager::IsCustomStyleActive(); }

// The empty deleter keeps ownership with the caller: the canvas made over this DC must not release
// it when it goes out of scope.
std::shared_ptr<TDeviceContext> Borrowed(HDC ADC) {
  return std::shared_ptr<TDeviceContext>(ADC, [](TDeviceContext*) {});
}

void Line(TCanvas& ACanvas, int X1, int Y1, int X2, int Y2) {
  ACanvas.MoveTo(X1, Y1);
  ACanvas.LineTo(X2, Y2);
}

// The registered list's image AIndex, transparent in fuchsia; false when there is none.
bool RegisteredImage(StringView AList, int AIndex, TBitmap& ABitmap) {
  Ref<IKxImageListACe> images;
  const Ref<IKxApplicationContext> context = ApplicationContext();
  if (!context || !Supports<IKxImageListACe>(context.get(), images)) return false;
  TKCLImageList* list = images->GetImageList(String(AList));
  // The index is checked against the list before the bitmap is fetched. On false the callers draw
  // nothing, so a missing list or image costs only the indicator.
  if (list == nullptr || AIndex < 0 || AIndex >= list->Count()) return false;
  if (!list->GetBitmap(AIndex, ABitmap)) return false;
  ABitmap.SetTransparentColor(clFuchsia);
  ABitmap.SetTransparent(true);
  return true;
}

// The five line drawings of the indicator, about 9 x 9 pixels around (X, Y).
void DrawIndicatorGlyph(TCanvas& ACanvas, int AGlyph, int X, int Y) {
  switch (AGlyph) {
    case 0:  // a right-pointing triangle of five vertical strokes
      // The strokes span 9, 7, 5, 3 and 1 pixels for i = 0 to 4, as the start moves down and the
      // end moves up by one each time. The wide side is thus on the left.
      for (int i = 0; i < 5; ++i) Line(ACanvas, X - 2 + i, Y - 4 + i, X - 2 + i, Y + 5 - i);
      break;
    case 1:  // an I-beam
      Line(ACanvas, X - 2, Y - 4, X + 3, Y - 4);
      Line(ACanvas, X, Y - 4, X, Y + 5);
      Line(ACanvas, X - 2, Y + 4, X + 3, Y + 4);
      break;
    case 2:  // an eight-pointed star
      Line(ACanvas, X, Y - 4, X, Y + 5);
      Line(ACanvas, X - 4, Y, X + 5, Y);
      Line(ACanvas, X - 3, Y - 3, X + 4, Y + 4);
      Line(ACanvas, X + 3, Y - 3, X - 4, Y + 4);
      break;
    case 3:  // a round dot
      // Ellipse fills with the brush, so the brush takes the pen's colour to give a solid dot. It
      // keeps that colour afterwards, and later fills therefore set their own.
      ACanvas.Brush().SetColor(ACanvas.Pen().Color());
      ACanvas.Ellipse(X - 2, Y - 2, X + 3, Y + 3);
      break;
    case 4:  // an arrow with a dot
      for (int i = 0; i < 3; ++i) Line(ACanvas, X - 4 + i, Y - 2 + i, X - 4 + i, Y + 3 - i);
      ACanvas.Brush().SetColor(ACanvas.Pen().Color());
      ACanvas.Ellipse(X + 1, Y - 2, X + 6, Y + 3);
      break;
    default:
      break;
  }
}

}  // namespace

// ---- Invalidation ----

void TKxMultiGrid::RepaintSelectedRows() {
  TDataSet* data = FGridLink->DataSet();
  // The selection is asked about only when several rows can be selected and the data set holds
  // records; otherwise there are no selection marks to refresh.
  if (!MultiSelect() || data == nullptr || data->IsEmpty()) return;
  for (int i = 0; i < FDataRowCount; ++i)
    if (IsRowSelected(i)) RefreshRow(i);
}

void TKxMultiGrid::ReleaseRowBitmaps() {
  // The working context is let go before the rows are cleared; keep this order. PaintRow and
  // PaintHeaderRow set the size and choose a work bitmap again before they draw.
  FActiveRows->ReleaseWorkDC();
  FActiveRows->Clear();
}

// ---- Colours and the visible-line switch ----

void TKxMultiGrid::GetRowColors(int ARow, bool AIsHeader, bool AForcedReadOnly, bool AIsGap, TColor& ABrush,
                                TColor& APen, TColor& AFont) {
  TDataSet* data = FGridLink->DataSet();
  // The header is drawn with the index of the current row, so AIsHeader has to rule out both the
  // selected and the current colours; otherwise the header would change its look with that row.
  const bool selected = !AIsHeader && MultiSelect() && data != nullptr && !data->IsEmpty() && IsRowSelected(ARow);
  TKxMultiGridColors::GetColorsForRow(FReadOnly, IsGridFocused(), !AIsHeader && ARow == FRowIndex, selected,
                                      AForcedReadOnly, AIsGap, ABrush, APen, AFont);
  // The header takes over the pen and font chosen for an ordinary row, but its brush is replaced
  // with the grid's background colour.
  if (AIsHeader) ABrush = TKxMultiGridColors::GetBackgroundColor();
}

bool TKxMultiGrid::VisibleLineSwitchShown() {
  return HasOption(TKxMultiGridOption::goHeaders) && HasSeveralLines() && !ComponentState().Contains(csDesigning);
}

// Centres a 16 x 16 glyph over the left edge, gap and image cell together. With an edge of 1, a
// gap of 12, images 16 wide and rows 20 high, the width is 1 + 12 + 19 = 32, so the glyph spans 8
// to 24 across and 2 to 18 down.
TRect TKxMultiGrid::GetVisibleLineGlyphRect() {
  int width = EdgeLeft() + GapSize();
  if (HasImages()) width += fImages->Width() + 3;
  const int left = (width - 16) / 2;
  const int top = (FRowHeight - 16) / 2;
  return TRect{left, top, left + 16, top + 16};
}

// Under a custom style the button has the glyph's columns and the full row height, otherwise it is
// the gap's width from x = 0. With the glyph at 8 to 24, a gap of 12 and rows 20 high, that is 8
// to 24 or 0 to 12 across, and 0 to 20 down in both cases.
TRect TKxMultiGrid::GetVisibleLineButtonRect() {
  if (CustomStyle()) {
    TRect glyph = GetVisibleLineGlyphRect();
    glyph.Top = 0;
    glyph.Bottom = FRowHeight;
    return glyph;
  }
  return TRect{0, 0, GapSize(), FRowHeight};
}

// ---- The paint ----

void TKxMultiGrid::PaintWindow(HDC ADC) {
  if (ADC == nullptr) return;
  // Set before any row is drawn, because DrawRow tests its cells against this rectangle. It is in
  // window coordinates and leaves out the grid's left and right edges.
  FPaintRect = ClientRect();
  FPaintRect.Left = EdgeLeft();
  FPaintRect.Right -= EdgeRight();
  TCanvas canvas(Borrowed(ADC));
  canvas.Font().Assign(&Font());
  const bool headers = HasOption(TKxMultiGridOption::goHeaders);
  if (FGridLink->Active()) {
    // Columns read their values from the link's active record, so the loop moves it to each row in
    // turn. The former record has to come back on both ways out, or a failed paint would leave the
    // grid on another record.
    const int saved = FGridLink->ActiveRecord();
    try {
      for (int i = 0; i < FDataRowCount; ++i) {
        FGridLink->SetActiveRecord(i);
        const TRect row = GetRowRect(VisualRow(i));
        // A row wholly outside the paint rectangle is skipped and keeps its dirty flag, so it is
        // still drawn anew when it comes into view.
        if (row.Bottom > FPaintRect.Top && row.Top < FPaintRect.Bottom) PaintRow(canvas, i);
      }
    } catch (...) {
      FGridLink->SetActiveRecord(saved);
      throw;
    }
    FGridLink->SetActiveRecord(saved);
  }
  if (headers) PaintHeaderRow(canvas);
  // The gap and image cells come after the bitmaps, so that they show.
  if (HasOption(TKxMultiGridOption::goGap)) {
    if (headers) PaintGapCell(canvas, 0);
    for (int i = 0; i < FDataRowCount; ++i) PaintGapCell(canvas, VisualRow(i));
  }
  if (HasImages()) {
    if (headers) PaintImageCell(canvas, 0);
    for (int i = 0; i < FDataRowCount; ++i) PaintImageCell(canvas, VisualRow(i));
  }
  const TColor lineColor = TKxMultiGridColors::GetColorForHorizontalLineRow(true);
  const bool rowLines = HasOption(TKxMultiGridOption::goRowLines);
  const bool fixRowLines = HasOption(TKxMultiGridOption::goFixRowLines);
  canvas.Pen().SetColor(lineColor);
  canvas.Pen().SetWidth(1);
  if (headers && (rowLines || fixRowLines)) {
    const TRect header = GetRowRect(0);
    // With row lines the line goes on header.Bottom, just outside the header's rectangle; without
    // them it goes on the rectangle's last pixel row. A Bottom of 20 gives y = 20 or y = 19.
    const int y = rowLines ? header.Bottom : header.Bottom - 1;
    canvas.Pen().SetColor(lineColor);
    Line(canvas, EdgeLeft(), y, EdgeLeft() + RowWidth(), y);
    DrawRowEdgeLines(canvas, header, FRowIndex, true);
  }
  if (rowLines) {
    for (int i = 0; i < FDataRowCount; ++i) {
      const TRect row = GetRowRect(VisualRow(i));
      // DrawRowEdgeLines leaves the pen in the row's background colour, so the line colour has to
      // be set again for each row.
      canvas.Pen().SetColor(lineColor);
      Line(canvas, Themed() ? EdgeLeft() : row.Left, row.Bottom, EdgeLeft() + RowWidth(), row.Bottom);
      DrawRowEdgeLines(canvas, row, i, false);
    }
  }
  // The flat look gets a closing line under the header at header.Bottom whether or not row lines
  // are on. Under a custom style its colour depends on whether the grid is read-only.
  if (headers && fixRowLines && !Ctl3D()) {
    const TRect header = GetRowRect(0);
    TColor color = lineColor;
    if (CustomStyle()) color = FReadOnly ? cl3DLight : clWindow;
    canvas.Pen().SetColor(color);
    Line(canvas, EdgeLeft(), header.Bottom, EdgeLeft() + RowWidth(), header.Bottom);
  }
  // The frame reaches one pixel above and below its row, onto the row lines, and so has to be
  // drawn after them.
  DrawFocusFrame(canvas);
  // The place where the row after the last record would begin. With row lines the fill starts one
  // pixel lower, which keeps it off the line under the last row. Without records it starts right
  // below the header, if there is one.
  const int firstFree = GetRowRect(VisualRow(FDataRowCount)).Top + (rowLines ? 1 : 0);
  const TRect client = ClientRect();
  if (firstFree < client.Bottom && firstFree < FPaintRect.Bottom) {
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(GetTOLLANColor(u"acl_InactiveRecordWithoutFocusBack"));
    canvas.FillRect(TRect{0, firstFree, client.Right, client.Bottom});
  }
  UpdateScrollBar();
}

void TKxMultiGrid::PaintRow(TCanvas& ACanvas, int AIndex) {
  // The size is set before the work bitmap is chosen, and the bitmap before DrawRow, which draws
  // on whatever FActiveRows->Canvas() then stands for.
  FActiveRows->SetWidth(Width());
  FActiveRows->SetHeight(FRowHeight);
  FActiveRows->SetWorkBitmapIndex(AIndex);
  // A row that is neither current nor dirty is copied from its bitmap as it was last drawn.
  // Whatever changes the look of another row therefore has to mark it dirty, or the old picture
  // stays. The link's active record must already be AIndex, as PaintWindow sets it.
  if (AIndex == FRowIndex || FActiveRows->GetRows(AIndex)->Dirty()) DrawRow(AIndex, false, AIndex == FRowIndex);
  const TRect band = GetRowRect(VisualRow(AIndex));
  const int width = ClientWidth();
  ACanvas.CopyRect(TRect{0, band.Top, width, band.Top + FRowHeight}, FActiveRows->Canvas(),
                   TRect{0, 0, width, FRowHeight});
}

void TKxMultiGrid::PaintHeaderRow(TCanvas& ACanvas) {
  FActiveRows->SetWidth(Width());
  FActiveRows->SetHeight(FRowHeight);
  // Index -1 selects the header's own bitmap. The header has no dirty flag and is drawn anew in
  // each paint, with the current row's index, so that its captions follow that row's layout.
  FActiveRows->SetWorkBitmapIndex(-1);
  DrawRow(FRowIndex, true, false);
  const TRect band = GetRowRect(0);
  const int width = ClientWidth();
  ACanvas.CopyRect(TRect{0, band.Top, width, band.Top + FRowHeight}, FActiveRows->Canvas(),
                   TRect{0, 0, width, FRowHeight});
}

void TKxMultiGrid::DrawRow(int AIndex, bool AHeader, bool ACurrent) {
  TCanvas& canvas = FActiveRows->Canvas();
  canvas.Font().Assign(&Font());
  int shift = GapSize();
  if (HasImages()) shift += fImages->Width() + 3;
  // The part of the bitmap that belongs to the columns, right of the gap and the image cell. With
  // an edge of 1, a gap of 12 and images 16 wide, shift is 12 + 19 = 31 and the area starts at 32;
  // a column with Left 100 then starts at 132. The 3 extra pixels must match PaintImageCell and
  // GetVisibleLineGlyphRect.
  const TRect area{EdgeLeft() + shift, 0, EdgeLeft() + RowWidth(), FRowHeight};
  TColor brush = clWindow;
  TColor pen = clWindowText;
  TColor font = clWindowText;
  GetRowColors(AIndex, AHeader, false, false, brush, pen, font);
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(brush);
  canvas.Pen().SetColor(pen);
  canvas.Font().SetColor(font);
  canvas.FillRect(area);
  // std::max lets index 0 through even without records, so the header can still use the layout of
  // row 0 if that row exists. An index outside the rows falls back to the default layout.
  const int layoutIndex = AIndex >= 0 && AIndex < std::max(FDataRowCount, 1) && FActiveRows->Count() > AIndex
                              ? FActiveRows->GetRows(AIndex)->Layout()
                              : FDefaultLayout;
  const Ref<IKxColumnList> layout = Layouts(layoutIndex);
  bool selected = false;
  TDataSet* data = FGridLink->DataSet();
  if (!AHeader && MultiSelect() && data != nullptr && !data->IsEmpty()) selected = IsRowSelected(AIndex);
  const int rowTop = GetRowRect(AHeader ? 0 : VisualRow(AIndex)).Top;
  if (layout) {
    bool first = true;
    for (int i = 0; i < layout->GetCount(); ++i) {
      TKxMultiGridCustomColumn* column = layout->GetItem(i);
      if (!column->Visible()) continue;
      const TRect cell{area.Left + column->Left(), column->Top(), area.Left + column->Left() + column->Width(),
                       column->Top() + column->Height()};
      // Cells are laid out in bitmap coordinates starting at 0, while FPaintRect is in window
      // coordinates. The row's top is added for the visibility test only; the drawing uses the
      // unshifted cell.
      const TRect onScreen{cell.Left, cell.Top + rowTop, cell.Right, cell.Bottom + rowTop};
      if (onScreen.Right > FPaintRect.Left && onScreen.Left < FPaintRect.Right && onScreen.Bottom > FPaintRect.Top &&
          onScreen.Top < FPaintRect.Bottom) {
        if (AHeader)
          DrawHeaderCell(canvas, column, first, area, cell);
        else
          DrawDataCell(canvas, column, AIndex, selected, cell, ACurrent);
      }
      first = false;
    }
  }
  // The cells leave the brush in colours of their own, so it is set again here. The strips come
  // after the cells because a cell may be widened by a pixel, and the strip right of the area
  // covers what sticks out there.
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(AHeader ? TKxMultiGridColors::GetBackgroundColor() : brush);
  canvas.FillRect(TRect{EdgeLeft(), 0, area.Left, FRowHeight});
  canvas.FillRect(TRect{0, 0, EdgeLeft(), FRowHeight});
  canvas.FillRect(TRect{area.Right, 0, area.Right + 10, FRowHeight});
  // Under a custom style PaintGapCell draws nothing, so the indicator has to be part of the row
  // bitmap. A current row being inserted gets an image of its own, and the inserting flag holds
  // back the usual ones.
  if (!AHeader && CustomStyle()) {
    const bool inserting = data != nullptr && data->State() == dsInsert;
    DrawIndicatorImage(canvas, TRect{EdgeLeft(), 0, EdgeLeft() + GapSize(), FRowHeight}, ACurrent && !inserting,
                       selected && !inserting);
    if (inserting && ACurrent) {
      TBitmap image;
      if (RegisteredImage(u"GridIndicators", IsGridFocused() ? 5 : 7, image))
        canvas.Draw(EdgeLeft() + (GapSize() - image.Width()) / 2, (FRowHeight - image.Height()) / 2, image);
    }
  }
  // Drawn after the strips were filled, since the glyph lies over the gap and image cell and the
  // fill would wipe it out.
  if (AHeader && CustomStyle() && VisibleLineSwitchShown()) DrawVisibleLineButton(canvas);
  // The header carries the current row's index, so going on would clear that row's dirty flag
  // without its bitmap having been drawn.
  if (AHeader) return;
  // Cleared as the last step: if a cell's drawing throws, the row stays dirty and is drawn again
  // in the next paint.
  if (AIndex >= 0 && AIndex < FActiveRows->Count()) FActiveRows->GetRows(AIndex)->SetDirty(false);
}

void TKxMultiGrid::DrawDataCell(TCanvas& ACanvas, TKxMultiGridCustomColumn* AColumn, int AIndex, bool ASelected,
                                TRect ARect, bool ACurrent) {
  Assert(AColumn != nullptr, SPaintUnit, __LINE__);
  TColor brush = clWindow;
  TColor pen = clWindowText;
  TColor font = clWindowText;
  GetRowColors(AIndex, false, AColumn->ReadOnly(), false, brush, pen, font);
  ACanvas.Brush().SetStyle(bsSolid);
  ACanvas.Brush().SetColor(brush);
  ACanvas.Pen().SetColor(pen);
  ACanvas.Font().SetColor(font);
  const bool systemDrawing = GetGridUseSystemDrawing();
  // The extra pixel also counts in the alignment below: right-aligned text in a cell 50 wide is
  // placed as if it were 51 wide.
  if (!systemDrawing) ++ARect.Right;
  // This event picks the colour the cell is filled with. The other one, OnGetBackgroundColor, is
  // called after the fill, so its colour stays in the brush for the text output only; it starts
  // from the colour chosen here.
  if (OnGetBackgroundCellColor) {
    TColor color = ACanvas.Brush().Color();
    OnGetBackgroundCellColor(this, AColumn, AIndex, ASelected, ACurrent, color);
    ACanvas.Brush().SetColor(color);
  }
  ACanvas.FillRect(ARect);
  if (systemDrawing) {
    ACanvas.Pen().SetColor(TKxMultiGridColors::GetColorForHorizontalLineRow(false));
    // One stroke along the cell's last pixel row and then up its last pixel column, so the grid
    // lines lie inside the cell and are part of the row bitmap.
    ACanvas.MoveTo(ARect.Left, ARect.Bottom - 1);
    ACanvas.LineTo(ARect.Right - 1, ARect.Bottom - 1);
    ACanvas.LineTo(ARect.Right - 1, ARect.Top - 1);
  }
  if (OnGetBackgroundColor) {
    TColor color = ACanvas.Brush().Color();
    OnGetBackgroundColor(this, AColumn, AIndex, ASelected, ACurrent, color);
    ACanvas.Brush().SetColor(color);
  }
  int xOffset = 2;
  TKxMultiGridCustomColumn* column = AColumn;
  TFont* cellFont = &ACanvas.Font();
  if (OnGetCellFontProps) OnGetCellFontProps(this, column, cellFont);
  TAlignment alignment = taLeftJustify;
  bool useAlignment = false;
  if (OnGetCellAlignment) OnGetCellAlignment(this, column, alignment, useAlignment);
  // The handler's alignment wins if it sets useAlignment. Otherwise a column bound to a field uses
  // its own alignment, and one without a field keeps the plain offset of 2 pixels.
  if (!useAlignment && AColumn->Field() != nullptr) {
    alignment = AColumn->GetAlignment();
    useAlignment = true;
  }
  String text;
  // A failing read must not stop the paint: the error text replaces the value and the remaining
  // cells are still drawn.
  try {
    text = AColumn->DisplayText();
  } catch (const Exception&) {
    text = String(SCellError);
  }
  const int textWidth = ACanvas.TextWidth(text);
  const int space = ACanvas.TextWidth(u" ");
  if (useAlignment) {
    // In a cell 100 wide, with text 40 and a space 4 wide, the offset is 4 for left, 100 - 40 - 4
    // = 56 for right and 30 for centre. Text wider than the cell gives a negative offset when
    // right-aligned, so its end stays in view and its beginning is cut off.
    switch (alignment) {
      case taLeftJustify:
        xOffset = space;
        break;
      case taRightJustify:
        xOffset = ARect.Width() - textWidth - space;
        break;
      case taCenter:
        xOffset = (ARect.Width() - textWidth) / 2;
        break;
    }
  }
  // The height of a fixed letter is measured, not that of the text, so that the cells of a row
  // line up whatever they hold, even when empty.
  const int yOffset = (ARect.Height() - ACanvas.TextHeight(u"W")) / 2;
  ACanvas.TextRect(ARect, ARect.Left + xOffset, ARect.Top + yOffset, text);
  // The event was handed the canvas's own font, so a style it set would spread to the next cell.
  // The colour needs no such step, as it is set at the start of each cell.
  ACanvas.Font().SetStyle(Font().Style());
}

void TKxMultiGrid::DrawHeaderCell(TCanvas& ACanvas, TKxMultiGridCustomColumn* AColumn, bool AFirst,
                                  const TRect& AArea, TRect ACell) {
  Assert(AColumn != nullptr, SPaintUnit, __LINE__);
  const String caption = AColumn->Caption();
  // The column being edited has its caption highlighted; outside edit mode no header cell is hot.
  const bool hot = FEditMode && AColumn == FSelectedColumn;
  if (Themed()) {
    TColor font = TKxMultiGridColors::GetHeaderFontColor(IsGridFocused(), hot);
    // The element is drawn one pixel larger to the right and below, so that neighbouring header
    // cells overlap instead of showing a double border.
    ++ACell.Right;
    ++ACell.Bottom;
    const TThemedElementDetails details =
        StyleServices().GetElementDetails(hot ? thHeaderItemHot : thHeaderItemNormal);
    StyleServices().DrawElement(ACanvas.Handle(), details, ACell);
    TRect textRect = ACell;
    TRect content;
    if (StyleServices().GetElementContentRect(ACanvas.Handle(), details, ACell, content)) textRect = content;
    textRect.Left += 5;
    textRect.Right -= 5;
    const int space = ACanvas.TextWidth(u" ");
    const TAlignment alignment = AColumn->GetAlignment();
    if (alignment == taRightJustify) {
      textRect.Right -= space;
    } else if (alignment == taCenter) {
      textRect.Left += space / 2;
      textRect.Right -= space / 2;
    } else {
      textRect.Left += space;
    }
    const TFontStyles style = ACanvas.Font().Style();
    TFontStyles plain = style;
    plain.Exclude(fsBold);
    ACanvas.Font().SetStyle(plain);
    // Plain RGB colours fit in three bytes. A larger value is a symbolic colour, and the style's
    // font colour is used in its place.
    if (static_cast<std::uint32_t>(font) > 0xFFFFFF) font = GetTOLLANColor(u"acl_StyleFontColor");
    ACanvas.Font().SetColor(font);
    // A clear brush keeps the caption from painting a box over the themed background. The brush
    // and the font style are put back right after it, as the next cells use the same canvas.
    ACanvas.Brush().SetStyle(bsClear);
    TTextFormat format{tfEndEllipsis, tfSingleLine, tfVerticalCenter};
    if (alignment == taRightJustify) format.Include(tfRight);
    else if (alignment == taCenter) format.Include(tfCenter);
    CFxCanvas::TextRectCondens(ACanvas, textRect, caption, format);
    ACanvas.Font().SetStyle(style);
    ACanvas.Brush().SetStyle(bsSolid);
    ACanvas.Pen().SetColor(TKxMultiGridColors::GetColorForHorizontalLineRow(false));
    // The cell was enlarged by one above, so the offset of 2 hits the last pixel of the original
    // cell: a Bottom of 20 became 21 and the line lies at y = 19.
    Line(ACanvas, ACell.Left, ACell.Bottom - 2, ACell.Right, ACell.Bottom - 2);
    Line(ACanvas, ACell.Right - 2, ACell.Top, ACell.Right - 2, ACell.Bottom);
    return;
  }
  ACanvas.Brush().SetStyle(bsSolid);
  // The whole header area is filled along with the first column, before a caption is drawn. Done
  // at a later column, it would wipe out the cells before it.
  if (AFirst) {
    ACanvas.Brush().SetColor(clBtnFace);
    ACanvas.FillRect(AArea);
  }
  if (HasOption(TKxMultiGridOption::goFixColLines) && HasOption(TKxMultiGridOption::goColLines)) ++ACell.Right;
  if (!HasOption(TKxMultiGridOption::goRowLines)) --ACell.Bottom;
  ACanvas.Brush().SetColor(hot ? clHighlight : clBtnFace);
  ACanvas.Font().SetColor(hot ? clHighlightText : clWindowText);
  ACanvas.FillRect(ACell);
  const TColor lines = Ctl3D() ? clBlack : TKxMultiGridColors::GetColorForHorizontalLineRow(false);
  ACanvas.Pen().SetColor(lines);
  // After each line the cell shrinks by that pixel, so the raised edge and the caption that follow
  // stay inside the lines.
  if (HasOption(TKxMultiGridOption::goFixRowLines)) {
    Line(ACanvas, ACell.Left, ACell.Bottom - 1, ACell.Right, ACell.Bottom - 1);
    --ACell.Bottom;
  }
  if (HasOption(TKxMultiGridOption::goFixColLines)) {
    Line(ACanvas, ACell.Right - 1, ACell.Top, ACell.Right - 1, ACell.Bottom);
    --ACell.Right;
  }
  if (Ctl3D()) {
    TRect edges = ACell;
    unsigned flags = 0;
    if (HasOption(TKxMultiGridOption::goFixColLines)) flags |= BF_LEFT | BF_RIGHT;
    if (HasOption(TKxMultiGridOption::goFixRowLines)) flags |= BF_TOP | BF_BOTTOM;
    if (flags != 0) DrawEdge(ACanvas.Handle(), edges, BDR_RAISEDINNER, flags);
  }
  const int top = HasOption(TKxMultiGridOption::goFixRowLines) && !HasOption(TKxMultiGridOption::goRowLines) ? 1 : 2;
  // The caption is drawn in a plain style, which stays on the canvas; DrawRow assigns the grid's
  // font again before it draws the next row.
  ACanvas.Font().SetStyle(TFontStyles());
  ACanvas.Brush().SetStyle(bsClear);
  ACanvas.TextRect(ACell, ACell.Left + ACanvas.TextWidth(u" "), ACell.Top + top, caption);
  ACanvas.Brush().SetStyle(bsSolid);
}

// ---- Gap and image cells ----

void TKxMultiGrid::PaintGapCell(TCanvas& ACanvas, int AVisualRow) {
  const bool headers = HasOption(TKxMultiGridOption::goHeaders);
  // Visual row 0 is the header only while headers are shown. With them visual row 3 is data row 2;
  // without them the two numbers agree.
  const bool dataRow = AVisualRow != 0 || !headers;
  bool selected = false;
  TDataSet* data = FGridLink->DataSet();
  if (MultiSelect() && data != nullptr && dataRow && FGridLink->Active())
    selected = IsRowSelected(headers ? AVisualRow - 1 : AVisualRow);
  TRect rect = GetRowRect(AVisualRow);
  rect.Left = EdgeLeft() > 0 ? EdgeLeft() - 1 : EdgeLeft();
  rect.Right = EdgeLeft() + GapSize();
  // Under a custom style DrawRow has already put the indicator and the visible-line button into
  // the bitmap, and drawing here would cover them.
  if (CustomStyle()) return;
  DrawIndicatorCell(ACanvas, rect, AVisualRow, selected);
  if (!dataRow && VisibleLineSwitchShown()) DrawVisibleLineArrows(ACanvas);
}

void TKxMultiGrid::DrawIndicatorCell(TCanvas& ACanvas, TRect ARect, int AVisualRow, bool ASelected) {
  if (Themed()) {
    ARect.Bottom += 2;
    const TThemedElementDetails details = StyleServices().GetElementDetails(thHeaderItemNormal);
    StyleServices().DrawElement(ACanvas.Handle(), details, ARect);
  } else {
    if (HasOption(TKxMultiGridOption::goRowLines)) ++ARect.Bottom;
    --ARect.Top;
    // The rectangle goes by reference and comes back without the frame, so the glyph below is
    // centred in what is left of it.
    DrawGapFrame(ACanvas, ARect, AVisualRow);
  }
  TDataSet* data = FGridLink->DataSet();
  if (data == nullptr) return;
  const bool headers = HasOption(TKxMultiGridOption::goHeaders);
  if (headers && AVisualRow == 0) return;
  const int row = headers ? AVisualRow - 1 : AVisualRow;
  int glyph = -1;
  // Only the current row shows the state of the data set: the I-beam while editing, the star while
  // inserting, otherwise the triangle.
  if (row == FRowIndex) {
    switch (data->State()) {
      case dsEdit:
        glyph = 1;
        break;
      case dsInsert:
        glyph = 2;
        break;
      default:
        glyph = 0;
        break;
    }
  }
  // Selection gives way to the edit and insert glyphs, which tell the user more. It turns the
  // triangle into the arrow with a dot, and gives other rows the plain dot.
  if (ASelected && (glyph == -1 || glyph == 0)) glyph = row == FRowIndex ? 4 : 3;
  if (glyph < 0) return;
  ACanvas.Pen().SetStyle(psSolid);
  ACanvas.Pen().SetColor(clBtnText);
  DrawIndicatorGlyph(ACanvas, glyph, (ARect.Left + ARect.Right) / 2, (ARect.Top + ARect.Bottom) / 2);
}

void TKxMultiGrid::DrawGapFrame(TCanvas& ACanvas, TRect& ARect, int AVisualRow) {
  const bool fixRowLines = HasOption(TKxMultiGridOption::goFixRowLines);
  const bool fixColLines = HasOption(TKxMultiGridOption::goFixColLines);
  const bool header = HasOption(TKxMultiGridOption::goHeaders) && AVisualRow == 0;
  ACanvas.Brush().SetStyle(bsSolid);
  if (fixRowLines) {
    // Moves the frame's right border out by one pixel. As ARect is a reference, the caller goes on
    // with the wider rectangle.
    if (!fixColLines) ++ARect.Right;
    if (!Themed()) {
      ACanvas.Brush().SetColor(clBtnFace);
      ACanvas.Pen().SetColor(clBlack);
      ACanvas.Rectangle(ARect);
    } else if (header) {
      StyleServices().DrawElement(ACanvas.Handle(), StyleServices().GetElementDetails(thHeaderItemNormal), ARect);
    } else {
      // DrawIndicatorCell calls this method without a theme, PaintImageCell with or without one,
      // so in these calls the themed branches serve the image cell. The colours are those of the
      // data row, with the gap flag set.
      TColor brush = clBtnFace;
      TColor pen = clBlack;
      TColor font = clWindowText;
      GetRowColors(HasOption(TKxMultiGridOption::goHeaders) ? AVisualRow - 1 : AVisualRow, false, false, true, brush,
                   pen, font);
      ACanvas.Brush().SetColor(brush);
      ACanvas.Pen().SetColor(pen);
      ACanvas.Rectangle(ARect);
    }
  } else {
    ACanvas.Brush().SetColor(clBtnFace);
    ACanvas.FillRect(ARect);
  }
  if (Ctl3D() && !Themed()) {
    TRect edges = ARect;
    unsigned flags = 0;
    if (fixColLines) flags |= BF_LEFT | BF_RIGHT;
    if (fixRowLines) flags |= BF_TOP | BF_BOTTOM;
    if (flags != 0) DrawEdge(ACanvas.Handle(), edges, BDR_RAISEDINNER, flags);
    // Without fixed lines no side was asked for above, so a single raised right edge sets the cell
    // off from the columns.
    if (!fixRowLines && !fixColLines) {
      TRect strip{ARect.Right - 2, ARect.Top, ARect.Right, ARect.Bottom};
      DrawEdge(ACanvas.Handle(), strip, BDR_RAISEDINNER, BF_RIGHT);
    }
    // Hands the inside of the raised edge back to the caller, so that a glyph or image is placed
    // within it.
    ARect.Left += 1;
    ARect.Top += 1;
    ARect.Right -= 1;
    ARect.Bottom -= 1;
    return;
  }
  if (!Themed()) {
    ACanvas.Pen().SetColor(TKxMultiGridColors::GetColorForHorizontalLineRow(true));
    if (fixRowLines && !header) Line(ACanvas, ARect.Left, ARect.Top, ARect.Right, ARect.Top);
    if (fixColLines) Line(ACanvas, ARect.Right - 1, ARect.Top, ARect.Right - 1, ARect.Bottom);
  }
}

void TKxMultiGrid::DrawIndicatorImage(TCanvas& ACanvas, const TRect& AGap, bool ACurrent, bool ASelected) {
  // A row that is not selected gets no image, even if it is current. For a selected one the index
  // is 0 or 2 when current and 1 or 3 when not, the lower of each pair being used while the grid
  // has the focus.
  if (!ASelected) return;
  const bool focused = IsGridFocused();
  const int index = ACurrent ? (focused ? 0 : 2) : (focused ? 1 : 3);
  TBitmap image;
  if (!RegisteredImage(u"GridIndicators", index, image)) return;
  ACanvas.Draw(AGap.Left + (AGap.Width() - image.Width()) / 2, AGap.Top + (AGap.Height() - image.Height()) / 2, image);
}

void TKxMultiGrid::DrawVisibleLineButton(TCanvas& ACanvas) {
  const TRect glyph = GetVisibleLineGlyphRect();
  ACanvas.Brush().SetStyle(bsSolid);
  ACanvas.Brush().SetColor(TKxMultiGridColors::GetBackgroundColor());
  ACanvas.FillRect(glyph);
  TBitmap image;
  image.SetSize(16, 16);
  // A negative fVisibleLine takes image 0, other values image 1. DrawVisibleLineArrows splits the
  // same way between arrows pointing up and down, so both looks have to change together.
  LoadImageListBitmap(image, u"GridsImages2020", fVisibleLine < 0 ? 0 : 1);
  image.SetTransparentColor(clFuchsia);
  image.SetTransparent(true);
  ACanvas.StretchDraw(glyph, image);
}

void TKxMultiGrid::DrawVisibleLineArrows(TCanvas& ACanvas) {
  const int width = ACanvas.Pen().Width();
  const TColor color = ACanvas.Pen().Color();
  ACanvas.Pen().SetWidth(width + 1);
  ACanvas.Pen().SetColor(clBlack);
  // The middle of the arrows: a gap of 12 and an edge of 1 give 6 - 1 + 1 = 6 with a theme and 8
  // without one. The arrows reach 3 pixels to either side.
  const int c = GapSize() / 2 - 1 + (Themed() ? 0 : 2) + EdgeLeft();
  if (fVisibleLine < 0) {
    ACanvas.Polyline({Point(c - 3, 5), Point(c, 2), Point(c + 3, 5)});
    ACanvas.Polyline({Point(c - 3, 9), Point(c, 6), Point(c + 3, 9)});
  } else {
    ACanvas.Polyline({Point(c - 3, 2), Point(c, 5), Point(c + 3, 2)});
    ACanvas.Polyline({Point(c - 3, 6), Point(c, 9), Point(c + 3, 6)});
  }
  // The pen must get its width back: the glyphs of the gap cells painted next set a style and a
  // colour but no width, and would come out thicker.
  ACanvas.Pen().SetWidth(width);
  ACanvas.Pen().SetColor(color);
}

void TKxMultiGrid::PaintImageCell(TCanvas& ACanvas, int AVisualRow) {
  const TRect row = GetRowRect(AVisualRow);
  // Starts one pixel left of the gap's end, so that the borders of the two cells fall together.
  // With an edge of 1, a gap of 12 and images 16 wide it spans 12 to 31.
  TRect rect{EdgeLeft() + GapSize() - 1, row.Top - 1, EdgeLeft() + GapSize() - 1 + fImages->Width() + 3, row.Bottom};
  if (HasOption(TKxMultiGridOption::goRowLines)) ++rect.Bottom;
  DrawGapFrame(ACanvas, rect, AVisualRow);
  const bool headers = HasOption(TKxMultiGridOption::goHeaders);
  if ((headers && AVisualRow == 0) || !FGridLink->Active()) return;
  const int dataRow = headers ? AVisualRow - 1 : AVisualRow;
  if (dataRow >= FActiveRows->Count()) return;
  const int number = FActiveRows->GetRows(dataRow)->ImageIndex();
  if (number < 1 || fImages->Count() == 0) return;
  // Image numbers count from 1, and a number below 1 means no image. One beyond the list takes the
  // last image: number 7 in a list of 5 gives index 4.
  const int image = std::min(number, fImages->Count()) - 1;
  const int x = rect.Right - fImages->Width() - 1;
  const int y = (rect.Top + rect.Bottom - fImages->Height()) / 2;
  fImages->Draw(ACanvas, x, y, image);
}

void TKxMultiGrid::DrawRowEdgeLines(TCanvas& ACanvas, const TRect& ARect, int ARow, bool AHeader) {
  TColor brush = clWindow;
  TColor pen = clWindowText;
  TColor font = clWindowText;
  GetRowColors(ARow, AHeader, false, false, brush, pen, font);
  // The row lines end at the columns. In the margins beside them the same pixel rows get the row's
  // background colour, so that no stray line shows there.
  ACanvas.Pen().SetColor(brush);
  const int width = ClientWidth();
  if (!AHeader) {
    Line(ACanvas, 0, ARect.Top, EdgeLeft(), ARect.Top);
    Line(ACanvas, EdgeLeft() + RowWidth(), ARect.Top, width, ARect.Top);
  }
  Line(ACanvas, 0, ARect.Bottom, EdgeLeft(), ARect.Bottom);
  Line(ACanvas, EdgeLeft() + RowWidth(), ARect.Bottom, width, ARect.Bottom);
}

void TKxMultiGrid::DrawFocusFrame(TCanvas& ACanvas) {
  // FRowIndex means something only with an active link and at least one row, so there is no frame
  // otherwise.
  if (!FGridLink->Active() || FDataRowCount == 0) return;
  const TRect band = GetRowRect(VisualRow(FRowIndex));
  ACanvas.Brush().SetStyle(bsClear);
  ACanvas.Pen().SetStyle(psSolid);
  ACanvas.Pen().SetWidth(1);
  ACanvas.Pen().SetColor(TKxMultiGridColors::GetFocusedRowFrameColor(IsGridFocused()));
  ACanvas.RoundRect(0, band.Top - 1, ClientWidth(), band.Bottom + 1, 2, 2);
  // The clear brush kept the row's content under the frame. It goes back to solid for the fills
  // that follow.
  ACanvas.Brush().SetStyle(bsSolid);
}

}  // namespace kx
