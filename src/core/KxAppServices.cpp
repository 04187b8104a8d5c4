/*
 * Routes log events to a log that will take them and keeps the process-wide slots for the logs,
 * the application context and the style. A write maps its fine level to a plain one, picks a
 * target in RouteTarget and frames enter and leave entries there. The system log, read from its
 * own slot, is the fallback target. That slot is atomic; the other three share one mutex.
 */
#include "core/KxAppServices.h"

#include <mutex>
#include <utility>

#include "platform/rtl/Exceptions.h"

namespace kx {

namespace kx_app_services {
// Guards the ARCScripting, Context and Style slots. A function-local static is built on first use,
// so the slots also work during another file's static initialisation.
std::mutex& Lock() {
  static std::mutex m;
  return m;
}
TKxMonitorLog*& ARCScripting() {
  static TKxMonitorLog* log = nullptr;
  return log;
}
std::atomic<TKxMonitorLog*>& System() {
  static std::atomic<TKxMonitorLog*> log{nullptr};
  return log;
}
Ref<IKxApplicationContext>& Context() {
  static Ref<IKxApplicationContext> context;
  return context;
}
Ref<IKxStyle>& Style() {
  static Ref<IKxStyle> style;
  return style;
}
}  // namespace kx_app_services

namespace {

// An active ALog wins at any level. Lower values are graver: llException maps to logError (2) and
// may fall back to ACriticalLog, llWarning maps to logWarning (3) and is dropped.
TKxMonitorLog* RouteTarget(TKxMonitorLog* ALog, TKxMonitorLog* ACriticalLog, TKxLogLevel ALevel) {
  if (ALog != nullptr && ALog->GetActive()) return ALog;
  if (ACriticalLog != nullptr && ACriticalLog->GetActive() && ALevel <= logError) return ACriticalLog;
  return nullptr;
}

bool EndsWith(StringView AText, StringView ATail) {
  // The size test comes first because the unsigned difference would wrap for a text shorter than
  // the tail.
  return AText.size() >= ATail.size() && AText.substr(AText.size() - ATail.size()) == ATail;
}

}  // namespace

void CFxLog::WriteRouted(TKxMonitorLog* ALog, TKxMonitorLog* ACriticalLog, TKxFineLogLevel ALevel, StringView AText) {
  const TKxLogLevel level = MappedLogLevel(ALevel);
  TKxMonitorLog* target = RouteTarget(ALog, ACriticalLog, level);
  if (target == nullptr) return;
  switch (ALevel) {
    case llEnter: {
      target->WriteEvent(level, u"");
      String text(AText);
      // "Load" is written as "Load()", while "Load()" stays as it is.
      if (!EndsWith(text, SLogCallMark)) text += SLogCallMark;
      target->WriteEvent(level, text);
      target->WriteEvent(level, SLogEnterMark);
      break;
    }
    case llLeave:
      if (!AText.empty())
        target->WriteEventFmt(level, SLogLeaveMarkFmt, {AText});
      else
        target->WriteEvent(level, SLogLeaveMark);
      target->WriteEvent(level, u"");
      break;
    default:
      target->WriteEvent(level, AText);
  }
}

void CFxLog::WriteRoutedFmt(TKxMonitorLog* ALog, TKxMonitorLog* ACriticalLog, TKxFineLogLevel ALevel, StringView AText,
                            FormatArgs AParams) {
  const TKxLogLevel level = MappedLogLevel(ALevel);
  TKxMonitorLog* target = RouteTarget(ALog, ACriticalLog, level);
  if (target == nullptr) return;
  switch (ALevel) {
    case llEnter:
      target->WriteEvent(level, u"");
      target->WriteEventFmt(level, AText, AParams);
      target->WriteEvent(level, SLogEnterMark);
      break;
    case llLeave:
      target->WriteEvent(level, SLogLeaveMark);
      target->WriteEvent(level, u"");
      break;
    default:
      target->WriteEventFmt(level, AText, AParams);
  }
}

void CFxLog::Log(TKxMonitorLog* ALog, TKxFineLogLevel ALevel, StringView AText) {
  // The fallback serves a log that exists but is inactive; a null log drops even critical events.
  if (ALog == nullptr) return;
  WriteRouted(ALog, SystemLog(), ALevel, AText);
}

void CFxLog::Log(TKxMonitorLog* ALog, TKxFineLogLevel ALevel, const std::function<String()>& AGetText) {
  // A log at logNotice (4) skips llText, mapped to logInfo (5), before the text is built. An
  // inactive log ends here too, so this form does not send its critical events to the system log.
  if (ALog == nullptr || !ALog->GetActive() || ALog->GetLevel() < MappedLogLevel(ALevel)) return;
  const String text = AGetText();
  Log(ALog, ALevel, text);
}

void CFxLog::Log(TKxMonitorLog* ALog, TKxFineLogLevel ALevel, StringView AText, FormatArgs AParams) {
  if (ALog != nullptr && ALog->GetActive()) LogFmt(ALog, ALevel, AText, AParams);
}

void CFxLog::LogFmt(TKxMonitorLog* ALog, TKxFineLogLevel ALevel, StringView AText, FormatArgs AParams) {
  Assert(ALog != nullptr, SLogsUnit, __LINE__);
  WriteRoutedFmt(ALog, SystemLog(), ALevel, AText, AParams);
}

// Catches everything because an exception leaving a std::thread function ends the process. The
// log's state is asked again after the body, as it may have changed meanwhile.
void CFxLog::ThreadProc(TKxMonitorLog* ALog, StringView AThreadName, const std::function<void()>& AProc) {
  const bool logged = ALog != nullptr && ALog->GetActive();
  if (logged) Log(ALog, llEnter, AThreadName);
  try {
    AProc();
  } catch (...) {
    if (ALog != nullptr && ALog->GetActive()) LogFmt(ALog, llCritical, SLogThreadEnded, {AThreadName});
  }
  if (ALog != nullptr && ALog->GetActive()) Log(ALog, llLeave, AThreadName);
}

void CFxLog::WithLogProc(TKxMonitorLog* ALog, StringView AMethodName, const std::function<void()>& AProc) {
  if (ALog == nullptr || !ALog->GetActive()) {
    AProc();
    return;
  }
  Log(ALog, llEnter, AMethodName);
  try {
    AProc();
  } catch (...) {
    // The failing path writes its leave entry too, keeping the pair complete, then rethrows the
    // original exception.
    Log(ALog, llLeave, AMethodName);
    throw;
  }
  Log(ALog, llLeave, AMethodName);
}

TKxMonitorLog* SystemLog() { return kx_app_services::System().load(); }

void SetSystemLog(TKxMonitorLog* ALog) { kx_app_services::System().store(ALog); }

TKxMonitorLog* ARCScriptingLog() {
  std::lock_guard<std::mutex> guard(kx_app_services::Lock());
  return kx_app_services::ARCScripting();
}

void SetARCScriptingLog(TKxMonitorLog* ALog) {
  std::lock_guard<std::mutex> guard(kx_app_services::Lock());
  kx_app_services::ARCScripting() = ALog;
}

Ref<IKxApplicationContext> ApplicationContext() {
  std::lock_guard<std::mutex> guard(kx_app_services::Lock());
  // The copy is counted under the lock, so a concurrent setter cannot release the object before
  // the caller holds it.
  return kx_app_services::Context();
}

Ref<IKxStyle> StyleContext() {
  std::lock_guard<std::mutex> guard(kx_app_services::Lock());
  return kx_app_services::Style();
}

void SetStyleContext(Ref<IKxStyle> AContext) {
  Ref<IKxStyle> previous;
  {
    std::lock_guard<std::mutex> guard(kx_app_services::Lock());
    previous = std::exchange(kx_app_services::Style(), std::move(AContext));
  }
  // The old context goes outside the lock, as in SetApplicationContext.
}

void SetApplicationContext(Ref<IKxApplicationContext> AContext) {
  // Declared before the inner block so that it outlives the guard. The mutex is not recursive: a
  // release under it that called ApplicationContext() could deadlock.
  Ref<IKxApplicationContext> previous;
  {
    std::lock_guard<std::mutex> guard(kx_app_services::Lock());
    previous = std::exchange(kx_app_services::Context(), std::move(AContext));
  }
  // The old context goes outside the lock: its release may reach code that asks for the context.
}

}  // namespace kx
