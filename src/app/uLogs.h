// Named logs: the configurable log every framework log descends from, its line format and write
// operations; the one log file of the process with its name, rotation and the log configuration
// read from "KESTREL.CFG" beside the module; the log classes, the logs created at start-up and
// the refresh of the configuration on a timer.
//
// Choices where the original leaves things open or relies on its platform:
// - A log reads its configuration after it is fully constructed (CreateLog), so that the
//   configuration read already runs the descendant's own defaults and keys; a member log sets
//   its group log in its constructor, before that read.
// - The log file is written as UTF-8 without a byte-order mark. It stays open between entries
//   (opening and closing it for every entry was most of an entry's cost) and is closed for a
//   rotation, a new file name and at finalisation. Every entry is one write() of its whole text,
//   so it is in the file when the write operation returns, even if the process dies next. Linux
//   has no "deny other writers" sharing mode, and a lock held while the file is open shut out
//   every other process that logs to the same file (a FileNameFormat without the process id).
//   Instead each process holding the file open marks its presence (LogFilePresenceByte), and
//   while another process has the file open, each entry holds the file's entry lock
//   (LogFileEntryByte) for its write and for the rotation it starts: processes sharing a file each
//   append whole entries between the others'. A process that has the file to itself writes
//   without the lock (the lock's two system calls would cost two thirds of an entry again) and
//   learns of another at its next look at the file; entries written before that are still each
//   one write() of an appending file, which the kernel appends whole. An entry waits for another
//   process's entry up to a second; a file whose lock is held longer counts as locked, as a file
//   opened "deny write" by another did. Creating the file never truncates it: another process
//   may have made it a moment before. The process-wide log lock serialises this process's
//   writers. A file deleted or renamed (by hand, or by another process's rotation) under the log
//   counts as a failed write, whose second attempt opens the file the name holds now, or creates
//   it anew.
// - An entry makes one system call, its write (three while the file is shared): looking at the
//   file before every entry (does another process have it? was it deleted or renamed? its size)
//   cost as much as the write. The log looks at its open file at most once a millisecond, and at
//   once after opening it; entries written within that millisecond after a deletion or rename
//   still go to that file, as they would had they come just before it. The size an entry notes
//   for the rotation is the size last seen (with other processes' entries) plus what the log
//   wrote since.
// - The working set (the fifth argument of the line format) is measured only for a line format
//   other than the default, which does not show it.
// - The string fields of a log (formats) are replaced under a small lock of the log's own, so
//   that a line written during a configuration read sees either the old or the new format. A
//   thread keeps a copy of the formats it wrote with last and takes it without the lock while the
//   log's formats carry the same number (every change gives them a new one), so that writers on
//   many threads do not meet on that lock for every entry; an entry is encoded to UTF-8 before the
//   log lock is taken, into memory its thread keeps.
// - The write system call is an entry's fixed cost; the rest is passes over its text. The text an
//   entry formats and the line it builds go into memory its thread keeps from one entry to the
//   next (an entry written from within another, by a monitor or an error handler, allocates its
//   own); a thread keeps the head of its last line for the next entry of the same log, level,
//   millisecond and indent; line breaks are searched and ASCII narrowed to UTF-8 eight units at a
//   time.
// Sound behaviour where the original was not: a rotation that keeps failing is retried at most
// once when MaxLogFileParts is 0 or below; a negative refresh interval counts as the minimum; a
// formatted entry writes every line break of its text (CR LF, a bare LF or a bare CR) as CR LF.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/ThreadPrinters.h"
#include "app/uTimer.h"
#include "core/KxAppServices.h"
#include "core/iKRLStrings.h"
#include "core/iKRLTypeCast.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Objects.h"

