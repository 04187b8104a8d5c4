/*
 * Exercises the moniker item's reading, writing, validating, saving and refreshing against a fake
 * business object space. A call goes from the item through its moniker to the fake object, and the
 * space's log records what arrives, so most tests compare both the results and the exact order of
 * calls. The first fixture works on fakes alone, while the second adds a descriptor repository
 * because the version check needs a table name. Core startup comes before the fakes are built, and
 * the log is cleared wherever earlier calls would spoil a comparison.
 */
#include "bo/uMonikerData.h"

#include <gtest/gtest.h>

#include <vector>

#include "TestDataItems.h"
#include "backend/uRepObj.h"
#include "bo/uKxObjectSpaceHelpers.h"
#include "core/KxCoreStartup.h"
#include "fakes/ExceptionText.h"
#include "backend/DescriptorFixture.h"
#include "fakes/FakeBusinessLayer.h"

namespace kx {
namespace {

using fakes::TFakeBusinessObject;
using fakes::TFakeBusinessObjectSpace;
using fakes::TFakeMoniker;

const TGUID kInvoiceClass = TGUID::FromLiteral("{0A8E2F31-5C7D-4E92-B1A3-6F4D8C2E9B10}");

// A moniker item that holds its moniker plainly and counts its change notices.
class TTestMonikerData : public TKxMonikerData {
 public:
  explicit TTestMonikerData(Ref<IKxBusinessMoniker> AMoniker) : fMoniker(std::move(AMoniker)) {}
  String ClassName() const override { return u"TTestMonikerData"; }
  String GetKey() override { return String(); }
  Ref<IKxBusinessMoniker> GetMoniker() override { return fMoniker; }
  String GetMonikerOID() override { return fMoniker->GetOID(); }
  bool HasMoniker() override { return static_cast<bool>(fMoniker); }
  void DataChanged() override { ++fDataChanged; }

  // Public so that a test can swap in another moniker or set null in mid-test. GetMonikerOID
  // dereferences it directly, so it needs a moniker to be set.
  Ref<IKxBusinessMoniker> fMoniker;
  // Lets tests tell a completed write from a failed one, since the notice leaves no entry in the
  // call log.
  int fDataChanged = 0;
};

// Writes the profiler's brackets into a call log.
class TProfilerLog : public TKRLInterfacedObject, public IKxProfiler {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxProfiler)
 public:
  // The log is held as a plain pointer and not owned, so the space that supplies it has to outlive
  // the profiler.
  explicit TProfilerLog(fakes::TCallLog* ALog) : fLog(ALog) {}
  void EnterProc(const String& AClass, const String& AMethod, const Ref<IKxMethodData>& AMD) override {
    // The " data" suffix appears when method data is passed, so an expected entry without it also
    // checks that none was handed over.
    fLog->Add(u"Enter " + AClass + u" " + AMethod + (AMD ? u" data" : u""));
  }
  // The integer overloads log nothing; a bracket sent through them would be missing from the
  // expected list.
  void EnterProc(const String&, std::int32_t, const Ref<IKxMethodData>&) override {}
  void ExitProc(const String& AClass, const String& AMethod, const Ref<IKxMethodData>& AMD) override {
    fLog->Add(u"Exit " + AClass + u" " + AMethod + (AMD ? u" data" : u""));
  }
  void ExitProc(const String&, std::int32_t, const Ref<IKxMethodData>&) override {}
  bool GetEnabled() override { return true; }
  String GetArea() override { return String(); }
  Ref<IKxMethodData> NewMethodData(const std::vector<String>&, const std::vector<TVarRec>&) override { return nullptr; }
  Ref<IKxProfilerOwner> GetOwner() override { return nullptr; }

