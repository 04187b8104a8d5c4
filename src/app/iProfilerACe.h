// The profiler service of an application context as components see it: one profiler getter per
// area, each answering nil when the area is not profiled. The profiler subsystem registers the
// service through its project extension; NewProfilerProject() makes that extension for the
// module's project, and answers an extension without hooks until the profiler installs its own
// factory.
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

// The profiler's project extension, registered fifth by the module's project.
using TKxProfilerProjectFactory = std::function<Ref<IKxProjectExtension>()>;
Ref<IKxProjectExtension> NewProfilerProject();
// An empty factory puts the extension without hooks back.
void SetProfilerProjectFactory(TKxProfilerProjectFactory AFactory);

}  // namespace kx
