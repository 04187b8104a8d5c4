// The ERP's code tables: the captions and codes of its enumerations, shared vocabulary that the
// module offers. The start-up prepares the tables for the national localization the module is
// built for (Slovak) and the shutdown releases them; before start-up and after shutdown every
// table is empty.
//
// Left out: the ERP's 274 fixed tables and the rows of its four record tables are its own
// resources, which the module does not read; their record types are declared here without rows.
// The fixed expense-kind table is kept, as the start-up sets one of its captions.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "persist/uKxParameters.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

// A document class that may carry system states.
struct TKxDocumentClassSystemStates {
  TGUID ClassID;
  String Caption;
  bool SystemStatesAllowed = false;
  String SystemStatesDescription;
};

// A document class with the class of its group.
struct TKxDocumentClassGroup {
  TGUID ClassID;
  String Caption;
  TGUID GroupClassID;
};

// A history field of an asset card.
struct TKxAssetCardHistoryField {
  std::int32_t Code = 0;
  String FieldName;
  String Caption;
  TKxDataType DataType = dtUnknown;
};

// The ERP's grid identifiers (its own enumeration, whose members the module never names).
enum class TKxGridIdentificator : std::uint8_t {};

struct TKxGridIdentification {
  TKxGridIdentificator GridIdentificator{};
  TGUID GridID;
  TGUID BOCLSID;
  String Name;
};

struct TKxCodeTables {
  // Kinds of employment contract, "0 - ..." to "9 - ...".
  std::array<String, 10> EmploymentContractKinds;
  std::vector<String> ContractDurations;
  // The VAT rate bands in use are the first VatRateBandCount captions.
  std::int32_t VatRateBandCount = 0;
  std::array<String, 6> VatRateBands;
  // Cash-book income and expense kinds: captions with their codes, row by row.
  std::vector<String> CashBookIncomeCaptions;
  std::vector<String> CashBookIncomeCodes;
  std::vector<String> CashBookExpenseCaptions;
  std::vector<String> CashBookExpenseCodes;
  // The fixed expense-kind table: the first eight expense kinds.
  std::array<String, 8> CashBookExpenseKinds;
};

// The tables; empty ones before start-up and after shutdown.
const TKxCodeTables& CodeTables();

void InitializeCodeTables();
void FinalizeCodeTables();

}  // namespace kx
