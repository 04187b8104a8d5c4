/*
 * Checks how a rows dataset opens, closes, resyncs, answers interface queries and keeps its load
 * cache. A test typically fills two rows, attaches a recorder that writes event names into a log,
 * runs one operation and compares the log, the state or the stored rows. Failures are switched on
 * through FailOpen and FailCurrent on the dataset itself. Two subclasses extend the dataset: one
 * answers an extra interface that hides a field, the other passes an object space to the load
 * cache from the hook that runs when the cache is made.
 */
#include "bo/uDbUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bo/RowsCommonDataSet.h"
#include "bo/uHelperTField.h"
#include "bo/uKxBusinessObjectCache.h"
#include "fakes/FakeBusinessLayer.h"
#include "platform/db/DBTestSupport.h"

namespace kx {
namespace {

using test::ExceptionText;
using test::TEventRecorder;
using test::TRowsCommonDataSet;
using TFailure = TRowsCommonDataSet::TFailure;

// "Price" (integer) and "Name" (wide string of 10), rows (10, "Ten") and (20, "Twenty").
void Fill(TRowsCommonDataSet& AData) {
  AData.SetName(u"Rows");
  AData.FieldDefs().Add(u"Price", ftInteger);
  AData.FieldDefs().Add(u"Name", ftWideString, 10);
  AData.Open();
  AData.AppendRecord({10, String(u"Ten")});
  AData.AppendRecord({20, String(u"Twenty")});
  // Appending moves the cursor, so it is put back on the (10, "Ten") row, which later tests read
  // and edit as the current one.
  AData.First();
}

// A rows dataset whose data protection hides "Price".
class TProtectedRows : public TRowsCommonDataSet, public IKxDatasetDataProtection {
 public:
  using TRowsCommonDataSet::TRowsCommonDataSet;
  // Answers the protection interface with this object itself and passes other identifiers on to
  // the base. No reference is added, which fits the uncounted _AddRef and _Release below.
  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override {
    if (AIID == IKxDatasetDataProtection::IID) {
      *AObj = static_cast<IKxDatasetDataProtection*>(this);
      return S_OK;
    }
    return TRowsCommonDataSet::QueryInterface(AIID, AObj);
  }
  // Both counting methods return -1 and count nothing: the dataset is a local variable of the
  // test, so a released interface reference must not delete it.
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }
  bool Accessible(const String& AFieldName, const String&) override { return AFieldName != u"Price"; }
  bool AccessibleByField(TField* AField) override { return AField->FieldName() != u"Price"; }
};

// ---------------------------------------------------------------------------------------------
// Activation

TEST(CommonDataSetActivation, ClosingWhileInsertingDropsTheRecordWithoutTheCancelEvents) {
  TRowsCommonDataSet data;
  Fill(data);
  std::vector<std::string> log;
  TEventRecorder recorder(log);
  recorder.Attach(data);
  data.Insert();
  data.FieldByName(u"Price")->SetAsInteger(30);
  // Drops the events of Insert and of the field change, so that the comparison sees what Close
  // alone raises.
  log.clear();
  data.Close();
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeClose", "AfterClose"}));
  // Reopening shows what was really stored: still the two rows of Fill, without the pending 30.
  data.Open();
  EXPECT_EQ(data.RecordCount(), 2);
}

TEST(CommonDataSetActivation, ClosingWhileEditingKeepsTheStoredValue) {
  TRowsCommonDataSet data;
  Fill(data);
  std::vector<std::string> log;
  TEventRecorder recorder(log);
  recorder.Attach(data);
  data.Edit();
  data.FieldByName(u"Price")->SetAsInteger(99);
  log.clear();
  data.Close();
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeClose", "AfterClose"}));
  data.Open();
  // The current row after reopening is the first one, and it still holds 10, so the pending 99 was
  // not posted by Close.
  EXPECT_EQ(data.FieldByName(u"Price")->AsInteger(), 10);
}

TEST(CommonDataSetActivation, ADatasetBeingDestroyedClosesWithoutEvents) {
  std::vector<std::string> log;
  TEventRecorder recorder(log);
  {
    // The inner scope makes the destructor run before the log is checked. The log and the recorder
    // are declared outside it because they must outlive the dataset that reports to them.
    TRowsCommonDataSet data;
    Fill(data);
    recorder.Attach(data);
    data.Insert();
    log.clear();
  }
  EXPECT_TRUE(log.empty());
}

TEST(CommonDataSetActivation, OpeningRunsTheOpenEventsAndSettingTheSameValueDoesNothing) {
  TRowsCommonDataSet data;
  data.FieldDefs().Add(u"Price", ftInteger);
  std::vector<std::string> log;
  TEventRecorder recorder(log);
  recorder.Attach(data);
  data.Open();
  // Opening an open dataset raises nothing more, and the second Close below behaves alike. Two
  // open events and two close events make the final log size of 4.
  data.Open();
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeOpen", "AfterOpen"}));
  EXPECT_TRUE(data.Bof());
  EXPECT_TRUE(data.Eof());
  data.Close();
  data.Close();
  EXPECT_EQ(log.size(), 4u);
}

TEST(CommonDataSetActivation, AFailedOpenLeavesTheDatasetClosedAndReadyToOpenAgain) {
  TRowsCommonDataSet data;
  data.FieldDefs().Add(u"Price", ftInteger);
  std::vector<std::string> log;
  TEventRecorder recorder(log);
  recorder.Attach(data);
  // Makes the next Open fail after BeforeOpen has run. AfterOpen must then be missing from the
  // log, and the dataset must not stay half open.
  data.FailOpen = true;
  EXPECT_EQ(StringToUtf8(ExceptionText([&] { data.Open(); })), "EAbort: cannot open");
  EXPECT_FALSE(data.Active());
  EXPECT_EQ(data.FieldCount(), 0);  // the default fields went with the closed cursor
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeOpen"}));
  data.FailOpen = false;
  data.Open();
  EXPECT_TRUE(data.Active());
  EXPECT_EQ(data.FieldCount(), 1);
}

// ---------------------------------------------------------------------------------------------
// Resync

struct ResyncCase {
  // One row of the resync table: whether the dataset is in edit state, which failure the re-read
  // meets, the transfer error text set beforehand, and the exception text expected in the end.
  // "<no exception>" stands for a Resync that returns normally.
  const char* name;
  bool edit;
  TFailure failure;
  const char16_t* lastErrorText;
  const char16_t* expected;
};

TEST(CommonDataSetResync, ReportsTheLastTransferErrorOnlyInPlaceOfADatabaseError) {
  // A remembered error text replaces the exception only if it is not blank and the failure is a
  // missing record while browsing. Three blanks therefore let "Record not found" through, and an
  // EAbort passes unchanged even though a text is set. In edit state the missing record raises
  // nothing.
  const ResyncCase cases[] = {
      {"editing", true, TFailure::RecordMissing, u"Objekt sa nenašiel", u"<no exception>"},
      {"browsing", false, TFailure::None, u"Objekt sa nenašiel", u"<no exception>"},
      {"blank text", false, TFailure::RecordMissing, u"   ", u"EDatabaseError: Rows: Record not found"},
      {"text", false, TFailure::RecordMissing, u"Objekt sa nenašiel", u"KxError: Objekt sa nenašiel"},
      {"other error", false, TFailure::OtherError, u"Objekt sa nenašiel", u"EAbort: reading stopped"},
  };
  for (const ResyncCase& c : cases) {
    SCOPED_TRACE(c.name);
    TRowsCommonDataSet data;
    Fill(data);
    if (c.edit) data.Edit();
    data.SetLastErrorText(c.lastErrorText);
    data.FailCurrent = c.failure;
    EXPECT_EQ(StringToUtf8(ExceptionText([&] { data.Resync(ResyncMode({rmExact})); })), StringToUtf8(c.expected));
    // Switches the failure off again before the dataset goes out of scope at the end of the pass.
    data.FailCurrent = TFailure::None;
  }
}

TEST(CommonDataSetResync, WhileInsertingNothingIsReread) {
  TRowsCommonDataSet data;
  Fill(data);
  data.Insert();
  data.FieldByName(u"Price")->SetAsInteger(7);
  // This failure raised EAbort in the table above, so a Resync that tried to read the record would
  // end the test with an exception. The inserted 7 must also survive.
  data.FailCurrent = TFailure::OtherError;
  data.Resync(ResyncMode({rmExact}));
  EXPECT_EQ(data.State(), dsInsert);
  EXPECT_EQ(data.FieldByName(u"Price")->AsInteger(), 7);
  data.FailCurrent = TFailure::None;
}

// ---------------------------------------------------------------------------------------------
// The dataset as the evaluator and the object framework see it

TEST(CommonDataSetInterfaces, TheEvaluatorSeesTheRealValueAndTheDisplayTextIsProtected) {
  TProtectedRows data;
  Fill(data);
  Ref<IKxDataSetToEvaluator> evaluator;
  // The cast goes by way of TDataSet to name one path to IInterface, since the class also inherits
  // from the protection interface.
  ASSERT_TRUE(Supports(static_cast<IInterface*>(static_cast<TDataSet*>(&data)), evaluator));
  const TFieldToEvaluatorData price = evaluator->GetFieldToEvaluatorData(u"Price");
  EXPECT_EQ(price.DataType, ftInteger);
  // Protection covers the display text and not the value used for calculation: Price gives 10 here
  // and "*****" as text.
  EXPECT_EQ(price.DataInt, 10);
  EXPECT_EQ(StringToUtf8(evaluator->GetFieldDisplayText(u"Price")), "*****");
  EXPECT_EQ(StringToUtf8(evaluator->GetFieldDisplayText(u"Name")), "Ten");
  // An unknown field name is answered with ftUnknown and an empty text, not with an exception.
  EXPECT_EQ(evaluator->GetFieldToEvaluatorData(u"Missing").DataType, ftUnknown);
  EXPECT_EQ(evaluator->GetFieldDisplayText(u"Missing"), u"");
}

TEST(CommonDataSetInterfaces, AnswersItsInstanceAndHoldsWithoutCounting) {
  TRowsCommonDataSet data;
  IInterface* self = static_cast<TDataSet*>(&data);
  Ref<IKxInstance> instance;
  ASSERT_TRUE(Supports(self, instance));
  EXPECT_EQ(dynamic_cast<TRowsCommonDataSet*>(instance->GetInstance()), &data);
  Ref<IKxHeldObject> held;
  ASSERT_TRUE(Supports(self, held));
  held->HoldSelf();
  held->HoldSelf();
  held->UnholdSelf();
  held->UnholdSelf();  // nothing held any more: nothing happens
  EXPECT_FALSE(Supports<IKxDatasetDataProtection>(Ref<IInterface>(self)));
}

TEST(CommonDataSetInterfaces, SetModifiedFlagSetsThePlatformFlag) {
  TRowsCommonDataSet data;
  Fill(data);
  data.Edit();
  // Entering edit state alone does not count as a modification, so the flag starts out false.
  EXPECT_FALSE(data.Modified());
  data.SetModifiedFlag(true);
  EXPECT_TRUE(data.Modified());
  data.SetModifiedFlag(false);
  EXPECT_FALSE(data.Modified());
}

// A rows dataset that hands its object space to a new load cache, as the object dataset does.
class TObjectSpaceRows : public TRowsCommonDataSet {
 public:
  using TRowsCommonDataSet::TRowsCommonDataSet;
  Ref<fakes::TFakeBusinessObjectSpace> space = MakeRef<fakes::TFakeBusinessObjectSpace>();
  // Counts the hook calls, so that a test can tell whether and how often a cache was made.
  int created = 0;

