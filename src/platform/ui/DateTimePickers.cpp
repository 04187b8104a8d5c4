/*
 * Shows one date or time value as text in an edit-like frame and lets keys and clicks change it.
 * Input handlers don't touch the fields themselves: they go through SetDateTime and SetChecked,
 * which store the value, ask for a repaint and then raise OnChange. PaintWindow rebuilds the whole
 * picture from the fields on each call, so a setter needs only Invalidate.
 */
#include "platform/ui/DateTimePickers.h"

#include <cmath>
#include <memory>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/ui/Messages.h"
#include "platform/ui/StdCtrls.h"

namespace kx {

namespace {
constexpr int kArrowWidth = 17;
constexpr int kBoxSize = 13;
// Date-times count in days, so a minute is 1/1440.
constexpr double kMinute = 1.0 / (24 * 60);
}  // namespace

const TClassInfo& TDateTimePicker::StaticClassInfo() {
  static const TClassInfo info(u"TDateTimePicker", &TWinControl::StaticClassInfo(),
                               {Published(u"DateTime", &TDateTimePicker::DateTime, &TDateTimePicker::SetDateTime),
                                Published(u"Checked", &TDateTimePicker::Checked, &TDateTimePicker::SetChecked)});
  return info;
}

TDateTimePicker::TDateTimePicker(TComponent* AOwner) : TWinControl(AOwner), fDateTime(Now()) {
  SetBounds(0, 0, 186, 21);
  SetTabStop(true);
  SetColor(clWindow);
}

void TDateTimePicker::SetDateTime(TDateTime AValue) {
  // An equal value stops here, so a handler that writes the same value back does not raise
  // OnChange again.
  if (fDateTime == AValue) return;
  fDateTime = AValue;
  Invalidate();
  OnChange(this);
}

void TDateTimePicker::SetKind(TDateTimeKind AValue) {
  fKind = AValue;
  Invalidate();
}

void TDateTimePicker::SetShowCheckbox(bool AValue) {
  fShowCheckbox = AValue;
  Invalidate();
}

void TDateTimePicker::SetChecked(bool AValue) {
  if (fChecked == AValue) return;
  fChecked = AValue;
  Invalidate();
  OnChange(this);
}

String TDateTimePicker::DisplayText() const {
  const TFormatSettings& settings = FormatSettings();
  return FormatDateTime(fKind == dtkDate ? settings.ShortDateFormat : settings.LongTimeFormat, fDateTime);
}

// Reserves the room for the edge that Dispatch paints on WM_NCPAINT.
TRect TDateTimePicker::NonClientEdges() const { return ClientEdgeAround(TWinControl::NonClientEdges()); }

void TDateTimePicker::PaintWindow(HDC ADC) {
  TCanvas canvas;
  // The empty deleter makes the canvas borrow ADC; a normal shared_ptr would delete the caller's
  // context when painting ends.
  canvas.SetContext(std::shared_ptr<TDeviceContext>(ADC, [](TDeviceContext*) {}));
  const TRect client = ClientRect();
  canvas.Brush().SetColor(Enabled() ? Color() : clBtnFace);
  canvas.FillRect(client);
  int left = 2;
  const int mid = client.Height() / 2;
  if (fShowCheckbox) {
    // With a client height of 17, mid is 8 and the box spans 2 to 15 both ways; the text then
    // starts at 19.
    const TRect box = Rect(left, mid - kBoxSize / 2, left + kBoxSize, mid - kBoxSize / 2 + kBoxSize);
    canvas.Pen().SetColor(clBtnShadow);
    canvas.Brush().SetColor(clWindow);
    canvas.Rectangle(box);
    if (fChecked) {
      canvas.Pen().SetColor(clWindowText);
      canvas.Polyline({Point(box.Left + 3, mid), Point(box.Left + 5, mid + 3), Point(box.Right - 3, mid - 3)});
    }
    left = box.Right + 4;
  }
  canvas.Font().Assign(&Font());
  if (!Enabled() || (fShowCheckbox && !fChecked)) canvas.Font().SetColor(clGrayText);
  canvas.Brush().SetStyle(bsClear);
  // With the focus the value is highlighted, as the field being edited is on the platform.
  const String text = DisplayText();
  // The height comes from a fixed sample, so the text's vertical place does not depend on the
  // value shown.
  const TRect textRect = Bounds(left, (client.Height() - canvas.TextHeight(u"Wy")) / 2, canvas.TextWidth(text),
                                canvas.TextHeight(u"Wy"));
  if (Focused() && Enabled()) {
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(clHighlight);
    canvas.FillRect(textRect);
    canvas.Brush().SetStyle(bsClear);
    // Set after the grey above, so a focused picker with its box unchecked still gets the
    // highlight's text colour.
    canvas.Font().SetColor(clHighlightText);
  }
  canvas.TextOut(textRect.Left, textRect.Top, text);
  // The arrow's fills below need a solid brush again.
  canvas.Brush().SetStyle(bsSolid);
  if (fKind == dtkDate) {
    const TRect arrow = Rect(client.Right - kArrowWidth, client.Top, client.Right, client.Bottom);
    canvas.Brush().SetColor(clBtnFace);
    canvas.FillRect(arrow);
    canvas.Pen().SetColor(Enabled() ? clWindowText : clGrayText);
    canvas.Brush().SetColor(Enabled() ? clWindowText : clGrayText);
    // For a client right edge of 182 the button spans 165 to 182, cx is 173 and the triangle runs
    // from 169 to 177.
    const int cx = arrow.Left + arrow.Width() / 2;
    canvas.Polygon({Point(cx - 4, mid - 2), Point(cx + 4, mid - 2), Point(cx, mid + 2)});
  }
}

void TDateTimePicker::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  // The inherited handler goes first; if it zeroes AKey, no branch below matches. A key used here
  // is zeroed in turn to mark it as handled.
  TWinControl::KeyDown(AKey, AShift);
  const double step = fKind == dtkDate ? 1.0 : kMinute;
  if (AKey == VK_UP) {
    SetDateTime(fDateTime + step);
    AKey = 0;
  } else if (AKey == VK_DOWN) {
    SetDateTime(fDateTime - step);
    AKey = 0;
  } else if (AKey == VK_SPACE && fShowCheckbox) {
    SetChecked(!fChecked);
    AKey = 0;
  }
}

void TDateTimePicker::MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  TWinControl::MouseDown(AButton, AShift, X, Y);
  if (AButton != mbLeft) return;
  if (CanFocus() && !Focused()) SetFocus();
  // Only X is tested: 2 to 14 toggles the box at any height.
  if (fShowCheckbox && X >= 2 && X < 2 + kBoxSize) SetChecked(!fChecked);
}

void TDateTimePicker::Dispatch(TMessage& AMessage) {
  TWinControl::Dispatch(AMessage);
  // Painted after the inherited handling, so the edge lies over whatever that drew.
  if (AMessage.Msg == WM_NCPAINT) PaintControlClientEdge(*this, AMessage);
  // The value shows the focus.
  if (AMessage.Msg == WM_SETFOCUS || AMessage.Msg == WM_KILLFOCUS) Invalidate();
}

}  // namespace kx
