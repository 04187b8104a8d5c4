// Style hooks: while a custom style is active, a windowed control whose class has a hook
// registered with the style engine gets an instance, and the hook sees every message before the
// control does; a message the hook marks handled goes no further. The mouse-tracking hook knows
// whether the mouse is over its control; the scrolling hook keeps the states, rectangles and
// thumb position of the window's scroll bars as the style draws them.
#pragma once

#include "platform/gfx/Themes.h"
#include "platform/ui/Controls.h"

namespace kx {

class TStyleHook : public TObject {
 public:
  explicit TStyleHook(TWinControl* AControl) : fControl(AControl) {}
  String ClassName() const override { return u"TStyleHook"; }
  static const TStyleHookClassInfo* Class();
  // The registered class this hook was made from.
  virtual TStyleHookClass HookClass() const { return Class(); }

  TWinControl* Control() const { return fControl; }
  // True when the hook handled the message; the control does not see it then.
  bool HandleMessage(TMessage& AMessage);
  bool Handled() const { return fHandled; }
  void Invalidate() { fControl->Invalidate(); }

 protected:
  virtual void WndProc(TMessage& AMessage);
  void SetHandled(bool AValue) { fHandled = AValue; }
  // Passes the message to the control's own handling and marks it handled.
  void CallDefaultProc(TMessage& AMessage);

  TWinControl* fControl;

 private:
  bool fHandled = false;
  bool fInDefault = false;
};

class TMouseTrackControlStyleHook : public TStyleHook {
 public:
  explicit TMouseTrackControlStyleHook(TWinControl* AControl) : TStyleHook(AControl) {}
  String ClassName() const override { return u"TMouseTrackControlStyleHook"; }
  static const TStyleHookClassInfo* Class();
  TStyleHookClass HookClass() const override { return Class(); }
  bool MouseInControl() const { return fMouseInControl; }

 protected:
  void WndProc(TMessage& AMessage) override;
  virtual void MouseEnter() { Invalidate(); }
  virtual void MouseLeave() { Invalidate(); }

 private:
  bool fMouseInControl = false;
};

// Rectangles are in the control's window coordinates (its bounds at 0, 0).
class TScrollingStyleHook : public TMouseTrackControlStyleHook {
 public:
  explicit TScrollingStyleHook(TWinControl* AControl);
  String ClassName() const override { return u"TScrollingStyleHook"; }
  static const TStyleHookClassInfo* Class();
  TStyleHookClass HookClass() const override { return Class(); }

  bool VertScrollBarVisible() const;
  bool HorzScrollBarVisible() const;
  TRect VertScrollRect() const;
  TRect VertUpButtonRect() const;
  TRect VertDownButtonRect() const;
  TRect VertTrackRect() const;
  TRect VertSliderRect() const;
  TRect HorzScrollRect() const;
  TRect HorzUpButtonRect() const;
  TRect HorzDownButtonRect() const;
  TRect HorzTrackRect() const;
  TRect HorzSliderRect() const;
  // The thumb's offset within the track for a scroll position.
  int VertThumbOffset() const;
  int HorzThumbOffset() const;

  TThemedScrollBar VertUpState() const { return fVertUpState; }
  TThemedScrollBar VertDownState() const { return fVertDownState; }
  TThemedScrollBar VertSliderState() const { return fVertSliderState; }
  TThemedScrollBar HorzUpState() const { return fHorzUpState; }
  TThemedScrollBar HorzDownState() const { return fHorzDownState; }
  TThemedScrollBar HorzSliderState() const { return fHorzSliderState; }

 protected:
  void WndProc(TMessage& AMessage) override;
  void MouseLeave() override;

 private:
  void UpdateStates(TPoint APoint, bool APressed);
  TRect SliderRect(int ABar, const TRect& ATrack) const;
  TThemedScrollBar fVertUpState = tsArrowBtnUpNormal;
  TThemedScrollBar fVertDownState = tsArrowBtnDownNormal;
  TThemedScrollBar fVertSliderState = tsThumbBtnVertNormal;
  TThemedScrollBar fHorzUpState = tsArrowBtnLeftNormal;
  TThemedScrollBar fHorzDownState = tsArrowBtnRightNormal;
  TThemedScrollBar fHorzSliderState = tsThumbBtnHorzNormal;
};

}  // namespace kx
