/*
 * Exercises a dataset whose records stand for business objects: opening, inserting, editing,
 * saving, deleting, hiding, selecting and refreshing them, and taking over the settings of another
 * dataset. The test dataset fills its collection from a seed list when it opens, and each item
 * reaches its object through a moniker. The fixture supplies the object space through an event
 * that a flag can switch off. A typical test stores objects, opens, clears the shared call log,
 * acts, and then compares recorded calls, error texts or scripted dialogs; the log is cleared just
 * before the act so that earlier steps do not show up in the result.
 */
#include "data/uKxCustomObjectDataSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/KxScriptedDialogs.h"
#include "bo/uBusObjExt.h"
#include "bo/uMonikerStandaloneData.h"
#include "core/KALCRC32.h"
#include "core/KxCoreStartup.h"
#include "core/iKRLBuffers.h"
#include "core/uKxError.h"
#include "core/KxAppServices.h"
#include "fakes/FakeAppServices.h"
#include "fakes/FakeBackend.h"
#include "fakes/FakeBusinessLayer.h"
#include "fakes/ObjectSpaceLookupCases.h"
#include "fakes/Utf8Text.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/Controls.h"

namespace kx {
namespace {

using fakes::TFakeBusinessObject;
using fakes::TFakeBusinessObjectSpace;

using test::Text;

// Folds the outcome into one string, class name and then message, so that a test compares both at
// once, for example "EAbort: Operation aborted". Only the framework's Exception and its
// descendants are caught; anything else passes through and fails the test.
template <typename F>
std::string Raised(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const Exception& e) {
    return Text(e.ClassName() + u": " + e.Message());
  }
  return "<no exception>";
}

// An edit bound to a field, with the published properties the read-only walk looks for.
class TBoundEdit : public TWinControl {
  KX_PUBLISHED(TBoundEdit)
 public:
  // AParent serves twice: it goes to the base constructor and is set as the parent, which places
  // the edit in the control tree that the read-only walk descends.
  TBoundEdit(TWinControl* AParent, const String& AField) : TWinControl(AParent) {
    dataField = AField;
    SetParent(AParent);
  }
  String GetDataField() const { return dataField; }
  void SetDataField(const String& AValue) { dataField = AValue; }
  bool GetReadOnly() const { return readOnly; }
  void SetReadOnly(bool AValue) { readOnly = AValue; }
  String dataField;
  bool readOnly = false;
};

}  // namespace

// The walk reaches an edit's binding and state through these published names, so the strings must
// stay exactly DataField and ReadOnly. The static local is built once, on the first call.
inline const TClassInfo& TBoundEdit::StaticClassInfo() {
  static const TClassInfo info(u"TBoundEdit", &TWinControl::StaticClassInfo(),
                               {Published(u"DataField", &TBoundEdit::GetDataField, &TBoundEdit::SetDataField),
                                Published(u"ReadOnly", &TBoundEdit::GetReadOnly, &TBoundEdit::SetReadOnly)});
  return info;
}

namespace {

// The dataset, the dummy object and the stored objects share this identifier, which is how the
// dataset's class leads to the objects of the fake space.
const TGUID kClass = KRLGuid::ToGuid(u"{6B1A2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}");

// An item over a moniker whose save and reload may be told to fail.
class TTestItem : public TKxMonikerStandaloneData {
 public:
  using TKxMonikerStandaloneData::TKxMonikerStandaloneData;
  // The hook runs before the inherited save, so a hook that throws keeps the real save from
  // happening, while one that returns lets it go on.
  void Save() override {
    if (saveError) saveError();
    TKxMonikerStandaloneData::Save();
  }
  // Same order as in Save. A hook need not throw: the selection test only records the item's index
  // here, to learn which items are refreshed and in what order.
  void Refresh() override {
    if (refreshError) refreshError();
    TKxMonikerStandaloneData::Refresh();
  }
  bool NeedRefreshBeforeEdit() override { return needRefresh; }
  std::function<void()> saveError, refreshError;
  bool needRefresh = false;
};

class TTestObjectDataSet : public TKxCustomObjectDataSet {
 public:
  TTestObjectDataSet() : TKxCustomObjectDataSet(nullptr) {}
  // Closes while this class's overrides still exist, since virtual calls made from a base
  // destructor would no longer reach them. The catch-all is needed because an exception leaving a
  // destructor ends the program.
  ~TTestObjectDataSet() override {
    Destroying();
    try {
      Close();
    } catch (...) {
    }
  }
  TGUID GetBusinessObjectCLSIDGuid() override { return clsid; }
  Ref<IKxCustomDataCollection> CreateCollection() override {
    Ref<TKxDataCollection> collection = MakeRef<TKxDataCollection>(this);
    return Ref<IKxCustomDataCollection>(collection.get());
  }
  // While a new object is pending, the item takes that object's moniker; otherwise it starts with
  // a null one. The pending object must therefore be set before the item is built.
  TKxDataItem* NewDataItem() override {
    return new TTestItem(NewObject() ? NewObject()->CreateMoniker() : Ref<IKxBusinessMoniker>());
  }
  // The second argument is ignored, so the collection's AddItem is used whatever its value.
  void InsertDataItem(TKxDataItem* AItem, bool) override { Collection()->AddItem(AItem); }
  // The inherited open goes first, then the seed objects get their items in order, so Item(0)
  // stands for seed[0]. The seed is read only here: a test that changes it afterwards has to close
  // and open again.
  void DoOpen() override {
    TKxCustomObjectDataSet::DoOpen();
    for (const auto& object : seed) Collection()->AddItem(new TTestItem(object->CreateMoniker()));
  }
  // Keeps the codes received from the dataset this one is linked to; a test reads them to count
  // the notices.
  void LinkedDatasetNotification(TKxDataDataSet*, std::int32_t ACode) override { notices.push_back(ACode); }
  // The unchecked cast holds because DoOpen and NewDataItem both create TTestItem. A collection
  // filled with another item type would break it.
  TTestItem* Item(int AIndex) { return static_cast<TTestItem*>(Collection()->GetItem(AIndex)); }
  std::vector<Ref<TFakeBusinessObject>> seed;
  std::vector<std::int32_t> notices;
  TGUID clsid = kClass;
};

class CustomObjectDataSet : public ::testing::Test {
 protected:
  // The core is initialized before the dialogs and the space are set up, and the dummy gets its
  // fields before the dataset exists. Name's size of 20 matches the field that OpenWithFields
  // creates, so a test that changes one should change the other.
  void SetUp() override {
    InitializeKxCore();
    dialogs_ = MakeRef<TKxScriptedDialogs>();
    SetDialogs(Ref<IKxDialogs>(dialogs_.get()));
    space_ = MakeRef<TFakeBusinessObjectSpace>();
    Ref<TFakeBusinessObject> dummy = space_->Dummy(kClass);
    dummy->AddField(u"ID", 1, dtInteger).AddField(u"Name", 2, dtString);
    dummy->Desc(u"Name")->Size = 20;
    data_ = std::make_unique<TTestObjectDataSet>();
    data_->SetOnGetObjectSpace(TKxOnGetObjectSpaceEvent::Of<&CustomObjectDataSet::GiveSpace>(this));
  }
  // The dataset goes first, while the space and the dialogs it may still use exist; the core is
  // finalized last, after the dialogs have been detached.
  void TearDown() override {
    data_.reset();
    space_ = nullptr;
    SetDialogs(nullptr);
    dialogs_ = nullptr;
    FinalizeKxCore();
  }
  // The flag is read on every call, so a test can take the space away and give it back between two
  // statements without touching the event.
  Ref<IKxObjectSpace> GiveSpace(TObject*) {
    if (!giveSpace_) return nullptr;
    return Ref<IKxObjectSpace>(static_cast<IKxObjectSpace*>(space_.get()));
  }
  // Fields 1 and 2 repeat those of the dummy, because each object has a field list of its own. A
  // test that adds a field to the dummy adds it to its stored objects as well. The display type
  // name "Partner" turns up later in the protection message.
  Ref<TFakeBusinessObject> Stored(const String& AOID, int AID, const String& AName) {
    Ref<TFakeBusinessObject> object = space_->Store(kClass, AOID);
    object->AddField(u"ID", 1, dtInteger).AddField(u"Name", 2, dtString);
    object->Value(u"ID")->SetAsInteger(AID);
    object->Value(u"Name")->SetAsString(AName);
    object->displayTypeName = u"Partner";
    return object;
  }
  // Creates the fields and attaches them while the dataset is still closed, with name and size set
  // before SetDataSet. They remain after Close, so a test reopens with data_->Open() alone; a
  // second call here would add ID and Name again.
  void OpenWithFields() {
    for (StringView name : {StringView(u"ID"), StringView(u"Name")}) {
      TField* field = name == u"ID" ? static_cast<TField*>(new TIntegerField(data_.get()))
                                    : static_cast<TField*>(new TWideStringField(data_.get()));
      field->SetFieldName(String(name));
      if (name == u"Name") field->SetSize(20);
      field->SetDataSet(data_.get());
    }
    data_->Open();
  }
  // The object-changing calls recorded in the object space's shared log.
  std::vector<String> Calls(const Ref<TFakeBusinessObject>& AObject) {
    std::vector<String> calls;
    // rfind(kept, 0) == 0 tests only the start of the call. "Assign 0000000001" is kept with its
    // argument and "SetFieldValues Name" is dropped. Longer names with the same start pass too, so
    // "NewWithoutIdentity" would be kept because of "New".
    for (const String& call : AObject->Calls())
      for (StringView kept : {u"New", u"Prefill", u"Assign", u"Refresh", u"Save", u"Delete"})
        if (call.rfind(kept, 0) == 0) calls.push_back(call);
    return calls;
  }

