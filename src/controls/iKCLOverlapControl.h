// The interfaces by which a control paints a strip of its own colour into the frame of the
// containers it overlaps: the container's facts (IKCLOverlappedControlInfo), the container's
// overlap operations (IKCLOverlappedControl, delegated to an executor) and the overlapping
// control's side (IKCLOverlapper).
#pragma once

#include <cstdint>

#include "platform/gfx/Colors.h"
#include "platform/gfx/Types.h"
#include "platform/rtl/Interfaces.h"
#include "platform/ui/DisplayBackend.h"

namespace kx {

class TControl;

enum TKCLOverlappingDirection : std::uint8_t { odLeft, odRight, odTop, odBottom };

// Posted to an overlapping control's window (WParam 0, LParam the direction) to overlap again.
inline constexpr std::uint32_t WM_KCL_OVERLAPAGAIN = 0x443C;

class IKCLOverlappedControlInfo : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{ECA2A1C9-A670-40F4-BA08-63D498BDED0C}");
  // The screen position of the container window's top left corner.
  virtual TPoint GetScreenOrigin() = 0;
  // The strip between the container's edge and ARect on the side ADirection names (window
  // coordinates).
  virtual TRect GetOverlapStrip(const TRect& ARect, TKCLOverlappingDirection ADirection) = 0;
  virtual HWND GetWindowHandle() = 0;
  virtual TRect GetClientRectInWindow() = 0;
  virtual TColor GetBackgroundColor() = 0;
};

class IKCLOverlappedControl : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{673ECAAF-BE31-499C-9788-653A40AD0DD8}");
  virtual bool Overlap(HWND AHWND, TRect& ARect, TKCLOverlappingDirection ADirection, TColor AColor) = 0;
  virtual void RemoveOverlap(HWND AHWND, TKCLOverlappingDirection ADirection) = 0;
  virtual void ResetOverlaps() = 0;
};

class IKCLOverlapper : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{9FE4654A-D367-4321-8C23-13D8E45CF31E}");
  virtual void Overlap(TControl* AControl, TKCLOverlappingDirection ADirection, TColor AColor) = 0;
  virtual void RemoveOverlap(TControl* AControl, TKCLOverlappingDirection ADirection) = 0;
};

}  // namespace kx
