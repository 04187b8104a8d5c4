// What the runtime core uses of the logging, configuration and application-context subsystem:
// the fine log levels and the text-function form of CFxLog.Log, the "ARCScripting" log, the
// process's root application context and the [Client] configuration extension. That subsystem
// fills the slots below at its start-up and clears them at its shutdown; until then the log is
// empty and the context is nil. Tests fill them with fakes.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

enum TKxFineLogLevel { llSystem, llCritical, llException, llWarning, llEnter, llLeave, llSeriousText, llText, llDebug };

// A named log as the core sees it: whether it is switched on, whether its current level
// admits an event level, and how one event is written.
class TKxCustomLog {
 public:
  virtual ~TKxCustomLog() = default;
  virtual String ClassName() const { return u"TKxCustomLog"; }
  virtual bool GetActive() const = 0;
  virtual bool LevelAdmits(TKxFineLogLevel ALevel) const = 0;
  virtual void WriteEvent(TKxFineLogLevel ALevel, StringView AText) = 0;
};

struct CFxLog {
  static void Log(TKxCustomLog* ALog, TKxFineLogLevel ALevel, StringView AText);
  // The text is built only when it will be written: an empty or inactive log, or a level the
  // log does not admit, never calls AGetText.
  static void Log(TKxCustomLog* ALog, TKxFineLogLevel ALevel, const std::function<String()>& AGetText);
};

inline constexpr StringView SARCScriptingLogName = u"ARCScripting";
// The log named "ARCScripting"; nil before the logging subsystem starts and after it stops.
TKxCustomLog* ARCScriptingLog();
void SetARCScriptingLog(TKxCustomLog* ALog);

class IKxApplicationContext : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{E395D0C7-0C42-4C84-8FF1-515E2DA16686}");
  // Besides its own operations the context answers a query for every registered extension.
};

// The root application context of the process; nil before start-up and after shutdown.
Ref<IKxApplicationContext> ApplicationContext();
void SetApplicationContext(Ref<IKxApplicationContext> AContext);

// The [Client] section of the framework configuration.
inline constexpr StringView SScriptingStackCountKey = u"ScriptingStackCount";
inline constexpr std::int32_t ScriptingStackCountDefault = 1000;
inline constexpr StringView SScriptingARCELogCallstackWhenCreatedKey = u"ScriptingARCELogCallstackWhenCreated";
inline constexpr bool ScriptingARCELogCallstackWhenCreatedDefault = false;

class IKxKestrelClientACe : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{23884961-80F8-4130-B60C-A5CF540A67C1}");
  virtual std::int32_t ScriptingStackCount() = 0;
  virtual bool GetScriptingARCELogCallstackWhenCreated() = 0;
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