namespace kx {

enum TKxLogTarget : std::uint8_t { ltFile, ltMemory, ltDebugString };
// A set of targets: bit 1 file, 2 memory, 4 debug string.
using TKxLogTargets = std::uint8_t;
constexpr TKxLogTargets LogTarget(TKxLogTarget ATarget) { return static_cast<TKxLogTargets>(1u << ATarget); }

inline constexpr StringView SLogDefaultStampFormat = u"dd.mm.yyyy hh:nn:ss.zzz";
inline constexpr StringView SLogDefaultLineFormat = u"%s [%s] %s (%s)";
inline constexpr StringView SLogFmtError = u" (FmtError!)";
inline constexpr StringView SLogWriteException = u"Error in %s (%s):\r\n%s";
inline constexpr StringView SLogWriteExceptionInternal = u"WriteException Internal Error.";
inline constexpr StringView SLogWndMessage = u"%s M-$%x(%d) LP-%d WP-%d Res-%d";
inline constexpr StringView SLogConfigurationFile = u"KESTREL.CFG";
inline constexpr StringView SLogDefaultFileNameFormat = u"%s %s %s %s %s.log";
inline constexpr StringView SLogDefaultFileNameStamp = u"yy-mm-dd hh-nn-ss-zzz";
inline constexpr std::int32_t LogDefaultMaxLogSize = 0x40000000;
inline constexpr std::int32_t LogDefaultMaxLogFileParts = 5;
inline constexpr std::int32_t LogDefaultRefreshInterval = 60;
inline constexpr StringView SLogsManagerReading = u"Reading configuration...";
inline constexpr StringView SLogsManagerRead = u"Configuration was read.";
inline constexpr StringView SLogsPathNowAccessible =
    u"LogsPath %0:s was not accessible up till now, part of log could be missing";

class TKxCustomLog : public TKxMonitorLog {
 public:
  TKxCustomLog(StringView AName, bool ACanReadConfiguration);
  ~TKxCustomLog() override;
  String ClassName() const override { return u"TKxCustomLog"; }

  // Makes a log and then reads the log configuration for its name.
  template <typename T, typename... Args>
  static std::unique_ptr<T> CreateLog(Args&&... AArgs) {
    std::unique_ptr<T> log(new T(std::forward<Args>(AArgs)...));
    log->AfterConstruction();
    return log;
  }

  bool GetActive() const override;
  TKxLogLevel GetLevel() const override;

  void WriteEvent(TKxLogLevel ALevel, StringView AText) override;
  void WriteEventFmt(TKxLogLevel ALevel, StringView AText, FormatArgs AParams) override;
  // ADataSize counts characters.
  virtual void WriteEventAndData(TKxLogLevel ALevel, StringView AText, const char16_t* AData, std::int32_t ADataSize);
  virtual void WriteEventAndData(TKxLogLevel ALevel, StringView AText, StringView AData);
  virtual void WriteEventAndDataFmt(TKxLogLevel ALevel, StringView AText, FormatArgs AParams, const char16_t* AData,
                                    std::int32_t ADataSize);
  virtual void WriteEventAndDataFmt(TKxLogLevel ALevel, StringView AText, FormatArgs AParams, StringView AData);
  virtual void WriteException(StringView AText, const Exception& E, TKxLogLevel ALevel);
  virtual void WriteExceptionFmt(StringView AText, FormatArgs AParams, const Exception& E, TKxLogLevel ALevel);
  virtual void WriteWndMessage(StringView AText, const TMessage& M, TKxLogLevel ALevel);
  virtual void WriteWndMessageFmt(StringView AText, FormatArgs AParams, const TMessage& M, TKxLogLevel ALevel);
  virtual void EnterSection(StringView AText, TKxLogLevel ALevel);
  virtual void EnterSection(StringView AText, FormatArgs AParams, TKxLogLevel ALevel);
  virtual void LeaveSection(StringView AText, TKxLogLevel ALevel);
  virtual void LeaveSection(StringView AText, FormatArgs AParams, TKxLogLevel ALevel);

  virtual String FormatLine(TDateTime ATime, TKxLogLevel ALevel, StringView AText);
  virtual void DoWriteError(const Exception&) {}
  virtual void ReadConfiguration(const TMemIniFile& AIni);
  virtual TKxLogLevel GetDefaultLevel() const { return logSystem; }
  virtual void Output(StringView AText);
  virtual TKxLogTargets GetDefaultTargets() const { return LogTarget(ltFile); }
  virtual std::int32_t GetDefaultMemoryMaxLogCount() const { return 50; }
  virtual TKxCustomLog* GetCriticalLog() const;
  virtual void InitInternalLog();

  void SetSuperiorLog(TKxCustomLog* ALog) { fSupperiorLog = ALog; }
  bool HasSuperiorLog() const { return fSupperiorLog.load() != nullptr; }
  TKxCustomLog* SuperiorLog() const { return fSupperiorLog; }
  void SetLevelClamped(std::int32_t AValue);
  void ApplyAllowedApps(StringView AList);
  static String FormatText(StringView AText, bool AIndentFirst);

