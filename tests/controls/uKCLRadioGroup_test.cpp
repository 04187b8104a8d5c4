/*
 * Checks how a radio group turns its chosen button into a value and a field's text, how the choice
 * dialog built on it answers, and how group and buttons are painted. The data tests share one
 * fixture that stays unbound until a test binds it. The dialog tests run a modal form: a test
 * queues its answer first, the queued step records the open dialog and presses a button, and the
 * expectations are read after the call returns. The painting tests look for single calls in a
 * recorded paint, without a style and through the style hooks.
 */
#include "controls/uKCLRadioGroup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ControlsTestSupport.h"
#include "StyledControlsTest.h"
#include "ProtectedDataSet.h"
#include "app/KxDialogs.h"
#include "controls/fChoice.h"
#include "controls/uHelperTControl.h"
#include "controls/uKCLRadioButton.h"
#include "platform/ui/Input.h"
#include "platform/db/DB.h"
#include "platform/rtl/Interfaces.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Messages.h"
#include "platform/ui/ModalResults.h"
#include "platform/ui/StdCtrls.h"

namespace kx::test {
namespace {

// Values pair with items by position: A stands for X, B for itself because its line is empty, and
// C for Z. The records B, Y and Z therefore select index 1, nothing and index 2. A test that needs
// a hidden field or a read-only set changes the data before calling Bind().
class RadioGroupTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    data.FieldDefs().Add(u"Kind", ftString, 10);
    data.Open();
    data.AppendRecord({String(u"B")});
    data.AppendRecord({String(u"Y")});
    data.AppendRecord({String(u"Z")});
    data.First();
    source.SetDataSet(&data);
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 260, 160);
    // The form owns the group, so this raw pointer is good only until TearDown() resets the form.
    group = new TKxRadioGroup(form.get());
    group->SetParent(form.get());
    group->SetBounds(10, 10, 200, 100);
    group->SetCaption(u"Kind");
    group->SetGroupItems({u"A", u"B", u"C"});
    TStringList values;
    for (const char16_t* value : {u"X", u"", u"Z"}) values.Add(value);
    group->SetValues(&values);
    // Assigned last, so filling the group above is not counted. The handler is a plain function
    // with a context pointer: &changes comes back as its first argument.
    group->OnChange = TNotifyEvent([](void* ACount, void*) { ++*static_cast<int*>(ACount); }, &changes);
  }
  void TearDown() override {
    // The form, and the group with it, goes while the base fixture is still set up; data and
    // source are members and outlive both.
    form.reset();
    ControlsTest::TearDown();
  }
  // From here the current record drives the selection, and a user's choice goes back to the field.
  void Bind() {
    group->SetDataSource(&source);
    group->SetDataField(u"Kind");
  }
  TProtectedDataSet data;
  TDataSource source{nullptr};
  std::unique_ptr<TForm> form;
  TKxRadioGroup* group = nullptr;
  int changes = 0;
};

// Index 3 lies past the last item and gives an empty string instead of failing. With the one-line
// list, item 2 has no value line at all, so its caption C becomes the value.
TEST_F(RadioGroupTest, AnEmptyValueLineStandsForTheCaption) {
  EXPECT_EQ(group->ButtonValueAt(0), u"X");
  EXPECT_EQ(group->ButtonValueAt(1), u"B");
  EXPECT_EQ(group->ButtonValueAt(2), u"Z");
  EXPECT_EQ(group->ButtonValueAt(3), u"");
  // An unbound group with fewer value lines than items reads the caption, not past the list.
  TStringList shortValues;
  shortValues.Add(u"X");
  group->SetValues(&shortValues);
  group->SetItemIndex(2);
  EXPECT_EQ(group->Value(), u"C");
}

// Walks the records B, Y, Z. Y is neither a value nor a caption of the group, so it clears the
// selection instead of leaving the previous button checked.
TEST_F(RadioGroupTest, TheFieldSelectsTheItemOfItsValueOrNone) {
  Bind();
  EXPECT_EQ(group->ItemIndex(), 1);
  data.Next();
  EXPECT_EQ(group->ItemIndex(), -1);
  data.Next();
  EXPECT_EQ(group->ItemIndex(), 2);
}

