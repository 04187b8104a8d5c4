/*
 * Joins the profiler to the application in two phases that the project base class drives.
 * Registration puts a TKxProfilerACe into the top application context, and initialization fetches
 * it back from there, so registration has to come first. Initialization then fills in the areas
 * and the data store and hooks the shortcut through the installed filter; DoDispose gives back the
 * hook and the store.
 */
#include "profiler/uProfilerProject.h"

#include "app/KxInstalled.h"
#include "app/uStartParameters.h"
#include "profiler/iProfilerAreas.h"
#include "profiler/uProfilerACe.h"

namespace kx {

namespace {

// A function-local static is built at its first use, so the filter can be set whatever order the
// program's static objects start in.
TKxInstalled<TKxProfilerShortcutFilter>& ShortcutFilter() {
  static TKxInstalled<TKxProfilerShortcutFilter> filter;
  return filter;
}

}  // namespace

void SetProfilerShortcutFilter(TKxProfilerShortcutFilter AFilter) { ShortcutFilter().Set(std::move(AFilter)); }

bool IsProfilerShortcut(std::uint16_t AKey, TShiftState AShift) {
  return AShift.Contains(ssCtrl) && AKey == VK_F12 && AShift.Contains(ssShift) && AShift.Contains(ssAlt);
}

void TKxProfilerProject::ShortCut(std::uint16_t AKey, TShiftState AShift, bool&) {
  if (!IsProfilerShortcut(AKey, AShift)) return;
  const Ref<IKxApplicationContext> context = GetAppContext();
  Ref<IKxProfilerACe> service;
  if (Supports<IKxProfilerACe>(context, service)) As<IKxProfilingHandler>(service)->ShowControlForm();
}

void TKxProfilerProject::DoRegisterAplicationContextExtensions(IKxProject* AProject,
                                                              IKxApplicationContext* ATopAppContext) {
  TKxProjectExtension::DoRegisterAplicationContextExtensions(AProject, ATopAppContext);
  const Ref<TKxProfilerACe> service = MakeRef<TKxProfilerACe>();
  As<IKxApplicationContextInternals>(ATopAppContext)
      ->Register(IKxProfilerACe::IID, Ref<IInterface>(static_cast<IKxProfilerACe*>(service.get())));
}

void TKxProfilerProject::DoInitializeAplicationContextExtensions(IKxProject* AProject,
                                                                IKxApplicationContext* ATopAppContext) {
  AProject->Log(llEnter, u"DoInitializeAplicationContextExtensions_DataStore");
  TKxProjectExtension::DoInitializeAplicationContextExtensions(AProject, ATopAppContext);
  const Ref<IKxProfilerACe> service = As<IKxProfilerACe>(ATopAppContext);
  // The areas go in before InitStore because InitStore may start recording at once.
  RegisterProfilerAreas(service);
  InitStore(AProject, service);
  AProject->Log(llLeave, u"");
  AProject->Log(llEnter, u"RegisterAplicationContextExtensions_AppEvents");
  if (const TKxProfilerShortcutFilter filter = ShortcutFilter().Get()) {
    // The handler holds a bare this pointer, so the hook has to be taken back before this object
    // goes; DoDispose does that.
    fAppEvents = filter([this](std::uint16_t AKey, TShiftState AShift, bool& AHandled) { ShortCut(AKey, AShift, AHandled); });
  }
  AProject->Log(llLeave, u"");
}

void TKxProfilerProject::InitStore(IKxProject* AProject, const Ref<IKxProfilerACe>& AService) {
  AProject->Log(llEnter, u"InitStore");
  Ref<TKxProfilerDataStore> store = MakeRef<TKxProfilerDataStore>();
  fProfilerDataStore = store;
  store->Initialize();
  As<IKxProfilerACeController>(AService)->SetDataStore(fProfilerDataStore);
  // Recording starts only after the service has its initialized store.
  if (CmdLineSwitchExists(SProfilingAutoStartSwitch)) As<IKxProfilingHandler>(AService)->StartProfiling();
  AProject->Log(llLeave, u"");
}

void TKxProfilerProject::DoDispose() {
  // A moved-from std::function has an unspecified value, so the field is cleared explicitly and a
  // second dispose finds nothing to release.
  if (std::function<void()> release = std::move(fAppEvents)) {
    fAppEvents = nullptr;
    release();
  }
  if (Ref<IKxProfilerDataStore> store = std::move(fProfilerDataStore)) {
    Ref<IKxDisposable> disposable;
    if (Supports<IKxDisposable>(store, disposable)) disposable->Dispose();
  }
  TKxProjectExtension::DoDispose();
}

}  // namespace kx
