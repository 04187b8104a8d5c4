/*
 * Tests a dataset that shows the rows belonging to the object a header dataset currently stands
 * on. The fixture builds the chain from a fake object space to a header dataset, a data source and
 * the rows dataset, and leaves the last link open so that a test can set handlers first. A test
 * seeds header objects with their rows, opens the header, links the rows to the source and opens
 * them. From then on control runs both ways: row edits put the header into edit mode and refresh
 * its fields, while posts, cancels and notices of the header reach the rows. The tests check both
 * ends, the records shown and the moniker collection that the header object holds.
 */
#include "data/uKxNotPositionedRowsObjectDataSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/KxScriptedDialogs.h"
#include "app/uSimpleIOC.h"
#include "bo/uKeysDefinition.h"
#include "core/KxCoreStartup.h"
#include "core/uKxError.h"
#include "fakes/ArrayDataSet.h"
#include "fakes/FakeBusinessLayer.h"
#include "fakes/FakeKeysStructure.h"

namespace kx {
namespace rows_dataset {
namespace {

using fakes::TFakeBusinessObject;
using fakes::TFakeBusinessObjectSpace;
using fakes::TFakeMoniker;
using fakes::TFakeMonikerCollection;

const TGUID kHeader = KRLGuid::ToGuid(u"{6D2A9F14-3B7C-4E85-A1D0-5C9E2B7F4A36}");
const TGUID kRow = KRLGuid::ToGuid(u"{B83E5D27-0F4A-4C19-9E6B-2A7D1C5F8E40}");

// Gives gtest a narrow string that it can print and that compares with plain literals.
std::string Text(const String& AText) { return StringToUtf8(AText); }

// A header dataset over the header objects it is given.
class THeaderDataSet : public TKxObjectDataSet {
 public:
  THeaderDataSet() : TKxObjectDataSet(nullptr) {}
  // Closes while the object is still a THeaderDataSet, so virtual calls made by Close reach this
  // class. Exceptions are swallowed because one that leaves a destructor ends the program.
  ~THeaderDataSet() override {
    Destroying();
    try {
      Close();
    } catch (...) {
    }
  }
  // The base opens first and the monikers are added afterwards. The list is read at the moment of
  // opening, so a header object seeded later shows up after the next Open.
  void DoOpen() override {
    TKxObjectDataSet::DoOpen();
    for (const auto& moniker : seed) AddMoniker(moniker);
  }
  std::vector<Ref<IKxBusinessMoniker>> seed;
};

// Supplies a constructor without an owner, so the tests can hold the dataset in a unique_ptr or on
// the stack.
class TRowsDataSet : public TKxNotPositionedRowsObjectDataSet {
 public:
  TRowsDataSet() : TKxNotPositionedRowsObjectDataSet(nullptr) {}
};

// A row that marks further rows for deletion with itself, as a document line marks the lines
// that depend on it.
class TRowWithDependents : public TFakeBusinessObject {
 public:
  using TFakeBusinessObject::TFakeBusinessObject;
  // Sets the state of the dependents directly instead of calling their MarkForDelete, so the
  // marking goes one level deep and two rows that name each other cannot recurse.
  void MarkForDelete() override {
    TFakeBusinessObject::MarkForDelete();
    for (const auto& dependent : dependents) dependent->state.Include(osMarkForDelete);
  }
  std::vector<Ref<TFakeBusinessObject>> dependents;
};

// What the datasets tell: after-update of the header's fields, header changes, notices.
struct TListener {
  // Counts the header's OnAfterUpdateFields. The tests read it as the number of times the rows
  // refreshed the header.
  int headerUpdates = 0;
  std::vector<std::string> events;
  std::vector<std::pair<TKxDataDataSet*, std::int32_t>> notices;
  void HeaderUpdated(void*) { ++headerUpdates; }
  void BeforeSet(TDataSet* ADataSet) { events.push_back("before " + Text(ADataSet->GetName())); }
  void AfterSet(TDataSet* ADataSet) { events.push_back("after " + Text(ADataSet->GetName())); }
  void Notice(TKxDataDataSet* ASender, std::int32_t ACode) { notices.push_back({ASender, ACode}); }
};

// Holds the fakes, the header, its source and the rows as members, so that TearDown can free them
// in a fixed order instead of leaving it to the member destructors.
class RowsDataSet : public ::testing::Test {
 protected:
  void SetUp() override {
    // The core is started before the unit of the rows dataset, and TearDown finalizes the two in
    // the opposite order.
    InitializeKxCore();
    InitializeNotPositionedRowsObjectDataSet();
    dialogs_ = MakeRef<TKxScriptedDialogs>();
    SetDialogs(Ref<IKxDialogs>(dialogs_.get()));
    space_ = MakeRef<TFakeBusinessObjectSpace>();
    // The dummy object of a class carries its field list. The names match those given to AddField
    // for the datasets below, Total for the header and Qty for the rows.
    space_->Dummy(kHeader)->AddField(u"Total", 1, dtInteger);
    space_->Dummy(kRow)->AddField(u"Qty", 1, dtInteger);

    header_ = std::make_unique<THeaderDataSet>();
    header_->SetName(u"Header");
    header_->SetOnGetObjectSpace(TKxOnGetObjectSpaceEvent::Of<&RowsDataSet::GiveSpace>(this));
    header_->SetBusinessObjectCLSID(KRLGuid::Pack(kHeader));
    header_->OnAfterUpdateFields = TNotifyEvent::Of<&TListener::HeaderUpdated>(&listener_);
    AddField(header_.get(), u"Total");
    source_ = std::make_unique<TDataSource>(nullptr);
    source_->SetDataSet(header_.get());

    rows_ = std::make_unique<TRowsDataSet>();
    rows_->SetName(u"Rows");
    rows_->SetOnGetObjectSpace(TKxOnGetObjectSpaceEvent::Of<&RowsDataSet::GiveSpace>(this));
    rows_->SetBusinessObjectCLSID(KRLGuid::Pack(kRow));
    AddField(rows_.get(), u"Qty");
  }
  void TearDown() override {
    // The datasets go before the source and the object space they were given, and those before the
    // core is finalized. The header is freed while its source still exists.
    rows_.reset();
    header_.reset();
    source_.reset();
    space_ = nullptr;
    SetDialogs(nullptr);
    dialogs_ = nullptr;
    FinalizeNotPositionedRowsObjectDataSet();
    FinalizeKxCore();
  }

