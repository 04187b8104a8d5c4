// Test helpers of the drawing layer: a fixed text metric for the length of a test, and a canvas
// over a fresh white surface.
#pragma once

#include <memory>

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

}  // namespace kx
