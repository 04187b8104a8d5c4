// The style hook of the framework's grids: the platform's scrolling hook, which skips a scroll
// bar whose rectangle is absurd instead of failing, fills the corner between the two scroll bars
// in the maker's colour, holds back thumb tracking and scrolls once when the thumb is released,
// and traces every message and drawing step into the "GridPaintMsg" log while that log is active.
//
// Choices of this build: the hook takes the window's non-client painting over: PaintNC is the
// window's own frame and bars (DrawBorder), the style's bars over them (DrawHorzScroll,
// DrawVertScroll, the guarded drawings below) and the corner box; the trace of PaintNC brackets
// all of it. PaintScroll repaints the window (the kernel repaints whole windows). Paint and
// PaintBackground run only when the client painting is taken over, which this hook does not do;
// they are traced all the same. The platform keeps the dragged thumb's position (ScrollPos) while
// the left button is held on the thumb. The message counter is 64-bit.
#pragma once

#include <cstdint>

#include "platform/ui/StyleHooks.h"

namespace kx {

class TKCLScrollingStyleHook : public TScrollingStyleHook {
 public:
  explicit TKCLScrollingStyleHook(TWinControl* AControl);
  String ClassName() const override { return u"TKCLScrollingStyleHook"; }
  static const TStyleHookClassInfo* Class();
  TStyleHookClass HookClass() const override { return Class(); }

  static bool IsInvalidRect(const TRect& R);
  void PostFinalThumbPosition();
  void DrawHorzScroll(HDC DC) override;
  void DrawVertScroll(HDC DC) override;
  void PaintScroll() override;
  std::int64_t NumberMessage() const { return FNumberMessage; }

 protected:
  void Paint(TCanvas& ACanvas) override;
  void PaintBackground(TCanvas& ACanvas) override;
  void PaintNC(TCanvas& ACanvas) override;
  void WndProc(TMessage& AMessage) override;
  void DrawBorder(TCanvas& ACanvas) override;
  // The scroll-bar rectangles the drawing reads; the platform's.
  virtual TRect HorzBarRect() const { return HorzScrollRect(); }
  virtual TRect VertBarRect() const { return VertScrollRect(); }

 private:
  void Handle(TMessage& AMessage);
  // ABody between the before and after events of an operation while the log is active.
  template <class TBody>
  void Traced(const char16_t* const (&ATexts)[3], TBody ABody);
  void PaintCorner(HDC DC);
  void DrawScroll(HDC DC, bool AVertical);
  std::int64_t FNumberMessage = 0;
};

}  // namespace kx
