// A frame: a named part of a form into which a frame form of a given class is placed when the
// frame is first activated. Until then the content is a null frame; every content operation goes
// through the behaviour of the current state (not created, visible, hidden), and the activate
// event replays on activation what was asked meanwhile. The frame's setup and the creation and
// docking of its content live in its new-and-dock object.
//
// Settings: each frame keeps its own list under "Frames" of the form's crate, named by the dock's
// tabbed parent path, a point and the frame name; two frames of the same name under the same
// path share it. A frame's parts come from class-level factories that nothing replaces.
#pragma once

#include "bo/iKxCore.h"
#include "bo/uKxDataSetNotifyEvents.h"
#include "controls/iFrame.h"
#include "controls/iFrameController.h"
#include "core/KxAppServices.h"
#include "core/KxInterfacedObjects.h"
#include "data/uDataDataSet.h"
#include "dialogs/iFrameActivateEvent.h"
#include "dialogs/iFrameBehavior.h"
#include "dialogs/iFrameForms.h"
#include "dialogs/iFrameSetup.h"
#include "dialogs/iKxContextualObject2.h"

namespace kx {

class TDataSet;

class TKxFrame : public TKxInterfacedObject,
                 public IKxFrame2,
                 public IKxFrameControllerKeeper,
                 public IKxFrameControllerInjection,
                 public IKxContextualObject2,
                 public IKxContextualObject,
                 public IKxAppContext2,
                 public IKxAppContext,
                 public IKxDisposable,
                 public IKxFrame,
                 public IKxFrameSetup {
  KX_IMPLEMENTS(TKxInterfacedObject, IKxFrame2, IKxFrameControllerKeeper, IKxFrameControllerInjection,
                IKxContextualObject2, IKxContextualObject, IKxAppContext2, IKxAppContext, IKxDisposable, IKxFrame,
                IKxFrameSetup)
 public:
  class INewAndDock : public IInterface {
   public:
    KX_INTERFACE(IInterface, "{6DE16FCF-490C-457D-86F4-68BC1EAB5C24}");
    // Creates, connects and docks the frame form when there is none yet; otherwise AFrame stays.
    virtual void Execute(Ref<IKxFrame>& AFrame) = 0;
    virtual Ref<IKxFrameActivateEvent> GetActivateEvent() = 0;
    virtual void SetActivateEvent(const Ref<IKxFrameActivateEvent>& AValue) = 0;
  };

  class TNewAndDock;

  TKxFrame();
  ~TKxFrame() override;
  String ClassName() const override { return u"TKxFrame"; }

  // IKxFrame
  void Activate() override;
  void Deactivate() override;
  bool GetActivated() override;
  void Refresh() override;
  String GetName() override;
  void SetName(const String& AValue) override;
  void LoadProperties(TKxParameters* ACrate) override;
  void SaveProperties(TKxParameters* ACrate) override;
  void ResetToDefault() override;
  bool GetReadOnly() override;
  void SetReadOnly(bool AReadOnly) override;
  void FocusControl(TDataSource* ADataSource, const String& AFieldName, bool& AFocused) override;
  bool CanLeave() override;
  void Resync() override;
  void SetFirstFocus() override;

  // IKxFrame2
  void DatasetChangedOn(TDataSource* ADataSource, const Ref<IKxDatasetEvents>& ADataset) override;

  // IKxFrameSetup
  Ref<IKxWinControl> GetDock() override;
  void SetDock(const Ref<IKxWinControl>& AValue) override;
  TDataSource* GetDataSource() override;
  void SetDataSource(TDataSource* AValue) override;
  TGUID GetCLSID() override;
  // A new class id puts the frame back into the state not created and releases the form;
  // requests the activate event holds stay pending.
  void SetCLSID(const TGUID& AValue) override;
  Ref<IKxFrameContextContainer> GetFrameContext() override;
  TGUID GetDataConversionCLSID() override;
  void SetDataConversionCLSID(const TGUID& AValue) override;
  Ref<IKxFrameDataStamp> GetDataStamp() override;
  void SetDataStamp(const Ref<IKxFrameDataStamp>& AValue) override;

  Ref<IKxFrameController> GetFrameController() override;
  void SetFrameController(const Ref<IKxFrameController>& AValue) override;
  Ref<IKxContext> GetContext() override;
  void InitContext(const Ref<IKxContext>& AContext) override;
  Ref<IKxApplicationContext> GetAppContext() override;
  void ConnectToAppContext(Ref<IKxApplicationContext> AAppContext) override;
  void Dispose() override;

 private:
  // Dock path + "." + frame name.
  String SettingsKey();
  Ref<IKxFrameSetup> Setup();
  void AfterScroll(TDataSet* ADataSet);

  Ref<IKxFrame> fFrame;
  Ref<INewAndDock> fNewAndDock;
  Ref<IKxFrameActivateEvent> fActivateEvent;
  Ref<IKxFrameBehavior> fBehavior;
  Ref<IKxFrameBehavior> fBehaviorNotCreated;
  Ref<IKxFrameBehavior> fBehaviorNotVisible;
  Ref<IKxFrameBehavior> fBehaviorVisible;
  Ref<IKxDataSetNotifyEventHandler> fHandlerOnAfterScroll;
};

class TKxFrame::TNewAndDock : public TKxInterfacedObject,
                              public IKxFrameControllerKeeper,
                              public IKxFrameControllerInjection,
                              public IKxFrameSetup,
                              public IKxContextualObject2,
                              public IKxContextualObject,
                              public IKxAppContext2,
                              public IKxAppContext,
                              public IKxDisposable,
                              public TKxFrame::INewAndDock {
  KX_IMPLEMENTS(TKxInterfacedObject, IKxFrameControllerKeeper, IKxFrameControllerInjection, IKxFrameSetup,
                IKxContextualObject2, IKxContextualObject, IKxAppContext2, IKxAppContext, IKxDisposable,
                TKxFrame::INewAndDock)
 public:
  TNewAndDock();
  ~TNewAndDock() override;
  String ClassName() const override { return u"TKxFrame.TNewAndDock"; }

  // A new dock or data source does not reach a form that exists already.
  Ref<IKxWinControl> GetDock() override { return fDock; }
  void SetDock(const Ref<IKxWinControl>& AValue) override { fDock = AValue; }
  TDataSource* GetDataSource() override { return fDataSource; }
  void SetDataSource(TDataSource* AValue) override { fDataSource = AValue; }
  TGUID GetCLSID() override { return fCLSID; }
  void SetCLSID(const TGUID& AValue) override;
  Ref<IKxFrameContextContainer> GetFrameContext() override { return fFrameContext; }
  TGUID GetDataConversionCLSID() override { return fDataConversionCLSID; }
  void SetDataConversionCLSID(const TGUID& AValue) override { fDataConversionCLSID = AValue; }
  Ref<IKxFrameDataStamp> GetDataStamp() override { return fDataStamp; }
  void SetDataStamp(const Ref<IKxFrameDataStamp>& AValue) override { fDataStamp = AValue; }

  Ref<IKxFrameController> GetFrameController() override { return fFrameController; }
  void SetFrameController(const Ref<IKxFrameController>& AValue) override { fFrameController = AValue; }
  Ref<IKxContext> GetContext() override { return fContext; }
  void InitContext(const Ref<IKxContext>& AContext) override { fContext = AContext; }
  Ref<IKxApplicationContext> GetAppContext() override { return fAppContext; }
  void ConnectToAppContext(Ref<IKxApplicationContext> AAppContext) override { fAppContext = AAppContext; }
  Ref<IKxFrameActivateEvent> GetActivateEvent() override { return fActivateEvent; }
  void SetActivateEvent(const Ref<IKxFrameActivateEvent>& AValue) override { fActivateEvent = AValue; }

  void Execute(Ref<IKxFrame>& AFrame) override;
  void Dispose() override;

 private:
  void ReleaseFrame();

  Ref<IKxFrameForm> fFrame;
  Ref<IKxApplicationContext> fAppContext;
  Ref<IKxContext> fContext;
  Ref<IKxWinControl> fDock;
  Ref<IKxFrameActivateEvent> fActivateEvent;
  TDataSource* fDataSource = nullptr;
  Ref<IKxFrameController> fFrameController;
  TGUID fCLSID{};
  Ref<IKxFrameContextContainer> fFrameContext;
  TGUID fDataConversionCLSID{};
  Ref<IKxFrameDataStamp> fDataStamp;
};

}  // namespace kx