  Ref<TKxScriptedDialogs> dialogs_;
  Ref<TFakeBusinessObjectSpace> space_;
  std::unique_ptr<TTestObjectDataSet> data_;
  bool giveSpace_ = true;
};

TEST_F(CustomObjectDataSet, TheObjectSpaceComesFromTheEventOrIsMissing) {
  EXPECT_EQ(data_->GetBusinessObjectCLSID(), KRLGuid::Pack(kClass));
  // No insert event is assigned, so the dataset has to make the object itself and cannot do so
  // without a space.
  giveSpace_ = false;
  EXPECT_EQ(Raised([&] { data_->CreateBusinessObject(); }), "Exception: ObjectSpace is not Assigned.");
  giveSpace_ = true;
  EXPECT_EQ(data_->GetObjectSpace().get(), static_cast<IKxObjectSpace*>(space_.get()));
}

TEST_F(CustomObjectDataSet, ANewObjectIsMadeNewPrefilledAndShownInTheNewRecord) {
  data_->seed = {Stored(u"0000000001", 1, u"One")};
  OpenWithFields();
  std::vector<std::string> events;
  struct Hooks {
    std::vector<std::string>* events;
    void Before(TKxCustomObjectDataSet*, const Ref<IKxBusinessObject>&) { events->push_back("before"); }
    void Final(TKxCustomObjectDataSet*, const Ref<IKxBusinessObject>&) { events->push_back("final"); }
  } hooks{&events};
  data_->OnBeforePrefillObject = TKxObjectDataSetBeforePrefillEvent::Of<&Hooks::Before>(&hooks);
  data_->OnFinalPrefillObject = TKxObjectDataSetFinalPrefillObjectEvent::Of<&Hooks::Final>(&hooks);
  space_->log->Clear();
  // Appending with carry explains the third call below: after New and Prefill the new object is
  // assigned from 0000000001, the record the cursor stood on. Carried values thus come after the
  // prefilled ones.
  data_->AppendWithCarry();
  ASSERT_TRUE(data_->NewObject());
  auto* created = dynamic_cast<TFakeBusinessObject*>(data_->NewObject().get());
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(Calls(Ref<TFakeBusinessObject>(created)),
            (std::vector<String>{u"New", u"Prefill", u"Assign 0000000001"}));
  EXPECT_EQ(events, (std::vector<std::string>{"before", "final"}));
  // During the insert the current object is the pending one, not that of the seeded record; Cancel
  // then drops it.
  EXPECT_EQ(data_->GetCurrentObject().get(), data_->NewObject().get());
  data_->Cancel();
  EXPECT_FALSE(data_->NewObject());
}

TEST_F(CustomObjectDataSet, AnObjectFromTheInsertEventIsOnlyFinallyPrefilled) {
  Ref<TFakeBusinessObject> given = Stored(u"0000000009", 9, u"Given");
  struct Insert {
    Ref<TFakeBusinessObject> object;
    int finals = 0;
    void Give(TKxCustomDataSet*, Ref<IKxBusinessObject>& AObject) {
      AObject = Ref<IKxBusinessObject>(static_cast<IKxBusinessObject*>(object.get()));
    }
    void Final(TKxCustomObjectDataSet*, const Ref<IKxBusinessObject>&) { ++finals; }
  } insert{given};
  data_->OnInsertObject = TKxObjectDataSetInsertEvent::Of<&Insert::Give>(&insert);
  data_->OnFinalPrefillObject = TKxObjectDataSetFinalPrefillObjectEvent::Of<&Insert::Final>(&insert);
  // With the space gone, any attempt to create an object would raise "ObjectSpace is not
  // Assigned.", so success shows that the object from the event is enough by itself.
  giveSpace_ = false;
  given->log->Clear();
  EXPECT_EQ(data_->CreateBusinessObject().get(), static_cast<IKxBusinessObject*>(given.get()));
  // Neither New nor Prefill nor Assign runs on an object that came from the event, so its values
  // stay as the handler supplied them; only the final prefill event fires, once.
  EXPECT_TRUE(Calls(given).empty());
  EXPECT_EQ(insert.finals, 1);
}

TEST_F(CustomObjectDataSet, AProtectedFieldCannotBeReadButAnEmptyDatasetIsNotChecked) {
  OpenWithFields();
  // The dataset is open but has no records, so there is no object whose protection could be asked
  // and the read passes.
  EXPECT_EQ(Raised([&] { data_->FieldByName(u"Name")->AsString(); }), "<no exception>");
  data_->Close();
  Ref<TFakeBusinessObject> object = Stored(u"0000000001", 1, u"One");
  object->hiddenFields = {u"Name"};
  data_->seed = {object};
  data_->Open();
  EXPECT_EQ(data_->FieldByName(u"ID")->AsInteger(), 1);
  // The message is put together from the field name, the display type name set in Stored and the
  // record's identifier, so a change to any of these in the fixture changes this text.
  EXPECT_EQ(Raised([&] { data_->FieldByName(u"Name")->AsString(); }),
            "EDataProtection_CannotRead: Nemáte oprávnenie k hodnote chránenej položky \"Name\" z triedy "
            "\"Partner\" záznamu \"0000000001\"!");
  // A blank second name leaves the decision to the first, and Name is hidden. With ID as the
  // second name the answer follows ID, which is readable, so the result is true although Name is
  // still hidden.
  EXPECT_FALSE(data_->Accessible(u"Name", u" "));
  EXPECT_TRUE(data_->Accessible(u"Name", u"ID"));
}

// Which changed field makes the object work out its protection again.
struct ReevaluationCase {
  const char16_t* field;
  const char* clsid;
  // Adds fkOwned to the link's kinds, which keeps even a deciding class from causing a
  // reevaluation.
  bool owned;
  bool reevaluated;
};

TEST_F(CustomObjectDataSet, ALinkToADecidingClassMakesTheObjectReevaluateItsProtection) {
  // The first four rows differ only in the class the link points to. The fifth repeats the first
  // class but is owned, the sixth points to a class outside the group, and the seventh puts a
  // deciding class on Name, which shows that the class alone is not enough: the field counts too.
  const ReevaluationCase cases[] = {
      {u"Firm_ID", "{C8AE0624-B1B5-11D1-950D-0000E8D78F59}", false, true},
      {u"Firm_ID", "{6817F487-E1E5-40CA-9724-8F7C5944F2F1}", false, true},
      {u"Firm_ID", "{5B0190E2-BCCA-11D1-950D-0000E8D78F59}", false, true},
      {u"Firm_ID", "{C78C0122-2625-4298-94C3-E789E6116CFC}", false, true},
      {u"Firm_ID", "{C8AE0624-B1B5-11D1-950D-0000E8D78F59}", true, false},
      {u"Firm_ID", "{6B1A2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}", false, false},
      {u"Name", "{C8AE0624-B1B5-11D1-950D-0000E8D78F59}", false, false},
  };
  space_->Dummy(kClass)->AddField(u"Firm_ID", 3, dtString).Desc(u"Firm_ID")->Size = 20;
  // Opening and closing once creates the ID and Name fields. Firm_ID can then be attached while
  // the dataset is closed, and all three stay in place for every round of the loop.
  OpenWithFields();
  data_->Close();
  auto* firm = new TWideStringField(data_.get());
  firm->SetFieldName(u"Firm_ID");
  firm->SetSize(20);
  firm->SetDataSet(data_.get());
  for (const ReevaluationCase& c : cases) {
    SCOPED_TRACE(std::string(Text(c.field)) + " " + c.clsid + (c.owned ? " owned" : ""));
    Ref<TFakeBusinessObject> object = Stored(u"0000000001", 1, u"One");
    object->AddField(u"Firm_ID", 3, dtString).Desc(u"Firm_ID")->Size = 20;
    // The description is altered on the stored object before it is seeded and opened, so the
    // dataset meets the link's class and kinds from the start of the round.
    TKxBusinessFieldDescRecord* desc = object->Desc(c.field);
    desc->Kind.Include(fkObjectLink);
    if (c.owned) desc->Kind.Include(fkOwned);
    desc->CLSID = KRLGuid::ToGuid(String(c.clsid, c.clsid + std::char_traits<char>::length(c.clsid)));
    data_->seed = {object};
    data_->Open();
    data_->Edit();
    // Cleared after Edit, so that only calls caused by the assignment below are counted.
    object->log->Clear();
    data_->FieldByName(c.field)->SetAsString(u"0000000007");
    std::vector<String> reevaluations;
    for (const String& call : object->Calls())
      if (call.rfind(u"Reevaluate", 0) == 0) reevaluations.push_back(call);
    // The whole list is compared, so a second reevaluation for the same change would fail as well
    // as a missing one.
    EXPECT_EQ(reevaluations,
              c.reevaluated ? std::vector<String>{u"ReevaluateAccessibility 0000000001"} : std::vector<String>{});
    data_->Cancel();
    data_->Close();
  }
}

// A field info that only names a field and its display format.
class TFormatFieldInfo : public TInterfacedObject, public IKxFieldInfo {
  KX_IMPLEMENTS(TInterfacedObject, IKxFieldInfo)
 public:
  TFormatFieldInfo(String AName, String AFormat) : name_(std::move(AName)), format_(std::move(AFormat)) {}
  std::int32_t GetCode() override { return 0; }
  String GetName() override { return name_; }
  String GetDisplayLabel() override { return name_; }
  std::int32_t GetSize() override { return 0; }
  std::int32_t GetPrecision() override { return 0; }
  std::int32_t GetDisplayPrecision() override { return 0; }
  String GetDisplayFormat() override { return format_; }
  bool Validate() override { return true; }

