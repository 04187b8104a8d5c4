// Test helpers of the drawing layer: a fixed text metric for the length of a test, a canvas
// over a fresh white surface, and the finder of the image strips' transparent colour on screen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Fonts.h"

namespace kx {

// Every glyph 7 x 13 pixels while the object lives; Pango again afterwards.
class FixedMetricsScope {
 public:
  FixedMetricsScope() { SetTextMetricProvider(std::make_shared<TFixedTextMetrics>(7, 13)); }
  ~FixedMetricsScope() { SetTextMetricProvider(nullptr); }
  FixedMetricsScope(const FixedMetricsScope&) = delete;
  FixedMetricsScope& operator=(const FixedMetricsScope&) = delete;
};

inline std::unique_ptr<TCanvas> WhiteCanvas(int width, int height) {
  return std::make_unique<TCanvas>(TDeviceContext::Create(width, height));
}

// Whether an opaque pixel (0xAARRGGBB, alpha ignored) shows the strips' transparent colour
// (fuchsia) or a blend of it: strongly saturated magenta, red and blue both high and both well
// above green. No colour the module draws on purpose comes near it.
inline bool NearFuchsia(std::uint32_t APixel) {
  const int r = static_cast<int>((APixel >> 16) & 0xFF), g = static_cast<int>((APixel >> 8) & 0xFF),
            b = static_cast<int>(APixel & 0xFF);
  return r > 150 && b > 150 && g < 100 && r - g > 90 && b - g > 90;
}

// The pixels of ASurface (an ARGB32 cairo surface) near fuchsia: their count, and where the first
// few lie ("x,y" each) for the failure's message.
struct TFuchsiaFind {
  int Count = 0;
  std::string Where;
};
TFuchsiaFind FindFuchsia(const TSurfaceRef& ASurface);

}  // namespace kx
