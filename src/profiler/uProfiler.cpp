#include "profiler/uProfiler.h"

#include "profiler/uProfilerDataStore.h"

namespace kx {

namespace {

String MethodText(std::int32_t AMethod) {
  const std::string digits = std::to_string(AMethod);
  return String(digits.begin(), digits.end());
}

}  // namespace

TKxProfiler::TKxProfiler(const String& AArea, const Ref<IKxProfilerACeController>& AOwner)
    : fArea(AArea), fOwner(AOwner) {}

Ref<IKxProfilerACeController> TKxProfiler::GetOwnerController() {
  if (!fOwner) throw EProfiler(SProfilerOwnerNotAssigned);
  return fOwner;
}

// The owner is fixed for the profiler's life, so the reports use it without taking a reference:
// while profiling is stopped a report costs the service's one test and nothing else.
void TKxProfiler::EnterProc(const String& AClass, const String& AMethod, const Ref<IKxMethodData>& AMD) {
  if (!fOwner) throw EProfiler(SProfilerOwnerNotAssigned);
  fOwner->EnterProc(fArea, AClass, AMethod, AMD, -1);
}

void TKxProfiler::EnterProc(const String& AClass, std::int32_t AMethod, const Ref<IKxMethodData>& AMD) {
  if (!fOwner) throw EProfiler(SProfilerOwnerNotAssigned);
  if (fOwner->GetEnabled()) fOwner->EnterProc(fArea, AClass, MethodText(AMethod), AMD, -1);
}

void TKxProfiler::ExitProc(const String& AClass, const String& AMethod, const Ref<IKxMethodData>& AMD) {
  if (!fOwner) throw EProfiler(SProfilerOwnerNotAssigned);
  fOwner->ExitProc(fArea, AClass, AMethod, AMD, -1);
}

void TKxProfiler::ExitProc(const String& AClass, std::int32_t AMethod, const Ref<IKxMethodData>& AMD) {
  if (!fOwner) throw EProfiler(SProfilerOwnerNotAssigned);
  // The method number becomes text only when something may be recorded.
  if (fOwner->GetEnabled()) fOwner->ExitProc(fArea, AClass, MethodText(AMethod), AMD, -1);
}

bool TKxProfiler::GetEnabled() { return fOwner && fOwner->GetEnabled(); }

Ref<IKxMethodData> TKxProfiler::NewMethodData(const std::vector<String>& ANames, const std::vector<TVarRec>& AParams) {
  if (ANames.empty()) return nullptr;
  return MakeRef<TKxMethodData>(ANames, AParams);
}

Ref<IKxProfilerOwner> TKxProfiler::GetOwner() { return As<IKxProfilerOwner>(fOwner); }

}  // namespace kx
