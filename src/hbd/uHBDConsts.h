// The drivers' country rules (the home country, whether a payment is local, whether an order
// holds payments of the automatic type) and the texts of the SEPA choices.
// IsDriverUsedInHomeLand also takes the localization to compare, so that every branch can be
// checked; the module's own localization is what the form without it compares.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/KxLocalization.h"
#include "hbd/iHBD.h"
#include "persist/uXML.h"

namespace kx {

inline constexpr StringView SHBDConstsUnit = u"kx/hbd/uHBDConsts";
inline constexpr StringView SHBDCountryUnhandled = u"Neošetřena vidlička po rozšířeni typu TKxHBDCountry";

enum TKxHBDCountry : std::uint8_t { hcCzech, hcSlovak, hcSwitzer };

// Indexed by TKxHBDCountry.
inline constexpr std::array<StringView, 3> HBDCountryCodes = {u"CZ", u"SK", u"CH"};

// What a driver does with SEPA ISO XML payment orders.
inline constexpr std::array<StringView, 4> HBDSepaPaymentOrderTexts = {
    u"Nepoužívať SEPA ISO XML", u"Používať len SEPA ISO XML", u"SEPA ISO XML len pre príkazy do oblasti SEPA",
    u"SEPA ISO XML pre všetky zahraničné príkazy"};
// What a driver does with SEPA ISO XML statements.
inline constexpr std::array<StringView, 3> HBDSepaStatementTexts = {
    u"Nepoužívať výpis SEPA ISO XML", u"Používať len výpis SEPA ISO XML", u"Používať oba formáty naraz"};
// The payment-initiation message versions a driver can write.
inline constexpr std::array<StringView, 3> HBDPainVersions = {u"pain.001.001.02", u"pain.001.001.03",
                                                              u"pain.001.001.09"};

class CFxHBDriverCommon {
 public:
  CFxHBDriverCommon() = delete;

  static TKxHBDCountry HBDCountry() { return hcCzech; }
  // Whether the module's localization is that of the drivers' home country.
  static bool IsDriverUsedInHomeLand();
  // The same for the given localization; an unknown one fails an assertion.
  static bool IsDriverUsedInHomeLand(CFxLocalization::TKind AKind);
  // Type 0 leaves the decision to the caller (true, AIsLocalPayment unchanged); any other type
  // decides it: local exactly for type 1.
  static bool LocalPaymentAccordingDriver(std::uint8_t APaymentType, bool& AIsLocalPayment);
  // Whether a row of the order's "Rows" has the payment type 0 (absent or not a number reads 0).
  static bool IsThereAutomaticPaymentType(IKxXMLDOMDocument& AXMLDoc);
};

// The banks of the home country, filled at start-up.
const std::vector<TKxHBDBank>& HBDHomeCountryBanks();
// The code of a country; an unknown value fails an assertion.
StringView HBDCountryCode(TKxHBDCountry ACountry);

void InitializeHBDConsts();
void FinalizeHBDConsts();

}  // namespace kx
