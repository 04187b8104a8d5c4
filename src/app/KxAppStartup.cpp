/*
 * Starts the units of the application layer one after another and takes them down in the reverse
 * order, so a unit is finalised before those that were started ahead of it. Both sequences are
 * fixed lists of calls, and a new unit needs its place in each.
 */
#include "app/KxAppStartup.h"

#include "app/KxDialogs.h"
#include "app/KxImageSeam.h"
#include "app/System.Threading.kx.h"
#include "app/ThreadPrinters.h"
#include "app/iProfiler.h"
#include "app/iProfilerACe.h"
#include "app/uAppContext.h"
#include "app/uAppContextExt.h"
#include "app/uCfgReaderACe.h"
#include "app/uDLLHooks.h"
#include "app/uDLLProject.h"
#include "app/uGUIProject.h"
#include "app/uExceptionHookLog.h"
#include "app/uKxJclDebug.h"
#include "app/uKestrelClientACe.h"
#include "app/uObjects.h"
#include "app/uLogs.h"
#include "app/uMonitors.h"

namespace kx {

void InitializeKxApp() {
  InitializeKxJclDebug();
  InitializeMonitors();
  InitializeThreadPrinters();
  InitializeLogs();
  InitializeAppContextExt();
  InitializeAppContext();
  InitializeCfgReaderACe();
  InitializeKestrelClientACe();
  InitializeObjects();
  InitializeExceptionHookLog();
  InitializeThreadPool();
  InitializeDLLHooks();
  InitializeDLLProject();
  InitializeGUIProject();
}

void FinalizeKxApp() {
  FinalizeGUIProject();
  FinalizeDLLProject();
  FinalizeDLLHooks();
  FinalizeThreadPool();
  FinalizeExceptionHookLog();
  FinalizeObjects();
  FinalizeCfgReaderACe();
  FinalizeAppContext();
  FinalizeAppContextExt();
  // What the upper layers installed and did not take back goes with the layer.
  SetDialogs(nullptr);
  // With nothing installed, BitmapCodec() answers with the built-in codec again, as Dialogs() does
  // with the headless one.
  SetBitmapCodec(nullptr);
  SetGlobalProfiler(nullptr);
  SetProfilerProjectFactory(nullptr);
  // The logs go after the units that were started on top of them.
  FinalizeLogs();
  FinalizeThreadPrinters();
  FinalizeMonitors();
  FinalizeKxJclDebug();
}

}  // namespace kx
