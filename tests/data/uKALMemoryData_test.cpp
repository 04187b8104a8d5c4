/*
 * Checks an in-memory dataset that can move records, sort itself on request, load from another
 * dataset and say which columns hold Unicode text. Most tests share the same four records, whose
 * Seq values give the order of creation, so an expected order is written as a list of those
 * numbers. Sorting is asked for either directly or through an interface obtained from the dataset,
 * and both paths end in the same state, which the interface reports as sorting items. Hooks set by
 * the owner run before and after a sort.
 */
#include "data/uKALMemoryData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/Utf8Text.h"
#include "platform/db/DBTestSupport.h"

namespace kx {
namespace {

using test::ExceptionText;

using test::Text;

// "Name" (string of 20), "Code" (integer), "Seq" (integer: the order of creation) and a
// calculated "Calc"; records (b, 2, 1), (A, 3, 2), (B, 1, 3), (a, 1, 4).
void Fill(TKALMemoryDataset& AData) {
  for (const char16_t* name : {u"Name", u"Code", u"Seq", u"Calc"}) {
    TField* field = String(name) == u"Name" ? static_cast<TField*>(new TStringField(&AData))
                                            : static_cast<TField*>(new TIntegerField(&AData));
    field->SetFieldName(name);
    if (String(name) == u"Name") field->SetSize(20);
    // Kind and size are settled before the field is attached and the dataset opened. Calc gets no
    // value from AppendRecord, which is given three values for the three stored fields.
    if (String(name) == u"Calc") field->SetFieldKind(fkCalculated);
    field->SetDataSet(&AData);
  }
  AData.Open();
  AData.AppendRecord({String(u"b"), 2, 1});
  AData.AppendRecord({String(u"A"), 3, 2});
  AData.AppendRecord({String(u"B"), 1, 3});
  AData.AppendRecord({String(u"a"), 1, 4});
  AData.First();
}

std::vector<int> Seqs(TDataSet& AData) {
  std::vector<int> values;
  // The walk moves the cursor, so the place is kept and restored; the move tests check the current
  // record right after calling this.
  const TBookmark bookmark = AData.GetBookmark();
  AData.First();
  while (!AData.Eof()) {
    values.push_back(AData.FieldByName(u"Seq")->AsInteger());
    AData.Next();
  }
  // An empty bookmark means there was no record to return to, as in a dataset without rows.
  if (!bookmark.empty()) AData.GotoBookmark(bookmark);
  return values;
}

std::vector<std::string> SortingItems(IKRLSort& ASort) {
  std::vector<std::string> items;
  for (int i = 0; i < ASort.GetSortingItemsCount(); ++i) {
    const Ref<IKRLFldSortProps> item = ASort.GetSortingItems(i);
    items.push_back(Text(item->GetName()) + (item->GetSortingType() == dssDescending ? " desc" : " asc"));
  }
  return items;
}

template <class I>
I* Query(TKALMemoryDataset& AData) {
  void* result = nullptr;
  EXPECT_EQ(AData.QueryInterface(I::IID, &result), S_OK);
  // The void pointer holds the address of the requested interface, so it may be cast to that type
  // and to no other.
  return static_cast<I*>(result);
}

TEST(KALMemoryDatasetMove, MovesTheCurrentRecordAndKeepsItCurrent) {
  TKALMemoryDataset data(nullptr);
  Fill(data);
  IKxMoveRecord* move = Query<IKxMoveRecord>(data);
  // Record 2 has Seq 2. Moving it up gives 2, 1, 3, 4, and the cursor follows it to position 1.
  // The two moves down later take it past 1 and then 3, ending at position 3.
  data.SetRecNo(2);
  move->MoveRecordUp();
  EXPECT_EQ(Seqs(data), (std::vector<int>{2, 1, 3, 4}));
  EXPECT_EQ(data.RecNo(), 1);
  EXPECT_EQ(data.FieldByName(u"Seq")->AsInteger(), 2);
  move->MoveRecordUp();  // the first record stays
  EXPECT_EQ(Seqs(data), (std::vector<int>{2, 1, 3, 4}));
  move->MoveRecordDown();
  move->MoveRecordDown();
  EXPECT_EQ(Seqs(data), (std::vector<int>{1, 3, 2, 4}));
  EXPECT_EQ(data.RecNo(), 3);
  data.Last();
  move->MoveRecordDown();  // the last record stays
  EXPECT_EQ(Seqs(data), (std::vector<int>{1, 3, 2, 4}));
  data.SetRecNo(2);
  data.Edit();
  // While a record is being edited both moves do nothing: they neither post the edit nor change
  // the order.
  move->MoveRecordUp();
  move->MoveRecordDown();
  EXPECT_EQ(data.State(), dsEdit);
  data.Cancel();
  EXPECT_EQ(Seqs(data), (std::vector<int>{1, 3, 2, 4}));
}

TEST(KALMemoryDatasetSort, MappingsTranslateTheRequestedNames) {
  TKALMemoryDataset data(nullptr);
  Fill(data);
  TStringList mappings;
  // One requested name may stand for several fields. Title sorts by Name and then Code, which is
  // why there are two index fields.
  mappings.Add(u"Title=Name;Code");
  data.SetMappings(&mappings);
  mappings.Clear();  // the dataset keeps its own copy
  IKRLDataSetSort* sort = Query<IKRLDataSetSort>(data);
  EXPECT_TRUE(sort->CanSortField(u"Title"));
  EXPECT_TRUE(sort->CanSortField(u"Seq"));
  EXPECT_FALSE(sort->CanSortField(u"Calc"));
  EXPECT_FALSE(sort->CanSortField(u"Missing"));
  EXPECT_TRUE(sort->SortByField(u"Title", dssAscending));
  // Letter case is ignored, so a and A tie and Code decides: 1 before 3 gives Seq 4, 2. For B and
  // b, 1 before 2 gives 3, 1.
  EXPECT_EQ(Seqs(data), (std::vector<int>{4, 2, 3, 1}));
  EXPECT_EQ(data.GetIndexFieldCount(), 2);
  EXPECT_EQ(Text(data.GetIndexField(1)), "Code");
  // The sorting items show the name that was requested, not the fields it was translated into.
  EXPECT_EQ(SortingItems(*sort), (std::vector<std::string>{"Title asc"}));
}

TEST(KALMemoryDatasetSort, TheFirstItemsDirectionAppliesToAllFields) {
  TKALMemoryDataset data(nullptr);
  Fill(data);
  IKRLDataSetSort* sort = Query<IKRLDataSetSort>(data);
  Ref<IKRLFieldsSortCrate> crate = MakeRef<TKRLFieldsSortCrate>();
  crate->Add(u"Name", dssAscending, String());
  crate->Add(u"Code", dssDescending, String());
  EXPECT_TRUE(sort->SortData(crate));
  EXPECT_FALSE(data.DescendingSort());
  // Code was asked for in descending order, which would give 2, 4, 1, 3. The order seen has Code
  // ascending too, because the direction of Name is used for both. The second crate gives the
  // exact reverse.
  EXPECT_EQ(Seqs(data), (std::vector<int>{4, 2, 3, 1}));
  crate = MakeRef<TKRLFieldsSortCrate>();
  crate->Add(u"Name", dssDescending, String());
  crate->Add(u"Code", dssAscending, String());
  EXPECT_TRUE(sort->SortData(crate));
  EXPECT_TRUE(data.DescendingSort());
  EXPECT_EQ(Seqs(data), (std::vector<int>{1, 3, 2, 4}));
}

class TSortLog {
 public:
  explicit TSortLog(TKALMemoryDataset& AData) : fData(AData) {}
  void BeforeSort(TObject* ASender, String& AFieldNames, bool& ACaseInsensitive, bool& ADescending) {
    Log.push_back("BeforeSort " + Text(AFieldNames) + (ACaseInsensitive ? " ci" : " cs") +
                  (ADescending ? " desc" : " asc") + (ASender == &fData ? " dataset" : " other"));
    // The names and flags are passed by reference, so what the handler writes here replaces the
    // request before the sort runs.
    if (!Replace.empty()) {
      AFieldNames = Replace;
      ADescending = true;
    }
  }
  void DatasetSorted(void* ASender) { Log.push_back(ASender == &fData ? "DatasetSorted dataset" : "DatasetSorted sorter"); }
  void AfterSort(void* ASender) {
    // Senders are compared as bare addresses, so the dataset must be cast to the same base class
    // that the sender was passed as. The hook above compares with the whole object instead.
    Log.push_back(ASender == static_cast<TDataSet*>(&fData) ? "AfterSort dataset" : "AfterSort other");
  }
  std::vector<std::string> Log;
  String Replace;