 public:
  // Public because test bodies are members of classes derived from the fixture, and there C++
  // refuses &RowsDataSet::GiveSpace for a protected member. Give below can stay protected, as it
  // is named inside the fixture itself.
  Ref<IKxObjectSpace> GiveSpace(TObject*) { return Ref<IKxObjectSpace>(static_cast<IKxObjectSpace*>(space_.get())); }

 protected:
  static void AddField(TDataSet* ADataSet, const String& AName) {
    // The dataset is passed as the field's owner, so no test deletes a field.
    TField* field = new TIntegerField(ADataSet);
    field->SetFieldName(AName);
    field->SetDataSet(ADataSet);
  }

  // A row object with its quantity, in the given state.
  Ref<TFakeBusinessObject> Row(const String& AOID, int AQty, TKxBusinessObjectStates AState = {}) {
    // Creates the object in the space's store and leaves the rest to the overload below.
    return Row(space_->Store(kRow, AOID), AQty, AState);
  }
  // Takes an object that the test made itself, which is how a TRowWithDependents gets into the
  // space. Adopting comes first, then the field, then its value.
  Ref<TFakeBusinessObject> Row(Ref<TFakeBusinessObject> AObject, int AQty, TKxBusinessObjectStates AState = {}) {
    space_->Adopt(AObject);
    AObject->AddField(u"Qty", 1, dtInteger);
    AObject->Value(u"Qty")->SetAsInteger(AQty);
    // Set last, so the row starts in exactly the given state whatever the value write did to it.
    AObject->state = AState;
    return AObject;
  }
  // A header object whose rows are the given ones, shown by the header dataset.
  Ref<TFakeMonikerCollection> Header(const String& AOID, std::vector<Ref<TFakeBusinessObject>> ARows) {
    Ref<TFakeBusinessObject> header = space_->Store(kHeader, AOID);
    Ref<TFakeMonikerCollection> rows = MakeRef<TFakeMonikerCollection>();
    rows->clsid = kRow;
    rows->objectSpace = space_.get();
    // Rows go in whatever their state, deleted ones included. Leaving them out of the display is
    // the work of the dataset under test.
    for (const auto& row : ARows) {
      Ref<TFakeMoniker> moniker = MakeRef<TFakeMoniker>(row);
      moniker->objectSpace = space_.get();
      rows->monikers.push_back(moniker);
    }
    header->rows = Ref<IKxBusinessMonikerCollection>(rows.get());
    Ref<TFakeMoniker> moniker = MakeRef<TFakeMoniker>(header);
    moniker->objectSpace = space_.get();
    // This only seeds the header, so it has to run before the header is opened. The returned
    // collection lets a test see what the header object holds, apart from what the dataset shows.
    header_->seed.push_back(moniker);
    return rows;
  }
  // Opens the header and links the rows to it, then opens the rows.
  void OpenBoth() {
    header_->Open();
    // The header is open by now, so the link is active at once. The order matters for the next
    // line: opening the rows without a header dataset throws.
    rows_->SetHeaderSource(source_.get());
    rows_->Open();
  }
  // The OIDs of the rows the dataset shows, in order.
  std::vector<String> Shown() {
    std::vector<String> oids;
    // Reads the items of the collection and not the records, so the cursor stays where the test
    // left it.
    const Ref<IKxMonikerDataCollection> items = rows_->GetCollection();
    for (int i = 0; i < rows_->Collection()->GetCount(); ++i) oids.push_back(items->GetMonikerItem(i)->MonikerOID());
    return oids;
  }
  // The header's side of Shown: the OIDs in the object's own collection, including rows that the
  // dataset leaves out.
  static std::vector<String> OIDs(const Ref<TFakeMonikerCollection>& ARows) {
    std::vector<String> oids;
    for (const auto& moniker : ARows->monikers) oids.push_back(moniker->object->oid);
    return oids;
  }

  // Inserts take the object the application gives instead of asking the header's rows.
  void GiveOnInsert(const Ref<IKxBusinessObject>& AObject) {
    // Kept in a member because the handler runs later, on Insert or Append, and must still find
    // the object then.
    given_ = AObject;
    rows_->OnInsertObject = TKxObjectDataSetInsertEvent::Of<&RowsDataSet::Give>(this);
  }
  void Give(TKxCustomDataSet*, Ref<IKxBusinessObject>& AObject) { AObject = given_; }

