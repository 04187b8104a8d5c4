/*
 * Answers which name a bank has and which banks a country offers. Names come from one table
 * indexed by the enum value; the country questions both go through CountryBanks, which picks one
 * of three lists built on first use and then shared. A bank may have a name and be in no list, as
 * hbbCitfin_CZ is, so the two must be extended separately.
 */
#include "hbd/iHBD.h"

#include <algorithm>
#include <array>

namespace kx {
namespace {

// Indexed by TKxHBDBank, so the order must follow the enum exactly. A surplus name does not
// compile, but a forgotten one at the end leaves an empty name.
constexpr std::array<StringView, HBDBankCount> kBankNames = {
    SHBDBankNone,
    u"ABN Amro Bank",
    u"UniCredit Bank (CZ)",
    u"BNP-Dresdner Bank",
    u"Citibank (CZ)",
    u"Commerzbank",
    u"Calyon Bank",
    u"Česká exportní banka",
    u"Česká spořitelna",
    u"ČSOB (CZ)",
    u"Deutsche Bank",
    u"eBanka",
    u"GE Money Bank",
    u"ING Bank (CZ)",
    u"Interbanka",
    u"Komerční banka",
    u"Konsolidační banka",
    u"Poštovní banka",
    u"J&T Banka",
    u"PPF Banka (nepoužívat!)",
    u"Raiffeisenbank",
    u"Société Générale",
    u"Union banka",
    u"Sberbank (CZ)",
    u"Živnostenská banka",
    u"OTP Banka Slovensko",
    u"Česká národní banka",
    u"BNP Paribas (CZ)",
    u"Slovenská sporiteľňa",
    u"UniBanka",
    u"Istrobanka",
    u"ČSOB (SK)",
    u"ING Bank (SK)",
    u"Komerční banka Bratislava",
    u"Expobank",
    u"Tatra banka",
    u"VÚB (SK)",
    u"Ľudová banka",
    u"Oberbank",
    u"Citibank (SK)",
    u"HVB Bank Slovakia",
    u"UniCredit Bank (SK)",
    u"Fio (CZ)",
    u"Dexia banka Slovensko",
    u"Waldviertler Sparkasse",
    u"VÚB (CZ)",
    u"HSBC Bank (CZ)",
    u"Sberbank (SK)",
    u"mBank (CZ)",
    u"Evropsko-ruská banka",
    u"PPF banka",
    u"Citfin",
    u"Prima banka",
    u"Equa bank",
    u"Credit Suisse (CH)",
    u"UBS (CH)",
    u"PostFinance (CH)",
    u"Kantonalbank (CH)",
    u"BTV (AT)",
    u"FIO (SK)",
};

const std::vector<TKxHBDBank>& CzechBanks() {
  static const std::vector<TKxHBDBank> banks = [] {
    std::vector<TKxHBDBank> list;
    // Relies on the enum values from hbbABN_CZ (1) to hbbZIBA_CZ (24) being contiguous and all
    // Czech. The counter is an int because an enum has no built-in increment.
    for (int bank = hbbABN_CZ; bank <= hbbZIBA_CZ; ++bank) list.push_back(static_cast<TKxHBDBank>(bank));
    // Czech banks whose enum values lie after that run, mixed with other countries', so each is
    // named.
    list.insert(list.end(), {hbbCNB_CZ, hbbBNPParibas_CZ, hbbExpobank_CZ, hbbOberbank_CZ, hbbFio_CZ,
                             hbbWaldViertler_CZ, hbbVUB_CZ, hbbHSBC_CZ, hbbmBank_CZ, hbbEquaBank_CZ});
    return list;
  }();
  return banks;
}

const std::vector<TKxHBDBank>& SlovakBanks() {
  static const std::vector<TKxHBDBank> banks = {
      hbbOTP_SK, hbbSlSp_SK, hbbUni_SK, hbbIstro_SK, hbbCSOB_SK,       hbbING_SK,        hbbKB_SK, hbbTatra_SK,
      hbbVUB_SK, hbbLUBA_SK, hbbCiti_SK, hbbHVB_SK, hbbUniCredit_SK, hbbPrimaBanka_SK, hbbSber_SK};
  return banks;
}

const std::vector<TKxHBDBank>& SwissBanks() {
  // The list of "CH" also holds one bank with the AT suffix, so the suffix alone does not decide
  // membership.
  static const std::vector<TKxHBDBank> banks = {hbbCreditSuisse_CH, hbbUBS_CH, hbbPostFinance_CH,
                                                hbbCantonalBank_CH, hbbBTV_AT};
  return banks;
}

// The country's list; none for a code that has no list.
const std::vector<TKxHBDBank>* CountryBanks(StringView ACountry) {
  if (ACountry == u"CZ") return &CzechBanks();
  if (ACountry == u"SK") return &SlovakBanks();
  if (ACountry == u"CH") return &SwissBanks();
  return nullptr;
}

}  // namespace

// The checked access throws std::out_of_range for a value past the last bank, such as 60 cast from
// a stored setting.
StringView HBDBankName(TKxHBDBank ABank) { return kBankNames.at(ABank); }

void CFxHBDBankCommon::BanksForCountry(StringView ACountry, std::vector<TKxHBDBank>& ABanks) {
  // The assignment replaces what ABanks held instead of appending, and gives the caller a copy to
  // change freely.
  if (const auto* banks = CountryBanks(ACountry)) ABanks = *banks;
}

bool CFxHBDBankCommon::IsBankForCountry(StringView ACountry, TKxHBDBank ABank) {
  const auto* banks = CountryBanks(ACountry);
  // The null test must come first: an unknown country has no list to search and answers false.
  return banks != nullptr && std::find(banks->begin(), banks->end(), ABank) != banks->end();
}

}  // namespace kx
