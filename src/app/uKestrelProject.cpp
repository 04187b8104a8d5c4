/*
 * Creates the framework's services and registers each in one of two contexts. Services shared by
 * the process go into the top context passed in, and those tied to one project go into the
 * extension's own context. The choice is made by the argument of each registration line, so moving
 * a service means changing that argument.
 */
#include "app/uKestrelProject.h"

#include "app/uAppContext.h"
#include "app/uBuildInfoACe.h"
#include "app/uFreeTimerLaterACe.h"
#include "app/uInteractiveACe.h"
#include "app/uKestrelBIACe.h"
#include "app/uKestrelClientACe.h"
#include "app/uKestrelDataProtectionACe.h"
#include "app/uKestrelEnvACe.h"
#include "app/uKestrelScriptDebuggerACe.h"
#include "app/uKestrelServerACe.h"
#include "app/uKestrelTasksACe.h"
#include "app/uKestrelTelemetryACe.h"
#include "app/uKestrelUnusedNumbersACe.h"
#include "app/uProjectShutdownACe.h"
#include "app/uThreadPoolConfigACe.h"

namespace kx {

namespace {

// TService must implement TInterface, or the conversion to Ref does not compile. The service is
// registered under the interface's IID, not under its class.
template <typename TService, typename TInterface>
void RegisterService(IKxApplicationContext* AContext) {
  As<IKxApplicationContextInternals>(AContext)->Register(TInterface::IID, As<IInterface>(Ref<TInterface>(MakeRef<TService>())));
}

}  // namespace

void TKxKestrelProject::DoRegisterAplicationContextExtensions(IKxProject* AProject,
                                                              IKxApplicationContext* ATopAppContext) {
  TKxProjectExtension::DoRegisterAplicationContextExtensions(AProject, ATopAppContext);
  // Held in a Ref for the whole method, so the pointer from own.get() stays valid for each call
  // below.
  const Ref<IKxApplicationContext> own = GetAppContext();
  RegisterService<TKxKestrelEnvACe, IKxKestrelEnvACe>(ATopAppContext);
  RegisterService<TKxKestrelClientACE, IKxKestrelClientACe>(ATopAppContext);
  RegisterService<TKxInteractiveACe, IKxInteractiveACe>(ATopAppContext);
  RegisterService<TKxFreeTimerLaterACe, IKxFreeTimerLaterACe>(ATopAppContext);
  RegisterService<TKxKestrelServerACe, IKxKestrelServerACe>(ATopAppContext);
  // The BI section looks up the client section only when its server name is asked for, so the
  // order of these two registrations does not matter to it.
  RegisterService<TKxKestrelBIACE, IKxKestrelBIACe>(ATopAppContext);
  RegisterService<TKxKestrelScriptDebuggerACe, IKxKestrelScriptDebuggerACe>(ATopAppContext);
  // Uses the project's own context, as do the shutdown, data protection and task services below.
  RegisterService<TKxKestrelUnusedNumbersACe, IKxKestrelUnusedNumbersACe>(own.get());
  RegisterService<TKxBuildInfoACe, IKxBuildInfoACe>(ATopAppContext);
  RegisterService<TKxProjectShutdownACe, IKxProjectShutdownACe>(own.get());
  RegisterService<TKxKestrelDataProtectionACe, IKxKestrelDataProtectionACe>(own.get());
  RegisterService<TKxKestrelTasksACe, IKxKestrelTasksACe>(own.get());
  RegisterService<TKxKestrelTelemetryACe, IKxKestrelTelemetryACe>(ATopAppContext);
  RegisterService<TKxThreadPoolConfigACe, IKxThreadPoolConfigACe>(ATopAppContext);
}

}  // namespace kx
