/*
 * Checks a memo that can be bound to a data set field, and the hook that draws it under a custom
 * style. The first part binds the memo to a one-row data set and follows the text through loading,
 * typing, pasting and the painting of copies; a table of keys shows which ones put the data set
 * into edit. The second part uses two memos under a custom style, so that the focus can rest on
 * either, and checks the frame and background colours.
 */
#include "controls/uKCLMemo.h"

#include <gtest/gtest.h>

#include <memory>

#include "ControlsTestSupport.h"
#include "StyledControlsTest.h"
#include "ProtectedDataSet.h"
#include "platform/db/DB.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"
#include "platform/ui/SystemServices.h"

namespace kx::test {
namespace {

class MemoTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // Recorded beeps and the clipboard outlive a test, so both are emptied before each one.
    ClearRecordedBeeps();
    ResetClipboard();
    data.FieldDefs().Add(u"Note", ftMemo);
    data.FieldDefs().Add(u"Name", ftString, 20);
    data.FieldDefs().Add(u"Count", ftInteger);
    data.Open();
    data.AppendRecord({String(u"first note"), String(u"Alice"), 3});
    data.First();
    // The label is the text shown in brackets while the blob is not loaded.
    data.FieldByName(u"Note")->SetDisplayLabel(u"Poznamka");
    source.SetDataSet(&data);
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 300, 200);
    memo = new TKxMemo(form.get());
    memo->SetParent(form.get());
    memo->SetBounds(10, 10, 200, 80);
    // The form must be visible, because several tests give the memo the focus.
    form->Show();
  }
  void TearDown() override {
    form.reset();
    ControlsTest::TearDown();
  }
  void Bind(const String& AField) {
    memo->SetDataSource(&source);
    memo->SetDataField(AField);
  }
  TProtectedDataSet data;
  TDataSource source{nullptr};
  std::unique_ptr<TForm> form;
  TKxMemo* memo = nullptr;
};

TEST_F(MemoTest, ABlobShowsItsLabelUntilADoubleClickLoadsIt) {
  // Switched off before binding, so that the blob is not loaded as soon as the field is set.
  memo->SetAutoDisplay(false);
  Bind(u"Note");
  EXPECT_EQ(memo->Text(), u"(Poznamka)");
  memo->SetFocus();
  // The memo holds only the label here, so typing must not change it.
  TKeyInjector::TypeText(u"x");
  EXPECT_EQ(memo->Text(), u"(Poznamka)");
  memo->DblClick();
  EXPECT_EQ(memo->Text(), u"first note");
  EXPECT_TRUE(memo->MemoLoaded());
}

TEST_F(MemoTest, EnterLoadsABlobThatIsNotShownYet) {
  memo->SetAutoDisplay(false);
  Bind(u"Note");
  memo->SetFocus();
  TKeyInjector::KeyStroke(VK_RETURN);
  EXPECT_EQ(memo->Text(), u"first note");
}

TEST_F(MemoTest, AHiddenFieldShowsStarsAndIsReadOnly) {
  // Set before binding, so the field is already hidden when the memo first reads it.
  data.Hidden = {u"Name"};
  Bind(u"Name");
  memo->SetReadOnly(false);
  EXPECT_EQ(memo->Text(), u"*****");
  // The qualified call asks the base class for its own flag. It shows that a hidden field locks
  // the edit even after SetReadOnly(false).
  EXPECT_TRUE(memo->TCustomMemo::ReadOnly());
}

TEST_F(MemoTest, PasteIntoAReadOnlyMemoChangesNothing) {
  TClipboard().SetAsText(u"pasted");
  memo->SetText(u"keep");
  memo->SetReadOnly(true);
  EXPECT_NO_THROW(memo->Perform(WM_PASTE));
  EXPECT_EQ(memo->Text(), u"keep");
}

TEST_F(MemoTest, APasteTheDataSetRefusesLeavesTheText) {
  // The memo itself stays writable here; it is the data set that does not allow the edit.
  data.ReadOnlySet = true;
  Bind(u"Name");
  TClipboard().SetAsText(u"pasted");
  memo->Perform(WM_PASTE);
  EXPECT_EQ(memo->Text(), u"Alice");
}

TEST_F(MemoTest, AFailingPastePutsTheTextBack) {
  struct TFailingMemo : TKxMemo {
    using TKxMemo::TKxMemo;
    int failures = 0;
    // Throws once the text has been pasted, so the memo must restore the old text, report the
    // failure once and let no exception out of the message.
    void AfterPaste() override { throw EDatabaseError(u"refused"); }
    void ClipboardEditFailed() override { ++failures; }
  };
  // The form owns this memo and frees it in TearDown.
  auto* failing = new TFailingMemo(form.get());
  failing->SetParent(form.get());
  failing->SetDataSource(&source);
  failing->SetDataField(u"Name");
  TClipboard().SetAsText(u"pasted");
  failing->Perform(WM_PASTE);
  EXPECT_EQ(failing->Text(), u"Alice");
  EXPECT_EQ(failing->failures, 1);
}

