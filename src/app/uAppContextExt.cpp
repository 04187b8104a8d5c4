/*
 * Keeps one log that context services share and routes their text to it. Log and LogFmt ask the
 * virtual GetLog at each call, so one override redirects both. Without an override they need
 * InitializeAppContextExt to have run and FinalizeAppContextExt not yet.
 */
#include "app/uAppContextExt.h"

#include <memory>

namespace kx {

namespace {

constexpr StringView SAppContextExtUnit = u"kx/krl/uAppContextExt";

std::unique_ptr<TKxCustomLog>& SharedLog() {
  static std::unique_ptr<TKxCustomLog> log;
  return log;
}

}  // namespace

TKxCustomLog* AppContextExtensionLog() { return SharedLog().get(); }

TKxCustomLog* TKxACeWithLogSupport::GetLog() { return AppContextExtensionLog(); }

void TKxACeWithLogSupport::Log(TKxFineLogLevel ALevel, StringView AText) {
  TKxCustomLog* log = GetLog();
  Assert(log != nullptr, SAppContextExtUnit, 43);
  CFxLog::Log(log, ALevel, AText);
}

void TKxACeWithLogSupport::LogFmt(TKxFineLogLevel ALevel, StringView AFormat, FormatArgs AArgs) {
  TKxCustomLog* log = GetLog();
  Assert(log != nullptr, SAppContextExtUnit, 55);
  CFxLog::LogFmt(log, ALevel, AFormat, AArgs);
}

void InitializeAppContextExt() {
  SharedLog() = TKxCustomLog::CreateLog<TKxCustomLog>(SAppContextExtensionLogName, true);
}

// Destroys the log, so a pointer taken earlier from AppContextExtensionLog must not be used after
// this.
void FinalizeAppContextExt() { SharedLog().reset(); }

}  // namespace kx
