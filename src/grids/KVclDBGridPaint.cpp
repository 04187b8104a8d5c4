// The data-aware grid's plain cell painting: the indicator column, title captions, field texts,
// highlight and focus (see the header for what is not drawn here).
#include <algorithm>

#include "grids/KVclDBGrids.h"
#include "platform/gfx/Themes.h"

namespace kx {

namespace {

bool CustomStyle() { return TStyleManager::IsCustomStyleActive(); }

}  // namespace

TAlignment TKVclCustomDBGrid::ColumnAlignment(int ACol) {
  return ACol >= 0 && ACol < FColumns->Count() ? FColumns->Items(ACol)->Alignment() : taLeftJustify;
}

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
    return e.Message();
  }
}

bool TKVclCustomDBGrid::HighlightCell(int, int, const String&, TGridDrawState AState) {
  return AState.Contains(gdSelected) && (FOptions.Contains(dgAlwaysShowSelection) || Focused()) &&
         (FUpdateLock == 0 || FOptions.Contains(dgRowSelect));
}

void TKVclCustomDBGrid::DrawIndicator(const TRect& ARect, TGridDrawState, int AElement, TColor, int ALeft) {
  if (CustomStyle()) return;
  FIndicators->Draw(Canvas(), ALeft, (ARect.Top + ARect.Bottom - FIndicators->Height()) / 2, AElement - 33);
}

void TKVclCustomDBGrid::DrawDataCell(const TRect& ARect, TField* AField, TGridDrawState AState) {
  if (OnDrawDataCell) OnDrawDataCell(this, ARect, AField, AState);
}

void TKVclCustomDBGrid::DrawColumnCell(const TRect& ARect, int ADataCol, TColumn* AColumn, TGridDrawState AState) {
  BeforeDrawColumnCell(this, ARect, ADataCol, AColumn, AState);
  if (OnDrawColumnCell) OnDrawColumnCell(this, ARect, ADataCol, AColumn, AState);
}

void TKVclCustomDBGrid::DefaultDrawColumnCell(const TRect& ARect, int, TColumn* AColumn, TGridDrawState) {
  TCanvas& canvas = Canvas();
  const String value = AColumn->Field() != nullptr ? GetFieldText(AColumn->Field()) : String();
  WriteText(canvas, ARect, canvas.TextWidth(u" ") + 2, (ARect.Height() - canvas.TextHeight(value)) / 2, value,
            AColumn->Alignment(), AColumn->UseRightToLeftReading(), ClientWidth() - EdgeHorizontal());
}

void TKVclCustomDBGrid::WriteText(TCanvas& ACanvas, TRect ARect, int DX, int DY, const String& AText,
                                  TAlignment AAlignment, bool, int ARightLimit) {
  ACanvas.FillRect(ARect);
  TRect area = ARect;
  area.Right -= DX;
  const int width = ACanvas.TextWidth(AText);
  int left = area.Left + DX;
  if (AAlignment == taRightJustify) left = area.Right - width - 3;
  if (AAlignment == taCenter) left = area.Left + area.Width() / 2 - width / 2;
  area.Right = std::min(area.Right, ARightLimit);
  const TBrushStyle style = ACanvas.Brush().Style();
  ACanvas.Brush().SetStyle(bsClear);
  ACanvas.TextRect(area, left, ARect.Top + DY, AText);
  ACanvas.Brush().SetStyle(style);
}

void TKVclCustomDBGrid::DrawCellBackground(const TRect& ARect, TColor AColor, TGridDrawState AState, int ACol,
                                           int ARow, TKxSortState ASortState) {
  TCanvas& canvas = Canvas();
  canvas.Brush().SetColor(AColor);
  canvas.FillRect(ARect);
  TRect rect = ARect;
  rect.Left -= 1;
  rect.Right += 1;
  if (ACol >= 0) {
    rect.Top -= 1;
    rect.Bottom += 1;
  }
  TKVclCustomGrid::DrawCellBackground(rect, AColor, AState, ACol + FIndicatorOffset, ARow + FTitleOffset, ASortState);
}

void TKVclCustomDBGrid::DrawCellHighlight(const TRect& ARect, TGridDrawState AState, int ACol, int ARow) {
  if (FOptions.Contains(dgMultiSelect) && FDataLink->Active() && DrawingStyle() != gdsClassic)
    AState.Include(gdRowSelected);
  TKVclCustomGrid::DrawCellHighlight(ARect, AState, ACol + FIndicatorOffset, ARow + FTitleOffset);
}

