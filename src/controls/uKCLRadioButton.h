// The hook that paints single radio buttons (and the buttons of radio groups) under a custom
// style: the 13 by 14 glyph of the state beside the caption, the caption always in the maker's
// font colours, condensed while focused, checked or under the mouse, and the focus frame. The
// style manager registers it for the platform's radio button when it sets up the styles.
#pragma once

#include "platform/ui/StdCtrls.h"
#include "platform/ui/StyleHooks.h"

namespace kx {

class TKCLCustRadioButtonStyleHook : public TRadioButtonStyleHook {
 public:
  explicit TKCLCustRadioButtonStyleHook(TWinControl* AControl);
  String ClassName() const override { return u"TKCLCustRadioButtonStyleHook"; }
  static const TStyleHookClassInfo* Class();
  TStyleHookClass HookClass() const override { return Class(); }
  bool IsGlyphRight() const;
  // Where the glyph stands in a control of AWidth x AHeight.
  TRect GlyphRect(int AWidth, int AHeight) const;
  // Where a caption measured ATextWidth x ATextHeight stands.
  TRect TextRect(int ATextWidth, int ATextHeight) const;

 protected:
  void Paint(TCanvas& ACanvas) override;
};

}  // namespace kx
