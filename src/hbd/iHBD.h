// The banks the framework's home-banking drivers know, their display names, and the banks of
// each country. The codes and BIC codes of the banks are in uHBDBanks.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Strings.h"

namespace kx {

// The order is stored in drivers' settings; new banks go at the end.
enum TKxHBDBank : std::uint8_t {
  hbbNone,
  hbbABN_CZ,
  hbbUniCredit_CZ,
  hbbBNP_CZ,
  hbbCiti_CZ,
  hbbComm_CZ,
  hbbCredit_CZ,
  hbbCEB_CZ,
  hbbCS_CZ,
  hbbCSOB_CZ,
  hbbDeut_CZ,
  hbbEBanka_CZ,
  hbbGECB_CZ,
  hbbING_CZ,
  hbbInter_CZ,
  hbbKB_CZ,
  hbbKoB_CZ,
  hbbPB_CZ,
  hbbJT_CZ,
  hbbPMB_CZ,
  hbbRaiff_CZ,
  hbbSocie_CZ,
  hbbUnion_CZ,
  hbbSber_CZ,
  hbbZIBA_CZ,
  hbbOTP_SK,
  hbbCNB_CZ,
  hbbBNPParibas_CZ,
  hbbSlSp_SK,
  hbbUni_SK,
  hbbIstro_SK,
  hbbCSOB_SK,
  hbbING_SK,
  hbbKB_SK,
  hbbExpobank_CZ,
  hbbTatra_SK,
  hbbVUB_SK,
  hbbLUBA_SK,
  hbbOberbank_CZ,
  hbbCiti_SK,
  hbbHVB_SK,
  hbbUniCredit_SK,
  hbbFio_CZ,
  hbbDexia_SK,
  hbbWaldViertler_CZ,
  hbbVUB_CZ,
  hbbHSBC_CZ,
  hbbSber_SK,
  hbbmBank_CZ,
  hbbERBBank_CZ,
  hbbPPFBank_CZ,
  hbbCitfin_CZ,
  hbbPrimaBanka_SK,
  hbbEquaBank_CZ,
  hbbCreditSuisse_CH,
  hbbUBS_CH,
  hbbPostFinance_CH,
  hbbCantonalBank_CH,
  hbbBTV_AT,
  hbbFio_SK
};

inline constexpr int HBDBankCount = hbbFio_SK + 1;

// The name of "no bank", shown where a bank can be left unchosen.
inline constexpr StringView SHBDBankNone = u"<Žiadna>";

// The display name of a bank.
StringView HBDBankName(TKxHBDBank ABank);

class CFxHBDBankCommon {
 public:
  CFxHBDBankCommon() = delete;

  // The banks of the country "CZ", "SK" or "CH" in the order the drivers offer them; for any
  // other code ABanks stays as it was.
  static void BanksForCountry(StringView ACountry, std::vector<TKxHBDBank>& ABanks);
  static bool IsBankForCountry(StringView ACountry, TKxHBDBank ABank);
};

}  // namespace kx
