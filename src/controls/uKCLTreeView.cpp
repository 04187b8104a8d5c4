#include "controls/uKCLTreeView.h"

#include "controls/iKCLStyles.h"
#include "platform/gfx/Canvas.h"

namespace kx {

void DrawTreeExpandGlyph(TBitmap& ABitmap, bool AExpanded, bool AHot) {
  constexpr int kSize = 9;
  TCanvas& canvas = ABitmap.Canvas();
  const TColor pen = GetTOLLANColor(AHot ? u"acl_ActiveRecordHavingFocusFont" : u"acl_GlyphFaceEnabled");
  const TColor brush = GetTOLLANColor(AHot ? u"acl_ActiveRecordHavingFocusBack" : u"acl_BlankColor");
  canvas.Pen().SetColor(pen);
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(brush);
  ABitmap.SetTransparentColor(brush);
  canvas.FillRect(Rect(0, 0, ABitmap.Width(), ABitmap.Height()));
  int x0 = (ABitmap.Width() - kSize) / 2;
  int y0 = (ABitmap.Height() - kSize) / 2;
  if (AExpanded) {
    ++y0;
    // round(sqrt(9 * 9 / 2)) = 6
    for (int i = 0; i <= 6; ++i) {
      canvas.MoveTo(x0 + kSize - i, y0 + i);
      canvas.LineTo(x0 + kSize, y0 + i);
    }
  } else {
    --x0;
    for (int i = 0; i <= kSize / 2; ++i) {
      canvas.MoveTo(x0 + kSize - i, y0 + 4 - i);
      canvas.LineTo(x0 + kSize - i, y0 + 5 + i);
    }
  }
}

}  // namespace kx