  TListener listener_;
  Ref<IKxBusinessObject> given_;
  Ref<TKxScriptedDialogs> dialogs_;
  Ref<TFakeBusinessObjectSpace> space_;
  std::unique_ptr<THeaderDataSet> header_;
  std::unique_ptr<TDataSource> source_;
  std::unique_ptr<TRowsDataSet> rows_;
};

// ---- The header link and the header dataset

TEST_F(RowsDataSet, TheHeaderLinkComesFromTheDataLayersContainerAndCountsItsOwnReferences) {
  IKxSimpleIOC* container = NotPositionedRowsObjectDataSetIOC();
  ASSERT_NE(container, nullptr);
  std::vector<TKxHeaderDataLink*> made;
  // The replaced factory notes each link it makes. The list holds bare pointers, which stay valid
  // only as long as a dataset or a test holds the link.
  container->Exchange(String(SKxHeaderDataLinkName), [&made]() -> Ref<IInterface> {
    auto* link = new TKxHeaderDataLink();
    made.push_back(link);
    return Ref<IInterface>(static_cast<IKxHeaderDataLink*>(link));
  });
  auto rows = std::make_unique<TRowsDataSet>();
  // Taken back right after the constructor has run, so that datasets made later get the usual
  // link. The count of one below shows that the constructor asks for a single link.
  container->RestoreAll();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(rows->HeaderLink().get(), static_cast<IKxHeaderDataLink*>(made[0]));

  // Held elsewhere, the link outlives its dataset and no longer reaches it.
  Header(u"H1", {});
  header_->Open();
  rows->SetHeaderSource(source_.get());
  EXPECT_EQ(rows->HeaderDataSet(), header_.get());
  // A second reference. With it the link survives the reset on the next line, and it stays active
  // because the source and the open header are still there.
  Ref<IKxHeaderDataLink> kept = rows->HeaderLink();
  rows.reset();
  EXPECT_TRUE(kept->Active());
  // Closing and reopening sends the link its usual calls while no rows dataset stands behind it. A
  // link that still pointed to its old dataset would reach freed memory here.
  header_->Close();
  header_->Open();
  EXPECT_EQ(kept->GetDataSet(), header_.get());
  kept = nullptr;  // the last reference frees the link and takes it off the source
  // Closes the header once more after the link is gone. A source that still listed the link would
  // call a freed object.
  header_->Close();
}

// Linking is two steps: the source is taken at once, the header dataset only when the link becomes
// active. The tests for the events, the notices and the change of header all rest on that
// difference.
TEST_F(RowsDataSet, TheHeaderDatasetFollowsTheLinkWhileItIsActive) {
  Header(u"H1", {});
  rows_->HeaderDatasetBeforeSet = TDataSetNotifyEvent::Of<&TListener::BeforeSet>(&listener_);
  rows_->HeaderDatasetAfterSet = TDataSetNotifyEvent::Of<&TListener::AfterSet>(&listener_);
  rows_->OnLinkedDatasetNotificationEvent =
      TKxLinkedDatasetNotificationEvent::Of<&TListener::Notice>(&listener_);

  // A closed header is not taken yet; opening it makes the link active.
  rows_->SetHeaderSource(source_.get());
  EXPECT_EQ(rows_->HeaderSource(), source_.get());
  EXPECT_EQ(rows_->HeaderDataSet(), nullptr);
  header_->Open();
  EXPECT_EQ(rows_->HeaderDataSet(), header_.get());
  // There is no "before" entry, as no header was held until now.
  EXPECT_EQ(listener_.events, std::vector<std::string>{"after Header"});
  // The rows are one of the header's linked datasets now.
  header_->NotifyLinkedDatasets(2);
  ASSERT_EQ(listener_.notices.size(), 1u);
  EXPECT_EQ(listener_.notices[0].first, header_.get());

  // Another header: the first lets go of the rows.
  THeaderDataSet other;
  other.SetName(u"Other");
  other.SetOnGetObjectSpace(TKxOnGetObjectSpaceEvent::Of<&RowsDataSet::GiveSpace>(this));
  other.SetBusinessObjectCLSID(KRLGuid::Pack(kHeader));
  AddField(&other, u"Total");
  other.Open();
  TDataSource otherSource(nullptr);
  otherSource.SetDataSet(&other);
  // Linking to a source whose dataset is open already makes the switch inside this call, without
  // another Open.
  rows_->SetHeaderSource(&otherSource);
  EXPECT_EQ(rows_->HeaderDataSet(), &other);
  // The event before the change names the header being left, the one after it names the new
  // header. That is why "before Header" precedes "after Other".
  EXPECT_EQ(listener_.events, (std::vector<std::string>{"after Header", "before Header", "after Other"}));
  listener_.notices.clear();
  header_->NotifyLinkedDatasets(2);
  EXPECT_TRUE(listener_.notices.empty());
  other.NotifyLinkedDatasets(2);
  EXPECT_EQ(listener_.notices.size(), 1u);
  // Moves the rows back to the fixture's header before the local dataset and source go out of
  // scope.
  rows_->SetHeaderSource(source_.get());
  EXPECT_EQ(rows_->HeaderDataSet(), header_.get());
}

// Both cases end in the same error: a source over an unsuitable dataset counts as no header at
// all, and HeaderDataSet stays null for it.
TEST_F(RowsDataSet, RowsNeedAnObjectHeaderDataset) {
  // No header at all, and a header source over a data set that is no object dataset.
  test::TArrayDataSet plain;
  // Has a Total field like the real header and is open too, so the refusal rests on the kind of
  // dataset and not on a missing field or a closed state.
  plain.FieldDefs().Add(u"Total", ftInteger, 0);
  plain.Open();
  TDataSource plainSource(nullptr);
  plainSource.SetDataSet(&plain);
  for (TDataSource* source : {static_cast<TDataSource*>(nullptr), &plainSource}) {
    SCOPED_TRACE(source == nullptr ? "no header source" : "plain header");
    rows_->SetHeaderSource(source);
    EXPECT_EQ(rows_->HeaderDataSet(), nullptr);
    try {
      rows_->Open();
      // Records the failure without leaving the loop, so the other case still runs.
      ADD_FAILURE() << "rows opened without a header dataset";
    } catch (const KxError& e) {
      EXPECT_EQ(e.ErrorCode(), KxErrNotAssignedHeaderDataSet);
      EXPECT_EQ(Text(e.Message()), "NotAssignedHeaderDataSet");
    }
    EXPECT_FALSE(rows_->Active());
  }
  // Lets go of the plain source before it is destroyed at the end of the test.
  rows_->SetHeaderSource(nullptr);
}

// Either side may be freed first, so each has to take itself out of the other. The test frees the
// rows, works on with the header, then builds new rows and frees the header.
TEST_F(RowsDataSet, AHeaderFreedFirstIsForgottenAndRowsFreedFirstAreLeftBehindByTheHeader) {
  Header(u"H1", {Row(u"R1", 1)});
  OpenBoth();
  // The rows go first: the header keeps neither their handlers nor their link back.
  rows_.reset();
  // The notice, post and cancel that follow are the paths by which a header reaches its rows. A
  // handler left behind by the freed dataset would be called here.
  header_->NotifyLinkedDatasets(1);
  header_->Edit();
  header_->Post();
  header_->Edit();
  header_->Cancel();

  // The header goes first: the rows forget it.
  rows_ = std::make_unique<TRowsDataSet>();
  rows_->SetOnGetObjectSpace(TKxOnGetObjectSpaceEvent::Of<&RowsDataSet::GiveSpace>(this));
  rows_->SetBusinessObjectCLSID(KRLGuid::Pack(kRow));
  rows_->SetHeaderSource(source_.get());
  AddField(rows_.get(), u"Qty");
  rows_->Open();
  ASSERT_EQ(rows_->HeaderDataSet(), header_.get());
  // Frees the header while the rows are open and linked. The rows stay open, but HeaderDataSet
  // must turn null at once.
  header_.reset();
  EXPECT_EQ(rows_->HeaderDataSet(), nullptr);
  // An insert begun without a header can still be cancelled: there are no header rows to leave.
  GiveOnInsert(Ref<IKxBusinessObject>(Row(u"Own", 0).get()));
  // Without a header there is no rows collection to create a row in, so the object comes from
  // OnInsertObject.
  rows_->Append();
  rows_->Cancel();
  EXPECT_EQ(rows_->State(), dsBrowse);
  rows_->Close();
  // Closing worked without a header, but opening again needs one and throws.
  EXPECT_THROW(rows_->Open(), KxError);
}

// ---- Filling

TEST_F(RowsDataSet, OpeningShowsTheLiveRowsOfTheHeadersCurrentObject) {
  struct TFilter {
    void Accept(const Ref<IKxBusinessMoniker>& ARow, bool& AAccept) { AAccept = ARow->GetOID() != u"Refused"; }
  } filter;
  rows_->OnFilterRowEvent = TKxFilterRowEvent::Of<&TFilter::Accept>(&filter);
  // Switched on before the fill to show that filling keeps the setting.
  rows_->Collection()->SetSorted(true);
  // Five rows go in and two come out: Deleted and Marked fall out by their state and Refused by
  // the filter. R2 stays because a new row counts as live.
  Ref<TFakeMonikerCollection> rows1 = Header(
      u"H1", {Row(u"R1", 1), Row(u"Deleted", 2, {osDeleted}), Row(u"Refused", 3), Row(u"Marked", 4, {osMarkForDelete}),
              Row(u"R2", 5, {osNew})});
  Header(u"H2", {Row(u"R3", 6)});
  OpenBoth();
  EXPECT_EQ(Shown(), (std::vector<String>{u"R1", u"R2"}));
  EXPECT_TRUE(rows_->Collection()->GetSorted());
  // The items are the header's row monikers themselves.
  EXPECT_EQ(rows_->GetCollection()->GetMonikerItem(0)->Moniker().get(),
            static_cast<IKxBusinessMoniker*>(rows1->monikers[0].get()));
  EXPECT_EQ(rows_->FieldByName(u"Qty")->AsInteger(), 1);

  // The header's next object, after a refresh.
  header_->Next();
  // The header now stands on H2, and the refresh reads the rows from that object.
  rows_->Refresh();
  EXPECT_EQ(Shown(), std::vector<String>{u"R3"});

  // The application's own rows collection wins over the object's.
  struct TRows {
    Ref<IKxBusinessMonikerCollection> rows;
    std::vector<String> asked;
    // Notes which header object was asked about. The dataset passes the current one, so H2 is
    // expected although the rows handed back belong to H1.
    void Give(const Ref<IKxBusinessObject>& AHeader, Ref<IKxBusinessMonikerCollection>& ARows) {
      asked.push_back(AHeader->GetOID());
      ARows = rows;
    }
  } own{Ref<IKxBusinessMonikerCollection>(rows1.get()), {}};
  rows_->OnGetRowsCollection = TKxGetRowsCollectionEvent::Of<&TRows::Give>(&own);
  rows_->Refresh();
  EXPECT_EQ(own.asked, std::vector<String>{u"H2"});
  EXPECT_EQ(Shown(), (std::vector<String>{u"R1", u"R2"}));
  // Without an answer the object's own rows are shown.
  own.rows = nullptr;
  rows_->Refresh();
  EXPECT_EQ(Shown(), std::vector<String>{u"R3"});
}

// No header object is seeded, so the header is open without a record. Unlike a missing header
// dataset this is no error: the rows open empty and GetRowsCollection returns null.
TEST_F(RowsDataSet, AnEmptyHeaderGivesNoRows) {
  OpenBoth();
  EXPECT_EQ(rows_->HeaderDataSet(), header_.get());
  EXPECT_TRUE(rows_->IsEmpty());
  EXPECT_FALSE(rows_->GetRowsCollection());
}

// ---- Editing rows keeps the header editing and refreshes it

TEST_F(RowsDataSet, EditingOrInsertingARowPutsTheHeaderIntoEditModeOnce) {
  Header(u"H1", {Row(u"R1", 1), Row(u"R2", 2)});
  OpenBoth();
  int headerEdits = 0;
  // An event binds a method to an object, so the counter is wrapped in a small struct that points
  // to it.
  struct TCount {
    int* count;
    void Edit(TDataSet*) { ++*count; }
  } count{&headerEdits};
  header_->BeforeEdit = TDataSetNotifyEvent::Of<&TCount::Edit>(&count);

  // Edit and Insert have the same signature, which lets one loop run the same checks on both.
  const struct {
    const char* name;
    void (TDataSet::*start)();
  } cases[] = {{"edit", &TDataSet::Edit}, {"insert", &TDataSet::Insert}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    headerEdits = 0;
    (rows_.get()->*c.start)();
    EXPECT_EQ(header_->State(), dsEdit);
    // Modified is set although no header field was written: the change to a row counts as a change
    // to the header.
    EXPECT_TRUE(header_->Modified());
    EXPECT_EQ(headerEdits, 1);
    // Cancelling the row leaves the header in edit mode. The second start therefore finds it
    // editing and the count stays at 1.
    rows_->Cancel();
    // A header that is editing already is left as it is.
    (rows_.get()->*c.start)();
    EXPECT_EQ(headerEdits, 1);
    rows_->Cancel();
    // Returns the header to browse mode, so the next case again starts from a header that has to
    // be put into edit mode.
    header_->Cancel();
  }
}

// The new row joins the header's collection on Append, not on Post. Post writes the field values
// into the object and refreshes the header.
TEST_F(RowsDataSet, AnInsertedRowIsANewRowOfTheHeaderAndAPostRefreshesTheHeader) {
  Ref<TFakeMonikerCollection> rows = Header(u"H1", {Row(u"R1", 1)});
  OpenBoth();
  rows_->Append();
  ASSERT_TRUE(rows_->NewObject());
  ASSERT_EQ(rows->monikers.size(), 2u);
  Ref<TFakeBusinessObject> added = rows->monikers[1]->object;
  EXPECT_EQ(static_cast<IKxBusinessObject*>(added.get()), rows_->NewObject().get());
  const std::vector<String> calls = added->Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), u"Prefill"), calls.end());
  rows_->FieldByName(u"Qty")->SetAsInteger(7);
  rows_->Post();
  // One update in total, so opening, Append and writing the row's field caused none and Post
  // caused this one.
  EXPECT_EQ(listener_.headerUpdates, 1);
  EXPECT_EQ(rows_->RecordCount(), 2);
  EXPECT_EQ(added->Value(u"Qty")->GetAsInteger(), 7);

