// The module's start and end as the loader runs them: the libraries' start-up lists in building
// order, the module's log and its driver object, and all of it taken down again in reverse when
// the module is unloaded. Each step is guarded: a failing step is skipped and the load finishes,
// so the exports keep answering (with 0 when the driver could not be made).
#include <memory>

#include "app/KxAppStartup.h"
#include "app/uLogs.h"
#include "core/KxCoreStartup.h"
#include "hbd/uHBDriver.h"
#include "hbd/uOrvano.h"
#include "persist/KxPersistStartup.h"

namespace {

constexpr kx::StringView SModuleLogName = u"SA HBD Driver";

std::unique_ptr<kx::TKxCustomLog>& ModuleLog() {
  static std::unique_ptr<kx::TKxCustomLog> log;
  return log;
}

template <typename TStep>
void Guarded(TStep AStep) noexcept {
  try {
    AStep();
  } catch (...) {
  }
}

__attribute__((constructor)) void OrvanoModuleLoad() {
  Guarded(kx::InitializeKxCore);
  Guarded(kx::InitializeKxPersist);
  Guarded(kx::InitializeKxApp);
  Guarded([] { ModuleLog() = kx::TKxCustomLog::CreateLog<kx::TKxCustomLog>(SModuleLogName, true); });
  Guarded(kx::InitializeOrvano);
  Guarded([] {
    if (kx::HBDriver() != nullptr) kx::HBDriver()->SetLog(ModuleLog().get());
  });
}

__attribute__((destructor)) void OrvanoModuleUnload() {
  Guarded(kx::FinalizeOrvano);
  Guarded([] { ModuleLog().reset(); });
  Guarded(kx::FinalizeKxApp);
  Guarded(kx::FinalizeKxPersist);
  Guarded(kx::FinalizeKxCore);
}

}  // namespace
