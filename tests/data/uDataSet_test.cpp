/*
 * Tests the dataset layer shared by descendants, working through TRowsDataSet, a test dataset
 * whose rows each test supplies. Most tests define fields, open the dataset, append rows, and then
 * check field values, buffer offsets, event notices or the exact text of an exception. The fixture
 * links a master and a detail dataset through a data source and counts how often the detail
 * reopens. Application context, dataset log and exception handler are shared by the whole process,
 * so a test that swaps one in puts the old one back or clears it at its end.
 */
#include "data/uDataSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/RowsDataSet.h"
#include "data/iKCLDialogs.h"
#include "app/iProfilerACe.h"
#include "fakes/FakeAppServices.h"
#include "fakes/FakeProfiler.h"
#include "fakes/Utf8Text.h"
#include "platform/db/DBTestSupport.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/Forms.h"

namespace kx {
namespace {

using test::ExceptionText;
using test::TRowsDataSet;

using test::Text;

// "ID" (integer), "Name" (wide string of 10), rows (1, "One"), (2, "Two"), (3, "Three").
void Fill(TRowsDataSet& AData, StringView AName = u"Rows") {
  // The name matters to callers: it prefixes messages, as in "Rows: filter failed" in the filter
  // tests.
  AData.SetName(String(AName));
  AData.FieldDefs().Add(u"ID", ftInteger);
  AData.FieldDefs().Add(u"Name", ftWideString, 10);
  // The definitions have to be complete before this call, because opening builds the fields and
  // the record layout from them.
  AData.Open();
  AData.AppendRecord({1, String(u"One")});
  AData.AppendRecord({2, String(u"Two")});
  AData.AppendRecord({3, String(u"Three")});
  // Appending leaves the cursor on the last row. Going back to the first lets callers rely on ID 1
  // being current.
  AData.First();
}

// Creates a field object owned by the dataset and attaches it before opening. A dataset with such
// fields no longer counts as having default fields. The order of the calls sets the order of the
// fields, and so the offsets in the record.
template <class TFieldClass>
TFieldClass* AddField(TDataSet& AData, StringView AName, TFieldKind AKind = fkData, int ASize = 0) {
  auto* field = new TFieldClass(&AData);
  field->SetFieldName(String(AName));
  // Zero means no size was asked for, so the default of the field class stays.
  if (ASize != 0) field->SetSize(ASize);
  field->SetFieldKind(AKind);
  // Attaching comes last, when name, size and kind are already set.
  field->SetDataSet(&AData);
  return field;
}

// ---------------------------------------------------------------------------------------------
// The record layout

TEST(RecordLayout, PlacesDataFieldsCalculatedAreaBlobCacheRecordInformationAndBookmark) {
  // Traces one record: ID takes 4 bytes, a wide string of 10 takes (10 + 1) * 2 = 22 with its
  // terminator, the memo takes none in the data area, and Code takes 2, which gives 4 + 22 + 2 =
  // 28. After that come 5 bytes for the calculated field, 8 for the cache slot of the one blob, 16
  // of record information and 4 of bookmark, 61 in total.
  TRowsDataSet data;
  auto* id = AddField<TIntegerField>(data, u"ID");
  auto* calc = AddField<TIntegerField>(data, u"Twice", fkCalculated);
  auto* name = AddField<TWideStringField>(data, u"Name", fkData, 10);
  auto* memo = AddField<TWideMemoField>(data, u"Note");
  auto* code = AddField<TSmallintField>(data, u"Code");
  data.Open();
  EXPECT_EQ(data.FieldOffset(id), 0);
  EXPECT_EQ(data.FieldOffset(calc), 4);  // the running offset, occupying nothing
  EXPECT_EQ(data.FieldOffset(name), 4);
  EXPECT_EQ(data.FieldOffset(memo), 26);
  EXPECT_EQ(data.FieldOffset(code), 26);
  EXPECT_EQ(data.RecordSize(), 28);
  EXPECT_EQ(data.BlobCacheOfs(), 28 + 5);  // one flag byte and four data bytes of the calculated field
  EXPECT_EQ(data.RecInfoOfs(), 33 + 8);
  EXPECT_EQ(data.BookmarkOfs(), 41 + 16);
  EXPECT_EQ(data.RecBufSize(), 57 + 4);
  data.Close();
  // Offsets exist only while the dataset is open; a closed one answers -1.
  EXPECT_EQ(data.FieldOffset(id), -1);
}

TEST(RecordLayout, OnlyDataFieldsCountAgainstTheDataAreaLimit) {
  // Both limits, for the data area and for the whole buffer, fail with this same message.
  const std::string expected =
      "EKxDataSetException: Bola prekročená max. veľkosť alokovanej pamäti pre riadok datasetu.\r\n"
      "K tejto situácii môže dôjsť, pokiaľ select dopyt vracia viac stĺpcov s text. výrazmi.\r\n"
      "Pokiaľ bola použitá konštrukcia pre vrátenie všetkých stĺpcov (select * from ...), je vhodné vrátiť len "
      "stĺpce, ktoré sú skutočne potrebné.\r\n"
      "Pokiaľ sa vracajú len stĺpce, ktoré sú potrebné, pretypujte stĺpce pomocou CAST funkcie na text. typ s "
      "určenou dĺžkou.";
  {
    SCOPED_TRACE("data fields over 65535 bytes");
    TRowsDataSet data;
    data.FieldDefs().Add(u"A", ftBytes, 40000);
    // 40000 + 25536 = 65536, one byte more than the limit.
    data.FieldDefs().Add(u"B", ftBytes, 25536);
    EXPECT_EQ(Text(ExceptionText([&] { data.Open(); })), expected);
    EXPECT_FALSE(data.Active());
  }
  {
    SCOPED_TRACE("blob and calculated fields do not count");
    TRowsDataSet data;
    // The memo adds an 8 byte cache slot and the calculated field 5 bytes behind the data area.
    // The whole buffer is then 65033 bytes, still within 65535.
    AddField<TBytesField>(data, u"A", fkData, 65000);
    AddField<TMemoField>(data, u"Memo");
    AddField<TIntegerField>(data, u"Calc", fkCalculated);
    data.Open();
    EXPECT_EQ(data.RecordSize(), 65000);
    EXPECT_EQ(data.RecBufSize(), 65000 + 5 + 8 + 16 + 4);
  }
  {
    SCOPED_TRACE("a data area that fits but a whole buffer that does not");
    TRowsDataSet data;
    // 65530 passes as a data area, but with 16 bytes of record information and 4 of bookmark the
    // buffer needs 65550.
    data.FieldDefs().Add(u"A", ftBytes, 65530);
    EXPECT_EQ(Text(ExceptionText([&] { data.Open(); })), expected);
    EXPECT_FALSE(data.Active());
  }
}

// ---------------------------------------------------------------------------------------------
// Reading fields

TEST(FieldRead, ANilValueBufferAnswersTrueForEveryField) {
  // IsNull asks for the data without giving a buffer, and that question is answered with true for
  // every field. A calculated field without a value therefore reports that it is not null; only a
  // read into a real buffer tells the difference.
  TRowsDataSet data;
  AddField<TIntegerField>(data, u"ID");
  auto* calc = AddField<TIntegerField>(data, u"Calc", fkCalculated);
  data.Open();
  data.AppendRecord({5});
  EXPECT_FALSE(data.FieldByName(u"ID")->IsNull());
  EXPECT_FALSE(calc->IsNull());
  // A marker value: it must still be 7 after the failed read, which shows that the caller's
  // variable is left alone.
  std::int32_t value = 7;
  EXPECT_FALSE(calc->GetData(&value));  // the calculated field has no value
  EXPECT_EQ(value, 7);
}

TEST(FieldRead, DatesAndTimesAreNormalised) {
  TRowsDataSet data;
  data.FieldDefs().Add(u"D", ftDate);
  data.FieldDefs().Add(u"T", ftTime);
  data.FieldDefs().Add(u"DT", ftDateTime);
  data.Open();
  data.Append();
  const std::int32_t zeroDay = 0;
  const std::int32_t negativeTime = -5;
  const double zeroStamp = 0;
  // The raw bytes are written straight into the record buffer, because the field setters would not
  // produce these out of range values.
  std::memcpy(data.FieldBytes(data.FieldByName(u"D")), &zeroDay, 4);
  std::memcpy(data.FieldBytes(data.FieldByName(u"T")), &negativeTime, 4);
  std::memcpy(data.FieldBytes(data.FieldByName(u"DT")), &zeroStamp, 8);
  // Starting from -1 makes sure that the expected results come from the read and not from the
  // initial values.
  std::int32_t day = -1;
  std::int32_t msecs = -1;
  double stamp = -1;
  ASSERT_TRUE(data.FieldByName(u"D")->GetData(&day));
  ASSERT_TRUE(data.FieldByName(u"T")->GetData(&msecs));
  ASSERT_TRUE(data.FieldByName(u"DT")->GetData(&stamp));
  // A day below 1 is raised to 1, a negative time to 0. The stamp counts milliseconds, so day 1 at
  // midnight is 1 * MSecsPerDay + 0.
  EXPECT_EQ(day, 1);
  EXPECT_EQ(msecs, 0);
  EXPECT_EQ(stamp, double{MSecsPerDay});  // day 1 at midnight
  // A real value passes unchanged.
  const TDateTime when = EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 10, 500);
  data.FieldByName(u"DT")->SetAsDateTime(when);
  // The tolerance is in days: 1e-8 of a day is about 0.86 ms, enough for rounding but less than
  // one millisecond.
  EXPECT_NEAR(data.FieldByName(u"DT")->AsDateTime(), when, 1e-8);
}

TEST(FieldRead, ACalculatedFieldInAnUnexpectedStateFailsAnAssertion) {
  TRowsDataSet data;
  AddField<TIntegerField>(data, u"ID");
  auto* calc = AddField<TIntegerField>(data, u"Calc", fkCalculated);
  data.Open();
  data.AppendRecord({5});
  data.Edit();
  // Forces a state in which calculated fields have no defined source buffer. ExceptionText catches
  // the exception, so the saved state is restored before anything is checked.
  const TDataSetState saved = data.SwapState(dsOldValue);
  const std::string text = Text(ExceptionText([&] { calc->AsInteger(); }));
  data.SwapState(saved);
  // rfind with position 0 matches only at the start of the text, so whatever follows the prefix in
  // the assertion message is not fixed by the test.
  EXPECT_EQ(text.rfind("EAssertionFailed: Neznámy stav datasetu pri volaní GetFieldData", 0), 0u) << text;
}

// ---------------------------------------------------------------------------------------------
// Writing fields

// Counts the field-change notices of every field by name.
struct ChangeCounter {
  std::vector<std::string> changes;
  void OnChange(TField* AField) { changes.push_back(Text(AField->FieldName())); }
  // The field keeps a pointer to this counter, so the counter must exist for as long as the field
  // can send notices.
  void Watch(TField* AField) { AField->OnChange = TFieldNotifyEvent::Of<&ChangeCounter::OnChange>(this); }
};

TEST(FieldWrite, ACalculatedFieldNotifiesOnlyRealChanges) {
  TRowsDataSet data;
  auto* id = AddField<TIntegerField>(data, u"ID");
  auto* twice = AddField<TIntegerField>(data, u"Twice", fkCalculated);
  // Holds the two fields so that the handler can compute Twice as ID * 2. The null check keeps it
  // from calculating on a record whose ID is not filled in yet.
  struct Calc {
    TField* id;
    TField* twice;
    void Run(TDataSet*) {
      if (!id->IsNull()) twice->SetAsInteger(id->AsInteger() * 2);
    }
  } calc{id, twice};
  data.OnCalcFields = TDataSetNotifyEvent::Of<&Calc::Run>(&calc);
  data.Open();
  // Only ID is given; the calculation event supplies 21 * 2 = 42 for Twice.
  data.AppendRecord({21});
  ChangeCounter counter;
  // Watching starts after the row was calculated, so the notices counted come from the edit below.
  counter.Watch(twice);
  data.Edit();
  // A write is compared with the value held for the record: 42 over 42 is silent, 43 over 42
  // counts as a change, and so does null over 43.
  twice->SetAsInteger(42);  // the value the snapshot holds
  EXPECT_TRUE(counter.changes.empty());
  twice->SetAsInteger(43);
  EXPECT_EQ(counter.changes.size(), 1u);
  twice->Clear();  // null over a value
  EXPECT_EQ(counter.changes.size(), 2u);
}

TEST(FieldWrite, StatesAndReadOnlyFields) {
  TRowsDataSet data;
  Fill(data);
  TField* id = data.FieldByName(u"ID");
  // The dataset is still browsing here, and the state is what the write is refused for. Once in
  // edit mode the same write fails on the read-only flag instead.
  EXPECT_EQ(Text(ExceptionText([&] { id->SetAsInteger(9); })),
            "EKxDatabaseError: Dataset not in edit or insert mode");
  id->SetReadOnly(true);
  data.Edit();
  EXPECT_EQ(Text(ExceptionText([&] { id->SetAsInteger(9); })), "EDatabaseError: Field 'ID' cannot be modified");
  data.Cancel();
  // While a filter event runs the read-only field may be written, without a change notice.
  ChangeCounter counter;
  counter.Watch(id);
  // Each run adds 100 to the ID in the buffer of the record being filtered. Record 1 becomes 101
  // and is rejected, record 2 becomes 102 and is accepted. The result holds the text of the latest
  // run only.
  struct Filter {
    TField* id;
    std::string result;
    void Run(TDataSet*, bool& AAccept) {
      result = Text(ExceptionText([&] { id->SetAsInteger(id->AsInteger() + 100); }));
      AAccept = id->AsInteger() > 101;
    }
  } filter{id, ""};
  data.OnFilterRecord = TFilterRecordEvent::Of<&Filter::Run>(&filter);
  data.SetFiltered(true);
  // Moving to the first record runs the filter until a record is accepted.
  data.First();
  EXPECT_EQ(filter.result, "<no exception>");
  EXPECT_EQ(id->AsInteger(), 102);  // the first record is hidden; the second was changed in its buffer
  EXPECT_TRUE(counter.changes.empty());
}

TEST(FieldWrite, ADataFieldWriteValidatesStoresAndNotifies) {
  TRowsDataSet data;
  Fill(data);
  TField* name = data.FieldByName(u"Name");
  // The validate handler reads the pending value from ValueBuffer, as it runs before the value is
  // stored; the change handler reads the field itself, which by then holds the new value. The
  // shared log proves this order.
  std::vector<std::string> log;
  struct Watch {
    std::vector<std::string>* log;
    void Validate(TField* AField) {
      // The pending wide string ends with a null character, which is what lets it be read as a
      // plain pointer.
      log->push_back("validate:" + Text(String(static_cast<const char16_t*>(AField->ValueBuffer()))));
    }
    void Change(TField* AField) { log->push_back("change:" + Text(AField->AsString())); }
  } watch{&log};
  name->OnValidate = TFieldNotifyEvent::Of<&Watch::Validate>(&watch);
  name->OnChange = TFieldNotifyEvent::Of<&Watch::Change>(&watch);
  data.Edit();
  name->SetAsString(u"Uno");
  EXPECT_EQ(log, (std::vector<std::string>{"validate:Uno", "change:Uno"}));
  EXPECT_TRUE(data.Modified());
  data.Post();
  // Checks the stored row and not the field, so it shows that Post carried the value out of the
  // edit buffer.
  EXPECT_EQ(Text(data.Rows(0).ParamByName(u"Name")->GetAsString()), "Uno");
}

TEST(FieldWrite, AStateWithoutRecordBufferIsRefusedWithoutTouchingMemory) {
  TRowsDataSet data;
  Fill(data);
  // Neither state offers a record buffer to write to. The write has to fail with the ordinary
  // state error before it reaches memory, and the ID read afterwards must still be 1.
  for (TDataSetState state : {dsSetKey, dsInternalCalc}) {
    SCOPED_TRACE(state);
    const TDataSetState saved = data.SwapState(state);
    const std::string text = Text(ExceptionText([&] { data.FieldByName(u"ID")->SetAsInteger(7); }));
    data.SwapState(saved);
    EXPECT_EQ(text, "EKxDatabaseError: Dataset not in edit or insert mode");
  }
  EXPECT_EQ(data.FieldByName(u"ID")->AsInteger(), 1);
}

// ---------------------------------------------------------------------------------------------
// The filter hook

TEST(RecordFilter, AFailingFilterIsShownAndLeavesStateAndModifiedAsTheyWere) {
  TRowsDataSet data;
  Fill(data);
  std::vector<std::string> shown;
  // The filter's exception does not reach the caller; it goes to this handler with the dataset as
  // sender. That is why the sender can be cast to a component to get its name.
  Application()->OnException = [&](TObject* ASender, const Exception& E) {
    shown.push_back(Text(static_cast<TComponent*>(ASender)->GetName()) + ": " + Text(E.Message()));
  };
  // Sets the answer before it throws, so the test can see that the value left in AAccept is the
  // one used.
  struct Filter {
    void Run(TDataSet*, bool& AAccept) {
      AAccept = false;
      throw Exception(u"filter failed");
    }
  } filter;
  data.SetFiltered(true);  // no filter event yet: nothing is filtered
  // An open, modified edit gives the filter call something to disturb: both the edit state and the
  // modified flag must survive the failure.
  data.Edit();
  data.FieldByName(u"ID")->SetAsInteger(10);
  ASSERT_TRUE(data.Modified());
  data.OnFilterRecord = TFilterRecordEvent::Of<&Filter::Run>(&filter);
  TRecordBuffer record;
  ASSERT_TRUE(data.GetActiveRecBuf(record));
  EXPECT_FALSE(data.RecordFilter(record));  // Accept as it was when the event failed
  EXPECT_EQ(shown, (std::vector<std::string>{"Rows: filter failed"}));
  EXPECT_EQ(data.State(), dsEdit);
  EXPECT_TRUE(data.Modified());
  // The handler captures local variables by reference and must be removed before they go out of
  // scope.
  Application()->OnException = nullptr;
}

TEST(RecordFilter, WithoutFilterEveryRecordIsAccepted) {
  TRowsDataSet data;
  Fill(data);
  struct Filter {
    int calls = 0;
    void Run(TDataSet* ADataSet, bool& AAccept) {
      ++calls;
      AAccept = ADataSet->FieldByName(u"ID")->AsInteger() != 2;
    }
  } filter;
  data.OnFilterRecord = TFilterRecordEvent::Of<&Filter::Run>(&filter);
  // An event is assigned but filtering is off, so the record is accepted without calling the
  // event, as the zero count confirms.
  EXPECT_TRUE(data.IsCurrentRecordAccepted());
  EXPECT_EQ(filter.calls, 0);
  data.SetFiltered(true);
  data.First();
  std::vector<int> ids;
  while (!data.Eof()) {
    ids.push_back(data.FieldByName(u"ID")->AsInteger());
    data.Next();
  }
  EXPECT_EQ(ids, (std::vector<int>{1, 3}));
  // After the loop the cursor stands at the end, so a current record is needed again before asking
  // whether it is accepted.
  data.First();
  EXPECT_TRUE(data.IsCurrentRecordAccepted());
}

// ---------------------------------------------------------------------------------------------
// Master and detail

class MasterDetail : public ::testing::Test {
 protected:
  // Leaves both datasets open with the master on its first record and the detail bound to ID, Code
  // and Name. Note stays out of the key, so the tests can change a master field that should not
  // matter.
  MasterDetail() {
    master.SetName(u"Master");
    master.FieldDefs().Add(u"ID", ftInteger);
    master.FieldDefs().Add(u"Code", ftWideString, 5);
    master.FieldDefs().Add(u"Name", ftWideString, 10);
    master.FieldDefs().Add(u"Note", ftWideString, 10);
    master.Open();
    master.AppendRecord({1, String(u"A"), String(u"First"), String(u"x")});
    master.AppendRecord({2, String(u"B"), String(u"Second"), String(u"y")});
    master.First();
    source.SetDataSet(&master);
    Fill(detail, u"Detail");
    // Fill leaves the dataset open, and master fields can only be set on a closed one.
    detail.Close();
    detail.SetMasterFields(u"ID; Code,Name");
    detail.SetMasterSource(&source);
    detail.Open();
  }

