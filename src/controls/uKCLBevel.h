// The framework's bevel: one colour for all its strokes, taken from the look in force (the
// system shades, the style's shadow or normal button colour) or, when it must show in every
// look, from the style manager's named bevel colours.
#pragma once

#include <cstdint>

#include "platform/ui/ExtCtrls.h"

namespace kx {

enum TKxBevelVisualStyle : std::uint8_t { bvsDefault, bvsVisibleInAllStyles };
template <>
PTypeInfo TypeInfoOf<TKxBevelVisualStyle>();

class TKCLBevel : public TBevel {
  KX_PUBLISHED(TKCLBevel)
 public:
  explicit TKCLBevel(TComponent* AOwner) : TBevel(AOwner) {}
  TKxBevelVisualStyle VisualStyle() const { return FVisualStyle; }
  void SetVisualStyle(TKxBevelVisualStyle AValue) { FVisualStyle = AValue; }
  // The colour of every stroke.
  TColor LineColor() const;

 protected:
  void Paint() override;

 private:
  TKxBevelVisualStyle FVisualStyle = bvsDefault;
};

}  // namespace kx