 private:
  String name_;
  String format_;
};

TEST_F(CustomObjectDataSet, FloatFieldsTakeTheirDisplayFormatFromTheFieldInfosOfANewObject) {
  space_->Dummy(kClass)->AddField(u"Price", 3, dtFloat).AddField(u"Rate", 4, dtFloat);
  Ref<TKxFieldInfoExtension> infos = MakeRef<TKxFieldInfoExtension>();
  infos->AddField(MakeRef<TFormatFieldInfo>(u"Price", u"#,##0.00"));
  infos->AddField(MakeRef<TFormatFieldInfo>(u"Name", u"@@"));
  // Objects that the space creates from here on carry these field infos, so the extension must be
  // registered before the dataset is opened.
  space_->extensionsOfCreated.push_back(Ref<IInterface>(static_cast<IKxFieldInfoExtension*>(infos.get())));
  // Both float fields are attached before OpenWithFields, because that call opens the dataset and
  // the display formats are checked right after it.
  auto* price = new TFloatField(data_.get());
  price->SetFieldName(u"Price");
  price->SetDataSet(data_.get());
  auto* rate = new TFloatField(data_.get());
  rate->SetFieldName(u"Rate");
  rate->SetDataSet(data_.get());
  OpenWithFields();
  EXPECT_EQ(price->DisplayFormat(), u"#,##0.00");
  EXPECT_NE(rate->DisplayFormat(), u"#,##0.00");  // no field info: left to the descriptions
  ASSERT_FALSE(space_->created.empty());
  const auto calls = space_->created.back()->Calls();
  // The object created for this was started with NewWithoutIdentity, which the log of the last
  // created object shows.
  EXPECT_NE(std::find(calls.begin(), calls.end(), u"NewWithoutIdentity"), calls.end());
}

TEST_F(CustomObjectDataSet, TheActiveBufferHashIsTheCrcOfItsDataArea) {
  data_->seed = {Stored(u"0000000001", 1, u"One")};
  OpenWithFields();
  // Only RecordSize() bytes from the start of the buffer go into the hash; what lies beyond them
  // does not count.
  EXPECT_EQ(data_->GetHashOfActiveBuffer(), KALCRC32::Calc(data_->ActiveBuffer(), data_->RecordSize()));
  const std::uint32_t before = data_->GetHashOfActiveBuffer();
  data_->Edit();
  // The edit alone changes the buffer, so the hash differs before any Post, and Cancel afterwards
  // discards the change.
  data_->FieldByName(u"ID")->SetAsInteger(2);
  EXPECT_NE(data_->GetHashOfActiveBuffer(), before);
  data_->Cancel();
}

TEST_F(CustomObjectDataSet, TheCurrentObjectHashIsTheCrcOfAllItsValuesAsText) {
  Ref<TFakeBusinessObject> object = Stored(u"0000000001", 1, u"One");
  data_->seed = {object};
  OpenWithFields();
  // Rebuilds by hand the text that the dataset hashes: one parameter for each field, with the same
  // names, types, order and values as in the object. Calc takes bytes, hence twice the number of
  // UTF-16 units.
  TKxParameters expected;
  expected.NewFromDataType(dtInteger, u"ID")->SetAsInteger(1);
  expected.NewFromDataType(dtString, u"Name")->SetAsString(u"One");
  const String text = expected.Text();
  EXPECT_EQ(data_->GetHashOfCurrentObject(),
            KALCRC32::Calc(text.data(), static_cast<std::uint32_t>(2 * text.size())));
  // A value that changes in the object changes the hash, even before the row shows it.
  object->Value(u"Name")->SetAsString(u"Uno");
  EXPECT_NE(data_->GetHashOfCurrentObject(),
            KALCRC32::Calc(text.data(), static_cast<std::uint32_t>(2 * text.size())));
}

// The outcomes of a failed save, by the object's state and the error.
struct SaveCase {
  const char* name;
  // The save hook puts this state on the object just before it raises, because the state found
  // after the failure decides between leaving, reloading and recreating the object.
  TKxBusinessObjectStates state;
  std::int32_t code;  // 0: a plain exception
  // Counts only when the code is not 0, since a plain exception has no such mark.
  bool known;
  bool automaticRecover;
  bool interactive;
  std::string raised;
  // What the recovery does to the object, filtered by Calls; an empty list means that none of the
  // filtered calls was made.
  std::vector<String> calls;
};

// Follows the original error text when the record was reloaded or made new again. Three rows of
// the matrix end in it or continue after it, so the wording is kept in one place.
const std::string kRecovery =
    "\r\nPrípadné vami vykonané zmeny nebolo možné uložiť. Záznam bol znovu načítaný (obnovený podľa aktuálneho "
    "stavu v databáze), teda vami vykonané zmeny boli zabudnuté. Teraz môžete v editácii pokračovať, požadované "
    "zmeny zadať znovu a pokúsiť sa záznam opäť uložiť alebo celú editáciu zrušiť.";

TEST_F(CustomObjectDataSet, TheSaveRecoveryMatrix) {
  // Reads as a decision table. A valid object is not reloaded: code 1520 shows the object's own
  // message and aborts silently, a known error passes unchanged, and another error gains a closing
  // sentence unless interactive messages are off. An invalid stored object is refreshed. An
  // invalid new one is made new and prefilled instead, provided automatic recovery is on; without
  // it the bare error comes through.
  const SaveCase cases[] = {
      {"validation of a valid object", {}, 1520, false, true, true, "EAbort: Operation aborted", {}},
      {"other error of a valid object", {}, 0, false, true, true,
       "EKxDatabaseError: boom\r\nZáznam nie je možné uložiť.", {}},
      {"known error of a valid object", {}, 7, true, true, true, "KxError: boom", {}},
      {"invalid stored object", {osInvalid}, 0, false, true, true, "EKxDatabaseError: boom" + kRecovery, {u"Refresh"}},
      {"invalid stored object after validation", {osInvalid}, 1520, false, true, true,
       "EKxDatabaseError: boom" + kRecovery + "\r\n\r\nHlásenie získané v priebehu ukladania:\r\nthe note",
       {u"Refresh"}},
      {"invalid new object recovered", {osInvalid, osNew}, 0, false, true, true,
       "EKxDatabaseError: boom" + kRecovery, {u"New", u"Prefill"}},
      {"invalid new object without recovery", {osInvalid, osNew}, 0, false, false, true,
       "EKxDatabaseError: boom", {}},
      {"without interactive messages", {}, 0, false, true, false, "EKxDatabaseError: boom", {}},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<TFakeBusinessObject> object = Stored(u"0000000005", 5, u"Five");
    object->errorMessage = u"the note";
    // The item belongs to no collection and the dataset is never opened in this test; SaveItem
    // works on the item it is handed.
    auto item = std::make_unique<TTestItem>(object->CreateMoniker());
    // The hook captures a pointer to the row, which lives in the array until the test ends, and
    // its own reference to the object.
    const SaveCase* current = &c;
    item->saveError = [current, object] {
      // Set here and not before the save, so that the object turns invalid only in the course of
      // saving.
      object->state = current->state;
      if (current->code == 0) throw Exception(u"boom");
      KxError error(current->code, u"boom", esSerious);
      error.SetKnown(current->known);
      throw error;
    };
    data_->SetAutomaticRecover(c.automaticRecover);
    data_->SetInteractiveErrorMessages(c.interactive);
    object->log->Clear();
    EXPECT_EQ(Raised([&] { data_->SaveItem(item.get()); }), c.raised);
    EXPECT_EQ(Calls(object), c.calls);
  }
  // The validation of a valid object is shown as a warning with the object's message.
  const auto calls = dialogs_->Calls();
  // The validation row runs first, so its warning is the first dialog of the whole loop; front()
  // depends on that order of the rows.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().Text, u"the note");
  EXPECT_EQ(calls.front().Type, mdWarning);
}

TEST_F(CustomObjectDataSet, AReloadThatFailsAfterAFailedSave) {
  Ref<TFakeBusinessObject> object = Stored(u"0000000005", 5, u"Five");
  auto item = std::make_unique<TTestItem>(object->CreateMoniker());
  // An invalid object without osNew sends SaveItem into the reload, which then fails through the
  // refresh hook.
  item->saveError = [object] {
    object->state = {osInvalid};
    throw Exception(u"boom");
  };
  item->refreshError = [] { throw Exception(u"gone"); };
  // Three parts are joined: the advice about the failed reload, the reload's own message "gone"
  // and the closing sentence. The original "boom" does not appear.
  EXPECT_EQ(Raised([&] { data_->SaveItem(item.get()); }),
            "EKxDatabaseError: Dáta nebolo možné občerstviť. Záznam bol pravdepodobne zmazaný iným užívateľom. "
            "Odporúčame vám ukončiť editáciu a občerstviť agendu.\r\ngone\r\nZáznam nie je možné uložiť.");
  // A known error from the reload takes over completely: it is raised as it is, without the advice
  // and without the save's error.
  item->refreshError = [] {
    KxError error(8, u"known reload", esSerious);
    error.SetKnown(true);
    throw error;
  };
  EXPECT_EQ(Raised([&] { data_->SaveItem(item.get()); }), "KxError: known reload");
}

TEST_F(CustomObjectDataSet, DeleteFailures) {
  Ref<TFakeBusinessObject> object = Stored(u"0000000005", 5, u"Five");
  object->errorMessage = u"cannot go";
  auto item = std::make_unique<TTestItem>(object->CreateMoniker());
  struct Deleter {
    std::function<void()> fail;
    int calls = 0;
    void Run(TKxCustomObjectDataSet*, const Ref<IKxBusinessObject>&) {
      ++calls;
      if (fail) fail();
    }
  } deleter;
  // With this handler assigned, deleting the item calls it in place of the object's own delete.
  // Each step below changes what the handler or the refresh raises and runs the same delete again.
  data_->OnDeleteObject = TKxObjectDataSetDeleteEvent::Of<&Deleter::Run>(&deleter);
  object->log->Clear();
  EXPECT_EQ(Raised([&] { data_->DeleteItem(item.get()); }), "<no exception>");
  EXPECT_EQ(deleter.calls, 1);
  EXPECT_TRUE(Calls(object).empty());  // the event replaces the delete
  // For code 1520 the object's own message, "cannot go", replaces the text of the error.
  deleter.fail = [] { throw KxError(1520, u"invalid", esSerious); };
  EXPECT_EQ(Raised([&] { data_->DeleteItem(item.get()); }), "EKxDatabaseError: cannot go");
  deleter.fail = [] { throw Exception(u"plain"); };
  // After a plain failure the item is refreshed, and the result of that refresh picks the outcome.
  // Code 1107 turns the failure into a silent abort; the code 5 that follows is dropped and the
  // delete's own "plain" is raised.
  item->refreshError = [] { throw KxError(1107, u"no object", esSerious); };
  EXPECT_EQ(Raised([&] { data_->DeleteItem(item.get()); }), "EAbort: Operation aborted");
  item->refreshError = [] { throw KxError(5, u"other", esSerious); };
  EXPECT_EQ(Raised([&] { data_->DeleteItem(item.get()); }), "EKxDatabaseError: plain");
  // Clearing the hook lets the refresh succeed again, so the last case depends on the handler
  // alone: its EAbort comes through unchanged.
  item->refreshError = nullptr;
  deleter.fail = [] { throw EAbort(u"Operation aborted"); };
  EXPECT_EQ(Raised([&] { data_->DeleteItem(item.get()); }), "EAbort: Operation aborted");
}

TEST_F(CustomObjectDataSet, HideValidatesThroughOnValidateHideWhenItIsAssigned) {
  data_->seed = {Stored(u"0000000001", 1, u"One"), Stored(u"0000000002", 2, u"Two")};
  OpenWithFields();
  struct Hide {
    int calls = 0;
    void Run(TKxCustomObjectDataSet*, const Ref<IKxBusinessObject>& AObject) {
      ++calls;
      // Refusing the second object by raising is what keeps its record. The first object passes,
      // so the first Hide lowers the count from 2 to 1 and moves on to the second record, where
      // the next Hide is refused and the count stays 1.
      if (AObject->GetOID() == u"0000000002") throw EAbort(u"Operation aborted");
    }
  } hide;
  data_->OnValidateHide = TKxObjectDataSetDeleteEvent::Of<&Hide::Run>(&hide);
  data_->Hide();
  EXPECT_EQ(hide.calls, 1);
  EXPECT_EQ(data_->RecordCount(), 1);
  EXPECT_EQ(Raised([&] { data_->Hide(); }), "EAbort: Operation aborted");
  EXPECT_EQ(data_->RecordCount(), 1);
}

TEST_F(CustomObjectDataSet, ForcedFieldUpdatesPushOneFieldIntoTheObject) {
  Ref<TFakeBusinessObject> object = Stored(u"0000000001", 1, u"One");
  data_->seed = {object};
  OpenWithFields();
  // Never opened; it only serves to receive the notices that the edited dataset sends to its
  // linked datasets.
  TTestObjectDataSet linked;
  data_->AddLinkedDataset(&linked);
  data_->SetForcedFieldUpdates(true);
  data_->Edit();
  // Cleared after Edit, so that the single SetFieldValues below can come only from the assignment.
  // It names one field, which shows that the rest of the row is not pushed along.
  object->log->Clear();
  data_->FieldByName(u"Name")->SetAsString(u"Uno");
  std::vector<String> sets;
  for (const String& call : object->Calls())
    if (call.rfind(u"SetFieldValues", 0) == 0) sets.push_back(call);
  EXPECT_EQ(sets, (std::vector<String>{u"SetFieldValues Name"}));
  EXPECT_EQ(object->Value(u"Name")->GetAsString(), u"Uno");
  // One changed field sends one notice, with code 2.
  EXPECT_EQ(linked.notices, (std::vector<std::int32_t>{2}));
  // A value the object refuses is a warning under the field's label, twice, and a silent abort.
  data_->FieldByName(u"Name")->SetDisplayLabel(u"Názov");
  object->failSetFieldValues = true;
  EXPECT_EQ(Raised([&] { data_->FieldByName(u"Name")->SetAsString(u"Dos"); }), "EAbort: Operation aborted");
  const auto calls = dialogs_->Calls();
  ASSERT_FALSE(calls.empty());
  // back() picks the latest dialog, the one the refused assignment has just shown.
  EXPECT_EQ(calls.back().Caption, u"Upozornenie");
  EXPECT_EQ(Text(calls.back().Text),
            "Zmena hodnoty \"Názov\" nie je povolená alebo nie je povolená zmena inej hodnoty, ktorá se zmení po "
            "zmene položky \"Názov\".\r\nthe value may not be changed");
  data_->Cancel();
  // The linked dataset is a local and dies before TearDown destroys data_, so it has to be
  // unlinked while both still exist.
  data_->RemoveLinkedDataset(&linked);
}

TEST_F(CustomObjectDataSet, RefreshBeforeEditTellsTheUserAndAFailedReloadAbortsSilently) {
  Ref<TFakeBusinessObject> object = Stored(u"0000000001", 1, u"One");
  data_->seed = {object};
  OpenWithFields();
  data_->SetRefreshBeforeEdit(true);
  // This is the item's answer when it is asked whether it must be reloaded before an edit. It
  // stays true for the rest of the test, so the later Edit asks for the reload again.
  data_->Item(0)->needRefresh = true;
  object->log->Clear();
  data_->Edit();
  EXPECT_EQ(Calls(object), (std::vector<String>{u"Refresh"}));
  auto calls = dialogs_->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Caption, u"Informačný oznam");
  EXPECT_EQ(Text(calls[0].Text),
            "Editovaný záznam bol zmenený iným užívateľom a už nie je platný.\r\n\r\nZáznam bude pred editáciou "
            "občerstvený.");
  data_->Cancel();
  data_->Item(0)->refreshError = [] { throw Exception(u"gone"); };
  data_->SetInteractiveMode(false);
  EXPECT_EQ(Raised([&] { data_->Edit(); }), "EAbort: Operation aborted");
  EXPECT_EQ(data_->State(), dsBrowse);
  // Delete reloads the record first too, since RefreshBeforeDelete is on by default; the failing
  // reload therefore stops it and the record stays.
  EXPECT_EQ(Raised([&] { data_->Delete(); }), "EAbort: Operation aborted");
  EXPECT_EQ(data_->RecordCount(), 1);
  calls = dialogs_->Calls();
  // One information from the first edit, then one error each from the refused edit and the refused
  // delete. Errors are thus shown even with the interactive mode off, while the information is
  // not.
  ASSERT_EQ(calls.size(), 3u);  // no information without the interactive mode
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(calls[i].Caption, u"Chyba");
    EXPECT_EQ(Text(calls[i].Text),
              "Záznam nenájdený. Je možné, že ho zmazal iný užívateľ.\r\nOdporúčame občerstviť agendu.");
  }
}

