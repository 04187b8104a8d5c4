// The connection of an object to the working context it is to use from now on; frames pass it
// on to their content.
#pragma once

#include "bo/iKxCore.h"
#include "platform/rtl/Interfaces.h"

namespace kx {

class IKxContextualObject2 : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{57E9DA7B-029E-46ED-AC28-CC64A73AC17E}");
  virtual void InitContext(const Ref<IKxContext>& AContext) = 0;
};

}  // namespace kx
