/*
 * Checks the in-memory dataset from the outside: how large a record may get, how records,
 * identifiers and bookmarks behave, and how field writes, blobs, display formats, sorting,
 * locating and copying work. A test builds its dataset from field definitions or from persistent
 * fields, opens it, appends records and compares what the fields, the record number or a whole
 * column then answer. A Seq value given in order of creation serves as the identity of a record,
 * so an expected list of Seq numbers describes both order and visibility. Failures are compared as
 * text, exception class and message together. The copying tests also run against a scripted dialog
 * service and a pinned clock, which are set up before each of them and let progress and time be
 * checked exactly.
 */
#include "data/RxMemDS.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/KxScriptedDialogs.h"
#include "data/rxDBUtils.h"
#include "fakes/Utf8Text.h"
#include "platform/db/DBTestSupport.h"
#include "platform/rtl/Clock.h"
#include "platform/ui/Forms.h"

namespace kx {
namespace {

using test::ExceptionText;

using test::Text;

// Opens what the tests need of the dataset's protected side.
class TProbe : public TRxMemoryData {
 public:
  explicit TProbe(TComponent* AOwner = nullptr) : TRxMemoryData(AOwner) {}
  std::size_t RecordSize() const { return GetRecordSize(); }
  // Returns the state that was replaced; hand it to Restore before the next ordinary operation, or
  // that operation would run in the borrowed state.
  TDataSetState SwapState(TDataSetState AState) { return SetTempState(AState); }
  void Restore(TDataSetState AState) { RestoreState(AState); }
  // The identifier is read from the first four bytes of the bookmark as a signed number. It needs
  // a current record: an empty bookmark has no bytes to copy.
  std::int32_t CurrentID() const {
    const TBookmark bookmark = GetBookmark();
    std::int32_t id = 0;
    std::memcpy(&id, bookmark.data(), 4);
    return id;
  }
  // Updates the definitions without opening the dataset, which lets a test look at what this step
  // alone sets on the fields.
  void InitFieldDefsNow() { FieldDefs().Update(); }
};

// Creates a persistent field, so it has to be called before the dataset is opened. The dataset is
// passed as the owner and callers do not delete the result. Name, size and kind are set before the
// field is attached.
template <class TFieldClass>
TFieldClass* AddField(TDataSet& AData, StringView AName, TFieldKind AKind = fkData, int ASize = 0) {
  auto* field = new TFieldClass(&AData);
  field->SetFieldName(String(AName));
  // Zero means that the size the field class starts with is left alone.
  if (ASize != 0) field->SetSize(ASize);
  field->SetFieldKind(AKind);
  field->SetDataSet(&AData);
  return field;
}

// "Name" (string of 20), "Code" (integer), "Seq" (integer: the order of creation).
void OpenNameCode(TRxMemoryData& AData) {
  // No persistent fields are made here, so the fields come from these definitions at the open. The
  // order matters to callers, since AppendRecord is given its values by position: name, code, seq.
  AData.FieldDefs().Add(u"Name", ftString, 20);
  AData.FieldDefs().Add(u"Code", ftInteger);
  AData.FieldDefs().Add(u"Seq", ftInteger);
  AData.Open();
}

// Walks from the first record to the end and collects the field as integers, so with an active
// filter only the visible records are listed. The cursor really moves; the bookmark taken before
// the walk brings it back, and tests rely on that when they check the current record afterwards.
std::vector<int> Column(TDataSet& AData, StringView AFieldName) {
  std::vector<int> values;
  const TBookmark bookmark = AData.GetBookmark();
  AData.First();
  while (!AData.Eof()) {
    values.push_back(AData.FieldByName(AFieldName)->AsInteger());
    AData.Next();
  }
  // A dataset without a current record has an empty bookmark and nothing to go back to.
  if (!bookmark.empty()) AData.GotoBookmark(bookmark);
  return values;
}

// ---------------------------------------------------------------------------------------------
// The record layout

TEST(MemoryDataLayout, StoredLengthsFollowTheTypeAndTheDefinitionSize) {
  // Size is the size of the definition and Bytes the stored length without the flag byte. Narrow
  // texts add one byte (20 gives 21), wide texts take two bytes per character and for the
  // terminator ((10 + 1) * 2 = 22), and ftVarBytes adds two (7 gives 9). Zero marks a type that
  // has no stored length.
  struct Case {
    TFieldType Type;
    int Size;
    std::size_t Bytes;
  } const cases[] = {{ftString, 20, 21}, {ftFixedChar, 5, 6},  {ftWideString, 10, 22}, {ftSmallint, 0, 2},
                     {ftWord, 0, 2},     {ftBoolean, 0, 2},    {ftInteger, 0, 4},      {ftDate, 0, 4},
                     {ftTime, 0, 4},     {ftAutoInc, 0, 4},    {ftFloat, 0, 8},        {ftCurrency, 0, 8},
                     {ftDateTime, 0, 8}, {ftLargeint, 0, 8},   {ftBCD, 0, 34},         {ftBytes, 7, 7},
                     {ftVarBytes, 7, 9}, {ftADT, 0, 0},        {ftVariant, 0, 24},     {ftGuid, 38, 39},
                     {ftBlob, 0, 4},     {ftWideMemo, 0, 4},   {ftReference, 10, 0},   {ftFMTBcd, 0, 0}};
  for (const Case& c : cases) {
    // The type name is added to the message because a failing line number would be the same for
    // all the cases.
    EXPECT_EQ(RxMemDSCalcFieldLen(c.Type, c.Size), c.Bytes) << Text(FieldTypeName(c.Type));
  }
}

TEST(MemoryDataLayout, TheDataAreaHoldsAFlagByteAndTheValueOfEachStoredDefinition) {
  TProbe data;
  data.FieldDefs().Add(u"Flag", ftBoolean);
  data.FieldDefs().Add(u"Name", ftWideString, 10);
  data.FieldDefs().Add(u"Note", ftMemo);  // kept beside the data area
  data.Open();
  // Flag takes 1 + 2 bytes and Name 1 + (10 + 1) * 2 = 23. The memo adds nothing, not even a flag
  // byte.
  EXPECT_EQ(data.RecordSize(), 3u + 23u);
}

TEST(MemoryDataLayout, SixtyFiveThousandFiveHundredThirtyFiveDataBytesOpenOneMoreFails) {
  {
    // The inner block gives the largest record that fits a dataset of its own: 65533 characters
    // and a terminator make 65534 bytes, and the flag makes 65535.
    TProbe data;
    data.FieldDefs().Add(u"Text", ftString, 65533);  // 65534 bytes and the flag
    data.Open();
    EXPECT_EQ(data.RecordSize(), 65535u);
    data.AppendRecord({String(u"x")});
    EXPECT_EQ(Text(data.FieldByName(u"Text")->AsString()), "x");
  }
  TProbe data;
  data.FieldDefs().Add(u"Text", ftString, 65534);
  EXPECT_EQ(Text(ExceptionText([&] { data.Open(); })),
            "ERxMemDSRecordSizeOverflow: Bola prekročená veľkosť pamäte pre riadok datasetu (max. možná veľkosť "
            "65535, aktuálna veľkosť 65536).");
  EXPECT_FALSE(data.Active());
  // The same dataset is used again on purpose: a refused open must leave it closed and its
  // definitions changeable, so that a smaller size is enough to open it.
  data.FieldDefs().Items(0)->SetSize(10);
  data.Open();
  EXPECT_TRUE(data.Active());
}

TEST(MemoryDataLayout, ADataFieldOfATypeNotKeptRefusesTheOpen) {
  TProbe data;
  // A supported field comes first, so the message has to name the field that is at fault and not
  // simply the first one.
  AddField<TIntegerField>(data, u"ID");
  AddField<TReferenceField>(data, u"Ref", fkData, 10);
  EXPECT_EQ(Text(ExceptionText([&] { data.Open(); })), "EDatabaseError: Field 'Ref' is of an unknown type");
  EXPECT_FALSE(data.Active());
}

// ---------------------------------------------------------------------------------------------
// Records, identifiers and bookmarks

TEST(MemoryDataRecords, IdentifiersStartAboveTheLowestValueAndAgainAfterEmptyTable) {
  TProbe data;
  OpenNameCode(data);
  data.AppendRecord({String(u"A"), 1, 1});
  // The lowest 32-bit value is -2147483648 and the first record gets the one above it. The second
  // gets -2147483646.
  EXPECT_EQ(data.CurrentID(), -2147483647);
  data.AppendRecord({String(u"B"), 2, 2});
  EXPECT_EQ(data.CurrentID(), -2147483646);
  // Emptying keeps the dataset open but starts the numbering again, so the next record repeats the
  // identifier of the first. A bookmark taken before EmptyTable can therefore match a different
  // record after it.
  data.EmptyTable();
  EXPECT_EQ(data.RecordCount(), 0);
  EXPECT_TRUE(data.IsEmpty());
  data.AppendRecord({String(u"C"), 3, 3});
  EXPECT_EQ(data.CurrentID(), -2147483647);
}

TEST(MemoryDataRecords, ADeletedRecordsBookmarkStaysValidButGoesNowhere) {
  TProbe data;
  OpenNameCode(data);
  for (int i = 1; i <= 3; ++i) data.AppendRecord({String(u"R"), i, i});
  data.First();
  // Taken while the record with Seq 1 exists. After the delete two records are left, and the last
  // one has Seq 3 and number 2.
  const TBookmark first = data.GetBookmark();
  data.Delete();
  data.Last();
  EXPECT_EQ(data.RecNo(), 2);
  // A valid bookmark is no proof that its record still exists. Going to it raises nothing and
  // leaves the cursor where it was, so a caller has to check where it ended up.
  EXPECT_TRUE(data.BookmarkValid(first));
  data.GotoBookmark(first);
  EXPECT_EQ(data.RecNo(), 2);
  EXPECT_EQ(data.FieldByName(u"Seq")->AsInteger(), 3);
  EXPECT_FALSE(data.BookmarkValid(TBookmark()));
  data.Close();
  // Closing turns the answer for the same bookmark to false.
  EXPECT_FALSE(data.BookmarkValid(first));
}

TEST(MemoryDataRecords, BookmarksCompareByIdentifier) {
  TProbe data;
  OpenNameCode(data);
  data.AppendRecord({String(u"A"), 1, 1});
  const TBookmark a = data.GetBookmark();
  data.AppendRecord({String(u"B"), 2, 2});
  const TBookmark b = data.GetBookmark();
  // The first record has the lower identifier, so it compares as smaller. An empty bookmark sorts
  // before one that has a record, and two empty ones are equal.
  EXPECT_EQ(data.CompareBookmarks(a, b), -1);
  EXPECT_EQ(data.CompareBookmarks(b, a), 1);
  EXPECT_EQ(data.CompareBookmarks(a, a), 0);
  EXPECT_EQ(data.CompareBookmarks(TBookmark(), TBookmark()), 0);
  EXPECT_EQ(data.CompareBookmarks(a, TBookmark()), 1);
  EXPECT_EQ(data.CompareBookmarks(TBookmark(), a), -1);
}

TEST(MemoryDataRecords, InsertPutsTheRecordBeforeTheCurrentOne) {
  TProbe data;
  OpenNameCode(data);
  for (int i = 1; i <= 3; ++i) data.AppendRecord({String(u"R"), i, i});
  // The insert happens at record 2, so the new record takes number 2 and the old second and third
  // move down by one.
  data.SetRecNo(2);
  data.Insert();
  data.FieldByName(u"Seq")->SetAsInteger(9);
  data.Post();
  EXPECT_EQ(data.RecNo(), 2);
  EXPECT_EQ(Column(data, u"Seq"), (std::vector<int>{1, 9, 2, 3}));
  // Column has put the cursor back on the inserted record, so this edit changes 9 to 8 and not
  // some other row.
  data.Edit();
  data.FieldByName(u"Seq")->SetAsInteger(8);
  data.Post();
  EXPECT_EQ(Column(data, u"Seq"), (std::vector<int>{1, 8, 2, 3}));
  data.Delete();
  EXPECT_EQ(Column(data, u"Seq"), (std::vector<int>{1, 2, 3}));
  // After the delete the record that followed, Seq 2, becomes current.
  EXPECT_EQ(data.FieldByName(u"Seq")->AsInteger(), 2);
}

TEST(MemoryDataRecords, RecNoCountsFromOneAndSetRecNoMoves) {
  TProbe data;
  OpenNameCode(data);
  // Zero stands for no current record, as on a dataset that has just been opened; real numbers
  // start at one.
  EXPECT_EQ(data.RecNo(), 0);
  data.AppendRecord({String(u"R"), 1, 1});
  data.Close();
  data.Open();
  EXPECT_EQ(data.RecordCount(), 0);  // records live only while the dataset is open
  data.AppendRecord({String(u"R"), 1, 1});
  data.AppendRecord({String(u"R"), 2, 2});
  data.First();
  EXPECT_EQ(data.RecNo(), 1);
  data.SetRecNo(2);
  EXPECT_EQ(data.FieldByName(u"Seq")->AsInteger(), 2);
  data.SetRecNo(5);  // out of range: nothing
  EXPECT_EQ(data.RecNo(), 2);
}

// A filter handler that hides records with an odd Seq. With Fail set it throws before AAccept is
// touched, so no decision about the record is made.
class TRejectOdd {
 public:
  void Filter(TDataSet* ADataSet, bool& AAccept) {
    if (Fail) throw Exception(u"filter failed");
    AAccept = ADataSet->FieldByName(u"Seq")->AsInteger() % 2 == 0;
  }
  bool Fail = false;
};

TEST(MemoryDataRecords, AFilterHidesRecordsButRecordCountCountsThemAll) {
  TProbe data;
  OpenNameCode(data);
  for (int i = 1; i <= 5; ++i) data.AppendRecord({String(u"R"), i, i});
  TRejectOdd filter;
  data.SetOnFilterRecord(TFilterRecordEvent::Of<&TRejectOdd::Filter>(&filter));
  // The dataset counts as sequenced only until the filter is switched on. RecordCount stays at 5
  // all the same, so it must not be used as the number of visible records.
  EXPECT_TRUE(data.IsSequenced());
  data.SetFiltered(true);
  EXPECT_FALSE(data.IsSequenced());
  EXPECT_EQ(data.RecordCount(), 5);
  EXPECT_EQ(Column(data, u"Seq"), (std::vector<int>{2, 4}));
  // Deleting the last visible record moves back to the visible one before it.
  data.Last();
  // The current record is Seq 4. The only one after it, Seq 5, is hidden, so the cursor goes back
  // to Seq 2; the total drops from 5 to 4.
  data.Delete();
  EXPECT_EQ(data.FieldByName(u"Seq")->AsInteger(), 2);
  EXPECT_EQ(data.RecordCount(), 4);
  data.SetFiltered(false);
  EXPECT_EQ(Column(data, u"Seq"), (std::vector<int>{1, 2, 3, 5}));
}

TEST(MemoryDataRecords, AFailingFilterGoesToTheApplicationsExceptionHandler) {
  TProbe data;
  OpenNameCode(data);
  data.AppendRecord({String(u"R"), 2, 2});
  TRejectOdd filter;
  data.SetOnFilterRecord(TFilterRecordEvent::Of<&TRejectOdd::Filter>(&filter));
  std::vector<String> shown;
  // The handler stores the message instead of showing it. Switching the filter on must come back
  // normally, with the error delivered here and not thrown to the caller.
  Application()->OnException = [&](TObject*, const Exception& E) { shown.push_back(E.Message()); };
  filter.Fail = true;
  data.SetFiltered(true);
  // The handler belongs to the whole application and refers to a local list, so it is removed
  // before the checks. The ASSERT below leaves the function when it fails and would skip a reset
  // placed after it.
  Application()->OnException = nullptr;
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(Text(shown[0]), "filter failed");
  EXPECT_EQ(data.State(), dsBrowse);
}

class TTwoCounters {
 public:
  void Count(TDataSet*) { ++Posted; }
  int Posted = 0;
};

TEST(MemoryDataRecords, AutoIncrementFieldsShareOneValuePerRecordAndRestartOnReopen) {
  TProbe data;
  data.FieldDefs().Add(u"A", ftAutoInc);
  data.FieldDefs().Add(u"B", ftAutoInc);
  data.FieldDefs().Add(u"Name", ftString, 10);
  data.Open();
  // The empty variants leave both counters to the dataset. The loop below expects A and B to be 1,
  // 2 and 3 together; a counter that moved on with each field would give the two fields different
  // numbers.
  for (int i = 0; i < 3; ++i) data.AppendRecord({Variant(), Variant(), String(u"x")});
  data.First();
  for (int expected = 1; expected <= 3; ++expected) {
    EXPECT_EQ(data.FieldByName(u"A")->AsInteger(), expected);
    EXPECT_EQ(data.FieldByName(u"B")->AsInteger(), expected);
    data.Next();
  }
  data.Close();
  data.Open();
  // The count starts again with the new open, so this record gets 1 and not 4.
  data.AppendRecord({Variant(), Variant(), String(u"y")});
  EXPECT_EQ(data.FieldByName(u"A")->AsInteger(), 1);
}

TEST(MemoryDataRecords, VariantsAreKeptBesideTheRecord) {
  TProbe data;
  data.FieldDefs().Add(u"ID", ftInteger);
  data.FieldDefs().Add(u"Any", ftVariant);
  data.Open();
  // The three rows put a text, a floating-point number and a null into the same column, so both
  // type and value have to survive being stored.
  data.AppendRecord({1, String(u"text")});
  data.AppendRecord({2, 3.5});
  data.AppendRecord({3, Null()});
  data.First();
  EXPECT_EQ(Text(VarToStr(data.FieldByName(u"Any")->Value())), "text");
  data.Next();
  EXPECT_EQ(VarToDouble(data.FieldByName(u"Any")->Value()), 3.5);
  data.Next();
  EXPECT_TRUE(data.FieldByName(u"Any")->IsNull());
  data.First();
  data.Edit();
  data.FieldByName(u"Any")->SetValue(String(u"changed"));
  // The value does not lie in the bytes of the record, so cancelling has to drop the edited
  // variant separately. The stored one must still be the text.
  data.Cancel();
  EXPECT_EQ(Text(VarToStr(data.FieldByName(u"Any")->Value())), "text");
  data.Edit();
  data.FieldByName(u"Any")->Clear();
  data.Post();
  EXPECT_TRUE(data.FieldByName(u"Any")->IsNull());
}

// ---------------------------------------------------------------------------------------------
// Field writes

class TTwice {
 public:
  // Called while a record buffer is being filled. The write to Twice is accepted although the
  // dataset is not being edited, and ID is read from the same record.
  void Calc(TDataSet* ADataSet) {
    ADataSet->FieldByName(u"Twice")->SetAsInteger(ADataSet->FieldByName(u"ID")->AsInteger() * 2);
  }
};

TEST(MemoryDataFields, CalculatedFieldsAreComputedIntoEachBuffer) {
  TProbe data;
  AddField<TIntegerField>(data, u"ID");
  auto* twice = AddField<TIntegerField>(data, u"Twice", fkCalculated);
  TTwice calc;
  data.OnCalcFields = TDataSetNotifyEvent::Of<&TTwice::Calc>(&calc);
  data.Open();
  // Only ID is supplied. Each record must show its own result when it becomes current: 4 gives 8
  // and, after Next, 5 gives 10.
  data.AppendRecord({4});
  data.AppendRecord({5});
  data.First();
  EXPECT_EQ(twice->AsInteger(), 8);
  data.Next();
  EXPECT_EQ(twice->AsInteger(), 10);
}

TEST(MemoryDataFields, WritesOutsideTheEditStatesAreRefused) {
  TProbe data;
  auto* id = AddField<TIntegerField>(data, u"ID");
  auto* calc = AddField<TIntegerField>(data, u"Twice", fkCalculated);
  data.Open();
  data.AppendRecord({1});
  EXPECT_EQ(Text(ExceptionText([&] { id->SetAsInteger(2); })), "EDatabaseError: Dataset not in edit or insert mode");
  // A calculated field in a state that has no record buffer: nothing to write into.
  const TDataSetState saved = data.SwapState(dsNewValue);
  EXPECT_EQ(Text(ExceptionText([&] { calc->SetAsInteger(2); })), "EDatabaseError: Dataset not in edit or insert mode");
  // The real state has to be back before Edit is called below.
  data.Restore(saved);
  id->SetReadOnly(true);
  // Editing first gets past the state check, so the refusal that follows comes from the read-only
  // flag and carries a different message.
  data.Edit();
  EXPECT_EQ(Text(ExceptionText([&] { id->SetAsInteger(2); })), "EDatabaseError: Field 'ID' cannot be modified");
  data.Cancel();
}

// ---------------------------------------------------------------------------------------------
// Blobs

TEST(MemoryDataBlobs, AWriteStreamStartsEmptyAndCancelRestoresTheStoredValue) {
  TProbe data;
  data.FieldDefs().Add(u"ID", ftInteger);
  data.FieldDefs().Add(u"Data", ftBlob);
  data.Open();
  auto* blob = static_cast<TBlobField*>(data.FieldByName(u"Data"));
  data.Append();
  data.FieldByName(u"ID")->SetAsInteger(1);
  blob->SetAsBytes({1, 2, 3, 4});
  data.Post();
  EXPECT_EQ(blob->AsBytes(), (TBytes{1, 2, 3, 4}));

  // Overwriting a part while editing changes only the buffer's copy.
  data.Edit();
  {
    // bmReadWrite keeps the present content. Writing two bytes at position 1 turns 1, 2, 3, 4 into
    // 1, 9, 9, 4. The block frees the stream before the field is read again.
    auto stream = data.CreateBlobStream(blob, bmReadWrite);
    stream->Seek(1, soBeginning);
    const std::uint8_t bytes[] = {9, 9};
    EXPECT_EQ(stream->Write(bytes, 2), 2);
  }
  EXPECT_EQ(blob->AsBytes(), (TBytes{1, 9, 9, 4}));
  data.Cancel();
  EXPECT_EQ(blob->AsBytes(), (TBytes{1, 2, 3, 4}));

  data.Edit();
  {
    // bmWrite begins with an empty stream, so after the post the value is the single byte 7 and
    // nothing of the four older bytes remains.
    auto stream = data.CreateBlobStream(blob, bmWrite);
    EXPECT_EQ(stream->Size(), 0);
    const std::uint8_t bytes[] = {7};
    stream->Write(bytes, 1);
  }
  data.Post();
  EXPECT_EQ(blob->AsBytes(), (TBytes{7}));
}

TEST(MemoryDataBlobs, AReadAfterASeekPastTheEndAnswersNothing) {
  TProbe data;
  data.FieldDefs().Add(u"Data", ftBlob);
  data.Open();
  auto* blob = static_cast<TBlobField*>(data.FieldByName(u"Data"));
  data.Append();
  blob->SetAsBytes({1, 2, 3});
  data.Post();
  auto stream = data.CreateBlobStream(blob, bmRead);
  // Seeking beyond the three bytes is allowed and answers the position asked for; it is the read
  // from there that yields nothing.
  EXPECT_EQ(stream->Seek(10, soBeginning), 10);
  std::uint8_t buffer[4] = {};
  EXPECT_EQ(stream->Read(buffer, 4), 0);
  stream->Seek(1, soBeginning);
  // Four bytes are asked for at position 1 of 3, so only the bytes 2 and 3 are delivered and the
  // count is 2.
  EXPECT_EQ(stream->Read(buffer, 4), 2);
  EXPECT_EQ(buffer[0], 2);
  // A read stream cannot write.
  EXPECT_EQ(stream->Write(buffer, 1), 0);
  // Before the start nothing is read, and nothing written.
  EXPECT_EQ(stream->Seek(-2, soBeginning), -2);
  EXPECT_EQ(stream->Read(buffer, 4), 0);
  data.Edit();
  {
    auto writer = data.CreateBlobStream(blob, bmReadWrite);
    // Two before the end of three bytes is position 1, so the 9 replaces the 2 and the position
    // becomes 2.
    writer->Seek(-2, soEnd);
    const std::uint8_t nine = 9;
    EXPECT_EQ(writer->Write(&nine, 1), 1);
    // From 2 this goes to -6. A write there reports zero bytes and must not change the value,
    // which stays 1, 9, 3.
    writer->Seek(-8, soCurrent);
    EXPECT_EQ(writer->Write(buffer, 4), 0);
  }
  data.Post();
  EXPECT_EQ(blob->AsBytes(), (TBytes{1, 9, 3}));
}

TEST(MemoryDataBlobs, AWriteStreamNeedsAnEditState) {
  TProbe data;
  data.FieldDefs().Add(u"Data", ftBlob);
  data.Open();
  // AppendRecord also posts, so the dataset is back in browse state. The refusal comes when the
  // stream is created, before any byte is written.
  data.AppendRecord({Variant()});
  auto* blob = data.FieldByName(u"Data");
  EXPECT_EQ(Text(ExceptionText([&] { data.CreateBlobStream(blob, bmWrite); })),
            "EDatabaseError: Dataset not in edit or insert mode");
}

// ---------------------------------------------------------------------------------------------
// Display formats

TEST(MemoryDataDisplayFormats, FloatFieldsTakeTheFormatOfTheirDecimalPlaces) {
  TProbe data;
  auto* amount = AddField<TFloatField>(data, u"Amount");
  amount->SetDisplayWidth(10);
  auto* rate = AddField<TFloatField>(data, u"Rate");
  rate->SetDisplayWidth(6);
  auto* fixed = AddField<TFloatField>(data, u"Fixed");
  fixed->SetDisplayFormat(u"0.0");
  auto* whole = AddField<TFloatField>(data, u"Whole");
  whole->SetDisplayWidth(4);
  // Fields are told apart by their pointers. Answering false, as for Fixed, leaves the format of
  // the field as it was; the numbers filled in for it are then not used.
  data.OnGetFieldFormatDecimalPlaces = [&](TObject*, TField* AField, std::uint8_t& ADecimals,
                                           std::uint8_t& AMandatory) {
    if (AField == whole) {
      ADecimals = 0;
      AMandatory = 0;
      return true;
    }
    ADecimals = AField == rate ? 12 : 2;
    AMandatory = 2;
    return AField != fixed;
  };
  data.InitFieldDefsNow();
  // The whole part has as many places as the display width less the decimals: 10 - 2 gives eight
  // and 4 - 0 gives four. For Rate 6 - 12 is below one, and a single 0 remains. The mandatory
  // count sets the zeros after the point, and zero decimals give no fraction at all.
  EXPECT_EQ(Text(amount->DisplayFormat()), "#######0,.00#########");
  EXPECT_EQ(Text(rate->DisplayFormat()), "0,.00##########");
  EXPECT_EQ(Text(fixed->DisplayFormat()), "0.0");
  EXPECT_EQ(Text(whole->DisplayFormat()), "###0,");
}

// ---------------------------------------------------------------------------------------------
// Sorting

void FillForSort(TRxMemoryData& AData) {
  // The names differ in case and the codes repeat, so that Seq 2 (A, 3) and Seq 4 (a, 3) are equal
  // when case is ignored. The last appended record is left current.
  OpenNameCode(AData);
  AData.AppendRecord({String(u"b"), 2, 1});
  AData.AppendRecord({String(u"A"), 3, 2});
  AData.AppendRecord({String(u"B"), 1, 3});
  AData.AppendRecord({String(u"a"), 3, 4});
  AData.AppendRecord({String(u"A"), 1, 5});
}

TEST(MemoryDataSort, SortsOnSeveralFieldsKeepingTheCreationOrderOfTies) {
  TProbe data;
  FillForSort(data);
  data.SetRecNo(3);
  // Case is ignored here. The A names come first, by code: Seq 5 (1), then 2 and 4 (both 3, in
  // order of creation); then the B names, Seq 3 (1) and 1 (2).
  data.SortOnFields(u"Name;Code");
  EXPECT_EQ(Column(data, u"Seq"), (std::vector<int>{5, 2, 4, 3, 1}));
  EXPECT_EQ(data.FieldByName(u"Seq")->AsInteger(), 3);  // the current record stays current
  EXPECT_EQ(data.IndexFieldCount(), 2);
  EXPECT_TRUE(data.GetIsIndexField(data.FieldByName(u"Code")));
  EXPECT_FALSE(data.GetIsIndexField(data.FieldByName(u"Seq")));
  // The second argument ignores case and the third sorts downwards. The result is the exact
  // reverse, so equal records turn round as well: 4 now comes before 2.
  data.SortOnFields(u"Name;Code", true, true);
  EXPECT_EQ(Column(data, u"Seq"), (std::vector<int>{1, 3, 4, 2, 5}));
  EXPECT_TRUE(data.DescendingSort());
}

TEST(MemoryDataSort, APendingEditIsPostedBeforeTheSort) {
  TProbe data;
  FillForSort(data);
  data.SetRecNo(5);  // (A, 1, 5)
  data.Edit();
  data.FieldByName(u"Name")->SetAsString(u"C");
  // The sort must use the new name. Seq 5 would come first as (A, 1) but goes last as (C, 1), and
  // it stays the current record, now with number 5.
  data.SortOnFields(u"Name;Code");
  EXPECT_EQ(data.State(), dsBrowse);
  EXPECT_EQ(Column(data, u"Seq"), (std::vector<int>{2, 4, 3, 1, 5}));
  EXPECT_EQ(Text(data.FieldByName(u"Name")->AsString()), "C");
  EXPECT_EQ(data.RecNo(), 5);
}

TEST(MemoryDataSort, CaseSensitiveSortTellsCaseApart) {
  TProbe data;
  OpenNameCode(data);
  data.AppendRecord({String(u"B"), 0, 1});
  data.AppendRecord({String(u"b"), 0, 2});
  data.AppendRecord({String(u"a"), 0, 3});
  // With case respected the order is a, b, B: letters are still compared alphabetically, and the
  // small one precedes the capital. By plain character codes B would come before a.
  data.SortOnFields(u"Name", false);
  EXPECT_EQ(Column(data, u"Seq"), (std::vector<int>{3, 2, 1}));
  // With case ignored B and b are equal, so the earlier record, Seq 1, comes first.
  data.SortOnFields(u"Name", true);
  EXPECT_EQ(Column(data, u"Seq"), (std::vector<int>{3, 1, 2}));
}

TEST(MemoryDataSort, NullsComeFirst) {
  TProbe data;
  FillForSort(data);
  // The null name alone decides the place; the rest keeps the order it has without this record.
  data.AppendRecord({Null(), 0, 6});
  data.SortOnFields(u"Name;Code");
  EXPECT_EQ(Column(data, u"Seq"), (std::vector<int>{6, 5, 2, 4, 3, 1}));
}

TEST(MemoryDataSort, FieldsOutsideTheDataAreaAreNotSortableAndLeaveNoSortFields) {
  TProbe data;
  AddField<TStringField>(data, u"Name", fkData, 20);
  AddField<TIntegerField>(data, u"Code");
  AddField<TIntegerField>(data, u"Seq");
  AddField<TIntegerField>(data, u"Calc", fkCalculated);
  AddField<TMemoField>(data, u"Note");
  data.Open();
  // Values are given for the first three fields only; Calc and Note stay unset.
  data.AppendRecord({String(u"b"), 2, 1});
  data.AppendRecord({String(u"a"), 1, 2});
  EXPECT_TRUE(data.IsSortableField(u"Name"));
  EXPECT_FALSE(data.IsSortableField(u"Calc"));
  EXPECT_FALSE(data.IsSortableField(u"Note"));
  EXPECT_FALSE(data.IsSortableField(u"Missing"));
  // A successful sort first leaves one sort field behind, so the zero expected after the failure
  // below shows that the list was cleared and not just never filled.
  data.SortOnFields(u"Code");
  // In the first list Name could be sorted on, yet the whole call fails: the error names Calc, and
  // Name must not remain as a sort field.
  for (const char16_t* names : {u"Name;Calc", u"Note"}) {
    const String field = String(names) == u"Note" ? u"Note" : u"Calc";
    EXPECT_EQ(Text(ExceptionText([&] { data.SortOnFields(names); })),
              "EDatabaseError: Field '" + Text(field) + "' is not sortable due to its FieldKind and DataType");
    EXPECT_EQ(data.IndexFieldCount(), 0);
  }
  EXPECT_EQ(Text(ExceptionText([&] { data.SortOnFields(u"Missing"); })), "EDatabaseError: Field 'Missing' not found");
  EXPECT_EQ(data.IndexFieldCount(), 0);
}

TEST(MemoryDataSort, TypedValuesCompareByTheirType) {
  TProbe data;
  data.FieldDefs().Add(u"Seq", ftInteger);
  data.FieldDefs().Add(u"Small", ftSmallint);
  data.FieldDefs().Add(u"Big", ftLargeint);
  data.FieldDefs().Add(u"Amount", ftFloat);
  data.FieldDefs().Add(u"Flag", ftBoolean);
  data.FieldDefs().Add(u"Wide", ftWideString, 10);
  data.Open();
  // 3000000000 does not fit a signed 32-bit integer; cut to 32 bits it would turn negative and
  // wrongly sort before -1.
  data.AppendRecord({1, -5, 3000000000LL, 2.5, true, String(u"č")});
  data.AppendRecord({2, 7, -1LL, -1.0, false, String(u"d")});
  data.AppendRecord({3, 0, 5LL, 0.5, true, String(u"c")});
  struct Case {
    const char16_t* Field;
    // Equal flags are ordered by creation, 1 before 3, although the preceding sort on Amount left
    // 3 before 1. The Wide column expects c, č, d, whereas comparing character codes would put č
    // after d.
    std::vector<int> Order;
  } const cases[] = {{u"Small", {1, 3, 2}},
                     {u"Big", {2, 3, 1}},
                     {u"Amount", {2, 3, 1}},
                     {u"Flag", {2, 1, 3}},
                     {u"Wide", {3, 1, 2}}};
  for (const Case& c : cases) {
    data.SortOnFields(c.Field);
    EXPECT_EQ(Column(data, u"Seq"), c.Order) << Text(c.Field);
  }
}

// ---------------------------------------------------------------------------------------------
// Locating

class TScrollLog {
 public:
  void Before(TDataSet*) { Log.push_back("BeforeScroll"); }
  void After(TDataSet*) { Log.push_back("AfterScroll"); }
  std::vector<std::string> Log;
};

void FillForLocate(TRxMemoryData& AData) {
  AData.FieldDefs().Add(u"ID", ftInteger);
  AData.FieldDefs().Add(u"Name", ftString, 20);
  AData.FieldDefs().Add(u"Wide", ftWideString, 20);
  AData.Open();
  // Bratislava occurs twice, so a search by name shows where it starts. The IDs 1, 12 and 123 are
  // prefixes of each other when written as text, which would expose a partial match on numbers.
  AData.AppendRecord({1, String(u"Bratislava"), String(u"Žilina")});
  AData.AppendRecord({12, String(u"Brno"), String(u"Žiar")});
  AData.AppendRecord({123, String(u"Bratislava"), String(u"Košice")});
}

TEST(MemoryDataLocate, TheCurrentRecordIsTriedFirst) {
  TProbe data;
  FillForLocate(data);
  data.Last();
  // Records 1 and 3 both match. The cursor is on 3 and stays there, so Locate does not promise the
  // first match in the dataset.
  EXPECT_TRUE(data.Locate(u"Name", String(u"Bratislava"), 0));
  EXPECT_EQ(data.RecNo(), 3);
  // The current record has ID 123 and fails the second key, so the search goes on and finds record
  // 1. The array holds one value per field name, in the same order.
  EXPECT_TRUE(data.Locate(u"Name;ID", VarArrayOf({String(u"Bratislava"), 1}), 0));
  EXPECT_EQ(data.RecNo(), 1);
}

TEST(MemoryDataLocate, PartialAndCaseOptionsApplyToTextsOnly) {
  struct Case {
    const char16_t* Field;
    Variant Key;
    TLocateOptions Options;
    int RecNo;  // 0: not found
  } const cases[] = {
      {u"Name", String(u"Brno"), 0, 2},
      {u"Name", String(u"brno"), 0, 0},
      {u"Name", String(u"brno"), LocateOptions({loCaseInsensitive}), 2},
      {u"Name", String(u"Brat"), 0, 0},
      {u"Name", String(u"Brat"), LocateOptions({loPartialKey}), 3},
      {u"Name", String(u"bRN"), LocateOptions({loPartialKey, loCaseInsensitive}), 2},
      {u"Wide", String(u"Koš"), LocateOptions({loPartialKey}), 3},
      {u"Wide", String(u"žiar"), LocateOptions({loCaseInsensitive}), 2},
      {u"Wide", String(u"žiar"), 0, 0},
      {u"ID", 12, 0, 2},
      {u"ID", 1, LocateOptions({loPartialKey}), 1},
      {u"ID", 2, LocateOptions({loPartialKey}), 0},
  };
  // Each case starts from a fresh dataset placed on record 3. That is why Brat finds 3 although
  // record 1 matches too. ID 1 with loPartialKey must find record 1: if the option applied to
  // numbers, the current 123 would match.
  for (const Case& c : cases) {
    TProbe data;
    FillForLocate(data);
    data.SetRecNo(2);
    data.Next();
    const bool found = data.Locate(c.Field, c.Key, c.Options);
    EXPECT_EQ(found, c.RecNo != 0) << Text(c.Field) << " " << Text(VarToStr(c.Key));
    // Not found: the record that was current stays current.
    EXPECT_EQ(data.RecNo(), c.RecNo != 0 ? c.RecNo : 3) << Text(c.Field) << " " << Text(VarToStr(c.Key));
  }
}

TEST(MemoryDataLocate, AnEmptyDatasetAnswersFalseAfterBeforeScrollOnly) {
  TProbe data;
  OpenNameCode(data);
  TScrollLog log;
  // The handlers are attached after the open, so the log holds nothing but what Locate causes.
  data.BeforeScroll = TDataSetNotifyEvent::Of<&TScrollLog::Before>(&log);
  data.AfterScroll = TDataSetNotifyEvent::Of<&TScrollLog::After>(&log);
  EXPECT_FALSE(data.Locate(u"Name", String(u"x"), 0));
  EXPECT_EQ(log.Log, (std::vector<std::string>{"BeforeScroll"}));
}

TEST(MemoryDataLocate, AssignRecordNeedsATargetBeingEdited) {
  TProbe source;
  OpenNameCode(source);
  source.AppendRecord({String(u"A"), 1, 1});
  TProbe dest;
  OpenNameCode(dest);
  EXPECT_EQ(Text(ExceptionText([&] { AssignRecord(&source, &dest, true); })),
            "EDatabaseError: Dataset not in edit or insert mode");
  // Append gives the target a record being inserted. The assigned values go into it and become a
  // stored record with the Post.
  dest.Append();
  AssignRecord(&source, &dest, false);
  dest.Post();
  EXPECT_EQ(Text(dest.FieldByName(u"Name")->AsString()), "A");
  EXPECT_EQ(dest.FieldByName(u"Seq")->AsInteger(), 1);
}

// ---------------------------------------------------------------------------------------------
// Copying

class TLoadFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    fDialogs = MakeRef<TKxScriptedDialogs>();
    SetDialogs(fDialogs);
    fClock.TickCount(1000000);
  }
  // The dialog service is set globally, so it is taken away again before the fixture and its
  // reference are destroyed.
  void TearDown() override { SetDialogs(nullptr); }

