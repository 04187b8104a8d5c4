// The activate event of a frame: the inactive behaviours write requests into it, the activation
// replays them on the new content. A second request of a kind replaces the first; replay clears
// only the flags, so the name, the read-only state and the crate keep answering afterwards.
#pragma once

#include <memory>

#include "core/KxInterfacedObjects.h"
#include "dialogs/iFrameActivateEvent.h"
#include "persist/uKxParameters.h"

namespace kx {

class TKxFrameActivateEvent : public TKxInterfacedObject, public IKxFrameActivateEvent {
  KX_IMPLEMENTS(TKxInterfacedObject, IKxFrameActivateEvent)
 public:
  String ClassName() const override { return u"TKxFrameActivateEvent"; }
  void SwitchRefreshOn() override;
  void Refresh(IKxFrame* AFrame) override;
  void SwitchLoadPropertiesOn(TKxParameters* ACrate) override;
  void LoadProperties(IKxFrame* AFrame) override;
  void SaveProperties(TKxParameters* ACrate) override;
  void ResetToDefault() override { SwitchLoadPropertiesOn(nullptr); }
  void SwitchSetNameOn(const String& AName) override;
  void SetName(IKxFrame* AFrame) override;
  String GetName() override { return fName; }
  bool GetReadOnly() override { return fReadOnly; }
  void TurnSetReadOnlyOn(bool AReadOnly) override;
  void SetReadOnly(IKxFrame* AFrame) override;
  void SwitchResyncOn() override { fResyncIsOn = true; }
  void Resync(IKxFrame* AFrame) override;
  void SwitchSetFirstFocusOn() override { fSetFocusIsOn = true; }
  void SetFirstFocus(IKxFrame* AFrame) override;

 private:
  bool fRefreshIsOn = false;
  bool fLoadPropertiesIsOn = false;
  std::unique_ptr<TKxParameters> fLoadCrate;
  bool fSetNameIsOn = false;
  String fName;
  bool fTurnReadOnlyOn = false;
  bool fReadOnly = false;
  bool fResyncIsOn = false;
  bool fSetFocusIsOn = false;
};

}  // namespace kx
