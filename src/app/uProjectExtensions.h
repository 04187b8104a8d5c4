// The project's list of extensions: registration connects each extension to the list's
// application context, and every event goes to the extensions in the order of registration. A
// broadcast has no exception handling: the first extension that raises ends it, and the later
// ones do not see the event. The register and initialise events are framed by enter and leave
// lines in the project's log.
//
// Sound where the original was not: after Dispose a broadcast reaches nobody (the original went on
// into the freed list), and RegisterExtension raises EProjectExtensions.
#pragma once

#include "app/iProjectExtension.h"
#include "core/KxCollections.h"
#include "core/KxInterfacedObjects.h"

namespace kx {

KX_DECLARE_TYPE_NAME(IKxProjectExtension, u"IKxProjectExtension");

class TKxProjectExtensions : public TKRLInterfacedObject,
                             public IKxProjectExtensions,
                             public IKxProjectExtensionsInternals,
                             public IKxAppContext,
                             public IKxAppContext2,
                             public IKxDisposable {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxProjectExtensions, IKxProjectExtensionsInternals, IKxAppContext,
                IKxAppContext2, IKxDisposable)
 public:
  TKxProjectExtensions();
  String ClassName() const override { return u"TKxProjectExtensions"; }

  void OnError(IKxProject* AProject, const Exception* E, const String& AMessage) override;
  void OnAbort(IKxProject* AProject) override;
  void OnUnhandledException(IKxProject* AProject, const Exception* E, const String& AMessage) override;
  void RegisterAplicationContextExtensions(IKxProject* AProject, IKxApplicationContext* ATopAppContext) override;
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

  // Connects the extension to the list's context, then appends it (twice registered, twice held).
  void RegisterExtension(const Ref<IKxProjectExtension>& AExtension) override;
  void RegisterExtensions(const std::vector<Ref<IKxProjectExtension>>& AExtensions) override;

  Ref<IKxApplicationContext> GetAppContext() override;
  // Stores the context; no hook.
  void ConnectToAppContext(Ref<IKxApplicationContext> AAppContext) override;
  // Disposes the extensions in registration order and drops the list; a second run does nothing.
  void Dispose() override;

 protected:
  void BeforeDestruction() override;

 private:
  template <typename F>
  void Broadcast(F AEvent);

  Ref<IKxList<Ref<IKxProjectExtension>>> fExtensions;
  Ref<IKxApplicationContext> fAppContext;
};

}  // namespace kx
