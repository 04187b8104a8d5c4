// The area helpers of the profiler, created and registered with the profiler service at start-up
// in their fixed order; the service refuses a code registered twice.
#pragma once

#include "app/iProfilerACe.h"

namespace kx {

// Asserts that AProfilerACe is assigned, then registers the 28 helpers through its controller.
void RegisterProfilerAreas(const Ref<IKxProfilerACe>& AProfilerACe);

}  // namespace kx
