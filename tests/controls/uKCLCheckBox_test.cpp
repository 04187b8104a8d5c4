/*
 * Exercises a data-bound check box against an in-memory data set, then the style hook that draws
 * it. The binding tests run both ways: a field's value, read by type or through the checked and
 * unchecked lists, becomes the box's state, and a toggle puts the data set into edit and writes
 * back. Protected fields, painting through a copy control and the static colour message follow.
 * The hook tests switch to a custom style, record the canvas calls of a paint, and compare the
 * glyph state, the rectangles and the caption colours with expected values.
 */
#include "controls/uKCLCheckBox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "ControlsTestSupport.h"
#include "StyledControlsTest.h"
#include "ProtectedDataSet.h"
#include "controls/iKxDataLinkControl.h"
#include "controls/uHelperTControl.h"
#include "controls/uKxCheckBox.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Themes.h"
#include "platform/db/DB.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Variants.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Messages.h"

namespace kx::test {
namespace {

// The form owns the box, so the raw pointer is valid only until the form is reset. TearDown does
// that while the source and data set still exist, because a bound box refers to them.
class CheckBoxTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    data.FieldDefs().Add(u"Flag", ftBoolean);
    data.FieldDefs().Add(u"Number", ftInteger);
    data.FieldDefs().Add(u"Code", ftString, 10);
    data.FieldDefs().Add(u"Secret", ftString, 10);
    data.Open();
    // Row 1 holds the "on" values, row 2 the "off" values plus a text that none of the lists used
    // here contain, and row 3 only nulls. The table cases and SetRecNo calls depend on this order.
    data.AppendRecord({true, 5, String(u"Yes"), String(u"Y")});
    data.AppendRecord({false, 0, String(u"maybe"), String(u"N")});
    data.AppendRecord({Null(), Null(), Null(), Null()});
    // Appending leaves the cursor at the end, so this returns to row 1. Tests that never move the
    // cursor start from true, 5, "Yes" and "Y".
    data.First();
    source.SetDataSet(&data);
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 240, 120);
    box = new TKCLCheckBox(form.get());
    box->SetParent(form.get());
    box->SetBounds(10, 10, 150, 17);
    box->SetCaption(u"Active");
  }
  void TearDown() override {
    form.reset();
    ControlsTest::TearDown();
  }
  void Bind(const String& AField) {
    box->SetDataSource(&source);
    box->SetDataField(AField);
  }
  TProtectedDataSet data;
  TDataSource source{nullptr};
  std::unique_ptr<TForm> form;
  TKCLCheckBox* box = nullptr;
};

// ---- The value lists ----

TEST(CheckBoxValueList, ItemsMatchCaseInsensitivelyAndTheFirstIsWritten) {
  EXPECT_TRUE(MatchesValueList(u"Y;Yes;1", u"yes"));
  EXPECT_TRUE(MatchesValueList(u"Y;Yes;1", u"1"));
  // An item must match as a whole: "Ye" is only the start of "Yes". An empty list matches nothing,
  // not even an empty text.
  EXPECT_FALSE(MatchesValueList(u"Y;Yes;1", u"Ye"));
  EXPECT_FALSE(MatchesValueList(u"", u""));
  EXPECT_EQ(FirstValueListItem(u"Y;Yes;1"), u"Y");
  EXPECT_EQ(FirstValueListItem(u"N"), u"N");
}

TEST(CheckBoxEventStates, ValuesAboveSevenChangeNothing) {
  TKxDataLinkEventStates states;
  states.Add(desDataChange);
  EXPECT_TRUE(states.Contains(desDataChange));
  // The cast makes a value outside the range the set can hold. Adding and then removing it must
  // leave the member that was already there in place.
  states.Add(static_cast<TKxDataEvent>(9));
  states.Remove(static_cast<TKxDataEvent>(9));
  EXPECT_TRUE(states.Contains(desDataChange));
  states.Remove(desDataChange);
  EXPECT_FALSE(states.Contains(desDataChange));
}

// ---- The state table ----

struct StateCase {
  // Becomes the suffix of the generated test's name, so it must be unique in the table and made of
  // letters, digits or underscores.
  const char* name;
  const char16_t* field;
  int row;  // 1-based
  const char16_t* checked;
  const char16_t* unchecked;
  TCheckBoxState expected;
};

