/*
 * Runs a dataset factory against a fake dynamic SQL and against an input row buffer. The factory
 * stores an event and calls it to reach the dynamic SQL; a dataset it created is then traced back
 * to its position there, and that position selects the persist action. The second half needs no
 * factory object: a static method copies field values from an opened in-memory dataset into typed
 * input parameters, which are read back by index.
 */
#include "data/uDynamicSQLDataSetFactory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/RowsDataSet.h"
#include "fakes/ArrayDataSet.h"
#include "fakes/FakeDynamicSQL.h"
#include "platform/rtl/DateTime.h"

namespace kx {
namespace {

using fakes::TFakeDynamicSQL;
using test::TArrayDataSet;
using test::TRowsDataSet;

// A factory of row datasets.
class TRowsDataSetFactory : public TKxDynamicSQLDataSetFactory {
 public:
  using TKxDynamicSQLDataSetFactory::TKxDynamicSQLDataSetFactory;
  // The caller owns the result, so the tests wrap it in a unique_ptr.
  TKxCustomDataSet* CreateDataset() override { return new TRowsDataSet; }
};

TEST(DynamicSQLDataSetFactory, ReachesTheDynamicSQLThroughItsEvent) {
  TRowsDataSetFactory without(nullptr);
  EXPECT_EQ(without.DynSQL(), nullptr);
  // With no event set there is no dynamic SQL to ask, so the request ends in an assertion rather
  // than a null action.
  EXPECT_THROW(without.GetAction(nullptr), EAssertionFailed);

  const Ref<TFakeDynamicSQL> dynSQL = MakeRef<TFakeDynamicSQL>();
  TRowsDataSetFactory factory([dynSQL] { return Ref<IKxDynamicSQL>(dynSQL); });
  EXPECT_EQ(factory.DynSQL().get(), static_cast<IKxDynamicSQL*>(dynSQL.get()));
  const std::unique_ptr<TKxCustomDataSet> main(factory.CreateDataset());
  const std::unique_ptr<TKxCustomDataSet> rows(factory.CreateDataset());
  dynSQL->AddDataSet(u"MAIN", main.get());
  dynSQL->AddDataSet(u"ROWS", rows.get());
  // The rows dataset was registered second, at index 1, so its action is actions[1] and the single
  // logged call carries 1.
  EXPECT_EQ(factory.GetAction(rows.get()).get(), static_cast<IKxPersistAction*>(dynSQL->actions[1].get()));
  EXPECT_EQ(dynSQL->Calls(), std::vector<String>{u"GetSQLAction 1"});
}

TEST(DynamicSQLDataSetFactory, FieldValuesGoIntoTheInputRowByType) {
  const TDateTime day = EncodeDate(2024, 2, 29) + EncodeTime(6, 0, 0, 0);
  TArrayDataSet data;
  data.FieldDefs().Add(u"S", ftString, 10);
  data.FieldDefs().Add(u"W", ftWideString, 10);
  data.FieldDefs().Add(u"I", ftInteger);
  data.FieldDefs().Add(u"F", ftFloat);
  data.FieldDefs().Add(u"D", ftDate);
  data.FieldDefs().Add(u"T", ftTime);
  data.FieldDefs().Add(u"DT", ftDateTime);
  data.FieldDefs().Add(u"L", ftLargeint);
  data.FieldDefs().Add(u"B", ftBoolean);
  data.Open();
  // Values are matched to the fields by position, so their order must follow the FieldDefs above.
  data.AppendRecord({Variant(u"abc"), Variant(u"čaj"), Variant(42), Variant(2.5), Variant::FromDate(EncodeDate(2024, 2, 29)),
                     Variant::FromDate(EncodeTime(6, 0, 0, 0)), Variant::FromDate(day),
                     Variant(std::int64_t{1} << 40), Variant(true)});

  TKxInputRowBuffer input;
  // B is left out because its conversion throws; it is tried last, after the buffer has been
  // checked.
  const String names[] = {u"S", u"W", u"I", u"F", u"D", u"T", u"DT", u"L"};
  for (const String& name : names)
    TKxDynamicSQLDataSetFactory::FieldDataToPsaInputParams(data.FieldByName(name), u":" + name, &input);
  ASSERT_EQ(input.Structure()->FieldCount(), 8);
  // Date, time and date-time fields all become dtFloat, while the 64-bit integer keeps a type of
  // its own.
  const TKxDataType types[] = {dtString, dtString, dtInteger, dtFloat, dtFloat, dtFloat, dtFloat, dtInt64};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(StringToUtf8(input.Structure()->GetField(i).fFieldName), StringToUtf8(u":" + names[i]));
    EXPECT_EQ(input.Structure()->GetField(i).fDataType, types[i]);
  }
  EXPECT_EQ(StringToUtf8(input.GetStrData(0)), "abc");
  EXPECT_EQ(StringToUtf8(input.GetStrData(1)), "čaj");
  EXPECT_EQ(input.GetIntData(2), 42);
  EXPECT_DOUBLE_EQ(input.GetFloatData(3), 2.5);
  EXPECT_DOUBLE_EQ(input.GetFloatData(4), EncodeDate(2024, 2, 29));
  // A time is stored as a fraction of a day: 6 of 24 hours gives 0.25.
  EXPECT_DOUBLE_EQ(input.GetFloatData(5), 0.25);
  EXPECT_DOUBLE_EQ(input.GetFloatData(6), day);
  // 1 << 40 does not fit in 32 bits, so a detour through a plain integer would show here.
  EXPECT_EQ(input.GetInt64Data(7), std::int64_t{1} << 40);
  // A Boolean has no input form.
  EXPECT_THROW(TKxDynamicSQLDataSetFactory::FieldDataToPsaInputParams(data.FieldByName(u"B"), u":B", &input),
               EAssertionFailed);
}

}  // namespace
}  // namespace kx