  // The declaration order matters: members are destroyed in reverse, so the detail goes first,
  // while the source and the master it depends on still exist.
  TRowsDataSet master;
  TDataSource source{nullptr};
  TRowsDataSet detail;
};

TEST_F(MasterDetail, SplitsTheMasterFieldNamesAtEverySeparator) {
  detail.Close();
  // Semicolon, comma, carriage return and line feed all separate names. Surrounding blanks are
  // dropped, and the run of separators at the end adds no empty names.
  detail.SetMasterFields(u"ID; Code,Name\r\nNote\n\r ,;");
  EXPECT_EQ(detail.MasterFieldNames(), (std::vector<String>{u"ID", u"Code", u"Name", u"Note"}));
}

TEST_F(MasterDetail, RefreshesTheDetailOnlyWhenTheMasterKeyValuesChange) {
  // The fixture has already opened the detail, so the counts are compared with this starting
  // value.
  const int opened = detail.OpenCount;
  master.Next();
  // The step from record 1 to 2 changes all three key values at once, yet the detail reopens just
  // once.
  EXPECT_EQ(detail.OpenCount, opened + 1);
  // Editing a field outside the key leaves the detail alone.
  master.Edit();
  master.FieldByName(u"Note")->SetAsString(u"z");
  master.Post();
  EXPECT_EQ(detail.OpenCount, opened + 1);
  // A key field changed.
  master.Edit();
  master.FieldByName(u"Code")->SetAsString(u"C");
  // The refresh comes with the change of the field itself, before the master is posted.
  EXPECT_EQ(detail.OpenCount, opened + 2);
  master.Post();
}

TEST_F(MasterDetail, AMasterInRefreshCurrentItemModeRefreshesOnEveryRecordChange) {
  const int opened = detail.OpenCount;
  master.RefreshCurrentItemMode = true;
  master.Edit();
  master.FieldByName(u"Note")->SetAsString(u"z");
  // Note is outside the key, so without this mode the edit would have no effect on the detail. The
  // exact number of refreshes is left open.
  EXPECT_GT(detail.OpenCount, opened);
  master.Cancel();
}

TEST_F(MasterDetail, TheLinkKeepsTheMasterValuesLastSeen) {
  TKxParameters values;
  // A second link over the same detail, used directly, so that its parameter filling can be seen
  // apart from the detail's own link.
  TKxMasterDataLink link(&detail);
  link.SetDataSource(&source);
  link.FillMasterParams(&values);
  EXPECT_EQ(Text(values.Text()), "ID=1;Code=A;Name=First;");
  master.Close();
  // The same list is filled again: with the master closed its three entries are removed, so no
  // stale key values remain.
  link.FillMasterParams(&values);
  EXPECT_EQ(values.Count(), 0);
}

TEST_F(MasterDetail, MasterSourceAndFieldsAreGuarded) {
  TDataSource own(nullptr);
  // This source delivers the detail itself, so using it as the detail's master would close a loop.
  // The refused call leaves the earlier source in place.
  own.SetDataSet(&detail);
  EXPECT_EQ(Text(ExceptionText([&] { detail.SetMasterSource(&own); })),
            "EKxDatabaseError: Circular datalinks are not allowed");
  EXPECT_EQ(detail.MasterSource(), &source);
  EXPECT_EQ(Text(ExceptionText([&] { detail.SetMasterFields(u"ID"); })),
            "EDatabaseError: Detail: Cannot perform this operation on an open dataset");
}

// ---------------------------------------------------------------------------------------------
// The parent form

class ProviderForm : public TForm, public IKxFormProvider {
 public:
  using TForm::TForm;
  // The form that GetForm hands out; null until a test sets it.
  TCustomForm* provided = nullptr;
  // Answers for the two interfaces it supports and clears the result pointer for others, so a
  // caller never sees an old value there.
  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override {
    if (AIID == IKxFormProvider::IID || AIID == IInterface::IID) {
      *AObj = static_cast<IKxFormProvider*>(this);
      return S_OK;
    }
    *AObj = nullptr;
    return E_NOINTERFACE;
  }
  // No references are counted: the form lives as long as its C++ scope, whatever interface
  // pointers to it exist.
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }
  TCustomForm* GetForm(bool) override { return provided; }
};

