// The base of a project extension: every event checks its project argument and calls an empty
// virtual hook, so that a concrete extension overrides only the hooks it needs. The extension is
// connected to the project's application context when the list registers it.
// Sound behaviour where the original was not: the extension's own disposal (DoDispose) runs once,
// although both the list's Dispose and the final release dispose the extension.
#pragma once

#include <atomic>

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

  // Each event but the two life notifications raises EProjectException when its project is nil;
  // the register event also when its top context is. The initialise event is framed by an enter
  // line "<class name>.InitializeAplicationContextExtensions" and a leave line in the project's log.
  KX_PROJECT_EXTENSION_EVENTS(override);

  // Raises EProjectException "Aplikačný kontext nie je k dispozícii!" before a context is connected.
  Ref<IKxApplicationContext> GetAppContext() override;
  void ConnectToAppContext(Ref<IKxApplicationContext> AAppContext) override;
  // DoDispose runs once: at the first Dispose, or at the final release when none came before.
  void Dispose() override;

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
  std::atomic<bool> fDisposed{false};
};

}  // namespace kx