 protected:
  // The hook reads ExternalLoadCache() again while the first read is still making the cache. The
  // new cache must therefore be stored before the hook is called, or this would make another one
  // and recurse.
  void ExternalLoadCacheCreated() override {
    ++created;
    As<IKxObjectSpaceInjection>(ExternalLoadCache())->SetObjectSpace(space);
  }
};

constexpr TGUID CLSID_Order = TGUID::FromLiteral("{6A0C5E1B-2D3F-4A5B-8C7D-9E0F1A2B3C4D}");

TEST(CommonDataSetLoadCache, IsMadeOnceOnFirstReadWithOneHookCall) {
  TObjectSpaceRows data;
  const Ref<IKxBusinessObjectLoadCache> first = data.ExternalLoadCache();  // LoadCache is off
  ASSERT_TRUE(first);
  EXPECT_EQ(data.ExternalLoadCache(), first);
  EXPECT_EQ(data.created, 1);
}

TEST(CommonDataSetLoadCache, ClosingEmptiesItOnlyWithLoadCacheOn) {
  for (bool loadCache : {false, true}) {
    SCOPED_TRACE(loadCache);
    TObjectSpaceRows data;
    data.SetLoadCache(loadCache);
    // The object has to be in the space before the cache is asked to load it; LoadCount then tells
    // how many requests got past the cache.
    data.space->Store(CLSID_Order, u"0000000001");
    data.FieldDefs().Add(u"Price", ftInteger);
    data.Open();
    data.ExternalLoadCache()->LoadBusinessObject(CLSID_Order, u"0000000001", false);
    data.Close();
    data.ExternalLoadCache()->LoadBusinessObject(CLSID_Order, u"0000000001", false);
    // With LoadCache off, the second request is served from the cache, so the space sees 1 load.
    // With it on, Close has emptied the cache and the same request loads again, giving 2.
    EXPECT_EQ(data.space->LoadCount(CLSID_Order, u"0000000001"), loadCache ? 2 : 1);
  }
}

TEST(CommonDataSetLoadCache, ClosingWithoutACacheMakesNone) {
  TObjectSpaceRows data;
  data.SetLoadCache(true);
  data.FieldDefs().Add(u"Price", ftInteger);
  data.Open();
  data.Close();
  // LoadCache is on, so Close has a cache to empty in principle, but it must not create one just
  // for that.
  EXPECT_EQ(data.created, 0);
}

TEST(CommonDataSetInterfaces, LoadCacheIsAPublishedPropertyOffAtCreation) {
  TRowsCommonDataSet data;
  EXPECT_FALSE(data.LoadCache());
  // Looks the property up by its name at run time, which works only for properties registered in
  // the class information.
  PPropInfo prop = data.ClassInfo()->FindProperty(u"LoadCache");
  ASSERT_NE(prop, nullptr);
  data.SetLoadCache(true);
  EXPECT_TRUE(data.LoadCache());
}

}  // namespace
}  // namespace kx