class CheckBoxStateTest : public CheckBoxTest, public ::testing::WithParamInterface<StateCase> {};

// The lists are set before binding and the row is chosen afterwards, so the state has to follow a
// cursor move too. The stored state and the freshly computed one must agree.
TEST_P(CheckBoxStateTest, TheFieldGivesTheState) {
  const StateCase& c = GetParam();
  box->SetValueChecked(c.checked);
  box->SetValueUnchecked(c.unchecked);
  Bind(c.field);
  data.SetRecNo(c.row);
  EXPECT_EQ(box->State(), c.expected);
  EXPECT_EQ(box->CurrentCheckState(), c.expected);
}

// Each case picks one rule. The Boolean case swaps its lists, yet true still gives checked. With
// "5;6" the integer 5 is compared as the text "5" and found. "Yes" matches the item "yes", while
// "maybe" is in neither list and gives grayed.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckBoxStateTest,
    ::testing::Values(
        StateCase{"NullIsGrayed", u"Flag", 3, u"True", u"False", cbGrayed},
        StateCase{"BooleanTrueIgnoresTheLists", u"Flag", 1, u"N", u"Y", cbChecked},
        StateCase{"BooleanFalse", u"Flag", 2, u"True", u"False", cbUnchecked},
        StateCase{"IntegerNotZero", u"Number", 1, u"True", u"False", cbChecked},
        StateCase{"IntegerZero", u"Number", 2, u"True", u"False", cbUnchecked},
        // Only the exact plain lists choose the integer rule; "true" reads the text "5".
        StateCase{"IntegerWithOtherCaseReadsText", u"Number", 1, u"true", u"False", cbGrayed},
        StateCase{"IntegerByText", u"Number", 1, u"5;6", u"0", cbChecked},
        StateCase{"TextInCheckedList", u"Code", 1, u"Y;yes;1", u"N;No", cbChecked},
        StateCase{"TextInNeither", u"Code", 2, u"Y;Yes", u"N;No", cbGrayed},
        StateCase{"TextNull", u"Code", 3, u"Y;Yes", u"N;No", cbGrayed}),
    [](const ::testing::TestParamInfo<StateCase>& AInfo) { return std::string(AInfo.param.name); });

TEST_F(CheckBoxTest, AHiddenFieldShowsGrayedAndTheBoxCannotBeEnabled) {
  // Row 1 holds "Y", which the checked list below would match, so grayed can only come from the
  // protection.
  data.Hidden = {u"Secret"};
  box->SetValueChecked(u"Y");
  box->SetValueUnchecked(u"N");
  Bind(u"Secret");
  EXPECT_EQ(box->State(), cbGrayed);
  // Both requests, this one and SetEnabled(true) below, are accepted without taking effect while
  // the field is hidden.
  box->SetReadOnly(false);
  EXPECT_FALSE(box->Enabled());
  EXPECT_TRUE(box->ReadOnly());
  box->SetEnabled(true);
  EXPECT_FALSE(box->Enabled());
  // Once the protection lifts, the request to apply it again restores the program's choice.
  data.Hidden.clear();
  Ref<IKxCorrectDataProtectionAccessible> protection;
  // The cast to TObject* lets the interface be looked up on the object at run time, as a caller
  // that doesn't know the box's class would do.
  ASSERT_TRUE(Supports<IKxCorrectDataProtectionAccessible>(static_cast<TObject*>(box), protection));
  protection->CorrectDataProtectionAccessible();
  EXPECT_TRUE(box->Enabled());
}

// ---- Writing ----

TEST_F(CheckBoxTest, AClickWritesTheFirstListItemAtOnce) {
  box->SetValueChecked(u"Y;Yes;1");
  box->SetValueUnchecked(u"N;No");
  Bind(u"Code");
  // Row 2 holds "maybe", so the box starts grayed and the first toggle must go to checked.
  data.SetRecNo(2);
  ASSERT_EQ(box->State(), cbGrayed);
  box->Toggle();  // grayed -> checked; the link puts the data set into edit
  EXPECT_EQ(data.State(), dsEdit);
  EXPECT_EQ(data.FieldByName(u"Code")->Text(), u"Y");
  // Checked goes to unchecked, which writes "N", the first item of the other list.
  box->Toggle();
  EXPECT_EQ(data.FieldByName(u"Code")->Text(), u"N");
}