  const String& Name() const { return fName; }
  bool CanReadConfiguration() const { return fCanReadConfiguration; }
  bool CanFormatText() const { return fCanFormatText; }
  void SetCanFormatText(bool AValue) { fCanFormatText = AValue; }
  TKxLogTargets Targets() const { return fTargets; }
  void SetTargets(TKxLogTargets AValue) { fTargets = AValue; }
  std::int32_t MemoryMaxLogCount() const { return fMemoryMaxLogCount; }
  String StampFormat() const;
  String LineFormat() const;
  void SetFormats(StringView AStampFormat, StringView ALineFormat);

  // The fine-level operations, routed as CFxLog routes them but to this log's critical log.
  void SystemEvent(StringView AText) { Fine(llSystem, AText); }
  void SystemEvent(StringView AText, FormatArgs AParams) { Fine(llSystem, AText, AParams); }
  void CriticalEvent(StringView AText) { Fine(llCritical, AText); }
  void CriticalEvent(StringView AText, FormatArgs AParams) { Fine(llCritical, AText, AParams); }
  void ExceptionEvent(StringView AText) { Fine(llException, AText); }
  void ExceptionEvent(StringView AText, FormatArgs AParams) { Fine(llException, AText, AParams); }
  void WarningEvent(StringView AText) { Fine(llWarning, AText); }
  void WarningEvent(StringView AText, FormatArgs AParams) { Fine(llWarning, AText, AParams); }
  void EnterSectionEvent(StringView AText) { Fine(llEnter, AText); }
  void EnterSectionEvent(StringView AText, FormatArgs AParams) { Fine(llEnter, AText, AParams); }
  void LeaveSectionEvent(StringView AText) { Fine(llLeave, AText); }
  void LeaveSectionEvent(StringView AText, FormatArgs AParams) { Fine(llLeave, AText, AParams); }
  void SeriousTextEvent(StringView AText) { Fine(llSeriousText, AText); }
  void SeriousTextEvent(StringView AText, FormatArgs AParams) { Fine(llSeriousText, AText, AParams); }
  void TextEvent(StringView AText) { Fine(llText, AText); }
  void TextEvent(StringView AText, FormatArgs AParams) { Fine(llText, AText, AParams); }
  void DebugEvent(StringView AText) { Fine(llDebug, AText); }
  void DebugEvent(StringView AText, FormatArgs AParams) { Fine(llDebug, AText, AParams); }

 protected:
  // Enters the log in the list of logs and reads its configuration.
  virtual void AfterConstruction();
  // The text formatted with its parameters, or the text and " (FmtError!)" when that fails.
  static String FormatOrMark(StringView AText, FormatArgs AParams);
  // A value read from [Log.<name>], [<machine>:Logs], [<machine>:<name>] and [<machine>:Log.<name>].
  String ReadLaterString(const TMemIniFile& AIni, StringView AKey, StringView ADefault) const;
  std::int32_t ReadLaterInteger(const TMemIniFile& AIni, StringView AKey, std::int32_t ADefault) const;

 private:
  void Fine(TKxFineLogLevel AKind, StringView AText) { CFxLog::WriteRouted(this, GetCriticalLog(), AKind, AText); }
  void Fine(TKxFineLogLevel AKind, StringView AText, FormatArgs AParams) {
    CFxLog::WriteRoutedFmt(this, GetCriticalLog(), AKind, AText, AParams);
  }

  String fStampFormat;
  String fLineFormat;
  mutable std::mutex fFormatLock;
  // A number no other log and no earlier formats of this one had: a thread that wrote with these
  // formats last takes them again without the lock.
  std::atomic<std::uint64_t> fFormatsVersion;
  String fName;
  std::atomic<bool> fCanFormatText{true};
  bool fCanReadConfiguration;
  std::atomic<TKxCustomLog*> fSupperiorLog{nullptr};
  std::atomic<TKxLogTargets> fTargets{0};
  std::atomic<std::int32_t> fMemoryMaxLogCount{0};
};

// The five configuration sections of a log, in the order in which they are applied.
std::vector<String> LogConfigurationSections(StringView ALogName);
// "file", "memory" and "debugstring" separated by "," or ";"; empty or blank keeps ADefault.
TKxLogTargets ParseLogTargets(StringView AValue, TKxLogTargets ADefault);

// --- The log file and the configuration -------------------------------------------------------

void ReadLogConfiguration(StringView ALogName);
String BuildLogFileName();
// Appends one entry; the caller holds the log lock.
void WriteToLogFile(StringView AText);
void RotateLogFiles(StringView AFileName);
// What processes sharing a log file agree on: each holds a read lock (open file description,
// F_OFD_SETLK) on the presence byte while it has the file open, and an entry written while
// another process has the file open holds a write lock on the entry byte.
inline constexpr std::int64_t LogFilePresenceByte = std::int64_t{1} << 62;
inline constexpr std::int64_t LogFileEntryByte = LogFilePresenceByte + 1;
// The process-wide log lock.
std::recursive_mutex& LogLock();

// The process-wide settings as the last configuration read left them.
struct TLogSettings {
  String LogsDirectory;
  String FileName;
  String FileNameFormat;
  String FileNameStamp;
  bool NewFile;
  bool DirectoryAccessible;
  std::int32_t RefreshConfigurationInterval;
  std::int32_t MaxLogSize;
  std::int32_t MaxLogFileParts;
  std::int32_t TextIndent;
};
TLogSettings LogSettings();
// The module file whose folder holds "KESTREL.CFG" and whose extension decides the refresh
// timer; empty means the module this code is linked into. Tests point it elsewhere.
void SetLogModuleFileName(StringView AFileName);
String LogModuleFileName();
// The host executable's file name without folder and extension.
String HostApplicationName();

class TKxLogsManager {
 public:
  TKxLogsManager() = default;
  virtual ~TKxLogsManager() = default;
  virtual String ClassName() const { return u"TKxLogsManager"; }

