/*
 * Draws text by setting the font's orientation before TextOut.
 */
#include "controls/uHelperTCanvas.h"

#include "platform/gfx/DeviceContext.h"

namespace kx {

void TextOutAngle(TCanvas& ACanvas, int AAngle, int X, int Y, StringView AText) {
  ACanvas.RequiredState();
  HDC dc = ACanvas.Handle();
  // Saved before the background mode changes, so that RestoreDC brings the old mode back.
  const int saved = dc->SaveDC();
  dc->SetBkMode(TRANSPARENT);
  ACanvas.Font().SetOrientation(AAngle);
  ACanvas.TextOut(X, Y, AText);
  dc->RestoreDC(saved);
}

void TextOutRotated(TCanvas& ACanvas, int X, int Y, int AAngle, StringView AText) {
  const int previous = ACanvas.Font().Orientation();
  ACanvas.Font().SetOrientation(AAngle);
  try {
    ACanvas.TextOut(X, Y, AText);
  } catch (...) {
    // The old orientation returns on this path too, before the exception goes on to the caller.
    ACanvas.Font().SetOrientation(previous);
    throw;
  }
  ACanvas.Font().SetOrientation(previous);
}

}  // namespace kx
