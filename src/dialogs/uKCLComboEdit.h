// The buttoned edit with its drop-down button always there: the base of the framework's lookup
// edits. The button shows the drop-down images, and the edit's window is multi-line so that its
// formatting rectangle can leave room for the button.
#pragma once

#include "controls/uKCLEdit.h"

namespace kx {

// The edit style that lets the formatting rectangle leave room for the button.
inline constexpr std::uint32_t ES_MULTILINE = 0x0004;

class TKCLCustComboEdit : public TKCLCustButtonedEdit {
  KX_PUBLISHED(TKCLCustComboEdit)
 public:
  explicit TKCLCustComboEdit(TComponent* AOwner);
  void SetDefaultButtonImages() override;
  void DoButtonClick() { ButtonClick(); }

 protected:
  void CreateParams(TCreateParams& AParams) override;
  void Dispatch(TMessage& AMessage) override;
};

}  // namespace kx