TEST_F(CustomObjectDataSet, CancelReloadsAnUpdatedOrForcedObjectButNeverANewOne) {
  struct Case {
    const char* name;
    TKxBusinessObjectStates state;
    bool forced;
    bool reloads;
  };
  // The last row has both reasons to reload, osUpdated and the forced setting, and still expects
  // none: osNew overrides them, as a new object has no stored version to go back to.
  const Case cases[] = {{"unchanged", {}, false, false},
                        {"updated", {osUpdated}, false, true},
                        {"forced", {}, true, true},
                        {"new and updated", {osNew, osUpdated}, true, false}};
  Ref<TFakeBusinessObject> object = Stored(u"0000000001", 1, u"One");
  data_->seed = {object};
  OpenWithFields();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data_->SetForcedRefresh(c.forced);
    data_->Edit();
    // The state is set after Edit and the log cleared after it, so the recorded calls belong to
    // Cancel alone.
    object->state = c.state;
    object->log->Clear();
    data_->Cancel();
    EXPECT_EQ(Calls(object), c.reloads ? std::vector<String>{u"Refresh"} : std::vector<String>{});
  }
}

TEST_F(CustomObjectDataSet, ADottedCalculatedFieldShowsTheTextThroughTheLink) {
  Ref<TFakeBusinessObject> partner = Stored(u"0000000007", 7, u"Partner Seven");
  Ref<TFakeBusinessObject> object = Stored(u"0000000001", 1, u"One");
  object->AddField(u"Partner", 3, dtString);
  // The reference is filed under 3, the code that AddField gave to Partner; the two numbers have
  // to agree for the link to be followed.
  object->references[3] = partner->CreateMoniker();
  Ref<TFakeBusinessObject> unlinked = Stored(u"0000000002", 2, u"Two");
  // Has the link field but no reference under its code, which makes it the record whose link leads
  // nowhere.
  unlinked->AddField(u"Partner", 3, dtString);
  data_->seed = {object, unlinked};
  auto* linked = new TWideStringField(data_.get());
  // The part before the dot names the link field of the record's object, and the part after it the
  // field read from the object at the other end. The kind is set to calculated before the field is
  // attached.
  linked->SetFieldName(u"Partner.Name");
  linked->SetSize(30);
  linked->SetFieldKind(fkCalculated);
  linked->SetDataSet(data_.get());
  OpenWithFields();
  EXPECT_EQ(linked->AsString(), u"Partner Seven");
  data_->Next();
  EXPECT_EQ(linked->AsString(), u"");  // a link that cannot be followed leaves the field empty
  data_->First();
  // A new record is calculated from its new object, not from the record the cursor came from.
  Ref<TFakeBusinessObject> partnerEight = Stored(u"0000000008", 8, u"Partner Eight");
  Ref<TFakeBusinessObject> given = Stored(u"0000000003", 3, u"Three");
  given->AddField(u"Partner", 3, dtString);
  given->references[3] = partnerEight->CreateMoniker();
  struct Insert {
    Ref<TFakeBusinessObject> object;
    void Give(TKxCustomDataSet*, Ref<IKxBusinessObject>& AObject) {
      AObject = Ref<IKxBusinessObject>(static_cast<IKxBusinessObject*>(object.get()));
    }
  } insert{given};
  data_->OnInsertObject = TKxObjectDataSetInsertEvent::Of<&Insert::Give>(&insert);
  // The cursor stands on the first record, whose link gives "Partner Seven", so "Partner Eight"
  // can come only from the object that the insert event supplied.
  data_->Append();
  EXPECT_EQ(linked->AsString(), u"Partner Eight");
  EXPECT_EQ(data_->GetCurrentObject().get(), static_cast<IKxBusinessObject*>(given.get()));
  data_->Cancel();
}