  void StartRefreshThread();
  void UpdateRefreshInterval();
  TKxTimer* Timer() const { return fTimer.get(); }
  // The timer runs only in a module that is an executable or a package.
  static bool StartsRefreshTimer(StringView AModuleFileName);
  // The timer interval for a RefreshConfigurationInterval in seconds: at least 10000 ms.
  static std::int32_t RefreshIntervalMs(std::int32_t ASeconds);
  static void RefreshConfiguration(TKxTimerAllPlatforms* ATimer);

 private:
  std::unique_ptr<TKxTimer> fTimer;
};

TKxLogsManager* LogsManager();

// --- The log family ---------------------------------------------------------------------------

inline constexpr StringView SErrorLogDefaultExcludedClasses =
    u"EAbort;KxHiddenError;EIdSocketError;EIdConnectTimeout;EIdNotASocket;EIdReadTimeout;"
    u"EDataProtection_CannotRead;EDataProtection_CannotWrite;EKxLinkBusinessObject";
inline constexpr StringView SErrorLogDefaultExcludedCodes = u"1511, 1107";
inline constexpr StringView SDebuggerDefaultLineFormat = u"%s {%s} %s";

class TKxSysLog : public TKxCustomLog {
 public:
  using TKxCustomLog::TKxCustomLog;
  String ClassName() const override { return u"TKxSysLog"; }
  TKxLogLevel GetDefaultLevel() const override { return logWarning; }
  TKxCustomLog* GetCriticalLog() const override { return nullptr; }
};

#define KX_LOG_CLASS(Name, Parent)                          \
  class Name : public Parent {                              \
   public:                                                  \
    using Parent::Parent;                                   \
    String ClassName() const override { return u"" #Name; } \
  }
KX_LOG_CLASS(TKxServerLog, TKxCustomLog);
KX_LOG_CLASS(TKxClientLog, TKxCustomLog);
KX_LOG_CLASS(TKxLogsManagerLog, TKxCustomLog);
KX_LOG_CLASS(TKxTollanDataProtectionReportExportErrorLog, TKxCustomLog);
#undef KX_LOG_CLASS

class TKxRestoreDataLog : public TKxClientLog {
 public:
  using TKxClientLog::TKxClientLog;
  String ClassName() const override { return u"TKxRestoreDataLog"; }
  TKxLogLevel GetDefaultLevel() const override { return logInfo; }
};

class TKxUpdateDataLog : public TKxClientLog {
 public:
  using TKxClientLog::TKxClientLog;
  String ClassName() const override { return u"TKxUpdateDataLog"; }
  TKxLogLevel GetDefaultLevel() const override { return logInfo; }
};

class TKxOracleLog : public TKxCustomLog {
 public:
  using TKxCustomLog::TKxCustomLog;
  String ClassName() const override { return u"TKxOracleLog"; }
  TKxLogTargets GetDefaultTargets() const override { return LogTarget(ltMemory); }
};

// Switches and levels its members; never writes an entry itself.
class TKxGroupLog : public TKxCustomLog {
 public:
  using TKxCustomLog::TKxCustomLog;
  String ClassName() const override { return u"TKxGroupLog"; }
  void Output(StringView AText) override;
};

class TKxDebuggerLog : public TKxCustomLog {
 public:
  using TKxCustomLog::TKxCustomLog;
  String ClassName() const override { return u"TKxDebuggerLog"; }
  void ReadConfiguration(const TMemIniFile& AIni) override;
  bool IsDebuggerEnabled(StringView ADebuggerID) const;
  void WriteDebuggerEvent(StringView ADebuggerID, StringView AMsgType, StringView AText, const char16_t* AData,
                          std::int32_t ADataSize);
  String Sections() const;
  String DebuggerLineFormat() const;

