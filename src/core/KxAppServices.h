// What the runtime core uses of the logging, configuration and application-context subsystem:
// the log levels, the abstract log and the logging facade CFxLog, the "ARCScripting" and system logs, the
// process's root application context and the [Client] configuration extension. That subsystem
// fills the slots below at its start-up and clears them at its shutdown; until then the log is
// empty and the context is nil. Tests fill them with fakes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/rtl/Format.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

// The level of a log and of an event written straight to a log; an event is written when the
// log's level is at least the event's.
enum TKxLogLevel : std::uint8_t { logSystem, logCritical, logError, logWarning, logNotice, logInfo, logDebug };

// The kind of an event written through the fine-level operations and CFxLog.
enum TKxFineLogLevel : std::uint8_t {
  llSystem,
  llCritical,
  llException,
  llWarning,
  llEnter,
  llLeave,
  llSeriousText,
  llText,
  llDebug
};

constexpr TKxLogLevel MappedLogLevel(TKxFineLogLevel AKind) {
  constexpr TKxLogLevel map[] = {logSystem, logCritical, logError, logWarning, logNotice,
                                 logNotice, logNotice,   logInfo,  logDebug};
  return map[AKind];
}

// The abstract log: a switch, a level and the two writes the facade and the core need. The
// named logs of the logging subsystem descend from it (TKxCustomLog), which declares the rest
// of the write operations; the core sees only this much.
class TKxMonitorLog {
 public:
  TKxMonitorLog() = default;
  TKxMonitorLog(const TKxMonitorLog&) = delete;
  TKxMonitorLog& operator=(const TKxMonitorLog&) = delete;
  virtual ~TKxMonitorLog() = default;
  virtual String ClassName() const { return u"TKxMonitorLog"; }

  virtual bool GetActive() const { return GetEnabled(); }
  virtual TKxLogLevel GetLevel() const { return fLevel; }
  virtual void SetLevel(TKxLogLevel Value) {
    if (fLevel != Value) fLevel = Value;
  }
  virtual bool GetEnabled() const { return fEnabled; }
  virtual void SetEnabled(bool Value) {
    if (fEnabled != Value) fEnabled = Value;
  }
  virtual void WriteEvent(TKxLogLevel ALevel, StringView AText) = 0;
  virtual void WriteEventFmt(TKxLogLevel ALevel, StringView AText, FormatArgs AParams) = 0;

  void InternalDisable() { SetEnabled(false); }
  bool Active() const { return GetActive(); }
  TKxLogLevel Level() const { return GetLevel(); }

 protected:
  // Read by other threads while a configuration read replaces them: plain values, never torn.
  std::atomic<TKxLogLevel> fLevel{logSystem};
  std::atomic<bool> fEnabled{false};
};

// The unit the facade's and the logs' assertions name.
inline constexpr StringView SLogsUnit = u"kx/krl/uLogs";
inline constexpr StringView SLogEnterMark = u"-->";
inline constexpr StringView SLogLeaveMark = u"<--";
inline constexpr StringView SLogLeaveMarkFmt = u"<-- (%s)";
inline constexpr StringView SLogCallMark = u"()";
inline constexpr StringView SLogThreadEnded = u"Thread %s has ended!";

// The logging facade. A critical kind (at most logError) sent to an inactive log goes to the
// system log when that is active; entered and left sections are framed by their markers.
struct CFxLog {
  static void Log(TKxMonitorLog* ALog, TKxFineLogLevel ALevel, StringView AText);
  // The text is built only when it will be written: an empty or inactive log, or a level the
  // log does not admit, never calls AGetText.
  static void Log(TKxMonitorLog* ALog, TKxFineLogLevel ALevel, const std::function<String()>& AGetText);
  static void Log(TKxMonitorLog* ALog, TKxFineLogLevel ALevel, StringView AText, FormatArgs AParams);
  static void LogFmt(TKxMonitorLog* ALog, TKxFineLogLevel ALevel, StringView AText, FormatArgs AParams);
  // Runs a thread body framed by enter and leave entries; an exception of the body ends it with a
  // critical entry and goes no further.
  static void ThreadProc(TKxMonitorLog* ALog, StringView AThreadName, const std::function<void()>& AProc);
  static void WithLogProc(TKxMonitorLog* ALog, StringView AMethodName, const std::function<void()>& AProc);

  // The routed writes shared with the logs' own fine-level operations: ALog when it is active,
  // else ACriticalLog for the kinds up to logError when that is active, else nothing.
  static void WriteRouted(TKxMonitorLog* ALog, TKxMonitorLog* ACriticalLog, TKxFineLogLevel ALevel, StringView AText);
  static void WriteRoutedFmt(TKxMonitorLog* ALog, TKxMonitorLog* ACriticalLog, TKxFineLogLevel ALevel, StringView AText,
                             FormatArgs AParams);
};

// The system log "SysLog", where the facade sends critical events of inactive logs; nil before
// the logging subsystem starts and after it stops.
TKxMonitorLog* SystemLog();
void SetSystemLog(TKxMonitorLog* ALog);

inline constexpr StringView SARCScriptingLogName = u"ARCScripting";
// The log named "ARCScripting"; nil before the logging subsystem starts and after it stops.
TKxMonitorLog* ARCScriptingLog();
void SetARCScriptingLog(TKxMonitorLog* ALog);

