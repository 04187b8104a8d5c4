/*
 * Builds the sort-marker pictures pixel by pixel on first use and draws them from two caches.
 * Bitmap fills the cache of plain 7 x 7 pictures, and DrawSortMarker either draws one directly or
 * enlarges it into the second cache. That second cache serves a single density at a time and is
 * emptied when another one is asked for.
 */
#include "grids/uDBGridPainter.h"

#include "controls/iKCLStyles.h"
#include "platform/gfx/Colors.h"
#include "platform/gfx/Themes.h"
#include "platform/ui/WindowMetrics.h"

namespace kx {

namespace {
constexpr int kMarkerSize = 7;
}

TBitmap& TKxDBGridPainter::Bitmap(TSortMarker ASortMarker) {
  // A reference to the cache entry, filled only at the end, so a picture that fails halfway is not
  // kept.
  std::unique_ptr<TBitmap>& slot = fBitmaps[ASortMarker];
  if (slot) return *slot;
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(kMarkerSize, kMarkerSize);
  TCanvas& canvas = bitmap->Canvas();
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(clRed);
  canvas.FillRect(Rect(0, 0, kMarkerSize, kMarkerSize));
  bitmap->SetTransparentColor(clRed);
  bitmap->SetTransparent(true);
  switch (ASortMarker) {
    case smNone: {
      const TColor color = ColorToRGB(StyleServices().GetStyleFontColor(sfHeaderSectionTextNormal));
      for (int i = 0; i < kMarkerSize; ++i) {
        canvas.SetPixel(i, 0, color);
        canvas.SetPixel(i, kMarkerSize - 1, color);
        canvas.SetPixel(0, i, color);
        canvas.SetPixel(kMarkerSize - 1, i, color);
      }
      break;
    }
    case smDown:
    case smUp: {
      const TColor color = GetTOLLANColor(u"acl_SortingColumnTitleFont");
      for (int i = 0; i <= 3; ++i) {
        // Row i is narrowed by i pixels at both ends. For smDown it runs from 7 pixels at y = 1 to
        // 1 pixel at y = 4; smUp mirrors this.
        const int y = ASortMarker == smDown ? i + 1 : 4 - i;
        for (int x = i; x <= kMarkerSize - 1 - i; ++x) canvas.SetPixel(x, y, color);
      }
      break;
    }
    case smNA: break;
  }
  slot = std::move(bitmap);
  return *slot;
}

void TKxDBGridPainter::DrawSortMarker(TSortMarker ASortMarker, const TRect& ARect, TCanvas& ACanvas, int ADpi) {
  // A density of zero or less counts as 96.
  if (ADpi <= 0 || ADpi == 96) {
    ACanvas.Draw(ARect.Left, ARect.Top + (ARect.Bottom - ARect.Top - kMarkerSize) / 2, Bitmap(ASortMarker));
    return;
  }
  if (ADpi != fScaledDpi) {
    for (auto& picture : fScaled) picture.reset();
    fScaledDpi = ADpi;
  }
  const int size = ScaleForDpi(kMarkerSize, ADpi);
  std::unique_ptr<TBitmap>& slot = fScaled[ASortMarker];
  if (!slot) {
    TBitmap& plain = Bitmap(ASortMarker);
    slot = std::make_unique<TBitmap>();
    slot->SetSize(size, size);
    // Each target pixel takes the source pixel it falls on: at size 14, columns 12 and 13 both
    // read column 6. No colours are blended, so the red background stays exactly the transparent
    // colour.
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        slot->Canvas().SetPixel(x, y, plain.Canvas().Pixel(x * kMarkerSize / size, y * kMarkerSize / size));
    slot->SetTransparentColor(clRed);
    slot->SetTransparent(true);
  }
  ACanvas.Draw(ARect.Left, ARect.Top + (ARect.Bottom - ARect.Top - size) / 2, *slot);
}

}  // namespace kx
