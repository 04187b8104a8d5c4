// A stamp of the data a frame form shows; the frame layer only stores it for the form.
#pragma once

#include <cstdint>

#include "platform/rtl/Interfaces.h"

namespace kx {

class IKxFrameDataStamp : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{0F56375E-D5F6-46CB-9365-A68BE0A1EF73}");
  virtual std::uint32_t Hash() = 0;
};

}  // namespace kx
