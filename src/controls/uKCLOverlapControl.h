// The executor that paints and remembers the overlap strips of one container, one cache per
// direction, and the overlapper an overlapping control uses to ask every container above it.
//
// Painting goes to the window device context of the container, which in this build is the
// surface the display backend keeps for the container's top-level window, at the container's
// offset in it; without a backend, or for a window it does not show, nothing is painted, as when
// the platform cannot make the brush. A strip is refused when it shares any pixel with the client
// area; one that only touches the client area's edge lies wholly in the frame and is painted.
#pragma once

#include <map>

#include "controls/iKCLOverlapControl.h"
#include "platform/rtl/Interfaces.h"

namespace kx {
class TControl;
}

namespace kx {

// The geometry every overlapped container answers alike. Where AControl's window starts on the
// screen (its parent's client origin plus its position; its position when it has no parent).
TPoint OverlapScreenOrigin(const TControl* AControl);
// The strip of a container AWidth × AHeight between its edge in ADirection and ARect.
TRect OverlapStripBeside(const TRect& ARect, TKCLOverlappingDirection ADirection, int AWidth, int AHeight);
// AArea's client rectangle in the coordinates of the window that starts at AOrigin on the screen.
TRect ClientRectInWindowOf(const TControl* AArea, const TPoint& AOrigin);

class TKCLOverlappedExecutor : public TInterfacedObject, public IKCLOverlappedControl {
  KX_IMPLEMENTS(TInterfacedObject, IKCLOverlappedControl)
 public:
  // The strips of one direction by the window they were painted for.
  class IKxRectCache : public IInterface {
   public:
    KX_INTERFACE(IInterface, "{E9AF65FF-E773-410B-8C8D-3C88B1BDF372}");
    virtual bool TryGetValue(HWND AHWND, TRect& ARect) = 0;
    virtual void AddOrSetValue(HWND AHWND, const TRect& ARect) = 0;
    virtual bool Remove(HWND AHWND) = 0;
    virtual const std::map<HWND, TRect>& Items() = 0;
    virtual void Clear() = 0;
  };
  class TKxRectCache : public TInterfacedObject, public IKxRectCache {
    KX_IMPLEMENTS(TInterfacedObject, IKxRectCache)
   public:
    String ClassName() const override { return u"TKxRectCache"; }
    bool TryGetValue(HWND AHWND, TRect& ARect) override;
    void AddOrSetValue(HWND AHWND, const TRect& ARect) override { fItems[AHWND] = ARect; }
    bool Remove(HWND AHWND) override { return fItems.erase(AHWND) != 0; }
    const std::map<HWND, TRect>& Items() override { return fItems; }
    void Clear() override { fItems.clear(); }

   private:
    std::map<HWND, TRect> fItems;
  };

  explicit TKCLOverlappedExecutor(Ref<IKCLOverlappedControlInfo> AContainer);
  String ClassName() const override { return u"TKCLOverlappedExecutor"; }

  bool Overlap(HWND AHWND, TRect& ARect, TKCLOverlappingDirection ADirection, TColor AColor) override;
  void RemoveOverlap(HWND AHWND, TKCLOverlappingDirection ADirection) override;
  void ResetOverlaps() override;
  Ref<IKxRectCache> RectCache(TKCLOverlappingDirection ADirection) const { return fRectCaches[ADirection]; }

 protected:
  // Fills ARect (window coordinates of the container, frame included) in AColor.
  virtual void PaintRect(const TRect& ARect, TColor AColor);

 private:
  bool ContainerVisible();
  void EraseStrip(HWND AHWND, TRect AStrip, TKCLOverlappingDirection ADirection);

  Ref<IKCLOverlappedControlInfo> fContainer;
  Ref<IKxRectCache> fRectCaches[4];
};

class TKCLOverlapper : public TInterfacedObject, public IKCLOverlapper {
  KX_IMPLEMENTS(TInterfacedObject, IKCLOverlapper)
 public:
  TKCLOverlapper(HWND AHWND, const TRect& AScreenTabsRect) : fHWND(AHWND), fScreenTabsRect(AScreenTabsRect) {}
  String ClassName() const override { return u"TKCLOverlapper"; }
  void Overlap(TControl* AControl, TKCLOverlappingDirection ADirection, TColor AColor) override;
  void RemoveOverlap(TControl* AControl, TKCLOverlappingDirection ADirection) override;

 private:
  HWND fHWND;
  TRect fScreenTabsRect;
};

}  // namespace kx