TEST_F(CustomObjectDataSet, ItemsAreFoundByIdentifierOnlyThroughTheCollection) {
  data_->seed = {Stored(u"0000000001", 1, u"One"), Stored(u"0000000002", 2, u"Two")};
  OpenWithFields();
  EXPECT_EQ(data_->GetMonikerById(u"0000000002")->GetOID(), u"0000000002");
  // Asking for the moniker of an unknown identifier raises an error, whereas selecting one, as
  // done below with the same 0000000009, is silently ignored.
  EXPECT_EQ(Raised([&] { data_->GetMonikerById(u"0000000009"); }), "EBookmark: Invalid bookmark");
  // An open dataset stands on its first record, so the bookmark turns into the first seed's
  // identifier.
  EXPECT_EQ(data_->BookmarkToID(data_->GetBookmark()), u"0000000001");
  data_->SetSelected(String(u"0000000002"), false);
  data_->SetSelected(String(u"0000000009"), false);
  EXPECT_FALSE(data_->Item(0)->Selected());
  EXPECT_TRUE(data_->Item(1)->Selected());
}

TEST_F(CustomObjectDataSet, RefreshAndRestoreComesBackOnlyToAnAcceptedItem) {
  data_->seed = {Stored(u"0000000001", 1, u"One"), Stored(u"0000000002", 2, u"Two")};
  OpenWithFields();
  struct Scroll {
    int count = 0;
    void Run(TDataSet*) { ++count; }
  } scroll;
  data_->AfterScroll = TDataSetNotifyEvent::Of<&Scroll::Run>(&scroll);
  // Moves to the second record, so that coming back to ID 2 differs from simply landing on the
  // first record after a refresh.
  data_->Next();
  scroll.count = 0;
  EXPECT_TRUE(data_->RefreshAndRestoreLastSelectedItem());
  EXPECT_EQ(data_->FieldByName(u"ID")->AsInteger(), 2);
  // The handler must still be assigned afterwards; a refresh that detached it and did not put it
  // back would leave the form without scroll notices.
  EXPECT_EQ(data_->AfterScroll, TDataSetNotifyEvent::Of<&Scroll::Run>(&scroll));
  // An active record the filter now rejects is not sought again.
  struct Filter {
    // Rejects exactly the record that was active, so the refresh finds nothing to return to and
    // answers false. A scroll is still reported, since the cursor ends up elsewhere.
    void Run(TDataSet* ADataSet, bool& AAccept) { AAccept = ADataSet->FieldByName(u"ID")->AsInteger() != 2; }
  } filter;
  data_->OnFilterRecord = TFilterRecordEvent::Of<&Filter::Run>(&filter);
  data_->SetFiltered(true);
  scroll.count = 0;
  EXPECT_FALSE(data_->RefreshAndRestoreLastSelectedItem());
  EXPECT_GE(scroll.count, 1);
}