  // An object the application gives is inserted instead; the header's rows are not asked.
  GiveOnInsert(Ref<IKxBusinessObject>(Row(u"Own", 0).get()));
  rows_->Append();
  EXPECT_EQ(rows_->NewObject().get(), given_.get());
  EXPECT_EQ(rows->monikers.size(), 2u);
  rows_->Cancel();
}

TEST_F(RowsDataSet, ACancelledInsertLeavesTheHeadersRows) {
  Ref<TFakeMonikerCollection> rows = Header(u"H1", {Row(u"R1", 1)});
  OpenBoth();
  rows_->Append();
  // Keeps a reference to the new object, so its state can still be checked once Cancel has taken
  // its moniker out of the collection.
  Ref<TFakeBusinessObject> added = rows->monikers.back()->object;
  ASSERT_EQ(rows->monikers.size(), 2u);
  rows_->Cancel();
  EXPECT_EQ(OIDs(rows), std::vector<String>{u"R1"});
  // Leaving the collection is not enough: the dropped object is also marked, so it does not live
  // on as an ordinary new row.
  EXPECT_TRUE(added->state.Contains(osMarkForDelete));
  EXPECT_EQ(listener_.headerUpdates, 1);
  EXPECT_EQ(rows_->RecordCount(), 1);

  // With OnDeleteObject the application disposes of the object; it still leaves the rows.
  std::vector<IKxBusinessObject*> disposed;
  struct TDispose {
    std::vector<IKxBusinessObject*>* disposed;
    void Delete(TKxCustomObjectDataSet*, const Ref<IKxBusinessObject>& AObject) { disposed->push_back(AObject.get()); }
  } dispose{&disposed};
  rows_->OnDeleteObject = TKxObjectDataSetDeleteEvent::Of<&TDispose::Delete>(&dispose);
  rows_->Append();
  added = rows->monikers.back()->object;
  rows_->Cancel();
  EXPECT_EQ(disposed, std::vector<IKxBusinessObject*>{static_cast<IKxBusinessObject*>(added.get())});
  // The handler replaces the marking, so the object's state is untouched. Removing it from the
  // header's rows is done in both cases.
  EXPECT_FALSE(added->state.Contains(osMarkForDelete));
  EXPECT_EQ(OIDs(rows), std::vector<String>{u"R1"});

  // A cancelled edit keeps the row.
  rows_->Edit();
  rows_->Cancel();
  EXPECT_EQ(OIDs(rows), std::vector<String>{u"R1"});
}

