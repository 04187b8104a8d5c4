// The find dialog of the grids, a service of the host's application context. The roll combo
// edit's display-settings service answers the same interface: its first operation opens the
// settings of the edit handed over in place of the grid.
#pragma once

#include "bo/iKxCore.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Objects.h"

namespace kx {

class IKxGridFindDialog : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{E574ED1F-A4A4-41B8-808A-EFC8D70B8997}");
  virtual void ExecuteDBGridFindDialog(const Ref<IKxContext>& AContext, TObject* AGrid, const String& AAddFields) = 0;
  virtual void ExecuteMultiGridFindDialog(TObject* AGrid) = 0;
};

}  // namespace kx
