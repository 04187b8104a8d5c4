// What the business data grid paints beyond its base grid: the sort markers and the separator
// lines of the column titles, the hot title cell, the image column, the record indicator of
// selected rows, composite "$first$second" columns, and the texts of protected and empty fields.
//
// Choices of this build:
// - The image column is a column of the grid's collection with no field, stored like the others
//   (the grid makes it again after loading, never while designing). Whatever takes it out of the
//   collection (a delete, a clear) makes the grid forget it, so the grid never keeps a column
//   that is gone.
// - A title cell outside the grid (-1, -1) has no box: invalidating its marker does nothing.
// - The posted size message carries the client size, as the window kernel's own ones do.
// - A sort marker is cut at its title cell's edge when the cell is too narrow for it.
// Sound behaviour in place of the original's:
// - A stored image column added to a grid of generated columns keeps those columns: they become
//   stored columns of the same fields (they stay so when the image column goes). Generated
//   columns that do not exist yet (a closed data set of default fields) are not made.
// - The hot title cell is followed as stated: after the mouse went from a hot title to a data
//   cell, the title stays the remembered cell, so coming back to that same title does not mark
//   it hot again (the base grid's own hot tracking still repaints the whole cell).
#include <algorithm>
#include <cmath>

#include "bizgrids/uKxDBGrid.h"
#include "bo/iDataSet.h"
#include "controls/iDPIScaling.h"
#include "controls/iKCLFunc.h"
#include "controls/iKCLStyles.h"
#include "core/uCoreFunc.h"
#include "grids/uKxMultiGridSettings.h"
#include "platform/db/DB.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Themes.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowMetrics.h"

namespace kx {

namespace {

bool IsComposite(const String& AFieldName) { return !AFieldName.empty() && AFieldName[0] == u'$'; }

}  // namespace

bool IsEmptyDateField(TField* AField) {
  if (AField == nullptr || dynamic_cast<TDateTimeField*>(AField) == nullptr || dynamic_cast<TTimeField*>(AField) != nullptr)
    return false;
  return AField->IsNull() || AField->AsDateTime() == CFxDate::NullDate();
}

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
  // The marker's place and picture are for 96 pixels per inch: at the grid's density here.
  const int dpi = FormPPIOf(this);
  TRect place{text.Right + ScaleForDpi(3, dpi), ARect.Top, text.Right + ScaleForDpi(13, dpi), ARect.Bottom + 1};
  if (separator && marker == smNone) {
    place.Top = ARect.Top + 3;
    place.Bottom = ARect.Bottom - 3;
  }
  place.Inflate(-1, -1);
  if (Options().Contains(dgColLines) && Options().Contains(dgRowLines)) place.Inflate(-1, -1);
  place.Bottom -= GridLineWidth();
  // A cell narrower than its caption and marker cuts the marker at its own edge: the next
  // title is painted before or after this one and would show it half.
  const int saved = canvas.Handle()->SaveDC();
  canvas.IntersectClipRect(ARect);
  fPainter->DrawSortMarker(marker, place, canvas, dpi);
  canvas.Handle()->RestoreDC(saved);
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
  if (IsEmptyDateField(AField)) return String();
  if (AField->IsBlob()) return AField->AsString();
  return TKCLDBGrid::GetFieldDisplayText(AField);
}

