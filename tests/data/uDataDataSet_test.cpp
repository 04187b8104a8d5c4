/*
 * Checks the dataset that presents a collection of data items as records, by running it over
 * in-memory rows that log what is asked of them. TTestDataDataSet supplies the descriptions, the
 * seed rows and the hooks, and TRowItem can be told to fail or to refuse at a chosen step. The
 * fixture starts the framework core, puts scripted dialogs in place of real ones and leaves
 * opening to the test, so that descriptions and options can be changed first. Tests then compare
 * the records seen through fields with the items, the call log and the recorded dialogs. The
 * cached-update tests use a second fixture in which posts are collected in buckets until they are
 * applied, cancelled or the dataset is closed.
 */
#include "data/uDataDataSet.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/KxScriptedDialogs.h"
#include "bo/uKxStructures.h"
#include "bo/uMonikerData.h"
#include "core/KxCoreStartup.h"
#include "core/KxDictionary.h"
#include "core/iDateTime.h"
#include "core/uKxError.h"
#include "data/uFieldParameters.h"
#include "fakes/ExceptionText.h"
#include "fakes/FakeBusinessLayer.h"
#include "fakes/Utf8Text.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/Variants.h"

namespace kx {
namespace {


using test::Text;

// The message of the exception F raises.
template <typename F>
std::string MessageText(F&& f) {
  // Catches the framework's Exception only; anything else ends the test as an unexpected
  // exception. The marker returned when nothing was raised makes a comparison with a real message
  // fail.
  try {
    std::forward<F>(f)();
  } catch (const Exception& e) {
    return Text(e.Message());
  }
  return "<no exception>";
}

// A row of the test collection: its values by field name, with what the dataset asked of it.
class TRowItem : public TKxDataItem {
 public:
  // ALog points to the log of the dataset that made the row and is not owned, so the log must
  // outlive the row.
  TRowItem(String AID, std::vector<String>* ALog) : fID(std::move(AID)), fLog(ALog) {}

  // The key is the Name once the row has one, which lets Seek find a row by name. A new row
  // without values falls back to its identifier.
  String GetKey() override { return fValues.count(u"Name") ? fValues[u"Name"] : fID; }
  // Identifiers have the ten characters of an object identifier.
  String GetID() override { return String(fID.size() < 10 ? 10 - fID.size() : 0, u'0') + fID; }
  // Shown as the caption of the box when saving is refused.
  String GetDisplayName() override { return fDisplayName; }
  // Fills the parameters the dataset passes in. A field the row has no value for is cleared rather
  // than left with the value of an earlier record, as parameters may be used again.
  void GetFieldValues(TKxParameters* AParams) override {
    if (fReadFails) throw Exception(u"row cannot be read");
    for (int i = 0; i < AParams->Count(); ++i) {
      TKxParameter* param = AParams->Params(i);
      auto found = fValues.find(param->Name());
      if (found == fValues.end()) {
        param->Clear();
      } else {
        param->SetAsString(found->second);
      }
    }
  }
  // The refusal comes before the first value is written, so a refused row keeps its old values.
  void SetFieldValues(TKxParameters* AParams) override {
    if (fSetErrorCode != 0) {
      KxError error(fSetErrorCode, u"refused", esSerious);
      // The code for a forbidden value change is marked as not known, while another code, such as
      // 77, counts as known. The dataset treats the two differently: a warning with a silent abort
      // for the first, the unchanged error for the second.
      error.SetKnown(fSetErrorCode != KxErrValueChangeNotAllowed);
      throw error;
    }
    String names;
    for (int i = 0; i < AParams->Count(); ++i) {
      fValues[AParams->Params(i)->Name()] = AParams->Params(i)->GetAsString();
      // The names are logged in the order passed, for example "set 1 ID,Name". This shows which
      // fields the dataset took as writable.
      names += (i > 0 ? u"," : u"") + AParams->Params(i)->Name();
    }
    Log(u"set " + fID + u" " + names);
  }
  // Only the request is logged; the values are not reset.
  void Refresh() override { Log(u"refresh " + fID); }
  // Throws before logging, so a failed save leaves no "save" entry.
  void Save() override {
    if (fSaveFails) throw Exception(u"save failed");
    Log(u"save " + fID);
  }
  void Delete() override { Log(u"delete " + fID); }
  // Two separate signals: a non-empty field name with ACanSave true is a soft warning the user may
  // override, while ACanSave false is a hard refusal.
  String Validate(String& Msg, bool& ACanSave) override {
    Msg = fValidateMsg;
    ACanSave = fCanSave;
    return fValidateField;
  }
  // A false result with ACanDelete true is a soft refusal that can be confirmed; with ACanDelete
  // false it is a hard one.
  bool ValidateDelete(String& Msg, bool& ACanDelete) override {
    Msg = fValidateMsg;
    ACanDelete = fCanDelete;
    return fDeleteOk;
  }

  void Log(const String& AText) {
    if (fLog != nullptr) fLog->push_back(AText);
  }

  String fID;
  std::vector<String>* fLog;
  std::map<String, String> fValues;
  String fDisplayName = u"Row";
  bool fReadFails = false;
  std::int32_t fSetErrorCode = 0;
  bool fSaveFails = false;
  String fValidateMsg;
  String fValidateField;
  bool fCanSave = true;
  bool fCanDelete = true;
  bool fDeleteOk = true;
};

// Builds a description with a predictable label, "Label Name" for "Name", and a display width of
// 7, so that tests can tell values taken from it from a field's own defaults.
TKxBusinessFieldDescRecord Desc(StringView AName, TKxDataType AType, std::int32_t ACode, std::int32_t ASize = 0) {
  TKxBusinessFieldDescRecord desc;
  desc.Name = String(AName);
  desc.Code = ACode;
  desc.DataType = AType;
  desc.Size = ASize;
  // Without fkPersistent in its kind, a field is made read-only by PerfectFields.
  desc.Kind = TKxBusinessFieldKinds{fkPersistent};
  desc.SetDisplayLabel(String(u"Label ") + String(AName));
  desc.DisplayWidth = 7;
  return desc;
}

// A data dataset over TRowItem rows with "ID" (integer) and "Name" (string of 20) described.
class TTestDataDataSet : public TKxDataDataSet {
 public:
  // ID must stay at index 0 and Name at index 1, because tests change fDescs by index before they
  // open the dataset.
  explicit TTestDataDataSet(TComponent* AOwner = nullptr) : TKxDataDataSet(AOwner) {
    fDescs.push_back(Desc(u"ID", dtInteger, 1));
    fDescs.push_back(Desc(u"Name", dtString, 2, 20));
  }
  // Closes while the overrides of this class still exist. In the base destructor virtual calls
  // would no longer reach them, and the members declared here, such as the log the rows write to,
  // would be gone. Exceptions are swallowed because one that leaves a destructor ends the program.
  ~TTestDataDataSet() override {
    Destroying();
    try {
      Close();
    } catch (...) {
    }
  }

