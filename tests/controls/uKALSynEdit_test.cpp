/*
 * Checks how a data-bound editor loads, shows, protects and writes back a field. The fixture opens
 * a two-record data set with a BLOB and a string field, and shows a form with the editor and a
 * second control to move the focus to. A test calls Bind first, then types through injected keys
 * or moves the data set, and compares the editor's text with the field.
 */
#include "controls/uKALSynEdit.h"

#include <gtest/gtest.h>

#include <memory>

#include "ControlsTestSupport.h"
#include "ProtectedDataSet.h"
#include "platform/db/DB.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"
#include "platform/ui/StdCtrls.h"

namespace kx::test {
namespace {

// A BLOB that cannot be read while Unreadable is set.
class TScriptDataSet : public TProtectedDataSet {
 public:
  std::unique_ptr<TStream> CreateBlobStream(TField* AField, TBlobStreamMode AMode) override {
    // Only reading fails. Other modes pass through, so a BLOB can still be stored while the flag
    // is set.
    if (Unreadable && AMode == bmRead) throw EInvalidOperation(u"stream closed");
    return TProtectedDataSet::CreateBlobStream(AField, AMode);
  }
  bool Unreadable = false;
};

class KALSynEditTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    data.FieldDefs().Add(u"Source", ftBlob);
    data.FieldDefs().Add(u"Name", ftString, 20);
    data.Open();
    data.AppendRecord({String(), String(u"first")});
    data.AppendRecord({String(), String(u"second")});
    // Back to the first record, so SetBlob fills that one and leaves the second record's BLOB
    // empty.
    data.First();
    SetBlob(u"begin\r\n  Foo;\r\nend");
    source.SetDataSet(&data);
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 400, 300);
    editor = new TKALSynEdit(form.get());
    editor->SetParent(form.get());
    editor->SetBounds(10, 10, 300, 200);
    other = new TEdit(form.get());
    other->SetParent(form.get());
    other->SetBounds(10, 220, 100, 21);
    form->Show();
  }
  void TearDown() override {
    // The editor goes with its form while the data source and data set, members of the fixture,
    // are still alive.
    form.reset();
    ControlsTest::TearDown();
  }
  // Stores AText as the current record's BLOB, UTF-16 without a byte-order mark.
  void SetBlob(const String& AText) {
    data.Edit();
    data.FieldByName(u"Source")->SetAsBytes(TEncoding::Unicode().GetBytes(AText));
    data.Post();
  }
  TBytes Blob() { return data.FieldByName(u"Source")->AsBytes(); }
  void Bind(const String& AField) {
    editor->SetDataSource(&source);
    editor->SetDataField(AField);
  }
  TScriptDataSet data;
  TDataSource source{nullptr};
  std::unique_ptr<TForm> form;
  TKALSynEdit* editor = nullptr;
  TEdit* other = nullptr;
};

TEST_F(KALSynEditTest, ABlobIsSavedAsUtf16WithoutAMarkAndShownAgainAfterAReload) {
  Bind(u"Source");
  EXPECT_EQ(editor->Lines().Count(), 3);
  EXPECT_EQ(editor->Lines()[1], u"  Foo;");
  editor->SetFocus();
  editor->SetCaretXY(BufferCoord(3, 2));
  TKeyInjector::TypeText(u"Ž");
  EXPECT_EQ(data.State(), dsEdit);
  data.Post();
  const TBytes stored = Blob();
  ASSERT_GE(stored.size(), 2u);
  // FF FE is the little-endian UTF-16 byte-order mark.
  EXPECT_FALSE(stored[0] == 0xFF && stored[1] == 0xFE);
  // The 16 units are 5 letters and a line break, then 7 characters and a line break: 7 + 9. The
  // last line is left out of the comparison.
  EXPECT_EQ(TEncoding::Unicode().GetString(stored).substr(0, 16), u"begin\r\n  ŽFoo;\r\n");
  // Leaving the record and coming back makes the editor load the stored bytes again instead of
  // showing what was typed.
  data.Next();
  data.First();
  EXPECT_EQ(editor->Lines()[1], u"  ŽFoo;");
  // The flag stays on although the stored bytes carry no mark, so the BLOB's format cannot be read
  // from it.
  EXPECT_TRUE(editor->Lines().WriteBOM());
}

