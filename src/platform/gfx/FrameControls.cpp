/*
 * Paints a classic check box straight onto a canvas: face first, then the edges from the outside
 * in, then the mark on top. It changes only the pen's colour and the brush's colour and style, and
 * puts those back at the end.
 */
#include "platform/gfx/FrameControls.h"

#include <algorithm>

#include "platform/gfx/Colors.h"

namespace kx {

bool DrawFrameControl(TCanvas& ACanvas, const TRect& ARect, std::uint32_t AType, std::uint32_t AState) {
  // The low byte of AState names the kind of button; the inactive and checked flags lie above it
  // and do not disturb the test. A refused kind leaves the canvas untouched.
  if (AType != DFC_BUTTON || (AState & 0xFFu) != DFCS_BUTTONCHECK) return false;
  const bool inactive = (AState & DFCS_INACTIVE) != 0;
  const TColor penColor = ACanvas.Pen().Color();
  const TColor brushColor = ACanvas.Brush().Color();
  const TBrushStyle brushStyle = ACanvas.Brush().Style();
  ACanvas.Brush().SetStyle(bsSolid);
  ACanvas.Brush().SetColor(inactive ? clBtnFace : clWindow);
  ACanvas.FillRect(ARect);
  // The sunken edge: shadow on the top and left, highlight on the bottom and right.
  ACanvas.Pen().SetColor(clBtnShadow);
  ACanvas.MoveTo(ARect.Left, ARect.Bottom - 1);
  ACanvas.LineTo(ARect.Left, ARect.Top);
  ACanvas.LineTo(ARect.Right - 1, ARect.Top);
  ACanvas.Pen().SetColor(clBtnHighlight);
  ACanvas.LineTo(ARect.Right - 1, ARect.Bottom - 1);
  ACanvas.LineTo(ARect.Left - 1, ARect.Bottom - 1);
  ACanvas.Pen().SetColor(cl3DDkShadow);
  ACanvas.MoveTo(ARect.Left + 1, ARect.Bottom - 2);
  ACanvas.LineTo(ARect.Left + 1, ARect.Top + 1);
  ACanvas.LineTo(ARect.Right - 2, ARect.Top + 1);
  if ((AState & DFCS_CHECKED) != 0) {
    // A 7 x 7 check mark, three pixels thick, centred in the face.
    ACanvas.Pen().SetColor(inactive ? clBtnShadow : clWindowText);
    const int w = ARect.Right - ARect.Left;
    const int h = ARect.Bottom - ARect.Top;
    const int x = ARect.Left + (w - 7) / 2;
    const int y = ARect.Top + (h - 7) / 2;
    // In a 13 x 13 cell at (0, 0), x and y are 3: the first stroke runs from (3, 5) through (5, 7)
    // towards (10, 2), and two more follow, each one pixel lower.
    for (int dy = 0; dy < 3; ++dy) {
      ACanvas.MoveTo(x, y + 2 + dy);
      ACanvas.LineTo(x + 2, y + 4 + dy);
      ACanvas.LineTo(x + 7, y - 1 + dy);
    }
  }
  ACanvas.Pen().SetColor(penColor);
  ACanvas.Brush().SetColor(brushColor);
  ACanvas.Brush().SetStyle(brushStyle);
  return true;
}

}  // namespace kx
