/*
 * Paints and remembers the coloured strips that continue a control's tab strip through the
 * containers around it. The overlapper walks up the parents and hands one screen rectangle from
 * container to container; each container's executor turns it into a strip of its own window,
 * paints it and files it by direction and by the asking window. Once a container has repainted
 * itself, ResetOverlaps forgets its strips and posts a message to their windows, which then have
 * to ask again.
 */
#include "controls/uKCLOverlapControl.h"

#include "controls/uHelperTControl.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MessageQueue.h"

namespace kx {

TPoint OverlapScreenOrigin(const TControl* AControl) {
  const TPoint position = Point(AControl->Left(), AControl->Top());
  return AControl->Parent() != nullptr ? AControl->Parent()->ClientToScreen(position) : position;
}

// Example for a 400 × 200 container and ARect (100, 20, 300, 40): odLeft gives (0, 20, 100, 40)
// and odRight gives (300, 20, 400, 40).
TRect OverlapStripBeside(const TRect& ARect, TKCLOverlappingDirection ADirection, int AWidth, int AHeight) {
  switch (ADirection) {
    case odLeft: return Rect(0, ARect.Top, ARect.Left, ARect.Bottom);
    case odRight: return Rect(ARect.Right, ARect.Top, AWidth, ARect.Bottom);
    case odTop: return Rect(ARect.Left, 0, ARect.Right, ARect.Top);
    case odBottom: break;
  }
  return Rect(ARect.Left, ARect.Bottom, ARect.Right, AHeight);
}

TRect ClientRectInWindowOf(const TControl* AArea, const TPoint& AOrigin) {
  const TPoint client = AArea->ClientToScreen(Point(0, 0));
  const TRect r = AArea->ClientRect();
  return Rect(r.Left + client.X - AOrigin.X, r.Top + client.Y - AOrigin.Y, r.Right + client.X - AOrigin.X,
              r.Bottom + client.Y - AOrigin.Y);
}

bool TKCLOverlappedExecutor::TKxRectCache::TryGetValue(HWND AHWND, TRect& ARect) {
  auto it = fItems.find(AHWND);
  if (it == fItems.end()) return false;
  ARect = it->second;
  return true;
}

TKCLOverlappedExecutor::TKCLOverlappedExecutor(Ref<IKCLOverlappedControlInfo> AContainer)
    : fContainer(std::move(AContainer)) {
  for (auto& cache : fRectCaches) cache = MakeRef<TKxRectCache>();
}

bool TKCLOverlappedExecutor::ContainerVisible() {
  const HWND window = fContainer->GetWindowHandle();
  if (TWinControl* control = FindControl(window); control != nullptr) return control->Showing();
  return false;
}

bool TKCLOverlappedExecutor::Overlap(HWND AHWND, TRect& ARect, TKCLOverlappingDirection ADirection, TColor AColor) {
  if (!ContainerVisible()) return false;
  const TPoint origin = fContainer->GetScreenOrigin();
  TRect strip = ARect;
  strip.Offset(-origin.X, -origin.Y);
  strip = fContainer->GetOverlapStrip(strip, ADirection);
  // Only the frame is painted: a strip that shares any area with the client area is refused.
  if (!IntersectRect(strip, fContainer->GetClientRectInWindow()).IsEmpty()) return false;
  const Ref<IKxRectCache>& cache = fRectCaches[ADirection];
  TRect old;
  const bool had = cache->TryGetValue(AHWND, old);
  // An unchanged strip is not painted again. The old one is erased before the new one is painted,
  // or the erasing would wipe the part they share.
  if (!had || old != strip) {
    if (had) EraseStrip(AHWND, old, ADirection);
    cache->AddOrSetValue(AHWND, strip);
    PaintRect(strip, AColor);
  }
  // The next container up starts where this one ends. For odLeft with tabs at screen column 150, a
  // container starting at 100 paints 100 to 150, and an outer one starting at 80 then paints 80 to
  // 100.
  ARect = strip;
  ARect.Offset(origin.X, origin.Y);
  return true;
}

void TKCLOverlappedExecutor::EraseStrip(HWND AHWND, TRect AStrip, TKCLOverlappingDirection ADirection) {
  for (const auto& [window, other] : fRectCaches[ADirection]->Items()) {
    // When Overlap calls, the window's own entry is still the strip being erased, so it does not
    // count as a neighbour.
    if (window == AHWND) continue;
    const TRect i = IntersectRect(AStrip, other);
    if (i.IsEmpty()) continue;
    if (AStrip.Top < i.Top) AStrip.Bottom = i.Top;
    if (i.Bottom < AStrip.Bottom) AStrip.Top = i.Bottom;
    if (AStrip.Left < i.Left) AStrip.Right = i.Left;
    if (i.Right < AStrip.Right) AStrip.Left = i.Right;
  }
  PaintRect(AStrip, fContainer->GetBackgroundColor());
}

void TKCLOverlappedExecutor::RemoveOverlap(HWND AHWND, TKCLOverlappingDirection ADirection) {
  TRect strip;
  // A window without a strip here is ignored, so callers may ask containers that never painted for
  // it.
  if (!fRectCaches[ADirection]->TryGetValue(AHWND, strip)) return;
  fRectCaches[ADirection]->Remove(AHWND);
  if (ContainerVisible()) PaintRect(strip, fContainer->GetBackgroundColor());
}

void TKCLOverlappedExecutor::ResetOverlaps() {
  // The messages are posted, not sent: the windows answer after the caches are cleared, find no
  // old strip and therefore paint again. LParam carries the direction.
  for (int direction = odLeft; direction <= odBottom; ++direction)
    for (const auto& entry : fRectCaches[direction]->Items())
      PostMessage(entry.first, WM_KCL_OVERLAPAGAIN, 0, direction);
  for (auto& cache : fRectCaches) cache->Clear();
}

void TKCLOverlappedExecutor::PaintRect(const TRect& ARect, TColor AColor) {
  TWinControl* container = FindControl(fContainer->GetWindowHandle());
  TDisplayBackend* backend = DisplayBackend();
  if (container == nullptr || backend == nullptr) return;
  TWinControl* top = container;
  while (top->Parent() != nullptr) top = top->Parent();
  std::shared_ptr<TDeviceContext> context = backend->WindowContext(top->Handle());
  if (!context) return;
  // The top-level window's surface starts at its bounds' corner on the screen.
  const TPoint origin = fContainer->GetScreenOrigin();
  // With the container at screen column 130 and its top-level window at 100, strip column 0 lands
  // on surface column 30.
  TRect target = ARect;
  target.Offset(origin.X - top->Left(), origin.Y - top->Top());
  TBrushData brush;
  brush.Color = AColor;
  FillRect(context.get(), target, brush);
}

void TKCLOverlapper::Overlap(TControl* AControl, TKCLOverlappingDirection ADirection, TColor AColor) {
  TRect rect = fScreenTabsRect;
  // Once a container refuses, it and those above it drop their strips for this window, so no strip
  // is left beyond the gap. The walk ends at the first parent that is no overlapped container.
  bool removing = false;
  for (TWinControl* parent = AControl->Parent(); parent != nullptr; parent = parent->Parent()) {
    Ref<IKCLOverlappedControl> container;
    if (!Supports<IKCLOverlappedControl>(parent, container)) return;
    if (!removing && container->Overlap(fHWND, rect, ADirection, AColor)) continue;
    removing = true;
    container->RemoveOverlap(fHWND, ADirection);
  }
}

void TKCLOverlapper::RemoveOverlap(TControl* AControl, TKCLOverlappingDirection ADirection) {
  for (TWinControl* parent = AControl->Parent(); parent != nullptr; parent = parent->Parent()) {
    Ref<IKCLOverlappedControl> container;
    if (!Supports<IKCLOverlappedControl>(parent, container)) return;
    container->RemoveOverlap(fHWND, ADirection);
  }
}

}  // namespace kx
