// The module's start and end: the one start list of every library the module carries, run in the
// order of building, then the module's project (log, application object, context and
// extensions); all of it taken down again in reverse when the thread that started the module
// ends. Each step is guarded on its own: a failing step is logged where a log exists and skipped,
// and the start finishes, so the exports keep answering (with 0 only when the driver itself could
// not be made).
//
// Choices:
// - The start runs at the first export, not in the loader's constructor, which runs before the
//   static initialisers of the libraries linked into the module (they follow the module's own
//   objects).
// - Each library's start and end is written to the module's log as the name of its function
//   ("InitializeKxCore" ... "FinalizeKxCore"). The log is made by the application layer, so the
//   first three starts, and a failure among them, are written as soon as it exists, and the ends
//   of the application layer and of the two below it just before the log goes with them.
// - The window kernel and the drawing layer start as one entry of the list ("UILibrary") before
//   the controls, and choose the display then: an X server when one answers, else the offscreen
//   one (see TApplication::Initialize), so the module loads on a host without a display.
// - The profiler's two libraries are two entries: the profiler with its project extension, then
//   its windows.
// - Once loaded the module stays mapped (it is linked "nodelete"): its libraries keep registries
//   that are never destroyed, and a later dlopen finds the same module, which starts again.
#include <memory>
#include <vector>

#include "app/KxAppStartup.h"
#include "app/uDLLProject.h"
#include "app/uLogs.h"
#include "app/uStartParameters.h"
#include "backend/KxBackendStartup.h"
#include "bizgrids/KxBizGridsStartup.h"
#include "bo/KxBoStartup.h"
#include "controls/KxControlsStartup.h"
#include "core/KxCoreStartup.h"
#include "data/KxDataStartup.h"
#include "dialogs/KxDialogsStartup.h"
#include "grids/KxGridsStartup.h"
#include "hbd/KxHbdStartup.h"
#include "hbd/uHBDExports.h"
#include "hbd/uHBDSAProject.h"
#include "hbd/uHBDriver.h"
#include "hbd/uOrvano.h"
#include "persist/KxPersistStartup.h"
#include "platform/gfx/GfxStartup.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StackTracking.h"
#include "platform/ui/Forms.h"
#include "platform/ui/UiStartup.h"
#include "profiler/KxProfilerStartup.h"
#include "profilerw/fProfilingHandler.h"
#include "script/KxScriptStartup.h"

