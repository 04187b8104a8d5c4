/*
 * Pins down the driver's bank table and the driver-wide questions that go with it: each bank's
 * name, code and BIC, the banks listed per country, and how the home country, payment types and
 * order XML are judged. The fixture starts the core, persist and hbd layers around every test,
 * because Expobank's BIC and the home-country list are settled when the hbd layer starts. Tests
 * that depend on that moment finalize and initialize the layer again in their own body, and leave
 * it running for TearDown.
 */
#include "hbd/uHBDBanks.h"

#include <gtest/gtest.h>

#include "core/KxCoreStartup.h"
#include "hbd/KxHbdStartup.h"
#include "hbd/uHBDConsts.h"
#include "persist/KxPersistStartup.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateTime.h"

namespace kx {
namespace {

class HBDBanks : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeKxCore();
    InitializeKxPersist();
    InitializeKxHbd();
  }
  // Layers go down in the reverse order of SetUp, so hbd is finalized while persist and core are
  // still up.
  void TearDown() override {
    FinalizeKxHbd();
    FinalizeKxPersist();
    FinalizeKxCore();
  }
};

// Loops further down cast plain integers to TKxHBDBank, so a bank inserted in the middle would
// shift what they reach. The spot values narrow down where: hbbOTP_SK still 25 but hbbExpobank_CZ
// at 35 puts the change between those two.
TEST_F(HBDBanks, TheEnumerationKeepsItsSixtyBanksInOrder) {
  EXPECT_EQ(60, HBDBankCount);
  EXPECT_EQ(0, hbbNone);
  EXPECT_EQ(25, hbbOTP_SK);
  EXPECT_EQ(34, hbbExpobank_CZ);
  EXPECT_EQ(42, hbbFio_CZ);
  EXPECT_EQ(54, hbbCreditSuisse_CH);
  EXPECT_EQ(59, hbbFio_SK);
}

TEST_F(HBDBanks, KnownRowsHaveTheirNamesCodesAndBICs) {
  struct Row {
    TKxHBDBank Bank;
    StringView Name, Code, BIC;
  };
  const Row rows[] = {
      {hbbNone, u"<Žiadna>", u"", u""},
      {hbbABN_CZ, u"ABN Amro Bank", u"5400", u"ABNACZPP"},
      {hbbBNP_CZ, u"BNP-Dresdner Bank", u"XXXX", u"BNDBCZPX"},
      {hbbPMB_CZ, u"PPF Banka (nepoužívat!)", u"6000", u"PMBPCZPP"},
      {hbbExpobank_CZ, u"Expobank", u"4000", u"EXPNCZPP"},
      {hbbFio_CZ, u"Fio (CZ)", u"2010", u""},
      {hbbCreditSuisse_CH, u"Credit Suisse (CH)", u"", u"CRESCHXX"},
      {hbbFio_SK, u"FIO (SK)", u"8330", u"FIOZSKBA"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.Bank));
    EXPECT_EQ(row.Name, HBDBankName(row.Bank));
    EXPECT_EQ(row.Code, HBDBankCode(row.Bank));
    EXPECT_EQ(row.BIC, HBDBankBIC(row.Bank));
  }
}

TEST_F(HBDBanks, EveryRowHasANameAFourDigitCodeOrNoneAndAnEightCharacterBICOrNone) {
  // hbbNone is left out; its row, with neither code nor BIC, is compared in the test above.
  for (int i = hbbABN_CZ; i < HBDBankCount; ++i) {
    const auto bank = static_cast<TKxHBDBank>(i);
    SCOPED_TRACE(i);
    EXPECT_FALSE(HBDBankName(bank).empty());
    const StringView code = HBDBankCode(bank);
    EXPECT_TRUE(code.empty() || code.size() == 4);
    // The code of hbbBNP_CZ is XXXX: four characters, so it passes the length check, but no
    // digits.
    if (bank != hbbBNP_CZ) {
      for (char16_t c : code) EXPECT_TRUE(c >= u'0' && c <= u'9');
    }
    const StringView bic = HBDBankBIC(bank);
    EXPECT_TRUE(bic.empty() || bic.size() == 8);
  }
  for (int i = hbbCreditSuisse_CH; i <= hbbBTV_AT; ++i) EXPECT_EQ(u"", HBDBankCode(static_cast<TKxHBDBank>(i)));
}

