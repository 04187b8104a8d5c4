/*
 * Gives a button a glyph looked up by list name and index, and a menu that opens on mouse-down.
 * Setting the name or the index loads the glyph as soon as both are usable, so the two may be set
 * in either order. Both ways of opening the menu meet in DoDropDown. The arrow and the narrowed
 * face depend on the same condition, a menu that is set and marked, and must keep doing so to stay
 * aligned.
 */
#include "controls/uKCLSpeedButton.h"

#include "app/iTollanStyleManagerACe.h"
#include "controls/uImageListACe.h"
#include "controls/uKCLImageList.h"
#include "core/KxAppServices.h"
#include "platform/ui/Forms.h"

namespace kx {

const TClassInfo& TKCLCustSpeedButton::StaticClassInfo() {
  static const TClassInfo info(u"TKCLCustSpeedButton", &TVCLSpeedButton::StaticClassInfo());
  return info;
}

TKCLCustSpeedButton::TKCLCustSpeedButton(TComponent* AOwner) : TVCLSpeedButton(AOwner) {
  fControlStyle.Include(csReplicatable);
  fMarkDropDown = true;
  fImageIndex = -1;
}

void TKCLCustSpeedButton::SetDropDownMenu(TPopupMenu* AValue) {
  fDropDownMenu = AValue;
  // The menu may have another owner; asking for the notice lets Notification clear the pointer
  // when the menu is freed.
  if (AValue != nullptr) AValue->FreeNotification(this);
  if (fMarkDropDown) Invalidate();
}

void TKCLCustSpeedButton::SetMarkDropDown(bool AValue) {
  fMarkDropDown = AValue;
  Invalidate();
}

void TKCLCustSpeedButton::Notification(TComponent* AComponent, TOperation AOperation) {
  TVCLSpeedButton::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == fDropDownMenu) fDropDownMenu = nullptr;
}

void TKCLCustSpeedButton::LoadNamedGlyph() {
  LoadImageListBitmap(Glyph(), fImageListName, fImageIndex);
  // The registry lives in the top context; without it the cast fails, as it should.
  const Ref<IKxImageListACe> registry = As<IKxImageListACe>(ApplicationContext());
  if (registry) SetNumGlyphs(registry->GetGlyphCount(fImageListName));
  // At another density the glyph comes from the named list as it draws there (from the strip
  // drawn for that density), looked up by name each time, as the list may be reloaded.
  ButtonGlyph().DenseStrip = [name = fImageListName, index = fImageIndex](int ADpi) -> TSurfaceRef {
    // The lambda holds its own copies of the name and index and reads nothing from the button. A
    // missing context, list or index yields an empty surface.
    Ref<IKxImageListACe> images;
    const Ref<IKxApplicationContext> context = ApplicationContext();
    if (!context || !Supports<IKxImageListACe>(context.get(), images) || !images->ImageListExists(name)) return {};
    TKCLImageList* list = images->GetImageList(name);
    if (list == nullptr || index < 0 || index >= list->Count()) return {};
    return list->ImageForDpi(index, ADpi);
  };
  Invalidate();
}

void TKCLCustSpeedButton::SetImageIndex(int AValue) {
  // Negative values are ignored, so an index once set can be changed but not taken back to -1.
  if (AValue == fImageIndex || AValue < 0) return;
  fImageIndex = AValue;
  if (!fImageListName.empty()) LoadNamedGlyph();
}

void TKCLCustSpeedButton::SetImageListName(const String& AValue) {
  if (AValue == fImageListName) return;
  fImageListName = AValue;
  if (!fImageListName.empty() && fImageIndex >= 0) LoadNamedGlyph();
}

// For a button 100 wide and 24 high, left alignment gives (-1, 24), right (101, 24) and centre
// (50, 24).
TPoint TKCLCustSpeedButton::GetDropDownPoint() const {
  if (fDropDownMenu == nullptr) return Point(0, 0);
  switch (fDropDownMenu->Alignment) {
    case paLeft: return Point(-1, Height());
    case paRight: return Point(Width() + 1, Height());
    case paCenter: return Point(Width() / 2, Height());
  }
  return Point(0, 0);
}

bool TKCLCustSpeedButton::DoDropDown(TPoint APoint, bool AForced) {
  if (ComponentState().Contains(csDesigning) || fDropDownMenu == nullptr) return false;
  if (!AForced && !fDropDownMenu->AutoPopup) return false;
  if (GetParentForm(this) != nullptr && GetCaptureControl() != nullptr) SetCaptureControl(nullptr);
  // Set before Popup, which returns only after the menu has closed, so the menu's handlers can
  // already see which button opened it.
  fDropDownMenu->PopupComponent = this;
  const TPoint screen = ClientToScreen(APoint);
  fDropDownMenu->Popup(screen.X, screen.Y);
  return true;
}

bool TKCLCustSpeedButton::CheckBtnMenuDropDown() { return DoDropDown(GetDropDownPoint(), true); }

void TKCLCustSpeedButton::MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) {
  TVCLSpeedButton::MouseDown(AButton, AShift, X, Y);
  // The popup returns when the menu has closed: the press ends as a mouse-up would end it.
  if (DoDropDown(GetDropDownPoint(), false)) MouseUp(AButton, AShift, X, Y);
}

// Takes the arrow's 11 pixels off the face: a right edge of 60 becomes 49, the column where Paint
// starts the marker.
TRect TKCLCustSpeedButton::GetPaintRect(const TRect& ABoundingRect) {
  TRect result = TVCLSpeedButton::GetPaintRect(ABoundingRect);
  if (fMarkDropDown && fDropDownMenu != nullptr) result.Right -= DropDownArrowWidth();
  return result;
}

void TKCLCustSpeedButton::Paint() {
  TVCLSpeedButton::Paint();
  if (fMarkDropDown && fDropDownMenu != nullptr) {
    const TRect client = ClientRect();
    DrawDropDownMarker(client.Right - DropDownArrowWidth(), client.Top + client.Height() / 2);
  }
}

void TKCLCustSpeedButton::DrawDropDownMarker(int X, int Y) {
  const auto draw = [this](int AX, int AY, TColor AColor) {
    TCanvas& canvas = Canvas();
    // Four rows of 7, 5, 3 and 1 pixels, each starting one pixel further right, form a triangle
    // pointing down.
    for (int row = 0; row < 4; ++row)
      for (int x = AX + row; x <= AX + 6 - row; ++x) canvas.SetPixel(x, AY - 1 + row, AColor);
  };
  if (State() == bsDisabled) {
    // The highlight copy goes first, one pixel right and down; the shadow copy over it then leaves
    // an engraved edge.
    draw(X + 1, Y + 1, clBtnHighlight);
    draw(X, Y, clBtnShadow);
  } else {
    draw(X, Y, clBtnText);
  }
}

const TClassInfo& TKCLSpeedButton::StaticClassInfo() {
  static const TClassInfo info(u"TKCLSpeedButton", &TKCLCustSpeedButton::StaticClassInfo());
  return info;
}

}  // namespace kx