 private:
  fakes::TCallLog* fLog;
};

class MonikerData : public ::testing::Test {
 protected:
  // The object starts with "stored" and 12, the parameters with "old" and 5. A read that leaves
  // the parameters alone therefore looks different from one that fetches values and from one that
  // clears them.
  void SetUp() override {
    InitializeKxCore();
    space_ = MakeRef<TFakeBusinessObjectSpace>();
    object_ = space_->Store(kInvoiceClass, u"0000000001");
    object_->AddField(u"Name", 1, dtString).AddField(u"Amount", 2, dtInteger);
    object_->Value(u"Name")->SetAsString(u"stored");
    object_->Value(u"Amount")->SetAsInteger(12);
    object_->displayName = u"Invoice 1";
    moniker_ = MakeRef<TFakeMoniker>(object_);
    item_ = std::make_unique<TTestMonikerData>(Ref<IKxBusinessMoniker>(moniker_.get()));
    params_.NewFromDataType(dtString, u"Name")->SetAsString(u"old");
    params_.NewFromDataType(dtInteger, u"Amount")->SetAsInteger(5);
    // Drops whatever the setup itself logged, so that each test's expected list starts with the
    // item's own calls.
    space_->log->Clear();
  }
  // References are released from the item inwards, and the core is finalized after the fakes have
  // been let go.
  void TearDown() override {
    item_.reset();
    moniker_ = nullptr;
    object_ = nullptr;
    space_ = nullptr;
    FinalizeKxCore();
  }
  std::vector<String> Calls() { return space_->Calls(); }
  // Reads by position: index 0 is Name and 1 is Amount, in the order SetUp added them. After a
  // normal read this gives "stored" and "12".
  std::vector<String> Values() {
    return {params_.GetParam(0)->GetAsString(), Format(u"%d", {params_.GetParam(1)->GetAsInteger()})};
  }

