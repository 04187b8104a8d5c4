/*
 * Reaches the object behind an interface through IKxInstance and a checked downcast.
 */
#include "core/KxCOMObjectsFunc.h"

#include "platform/rtl/Exceptions.h"

namespace kx {

TKxCOMObject* CFxCOMObjects::Interface2Instance(IInterface* AInterface) {
  if (AInterface == nullptr) return nullptr;
  Ref<IKxInstance> instance = As<IKxInstance>(AInterface);
  auto* object = dynamic_cast<TKxCOMObject*>(instance->GetInstance());
  // A null instance fails the cast too and raises the same error.
  if (object == nullptr) throw EInvalidCast(SInvalidCast);
  return object;
}

}  // namespace kx
