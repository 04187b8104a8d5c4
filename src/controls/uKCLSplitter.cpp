/*
 * Paints a splitter as a background with one centred line, both coloured by the chosen colour
 * family. The mouse handlers only flip a flag and repaint; Paint reads that flag to choose the
 * line's colour and thickness. Colours are looked up in the style manager at each painting and not
 * cached, so a changed style shows at the next one.
 */
#include "controls/uKCLSplitter.h"

#include "app/iTollanStyleManagerACe.h"
#include "core/KxAppServices.h"

namespace kx {

template <>
PTypeInfo TypeInfoOf<TKCLCustSplitter::TKCLSplitterColor>() {
  // The names stand in the order of the enumerators; a new enumerator needs its name at the same
  // position.
  static const TTypeInfo info =
      EnumTypeInfo(u"TKCLSplitterColor", {u"scDivider", u"scPaper", u"scColor", u"scInvisible"});
  return &info;
}

const TClassInfo& TKCLCustSplitter::StaticClassInfo() {
  static const TClassInfo info(u"TKCLCustSplitter", &TSplitter::StaticClassInfo());
  return info;
}

const TClassInfo& TKCLSplitter::StaticClassInfo() {
  static const TClassInfo info(u"TKCLSplitter", &TKCLCustSplitter::StaticClassInfo(),
                               {Published(u"SplitterColor", &TKCLCustSplitter::SplitterColor,
                                          &TKCLCustSplitter::SetSplitterColor)});
  return info;
}

TKCLCustSplitter::TKCLCustSplitter(TComponent* AOwner) : TSplitter(AOwner) {
  FMouseOn = false;
  SetAutoSnap(false);
  SetMinSize(30);
  // The control keeps a colour of its own, because Color is both the scColor family and the
  // fallback of StyleColor.
  SetParentColor(false);
  fSplitterColor = scPaper;
  SetColor(clBtnFace);
  SetHeight(3);
}

void TKCLCustSplitter::SetSplitterColor(TKCLSplitterColor AValue) {
  fSplitterColor = AValue;
  Invalidate();
}

TColor TKCLCustSplitter::StyleColor(StringView AColorName) {
  Ref<IKxTollanStyleManagerACe> manager;
  const Ref<IKxApplicationContext> context = ApplicationContext();
  if (!context || !Supports<IKxTollanStyleManagerACe>(context.get(), manager)) return Color();
  return manager->GetTOLLANColor(AColorName);
}

TColor TKCLCustSplitter::GetBackColor() {
  switch (fSplitterColor) {
    case scPaper:
    case scInvisible: return StyleColor(u"acl_SplitterPaperBackColor");
    case scColor: return Color();
    default: return StyleColor(u"acl_SplitterBackColor");
  }
}

// scPaper uses its "Over" colour even at rest, so only the thickness changes under the mouse;
// scInvisible changes colour as well. With scColor the line matches the background and cannot be
// seen.
TColor TKCLCustSplitter::GetLineColor() {
  switch (fSplitterColor) {
    case scPaper: return StyleColor(u"acl_SplitterPaperLineColorOver");
    case scInvisible: return StyleColor(u"acl_SplitterPaperLineColor");
    case scColor: return Color();
    default: return StyleColor(u"acl_SplitterLineColor");
  }
}

TColor TKCLCustSplitter::GetLineColorOver() {
  switch (fSplitterColor) {
    case scPaper:
    case scInvisible: return StyleColor(u"acl_SplitterPaperLineColorOver");
    case scColor: return Color();
    default: return StyleColor(u"acl_SplitterLineColorOver");
  }
}

void TKCLCustSplitter::MouseEnter() {
  TSplitter::MouseEnter();
  FMouseOn = true;
  Repaint();
}

void TKCLCustSplitter::MouseLeave() {
  TSplitter::MouseLeave();
  FMouseOn = false;
  Repaint();
}

void TKCLCustSplitter::Paint() {
  TCanvas& canvas = Canvas();
  const TRect r = ClientRect();
  canvas.Brush().SetColor(GetBackColor());
  canvas.FillRect(r);
  const TColor line = FMouseOn ? GetLineColorOver() : GetLineColor();
  canvas.Pen().SetColor(line);
  canvas.Brush().SetColor(line);
  // The line thickens only where dragging gives feedback. In a height of 5, one pixel starts at (5
  // - 1) / 2 = 2 and three start at (5 - 3) / 2 = 1, so both stay centred.
  const int thickness = FMouseOn && ResizeStyle() != rsNone ? 3 : 1;
  if (Align() == alTop || Align() == alBottom) {
    const int top = (r.Top + r.Bottom - thickness) / 2;
    canvas.FillRect(Rect(r.Left, top, r.Right, top + thickness));
  } else {
    const int left = (r.Left + r.Right - thickness) / 2;
    canvas.FillRect(Rect(left, r.Top, left + thickness, r.Bottom));
  }
  if (ComponentState().Contains(csDesigning)) {
    canvas.Pen().SetStyle(psDot);
    canvas.Pen().SetMode(pmXor);
    canvas.Pen().SetColor(clDesignOutline);
    // Without a clear brush the rectangle would fill its inside and cover the line just drawn.
    canvas.Brush().SetStyle(bsClear);
    canvas.Rectangle(r);
  }
  OnPaint(this);
}

TKCLSplitter::TKCLSplitter(TComponent* AOwner) : TKCLCustSplitter(AOwner) {
  // Replaces the inherited height of 3. Keep both sizes equal to the 5 that IsWidthStored and
  // IsHeightStored compare with, or default sizes would be written to forms.
  SetHeight(5);
  SetWidth(5);
}

}  // namespace kx
