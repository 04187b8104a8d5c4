// The field validation of the ERP's business objects, as the multi-column grid's columns use it:
// a field path is resolved to the object that holds its last field and that field's own name.
// The business objects behind it are the ERP's; nothing in this module implements it.
#pragma once

#include "bo/iBusinessObjects.h"
#include "platform/rtl/Interfaces.h"

namespace kx {

class IKxBusinessFieldValidation : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{553C11C0-030B-11D3-9916-00E0ED0111A9}");
  // The object holding the last field of AFieldPath (nil when the path leads nowhere); that
  // field's own name goes to AFieldName.
  virtual Ref<IKxBusinessObject> ResolveFieldPath(const String& AFieldPath, String& AFieldName) = 0;
};

}  // namespace kx
