// The libraries the module carries, started in the order of building.
//
// Choices:
// - The window kernel and the drawing layer start as one entry of the list ("UILibrary") before
//   the controls, and choose the display then: an X server when one answers, else the offscreen
//   one (see TApplication::Initialize), so the module loads on a host without a display.
// - The profiler's two libraries are two entries: the profiler with its project extension, then
//   its windows.
#include "module/ModuleLibraries.h"

#include "app/KxAppStartup.h"
#include "backend/KxBackendStartup.h"
#include "bizgrids/KxBizGridsStartup.h"
#include "bo/KxBoStartup.h"
#include "controls/KxControlsStartup.h"
#include "core/KxCoreStartup.h"
#include "data/KxDataStartup.h"
#include "dialogs/KxDialogsStartup.h"
#include "grids/KxGridsStartup.h"
#include "hbd/KxHbdStartup.h"
#include "hbd/uOrvano.h"
#include "persist/KxPersistStartup.h"
#include "platform/gfx/GfxStartup.h"
#include "platform/ui/Forms.h"
#include "platform/ui/UiStartup.h"
#include "profiler/KxProfilerStartup.h"
#include "profilerw/fProfilingHandler.h"
#include "script/KxScriptStartup.h"

namespace kx {

namespace {

void InitializeHbdLibrary() {
  InitializeKxHbd();
  InitializeOrvano();
}

void FinalizeHbdLibrary() {
  FinalizeOrvano();
  FinalizeKxHbd();
}

// The window kernel over the drawing layer, with the display it shows windows on.
void InitializeUILibraries() {
  InitializeGraphics();
  InitializeUILibrary();
  Application()->Initialize();
}

void FinalizeUILibraries() {
  FinalizeUILibrary();
  FinalizeGraphics();
}

constexpr TModuleLibrary Libraries[] = {
    {u"KxCore", InitializeKxCore, FinalizeKxCore},
    {u"KxPersist", InitializeKxPersist, FinalizeKxPersist},
    {u"KxApp", InitializeKxApp, FinalizeKxApp},
    {u"KxHbd", InitializeHbdLibrary, FinalizeHbdLibrary},
    {u"KxBackend", InitializeKxBackend, FinalizeKxBackend},
    {u"KxBo", InitializeKxBo, FinalizeKxBo},
    {u"KxData", InitializeKxData, FinalizeKxData},
    {u"KxScript", InitializeKxScript, FinalizeKxScript},
    {u"UILibrary", InitializeUILibraries, FinalizeUILibraries},
    {u"KxControls", InitializeKxControls, FinalizeKxControls},
    {u"KxDialogs", InitializeKxDialogs, FinalizeKxDialogs},
    {u"KxGrids", InitializeKxGrids, FinalizeKxGrids},
    {u"KxBizGrids", InitializeKxBizGrids, FinalizeKxBizGrids},
    {u"KxProfiler", InitializeKxProfiler, FinalizeKxProfiler},
    {u"KxProfilerWindows", InitializeKxProfilerWindows, FinalizeKxProfilerWindows},
};

}  // namespace

std::span<const TModuleLibrary> ModuleLibraries() { return Libraries; }

}  // namespace kx