TEST(FindParentForm, SearchesTheOwnerThroughFramesThenTheMastersOwner) {
  TForm form(nullptr);
  {
    SCOPED_TRACE("owned by the form");
    TRowsDataSet data(&form);
    EXPECT_EQ(data.FindParentForm(), &form);
  }
  {
    SCOPED_TRACE("owned by a frame that the form owns");
    // The form owns this frame and frees it, so the test does not delete it.
    auto* frame = new TCustomFrame(&form);
    TRowsDataSet data(frame);
    EXPECT_EQ(data.FindParentForm(), &form);
  }
  {
    SCOPED_TRACE("owned by a frame without owner, placed on the form");
    TCustomFrame frame(nullptr);
    // With no owner to follow, the search has to go on through the visual parent.
    frame.SetParent(&form);
    TRowsDataSet data(&frame);
    EXPECT_EQ(data.FindParentForm(), &form);
    // The frame is detached before its scope ends, so the form does not keep it as a child.
    frame.SetParent(nullptr);
  }
  {
    SCOPED_TRACE("a redirecting owner");
    ProviderForm provider(nullptr);
    // The owner is a form itself, but the form it provides is the one expected.
    provider.provided = &form;
    TRowsDataSet data(&provider);
    EXPECT_EQ(data.FindParentForm(), &form);
  }
  {
    SCOPED_TRACE("no form of its own: the master data source's owner");
    TDataSource source(&form);
    TRowsDataSet master;
    master.FieldDefs().Add(u"ID", ftInteger);
    source.SetDataSet(&master);
    // A plain component leads to no form, which forces the search on to the owner of the master's
    // data source. Without that source the answer is null.
    TComponent owner(nullptr);
    TRowsDataSet data(&owner);
    data.SetMasterSource(&source);
    EXPECT_EQ(data.FindParentForm(), &form);
    data.SetMasterSource(nullptr);
    EXPECT_EQ(data.FindParentForm(), nullptr);
    // The dataset's own form comes first.
    TForm own(nullptr);
    TRowsDataSet ownedData(&own);
    ownedData.SetMasterSource(&source);
    EXPECT_EQ(ownedData.FindParentForm(), &own);
    ownedData.SetMasterSource(nullptr);
  }
}

