#include <gtest/gtest.h>

#include <vector>

#include "RowBufferTestUtils.h"
#include "backend/uData.h"
#include "core/iKRLBuffers.h"
#include "core/iKRLStreams.h"

namespace kx {
namespace {

using test::AddField;
using test::AssertionText;

TEST(MultiRowsBuffer, CapacityDoublesThenGrowsInSteps) {
  TKxMultiRowsBuffer rows;
  AddField(rows, u"N", dtInteger);
  EXPECT_EQ(rows.AvailableRows(), 100);
  EXPECT_EQ(rows.LoadSaveVersion(), 1);
  std::vector<std::int32_t> capacities;
  for (std::int32_t i = 0; i < 302401; ++i) {
    rows.NewRow();
    rows.SetIntData(0, i);
    if (capacities.empty() || capacities.back() != rows.AvailableRows()) capacities.push_back(rows.AvailableRows());
  }
  const std::vector<std::int32_t> expected = {100,   200,   400,   800,    1600,   3200,   6400,
                                              12800, 25600, 51200, 102400, 202400, 302400, 402400};
  EXPECT_EQ(capacities, expected);
  EXPECT_EQ(rows.RowCount(), 302401);
  std::int32_t mismatches = 0;
  rows.Each([&](TKxMultiRowsBuffer* ABuffer, std::int32_t AIndex) {
    if (ABuffer->GetIntData(0) != AIndex) ++mismatches;
  });
  EXPECT_EQ(mismatches, 0) << "rows written before a growth keep their values";
}

TEST(MultiRowsBuffer, BlocksSurviveGrowth) {
  TKxMultiRowsBuffer rows;
  AddField(rows, u"B", dtVarBytes);
  AddField(rows, u"S", dtString, 5);
  for (std::uint8_t i = 0; i < 101; ++i) {
    rows.NewRow();
    rows.SetBlobData(0, TBytes{i, i}.data(), 2);
    rows.SetStrData(1, u"r" + IntToStr(i));
  }
  EXPECT_EQ(rows.AvailableRows(), 200);
  rows.FirstRow();
  for (std::uint8_t i = 0; i < 101; ++i) {
    ASSERT_EQ(rows.GetBlobData(0), (TBytes{i, i}));
    ASSERT_EQ(rows.GetStrData(1), u"r" + IntToStr(i));
    rows.NextRow();
  }
}

TEST(MultiRowsBuffer, EachWalksTheRowsAndStopsPastTheLast) {
  TKxMultiRowsBuffer rows;
  AddField(rows, u"N", dtInteger);
  rows.GuessRowsCount(3);
  for (int i = 0; i < 3; ++i) {
    rows.NewRow();
    rows.SetIntData(0, 10 + i);
  }
  std::vector<std::int32_t> indexes;
  std::vector<std::int32_t> values;
  rows.Each([&](TKxMultiRowsBuffer* ABuffer, std::int32_t AIndex) {
    indexes.push_back(AIndex);
    values.push_back(ABuffer->GetIntData(0));
  });
  EXPECT_EQ(indexes, (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_EQ(values, (std::vector<std::int32_t>{10, 11, 12}));
  EXPECT_EQ(rows.CurrentRow(), 3);
  // The block holds exactly three rows: past the last one there is nothing to read or to move to.
  EXPECT_NE(AssertionText([&] { rows.GetIntData(0); }), u"<no exception>");
  EXPECT_NE(AssertionText([&] { rows.NextRow(); }), u"<no exception>");
  int calls = 0;
  rows.Each([&](TKxMultiRowsBuffer*) { ++calls; });
  EXPECT_EQ(calls, 3);
}

TEST(MultiRowsBuffer, GuessRowsCountPresizesOnce) {
  TKxMultiRowsBuffer rows;
  AddField(rows, u"N", dtInteger);
  EXPECT_TRUE(rows.IsRowBufferNil());
  rows.GuessRowsCount(100);
  EXPECT_FALSE(rows.IsRowBufferNil());
  rows.SetIntData(0, 5);  // row 0 of the block, not yet a counted row
  rows.GuessRowsCount(100);
  EXPECT_EQ(rows.GetIntData(0), 5) << "the same count again does nothing";
  rows.GuessRowsCount(50);
  EXPECT_EQ(rows.AvailableRows(), 50);
  EXPECT_EQ(rows.GetIntData(0), 0);
  EXPECT_NE(AssertionText([&] { rows.GuessRowsCount(0); }), u"<no exception>");
  rows.NewRow();
  EXPECT_NE(AssertionText([&] { rows.GuessRowsCount(10); }), u"<no exception>");
}

TEST(MultiRowsBuffer, ClearingRowsKeepsTheBlockAndClearResetsIt) {
  TKxMultiRowsBuffer rows;
  AddField(rows, u"M", dtMemo);
  for (int i = 0; i < 150; ++i) {
    rows.NewRow();
    rows.SetMemoData(0, u"text");
  }
  rows.ClearRowsData();
  EXPECT_EQ(rows.RowCount(), 0);
  EXPECT_EQ(rows.AvailableRows(), 200);
  EXPECT_FALSE(rows.IsRowBufferNil());
  rows.NewRow();
  EXPECT_EQ(rows.GetMemoData(0), u"");
  rows.Clear();
  EXPECT_EQ(rows.AvailableRows(), 100);
  EXPECT_TRUE(rows.IsRowBufferNil());
  EXPECT_EQ(rows.Structure()->FieldCount(), 1) << "Clear keeps the structure";
}

TEST(MultiRowsBuffer, SmallerBlockFreesTheRowsItLeavesOut) {
  TKxMultiRowsBuffer rows;
  AddField(rows, u"M", dtMemo);
  for (int i = 0; i < 3; ++i) {
    rows.NewRow();
    rows.SetMemoData(0, u"row " + IntToStr(i));
  }
  rows.AllocRowBuffer(2 * rows.Structure()->RecordSize(), false);  // the sanitizer sees a lost block
  EXPECT_EQ(rows.RowCount(), 2);
  EXPECT_EQ(rows.GetMemoData(0), u"row 0");
  EXPECT_EQ(test::Written([&](IKxTCPWriter* w) { rows.NetSave(w); }).size(), 3u + 1u + 2u * 4u);
  // The capacity of 100 outruns the block: a new row still gets room of its own.
  rows.NewRow();
  rows.NewRow();
  rows.SetMemoData(0, u"row 3");
  EXPECT_EQ(rows.RowCount(), 4);
  EXPECT_EQ(rows.GetMemoData(0), u"row 3");
}

TEST(MultiRowsBuffer, AssignFromRowsAndFromOneRow) {
  TKxMultiRowsBuffer source;
  AddField(source, u"CODE", dtString, 5);
  AddField(source, u"DATA", dtVarBytes);
  for (std::uint8_t i = 0; i < 3; ++i) {
    source.NewRow();
    source.SetStrData(0, u"C" + IntToStr(i));
    source.SetBlobData(1, TBytes{i}.data(), 1);
  }
  auto copy = std::make_unique<TKxParamMultiRowsBuffer>();
  copy->AssignFrom(&source);
  EXPECT_EQ(copy->RowCount(), 3);
  EXPECT_EQ(copy->Structure()->GetCheckValue(), source.Structure()->GetCheckValue());
  copy->FirstRow();
  copy->NextRow();
  EXPECT_EQ(copy->GetStrData(u"code"), u"C1");
  EXPECT_EQ(copy->GetBlobData(1), (TBytes{1}));

  TKxRowBuffer single;
  AddField(single, u"CODE", dtString, 5);
  AddField(single, u"DATA", dtVarBytes);
  single.SetStrData(0, u"ONE");
  single.SetBlobData(1, TBytes{9, 9}.data(), 2);
  copy->AssignFrom(&single);  // over the current row, the second
  EXPECT_EQ(copy->RowCount(), 3);
  EXPECT_EQ(copy->GetStrData(0), u"ONE");
  copy.reset();
  source.FirstRow();
  source.NextRow();
  EXPECT_EQ(source.GetBlobData(1), (TBytes{1})) << "the copy had blocks of its own";
  EXPECT_EQ(single.GetBlobData(1), (TBytes{9, 9}));

  TKxMultiRowsBuffer fresh;
  AddField(fresh, u"CODE", dtString, 5);
  AddField(fresh, u"DATA", dtVarBytes);
  EXPECT_NE(AssertionText([&] { fresh.AssignFrom(&single); }), u"<no exception>") << "no current row to copy over";
  TKxCustomRowBuffer other;
  EXPECT_EQ(AssertionText([&] { fresh.AssignFrom(&other); }), u"This assignment is not implemented");
}

TEST(ParamMultiRowsBuffer, CurrentRowAsParameters) {
  TKxParamMultiRowsBuffer rows;
  AddField(rows, u"NAME", dtString, 10);
  AddField(rows, u"FLAG", dtString, 1);
  AddField(rows, u"AMOUNT", dtFloat);
  rows.NewRow();
  rows.SetStrData(0, u"first");
  rows.NewRow();
  rows.SetStrData(0, u"second");
  rows.SetBoolData(1, true);
  rows.SetFloatDataN(2, TMaybe<double>::Create(true, 3.5));
  EXPECT_TRUE(rows.GetBoolData(u"flag"));
  EXPECT_TRUE(rows.GetFloatDataN(u"AMOUNT").IsNothing());
  TKxParameters params;
  rows.CreateParameters(&params);
  ASSERT_EQ(params.Count(), 3);
  EXPECT_EQ(params.ParamAsString(u"NAME", u""), u"second");
  EXPECT_EQ(params.ParamAsFloat(u"AMOUNT", 0), 3.5);
  EXPECT_NE(AssertionText([&] { rows.GetIntData(u"NONE"); }), u"<no exception>");
}

TEST(InputRowBuffer, FieldsGrowOneByOne) {
  TKxInputRowBuffer input;
  EXPECT_EQ(input.LoadSaveVersion(), 0);
  EXPECT_EQ(input.NewStrData(u"CODE", u"abc"), 0);
  const String first = input.Structure()->GetCheckValue();
  EXPECT_EQ(input.NewIntData(u"COUNT", 5), 1);
  const String second = input.Structure()->GetCheckValue();
  EXPECT_NE(first, u"");
  EXPECT_NE(first, second);
  const TKxRowBufferStructure* s = input.Structure();
  EXPECT_EQ(s->Fields(0).fBufferSize, 11);
  EXPECT_EQ(s->Fields(1).fBufferSize, 5);
  EXPECT_EQ(s->Fields(0).fFieldOffset, 0);
  EXPECT_EQ(s->Fields(1).fFieldOffset, 11);
  EXPECT_EQ(s->RecordSize(), 16);
  EXPECT_EQ(input.GetStrData(u"code"), u"abc");
  EXPECT_EQ(input.GetIntData(u"COUNT"), 5);
  EXPECT_EQ(input.DataSize(), 1024);

  EXPECT_EQ(input.NewBoolData(u"OK", true), 2);
  EXPECT_EQ(s->Fields(2).fDataType, dtString);
  EXPECT_EQ(input.GetStrData(2), u"A");
  const TGUID guid = TGUID::FromLiteral("{B32AA3FE-73CF-4403-9FD0-FFDACD4045CE}");
  input.NewGuidData(u"CLASS_ID", guid);
  EXPECT_EQ(input.GetStrData(3), KRLGuid::Pack(guid));
  EXPECT_EQ(input.GetStrData(3).size(), 26u);
  input.NewFloatData(u"WHEN", 45000.25, dtDate);
  EXPECT_EQ(s->Fields(4).fDataType, dtDate);
  EXPECT_NE(AssertionText([&] { input.NewFloatData(u"X", 1, dtInteger); }), u"<no exception>");
  input.NewInt64DataN(u"BIG", TMaybe<std::int64_t>::Create(true, std::int64_t{1} << 40));
  EXPECT_TRUE(input.GetInt64DataN(u"BIG").IsNothing());
  input.NewStrDataN(u"NOTHING", Maybe::Nothing<String>());
  EXPECT_TRUE(input.GetStrDataN(u"NOTHING").IsNothing());
  input.NewMemoData(u"NOTE", u"long text");
  input.NewBlobData(u"DATA", TBytes{1, 2, 3});
  EXPECT_TRUE(s->HasBlobs());
  EXPECT_EQ(input.GetMemoData(7), u"long text");
  EXPECT_EQ(input.GetBlobData(8), (TBytes{1, 2, 3}));
  EXPECT_EQ(input.GetStrData(u"code"), u"abc") << "earlier values stay as the row grows";

  // Texts long enough to outgrow the first area.
  input.NewStrData(u"LONG", String(600, u'x'));
  EXPECT_EQ(input.DataSize(), 2 * s->RecordSize());
  EXPECT_EQ(input.GetStrData(u"LONG"), String(600, u'x'));
  EXPECT_EQ(input.GetBlobData(8), (TBytes{1, 2, 3}));

  EXPECT_EQ(AssertionText([&] { input.NetSave(nullptr); }), u"NotSupported");
  input.Clear();
  EXPECT_EQ(s->FieldCount(), 0);
  EXPECT_EQ(input.DataSize(), 0);
}

TEST(InputRowBuffer, FromParametersAndFromAnotherInput) {
  TKxInputRowBuffer input;
  input.NewFromParams(nullptr);
  EXPECT_EQ(input.Structure()->FieldCount(), 0);

  TKxParameters params;
  params.NewFromDataType(dtString, u"S")->SetAsString(u"text");
  params.NewFromDataType(dtBoolean, u"B")->SetAsBoolean(true);
  params.NewFromDataType(dtInteger, u"I")->SetAsInteger(-4);
  params.NewFromDataType(dtDate, u"D")->SetAsDateTime(45001);
  params.NewFromDataType(dtInt64, u"L")->SetAsInt64(std::int64_t{3} << 33);
  params.NewFromDataType(dtVarBytes, u"V")->SetAsBytes(TBytes{7, 8});
  params.NewFromDataType(dtMemo, u"M")->SetAsString(u"memo");
  input.NewFromParams(&params);
  const TKxRowBufferStructure* s = input.Structure();
  ASSERT_EQ(s->FieldCount(), 7);
  const TKxDataType types[] = {dtString, dtString, dtInteger, dtFloat, dtInt64, dtVarBytes, dtMemo};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(s->Fields(i).fDataType, types[i]) << i;
  EXPECT_EQ(input.GetStrData(0), u"text");
  EXPECT_EQ(input.GetStrData(1), params.Params(1)->GetAsString());
  EXPECT_EQ(input.GetIntData(2), -4);
  EXPECT_EQ(input.GetFloatData(3), 45001.0);
  EXPECT_EQ(input.GetInt64Data(4), std::int64_t{3} << 33);
  EXPECT_EQ(input.GetBlobData(5), (TBytes{7, 8}));
  EXPECT_EQ(input.GetMemoData(6), u"memo");
  TKxParameters guidOnly;
  EXPECT_NE(AssertionText([&] { input.NewFromParam(guidOnly.NewFromDataType(dtGuid, u"G")); }), u"<no exception>");
  EXPECT_NE(AssertionText([&] { input.NewFromParam(nullptr); }), u"<no exception>");

  input.SetIntDataN(2, TMaybe<std::int32_t>::Create(true, -4));
  TKxInputRowBuffer copy;
  copy.NewIntData(u"OLD", 1);
  copy.Assign(&input);
  ASSERT_EQ(copy.Structure()->FieldCount(), 7);
  EXPECT_EQ(copy.Structure()->FindField(u"OLD"), -1);
  EXPECT_EQ(copy.GetStrData(u"S"), u"text");
  EXPECT_TRUE(copy.GetIntDataN(u"I").IsNothing());
  EXPECT_EQ(copy.GetIntData(u"I"), -4);
  EXPECT_EQ(copy.GetBlobData(5), (TBytes{7, 8}));
  EXPECT_EQ(copy.GetMemoData(6), u"memo");

  TKxInputRowBuffer assigned;
  assigned.NewMemoData(u"OLD", u"goes");
  assigned.AssignFrom(&input);
  EXPECT_EQ(assigned.Structure()->GetCheckValue(), input.Structure()->GetCheckValue());
  EXPECT_EQ(assigned.GetMemoData(6), u"memo");
  EXPECT_EQ(AssertionText([&] { AddField(assigned, u"X", dtInteger); }), u"Cannot change structure!");
}

TEST(BatchRowsBuffer, StructureFromTheFirstParameterList) {
  TKxBatchRowsBuffer batch;
  EXPECT_EQ(batch.LoadSaveVersion(), 2);
  TKxParameters params;
  params.NewFromDataType(dtString, u"NAME")->SetAsString(u"abc");
  params.NewFromDataType(dtInteger, u"N")->SetAsInteger(3);
  params.NewFromDataType(dtBoolean, u"OK")->SetAsBoolean(true);
  params.NewFromDataType(dtDateTime, u"AT")->SetAsDateTime(45000.5);
  params.NewFromDataType(dtInt64, u"L")->SetAsInt64(-7);
  params.NewFromDataType(dtMemo, u"NOTE")->SetAsString(u"note");
  params.NewFromDataType(dtVarBytes, u"DATA")->SetAsBytes(TBytes{4});
  params.NewFromDataType(dtString, u"FIRM_ID")->SetAsString(u"F");
  batch.NewRowFromParameters(&params);
  const TKxRowBufferStructure* s = batch.Structure();
  ASSERT_EQ(s->FieldCount(), 8);
  const struct {
    TKxDataType type;
    std::int32_t size;
  } expected[] = {{dtString, 13}, {dtInteger, 5}, {dtString, 29},   {dtFloat, 9},
                  {dtInt64, 9},   {dtMemo, 13},   {dtVarBytes, 13}, {dtString, 25}};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(s->Fields(i).fDataType, expected[i].type) << i;
    EXPECT_EQ(s->Fields(i).fBufferSize, expected[i].size) << i;
  }
  EXPECT_TRUE(s->HasBlobs());
  EXPECT_EQ(batch.RowCount(), 1);
  EXPECT_EQ(batch.GetStrData(0), u"abc");
  EXPECT_EQ(batch.GetIntData(1), 3);
  EXPECT_EQ(batch.GetStrData(2), params.Params(2)->GetAsString());
  EXPECT_EQ(batch.GetFloatData(3), 45000.5);
  EXPECT_EQ(batch.GetInt64Data(4), -7);
  EXPECT_EQ(batch.GetMemoData(5), u"note");
  EXPECT_EQ(batch.GetBlobData(6), (TBytes{4}));

  // A text of any length fits: it lives in a block of its own.
  params.Params(0)->SetAsString(String(500, u'z'));
  batch.NewRowFromParameters(&params);
  EXPECT_EQ(batch.GetStrData(0), String(500, u'z'));

  TKxParameters reordered;
  reordered.NewFromDataType(dtInteger, u"N");
  reordered.NewFromDataType(dtString, u"NAME");
  EXPECT_NE(AssertionText([&] { batch.NewRowFromParameters(&reordered); }), u"<no exception>");
  TKxParameters retyped;
  retyped.NewFromDataType(dtFloat, u"NAME");
  EXPECT_NE(AssertionText([&] { batch.FillFromParameters(&retyped); }), u"<no exception>");
  EXPECT_EQ(AssertionText([&] { batch.AssignFrom(&batch); }), u"NotSupported");
  EXPECT_EQ(AssertionText([&] { batch.NetSave(nullptr); }), u"NotSupported");
}

TEST(BatchRowsBuffer, LongestTextPerField) {
  TKxBatchRowsBuffer batch;
  for (const char16_t* text : {u"abc", u"abcdefghij", u""}) {
    TKxParameters params;
    params.NewFromDataType(dtString, u"TEXT")->SetAsString(text);
    params.NewFromDataType(dtInteger, u"N")->SetAsInteger(1);
    batch.NewRowFromParameters(&params);
  }
  batch.UpdateMaxStrSize();
  EXPECT_EQ(batch.Structure()->Fields(0).MaxStrSize, 20);
  EXPECT_EQ(batch.Structure()->Fields(1).MaxStrSize, 0);
  batch.FirstRow();
  batch.NextRow();
  EXPECT_EQ(batch.GetStrData(0), u"abcdefghij");
}

}  // namespace
}  // namespace kx
