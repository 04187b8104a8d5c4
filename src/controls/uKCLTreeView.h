// The framework's tree views draw their own expand buttons under a visual style: a small
// triangle, pointing right while collapsed and down-left (its right angle at the top right) while
// expanded, in the style's glyph colours.
#pragma once

#include "platform/gfx/Graphics.h"

namespace kx {

// Fills ABitmap with the brush colour (also its transparent colour) and draws the 9-pixel glyph
// centred in it; hot: the focused-record colours, else the glyph face on the blank colour.
void DrawTreeExpandGlyph(TBitmap& ABitmap, bool AExpanded, bool AHot);

}  // namespace kx
