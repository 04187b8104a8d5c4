// The profiler service of an application context as components see it: one profiler getter per
// area, never nil (a do-nothing profiler while the service has no data store); its controller,
// which the area profilers report to; and its handler, which starts, stops and exports. The
// profiler subsystem registers the service through its project extension; NewProfilerProject()
// makes that extension for the module's project, and answers an extension without hooks until
// the profiler installs its own factory.
#pragma once

#include <functional>

#include "app/iProfiler.h"
#include "app/iProjectExtension.h"
#include "app/uAppContext.h"

namespace kx {

class IKxProfilerACe : public IKxApplicationContextExtension {
 public:
  KX_INTERFACE(IKxApplicationContextExtension, "{E242E6ED-A734-40A8-865A-AFD2DEFF55AF}");
  virtual Ref<IKxProfiler> GetBOProfiler() = 0;
  virtual Ref<IKxProfiler> GetPSAProfiler() = 0;
  virtual Ref<IKxProfiler> GetSCRProfiler() = 0;
  virtual Ref<IKxProfiler> GetTCPProfiler() = 0;
  virtual Ref<IKxProfiler> GetRollProfiler() = 0;
  virtual Ref<IKxProfiler> GetPCHProfiler() = 0;
  virtual Ref<IKxProfiler> GetSRVProfiler() = 0;
  virtual Ref<IKxProfiler> GetALAProfiler() = 0;
  virtual Ref<IKxProfiler> GetSITEProfiler() = 0;
  virtual Ref<IKxProfiler> GetSGProfiler() = 0;
  virtual Ref<IKxProfiler> GetEProfiler() = 0;
  virtual Ref<IKxProfiler> GetUFProfiler() = 0;
  virtual Ref<IKxProfiler> GetStoreClosingProfiler() = 0;
  virtual Ref<IKxProfiler> GetRestoreConnectionProfiler() = 0;
  virtual Ref<IKxProfiler> GetUpdateConnectionProfiler() = 0;
  virtual Ref<IKxProfiler> GetFrameProfiler() = 0;
  virtual Ref<IKxProfiler> GetShellProfiler() = 0;
  virtual Ref<IKxProfiler> GetCRPProfiler() = 0;
  virtual Ref<IKxProfiler> GetSCMProfiler() = 0;
  virtual Ref<IKxProfiler> GetUserInteractionProfiler() = 0;
  virtual Ref<IKxProfiler> GetAutoServerTaskProfiler() = 0;
  virtual Ref<IKxProfiler> GetServiceManagerProfiler() = 0;
  virtual Ref<IKxProfiler> GetCPNTProfiler() = 0;
  virtual Ref<IKxProfiler> GetDataSetProfiler() = 0;
  virtual Ref<IKxProfiler> GetDataProtectionProfiler() = 0;
  virtual Ref<IKxProfiler> GetDynamicSQLProfiler() = 0;
  virtual Ref<IKxProfiler> GetCacheProfiler() = 0;
  virtual Ref<IKxProfiler> GetWebAPIProfiler() = 0;
  virtual Ref<IKxProfiler> GetBackendProfiler() = 0;
};

class IKxProfilerArea;  // the area helpers of the profiler subsystem

class IKxProfilerACeController : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{B29219B0-09C8-402B-85D2-80FC6904690C}");
  virtual Ref<IKxProfilerDataStore> GetDataStore() = 0;
  virtual void SetDataStore(const Ref<IKxProfilerDataStore>& ADataStore) = 0;
  virtual bool GetEnabled() = 0;
  virtual void RegisterArea(const Ref<IKxProfilerArea>& AInstance) = 0;
  virtual Ref<IKxProfilerArea> FindArea(const String& AArea) = 0;
  virtual std::int64_t GetFrequency() = 0;
  virtual void SetFrequency(std::int64_t AValue) = 0;
  virtual std::int64_t GetPerformanceCounter() = 0;
  // APerfCntr -1 asks the service to read the counter itself.
  virtual void EnterProc(const String& AArea, const String& AClass, const String& AMethod,
                         const Ref<IKxMethodData>& AMD, std::int64_t APerfCntr) = 0;
  virtual void ExitProc(const String& AArea, const String& AClass, const String& AMethod,
                        const Ref<IKxMethodData>& AMD, std::int64_t APerfCntr) = 0;
};

class IKxProfilingHandler : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{65FEFD73-1671-41C8-A1AC-23ABE078AE0B}");
  virtual void StartProfiling() = 0;
  virtual void StopProfiling() = 0;
  virtual void AddEnabledThread(std::uint32_t AThreadId) = 0;
  virtual void PrepareOutput(const Ref<IKxProfilerOutput>& AOutput) = 0;
  virtual bool GetEnabled() = 0;
  virtual void ShowControlForm() = 0;
};

// The profiler's project extension, registered fifth by the module's project.
using TKxProfilerProjectFactory = std::function<Ref<IKxProjectExtension>()>;
Ref<IKxProjectExtension> NewProfilerProject();
// An empty factory puts the extension without hooks back.
void SetProfilerProjectFactory(TKxProfilerProjectFactory AFactory);

}  // namespace kx
