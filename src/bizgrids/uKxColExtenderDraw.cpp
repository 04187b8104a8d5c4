// How an expression extender draws a data cell of its column: a composite two-field cell, a
// check box, a percent bar, a signed difference or a text, in the colours and font styles of
// the column and of its conditional format.
//
// Choices of this build where the behaviour is left open:
// - A rounded background (BackFillRectangle) without any background colour takes the grid's
//   colour.
#include <algorithm>
#include <cmath>

#include "bizgrids/uKxDBGrid.h"
#include "bo/iKxCore.h"
#include "bo/uKxSecurity.h"
#include "controls/iKCLStyles.h"
#include "core/uCoreFunc.h"
#include "platform/db/DB.h"
#include "platform/gfx/FrameControls.h"
#include "platform/gfx/Themes.h"
#include "platform/rtl/Variants.h"

namespace kx {

namespace {

inline constexpr StringView SCanvasForUserDefColumnHook = u"CanvasForUserDefColumn_Hook";

// The row number is one ahead of the record index: active record 0 matches row 1.
bool InCurrentRow(IKxGridToColumnConnector& AGrid) { return AGrid.GetActiveRecord() + 1 == AGrid.GetRow(); }

bool Highlighted(IKxGridToColumnConnector& AGrid, TGridDrawState AState) {
  return AGrid.Focused() && (AState.Contains(gdSelected) || AState.Contains(gdFocused) || InCurrentRow(AGrid));
}

// Not the opposite of Highlighted. In a focused grid it is true for every cell, highlighted ones
// included, so callers test Highlighted first; in an unfocused grid a selected, focused or
// current-row cell gets false from both.
bool OwnColours(IKxGridToColumnConnector& AGrid, TGridDrawState AState) {
  return AGrid.Focused() || (!AState.Contains(gdSelected) && !AState.Contains(gdFocused) && !InCurrentRow(AGrid));
}

// The two field names of a "$first$second" column.
void SplitComposite(const String& AFieldName, String& AFirst, String& ASecond) {
  // "$QTY$UNIT" gives "QTY" and "UNIT"; "$QTY" gives "QTY" and an empty second name. Draw has
  // already checked that the name starts with the "$" dropped here.
  const String rest = AFieldName.substr(1);
  const std::size_t at = rest.find(u'$');
  AFirst = at == String::npos ? rest : rest.substr(0, at);
  ASecond = at == String::npos ? String() : rest.substr(at + 1);
}

int HalfEven(double AValue) { return static_cast<int>(std::nearbyint(AValue)); }

// Something wider than the cell starts at the left edge whatever the alignment. In a cell from 0
// to 100, a width of 14 with margin 4 starts at 4 (left), 43 (centre, margin unused) or 82
// (right).
int ColumnAlignmentLeft(TAlignment AAlignment, const TRect& ARect, int AWidth, int AMargin) {
  if (ARect.Width() < AWidth) return ARect.Left;
  switch (AAlignment) {
    case taRightJustify: return ARect.Right - AWidth - AMargin;
    case taCenter: return ARect.Left + (ARect.Width() - AWidth) / 2;
    default: return ARect.Left + AMargin;
  }
}

}  // namespace

// Chooses the drawing routine in a fixed order: a composite column first, which bypasses both the
// display value and the hook, then protected data, then the display type.
void TKxColExtender::Draw(const TRect& ARect, TGridDrawState AState) {
  fGridDrawState = AState;
  IKxGridToColumnConnector* grid = Grid();
  if (grid == nullptr) return;
  const String fieldName = fColumn != nullptr ? fColumn->GetFieldName() : String();
  if (fActiveOnSystem && !fieldName.empty() && fieldName[0] == u'$') {
    DrawComposite(*grid, ARect, AState);
    return;
  }
  const TKxEvalDisplayResult value = GetDisplayValue(grid->GetDataSet());

  if (const Ref<IKxObjectSpace> space = grid->GetObjectSpace()) {
    if (const Ref<IKxContext> context = CreateContextFromCache(Ref<IInterface>(static_cast<IInterface*>(space.get())))) {
      // The grid instance and the canvas travel as integer addresses, which carry no ownership.
      const auto ref = [](const void* AObject) {
        return Variant(static_cast<long long>(reinterpret_cast<std::intptr_t>(AObject)));
      };
      Variant params = VarArrayOf({ref(grid->GetInstance()), ref(grid->GetCanvas())});
      // Runs before any painting of the cell, so the drawing below goes over what the hook paints.
      // The display value is already computed and no longer changes.
      CallSysEventHook(context, SCanvasForUserDefColumnHook, params);
    }
  }

  // Protected data shows the mask text for percent and difference columns too; only a check column
  // keeps its shape, as a disabled box.
  if (value.ExceptionType == KxEvETDataProtection) {
    if (fDisplayType == uddtCheck)
      DrawCheckBox(*grid, ARect, AState, value.DataBool, false);
    else
      DrawTextCell(*grid, ARect, AState, String(SKxDataProtectionMask));
    return;
  }
  switch (fDisplayType) {
    case uddtCheck: DrawCheckBox(*grid, ARect, AState, value.DataBool, true); break;
    case uddtPercent: DrawPercent(*grid, ARect, value.DataExt, value.Data); break;
    case uddtDifferenceInQuantity: DrawDifference(*grid, ARect, AState, value.Data); break;
    default: DrawTextCell(*grid, ARect, AState, value.Data); break;
  }
}

// The call with an empty text paints the background and sets the font; both field texts then go on
// top with a clear brush. The second field gets a fixed width at the right, and the first ends
// just before it.
void TKxColExtender::DrawComposite(IKxGridToColumnConnector& AGrid, const TRect& ARect, TGridDrawState AState) {
  String firstName;
  String secondName;
  SplitComposite(fColumn->GetFieldName(), firstName, secondName);
  TDataSet* dataSet = AGrid.GetDataSet();
  TField* first = dataSet->FieldByName(firstName);
  TField* second = dataSet->FieldByName(secondName);
  DrawTextCell(AGrid, ARect, AState, String());
  TCanvas& canvas = *AGrid.GetCanvas();
  const TBrushStyle style = canvas.Brush().Style();
  canvas.Brush().SetStyle(bsClear);
  // Takes half the width of "Wy" as one character: with "Wy" 17 pixels wide and a display width of
  // 5, 42.5 is rounded up to 43.
  const int w2 = static_cast<int>(std::ceil(canvas.TextWidth(u"Wy") * second->DisplayWidth() / 2.0));
  String firstText = first->DisplayText();
  int gap = ARect.Width() - w2 - canvas.TextWidth(firstText) - 6;
  // Characters are cut from the front, so the end of the first text stays visible. With a cell of
  // 100 and w2 of 43 there is room for 51 pixels. If even the empty text leaves the gap negative,
  // the loop still ends.
  while (gap < 0 && !firstText.empty()) {
    firstText.erase(0, 1);
    gap = ARect.Width() - w2 - canvas.TextWidth(firstText) - 6;
  }
  const int y = (ARect.Height() - canvas.TextHeight(u"Wy")) / 2;
  canvas.TextOut(ARect.Left + gap, ARect.Top + y, firstText);
  canvas.TextOut(ARect.Right - w2 - 2, ARect.Top + y, second->DisplayText());
  canvas.Brush().SetStyle(style);
}

// Fills the background only for a highlighted cell, or for one in its own colours while
// ActiveRowSelected is false; otherwise the box goes onto what is already there.
void TKxColExtender::DrawCheckBox(IKxGridToColumnConnector& AGrid, const TRect& ARect, TGridDrawState AState,
                                  bool AChecked, bool AEnabled) {
  TCanvas& canvas = *AGrid.GetCanvas();
  TCustomStyleServices& styles = StyleServices();
  if (Highlighted(AGrid, AState)) {
    if (styles.Enabled())
      canvas.Brush().SetColor(styles.GetSystemColor(GetTOLLANColor(
          AGrid.ActiveRowSelected() ? u"acl_ActiveSelectedRecordHavingFocusBack" : u"acl_ActiveRecordHavingFocusBack")));
    else
      canvas.Brush().SetColor(clHighlight);
    canvas.FillRect(ARect);
  } else if (OwnColours(AGrid, AState) && !AGrid.ActiveRowSelected()) {
    TColor back = AGrid.GetColor();
    // When the condition holds but has no back colour, the cell takes the grid's colour and not
    // fBackColor.
    const bool condition = fConditionalFormat && EvalCondition();
    if (condition && fIsCondBackColor)
      back = fCondBackColor;
    else if (!condition && fIsBackColor)
      back = fBackColor;
    canvas.Brush().SetColor(back);
    canvas.FillRect(ARect);
  }
  const int margin = canvas.TextWidth(u" ");
  const TAlignment alignment = fColumn != nullptr ? fColumn->GetAlignment() : taLeftJustify;
  if (!TStyleManager::IsCustomStyleActive()) {
    const int size = 14;
    TRect box;
    box.Left = ColumnAlignmentLeft(alignment, ARect, size, margin);
    box.Top = ARect.Height() < size ? ARect.Top : ARect.Top + (ARect.Height() - size) / 2;
    box.Right = box.Left + size;
    box.Bottom = box.Top + size;
    std::uint32_t state = DFCS_BUTTONCHECK;
    // A disabled box never gets the check mark, so protected data does not show its value. The
    // themed branch below uses the mixed state for the same effect.
    if (!AEnabled)
      state |= DFCS_INACTIVE;
    else if (AChecked)
      state |= DFCS_CHECKED;
    DrawFrameControl(canvas, box, DFC_BUTTON, state);
    return;
  }
  const TThemedElementDetails details = styles.GetElementDetails(
      !AEnabled ? tbCheckBoxMixedNormal : (AChecked ? tbCheckBoxCheckedNormal : tbCheckBoxUncheckedNormal));
  TSize size;
  styles.GetElementSize(canvas.Handle(), details, esActual, size);
  TRect box;
  box.Left = ColumnAlignmentLeft(alignment, ARect, size.cx, margin) - 1;
  box.Top = ARect.Height() < size.cy ? ARect.Top : ARect.Top + (ARect.Height() - size.cy) / 2;
  box.Right = box.Left + size.cx;
  box.Bottom = box.Top + size.cy;
  // Saving and restoring the device context keeps changes made by the style from reaching the next
  // drawing.
  const int saved = canvas.Handle()->SaveDC();
  styles.DrawElement(canvas.Handle(), details, box, &box);
  canvas.Handle()->RestoreDC(saved);
}

// AValue is a fraction, 1 being a full bar. The draw state is not passed in, so the bar looks the
// same in a selected row.
void TKxColExtender::DrawPercent(IKxGridToColumnConnector& AGrid, const TRect& ARect, double AValue,
                                 const String& AText) {
  TCanvas& canvas = *AGrid.GetCanvas();
  canvas.Brush().SetColor(AGrid.GetColor());
  canvas.FillRect(ARect);
  // In a cell 100 wide, 0.25 puts the bar's end 75 pixels before the right edge, and 1.2 puts it
  // 20 beyond, which is cut back and marked as over 100. Rounding decides: 1.004 gives an offset
  // of 0 and still counts as a plain full bar.
  int barRight = ARect.Right - HalfEven(ARect.Width() * (1 - AValue));
  bool over100 = false;
  if (barRight > ARect.Right) {
    barRight = ARect.Right;
    over100 = true;
  }
  TRect inner = ARect;
  inner.Inflate(-1, -1);
  // A negative value would end left of the cell; here it becomes an empty bar.
  barRight = std::max(barRight, inner.Left);
  TColor bar;
  // Over 100 wins over the conditional colour, and EvalCondition is then not called.
  if (over100)
    bar = fIsOver100Color ? fOver100Color : GetTOLLANColor(u"acl_SignalColor_Red");
  else if (fConditionalFormat && fIsCondForeColor && EvalCondition())
    bar = fCondForeColor;
  else if (fIsForeColor)
    bar = fForeColor;
  else
    bar = GetTOLLANColor(u"acl_SignalColor_Green");
  canvas.Brush().SetColor(bar);
  canvas.FillRect(TRect{inner.Left, inner.Top, barRight, inner.Bottom});
  const TColor rest = fIsBackColor ? fBackColor : AGrid.GetColor();
  canvas.Brush().SetColor(rest);
  if (ARect.Right > 1) {
    // For a full bar barRight lies past the right bound, so the remainder is empty and nothing is
    // filled.
    const TRect remainder = IntersectRect(TRect{barRight, inner.Top, ARect.Right - 1, inner.Bottom}, ARect);
    if (!remainder.IsEmpty()) canvas.FillRect(remainder);
  }
  if (over100) {
    const int x = ARect.Right - 1;
    const int t = inner.Top;
    const int b = inner.Bottom;
    const TColor pen = canvas.Pen().Color();
    canvas.Pen().SetColor(clWindow);
    // Covers the top and bottom right corners with the remainder's colour, still set in the brush,
    // so that a bar over 100 ends in a point at half height.
    canvas.Polygon({{x - 5, t}, {x - 1, t}, {x - 1, b - 1}, {x - 5, b - 1}, {x - 1, t + (b - t - 1) / 2}, {x - 5, t}});
    canvas.Pen().SetColor(pen);
  }
  if (fDisplayPercent) {
    const TBrushStyle style = canvas.Brush().Style();
    const TColor font = canvas.Font().Color();
    // With a clear brush the bar stays visible behind the percentage.
    canvas.Brush().SetStyle(bsClear);
    canvas.Font().SetColor(clWindowText);
    canvas.TextOut(ARect.Left + (ARect.Width() - canvas.TextWidth(AText)) / 2 + 1,
                   ARect.Top + (ARect.Height() - canvas.TextHeight(AText)) / 2, AText);
    canvas.Font().SetColor(font);
    canvas.Brush().SetStyle(style);
  }
}

// Splits the sign from the number: "-12.50" is drawn as "12.50" in the column's alignment with "-"
// at the left edge, and "3" gets a "+". "0.00" has no digit from 1 to 9 and so gets no sign.
void TKxColExtender::DrawDifference(IKxGridToColumnConnector& AGrid, const TRect& ARect, TGridDrawState AState,
                                    const String& AText) {
  String shown = AText;
  const std::size_t minus = shown.find(u'-');
  if (minus != String::npos) shown.erase(minus, 1);
  // Has to come before the sign, because it paints the whole cell; the sign then uses the font it
  // leaves on the canvas.
  DrawTextCell(AGrid, ARect, AState, shown);
  String sign;
  if (minus != String::npos)
    sign = u"-";
  else if (AText.find_first_of(u"123456789") != String::npos)
    sign = u"+";
  if (sign.empty()) return;
  TCanvas& canvas = *AGrid.GetCanvas();
  const int margin = canvas.TextWidth(u" ");
  const TRect place{ARect.Left, ARect.Top, ARect.Left + margin + canvas.TextWidth(sign), ARect.Bottom};
  canvas.TextRect(place, ARect.Left + margin, ARect.Top + 2, sign);
}

// Settles font and background first, then writes the text. Font changes, and the brush colour of a
// plain background, stay on the canvas afterwards, and DrawComposite and DrawDifference build on
// that.
void TKxColExtender::DrawTextCell(IKxGridToColumnConnector& AGrid, const TRect& ARect, TGridDrawState AState,
                                  const String& AText) {
  TCanvas& canvas = *AGrid.GetCanvas();
  const int margin = canvas.TextWidth(u" ");
  const int y = (ARect.Height() - canvas.TextHeight(AText)) / 2;
  bool hasBack = false;
  TColor back = clNone;
  const bool highlighted = Highlighted(AGrid, AState);
  const bool own = OwnColours(AGrid, AState);
  if (highlighted) {
    TColumn* column = fColumn != nullptr ? fColumn->GetInstance() : nullptr;
    AGrid.DefaultDrawColumnCell(ARect, fColumn != nullptr ? fColumn->GetIndex() : 0, column, AState);
  } else if (!AGrid.ActiveRowSelected()) {
    // Styles are only added to those the canvas font already has. When the condition holds, the
    // column's own styles and colours are not consulted, even where the condition sets none.
    TFontStyles styles = canvas.Font().Style();
    if (fConditionalFormat && EvalCondition()) {
      if (fCondBold) styles.Include(fsBold);
      if (fCondItalic) styles.Include(fsItalic);
      if (own && fIsCondForeColor) canvas.Font().SetColor(fCondForeColor);
      if (fIsCondBackColor) {
        hasBack = true;
        back = fCondBackColor;
      }
    } else {
      if (fBold) styles.Include(fsBold);
      if (fItalic) styles.Include(fsItalic);
      if (own && fIsForeColor) canvas.Font().SetColor(fForeColor);
      if (fIsBackColor) {
        hasBack = true;
        back = fBackColor;
      }
    }
    canvas.Font().SetStyle(styles);
    // The expression's colour replaces both the conditional and the column's back colour.
    if (!CFxString::IsBlank(fExpressionBackColor)) {
      hasBack = true;
      back = EvalExpressionBackColor();
    }
    // A rounded background leaves the brush alone here, since it is filled separately below.
    if (hasBack && !fBackFillRectangle && own) canvas.Brush().SetColor(back);
  }
  // Highlighted cells skipped the colour choice above, so the expression is their only source of a
  // rounded background other than the grid's colour.
  if (fBackFillRectangle && highlighted && !CFxString::IsBlank(fExpressionBackColor)) {
    hasBack = true;
    back = EvalExpressionBackColor();
  }
  const int width = canvas.TextWidth(AText);
  // With a cell from 0 to 100, a text 30 wide and margin 4, x is 4 (left), 35 (centre) or 66
  // (right).
  int x = ARect.Left + margin;
  const TAlignment alignment = fColumn != nullptr ? fColumn->GetAlignment() : taLeftJustify;
  if (alignment == taRightJustify) x = ARect.Right - width - margin;
  if (alignment == taCenter) x = ARect.Left + ARect.Width() / 2 - width / 2;
  if (fBackFillRectangle) {
    const TColor fill = hasBack ? back : AGrid.GetColor();
    const TColor pen = canvas.Pen().Color();
    const TColor brush = canvas.Brush().Color();
    canvas.Pen().SetColor(fill);
    canvas.Brush().SetColor(fill);
    canvas.RoundRect(ARect.Left + 3, ARect.Top + 3, ARect.Right - 3, ARect.Bottom - 3, 3, 3);
    canvas.Pen().SetColor(pen);
    canvas.Brush().SetColor(brush);
    const TBrushStyle style = canvas.Brush().Style();
    // Keeps the text output from painting a box over the rounded fill.
    canvas.Brush().SetStyle(bsClear);
    if (fIsForeColor) canvas.Font().SetColor(fForeColor);
    canvas.TextOut(x, ARect.Top + y, AText);
    canvas.Brush().SetStyle(style);
  } else {
    canvas.TextRect(ARect, x, ARect.Top + y, AText);
  }
}

}  // namespace kx
