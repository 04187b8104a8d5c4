// The dialog services the GUI services hand out: parent-form objects over the modal path.
#pragma once

#include "app/iGUIServicesACe.h"
#include "core/KxInterfacedObjects.h"

namespace kx {

class TKxDialogServices : public TKRLInterfacedObject, public IKxDialogServices {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxDialogServices)
 public:
  String ClassName() const override { return u"TKxDialogServices"; }
  Ref<IKxParentForm> NewParentForm(TCustomForm* AParentForm) override;
};

}  // namespace kx
