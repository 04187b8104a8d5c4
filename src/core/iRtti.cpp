/*
 * Forwards property and enumeration queries to the platform's type information, and tests class
 * attributes by walking the class's own attribute list.
 */
#include "core/iRtti.h"

namespace kx {

String CFxRTTI::EnumName(PTypeInfo ATypeInfo, int AIx) { return GetEnumName(ATypeInfo, AIx); }

bool CFxRTTI::HasProp(const TObject* AInstance, StringView AName) { return IsPublishedProp(AInstance, AName); }

Variant CFxRTTI::GetPropValue(const TObject* AInstance, StringView AName) { return kx::GetPropValue(AInstance, AName); }

void CFxRTTI::SetPropValue(TObject* AInstance, StringView AName, const Variant& AValue) {
  // The kx:: qualifier is needed: the bare name would find this member and call it again without
  // end.
  kx::SetPropValue(AInstance, AName, AValue);
}

bool CFxRTTI::HasAttribute(TClass AClassType, TClass AAttribute) {
  if (AClassType == nullptr || AAttribute == nullptr) return false;
  for (TClass attribute : AClassType->Attributes)
    if (attribute != nullptr && attribute->InheritsFrom(AAttribute)) return true;
  return false;
}

bool CFxRTTI::HasAttribute(IInterface* AClassType, TClass AAttribute) {
  // A null interface also ends up as false, because dynamic_cast of null yields null.
  const auto* object = dynamic_cast<const TObject*>(AClassType);
  return object != nullptr && HasAttribute(object->ClassInfo(), AAttribute);
}

}  // namespace kx
