/*
 * Fills key descriptions and compares key values, which arrive as texts. Compare chooses the
 * reading by data type: numbers and date-times are parsed and compared by value, the rest as text.
 * CompareTakeIntoAccountKeyType settles empty values of some types first and otherwise relies on
 * the same comparisons.
 */
#include "backend/iBusinessKeys.h"

#include "backend/uDBFunc.h"
#include "core/iKRLFloats.h"
#include "core/iKRLStrings.h"
#include "platform/rtl/NumberText.h"

namespace kx {

namespace {

String Cut(StringView AValue, int ALength) { return String(AValue.substr(0, static_cast<std::size_t>(ALength))); }

// Works with "<" alone, since subtracting two 64-bit keys could overflow.
template <typename T>
int Sign(T A, T B) {
  if (A < B) return -1;
  if (B < A) return 1;
  return 0;
}

// Keys are often longer numbers than 32 bits hold (account and document numbers); read them in
// 64 bits so that such a key compares by its value instead of counting as 0.
std::int64_t IntegerOf(StringView AText) {
  std::int64_t value = 0;
  // Text that cannot be read counts as 0, so "abc" and "0" are equal as integer keys.
  if (AText.empty() || !TryStrToInt64(AText, value)) return 0;
  return value;
}

double FloatOf(StringView AText) {
  double value = 0;
  if (AText.empty() || !KRLFloat::TryStrToFloat(AText, value)) return 0;
  return value;
}

int CollationCompare(StringView Key1, StringView Key2) {
  return KRLString::CompareTextWithStringSort(Key1, Key2, true);
}

}  // namespace

void TKxBusinessKeyDescRecord::Clear() {
  fName.clear();
  fDisplayName.clear();
  fExpressionFieldCode = 0;
  fExpression.clear();
  fSQL.clear();
  fJoinSQL.clear();
  fSimpleFilterCondition.clear();
  fOrderLinkID.clear();
  fCheckClearKeyStructure = KeyCheckClearKeyStructureDefault;
  DataType = ktUnknown;
  Flags = {};
  Map = {};
}

void TKxBusinessKeyDescRecord::InitializeIDKey() {
  Clear();
  SetName(SIDKeyName);
  DataType = ktString;
  SetDisplayName(SIDKeyDisplayName);
  SetExpression(u"ID");
  SetSQL(u"A.ID");
  Flags = {kfInternal};
}

void TKxBusinessKeyDescRecord::SetName(StringView AValue) { fName = Cut(AValue, KeyNameMaxLength); }

void TKxBusinessKeyDescRecord::SetDisplayName(StringView AValue) { fDisplayName = Cut(AValue, KeyNameMaxLength); }

// The translated text is what is stored, so a later change of the server type does not reach it.
void TKxBusinessKeyDescRecord::SetSQL(StringView AValue) { fSQL = TranslateSQLForCurrentServer(AValue, false); }

int CfxBusinessKey::Compare(TKxKeyDataType DataType, StringView Key1, StringView Key2) {
  switch (DataType) {
    case ktASCIIString:
      return CompareText(Key1, Key2);
    // "10" against "9" gives 1 here, while as plain text "10" would come first.
    case ktInteger:
      return Sign(IntegerOf(Key1), IntegerOf(Key2));
    case ktFloat:
    case ktCurrency:
    case ktDateTime:
      // A value that is not a number (NaN) compares as equal to anything.
      return Sign(FloatOf(Key1), FloatOf(Key2));
    case ktString:
    case ktUnknown:
    default:
      return CollationCompare(Key1, Key2);
  }
}

int CfxBusinessKey::CompareTakeIntoAccountKeyType(StringView AString1, StringView AString2, TKxKeyDataType k) {
  switch (k) {
    case ktUnknown:
      return CollationCompare(AString1, AString2);
    // Compare would read an empty text as 0 and put it before "5"; here "" against "5" gives 1,
    // and "5" against "" gives -1.
    case ktInteger:
    case ktFloat:
    case ktDateTime:
      // Empty values sort after all others.
      if (!AString1.empty() && !AString2.empty()) return Compare(k, AString1, AString2);
      if (!AString1.empty()) return -1;
      if (!AString2.empty()) return 1;
      return 0;
    // ktCurrency comes here, so an empty currency key does count as 0: after "-5" and before "5".
    default:
      return Compare(k, AString1, AString2);
  }
}

}  // namespace kx
