/*
 * Tests the blob stream that a dataset hands out for its fields, from a write into the record's
 * cache to the steps that run when the stream is destroyed. A rows dataset is opened with an
 * integer, a blob and a memo field, and Blob takes a stream for one of them by name. The end of
 * the stream, by scope, reset or as a temporary, is the moment when the field becomes modified,
 * its change notice fires and a business object receives the value. A check before that moment
 * therefore tests another stage than one after it.
 */
#include "data/uKxBlobStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/RowsDataSet.h"
#include "fakes/FakeBusinessLayer.h"
#include "fakes/Utf8Text.h"
#include "platform/db/DBTestSupport.h"
#include "platform/ui/Forms.h"

namespace kx {
namespace {

using test::ExceptionText;
using test::TRowsDataSet;

using test::Text;

// A rows dataset whose blob fields get the framework's blob stream, which records the field-change
// hook and may show a business object to the stream.
class TBlobRows : public TRowsDataSet, public TKxBlobStreamObjectSource {
 public:
  // The qualified call goes straight to the framework's implementation, so no override in a class
  // between can replace the stream under test.
  std::unique_ptr<TStream> CreateBlobStream(TField* AField, TBlobStreamMode AMode) override {
    return TKxCustomDataSet::CreateBlobStream(AField, AMode);
  }
  Ref<IKxBusinessData> GetBlobStreamObject() override { return object; }

  // Null unless a test sets it; with null there is no object for a finished blob to be written
  // into.
  Ref<IKxBusinessData> object;
  std::vector<std::string> hooks;

