/*
 * Tests an in-memory dataset: how it lists its sort fields, asks its owner for a column's business
 * class, hands the current record to an evaluator and behaves when opening fails. Field
 * definitions are added before Open, and records are appended once it has succeeded. A subclass
 * that throws on demand shows that Open makes a second attempt but not a third.
 */
#include "data/uKxMemoryData.h"

#include <gtest/gtest.h>

#include <string>

#include "data/uDataSet.h"
#include "fakes/Utf8Text.h"
#include "platform/db/DBTestSupport.h"

namespace kx {
namespace {

using test::ExceptionText;

using test::Text;

// Leaves the dataset open with b/2 ahead of a/1. The evaluator test calls First and counts on b
// being in front.
void Fill(TKxMemoryDataset& AData) {
  AData.FieldDefs().Add(u"Name", ftString, 20);
  AData.FieldDefs().Add(u"Code", ftInteger);
  AData.Open();
  AData.AppendRecord({String(u"b"), 2});
  AData.AppendRecord({String(u"a"), 1});
}

TEST(KxMemoryDataset, IndexFieldsListsTheSortFieldsEachFollowedByASemicolon) {
  TKxMemoryDataset data(nullptr);
  Fill(data);
  EXPECT_EQ(Text(data.IndexFields()), "");
  data.SortOnFields(u"Name;Code");
  EXPECT_EQ(Text(data.IndexFields()), "Name;Code;");
}

class TClsidAnswer {
 public:
  // Writes ACLSID for Code alone; for another field the argument stays as the caller passed it, so
  // Name comes out empty below.
  void Answer(TObject*, const String& AFieldName, String& ACLSID) {
    if (AFieldName == u"Code") ACLSID = u"{00000000-0000-0000-0000-000000000001}";
  }
};

TEST(KxMemoryDataset, ColumnsHaveNoBusinessClassUnlessTheOwnerGivesOne) {
  TKxMemoryDataset data(nullptr);
  EXPECT_EQ(Text(data.GetCLSIDForField(u"Code")), "");
  TClsidAnswer answer;
  // The event is bound to the address of answer, which must stay alive while the dataset may call
  // it.
  data.OnGetCLSIDForField = TKxMemoryDataset::TKxOnGetCLSIDForFieldEvent::Of<&TClsidAnswer::Answer>(&answer);
  EXPECT_EQ(Text(data.GetCLSIDForField(u"Code")), "{00000000-0000-0000-0000-000000000001}");
  EXPECT_EQ(Text(data.GetCLSIDForField(u"Name")), "");
}

TEST(KxMemoryDataset, TheEvaluatorSeesTheCurrentRecord) {
  TKxMemoryDataset data(nullptr);
  Fill(data);
  void* result = nullptr;
  // Asking by this interface's IID is what makes the cast from void* below valid; the assertion
  // ends the test if the request fails.
  ASSERT_EQ(data.QueryInterface(IKxDataSetToEvaluator::IID, &result), S_OK);
  auto* evaluator = static_cast<IKxDataSetToEvaluator*>(result);
  data.First();
  EXPECT_EQ(Text(evaluator->GetFieldToEvaluatorData(u"Name").DataString), "b");
  EXPECT_EQ(evaluator->GetFieldToEvaluatorData(u"Code").DataInt, 2);
  // A missing field yields ftUnknown, or an empty display text, instead of an exception.
  EXPECT_EQ(evaluator->GetFieldToEvaluatorData(u"Missing").DataType, ftUnknown);
  EXPECT_EQ(Text(evaluator->GetFieldDisplayText(u"Code")), "2");
  EXPECT_EQ(Text(evaluator->GetFieldDisplayText(u"Missing")), "");
}

TEST(KxMemoryDataset, AnOverLargeRecordReportsTheFrameworksText) {
  TKxMemoryDataset data(nullptr);
  data.FieldDefs().Add(u"Text", ftString, 65534);
  // ExceptionText puts the class name before the message, so both are checked at once.
  EXPECT_EQ(ExceptionText([&] { data.Open(); }), u"EKxDataSetException: " + String(SKxRecordSizeExceeded));
  EXPECT_FALSE(data.Active());
}

// Fails the first opening after it has made its default fields.
class TFlakyDataset : public TKxMemoryDataset {
 public:
  TFlakyDataset() : TKxMemoryDataset(nullptr) {}
  int Attempts = 0;
  int Failures = 1;

 protected:
  void InternalOpen() override {
    ++Attempts;
    // The base opening runs before the throw, so a failed attempt has fields to clean up. With
    // Failures at 1 the second attempt passes; at 2 both throw.
    TKxMemoryDataset::InternalOpen();
    if (Failures > 0) {
      --Failures;
      throw Exception(u"not yet");
    }
  }
};

TEST(KxMemoryDataset, AFailedOpeningIsClosedAndTriedOnceMore) {
  TFlakyDataset data;
  data.FieldDefs().Add(u"Name", ftString, 20);
  data.Open();
  EXPECT_EQ(data.Attempts, 2);
  EXPECT_TRUE(data.Active());
  data.AppendRecord({String(u"x")});
  // The fields are the dataset's default ones, made again by the retry: closing frees them.
  data.Close();
  EXPECT_EQ(data.FieldCount(), 0);

  TFlakyDataset broken;
  // Both attempts fail, so the exception reaches the caller, and the dataset ends closed with no
  // fields left over.
  broken.Failures = 2;
  broken.FieldDefs().Add(u"Name", ftString, 20);
  EXPECT_EQ(Text(ExceptionText([&] { broken.Open(); })), "Exception: not yet");
  EXPECT_EQ(broken.Attempts, 2);
  EXPECT_FALSE(broken.Active());
  EXPECT_EQ(broken.FieldCount(), 0);
}

}  // namespace
}  // namespace kx
