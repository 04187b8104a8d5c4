#include "grids/uDBGridPainter.h"

#include "controls/iKCLStyles.h"
#include "platform/gfx/Colors.h"
#include "platform/gfx/Themes.h"

namespace kx {

namespace {
constexpr int kMarkerSize = 7;
}

TBitmap& TKxDBGridPainter::Bitmap(TSortMarker ASortMarker) {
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

void TKxDBGridPainter::DrawSortMarker(TSortMarker ASortMarker, const TRect& ARect, TCanvas& ACanvas) {
  ACanvas.Draw(ARect.Left, ARect.Top + (ARect.Bottom - ARect.Top - kMarkerSize) / 2, Bitmap(ASortMarker));
}

}  // namespace kx