  // Leaves the source on its first record. The position matters, because a load with a count
  // starts from the current record.
  void FillSource(int ACount) {
    OpenNameCode(fSource);
    for (int i = 1; i <= ACount; ++i) fSource.AppendRecord({String(u"R"), i, i});
    fSource.First();
  }
  // Lets AStep milliseconds pass with each record the target posts.
  void TickOnPost(TDataSet& ATarget, std::uint64_t AStep) {
    fStep = AStep;
    ATarget.AfterPost = TDataSetNotifyEvent::Of<&TLoadFixture::Tick>(this);
  }
  // Runs after each post of the target and pins the clock fStep milliseconds later. The load sees
  // the time grow in proportion to the records copied.
  void Tick(TDataSet*) { PinTickCount(GetTickCount64() + fStep); }

  // Turns each recorded call into one line, with the values that matter for its kind, so a test
  // can compare texts, numbers and order in one step.
  std::vector<std::string> DialogLog() {
    std::vector<std::string> log;
    for (const TKxDialogCall& call : fDialogs->Calls()) {
      switch (call.Kind) {
        case TKxDialogKind::StartWaitWin:
          log.push_back("Start " + Text(call.Caption) + " / " + Text(call.Text) + " / " + std::to_string(call.TimeOut));
          break;
        case TKxDialogKind::SetWaitWinText:
          log.push_back("Text " + Text(call.Text));
          break;
        case TKxDialogKind::StopWaitWin:
          log.push_back("Stop " + std::to_string(call.TimeOut));
          break;
        case TKxDialogKind::MessageEx:
          log.push_back("Box " + Text(call.Caption) + " / " + Text(call.Text) + " / " + std::to_string(call.Type) +
                        " / " + std::to_string(call.Buttons) + " / " + std::to_string(call.DefaultButton));
          break;
        default:
          // A kind not listed still leaves a line, so an unexpected dialog makes the comparison
          // fail instead of going unnoticed.
          log.push_back("other");
          break;
      }
    }
    return log;
  }