 protected:
  // "Data@active" means that the hook ran for Data and was handed the buffer of the record the
  // cursor stands on.
  void FieldValueChanged(TField* AField, TRecordBuffer ARecBuf) override {
    hooks.push_back(Text(AField->FieldName()) + (ARecBuf == ActiveBuffer() ? "@active" : "@other"));
  }
};

// "ID" (integer), "Data" (blob), "Note" (wide memo); the dataset is named "Blobs" and open.
void Open(TBlobRows& AData) {
  AData.SetName(u"Blobs");
  AData.FieldDefs().Add(u"ID", ftInteger);
  AData.FieldDefs().Add(u"Data", ftBlob);
  AData.FieldDefs().Add(u"Note", ftWideMemo);
  AData.Open();
}

// The caller owns the stream. Used as a temporary, as in Blob(...)->Write(...), it is destroyed at
// the end of that statement, so its finishing work is done before the next one starts.
std::unique_ptr<TStream> Blob(TBlobRows& AData, StringView AName, TBlobStreamMode AMode) {
  return AData.CreateBlobStream(AData.FieldByName(AName), AMode);
}

std::string ReadAll(TStream& AStream) {
  std::string bytes(static_cast<std::size_t>(AStream.Size()), '\0');
  AStream.SetPosition(0);
  EXPECT_EQ(AStream.Read(bytes.data(), static_cast<std::int64_t>(bytes.size())),
            static_cast<std::int64_t>(bytes.size()));
  return bytes;
}

struct ChangeCount {
  int changes = 0;
  void Change(TField*) { ++changes; }
};

TEST(KxBlobStream, ReadsAndWritesTheRecordsBlobCache) {
  TBlobRows data;
  Open(data);
  auto* field = static_cast<TBlobField*>(data.FieldByName(u"Data"));
  ChangeCount count;
  field->OnChange = TFieldNotifyEvent::Of<&ChangeCount::Change>(&count);
  data.Append();
  {
    auto stream = Blob(data, u"Data", bmReadWrite);
    EXPECT_EQ(stream->ClassName(), u"TKxBlobStream");
    EXPECT_EQ(stream->Write("hello", 5), 5);
    EXPECT_EQ(stream->Position(), 5);
    // From position 5, three back is 2, so the next write replaces the two letters at offsets 2
    // and 3 and the length stays 5.
    EXPECT_EQ(stream->Seek(-3, soCurrent), 2);
    EXPECT_EQ(stream->Write("LL", 2), 2);
    EXPECT_EQ(stream->Seek(0, soEnd), 5);
    EXPECT_EQ(ReadAll(*stream), "heLLo");
    // Each write runs the field-change hook on the active buffer; the change notice waits for the end.
    EXPECT_EQ(data.hooks, (std::vector<std::string>{"Data@active", "Data@active"}));
    EXPECT_EQ(count.changes, 0);
    EXPECT_FALSE(field->Modified());
  }
  // The closing brace destroyed the stream. Two writes give one change notice, not one each.
  EXPECT_TRUE(field->Modified());
  EXPECT_EQ(count.changes, 1);
  data.Post();
  EXPECT_EQ(data.Rows(0).ParamByName(u"Data")->GetAsBytes(), (TBytes{'h', 'e', 'L', 'L', 'o'}));
  // A stream that only reads changes nothing.
  field->SetModified(false);
  {
    auto stream = Blob(data, u"Data", bmRead);
    EXPECT_EQ(ReadAll(*stream), "heLLo");
  }
  EXPECT_FALSE(field->Modified());
  EXPECT_EQ(count.changes, 1);
}

TEST(KxBlobStream, TheModeGuardsReadsWritesAndTruncation) {
  TBlobRows data;
  Open(data);
  data.Append();
  Blob(data, u"Data", bmWrite)->Write("abc", 3);
  data.Post();
  // bmWrite empties the blob at once, and may not be read.
  data.Edit();
  auto writer = Blob(data, u"Data", bmWrite);
  EXPECT_EQ(writer->Size(), 0);
  char byte = 0;
  EXPECT_EQ(Text(ExceptionText([&] { writer->Read(&byte, 1); })), "EDatabaseError: Blobs: Field 'Data' cannot be read");
  // The writer ends before the reader is made, so its finishing steps cannot fall into the
  // reader's checks.
  writer.reset();
  auto reader = Blob(data, u"Data", bmRead);
  EXPECT_EQ(Text(ExceptionText([&] { reader->Write("x", 1); })),
            "EDatabaseError: Blobs: Field 'Data' cannot be modified");
  EXPECT_EQ(Text(ExceptionText([&] { static_cast<TKxBlobStream&>(*reader).Truncate(); })),
            "EDatabaseError: Blobs: Field 'Data' cannot be modified");
  // Truncation cuts at the position.
  reader.reset();
  auto both = Blob(data, u"Data", bmReadWrite);
  both->Write("abcdef", 6);
  both->Seek(2, soBeginning);
  static_cast<TKxBlobStream&>(*both).Truncate();
  // Six bytes were written and the position moved to 2, so offsets 2 to 5 are cut and "ab"
  // remains.
  EXPECT_EQ(ReadAll(*both), "ab");
  both.reset();
  data.Cancel();
}

TEST(KxBlobStream, WithoutAnActiveRecordTheStreamIsNotOpened) {
  TBlobRows data;
  Open(data);
  auto* field = static_cast<TBlobField*>(data.FieldByName(u"Data"));
  {
    auto stream = Blob(data, u"Data", bmReadWrite);
    EXPECT_FALSE(static_cast<TKxBlobStream&>(*stream).Opened());
    char buffer[4] = {};
    EXPECT_EQ(stream->Read(buffer, 4), 0);
    EXPECT_EQ(stream->Write("abcd", 4), 0);
    EXPECT_EQ(stream->Seek(0, soEnd), 0);
    EXPECT_EQ(stream->Size(), 0);
  }
  EXPECT_TRUE(data.hooks.empty());
  EXPECT_FALSE(field->Modified());
  // The mode is checked even when the stream is not opened: a read-only stream raises on a write
  // here, while the read-write one above quietly returned 0.
  auto reader = Blob(data, u"Data", bmRead);
  EXPECT_EQ(Text(ExceptionText([&] { reader->Write("x", 1); })),
            "EDatabaseError: Blobs: Field 'Data' cannot be modified");
}

TEST(KxBlobStream, APositionBeforeTheStartNeitherReadsNorWrites) {
  TBlobRows data;
  Open(data);
  data.Append();
  auto stream = Blob(data, u"Data", bmReadWrite);
  stream->Write("abc", 3);
  // Size 3 minus 5 gives -2. The seek accepts the negative position; it is the read and the write
  // that refuse, with 0.
  EXPECT_EQ(stream->Seek(-5, soEnd), -2);
  char buffer[3] = {};
  EXPECT_EQ(stream->Read(buffer, 3), 0);
  EXPECT_EQ(stream->Write("zz", 2), 0);
  EXPECT_EQ(ReadAll(*stream), "abc");
  stream.reset();
  data.Cancel();
}

TEST(KxBlobStream, InAFilterTheBlobCannotBeReached) {
  TBlobRows data;
  Open(data);
  data.AppendRecord({1});
  struct Filter {
    TBlobRows* data;
    std::string result;
    void Run(TDataSet*, bool& AAccept) {
      // The exception has to be caught inside the handler, where the filter is still running;
      // accepting the record then lets First finish normally.
      result = Text(ExceptionText([&] { Blob(*data, u"Data", bmRead); }));
      AAccept = true;
    }
  } filter{&data, ""};
  data.OnFilterRecord = TFilterRecordEvent::Of<&Filter::Run>(&filter);
  data.SetFiltered(true);
  data.First();
  EXPECT_EQ(filter.result, "EDatabaseError: Blobs: Cannot access field 'Data' in a filter");
}

TEST(KxBlobStream, OnlyBlobFieldsGetAStream) {
  TBlobRows data;
  Open(data);
  data.Append();
  EXPECT_EQ(Text(ExceptionText([&] { Blob(data, u"ID", bmRead); })), "EInvalidCast: Invalid class typecast");
  data.Cancel();
}

TEST(KxBlobStream, AFinishedBlobIsWrittenBackIntoTheCurrentObject) {
  TBlobRows data;
  Open(data);
  Ref<fakes::TFakeBusinessObject> object(new fakes::TFakeBusinessObject());
  object->AddField(u"Data", 2, dtBlob).AddField(u"Note", 3, dtMemo);
  data.object = Ref<IKxBusinessData>(static_cast<IKxBusinessData*>(object.get()));
  data.Append();
  Blob(data, u"Data", bmWrite)->Write("\x01\x02", 2);
  const String note = u"Poznámka";
  // Write counts bytes and size() counts UTF-16 units, so the 8 characters of the note go in as 16
  // bytes.
  Blob(data, u"Note", bmWrite)->Write(note.data(), 2 * static_cast<std::int64_t>(note.size()));
  EXPECT_EQ(object->Value(u"Data")->GetAsBytes(), (TBytes{1, 2}));
  EXPECT_EQ(object->Value(u"Note")->GetAsString(), note);
  EXPECT_EQ(object->Calls(), (std::vector<String>{u"SetFieldValues Data", u"SetFieldValues Note"}));
  // A stream that wrote nothing leaves the object alone.
  Blob(data, u"Data", bmRead);
  EXPECT_EQ(object->Calls().size(), 2u);
  data.Cancel();
}

TEST(KxBlobStream, AFailureAtTheEndGoesToTheApplicationAndDoesNotEscape) {
  TBlobRows data;
  Open(data);
  Ref<fakes::TFakeBusinessObject> object(new fakes::TFakeBusinessObject());
  object->AddField(u"Data", 2, dtBlob);
  object->failSetFieldValues = true;
  data.object = Ref<IKxBusinessData>(static_cast<IKxBusinessData*>(object.get()));
  auto* field = static_cast<TBlobField*>(data.FieldByName(u"Data"));
  data.Append();
  const std::size_t shown = Application()->ShownExceptions().size();
  // The write succeeds; the object refuses the value when the temporary stream is destroyed inside
  // the lambda. The failure is listed by the application instead of being raised, and the field
  // still counts as modified.
  EXPECT_EQ(Text(ExceptionText([&] { Blob(data, u"Data", bmWrite)->Write("x", 1); })), "<no exception>");
  ASSERT_EQ(Application()->ShownExceptions().size(), shown + 1);
  EXPECT_EQ(Application()->ShownExceptions().back(), u"the value may not be changed");
  EXPECT_TRUE(field->Modified());
  data.Cancel();
}

}  // namespace
}  // namespace kx
