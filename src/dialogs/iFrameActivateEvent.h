// What an inactive frame remembers for its content: pending requests written while the frame form
// does not exist or is hidden, replayed on the content when the frame is activated.
#pragma once

#include "controls/iFrame.h"

namespace kx {

class IKxFrameActivateEvent : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{8E057A6C-3E01-4999-8C68-5E3E778F1912}");
  virtual void SwitchRefreshOn() = 0;
  virtual void Refresh(IKxFrame* AFrame) = 0;
  virtual void SwitchLoadPropertiesOn(TKxParameters* ACrate) = 0;
  virtual void LoadProperties(IKxFrame* AFrame) = 0;
  virtual void SaveProperties(TKxParameters* ACrate) = 0;
  virtual void ResetToDefault() = 0;
  virtual void SwitchSetNameOn(const String& AName) = 0;
  virtual void SetName(IKxFrame* AFrame) = 0;
  virtual String GetName() = 0;
  virtual bool GetReadOnly() = 0;
  virtual void TurnSetReadOnlyOn(bool AReadOnly) = 0;
  virtual void SetReadOnly(IKxFrame* AFrame) = 0;
  virtual void SwitchResyncOn() = 0;
  virtual void Resync(IKxFrame* AFrame) = 0;
  virtual void SwitchSetFirstFocusOn() = 0;
  virtual void SetFirstFocus(IKxFrame* AFrame) = 0;
};

}  // namespace kx
