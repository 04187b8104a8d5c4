#include "hbd/uHBDBanks.h"

#include <array>

#include "platform/rtl/Clock.h"
#include "platform/rtl/DateTime.h"

namespace kx {
namespace {

struct TBankIds {
  StringView Code;
  StringView BIC;
};

constexpr std::array<TBankIds, HBDBankCount> kBankIds = {{
    {u"", u""},                  // hbbNone
    {u"5400", u"ABNACZPP"},      // hbbABN_CZ
    {u"2700", u"BACXCZPP"},      // hbbUniCredit_CZ
    {u"XXXX", u"BNDBCZPX"},      // hbbBNP_CZ
    {u"2600", u"CITICZPX"},      // hbbCiti_CZ
    {u"6200", u"COBACZPX"},      // hbbComm_CZ
    {u"5000", u"CRLYCZPP"},      // hbbCredit_CZ
    {u"8090", u"CZEECZPP"},      // hbbCEB_CZ
    {u"0800", u"GIBACZPX"},      // hbbCS_CZ
    {u"0300", u"CEKOCZPP"},      // hbbCSOB_CZ
    {u"7910", u"DEUTCZPX"},      // hbbDeut_CZ
    {u"2400", u""},              // hbbEBanka_CZ
    {u"0600", u"AGBACZPP"},      // hbbGECB_CZ
    {u"3500", u"INGBCZPP"},      // hbbING_CZ
    {u"", u""},                  // hbbInter_CZ
    {u"0100", u"KOMBCZPP"},      // hbbKB_CZ
    {u"", u""},                  // hbbKoB_CZ
    {u"", u""},                  // hbbPB_CZ
    {u"5800", u"JTBPCZPP"},      // hbbJT_CZ
    {u"6000", u"PMBPCZPP"},      // hbbPMB_CZ
    {u"5500", u"RZBCCZPP"},      // hbbRaiff_CZ
    {u"", u""},                  // hbbSocie_CZ
    {u"", u""},                  // hbbUnion_CZ
    {u"6800", u"VBOECZ2X"},      // hbbSber_CZ
    {u"0400", u"ZIBACZPP"},      // hbbZIBA_CZ
    {u"5200", u"OTPVSKBX"},      // hbbOTP_SK
    {u"0710", u"CNBACZPP"},      // hbbCNB_CZ
    {u"6300", u"GEBACZPP"},      // hbbBNPParibas_CZ
    {u"0900", u"GIBASKBX"},      // hbbSlSp_SK
    {u"1111", u"UNCRSKBX"},      // hbbUni_SK
    {u"5800", u"BSLOSKBA"},      // hbbIstro_SK
    {u"7500", u"CEKOSKBX"},      // hbbCSOB_SK
    {u"7300", u"INGBSKBX"},      // hbbING_SK
    {u"8100", u"KOMBSKBA"},      // hbbKB_SK
    {u"4000", SHBDExpobankBIC},  // hbbExpobank_CZ, settled at start-up
    {u"1100", u"TATRSKBX"},      // hbbTatra_SK
    {u"0200", u"SUBASKBX"},      // hbbVUB_SK
    {u"3100", u"LUBASKBX"},      // hbbLUBA_SK
    {u"8040", u"OBKLCZ2X"},      // hbbOberbank_CZ
    {u"8130", u"CITISKBA"},      // hbbCiti_SK
    {u"", u""},                  // hbbHVB_SK
    {u"1111", u"UNCRSKBX"},      // hbbUniCredit_SK
    {u"2010", u""},              // hbbFio_CZ
    {u"5600", u"KOMASK2X"},      // hbbDexia_SK
    {u"7940", u"SPWTCZ21"},      // hbbWaldViertler_CZ
    {u"6700", u"SUBACZPP"},      // hbbVUB_CZ
    {u"8150", u"MIDLCZPP"},      // hbbHSBC_CZ
    {u"3100", u"LUBASKBX"},      // hbbSber_SK
    {u"6210", u"BREXCZPP"},      // hbbmBank_CZ
    {u"", u""},                  // hbbERBBank_CZ
    {u"6000", u"PMBPCZPP"},      // hbbPPFBank_CZ
    {u"2060", u"CITFCZPP"},      // hbbCitfin_CZ
    {u"5600", u"KOMASK2X"},      // hbbPrimaBanka_SK
    {u"6100", u"EQBKCZPP"},      // hbbEquaBank_CZ
    {u"", u"CRESCHXX"},          // hbbCreditSuisse_CH
    {u"", u"UBSWCHZH"},          // hbbUBS_CH
    {u"", u"POFICHBE"},          // hbbPostFinance_CH
    {u"", u""},                  // hbbCantonalBank_CH
    {u"", u"BTVAAT22"},          // hbbBTV_AT
    {u"8330", u"FIOZSKBA"},      // hbbFio_SK
}};

StringView ExpobankBIC = SHBDExpobankBIC;

}  // namespace

StringView HBDBankCode(TKxHBDBank ABank) { return kBankIds.at(ABank).Code; }

StringView HBDBankBIC(TKxHBDBank ABank) { return ABank == hbbExpobank_CZ ? ExpobankBIC : kBankIds.at(ABank).BIC; }

void InitializeHBDBanks() { ExpobankBIC = Date() < EncodeDate(2015, 6, 7) ? SHBDExpobankOldBIC : SHBDExpobankBIC; }

void FinalizeHBDBanks() { ExpobankBIC = SHBDExpobankBIC; }

}  // namespace kx
