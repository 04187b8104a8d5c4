// The style hook of the framework's grids: the platform's scrolling hook, which skips a scroll
// bar whose rectangle is absurd instead of failing, fills the corner between the two scroll bars
// in the maker's colour, holds back thumb tracking and scrolls once when the thumb is released,
// and traces every message and drawing step into the "GridPaintMsg" log while that log is active.
//
// Choices of this build: the platform's hook paints its scroll bars in the window's own
// non-client painting, so the corner box is filled after that painting on the same context, and
// DrawHorzScroll and DrawVertScroll are the hook's own guarded drawings, reached through
// PaintScroll. The platform keeps the dragged thumb's position (ScrollPos) while the left button
// is held on the thumb. The message counter is 64-bit.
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
  void DrawHorzScroll(HDC DC);
  void DrawVertScroll(HDC DC);
  void PaintScroll();
  std::int64_t NumberMessage() const { return FNumberMessage; }

 protected:
  void WndProc(TMessage& AMessage) override;
  // The scroll-bar rectangles the drawing reads; the platform's.
  virtual TRect HorzBarRect() const { return HorzScrollRect(); }
  virtual TRect VertBarRect() const { return VertScrollRect(); }

 private:
  void Handle(TMessage& AMessage);
  void PaintCorner(HDC DC);
  void DrawScroll(HDC DC, bool AVertical);
  std::int64_t FNumberMessage = 0;
};

}  // namespace kx