TEST_F(HBDBanks, ExpobanksBICIsSettledByTheDateAtStartUp) {
  struct Case {
    TDateTime Now;
    StringView BIC;
  };
  // The change falls at midnight: 23:59:59 on 6 June 2015 still gives SOLACZPP, 00:00 on 7 June
  // already gives EXPNCZPP.
  const Case cases[] = {
      {EncodeDate(2015, 6, 6) + EncodeTime(23, 59, 59, 0), u"SOLACZPP"},
      {EncodeDate(2015, 6, 7), u"EXPNCZPP"},
      {EncodeDate(2026, 3, 5), u"EXPNCZPP"},
      {EncodeDate(2010, 1, 1), u"SOLACZPP"},
  };
  for (const Case& c : cases) {
    TClockPin pin;
    pin.Now(c.Now);
    // SetUp has already settled the BIC by the time it ran at, so the layer must be restarted
    // under the pinned time. The last case leaves SOLACZPP in force until TearDown finalizes the
    // layer.
    FinalizeKxHbd();
    InitializeKxHbd();
    EXPECT_EQ(c.BIC, HBDBankBIC(hbbExpobank_CZ));
    // Once settled, a later date changes nothing until the next start.
    pin.Now(EncodeDate(2030, 1, 1));
    EXPECT_EQ(c.BIC, HBDBankBIC(hbbExpobank_CZ));
  }
}

TEST_F(HBDBanks, CountriesListTheirBanksInOrder) {
  std::vector<TKxHBDBank> cz, sk, ch;
  CFxHBDBankCommon::BanksForCountry(u"CZ", cz);
  CFxHBDBankCommon::BanksForCountry(u"SK", sk);
  CFxHBDBankCommon::BanksForCountry(u"CH", ch);
  // ASSERT rather than EXPECT: with a shorter list, cz[i] and cz.begin() + 24 below would run past
  // the end.
  ASSERT_EQ(34u, cz.size());
  // hbbABN_CZ to hbbZIBA_CZ are 24 values; with the ten after them, 34.
  for (int i = 0; i < 24; ++i) EXPECT_EQ(static_cast<TKxHBDBank>(hbbABN_CZ + i), cz[i]);
  EXPECT_EQ((std::vector<TKxHBDBank>{hbbCNB_CZ, hbbBNPParibas_CZ, hbbExpobank_CZ, hbbOberbank_CZ, hbbFio_CZ,
                                     hbbWaldViertler_CZ, hbbVUB_CZ, hbbHSBC_CZ, hbbmBank_CZ, hbbEquaBank_CZ}),
            std::vector<TKxHBDBank>(cz.begin() + 24, cz.end()));
  EXPECT_EQ((std::vector<TKxHBDBank>{hbbOTP_SK, hbbSlSp_SK, hbbUni_SK, hbbIstro_SK, hbbCSOB_SK, hbbING_SK, hbbKB_SK,
                                     hbbTatra_SK, hbbVUB_SK, hbbLUBA_SK, hbbCiti_SK, hbbHVB_SK, hbbUniCredit_SK,
                                     hbbPrimaBanka_SK, hbbSber_SK}),
            sk);
  EXPECT_EQ((std::vector<TKxHBDBank>{hbbCreditSuisse_CH, hbbUBS_CH, hbbPostFinance_CH, hbbCantonalBank_CH, hbbBTV_AT}),
            ch);

  // Another code leaves the list as it was; so does a code in other letter case.
  for (StringView code : {u"AT", u"", u"cz"}) {
    // hbbFio_SK is in no country's list, so finding it alone afterwards shows that the call
    // neither cleared the vector nor added to it.
    std::vector<TKxHBDBank> kept = {hbbFio_SK};
    CFxHBDBankCommon::BanksForCountry(code, kept);
    EXPECT_EQ(std::vector<TKxHBDBank>{hbbFio_SK}, kept);
  }

  // The banks of no country are in no list.
  for (TKxHBDBank bank : {hbbNone, hbbDexia_SK, hbbERBBank_CZ, hbbPPFBank_CZ, hbbCitfin_CZ, hbbFio_SK})
    for (StringView code : HBDCountryCodes) EXPECT_FALSE(CFxHBDBankCommon::IsBankForCountry(code, bank));
  EXPECT_TRUE(CFxHBDBankCommon::IsBankForCountry(u"SK", hbbSber_SK));
  // Despite its suffix hbbBTV_AT counts under CH: membership follows the country lists, not the
  // enumerator's name.
  EXPECT_TRUE(CFxHBDBankCommon::IsBankForCountry(u"CH", hbbBTV_AT));
  EXPECT_FALSE(CFxHBDBankCommon::IsBankForCountry(u"CZ", hbbBTV_AT));
  EXPECT_FALSE(CFxHBDBankCommon::IsBankForCountry(u"XX", hbbKB_CZ));
}