TEST_F(KALSynEditTest, AProtectedFieldShowsStarsAndIsReadOnly) {
  for (const char16_t* field : {u"Source", u"Name"}) {
    SCOPED_TRACE(StringToUtf8(field));
    data.Hidden = {field};
    Bind(field);
    // Asked for after binding, and still refused: the protection outranks the property.
    editor->SetReadOnly(false);
    EXPECT_EQ(editor->Text(), u"*****");
    EXPECT_TRUE(editor->ReadOnly());
    // Sends the character as a command, past the keyboard, so the read-only state has to hold
    // there too.
    editor->ExecuteCommand(ecChar, u'x', nullptr);
    EXPECT_EQ(editor->Text(), u"*****");
  }
}

TEST_F(KALSynEditTest, TypingEditsTheDataSetAndEscapeResetsTheText) {
  Bind(u"Name");
  editor->SetFocus();
  // Column 6 is the position after the five letters of "first".
  editor->SetCaretXY(BufferCoord(6, 1));
  TKeyInjector::TypeText(u"X");
  EXPECT_EQ(data.State(), dsEdit);
  EXPECT_EQ(editor->Text(), u"firstX");
  TKeyInjector::KeyStroke(VK_ESCAPE);
  EXPECT_EQ(editor->Text(), u"first");
}

TEST_F(KALSynEditTest, EnteringEditModeKeepsTheCaretAndAnotherRecordReloads) {
  Bind(u"Source");
  editor->SetCaretXY(BufferCoord(4, 2));
  // Changes the state but not the record. Loading the text again here would lose the caret
  // position.
  data.Edit();
  EXPECT_EQ(editor->CaretXY(), BufferCoord(4, 2));
  data.Cancel();
  data.Next();
  EXPECT_TRUE(editor->Text().empty());
  data.First();
  EXPECT_EQ(editor->Lines()[0], u"begin");
}

TEST_F(KALSynEditTest, ABlobThatCannotBeReadShowsItsError) {
  // Set before Bind, because binding is what loads the text. The exception's message then appears
  // in brackets instead of escaping.
  data.Unreadable = true;
  Bind(u"Source");
  EXPECT_EQ(editor->Text(), u"(stream closed)");
}

TEST_F(KALSynEditTest, LeavingTheEditorWritesAnOrdinaryFieldAndAFailureKeepsTheFocus) {
  Bind(u"Name");
  editor->SetFocus();
  editor->SetCaretXY(BufferCoord(6, 1));
  TKeyInjector::TypeText(u"!");
  // Moving the focus writes the text to the field. No Post is needed for the field to read
  // "first!".
  other->SetFocus();
  EXPECT_EQ(data.FieldByName(u"Name")->AsString(), u"first!");
  struct TRefuse {
    void Validate(TField*) { throw EDatabaseError(u"refused"); }
  } refuse;
  data.FieldByName(u"Name")->OnValidate = TFieldNotifyEvent::Of<&TRefuse::Validate>(&refuse);
  editor->SetFocus();
  // Gives the editor a new change, so leaving it has something to write and the validation gets
  // its chance to refuse.
  TKeyInjector::TypeText(u"?");
  EXPECT_THROW(other->SetFocus(), EDatabaseError);
  EXPECT_TRUE(editor->Focused());
}

TEST_F(KALSynEditTest, TheEditorAnswersItsDataLink) {
  Bind(u"Name");
  // The message result carries the data link's address as an integer, hence the cast back to a
  // pointer.
  EXPECT_EQ(reinterpret_cast<TDataLink*>(editor->Perform(CM_GETDATALINK, 0, 0)), editor->DataLink());
  EXPECT_EQ(editor->Field(), data.FieldByName(u"Name"));
  editor->SetDataLinkEnabled(false);
  EXPECT_FALSE(editor->GetDataLinkEnabled());
}

}  // namespace
}  // namespace kx::test
