// The cover a modal dialog's parent form gets while the dialog is shown: a borderless child form
// named "_blurer" over the whole client area, in one colour at a blend value, so the dialog
// stands out. The routines that put it on and take it off are uHelperTWinControl's.
//
// The platform's style elements have no counterpart in this build: no active style paints a
// form's client area, so the cover needs no switch to keep the style off it. Turning redrawing on
// shows a window on the platform without activating it; the cover does the same here, so it
// appears over its control without being placed or activated as a shown form would be.
#pragma once

#include <cstdint>

#include "platform/gfx/Colors.h"
#include "platform/ui/Forms.h"

namespace kx {

class TBluringForm : public TCustomForm {
 public:
  using TCustomForm::TCustomForm;
  String ClassName() const override { return u"TBluringForm"; }
  // Takes AControl's client area as a child window and paints it in AColor at ABlendValue.
  void Cover(TWinControl* AControl, TColor AColor, std::uint8_t ABlendValue);

 protected:
  void Dispatch(TMessage& AMessage) override;
};

}  // namespace kx
