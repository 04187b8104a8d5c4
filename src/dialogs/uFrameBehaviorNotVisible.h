// A frame whose content exists but is hidden: requests that need the content shown wait in the
// activate event; the name and the saved properties come from the existing content.
#pragma once

#include "dialogs/uFrameBehavior.h"

namespace kx {

class TKxFrameBehaviorNotVisible : public TKxFrameBehavior {
 public:
  String ClassName() const override { return u"TKxFrameBehaviorNotVisible"; }

 protected:
  void DoRefresh(IKxFrame*) override { GetActivateEvent()->SwitchRefreshOn(); }
  void DoLoadProperties(IKxFrame*, TKxParameters* ACrate) override { GetActivateEvent()->SwitchLoadPropertiesOn(ACrate); }
  void DoSaveProperties(IKxFrame* AFrame, TKxParameters* ACrate) override { AFrame->SaveProperties(ACrate); }
  void DoResetToDefault(IKxFrame*) override { GetActivateEvent()->ResetToDefault(); }
  String DoGetName(IKxFrame* AFrame) override { return AFrame->GetName(); }
  void DoSetName(IKxFrame* AFrame, const String& AValue) override { AFrame->SetName(AValue); }
  bool DoGetReadOnly(IKxFrame*) override { return GetActivateEvent()->GetReadOnly(); }
  void DoSetReadOnly(IKxFrame*, bool AReadOnly) override { GetActivateEvent()->TurnSetReadOnlyOn(AReadOnly); }
  void DoFocusControl(IKxFrame* ASender, IKxFrame*, TDataSource* ADataSource, const String& AFieldName,
                      bool& AFocused) override {
    ActivateAndTry(ASender, ADataSource, AFieldName, AFocused);
  }
  void DoResync(IKxFrame*) override { GetActivateEvent()->SwitchResyncOn(); }
  void DoSetFirstFocus(IKxFrame*) override { GetActivateEvent()->SwitchSetFirstFocusOn(); }
};

}  // namespace kx
