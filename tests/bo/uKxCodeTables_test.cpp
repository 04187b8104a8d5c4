/*
 * Checks the code tables that InitializeKxBo fills and FinalizeKxBo empties, comparing exact
 * Slovak texts, codes and counts. The fixture brackets its test with that pair, while the
 * lifecycle test makes the calls itself to look at the tables before, between and after them. The
 * tables are shared by the whole process, so each test has to leave them shut down for the other
 * to start from a known state.
 */
#include "bo/uKxCodeTables.h"

#include <gtest/gtest.h>

#include "bo/KxBoStartup.h"

namespace kx {
namespace {

class CodeTablesFixture : public ::testing::Test {
 protected:
  void SetUp() override { InitializeKxBo(); }
  void TearDown() override { FinalizeKxBo(); }
};

TEST_F(CodeTablesFixture, SlovakStartUpTables) {
  const TKxCodeTables& t = CodeTables();
  EXPECT_EQ(t.EmploymentContractKinds[0], u"0 - hlavný pracovný pomer");
  EXPECT_EQ(t.EmploymentContractKinds[4], u"4 - dohoda o brigádnickej činnosti študentov");
  EXPECT_EQ(t.EmploymentContractKinds[9], u"9 - rezerva");
  EXPECT_EQ(t.ContractDurations, (std::vector<String>{u"nezadané", u"neurčitú", u"určitú", u"so žiakom učilišťa"}));
  EXPECT_EQ(t.VatRateBandCount, 2);
  EXPECT_EQ(t.VatRateBands, (std::array<String, 6>{u"Znížená sadzba", u"Normálna sadzba", u"", u"", u"", u""}));

  EXPECT_EQ(t.CashBookIncomeCodes, (std::vector<String>{u"0", u"1", u"2", u"3", u"4", u"100", u"101"}));
  // Stops the test on a wrong size, since the indexed reads below would run past a shorter vector.
  // Captions pair with codes by position: index 6 belongs to code 101.
  ASSERT_EQ(t.CashBookIncomeCaptions.size(), 7u);
  EXPECT_EQ(t.CashBookIncomeCaptions[0], u"Príjmy za výrobky, tovary a služby");
  EXPECT_EQ(t.CashBookIncomeCaptions[6], u"Príjmy za výrobky a služby");

  EXPECT_EQ(t.CashBookExpenseCodes,
            (std::vector<String>{u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"100", u"101", u"111"}));
  ASSERT_EQ(t.CashBookExpenseCaptions.size(), 11u);
  EXPECT_EQ(t.CashBookExpenseCaptions[3], u"Ostatné výdaje");
  EXPECT_EQ(t.CashBookExpenseCaptions[10], u"Tvorba sociálneho fondu");
  // The fixed table: the first eight expense kinds, code 3 "Ostatné výdaje" in both.
  for (std::size_t i = 0; i < t.CashBookExpenseKinds.size(); ++i)
    EXPECT_EQ(t.CashBookExpenseKinds[i], t.CashBookExpenseCaptions[i]) << i;
  EXPECT_EQ(t.CashBookExpenseKinds[3], u"Ostatné výdaje");
}

TEST(CodeTables, EmptyBeforeStartUpAndAfterShutdownAndAgainAfterARestart) {
  // Holds only while no earlier test has left the tables started.
  EXPECT_TRUE(CodeTables().CashBookExpenseCodes.empty());
  InitializeKxBo();
  EXPECT_EQ(CodeTables().CashBookExpenseCodes.size(), 11u);
  FinalizeKxBo();
  EXPECT_TRUE(CodeTables().CashBookExpenseCodes.empty());
  EXPECT_EQ(CodeTables().VatRateBandCount, 0);
  InitializeKxBo();
  EXPECT_EQ(CodeTables().CashBookIncomeCodes.size(), 7u);
  FinalizeKxBo();
}

}  // namespace
}  // namespace kx
