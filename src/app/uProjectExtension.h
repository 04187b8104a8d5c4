// The base of a project extension: every event checks its project argument and calls an empty
// virtual hook, so that a concrete extension overrides only the hooks it needs. The extension is
// connected to the project's application context when the list registers it.
#pragma once

#include "app/iProjectExtension.h"
#include "core/KxInterfacedObjects.h"

namespace kx {

class TKxProjectExtension : public TKRLInterfacedObject,
                            public IKxProjectExtension,
                            public IKxAppContext,
                            public IKxAppContext2,
                            public IKxDisposable {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxProjectExtension, IKxAppContext, IKxAppContext2, IKxDisposable)
 public:
  String ClassName() const override { return u"TKxProjectExtension"; }

  void OnError(IKxProject* AProject, const Exception* E, const String& AMessage) override;
  void OnAbort(IKxProject* AProject) override;
  void OnUnhandledException(IKxProject* AProject, const Exception* E, const String& AMessage) override;
  void RegisterAplicationContextExtensions(IKxProject* AProject, IKxApplicationContext* ATopAppContext) override;
  // Framed by an enter line "<class name>.InitializeAplicationContextExtensions" and a leave line
  // in the project's log; the top context is not checked.
  void InitializeAplicationContextExtensions(IKxProject* AProject, IKxApplicationContext* ATopAppContext) override;
  void DisconnectedFromServer(IKxProject* AProject, bool ADisconnected) override;
  void InitializeLifeNotification() override;
  void FinalizeLifeNotification() override;
  void RunPreparation(IKxProject* AProject) override;
  void AfterLogin(IKxProject* AProject, bool AIsLogged) override;
  void CheckActiveCodePage(IKxProject* AProject) override;
  void CheckLCIDCodePage(IKxProject* AProject) override;
  void CheckSingleVersion(IKxProject* AProject) override;
  void UpdateConfiguration(IKxProject* AProject) override;
  void SetNonInteractiveMode(IKxProject* AProject, IKxInteractiveACe* AInteractiveACe) override;
  void AboutConsoleApplication(IKxProject* AProject) override;
  void AboutFinishConsoleApplication(IKxProject* AProject) override;
  void Stop(IKxProject* AProject) override;

  // Raises EProjectException "Aplikačný kontext nie je k dispozícii!" before a context is connected.
  Ref<IKxApplicationContext> GetAppContext() override;
  void ConnectToAppContext(Ref<IKxApplicationContext> AAppContext) override;
  void Dispose() override { DoDispose(); }

 protected:
  virtual void DoDispose() {}
  virtual void DoOnError(IKxProject*, const Exception*, const String&) {}
  virtual void DoOnAbort(IKxProject*) {}
  virtual void DoOnUnhandledException(IKxProject*, const Exception*, const String&) {}
  virtual void DoRegisterAplicationContextExtensions(IKxProject*, IKxApplicationContext*) {}
  virtual void DoInitializeAplicationContextExtensions(IKxProject*, IKxApplicationContext*) {}
  virtual void DoDisconnectedFromServer(IKxProject*, bool) {}
  virtual void DoRunPreparation(IKxProject*) {}
  virtual void DoAfterLogin(IKxProject*, bool) {}
  virtual void DoInitializeLifeNotification() {}
  virtual void DoFinalizeLifeNotification() {}
  virtual void DoConnectToAppContext(const Ref<IKxApplicationContext>&) {}
  virtual void DoCheckActiveCodePage(IKxProject*) {}
  virtual void DoCheckLCIDCodePage(IKxProject*) {}
  virtual void DoCheckSingleVersion(IKxProject*) {}
  virtual void DoUpdateConfiguration(IKxProject*) {}
  virtual void DoSetNonInteractiveMode(IKxProject*, IKxInteractiveACe*) {}
  virtual void DoAboutConsoleApplication(IKxProject*) {}
  virtual void DoAboutFinishConsoleApplication(IKxProject*) {}
  virtual void DoStop(IKxProject*) {}

  void BeforeDestruction() override;

 private:
  Ref<IKxApplicationContext> fAppContext;
};

}  // namespace kx
