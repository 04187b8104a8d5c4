// Project extensions: pluggable participants in the life cycle of the running project. The
// project raises each event on its list of extensions (IKxProjectExtensions), which passes it to
// every extension in the order of registration.
//
// Interface arguments of the events are plain pointers that the caller keeps alive for the call
// (nil where the caller has none); the exception of OnError and OnUnhandledException likewise.
// IKxInteractiveACe belongs to the context's small services and is only named here.
#pragma once

#include <vector>

#include "app/iProject.h"
#include "core/KxAppServices.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

class IKxInteractiveACe;

inline constexpr StringView SProjectNil = u"Project cannot be nil!";
inline constexpr StringView STopAppContextNil = u"TopAppContext cannot be nil!";
inline constexpr StringView SProjectAppContextNotAvailable = u"Aplikačný kontext nie je k dispozícii!";
inline constexpr StringView SCannotRegisterNilExtension = u"Cannot register nil extension!";
inline constexpr StringView SProjectExtensionsDisposed = u"Cannot register extension into disposed list!";

KX_EXCEPTION_CLASS(EProjectException, Exception);
KX_EXCEPTION_CLASS(EProjectExceptionNilTopAppContext, EProjectException);
KX_EXCEPTION_CLASS(EProjectExtensions, Exception);
KX_EXCEPTION_CLASS(ECannotRegisterNil, EProjectExtensions);

// The events; "Aplication" is spelled so in two of them.
#define KX_PROJECT_EXTENSION_EVENTS                                                                                    \
  virtual void OnError(IKxProject* AProject, const Exception* E, const String& AMessage) = 0;                          \
  virtual void OnAbort(IKxProject* AProject) = 0;                                                                      \
  virtual void OnUnhandledException(IKxProject* AProject, const Exception* E, const String& AMessage) = 0;             \
  virtual void RegisterAplicationContextExtensions(IKxProject* AProject, IKxApplicationContext* ATopAppContext) = 0;   \
  virtual void InitializeAplicationContextExtensions(IKxProject* AProject, IKxApplicationContext* ATopAppContext) = 0; \
  virtual void DisconnectedFromServer(IKxProject* AProject, bool ADisconnected) = 0;                                   \
  virtual void InitializeLifeNotification() = 0;                                                                       \
  virtual void FinalizeLifeNotification() = 0;                                                                         \
  virtual void RunPreparation(IKxProject* AProject) = 0;                                                               \
  virtual void AfterLogin(IKxProject* AProject, bool AIsLogged) = 0;                                                   \
  virtual void CheckActiveCodePage(IKxProject* AProject) = 0;                                                          \
  virtual void CheckLCIDCodePage(IKxProject* AProject) = 0;                                                            \
  virtual void CheckSingleVersion(IKxProject* AProject) = 0;                                                           \
  virtual void UpdateConfiguration(IKxProject* AProject) = 0;                                                          \
  virtual void SetNonInteractiveMode(IKxProject* AProject, IKxInteractiveACe* AInteractiveACe) = 0;                    \
  virtual void AboutConsoleApplication(IKxProject* AProject) = 0;                                                      \
  virtual void AboutFinishConsoleApplication(IKxProject* AProject) = 0;                                                \
  virtual void Stop(IKxProject* AProject) = 0

class IKxProjectExtension : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{60E70518-4000-4C95-940D-CBF59CB331D3}");
  KX_PROJECT_EXTENSION_EVENTS;
};

// The project's list: the same events, passed on to every registered extension.
class IKxProjectExtensions : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{290AD589-18AA-45A6-AE9A-B0E68A743B57}");
  KX_PROJECT_EXTENSION_EVENTS;
};

#undef KX_PROJECT_EXTENSION_EVENTS

class IKxProjectExtensionsInternals : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{A9519B8D-6C20-464B-A8F4-810C4D4F241F}");
  virtual void RegisterExtension(const Ref<IKxProjectExtension>& AExtension) = 0;
  virtual void RegisterExtensions(const std::vector<Ref<IKxProjectExtension>>& AExtensions) = 0;
};

}  // namespace kx