  Ref<IKxFieldsStructure> GetFieldsStructure(TStrings* AFieldNames) override {
    Ref<TKxNewStructure> structure = MakeRef<TKxNewStructure>();
    // Without names, as for a dataset without fields, every described field.
    if (AFieldNames->Count() == 0) {
      for (TKxBusinessFieldDescRecord& desc : fDescs) structure->RegisterField(&desc);
    }
    // Follows the order of the requested names, not of the descriptions, and ignores case. A name
    // without a description is skipped silently.
    for (int i = 0; i < AFieldNames->Count(); ++i) {
      for (TKxBusinessFieldDescRecord& desc : fDescs) {
        // The loop variable is a reference, so the address passed on is that of the stored
        // description and not of a copy that ends with the loop pass.
        if (SameText(desc.Name, AFieldNames->Get(i))) structure->RegisterField(&desc);
      }
    }
    // The returned reference is made before the local one is released, so the structure survives
    // the return.
    return Ref<IKxFieldsStructure>(static_cast<IKxFieldsStructure*>(structure.get()));
  }
  // Rebuilds the row from nothing, with the data type of each description. Names without a
  // description, such as the fake fields, get no parameter.
  void PrepareRow(TStrings* AFieldNames, TKxParameters* ARow) override {
    ARow->Clear();
    for (int i = 0; i < AFieldNames->Count(); ++i) {
      for (const TKxBusinessFieldDescRecord& desc : fDescs) {
        if (SameText(desc.Name, AFieldNames->Get(i))) {
          ARow->Add(TKxParameters::CreateFromDataType(desc.DataType, desc.Name));
        }
      }
    }
  }
  TKxDataItem* NewDataItem() override {
    // The counter is raised first, so new rows are called new1, new2 and so on. It is not reset
    // when the dataset is reopened.
    auto* item = new TRowItem(Format(u"new%d", {++fNewCount}), &fLog);
    // The flag is copied when the row is made. A test can therefore refuse a row that does not
    // exist yet, but a later change of fNewCanSave does not reach rows made before.
    item->fCanSave = fNewCanSave;
    return item;
  }
  Ref<IKxCustomDataCollection> CreateCollection() override {
    Ref<TKxDataCollection> collection = MakeRef<TKxDataCollection>(this);
    return Ref<IKxCustomDataCollection>(collection.get());
  }
  // Appends when asked to, and also when there is no current row, since a negative index is no
  // place to insert at. Otherwise the new row goes in front of the current one.
  void InsertDataItem(TKxDataItem* AItem, bool AAtEnd) override {
    if (AAtEnd || Navigator()->GetCurrent() < 0) {
      Collection()->AddItem(AItem);
    } else {
      Collection()->InsertItem(Navigator()->GetCurrent(), AItem);
    }
  }
  // Records the request and does nothing else. The cast is unchecked, so the item must be a
  // TRowItem.
  void DiscardNewItem(TKxDataItem* AItem) override { fLog.push_back(u"discard " + static_cast<TRowItem*>(AItem)->fID); }
  // Runs at each opening and builds new rows from fSeed, so changes made to rows before a close
  // are gone after the next open.
  void DoOpen() override {
    for (const auto& [id, name] : fSeed) {
      auto* item = new TRowItem(id, &fLog);
      item->fValues[u"ID"] = id;
      item->fValues[u"Name"] = name;
      Collection()->AddItem(item);
    }
  }
  // Keeps the sender with the code, so a test can tell which dataset sent the notice after links
  // have moved.
  void LinkedDatasetNotification(TKxDataDataSet* ASender, std::int32_t ACode) override {
    fNotices.push_back({ASender, ACode});
  }
  void DeleteItem(TKxDataItem* AItem) override {
    // Business objects of the fake layer are not deleted; the request is what counts.
    if (dynamic_cast<TKxMonikerData*>(AItem) != nullptr) {
      fLog.push_back(u"deleteitem " + AItem->GetID());
    } else {
      // Ordinary rows take the inherited way, which ends in the row's own Delete and its log
      // entry.
      TKxDataDataSet::DeleteItem(AItem);
    }
  }
  bool SeekID(const String& AID) override {
    // Logged before the search, so the entry shows that this way was taken even if nothing is
    // found.
    fLog.push_back(u"seekid " + AID);
    return TKxDataDataSet::SeekID(AID);
  }

  // The cast is unchecked and valid only where the collection holds a TRowItem at that index.
  TRowItem* Item(int AIndex) { return static_cast<TRowItem*>(Collection()->GetItem(AIndex)); }
  void SetDesigningMode() { SetDesigning(true); }
  using TKxDataDataSet::CollectWritableParams;
  // A failed read does not raise, so this text is the way for a test to see why it failed.
  String LastTransferError() const { return fFieldValueFromBusinessObjectToDatasetLastErrorText; }

  std::vector<TKxBusinessFieldDescRecord> fDescs;
  std::vector<std::pair<String, String>> fSeed;
  std::vector<String> fLog;
  std::vector<std::pair<TKxDataDataSet*, std::int32_t>> fNotices;
  int fNewCount = 0;
  bool fNewCanSave = true;
};

class DataDataSet : public ::testing::Test {
 protected:
  void SetUp() override {
    // The core comes first, because the dialogs and the dataset are set up on top of it.
    InitializeKxCore();
    dialogs_ = MakeRef<TKxScriptedDialogs>();
    SetDialogs(Ref<IKxDialogs>(dialogs_.get()));
    data_ = std::make_unique<TTestDataDataSet>();
    data_->fSeed = {{u"1", u"One"}, {u"2", u"Two"}, {u"3", u"Three"}};
  }
  void TearDown() override {
    // The dataset goes first: its destructor closes it, and closing may still apply updates and
    // call the framework, so the dialogs and the core must exist until then.
    data_.reset();
    SetDialogs(nullptr);
    dialogs_ = nullptr;
    FinalizeKxCore();
  }
  // Reads the names in record order through the fields, so filters apply. The position is restored
  // afterwards, and an empty bookmark, as without a current record, is not used for a jump.
  std::vector<String> Names() {
    std::vector<String> names;
    data_->DisableControls();
    const TBookmark here = data_->GetBookmark();
    for (data_->First(); !data_->Eof(); data_->Next()) names.push_back(data_->FieldByName(u"Name")->AsString());
    if (!here.empty()) data_->GotoBookmark(here);
    data_->EnableControls();
    return names;
  }
  // Hands the log over and empties it, so the next call returns just what happened in between.
  // Tests also call it without using the result, to drop entries they don't check.
  std::vector<String> Log() {
    std::vector<String> log = data_->fLog;
    data_->fLog.clear();
    return log;
  }

