// The profiler service of an application context: hands out one cached profiler per area, turns
// their reports into records of its data store while profiling is started and the calling thread
// is allowed, keeps the registry of area helpers, and starts, stops and exports the recording.
//
// Linux answers: the performance counter is CLOCK_MONOTONIC in nanoseconds (frequency 10^9) and
// thread ids are gettid(). The profiler window is made by a factory that the window layer
// installs; without one ShowControlForm shows nothing.
// Sound where the original read shared fields unguarded: the start counter is atomic, so a report
// while stopped costs one atomic load, and the allowed threads are an immutable list replaced as
// a whole (only while stopped); the exception-area profiler is published atomically.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "app/iProfilerACe.h"
#include "app/uAppContext.h"
#include "profiler/uProfilerArea.h"

namespace kx {

inline constexpr StringView SProfilerStartStopNesting = u"Profiler: chyba v zanoření Start() a Stop()";
inline constexpr StringView SProfilerThreadsOnlyWhenStopped =
    u"Profiler: Povolená vlákna lze přidávat jenom při zastaveném profilování";
inline constexpr StringView SProfilerAreaInstanceRequired = u"Area helper instance was not specified.";
inline constexpr StringView SProfilerDestinationRequired = u"ADestination instance is required.";

// The area codes of the 29 getters, in the getters' order.
inline constexpr std::array<StringView, 29> ProfilerGetterAreas = {
    u"BO", u"PA",  u"SCR", u"TCP", u"ROL", u"PCH", u"SRV", u"ALA",  u"SITE", u"SG",
    u"E",  u"UF",  u"STCL", u"RC", u"UC",  u"FR",  u"SH",  u"CRP",  u"SCM",  u"UI",
    u"AST", u"SM", u"CPNT", u"DT", u"DP",  u"DSQL", u"CH", u"WA",   u"BND"};

// The profiler window as the service sees it: made once, shown again on every request.
class TKxProfilerControlForm {
 public:
  virtual ~TKxProfilerControlForm() = default;
  virtual void Show() = 0;
};
// Makes the window for the service's context (connected and initialised); installed by the
// window layer, taken back with nothing.
using TKxProfilerControlFormFactory = std::function<std::unique_ptr<TKxProfilerControlForm>(Ref<IKxApplicationContext>)>;
void SetProfilerControlFormFactory(TKxProfilerControlFormFactory AFactory);

// The profiler that records nothing: what a getter answers while the service has no data store.
class TKxDummyProfiler : public TInterfacedObject, public IKxProfiler {
  KX_IMPLEMENTS(TInterfacedObject, IKxProfiler)
 public:
  explicit TKxDummyProfiler(const String& AArea) : fArea(AArea) {}
  String ClassName() const override { return u"TKxDummyProfiler"; }
  void EnterProc(const String&, const String&, const Ref<IKxMethodData>&) override {}
  void EnterProc(const String&, std::int32_t, const Ref<IKxMethodData>&) override {}
  void ExitProc(const String&, const String&, const Ref<IKxMethodData>&) override {}
  void ExitProc(const String&, std::int32_t, const Ref<IKxMethodData>&) override {}
  bool GetEnabled() override { return false; }
  String GetArea() override { return fArea; }
  Ref<IKxMethodData> NewMethodData(const std::vector<String>&, const std::vector<TVarRec>&) override { return nullptr; }
  Ref<IKxProfilerOwner> GetOwner() override { return nullptr; }