void TKxDBGrid::DrawColumnCell(const TRect& ARect, int ADataCol, TColumn* AColumn, TGridDrawState AState) {
  if (AColumn != nullptr && AColumn == fImageColumn) {
    TDataSet* dataSet = GetDataSet();
    if (dataSet == nullptr) return;
    DrawImage(Canvas(), ARect, dataSet->FieldByName(fImageFieldName)->AsInteger(), true);
    return;
  }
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

// ---- Image column ----

void TKxDBGrid::SetImages(TCustomImageList* AValue) {
  // A list that is being freed has already let the link go.
  if (fImages != nullptr && fImageChangeLink->Sender() == fImages) fImages->UnRegisterChanges(fImageChangeLink.get());
  fImages = AValue;
  if (fImages != nullptr) {
    fImages->RegisterChanges(fImageChangeLink.get());
    fImages->FreeNotification(this);
  }
  UpdateGridImageColumn();
}

void TKxDBGrid::SetImageFieldName(const String& AValue) {
  if (AValue == fImageFieldName) return;
  fImageFieldName = AValue;
  UpdateGridImageColumn();
}

void TKxDBGrid::ImagesChanged(void*) { UpdateGridImageColumn(); }

void TKxDBGrid::UpdateGridImageColumn() {
  if (ComponentState().Contains(csDesigning)) return;
  DisableCheckColumnsDefinition();
  // One layout once the column is known, so that it counts as an indicator column from the start.
  Columns().BeginUpdate();
  try {
    delete fImageColumn;
    fImageColumn = nullptr;
    if (!fImageFieldName.empty() && fImages != nullptr) {
      // The image column is stored; beside it the generated columns would count as the grid's
      // own and go with the next layout. They stay, as stored columns of the same fields.
      Columns().StoreGeneratedColumns();
      auto* column = static_cast<TColumn*>(Columns().Insert(0));
      fImageColumn = column;
      column->SetWidth(fImages->Width() + GetOffs());
    }
  } catch (...) {
    Columns().EndUpdate();
    EnableCheckColumnsDefinition();
    throw;
  }
  Columns().EndUpdate();
  EnableCheckColumnsDefinition();
  if (HandleAllocated()) PostMessage(Handle(), WM_SIZE, 0, MakeLParam(ClientWidth(), ClientHeight()));
}

void TKxDBGridColumns::Notify(TCollectionItem* AItem, TCollectionNotification AAction) {
  TKCLDBGridColumns::Notify(AItem, AAction);
  if (AAction == cnAdded) return;
  // Nil while the grid itself is being taken down.
  if (auto* grid = dynamic_cast<TKxDBGrid*>(Grid()); grid != nullptr && grid->fImageColumn == AItem)
    grid->fImageColumn = nullptr;
}

int TKxDBGrid::GetOffs() { return Options().Contains(dgColLines) && Options().Contains(dgRowLines) ? 2 : 0; }

int TKxDBGrid::GetIndicatorOffset() { return TKCLDBGrid::GetIndicatorOffset() + (fImageColumn != nullptr ? 1 : 0); }

void TKxDBGrid::DrawImage(TCanvas& ACanvas, const TRect& ARect, int AIndex, bool AIsFixed) {
  if (fImages == nullptr || fImages->Count() == 0) return;
  if (AIsFixed) {
    const bool custom = TStyleManager::IsCustomStyleActive();
    const TColor brush = ACanvas.Brush().Color();
    TColor background;
    if (!StyleServices().Enabled())
      background = FixedColor();
    else if (custom)
      background = ACanvas.Pixel(ARect.Left, ARect.Top);
    else
      background = StyleServices().GetStyleColor(scGrid);
    ACanvas.Brush().SetColor(background);
    TRect area = ARect;
    if (!custom && AIndex > 0) area.Inflate(1, 1);
    ACanvas.FillRect(area);
    ACanvas.Brush().SetColor(brush);
  }
  if (AIndex - 1 < 0) return;
  const int index = std::min(AIndex - 1, fImages->Count() - 1);
  const int x = ARect.Left + (ARect.Right - ARect.Left - fImages->Width()) / 2;
  const int y = (ARect.Top + ARect.Bottom - fImages->Height()) >> 1;
  fImages->Draw(ACanvas, x, y, index);
}

void TKxDBGrid::Loaded() {
  TKCLDBGrid::Loaded();
  if (!ComponentState().Contains(csDesigning)) UpdateGridImageColumn();
}

// ---- Record indicator ----

void TKxDBGrid::GetIndicatorKind(int ARow, TRect& ARect, int& AKind) {
  ARect.Inflate(-1, -1);
  AKind = -1;
  TGridDataLink* link = DataLink();
  const int dataRow = ARow - TitleOffset();
  if (link->Active() && dataRow == link->ActiveRecord()) {
    switch (link->DataSet()->State()) {
      case dsBrowse: AKind = 0; break;
      case dsEdit: AKind = 1; break;
      case dsInsert: AKind = 2; break;
      default: break;
    }
  }
  if (AKind > 0 || !Options().Contains(dgMultiSelect) || !link->Active()) return;
  const int active = link->ActiveRecord();
  link->SetActiveRecord(dataRow);
  bool selected = false;
  try {
    selected = ActiveRowSelected();
  } catch (...) {
    link->SetActiveRecord(active);
    throw;
  }
  link->SetActiveRecord(active);
  if (selected) AKind = dataRow == active ? 4 : 3;
}

// ---- Hot title cell ----

void TKxDBGrid::MouseMove(TShiftState AShift, int X, int Y) {
  if (StyleServices().Enabled()) {
    const TGridCoord cell = MouseCoord(X, Y);
    const bool differs = cell.X != fMouseCell.X || cell.Y != fMouseCell.Y;
    const bool title = cell.Y >= 0 && cell.Y < TitleOffset() && cell.X >= IndicatorOffset();
    if (differs && title) {
      const TGridCoord old = fMouseCell;
      fMouseCell = cell;
      fMouseCellPainted = true;
      InvalidateSortMarker(old);
      InvalidateSortMarker(cell);
    } else if (differs && fMouseCellPainted) {
      fMouseCellPainted = false;
      InvalidateSortMarker(fMouseCell);
      InvalidateSortMarker(cell);
    }
  }
  TKCLDBGrid::MouseMove(AShift, X, Y);
}

void TKxDBGrid::MouseLeave() {
  const TGridCoord old = fMouseCell;
  fMouseCell = TGridCoord{-1, -1};
  if (!fMouseCellPainted) return;
  fMouseCellPainted = false;
  InvalidateSortMarker(old);
}

void TKxDBGrid::InvalidateSortMarker(const TGridCoord& ACoord) {
  if (!HandleAllocated() || ACoord.X < 0 || ACoord.Y < 0) return;
  TRect box = BoxRect(ACoord.X, ACoord.Y, ACoord.X, ACoord.Y);
  if (box.IsEmpty()) return;
  box.Left = std::max(box.Left, box.Right - 10);
  InvalidateGridArea(box);
}

}  // namespace kx
