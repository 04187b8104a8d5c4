#include "profiler/KxProfilerStartup.h"

#include "app/iProfilerACe.h"
#include "profiler/uProfilerACe.h"
#include "profiler/uProfilerDescriptors.h"
#include "profiler/uProfilerProject.h"

namespace kx {

void InitializeKxProfiler() {
  SetProfilerProjectFactory([] { return Ref<IKxProjectExtension>(MakeRef<TKxProfilerProject>()); });
  SetProfilerDescriptorLookup(NewRepositoryDescriptorLookup());
}

void FinalizeKxProfiler() {
  SetProfilerProjectFactory(nullptr);
  SetGlobalProfiler(nullptr);
  // What the layers above installed and did not take back goes with the layer.
  SetProfilerControlFormFactory(nullptr);
  SetProfilerShortcutFilter(nullptr);
  SetProfilerDescriptorLookup(nullptr);
}

}  // namespace kx
