/*
 * Draws a bevel as flat strokes of a single colour. Paint asks LineColor once, then picks the
 * strokes by shape. LineColor depends on the bevel's style, its visual style and the active theme,
 * so it is worked out anew at every paint.
 */
#include "controls/uKCLBevel.h"

#include "controls/iKCLStyles.h"
#include "platform/gfx/Themes.h"

namespace kx {

template <>
PTypeInfo TypeInfoOf<TKxBevelVisualStyle>() {
  // The names must follow the order of the enum values.
  static const TTypeInfo info = EnumTypeInfo(u"TKxBevelVisualStyle", {u"bvsDefault", u"bvsVisibleInAllStyles"});
  return &info;
}

const TClassInfo& TKCLBevel::StaticClassInfo() {
  static const TClassInfo info(
      u"TKCLBevel", &TBevel::StaticClassInfo(),
      {Published(u"VisualStyle", &TKCLBevel::VisualStyle, &TKCLBevel::SetVisualStyle)});
  return info;
}

TColor TKCLBevel::LineColor() const {
  const bool raised = Style() == bsRaised;
  if (FVisualStyle == bvsVisibleInAllStyles)
    return GetTOLLANColor(raised ? u"acl_BevelPosColorRaised" : u"acl_BevelPosColorLowered");
  TCustomStyleServices& style = StyleServices();
  // Without a custom style the plain system colours serve: shadow when raised, highlight when
  // lowered.
  if (!style.Enabled() || style.IsSystemStyle()) return raised ? clBtnShadow : clBtnHighlight;
  return raised ? style.GetSystemColor(clBtnShadow) : style.GetStyleColor(scButtonNormal);
}

void TKCLBevel::Paint() {
  TCanvas& canvas = Canvas();
  const int w = Width();
  const int h = Height();
  // A spacer draws nothing at run time, so the designer gets a dotted outline to show where it is.
  if (ComponentState().Contains(csDesigning) && Shape() == bsSpacer) {
    canvas.Pen().SetStyle(psDot);
    canvas.Pen().SetMode(pmXor);
    canvas.Pen().SetColor(clDesignOutline);
    canvas.Brush().SetStyle(bsClear);
    canvas.Rectangle(0, 0, w, h);
    return;
  }
  canvas.Pen().SetStyle(psSolid);
  canvas.Pen().SetMode(pmCopy);
  canvas.Pen().SetColor(clBlack);
  canvas.Brush().SetStyle(bsSolid);
  canvas.Pen().SetWidth(1);
  canvas.Pen().SetColor(LineColor());
  auto outline = [&](int L, int T, int R, int B) {
    // Polyline does not close itself, hence the repeated first point.
    canvas.Polyline({Point(L, T), Point(R, T), Point(R, B), Point(L, B), Point(L, T)});
  };
  auto line = [&](int X1, int Y1, int X2, int Y2) {
    canvas.MoveTo(X1, Y1);
    canvas.LineTo(X2, Y2);
  };
  switch (Shape()) {
    case bsBox:
      outline(0, 0, w - 1, h - 1);
      break;
    case bsFrame:
      // Two rectangles one pixel apart: at 100 by 50 they span 1,1 to 99,49 and 0,0 to 98,48.
      outline(1, 1, w - 1, h - 1);
      outline(0, 0, w - 2, h - 2);
      break;
    case bsTopLine:
      // LineTo leaves out its end point, so w reaches the last pixel, w - 1.
      line(0, 0, w, 0);
      line(0, 1, w, 1);
      break;
    case bsBottomLine:
      line(0, h - 2, w, h - 2);
      line(0, h - 1, w, h - 1);
      break;
    case bsLeftLine:
      line(0, 0, 0, h);
      line(1, 0, 1, h);
      break;
    case bsRightLine:
      line(w - 2, 0, w - 2, h);
      line(w - 1, 0, w - 1, h);
      break;
    case bsSpacer:
      break;
  }
}

}  // namespace kx