 private:
  String fArea;
};

// The helper of a code that has none registered: raw texts, the window's colours.
class TKxNullProfilerArea : public TKxProfilerArea {
 public:
  using TKxProfilerArea::TKxProfilerArea;
  String ClassName() const override { return u"TKxNullProfilerArea"; }
};

class TKxProfilerACe : public TKxApplicationContextExtension,
                       public IKxProfilerACe,
                       public IKxProfilerACeController,
                       public IKxProfilingHandler,
                       public IKxExportStatistics,
                       public IKxProfilerOwner {
  KX_IMPLEMENTS(TKxApplicationContextExtension, IKxProfilerACe, IKxProfilerACeController, IKxProfilingHandler,
                IKxExportStatistics, IKxProfilerOwner)
 public:
  String ClassName() const override { return u"TKxProfilerACe"; }

  void Lock() override { TKxApplicationContextExtension::Lock(); }
  void Unlock() override { TKxApplicationContextExtension::Unlock(); }

  Ref<IKxProfiler> GetBOProfiler() override { return Getter(0); }
  Ref<IKxProfiler> GetPSAProfiler() override { return Getter(1); }
  Ref<IKxProfiler> GetSCRProfiler() override { return Getter(2); }
  Ref<IKxProfiler> GetTCPProfiler() override { return Getter(3); }
  Ref<IKxProfiler> GetRollProfiler() override { return Getter(4); }
  Ref<IKxProfiler> GetPCHProfiler() override { return Getter(5); }
  Ref<IKxProfiler> GetSRVProfiler() override { return Getter(6); }
  Ref<IKxProfiler> GetALAProfiler() override { return Getter(7); }
  Ref<IKxProfiler> GetSITEProfiler() override { return Getter(8); }
  Ref<IKxProfiler> GetSGProfiler() override { return Getter(9); }
  Ref<IKxProfiler> GetEProfiler() override { return Getter(10); }
  Ref<IKxProfiler> GetUFProfiler() override { return Getter(11); }
  Ref<IKxProfiler> GetStoreClosingProfiler() override { return Getter(12); }
  Ref<IKxProfiler> GetRestoreConnectionProfiler() override { return Getter(13); }
  Ref<IKxProfiler> GetUpdateConnectionProfiler() override { return Getter(14); }
  Ref<IKxProfiler> GetFrameProfiler() override { return Getter(15); }
  Ref<IKxProfiler> GetShellProfiler() override { return Getter(16); }
  Ref<IKxProfiler> GetCRPProfiler() override { return Getter(17); }
  Ref<IKxProfiler> GetSCMProfiler() override { return Getter(18); }
  Ref<IKxProfiler> GetUserInteractionProfiler() override { return Getter(19); }
  Ref<IKxProfiler> GetAutoServerTaskProfiler() override { return Getter(20); }
  Ref<IKxProfiler> GetServiceManagerProfiler() override { return Getter(21); }
  Ref<IKxProfiler> GetCPNTProfiler() override { return Getter(22); }
  Ref<IKxProfiler> GetDataSetProfiler() override { return Getter(23); }
  Ref<IKxProfiler> GetDataProtectionProfiler() override { return Getter(24); }
  Ref<IKxProfiler> GetDynamicSQLProfiler() override { return Getter(25); }
  Ref<IKxProfiler> GetCacheProfiler() override { return Getter(26); }
  Ref<IKxProfiler> GetWebAPIProfiler() override { return Getter(27); }
  Ref<IKxProfiler> GetBackendProfiler() override { return Getter(28); }

  // IKxProfilerACeController
  Ref<IKxProfilerDataStore> GetDataStore() override;
  void SetDataStore(const Ref<IKxProfilerDataStore>& ADataStore) override;
  bool GetEnabled() override { return fEnabled.load(std::memory_order_acquire) > 0; }
  void RegisterArea(const Ref<IKxProfilerArea>& AInstance) override;
  Ref<IKxProfilerArea> FindArea(const String& AArea) override;
  std::int64_t GetFrequency() override { return fFrequency.load(); }
  void SetFrequency(std::int64_t AValue) override { fFrequency.store(AValue); }
  std::int64_t GetPerformanceCounter() override;
  void EnterProc(const String& AArea, const String& AClass, const String& AMethod, const Ref<IKxMethodData>& AMD,
                 std::int64_t APerfCntr) override;
  void ExitProc(const String& AArea, const String& AClass, const String& AMethod, const Ref<IKxMethodData>& AMD,
                std::int64_t APerfCntr) override;

  // IKxProfilingHandler
  void StartProfiling() override;
  void StopProfiling() override;
  void AddEnabledThread(std::uint32_t AThreadId) override;
  void PrepareOutput(const Ref<IKxProfilerOutput>& AOutput) override;
  void ShowControlForm() override;

  void ExportStatistics(const Ref<IKxProfilerOutput>& ADestination, TKxOutputGroupBy AGroupBy) override;

  // The start counter and the allowed threads as they stand.
  std::int32_t StartCount() const { return fEnabled.load(); }
  std::vector<std::uint32_t> EnabledThreads() const;
  std::vector<Ref<IKxProfilerArea>> AreaHelpers();

 protected:
  void DoInitialize() override;
  void DoFinalize() override;

 private:
  using TThreadList = std::vector<std::uint32_t>;

  Ref<IKxProfiler> Getter(std::size_t AIndex);
  Ref<IKxProfiler> CreateAreaProfiler(const String& AArea);
  bool IsEnabledForCurrentThread() const;
  template <bool AEnter>
  void Record(const String& AArea, const String& AClass, const String& AMethod, const Ref<IKxMethodData>& AMD,
              std::int64_t APerfCntr);

  std::array<Ref<IKxProfiler>, ProfilerGetterAreas.size()> fProfilers;
  Ref<IKxProfilerDataStore> fDataStore;
  std::atomic<std::int32_t> fEnabled{0};
  std::atomic<std::shared_ptr<const TThreadList>> fEnableThreads;
  std::unique_ptr<TKxProfilerControlForm> fControlForm;
  std::atomic<std::int64_t> fFrequency{0};
  std::vector<Ref<IKxProfilerArea>> fAreaHelpers;
};

// The calling thread's id as the profiler records it.
std::uint32_t ProfilerCurrentThreadId();

}  // namespace kx
