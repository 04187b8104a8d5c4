// The painter of the sort markers in grid titles: a small 7 x 7 picture per marker, drawn at the
// left edge of the rectangle it is given, centred vertically. The business grids and the styled
// string grid each own one. Choice of this build: at a density above 96 the picture is drawn as
// much larger, each of its pixels a block, as the grid's title text is.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/Types.h"

namespace kx {

enum TSortMarker : std::uint8_t { smNone, smDown, smUp, smNA };

class TKxDBGridPainter {
 public:
  TKxDBGridPainter() = default;
  TKxDBGridPainter(const TKxDBGridPainter&) = delete;
  TKxDBGridPainter& operator=(const TKxDBGridPainter&) = delete;

  // The marker's picture with its top-left corner at (ARect.Left, ARect.Top + (height - 7) div 2);
  // at another density than 96 pixels per inch the picture is as much larger (each of its pixels
  // a block of the scaled size) and centred by that size.
  void DrawSortMarker(TSortMarker ASortMarker, const TRect& ARect, TCanvas& ACanvas, int ADpi = 96);
  // The marker's picture, made on first use: red (the transparent colour) with the marker's
  // pixels in one colour.
  TBitmap& Bitmap(TSortMarker ASortMarker);

 private:
  std::array<std::unique_ptr<TBitmap>, 4> fBitmaps;
  // The pictures made for the density last drawn at other than 96.
  std::array<std::unique_ptr<TBitmap>, 4> fScaled;
  int fScaledDpi = 96;
};

}  // namespace kx
