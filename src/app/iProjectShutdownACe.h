// The project's shutdown flag: set once by Terminate, never reset.
#pragma once

#include "core/KxAppServices.h"

namespace kx {

class IKxProjectShutdownACe : public IKxApplicationContextExtension {
 public:
  KX_INTERFACE(IKxApplicationContextExtension, "{992E6C58-0617-4E95-8C96-CA09D0DE66A1}");
  virtual void Terminate() = 0;
  virtual bool Terminated() = 0;
};

}  // namespace kx