// Deleting a row marks its object and takes it out of the display, and the object itself may mark
// others. The two passes differ in whether rows marked that way disappear as well.
TEST_F(RowsDataSet, DeletedRowsAreMarkedAndTheirDependentsHiddenOnRequest) {
  for (bool hide : {false, true}) {
    SCOPED_TRACE(hide ? "hiding dependents" : "keeping dependents");
    // Empties what the pass before left behind. The rows are closed before the header, the reverse
    // of OpenBoth.
    header_->seed.clear();
    rows_->Close();
    header_->Close();
    // IntToStr(hide) adds 0 or 1 to the OIDs, so the second pass works with A1, B1 and C1 and does
    // not meet the marked objects of the first.
    auto first = MakeRef<TRowWithDependents>(kRow, u"A" + IntToStr(hide));
    Row(Ref<TFakeBusinessObject>(first.get()), 1);
    Ref<TFakeBusinessObject> second = Row(u"B" + IntToStr(hide), 2);
    Ref<TFakeBusinessObject> third = Row(u"C" + IntToStr(hide), 3);
    first->dependents = {second};
    Header(u"H" + IntToStr(hide), {Ref<TFakeBusinessObject>(first.get()), second, third});
    rows_->SetHideDeletedDependentRows(hide);
    OpenBoth();
    // The counter belongs to the fixture and runs on from the first pass, so it is reset before
    // the step that is measured.
    listener_.headerUpdates = 0;

    // The cursor stands on the first record after opening, so this deletes the A row, which marks
    // B through its dependents.
    rows_->Delete();
    EXPECT_TRUE(first->state.Contains(osMarkForDelete));
    EXPECT_FALSE(first->state.Contains(osDeleted));
    const std::vector<String> calls = first->Calls();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), u"Delete"), calls.end());
    EXPECT_EQ(listener_.headerUpdates, 1);
    // With hiding on, C1 alone is left. With it off, B0 and C0 are: B0 is marked too but stays in
    // view until the rows are filled again, and a fill leaves marked rows out.
    const std::vector<String> expected =
        hide ? std::vector<String>{third->oid} : std::vector<String>{second->oid, third->oid};
    EXPECT_EQ(Shown(), expected);
    EXPECT_EQ(rows_->RecordCount(), static_cast<int>(expected.size()));
    // The cursor moves to the first row still shown. The quantity below confirms that the fields
    // follow it: 3 for C1, 2 for B0.
    EXPECT_EQ(rows_->GetCurrentObjectOID(), expected.front());
    EXPECT_EQ(rows_->FieldByName(u"Qty")->AsInteger(), hide ? 3 : 2);
  }
}