TEST_F(MemoTest, EscapeIsLeftForTheForm) {
  char16_t key = 27;
  memo->Perform(WM_CHAR, key, 0);
  EXPECT_TRUE(memo->Text().empty());
}

TEST_F(MemoTest, PasteTextReplacesTheSelectionAndPutsTheCaretAfterIt) {
  memo->SetText(u"Hello world");
  // Characters 6 to 11 are "world". The five letters of "there" take their place, so the caret
  // ends at 6 + 5 = 11.
  memo->SetSel(6, 11);
  memo->PasteText(u"there");
  EXPECT_EQ(memo->Text(), u"Hello there");
  EXPECT_EQ(memo->SelStart(), 11);
  EXPECT_EQ(memo->SelLength(), 0);
}

TEST_F(MemoTest, AProgressBarIsSeventeenPixelsHigh) {
  TKCLProgressBar bar(nullptr);
  EXPECT_EQ(bar.Height(), 17);
}


// ---- The keys of a loaded, bound memo ----

struct KeyCase {
  const char* name;
  const char16_t* field;
  char16_t key;
  bool asksToEdit;  // the data set goes into edit
  // A refused key beeps and must also leave the data set out of edit.
  bool beeps;
};

class MemoKeyTest : public MemoTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MemoKeyTest, EachKeyAsksTheLinkOrPassesOrIsRefused) {
  const KeyCase& c = GetParam();
  Bind(c.field);
  // Keys are treated differently while only the label is shown, so the table makes sense only for
  // a loaded memo.
  ASSERT_TRUE(memo->MemoLoaded());
  memo->Perform(WM_CHAR, c.key, 0);
  // Compares two flags, so a key that wrongly starts an edit fails just like one that wrongly does
  // not.
  EXPECT_EQ(data.State() == dsEdit, c.asksToEdit);
  EXPECT_EQ(!RecordedBeeps().empty(), c.beeps);
}

// Control keys arrive as the position of their letter in the alphabet: Ctrl+A is 1, Ctrl+V 22.
// Keys that change the text start an edit; select all, copy, undo and Escape pass without one. The
// names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, MemoKeyTest,
    ::testing::Values(KeyCase{"Printable", u"Name", u'x', true, false},
                      KeyCase{"Backspace", u"Name", 8, true, false},
                      KeyCase{"Tab", u"Name", 9, true, false},
                      KeyCase{"LineFeed", u"Name", 10, true, false},
                      KeyCase{"Enter", u"Name", 13, true, false},
                      KeyCase{"CtrlV", u"Name", 22, true, false},
                      KeyCase{"CtrlX", u"Name", 24, true, false},
                      KeyCase{"CtrlA", u"Name", 1, false, false},
                      KeyCase{"CtrlC", u"Name", 3, false, false},
                      KeyCase{"CtrlZ", u"Name", 26, false, false},
                      KeyCase{"Escape", u"Name", 27, false, false},
                      KeyCase{"LetterInANumber", u"Count", u'a', false, true},
                      KeyCase{"DigitInANumber", u"Count", u'7', true, false}),
    [](const ::testing::TestParamInfo<KeyCase>& AInfo) { return std::string(AInfo.param.name); });

// ---- A grid's copy ----

TEST_F(MemoTest, ACopyShowsTheFieldsTextByItsKind) {
  // Paints the memo into an off-screen context and reads the text of the helper control that draws
  // copies. Its handle exists only if such a copy was needed, so the marker text means that the
  // memo painted itself.
  const auto copyText = [&] {
    auto context = TDeviceContext::Create(memo->Width(), memo->Height());
    memo->PaintTo(context.get(), 0, 0);
    return memo->PaintCopyControl().HandleAllocated() ? memo->PaintCopyControl().Control()->Text() : String(u"<none>");
  };
  EXPECT_EQ(copyText(), u"<none>");  // an unbound memo paints itself
  Bind(u"Count");
  EXPECT_EQ(copyText(), u"3");
  data.Hidden = {u"Count"};
  EXPECT_EQ(copyText(), u"*****");
  data.Edit();
  // A lone line feed and a lone carriage return must both come out as the pair of the two.
  data.FieldByName(u"Note")->SetAsString(u"one\ntwo\rthree");
  data.Post();
  memo->SetDataField(u"Note");
  EXPECT_EQ(copyText(), u"one\r\ntwo\r\nthree");
  // The copy follows AutoDisplay too and shows the label although the field has text.
  memo->SetAutoDisplay(false);
  EXPECT_EQ(copyText(), u"(Poznamka)");
}

}  // namespace
}  // namespace kx::test

