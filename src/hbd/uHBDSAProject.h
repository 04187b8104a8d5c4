// The module's project: the library project named "SA HBD Driver" (which also names its log),
// with the Windows, framework, GUI, error-box and profiler extensions in that order. Its disposal
// ends the module's framework: the hook libraries go and the root context is disposed.
#pragma once

#include "app/uDLLProject.h"

namespace kx {

inline constexpr StringView SHbdSAProjectName = u"SA HBD Driver";

class TKxHbdSAProject : public TKxDLLProject {
 public:
  String ClassName() const override { return u"TKxHbdSAProject"; }
  String GetProjectName() override { return String(SHbdSAProjectName); }
  void DoDisposeProject() override;
  void RegisterProjectExtensions(IKxProjectExtensionsInternals* AExtensions) override;
  Ref<IKxApplication> CreateApplication() override;
};

}  // namespace kx
