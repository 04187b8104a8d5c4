// The module's start and end: the libraries' start-up lists in building order, the module's log
// and its driver object, and all of it taken down again in reverse when the module is unloaded or
// the process ends. Each step is guarded: a failing step is skipped and the start finishes, so the
// exports keep answering (with 0 when the driver could not be made).
#include <memory>

#include "app/KxAppStartup.h"
#include "app/uLogs.h"
#include "core/KxCoreStartup.h"
#include "hbd/KxHbdStartup.h"
#include "hbd/uHBDExports.h"
#include "hbd/uHBDriver.h"
#include "hbd/uOrvano.h"
#include "persist/KxPersistStartup.h"

namespace {

constexpr kx::StringView SModuleLogName = u"SA HBD Driver";

// Plain pointers, for the same reason as the driver's: nothing here may be destroyed by an exit
// handler before the module's destructor has used it.
kx::TKxCustomLog* ModuleLog = nullptr;

template <typename TStep>
void Guarded(TStep AStep) noexcept {
  try {
    AStep();
  } catch (...) {
  }
}

// The framework's end, in reverse order of its start. It runs when the thread that started the
// module ends (at the process's exit for the host's main thread), as the first of that thread's
// thread-local destructors: the libraries' per-thread state made during the start is still whole
// then, and so are their statics, which the exit handlers destroy only afterwards. (A module with
// thread-local destructors stays loaded until then; dlclose does not unload it.)
void OrvanoModuleFinalize() noexcept {
  Guarded(kx::FinalizeOrvano);
  Guarded(kx::FinalizeKxHbd);
  Guarded([] {
    delete ModuleLog;
    ModuleLog = nullptr;
  });
  Guarded(kx::FinalizeKxApp);
  Guarded(kx::FinalizeKxPersist);
  Guarded(kx::FinalizeKxCore);
}

struct TModuleEnd {
  ~TModuleEnd() { OrvanoModuleFinalize(); }
};

void OrvanoModuleStart() noexcept {
  Guarded(kx::InitializeKxCore);
  Guarded(kx::InitializeKxPersist);
  Guarded(kx::InitializeKxApp);
  Guarded([] { ModuleLog = kx::TKxCustomLog::CreateLog<kx::TKxCustomLog>(SModuleLogName, true).release(); });
  Guarded(kx::InitializeKxHbd);
  Guarded(kx::InitializeOrvano);
  Guarded([] {
    if (kx::HBDriver() != nullptr) kx::HBDriver()->SetLog(ModuleLog);
  });
  // Made last, so that its destructor runs first.
  static thread_local TModuleEnd end;
  (void)&end;
}

// The loader's constructor runs before the static initialisers of the libraries linked into the
// module (they follow the module's own objects), so it only names the start; the first export
// that is called runs it, once, when every static of the module is in place.
__attribute__((constructor)) void OrvanoModuleLoad() { kx::HBDModuleStart = OrvanoModuleStart; }

}  // namespace
