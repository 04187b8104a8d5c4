// The profiler as the framework's layers see it: the profiler of one area, the data of a measured
// call, the marker of the profiler service, the stream forms, the recording store and the outputs
// it replays into, and the process-wide exception-area profiler. The profiler subsystem implements
// them; until its service runs, GlobalProfiler() is nil and callers measure nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/VarRec.h"

namespace kx {

// The grouping of statistics.
enum TKxOutputGroupBy : std::uint8_t { ogbAreaClassMethod = 0, ogbAreaMethod = 1, ogbArea = 2 };

// The first byte of every profiler stream form.
using TKxProfilerDataVersion = std::uint8_t;

inline constexpr StringView SProfilerDataInconsistent = u"Dáta nie sú konzistentné.";

KX_EXCEPTION_CLASS(EProfiler, Exception);
KX_EXCEPTION_CLASS(EProfilerDataVersion, EProfiler);

class CFxProfilerFunc {
 public:
  CFxProfilerFunc() = delete;
  // Accepts 1 .. ACurrentDataVersion: older forms are read, 0 and newer ones are refused.
  static void CheckDataVersion(TKxProfilerDataVersion AReadDataVersion, TKxProfilerDataVersion ACurrentDataVersion);
};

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
  // One named value a name; the values keep the kinds of an open list of typed values.
  virtual Ref<IKxMethodData> NewMethodData(const std::vector<String>& ANames, const std::vector<TVarRec>& AParams) = 0;
  virtual Ref<IKxProfilerOwner> GetOwner() = 0;
};

// Components that carry a profiler of their own.
class IKxProfilerProperty : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{7603B6F6-9026-458D-B74E-D895F7412C40}");
  virtual Ref<IKxProfiler> GetProfiler() = 0;
  virtual void SetProfiler(const Ref<IKxProfiler>& AValue) = 0;
};

class IKxProfilerInjection2 : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{AD1D6279-EBD6-4E1D-8043-9C69422C68E0}");
  virtual void SetProfiler2(const Ref<IKxProfiler>& AValue, const String& APackedClsid) = 0;
};

// Every object with a profiler stream form.
class IKxProfilerStream : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{8AC5D86A-6C1D-4F02-B609-2BC4D12C96F8}");
  virtual void WriteData(TStream& AStream) = 0;
  virtual void ReadData(TStream& AStream) = 0;
};

class IKxProfilerDataStore : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{151BD8DB-9B1B-4E15-A597-41F5465CAB45}");
  virtual void EnterProc(std::uint32_t AMethodID, std::uint32_t AThreadID, std::int64_t APerfCntr,
                         const Ref<IKxMethodData>& AMD) = 0;
  virtual void ExitProc(std::uint32_t AMethodID, std::uint32_t AThreadID, std::int64_t APerfCntr,
                        const Ref<IKxMethodData>& AMD) = 0;
  virtual std::uint32_t RegisterMethod(const String& AArea, const String& AClass, const String& AMethod,
                                       std::uint32_t AThreadID) = 0;
};

class IKxProfilerDataStoreInternals : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{34F0B7BE-33B7-4E14-BB29-8F1E3FFB8C56}");
  virtual void Initialize() = 0;
  virtual void PrepareStream() = 0;
  virtual void ClearData() = 0;
};

class IKxProfilerOutput : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{77F3C1FD-7E08-432A-A7FC-8514B214A991}");
  virtual void Init(std::int64_t APerformanceFrequency) = 0;
  virtual std::int64_t GetPerformanceFrequency() = 0;
};

class IKxExportStatistics : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{C80E01A0-E4EE-4A2D-AE90-59FCDE4ECFA4}");
  virtual void ExportStatistics(const Ref<IKxProfilerOutput>& ADestination, TKxOutputGroupBy AGroupBy) = 0;
};

// The process-wide profiler of the exception area (gExceptionProfiler): the profiler service sets
// it when it gets its data store and clears it at its finalisation; nil otherwise. Published
// atomically, as the exception hook reads it from any thread.
Ref<IKxProfiler> GlobalProfiler();
void SetGlobalProfiler(Ref<IKxProfiler> AProfiler);

}  // namespace kx