TEST_F(CustomObjectDataSet, TheReadOnlyWalkFollowsTheCurrentObjectThroughNestedControls) {
  TWinControl form(nullptr);
  TWinControl panel(&form);
  panel.SetParent(&form);
  // Sits one level down, inside the panel, so only a walk that descends into nested controls
  // reaches it.
  auto* name = new TBoundEdit(&panel, u"Name");
  // The blanks around the name show that it is trimmed before the lookup: the edit later follows
  // the read-only field ID.
  auto* id = new TBoundEdit(&form, u" ID ");
  auto* unbound = new TBoundEdit(&form, u" ");
  // Without a current object every bound control becomes read-only.
  OpenWithFields();
  data_->UpdateReadOnlyControlsStateRecursive(&form);
  EXPECT_TRUE(name->readOnly);
  EXPECT_TRUE(id->readOnly);
  EXPECT_TRUE(unbound->readOnly);
  data_->Close();
  Ref<TFakeBusinessObject> object = Stored(u"0000000001", 1, u"One");
  object->readOnlyFields = {u"ID"};
  data_->seed = {object};
  data_->Open();
  // Reset by hand, because the first walk had set it; if the second walk touched the edit, the
  // check below would show it.
  unbound->readOnly = false;
  data_->UpdateReadOnlyControlsStateRecursive(&form);
  EXPECT_FALSE(name->readOnly);
  EXPECT_TRUE(id->readOnly);
  EXPECT_FALSE(unbound->readOnly);  // a blank field name is left as it is
  // The cast picks the overload for a single control. Only the start of the text is compared, so
  // the wording of the assertion is left open.
  EXPECT_EQ(Raised([&] { data_->UpdateReadOnlyControlsState(static_cast<TControl*>(nullptr)); })
                .rfind("EAssertionFailed", 0),
            0u);
}

// A concrete dataset as the designer sees it: its class identifier, key names and a sort event
// published.
class TPublishingObjectDataSet : public TTestObjectDataSet {
  KX_PUBLISHED(TPublishingObjectDataSet)
 public:
  String PackedClass() const { return packedClass; }
  void SetPackedClass(String AValue) { packedClass = std::move(AValue); }
  TStrings* KeyNames() const { return keyNames.get(); }
  // Copies the lines into the dataset's own list and ignores null, so the list object never
  // changes and the two datasets cannot end up sharing one.
  void SetKeyNames(TStrings* AValue) {
    if (AValue != nullptr) keyNames->Assign(*AValue);
  }
  String packedClass;
  std::unique_ptr<TPublishedStringList> keyNames = std::make_unique<TPublishedStringList>();
  TNotifyEvent OnAfterSort;
};

const TClassInfo& TPublishingObjectDataSet::StaticClassInfo() {
  using C = TPublishingObjectDataSet;
  // The parent is the info of TKxCustomObjectDataSet, because TTestObjectDataSet in between
  // declares no published info of its own. Through that parent the settings of the base remain
  // reachable by name.
  static const TClassInfo info(u"TPublishingObjectDataSet", &TKxCustomObjectDataSet::StaticClassInfo(),
                               {Published(u"BusinessObjectCLSID", &C::PackedClass, &C::SetPackedClass),
                                PublishedStrings(u"KeyNames", &C::KeyNames, &C::SetKeyNames),
                                PublishedEvent(u"OnAfterSort", &C::OnAfterSort)});
  return info;
}

TEST_F(CustomObjectDataSet, TheSettingsAndEventsArePublished) {
  EXPECT_EQ(data_->ClassInfo()->InheritsFrom(u"TKxCustomObjectDataSet"), true);
  SetPropValue(data_.get(), u"ForcedFieldUpdates", Variant(true));
  EXPECT_TRUE(data_->ForcedFieldUpdates());
  EXPECT_EQ(GetPropValue(data_.get(), u"RefreshBeforeDelete"), Variant(true));
  EXPECT_EQ(GetPropValue(data_.get(), u"AutomaticRecover"), Variant(true));
  struct Events {
    void Hide(TKxCustomObjectDataSet*, const Ref<IKxBusinessObject>&) {}
  } events;
  const auto hide = TKxObjectDataSetDeleteEvent::Of<&Events::Hide>(&events);
  // The handler is handed over as a plain pair of code and object pointer, the general form for an
  // event set by name. Comparing it with the typed event shows that both halves arrive.
  SetMethodProp(data_.get(), GetPropInfo(data_.get(), u"OnValidateHide"),
                TMethod{reinterpret_cast<TMethod::TCode>(hide.Code), hide.Data});
  EXPECT_EQ(data_->OnValidateHide, hide);
  // These names are looked up by text, so renaming one would break callers without a compile
  // error; the loop only checks that each is published.
  for (StringView name : {StringView(u"OnInsertObject"), StringView(u"OnBeforePrefillObject"),
                          StringView(u"OnFinalPrefillObject"), StringView(u"OnDeleteObject"),
                          StringView(u"OnAfterUpdateFields"), StringView(u"OnOpen"), StringView(u"OnClose"),
                          StringView(u"InteractiveMode"), StringView(u"ForcedRefresh"),
                          StringView(u"RefreshBeforeEdit")})
    EXPECT_TRUE(IsPublishedProp(data_.get(), name)) << Text(String(name));
}

TEST_F(CustomObjectDataSet, ATakingOverDatasetThatPublishesTheClassGetsItAndTheSortEvents) {
  TTestObjectDataSet designed;
  struct Events {
    void Sorted(void*) {}
  } events;
  TPublishingObjectDataSet target;
  target.keyNames->Add(u"Kept");
  target.KxAssignDataset(&designed);
  // packedClass starts out empty, so finding the packed class in it shows that the takeover wrote
  // the published property.
  EXPECT_EQ(target.packedClass, KRLGuid::Pack(kClass));
  EXPECT_FALSE(target.OnAfterSort);  // the designed dataset does not publish it
  // The list still holds "Kept": what the source does not publish is left as it was, not cleared.
  EXPECT_EQ(target.keyNames->GetCommaText(), u"Kept");  // nor its key names
  TPublishingObjectDataSet designedSorted;
  designedSorted.OnAfterSort = TNotifyEvent::Of<&Events::Sorted>(&events);
  designedSorted.keyNames->Add(u"Code");
  designedSorted.keyNames->Add(u"Name");
  TPublishingObjectDataSet second;
  second.KxAssignDataset(&designedSorted);
  EXPECT_EQ(second.OnAfterSort, designedSorted.OnAfterSort);
  // The key names are copied, not shared.
  EXPECT_EQ(second.keyNames->GetCommaText(), u"Code,Name");
  // Emptying the source afterwards would also empty the target if both used one list; the target
  // still has its 2 names.
  designedSorted.keyNames->Clear();
  EXPECT_EQ(second.keyNames->Count(), 2);
}

