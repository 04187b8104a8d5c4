// The style hook that carries the platform button's behaviour under a style: press tracking by
// mouse and space key, the hover state, the split button's drop-down, painting through an
// overridable DrawButton (which draws nothing here) on a background the style provides.
//
// Linux build: the platform style manager has no animations (AnimationsEnabled is false), so
// InternalPaint never starts a buffered animation and every paint goes straight to Paint; a
// dialog id of a child window does not exist, so BN_CLICKED carries 0 as the id. "The window under
// the mouse" is the button when the point lies in its client area.
#pragma once

#include "platform/ui/StdCtrls.h"
#include "platform/ui/StyleHooks.h"

namespace kx {

class TVclButtonStyleHook : public TMouseTrackControlStyleHook {
 public:
  explicit TVclButtonStyleHook(TWinControl* AControl);
  String ClassName() const override { return u"TVclButtonStyleHook"; }
  static const TStyleHookClassInfo* Class();
  TStyleHookClass HookClass() const override { return Class(); }

  bool Pressed() const { return FPressed; }
  bool MouseDown() const { return FMouseDown; }
  bool DroppedDown() const { return FDropDown; }

 protected:
  void WndProc(TMessage& AMessage) override;
  bool InternalPaint(HDC ADC) override;
  void PaintBackground(TCanvas& ACanvas) override;
  void MouseEnter() override;
  void MouseLeave() override;
  virtual void DrawButton(TCanvas& ACanvas, bool AMouseInControl);
  // The point (client coordinates) lies on the drop-down part of a split button with a menu.
  bool OnDropDownPart(int X) const;

  bool FOldMouseInControl = false;
  bool FPressed = false;
  bool FMouseDown = false;
  bool FDropDown = false;
};

}  // namespace kx
