// A frame whose content does not exist yet: requests are written into the activate event; a
// refresh or resynchronisation is dropped, since creating the content refreshes it anyway.
#pragma once

#include "dialogs/uFrameBehavior.h"

namespace kx {

class TKxFrameBehaviorNotCreated : public TKxFrameBehavior {
 public:
  String ClassName() const override { return u"TKxFrameBehaviorNotCreated"; }

 protected:
  void DoLoadProperties(IKxFrame*, TKxParameters* ACrate) override { GetActivateEvent()->SwitchLoadPropertiesOn(ACrate); }
  void DoSaveProperties(IKxFrame*, TKxParameters* ACrate) override { GetActivateEvent()->SaveProperties(ACrate); }
  void DoResetToDefault(IKxFrame*) override { GetActivateEvent()->ResetToDefault(); }
  String DoGetName(IKxFrame*) override { return GetActivateEvent()->GetName(); }
  void DoSetName(IKxFrame*, const String& AValue) override { GetActivateEvent()->SwitchSetNameOn(AValue); }
  bool DoGetReadOnly(IKxFrame*) override { return GetActivateEvent()->GetReadOnly(); }
  void DoSetReadOnly(IKxFrame*, bool AReadOnly) override { GetActivateEvent()->TurnSetReadOnlyOn(AReadOnly); }
  void DoFocusControl(IKxFrame* ASender, IKxFrame*, TDataSource* ADataSource, const String& AFieldName,
                      bool& AFocused) override {
    ActivateAndTry(ASender, ADataSource, AFieldName, AFocused);
  }
  void DoSetFirstFocus(IKxFrame*) override { GetActivateEvent()->SwitchSetFirstFocusOn(); }
};

}  // namespace kx