// ---- The style hook ----

namespace kx::test {
namespace {

class MemoHookTest : public StyledControlsTest {
 protected:
  void SetUp() override {
    StyledControlsTest::SetUp();
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 300, 200);
    memo = new TKxMemo(form.get());
    memo->SetParent(form.get());
    memo->SetBounds(10, 10, 200, 80);
    // Gives the focus somewhere to go when memo must not have it.
    other = new TKxMemo(form.get());
    other->SetParent(form.get());
    other->SetBounds(10, 100, 200, 40);
    form->Show();
    UseCustomStyle();
  }
  void TearDown() override {
    form.reset();
    StyledControlsTest::TearDown();
  }
  std::unique_ptr<TForm> form;
  TKxMemo* memo = nullptr;
  TKxMemo* other = nullptr;
};

struct FrameCase {
  const char* name;
  bool focused;
  bool showFrameOnFocus;
  bool readOnly;
  bool enabled;
  // The name of the frame colour, not its value.
  const char16_t* expected;
};

class MemoFrameTest : public MemoHookTest, public ::testing::WithParamInterface<FrameCase> {};

// The table shows the order of the rules: a disabled or read-only memo gets the disabled frame
// with or without focus. A writable one gets the focus frame only if ShowFrameOnFocus is set;
// without the focus it gets the unfocused frame.
TEST_P(MemoFrameTest, TheFrameColourFollowsFocusAndWritability) {
  const FrameCase& c = GetParam();
  memo->SetShowFrameOnFocus(c.showFrameOnFocus);
  memo->SetReadOnly(c.readOnly);
  (c.focused ? memo : other)->SetFocus();
  memo->SetEnabled(c.enabled);
  // The name is asked for directly, without painting. Wrapping it in String makes the check
  // compare text rather than pointers.
  EXPECT_EQ(String(TKCLCustMemoStyleHook::FrameColorName(memo)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MemoFrameTest,
    ::testing::Values(FrameCase{"FocusedEditable", true, true, false, true, u"acl_EditFocusFrame"},
                      FrameCase{"FocusedReadOnly", true, true, true, true, u"acl_EditFrameDisabled"},
                      FrameCase{"FocusedWithoutFocusFrame", true, false, false, true, u"acl_EditFrameDisabled"},
                      FrameCase{"UnfocusedEditable", false, true, false, true, u"acl_EditFrameUnfocused"},
                      FrameCase{"UnfocusedReadOnly", false, true, true, true, u"acl_EditFrameDisabled"},
                      FrameCase{"Disabled", false, true, false, false, u"acl_EditFrameDisabled"}),
    [](const ::testing::TestParamInfo<FrameCase>& AInfo) { return std::string(AInfo.param.name); });

TEST_F(MemoHookTest, TheFrameIsDrawnInTheNamedColour) {
  fManager->fColors[u"acl_EditFrameUnfocused"] = 0x0000C0;
  // Takes the focus away from memo, so that its frame uses the name set above.
  other->SetFocus();
  ASSERT_NE(dynamic_cast<TKCLCustMemoStyleHook*>(memo->StyleHook()), nullptr);
  const auto calls = RecordPaint(*memo);
  // Without this flag the test would pass if no frame were drawn, since the loop would then check
  // nothing.
  bool framed = false;
  for (const TCanvasCall& call : calls)
    if (call.Operation == u"RoundRect") {
      framed = true;
      EXPECT_EQ(call.PenColor, static_cast<TColor>(0x0000C0));
    }
  EXPECT_TRUE(framed);
}

TEST_F(MemoHookTest, AReadOnlyMemoAnswersTheColourMessagesWithTheDisabledEditColours) {
  auto context = TDeviceContext::Create(4, 4);
  // CN_BASE marks the message as one the parent sends back to the control. It carries the device
  // context, and the result is the brush for the background.
  const LRESULT writable = memo->Perform(CN_BASE + WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(context.get()), 0);
  EXPECT_EQ(writable, BrushResult(StyleServices().GetStyleColor(scEdit)));
  memo->SetReadOnly(true);
  const LRESULT locked = memo->Perform(CN_BASE + WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(context.get()), 0);
  EXPECT_EQ(locked, BrushResult(StyleServices().GetStyleColor(scEditDisabled)));
  // An explicit colour of a writable memo is kept.
  memo->SetReadOnly(false);
  memo->SetColor(static_cast<TColor>(0x123456));
  EXPECT_EQ(memo->Perform(CN_BASE + WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(context.get()), 0),
            BrushResult(static_cast<TColor>(0x123456)));
}

}  // namespace
}  // namespace kx::test
