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

void CFxProfilerFunc::CheckDataVersion(TKxProfilerDataVersion AReadDataVersion,
                                       TKxProfilerDataVersion ACurrentDataVersion) {
  if (AReadDataVersion < 1 || AReadDataVersion > ACurrentDataVersion)
    throw EProfilerDataVersion(SProfilerDataInconsistent);
}

Ref<IKxProfiler> GlobalProfiler() { return Global().Get(); }

void SetGlobalProfiler(Ref<IKxProfiler> AProfiler) { Global().Set(std::move(AProfiler)); }

}  // namespace kx
