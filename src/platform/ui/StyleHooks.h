// Style hooks: while a custom style is active, a windowed control whose class has a hook
// registered with the style engine gets an instance, and the hook sees every message before the
// control does; a message the hook marks handled goes no further. The mouse-tracking hook knows
// whether the mouse is over its control; the scrolling hook keeps the states, rectangles and
// thumb position of the window's scroll bars as the style draws them. The tab-control hook paints
// a tab control's strip (the pane, each tab, the hot tab under the mouse) from what the control's
// own tab strip answers.
#pragma once

#include <vector>

#include "platform/gfx/Themes.h"
#include "platform/gfx/ImgList.h"
#include "platform/ui/ComCtrls.h"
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
  virtual bool HandleMessage(TMessage& AMessage);
  bool Handled() const { return fHandled; }
  void Invalidate() { fControl->Invalidate(); }

  // Which of the control's painting the hook takes over: the client area (Paint, on WM_PAINT),
  // the background (PaintBackground, on WM_ERASEBKGND), the frame (PaintNC, on WM_NCPAINT). The
  // Linux build paints straight into the context the message brings, double-buffered or not:
  // the context is already an off-screen surface.
  bool OverridePaint() const { return fOverridePaint; }
  bool OverrideEraseBkgnd() const { return fOverrideEraseBkgnd; }
  bool OverridePaintNC() const { return fOverridePaintNC; }
  bool DoubleBuffered() const { return fDoubleBuffered; }

 protected:
  virtual void WndProc(TMessage& AMessage);
  // A hook may paint the window another way first (an animation); true: painted, Paint is not called.
  virtual bool InternalPaint(HDC) { return false; }
  virtual void Paint(TCanvas&) {}
  virtual void PaintBackground(TCanvas&) {}
  virtual void PaintNC(TCanvas&) {}
  // The control's text in the control's font; in the element's text colour when the style has
  // one and the control is disabled or lets the style choose its font colour.
  void DrawControlText(TCanvas& ACanvas, const TThemedElementDetails& ADetails, StringView AText, TRect& ARect,
                       unsigned AFlags);
  bool fOverridePaint = false;
  bool fOverrideEraseBkgnd = false;
  bool fOverridePaintNC = false;
  bool fDoubleBuffered = false;
  void SetHandled(bool AValue) { fHandled = AValue; }
  // Passes the message to the control's own handling and marks it handled.
  void CallDefaultProc(TMessage& AMessage);

  TWinControl* fControl;

 private:
  bool fHandled = false;
  // The messages passed on to the control and not yet back, innermost last.
  std::vector<const TMessage*> fPassedOn;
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
  void SetMouseInControl(bool AValue) { fMouseInControl = AValue; }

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
  // The scroll position the dragged thumb stands for (the last one computed while dragging).
  float ScrollPos() const { return fScrollPos; }

  // The bars as the style draws them, on the window's non-client context. The kernel's windows
  // draw bars of their own in their non-client painting, so the platform's hook adds none; a
  // descendant draws them here.
  virtual void DrawHorzScroll(HDC) {}
  virtual void DrawVertScroll(HDC) {}
  // The bars painted again: the kernel repaints whole windows, frame included, so the window
  // is invalidated.
  virtual void PaintScroll();

 protected:
  void WndProc(TMessage& AMessage) override;
  void MouseLeave() override;
  // The frame and the bars: DrawBorder, then the two bars. Runs when a descendant takes the
  // non-client painting over (fOverridePaintNC); the platform's own hook leaves it to the window.
  void PaintNC(TCanvas& ACanvas) override;
  // The window's own non-client painting (its frame, and its bars as it draws them).
  virtual void DrawBorder(TCanvas& ACanvas);
  void SetScrollPos(float AValue) { fScrollPos = AValue; }
  // A thumb of the window's own bars is dragged by the kernel, which tells each position it
  // reaches by WM_HSCROLL or WM_VSCROLL (SB_THUMBTRACK, SB_THUMBPOSITION): while that bar's thumb
  // is pressed, the position kept for it follows. A descendant that holds those messages back
  // passes them here first.
  void FollowThumb(const TMessage& AMessage);

 private:
  void UpdateStates(TPoint APoint, bool APressed);
  TPoint WindowPointOf(LPARAM AClientPoint) const;
  TRect SliderRect(int ABar, const TRect& ATrack) const;
  TThemedScrollBar fVertUpState = tsArrowBtnUpNormal;
  TThemedScrollBar fVertDownState = tsArrowBtnDownNormal;
  TThemedScrollBar fVertSliderState = tsThumbBtnVertNormal;
  TThemedScrollBar fHorzUpState = tsArrowBtnLeftNormal;
  TThemedScrollBar fHorzDownState = tsArrowBtnRightNormal;
  TThemedScrollBar fHorzSliderState = tsThumbBtnHorzNormal;
  float fScrollPos = 0;
};

// The list box's hook: the scrolling hook's border and scroll bars around the list.
class TListBoxStyleHook : public TScrollingStyleHook {
 public:
  explicit TListBoxStyleHook(TWinControl* AControl) : TScrollingStyleHook(AControl) {}
  String ClassName() const override { return u"TListBoxStyleHook"; }
  static const TStyleHookClassInfo* Class();
  TStyleHookClass HookClass() const override { return Class(); }
};

// What the tab-control hook reads of its control: a tab control that keeps its own tab strip
// answers it. Rectangles are in the control's client coordinates.
class ITabStripSource {
 public:
  virtual ~ITabStripSource() = default;
  virtual int TabStripCount() = 0;
  virtual TRect TabStripRect(int AIndex) = 0;
  // The selected tab; -1 for none.
  virtual int TabStripSelected() = 0;
  virtual TTabPosition TabStripPosition() = 0;
  // Where the pages lie: the client area without the tabs.
  virtual TRect TabStripDisplayRect() = 0;
  virtual String TabStripCaption(int AIndex) = 0;
  virtual TCustomImageList* TabStripImages() = 0;
  virtual int TabStripImageIndex(int AIndex) = 0;
  // The tab at a client point; -1 for none.
  virtual int TabStripIndexAt(int X, int Y) = 0;
  // Paints the arrows of a row of tabs that does not fit, over the tabs (none by default).
  virtual void TabStripPaintScrollArrows(TCanvas& ACanvas) { (void)ACanvas; }
};

// The platform's tab-control hook: the pane and the tabs in the style's tab elements, the
// selected tab last, the tab under the mouse hot, the strip's scroll arrows over them. A control
// without a tab strip paints nothing.
class TTabControlStyleHook : public TMouseTrackControlStyleHook {
 public:
  explicit TTabControlStyleHook(TWinControl* AControl);
  String ClassName() const override { return u"TTabControlStyleHook"; }
  static const TStyleHookClassInfo* Class();
  TStyleHookClass HookClass() const override { return Class(); }

  // The tab under the mouse; -1 for none.
  int HotTabIndex() const { return fHotTabIndex; }
  int TabCount() const;
  TRect TabRect(int AIndex) const;
  int TabIndex() const;
  TTabPosition TabPosition() const;
  TRect DisplayRect() const;
  TCustomImageList* Images() const;

 protected:
  void WndProc(TMessage& AMessage) override;
  void MouseLeave() override;
  void Paint(TCanvas& ACanvas) override;
  void PaintBackground(TCanvas& ACanvas) override;
  virtual void DrawTab(TCanvas& ACanvas, int AIndex);
  ITabStripSource* Source() const { return dynamic_cast<ITabStripSource*>(fControl); }

 private:
  int fHotTabIndex = -1;
};

}  // namespace kx
