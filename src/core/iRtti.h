// Enumeration names, variant-typed access to published properties and class attribute tests,
// over the platform's run-time type information.
#pragma once

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/Variants.h"

namespace kx {

class CFxRTTI {
 public:
  CFxRTTI() = delete;

  // The name of the value with ordinal AIx; empty outside the enumeration.
  static String EnumName(PTypeInfo ATypeInfo, int AIx);
  // A published property of that name, of any kind; false for an absent object.
  static bool HasProp(const TObject* AInstance, StringView AName);
  // A missing property raises EPropertyError "Property %s does not exist".
  static Variant GetPropValue(const TObject* AInstance, StringView AName);
  static void SetPropValue(TObject* AInstance, StringView AName, const Variant& AValue);
  // True when an attribute declared on the class itself (not inherited from an ancestor) is
  // AAttribute or derives from it.
  static bool HasAttribute(TClass AClassType, TClass AAttribute);
  // The same for the class of the framework object behind the interface; false for an
  // interface that no such object implements.
  static bool HasAttribute(IInterface* AClassType, TClass AAttribute);
};

}  // namespace kx
