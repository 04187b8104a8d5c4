/*
 * Checks the bookkeeping of a dataset sorter without a dataset. A recording subclass takes the
 * place of a concrete sorter: it logs the hooks the base calls and succeeds, refuses or throws as
 * the test has set it. The tests fill a crate with sort properties, pass it to the base and
 * compare the hook log with the sorting items the base has kept. A second subclass supplies just a
 * string list, for the mapping of field names to sort names. The last test runs pairs of names
 * through the legacy comparison, which needs no sorter.
 */
#include "bo/uKRLDataSetSorter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/ExceptionText.h"

namespace kx {
namespace {

std::string ShownName(StringView s) { return StringToUtf8(s); }

// A sorter that records what the base asks of it and answers as the test says.
class RecordingSorter : public TKRLCustomDataSetSorter {
 public:
  // No dataset is given, so ServicedDataSet() answers null and the hooks here must work without
  // one.
  RecordingSorter() : TKRLCustomDataSetSorter(nullptr) {}

  // What DoSortData returns: false is a sort refused without an exception.
  bool answer = true;
  // Looked at before answer, so when it is true the hook throws whatever answer holds.
  bool fail = false;
  // Hook names in the order they ran; tests clear it to drop the calls made by their own
  // preparation.
  std::vector<std::string> calls;
  Ref<IKRLFieldsSortCrate> present;  // the dataset's sort, as ActualizeSortingInfo reads it
  std::vector<std::string> sortedNames;

