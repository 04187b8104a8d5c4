// Comparison of key texts by a parameter's data type rather than a key data type, and the maps
// between the two type systems. The business grids compare a typed parameter's value with a text
// the user typed through it.
// Choices of this build: a text is a true Boolean only when, in upper case, it is one whole word
// of "A,ANO,Y,YES,T,TRUE,1,+" (so "NO" and the empty text are false); currency and unknown key
// types compare as the business keys compare them (as numbers; by collation), never as a fixed -1.
#pragma once

#include "backend/iBusinessKeys.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/Strings.h"

namespace kx {

// The words that make a text a true Boolean value, each followed by a comma.
inline constexpr StringView SBusinessKeyTrueWords = u"A,ANO,Y,YES,T,TRUE,1,+,";

class CfxBusinessKeyTyped {
 public:
  CfxBusinessKeyTyped() = delete;

  // Negative when AString1 sorts first, 0 when equal, positive after.
  static int Compare(TKxDataType ADataType, StringView AString1, StringView AString2);
  // -1 for a nil parameter; otherwise Compare of its data type and its value as text with AString.
  static int CompareParameterWithString(const TKxParameter* AParam, StringView AString);
  static TKxKeyDataType KeyDataTypeFromDataType(TKxDataType DT);
  static TKxDataType DataTypeFromKeyDataType(TKxKeyDataType DT);

  // Whether the text counts as a true Boolean value.
  static bool IsTrueText(StringView AText);
};

}  // namespace kx
