// The module's start and end: the libraries' start-up lists in building order, the system log's
// start-up entries, the module's log and its driver object, then the module's project (log,
// application object, context and extensions); all of it taken down again in reverse when the
// thread that started the module ends. Each step is guarded on its own: a failing step is logged
// where a log exists and skipped, and the start finishes, so the exports keep answering (with 0
// only when the driver itself could not be made).
//
// Choices: the start runs at the first export, not in the loader's constructor, which runs before
// the static initialisers of the libraries linked into the module (they follow the module's own
// objects). The profiler library is not linked into the module: its project extension is the
// do-nothing one until the module links it.
#include <memory>

#include "app/KxAppStartup.h"
#include "app/uDLLProject.h"
#include "app/uLogs.h"
#include "app/uStartParameters.h"
#include "core/KxCoreStartup.h"
#include "hbd/KxHbdStartup.h"
#include "hbd/uHBDExports.h"
#include "hbd/uHBDSAProject.h"
#include "hbd/uHBDriver.h"
#include "hbd/uOrvano.h"
#include "persist/KxPersistStartup.h"
#include "platform/rtl/StackTracking.h"

namespace {

constexpr kx::StringView SModuleLogName = kx::SHbdSAProjectName;
constexpr kx::StringView SModuleStepFailed = u"Nastala chyba (%s)\r\n%s";

// Plain pointers, for the same reason as the driver's: nothing here may be destroyed by an exit
// handler before the module's end has used it.
kx::TKxCustomLog* ModuleLog = nullptr;
// The module's library event handler, which the project chains itself into.
kx::TKxDLLProcHandler DllProc = nullptr;

// A step's failure goes to the module's log once there is one, and no further.
template <typename TStep>
void Guarded(TStep AStep) noexcept {
  try {
    try {
      AStep();
    } catch (const kx::Exception& E) {
      if (ModuleLog != nullptr) kx::CFxLog::LogFmt(ModuleLog, kx::llException, SModuleStepFailed, {E.ClassName(), E.Message()});
    }
  } catch (...) {
  }
}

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
  Guarded(kx::FinalizeOrvano);
  Guarded(kx::FinalizeKxHbd);
  Guarded([] {
    delete ModuleLog;
    ModuleLog = nullptr;
  });
  Guarded(kx::FinalizeKxApp);
  Guarded(kx::FinalizeKxPersist);
  Guarded(kx::FinalizeKxCore);
  kx::HBDModuleStartOver();
}

struct TModuleEnd {
  ~TModuleEnd() { OrvanoModuleFinalize(); }
};

void OrvanoModuleStart() noexcept {
  Guarded(kx::InitializeKxCore);
  Guarded(kx::InitializeKxPersist);
  Guarded(kx::InitializeKxApp);
  Guarded([] { ModuleLog = kx::TKxCustomLog::CreateLog<kx::TKxCustomLog>(SModuleLogName, true).release(); });
  Guarded(kx::InitializeStartParameters);
  Guarded(kx::InitializeKxHbd);
  Guarded(kx::InitializeOrvano);
  Guarded([] {
    if (kx::HBDriver() != nullptr) kx::HBDriver()->SetLog(ModuleLog);
  });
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