 protected:
  // Logs the call and the names before it throws or answers, so an attempt that did not succeed
  // still leaves its trace.
  bool DoSortData(const Ref<IKRLFieldsSortCrate>& ADataCrate) override {
    calls.push_back("DoSortData");
    sortedNames.clear();
    for (int i = 0; i < ADataCrate->GetCount(); ++i) sortedNames.push_back(ShownName(ADataCrate->GetItems(i)->GetName()));
    if (fail) throw EKRLDataSetSorterException(u"cannot sort");
    return answer;
  }
  bool DoCanSortField(const String& AFieldName) override { return AFieldName == u"Name"; }
  void DoActualizeSortingInfo() override {
    calls.push_back("DoActualizeSortingInfo");
    // Hands the prepared crate to the base, which takes its sorting items from it instead of from
    // a sort.
    RefreshSortingItems(present);
  }
  void AfterSort() override { calls.push_back("AfterSort"); }
};

// Gives every name the same sorting and a title made from the name, so a copied title can be told
// from one left empty.
Ref<IKRLFieldsSortCrate> Crate(std::initializer_list<const char16_t*> ANames,
                               TKRLDatasetSorting ASorting = dssAscending) {
  Ref<IKRLFieldsSortCrate> crate = MakeRef<TKRLFieldsSortCrate>();
  // The String() is needed: two character pointers cannot be joined with +.
  for (const char16_t* name : ANames) crate->Add(name, ASorting, String(u"Title of ") + name);
  return crate;
}

std::vector<String> SortingNames(IKRLSort& ASorter) {
  std::vector<String> names;
  for (int i = 0; i < ASorter.GetSortingItemsCount(); ++i) names.push_back(ASorter.GetSortingItems(i)->GetName());
  return names;
}

// ---------------------------------------------------------------------------------------------
// The crate

TEST(SortCrate, KeepsItsItemsInOrderAndRefusesAnIndexOutside) {
  Ref<IKRLFieldsSortCrate> crate = MakeRef<TKRLFieldsSortCrate>();
  EXPECT_EQ(crate->GetCount(), 0);
  crate->Add(u"Code", dssDescending, u"Kód");
  crate->Add(u"Name", dssAscending, u"");
  ASSERT_EQ(crate->GetCount(), 2);
  Ref<IKRLFldSortProps> first = crate->GetItems(0);
  EXPECT_EQ(first->GetName(), u"Code");
  EXPECT_EQ(first->GetSortingType(), dssDescending);
  EXPECT_EQ(first->GetTitle(), u"Kód");
  EXPECT_EQ(crate->GetItems(1)->GetName(), u"Name");
  // Two items make 0 and 1 the valid indexes, so 2 is the first one refused; the message carries
  // the index asked for.
  EXPECT_EQ(MessageOf<EListError>([&] { crate->GetItems(2); }), u"List index out of bounds (2)");
  EXPECT_EQ(MessageOf<EListError>([&] { crate->GetItems(-1); }), u"List index out of bounds (-1)");
}

// ---------------------------------------------------------------------------------------------
// The sorter base

TEST(DataSetSorter, SortByFieldSortsOneFieldWithoutATitleAndKeepsIt) {
  Ref<RecordingSorter> sorter = MakeRef<RecordingSorter>();
  EXPECT_TRUE(sorter->SortByField(u"Name", dssDescending));
  // The one-field call takes the same route as SortData: the hook first, then AfterSort once the
  // hook has answered true.
  EXPECT_EQ(sorter->calls, (std::vector<std::string>{"DoSortData", "AfterSort"}));
  ASSERT_EQ(sorter->GetSortingItemsCount(), 1);
  Ref<IKRLFldSortProps> item = sorter->GetSortingItems(0);
  EXPECT_EQ(item->GetName(), u"Name");
  EXPECT_EQ(item->GetSortingType(), dssDescending);
  EXPECT_EQ(item->GetTitle(), u"");
  EXPECT_EQ(sorter->ServicedDataSet(), nullptr);
}

TEST(DataSetSorter, ANilCrateRaisesAndAnEmptyOneChangesNothing) {
  Ref<RecordingSorter> sorter = MakeRef<RecordingSorter>();
  // Leaves two items in the sorter, which the calls below must not disturb.
  ASSERT_TRUE(sorter->SortData(Crate({u"Code", u"Name"})));
  sorter->calls.clear();

  EXPECT_EQ(MessageOf<EKRLDataSetSorterException>([&] { sorter->SortData(nullptr); }),
            u"Neboli odovzdané informácie potrebné na zotriedenie datasetu.");
  EXPECT_FALSE(sorter->SortData(MakeRef<TKRLFieldsSortCrate>()));
  // Both crates are turned away before DoSortData, the nil one by an exception and the empty one
  // by a false answer, so no hook has run.
  EXPECT_TRUE(sorter->calls.empty());
  EXPECT_EQ(SortingNames(*sorter), (std::vector<String>{u"Code", u"Name"}));
}

TEST(DataSetSorter, AFailedSortKeepsThePreviousSortingItems) {
  Ref<RecordingSorter> sorter = MakeRef<RecordingSorter>();
  ASSERT_TRUE(sorter->SortData(Crate({u"Code"})));
  sorter->calls.clear();

  sorter->answer = false;
  EXPECT_FALSE(sorter->SortData(Crate({u"Name"})));
  // AfterSort is missing here: it is not called for a refused sort.
  EXPECT_EQ(sorter->calls, (std::vector<std::string>{"DoSortData"}));
  EXPECT_EQ(SortingNames(*sorter), (std::vector<String>{u"Code"}));

  // The answer is still false at this point, but the hook tests fail first and therefore throws.
  sorter->fail = true;
  EXPECT_EQ(MessageOf<EKRLDataSetSorterException>([&] { sorter->SortData(Crate({u"Name"})); }), u"cannot sort");
  // The log was not cleared in between, so the first entry belongs to the refused sort and the
  // second to the one that threw.
  EXPECT_EQ(sorter->calls, (std::vector<std::string>{"DoSortData", "DoSortData"}));
  EXPECT_EQ(SortingNames(*sorter), (std::vector<String>{u"Code"}));
}

TEST(DataSetSorter, SortingItemsAreCopiesOfTheCrate) {
  Ref<RecordingSorter> sorter = MakeRef<RecordingSorter>();
  Ref<IKRLFieldsSortCrate> crate = Crate({u"Code", u"Name"}, dssDescending);
  ASSERT_TRUE(sorter->SortData(crate));
  EXPECT_EQ(sorter->sortedNames, (std::vector<std::string>{"Code", "Name"}));
  // Changes the crate after the sort; a sorter that kept the crate itself would now count three
  // items.
  crate->Add(u"Later", dssAscending, u"");
  ASSERT_EQ(sorter->GetSortingItemsCount(), 2);
  // Compares the addresses of the two item objects, since equal names alone would not prove a
  // copy.
  EXPECT_NE(sorter->GetSortingItems(0).get(), crate->GetItems(0).get());
  EXPECT_EQ(sorter->GetSortingItems(1)->GetTitle(), u"Title of Name");
  EXPECT_EQ(sorter->GetSortingItems(1)->GetSortingType(), dssDescending);
  EXPECT_EQ(MessageOf<EListError>([&] { sorter->GetSortingItems(2); }), u"List index out of bounds (2)");
}

TEST(DataSetSorter, ActualizeSortingInfoReadsTheDatasetsPresentSort) {
  Ref<RecordingSorter> sorter = MakeRef<RecordingSorter>();
  ASSERT_TRUE(sorter->SortData(Crate({u"Code"})));
  sorter->present = Crate({u"Name", u"Date"});
  // The same object seen through IKRLSorter, so what the call below changes can be read back
  // through sorter.
  Ref<IKRLSorter> asSorter(sorter.get());
  asSorter->ActualizeSortingInfo();
  // The present sort replaces the item left by the earlier sort; Code is gone, not followed by the
  // new names.
  EXPECT_EQ(SortingNames(*sorter), (std::vector<String>{u"Name", u"Date"}));
  EXPECT_TRUE(asSorter->CanSortField(u"Name"));
  // SortData accepted Code above although this answer is no: the sort does not ask CanSortField
  // first.
  EXPECT_FALSE(asSorter->CanSortField(u"Code"));
  // A dataset's user reaches the sort operations from the sorter's interface.
  EXPECT_TRUE(Supports<IKRLSort>(asSorter));
  EXPECT_FALSE(Supports<IKRLDataSetSort>(asSorter));
}

// ---------------------------------------------------------------------------------------------
// Sorters over a dataset's field list

class FieldListSorter : public TKRLCustomFieldListDataSetSorter {
 public:
  FieldListSorter() : TKRLCustomFieldListDataSetSorter(nullptr) {}
  // Lines of the form name=sort name: the left part is looked up, the right part is the answer.
  TStringList fields;
  bool noList = false;