// The application context: services (extensions) found by the GUID they were registered under,
// in this context or else in its ancestors. Besides its own operations the context answers a
// query (QueryInterface, Supports, As) for every extension it or an ancestor holds. The
// implementation lives in the application layer (app/uAppContext.h).
class IKxApplicationContext : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{E395D0C7-0C42-4C84-8FF1-515E2DA16686}");
  // A counted reference in *AExtension; raises EApplicationContext when nothing answers AIID.
  virtual void GetExtension(const TGUID& AIID, void** AExtension) = 0;
  virtual bool TryGetExtension(const TGUID& AIID, void** AExtension) = 0;
  // S_OK with a counted reference in *AExtension, or E_NOINTERFACE with nil.
  virtual HRESULT QueryExtension(const TGUID& AIID, void** AExtension) = 0;
};

// Typed forms of the lookups: the extension registered under T's GUID, as T.
template <typename T>
Ref<T> GetExtension(IKxApplicationContext* AContext) {
  void* p = nullptr;
  AContext->GetExtension(T::IID, &p);
  return Ref<T>::Adopt(static_cast<T*>(p));
}
template <typename T>
bool TryGetExtension(IKxApplicationContext* AContext, Ref<T>& AExtension) {
  void* p = nullptr;
  const bool found = AContext->TryGetExtension(T::IID, &p);
  AExtension = Ref<T>::Adopt(static_cast<T*>(p));
  return found;
}

// An interface without operations of its own that every application context answers; styled
// controls reach the project's context through it.
class IKxStyle : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{B60F190B-C860-4901-88E7-317A3B741875}");
};

// The root application context of the process; nil before start-up and after shutdown.
Ref<IKxApplicationContext> ApplicationContext();
void SetApplicationContext(Ref<IKxApplicationContext> AContext);
// The style reference through which styled controls reach the project's context: set by the GUI
// project extension, released with the root context at its finalisation; nil until then.
Ref<IKxStyle> StyleContext();
void SetStyleContext(Ref<IKxStyle> AContext);

// The [Client] section of the framework configuration.
inline constexpr StringView SScriptingStackCountKey = u"ScriptingStackCount";
inline constexpr std::int32_t ScriptingStackCountDefault = 1000;
inline constexpr StringView SScriptingARCELogCallstackWhenCreatedKey = u"ScriptingARCELogCallstackWhenCreated";
inline constexpr bool ScriptingARCELogCallstackWhenCreatedDefault = false;
inline constexpr StringView SUseCzechCollateKey = u"UseCzechCollate";
inline constexpr bool UseCzechCollateDefault = false;

// What every service interface of the framework derives from (declared here so that the
// services the core asks for can derive from it too).
class IKxApplicationContextExtension : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{9C4907C3-F0E0-4544-A32D-3C75F63292E7}");
  // The extension's own critical section, for its data; the context never takes it.
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};

class IKxKestrelClientACe : public IKxApplicationContextExtension {
 public:
  KX_INTERFACE(IKxApplicationContextExtension, "{23884961-80F8-4130-B60C-A5CF540A67C1}");
  virtual bool GetUseCzechCollate() = 0;
  virtual std::int32_t ScriptingStackCount() = 0;
  virtual bool GetScriptingARCELogCallstackWhenCreated() = 0;
  // The other getters of the section, in the order of its keys.
  virtual bool GetLocal() = 0;
  virtual String GetHelpUrl() = 0;
  virtual std::int32_t GetLimitForUseSeldat() = 0;
  virtual bool GetScaleUI() = 0;
  virtual String GetNPSTestID() = 0;
  virtual std::int32_t GetNPSMinMinToDownload() = 0;
  virtual std::int32_t GetNPSMinMinToSend() = 0;
  virtual std::int32_t GetNPSMinMinToShowOtherQuestion() = 0;
  virtual String GetServerName() = 0;
  virtual std::int32_t GetPagingCacheMaxAge() = 0;
  virtual std::int32_t GetPagingCacheMaxItems() = 0;
  virtual std::int32_t GetBusinessObjectCacheMaxAge() = 0;
  virtual std::int32_t GetBusinessObjectCacheMaxItems() = 0;
  virtual std::int32_t GetBusinessRollCacheMaxAge() = 0;
  virtual std::int32_t GetBusinessRollCacheMaxItems() = 0;
  virtual std::int32_t GetDelayToShowWhisperer() = 0;
  virtual bool GetChromiumCacheInMemory() = 0;
  virtual std::int32_t GetSecurityRollAllowedIDsCacheMaxAge() = 0;
  virtual bool GetModalDialogVeil() = 0;
  virtual bool GetScriptingARCE() = 0;
  virtual bool GetScriptingARCECheckUseAfterFree() = 0;
  virtual bool GetGlobalScriptingLock() = 0;
  virtual std::int32_t GetAPIScriptingARCE() = 0;
  virtual bool GetQRFuncIfErrorAsFalse() = 0;
  virtual bool SafeDDL() = 0;
  virtual bool BackupReadCommited() = 0;
  virtual std::int32_t GetDBExportThreadCount() = 0;
  virtual bool GetGlobalPrintingLock() = 0;
  virtual std::int32_t GetIdleMinutToTest() = 0;
  virtual bool GetShowChromiumDevTool() = 0;
  virtual std::int32_t GetThrottleLatency() = 0;
  virtual bool GetPreviewWithoutPrinter() = 0;
};

// An object's link to its application context.
class IKxAppContext : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{BA350903-83CA-4CF9-96CB-A30AA5C5E366}");
  virtual Ref<IKxApplicationContext> GetAppContext() = 0;
};

class IKxAppContext2 : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{B833DFC4-E513-4B06-B376-61115FD84BB7}");
  virtual void ConnectToAppContext(Ref<IKxApplicationContext> AAppContext) = 0;
};

}  // namespace kx