TEST_F(CheckBoxTest, ABooleanFieldTakesTheCheckAndGrayedClearsIt) {
  Bind(u"Flag");
  // Row 1 is true, so this toggle unchecks the box and stores false. With AllowGrayed set, the
  // next step from unchecked is grayed, which is stored as null.
  box->Toggle();
  EXPECT_FALSE(data.FieldByName(u"Flag")->AsBoolean());
  box->AllowGrayed = true;
  box->Toggle();
  EXPECT_TRUE(data.FieldByName(u"Flag")->IsNull());
}

TEST_F(CheckBoxTest, AChangeFromTheDataNeverMarksTheLinkModified) {
  Bind(u"Flag");
  data.Edit();
  // The field is changed directly, not through the box. The box must follow, but if that counted
  // as a user's change, the link would later write the value back.
  data.FieldByName(u"Flag")->SetAsBoolean(false);
  EXPECT_EQ(box->State(), cbUnchecked);
  EXPECT_FALSE(box->DataLink()->IsModified());
  data.Cancel();
  data.Next();
  EXPECT_FALSE(box->DataLink()->IsModified());
}

TEST_F(CheckBoxTest, AToggleThatCannotEditChangesNothing) {
  // The data set refuses to enter edit, so the toggle has to leave both the box and the field at
  // true.
  data.ReadOnlySet = true;
  Bind(u"Flag");
  box->Toggle();
  EXPECT_EQ(box->State(), cbChecked);
  EXPECT_TRUE(data.FieldByName(u"Flag")->AsBoolean());
}

TEST_F(CheckBoxTest, AHiddenFieldIsLeftUntouchedWhenTheRecordIsUpdated) {
  data.Hidden = {u"Secret"};
  Bind(u"Secret");
  data.Edit();
  // Marks the link as if the user had changed the box, so that UpdateRecord has something to
  // write. The box doesn't show the hidden value, and the stored "Y" must survive.
  box->DataLink()->Modified();
  box->DataLink()->UpdateRecord();
  EXPECT_EQ(data.FieldByName(u"Secret")->Text(), u"Y");
}

TEST_F(CheckBoxTest, EscapeResetsTheBoxToTheField) {
  Bind(u"Flag");
  // The form has to be visible before the box can take the focus.
  form->Show();
  box->SetFocus();
  box->Toggle();
  ASSERT_EQ(box->State(), cbUnchecked);
  // The field already has the new value: the click wrote it through.
  char16_t key = 27;
  box->Perform(WM_CHAR, key, 0);
  EXPECT_EQ(box->State(), cbUnchecked);
  // Cancelling the edit brings back the stored true, and the box follows the field.
  data.Cancel();
  EXPECT_EQ(box->State(), cbChecked);
}

TEST_F(CheckBoxTest, TheLinkIsReachedThroughItsMessageAndInterface) {
  // Without a data source and field the message answers zero; callers must expect that.
  EXPECT_EQ(box->Perform(CM_GETDATALINK), 0);
  Bind(u"Flag");
  // The message carries a bare address, so the link is first cast to TDataLink*. The receiver can
  // then cast back to that same type even if the base lies at another offset.
  EXPECT_EQ(box->Perform(CM_GETDATALINK), reinterpret_cast<LRESULT>(static_cast<TDataLink*>(box->DataLink())));
  Ref<IKxDataLinkControl> link;
  ASSERT_TRUE(Supports<IKxDataLinkControl>(static_cast<TObject*>(box), link));
  EXPECT_TRUE(link->IsDataLinked());
  EXPECT_TRUE(box->IsValueCheckedStored() == false);
  // Differs from the default "True" only in case, so it still counts as the default and needn't be
  // stored. "Y" is a real change.
  box->SetValueChecked(u"TRUE");
  EXPECT_FALSE(box->IsValueCheckedStored());
  box->SetValueChecked(u"Y");
  EXPECT_TRUE(box->IsValueCheckedStored());
  EXPECT_FALSE(box->IsCheckedStored());
}

