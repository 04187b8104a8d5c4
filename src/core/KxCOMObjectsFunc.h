// The framework COM object behind an interface: business code holds its objects as interfaces
// and reaches the object itself (for its own bookkeeping, never counted) through the object's
// IKxInstance. The expression layer builds its object routines on this one.
#pragma once

#include "core/KxInterfacedObjects.h"
#include "platform/rtl/Interfaces.h"

namespace kx {

class CFxCOMObjects {
 public:
  CFxCOMObjects() = delete;

  // Nil gives nil. An interface without IKxInstance raises EIntfCastError; an object behind it
  // that is not a TKxCOMObject raises EInvalidCast.
  static TKxCOMObject* Interface2Instance(IInterface* AInterface);
  template <typename T>
  static TKxCOMObject* Interface2Instance(const Ref<T>& AInterface) {
    return Interface2Instance(static_cast<IInterface*>(AInterface.get()));
  }
};

}  // namespace kx
