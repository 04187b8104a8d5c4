// The interfaces by which the framework reaches a data-aware control without knowing its class:
// whether it is bound and whether its link is switched on (IKxDataLinkControl), and the request
// to apply the data-protection rule again after the data set's protection changed
// (IKxCorrectDataProtectionAccessible). Declared here once; the label, check box, radio group,
// combo box and memo implement them.
#pragma once

#include "platform/rtl/Interfaces.h"

namespace kx {

class IKxDataLinkControl : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{F4306147-77D5-41D2-B10D-37B0CC5C1368}");
  virtual bool IsDataLinked() = 0;
  virtual bool GetDataLinkEnabled() = 0;
  virtual void SetDataLinkEnabled(bool AValue) = 0;
};

class IKxCorrectDataProtectionAccessible : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{72D66ED3-EFF3-4E83-A8B2-2F203E70AC36}");
  virtual void CorrectDataProtectionAccessible() = 0;
};

}  // namespace kx
