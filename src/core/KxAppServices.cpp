#include "core/KxAppServices.h"

#include <mutex>

namespace kx {

namespace kx_app_services {
std::mutex& Lock() {
  static std::mutex m;
  return m;
}
TKxCustomLog*& ARCScripting() {
  static TKxCustomLog* log = nullptr;
  return log;
}
Ref<IKxApplicationContext>& Context() {
  static Ref<IKxApplicationContext> context;
  return context;
}
}  // namespace kx_app_services

void CFxLog::Log(TKxCustomLog* ALog, TKxFineLogLevel ALevel, StringView AText) {
  if (ALog == nullptr || !ALog->GetActive() || !ALog->LevelAdmits(ALevel)) return;
  ALog->WriteEvent(ALevel, AText);
}

void CFxLog::Log(TKxCustomLog* ALog, TKxFineLogLevel ALevel, const std::function<String()>& AGetText) {
  if (ALog == nullptr || !ALog->GetActive() || !ALog->LevelAdmits(ALevel)) return;
  const String text = AGetText();
  ALog->WriteEvent(ALevel, text);
}

TKxCustomLog* ARCScriptingLog() {
  std::lock_guard<std::mutex> guard(kx_app_services::Lock());
  return kx_app_services::ARCScripting();
}

void SetARCScriptingLog(TKxCustomLog* ALog) {
  std::lock_guard<std::mutex> guard(kx_app_services::Lock());
  kx_app_services::ARCScripting() = ALog;
}

Ref<IKxApplicationContext> ApplicationContext() {
  std::lock_guard<std::mutex> guard(kx_app_services::Lock());
  return kx_app_services::Context();
}

void SetApplicationContext(Ref<IKxApplicationContext> AContext) {
  Ref<IKxApplicationContext> previous;
  {
    std::lock_guard<std::mutex> guard(kx_app_services::Lock());
    previous = std::exchange(kx_app_services::Context(), std::move(AContext));
  }
  // The old context goes outside the lock: its release may reach code that asks for the context.
}

}  // namespace kx