TEST_F(HBDBanks, TheHomeCountryIsCzechAndItsBanksAreListedAtStartUp) {
  EXPECT_EQ(hcCzech, CFxHBDriverCommon::HBDCountry());
  std::vector<TKxHBDBank> cz;
  CFxHBDBankCommon::BanksForCountry(u"CZ", cz);
  EXPECT_EQ(cz, HBDHomeCountryBanks());
  FinalizeKxHbd();
  EXPECT_TRUE(HBDHomeCountryBanks().empty());
  // Start the layer again before the test ends, both to see the list rebuilt and to give TearDown
  // a running layer to finalize.
  InitializeKxHbd();
  EXPECT_EQ(cz, HBDHomeCountryBanks());
}

TEST_F(HBDBanks, TheDriverIsUsedAtHomeOnlyUnderTheHomeCountrysLocalization) {
  EXPECT_FALSE(CFxHBDriverCommon::IsDriverUsedInHomeLand());
  EXPECT_TRUE(CFxHBDriverCommon::IsDriverUsedInHomeLand(CFxLocalization::lkCzech));
  EXPECT_FALSE(CFxHBDriverCommon::IsDriverUsedInHomeLand(CFxLocalization::lkSlovak));
  EXPECT_FALSE(CFxHBDriverCommon::IsDriverUsedInHomeLand(CFxLocalization::lkSwitzer));
  EXPECT_THROW(CFxHBDriverCommon::IsDriverUsedInHomeLand(static_cast<CFxLocalization::TKind>(7)), EAssertionFailed);
  EXPECT_THROW(HBDCountryCode(static_cast<TKxHBDCountry>(3)), EAssertionFailed);
  // Without an exception this block would pass silently; the EXPECT_THROW above covers that case,
  // and this one looks at the text.
  try {
    HBDCountryCode(static_cast<TKxHBDCountry>(3));
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(String::npos, e.Message().find(u"Neošetřena vidlička po rozšířeni typu TKxHBDCountry"));
  }
}

TEST_F(HBDBanks, OnlyTypeZeroLeavesTheLocalPaymentToTheCaller) {
  struct Case {
    std::uint8_t Type;
    bool Before, Result, After;
  };
  // Type 0 returns true and keeps the caller's flag, whichever it was. The others return false and
  // overwrite it: 1 turns false into true, 2 and 255 turn true into false.
  const Case cases[] = {
      {0, true, true, true}, {0, false, true, false}, {1, false, false, true},
      {2, true, false, false}, {255, true, false, false},
  };
  for (const Case& c : cases) {
    bool local = c.Before;
    EXPECT_EQ(c.Result, CFxHBDriverCommon::LocalPaymentAccordingDriver(c.Type, local)) << int(c.Type);
    EXPECT_EQ(c.After, local) << int(c.Type);
  }
}

TEST_F(HBDBanks, AnOrderHasAnAutomaticPaymentWhenARowsPaymentTypeReadsZero) {
  struct Case {
    const char* Xml;
    bool Result;
  };
  // A row with no PaymentType, or with the unreadable value x, reads as zero and so counts as
  // automatic. No rows at all gives false, and so do the last two documents, which have no Rows
  // directly under the root.
  const Case cases[] = {
      {"<Order><Rows>\n  <Row><PaymentType>1</PaymentType></Row>\n  <Row><PaymentType>0</PaymentType></Row>\n</Rows></Order>",
       true},
      {"<Order><Rows><Row><PaymentType>1</PaymentType></Row><Row><PaymentType>2</PaymentType></Row></Rows></Order>",
       false},
      {"<Order><Rows><Row><Amount>1</Amount></Row></Rows></Order>", true},
      {"<Order><Rows><Row><PaymentType>x</PaymentType></Row></Rows></Order>", true},
      {"<Order><Rows>\n  <!-- none -->\n</Rows></Order>", false},
      {"<Order><Rows/></Order>", false},
      {"<Order><Header><Rows><Row/></Rows></Header></Order>", false},
      {"<Order><Row><PaymentType>0</PaymentType></Row></Order>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Xml);
    Ref<TKxXMLDOMDocument> doc(new TKxXMLDOMDocument());
    const std::string xml = c.Xml;
    ASSERT_TRUE(doc->LoadFromBytes(TBytes(xml.begin(), xml.end()), false));
    doc->OpenRoot();
    doc->OpenElement(u"Rows");
    const String path = doc->GetPath();
    EXPECT_EQ(c.Result, CFxHBDriverCommon::IsThereAutomaticPaymentType(*doc));
    // The query walks the caller's document, so it has to put the position back where it found it.
    EXPECT_EQ(path, doc->GetPath());
  }
}

}  // namespace
}  // namespace kx
