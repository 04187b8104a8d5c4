#include "app/uProjectExtension.h"

namespace kx {

namespace {

void CheckProject(IKxProject* AProject) {
  if (AProject == nullptr) throw EProjectException(SProjectNil);
}

}  // namespace

void TKxProjectExtension::OnError(IKxProject* AProject, const Exception* E, const String& AMessage) {
  CheckProject(AProject);
  DoOnError(AProject, E, AMessage);
}

void TKxProjectExtension::OnAbort(IKxProject* AProject) {
  CheckProject(AProject);
  DoOnAbort(AProject);
}

void TKxProjectExtension::OnUnhandledException(IKxProject* AProject, const Exception* E, const String& AMessage) {
  CheckProject(AProject);
  DoOnUnhandledException(AProject, E, AMessage);
}

void TKxProjectExtension::RegisterAplicationContextExtensions(IKxProject* AProject,
                                                              IKxApplicationContext* ATopAppContext) {
  CheckProject(AProject);
  if (ATopAppContext == nullptr) throw EProjectExceptionNilTopAppContext(STopAppContextNil);
  DoRegisterAplicationContextExtensions(AProject, ATopAppContext);
}

void TKxProjectExtension::InitializeAplicationContextExtensions(IKxProject* AProject,
                                                                IKxApplicationContext* ATopAppContext) {
  CheckProject(AProject);
  AProject->Log(llEnter, ClassName() + u".InitializeAplicationContextExtensions");
  DoInitializeAplicationContextExtensions(AProject, ATopAppContext);
  AProject->Log(llLeave, u"");
}

void TKxProjectExtension::DisconnectedFromServer(IKxProject* AProject, bool ADisconnected) {
  CheckProject(AProject);
  DoDisconnectedFromServer(AProject, ADisconnected);
}

void TKxProjectExtension::InitializeLifeNotification() { DoInitializeLifeNotification(); }

void TKxProjectExtension::FinalizeLifeNotification() { DoFinalizeLifeNotification(); }

void TKxProjectExtension::RunPreparation(IKxProject* AProject) {
  CheckProject(AProject);
  DoRunPreparation(AProject);
}

void TKxProjectExtension::AfterLogin(IKxProject* AProject, bool AIsLogged) {
  CheckProject(AProject);
  DoAfterLogin(AProject, AIsLogged);
}

void TKxProjectExtension::CheckActiveCodePage(IKxProject* AProject) {
  CheckProject(AProject);
  DoCheckActiveCodePage(AProject);
}

void TKxProjectExtension::CheckLCIDCodePage(IKxProject* AProject) {
  CheckProject(AProject);
  DoCheckLCIDCodePage(AProject);
}

void TKxProjectExtension::CheckSingleVersion(IKxProject* AProject) {
  CheckProject(AProject);
  DoCheckSingleVersion(AProject);
}

void TKxProjectExtension::UpdateConfiguration(IKxProject* AProject) {
  CheckProject(AProject);
  DoUpdateConfiguration(AProject);
}

void TKxProjectExtension::SetNonInteractiveMode(IKxProject* AProject, IKxInteractiveACe* AInteractiveACe) {
  CheckProject(AProject);
  DoSetNonInteractiveMode(AProject, AInteractiveACe);
}

void TKxProjectExtension::AboutConsoleApplication(IKxProject* AProject) {
  CheckProject(AProject);
  DoAboutConsoleApplication(AProject);
}

void TKxProjectExtension::AboutFinishConsoleApplication(IKxProject* AProject) {
  CheckProject(AProject);
  DoAboutFinishConsoleApplication(AProject);
}

void TKxProjectExtension::Stop(IKxProject* AProject) {
  CheckProject(AProject);
  DoStop(AProject);
}

Ref<IKxApplicationContext> TKxProjectExtension::GetAppContext() {
  if (!fAppContext) throw EProjectException(SProjectAppContextNotAvailable);
  return fAppContext;
}

void TKxProjectExtension::ConnectToAppContext(Ref<IKxApplicationContext> AAppContext) {
  fAppContext = std::move(AAppContext);
  DoConnectToAppContext(GetAppContext());
}

void TKxProjectExtension::Dispose() {
  if (fDisposed.exchange(true)) return;
  DoDispose();
}

void TKxProjectExtension::BeforeDestruction() {
  Dispose();
  TKRLInterfacedObject::BeforeDestruction();
}

}  // namespace kx