// The comparison is made on the value, not on the index: a text that fits no item still counts as
// a change, and it leaves no button selected.
TEST_F(RadioGroupTest, OnlyANewValueFiresOnChangeOnceEvenWithoutAMatch) {
  group->SetValue(u"Z");
  EXPECT_EQ(changes, 1);
  group->SetValue(u"Z");
  EXPECT_EQ(changes, 1);
  group->SetValue(u"nothing");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(group->ItemIndex(), -1);
}

// Setting X from code raises the change count to 1 without a click. The button's own click then
// selects Z, which brings one click and the second change.
TEST_F(RadioGroupTest, SettingTheValueFiresNoClick) {
  int clicks = 0;
  group->OnClick = TNotifyEvent([](void* ACount, void*) { ++*static_cast<int*>(ACount); }, &clicks);
  group->SetValue(u"X");
  EXPECT_EQ(clicks, 0);
  group->Buttons(2)->Click();  // the user's choice
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(group->Value(), u"Z");
  EXPECT_EQ(changes, 2);
}

// The click alone puts the data set into edit state and the field already reads X; no focus change
// or explicit update is needed in between.
TEST_F(RadioGroupTest, AChoiceIsWrittenThroughAtOnce) {
  Bind();
  group->Buttons(0)->Click();
  EXPECT_EQ(data.State(), dsEdit);
  EXPECT_EQ(data.FieldByName(u"Kind")->Text(), u"X");
}

// The record holds B, so index 1 is selected. The click on button 0 must not stick, or the group
// would show a value the record does not have.
TEST_F(RadioGroupTest, AGroupThatCannotEditKeepsItsChoice) {
  data.ReadOnlySet = true;
  Bind();
  group->Buttons(0)->Click();
  EXPECT_EQ(group->ItemIndex(), 1);
}

// Asking for SetReadOnly(false) does not unlock a group whose field is hidden. The link is then
// driven by hand, past the disabled buttons: even in edit state and marked modified, the update
// must leave B in the record, since the group has no selection to write.
TEST_F(RadioGroupTest, AHiddenFieldSelectsNothingAndLocksTheGroup) {
  data.Hidden = {u"Kind"};
  Bind();
  group->SetReadOnly(false);
  EXPECT_EQ(group->ItemIndex(), -1);
  EXPECT_FALSE(group->Enabled());
  EXPECT_TRUE(group->ReadOnly());
  data.Edit();
  group->DataLink()->Modified();
  group->DataLink()->UpdateRecord();
  EXPECT_EQ(data.FieldByName(u"Kind")->Text(), u"B");
}

// Only the selected item matters here: disabling item 1 while it is chosen drops the index to -1,
// while disabling item 2 with item 0 chosen changes nothing.
TEST_F(RadioGroupTest, DisablingTheSelectedItemClearsTheSelection) {
  group->SetItemIndex(1);
  group->SetItemEnabled(1, false);
  EXPECT_EQ(group->ItemIndex(), -1);
  EXPECT_FALSE(group->GetItemEnabled(1));
  group->SetItemIndex(0);
  group->SetItemEnabled(2, false);
  EXPECT_EQ(group->ItemIndex(), 0);
}

// ---- The choice dialog ----

// Shows a modal form through the form's own modal loop, which the offscreen backend answers.
class TFormDialogs : public TKxHeadlessDialogs {
 public:
  // The call blocks until the form has a modal result, so a step must be queued with Answer()
  // beforehand.
  std::int32_t ShowModal(TCustomForm* AForm, TCustomForm*) override { return AForm->ShowModal(); }
};

