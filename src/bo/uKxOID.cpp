/*
 * Checks, compares, creates and increments textual identifiers of two schemes, told apart by the
 * first character. The old scheme has its counter at the front, least significant character first,
 * with infix and site at the end. The new one starts with a marker, then the infix, and counts
 * from its last character leftwards. Validation, Compare and Inc each branch on this difference,
 * and Inc carries from position to position through one shared single-digit step.
 */
#include "bo/uKxOID.h"

#include <algorithm>

#include "core/iKRLStrings.h"
#include "core/uCoreFunc.h"
#include "platform/rtl/Format.h"

namespace kx {

namespace {

constexpr StringView DefaultSite = u"01";
// The old scheme counts in characters 1-7.
constexpr int OldSchemeCounterEnd = 7;

bool IsNewScheme(StringView AID) { return !AID.empty() && (AID[0] == OIDTildeMarker || AID[0] == OIDHashMarker); }

// Empty text passes, so IsValid checks the length before calling this.
bool AllDigits(StringView AText) {
  return std::all_of(AText.begin(), AText.end(), [](char16_t c) { return OIDDigits.find(c) != StringView::npos; });
}

int Sign(int AValue) { return AValue < 0 ? -1 : (AValue > 0 ? 1 : 0); }

// Increments the 1-based position APos; true when it carries on to the next one.
bool IncrementAt(String& AID, int APos) {
  char16_t& c = AID[static_cast<std::size_t>(APos - 1)];
  const std::size_t digit = OIDDigits.find(c);
  // A character outside the digit set becomes '0' without a carry, so the increment ends there.
  if (digit == StringView::npos) {
    c = u'0';
    return false;
  }
  if (digit + 1 == OIDDigits.size()) {
    c = u'0';
    return true;
  }
  c = OIDDigits[digit + 1];
  return false;
}

}  // namespace

bool CFxOID::IsEmpty(StringView AID) { return IsEmptyOID(AID); }
bool CFxOID::IsFull(StringView AID) { return AID == Full(); }
bool CFxOID::IsEmptyOrFull(StringView AID) { return IsEmpty(AID) || IsFull(AID); }
bool CFxOID::IsSystem(StringView AID) { return IsSystemOID(AID); }
bool CFxOID::IsValidLength(StringView AID) { return static_cast<int>(AID.size()) == Length(); }
bool CFxOID::IsZeroOrValidLength(StringView AID) { return AID.empty() || IsValidLength(AID); }

bool CFxOID::IsValid(StringView AID) {
  if (!IsValidLength(AID)) return false;
  // The marker itself is not a digit and is left out of the check.
  return IsNewScheme(AID) ? AllDigits(AID.substr(1)) : AllDigits(AID);
}

bool CFxOID::IsValid(StringView AID, StringView AOIDInfix, StringView ASite) {
  if (!IsValid(AID)) return false;
  // In the new scheme the infix follows the marker and the site is not in the text: the marker
  // implies it, so ASite must be the matching suffix.
  if (AID[0] == OIDTildeMarker) return AID.substr(1, AOIDInfix.size()) == AOIDInfix && ASite == OIDTildeSuffix;
  if (AID[0] == OIDHashMarker) return AID.substr(1, AOIDInfix.size()) == AOIDInfix && ASite == OIDHashSuffix;
  const std::size_t tail = AOIDInfix.size() + ASite.size();
  // Without this the unsigned subtraction below would wrap and substr would throw.
  if (tail > AID.size()) return false;
  // Infix A and site 01 require the text to end in A01.
  return AID.substr(AID.size() - tail) == String(AOIDInfix) + String(ASite);
}

String CFxOID::GetCorrectWhenEmpty(StringView AID) { return IsEmpty(AID) ? Null() : String(AID); }

std::int64_t CFxOID::ToInt(StringView AID) { return OIDToInt(AID); }

String CFxOID::ToOID(std::int64_t AValue, StringView ASite) { return IntToOID(AValue, ASite); }

int CFxOID::Compare(StringView AFirst, StringView ASecond) {
  if (AFirst == ASecond) return 0;
  // Empty identifiers sort before the others.
  if (IsEmpty(ASecond)) return 1;
  if (IsEmpty(AFirst)) return -1;
  const bool firstNew = IsNewScheme(AFirst);
  const bool secondNew = IsNewScheme(ASecond);
  if (!firstNew && !secondNew) {
    // Reversing puts the site first and the counter's most significant character ahead of the
    // lesser ones, so plain text order fits. For example, 12 becomes 21 and ranks above 21, which
    // becomes 12.
    const String first(AFirst.rbegin(), AFirst.rend());
    const String second(ASecond.rbegin(), ASecond.rend());
    return Sign(first.compare(second));
  }
  // An identifier of the new scheme ranks above one of the old, whatever their digits.
  if (firstNew != secondNew) return firstNew ? 1 : -1;
  return Sign(AFirst.compare(ASecond));
}

String CFxOID::CreateRandomOIDInSite(StringView ASite) { return CreateRandomOIDInSite(ASite, StringView()); }

String CFxOID::CreateRandomOIDInSite(StringView ASite, StringView APosfix) {
  // The postfix takes its room from the random part: a two-character postfix leaves 6 random
  // characters before it.
  const int randomLength = 8 - static_cast<int>(APosfix.size());
  String result;
  // Draws again when the result equals the null identifier, which must not be handed out as a new
  // one.
  do {
    result = KRLString::Random(randomLength) + String(APosfix) + String(ASite);
  } while (result == Null());
  return result;
}

String CFxOID::CreateRandomOID(const Ref<IKxApplicationContext>&) { return CreateRandomOIDInSite(DefaultSite); }

String CFxOID::CreateRandomOID(const Ref<IKxApplicationContext>&, StringView APosfix) {
  return CreateRandomOIDInSite(DefaultSite, APosfix);
}

String CFxOID::Inc(StringView ACurrentOID, int AOrder, StringView AOIDInfix) {
  // AOrder is the counter position to step, 1 being the least significant.
  if (AOrder <= 0) throw EOID(Format(SOIDOutOfRange, {AOrder}));
  if (!IsValidLength(ACurrentOID)) throw EOID(Format(SOIDWrongLength, {static_cast<int>(ACurrentOID.size())}));
  // Works on a copy, so a carry that ends in an exception leaves the caller's text unchanged.
  String result(ACurrentOID);
  if (!IsNewScheme(result)) {
    // The counter is characters 1-7, least significant first; an order beyond it would count in
    // the infix position or the site.
    if (AOrder > OldSchemeCounterEnd) throw EOID(Format(SOIDOutOfRange, {AOrder}));
    // Order 1 steps the first character; if that wraps to '0', the second is stepped, and so on. A
    // carry out of position 7 throws.
    for (int pos = AOrder; IncrementAt(result, pos);)
      if (++pos > OldSchemeCounterEnd) throw EOID(String(SOIDMaxReachedOldScheme));
    return result;
  }
  // New scheme: most significant first, behind the marker and the infix, which are never counted.
  const int leftmost = 2 + static_cast<int>(AOIDInfix.size());
  // With length 10 and a two-character infix, order 1 starts at position 10 and leftmost is 4.
  // Order 7 starts at 4 and is accepted; order 8 would start at 3, inside the infix, and is
  // refused.
  const int start = Length() + 1 - AOrder;
  if (start < leftmost) throw EOID(Format(SOIDOutOfRange, {AOrder}));
  // Carries move left here, and one that would enter the infix or marker throws.
  for (int pos = start; IncrementAt(result, pos);)
    if (--pos < leftmost) throw EOID(String(AOIDInfix.empty() ? SOIDMaxReached : SOIDMaxReachedInRange));
  return result;
}

}  // namespace kx
