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

void TKxProfiler::EnterProc(const String& AClass, const String& AMethod, const Ref<IKxMethodData>& AMD) {
  GetOwnerController()->EnterProc(fArea, AClass, AMethod, AMD, -1);
}

void TKxProfiler::EnterProc(const String& AClass, std::int32_t AMethod, const Ref<IKxMethodData>& AMD) {
  const Ref<IKxProfilerACeController> owner = GetOwnerController();
  owner->EnterProc(fArea, AClass, MethodText(AMethod), AMD, -1);
}

void TKxProfiler::ExitProc(const String& AClass, const String& AMethod, const Ref<IKxMethodData>& AMD) {
  GetOwnerController()->ExitProc(fArea, AClass, AMethod, AMD, -1);
}

void TKxProfiler::ExitProc(const String& AClass, std::int32_t AMethod, const Ref<IKxMethodData>& AMD) {
  const Ref<IKxProfilerACeController> owner = GetOwnerController();
  owner->ExitProc(fArea, AClass, MethodText(AMethod), AMD, -1);
}

bool TKxProfiler::GetEnabled() { return fOwner && fOwner->GetEnabled(); }

Ref<IKxMethodData> TKxProfiler::NewMethodData(const std::vector<String>& ANames, const std::vector<TVarRec>& AParams) {
  if (ANames.empty()) return nullptr;
  return MakeRef<TKxMethodData>(ANames, AParams);
}

Ref<IKxProfilerOwner> TKxProfiler::GetOwner() { return As<IKxProfilerOwner>(fOwner); }

}  // namespace kx
