// The profiler as the framework's layers see it: the profiler of one area, the data of a measured
// call, the marker of the profiler service and the process-wide profiler reference. The profiler
// subsystem implements them; until its service runs, GlobalProfiler() is nil and callers measure
// nothing.
#pragma once

#include <vector>

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Variants.h"

namespace kx {

class IKxMethodData : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{DC88263E-C21D-4A81-A95E-A994BDC3FF73}");
  virtual String GetText() = 0;
  virtual std::int32_t GetCount() = 0;
  virtual String GetName(std::int32_t AIndex) = 0;
  virtual String GetValue(std::int32_t AIndex) = 0;
};

// Marks the profiler service; an area profiler gives its service back through it.
class IKxProfilerOwner : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{2025BC01-3782-4372-A911-32CD4D71D4D1}");
};

class IKxProfiler : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{C489E5B9-EAE5-40B1-BF6B-9AF76CFF779B}");
  // Opens a measured call of AMethod of AClass for the calling thread when profiling is on; the
  // ExitProc with the same texts closes it. AMD may be nil.
  virtual void EnterProc(const String& AClass, const String& AMethod, const Ref<IKxMethodData>& AMD) = 0;
  virtual void EnterProc(const String& AClass, std::int32_t AMethod, const Ref<IKxMethodData>& AMD) = 0;
  virtual void ExitProc(const String& AClass, const String& AMethod, const Ref<IKxMethodData>& AMD) = 0;
  virtual void ExitProc(const String& AClass, std::int32_t AMethod, const Ref<IKxMethodData>& AMD) = 0;
  virtual bool GetEnabled() = 0;
  virtual String GetArea() = 0;
  virtual Ref<IKxMethodData> NewMethodData(const std::vector<String>& ANames, const std::vector<Variant>& AParams) = 0;
  virtual Ref<IKxProfilerOwner> GetOwner() = 0;
};

// The process-wide profiler that the profiler service sets while it runs; nil otherwise.
Ref<IKxProfiler> GlobalProfiler();
void SetGlobalProfiler(Ref<IKxProfiler> AProfiler);

}  // namespace kx
