#include "app/KxAppStartup.h"

#include "app/ThreadPrinters.h"
#include "app/uLogs.h"
#include "app/uMonitors.h"

namespace kx {

void InitializeKxApp() {
  InitializeMonitors();
  InitializeThreadPrinters();
  InitializeLogs();
}

void FinalizeKxApp() {
  FinalizeLogs();
  FinalizeThreadPrinters();
  FinalizeMonitors();
}

}  // namespace kx