 private:
  mutable std::mutex fLock;
  std::vector<String> fSections;  // upper case, sorted
  bool fAllSectionsEnabled = false;
  String fOldSections;
  String fDebuggerLineFormat = String(SDebuggerDefaultLineFormat);
};

class TKxProfilingLog : public TKxCustomLog {
 public:
  using TKxCustomLog::TKxCustomLog;
  String ClassName() const override { return u"TKxProfilingLog"; }
  void ReadConfiguration(const TMemIniFile& AIni) override;
  void WriteProfileEvent(TKxLogLevel ALevel, StringView AText, std::int32_t ATime, const TGUID& AClass,
                         std::int32_t AActionCode, bool AIsObjectAction);
  std::int32_t Threshold() const { return fThreshold; }
  std::int32_t SQLOutputLength() const { return fSQLOutputLength; }

 private:
  std::atomic<std::int32_t> fThreshold{60000};
  std::atomic<std::int32_t> fSQLOutputLength{20};
};

class TKxErrorLog : public TKxCustomLog {
 public:
  TKxErrorLog(StringView AName, bool ACanReadConfiguration);
  String ClassName() const override { return u"TKxErrorLog"; }
  TKxLogLevel GetDefaultLevel() const override { return logDebug; }
  void ReadConfiguration(const TMemIniFile& AIni) override;
  virtual void WriteExceptionDetails(const std::exception&) {}
  void LogException(const std::exception* E);
  bool IsExcluded(const std::exception& E) const;
  String ExcludedExceptionClasses() const;
  String ExcludedKxErrorCodes() const;

 private:
  mutable std::mutex fLock;
  String fExcludedExceptionClasses;
  String fExcludedKxErrorCodes;
};

class TKxFailedQueriesLog : public TKxErrorLog {
 public:
  using TKxErrorLog::TKxErrorLog;
  String ClassName() const override { return u"TKxFailedQueriesLog"; }
  TKxLogLevel GetDefaultLevel() const override { return logError; }
};

class TKxWinMsgLog : public TKxCustomLog {
 public:
  using TKxCustomLog::TKxCustomLog;
  String ClassName() const override { return u"TKxWinMsgLog"; }
  void ReadConfiguration(const TMemIniFile& AIni) override;
  void WriteWndMessage(StringView AText, const TMessage& M, TKxLogLevel ALevel) override;

 private:
  mutable std::mutex fLock;
  std::int32_t fMsgMin = 0;
  std::int32_t fMsgMax = 0;
  String fSourceContain;
};

class TKxObjectTrackingLog : public TKxCustomLog {
 public:
  using TKxCustomLog::TKxCustomLog;
  String ClassName() const override { return u"TKxObjectTrackingLog"; }
  void WriteCreate(TKxLogLevel ALevel, const TObject* AObject, const TObject* AOwner);
  void WriteDestroy(TKxLogLevel ALevel, const TObject* AObject, const TObject* AOwner);
};

class TKxStopWatchLog : public TKxCustomLog {
 public:
  using TKxCustomLog::TKxCustomLog;
  String ClassName() const override { return u"TKxStopWatchLog"; }
  void AfterUnitInitialization();
  void BeforeConnectonDialog();
  void BeforeLoginDialog();
  void AfterShellClick(StringView ACaption);
  void AfterShowSite(StringView AClassName);