TEST_F(CheckBoxTest, AnUnboundBoxTogglesAndTellsEveryChange) {
  int clicks = 0;
  // The handler is a plain function plus a data pointer, so the lambda captures nothing and
  // reaches the counter through its first argument.
  box->OnClick = TNotifyEvent([](void* ACount, void*) { ++*static_cast<int*>(ACount); }, &clicks);
  box->Toggle();
  EXPECT_TRUE(box->Checked());
  // Setting the state from code fires OnClick just as a toggle does, which makes two calls in all.
  box->SetState(cbGrayed);
  EXPECT_EQ(clicks, 2);
  // The expected width is 18 pixels plus the caption's width. The canvas is tied to the box so
  // that the measurement uses the box's own font.
  EXPECT_EQ(box->GetOptimalWidth(), 18 + [&] {
    TControlCanvas canvas;
    canvas.SetControl(box);
    return canvas.TextWidth(u"Active");
  }());
}


// ---- A grid's copy and the static colour ----

TEST_F(CheckBoxTest, ACopyOfABoundBoxPaintsTheFieldsStateThroughThePaintControl) {
  Bind(u"Flag");
  auto context = TDeviceContext::Create(box->Width(), box->Height());
  box->PaintTo(context.get(), 0, 0);
  ASSERT_TRUE(box->PaintCopyControl().HandleAllocated());
  auto* copy = dynamic_cast<TCustomCheckBox*>(box->PaintCopyControl().Control());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->State(), cbChecked);
  // The pointer from the first paint is kept on purpose: the second paint must reuse that copy and
  // only refresh its state, here to grayed for the null in row 3.
  data.SetRecNo(3);
  box->PaintTo(context.get(), 0, 0);
  EXPECT_EQ(copy->State(), cbGrayed);
  // A new caption makes the copy again, with the new settings.
  box->SetCaption(u"Inactive");
  EXPECT_FALSE(box->PaintCopyControl().HandleAllocated());
}

TEST_F(CheckBoxTest, AnUnboundBoxPaintsItselfWithoutACopy) {
  auto context = TDeviceContext::Create(box->Width(), box->Height());
  box->PaintTo(context.get(), 0, 0);
  // With no field to show, no copy control should be created at all.
  EXPECT_FALSE(box->PaintCopyControl().HandleAllocated());
}

TEST_F(CheckBoxTest, ATransparentBoxAnswersTheStaticColourWithTheNullBrush) {
  auto context = TDeviceContext::Create(4, 4);
  EXPECT_EQ(box->Perform(CN_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(context.get()), 0), NullBrushResult);
  EXPECT_EQ(context->BkMode(), TRANSPARENT);
  box->SetTransparent(false);
  // The background mode stays set on a context, so the opaque case needs a fresh one; the first
  // would still report TRANSPARENT.
  auto opaque = TDeviceContext::Create(4, 4);
  EXPECT_NE(box->Perform(CN_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(opaque.get()), 0), NullBrushResult);
  EXPECT_NE(opaque->BkMode(), TRANSPARENT);
}

}  // namespace
}  // namespace kx::test

// ---- The style hook ----