 private:
  TKALMemoryDataset& fData;
};

TEST(KALMemoryDatasetSort, AGridsRequestRunsTheHooksInOrder) {
  TKALMemoryDataset data(nullptr);
  Fill(data);
  TSortLog log(data);
  data.OnBeforeSort = TKALMemoryDataset::TKALOnBeforeSortEvent::Of<&TSortLog::BeforeSort>(&log);
  data.OnDatasetSorted = TNotifyEvent::Of<&TSortLog::DatasetSorted>(&log);
  IKRLDataSetSort* sort = Query<IKRLDataSetSort>(data);
  sort->SetOnAfterSort(TNotifyEvent::Of<&TSortLog::AfterSort>(&log));
  // The handler set through the interface is the dataset's own OnAfterSort, not a second one
  // beside it.
  EXPECT_TRUE(data.OnAfterSort == sort->GetOnAfterSort());
  EXPECT_TRUE(sort->SortByField(u"Code", dssAscending));
  EXPECT_EQ(log.Log, (std::vector<std::string>{"BeforeSort Code; ci asc dataset", "DatasetSorted sorter",
                                               "AfterSort dataset"}));
  // The owner changes the sort before it runs.
  log.Replace = u"Seq";
  data.SortOnFields(u"Name");
  // Name was requested, but the handler puts Seq in its place and turns the direction to
  // descending, hence 4, 3, 2, 1.
  EXPECT_EQ(Seqs(data), (std::vector<int>{4, 3, 2, 1}));
  EXPECT_EQ(SortingItems(*sort), (std::vector<std::string>{"Seq desc"}));
}

TEST(KALMemoryDatasetSort, OpeningShowsThePresentSort) {
  TKALMemoryDataset data(nullptr);
  Fill(data);
  IKRLDataSetSort* sort = Query<IKRLDataSetSort>(data);
  data.SortOnFields(u"Name;Code", true, true);
  EXPECT_EQ(SortingItems(*sort), (std::vector<std::string>{"Name desc", "Code desc"}));
  data.Close();
  data.Open();
  // The old sort does not survive closing and reopening, so the items shown by the interface must
  // be emptied with it.
  EXPECT_TRUE(SortingItems(*sort).empty());
}

TEST(KALMemoryDatasetLoad, RequiredFieldsCanBeSwitchedOffForALoad) {
  TKALMemoryDataset source(nullptr);
  Fill(source);
  source.Edit();
  // The cursor is on the first record, so the source now has one empty Name and the load fails as
  // soon as it reaches the target's required field.
  source.FieldByName(u"Name")->Clear();
  source.Post();
  TKALMemoryDataset target(nullptr);
  auto* name = new TStringField(&target);
  name->SetFieldName(u"Name");
  name->SetSize(20);
  name->SetRequired(true);
  name->SetDataSet(&target);
  target.Open();
  EXPECT_EQ(Text(ExceptionText([&] { target.LoadFromDataSet(&source, 0, TRxMemoryData::lmAppend); })),
            "EDatabaseError: Field 'Name' must have a value");
  // Ends the record that the failed load left unfinished, so that the second load starts from a
  // browsing dataset.
  target.Cancel();
  target.SetDisableRequiredFields(true);
  EXPECT_EQ(target.LoadFromDataSet(&source, 0, TRxMemoryData::lmAppend), 4);
  // Switching the option on clears the field's own Required flag, and it is still off once the
  // load is done.
  EXPECT_FALSE(name->Required());
}

class TUnicodeAnswer {
 public:
  void Answer(TObject*, const String& AFieldName, bool& AIsUnicode) { AIsUnicode = AFieldName != u"Code"; }
};

TEST(KALMemoryDatasetFields, ColumnsHoldUnicodeDataUnlessTheOwnerSaysOtherwise) {
  TKALMemoryDataset data(nullptr);
  IKxDatasetFields* fields = Query<IKxDatasetFields>(data);
  EXPECT_TRUE(fields->HasUnicodeData(u"Code"));
  TUnicodeAnswer answer;
  // Without a handler the answer is true for any column; once one is set, its answer is used, here
  // false for Code alone.
  data.OnGetHasUnicodeData = TKALMemoryDataset::TKALOnGetHasUnicodeDataEvent::Of<&TUnicodeAnswer::Answer>(&answer);
  EXPECT_FALSE(fields->HasUnicodeData(u"Code"));
  EXPECT_TRUE(fields->HasUnicodeData(u"Name"));
}

}  // namespace
}  // namespace kx
