#include "app/uExceptionHookLog.h"

#include <memory>

#include "app/iProfiler.h"

namespace kx {

namespace {
std::atomic<TKxExceptionHookLog*> gExceptionHookLog{nullptr};
}  // namespace

TKxExceptionHookLog::TKxExceptionHookLog(StringView AName, bool ACanReadConfiguration)
    : TKxErrorLog(AName, ACanReadConfiguration) {
  fCallStack = true;
}

void TKxExceptionHookLog::ReadConfiguration(const TMemIniFile& AIni) {
  TKxErrorLog::ReadConfiguration(AIni);
  const std::vector<String> sections = LogConfigurationSections(Name());
  // The first section is [Logs], which does not hold this key.
  bool callStack = true;
  for (std::size_t i = 1; i < sections.size(); ++i) callStack = AIni.ReadBool(sections[i], u"CallStack", callStack);
  fCallStack = callStack;
}

void TKxExceptionHookLog::WriteExceptionDetails(const std::exception& E) {
  TKxErrorLog::WriteExceptionDetails(E);
  if (!fCallStack) return;
  const String text = ExceptionStackTrace(E);
  if (!text.empty()) WriteEvent(logError, u"CallStack:\r\n" + text);
}

void TKxExceptionHookLog::AtomicGetAndClear(std::int64_t& AExceptionCount) { AExceptionCount = fExceptionCount.exchange(0); }

void TKxExceptionHookLog::ExceptNotifyProc(const std::exception* AExceptObj, const void*, bool) {
  ++fExceptionCount;
  const Ref<IKxProfiler> profiler = GlobalProfiler();
  // The exception's own class names the record; what is no framework exception counts as the
  // root class.
  const auto* framework = dynamic_cast<const Exception*>(AExceptObj);
  const String className = framework != nullptr ? framework->ClassName() : String(u"Exception");
  const String method = u"ExceptNotifyProc";
  if (profiler) profiler->EnterProc(className, method, nullptr);
  try {
    if (GetActive()) LogException(AExceptObj);
  } catch (...) {
    if (profiler) profiler->ExitProc(className, method, nullptr);
    throw;
  }
  if (profiler) profiler->ExitProc(className, method, nullptr);
}

TKxExceptionHookLog* ExceptionHookLog() { return gExceptionHookLog; }

void InitializeExceptionHookLog() {
  gExceptionHookLog = TKxCustomLog::CreateLog<TKxExceptionHookLog>(SExceptionHookLogName, true).release();
}

void FinalizeExceptionHookLog() {
  std::unique_ptr<TKxExceptionHookLog> log(gExceptionHookLog.exchange(nullptr));
  // A notifier left registered would be called on a freed log by the next raise.
  if (log) RemoveExceptNotifier(log->ExceptNotifier());
}

}  // namespace kx