// The option is set before opening. Delete still runs without an error but leaves the state of the
// object alone.
TEST_F(RowsDataSet, NoDeleteLeavesTheRowUnmarked) {
  Ref<TFakeBusinessObject> first = Row(u"A", 1);
  Header(u"H1", {first, Row(u"B", 2)});
  rows_->SetOptions(TKxDataDataSetOptions{doNoDelete});
  OpenBoth();
  rows_->Delete();
  EXPECT_FALSE(first->state.Contains(osMarkForDelete));
  EXPECT_FALSE(first->state.Contains(osDeleted));
}

// ---- The header's post and cancel reach the rows

TEST_F(RowsDataSet, AHeaderPostPostsTheRowWithoutTheSoftQuestionForThatPostOnly) {
  Ref<TFakeBusinessObject> row = Row(u"R1", 1);
  // A failed soft validation leads to a question that can be answered with yes, whereas
  // validateResult, used further down, stops the save outright.
  row->softValidateResult = false;
  row->errorMessage = u"Qty is odd.";
  row->errorField = u"Qty";
  Header(u"H1", {row});
  OpenBoth();

  // Editing the row also puts the header into edit mode, which is why the header can be posted
  // below without an Edit of its own.
  rows_->Edit();
  rows_->FieldByName(u"Qty")->SetAsInteger(3);
  header_->Post();
  EXPECT_EQ(rows_->State(), dsBrowse);
  EXPECT_EQ(header_->State(), dsBrowse);
  EXPECT_EQ(row->Value(u"Qty")->GetAsInteger(), 3);
  // The row failed its soft validation, yet no dialog came up. The next line checks that the
  // option behind this did not stay on the dataset.
  EXPECT_TRUE(dialogs_->Calls().empty());
  EXPECT_FALSE(rows_->Options().Contains(doNoSoftValidate));

  // A post of the row alone asks, with the rows' own question.
  rows_->Edit();
  // The answer is put in before Post, because the dialog opens inside that call.
  dialogs_->AnswerModal(mrYes);
  rows_->Post();
  auto calls = dialogs_->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(Text(calls[0].Text), "Qty is odd.\r\nPokračovať?");
  // The row's own post left the header editing, so it is posted here to start the next part from
  // browse mode.
  header_->Post();

  // A row that cannot be saved stops the header's post; the option is taken back all the same.
  row->validateResult = false;
  rows_->Edit();
  // The row is posted first, and its failure aborts the header's post before the header saves.
  // Both datasets stay in edit mode, so no input is lost.
  EXPECT_THROW(header_->Post(), EAbort);
  EXPECT_EQ(header_->State(), dsEdit);
  EXPECT_EQ(rows_->State(), dsEdit);
  EXPECT_FALSE(rows_->Options().Contains(doNoSoftValidate));
  rows_->Cancel();
  header_->Cancel();
  row->validateResult = true;

  // The application's own setting stays.
  rows_->SetOptions(TKxDataDataSetOptions{doNoSoftValidate});
  // Here the option was on before the header's post, so it must still be on afterwards. Clearing
  // it blindly would drop the application's setting.
  rows_->Edit();
  header_->Post();
  EXPECT_TRUE(rows_->Options().Contains(doNoSoftValidate));
  EXPECT_EQ(dialogs_->Calls().size(), 2u);  // the failed save's warning only
}

// Covers both kinds of open row. A cancelled edit gives the object its old value back, 1 and not
// 9, and a cancelled insert takes the new row out of the header's collection.
TEST_F(RowsDataSet, AHeaderCancelCancelsTheRow) {
  Ref<TFakeMonikerCollection> rows = Header(u"H1", {Row(u"R1", 1)});
  OpenBoth();
  rows_->Edit();
  rows_->FieldByName(u"Qty")->SetAsInteger(9);
  header_->Cancel();
  EXPECT_EQ(rows_->State(), dsBrowse);
  EXPECT_EQ(rows->monikers[0]->object->Value(u"Qty")->GetAsInteger(), 1);

  rows_->Append();
  header_->Cancel();
  EXPECT_EQ(rows_->State(), dsBrowse);
  EXPECT_EQ(OIDs(rows), std::vector<String>{u"R1"});
}

// ---- Refreshing the header's fields

