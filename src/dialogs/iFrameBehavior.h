// A frame's behaviour in one state of its content (not created, visible, hidden): the frame hands
// every operation to the behaviour of its current state.
#pragma once

#include "controls/iFrame.h"
#include "dialogs/iFrameActivateEvent.h"

namespace kx {

class IKxFrameBehavior : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{E9919EB9-BCB6-4015-85B8-84E3D4936979}");
  virtual Ref<IKxFrameActivateEvent> GetActivateEvent() = 0;
  virtual void SetActivateEvent(const Ref<IKxFrameActivateEvent>& AValue) = 0;
  virtual void Activate(IKxFrame* AFrame) = 0;
  // True when the frame has been hidden.
  virtual bool Deactivate(IKxFrame* AFrame) = 0;
  virtual void Refresh(IKxFrame* AFrame) = 0;
  virtual void LoadProperties(IKxFrame* AFrame, TKxParameters* ACrate) = 0;
  virtual void SaveProperties(IKxFrame* AFrame, TKxParameters* ACrate) = 0;
  virtual void ResetToDefault(IKxFrame* AFrame) = 0;
  virtual String GetName(IKxFrame* AFrame) = 0;
  virtual void SetName(IKxFrame* AFrame, const String& AValue) = 0;
  virtual bool GetReadOnly(IKxFrame* AFrame) = 0;
  virtual void SetReadOnly(IKxFrame* AFrame, bool AReadOnly) = 0;
  // AFocused: in, already focused by somebody; out, focused.
  virtual void FocusControl(IKxFrame* ASender, IKxFrame* AFrame, TDataSource* ADataSource, const String& AFieldName,
                            bool& AFocused) = 0;
  virtual bool CanLeave(IKxFrame* AFrame) = 0;
  virtual void Resync(IKxFrame* AFrame) = 0;
  virtual void SetFirstFocus(IKxFrame* AFrame) = 0;
};

}  // namespace kx
