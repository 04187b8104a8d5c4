// A frame whose content is shown: every request goes to the content.
#pragma once

#include "dialogs/uFrameBehavior.h"

namespace kx {

// Neither writes to the activate event nor reads it, so a crate or read-only value kept there is
// not consulted while the content is shown. Focusing a control needs no override, because the base
// already hands that request to the content.
class TKxFrameBehaviorVisible : public TKxFrameBehavior {
 public:
  String ClassName() const override { return u"TKxFrameBehaviorVisible"; }

 protected:
  void DoActivate(IKxFrame* AFrame) override { AFrame->Activate(); }
  // The result is true once the content has been deactivated, while the base answers false for
  // states with nothing shown; an exception from the content leaves no result at all.
  bool DoDeactivate(IKxFrame* AFrame) override {
    AFrame->Deactivate();
    return true;
  }
  void DoRefresh(IKxFrame* AFrame) override { AFrame->Refresh(); }
  void DoLoadProperties(IKxFrame* AFrame, TKxParameters* ACrate) override { AFrame->LoadProperties(ACrate); }
  void DoSaveProperties(IKxFrame* AFrame, TKxParameters* ACrate) override { AFrame->SaveProperties(ACrate); }
  void DoResetToDefault(IKxFrame* AFrame) override { AFrame->ResetToDefault(); }
  String DoGetName(IKxFrame* AFrame) override { return AFrame->GetName(); }
  void DoSetName(IKxFrame* AFrame, const String& AValue) override { AFrame->SetName(AValue); }
  bool DoGetReadOnly(IKxFrame* AFrame) override { return AFrame->GetReadOnly(); }
  void DoSetReadOnly(IKxFrame* AFrame, bool AReadOnly) override { AFrame->SetReadOnly(AReadOnly); }
  bool DoCanLeave(IKxFrame* AFrame) override { return AFrame->CanLeave(); }
  void DoResync(IKxFrame* AFrame) override { AFrame->Resync(); }
  void DoSetFirstFocus(IKxFrame* AFrame) override { AFrame->SetFirstFocus(); }
};

}  // namespace kx
