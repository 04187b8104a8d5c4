/*
 * Orders two key texts by a parameter's data type. Strings and GUIDs go by collation and Booleans
 * by a word list, while the remaining types are mapped to a key data type and handed to the
 * business-key comparison. No state is kept between calls.
 */
#include "bo/uBusinessKeyTyped.h"

#include "core/iKRLStrings.h"

namespace kx {

namespace {

int TypedSign(int AValue) { return AValue < 0 ? -1 : (AValue > 0 ? 1 : 0); }

}  // namespace

bool CfxBusinessKeyTyped::IsTrueText(StringView AText) {
  // A text with a comma is several words, never one of the list.
  if (AText.empty() || AText.find(u',') != StringView::npos) return false;
  // Each word ends with a comma, so a whole word is found as ",WORD," inside ",<list>".
  String word = u",";
  // "yes" becomes ",YES," and is found; "no" becomes ",NO,", which is not, although the list holds
  // "ANO".
  word += UpperCase(AText);
  word += u',';
  String list = u",";
  list += SBusinessKeyTrueWords;
  return list.find(word) != String::npos;
}

int CfxBusinessKeyTyped::Compare(TKxDataType ADataType, StringView AString1, StringView AString2) {
  switch (ADataType) {
    case dtString:
    case dtGuid:
      return TypedSign(KRLString::CompareTextWithStringSort(AString1, AString2));
    case dtBoolean: {
      // A text outside the word list counts as false, so "0" and "xyz" compare as equal here.
      const bool b1 = IsTrueText(AString1);
      const bool b2 = IsTrueText(AString2);
      // True values sort first.
      if (b1 == b2) return 0;
      return b1 ? -1 : 1;
    }
    default:
      return CfxBusinessKey::CompareTakeIntoAccountKeyType(AString1, AString2, KeyDataTypeFromDataType(ADataType));
  }
}

int CfxBusinessKeyTyped::CompareParameterWithString(const TKxParameter* AParam, StringView AString) {
  if (AParam == nullptr) return -1;
  return Compare(AParam->DataType(), AParam->GetAsString(), AString);
}

// Several types share one key type, so the way back may differ: dtSmallint gives ktInteger, which
// gives dtInteger. dtBoolean and dtGuid give ktUnknown; Compare handles both before it comes here.
TKxKeyDataType CfxBusinessKeyTyped::KeyDataTypeFromDataType(TKxDataType DT) {
  switch (DT) {
    case dtString:
      return ktString;
    case dtSmallint:
    case dtInteger:
    case dtWord:
      return ktInteger;
    case dtFloat:
    case dtBCD:
      return ktFloat;
    case dtCurrency:
      return ktCurrency;
    case dtDate:
    case dtTime:
    case dtDateTime:
      return ktDateTime;
    default:
      return ktUnknown;
  }
}

TKxDataType CfxBusinessKeyTyped::DataTypeFromKeyDataType(TKxKeyDataType DT) {
  switch (DT) {
    case ktString:
    case ktASCIIString:
      return dtString;
    case ktInteger:
      return dtInteger;
    case ktFloat:
      return dtFloat;
    case ktCurrency:
      return dtCurrency;
    case ktDateTime:
      return dtDateTime;
    case ktUnknown:
    default:
      return dtUnknown;
  }
}

}  // namespace kx