namespace kx::test {
namespace {

class CheckBoxHookTest : public StyledControlsTest {
 protected:
  void SetUp() override {
    StyledControlsTest::SetUp();
    // The colours are put in place before UseCustomStyle activates the style, and the form is
    // already visible when the switch happens.
    fManager->fColors[u"acl_StyleFontColor"] = 0x102030;
    fManager->fColors[u"acl_GlyphFaceEnabled"] = 0x405060;
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 260, 120);
    box = new TKxCheckBox(form.get());
    box->SetParent(form.get());
    box->SetBounds(10, 10, 150, 20);
    box->SetCaption(u"Send at once");
    form->Show();
    UseCustomStyle();
  }
  void TearDown() override {
    form.reset();
    StyledControlsTest::TearDown();
  }
  TKCLCustCheckBoxStyleHook* Hook() { return dynamic_cast<TKCLCustCheckBoxStyleHook*>(box->StyleHook()); }
  // The state of the check element drawn, and where.
  std::pair<int, TRect> DrawnGlyph() {
    // Returns the first matching call. The size test comes before the indexing: argument 2 is the
    // element's state and arguments 3 to 6 are its rectangle.
    for (const TCanvasCall& call : RecordPaint(*box))
      if (call.Operation == u"DrawElement" && call.Args.size() == 7)
        return {call.Args[2], Rect(call.Args[3], call.Args[4], call.Args[5], call.Args[6])};
    // No check element was drawn; -1 and an empty rectangle make the comparison in the test fail
    // visibly.
    return {-1, TRect{}};
  }
  std::unique_ptr<TForm> form;
  TKxCheckBox* box = nullptr;
};

TEST_F(CheckBoxHookTest, EveryFrameworkBoxClassGetsTheHook) {
  ASSERT_NE(Hook(), nullptr);
  // Created after the style is active and of the other box class, so the hook must be registered
  // for both.
  auto* plain = new TKCLCheckBox(form.get());
  plain->SetParent(form.get());
  EXPECT_NE(dynamic_cast<TKCLCustCheckBoxStyleHook*>(plain->StyleHook()), nullptr);
}

TEST_F(CheckBoxHookTest, TheGlyphIsFourteenPixelsAndFollowsTheState) {
  // The box is 20 high, so the glyph starts at (20 - 14) / 2 = 3 and ends at 17.
  const int top = (box->Height() - 14) / 2;
  // Asks the active style for the state number, so the expectations don't hard-code it.
  const auto details = [](TThemedButton AState) { return StyleServices().GetElementDetails(AState).State; };
  box->SetState(cbUnchecked);
  EXPECT_EQ(DrawnGlyph(), std::make_pair(details(tbCheckBoxUncheckedNormal), Rect(0, top, 14, top + 14)));
  box->SetState(cbChecked);
  EXPECT_EQ(DrawnGlyph().first, details(tbCheckBoxCheckedNormal));
  box->SetState(cbGrayed);
  EXPECT_EQ(DrawnGlyph().first, details(tbCheckBoxMixedNormal));
  // The box is still grayed here, so disabling it must select the disabled form of the mixed
  // glyph.
  box->SetEnabled(false);
  EXPECT_EQ(DrawnGlyph().first, details(tbCheckBoxMixedDisabled));
}

struct GlyphCase {
  const char* name;
  TBiDiMode bidi;
  TAlignment alignment;
  TRect glyph;      // in a box 150 x 20
  int textLeft;     // of a caption 40 wide
};

class CheckBoxGlyphTest : public CheckBoxHookTest, public ::testing::WithParamInterface<GlyphCase> {};

TEST_P(CheckBoxGlyphTest, TheGlyphAndCaptionStandBySideAndDirection) {
  const GlyphCase& c = GetParam();
  box->SetBiDiMode(c.bidi);
  box->Alignment = c.alignment;
  // The hook gets the box's size here and the caption's size in TextRect below; it combines them
  // with the box's direction and alignment.
  EXPECT_EQ(Hook()->GlyphRect(150, 20), c.glyph);
  const TRect text = Hook()->TextRect(40, 14);
  EXPECT_EQ(text.Left, c.textLeft);
  // Centred in the height, then one pixel up.
  EXPECT_EQ(text.Top, (20 - 14) / 2 - 1);
}

// A glyph on the left ends at 14, and a gap of 3 puts the text at 17. With the glyph on the right,
// text starts at 3 for left to right. Right to left, it starts at 150 - 14 - 3 - 40 = 93, so it
// ends at 133, next to the glyph.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckBoxGlyphTest,
    ::testing::Values(GlyphCase{"LeftGlyph", bdLeftToRight, taRightJustify, Rect(0, 3, 14, 17), 17},
                      GlyphCase{"LeftText", bdLeftToRight, taLeftJustify, Rect(135, 0, 150, 20), 3},
                      GlyphCase{"RightToLeft", bdRightToLeft, taRightJustify, Rect(135, 0, 150, 20), 150 - 14 - 3 - 40}),
    [](const ::testing::TestParamInfo<GlyphCase>& AInfo) { return std::string(AInfo.param.name); });

TEST_F(CheckBoxHookTest, ACheckedCaptionIsDrawnInTheMakersFontColour) {
  // The condensed caption lays a lighter shadow first; the caption itself is in the named colour.
  const auto captionColours = [&] {
    std::vector<TColor> colours;
    for (const TCanvasCall& call : RecordPaint(*box))
      if (call.Text == u"Send at once") colours.push_back(call.FontColor);
    return colours;
  };
  box->SetState(cbChecked);
  EXPECT_THAT(captionColours(), ::testing::Contains(static_cast<TColor>(0x102030)));
  box->SetEnabled(false);
  // A disabled caption changes to the other named colour set up by the fixture, even though the
  // box is still checked.
  EXPECT_THAT(captionColours(), ::testing::Contains(static_cast<TColor>(0x405060)));
}

}  // namespace
}  // namespace kx::test
