// The content of a frame whose frame form does not exist yet: it takes every request and does
// nothing, so the frame's behaviours can always hand their content something to call.
#pragma once

#include "controls/iFrame.h"
#include "core/KxAppServices.h"
#include "core/KxInterfacedObjects.h"
#include "dialogs/iKxContextualObject2.h"

namespace kx {

class TKxNullFrame : public TKxInterfacedObject,
                     public IKxDisposable,
                     public IKxContextualObject2,
                     public IKxAppContext2,
                     public IKxFrame {
  KX_IMPLEMENTS(TKxInterfacedObject, IKxDisposable, IKxContextualObject2, IKxAppContext2, IKxFrame)
 public:
  String ClassName() const override { return u"TKxNullFrame"; }

  void Dispose() override {}
  void InitContext(const Ref<IKxContext>&) override {}
  void ConnectToAppContext(Ref<IKxApplicationContext>) override {}

  void Activate() override {}
  void Deactivate() override {}
  bool GetActivated() override { return false; }
  void Refresh() override {}
  String GetName() override { return String(); }
  void SetName(const String&) override {}
  void LoadProperties(TKxParameters*) override {}
  void SaveProperties(TKxParameters*) override {}
  void ResetToDefault() override {}
  bool GetReadOnly() override { return false; }
  void SetReadOnly(bool) override {}
  void FocusControl(TDataSource*, const String&, bool&) override {}
  bool CanLeave() override { return true; }
  void Resync() override {}
  void SetFirstFocus() override {}
};

}  // namespace kx