  Ref<TFakeBusinessObjectSpace> space_;
  Ref<TFakeBusinessObject> object_;
  Ref<TFakeMoniker> moniker_;
  std::unique_ptr<TTestMonikerData> item_;
  TKxParameters params_;
};

TEST_F(MonikerData, AnInvalidOrUnreadableObjectGivesClearedValues) {
  struct TCase {
    const char* name;
    bool invalid;
    bool failState;
    bool unbound;
  };
  for (const TCase& c : {TCase{"invalid", true, false, false}, TCase{"state fails", false, true, false},
                         TCase{"object not obtainable", false, false, true}}) {
    // The previous case has cleared the parameters, so they are refilled; otherwise a read that
    // did nothing would pass.
    params_.GetParam(0)->SetAsString(u"old");
    params_.GetParam(1)->SetAsInteger(5);
    object_->state = c.invalid ? TKxBusinessObjectStates{osInvalid} : TKxBusinessObjectStates{};
    object_->failGetState = c.failState;
    // Only ID 0000000001 was stored in the space, so a moniker for 0000000009 has no object to
    // find.
    item_->fMoniker = c.unbound ? Ref<IKxBusinessMoniker>(MakeRef<TFakeMoniker>(kInvoiceClass, u"0000000009"))
                                : Ref<IKxBusinessMoniker>(moniker_.get());
    space_->log->Clear();
    // The failing state query must not surface as an exception here: it would end the test instead
    // of giving cleared values.
    item_->GetFieldValues(&params_);
    EXPECT_EQ(Values(), (std::vector<String>{u"", u"0"})) << c.name;
    // Searches for the name anywhere in the entry because the log appends the field list and a
    // flag to it.
    for (const String& call : Calls()) EXPECT_EQ(call.find(u"GetFieldValues"), String::npos) << c.name;
  }
}

TEST_F(MonikerData, ValuesAreReadAndWrittenAroundDataProtection) {
  // With no disabled fields the complete list goes to the object and no
  // FillValuesFromEnabledFields step follows.
  item_->GetFieldValues(&params_);
  EXPECT_EQ(Values(), (std::vector<String>{u"stored", u"12"}));
  EXPECT_EQ(Calls(), (std::vector<String>{u"GetState", u"ExcludeDisabledFields false false",
                                          u"GetFieldValues Name,Amount false"}));

  // A field left out by data protection: read from the reduced list, the field left out cleared.
  space_->log->Clear();
  object_->disabledFields = {u"Amount"};
  item_->GetFieldValues(&params_);
  EXPECT_EQ(Values(), (std::vector<String>{u"stored", u"0"}));
  EXPECT_EQ(Calls(), (std::vector<String>{u"GetState", u"ExcludeDisabledFields false false", u"GetFieldValues Name false",
                                          u"FillValuesFromEnabledFields dpfmClear"}));

  // Written through the reduced list; the field left out keeps the caller's value.
  space_->log->Clear();
  params_.GetParam(0)->SetAsString(u"new");
  params_.GetParam(1)->SetAsInteger(99);
  // Unlike a read, a write logs no GetState, and it passes true as the first argument of
  // ExcludeDisabledFields. Amount stays 12 in the object while the caller keeps 99, because
  // dpfmIgnore leaves the excluded parameter alone where dpfmClear set it to 0.
  item_->SetFieldValues(&params_);
  EXPECT_EQ(object_->Value(u"Name")->GetAsString(), u"new");
  EXPECT_EQ(object_->Value(u"Amount")->GetAsInteger(), 12);
  EXPECT_EQ(Values(), (std::vector<String>{u"new", u"99"}));
  EXPECT_EQ(Calls(), (std::vector<String>{u"ExcludeDisabledFields true false", u"SetFieldValues Name",
                                          u"FillValuesFromEnabledFields dpfmIgnore"}));
  // Two reads and one write have run by now, so a count of 1 shows that reading sends no notice.
  EXPECT_EQ(item_->fDataChanged, 1);

  space_->log->Clear();
  object_->disabledFields.clear();
  item_->SetFieldValues(&params_);
  EXPECT_EQ(Calls(), (std::vector<String>{u"ExcludeDisabledFields true false", u"SetFieldValues Name,Amount"}));
  EXPECT_EQ(item_->fDataChanged, 2);
}

TEST_F(MonikerData, ProfiledOperationsAreBracketedAlsoWhenTheyFail) {
  // Shares the space's log, so brackets and object calls land in one sequence.
  Ref<TProfilerLog> profiler = MakeRef<TProfilerLog>(space_->log);
  As<IKxProfilerInjection2>(static_cast<IKxProfilerInjection2*>(item_.get()))
      ->SetProfiler2(Ref<IKxProfiler>(profiler.get()), u"packed");
  item_->GetFieldValues(&params_);
  object_->failSetFieldValues = true;
  // The error reaches the caller with its code, the change notice is withheld, and the Exit
  // bracket is still written.
  EXPECT_EQ(KxErrorCodeOf([&] { item_->SetFieldValues(&params_); }), 1531);
  EXPECT_EQ(item_->fDataChanged, 0);
  std::vector<String> brackets;
  // rfind with position 0 matches only at the start of the entry, which keeps "Exit ..." and drops
  // "ExcludeDisabledFields ...".
  for (const String& call : Calls())
    if (call.rfind(u"Enter", 0) == 0 || call.rfind(u"Exit", 0) == 0) brackets.push_back(call);
  EXPECT_EQ(brackets, (std::vector<String>{u"Enter TTestMonikerData GetFieldValues", u"Exit TTestMonikerData GetFieldValues",
                                           u"Enter TTestMonikerData SetFieldValues",
                                           u"Exit TTestMonikerData SetFieldValues"}));
}

TEST_F(MonikerData, ValidateUsesItsOwnReadCommittedTransactionOnlyWhenNoneIsOpen) {
  // Both outputs start with the wrong value, which proves that a successful validation overwrites
  // them.
  String msg = u"stale";
  bool canSave = false;
  EXPECT_EQ(item_->Validate(msg, canSave), u"");
  EXPECT_TRUE(canSave);
  EXPECT_EQ(msg, u"");
  EXPECT_EQ(Calls(), (std::vector<String>{u"StartTransaction 0", u"Invalidate", u"Validate", u"SoftValidate", u"Commit"}));

  space_->log->Clear();
  // Stands for a transaction opened by the caller: Validate must neither start nor commit one, and
  // must leave it open.
  space_->inTransaction = true;
  item_->Validate(msg, canSave);
  EXPECT_EQ(Calls(), (std::vector<String>{u"Invalidate", u"Validate", u"SoftValidate"}));
  EXPECT_TRUE(space_->inTransaction);

  // Not to be saved: no soft validation, the message and field of the error.
  space_->log->Clear();
  space_->inTransaction = false;
  object_->validateResult = false;
  object_->errorMessage = u"Amount is missing";
  object_->errorField = u"Amount";
  // A negative verdict is a normal result, not a failure, so the item's own transaction is still
  // committed.
  EXPECT_EQ(item_->Validate(msg, canSave), u"Amount");
  EXPECT_FALSE(canSave);
  EXPECT_EQ(msg, u"Amount is missing");
  EXPECT_EQ(Calls(), (std::vector<String>{u"StartTransaction 0", u"Invalidate", u"Validate", u"GetErrorMsg", u"Commit"}));

  // Saved with a warning.
  object_->validateResult = true;
  // A failed soft validation returns the field and message yet leaves canSave true. Callers have
  // to look at canSave, since a non-empty field name alone does not mean that saving is barred.
  object_->softValidateResult = false;
  EXPECT_EQ(item_->Validate(msg, canSave), u"Amount");
  EXPECT_TRUE(canSave);
  EXPECT_EQ(msg, u"Amount is missing");
}

TEST_F(MonikerData, AFailedValidationRollsBackOnlyTheTransactionItOpened) {
  object_->validateError = [] { throw KxError(1520, u"validation failed", esSerious); };
  String msg;
  bool canSave = true;
  EXPECT_EQ(KxErrorCodeOf([&] { item_->Validate(msg, canSave); }), 1520);
  EXPECT_EQ(Calls(), (std::vector<String>{u"StartTransaction 0", u"Invalidate", u"Validate", u"RollBack"}));

  space_->log->Clear();
  // Rolling back here would discard the caller's work, so the error passes through and the open
  // transaction is left to its owner.
  space_->inTransaction = true;
  EXPECT_EQ(KxErrorCodeOf([&] { item_->Validate(msg, canSave); }), 1520);
  EXPECT_EQ(Calls(), (std::vector<String>{u"Invalidate", u"Validate"}));
  EXPECT_TRUE(space_->inTransaction);
}

TEST_F(MonikerData, ValidateDeleteAsksTheObject) {
  struct TCase {
    bool canDelete;
    bool softDelete;
    bool result;
    std::vector<String> calls;
  };
  object_->errorMessage = u"in use";
  // The result needs both answers, while canDelete reports the first alone. With CanDelete false,
  // SoftDelete is not asked even though it would agree; with true and false, canDelete is true but
  // the result is false.
  for (const TCase& c :
       {TCase{false, true, false, {u"ClearValidateErrors", u"CanDelete", u"GetErrorMsg"}},
        TCase{true, false, false, {u"ClearValidateErrors", u"CanDelete", u"SoftDelete", u"GetErrorMsg"}},
        TCase{true, true, true, {u"ClearValidateErrors", u"CanDelete", u"SoftDelete"}}}) {
    space_->log->Clear();
    object_->canDeleteResult = c.canDelete;
    object_->softDeleteResult = c.softDelete;
    String msg = u"stale";
    // Starts as the opposite of the expected answer, so an output left unset is caught.
    bool canDelete = !c.canDelete;
    EXPECT_EQ(item_->ValidateDelete(msg, canDelete), c.result);
    EXPECT_EQ(canDelete, c.canDelete);
    // The object holds "in use" throughout, so an empty message on success shows that it is
    // fetched only after a refusal.
    EXPECT_EQ(msg, c.result ? u"" : u"in use");
    EXPECT_EQ(Calls(), c.calls);
  }
}

TEST_F(MonikerData, RefreshSaveDeleteAndTheMonikersFacts) {
  item_->Refresh();
  item_->Save();
  item_->Delete();
  EXPECT_EQ(Calls(), (std::vector<String>{u"Refresh", u"Save", u"Delete"}));
  // Three operations give two notices; the total does not show which one stays silent.
  EXPECT_EQ(item_->fDataChanged, 2);
  EXPECT_EQ(item_->GetID(), u"0000000001");
  EXPECT_EQ(item_->GetDisplayName(), u"Invoice 1");
  EXPECT_EQ(item_->Moniker().get(), static_cast<IKxBusinessMoniker*>(moniker_.get()));

  // Nothing to refresh: a new object, an object not loaded, no moniker.
  space_->log->Clear();
  object_->state = TKxBusinessObjectStates{osNew};
  item_->Refresh();
  // This moniker has the stored object's ID but was not given the object, and Refresh must not
  // load it just to refresh it.
  item_->fMoniker = MakeRef<TFakeMoniker>(kInvoiceClass, u"0000000001");
  item_->Refresh();
  item_->fMoniker = nullptr;
  item_->Refresh();
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(item_->fDataChanged, 2);
}

// The stored version is read from the table of the object's persist class, which the repository
// of the root application context names.
class MonikerDataVersion : public DescriptorFixture {
 protected:
  void SetUp() override {
    DescriptorFixture::SetUp();
    InitializeRepObj();
    TKxPersistSQLClassDescriptor sql(Context());
    sql.TableName = u"INVOICES";
    // A fatal failure here leaves SetUp early and skips the test body, but TearDown still runs,
    // with the members below still null.
    ASSERT_TRUE(sql.Open(kInvoicePersistClass, toWriteOnly));
    sql.BeginUpdate();
    sql.EndUpdate();
    space_ = MakeRef<TFakeBusinessObjectSpace>();
    object_ = space_->Store(kInvoiceClass, u"0000000001");
    // Links the object to the descriptor written above, which is how the version query arrives at
    // INVOICES.
    object_->persistClassId = kInvoicePersistClass;
    // The temporary moniker lives until the end of the statement, long enough for the item to take
    // its own reference.
    item_ = std::make_unique<TTestMonikerData>(Ref<IKxBusinessMoniker>(MakeRef<TFakeMoniker>(object_).get()));
  }
  // The fakes are released before the base fixture takes down the repository environment they were
  // set up in.
  void TearDown() override {
    item_.reset();
    object_ = nullptr;
    space_ = nullptr;
    DescriptorFixture::TearDown();
  }

