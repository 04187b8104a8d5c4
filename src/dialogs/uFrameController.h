// The frame controller of a form: it creates the form's frames, keeps them in order, passes the
// form's contexts to them, activates those on visible pages when the form is shown and passes
// every whole-form request to all of them, first to its own frames and then to its child
// controllers (a tab sheet holds one). A controller answers IKxFrame itself, so a child is
// driven like a frame. Disposing a root disposes the whole tree and every frame's form.
#pragma once

#include "controls/iFrame.h"
#include "controls/iFrameController.h"
#include "core/KxAppServices.h"
#include "core/KxCollections.h"
#include "core/KxInterfacedObjects.h"
#include "dialogs/iFrameSetup.h"
#include "dialogs/iKxContextualObject2.h"

namespace kx {

class TKxFrameController : public TKxInterfacedObject,
                           public IKxFrame2,
                           public IKxFrameControllerInjection,
                           public IKxFrame,
                           public IKxContextualObject2,
                           public IKxContextualObject,
                           public IKxAppContext2,
                           public IKxAppContext,
                           public IKxDisposable,
                           public IKxFrameController {
  KX_IMPLEMENTS(TKxInterfacedObject, IKxFrame2, IKxFrameControllerInjection, IKxFrame, IKxContextualObject2,
                IKxContextualObject, IKxAppContext2, IKxAppContext, IKxDisposable, IKxFrameController)
 public:
  TKxFrameController();
  ~TKxFrameController() override;
  String ClassName() const override { return u"TKxFrameController"; }

  // IKxFrameController
  Ref<IKxFrameController> New() override;
  Ref<IKxFrameController> New(const String& AName) override;
  void Remove(const Ref<IKxFrameController>& AController) override;
  void Remove(const Ref<IKxFrame>& AFrame) override;
  void Add(const Ref<IKxFrame>& AFrame) override;
  Ref<IKxFrame> Add(const String& AFrameName, const Ref<IKxWinControl>& ADock, const TGUID& ACLSID,
                    const std::vector<Ref<IInterface>>& AContexts, TDataSource* ADataSource,
                    const TGUID& ADataConversionCLSID, const Ref<IKxFrameDataStamp>& ADataStamp) override;
  bool GetIsInteractive() override { return fIsInteractive; }
  void SetIsInteractive(bool AValue) override;
  void FormShow() override;
  // Case-sensitive, own frames only.
  Ref<IKxFrame> FindFrame(const String& AFrameName) override;
  Ref<IKxFrame> FrameByName(const String& AFrameName) override;

  // IKxFrame
  void Activate() override;
  void Deactivate() override;
  bool GetActivated() override;
  void Refresh() override;
  String GetName() override { return fName; }
  void SetName(const String& AValue) override { fName = AValue; }
  void LoadProperties(TKxParameters* ACrate) override;
  void SaveProperties(TKxParameters* ACrate) override;
  void ResetToDefault() override;
  bool GetReadOnly() override;
  void SetReadOnly(bool AReadOnly) override;
  // Stops at the first frame, then the first child, that took the focus.
  void FocusControl(TDataSource* ADataSource, const String& AFieldName, bool& AFocused) override;
  // The first False ends the walk.
  bool CanLeave() override;
  void Resync() override;
  void SetFirstFocus() override;

  void DatasetChangedOn(TDataSource* ADataSource, const Ref<IKxDatasetEvents>& ADataset) override;

  void SetFrameController(const Ref<IKxFrameController>& AValue) override { fParentController = AValue; }
  Ref<IKxContext> GetContext() override { return fContext; }
  void InitContext(const Ref<IKxContext>& AContext) override;
  Ref<IKxApplicationContext> GetAppContext() override { return fAppContext; }
  void ConnectToAppContext(Ref<IKxApplicationContext> AAppContext) override;
  void Dispose() override;

 private:
  void CheckNotDisposed();
  void Release(bool AFromParentToo);
  template <typename F>
  void ForEachFrame(F AProc);
  template <typename F>
  void ForEachChild(F AProc);

  String fName;
  Ref<IKxList<Ref<IKxFrameController>>> fControllers;
  Ref<IKxList<Ref<IKxFrame>>> fFrames;
  Ref<IKxApplicationContext> fAppContext;
  Ref<IKxContext> fContext;
  bool fIsInteractive = false;
  Ref<IKxFrameController> fParentController;
};

}  // namespace kx
