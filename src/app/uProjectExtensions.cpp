#include "app/uProjectExtensions.h"

#include <filesystem>
#include <mutex>
#include <optional>

namespace kx {

namespace {

std::mutex gProcessNameLock;
std::optional<String> gProcessName;

String ExecutableName() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return String();
  return UpperCase(Utf8ToString(exe.filename().string()));
}

}  // namespace

String ProcessName() {
  std::lock_guard lock(gProcessNameLock);
  if (!gProcessName) gProcessName = ExecutableName();
  return *gProcessName;
}

void AppendToProcessName(const String& AText) {
  std::lock_guard lock(gProcessNameLock);
  if (!gProcessName) gProcessName = ExecutableName();
  *gProcessName += AText;
}

void ResetProcessName() {
  std::lock_guard lock(gProcessNameLock);
  gProcessName.reset();
}

namespace {

constexpr StringView SRegisterEvent = u"RegisterAplicationContextExtensions";
constexpr StringView SInitializeEvent = u"InitializeAplicationContextExtensions";

}  // namespace

TKxProjectExtensions::TKxProjectExtensions()
    : fExtensions(CFxCollectionsFactory<Ref<IKxProjectExtension>>::NewList()) {}

template <typename F>
void TKxProjectExtensions::Broadcast(F AEvent) {
  // A disposed list has no extensions left to tell.
  if (!fExtensions) return;
  // The enumerator keeps the list alive and is released however the loop ends.
  auto enumerator = fExtensions->GetEnumerator();
  while (enumerator->MoveNext()) AEvent(enumerator->GetCurrent().get());
}

void TKxProjectExtensions::OnError(IKxProject* AProject, const Exception* E, const String& AMessage) {
  Broadcast([&](IKxProjectExtension* X) { X->OnError(AProject, E, AMessage); });
}

void TKxProjectExtensions::OnAbort(IKxProject* AProject) {
  Broadcast([&](IKxProjectExtension* X) { X->OnAbort(AProject); });
}

void TKxProjectExtensions::OnUnhandledException(IKxProject* AProject, const Exception* E, const String& AMessage) {
  Broadcast([&](IKxProjectExtension* X) { X->OnUnhandledException(AProject, E, AMessage); });
}

void TKxProjectExtensions::RegisterAplicationContextExtensions(IKxProject* AProject,
                                                               IKxApplicationContext* ATopAppContext) {
  AProject->Log(llEnter, SRegisterEvent);
  Broadcast([&](IKxProjectExtension* X) { X->RegisterAplicationContextExtensions(AProject, ATopAppContext); });
  AProject->Log(llLeave, u"");
}

void TKxProjectExtensions::InitializeAplicationContextExtensions(IKxProject* AProject,
                                                                 IKxApplicationContext* ATopAppContext) {
  AProject->Log(llEnter, SInitializeEvent);
  Broadcast([&](IKxProjectExtension* X) { X->InitializeAplicationContextExtensions(AProject, ATopAppContext); });
  AProject->Log(llLeave, u"");
}

void TKxProjectExtensions::DisconnectedFromServer(IKxProject* AProject, bool ADisconnected) {
  Broadcast([&](IKxProjectExtension* X) { X->DisconnectedFromServer(AProject, ADisconnected); });
}

void TKxProjectExtensions::InitializeLifeNotification() {
  Broadcast([](IKxProjectExtension* X) { X->InitializeLifeNotification(); });
}

void TKxProjectExtensions::FinalizeLifeNotification() {
  Broadcast([](IKxProjectExtension* X) { X->FinalizeLifeNotification(); });
}

void TKxProjectExtensions::RunPreparation(IKxProject* AProject) {
  Broadcast([&](IKxProjectExtension* X) { X->RunPreparation(AProject); });
}

void TKxProjectExtensions::AfterLogin(IKxProject* AProject, bool AIsLogged) {
  Broadcast([&](IKxProjectExtension* X) { X->AfterLogin(AProject, AIsLogged); });
}

void TKxProjectExtensions::CheckActiveCodePage(IKxProject* AProject) {
  Broadcast([&](IKxProjectExtension* X) { X->CheckActiveCodePage(AProject); });
}

void TKxProjectExtensions::CheckLCIDCodePage(IKxProject* AProject) {
  Broadcast([&](IKxProjectExtension* X) { X->CheckLCIDCodePage(AProject); });
}

void TKxProjectExtensions::CheckSingleVersion(IKxProject* AProject) {
  Broadcast([&](IKxProjectExtension* X) { X->CheckSingleVersion(AProject); });
}

void TKxProjectExtensions::UpdateConfiguration(IKxProject* AProject) {
  Broadcast([&](IKxProjectExtension* X) { X->UpdateConfiguration(AProject); });
}

void TKxProjectExtensions::SetNonInteractiveMode(IKxProject* AProject, IKxInteractiveACe* AInteractiveACe) {
  Broadcast([&](IKxProjectExtension* X) { X->SetNonInteractiveMode(AProject, AInteractiveACe); });
}

void TKxProjectExtensions::AboutConsoleApplication(IKxProject* AProject) {
  Broadcast([&](IKxProjectExtension* X) { X->AboutConsoleApplication(AProject); });
}

void TKxProjectExtensions::AboutFinishConsoleApplication(IKxProject* AProject) {
  Broadcast([&](IKxProjectExtension* X) { X->AboutFinishConsoleApplication(AProject); });
}

void TKxProjectExtensions::Stop(IKxProject* AProject) {
  Broadcast([&](IKxProjectExtension* X) { X->Stop(AProject); });
}

void TKxProjectExtensions::RegisterExtension(const Ref<IKxProjectExtension>& AExtension) {
  if (!AExtension) throw ECannotRegisterNil(SCannotRegisterNilExtension);
  if (!fExtensions) throw EProjectExtensions(SProjectExtensionsDisposed);
  Ref<IKxAppContext2> connectable = As<IKxAppContext2>(AExtension);
  connectable->ConnectToAppContext(GetAppContext());
  fExtensions->Add(AExtension);
}

void TKxProjectExtensions::RegisterExtensions(const std::vector<Ref<IKxProjectExtension>>& AExtensions) {
  for (const auto& extension : AExtensions) RegisterExtension(extension);
}

Ref<IKxApplicationContext> TKxProjectExtensions::GetAppContext() {
  if (!fAppContext) throw EProjectException(SProjectAppContextNotAvailable);
  return fAppContext;
}

void TKxProjectExtensions::ConnectToAppContext(Ref<IKxApplicationContext> AAppContext) {
  fAppContext = std::move(AAppContext);
}

void TKxProjectExtensions::Dispose() {
  if (!fExtensions) return;
  auto enumerator = fExtensions->GetEnumerator();
  while (enumerator->MoveNext()) As<IKxDisposable>(enumerator->GetCurrent())->Dispose();
  enumerator.reset();
  fExtensions = nullptr;
}

void TKxProjectExtensions::BeforeDestruction() {
  Dispose();
  TKRLInterfacedObject::BeforeDestruction();
}

}  // namespace kx
