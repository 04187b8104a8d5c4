// Object identifiers: the 10-character texts that identify business objects and key their rows.
// CFxOID creates random OIDs, increments sequential ones, validates them against a site and an
// infix, orders them and converts them to and from numbers.
//
// Where this build is sound where a literal reading is not: Inc refuses an order that would
// start its carry outside the counter (beyond character 7 in the old scheme, on the marker or the
// infix in the new one) with "Out of range (Order %d)", instead of changing the site or marker.
#pragma once

#include <cstdint>

#include "core/KxAppServices.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace kx {

KX_EXCEPTION_CLASS(EOID, Exception);

inline constexpr StringView SOIDOutOfRange = u"Out of range (Order %d)";
inline constexpr StringView SOIDWrongLength = u"Wrong length (Length %d)";
inline constexpr StringView SOIDMaxReachedOldScheme =
    u"Bola dosiahnutá maximálna veľkosť OID.\r\nZapnite používanie novej schémy pre generovanie identifikátorov v "
    u"nastavení spojenia v aplikácii Korvex.";
inline constexpr StringView SOIDMaxReached = u"Bola dosiahnutá maximálna veľkosť OID.\r\nKontaktujte výrobcu systému.";
inline constexpr StringView SOIDMaxReachedInRange =
    u"Bola dosiahnutá maximálna veľkosť OID v danom rozsahu.\r\nPoužite nový rozsah pomocou zmeny OID infix pre "
    u"generovanie ID v nastavení spojenia v aplikácii Korvex.";

class CFxOID {
 public:
  CFxOID() = delete;

  static int Length() { return 10; }
  static String Null() { return u"0000000000"; }
  static String Full() { return u"__________"; }
  static bool IsEmpty(StringView AID);
  static bool IsFull(StringView AID);
  static bool IsEmptyOrFull(StringView AID);
  static bool IsSystem(StringView AID);
  static bool IsValidLength(StringView AID);
  static bool IsZeroOrValidLength(StringView AID);
  // Every character a base-36 digit (upper case only); in the new scheme the marker is not tested.
  static bool IsValid(StringView AID);
  static bool IsValid(StringView AID, StringView AOIDInfix, StringView ASite);
  static String GetCorrectWhenEmpty(StringView AID);
  static std::int64_t ToInt(StringView AID);
  static String ToOID(std::int64_t AValue, StringView ASite);
  // -1, 0 or 1: empty OIDs first, old-scheme OIDs by their text read backwards (site first), then
  // new-scheme OIDs by their text.
  static int Compare(StringView AFirst, StringView ASecond);
  static String CreateRandomOIDInSite(StringView ASite);
  static String CreateRandomOIDInSite(StringView ASite, StringView APosfix);
  // The context is not consulted: the site is always "01".
  static String CreateRandomOID(const Ref<IKxApplicationContext>& AAppContext);
  static String CreateRandomOID(const Ref<IKxApplicationContext>& AAppContext, StringView APosfix);
  // The next sequential OID, counting at the 1-based order AOrder: from the left in the old scheme,
  // from the right in the new one.
  static String Inc(StringView ACurrentOID, int AOrder, StringView AOIDInfix);
};

}  // namespace kx
