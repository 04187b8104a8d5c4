// The extra interfaces a frame's creator hands to the frame form: the form casts the container
// to what it needs and gets the first item that supports it.
#pragma once

#include <vector>

#include "platform/rtl/Interfaces.h"

namespace kx {

class IKxFrameContextContainer : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{AF4FA502-10AB-48C6-90ED-B4D00F53FE03}");
  virtual void Add(const std::vector<Ref<IInterface>>& AArray) = 0;
};

}  // namespace kx