TEST_F(CustomObjectDataSet, TakingOverADesignedDatasetMovesItsFieldsAndCopiesItsSettingsAndEvents) {
  TTestObjectDataSet designed;
  auto* field = new TIntegerField(&designed);
  field->SetFieldName(u"ID");
  field->SetDataSet(&designed);
  designed.SetForcedFieldUpdates(true);
  designed.SetForcedRefresh(true);
  designed.SetRefreshBeforeEdit(true);
  // Set to false because true is the default; a true here could not tell a copied value from an
  // untouched one.
  designed.SetRefreshBeforeDelete(false);
  designed.SetSelectFieldName(u"Selected");
  designed.SetMasterFields(u"ID");
  designed.SetReadOnly(true);
  designed.SetLoadCache(true);
  TStringList mappings;
  mappings.Add(u"Name=NameKey");
  designed.SetMappings(&mappings);
  struct Events {
    void Scroll(TDataSet*) {}
    void Hide(TKxCustomObjectDataSet*, const Ref<IKxBusinessObject>&) {}
  } events;
  designed.AfterScroll = TDataSetNotifyEvent::Of<&Events::Scroll>(&events);
  designed.OnValidateHide = TKxObjectDataSetDeleteEvent::Of<&Events::Hide>(&events);
  // Fields are treated differently from settings. The field object itself moves, so the source is
  // left with none and the field points to its new dataset, while settings and events are copied
  // and remain in the source.
  data_->KxAssignDataset(&designed);
  EXPECT_EQ(designed.FieldCount(), 0);
  ASSERT_EQ(data_->FieldCount(), 1);
  EXPECT_EQ(data_->Fields()[0]->DataSet(), data_.get());
  EXPECT_TRUE(data_->ForcedFieldUpdates());
  EXPECT_TRUE(data_->ForcedRefresh());
  EXPECT_TRUE(data_->RefreshBeforeEdit());
  EXPECT_FALSE(data_->RefreshBeforeDelete());
  EXPECT_EQ(data_->SelectFieldName(), u"Selected");
  EXPECT_EQ(data_->MasterFields(), u"ID");
  EXPECT_TRUE(data_->ReadOnly());
  EXPECT_TRUE(data_->LoadCache());
  EXPECT_EQ(data_->Mappings()->GetTextStr(), mappings.GetTextStr());
  EXPECT_EQ(data_->AfterScroll, designed.AfterScroll);
  EXPECT_EQ(data_->OnValidateHide, designed.OnValidateHide);
  EXPECT_EQ(data_->OnGetObjectSpace(), designed.OnGetObjectSpace());
}


// A string list that is an object of a class of its own, as another unit might publish one.
class TOtherStrings : public TObject, public TStringList {
 public:
  // Both a TObject and a string list, but under another class name, so the assignment below works
  // only if the setter looks at what the object can do and not at its exact class.
  String ClassName() const override { return u"TOtherStrings"; }
};

TEST_F(CustomObjectDataSet, TheFieldsSourceAndTheMappingsArePublished) {
  // The enumeration is written and read by the name of its element. A name that is not among the
  // elements, such as fsNone, raises a conversion error.
  SetPropValue(data_.get(), u"FieldsSource", Variant(String(u"fsBoth")));
  EXPECT_EQ(data_->FieldsSource(), fsBoth);
  EXPECT_EQ(GetPropValue(data_.get(), u"FieldsSource"), Variant(String(u"fsBoth")));
  EXPECT_EQ(Raised([&] { SetPropValue(data_.get(), u"FieldsSource", Variant(String(u"fsNone"))); }),
            "EPropertyConvertError: Invalid property element: fsNone");

  PPropInfo mappings = GetPropInfo(data_.get(), u"Mappings");
  ASSERT_NE(mappings, nullptr);
  EXPECT_EQ(mappings->PropType()->Kind, tkClass);
  EXPECT_EQ(mappings->PropType()->Name, u"TStrings");
  TObject* own = GetObjectProp(data_.get(), mappings);
  ASSERT_NE(own, nullptr);
  // The property hands the list out as a TObject; the dynamic cast crosses from there to the
  // TStrings side, and the same list as Mappings() must come back.
  EXPECT_EQ(dynamic_cast<TStrings*>(own), data_->Mappings());
  EXPECT_EQ(own->ClassName(), u"TStringList");

  // Assigning copies the lines; the dataset keeps its own list.
  TPublishedStringList published;
  published.Add(u"Name=NameKey");
  SetObjectProp(data_.get(), mappings, &published);
  EXPECT_EQ(GetObjectProp(data_.get(), mappings), own);
  EXPECT_EQ(data_->Mappings()->GetCommaText(), u"Name=NameKey");
  TOtherStrings other;
  other.Add(u"Code=CodeKey");
  SetObjectProp(data_.get(), mappings, &other);
  EXPECT_EQ(data_->Mappings()->GetCommaText(), u"Code=CodeKey");
  // An object that is not a string list, and nil, leave the mappings alone.
  TKxBookmarks notStrings;
  SetObjectProp(data_.get(), mappings, &notStrings);
  SetObjectProp(data_.get(), mappings, nullptr);
  EXPECT_EQ(data_->Mappings()->GetCommaText(), u"Code=CodeKey");
}

TEST_F(CustomObjectDataSet, ItAnswersItsInterfacesByGuid) {
  data_->seed = {Stored(u"0000000001", 1, u"One")};
  OpenWithFields();
  // The way through TDataSet names one base to convert from. Each interface below is then asked
  // for through this single pointer, as a caller that knows nothing of the concrete class would
  // do.
  IInterface* dataset = static_cast<TDataSet*>(data_.get());

  // The references taken in this test are locals, so they are released before TearDown destroys
  // the dataset they point to.
  Ref<IKxCustomObjectDataSet> objectDataSet;
  ASSERT_TRUE(Supports<IKxCustomObjectDataSet>(dataset, objectDataSet));
  EXPECT_EQ(objectDataSet->GetBusinessObjectCLSIDGuid(), kClass);
  EXPECT_EQ(objectDataSet->GetBusinessObjectCLSID(), KRLGuid::Pack(kClass));

  Ref<IKxObjectSpaceKeeper> keeper;
  ASSERT_TRUE(Supports<IKxObjectSpaceKeeper>(dataset, keeper));
  EXPECT_EQ(keeper->GetObjectSpace().get(), static_cast<IKxObjectSpace*>(space_.get()));

  Ref<IKxDatasetDataProtection> protection;
  ASSERT_TRUE(Supports<IKxDatasetDataProtection>(dataset, protection));
  EXPECT_TRUE(protection->Accessible(u"Name", u""));
  EXPECT_TRUE(DataProtectionAccessible(data_.get(), data_->FieldByName(u"ID")));

  Ref<IKxDatasetFields> fields;
  ASSERT_TRUE(Supports<IKxDatasetFields>(dataset, fields));
  EXPECT_TRUE(fields->HasUnicodeData(u"Name"));

  Ref<IKxDatasetHashOfActiveBuffer> bufferHash;
  Ref<IKxDatasetHashOfCurrentObject> objectHash;
  ASSERT_TRUE(Supports<IKxDatasetHashOfActiveBuffer>(dataset, bufferHash));
  ASSERT_TRUE(Supports<IKxDatasetHashOfCurrentObject>(dataset, objectHash));
  EXPECT_EQ(bufferHash->GetHashOfActiveBuffer(), data_->GetHashOfActiveBuffer());
  EXPECT_EQ(objectHash->GetHashOfCurrentObject(), data_->GetHashOfCurrentObject());

  // The context comes from the object space's caches; a space without caches gives none.
  Ref<IKxContextualObject> contextual;
  ASSERT_TRUE(Supports<IKxContextualObject>(dataset, contextual));
  // The space has no extension yet, so there is no cache to build a context from. Once the central
  // cache is registered below, the same call returns a context that leads to it.
  EXPECT_FALSE(contextual->GetContext());
  auto central = MakeRef<fakes::TFakeCentralCache>();
  space_->extensions.push_back(Ref<IInterface>(static_cast<IKxCentralCache*>(central.get())));
  const Ref<IKxContext> context = contextual->GetContext();
  ASSERT_TRUE(context);
  EXPECT_EQ(context->GetCentralCache().get(), static_cast<IKxCentralCache*>(central.get()));
  giveSpace_ = false;
  // Without a space the answer is null and not an error, unlike CreateBusinessObject, which raises
  // in the same situation.
  EXPECT_FALSE(contextual->GetContext());

  // What the data dataset answers is still answered.
  Ref<IKxDatasetEvents> events;
  EXPECT_TRUE(Supports<IKxDatasetEvents>(dataset, events));
  space_->extensions.clear();
}