  Ref<TKxScriptedDialogs> dialogs_;
  std::unique_ptr<TTestDataDataSet> data_;
};

// ---------------------------------------------------------------------------------------------
// Opening, navigation and bookmarks

TEST_F(DataDataSet, OpeningAnEmptyCollectionGivesNoRecordsWithBofAndEof) {
  // Without records both ends are true at once, and the record number is 0 because counting starts
  // at 1.
  data_->fSeed.clear();
  data_->Open();
  EXPECT_EQ(data_->RecordCount(), 0);
  EXPECT_TRUE(data_->Bof());
  EXPECT_TRUE(data_->Eof());
  EXPECT_EQ(data_->RecNo(), 0);
  EXPECT_TRUE(data_->IsCursorOpen());
}

// No field objects exist beforehand, so an empty list of names is asked for and both descriptions
// become fields.
TEST_F(DataDataSet, OpensOverTheCollectionWithFieldsFromTheDescriptions) {
  data_->Open();
  ASSERT_EQ(data_->FieldCount(), 2);
  EXPECT_EQ(data_->FieldByName(u"ID")->DataType(), ftInteger);
  EXPECT_EQ(data_->FieldByName(u"Name")->DataType(), ftWideString);
  EXPECT_EQ(data_->FieldByName(u"Name")->Size(), 20);
  EXPECT_EQ(Text(data_->FieldByName(u"Name")->DisplayLabel()), "Label Name");
  EXPECT_EQ(data_->RecordCount(), 3);
  EXPECT_EQ(data_->RecNo(), 1);
  EXPECT_EQ(Text(data_->FieldByName(u"Name")->AsString()), "One");
  data_->Last();
  EXPECT_EQ(data_->RecNo(), 3);
  EXPECT_EQ(Text(data_->FieldByName(u"Name")->AsString()), "Three");
  data_->Prior();
  EXPECT_EQ(Text(data_->FieldByName(u"Name")->AsString()), "Two");
  // While browsing, the current item, the item of the active record and the data bookmark are the
  // same object.
  EXPECT_EQ(data_->CurrentItem(), data_->Item(1));
  EXPECT_EQ(data_->ActiveItem(), data_->Item(1));
  EXPECT_EQ(data_->GetDataBookmark(), data_->Item(1));
}

TEST_F(DataDataSet, OpeningInTheDesignerIsRefused) {
  data_->SetDesigningMode();
  // Searches within the message instead of comparing it whole, so text around this sentence does
  // not matter.
  EXPECT_NE(MessageText([&] { data_->Open(); }).find("Not allowed in design mode."), std::string::npos);
  EXPECT_FALSE(data_->Active());
}

// Neither name is among the descriptions, so the dataset has to create the fields itself: an
// integer field with the item's group number and a boolean one with its selection flag.
TEST_F(DataDataSet, MakesMissingGroupAndSelectionFieldsAsCalculatedFields) {
  data_->SetGroupFieldName(u"GroupNo");
  data_->SetSelectFieldName(u"Sel");
  data_->SetGroupKeyName(u"x");
  data_->SetGrouped(true);
  data_->Open();
  TField* group = data_->FindField(u"GroupNo");
  TField* select = data_->FindField(u"Sel");
  ASSERT_NE(group, nullptr);
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(group->FieldKind(), fkCalculated);
  EXPECT_NE(dynamic_cast<TIntegerField*>(group), nullptr);
  EXPECT_NE(dynamic_cast<TBooleanField*>(select), nullptr);
  EXPECT_EQ(group->AsInteger(), data_->Item(0)->GroupID());
  EXPECT_FALSE(select->AsBoolean());
  data_->Item(0)->SetSelected(true);
  // Selecting the item directly bypasses the dataset. The same name is set again before the read,
  // and the field must show the new flag after that.
  data_->SetSelectFieldName(u"Sel");
  EXPECT_TRUE(select->AsBoolean());
}

TEST_F(DataDataSet, FakeFieldsAreCollectedWhateverTheCaseOfThePrefix) {
  for (StringView name : {u"FAKE_A", u"fake_b", u"Fake_C"}) {
    auto* field = new TWideStringField(data_.get());
    field->SetFieldName(String(name));
    field->SetSize(10);
    field->SetDataSet(data_.get());
  }
  // As field objects exist, no default ones are made. The row then holds ID alone, and Name,
  // though described, is missing from it.
  auto* id = new TIntegerField(data_.get());
  id->SetFieldName(u"ID");
  id->SetDataSet(data_.get());
  data_->Open();
  ASSERT_EQ(data_->FakeFields()->Count(), 3);
  // The spelling of the field name is kept; case is ignored only in the test for the prefix. The
  // underscore belongs to the prefix, so plain "FAKE" is not a fake field.
  EXPECT_EQ(Text(data_->FakeFields()->Params(1)->Name()), "fake_b");
  EXPECT_EQ(data_->Row()->Count(), 1);
  EXPECT_TRUE(TKxDataDataSet::IsFakeFieldName(u"fAkE_x"));
  EXPECT_FALSE(TKxDataDataSet::IsFakeFieldName(u"FAKE"));
}

TEST_F(DataDataSet, SetRecNoOutOfRangeNeitherMovesNorScrolls) {
  data_->Open();
  data_->Next();
  int scrolls = 0;
  Ref<TKxDataSetNotifyEventHandler> handler;
  struct TCounter {
    int* count;
    void Scrolled(TDataSet*) { ++*count; }
  } counter{&scrolls};
  handler = MakeRef<TKxDataSetNotifyEventHandler>(neAfterScroll, true,
                                                  TDataSetNotifyEvent::Of<&TCounter::Scrolled>(&counter));
  // Added after the first Next, so that this move is not counted.
  data_->AddEvent(Ref<IKxDataSetNotifyEventHandler>(handler.get()));
  // Valid numbers run from 1 to 3 here. The values are the ones just outside on both sides and a
  // negative one; they are ignored without an error.
  for (int recNo : {0, 4, -1}) {
    data_->SetRecNo(recNo);
    EXPECT_EQ(data_->RecNo(), 2) << recNo;
  }
  EXPECT_EQ(scrolls, 0);
  data_->SetRecNo(3);
  EXPECT_EQ(data_->RecNo(), 3);
  EXPECT_EQ(Text(data_->FieldByName(u"Name")->AsString()), "Three");
  EXPECT_EQ(scrolls, 1);
}

TEST_F(DataDataSet, AFailedReadGivesAnErrorRecordAndNeverRaises) {
  data_->Open();
  data_->Item(1)->fReadFails = true;
  data_->Next();
  // The unreadable row ends the window; the dataset itself stays usable.
  EXPECT_EQ(Text(data_->FieldByName(u"Name")->AsString()), "One");
  // The exception of the row was caught and its text kept. Showing a grid must not fail because of
  // one bad record.
  EXPECT_EQ(Text(data_->LastTransferError()), "row cannot be read");
  EXPECT_TRUE(data_->Active());
}

TEST_F(DataDataSet, MovingSkipsRecordsTheFilterRejects) {
  struct TFilter {
    void Filter(TDataSet* ADataSet, bool& AAccept) { AAccept = ADataSet->FieldByName(u"Name")->AsString() != u"Two"; }
  } filter;
  data_->OnFilterRecord = TFilterRecordEvent::Of<&TFilter::Filter>(&filter);
  data_->SetFiltered(true);
  data_->Open();
  // The collection still holds three items; the filter hides "Two" from the walk only.
  EXPECT_EQ(Names(), (std::vector<String>{u"One", u"Three"}));
  data_->Last();
  // From "Three" the step back has to pass over the rejected record and land on "One" instead of
  // stopping between them.
  data_->Prior();
  EXPECT_EQ(Text(data_->FieldByName(u"Name")->AsString()), "One");
}

TEST_F(DataDataSet, ABookmarkJumpThatFailsCarriesTheFrameworkErrorCode) {
  data_->Open();
  // An item alive in another collection: the navigator's framework error.
  TTestDataDataSet other;
  other.fSeed = {{u"7", u"Seven"}};
  other.Open();
  try {
    // The item exists but belongs to another collection, so the navigator knows the bookmark's
    // item and still cannot find it here. That error has its own code, which must survive the
    // change into a database error.
    data_->GotoBookmark(other.ItemToBookmark(other.Item(0)));
    FAIL() << "no error";
  } catch (const EKxDatabaseError& e) {
    EXPECT_EQ(Text(e.Message()), "Bookmark not found");
    EXPECT_EQ(e.ErrorCode(), KxErrBookmarkNotFound);
  }
  // A bookmark of no item alive: code 0.
  TBookmark stale(8, 0xAB);
  try {
    data_->GotoBookmark(stale);
    FAIL() << "no error";
  } catch (const EKxDatabaseError& e) {
    EXPECT_EQ(Text(e.Message()), "Bookmark not found");
    EXPECT_EQ(e.ErrorCode(), 0);
  } catch (const Exception& e) {
    FAIL() << Text(e.ClassName()) << " " << Text(e.Message());
  }
}

TEST_F(DataDataSet, ComparesBookmarksWithTheNilRules) {
  data_->Open();
  const TBookmark a = data_->ItemToBookmark(data_->Item(0));
  const TBookmark b = data_->ItemToBookmark(data_->Item(1));
  // An empty bookmark sorts behind a filled one, and two empty ones are equal.
  EXPECT_EQ(data_->CompareBookmarks({}, {}), 0);
  EXPECT_EQ(data_->CompareBookmarks({}, a), 1);
  EXPECT_EQ(data_->CompareBookmarks(a, {}), -1);
  EXPECT_EQ(data_->CompareBookmarks(a, a), 0);
  // Requires only that swapping the arguments swaps the sign, not which of the two comes first.
  EXPECT_EQ(data_->CompareBookmarks(a, b), -data_->CompareBookmarks(b, a));
  EXPECT_TRUE(data_->BookmarkValid(a));
  EXPECT_FALSE(data_->BookmarkValid(TBookmark(8, 0xCD)));
}

TEST_F(DataDataSet, LocateUsesSeekIDOnlyForTheExactNameID) {
  data_->Open();
  // The name "ID" in capitals takes the short way, which needs the full ten characters.
  EXPECT_TRUE(data_->Locate(u"ID", String(u"0000000003"), 0));
  EXPECT_EQ(Text(data_->FieldByName(u"Name")->AsString()), "Three");
  EXPECT_EQ(Log(), std::vector<String>{u"seekid 0000000003"});
  data_->First();
  // In lower case the name is handled as an ordinary field: the records are compared one by one
  // with the integer 2, and the log shows no call of SeekID.
  EXPECT_TRUE(data_->Locate(u"id", 2, 0));
  EXPECT_EQ(Text(data_->FieldByName(u"Name")->AsString()), "Two");
  EXPECT_TRUE(Log().empty());
}

TEST_F(DataDataSet, LocateCompareRules) {
  data_->Open();
  struct TCase {
    StringView fields;
    Variant value;
    TLocateOptions options;
    bool found;
    const char* name;
  } cases[] = {
      {u"Name", String(u"Tw"), LocateOptions({loPartialKey}), true, "Two"},
      {u"Name", String(u"tw"), LocateOptions({loPartialKey}), false, "One"},
      {u"Name", String(u"tw"), LocateOptions({loPartialKey, loCaseInsensitive}), true, "Two"},
      {u"Name", String(u"three"), LocateOptions({loCaseInsensitive}), true, "Three"},
      {u"Name", String(u"Thr"), 0, false, "One"},
      // The options apply to wide strings only: an integer field compares whole values.
      {u"ID", String(u"3"), LocateOptions({loPartialKey}), true, "Three"},
      {u"Name;ID", VarArrayOf({String(u"Two"), 2}), 0, true, "Two"},
      {u"Name;ID", VarArrayOf({String(u"Two"), 3}), 0, false, "One"},
  };
  for (const TCase& c : cases) {
    // Back to "One" before each case, so that a failed search, which must not move, is recognised
    // by that name.
    data_->First();
    EXPECT_EQ(data_->Locate(c.fields, c.value, c.options), c.found) << Text(String(c.fields)) << " " << c.name;
    EXPECT_EQ(Text(data_->FieldByName(u"Name")->AsString()), c.name);
  }
}

TEST_F(DataDataSet, LocateWithoutARecordFindsNothing) {
  data_->fSeed.clear();
  data_->Open();
  EXPECT_FALSE(data_->Locate(u"Name", String(u"One"), 0));
}

// Outside editing a read goes to the item, so a change made behind the dataset's back shows at
// once. Edit fixes the values in the record buffer, so the later "Eins" stays hidden and the
// user's work is not overwritten while it is in progress.
TEST_F(DataDataSet, DirectReadingTakesTheValueFromTheItemOutsideEditing) {
  data_->SetDirectFieldReading(true);
  data_->Open();
  data_->Item(0)->fValues[u"Name"] = u"Uno";
  EXPECT_EQ(Text(data_->FieldByName(u"Name")->AsString()), "Uno");
  data_->Edit();
  data_->Item(0)->fValues[u"Name"] = u"Eins";
  EXPECT_EQ(Text(data_->FieldByName(u"Name")->AsString()), "Uno");
  data_->Cancel();
}

TEST_F(DataDataSet, SeekAndSeekIDMoveToTheFoundItem) {
  data_->Open();
  EXPECT_TRUE(data_->SeekID(u"0000000002"));
  EXPECT_EQ(Text(data_->FieldByName(u"Name")->AsString()), "Two");
  EXPECT_FALSE(data_->SeekID(u"0000000009"));
  // The unpadded number finds nothing, because identifiers are compared as full text: "2" is not
  // "0000000002". Failed searches, the one for an empty text included, leave the position alone.
  EXPECT_FALSE(data_->SeekID(u"2"));
  EXPECT_FALSE(data_->SeekID(String()));
  EXPECT_EQ(Text(data_->FieldByName(u"Name")->AsString()), "Two");
  // Seek looks for the key of the row, which is the Name here, and is tried on a sorted
  // collection.
  data_->Collection()->SetSorted(true);
  data_->First();
  EXPECT_TRUE(data_->Seek(u"Three", TKxSeekFlags()));
  EXPECT_EQ(Text(data_->FieldByName(u"Name")->AsString()), "Three");
}

TEST_F(DataDataSet, OpenWithSeekStandsOnTheIdentifier) {
  data_->OpenWithSeek(u"0000000002", true);
  EXPECT_EQ(Text(data_->FieldByName(u"Name")->AsString()), "Two");
  data_->Close();
  // An identifier that is not found is no error; the dataset is open and stands on the first
  // record.
  data_->OpenWithSeek(u"missing", true);
  EXPECT_EQ(Text(data_->FieldByName(u"Name")->AsString()), "One");
}

TEST_F(DataDataSet, SortsABookmarkSelectionInDatasetOrderAndFindsInvalidOnes) {
  data_->Open();
  data_->Next();
  Ref<IKxHashSet<TBytes>> selection = CFxHashSetFactory<TBytes>::New();
  const TBookmark first = data_->ItemToBookmark(data_->Item(0));
  const TBookmark third = data_->ItemToBookmark(data_->Item(2));
  const TBookmark stale(8, 0x11);
  // Added in the wrong order and with an invalid bookmark between them, so that neither the order
  // nor the length of the result can come out right by chance.
  selection->Add(third);
  selection->Add(stale);
  selection->Add(first);
  Ref<IKxBookmarkList> sorted = data_->SortBookmarkList(selection);
  ASSERT_EQ(sorted->GetCount(), 2);
  EXPECT_EQ(sorted->GetItem(0), first);
  EXPECT_EQ(sorted->GetItem(1), third);
  // Sorting may have to move through the dataset, yet the user's record must be the current one
  // again afterwards.
  EXPECT_EQ(Text(data_->FieldByName(u"Name")->AsString()), "Two");
  Ref<IKxHashSet<TBytes>> invalid = data_->GetInvalidBookmarks(selection);
  EXPECT_EQ(invalid->GetCount(), 1);
  EXPECT_TRUE(invalid->Contains(stale));
  // The set passed in is only read; the stale bookmark is reported but not removed from it.
  EXPECT_EQ(selection->GetCount(), 3);
  Ref<IKxOwnGetInvalidBookmaks> intf;
  EXPECT_TRUE(Supports<IKxOwnGetInvalidBookmaks>(static_cast<IInterface*>(static_cast<TDataSet*>(data_.get())), intf));
}

// Registered handlers wrap the event properties: before opening the handler runs first, after
// opening it runs last. The four entries show both halves in one list.
TEST_F(DataDataSet, HandlersRunBeforeTheBeforeEventsAndAfterTheAfterEvents) {
  std::vector<std::string> order;
  struct TRecorder {
    std::vector<std::string>* order;
    void Handler(TDataSet*) { order->push_back("handler"); }
    void Event(TDataSet*) { order->push_back("event"); }
  } recorder{&order};
  for (TKxDataSetNotifyEventType type : {neBeforeOpen, neAfterOpen}) {
    Ref<TKxDataSetNotifyEventHandler> handler = MakeRef<TKxDataSetNotifyEventHandler>(
        type, true, TDataSetNotifyEvent::Of<&TRecorder::Handler>(&recorder));
    data_->AddEvent(Ref<IKxDataSetNotifyEventHandler>(handler.get()));
  }
  data_->BeforeOpen = TDataSetNotifyEvent::Of<&TRecorder::Event>(&recorder);
  data_->AfterOpen = TDataSetNotifyEvent::Of<&TRecorder::Event>(&recorder);
  data_->Open();
  EXPECT_EQ(order, (std::vector<std::string>{"handler", "event", "event", "handler"}));
}

// ---------------------------------------------------------------------------------------------
// Field definitions

TEST_F(DataDataSet, MapsBusinessDataTypesToFieldTypesAndSizes) {
  // Byte types become blobs, while types without a matching field, such as dtGuid and the object
  // types, become ftUnknown.
  struct TCase {
    TKxDataType data;
    TFieldType field;
  } cases[] = {{dtUnknown, ftUnknown},   {dtString, ftWideString}, {dtSmallint, ftSmallint}, {dtInteger, ftInteger},
               {dtWord, ftWord},         {dtBoolean, ftBoolean},   {dtFloat, ftFloat},       {dtCurrency, ftCurrency},
               {dtBCD, ftBCD},           {dtDate, ftDate},         {dtTime, ftTime},         {dtDateTime, ftDateTime},
               {dtBytes, ftBlob},        {dtVarBytes, ftBlob},     {dtBlob, ftBlob},         {dtAutoInc, ftAutoInc},
               {dtMemo, ftWideMemo},     {dtGraphic, ftGraphic},   {dtFmtMemo, ftFmtMemo},   {dtTypedBinary, ftTypedBinary},
               {dtCursor, ftCursor},     {dtGuid, ftUnknown},      {dtList, ftUnknown},      {dtObject, ftUnknown},
               {dtInterface, ftUnknown}, {dtInt64, ftLargeint}};
  for (const TCase& c : cases) EXPECT_EQ(DataDataSetFieldType(c.data), c.field) << int(c.data);
  // For these types the size of the description is dropped. The value 99 set below for ID must
  // therefore end as 0, while the 20 of the string is kept.
  for (TFieldType type : {ftInteger, ftFloat, ftDateTime, ftLargeint, ftAutoInc, ftBoolean}) {
    EXPECT_TRUE(DataDataSetFixedSizeType(type)) << int(type);
  }
  for (TFieldType type : {ftWideString, ftBlob, ftWideMemo}) EXPECT_FALSE(DataDataSetFixedSizeType(type));
  data_->fDescs[0].Size = 99;  // an integer keeps no size
  data_->Open();
  EXPECT_EQ(data_->FieldDefs().Items(0)->Size(), 0);
  EXPECT_EQ(data_->FieldDefs().Items(1)->Size(), 20);
}

TEST_F(DataDataSet, PersistentFieldsTakeLabelsFormatsAndAlignment) {
  // Three number fields cover three cases: Amount has no format and gets one built from size 10
  // and precision 2, Other already ends with the comma, and Plain lacks it.
  data_->fDescs.push_back(Desc(u"Amount", dtFloat, 3, 10));
  data_->fDescs.back().Precision = 2;
  data_->fDescs.back().Alignment = faCenter;
  data_->fDescs.push_back(Desc(u"Other", dtFloat, 4, 10));
  data_->fDescs.back().SetDisplayFormat(u"0.00,");
  data_->fDescs.push_back(Desc(u"Plain", dtFloat, 5, 10));
  data_->fDescs.back().SetDisplayFormat(u"0.00");
  data_->fDescs.back().Kind.Include(fkDurationInS);
  auto add = [&](TField* AField, StringView AName) {
    AField->SetFieldName(String(AName));
    AField->SetDataSet(data_.get());
    return AField;
  };
  auto* amount = static_cast<TFloatField*>(add(new TFloatField(data_.get()), u"Amount"));
  auto* other = static_cast<TFloatField*>(add(new TFloatField(data_.get()), u"Other"));
  auto* plain = static_cast<TFloatField*>(add(new TFloatField(data_.get()), u"Plain"));
  TField* name = add(new TWideStringField(data_.get()), u"Name");
  // A label set on the field wins over the description; Amount has none of its own and takes
  // "Label Amount".
  name->SetDisplayLabel(u"Own label");
  data_->Open();
  EXPECT_EQ(Text(amount->DisplayLabel()), "Label Amount");
  EXPECT_EQ(Text(name->DisplayLabel()), "Own label");
  EXPECT_EQ(amount->Alignment(), taCenter);
  EXPECT_EQ(name->Alignment(), taLeftJustify);
  EXPECT_EQ(amount->Precision(), 2);
  EXPECT_EQ(Text(amount->DisplayFormat()), Text(BuildNumberFormat(10, 2)));
  // A "," is added once, and only while the settings have a thousand separator.
  EXPECT_EQ(Text(other->DisplayFormat()), "0.00,");
  EXPECT_EQ(Text(plain->DisplayFormat()), "0.00,");
  // The duration kind installs a text handler on the field; a plain number gets none.
  EXPECT_TRUE(bool(plain->OnGetText));
  EXPECT_FALSE(bool(amount->OnGetText));
  data_->Close();
  // Cleared so that the next opening takes the format from the description again, rather than
  // meeting the "0.00," from the first one.
  plain->SetDisplayFormat(String());
  FormatSettings().ThousandSeparator = 0;
  data_->Open();
  // The settings are shared by the whole program, so they are put back as soon as the opening that
  // needed them is done.
  ResetFormatSettings();
  EXPECT_EQ(Text(plain->DisplayFormat()), "0.00");
}

TEST_F(DataDataSet, DurationFieldsShowTheirSecondsAsATime) {
  data_->fDescs.push_back(Desc(u"Seconds", dtFloat, 3, 10));
  data_->fDescs.back().Precision = 2;
  data_->fDescs.back().Kind.Include(fkDurationInS);
  data_->fDescs.push_back(Desc(u"Whole", dtInteger, 4));
  data_->fDescs.back().Kind.Include(fkDurationInS);
  auto* seconds = new TFloatField(data_.get());
  seconds->SetFieldName(u"Seconds");
  seconds->SetDataSet(data_.get());
  data_->fSeed = {{u"1", u"One"}};
  data_->Open();
  // Rows keep their values as text, so the number is written in the form the current settings read
  // back. 3725.5 seconds are 1 hour, 2 minutes and 5.5 seconds.
  data_->Item(0)->fValues[u"Seconds"] = FloatToStr(3725.5);
  // The record was read when the dataset opened, before the value was set; without this the field
  // would still be empty.
  data_->Resync(0);
  EXPECT_EQ(Text(seconds->DisplayText()), Text(CFxDateTime::FormatDurationInS(3725.5, 2, false)));
  // The duration is for display only: the text meant for editing stays empty.
  EXPECT_EQ(Text(seconds->Text()), "");
}

// The flag is set in both directions. Computed lacks fkPersistent and becomes read-only. Of the
// two fields with fkAutoRO, the one with code 800001 becomes read-only, while the one with code 4
// loses the flag it was given beforehand.
TEST_F(DataDataSet, PerfectFieldsMarksFieldsTheUserMayNotWrite) {
  data_->fDescs.push_back(Desc(u"Computed", dtInteger, 3));
  data_->fDescs.back().Kind = TKxBusinessFieldKinds();
  data_->fDescs.push_back(Desc(u"ExtraRO", dtInteger, 800001));
  data_->fDescs.back().Kind.Include(fkAutoRO);
  data_->fDescs.push_back(Desc(u"BuiltInRO", dtInteger, 4));
  data_->fDescs.back().Kind.Include(fkAutoRO);
  for (StringView fieldName : {u"Computed", u"ExtraRO", u"BuiltInRO"}) {
    auto* field = new TIntegerField(data_.get());
    field->SetFieldName(String(fieldName));
    field->SetReadOnly(fieldName == u"BuiltInRO");
    field->SetDataSet(data_.get());
  }
  data_->PerfectFields();
  EXPECT_TRUE(data_->FieldByName(u"Computed")->ReadOnly());
  EXPECT_TRUE(data_->FieldByName(u"ExtraRO")->ReadOnly());
  EXPECT_FALSE(data_->FieldByName(u"BuiltInRO")->ReadOnly());
  EXPECT_EQ(data_->FieldByName(u"Computed")->DisplayWidth(), 7);
}

TEST_F(DataDataSet, IsValidCharAsksTheFieldsPattern) {
  data_->fDescs[1].ValidChars = u"[A-Z]";
  data_->Open();
  EXPECT_TRUE(data_->IsValidChar(u"Name", u'Q'));
  EXPECT_FALSE(data_->IsValidChar(u"Name", u'q'));
  // A blank name, a fake field and an unknown name have no pattern to ask, so any character
  // passes. A pattern of blanks counts as none as well.
  EXPECT_TRUE(data_->IsValidChar(u" ", u'q'));
  EXPECT_TRUE(data_->IsValidChar(u"FAKE_x", u'q'));
  EXPECT_TRUE(data_->IsValidChar(u"Unknown", u'q'));
  data_->fDescs[1].ValidChars = u"  ";
  EXPECT_TRUE(data_->IsValidChar(u"Name", u'q'));
}

// ---------------------------------------------------------------------------------------------
// Editing and validation

TEST_F(DataDataSet, PostWritesTheWritableFieldsIntoTheItemAndSavesIt) {
  data_->Open();
  // A read-only field is left out of the write, so the log names only Name, for the appended row
  // too.
  data_->FieldByName(u"ID")->SetReadOnly(true);
  data_->Edit();
  data_->FieldByName(u"Name")->SetAsString(u"Uno");
  data_->Post();
  EXPECT_EQ(Log(), (std::vector<String>{u"set 1 Name", u"save 1"}));
  EXPECT_EQ(Text(data_->Item(0)->fValues[u"Name"]), "Uno");
  data_->Append();
  data_->FieldByName(u"Name")->SetAsString(u"Four");
  data_->Post();
  EXPECT_EQ(data_->RecordCount(), 4);
  EXPECT_EQ(Log(), (std::vector<String>{u"set new1 Name", u"save new1"}));
  EXPECT_EQ(Text(data_->FieldByName(u"Name")->AsString()), "Four");
  // Without data the new items receive no values.
  data_->AppendRecordWithoutData();
  data_->First();
  // The rows new2 and new3 are saved without a "set" entry, one added at the end and one in front
  // of the first record.
  data_->InsertRecordWithoutData();
  EXPECT_EQ(data_->RecordCount(), 6);
  EXPECT_EQ(Log(), (std::vector<String>{u"save new2", u"save new3"}));
}

TEST_F(DataDataSet, NoSaveAndNoUpdateOptions) {
  data_->Open();
  // The two options switch off opposite halves of a post: doNoSave writes the values but does not
  // save, doNoUpdate saves the item without writing. That is why the item keeps "Uno" after "Eins"
  // was posted.
  data_->SetOptions(TKxDataDataSetOptions{doNoSave});
  data_->Edit();
  data_->FieldByName(u"Name")->SetAsString(u"Uno");
  data_->Post();
  EXPECT_EQ(Log(), std::vector<String>{u"set 1 ID,Name"});
  data_->SetOptions(TKxDataDataSetOptions{doNoUpdate});
  data_->Edit();
  data_->FieldByName(u"Name")->SetAsString(u"Eins");
  data_->Post();
  EXPECT_EQ(Log(), std::vector<String>{u"save 1"});
  EXPECT_EQ(Text(data_->Item(0)->fValues[u"Name"]), "Uno");
}

TEST_F(DataDataSet, AValueChangeTheItemRefusesIsAWarningAndASilentAbort) {
  data_->Open();
  data_->Item(0)->fSetErrorCode = KxErrValueChangeNotAllowed;
  data_->Edit();
  data_->FieldByName(u"Name")->SetAsString(u"Uno");
  EXPECT_THROW(data_->Post(), EAbort);
  // Still editing, so the user can correct the values. The user has already been told by the
  // warning, hence the silent EAbort instead of a second message.
  EXPECT_EQ(data_->State(), dsEdit);
  const auto calls = dialogs_->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(Text(calls[0].Caption), "Upozornenie");
  EXPECT_EQ(Text(calls[0].Text), "Zmena hodnoty niektorých položiek nie je povolená.");
  EXPECT_EQ(calls[0].Type, mdWarning);
  data_->Cancel();
}

TEST_F(DataDataSet, UnexpectedPostErrorsAreWrappedForTheUser) {
  data_->Open();
  data_->Item(0)->fSaveFails = true;
  data_->Edit();
  data_->FieldByName(u"Name")->SetAsString(u"Uno");
  try {
    data_->Post();
    FAIL() << "no error";
  } catch (const EKxDatabaseError& e) {
    EXPECT_EQ(Text(e.Message()), "save failed\r\nZáznam nie je možné uložiť.");
  }
  // The failed post left the dataset in edit mode, so Post can be called again without Edit. With
  // interactive messages off, the sentence for the user is not added.
  data_->SetInteractiveErrorMessages(false);
  try {
    data_->Post();
    FAIL() << "no error";
  } catch (const EKxDatabaseError& e) {
    EXPECT_EQ(Text(e.Message()), "save failed");
  }
  // A known framework error passes unchanged.
  data_->Item(0)->fSaveFails = false;
  // Code 77 is marked as known, so the error keeps its type and is not wrapped.
  data_->Item(0)->fSetErrorCode = 77;
  EXPECT_THROW(data_->Post(), KxError);
  data_->Cancel();
  EXPECT_EQ(data_->RecordCount(), 3);
}

TEST_F(DataDataSet, AFailedInsertLeavesTheCollectionAsItWas) {
  data_->fNewCanSave = false;
  data_->Open();
  data_->Append();
  data_->FieldByName(u"Name")->SetAsString(u"Four");
  EXPECT_THROW(data_->Post(), EAbort);
  EXPECT_EQ(data_->State(), dsInsert);
  EXPECT_EQ(data_->Collection()->GetCount(), 3);
  // The values reach the new item before it is validated, and the refusal then discards it. No
  // "save" follows and the collection keeps its three rows, but the dataset stays in insert mode
  // with what was typed.
  EXPECT_EQ(Log(), (std::vector<String>{u"set new1 ID,Name", u"discard new1"}));
  const auto calls = dialogs_->Calls();
  ASSERT_EQ(calls.size(), 1u);
  // The row gives no message of its own, so the standard text appears, under the row's display
  // name.
  EXPECT_EQ(Text(calls[0].Text), Text(String(SKxObjectCannotBeSaved)));
  EXPECT_EQ(Text(calls[0].Caption), "Row");
  data_->Cancel();
  EXPECT_EQ(data_->RecordCount(), 3);
}

TEST_F(DataDataSet, ASoftWarningAsksAndNoFocusesTheFieldAndAborts) {
  data_->Open();
  // A field name with fCanSave still true makes this a soft warning: the user decides, and the
  // field is the one to focus after a No.
  data_->Item(0)->fValidateField = u"Name";
  data_->Item(0)->fValidateMsg = u"Name is odd.";
  int aborts = 0;
  struct TAbortCounter {
    int* count;
    void Aborted(TDataSet*) { ++*count; }
  } counter{&aborts};
  data_->OnSoftValidateAbort = TDataSetNotifyEvent::Of<&TAbortCounter::Aborted>(&counter);
  std::vector<String> focused;
  struct TFocus {
    std::vector<String>* names;
    void Before(TObject*, const String& AName, bool& AFocused) {
      names->push_back(AName);
      // Reports the focus as handled, so the dataset doesn't look for a control itself.
      AFocused = true;
    }
  } focus{&focused};
  data_->OnBeforeFocusControl = TKxDataDatasetBeforeFocusControlEvent::Of<&TFocus::Before>(&focus);
  data_->Edit();
  dialogs_->AnswerModal(mrNo);
  EXPECT_THROW(data_->Post(), EAbort);
  EXPECT_EQ(aborts, 1);
  EXPECT_EQ(focused, std::vector<String>{u"Name"});
  auto calls = dialogs_->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(Text(calls[0].Text), "Name is odd.\r\nChcete záznam napriek tomu uložiť?");
  EXPECT_EQ(calls[0].Buttons, mdbYesNo);
  EXPECT_EQ(calls[0].Type, mdConfirm);
  dialogs_->AnswerModal(mrYes);
  // The earlier No left the record in edit mode, so the same changes can be posted again; this
  // time the answer is Yes.
  data_->Post();
  EXPECT_EQ(data_->State(), dsBrowse);
  // Under doNoSoftValidate no question is asked.
  data_->SetOptions(TKxDataDataSetOptions{doNoSoftValidate});
  data_->Edit();
  data_->Post();
  // Still the two questions from before; the last post went through without one.
  EXPECT_EQ(dialogs_->Calls().size(), 2u);
}

TEST_F(DataDataSet, TheValidateEventsDecideInsteadOfTheQuestions) {
  data_->Open();
  TRowItem* row = data_->Item(0);
  row->fValidateField = u"Name";
  row->fValidateMsg = u"Odd.";
  struct TDecide {
    bool perform = false;
    bool raise = false;
    std::vector<String> messages;
    void Decide(TKxDataDataSet*, const String& AMsg, bool& APerform) {
      messages.push_back(AMsg);
      if (raise) throw Exception(u"handler refuses");
      APerform = perform;
    }
  } decide;
  data_->OnValidate = TKxDataDataSetValidateEvent::Of<&TDecide::Decide>(&decide);
  data_->OnValidateDelete = TKxDataDataSetValidateEvent::Of<&TDecide::Decide>(&decide);
  data_->Edit();
  EXPECT_THROW(data_->Post(), EAbort);
  // The aborted post kept the edit mode, so the second Post needs no new Edit.
  decide.perform = true;
  data_->Post();
  EXPECT_EQ(data_->State(), dsBrowse);
  // A hard delete refusal goes on unless the handler raises; its flag is not consulted.
  row->fDeleteOk = false;
  row->fCanDelete = false;
  decide.perform = false;
  decide.raise = true;
  EXPECT_THROW(data_->Delete(), Exception);
  EXPECT_EQ(data_->RecordCount(), 3);
  decide.raise = false;
  data_->Delete();
  EXPECT_EQ(data_->RecordCount(), 2);
  EXPECT_TRUE(dialogs_->Calls().empty());
  // Two posts and two deletions each asked the handler once, and no dialog appeared beside it.
  EXPECT_EQ(decide.messages.size(), 4u);
}

TEST_F(DataDataSet, PostDataSetIfEditingSkipsTheSoftQuestionForThatPostOnly) {
  data_->Open();
  data_->Item(0)->fValidateField = u"Name";
  data_->Edit();
  PostDataSetIfEditing(data_.get(), true);
  EXPECT_EQ(data_->State(), dsBrowse);
  EXPECT_TRUE(dialogs_->Calls().empty());
  // The option was set just for this post and must be off again. The second half shows the
  // reverse: an option that was on before stays on.
  EXPECT_FALSE(data_->Options().Contains(doNoSoftValidate));
  data_->SetOptions(TKxDataDataSetOptions{doNoSoftValidate});
  data_->Edit();
  PostDataSetIfEditing(data_.get(), true);
  EXPECT_TRUE(data_->Options().Contains(doNoSoftValidate));
}

TEST_F(DataDataSet, DeleteValidationQuestionsAndRefusals) {
  data_->Open();
  TRowItem* row = data_->Item(0);
  row->fDeleteOk = false;
  row->fValidateMsg = u"In use.";
  // A soft refusal asks; No keeps the record.
  dialogs_->AnswerModal(mrNo);
  // EAbort stops the deletion before the row is asked to delete itself, which the log at the end
  // confirms with its single entry.
  EXPECT_THROW(data_->Delete(), EAbort);
  auto calls = dialogs_->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(Text(calls[0].Text), "In use.\r\nChcete záznam napriek tomu zmazať?");
  EXPECT_EQ(data_->RecordCount(), 3);
  // A hard refusal shows its text and aborts, also under doNoSoftDelete.
  row->fCanDelete = false;
  data_->SetOptions(TKxDataDataSetOptions{doNoSoftDelete});
  EXPECT_THROW(data_->Delete(), EAbort);
  calls = dialogs_->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(Text(calls[1].Text), "In use.\r\nZáznam nie je možné zmazať.");
  EXPECT_EQ(calls[1].Type, mdWarning);
  EXPECT_EQ(data_->RecordCount(), 3);
  // The message handler may hide the box.
  struct THide {
    void Hide(TKxDataDataSet*, const String&, bool& AShow) { AShow = false; }
  } hide;
  data_->OnItemValidateCannotDeleteMessage = TKxDataDataSetValidateEvent::Of<&THide::Hide>(&hide);
  // Hiding the box does not allow the deletion: it still aborts, and the count of dialogs stays at
  // 2.
  EXPECT_THROW(data_->Delete(), EAbort);
  EXPECT_EQ(dialogs_->Calls().size(), 2u);
  // doNoSoftDelete lets a soft refusal through without a question.
  row->fCanDelete = true;
  data_->Delete();
  EXPECT_EQ(data_->RecordCount(), 2);
  EXPECT_EQ(Log(), std::vector<String>{u"delete 1"});
}

// Runs the checks of a post without posting. In insert mode a temporary item is needed, and it
// must not remain in the collection whatever the result is.
TEST_F(DataDataSet, ValidateNowLeavesTheCollectionAlone) {
  data_->Open();
  data_->Append();
  EXPECT_TRUE(data_->ValidateNow());
  EXPECT_EQ(data_->Collection()->GetCount(), 3);
  data_->fNewCanSave = false;
  // Sees the changed flag because each call makes a new item. A refusal is returned as false here
  // rather than raised, and the insert stays open.
  EXPECT_FALSE(data_->ValidateNow());
  EXPECT_EQ(data_->Collection()->GetCount(), 3);
  EXPECT_EQ(data_->RecordCount(), 3);
  EXPECT_EQ(data_->State(), dsInsert);
  data_->Cancel();
  data_->Edit();
  EXPECT_TRUE(data_->ValidateNow());
  data_->Cancel();
}

// ---------------------------------------------------------------------------------------------
// Cached updates

class CachedUpdates : public DataDataSet {
 protected:
  void SetUp() override {
    DataDataSet::SetUp();
    // Set before opening, so that posts are collected from the first record on.
    data_->SetCachedUpdates(true);
    data_->Open();
  }
  // One set of operations for each changed item, in the order of the buckets. This shows both how
  // changes were merged and how many items are pending.
  std::vector<TKxDataUpdateOperations> States() {
    std::vector<TKxDataUpdateOperations> states;
    for (int i = 0; i < data_->Updates()->GetCount(); ++i) states.push_back(data_->Updates()->Buckets(i)->State());
    return states;
  }
};

TEST_F(CachedUpdates, InsertThenDeleteLeavesNothing) {
  data_->Append();
  data_->FieldByName(u"Name")->SetAsString(u"Four");
  data_->Post();
  EXPECT_EQ(States(), std::vector<TKxDataUpdateOperations>{TKxDataUpdateOperations{uoNew}});
  data_->Delete();
  EXPECT_EQ(data_->Updates()->GetCount(), 0);
  EXPECT_EQ(data_->Deleted()->GetCount(), 0);
  EXPECT_EQ(data_->RecordCount(), 3);
  // The row was never stored, so its deletion cancels the insert: it is discarded, with neither a
  // save nor a delete, and nothing is left to apply.
  EXPECT_EQ(Log(), (std::vector<String>{u"set new1 ID,Name", u"discard new1"}));
}

TEST_F(CachedUpdates, EditThenDeleteIsOneBucketAndApplyDeletes) {
  data_->Edit();
  data_->FieldByName(u"Name")->SetAsString(u"Uno");
  data_->Post();
  data_->Edit();
  data_->Post();
  data_->Delete();
  // Two posts and a deletion of the same item share a single bucket. When it is applied the
  // deletion outweighs the update, so "delete 1" comes without a "save 1".
  EXPECT_EQ(States(), std::vector<TKxDataUpdateOperations>{(TKxDataUpdateOperations{uoUpdate, uoDelete})});
  EXPECT_EQ(data_->Deleted()->GetCount(), 1);
  EXPECT_EQ(data_->RecordCount(), 2);
  Log();
  data_->ApplyUpdates();
  EXPECT_EQ(Log(), std::vector<String>{u"delete 1"});
  EXPECT_EQ(data_->Deleted()->GetCount(), 0);
  EXPECT_EQ(data_->Updates()->GetCount(), 0);
}

// A moniker item over a business object of the fake business layer.
class TObjectItem : public TKxMonikerData {
 public:
  // Takes over the reference, so the item keeps its moniker alive.
  explicit TObjectItem(Ref<IKxBusinessMoniker> AMoniker) : fMoniker(std::move(AMoniker)) {}
  String GetKey() override { return String(); }
  Ref<IKxBusinessMoniker> GetMoniker() override { return fMoniker; }
  String GetMonikerOID() override { return fMoniker->GetOID(); }
  bool HasMoniker() override { return static_cast<bool>(fMoniker); }
  Ref<IKxBusinessMoniker> fMoniker;
};

TEST_F(CachedUpdates, ApplyDeletesInStorageUnlessTheObjectIsStillNew) {
  const TGUID someClass = TGUID::FromLiteral("{0A8E2F31-5C7D-4E92-B1A3-6F4D8C2E9B10}");
  Ref<fakes::TFakeBusinessObjectSpace> space = MakeRef<fakes::TFakeBusinessObjectSpace>();
  // Both passes register the same two operations. Only the state of the object differs, so a
  // difference in the log must come from it.
  for (bool isNew : {false, true}) {
    Ref<fakes::TFakeBusinessObject> object = space->Store(someClass, isNew ? u"0000000012" : u"0000000011");
    if (isNew) object->state = {osNew};
    Ref<fakes::TFakeMoniker> moniker = MakeRef<fakes::TFakeMoniker>(object);
    auto* item = new TObjectItem(Ref<IKxBusinessMoniker>(static_cast<IKxBusinessMoniker*>(moniker.get())));
    data_->Collection()->AddItem(item);
    // Registered directly, as an edit through the fields would need a TRowItem.
    data_->RegisterUpdate(item, uoUpdate);
    data_->RegisterUpdate(item, uoDelete);
    EXPECT_EQ(data_->Deleted()->GetCount(), 1);
    Log();
    data_->ApplyUpdates();
    // A stored object is deleted, while one that is still new has nothing in storage to delete. In
    // both cases the list of deleted items is emptied.
    EXPECT_EQ(Log(), isNew ? std::vector<String>{} : std::vector<String>{u"deleteitem 0000000011"});
    EXPECT_EQ(data_->Deleted()->GetCount(), 0);
  }
}

TEST_F(CachedUpdates, CancelPutsADeletedItemBackAndRefreshesAnEditedOne) {
  data_->Next();
  data_->Edit();
  data_->FieldByName(u"Name")->SetAsString(u"Dos");
  data_->Post();
  data_->First();
  data_->Delete();
  EXPECT_EQ(data_->RecordCount(), 2);
  Log();
  data_->CancelUpdates();
  EXPECT_EQ(data_->RecordCount(), 3);
  EXPECT_EQ(data_->Deleted()->GetCount(), 0);
  // Row 1 was deleted without being edited, so it is put back as it was. Only row 2 has changed
  // values and must be read again.
  EXPECT_EQ(Log(), std::vector<String>{u"refresh 2"});
}

TEST_F(CachedUpdates, ApplyRunsOldestFirstAndStopsAtAFailure) {
  for (int i = 0; i < 3; ++i) {
    data_->Edit();
    // Posting without a change still registers an update, which gives three buckets in record
    // order.
    data_->Post();
    data_->Next();
  }
  data_->Item(1)->fSaveFails = true;
  Log();
  // Row 1 is saved and its bucket removed before row 2 fails; row 3 is not tried. The second
  // ApplyUpdates therefore goes on with rows 2 and 3 and does not save row 1 twice.
  EXPECT_THROW(data_->ApplyUpdates(), Exception);
  EXPECT_EQ(Log(), std::vector<String>{u"save 1"});
  EXPECT_EQ(data_->Updates()->GetCount(), 2);
  data_->Item(1)->fSaveFails = false;
  data_->ApplyUpdates();
  EXPECT_EQ(Log(), (std::vector<String>{u"save 2", u"save 3"}));
}

TEST_F(CachedUpdates, ClosingAppliesPendingUpdatesAndEndsClosedWhenOneFails) {
  data_->Edit();
  data_->Post();
  Log();
  data_->Close();
  EXPECT_EQ(Log(), std::vector<String>{u"save 1"});
  data_->Open();
  data_->Edit();
  data_->Post();
  // Post does not call Save while updates are cached, so the failure appears at Close.
  data_->Item(0)->fSaveFails = true;
  EXPECT_THROW(data_->Close(), Exception);
  // The error reaches the caller, but the dataset must not stay half open: the pending updates and
  // the rows are dropped, and the unsaved change is lost.
  EXPECT_FALSE(data_->Active());
  EXPECT_EQ(data_->Updates()->GetCount(), 0);
  EXPECT_EQ(data_->Collection()->GetCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// Fake fields, focus and links

TEST_F(DataDataSet, FakeFieldsGoThroughTheEventsWithTheBufferRedirected) {
  auto* fake = new TWideStringField(data_.get());
  fake->SetFieldName(u"FAKE_Note");
  fake->SetSize(20);
  fake->SetDataSet(data_.get());
  auto* name = new TWideStringField(data_.get());
  name->SetFieldName(u"Name");
  name->SetSize(20);
  name->SetDataSet(data_.get());
  struct TFake {
    std::vector<String> written;
    void Get(TKxDataDataSet* ADataSet, TKxParameters* AFields) {
      // The dataset must show the handler the record that is being filled, which need not be the
      // active one. Otherwise the note for "Two" could be built from the name of another record.
      AFields->ParamByName(u"FAKE_Note")->SetAsString(u"note of " + ADataSet->FieldByName(u"Name")->AsString());
    }
    void Set(TKxDataDataSet*, TKxParameters* AFields) { written.push_back(AFields->ParamByName(u"FAKE_Note")->GetAsString()); }
  } events;
  data_->OnGetFakeFields = TKxDataDataSetFakeFieldsEvent::Of<&TFake::Get>(&events);
  data_->OnSetFakeFields = TKxDataDataSetFakeFieldsEvent::Of<&TFake::Set>(&events);
  data_->Open();
  EXPECT_EQ(Text(fake->AsString()), "note of One");
  data_->Next();
  EXPECT_EQ(Text(fake->AsString()), "note of Two");
  data_->Edit();
  fake->SetAsString(u"mine");
  data_->Post();
  // The value goes to the event once, with the post; the rows have no parameter for it.
  EXPECT_EQ(events.written, std::vector<String>{u"mine"});
}

TEST_F(DataDataSet, FocusControlAsksTheChainInOrder) {
  data_->Open();
  std::vector<String> asked;
  struct TAsk {
    std::vector<String>* asked;
    bool answer = false;
    void Before(TObject*, const String& AName, bool& AFocused) {
      asked->push_back(u"before " + AName);
      AFocused = answer;
    }
    void Focus(TObject*, const String& AName, bool& AFocused) {
      asked->push_back(u"focus " + AName);
      AFocused = true;
    }
  } ask{&asked};
  data_->OnBeforeFocusControl = TKxDataDatasetBeforeFocusControlEvent::Of<&TAsk::Before>(&ask);
  data_->OnFocusControl = TKxDataDatasetFocusControlEvent::Of<&TAsk::Focus>(&ask);
  int flashes = 0;
  // The first function says that highlighting is on, the second counts the flashes instead of
  // drawing them.
  SetFocusHighlightSeam({[] { return true; }, [&] { ++flashes; }});
  EXPECT_TRUE(data_->FocusControl(u"Name"));
  // The first handler declined, then the control of the existing field took the focus, so
  // OnFocusControl was not asked.
  EXPECT_EQ(asked, std::vector<String>{u"before Name"});
  EXPECT_EQ(flashes, 1);
  EXPECT_TRUE(data_->FocusControl(u"Nowhere"));
  EXPECT_EQ(asked, (std::vector<String>{u"before Name", u"before Nowhere", u"focus Nowhere"}));
  ask.answer = true;
  // A yes from the first handler ends the chain: the list grows by one entry, from 3 to 4.
  EXPECT_TRUE(data_->FocusControl(u"Nowhere"));
  EXPECT_EQ(asked.size(), 4u);
  // The highlight functions are global and refer to a local counter, so they are removed before
  // the test ends.
  SetFocusHighlightSeam({});
  data_->OnBeforeFocusControl = nullptr;
  data_->OnFocusControl = nullptr;
  // With no handlers and no such field nobody can take the focus, so the result is false.
  EXPECT_FALSE(data_->FocusControl(u"Nowhere"));
}

TEST_F(DataDataSet, LinkedDatasetsAreNotifiedAndMoved) {
  TTestDataDataSet first;
  TTestDataDataSet second;
  TTestDataDataSet target;
  data_->AddLinkedDataset(&first);
  // A null link is ignored; the notice that follows would otherwise run into it.
  data_->AddLinkedDataset(nullptr);
  data_->AddLinkedDataset(&second);
  data_->NotifyLinkedDatasets(2);
  EXPECT_EQ(first.fNotices.size(), 1u);
  EXPECT_EQ(second.fNotices[0].second, 2);
  EXPECT_EQ(second.fNotices[0].first, data_.get());
  // The links move instead of being copied: data_ no longer reaches the two datasets, so the count
  // of first stays at 1 after its next notice.
  target.AssignLinks(data_.get());
  data_->NotifyLinkedDatasets(1);
  EXPECT_EQ(first.fNotices.size(), 1u);
  target.NotifyLinkedDatasets(1);
  EXPECT_EQ(first.fNotices.back().second, 1);
  EXPECT_EQ(second.fNotices.back().first, &target);
  target.RemoveLinkedDataset(&first);
  target.NotifyLinkedDatasets(3);
  EXPECT_EQ(first.fNotices.size(), 2u);
  // Second received the codes 2, 1 and 3, while first was removed before the last one and stays at
  // two.
  EXPECT_EQ(second.fNotices.size(), 3u);
}

}  // namespace
}  // namespace kx
