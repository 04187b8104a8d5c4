/*
 * Ties the exception hook to the project's run: preparation hooks and then adds the log's
 * notifier, disposal unhooks and then removes it. Each side goes on only when its first step
 * succeeds, and the success messages pass through one helper that drops them when their log is
 * missing or inactive.
 */
#include "app/uWindowsProject.h"

#include "app/iProject.h"
#include "app/uExceptionHookLog.h"
#include "app/uExceptionProvider.h"
#include "app/uLogs.h"

namespace kx {

namespace {
// Written only when the log "ExceptionHooked" exists and is active.
void Hooked(StringView AText) {
  TKxCustomLog* log = ExceptionHookedLog;
  if (log != nullptr && log->GetActive()) CFxLog::Log(log, llDebug, AText);
}
}  // namespace

void TKxWindowsProject::DoRunPreparation(IKxProject* AProject) {
  TKxProjectExtension::DoRunPreparation(AProject);
  if (!CFxExceptionProvider::Hook()) {
    AProject->Log(llDebug, SRTLExceptionSystemNotHooked);
    return;
  }
  TKxExceptionHookLog* hookLog = ExceptionHookLog();
  // The hook stays in place without a notifier, and its success is not logged.
  if (hookLog == nullptr) return;
  Hooked(SRTLExceptionSystemHooked);
  Hooked(CFxExceptionProvider::AddNotifier(hookLog->ExceptNotifier()) ? SExceptionNotifierInstalled
                                                                       : SExceptionNotifierNotInstalled);
  Hooked(hookLog->GetActive() ? SExceptionHookLogActivated : SExceptionHookLogNotActivated);
}

void TKxWindowsProject::DoDispose() {
  TKxProjectExtension::DoDispose();
  if (!CFxExceptionProvider::Unhook()) return;
  Hooked(SRTLExceptionSystemUnhooked);
  TKxExceptionHookLog* hookLog = ExceptionHookLog();
  // Without the log an empty notifier is passed, so the removal is still attempted.
  const TExceptNotifyMethod notifier = hookLog != nullptr ? hookLog->ExceptNotifier() : TExceptNotifyMethod{};
  if (CFxExceptionProvider::RemoveNotifier(notifier)) Hooked(SExceptionNotifierUninstalled);
}

}  // namespace kx
