/*
 * Holds a number within a range and shows it as the caption of an associated control. Button
 * presses and arrow keys both go through Step, which works out the next value and hands it to
 * SetPosition, where it is clamped and the caption rewritten if it changed. A change of either
 * limit passes through SetPosition too, so the position stays in range. The associated control is
 * not owned; a free notification clears the pointer when it goes.
 */
#include "platform/ui/UpDowns.h"

#include <algorithm>
#include <memory>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Messages.h"

namespace kx {

const TClassInfo& TCustomUpDown::StaticClassInfo() {
  static const TClassInfo info(u"TCustomUpDown", &TWinControl::StaticClassInfo(),
                               {Published(u"Min", &TCustomUpDown::Min, &TCustomUpDown::SetMin),
                                Published(u"Max", &TCustomUpDown::Max, &TCustomUpDown::SetMax),
                                Published(u"Position", &TCustomUpDown::Position, &TCustomUpDown::SetPosition)});
  return info;
}

const TClassInfo& TUpDown::StaticClassInfo() {
  static const TClassInfo info(u"TUpDown", &TCustomUpDown::StaticClassInfo());
  return info;
}

TCustomUpDown::TCustomUpDown(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 17, 25); }

// A minimum above Max pulls Max up with it, since std::clamp in SetPosition needs its limits in
// order. With 0 to 100 and position 40, SetMin(120) gives a range of 120 to 120 and position 120.
void TCustomUpDown::SetMin(int AValue) {
  fMin = AValue;
  if (fMax < fMin) fMax = fMin;
  SetPosition(fPosition);
}

void TCustomUpDown::SetMax(int AValue) {
  fMax = AValue;
  if (fMin > fMax) fMin = fMax;
  SetPosition(fPosition);
}

void TCustomUpDown::SetPosition(int AValue) {
  AValue = std::clamp(AValue, fMin, fMax);
  if (fPosition == AValue) return;
  fPosition = AValue;
  UpdateAssociate();
}

void TCustomUpDown::SetOrientation(TUDOrientation AValue) {
  fOrientation = AValue;
  Invalidate();
}

void TCustomUpDown::SetAssociate(TWinControl* AValue) {
  if (fAssociate != nullptr) fAssociate->RemoveFreeNotification(this);
  fAssociate = AValue;
  if (AValue != nullptr) AValue->FreeNotification(this);
  UpdateAssociate();
}

void TCustomUpDown::UpdateAssociate() {
  if (fAssociate != nullptr) fAssociate->SetCaption(IntToStr(fPosition));
}

void TCustomUpDown::Notification(TComponent* AComponent, TOperation AOperation) {
  TWinControl::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == fAssociate) fAssociate = nullptr;
}

// A wrapped step lands on the opposite limit and drops the remainder: from 90 in 0 to 100 with an
// increment of 30, 120 becomes 0. Without wrap SetPosition holds it at 100. OnClick fires even
// when the position did not move.
void TCustomUpDown::Step(TUDBtnType AButton) {
  int next = fPosition + (AButton == btNext ? fIncrement : -fIncrement);
  if (fWrap && next > fMax) next = fMin;
  else if (fWrap && next < fMin) next = fMax;
  SetPosition(next);
  if (OnClick) OnClick(this, AButton);
}

void TCustomUpDown::PaintWindow(HDC ADC) {
  TCanvas canvas;
  // The context belongs to the caller, hence the deleter that does nothing.
  canvas.SetContext(std::shared_ptr<TDeviceContext>(ADC, [](TDeviceContext*) {}));
  const TRect client = ClientRect();
  const bool vertical = fOrientation == udVertical;
  // An odd height rounds down for the first button: 25 gives 12 rows above and 13 below, the same
  // division MouseDown uses to tell the buttons apart.
  const TRect first = vertical ? Rect(0, 0, client.Right, client.Bottom / 2) : Rect(0, 0, client.Right / 2, client.Bottom);
  const TRect second = vertical ? Rect(0, first.Bottom, client.Right, client.Bottom)
                                : Rect(first.Right, 0, client.Right, client.Bottom);
  const TColor glyph = Enabled() ? clWindowText : clGrayText;
  for (const TRect& button : {first, second}) {
    canvas.Brush().SetColor(clBtnFace);
    canvas.FillRect(button);
    canvas.Pen().SetColor(clBtnShadow);
    canvas.Brush().SetStyle(bsClear);
    canvas.Rectangle(button);
    canvas.Brush().SetStyle(bsSolid);
  }
  canvas.Pen().SetColor(glyph);
  canvas.Brush().SetColor(glyph);
  const TPoint a = Point(first.Left + first.Width() / 2, first.Top + first.Height() / 2);
  const TPoint b = Point(second.Left + second.Width() / 2, second.Top + second.Height() / 2);
  if (vertical) {
    canvas.Polygon({Point(a.X - 3, a.Y + 1), Point(a.X + 3, a.Y + 1), Point(a.X, a.Y - 2)});
    canvas.Polygon({Point(b.X - 3, b.Y - 1), Point(b.X + 3, b.Y - 1), Point(b.X, b.Y + 2)});
  } else {
    canvas.Polygon({Point(a.X + 1, a.Y - 3), Point(a.X + 1, a.Y + 3), Point(a.X - 2, a.Y)});
    canvas.Polygon({Point(b.X - 1, b.Y - 3), Point(b.X - 1, b.Y + 3), Point(b.X + 2, b.Y)});
  }
}

void TCustomUpDown::MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  TWinControl::MouseDown(AButton, AShift, X, Y);
  if (AButton != mbLeft || !Enabled()) return;
  // The upper (vertical) or right (horizontal) button counts up.
  const bool next = fOrientation == udVertical ? Y < ClientHeight() / 2 : X >= ClientWidth() / 2;
  Step(next ? btNext : btPrev);
}

// The base class sees the key first and may change it; a key handled here is set to 0 to mark it
// as used.
void TCustomUpDown::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  TWinControl::KeyDown(AKey, AShift);
  if (AKey == VK_UP || AKey == VK_RIGHT) {
    Step(btNext);
    AKey = 0;
  } else if (AKey == VK_DOWN || AKey == VK_LEFT) {
    Step(btPrev);
    AKey = 0;
  }
}

}  // namespace kx
