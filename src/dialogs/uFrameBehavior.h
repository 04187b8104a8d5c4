// The base of a frame's behaviours: each interface operation goes to a virtual operation of the
// same name, which a behaviour overrides for its state. The base asks nothing of the content
// except to focus a control; it answers read-only and "may leave".
#pragma once

#include "core/KxInterfacedObjects.h"
#include "dialogs/iFrameBehavior.h"

namespace kx {

class TKxFrameBehavior : public TKxInterfacedObject, public IKxFrameBehavior {
  KX_IMPLEMENTS(TKxInterfacedObject, IKxFrameBehavior)
 public:
  String ClassName() const override { return u"TKxFrameBehavior"; }
  Ref<IKxFrameActivateEvent> GetActivateEvent() override { return fActivateEvent; }
  void SetActivateEvent(const Ref<IKxFrameActivateEvent>& AValue) override { fActivateEvent = AValue; }
  void Activate(IKxFrame* AFrame) override { DoActivate(AFrame); }
  bool Deactivate(IKxFrame* AFrame) override { return DoDeactivate(AFrame); }
  void Refresh(IKxFrame* AFrame) override { DoRefresh(AFrame); }
  void LoadProperties(IKxFrame* AFrame, TKxParameters* ACrate) override { DoLoadProperties(AFrame, ACrate); }
  void SaveProperties(IKxFrame* AFrame, TKxParameters* ACrate) override { DoSaveProperties(AFrame, ACrate); }
  void ResetToDefault(IKxFrame* AFrame) override { DoResetToDefault(AFrame); }
  String GetName(IKxFrame* AFrame) override { return DoGetName(AFrame); }
  void SetName(IKxFrame* AFrame, const String& AValue) override { DoSetName(AFrame, AValue); }
  bool GetReadOnly(IKxFrame* AFrame) override { return DoGetReadOnly(AFrame); }
  void SetReadOnly(IKxFrame* AFrame, bool AReadOnly) override { DoSetReadOnly(AFrame, AReadOnly); }
  void FocusControl(IKxFrame* ASender, IKxFrame* AFrame, TDataSource* ADataSource, const String& AFieldName,
                    bool& AFocused) override {
    DoFocusControl(ASender, AFrame, ADataSource, AFieldName, AFocused);
  }
  bool CanLeave(IKxFrame* AFrame) override { return DoCanLeave(AFrame); }
  void Resync(IKxFrame* AFrame) override { DoResync(AFrame); }
  void SetFirstFocus(IKxFrame* AFrame) override { DoSetFirstFocus(AFrame); }

 protected:
  virtual void DoActivate(IKxFrame*) {}
  virtual bool DoDeactivate(IKxFrame*) { return false; }
  virtual void DoRefresh(IKxFrame*) {}
  virtual void DoLoadProperties(IKxFrame*, TKxParameters*) {}
  virtual void DoSaveProperties(IKxFrame*, TKxParameters*) {}
  virtual void DoResetToDefault(IKxFrame*) {}
  virtual String DoGetName(IKxFrame*) { return String(); }
  virtual void DoSetName(IKxFrame*, const String&) {}
  virtual bool DoGetReadOnly(IKxFrame*) { return true; }
  virtual void DoSetReadOnly(IKxFrame*, bool) {}
  virtual void DoFocusControl(IKxFrame* ASender, IKxFrame* AFrame, TDataSource* ADataSource, const String& AFieldName,
                              bool& AFocused);
  virtual bool DoCanLeave(IKxFrame*) { return true; }
  virtual void DoResync(IKxFrame*) {}
  virtual void DoSetFirstFocus(IKxFrame*) {}
  // Activate and try, for the states without shown content: the frame is shown to focus the
  // field's control and hidden again when the focus did not move (also when focusing raises).
  static void ActivateAndTry(IKxFrame* ASender, TDataSource* ADataSource, const String& AFieldName, bool& AFocused);

 private:
  Ref<IKxFrameActivateEvent> fActivateEvent;
};

}  // namespace kx
