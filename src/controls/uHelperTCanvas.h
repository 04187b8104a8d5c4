// Text at an angle on the platform's canvas: at the font's orientation inside a saved context
// (the font keeps the angle), or with a rotated copy of the font that is dropped afterwards.
#pragma once

#include "platform/gfx/Canvas.h"

namespace kx {

// AAngle in tenths of a degree; the background stays transparent.
void TextOutAngle(TCanvas& ACanvas, int AAngle, int X, int Y, StringView AText);
// The canvas's font is left as it was.
void TextOutRotated(TCanvas& ACanvas, int X, int Y, int AAngle, StringView AText);

}  // namespace kx
