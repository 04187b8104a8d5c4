#include "app/iProfiler.h"

#include <utility>

#include "app/KxInstalled.h"

namespace kx {

namespace {

TKxInstalled<Ref<IKxProfiler>>& Global() {
  static TKxInstalled<Ref<IKxProfiler>> profiler;
  return profiler;
}

}  // namespace

Ref<IKxProfiler> GlobalProfiler() { return Global().Get(); }

void SetGlobalProfiler(Ref<IKxProfiler> AProfiler) { Global().Set(std::move(AProfiler)); }

}  // namespace kx
