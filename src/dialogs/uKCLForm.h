// The framework's form: a form that can show its caption bar under the maker's style without the
// window's icon and title (the frame hook paints them over in the caption's own colour).
#pragma once

#include "platform/ui/Forms.h"

namespace kx {

class TKCLForm : public TForm {
  KX_PUBLISHED(TKCLForm)
 public:
  explicit TKCLForm(TComponent* AOwner) : TForm(AOwner) {}
  bool SuppressIconAndTitle() const { return fSuppressIconAndTitle; }
  void SetSuppressIconAndTitle(bool AValue) { fSuppressIconAndTitle = AValue; }

 private:
  bool fSuppressIconAndTitle = false;
};

}  // namespace kx
