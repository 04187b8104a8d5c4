/*
 * Edits variant arrays by rebuilding them, and converts between variants and text. The array
 * functions collect elements in a vector and return a new array, leaving their input unchanged.
 * Reading text works in two steps: the data type first fixes the variant's type, and that type
 * then picks the parser.
 */
#include "persist/uKxVariantHelpers.h"

#include <vector>

#include "core/iDateTime.h"
#include "core/iKRLFloats.h"
#include "core/iKRLStrings.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

namespace {

// The variant type that stands for a data type; varEmpty for those that have none.
TVarType VarTypeOfDataType(TKxDataType ADataType) {
  switch (ADataType) {
    case dtString:
    case dtMemo:
      return varString;
    case dtSmallint:
      return varSmallint;
    case dtInteger:
      return varInteger;
    case dtWord:
      return varWord;
    case dtBoolean:
      return varBoolean;
    case dtFloat:
      return varDouble;
    case dtCurrency:
      return varCurrency;
    case dtDate:
    case dtTime:
    case dtDateTime:
      return varDate;
    default:
      // Tells StrToVar to skip the conversion and go by the type the variant already has.
      return varEmpty;
  }
}

}  // namespace

Variant CFxVariant::InsertIntoArray(const Variant& AArray, const Variant& AValue) {
  // Putting AValue in first shifts the rest up by one: a inserted into [b,c] gives [a,b,c].
  std::vector<Variant> items{AValue};
  if (VarIsArray(AArray)) {
    const int high = VarArrayHighBound(AArray, 1);
    for (int i = 0; i <= high; ++i) items.push_back(VarArrayGet(AArray, {i}));
  }
  return VarArrayOf(items);
}

Variant CFxVariant::DeleteFirstFromArray(const Variant& AArray) {
  if (!VarIsArray(AArray)) return Null();
  std::vector<Variant> items;
  const int high = VarArrayHighBound(AArray, 1);
  // Starting at 1 drops element 0, so [a,b,c] becomes [b,c]. With a single element the high bound
  // is 0 and nothing is collected.
  for (int i = 1; i <= high; ++i) items.push_back(VarArrayGet(AArray, {i}));
  return VarArrayOf(items);
}

bool CFxVariant::StrToVar(StringView AText, Variant& AVariant, TKxDataType ADataType) {
  if (const TVarType type = VarTypeOfDataType(ADataType); type != varEmpty) {
    try {
      // Converts the value already held, before AText is looked at, so an old value that cannot be
      // converted gives false whatever the text says.
      AVariant = VarAsType(AVariant, type);
    } catch (const Exception&) {
      return false;
    }
  }
  try {
    // Uses the type after the conversion: dtFloat has made it varDouble, so "1.5" goes to
    // StrToFloat. Empty, null and array variants reach the default and give false.
    switch (VarType(AVariant)) {
      case varSmallint:
      case varInteger:
      case varShortInt:
      case varByte:
      case varWord:
      case varLongWord:
        AVariant = Variant(KRLString::StrToInt(AText));
        return true;
      case varSingle:
      case varDouble:
        AVariant = Variant(KRLFloat::StrToFloat(AText));
        return true;
      case varCurrency:
        AVariant = Variant(KRLString::StrToCurr(AText));
        return true;
      case varDate:
        AVariant = Variant::FromDate(CFxDateTime::StrToDateTime(AText));
        return true;
      case varBoolean:
        AVariant = Variant(KRLString::StrToBool(AText));
        return true;
      case varInt64:
        AVariant = Variant(static_cast<long long>(KRLString::StrToInt64(AText)));
        return true;
      case varStrArg:
      case varString:
        AVariant = Variant(String(AText));
        return true;
      default:
        return false;
    }
  } catch (const Exception&) {
    return false;
  }
}

String CFxVariant::VariantToString(const Variant& AVariant) {
  // Only an array whose elements are variants gets brackets; an array of bytes, for example, goes
  // to VarToStr whole.
  if (VarType(AVariant) != (varArray | varVariant)) return KRLString::VarToStr(AVariant);
  String text = u"[";
  const int low = VarArrayLowBound(AVariant, 1);
  const int high = VarArrayHighBound(AVariant, 1);
  for (int i = low; i <= high; ++i) {
    // Compared with the low bound rather than 0, so an array with bounds 2 to 3 also starts
    // without a comma.
    if (i != low) text += u",";
    text += KRLString::VarToStr(VarArrayGet(AVariant, {i}));
  }
  return text + u"]";
}

}  // namespace kx
