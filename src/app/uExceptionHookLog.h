// The error log "ExceptionHook" that the exception notifier feeds: every exception raised while
// the tracking is on is counted and, unless excluded, written with a call-stack section.
//
// Choice: the "CallStack" switch gates the call-stack section; with it off an entry has no
// "CallStack:" event.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/uLogs.h"
#include "platform/rtl/StackTracking.h"

namespace kx {

inline constexpr StringView SExceptionHookLogName = u"ExceptionHook";

class TKxExceptionHookLog : public TKxErrorLog {
 public:
  TKxExceptionHookLog(StringView AName, bool ACanReadConfiguration);
  String ClassName() const override { return u"TKxExceptionHookLog"; }
  TKxLogLevel GetDefaultLevel() const override { return logError; }
  // The error log's keys, then "CallStack" (default true) from [Log.<name>], [<machine>:Logs],
  // [<machine>:<name>] and [<machine>:Log.<name>]; [Logs] does not set it.
  void ReadConfiguration(const TMemIniFile& AIni) override;
  // "CallStack:", CR LF and the exception's stack-trace text, when that is not empty.
  void WriteExceptionDetails(const std::exception& E) override;

  // The exceptions notified since the last call; the count starts again at 0.
  void AtomicGetAndClear(std::int64_t& AExceptionCount);
  TExceptNotifyMethod ExceptNotifier() {
    return TExceptNotifyMethod::Of<&TKxExceptionHookLog::ExceptNotifyProc>(this);
  }
  bool CallStack() const { return fCallStack; }

 private:
  void ExceptNotifyProc(const std::exception* AExceptObj, const void* AExceptAddr, bool AOSException);

  std::atomic<std::int64_t> fExceptionCount{0};
  std::atomic<bool> fCallStack{false};
};

// The process-wide log "ExceptionHook"; nil outside the unit's initialisation and finalisation.
TKxExceptionHookLog* ExceptionHookLog();

void InitializeExceptionHookLog();
void FinalizeExceptionHookLog();

}  // namespace kx
