/*
 * Links datasets to the dynamic SQL that owns their actions. The dynamic SQL is asked for through
 * the event at each call and not stored, so the answer may change between calls.
 */
#include "data/uDynamicSQLDataSetFactory.h"

#include <utility>

#include "core/iFormatSettings.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

TKxDynamicSQLDataSetFactory::TKxDynamicSQLDataSetFactory(TKxOnGetDynamicSQLEvent AOnGetDynamicSQL)
    : fOnGetDynamicSQL(std::move(AOnGetDynamicSQL)), fFS(KRLFormatSettings::New()) {}

Ref<IKxDynamicSQL> TKxDynamicSQLDataSetFactory::DynSQL() const {
  // Calling an empty std::function would throw, so a missing event is answered with nil; GetAction
  // turns that nil into an assertion failure.
  if (!fOnGetDynamicSQL) return nullptr;
  return fOnGetDynamicSQL();
}

Ref<IKxPersistAction> TKxDynamicSQLDataSetFactory::GetAction(TKxCustomDataSet* ADataSet) const {
  const Ref<IKxDynamicSQL> dynSQL = DynSQL();
  Assert(dynSQL != nullptr, SDynamicSQLDataSetFactoryUnit, __LINE__);
  return dynSQL->GetSQLAction(dynSQL->IndexOfDataSet(ADataSet));
}

void TKxDynamicSQLDataSetFactory::FieldDataToPsaInputParams(TField* mField, const String& mFldName,
                                                            TKxInputRowBuffer* AInputParams) {
  switch (mField->DataType()) {
    case ftString:
    case ftWideString:
      AInputParams->NewStrData(mFldName, mField->AsString());
      break;
    case ftInteger:
      AInputParams->NewIntData(mFldName, mField->AsInteger());
      break;
    // Dates and times travel as the TDateTime number, whole days plus the fraction of a day, so a
    // time of 18:00 goes in as 0.75.
    case ftFloat:
    case ftDate:
    case ftTime:
    case ftDateTime:
      AInputParams->NewFloatData(mFldName, mField->AsFloat(), dtFloat);
      break;
    case ftLargeint:
      AInputParams->NewInt64Data(mFldName, mField->AsLargeInt());
      break;
    default:
      AssertionFailure(StringView(), SDynamicSQLDataSetFactoryUnit, __LINE__);
  }
}

}  // namespace kx
