// Variant helpers for the scripting layer, which passes argument lists around as variant arrays
// and reads typed values from texts: inserting and removing the first element, the text of an
// array, and a text read into a variant of the type that stands for a parameter data type.
//
// Choices made here where the platform's behaviour is not fixed:
// - StrToVar leaves a text it takes as it is in a UTF-16 string variant, so no character is lost
//   to an 8-bit code page.
#pragma once

#include "persist/uKxParameters.h"
#include "platform/rtl/Variants.h"

namespace kx {

class CFxVariant {
 public:
  CFxVariant() = delete;

  // A new array: AValue first, then the elements 0 to high bound of AArray; a one-element array
  // when AArray is no array.
  static Variant InsertIntoArray(const Variant& AArray, const Variant& AValue);
  // A new array of the elements after the first, from index 0; Null when AArray is no array.
  static Variant DeleteFirstFromArray(const Variant& AArray);
  // Converts AVariant to the type of ADataType (dtUnknown and types without one leave it), then
  // reads the text by the variant's type. False when either step fails or the type takes no text;
  // the variant then keeps its type.
  static bool StrToVar(StringView AText, Variant& AVariant, TKxDataType ADataType);
  // "[a,b]" for an array of variants, the variant's text otherwise.
  static String VariantToString(const Variant& AVariant);
};

}  // namespace kx