namespace {

using kx::String;
using kx::StringView;

constexpr StringView SModuleLogName = kx::SHbdSAProjectName;
constexpr StringView SModuleStepFailed = u"Nastala chyba (%s)\r\n%s";

// Plain pointers, for the same reason as the driver's: nothing here may be destroyed by an exit
// handler before the module's end has used it.
kx::TKxCustomLog* ModuleLog = nullptr;
// The module's library event handler, which the project chains itself into.
kx::TKxDLLProcHandler DllProc = nullptr;
// What happened before the module's log existed, written when it comes.
std::vector<std::pair<kx::TKxFineLogLevel, String>>* PendingLines = nullptr;

void WriteLine(kx::TKxFineLogLevel ALevel, const String& AText) {
  if (ModuleLog != nullptr) {
    kx::CFxLog::Log(ModuleLog, ALevel, AText);
    return;
  }
  if (PendingLines == nullptr) PendingLines = new std::vector<std::pair<kx::TKxFineLogLevel, String>>();
  PendingLines->emplace_back(ALevel, AText);
}

void DropPendingLines() {
  delete PendingLines;
  PendingLines = nullptr;
}

// A step's failure goes to the module's log, or waits for it; never further.
template <typename TStep>
void Guarded(TStep AStep) noexcept {
  try {
    try {
      AStep();
    } catch (const kx::Exception& E) {
      WriteLine(kx::llException, kx::Format(SModuleStepFailed, {E.ClassName(), E.Message()}));
    } catch (const std::exception& E) {
      WriteLine(kx::llException, kx::Format(SModuleStepFailed, {String(u"std::exception"), kx::Utf8ToString(E.what())}));
    }
  } catch (...) {
  }
}

// The module's own parts of the library steps.

void OpenModuleLog() {
  ModuleLog = kx::TKxCustomLog::CreateLog<kx::TKxCustomLog>(SModuleLogName, true).release();
  if (PendingLines != nullptr)
    for (const auto& [level, text] : *PendingLines) kx::CFxLog::Log(ModuleLog, level, text);
  DropPendingLines();
}

void CloseModuleLog() {
  delete ModuleLog;
  ModuleLog = nullptr;
}

void InitializeHbdLibrary() {
  kx::InitializeKxHbd();
  kx::InitializeOrvano();
  if (kx::HBDriver() != nullptr) kx::HBDriver()->SetLog(ModuleLog);
}

void FinalizeHbdLibrary() {
  kx::FinalizeOrvano();
  kx::FinalizeKxHbd();
}

// The window kernel over the drawing layer, with the display it shows windows on.
void InitializeUILibrary() {
  kx::InitializeGraphics();
  kx::InitializeUILibrary();
  kx::Application()->Initialize();
}

void FinalizeUILibrary() {
  kx::FinalizeUILibrary();
  kx::FinalizeGraphics();
}

struct TModuleLibrary {
  // The library's start writes "Initialize" and its end "Finalize" before this name.
  StringView Name;
  void (*Initialize)();
  void (*Finalize)();
};

// The one start list: the libraries in the order of building.
constexpr TModuleLibrary ModuleLibraries[] = {
    {u"KxCore", kx::InitializeKxCore, kx::FinalizeKxCore},
    {u"KxPersist", kx::InitializeKxPersist, kx::FinalizeKxPersist},
    {u"KxApp", kx::InitializeKxApp, kx::FinalizeKxApp},
    {u"KxHbd", InitializeHbdLibrary, FinalizeHbdLibrary},
    {u"KxBackend", kx::InitializeKxBackend, kx::FinalizeKxBackend},
    {u"KxBo", kx::InitializeKxBo, kx::FinalizeKxBo},
    {u"KxData", kx::InitializeKxData, kx::FinalizeKxData},
    {u"KxScript", kx::InitializeKxScript, kx::FinalizeKxScript},
    {u"UILibrary", InitializeUILibrary, FinalizeUILibrary},
    {u"KxControls", kx::InitializeKxControls, kx::FinalizeKxControls},
    {u"KxDialogs", kx::InitializeKxDialogs, kx::FinalizeKxDialogs},
    {u"KxGrids", kx::InitializeKxGrids, kx::FinalizeKxGrids},
    {u"KxBizGrids", kx::InitializeKxBizGrids, kx::FinalizeKxBizGrids},
    {u"KxProfiler", kx::InitializeKxProfiler, kx::FinalizeKxProfiler},
    {u"KxProfilerWindows", kx::InitializeKxProfilerWindows, kx::FinalizeKxProfilerWindows},
};
constexpr std::size_t ModuleLibraryCount = std::size(ModuleLibraries);
// The library that makes logs: the module's log lives from its start to its end.
constexpr std::size_t LogLibrary = 2;

// The framework's end, in reverse order of its start. It runs when the thread that started the
// module ends (at the process's exit for the host's main thread), as the first of that thread's
// thread-local destructors: the libraries' per-thread state made during the start is still whole
// then, and so are their statics, which the exit handlers destroy only afterwards. (The loader
// keeps a module with thread-local destructors mapped until then, whatever dlclose says.)
void OrvanoModuleFinalize() noexcept {
  Guarded([] {
    if (DllProc != nullptr) DllProc(kx::DLL_PROCESS_DETACH);
    DllProc = nullptr;
  });
  for (std::size_t i = ModuleLibraryCount; i-- > 0;) {
    const TModuleLibrary& library = ModuleLibraries[i];
    if (i == LogLibrary) {
      // The log goes with this library: the ends still to come are written now.
      for (std::size_t j = i + 1; j-- > 0;)
        Guarded([&] { WriteLine(kx::llText, u"Finalize" + String(ModuleLibraries[j].Name)); });
      Guarded(CloseModuleLog);
      DropPendingLines();
    } else if (i > LogLibrary) {
      Guarded([&] { WriteLine(kx::llText, u"Finalize" + String(library.Name)); });
    }
    Guarded(library.Finalize);
  }
  DropPendingLines();
  kx::HBDModuleStartOver();
}

struct TModuleEnd {
  ~TModuleEnd() { OrvanoModuleFinalize(); }
};

void OrvanoModuleStart() noexcept {
  for (std::size_t i = 0; i < ModuleLibraryCount; ++i) {
    const TModuleLibrary& library = ModuleLibraries[i];
    // The line comes first, so that a failure follows the start it belongs to.
    Guarded([&] { WriteLine(kx::llText, u"Initialize" + String(library.Name)); });
    Guarded(library.Initialize);
    if (i == LogLibrary) {
      Guarded(OpenModuleLog);
      Guarded(kx::InitializeStartParameters);
    }
  }
  // The project logs its own failure and disposes what it built; the driver stays.
  try {
    kx::TKxDLLProject::RunApp([] { return kx::Ref<kx::TKxDLLProject>(kx::MakeRef<kx::TKxHbdSAProject>()); },
                              DllProc);
  } catch (...) {
  }
  // A thread's exception record is made at its first raise and destroyed with the thread's other
  // thread-locals in reverse order of making; made here, before the end, it outlives the end,
  // whose finalisers clear it.
  kx::ClearThreadExceptionStack();
  // Made last, so that its destructor runs first.
  static thread_local TModuleEnd end;
  (void)&end;
}

__attribute__((constructor)) void OrvanoModuleLoad() { kx::HBDModuleStart = OrvanoModuleStart; }

}  // namespace