// Holds a snapshot of the dialog. The tests read the copied fields, not the form, once
// ShowChoiceDialog() has returned.
class ChoiceDialogTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    SetDialogs(Ref<IKxDialogs>(new TFormDialogs()));
  }
  void TearDown() override {
    // Takes the dialogs service out again before the base fixture is torn down, so it does not
    // reach the next test.
    SetDialogs(nullptr);
    ControlsTest::TearDown();
  }
  // Answers the next dialog: records its form, then presses the button.
  void Answer(bool AConfirm) {
    // The step runs later, inside ShowChoiceDialog(), when Answer() has long returned; that is why
    // AConfirm is captured by value.
    fBackend.AddModalStep([this, AConfirm](TCustomForm& AForm) {
      dialog = dynamic_cast<TChoiceDialogForm*>(&AForm);
      ASSERT_NE(dialog, nullptr);
      items = dialog->rgChoices->Items();
      selected = dialog->rgChoices->ItemIndex();
      helpVisible = dialog->pnHelp->Visible();
      infoVisible = dialog->pnInfo->Visible();
      hint = dialog->lblInfo->Caption();
      height = dialog->Height();
      (AConfirm ? dialog->btnOK : dialog->btnCancel)->Click();
      if (!AConfirm) return;
      // A modal loop goes on while the result is mrNone. If OK is refused, this ends the dialog as
      // cancelled instead of leaving the test waiting.
      if (AForm.ModalResult() == mrNone) AForm.SetModalResult(mrCancel);  // OK did nothing
    });
  }
  TChoiceDialogForm* dialog = nullptr;
  std::vector<String> items;
  // Starts at -2 because -1 is a real answer, "no item selected"; a step that never ran can then
  // be told apart.
  int selected = -2;
  bool helpVisible = true;
  bool infoVisible = true;
  String hint;
  int height = 0;
};

// defaultIndex and result count in the caller's list, selected counts in the shown list. For a,
// empty, c the shown list is a, c: default 2 is shown as index 1 and answered as 2.
struct DefaultCase {
  const char* name;
  int defaultIndex;
  int selected;
  int result;
};

class ChoiceDefaultTest : public ChoiceDialogTest, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(ChoiceDefaultTest, EmptyChoicesAreSkippedAndTheOriginalIndexAnswers) {
  const DefaultCase& c = GetParam();
  Answer(true);
  const int result = ShowChoiceDialog(nullptr, u"Vyber", {u"a", u"", u"c"}, c.defaultIndex, 0, String());
  EXPECT_EQ(items, (std::vector<String>{u"a", u"c"}));
  EXPECT_EQ(selected, c.selected);
  EXPECT_EQ(result, c.result);
}

// A default that names the empty choice, or a negative one, falls back to the first shown item.
INSTANTIATE_TEST_SUITE_P(Table, ChoiceDefaultTest,
                         ::testing::Values(DefaultCase{"AfterTheEmpty", 2, 1, 2}, DefaultCase{"TheEmpty", 1, 0, 0},
                                           DefaultCase{"First", 0, 0, 0}, DefaultCase{"Negative", -3, 0, 0}),
                         [](const ::testing::TestParamInfo<DefaultCase>& AInfo) { return std::string(AInfo.param.name); });

// With only empty choices the dialog still opens, but has no items and index -1. OK cannot give a
// choice there, so the answer is -1, the same as for Cancel.
TEST_F(ChoiceDialogTest, CancelAnswersMinusOneAndAllEmptyChoicesOfferNothing) {
  Answer(false);
  EXPECT_EQ(ShowChoiceDialog(nullptr, u"Vyber", {u"a", u"b"}, 1, 0, String()), -1);
  Answer(true);
  EXPECT_EQ(ShowChoiceDialog(nullptr, u"Vyber", {u"", u""}, 0, 0, String()), -1);
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(selected, -1);
}

// Context 0 hides the help panel and an empty hint text hides the info panel. In the second call
// index 4 has no hint line of its own, as the lines run from 0 to 2, so the last one is shown.
TEST_F(ChoiceDialogTest, HelpShowsOnlyForAContextAndHintsFollowTheChoice) {
  Answer(true);
  (void)ShowChoiceDialog(nullptr, u"Vyber", {u"a", u"b"}, 0, 0, String());
  EXPECT_FALSE(helpVisible);
  EXPECT_FALSE(infoVisible);
  Answer(true);
  (void)ShowChoiceDialog(nullptr, u"Vyber", {u"a", u"b", u"c", u"d", u"e"}, 4, 7, u"one\r\ntwo\r\nthree");
  EXPECT_TRUE(helpVisible);
  EXPECT_TRUE(infoVisible);
  EXPECT_EQ(hint, u"three");
}

