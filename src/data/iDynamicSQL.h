// The running dynamic-SQL engine as the datasets and the final-SQL expansion call it: a dynamic
// SQL with its datasets, actions and order links, and the condition links whose values become
// final SQL. The engine belongs to the business layer and is implemented outside the module.
// These interfaces live with the dynamic-SQL descriptors because their arguments are the
// descriptors' condition kinds, data types and dataset descriptions.
// The unit also holds the presets of date filters with their captions and the conversion of a
// user's wildcard value into a LIKE pattern.
#pragma once

#include <array>
#include <cstdint>

#include "backend/uBackendContext.h"
#include "bo/iKRLDataSetSorter.h"
#include "data/uDynamicSQLDescriptors.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

class TKxCustomDataSet;

// How an ordering choice is used in the query.
enum TKxOrderKind : std::uint8_t { okNone, okAscending, okDescending };

// One ordering choice of a dynamic SQL.
class IKxOrderLink : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{F11A0BC1-F035-48E5-8964-C539EFCBA27C}");
  virtual TKxOrderKind GetUsedKind() = 0;
  virtual void SetUsedKind(TKxOrderKind AValue) = 0;
  virtual String GetID() = 0;
  // The position of the choice in the ORDER BY of the query; -1 when unused.
  virtual void SetOrder(std::int32_t AValue) = 0;
  virtual String GetTemporarySortFieldName() = 0;
  virtual void SetTemporarySortFieldName(const String& AValue) = 0;
};

// One dataset of a running dynamic SQL.
class IKxDynamicSQLDataSet : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{C74264D4-51E1-4FE7-959A-1909F4CCA609}");
  virtual String GetName() = 0;
  // The dataset's description in the descriptor; nil when it has none.
  virtual TKxDynamicSQLDatasetDesc* GetDataPointer() = 0;
};

class IKxDynamicSQL : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{E1FE321F-E25F-4FB6-9FF7-175668B576EE}");
  // The position of the dataset among the dynamic SQL's datasets.
  virtual std::int32_t IndexOfDataSet(TKxCustomDataSet* ADataSet) = 0;
  virtual Ref<IKxPersistAction> GetSQLAction(std::int32_t AIndex) = 0;
  virtual bool GetSortedByObjectKey() = 0;
  virtual void SetSortedbyObjectKey(bool AValue) = 0;
  virtual void SetSortObjectKeyName(const String& AValue) = 0;
  // The first dataset of that name, without regard to case; nil when none.
  virtual Ref<IKxDynamicSQLDataSet> DataSetByName(const String& AName) = 0;
  virtual bool SupportsObjectKeySorting() = 0;
  virtual bool GetPreferSortedByObjectKey() = 0;
  virtual std::int32_t GetOrderCount() = 0;
  virtual Ref<IKxOrderLink> GetOrders(std::int32_t AIndex) = 0;
  // Fills the crate with the dynamic SQL's current order.
  virtual void FillSortCrate(const Ref<IKRLFieldsSortCrate>& ACrate) = 0;
};

// One used condition of a running dynamic SQL, as its final SQL is made.
class IKxConditionLink : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{353BB34F-24CB-40E4-B53D-3A11EF9D4C53}");
  // The user's values ("{:VALUE}", "{:HIGH}", ...); the link keeps them.
  virtual TKxParameters* GetValuesParams() = 0;
  virtual TKxDynamicConditionDataType GetDataType() = 0;
  virtual std::int32_t GetSpecialSubtype() = 0;
  // The condition's options ("{OPTION}", "{FULLTEXTON}", ...); the link keeps them.
  virtual TKxParameters* GetValueBag() = 0;
  virtual bool GetConvertWildChars() = 0;
  virtual bool SupportFulltext() = 0;
  virtual char16_t GetFulltextEscapeChar() = 0;
  virtual char16_t GetFulltextPhraseChar() = 0;
  virtual bool GetDoUpper() = 0;
  virtual TKxDynSQLConditionKind GetUsedKind() = 0;
  // The upper bound of a date range, moved to the end of its day.
  virtual TDateTime GetDateToValueHighIncreased() = 0;
  virtual bool IsNeedNationalConstPrefix() = 0;
};

// Presets of a date range filter.
enum TKxDateFromToFilterType : std::uint8_t {
  dftftSpecifiedDates, dftftOwnSetting, dftftActualYear, dftftLastYear, dftftActualMonth, dftftLastMonth,
  dftftActualWeek, dftftLastWeek, dftftActualQuarter, dftftLastQuarter, dftftYesterday, dftftToday,
  dftftActualFiscalYear, dftftLastFiscalYear, dftftInLastYear
};

// Presets of a single-date filter.
enum TKxDateFilterType : std::uint8_t { dftSpecifiedDates, dftOwnSetting, dftYesterday, dftToday };

struct TKxDateFromToFilterDescription {
  StringView Text;
  TKxDateFromToFilterType Code;
};

struct TKxDateFilterDescription {
  StringView Text;
  TKxDateFilterType Code;
};

// The presets in the order in which they are offered to the user.
extern const std::array<TKxDateFromToFilterDescription, 15> DateFromToFilterDescriptions;
extern const std::array<TKxDateFilterDescription, 4> DateFilterDescriptions;

// A user's value with the wildcards * and ? as a LIKE pattern with the escape character "~";
// apostrophes are doubled for an SQL string constant (a value given in apostrophes keeps them).
String ConvertWildCharsToLike(const String& AValue);

}  // namespace kx
