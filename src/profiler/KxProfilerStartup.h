// Start-up and shut-down of the profiler: installs its project extension as the fifth extension
// of the module's project, so that the module itself never names a profiler class. The
// application layer must be started first.
#pragma once

namespace kx {

void InitializeKxProfiler();
void FinalizeKxProfiler();

}  // namespace kx