TEST_F(RowsDataSet, TheHeadersFieldsAreRefreshedWhileUpdateHeaderDatasetFieldsIsOn) {
  Header(u"H1", {Row(u"R1", 1)});
  OpenBoth();
  EXPECT_TRUE(rows_->UpdateHeaderDatasetFields());
  // The setting is on by default, as the line above shows. While it is off, a posted row leaves
  // the header's fields alone.
  rows_->SetUpdateHeaderDatasetFields(false);
  rows_->Edit();
  rows_->Post();
  EXPECT_EQ(listener_.headerUpdates, 0);
  // Switching it on refreshes at once; setting it on again does not.
  rows_->SetUpdateHeaderDatasetFields(true);
  EXPECT_EQ(listener_.headerUpdates, 1);
  rows_->SetUpdateHeaderDatasetFields(true);
  EXPECT_EQ(listener_.headerUpdates, 1);
  rows_->Edit();
  rows_->Post();
  // Two in all: one from switching the setting on and one from this post.
  EXPECT_EQ(listener_.headerUpdates, 2);
}

// ---- Notices from the header

TEST_F(RowsDataSet, ARenewedHeaderCancelsAndRefreshesTheRowsAndAFieldChangeRereadsThem) {
  Ref<TFakeMonikerCollection> rows = Header(u"H1", {Row(u"ROW0000001", 1), Row(u"ROW0000002", 2)});
  OpenBoth();
  rows_->OnLinkedDatasetNotificationEvent =
      TKxLinkedDatasetNotificationEvent::Of<&TListener::Notice>(&listener_);
  // The rows pass the notice on to the datasets that hang on them.
  TRowsDataSet nested;
  nested.OnLinkedDatasetNotificationEvent = TKxLinkedDatasetNotificationEvent::Of<&TListener::Notice>(&listener_);
  TDataSource rowsSource(nullptr);
  rowsSource.SetDataSet(rows_.get());
  nested.SetHeaderSource(&rowsSource);
  // The nested dataset is never opened. Being linked to the open rows is enough for it to receive
  // notices.
  ASSERT_EQ(nested.HeaderDataSet(), rows_.get());

  // The header's object is renewed while a row is edited: the edit is dropped, the rows are reread
  // and the row selected before is found again by its OID.
  rows_->Next();
  rows_->Edit();
  rows_->FieldByName(u"Qty")->SetAsInteger(9);
  // Adds a third row behind the dataset's back, as a renewed header object might bring one. It can
  // only appear if the collection is read again.
  rows->monikers.push_back(MakeRef<TFakeMoniker>(Row(u"ROW0000003", 3)));
  header_->NotifyLinkedDatasets(1);
  EXPECT_EQ(rows_->State(), dsBrowse);
  // The value 9 was typed but not posted, so the object still holds 2.
  EXPECT_EQ(rows->monikers[1]->object->Value(u"Qty")->GetAsInteger(), 2);
  EXPECT_EQ(Shown(), (std::vector<String>{u"ROW0000001", u"ROW0000002", u"ROW0000003"}));
  EXPECT_EQ(rows_->GetCurrentObjectOID(), u"ROW0000002");
  // One call gives two notices because both datasets report to the same listener. Their order
  // shows that the rows fire their own event with the header as sender before they pass the notice
  // on with themselves as sender.
  ASSERT_EQ(listener_.notices.size(), 2u);
  EXPECT_EQ(listener_.notices[0], std::make_pair(static_cast<TKxDataDataSet*>(header_.get()), 1));
  EXPECT_EQ(listener_.notices[1], std::make_pair(static_cast<TKxDataDataSet*>(rows_.get()), 1));

  // A new header record (its new object has no rows) empties the rows.
  listener_.notices.clear();
  header_->Append();
  EXPECT_TRUE(rows_->IsEmpty());
  header_->Cancel();

  // A field of the header changed: the rows reread their fields; a closed rows dataset only tells.
  int rowUpdates = 0;
  struct TCount {
    int* count;
    void Updated(void*) { ++*count; }
  } count{&rowUpdates};
  rows_->OnAfterUpdateFields = TNotifyEvent::Of<&TCount::Updated>(&count);
  header_->NotifyLinkedDatasets(2);
  EXPECT_EQ(rowUpdates, 1);
  // Closed rows still fire their event but neither reread their fields nor open themselves.
  rows_->Close();
  listener_.notices.clear();
  header_->NotifyLinkedDatasets(1);
  header_->NotifyLinkedDatasets(2);
  EXPECT_EQ(rowUpdates, 1);
  EXPECT_FALSE(rows_->Active());
  // One notice for each of the two calls, whereas code 1 alone gave two while the rows were open.
  EXPECT_EQ(listener_.notices.size(), 2u);
}

// ---- Focusing a row by its place among the header's rows

TEST_F(RowsDataSet, RowsFocusControlGoesToTheRecordOfAHeaderRow) {
  Header(u"H1", {Row(u"R1", 1), Row(u"Deleted", 2, {osDeleted}), Row(u"R2", 3), Row(u"R3", 4)});
  OpenBoth();
  struct TFocus {
    TKxNotPositionedRowsObjectDataSet* rows;
    std::vector<std::pair<String, String>> focused;
    void Before(TObject*, const String& AName, bool& AFocused) {
      // Noting the current OID at this moment shows that the cursor has already moved when the
      // control is about to be focused.
      focused.push_back({AName, rows->GetCurrentObjectOID()});
      AFocused = true;
    }
  } focus{rows_.get(), {}};
  rows_->OnBeforeFocusControl = TKxDataDatasetBeforeFocusControlEvent::Of<&TFocus::Before>(&focus);

  // The index counts the header's rows from zero, deleted ones included, so 3 is R3. The record
  // number counts shown rows from one, and with Deleted left out R3 is record 3 as well.
  rows_->RowsFocusControl(3, u"Qty");
  ASSERT_EQ(focus.focused.size(), 1u);
  EXPECT_EQ(focus.focused[0], std::make_pair(String(u"Qty"), String(u"R3")));
  EXPECT_EQ(rows_->RecNo(), 3);

  // A row the dataset does not show, and a place outside the header's rows: nothing happens.
  for (int index : {1, 4, -1}) {
    // Index 1 is the deleted row, 4 lies just past the last of the four rows and -1 before the
    // first. The cursor stays on R3 in each case.
    rows_->RowsFocusControl(index, u"Qty");
    EXPECT_EQ(focus.focused.size(), 1u) << index;
    EXPECT_EQ(rows_->GetCurrentObjectOID(), u"R3") << index;
  }
}