// ---------------------------------------------------------------------------------------------
// Profiling, log lines, errors

TEST(DataSetProfiler, IsTakenFromTheProfilerServiceOnceItIsThere) {
  Ref<fakes::TFakeApplicationContext> context = MakeRef<fakes::TFakeApplicationContext>();
  // Kept so that the fake context can be taken out again at the end of the test.
  const Ref<IKxApplicationContext> previousContext = ApplicationContext();
  SetApplicationContext(Ref<IKxApplicationContext>(context.get()));
  TRowsDataSet data;
  data.FieldDefs().Add(u"ID", ftInteger);
  data.Open();  // no profiler service yet: nothing measured
  data.Close();
  Ref<fakes::TRecordingProfiler> profiler = MakeRef<fakes::TRecordingProfiler>(u"DT");
  // The temporary reference lives until the end of the whole statement, so the service is still
  // alive while the context receives it.
  context->RegisterExtension(IKxProfilerACe::IID,
                             Ref<IInterface>(static_cast<IKxProfilerACe*>(
                                 MakeRef<fakes::TFakeProfilerService>(Ref<IKxProfiler>(profiler.get())).get())));
  // The dataset was opened once without a profiler and must look for the service again. The one
  // enter and exit pair belongs to this second opening.
  data.Open();
  EXPECT_EQ(profiler->calls,
            (std::vector<std::string>{"Enter TRowsDataSet.InternalOpen", "Exit TRowsDataSet.InternalOpen"}));
  EXPECT_EQ(As<IKxProfilerProperty>(static_cast<IInterface*>(static_cast<TDataSet*>(&data)))->GetProfiler(),
            Ref<IKxProfiler>(profiler.get()));
  data.Close();
  SetApplicationContext(previousContext);
}