TEST_F(ChoiceDialogTest, EachFurtherChoiceAddsOneRoundedStep) {
  Answer(true);
  (void)ShowChoiceDialog(nullptr, u"Vyber", {u"a"}, 0, 0, String());
  const int one = height;
  Answer(true);
  (void)ShowChoiceDialog(nullptr, u"Vyber", {u"a", u"b", u"c"}, 0, 0, String());
  TKxRadioGroup probe(nullptr);
  TControlCanvas canvas;
  canvas.SetControl(&probe);
  const int step = static_cast<int>(std::nearbyint(1.8 * canvas.TextHeight(u"Wy")));
  EXPECT_EQ(height - one, 2 * step);
}


// The form must be shown for the keys to reach a focused button. Selection and focus move together
// and do not wrap: Right at button 1 stays put once button 2 is disabled, and of Up and Left the
// first reaches button 0 and the second has nowhere to go.
TEST_F(RadioGroupTest, TheArrowKeysMoveTheChoiceAlongTheEnabledButtons) {
  form->Show();
  group->SetItemIndex(0);
  group->SetItemFocus(0);
  TKeyInjector::KeyStroke(VK_DOWN);
  EXPECT_EQ(group->ItemIndex(), 1);
  EXPECT_TRUE(group->Buttons(1)->Focused());
  group->SetItemEnabled(2, false);
  TKeyInjector::KeyStroke(VK_RIGHT);  // the last enabled button: nowhere to go
  EXPECT_EQ(group->ItemIndex(), 1);
  TKeyInjector::KeyStroke(VK_UP);
  TKeyInjector::KeyStroke(VK_LEFT);
  EXPECT_EQ(group->ItemIndex(), 0);
  EXPECT_TRUE(group->Buttons(0)->Focused());
  EXPECT_EQ(group->Value(), u"X");
}

}  // namespace
}  // namespace kx::test

// ---- Painting ----