TEST_F(CustomObjectDataSet, TakingOverADatasetTellsTheScriptsOfTheReplacement) {
  auto central = MakeRef<fakes::TFakeCentralCache>();
  space_->extensions.push_back(Ref<IInterface>(static_cast<IKxCentralCache*>(central.get())));
  TTestObjectDataSet designed;
  // Only the source gets the event. The space, with the central cache and its scripting, is
  // therefore reached through what the source brings along.
  designed.SetOnGetObjectSpace(data_->OnGetObjectSpace());
  TTestObjectDataSet target;
  target.KxAssignDataset(&designed);
  ASSERT_EQ(central->scripting->replaced.size(), 1u);
  // The pair holds the replaced dataset first and the one that takes its place second.
  EXPECT_EQ(central->scripting->replaced[0].first, static_cast<TObject*>(&designed));
  EXPECT_EQ(central->scripting->replaced[0].second, static_cast<TObject*>(&target));
  EXPECT_EQ(central->scripting->Calls().back(), u"ReplaceComponent TKxCustomObjectDataSet");
  space_->extensions.clear();
}

TEST_F(CustomObjectDataSet, TheKeysDefinitionIsMadeInTheObjectSpace) {
  space_->log->Clear();
  EXPECT_TRUE(data_->CreateKeysDefinition());
  const std::vector<String> calls = space_->log->Calls();
  // The definition comes from the dummy object of the dataset's class, so the dummy is asked for
  // first. The second entry ends in a blank because its argument is empty.
  EXPECT_EQ(calls, (std::vector<String>{u"GetDummyObject " + kClass.ToString(), u"GetKeysStructure "}));
  giveSpace_ = false;
  EXPECT_EQ(Raised([&] { data_->CreateKeysDefinition(); }), "Exception: ObjectSpace is not Assigned.");
}

TEST_F(CustomObjectDataSet, ASetOfIdentifiersSelectsItsItemsAndOnlyThose) {
  data_->seed = {Stored(u"0000000001", 1, u"One"), Stored(u"0000000002", 2, u"Two"),
                 Stored(u"0000000003", 3, u"Three")};
  OpenWithFields();
  std::vector<int> refreshed;
  // The hooks do not throw; they note the index and let the refresh go on, which makes the order
  // of refreshes visible. The index is captured by value, as the loop variable changes.
  for (int i = 0; i < 3; ++i) data_->Item(i)->refreshError = [&refreshed, i] { refreshed.push_back(i); };
  Ref<IKxHashSet<String>> ids = CFxHashSetFactory<String>::New();
  // Added as 3, 1 and 9. The items are refreshed as 0 and 2, so the collection is walked and not
  // the set, and the unknown 9 has no effect.
  ids->Add(u"0000000003");
  ids->Add(u"0000000001");
  ids->Add(u"0000000009");
  data_->SetSelected(ids, true);
  EXPECT_TRUE(data_->Item(0)->Selected());
  EXPECT_FALSE(data_->Item(1)->Selected());
  EXPECT_TRUE(data_->Item(2)->Selected());
  EXPECT_EQ(refreshed, (std::vector<int>{0, 2}));  // in the collection's order
  // A null set is accepted and does nothing: the number of refreshes stays 2.
  data_->SetSelected(Ref<IKxHashSet<String>>(), true);
  EXPECT_EQ(refreshed.size(), 2u);
}

// A registry object that remembers which fields it was asked to describe.
class TRegisteredClass : public TFakeBusinessObject {
 public:
  using TFakeBusinessObject::TFakeBusinessObject;
  // Notes the requested source and then lets the inherited method answer, so the test can tell
  // both what was asked and what came back.
  Ref<IKxFieldsStructure> GetFieldDescriptions(TStrings* AFieldNames, TKxFieldsSource ASource) override {
    sources.push_back(ASource);
    return TFakeBusinessObject::GetFieldDescriptions(AFieldNames, ASource);
  }
  std::vector<TKxFieldsSource> sources;
};

TEST_F(CustomObjectDataSet, TheFormDesignerTakesTheFixedFieldsFromTheClassRegistry) {
  fakes::InstallFakeAppServices services;
  auto factory = MakeRef<fakes::TFakeObjectFactory>();
  services.context->RegisterExtension(IKxServiceContainer::IID,
                                      Ref<IInterface>(static_cast<IKxServiceContainer*>(factory.get())));
  auto registered = MakeRef<TRegisteredClass>(kClass, String());
  registered->AddField(u"Code", 3, dtString);
  data_->SetFieldsSource(fsBoth);
  data_->SetDesigning(true);
  // With the space switched off, descriptions can come only from the registry as long as the
  // dataset is in design mode.
  giveSpace_ = false;
  TStringList names;
  names.Add(u"Code");
  // A class the registry does not know has no descriptions.
  EXPECT_FALSE(data_->GetFieldsStructure(&names));
  // The registry is keyed by the identifier's text form. From here on the same request that gave
  // null above finds the class.
  factory->registryObjects[kClass.ToString()] = Ref<IInterface>(static_cast<IKxBusinessObject*>(registered.get()));
  const Ref<IKxFieldsStructure> structure = data_->GetFieldsStructure(&names);
  ASSERT_TRUE(structure);
  ASSERT_EQ(structure->GetCount(), 1);
  EXPECT_EQ(structure->GetDesc(0)->Name, u"Code");
  // The dataset is set to fsBoth, yet the registry is asked for fsFixed alone, and once.
  EXPECT_EQ(registered->sources, (std::vector<TKxFieldsSource>{fsFixed}));
  // At run time the object space is needed again.
  data_->SetDesigning(false);
  EXPECT_EQ(Raised([&] { data_->GetFieldsStructure(&names); }), "Exception: ObjectSpace is not Assigned.");
}

TEST_F(CustomObjectDataSet, ThePackedClassFollowsAClassChangedWhileClosed) {
  EXPECT_EQ(data_->GetBusinessObjectCLSID(), KRLGuid::Pack(kClass));
  const TGUID other = KRLGuid::ToGuid(u"{0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0}");
  data_->clsid = other;
  // The packed form has to be worked out from the present class; a value remembered from the first
  // call would still give the old one.
  EXPECT_EQ(data_->GetBusinessObjectCLSID(), KRLGuid::Pack(other));
}

TEST_F(CustomObjectDataSet, OnlyAConcreteDatasetStoresAClassIdentifier) {
  // The setter of the base asserts, so only a class that stores the identifier itself, as
  // TPublishingObjectDataSet does, can take one.
  EXPECT_EQ(Raised([&] { data_->SetBusinessObjectCLSID(KRLGuid::Pack(kClass)); }).rfind("EAssertionFailed", 0), 0u);
}

TEST(ObjectSpaceLookup, FindObjectSpaceAnswersEveryCaseOfTheSharedTable) {
  for (const fakes::TObjectSpaceLookupCase& c : fakes::kObjectSpaceLookupCases) {
    SCOPED_TRACE(c.Name);
    // A new world for each case keeps one lookup from seeing the components or spaces of the one
    // before.
    fakes::TLookupWorld world;
    TComponent* start = c.Start(world);
    fakes::TLookupEvent event{&world, c.Event};
    Ref<IKxObjectSpace> found;
    // Expected is the index of the space to be found, and a negative value means that the lookup
    // must fail. The returned flag and the reference are checked separately, so one cannot be
    // right while the other is wrong.
    EXPECT_EQ(FindObjectSpace(found, event.Event(), nullptr, start), c.Expected >= 0);
    EXPECT_EQ(found.get(), world.Space(c.Expected));
  }
}

}  // namespace
}  // namespace kx
