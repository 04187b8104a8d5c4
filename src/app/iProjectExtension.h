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

// The events, declared by the interfaces (Tail "= 0") and the classes (Tail "override");
// "Aplication" is spelled so in two of them.
#define KX_PROJECT_EXTENSION_EVENTS(Tail)                                                                             \
  virtual void OnError(IKxProject* AProject, const Exception* E, const String& AMessage) Tail;                        \
  virtual void OnAbort(IKxProject* AProject) Tail;                                                                    \
  virtual void OnUnhandledException(IKxProject* AProject, const Exception* E, const String& AMessage) Tail;           \
  virtual void RegisterAplicationContextExtensions(IKxProject* AProject, IKxApplicationContext* ATopAppContext) Tail; \
  virtual void InitializeAplicationContextExtensions(IKxProject* AProject, IKxApplicationContext* ATopAppContext)     \
      Tail;                                                                                                           \
  virtual void DisconnectedFromServer(IKxProject* AProject, bool ADisconnected) Tail;                                 \
  virtual void InitializeLifeNotification() Tail;                                                                     \
  virtual void FinalizeLifeNotification() Tail;                                                                       \
  virtual void RunPreparation(IKxProject* AProject) Tail;                                                             \
  virtual void AfterLogin(IKxProject* AProject, bool AIsLogged) Tail;                                                 \
  virtual void CheckActiveCodePage(IKxProject* AProject) Tail;                                                        \
  virtual void CheckLCIDCodePage(IKxProject* AProject) Tail;                                                          \
  virtual void CheckSingleVersion(IKxProject* AProject) Tail;                                                         \
  virtual void UpdateConfiguration(IKxProject* AProject) Tail;                                                        \
  virtual void SetNonInteractiveMode(IKxProject* AProject, IKxInteractiveACe* AInteractiveACe) Tail;                  \
  virtual void AboutConsoleApplication(IKxProject* AProject) Tail;                                                    \
  virtual void AboutFinishConsoleApplication(IKxProject* AProject) Tail;                                              \
  virtual void Stop(IKxProject* AProject) Tail

class IKxProjectExtension : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{60E70518-4000-4C95-940D-CBF59CB331D3}");
  KX_PROJECT_EXTENSION_EVENTS(= 0);
};

// The project's list: the same events, passed on to every registered extension.
class IKxProjectExtensions : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{290AD589-18AA-45A6-AE9A-B0E68A743B57}");
  KX_PROJECT_EXTENSION_EVENTS(= 0);
};

class IKxProjectExtensionsInternals : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{A9519B8D-6C20-464B-A8F4-810C4D4F241F}");
  virtual void RegisterExtension(const Ref<IKxProjectExtension>& AExtension) = 0;
  virtual void RegisterExtensions(const std::vector<Ref<IKxProjectExtension>>& AExtensions) = 0;
};

}  // namespace kx
