// Hints: the small window that shows a control's Hint near the pointer, and the application's
// handling of it (the TApplication members declared in Forms.h are defined in this unit). The
// kernel's input path tells the application where the pointer rests and when a key or a button
// goes down; the application waits HintPause (HintShortPause when a hint was showing a moment
// ago), asks the control (CM_HINTSHOW, then OnShowHint) and shows the hint window below the
// pointer, hides it after HintHidePause, and cancels it when the pointer leaves the control, on a
// key or on a press. A control that calls HintMouseMessage itself (a grid whose hint follows the
// cell under the pointer) gets its hint shown at once. The hint window is a popup, a top-level
// window at screen coordinates, owned by the form of the control: an override-redirect tooltip on
// X11, painted over its form in a form's picture offscreen.
//
// Choices of the Linux build: the hint window's top left lies at the pointer, 20 pixels (at 96
// pixels per inch; scaled with the monitor's density, as the pointer's image is) below it, kept
// within the monitor's work area (above the pointer where there is no room below); its font is
// the screen's HintFont at the density of the monitor under the pointer; a hint breaks at its
// line breaks and between words where a line would be wider than the monitor's work area; a
// line's marks that reach past its advance (an italic's end, a last "ť") widen the hint.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/gfx/Colors.h"
#include "platform/gfx/Types.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Controls.h"

namespace kx {

// The hit-test answer of a window the pointer passes through: what lies beneath gets the input.
inline constexpr LRESULT HTTRANSPARENT = -1;

// What a hint about to show is made of; CM_HINTSHOW carries a pointer to it in lParam (an answer
// other than 0 keeps the hint from showing) and OnShowHint sees it too.
struct THintInfo {
  TControl* HintControl = nullptr;
  // The screen point the hint window's top left goes to.
  TPoint HintPos;
  // The widest the hint window may be.
  int HintMaxWidth = 0;
  TColor HintColor = clInfoBk;
  // Where the pointer may move (the control's client coordinates) without the hint going.
  TRect CursorRect;
  // The pointer, in the control's client coordinates.
  TPoint CursorPos;
  // How long the hint shows, in milliseconds (0: until the pointer leaves).
  int HideTimeout = 0;
  String HintStr;
  void* HintData = nullptr;
};
using PHintInfo = THintInfo*;

using TShowHintEvent = std::function<void(String& HintStr, bool& CanShow, THintInfo& HintInfo)>;

// The part of a hint before its first '|' (the short hint a hint window shows), and the part
// after it (the long hint a status line shows; the whole hint without a '|').
String GetShortHint(const String& AHint);
String GetLongHint(const String& AHint);

class THintWindow : public TCustomControl {
  KX_PUBLISHED(THintWindow)
 public:
  explicit THintWindow(TComponent* AOwner);
  ~THintWindow() override;

  // The bounds the hint needs with its top left at 0, 0: its lines (broken at line breaks and,
  // past AMaxWidth, between words) in the window's font, with the margin and the border.
  virtual TRect CalcHintRect(int AMaxWidth, const String& AHint, void* AData);
  // Shows AHint in ARect (screen coordinates) above every window.
  virtual void ActivateHint(TRect ARect, const String& AHint);
  // Hides the window.
  void ReleaseHandle();
  // The window the hint belongs to (its control's form): the window system keeps the hint with
  // it. Takes effect when the hint is next shown.
  HWND OwnerWindow() const { return fOwnerWindow; }
  void SetOwnerWindow(HWND AValue) { fOwnerWindow = AValue; }
  // The density the hint is drawn at: its font, margin and border follow it.
  int PixelsPerInch() const { return fPixelsPerInch; }
  void SetPixelsPerInch(int AValue);

 protected:
  void CreateParams(TCreateParams& AParams) override;
  void WndProc(TMessage& AMessage) override;
  void Paint() override;

 private:
  int Scaled(int AValue) const { return (AValue * fPixelsPerInch + 48) / 96; }
  HWND fOwnerWindow = 0;
  int fPixelsPerInch = 96;
};

// The kernel's input path reports to the application here: the pointer moved to AScreen over
// AUnder (nil: over no window of ours), or a key or a button went down.
void HintPointerMoved(TControl* AUnder, TPoint AScreen);
void HintInputPressed();

}  // namespace kx
