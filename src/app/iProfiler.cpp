/*
 * Holds the process-wide exception profiler and keeps the raise hook in step with it:
 * SetGlobalProfiler installs MeasureRaiseHook for a profiler and removes it for nil.
 */
#include "app/iProfiler.h"

#include <utility>

#include "app/KxInstalled.h"
#include "platform/rtl/StackTracking.h"

namespace kx {

namespace {

TKxInstalled<Ref<IKxProfiler>>& Global() {
  static TKxInstalled<Ref<IKxProfiler>> profiler;
  return profiler;
}

// The raise hook's work, measured under the exception area while its profiler is published.
void MeasureRaiseHook(bool AEnter) {
  const Ref<IKxProfiler> profiler = GlobalProfiler();
  if (!profiler) return;
  if (AEnter)
    profiler->EnterProc(u"Exception", u"HookedRaiseException", nullptr);
  else
    profiler->ExitProc(u"Exception", u"HookedRaiseException", nullptr);
}

}  // namespace

void CFxProfilerFunc::CheckDataVersion(TKxProfilerDataVersion AReadDataVersion,
                                       TKxProfilerDataVersion ACurrentDataVersion) {
  // With a current version of 3, 1 to 3 pass while 0 and 4 throw.
  if (AReadDataVersion < 1 || AReadDataVersion > ACurrentDataVersion)
    throw EProfilerDataVersion(SProfilerDataInconsistent);
}

Ref<IKxProfiler> GlobalProfiler() { return Global().Get(); }

void SetGlobalProfiler(Ref<IKxProfiler> AProfiler) {
  // Tested before the move below empties AProfiler. The hook may therefore run before the profiler
  // is stored, which MeasureRaiseHook's nil check covers.
  SetRaiseHookBracket(AProfiler ? &MeasureRaiseHook : nullptr);
  Global().Set(std::move(AProfiler));
}

}  // namespace kx
