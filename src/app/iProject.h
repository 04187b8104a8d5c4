// The project as its extensions see it: the module's project implements it.
//
// The application object is handed out as a plain interface: its own interface belongs to the
// module's project, which the extensions do not need to know.
#pragma once

#include <cstdint>

#include "core/KxAppServices.h"
#include "platform/rtl/Interfaces.h"

namespace kx {

class IKxProject : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{02288C3A-5FC9-46B1-A877-55F4EF877981}");
  virtual void SetErrorExitCode() = 0;
  virtual void Log(TKxFineLogLevel ALevel, StringView AText) = 0;
  virtual void LogFmt(TKxFineLogLevel ALevel, StringView AText, FormatArgs AParams) = 0;
  virtual String ApplicationTitle() = 0;
  virtual std::int32_t GetExitCode() = 0;
  virtual Ref<IInterface> GetApplication() = 0;
};

}  // namespace kx