void TKVclCustomDBGrid::DrawTitleCell(int ACol, int ARow, TColumn* AColumn, TGridDrawState& AState) {
  TCanvas& canvas = Canvas();
  const TRect cell = CellRect(ACol, ARow);
  TRect rect = cell;
  if (FOptions.Contains(dgColLines) && FOptions.Contains(dgRowLines)) rect.Inflate(-1, -1);
  // Title row ARow shows the caption of the column's ancestor at that depth (its master); a
  // column whose own title lies higher up only fills the cell.
  TColumn* master = AColumn;
  while (master != nullptr && master->Depth() > ARow) master = master->ParentColumn();
  canvas.Font().Assign(AColumn->Title()->Font());
  DrawCellBackground(rect, FixedColor(), AState, RawToDataColumn(ACol), ARow - FTitleOffset, {sstKxNone});
  if (master == nullptr || master->Depth() < ARow) {
    AState.Exclude(gdFixed);
    return;
  }
  canvas.Font().Assign(master->Title()->Font());
  const int frame = AState.Contains(gdPressed) ? 1 : 0;
  const String caption = GetCellText(-1 - ARow, master->Index());
  const TAlignment alignment = master->Title()->Alignment();
  canvas.Brush().SetStyle(bsClear);
  TRect text = rect;
  text.Left += 3 + frame;
  text.Top += frame;
  // Clipped at the cell, as a field's text is: a title as wide as its column still reads whole.
  TTextFormat format{tfSingleLine, tfVerticalCenter};
  format.Include(alignment == taRightJustify ? tfRight : (alignment == taCenter ? tfCenter : tfLeft));
  canvas.TextRect(text, caption, format);
  canvas.Brush().SetStyle(bsSolid);
  AState.Exclude(gdFixed);
}

void TKVclCustomDBGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
  TCanvas& canvas = Canvas();
  if (ComponentState().Contains(csLoading)) {
    canvas.Brush().SetColor(Color());
    canvas.FillRect(ARect);
    return;
  }
  const int dataRow = ARow - FTitleOffset;
  const int dataCol = ACol - FIndicatorOffset;
  const bool fixed = AState.Contains(gdFixed);
  TRect rect = ARect;
  if (fixed && FOptions.Contains(dgColLines) && FOptions.Contains(dgRowLines) && !CustomStyle()) rect.Inflate(-1, -1);
  const TColor fontColor = canvas.Font().Color();

  if (fixed && dataCol < 0) {
    TRect background = rect;
    if (dataRow >= 0) background.Right += 1;
    canvas.Brush().SetColor(FixedColor());
    canvas.FillRect(background);
    if (dataRow >= 0 && FDataLink->Active()) {
      bool marked = dataRow == FDataLink->ActiveRecord();
      int kind = -1;
      TRect kindRect = rect;
      GetIndicatorKind(ARow, kindRect, kind);
      if (kind >= 3) marked = true;
      if (marked) {
        const int element = kind >= 0 && kind <= 4 ? 33 + kind : 33;
        DrawIndicator(rect, AState, element, fontColor, rect.Right - FIndicators->Width());
      }
      DrawIndicatorFrame(rect, AState);
      if (dataRow == FDataLink->ActiveRecord()) FSelRow = ARow;
    }
    return;
  }

  TColumn* column = dataCol >= 0 && dataCol < FColumns->Count() ? FColumns->Items(dataCol) : nullptr;
  if (column == nullptr || !column->Showing()) return;
  if (!fixed) {
    canvas.Font().Assign(column->Font());
    canvas.Brush().SetColor(column->Color());
  }
  if (dataRow < 0) {
    DrawTitleCell(ACol, ARow, column, AState);
    return;
  }
  if (!FDataLink->Active()) {
    canvas.FillRect(rect);
    return;
  }
  const int saved = FDataLink->ActiveRecord();
  FDataLink->SetActiveRecord(dataRow);
  try {
    const String value = column->Field() != nullptr ? GetCellText(dataRow, dataCol) : String();
    if (HighlightCell(dataCol, dataRow, value, AState) && FDefaultDrawing)
      DrawCellHighlight(rect, AState, dataCol, dataRow);
    if (!Enabled()) canvas.Font().SetColor(clGrayText);
    if (FDefaultDrawing)
      WriteText(canvas, rect, canvas.TextWidth(u" ") + 2, 2, value, column->Alignment(),
                column->UseRightToLeftReading(), ClientWidth() - EdgeHorizontal());
    if (FColumns->State() == csDefault) DrawDataCell(rect, column->Field(), AState);
    DrawColumnCell(rect, dataCol, column, AState);
  } catch (...) {
    FDataLink->SetActiveRecord(saved);
    throw;
  }
  FDataLink->SetActiveRecord(saved);
  canvas.Brush().SetStyle(bsSolid);
  if (FDefaultDrawing && AState.Contains(gdSelected) && (FOptions.Contains(dgAlwaysShowSelection) || Focused()) &&
      !ComponentState().Contains(csDesigning) && !FOptions.Contains(dgRowSelect) && FUpdateLock == 0 &&
      IsActiveControl() && !CustomStyle()) {
    TRect focus = rect;
    if (DrawingStyle() == gdsThemed) focus.Inflate(-1, -1);
    canvas.DrawFocusRect(focus);
  }
}

int TKVclCustomDBGrid::CalcColWidth(int ATextLength, const String& ACaption, TObject* AColumnObj) {
  int result = TKVclCustomGrid::CalcColWidth(ATextLength, ACaption, AColumnObj);
  auto* column = dynamic_cast<TColumn*>(AColumnObj);
  if (column != nullptr && FOptions.Contains(dgTitles)) {
    TControlCanvas canvas;
    canvas.SetControl(this);
    canvas.Font().Assign(column->Title()->Font());
    result = std::max(result, canvas.TextWidth(column->Title()->Caption()) + 4);
  }
  return result;
}

}  // namespace kx
