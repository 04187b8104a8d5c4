// The speed button that tool bars, grids and dialogs place: its glyph may come from a named image
// list of the registry (ImageListName, ImageIndex), so a form names an image instead of carrying
// a bitmap, and it may carry a drop-down menu that opens below it on mouse-down, marked by a small
// arrow at the right edge of the face.
//
// Choices of this build: the parent form "cancels its mouse mode" by releasing the mouse capture.
#pragma once

#include "controls/uVCLSpeedButton.h"
#include "platform/ui/Menus.h"

namespace kx {

class TKCLCustSpeedButton : public TVCLSpeedButton {
  KX_PUBLISHED(TKCLCustSpeedButton)
 public:
  explicit TKCLCustSpeedButton(TComponent* AOwner);

  TPopupMenu* DropDownMenu() const { return fDropDownMenu; }
  void SetDropDownMenu(TPopupMenu* AValue);
  bool MarkDropDown() const { return fMarkDropDown; }
  void SetMarkDropDown(bool AValue);
  String ImageListName() const { return fImageListName; }
  // EImageListACe for a name the registry lacks (after storing it).
  void SetImageListName(const String& AValue);
  // The index in the named list (it hides the image list's index of the plain button).
  int ImageIndex() const { return fImageIndex; }
  void SetImageIndex(int AValue);
  // A glyph taken from a named list is not written to a form file.
  bool IsGlyphStored() const { return fImageListName.empty() || fImageIndex < 0; }

  // Shows the menu even when its own AutoPopup is off; whether it was shown.
  bool CheckBtnMenuDropDown();
  static int DropDownArrowWidth() { return 11; }
  // Client coordinates: below the button, at its left, right or middle by the menu's alignment.
  TPoint GetDropDownPoint() const;
  TRect GetPaintRect(const TRect& ABoundingRect) override;

 protected:
  void MouseDown(TMouseButton AButton, TShiftState AShift, int X, int Y) override;
  void Paint() override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  bool DoDropDown(TPoint APoint, bool AForced);
  void DrawDropDownMarker(int X, int Y);

 private:
  void LoadNamedGlyph();
  TPopupMenu* fDropDownMenu = nullptr;
  bool fMarkDropDown = true;
  String fImageListName;
  int fImageIndex = -1;
};

class TKCLSpeedButton : public TKCLCustSpeedButton {
  KX_PUBLISHED(TKCLSpeedButton)
 public:
  explicit TKCLSpeedButton(TComponent* AOwner) : TKCLCustSpeedButton(AOwner) {}
};

}  // namespace kx
