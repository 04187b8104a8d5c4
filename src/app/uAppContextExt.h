// A context service with a log: TKxACeWithLogSupport writes through the facade into the shared
// log "AppContextExtension", made at this unit's start-up, unless a descendant returns a log of
// its own from GetLog.
#pragma once

#include "app/uAppContext.h"
#include "app/uLogs.h"

namespace kx {

inline constexpr StringView SAppContextExtensionLogName = u"AppContextExtension";

class TKxACeWithLogSupport : public TKxApplicationContextExtension {
 public:
  String ClassName() const override { return u"TKxACeWithLogSupport"; }

  virtual TKxCustomLog* GetLog();
  // Both fail an assertion when GetLog answers nil.
  void Log(TKxFineLogLevel ALevel, StringView AText);
  void LogFmt(TKxFineLogLevel ALevel, StringView AFormat, FormatArgs AArgs);
};

// The shared "AppContextExtension" log; nil outside start-up and shutdown.
TKxCustomLog* AppContextExtensionLog();

void InitializeAppContextExt();
void FinalizeAppContextExt();

}  // namespace kx
