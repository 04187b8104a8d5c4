// The base of the factories that make the datasets of a dynamic SQL: it reaches the dynamic SQL
// through an event, hands out a dataset's action and moves field values into the input row of
// an action.
#pragma once

#include <functional>

#include "backend/uData.h"
#include "data/iDynamicSQL.h"
#include "platform/db/DB.h"
#include "platform/rtl/FormatSettings.h"

namespace kx {

class TKxCustomDataSet;

// Answers the dynamic SQL whose datasets the factory makes.
using TKxOnGetDynamicSQLEvent = std::function<Ref<IKxDynamicSQL>()>;

inline constexpr StringView SDynamicSQLDataSetFactoryUnit = u"data/uDynamicSQLDataSetFactory";

class TKxDynamicSQLDataSetFactory : public TObject {
 public:
  explicit TKxDynamicSQLDataSetFactory(TKxOnGetDynamicSQLEvent AOnGetDynamicSQL);
  String ClassName() const override { return u"TKxDynamicSQLDataSetFactory"; }

  virtual TKxCustomDataSet* CreateDataset() = 0;

  // Nil when no event is assigned.
  Ref<IKxDynamicSQL> DynSQL() const;
  // The dynamic SQL's action for the dataset.
  Ref<IKxPersistAction> GetAction(TKxCustomDataSet* ADataSet) const;
  const TFormatSettings& FormatSettings() const { return fFS; }

  // Adds the field's value under mFldName to the input row by the field's type; a type without
  // an input form is an assertion failure.
  static void FieldDataToPsaInputParams(TField* mField, const String& mFldName, TKxInputRowBuffer* AInputParams);

 private:
  TKxOnGetDynamicSQLEvent fOnGetDynamicSQL;
  TFormatSettings fFS;
};

}  // namespace kx
