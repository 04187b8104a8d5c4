// The published combo button. Its ParentFont is a flag of its own that decides whether Font is
// stored; it is not the control's font inheritance.
#pragma once

#include "controls/uKCLCustComboButton.h"

namespace kx {

class TKCLComboButton : public TKCLCustComboButton {
  KX_PUBLISHED(TKCLComboButton)
 public:
  explicit TKCLComboButton(TComponent* AOwner) : TKCLCustComboButton(AOwner) {}
  bool ParentFontFlag() const { return fParentFont; }
  void SetParentFontFlag(bool AValue) { fParentFont = AValue; }
  bool IsFontStored() const { return fParentFont; }

 private:
  bool fParentFont = true;
};

// Registers the arrow hook for TKCLComboButton (once, however often the controls start).
void InitializeKCLComboButton();
void FinalizeKCLComboButton();

}  // namespace kx
