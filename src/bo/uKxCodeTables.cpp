/*
 * Builds one module-wide set of captions and codes at start-up and hands it out read-only through
 * CodeTables. InitializeCodeTables fills a separate set and publishes it only when complete. A
 * reference to the published set must not be used after FinalizeCodeTables or a further
 * InitializeCodeTables, since both free that set.
 */
#include "bo/uKxCodeTables.h"

#include <memory>
#include <utility>

#include "core/KxLocalization.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

namespace kx {

namespace {

std::unique_ptr<TKxCodeTables>& Tables() {
  static std::unique_ptr<TKxCodeTables> tables;
  return tables;
}

struct TCodeRow {
  const char16_t* Code;
  const char16_t* Caption;
};

constexpr TCodeRow SlovakIncomeKinds[] = {
    {u"0", u"Príjmy za výrobky, tovary a služby"},
    {u"1", u"Ostatné danené príjmy"},
    {u"2", u"Príjem DPH"},
    {u"3", u"Vklady podnikateľa"},
    {u"4", u"Ostatné príjmy nepodliehajúce dani"},
    {u"100", u"Príjmy za tovar"},
    {u"101", u"Príjmy za výrobky a služby"},
};

// The order matters: InitializeCodeTables copies the first eight rows, codes 0 to 7, by position,
// so further rows belong after them.
constexpr TCodeRow SlovakExpenseKinds[] = {
    {u"0", u"Nákup materiálu, tovarov a služieb"},
    {u"1", u"Mzdy"},
    {u"2", u"Poistné"},
    {u"3", u"Ostatné výdaje"},
    {u"4", u"Výdaj DPH"},
    {u"5", u"Výbery podnikateľa"},
    {u"6", u"Nákup dlhodobého majetku"},
    {u"7", u"Ostatné neodpočítateľné výdaje"},
    {u"100", u"Zásoby"},
    {u"101", u"Služby"},
    {u"111", u"Tvorba sociálneho fondu"},
};

// Each row goes to the same index in both lists, which is how a caption finds its code. The index
// is not the code: income code 100 is at index 5. Rows are appended, so the lists must start
// empty.
template <std::size_t N>
void FillCodes(const TCodeRow (&ARows)[N], std::vector<String>& ACaptions, std::vector<String>& ACodes) {
  for (const TCodeRow& row : ARows) {
    ACodes.emplace_back(row.Code);
    ACaptions.emplace_back(row.Caption);
  }
}

void PrepareSlovak(TKxCodeTables& ATables) {
  ATables.EmploymentContractKinds = {
      u"0 - hlavný pracovný pomer",
      u"1 - skrátený pracovný pomer",
      u"2 - dohoda o pracovnej činnosti",
      u"3 - dohoda o vykonaní práce",
      u"4 - dohoda o brigádnickej činnosti študentov",
      u"5 - spoločníci a konatelia",
      u"6 - členovia družstva",
      u"7 - domáci pracovníci",
      u"8 - nezaradené",
      u"9 - rezerva",
  };
  ATables.ContractDurations = {u"nezadané", u"neurčitú", u"určitú", u"so žiakom učilišťa"};
  // Only the first two of the six captions are filled; the others stay empty, and the count tells
  // readers where to stop.
  ATables.VatRateBandCount = 2;
  ATables.VatRateBands = {u"Znížená sadzba", u"Normálna sadzba"};
  FillCodes(SlovakIncomeKinds, ATables.CashBookIncomeCaptions, ATables.CashBookIncomeCodes);
  FillCodes(SlovakExpenseKinds, ATables.CashBookExpenseCaptions, ATables.CashBookExpenseCodes);
  // Runs after InitializeCodeTables has copied the fixed table, so this caption is the one that
  // stays at index 3.
  ATables.CashBookExpenseKinds[3] = u"Ostatné výdaje";
}

}  // namespace

const TKxCodeTables& CodeTables() {
  // Static, so that the reference returned without a published set stays valid.
  static const TKxCodeTables empty;
  return Tables() ? *Tables() : empty;
}

void InitializeCodeTables() {
  auto tables = std::make_unique<TKxCodeTables>();
  // The fixed expense-kind table holds the first eight expense kinds.
  for (std::size_t i = 0; i < tables->CashBookExpenseKinds.size(); ++i)
    tables->CashBookExpenseKinds[i] = SlovakExpenseKinds[i].Caption;
  switch (CFxLocalization::Kind()) {
    case CFxLocalization::lkSlovak:
      PrepareSlovak(*tables);
      break;
    default:
      // The new set is still local here, so the throw frees it and leaves the published one as it
      // was.
      throw Exception(CFxLocalization::UnknownLocalizationText());
  }
  Tables() = std::move(tables);
}

void FinalizeCodeTables() {
  Tables().reset();
}

}  // namespace kx