  Ref<TKxScriptedDialogs> fDialogs;
  TClockPin fClock;
  std::uint64_t fStep = 0;
  TProbe fSource;
};

TEST_F(TLoadFixture, ACountCopiesFromTheCurrentRecordAndZeroCopiesAll) {
  FillSource(5);
  fSource.SetRecNo(2);
  TProbe target;
  // Starting at record 2, a count of 3 takes 2, 3 and 4. The target ends on its first record.
  EXPECT_EQ(target.LoadFromDataSet(&fSource, 3, TRxMemoryData::lmCopy), 3);
  EXPECT_EQ(Column(target, u"Seq"), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(target.RecNo(), 1);
  // Zero takes the whole source whatever its position. lmCopy replaces what the target held, so
  // five records are there and not eight.
  EXPECT_EQ(target.LoadFromDataSet(&fSource, 0, TRxMemoryData::lmCopy), 5);
  EXPECT_EQ(Column(target, u"Seq"), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(DialogLog().empty());
  // Loading a dataset from itself copies nothing and answers zero.
  EXPECT_EQ(target.LoadFromDataSet(&target, 0, TRxMemoryData::lmCopy), 0);
}

TEST_F(TLoadFixture, TheCopyTakesTextsMemosVariantsAndBlobs) {
  TProbe source;
  source.FieldDefs().Add(u"Name", ftWideString, 10);
  source.FieldDefs().Add(u"Note", ftMemo);
  source.FieldDefs().Add(u"Any", ftVariant);
  source.FieldDefs().Add(u"Data", ftBlob);
  source.Open();
  source.AppendRecord({String(u"Žilina"), String(u"long text"), 42});
  // The blob is written as bytes in a second step, since the append above supplies only the first
  // three values. The target has no definitions of its own and must take over all four fields.
  source.Edit();
  static_cast<TBlobField*>(source.FieldByName(u"Data"))->SetAsBytes({1, 2});
  source.Post();
  TProbe target;
  EXPECT_EQ(target.LoadFromDataSet(&source, 0, TRxMemoryData::lmCopy), 1);
  EXPECT_EQ(target.FieldCount(), 4);
  EXPECT_EQ(Text(target.FieldByName(u"Name")->AsString()), "Žilina");
  EXPECT_EQ(Text(target.FieldByName(u"Note")->AsString()), "long text");
  EXPECT_EQ(target.FieldByName(u"Any")->AsInteger(), 42);
  EXPECT_EQ(target.FieldByName(u"Data")->AsBytes(), (TBytes{1, 2}));
}

TEST_F(TLoadFixture, ASourceThatWasClosedIsClosedAgain) {
  test::TArrayDataSet source;
  test::FillDataSet(source, 3);
  source.Close();
  TProbe target;
  // The load has to open the source to read it and close it again afterwards. The source is of
  // another dataset class, so the copy cannot depend on both sides being memory datasets.
  EXPECT_EQ(target.LoadFromDataSet(&source, 0, TRxMemoryData::lmCopy), 3);
  EXPECT_FALSE(source.Active());
  EXPECT_EQ(target.FieldCount(), 2);
  target.Last();
  EXPECT_EQ(Text(target.FieldByName(u"Name")->AsString()), "Row 3");
}

TEST_F(TLoadFixture, AppendingKeepsTheRecordsAndStructure) {
  FillSource(2);
  TProbe target;
  AddField<TStringField>(target, u"Name", fkData, 20);
  AddField<TIntegerField>(target, u"Code");
  AddField<TIntegerField>(target, u"Seq");
  AddField<TIntegerField>(target, u"Extra");  // not in the source
  target.Open();
  // Seq 0 marks the record that was there before; the loaded ones must follow it. Extra has no
  // counterpart in the source, and it must neither stop the load nor disappear.
  target.AppendRecord({String(u"old"), 0, 0, 7});
  EXPECT_EQ(target.LoadFromDataSet(&fSource, 0, TRxMemoryData::lmAppend), 2);
  EXPECT_EQ(Column(target, u"Seq"), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(target.FieldCount(), 4);
}

TEST_F(TLoadFixture, ALongLoadShowsItsProgressAndAsksOnceWhetherToGoOn) {
  FillSource(2000);
  TProbe target;
  // 834 * 12 is 10008 milliseconds. The progress is handled every 500 records, so the question
  // comes with record 1000 and stands before its text; at 1500 and 2000 it is not repeated.
  TickOnPost(target, 12);  // ten seconds have passed after 834 records
  // The answer has to be prepared before the load, which asks in the middle of its run.
  fDialogs->AnswerModal(mrYes);
  EXPECT_EQ(target.LoadFromDataSet(&fSource, 0, TRxMemoryData::lmAppend, true, true), 2000);
  EXPECT_EQ(DialogLog(), (std::vector<std::string>{
                             "Start Nahrávam / Nahrávajú sa dáta / 0",
                             "Text Nahraných 500 záznamov",
                             "Box Potvrdenie / Nahrávanie prebieha dlhšie ako 10 sekúnd, chcete pokračovať? / 2 / 3 / 2",
                             "Text Nahraných 1000 záznamov",
                             "Text Nahraných 1500 záznamov",
                             "Text Nahraných 2000 záznamov",
                             "Stop 100",
                         }));
}

TEST_F(TLoadFixture, WithoutTheQuestionALoadOnlyShowsItsProgress) {
  FillSource(1200);
  TProbe target;
  // 1200 * 100 milliseconds is two minutes, far beyond the limit, yet no question may appear
  // because the last argument is false. The remaining 200 records get no progress text of their
  // own.
  TickOnPost(target, 100);
  EXPECT_EQ(target.LoadFromDataSet(&fSource, 0, TRxMemoryData::lmCopy, true, false), 1200);
  EXPECT_EQ(DialogLog(), (std::vector<std::string>{"Start Nahrávam / Nahrávajú sa dáta / 0",
                                                   "Text Nahraných 500 záznamov", "Text Nahraných 1000 záznamov",
                                                   "Stop 100"}));
}

TEST_F(TLoadFixture, ADeclinedLoadEndsSilentlyKeepingWhatWasCopied) {
  FillSource(1200);
  TProbe target;
  // Ten seconds are reached at record 400, but the time is looked at with record 500, so exactly
  // 500 records are kept. The question precedes the progress text, which is why the log has no
  // line for 500.
  TickOnPost(target, 25);
  fDialogs->AnswerModal(mrNo);
  EXPECT_EQ(Text(ExceptionText([&] { target.LoadFromDataSet(&fSource, 0, TRxMemoryData::lmCopy, true, true); })),
            "EAbort: Operation aborted");
  EXPECT_EQ(target.RecordCount(), 500);
  EXPECT_EQ(target.RecNo(), 1);
  // The abort leaves through an exception, and both datasets must still have their controls
  // enabled again. The wait window is closed as well, after the notice about the incomplete
  // content.
  EXPECT_FALSE(target.ControlsDisabled());
  EXPECT_FALSE(fSource.ControlsDisabled());
  EXPECT_EQ(DialogLog(), (std::vector<std::string>{
                             "Start Nahrávam / Nahrávajú sa dáta / 0",
                             "Box Potvrdenie / Nahrávanie prebieha dlhšie ako 10 sekúnd, chcete pokračovať? / 2 / 3 / 2",
                             "Box Potvrdenie / Z dôvodu prerušenia nebude zobrazený obsah úplný / 3 / 0 / 0",
                             "Stop 100",
                         }));
}

TEST_F(TLoadFixture, SaveCopiesIntoAnotherDataset) {
  FillSource(4);
  TProbe dest;
  OpenNameCode(dest);
  fSource.SetRecNo(3);
  // The direction is reversed, but the rule for the count is the same: from record 3 two records
  // are taken.
  EXPECT_EQ(fSource.SaveToDataSet(&dest, 2), 2);
  EXPECT_EQ(Column(dest, u"Seq"), (std::vector<int>{3, 4}));
  // Saving adds to the target instead of replacing its records, so the four follow the two already
  // there. The source is read from its start again.
  EXPECT_EQ(fSource.SaveToDataSet(&dest, 0), 4);
  EXPECT_EQ(Column(dest, u"Seq"), (std::vector<int>{3, 4, 1, 2, 3, 4}));
  EXPECT_EQ(fSource.SaveToDataSet(&fSource, 0), 0);
}

}  // namespace
}  // namespace kx
