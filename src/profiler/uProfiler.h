// The area profiler: stands for one area of the system and forwards every measured entry and exit,
// with its area code, to the profiler service that owns it. It records nothing itself and holds
// no mutable state, so any thread may call it at any time.
#pragma once

#include "app/iProfilerACe.h"

namespace kx {

inline constexpr StringView SProfilerOwnerNotAssigned = u"Owner není přiřazen.";

class IKxProfilerInternals : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{DF66BA30-B98F-47BF-B457-27F8D050B781}");
  // Raises EProfiler when the profiler has no owner.
  virtual Ref<IKxProfilerACeController> GetOwnerController() = 0;
};

class TKxProfiler : public TInterfacedObject, public IKxProfilerInternals, public IKxProfiler {
  KX_IMPLEMENTS(TInterfacedObject, IKxProfilerInternals, IKxProfiler)
 public:
  TKxProfiler(const String& AArea, const Ref<IKxProfilerACeController>& AOwner);
  String ClassName() const override { return u"TKxProfiler"; }

  void EnterProc(const String& AClass, const String& AMethod, const Ref<IKxMethodData>& AMD) override;
  void EnterProc(const String& AClass, std::int32_t AMethod, const Ref<IKxMethodData>& AMD) override;
  void ExitProc(const String& AClass, const String& AMethod, const Ref<IKxMethodData>& AMD) override;
  void ExitProc(const String& AClass, std::int32_t AMethod, const Ref<IKxMethodData>& AMD) override;
  bool GetEnabled() override;
  String GetArea() override { return fArea; }
  Ref<IKxMethodData> NewMethodData(const std::vector<String>& ANames, const std::vector<TVarRec>& AParams) override;
  Ref<IKxProfilerOwner> GetOwner() override;
  Ref<IKxProfilerACeController> GetOwnerController() override;

 private:
  const String fArea;
  const Ref<IKxProfilerACeController> fOwner;
};

}  // namespace kx
