// The marker of forms drawn as modal dialogs: the modal dialog base carries it, and a page
// control below such a form gets no sheet margins and paints no overlap strips. The dialogs
// layer implements it; this layer only asks for it.
#pragma once

#include "platform/rtl/Interfaces.h"

namespace kx {

class IKxModalDialogLook : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{25427AE4-AB38-419B-B1D8-BE4C39CCA07B}");
};

}  // namespace kx