TEST(DataSetLogLines, EnterAndOtherLevelsCarryTheTextLeaveOnlyTheMethod) {
  fakes::TFakeLog log;
  // Setting a log returns the previous one, which has to be put back before the local log is
  // destroyed.
  TKxMonitorLog* previous = SetDataSetLog(&log);
  TRowsDataSet data;
  data.SetName(u"Orders");
  data.LogEvent(llText, u"Seek", u"ID=5");
  data.LogEvent(llEnter, u"InternalOpen", u"");
  data.LogEvent(llLeave, u"InternalOpen", u"ignored");
  std::vector<std::string> lines;
  for (const auto& event : log.events) lines.push_back(Text(event.text));
  // Each call writes two entries. Normal lines are method, blank, text, blank, so the empty text
  // of InternalOpen leaves two blanks at the end. Enter adds "-->" as the second entry, and leave
  // drops its text, here "ignored".
  EXPECT_EQ(lines, (std::vector<std::string>{"TRowsDataSet(Orders).Seek ID=5 ", "",
                                             "TRowsDataSet(Orders).InternalOpen  ", "-->",
                                             "<-- (TRowsDataSet(Orders).InternalOpen)", ""}));
  log.events.clear();
  log.SetEnabled(false);
  data.LogEvent(llText, u"Seek", u"ID=5");
  EXPECT_TRUE(log.events.empty());
  SetDataSetLog(previous);
}

