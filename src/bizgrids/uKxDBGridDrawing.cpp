// What the business data grid paints beyond its base grid: the sort markers and the separator
// lines of the column titles, composite "$first$second" columns, and the texts of protected and
// empty fields.
#include <cmath>

#include "bizgrids/uKxDBGrid.h"
#include "bo/iDataSet.h"
#include "controls/iKCLFunc.h"
#include "controls/iKCLStyles.h"
#include "core/uCoreFunc.h"
#include "grids/uKxMultiGridSettings.h"
#include "platform/db/DB.h"

namespace kx {

namespace {

bool IsComposite(const String& AFieldName) { return !AFieldName.empty() && AFieldName[0] == u'$'; }

}  // namespace

void TKxDBGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
  const int dataCol = ACol - IndicatorOffset();
  TColumn* column = nullptr;
  TField* field = nullptr;
  bool down = false;
  if (dataCol >= 0 && dataCol < Columns().Count()) {
    column = Columns()[dataCol];
    field = column->Field();
    down = fPressed && TitleButtons() && column == fPressedCol;
  }
  bool showMarker = false;
  TKxSortState sortState;
  TSortMarker marker = smNA;
  static_cast<TKxCell&>(Cell()).GetSortProperties(column, down, showMarker, sortState, marker, field, AState, ACol,
                                                  ARow);
  TKCLDBGrid::DrawCell(ACol, ARow, ARect, AState);

  TCanvas& canvas = Canvas();
  bool separator = false;
  if (ARow == 0 && dataCol >= 0 && marker != smDown && marker != smUp && !fSuppressTitleColumnsSeparators) {
    const int x = ARect.Right - 1 + (GetGridUseSystemDrawing() ? 1 : 0);
    const TColor brush = canvas.Brush().Color();
    canvas.Brush().SetColor(GetTOLLANColor(u"acl_GridLineColor"));
    canvas.FrameRect(TRect{x, ARect.Top + 3, x + 1, ARect.Bottom - 3});
    canvas.Brush().SetColor(brush);
    separator = true;
  }
  if (!showMarker || column == nullptr) return;
  const TRect text = CalcTitleTextRect(dataCol, ARect, AState);
  TRect place{text.Right + 3, ARect.Top, text.Right + 13, ARect.Bottom + 1};
  if (separator && marker == smNone) {
    place.Top = ARect.Top + 3;
    place.Bottom = ARect.Bottom - 3;
  }
  place.Inflate(-1, -1);
  if (Options().Contains(dgColLines) && Options().Contains(dgRowLines)) place.Inflate(-1, -1);
  place.Bottom -= GridLineWidth();
  fPainter->DrawSortMarker(marker, place, canvas);
}

TAlignment TKxDBGrid::ColumnAlignment(int ACol) {
  if (ACol >= 0 && ACol < Columns().Count() && IsComposite(Columns()[ACol]->FieldName())) return taRightJustify;
  return TKCLDBGrid::ColumnAlignment(ACol);
}

void TKxDBGrid::DrawStyleCellText(TCanvas& ACanvas, TRect ATextRect, const String& AText, bool ATitleText,
                                  TTextFormat ATextFormat) {
  if (ATitleText)
    CFxCanvas::TextRectCondens(ACanvas, ATextRect, AText, ATextFormat);
  else
    TKCLDBGrid::DrawStyleCellText(ACanvas, ATextRect, AText, ATitleText, ATextFormat);
}

String TKxDBGrid::GetFieldDisplayText(TField* AField) {
  if (AField == nullptr) return String();
  if (!DataProtectionAccessible(GetDataSet(), AField)) return String(SKxDataProtectionMask);
  if (AField->DataType() == ftDateTime && AField->AsDateTime() == CFxDate::NullDate()) return String();
  if (AField->IsBlob()) return AField->AsString();
  return TKCLDBGrid::GetFieldDisplayText(AField);
}

void TKxDBGrid::DrawColumnCell(const TRect& ARect, int ADataCol, TColumn* AColumn, TGridDrawState AState) {
  TKCLDBGrid::DrawColumnCell(ARect, ADataCol, AColumn, AState);
  auto* column = dynamic_cast<TKxColumn*>(AColumn);
  if (column != nullptr && !AState.Contains(gdFixed) &&
      (column->ColExtender()->GetActive() || column->ColExtender()->GetActiveOnSystem())) {
    column->ColExtender()->Draw(ARect, AState);
    return;
  }
  if (AColumn == nullptr || !IsComposite(AColumn->FieldName())) return;
  const String rest = AColumn->FieldName().substr(1);
  const std::size_t at = rest.find(u'$');
  const String firstName = at == String::npos ? rest : rest.substr(0, at);
  const String secondName = at == String::npos ? String() : rest.substr(at + 1);
  TDataSet* dataSet = GetDataSet();
  if (dataSet == nullptr) return;
  TField* first = dataSet->FieldByName(firstName);
  TField* second = dataSet->FieldByName(secondName);
  TCanvas& canvas = Canvas();
  const int textHeight = canvas.TextHeight(u"Wy");
  const int y = ARect.Top + (ARect.Height() - textHeight) / 2;
  const int w = static_cast<int>(std::ceil(canvas.TextWidth(u"Wy") * second->DisplayWidth() / 2.0));
  const int boxRight = std::min(ARect.Right - 2, ClientWidth() - EdgeHorizontal());
  const int boxLeft = boxRight - w;
  const String firstText = GetFieldDisplayText(first);
  const String secondText = GetFieldDisplayText(second);
  const TBrushStyle style = canvas.Brush().Style();
  canvas.FillRect(ARect);
  canvas.Brush().SetStyle(bsClear);
  canvas.TextRect(TRect{ARect.Left, ARect.Top, boxLeft - 6, ARect.Bottom}, boxLeft - 6 - canvas.TextWidth(firstText), y,
                  firstText);
  canvas.TextRect(TRect{boxLeft, ARect.Top, boxRight, ARect.Bottom}, boxLeft, y, secondText);
  canvas.Brush().SetStyle(style);
}

}  // namespace kx
