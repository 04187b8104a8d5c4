// The colours with which the business layer and the grids highlight the component being edited,
// validation problems, grouped grid rows and the three signal lights of suppliers. Each is a
// named colour of the style manager, asked at every call so that a change of style shows at once.
#pragma once

#include <cstdint>

#include "platform/gfx/Colors.h"

namespace kx {

struct CFxHighlightColors {
  CFxHighlightColors() = delete;
  static TColor Highlight();
  // The active style's highlight colour while a style is enabled, else the focused record's back.
  static TColor Validation();
  static TColor GroupingColor();
  static TColor GridDynamicGroupingColor();
  // 0 green, 1 yellow, 2 red; any other value is white and asks nothing.
  static TColor SCMSuppliersColors(std::int32_t AColorType);
};

}  // namespace kx