TEST(RaiseDatabaseError, PrefixesANamedComponentAndKeepsTheCode) {
  TComponent named(nullptr);
  named.SetName(u"Orders");
  TComponent unnamed(nullptr);
  // Caught by hand because ExceptionText returns only text, while the error code must be checked
  // too. FAIL covers the case that nothing is thrown.
  try {
    TKxCustomDataSet::RaiseDatabaseError(u"Record locked", &named, 42);
    FAIL();
  } catch (const EKxDatabaseError& e) {
    EXPECT_EQ(Text(e.Message()), "Orders: Record locked");
    EXPECT_EQ(e.ErrorCode(), 42);
  }
  // A component without a name and a null component give the same message, with no prefix and no
  // stray colon.
  EXPECT_EQ(Text(ExceptionText([&] { TKxCustomDataSet::RaiseDatabaseError(u"Record locked", &unnamed, 0); })),
            "EKxDatabaseError: Record locked");
  EXPECT_EQ(Text(ExceptionText([&] { TKxCustomDataSet::RaiseDatabaseError(u"Record locked", nullptr, 0); })),
            "EKxDatabaseError: Record locked");
}

// ---------------------------------------------------------------------------------------------
// Defaults, parameters, blob cache

TEST(CustomDataSet, DefaultFieldsDataParamsAndBlobCache) {
  TRowsDataSet data;
  // True as long as no field objects were attached by hand; the first AddField turns it off.
  EXPECT_TRUE(GetDefaultFields(&data));
  AddField<TIntegerField>(data, u"ID");
  auto* memo = AddField<TWideMemoField>(data, u"Note");
  EXPECT_FALSE(GetDefaultFields(&data));
  TKxParameters params;
  params.NewFromDataType(dtInteger, u"Year")->SetAsInteger(2024);
  data.SetDataParams(&params);
  EXPECT_EQ(data.DataParams()->ParamAsInteger(u"Year", 0), 2024);
  // The dataset keeps its own copy of the parameters, so the caller's list and the dataset's are
  // different objects.
  EXPECT_NE(data.DataParams(), &params);
  EXPECT_FALSE(data.DirectFieldReading());
  data.Open();
  data.Append();
  TRecordBuffer record;
  ASSERT_TRUE(data.GetActiveRecBuf(record));
  // The first request creates the stream for this field and record, and a second one returns the
  // same stream.
  TStream* stream = data.BlobCacheStream(memo, record);
  EXPECT_EQ(data.BlobCacheStream(memo, record), stream);
  stream->WriteBuffer("ab", 2);
  data.FreeBlobCache(record);
  // After the cache is freed the old pointer is not used again; a new request gives an empty
  // stream without the two bytes written before.
  EXPECT_EQ(data.BlobCacheStream(memo, record)->Size(), 0);
  data.Cancel();
}

}  // namespace
}  // namespace kx