namespace kx::test {
namespace {

// The canvas is tied to the group, so the text heights used as expectations are measured on the
// same control that is painted.
class RadioPaintTest : public StyledControlsTest {
 protected:
  void SetUp() override {
    StyledControlsTest::SetUp();
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 260, 160);
    group = new TKxRadioGroup(form.get());
    group->SetParent(form.get());
    group->SetBounds(10, 10, 200, 100);
    group->SetGroupItems({u"A", u"B"});
    form->Show();
    canvas.SetControl(group);
  }
  void TearDown() override {
    form.reset();
    StyledControlsTest::TearDown();
  }
  // The top of the frame element the group paints.
  int DrawnFrameTop() {
    // Among the recorded calls the group box frame is recognised by its element state; the
    // argument at index 4 is its top edge. The answer is -1 if no such call was made.
    for (const TCanvasCall& call : RecordPaint(*group))
      if (call.Operation == u"DrawElement" && call.Args.size() == 7 &&
          call.Args[2] == StyleServices().GetElementDetails(tbGroupBoxNormal).State)
        return call.Args[4];
    return -1;
  }
  std::unique_ptr<TForm> form;
  TKxRadioGroup* group = nullptr;
  TControlCanvas canvas;
};

// The last step leaves the "from top" flag set: as soon as there is a caption, the frame sits at
// half its height whatever the flag says.
TEST_F(RadioPaintTest, WithoutAStyleAGroupWithoutCaptionKeepsItsFrameHalfALineDown) {
  const int half = canvas.TextHeight(u"Wy") / 2;
  EXPECT_EQ(DrawnFrameTop(), half);
  group->SetDrawFrameFromTop(true);
  EXPECT_EQ(DrawnFrameTop(), 0);
  group->SetCaption(u"Kind");
  EXPECT_EQ(DrawnFrameTop(), canvas.TextHeight(u"Kind") / 2);
}

struct GroupFrameCase {
  const char* name;
  const char16_t* caption;
  bool fromTop;
  bool rightToLeft;
};

// The hook's rectangles are compared first, then the frame top really painted, so that calculation
// and drawing cannot drift apart.
class RadioGroupHookTest : public RadioPaintTest, public ::testing::WithParamInterface<GroupFrameCase> {};

TEST_P(RadioGroupHookTest, TheCaptionAndFrameStandByCaptionAndDirection) {
  const GroupFrameCase& c = GetParam();
  group->SetCaption(c.caption);
  group->SetDrawFrameFromTop(c.fromTop);
  if (c.rightToLeft) group->SetBiDiMode(bdRightToLeft);
  UseCustomStyle();
  auto* hook = dynamic_cast<TKxRadioGrouptStyleHook*>(group->StyleHook());
  ASSERT_NE(hook, nullptr);
  const String caption = c.caption;
  const int width = caption.empty() ? 0 : canvas.TextWidth(caption);
  const int height = caption.empty() ? (c.fromTop ? 0 : canvas.TextHeight(u"Wy")) : canvas.TextHeight(caption);
  // The caption keeps 10 pixels from its side of the 200 wide group. A width of 24 gives 10 to 34
  // from left to right, and 166 to 190 from right to left.
  const TRect expected = c.rightToLeft ? Rect(200 - width - 10, 0, 200 - 10, height) : Rect(10, 0, 10 + width, height);
  EXPECT_EQ(hook->GetCaptionRect(canvas), expected);
  // The frame: below half the caption; a group without caption half a "Wy" lower unless from the top.
  const int captionHalf = caption.empty() ? 0 : canvas.TextHeight(caption) / 2;
  // The drop applies only without a caption. With a line height of 13 the top is 6 + 1 + 0 = 7
  // with a caption, 0 + 1 + 6 = 7 without one, and 1 when drawn from the top.
  const int drop = caption.empty() && !c.fromTop ? canvas.TextHeight(u"Wy") / 2 : 0;
  EXPECT_EQ(hook->DrawnFrameRect(canvas), Rect(0, captionHalf + 1 + drop, 200, 100));
  EXPECT_EQ(DrawnFrameTop(), captionHalf + 1 + drop);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RadioGroupHookTest,
    ::testing::Values(GroupFrameCase{"Captioned", u"Kind", false, false},
                      GroupFrameCase{"CaptionedRightToLeft", u"Kind", false, true},
                      GroupFrameCase{"NoCaption", u"", false, false},
                      GroupFrameCase{"NoCaptionFromTop", u"", true, false}),
    [](const ::testing::TestParamInfo<GroupFrameCase>& AInfo) { return std::string(AInfo.param.name); });

// Item 1 is selected so that the painted button is a checked one; its caption must come out in the
// colour set in the style manager.
TEST_F(RadioPaintTest, TheButtonsOfAStyledGroupArePaintedByTheRadioButtonHook) {
  // The style manager's registration, as it makes it when it sets up the styles.
  TStyleEngine::RegisterStyleHook(u"TRadioButton", TKCLCustRadioButtonStyleHook::Class());
  fManager->fColors[u"acl_StyleFontColor"] = 0x102030;
  group->SetItemIndex(1);
  UseCustomStyle();
  auto* hook = dynamic_cast<TKCLCustRadioButtonStyleHook*>(group->Buttons(1)->StyleHook());
  ASSERT_NE(hook, nullptr);
  const int height = group->Buttons(1)->Height();
  // The glyph is 13 by 14 and centred in height by integer division: a button 17 high puts it from
  // 1 to 15.
  EXPECT_EQ(hook->GlyphRect(100, height), Rect(0, (height - 14) / 2, 13, (height - 14) / 2 + 14));
  bool checkedCaption = false;
  for (const TCanvasCall& call : RecordPaint(*group->Buttons(1)))
    if (call.Text == u"B" && call.FontColor == static_cast<TColor>(0x102030)) checkedCaption = true;
  EXPECT_TRUE(checkedCaption);
  TStyleEngine::UnRegisterStyleHook(u"TRadioButton", TKCLCustRadioButtonStyleHook::Class());
}

}  // namespace
}  // namespace kx::test