 protected:
  bool DoSortData(const Ref<IKRLFieldsSortCrate>&) override { return true; }
  void DoActualizeSortingInfo() override {}
  TStrings* GetFieldList() override { return noList ? nullptr : &fields; }
};

TEST(FieldListDataSetSorter, MapsNamesThroughTheDatasetsFieldList) {
  Ref<FieldListSorter> sorter = MakeRef<FieldListSorter>();
  sorter->fields.Add(u"Customer=CUSTOMER_NAME");
  sorter->fields.Add(u"Amount=AMOUNT");
  EXPECT_TRUE(sorter->CanSortField(u"Customer"));
  EXPECT_TRUE(sorter->CanSortField(u"amount"));
  // The right part of a line is no key, so a name that is already mapped is not recognised.
  EXPECT_FALSE(sorter->CanSortField(u"CUSTOMER_NAME"));
  EXPECT_EQ(sorter->GetSortFieldName(u"Customer"), u"CUSTOMER_NAME");
  EXPECT_EQ(sorter->GetSortFieldName(u"Other"), u"Other");
  // Each name is followed by a semicolon, the last one too, and a name without a line passes
  // through unchanged.
  EXPECT_EQ(sorter->GetSortFieldNames(Crate({u"Customer", u"Other"})), u"CUSTOMER_NAME;Other;");
  EXPECT_EQ(sorter->GetSortFieldNames(MakeRef<TKRLFieldsSortCrate>()), u"");
  // Sorting announces nothing of its own.
  EXPECT_TRUE(sorter->SortByField(u"Customer", dssAscending));
  EXPECT_EQ(sorter->GetSortingItemsCount(), 1);

  sorter->noList = true;
  // Without a list no field can be sorted, yet the names still come back unmapped instead of
  // raising an error.
  EXPECT_FALSE(sorter->CanSortField(u"Customer"));
  EXPECT_EQ(sorter->GetSortFieldNames(Crate({u"Customer"})), u"Customer;");
}

// ---------------------------------------------------------------------------------------------
// The legacy field comparison: one row per rule, in the order the rules are tried.

TEST(SorterLegacy, CompareFieldRules) {
  const struct {
    // Printed when a row fails; the number in it plays no part in the comparison.
    const char* rule;
    const char16_t* field;
    // Passed second, after the field. Rules 3 and 10 have a row for each direction; the other
    // matches are checked one way round.
    const char16_t* order;
    bool same;
  } cases[] = {
      {"1: a blank field", u"  ", u"Name", false},
      {"1: a blank order", u"Name", u"", false},
      {"1: two blanks", u" ", u" ", false},
      {"1: two empty names", u"", u"", false},
      {"2: equal without case", u"Name", u"NAME", true},
      {"3: X_ID is X", u"Firm_ID", u"Firm", true},
      {"3: X is X_id", u"Firm", u"firm_id", true},
      {"4: X$DATE is X", u"Created$DATE", u"Created", true},
      {"5: $X$... is X", u"$Total$Sum", u"total", true},
      {"6: DisplayName is DocNumber", u"DisplayName", u"DocNumber", true},
      {"6: DisplayName is DocumentNumber", u"displayname", u"DOCUMENTNUMBER", true},
      {"6: only DisplayName", u"Name", u"DocNumber", false},
      {"7: X_ID.Name is X", u"Firm_ID.Name", u"Firm", true},
      {"7: X_ID.Name is X_ID", u"Firm_ID.Name", u"FIRM_ID", true},
      {"7: the search is case-sensitive", u"Firm_id.name", u"Firm", false},
      {"8: X_ID.Y is XY", u"Firm_ID.Code", u"FirmCode", true},
      {"9: XID.Y is XY", u"FirmID.Code", u"firmcode", true},
      {"10: XDATETIME is X", u"CreatedDateTime", u"Created", true},
      {"10: X is XDATETIME", u"Created", u"CREATEDDATETIME", true},
      {"11: X.Y is X_Y", u"Firm.Code", u"Firm_Code", true},
      {"12: the tail of a path ends the order", u"Doc.Firm.Code", u"Head_Firm_CodeDateTime", true},
      {"12: leading dots are skipped", u"..Doc.Firm..Code", u"XFIRM__CODE", true},
      {"12: decides against", u"Doc.Firm.Code", u"Firm_Name", false},
      // Read literally, the empty tail of "Doc.." would end every order name.
      {"12: an empty tail ends nothing", u"Doc..", u"Anything", false},
      {"13: nothing else", u"Alpha", u"Beta", false},
      {"13: one dot only", u"Doc.Code", u"Code", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CKRLSorterLegacy::CompareField(c.field, c.order), c.same)
        << c.rule << ": '" << ShownName(c.field) << "' and '" << ShownName(c.order) << "'";
}

}  // namespace
}  // namespace kx