 private:
  std::uint32_t fStartRz = 0;
  std::uint32_t fStartSite = 0;
};

struct TKxLogWatchRec {
  std::uint32_t Start = 0;
  std::uint32_t LastStop = 0;
};

class TKxSCMLog : public TKxCustomLog {
 public:
  using TKxCustomLog::TKxCustomLog;
  String ClassName() const override { return u"TKxSCMLog"; }
  void StartWatch(TKxLogWatchRec& AWatch);
  void MeanTime(TKxLogWatchRec& AWatch, StringView AText);
  void StopWatch(TKxLogWatchRec& AWatch);
  // "%4d:%s:%s.%s": hours, minutes, seconds and milliseconds of AMilliseconds.
  static String Elapsed(std::uint32_t AMilliseconds);
};

class TKxPrintLog : public TKxCustomLog {
 public:
  using TKxCustomLog::TKxCustomLog;
  String ClassName() const override { return u"TKxPrintLog"; }
  static String FormatPrinterIndexIn(std::int32_t AIndex, StringView ARemark);
  static String FormatPrinterIndexOut(const TThreadPrinter& APrinter);
  static String FormatSetPrinterInfo(StringView ADevice, StringView ADriver, StringView APort,
                                     std::uintptr_t ADeviceMode, StringView ARemark);
  static String GetPrinterInfo(const TThreadPrinter& APrinter);
};

// A member log: its group log (found by its unit variable) is set before the configuration read.
template <TKxGroupLog*& Group>
class TKxMemberLog : public TKxCustomLog {
 public:
  TKxMemberLog(StringView AName, bool ACanReadConfiguration) : TKxCustomLog(AName, ACanReadConfiguration) {
    SetSuperiorLog(Group);
  }
};

extern TKxGroupLog* WindowsInfoTaskGroupLog;
extern TKxGroupLog* UnusedNumbersLog;
extern TKxGroupLog* TollanBIGroupLog;
extern TKxGroupLog* NPSGroupLog;
extern TKxGroupLog* RollsGroupLog;
extern TKxGroupLog* DataSetsGroupLog;
extern TKxGroupLog* WAMonitoringLog;

#define KX_MEMBER_LOG_CLASS(Name, Parent)                   \
  class Name : public Parent {                              \
   public:                                                  \
    using TKxMemberLog::TKxMemberLog;                       \
    String ClassName() const override { return u"" #Name; } \
  }
KX_MEMBER_LOG_CLASS(TKxWindowsInfoLog, TKxMemberLog<WindowsInfoTaskGroupLog>);
KX_MEMBER_LOG_CLASS(TKxUnusedNumbersLog, TKxMemberLog<UnusedNumbersLog>);
KX_MEMBER_LOG_CLASS(TKxTollanBILog, TKxMemberLog<TollanBIGroupLog>);
KX_MEMBER_LOG_CLASS(TKxNPSLog, TKxMemberLog<NPSGroupLog>);
KX_MEMBER_LOG_CLASS(TKxBusinessRollLog, TKxMemberLog<RollsGroupLog>);
KX_MEMBER_LOG_CLASS(TKxDatasetLog, TKxMemberLog<DataSetsGroupLog>);
KX_MEMBER_LOG_CLASS(TKxWebAPIMonitoringLog, TKxMemberLog<WAMonitoringLog>);
#undef KX_MEMBER_LOG_CLASS

class TKxWebAPIMonitoringProfilingLog : public TKxWebAPIMonitoringLog {
 public:
  using TKxWebAPIMonitoringLog::TKxWebAPIMonitoringLog;
  String ClassName() const override { return u"TKxWebAPIMonitoringProfilingLog"; }
  void ReadConfiguration(const TMemIniFile& AIni) override;
  std::int32_t Threshold() const { return fThreshold; }

