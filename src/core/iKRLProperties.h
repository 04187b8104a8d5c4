// Name-based access to the published properties of any object, for code that sets and reads
// settings of dialogs, components and data sets by property name. Every operation but
// HasProperty is quiet about a missing property: reads give the empty value, writes do nothing.
// The line that the assertion of HasProperty names is this build's own: the check's line in the
// original unit is not known.
#pragma once

#include <cstdint>

#include "platform/rtl/Objects.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/TypInfo.h"

namespace kx {

class KRLProperty {
 public:
  KRLProperty() = delete;

  // An absent object, or a class that publishes nothing, fails with the assertion
  // "Assertion failure (kx/krl/iKRLProperties, line 37)". The other operations require an
  // object as well and fail the same way without one.
  static bool HasProperty(const TObject* ATestedObject, StringView APropertyName);

  // Ordinal value (integer, enumeration ordinal, set bits, character); 0 when absent.
  static std::int32_t GetOrdProp(const TObject* ATestedObject, StringView APropertyName);
  static void SetOrdProp(TObject* ATestedObject, StringView APropertyName, std::int32_t AValue);
  static TObject* GetObjectProp(const TObject* ATestedObject, StringView APropertyName);
  static void SetObjectProp(TObject* ATestedObject, StringView APropertyName, TObject* AValue);
  static String GetStrProp(const TObject* ATestedObject, StringView APropertyName);
  static void SetStrProp(TObject* ATestedObject, StringView APropertyName, StringView AValue);
  static bool GetBooleanProp(const TObject* ATestedObject, StringView APropertyName);
  static void SetBooleanProp(TObject* ATestedObject, StringView APropertyName, bool AValue);
  // The value's name; an unknown name on write raises the platform's EPropertyConvertError.
  static String GetEnumProp(const TObject* ATestedObject, StringView APropertyName);
  static void SetEnumProp(TObject* ATestedObject, StringView APropertyName, StringView AValue);
  static double GetFloatProp(const TObject* ATestedObject, StringView APropertyName);
  static void SetFloatProp(TObject* ATestedObject, StringView APropertyName, double AValue);
  static TMethod GetMethodProp(const TObject* ATestedObject, StringView APropertyName);
  static void SetMethodProp(TObject* ATestedObject, StringView APropertyName, const TMethod& AValue);
};

}  // namespace kx
