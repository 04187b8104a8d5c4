#include "core/KxCoreStartup.h"

#include "core/KxFinalizers.h"
#include "core/aConsts.h"
#include "core/iDateTime.h"
#include "core/iFormatSettings.h"
#include "core/iKRLDllFunc.h"
#include "core/iKRLEncodings.h"
#include "core/iKRLKestrelEnv.h"
#include "core/iKRLSystem.h"
#include "core/uKRLScripting.h"
#include "core/uRegex.h"

namespace kx {

void InitializeKxCore() {
  // The process default ANSI code page must be 1250 before any other framework code runs.
  InitializeKRLEncodings();
  InitializeKRLSystem();
  InitializeAConsts();
  InitializeKRLFormatSettings();
  InitializeCFxDateTime();
  InitializeKxRegEx();
  InitializeKRLScripting();
}

void FinalizeKxCore() {
  // The calling thread's per-thread state goes first, while every unit can still release it.
  CallFinalizeProcs();
  FinalizeKRLScripting();
  FinalizeCFxDateTime();
  FinalizeKRLFormatSettings();
  FinalizeAConsts();
  FinalizeKRLDllFunc();
  FinalizeKRLKestrelEnv();
  FinalizeKRLSystem();
  FinalizeKRLEncodings();
  FinalizeKxFinalizers();
}

}  // namespace kx