  static constexpr TGUID kInvoicePersistClass = TGUID::FromLiteral("{7E1F0C2D-8A3B-4C5D-9E6F-0A1B2C3D4E5F}");
  Ref<TFakeBusinessObjectSpace> space_;
  Ref<TFakeBusinessObject> object_;
  std::unique_ptr<TTestMonikerData> item_;
};

TEST_F(MonikerDataVersion, AnEditNeedsARefreshWhenTheStoredVersionDiffers) {
  // Fetched before the first check so that the query's inputs can be inspected and a row added
  // later.
  auto action = space_->PersistObject(CLSID_ObjectVersionPersistence)->Action(ObjectVersionAction);
  EXPECT_FALSE(item_->NeedRefreshBeforeEdit());  // no stored row
  EXPECT_EQ(action->input.GetStrData(u"@{TableName}"), u"INVOICES");
  EXPECT_EQ(action->input.GetStrData(u"ID"), u"0000000001");
  action->AddRow()->NewIntData(u"OBJVER", 7);
  object_->version = 7;
  EXPECT_FALSE(item_->NeedRefreshBeforeEdit());
  // The object's 8 is ahead of the stored 7 and still asks for a refresh: the test is for a
  // difference, not for a newer stored row.
  object_->version = 8;
  EXPECT_TRUE(item_->NeedRefreshBeforeEdit());
}

}  // namespace
}  // namespace kx
