#include "profiler/KxProfilerStartup.h"

#include "app/iProfilerACe.h"
#include "profiler/uProfilerProject.h"

namespace kx {

void InitializeKxProfiler() {
  SetProfilerProjectFactory([] { return Ref<IKxProjectExtension>(MakeRef<TKxProfilerProject>()); });
}

void FinalizeKxProfiler() {
  SetProfilerProjectFactory(nullptr);
  SetGlobalProfiler(nullptr);
}

}  // namespace kx
