#include "core/KxCoreStartup.h"

#include "core/KxFinalizers.h"
#include "core/iDateTime.h"
#include "core/iFormatSettings.h"
#include "core/iKRLEncodings.h"

namespace kx {

void InitializeKxCore() {
  // The process default ANSI code page must be 1250 before any other framework code runs.
  InitializeKRLEncodings();
  InitializeKRLFormatSettings();
  InitializeCFxDateTime();
}

void FinalizeKxCore() {
  // The calling thread's per-thread state goes first, while every unit can still release it.
  CallFinalizeProcs();
  FinalizeCFxDateTime();
  FinalizeKRLFormatSettings();
  FinalizeKRLEncodings();
  FinalizeKxFinalizers();
}

}  // namespace kx