// ---- Sorting


TEST_F(RowsDataSet, TheRowsSorterSortsByKeysAndAnnouncesEachSort) {
  Ref<TFakeKeysStructure> keys = MakeRef<TFakeKeysStructure>();
  for (StringView name : {StringView(u"Line"), StringView(u"Internal")}) {
    TKxBusinessKeyDescRecord key;
    key.SetName(name);
    // The key's name and its expression differ on purpose: sorting items report the name Line,
    // while fields are matched by the expression Qty.
    key.SetExpression(name == u"Line" ? u"Qty" : u"Secret");
    key.DataType = ktString;
    if (name == u"Internal") key.Flags = TKxBusinessKeyFlags{kfInternal};
    keys->keys.push_back(key);
  }
  // The same two keys go to the class's dummy object and to the collection's keys definition
  // below.
  space_->Dummy(kRow)->keysStructure = Ref<IKxKeysStructure>(keys.get());
  Ref<TKxKeysDefinition> definition = MakeRef<TKxKeysDefinition>();
  for (const auto& key : keys->keys) definition->GetKeyDescriptions()->Add(key);
  rows_->Collection()->SetKeysDefinition(Ref<IKxKeysDefinition>(definition.get()));
  // Sorted before opening: opening reports the present sort.
  rows_->Collection()->SetOrder(1);
  // Order 1 together with descending is what opening has to report as a single sorting item, Line,
  // descending.
  rows_->Collection()->SetDescendingOrder(true);
  rows_->Collection()->SetSorted(true);
  Header(u"H1", {Row(u"R1", 1), Row(u"R2", 2)});
  OpenBoth();
  // The inner cast picks the way through IKRLDataSetSort to IInterface, then As asks for the
  // interface as a caller would who knows only IInterface.
  Ref<IKRLDataSetSort> sort =
      As<IKRLDataSetSort>(static_cast<IInterface*>(static_cast<IKRLDataSetSort*>(rows_.get())));
  ASSERT_EQ(sort->GetSortingItemsCount(), 1);
  EXPECT_EQ(Text(sort->GetSortingItems(0)->GetName()), "Line");
  EXPECT_EQ(sort->GetSortingItems(0)->GetSortingType(), dssDescending);

  int sorts = 0;
  struct TCount {
    int* count;
    void* expected;
    void Sorted(void* ASender) {
      // The sender has to be the dataset and not the sorter that does the work.
      EXPECT_EQ(ASender, expected);
      ++*count;
    }
  } count{&sorts, static_cast<void*>(rows_.get())};
  // Set through the interface, the handler must land in the dataset's own OnAfterSort, which the
  // next line checks.
  sort->SetOnAfterSort(TNotifyEvent::Of<&TCount::Sorted>(&count));
  EXPECT_TRUE(static_cast<bool>(rows_->OnAfterSort));
  EXPECT_TRUE(sort->CanSortField(u"Qty"));
  EXPECT_FALSE(sort->CanSortField(u"Secret"));  // internal keys are never offered
  ASSERT_TRUE(sort->SortByField(u"Qty", dssAscending));
  EXPECT_EQ(sorts, 1);
  EXPECT_FALSE(rows_->Collection()->GetDescendingOrder());
  // A refused sort returns false and does not fire the event, so the count stays at 1.
  EXPECT_FALSE(sort->SortByField(u"Secret", dssAscending));
  EXPECT_EQ(sorts, 1);

  Ref<IKRLSorter> sorter = rows_->CreateSorter();
  auto* rowsSorter = dynamic_cast<TKxNotPositionedRowsObjectDataSet::TKxSorter*>(sorter.get());
  ASSERT_NE(rowsSorter, nullptr);
  EXPECT_EQ(rowsSorter->DataSet(), rows_.get());
  EXPECT_EQ(Text(rowsSorter->ClassName()), "TKxNotPositionedRowsObjectDataSet.TKxSorter");
}

TEST_F(RowsDataSet, PublishesItsSettingsAndEvents) {
  for (StringView name : {u"HeaderSource", u"OnGetRowsCollection", u"OnFilterRowEvent", u"HeaderDatasetBeforeSet",
                          u"HeaderDatasetAfterSet", u"OnLinkedDatasetNotificationEvent", u"HideDeletedDependentRows",
                          u"OnAfterSort", u"BusinessObjectCLSID", u"Mappings"}) {
    EXPECT_TRUE(IsPublishedProp(rows_.get(), name)) << Text(String(name));
  }
  // The property has a setter in code but is deliberately tested as absent from the published
  // list.
  EXPECT_FALSE(IsPublishedProp(rows_.get(), u"UpdateHeaderDatasetFields"));
  SetObjectProp(rows_.get(), GetPropInfo(rows_.get(), u"HeaderSource"), source_.get());
  EXPECT_EQ(rows_->HeaderSource(), source_.get());
  // Boolean properties are written as ordinals through type information, so 1 stands for true.
  SetOrdProp(rows_.get(), GetPropInfo(rows_.get(), u"HideDeletedDependentRows"), 1);
  EXPECT_TRUE(rows_->HideDeletedDependentRows());
  EXPECT_EQ(Text(rows_->ClassName()), "TKxNotPositionedRowsObjectDataSet");
}

}  // namespace
}  // namespace rows_dataset
}  // namespace kx