 private:
  std::atomic<std::int32_t> fThreshold{0};
};

inline constexpr StringView SSecurityNoIDs = u"!!! empty can cause to show no records !!!";

class TKxWebAPISecurityLog : public TKxWebAPIMonitoringLog {
 public:
  using TKxWebAPIMonitoringLog::TKxWebAPIMonitoringLog;
  String ClassName() const override { return u"TKxWebAPISecurityLog"; }
  void FilterSecurityObjects(TKxLogLevel ALevel, StringView AName, StringView ADescription, IKxListString* AOIDs);
};

class TKxGDIHandlesLog : public TKxCustomLog {
 public:
  using TKxCustomLog::TKxCustomLog;
  String ClassName() const override { return u"TKxGDIHandlesLog"; }
  void LogDifference(const std::function<void()>& AProc, StringView AInfo);
};

// The logs created at start-up, in their order: variable, class, name, superior set right after.
#define KX_STARTUP_LOGS(X)                                                                                             \
  X(SysLog, TKxSysLog, "SysLog", nullptr)                                                                              \
  X(ProxyLog, TKxClientLog, "Proxy", nullptr)                                                                          \
  X(DebuggerLog, TKxDebuggerLog, "Debugger", nullptr)                                                                  \
  X(GenOIDLog, TKxServerLog, "GenOID", nullptr)                                                                        \
  X(PersistChannelLog, TKxServerLog, "PersistChannel", nullptr)                                                        \
  X(ServerSocketLog, TKxServerLog, "ServerSocket", nullptr)                                                            \
  X(TCPLog, TKxCustomLog, "TCP", nullptr)                                                                              \
  X(PersistActionChannelLog, TKxCustomLog, "PersistActionChannel", nullptr)                                            \
  X(DynSqlPstActLog, TKxCustomLog, "DynSqlPstAct", nullptr)                                                            \
  X(SQLLog, TKxGroupLog, "SQL", nullptr)                                                                               \
  X(PersistLoadLog, TKxCustomLog, "PersistLoad", SQLLog)                                                               \
  X(PersistCountLog, TKxCustomLog, "PersistCount", SQLLog)                                                             \
  X(PersistTestLog, TKxCustomLog, "PersistTest", SQLLog)                                                               \
  X(PersistInsertLog, TKxCustomLog, "PersistInsert", SQLLog)                                                           \
  X(PersistUpdateLog, TKxCustomLog, "PersistUpdate", SQLLog)                                                           \
  X(PersistDeleteLog, TKxCustomLog, "PersistDelete", SQLLog)                                                           \
  X(PersistActionReadLog, TKxCustomLog, "PersistActionRead", SQLLog)                                                   \
  X(PersistActionWriteLog, TKxCustomLog, "PersistActionWrite", SQLLog)                                                 \
  X(ProfilingSQLLog, TKxProfilingLog, "ProfilingSQL", nullptr)                                                         \
  X(NonNativeClientsLog, TKxCustomLog, "NonNativeClients", nullptr)                                                    \
  X(PVSCommunicationsLog, TKxCustomLog, "PVSCommunications", nullptr)                                                  \
  X(ASTaskGroupLog, TKxGroupLog, "AS~TaskGroup", nullptr)                                                              \
  X(LogsManagerLog, TKxLogsManagerLog, "LogsManager", nullptr)                                                         \
  X(RestoreDataLog, TKxRestoreDataLog, "RestoreData", nullptr)                                                         \
  X(OracleLog, TKxOracleLog, "Oracle", nullptr)                                                                        \
  X(ScriptingLog, TKxCustomLog, "Scripting", nullptr)                                                                  \
  X(ARCScriptingLogObject, TKxCustomLog, "ARCScripting", nullptr)                                                      \
  X(UpdateDataLog, TKxUpdateDataLog, "UpdateData", nullptr)                                                            \
  X(WinMsgLog, TKxWinMsgLog, "WinMsg", nullptr)                                                                        \
  X(ObjectTrackingLog, TKxObjectTrackingLog, "ObjectTracking", nullptr)                                                \
  X(ModalWindowsLog, TKxCustomLog, "ModalWindows", nullptr)                                                            \
  X(StopWatchLog, TKxStopWatchLog, "StopWatch", nullptr)                                                               \
  X(BOOperationLog, TKxCustomLog, "BOOperation", nullptr)                                                              \
  X(SCMLog, TKxSCMLog, "SCM", nullptr)                                                                                 \
  X(EmailLog, TKxCustomLog, "Email", nullptr)                                                                          \
  X(AccPresetLog, TKxCustomLog, "AccPreset", nullptr)                                                                  \
  X(DigSecLog, TKxCustomLog, "DigSec", nullptr)                                                                        \
  X(FastSearchLog, TKxCustomLog, "FastSearch", nullptr)                                                                \
  X(AuthenticationLog, TKxCustomLog, "Authentication", nullptr)                                                        \
  X(FailedQueriesLog, TKxFailedQueriesLog, "FailedQueries", nullptr)                                                   \
  X(PrintLog, TKxPrintLog, "Print", nullptr)                                                                           \
  X(PhoneDriversLog, TKxCustomLog, "PhoneDrivers", nullptr)                                                            \
  X(StylesLog, TKxCustomLog, "Styles", nullptr)                                                                        \
  X(GridPaintMsgLog, TKxCustomLog, "GridPaintMsg", nullptr)                                                            \
  X(SiteOperationLog, TKxCustomLog, "SiteOperation", nullptr)                                                          \
  X(AfterSaveLog, TKxCustomLog, "AfterSave", nullptr)                                                                  \
  X(PLMValuationLog, TKxCustomLog, "PLMValuation", nullptr)                                                            \
  X(WindowsInfoTaskGroupLog, TKxGroupLog, "WindowsInfo~TaskGroup", nullptr)                                            \
  X(WindowsInfoLog, TKxWindowsInfoLog, "WindowsInfo", nullptr)                                                         \
  X(ZOrderInfoLog, TKxWindowsInfoLog, "ZOrderInfo", nullptr)                                                           \
  X(AppServerLog, TKxGroupLog, "AppServer", nullptr)                                                                   \
  X(TollanHelpLog, TKxCustomLog, "TollanHelp", nullptr)                                                                \
  X(HTTPLog, TKxCustomLog, "HTTP", nullptr)                                                                            \
  X(HTTPProxyLog, TKxCustomLog, "HTTPProxy", nullptr)                                                                  \
  X(TollanBIGroupLog, TKxGroupLog, "TollanBI~Group", nullptr)                                                          \
  X(TollanBILog, TKxTollanBILog, "TollanBI", nullptr)                                                                  \
  X(UnusedNumbersLog, TKxGroupLog, "UnusedNumbers", nullptr)                                                           \
  X(UnusedNumbersCleanerLog, TKxUnusedNumbersLog, "UnusedNumbers/Cleaner", nullptr)                                    \
  X(UnusedNumbersCleanerThreadsLog, TKxUnusedNumbersLog, "UnusedNumbers/Cleaner/Threads", nullptr)                     \
  X(UnusedNumbersServerLog, TKxUnusedNumbersLog, "UnusedNumbers/Server", nullptr)                                      \
  X(UnusedNumbersClientLog, TKxUnusedNumbersLog, "UnusedNumbers/Client", nullptr)                                      \
  X(NPSGroupLog, TKxGroupLog, "NPS~Group", nullptr)                                                                    \
  X(NPSLog, TKxNPSLog, "NPS", nullptr)                                                                                 \
  X(DataProtectionGroupLog, TKxGroupLog, "DataProtection~Group", nullptr)                                              \
  X(DataProtectionReportExportLog, TKxTollanDataProtectionReportExportErrorLog, "DataProtectionReportExport", nullptr) \
  X(BlobBusinessObjectLog, TKxCustomLog, "BlobBusinessObject", nullptr)                                                \
  X(CRPPlanLog, TKxCustomLog, "CRPPlan", nullptr)                                                                      \
  X(ProductionLog, TKxCustomLog, "Production", nullptr)                                                                \
  X(RollsGroupLog, TKxGroupLog, "Rolls~Group", nullptr)                                                                \
  X(RollOperationLog, TKxBusinessRollLog, "RollOperation", nullptr)                                                    \
  X(DataSetsGroupLog, TKxGroupLog, "DataSets~Group", nullptr)                                                          \
  X(WAGroupLog, TKxGroupLog, "WA~Group", nullptr)                                                                      \
  X(WAMonitoringLog, TKxGroupLog, "WA~Monitoring", nullptr)                                                            \
  X(WAMemoryLog, TKxWebAPIMonitoringLog, "WA/RESTApplication/Memory", nullptr)                                         \
  X(WAProfilingRequestLog, TKxWebAPIMonitoringProfilingLog, "WA/RESTApplication/ProfilingRequest", nullptr)            \
  X(WAPoolLog, TKxWebAPIMonitoringLog, "WA/RESTApplication/Pool", nullptr)                                             \
  X(WASecurityLog, TKxWebAPISecurityLog, "WA/RESTApplication/Security", nullptr)                                       \
  X(ExceptionHookedLog, TKxCustomLog, "ExceptionHooked", nullptr)                                                      \
  X(ObjectSpaceLog, TKxCustomLog, "ObjectSpace", nullptr)                                                              \
  X(StoreDocLog, TKxCustomLog, "StoreDoc", nullptr)                                                                    \
  X(WageCalculatorLog, TKxCustomLog, "WageCalculator", nullptr)                                                        \
  X(EDILog, TKxCustomLog, "EDI", nullptr)                                                                              \
  X(GDIHandlesLog, TKxGDIHandlesLog, "GDIHandles", nullptr)                                                            \
  X(HeaderAndRowsAmountsLog, TKxCustomLog, "HeaderAndRowsAmounts", nullptr)

// Unit variables of the logs created at start-up; nil outside the application layer's start-up.
#define KX_DECLARE_LOG(Var, Class, Name, Superior) extern Class* Var;
KX_STARTUP_LOGS(KX_DECLARE_LOG)
#undef KX_DECLARE_LOG

// Every log of the process, in the order of creation.
std::vector<TKxCustomLog*> AllLogs();

void InitializeLogs();
void FinalizeLogs();

}  // namespace kx
