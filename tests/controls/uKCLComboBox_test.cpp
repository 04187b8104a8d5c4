/*
 * Checks combo boxes from three sides: the value they stand for and their binding to a field, the
 * colours and button their style hook paints, and the dropped list with its scroll bar.
 * ComboBoxTest sets up one box and a small data set; ComboHookTest builds a hook by hand over one
 * of two boxes; ComboListTest derives from it but gets the hook through the style, and
 * ComboListDragTest adds mouse dragging at two densities. Input comes as injected keys, mouse
 * events and window messages, with the clock pinned where time matters. Results are read from
 * properties, recorded drawing calls or pixels.
 */
#include "controls/uKCLComboBox.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ControlsTestSupport.h"
#include "ProtectedDataSet.h"
#include "StyledControlsTest.h"
#include "controls/iKxDataLinkControl.h"
#include "controls/uHelperTControl.h"
#include "controls/uKCLCheckBox.h"
#include "controls/uKCLMemo.h"
#include "controls/uKCLRadioGroup.h"
#include "controls/uImageListACe.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Themes.h"
#include "platform/ui/OffscreenBackend.h"
#include "platform/db/DB.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Variants.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"
#include "platform/ui/SystemServices.h"

namespace kx::test {
namespace {

// The form is not shown during set-up, so a test that injects keys or mouse events has to show it
// and focus the box first.
class ComboBoxTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    data.FieldDefs().Add(u"Code", ftString, 10);
    data.FieldDefs().Add(u"Secret", ftString, 10);
    data.Open();
    // The first record's "2" is the second of the values FillABC adds, so a bound box shows index
    // 1; the "9" of the next record matches no value and no caption. The binding tests count on
    // both.
    data.AppendRecord({String(u"2"), String(u"s")});
    data.AppendRecord({String(u"9"), String(u"t")});
    // Puts the cursor on the record with "2", so that a single Next reaches the one with "9".
    data.First();
    source.SetDataSet(&data);
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 260, 120);
    box = new TKxComboBox(form.get());
    box->SetParent(form.get());
    box->SetBounds(10, 10, 120, 21);
    // The handler captures nothing; the counter's address is handed over beside it and comes back
    // as the first argument, which is why it is cast to int*.
    box->OnValueChanged = TNotifyEvent([](void* ACount, void*) { ++*static_cast<int*>(ACount); }, &valueChanges);
    box->OnChange = TNotifyEvent([](void* ACount, void*) { ++*static_cast<int*>(ACount); }, &changes);
  }
  void TearDown() override {
    // The form owns the box, so this destroys it while the data source and data set it may be
    // bound to still exist. The base class is torn down after that.
    form.reset();
    ControlsTest::TearDown();
  }
  // Items and Values are parallel lists: index 1 is the caption "B" and the value "2". Without
  // values, the caption itself is what the box reads and shows by.
  void FillABC(bool AWithValues = true) {
    box->Items() = {u"A", u"B", u"C"};
    if (AWithValues)
      for (const char16_t* value : {u"1", u"2", u"3"}) box->Values()->Add(value);
  }
  void Bind(const String& AField) {
    box->SetDataSource(&source);
    box->SetDataField(AField);
  }
  TProtectedDataSet data;
  // Declared after the data set it points to, so it is destroyed before it.
  TDataSource source{nullptr};
  std::unique_ptr<TForm> form;
  // Not owned here: the form deletes the box, and the pointer dangles once the form is reset.
  TKxComboBox* box = nullptr;
  int valueChanges = 0;
  int changes = 0;
};

// ---- What the properties dialogs rely on ----

TEST_F(ComboBoxTest, SettingTheIndexAlwaysTellsTheValueAndAUserChoiceTellsTheChange) {
  FillABC();
  box->SetItemIndex(1);
  // The same index set again still counts, which is why two value changes are expected rather than
  // one. Setting it from code leaves OnChange alone.
  box->SetItemIndex(1);
  EXPECT_EQ(valueChanges, 2);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(box->ReadComboValue(), u"2");
  form->Show();
  box->SetFocus();
  // The key moves the selection from 1 to 2 as a user would, and this path does raise OnChange,
  // once.
  TKeyInjector::KeyStroke(VK_DOWN);
  EXPECT_EQ(box->ItemIndex(), 2);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(box->Items()[static_cast<std::size_t>(box->ItemIndex())], u"C");
}

TEST_F(ComboBoxTest, AnUnboundBoxHasNoLinkAndTheDefaults) {
  EXPECT_EQ(box->DataSource(), nullptr);
  EXPECT_TRUE(box->DataField().empty());
  EXPECT_EQ(box->Style(), csDropDown);
  EXPECT_EQ(box->DropDownCount, 30);
  EXPECT_EQ(box->DroppedWidth(), -1);
  EXPECT_FALSE(box->CorrectCaseByList());
  EXPECT_EQ(box->Perform(CM_GETDATALINK), 0);
}

// ---- ReadComboValue and ShowComboValue ----

struct ReadCase {
  // Becomes part of the test's name through the generator at the end of the table, so it must be
  // unique and made of letters, digits or underscores.
  const char* name;
  TComboBoxStyle style;
  bool values;
  int valueLines;  // lines of Values kept (3 = all)
  int index;
  // Null leaves the text as selecting the index made it.
  const char16_t* text;
  const char16_t* expected;
};

class ComboReadTest : public ComboBoxTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ComboReadTest, TheValueTheBoxStandsFor) {
  const ReadCase& c = GetParam();
  box->SetStyle(c.style);
  FillABC(c.values);
  while (box->Values()->Count() > c.valueLines) box->Values()->Delete(box->Values()->Count() - 1);
  // The text follows the index, so that a typed text is the last thing the box was given before it
  // is read.
  box->SetItemIndex(c.index);
  if (c.text != nullptr) box->SetText(c.text);
  EXPECT_EQ(box->ReadComboValue(), c.expected);
}

// With values present the value at the index is read, otherwise the text. An index past the end of
// a shortened Values list gives an empty string, not the caption: ValueLineMissing has three
// items, two values and index 2.
INSTANTIATE_TEST_SUITE_P(
    Table, ComboReadTest,
    ::testing::Values(ReadCase{"EditStyleWithoutValuesReadsText", csDropDown, false, 0, -1, u"typed", u"typed"},
                      ReadCase{"EditStyleWithValuesReadsValue", csDropDown, true, 3, 1, nullptr, u"2"},
                      ReadCase{"ListStyleReadsCaption", csDropDownList, false, 0, 2, nullptr, u"C"},
                      ReadCase{"ListStyleReadsValue", csDropDownList, true, 3, 2, nullptr, u"3"},
                      ReadCase{"NothingSelected", csDropDownList, true, 3, -1, nullptr, u""},
                      ReadCase{"ValueLineMissing", csDropDownList, true, 2, 2, nullptr, u""}),
    [](const ::testing::TestParamInfo<ReadCase>& AInfo) { return std::string(AInfo.param.name); });

TEST_F(ComboBoxTest, ShowingAValueSelectsByValueOrCaption) {
  box->SetStyle(csDropDownList);
  FillABC();
  // While Values has lines the lookup goes by value: "3" is the third line, so index 2, and "7" is
  // not there, which clears the selection to -1.
  box->ShowComboValue(u"3", false);
  EXPECT_EQ(box->ItemIndex(), 2);
  box->ShowComboValue(u"7", false);
  EXPECT_EQ(box->ItemIndex(), -1);
  // With Values empty the lookup falls back to the captions and ignores letter case, so "b" finds
  // "B" at index 1.
  box->Values()->Clear();
  box->ShowComboValue(u"b", false);
  EXPECT_EQ(box->ItemIndex(), 1);
  box->SetStyle(csDropDown);
  box->ShowComboValue(u"c", false);
  EXPECT_EQ(box->ItemIndex(), 2);
  // An edit style can hold text that is no item: the selection goes to -1 and the text is still
  // shown.
  box->ShowComboValue(u"free text", false);
  EXPECT_EQ(box->ItemIndex(), -1);
  EXPECT_EQ(box->Text(), u"free text");
}

// ---- Bound to a field ----

TEST_F(ComboBoxTest, ABoundListShowsTheFieldsValueAndWritesAChoiceAtOnce) {
  box->SetStyle(csDropDownList);
  FillABC();
  Bind(u"Code");
  EXPECT_EQ(box->ItemIndex(), 1);
  // The data set has to be in edit mode before the choice can be written to the field.
  data.Edit();
  box->SetItemIndex(2);
  // The index set and the click together stand for a user's choice. The field holds "3" straight
  // after, with no Post and no loss of focus in between.
  box->Click();
  EXPECT_EQ(data.FieldByName(u"Code")->Text(), u"3");
  // Drops the edit, so that Next does not leave the record with a change pending.
  data.Cancel();
  data.Next();
  EXPECT_EQ(box->ItemIndex(), -1);  // "9" is no value: no selection
}

TEST_F(ComboBoxTest, AHiddenFieldShowsStarsInAnEditStyleUntilItShowsAgain) {
  box->SetStyle(csDropDownList);
  FillABC();
  // Set before binding, so the field is already hidden when the box shows it for the first time.
  data.Hidden = {u"Code"};
  Bind(u"Code");
  // The stars are not among the items, so a list style could not show them. The box turns to an
  // edit style and keeps the one it was given in OrigComboBoxStyle, to go back to later.
  EXPECT_EQ(box->Style(), csDropDown);
  EXPECT_EQ(box->OrigComboBoxStyle(), csDropDownList);
  EXPECT_EQ(box->Text(), u"*****");
  Ref<IKxCorrectDataProtectionAccessible> protection;
  ASSERT_TRUE(Supports<IKxCorrectDataProtectionAccessible>(static_cast<TObject*>(box), protection));
  // The style is checked before this call, the read-only state, enabling, tab stop and colour
  // after it: the data alone brings the first, and the test asks for the rest through the
  // interface.
  protection->CorrectDataProtectionAccessible();
  EXPECT_TRUE(box->ReadOnly());
  EXPECT_FALSE(box->Enabled());
  EXPECT_FALSE(box->TabStop());
  EXPECT_EQ(box->Color(), cl3DLight);
  // The stars are for display; the field still holds its "2".
  EXPECT_EQ(data.FieldByName(u"Code")->Text(), u"2");
  data.Hidden.clear();
  // Moving to another record makes the box read the field again, and as it is no longer hidden the
  // list style comes back.
  data.Next();
  EXPECT_EQ(box->Style(), csDropDownList);
  protection->CorrectDataProtectionAccessible();
  EXPECT_EQ(box->Color(), clWindow);
  EXPECT_TRUE(box->Enabled());
}

TEST_F(ComboBoxTest, TheSimpleStyleIsRefusedInAReplicatingGrid) {
  Bind(u"Code");
  // Marks the link as one whose data source is fixed, the state in which the box refuses csSimple.
  box->DataLink()->SetDataSourceFixed(true);
  // Caught by hand rather than with EXPECT_THROW, so that the message can be compared too. The
  // style checked afterwards shows that the refused one was not half applied.
  try {
    box->SetStyle(csSimple);
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Control cannot be used in a DBCtrlGrid");
  }
  EXPECT_EQ(box->Style(), csDropDown);
}

TEST_F(ComboBoxTest, EditOperationsOnAReadOnlyBoxAbortSilently) {
  box->SetText(u"keep");
  box->SetReadOnly(true);
  // Gives the paste something to insert; with an empty clipboard the text would stay the same even
  // if the paste went through.
  Clipboard().SetAsText(u"pasted");
  for (std::uint32_t message : {WM_PASTE, WM_CUT, WM_CLEAR, WM_UNDO}) {
    // Selects the whole text before each message, since a cut or clear with nothing selected would
    // change nothing and prove nothing.
    box->SetSel(0, -1);
    EXPECT_NO_THROW(box->Perform(message));
    EXPECT_EQ(box->Text(), u"keep") << message;
  }
}

// The edit part's own menu cuts, pastes and undoes in the box, as the platform's edit part does.
TEST_F(ComboBoxTest, TheEditPartsMenuCutsPastesAndUndoes) {
  form->Show();
  box->SetFocus();
  TKeyInjector::TypeText(u"abc");
  const TPoint inEdit = box->ClientToScreen(Point(20, 10));
  // A right click in the edit part opens its menu, and the letter then picks the menu item that
  // has it as its accelerator.
  auto choose = [&](char16_t ALetter) {
    TMouseInjector::Down(mbRight, inEdit);
    TMouseInjector::Up(mbRight, inEdit);
    TKeyInjector::Char(ALetter);
  };
  // The first choice selects the three letters, which the cut after it needs: it empties the box
  // and leaves "abc" on the clipboard.
  choose(u'v');
  EXPECT_EQ(box->SelLength(), 3);
  choose(u't');
  EXPECT_EQ(box->Text(), u"");
  EXPECT_EQ(Clipboard().AsText(), u"abc");
  choose(u's');
  EXPECT_EQ(box->Text(), u"abc");
  Clipboard().SetAsText(u"XY");
  choose(u'p');
  // The text undone comes back selected: the paste takes its place.
  EXPECT_EQ(box->Text(), u"XY");
}

// ---- The dropped list ----

TEST_F(ComboBoxTest, TheDroppedListFitsTheWidestItemButIsNeverNarrowerThanTheBox) {
  form->Show();
  box->Items() = {u"short", u"a much much longer item than the box is wide, surely"};
  box->SetDroppedDown(true);
  TControlCanvas canvas;
  canvas.SetControl(box);
  // Measured through a canvas attached to the box, so that the text is measured as the box would
  // draw it.
  const int widest = canvas.TextWidth(box->Items()[1]);
  // The expected width is the widest item's text plus one SM_CYVTHUMB, but at least the box's own
  // 120 pixels.
  EXPECT_EQ(box->Perform(CB_GETDROPPEDWIDTH), std::max(120, widest + GetSystemMetrics(SM_CYVTHUMB)));
  box->SetDroppedDown(false);
  // A width set by hand takes the place of the fitting: the long item is still in the list, yet
  // the result is 120. The 50 asked for is raised to the width of the box.
  box->SetDroppedWidth(50);
  box->SetDroppedDown(true);
  EXPECT_EQ(box->Perform(CB_GETDROPPEDWIDTH), 120);
}

// ---- CorrectCaseByList ----

TEST_F(ComboBoxTest, TypingTakesTheLetterCaseOfTheListAndSelectsTheRest) {
  // Both "Abcd" and "abxx" begin with the typed "ab" when case is ignored. The earlier one wins,
  // although the later one matches the typed case exactly.
  box->Items() = {u"Xyz", u"Abcd", u"abxx"};
  box->SetCorrectCaseByList(true);
  form->Show();
  box->SetFocus();
  TKeyInjector::TypeText(u"ab");
  EXPECT_EQ(box->Text(), u"Abcd");
  EXPECT_EQ(box->ItemIndex(), 1);
  // The typed two letters stay in front of the selection and the added "cd" is selected, so that
  // the next key typed replaces it.
  EXPECT_EQ(box->SelStart(), 2);
  EXPECT_EQ(box->SelLength(), 2);
}

TEST_F(ComboBoxTest, AListStyleSearchStartsAgainAfterThePause) {
  box->SetStyle(csDropDownList);
  box->Items() = {u"Alpha", u"Beta", u"Bravo"};
  box->SetCorrectCaseByList(true);
  form->Show();
  box->SetFocus();
  // The search measures its pause by the tick count; pinning it makes the outcome independent of
  // how fast the test runs.
  PinTickCount(10'000);
  TKeyInjector::TypeText(u"b");
  PinTickCount(10'100);
  // Sent 100 ms after the "b", so it extends the search to "br" and moves on from "Beta" to
  // "Bravo".
  TKeyInjector::TypeText(u"r");
  EXPECT_EQ(box->ItemIndex(), 2);
  PinTickCount(11'000);
  // Sent 900 ms after the "r", so a new search starts with "a" and finds "Alpha". Had the old one
  // gone on, it would look for "bra" and stay at index 2.
  TKeyInjector::TypeText(u"a");
  EXPECT_EQ(box->ItemIndex(), 0);
}

// ---- TKxComboBox ----

TEST_F(ComboBoxTest, AListKeepsItsSelectionWhenItsWindowIsRecreated) {
  box->SetStyle(csDropDownList);
  FillABC();
  form->Show();
  box->SetItemIndex(2);
  // Destroys the window and creates it anew, so the selection has to be carried over from the old
  // one.
  box->RecreateWnd();
  EXPECT_EQ(box->ItemIndex(), 2);
}

// ---- A grid's copy ----

TEST_F(ComboBoxTest, ACopyOfAListShowsTheFieldsTextOnlyWhenItIsAnItem) {
  box->SetStyle(csDropDownList);
  // Without values the field's text is compared with the captions, so "B" is an item and "9" is
  // not.
  FillABC(false);
  Bind(u"Code");
  data.Edit();
  data.FieldByName(u"Code")->SetText(u"B");
  data.Post();
  // Painting comes first, as it is what fills the copy control; the copy is looked at afterwards.
  // The cast gives null if the copy is no combo box.
  const auto copy = [&] {
    auto context = TDeviceContext::Create(box->Width(), box->Height());
    box->PaintTo(context.get(), 0, 0);
    return dynamic_cast<TCustomComboBox*>(box->PaintCopyControl().Control());
  };
  TCustomComboBox* painted = copy();
  ASSERT_NE(painted, nullptr);
  // The copy does not take over the whole list: it holds the one text to be shown, selected at
  // index 0. For a text that is no item it holds nothing.
  EXPECT_EQ(painted->Items(), std::vector<String>{u"B"});
  EXPECT_EQ(painted->ItemIndex(), 0);
  data.Next();  // "9" is none of the items
  painted = copy();
  EXPECT_TRUE(painted->Items().empty());
  EXPECT_EQ(painted->ItemIndex(), -1);
}

TEST_F(ComboBoxTest, ACopyOfAnEditStyleShowsTheFieldsText) {
  Bind(u"Code");
  auto context = TDeviceContext::Create(box->Width(), box->Height());
  box->PaintTo(context.get(), 0, 0);
  // An edit style needs no match in the list: this box has no items, and its copy shows the
  // field's text all the same.
  EXPECT_EQ(box->PaintCopyControl().Control()->Text(), u"2");
}

// ---- The input controls on one form ----

// A form with a check box, a combo box, a radio group, a memo and a progress bar, rendered as a
// person sees it. KX_RENDER_KEEP names a file to keep the picture in.
TEST_F(ComboBoxTest, AFormOfInputControlsRendersToPng) {
  form->SetBounds(100, 100, 360, 260);
  form->SetCaption(u"Input controls");
  FillABC();
  box->SetItemIndex(1);
  auto* check = new TKCLCheckBox(form.get());
  check->SetParent(form.get());
  check->SetBounds(150, 12, 150, 17);
  check->SetCaption(u"Send at once");
  check->SetChecked(true);
  auto* group = new TKxRadioGroup(form.get());
  group->SetParent(form.get());
  group->SetBounds(10, 44, 150, 90);
  group->SetCaption(u"Encoding");
  group->SetGroupItems({u"UTF-8", u"Windows-1250", u"ISO 8859-2"});
  group->SetItemIndex(0);
  auto* memo = new TKxMemo(form.get());
  memo->SetParent(form.get());
  memo->SetBounds(170, 44, 170, 90);
  memo->SetText(u"First line\r\nSecond line");
  auto* bar = new TKCLProgressBar(form.get());
  bar->SetParent(form.get());
  bar->SetBounds(10, 150, 330, 17);
  // Half way: the fill ends near x 165 of the bar's 330 pixels, between the points 40 and 300 that
  // are compared at the end.
  bar->SetPosition(50);
  form->Show();

  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::string file = keep != nullptr
                               ? std::string(keep)
                               : (std::filesystem::path(::testing::TempDir()) / "kx-input-controls.png").string();
  RenderFormToPng(*form, String(file.begin(), file.end()));
  TSurfaceRef image(cairo_image_surface_create_from_png(file.c_str()));
  // Reading the picture back shows that the file was written and is a valid PNG before its pixels
  // are looked at.
  ASSERT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS);
  const TRect edges = form->NonClientEdges();
  // Turns a point of a control into a pixel of the picture: to the screen, back to the form's
  // client area, then on by the form's edges, because the picture includes the caption and border.
  // The mask drops the alpha byte.
  const auto at = [&](TControl* AControl, int X, int Y) {
    const TPoint client = form->ScreenToClient(AControl->ClientToScreen(Point(X, Y)));
    return image.RawPixel(edges.Left + client.X, edges.Top + client.Y) & 0xFFFFFFu;
  };
  // The bar is filled to its middle and empty after it.
  EXPECT_NE(at(bar, 40, 8), at(bar, 300, 8));
}

}  // namespace
}  // namespace kx::test

namespace kx::test {
namespace {

// The second box is there to take the focus away from the first, so that the unfocused state can
// be tested.
class ComboHookTest : public StyledControlsTest {
 protected:
  void SetUp() override {
    StyledControlsTest::SetUp();
    // Six different small numbers, so that a colour coming back tells which name it was looked up
    // under.
    fManager->fColors[u"acl_EditBackFocused"] = 0x000001;
    fManager->fColors[u"acl_ControlBasicColorFull"] = 0x000002;
    fManager->fColors[u"acl_EditBackEnabled"] = 0x000003;
    fManager->fColors[u"acl_EditFrameUnfocused"] = 0x000004;
    fManager->fColors[u"acl_EditBackDisabled"] = 0x000005;
    fManager->fColors[u"acl_EditFrameDisabled"] = 0x000006;
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 260, 120);
    box = new TKCLComboBox(form.get());
    box->SetParent(form.get());
    box->SetBounds(10, 10, 120, 21);
    other = new TKCLComboBox(form.get());
    other->SetParent(form.get());
    other->SetBounds(10, 40, 120, 21);
    form->Show();
    // Made directly on the box, so its methods can be asked without the custom style being
    // switched on.
    hook = std::make_unique<TKCLCustComboBoxStyleHook>(box);
  }
  void TearDown() override {
    // The hook works on the box, so it goes before the form that destroys the box.
    hook.reset();
    form.reset();
    StyledControlsTest::TearDown();
  }
  // Fill first, outline second, the order in which the tests below write their pairs.
  std::pair<TColor, TColor> Frame() {
    TColor fill;
    TColor outline;
    hook->FrameColors(fill, outline);
    return {fill, outline};
  }
  std::unique_ptr<TForm> form;
  TKCLComboBox* box = nullptr;
  TKCLComboBox* other = nullptr;
  std::unique_ptr<TKCLCustComboBoxStyleHook> hook;
};

TEST_F(ComboHookTest, TheButtonIsFifteenPixelsAtTheRightOrEighteenAtTheLeft) {
  const TRect client = box->ClientRect();
  TRect button = hook->ButtonRect();
  // Two pixels are left free on three sides. In a client area 120 wide the button runs from 103 to
  // 118; from right to left it runs from 2 to 20.
  EXPECT_EQ(button, Rect(client.Right - 2 - 15, client.Top + 2, client.Right - 2, client.Bottom - 2));
  box->SetBiDiMode(bdRightToLeft);
  button = hook->ButtonRect();
  EXPECT_EQ(button, Rect(client.Left + 2, client.Top + 2, client.Left + 2 + 18, client.Bottom - 2));
}

TEST_F(ComboHookTest, TheButtonImageFollowsTheState) {
  other->SetFocus();
  EXPECT_EQ(hook->ButtonImageIndex(), 2);
  box->SetFocus();
  EXPECT_EQ(hook->ButtonImageIndex(), 3);
  // Moves the focus off the box first, so that the index seen next comes from its being disabled.
  other->SetFocus();
  box->SetEnabled(false);
  EXPECT_EQ(hook->ButtonImageIndex(), 0);
  // The box is still disabled here, yet the index goes from 0 back to 2: being hidden is looked at
  // before being disabled.
  box->SetVisible(false);
  EXPECT_EQ(hook->ButtonImageIndex(), 2);
}

TEST_F(ComboHookTest, AReadOnlyBoxIsPaintedInTheDisabledColours) {
  other->SetFocus();
  EXPECT_EQ(Frame(), std::make_pair(static_cast<TColor>(3), static_cast<TColor>(4)));
  box->SetFocus();
  EXPECT_EQ(Frame(), std::make_pair(static_cast<TColor>(1), static_cast<TColor>(2)));
  box->SetReadOnly(true);
  box->SetEnabled(true);  // enabled, yet read-only
  // The disabled pair comes back although the box is enabled, so being read-only is enough to
  // choose it.
  EXPECT_EQ(Frame(), std::make_pair(static_cast<TColor>(5), static_cast<TColor>(6)));
}

TEST_F(ComboHookTest, AnExplicitColourIsKeptButTheReadOnlySystemColourIsReplaced) {
  other->SetFocus();
  box->SetColor(static_cast<TColor>(0x123456));
  EXPECT_EQ(hook->EditBackColor(), static_cast<TColor>(0x123456));
  // This is the colour a protected box is given, so the hook does not count it as an explicit
  // choice. It answers with the style's own background: 3 while enabled, 5 once disabled.
  box->SetColor(cl3DLight);
  EXPECT_EQ(hook->EditBackColor(), static_cast<TColor>(3));
  box->SetEnabled(false);
  EXPECT_EQ(hook->EditBackColor(), static_cast<TColor>(5));
}

// Under the style the boxes show a rounded frame in the edit colours and their arrow button.
TEST_F(ComboHookTest, StyledBoxesRenderWithTheirFrameAndButton) {
  // Makes the style give these boxes their hook, so it comes before the custom style is switched
  // on. FinalizeKCLComboBox at the end takes it back, so that later tests do not inherit it.
  InitializeKCLComboBox();
  fManager->fColors[u"acl_EditBackEnabled"] = 0xFFFFFF;
  fManager->fColors[u"acl_EditBackFocused"] = 0xF0FFFF;
  fManager->fColors[u"acl_EditFrameUnfocused"] = 0xA0A0A0;
  fManager->fColors[u"acl_ControlBasicColorFull"] = 0xC07000;
  // This colour and the disabled frame's are compared exactly below. Both are greys, which read
  // the same whichever way round red and blue are stored.
  fManager->fColors[u"acl_EditBackDisabled"] = 0xE0E0E0;
  fManager->fColors[u"acl_EditFrameDisabled"] = 0xC8C8C8;
  fManager->fColors[u"acl_StyleFontColor"] = 0x303030;
  UseCustomStyle();
  box->Items() = {u"UTF-8", u"Windows-1250"};
  box->SetItemIndex(0);
  other->Items() = {u"Locked"};
  other->SetItemIndex(0);
  // Puts this box in the disabled colours while it stays enabled, as a contrast to the focused box
  // beside it.
  other->SetReadOnly(true);
  box->SetFocus();
  const char* keep = std::getenv("KX_RENDER_KEEP_COMBO");
  const std::string file = keep != nullptr
                               ? std::string(keep)
                               : (std::filesystem::path(::testing::TempDir()) / "kx-styled-combo.png").string();
  RenderFormToPng(*form, String(file.begin(), file.end()));
  TSurfaceRef image(cairo_image_surface_create_from_png(file.c_str()));
  ASSERT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS);
  const TRect edges = form->NonClientEdges();
  // The points probed at x 80 lie well left of the arrow button, which with its margin takes the
  // last 17 pixels.
  const auto at = [&](TControl* AControl, int X, int Y) {
    const TPoint client = form->ScreenToClient(AControl->ClientToScreen(Point(X, Y)));
    return image.RawPixel(edges.Left + client.X, edges.Top + client.Y) & 0xFFFFFFu;
  };
  // The read-only box is filled with the disabled background, the focused one with its own.
  EXPECT_EQ(at(other, 80, 4), ColorToRGB(static_cast<TColor>(0xE0E0E0)) & 0xFFFFFFu);
  EXPECT_NE(at(box, 80, 4), at(other, 80, 4));
  // The rounded frame stands a pixel in, in the outline colour of the state.
  EXPECT_EQ(at(other, 80, 1), ColorToRGB(static_cast<TColor>(0xC8C8C8)) & 0xFFFFFFu);
  FinalizeKCLComboBox();
}


// The hook asks the box to draw the selected item, handing it that item's own data.
TEST_F(ComboHookTest, TheSelectedItemIsDrawnWithItsOwnData) {
  // Notes which item it is asked to draw before passing the message on to the normal handling. The
  // -1 in both fields means that no request has come yet.
  struct TRecordingBox : TKCLComboBox {
    using TKCLComboBox::TKCLComboBox;
    LPARAM drawnData = -1;
    int drawnIndex = -1;
    void Dispatch(TMessage& AMessage) override {
      if (AMessage.Msg == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const TDrawItemStruct*>(AMessage.LParam);
        drawnData = item->itemData;
        drawnIndex = static_cast<int>(item->itemID);
      }
      TKCLComboBox::Dispatch(AMessage);
    }
  };
  auto* list = new TRecordingBox(form.get());
  list->SetParent(form.get());
  list->SetBounds(10, 70, 120, 21);
  list->SetStyle(csDropDownList);
  list->Items() = {u"A", u"B", u"C"};
  // Gives the items 100, 200 and 300, numbers that differ from their indexes, so passing the index
  // or another item's data would show. Item 2 must arrive with 300.
  for (int i = 0; i < 3; ++i) list->Perform(CB_SETITEMDATA, static_cast<WPARAM>(i), 100 * (i + 1));
  list->SetItemIndex(2);
  InitializeKCLComboBox();
  UseCustomStyle();
  // Makes sure that the hook does the painting; otherwise a drawing request from elsewhere could
  // satisfy the checks below.
  ASSERT_NE(dynamic_cast<TKCLCustComboBoxStyleHook*>(list->StyleHook()), nullptr);
  RecordPaint(*list);
  EXPECT_EQ(list->drawnIndex, 2);
  EXPECT_EQ(list->drawnData, 300);
  FinalizeKCLComboBox();
}

TEST_F(ComboHookTest, TheButtonPictureComesFromTheRegisteredComponentImages) {
  auto registry = MakeRef<TKxImageListACe>();
  // The hook finds the images through the application context, so the registry has to be
  // registered there before a hook is made to look for them.
  fContext->RegisterExtension(IKxImageListACe::IID, Ref<IInterface>(static_cast<IKxImageListACe*>(registry.get())));
  registry->Init(Ref<IKxApplicationContext>(fContext.get()));
  UseCustomStyle();
  // A fresh hook, since the fixture's own was made before the registry was registered.
  auto styled = std::make_unique<TKCLCustComboBoxStyleHook>(box);
  ASSERT_NE(styled->ButtonImageList(), nullptr);
  // The very same list is expected, shared with the registry and not copied.
  EXPECT_EQ(styled->ButtonImageList(), registry->GetImageList(u"ComponentImages"));
  // The hook goes first, as it uses an image list that belongs to the registry disposed of next.
  styled.reset();
  registry->Dispose();
}

class ComboListTest : public ComboHookTest {
 protected:
  void SetUp() override {
    ComboHookTest::SetUp();
    hook.reset();  // the box's own hook comes with the style
    InitializeKCLComboBox();
    box->SetStyle(csDropDownList);
  }
  void TearDown() override {
    FinalizeKCLComboBox();
    ComboHookTest::TearDown();
  }
  void Fill(int ACount) {
    box->Items().clear();
    for (int i = 0; i < ACount; ++i) box->Items().push_back(u"Item " + IntToStr(i));
  }
  // Null while the box has a hook of another class or none, so a test switches the custom style on
  // before using it.
  TKCLCustComboBoxStyleHook* Hook() { return dynamic_cast<TKCLCustComboBoxStyleHook*>(box->StyleHook()); }
  TComboBoxList* List() { return box->ListWindow(); }
  // A mouse message to the list at a point of its window (the kernel sends client points).
  void MouseAt(std::uint32_t AMessage, TPoint AAt, WPARAM AButtons = MK_LBUTTON) {
    // The hook's rectangles count from the corner of the list window, border included, while the
    // messages carry client points. With a border of one pixel, the window point (110, 20) is sent
    // as (109, 19).
    const TRect edges = List()->NonClientEdges();
    List()->Perform(AMessage, AButtons, MakeLParam(AAt.X - edges.Left, AAt.Y - edges.Top));
  }
  static TPoint Middle(const TRect& ARect) { return Point((ARect.Left + ARect.Right) / 2, (ARect.Top + ARect.Bottom) / 2); }
  // Tests timers without waiting: the clock is pinned ahead and the messages are processed, so
  // that a timer now due fires.
  void Advance(std::uint32_t AMilliseconds) {
    PinTickCount(GetTickCount() + AMilliseconds);
    ProcessMessages();
  }
  // The index of the first row shown, by which the tests measure scrolling.
  int Top() { return static_cast<int>(List()->Perform(LB_GETTOPINDEX)); }
};

TEST_F(ComboListTest, AListWhoseItemsAllFitHasNoScrollBarOfTheHook) {
  Fill(5);
  UseCustomStyle();
  ASSERT_NE(Hook(), nullptr);
  EXPECT_EQ(Hook()->ListHandle(), List()->Handle());
  box->SetDroppedDown(true);
  EXPECT_TRUE(List()->Visible());
  EXPECT_FALSE(IsScrollBarVisible(List()->Handle(), SB_VERT));
  auto context = TDeviceContext::Create(List()->Width(), List()->Height());
  // Recording must be on before the painting, or there would be no calls to look through.
  context->SetRecording(true);
  List()->PaintTo(context.get(), 0, 0);
  // The parts of the scroll bar are drawn with DrawElement, so its absence means that no bar was
  // painted.
  for (const TCanvasCall& call : context->Calls()) EXPECT_NE(call.Operation, u"DrawElement");
}

TEST_F(ComboListTest, TheThumbStandsForTheRowsShownAndTheRowsLeft) {
  Fill(40);
  UseCustomStyle();
  box->SetDroppedDown(true);
  ASSERT_TRUE(IsScrollBarVisible(List()->Handle(), SB_VERT));
  const int arrow = GetSystemMetrics(SM_CYVTHUMB);
  // 30 rows of 16 pixels and the border: taller than 30, so the bar sits a pixel in.
  ASSERT_EQ(List()->Height(), 30 * 16 + 2);
  const TRect bar = Hook()->ListScrollRect();
  EXPECT_EQ(bar, Rect(List()->Width() - GetSystemMetrics(SM_CXVSCROLL) - 1, 1, List()->Width() - 1, List()->Height() - 1));
  const int track = bar.Height() - 2 * arrow;
  const TRect thumb = Hook()->ListThumbRect();
  // Forty items less the thirty shown.
  EXPECT_EQ(Hook()->InvisibleCount(), 10);
  EXPECT_EQ(thumb.Top, bar.Top + arrow);
  // The 480 is the height of the 30 rows shown at 16 pixels, the 641 that of all 40 rows plus one.
  // The thumb so takes about three quarters of the track between the arrows.
  EXPECT_EQ(thumb.Height(), static_cast<int>(std::lround(480.0 / 641.0 * track)));
  // At the last page the thumb rests on the down arrow.
  List()->Perform(LB_SETTOPINDEX, 10);
  EXPECT_EQ(Hook()->ListThumbRect().Bottom, bar.Bottom - arrow);
  EXPECT_EQ(Hook()->InvisibleCount(), 0);
}

TEST_F(ComboListTest, TheArrowsScrollAndRepeatAfterAPause) {
  Fill(40);
  UseCustomStyle();
  box->SetDroppedDown(true);
  // The press scrolls one row at once. The timer code is 2 during the pause that follows and 6
  // once the repeating has begun.
  MouseAt(WM_LBUTTONDOWN, Middle(Hook()->ListDownRect()));
  EXPECT_EQ(Top(), 1);
  EXPECT_EQ(Hook()->ListTimerCode(), 2);
  // One millisecond short of the 300 ms pause, so nothing may move yet; the next millisecond
  // brings the second row. From then on a row follows every 50 ms.
  Advance(299);
  EXPECT_EQ(Top(), 1);
  Advance(1);
  EXPECT_EQ(Top(), 2);
  EXPECT_EQ(Hook()->ListTimerCode(), 6);
  Advance(50);
  EXPECT_EQ(Top(), 3);
  MouseAt(WM_LBUTTONUP, Middle(Hook()->ListDownRect()), 0);
  EXPECT_EQ(Hook()->ListTimerCode(), 0);
  Advance(500);
  EXPECT_EQ(Top(), 3);
  MouseAt(WM_LBUTTONDOWN, Middle(Hook()->ListUpRect()));
  MouseAt(WM_LBUTTONUP, Middle(Hook()->ListUpRect()), 0);
  EXPECT_EQ(Top(), 2);
  // A list closed while an arrow is held repeats no more.
  MouseAt(WM_LBUTTONDOWN, Middle(Hook()->ListDownRect()));
  // This press had moved the top row from 2 to 3. Closing the list must stop the timer, so the row
  // is still 3 half a second later.
  box->SetDroppedDown(false);
  EXPECT_EQ(Hook()->ListTimerCode(), 0);
  Advance(500);
  EXPECT_EQ(Top(), 3);
  box->SetDroppedDown(true);
  // The wheel: one row a notch, down for a negative turn.
  const int top = Top();
  // The turn travels in the high word of the parameter. Going through 16 bits first keeps the sign
  // of -120 from spreading into the bits above.
  List()->Perform(WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<std::uint16_t>(-120)) << 16, 0);
  EXPECT_EQ(Top(), top + 1);
}

TEST_F(ComboListTest, APressInTheTrackTurnsAPageAndDraggingTheThumbFollowsTheMouse) {
  Fill(40);
  UseCustomStyle();
  box->SetDroppedDown(true);
  const TRect bar = Hook()->ListScrollRect();
  // Two pixels above the down arrow, which is in the track below the thumb while the list stands
  // at its top.
  MouseAt(WM_LBUTTONDOWN, Point(Middle(bar).X, Hook()->ListDownRect().Top - 2));
  // A page would be 29 rows, but 40 items with 30 shown leave 10 to scroll, so it stops there.
  EXPECT_EQ(Top(), 10);  // a page less one row on, as far as the last page
  EXPECT_EQ(Hook()->ListTimerCode(), 4);
  MouseAt(WM_LBUTTONUP, Point(Middle(bar).X, Hook()->ListDownRect().Top - 2), 0);
  List()->Perform(LB_SETTOPINDEX, 0);
  const TRect thumb = Hook()->ListThumbRect();
  // Grabs the thumb two pixels below its top. The hook keeps that distance while dragging, which
  // is why 2 is taken off again in the expected row.
  MouseAt(WM_LBUTTONDOWN, Point(Middle(bar).X, thumb.Top + 2));
  EXPECT_EQ(Hook()->SliderState(), tsThumbBtnVertPressed);
  // The distance the thumb can travel: the track between the arrows less the thumb's own height.
  // Over that distance the top row goes from 0 to 10, so half of it leads to about row 5.
  const int divisor = bar.Height() - 2 * GetSystemMetrics(SM_CYVTHUMB) - thumb.Height();
  const int y = thumb.Top + 2 + divisor / 2;
  MouseAt(WM_MOUSEMOVE, Point(Middle(bar).X, y));
  EXPECT_EQ(Top(), static_cast<int>(std::lround(static_cast<double>(y - 2 - Hook()->ListUpRect().Bottom) / divisor * 10)));
  MouseAt(WM_LBUTTONUP, Point(Middle(bar).X, y), 0);
  EXPECT_EQ(Hook()->SliderState(), tsThumbBtnVertNormal);
}


// The dropped list as the screen shows it (the list window's offscreen image) at each of the
// desktop's densities: each row as high as the box's scaled item height, the last one ending at
// the list's border, and each item's text centred in its row, its accents clear of the top of the
// highlight and no blank strip left under it.
TEST_F(ComboListTest, ADroppedListsTextIsCentredInItsRowsAtEveryDensity) {
  UseCustomStyle();
  for (int ppi : {96, 144, 192}) {
    SCOPED_TRACE(ppi);
    // Set before the form is made, so that the form and its box are built at this density.
    SetPixelsPerInch(ppi);
    auto dialog = std::make_unique<TForm>(nullptr);
    dialog->SetBounds(100, 100, 400, 200);
    auto* after = new TKCLComboBox(dialog.get());
    after->SetParent(dialog.get());
    after->SetStyle(csDropDownList);
    after->SetBounds(10, 10, 200, 21);
    for (const char16_t* item : {u"Ponechať v pôvodnej zložke", u"Presunúť do vybranej zložky", u"Zmazať"})
      after->Items().push_back(item);
    after->SetItemIndex(0);
    dialog->Show();
    // Gives 16, 24 and 32 pixels for the three densities.
    ASSERT_EQ(after->ItemHeight, 16 * ppi / 96);
    after->SetDroppedDown(true);
    ProcessMessages();
    TComboBoxList* list = after->ListWindow();
    ASSERT_NE(list, nullptr);
    const TRect edges = list->NonClientEdges();
    EXPECT_EQ(list->ClientHeight(), 3 * after->ItemHeight) << "room under the last row";
    const auto image = fBackend.WindowContext(list->Handle());
    ASSERT_TRUE(image);
    // Item rectangles are in client points while the image covers the whole list window, so the
    // border is added.
    const auto at = [&](int X, int Y) { return image->Surface().RawPixel(X + edges.Left, Y + edges.Top); };
    for (int row = 0; row < 3; ++row) {
      SCOPED_TRACE(row);
      const TRect rect = list->ItemRect(row);
      EXPECT_EQ(rect.Height(), after->ItemHeight);
      // The text's first and last lines of ink, against the row's own background left of it.
      const std::uint32_t background = at(rect.Left, rect.Top);
      // Stays -1 when the row holds no ink, which the assertion after the scan catches.
      int first = -1, last = -1;
      // Goes down the row line by line and leaves a line at its first pixel that is not
      // background. The first such line sets the top of the ink and the last one its bottom. A
      // pixel is left out at both sides.
      for (int y = rect.Top; y < rect.Bottom; ++y)
        for (int x = rect.Left + 1; x < rect.Right - 1; ++x)
          if (at(x, y) != background) {
            if (first < 0) first = y;
            last = y;
            break;
          }
      ASSERT_GE(first, 0) << "no text drawn";
      const int above = first - rect.Top, below = rect.Bottom - 1 - last;
      EXPECT_GE(above, 1) << "the text touches the row's top";
      // The first two reach from their accents down into their descenders: centred, their ink
      // lies as far from both edges; the last has no descender and rises no higher.
      if (row < 2) EXPECT_LE(std::abs(above - below), 3) << above << " px above the text, " << below << " below";
      else EXPECT_LE(below - above, after->ItemHeight / 4) << above << " px above the text, " << below << " below";
    }
    // Closes the list while its form still exists; the form is destroyed at the end of each pass.
    after->SetDroppedDown(false);
  }
}

// As a user drags it, through the mouse: the thumb the hook draws on the dropped list is the one a
// press takes (the list window's bar answers the presses); held and moved, it is drawn pressed
// under the pointer and the rows follow; let go, it stays there, no longer pressed. At the
// desktop's densities, where the list's bar is scaled and the hook's own measures are not.
class ComboListDragTest : public ComboListTest, public ::testing::WithParamInterface<int> {
 protected:
  // The thumb as the list's painting draws it; Top -1 when none is drawn.
  struct TDrawnThumb {
    TRect Rect{-1, -1, -1, -1};
    bool Pressed = false;
  };
  // Paints the list into a recording context and looks for the thumb among the calls. The seven
  // arguments are element, part, state and the four sides of the rectangle. If several calls
  // match, the last one counts, being the one drawn on top.
  TDrawnThumb Drawn() {
    auto context = TDeviceContext::Create(List()->Width(), List()->Height());
    context->SetRecording(true);
    List()->PaintTo(context.get(), 0, 0);
    // The thumb's element in each of its states: normal, hot, pressed, disabled.
    std::vector<TThemedElementDetails> states;
    // Relies on the four states following one another in the enumeration; that makes index 2 the
    // pressed one.
    for (int state = tsThumbBtnVertNormal; state <= tsThumbBtnVertNormal + 3; ++state)
      states.push_back(StyleServices().GetElementDetails(static_cast<TThemedScrollBar>(state)));
    TDrawnThumb drawn;
    for (const TCanvasCall& call : context->Calls())
      for (std::size_t i = 0; i < states.size(); ++i)
        if (call.Operation == u"DrawElement" && call.Args.size() == 7 && call.Args[0] == states[i].Element &&
            call.Args[1] == states[i].Part && call.Args[2] == states[i].State) {
          drawn.Rect = Rect(call.Args[3], call.Args[4], call.Args[5], call.Args[6]);
          drawn.Pressed = i == 2;
        }
    return drawn;
  }
  // A point of the list's window on the screen.
  TPoint OnScreen(TPoint AAt) { return Point(List()->Left() + AAt.X, List()->Top() + AAt.Y); }
};

TEST_P(ComboListDragTest, TheDrawnThumbIsTakenFollowsThePointerPressedAndLetsGoUnpressed) {
  SetPixelsPerInch(GetParam());
  Fill(60);
  UseCustomStyle();
  box->SetDroppedDown(true);
  ASSERT_TRUE(IsScrollBarVisible(List()->Handle(), SB_VERT));
  const TDrawnThumb start = Drawn();
  ASSERT_GE(start.Rect.Top, 0) << "no thumb drawn";
  EXPECT_FALSE(start.Pressed);
  // Aims at the thumb that was drawn, not at the one the hook reports, so that a press which
  // misses the picture is found out.
  const TPoint grab = OnScreen(Point((start.Rect.Left + start.Rect.Right) / 2, (start.Rect.Top + start.Rect.Bottom) / 2));
  TMouseInjector::Move(grab);
  TMouseInjector::Down(mbLeft, grab);
  ASSERT_TRUE(box->DroppedDown()) << "a press on the list's bar closed the list";
  // Moves down in six steps of 20 pixels, as a real drag sends several moves and not one jump.
  for (int dy = 20; dy <= 120; dy += 20) TMouseInjector::Move(Point(grab.X, grab.Y + dy));
  const TDrawnThumb held = Drawn();
  // The thumb stands at a row: within half a row's travel of the pointer. A page is half the 60
  // rows, so the thumb is half the track and travels its own length over the 30 rows beyond it.
  const double halfRow = start.Rect.Height() / 30.0 / 2;
  // A thumb 240 pixels high travels 8 pixels a row, so it may stand 4 away from the pointer, and
  // one more is allowed for rounding.
  EXPECT_NEAR(held.Rect.Top, start.Rect.Top + 120, halfRow + 1) << "the thumb held 120 px down is not under the pointer";
  EXPECT_EQ(held.Rect.Height(), start.Rect.Height());
  EXPECT_TRUE(held.Pressed) << "the dragged thumb is not drawn pressed";
  // Kept for comparison after the release, which must not scroll the rows any further.
  const int heldTop = Top();
  EXPECT_GT(heldTop, 0) << "the rows did not follow the dragged thumb";
  TMouseInjector::Up(mbLeft, Point(grab.X, grab.Y + 120));
  const TDrawnThumb let = Drawn();
  EXPECT_NEAR(let.Rect.Top, held.Rect.Top, 1) << "the thumb let go moved from where it was held";
  EXPECT_FALSE(let.Pressed) << "the thumb let go is still drawn pressed";
  EXPECT_EQ(Top(), heldTop);
  EXPECT_TRUE(box->DroppedDown()) << "letting the thumb go closed the list";
}

// An arrow of the dropped list's bar pressed through the mouse is drawn pressed while it is held
// (the rows scrolling), and not once it is let go.
TEST_P(ComboListDragTest, AHeldArrowIsDrawnPressed) {
  SetPixelsPerInch(GetParam());
  Fill(60);
  UseCustomStyle();
  box->SetDroppedDown(true);
  TScrollBarLayout layout;
  // Asks the window itself where its arrows are, since that is the bar that answers the presses;
  // the hook must draw its arrows in the same place.
  ASSERT_TRUE(GetScrollBarLayout(List()->Handle(), SB_VERT, layout));
  // Whether the painting draws the arrow element in that state over that rectangle.
  const auto drawn = [&](TThemedScrollBar AState, const TRect& ARect) {
    auto context = TDeviceContext::Create(List()->Width(), List()->Height());
    context->SetRecording(true);
    List()->PaintTo(context.get(), 0, 0);
    const TThemedElementDetails details = StyleServices().GetElementDetails(AState);
    for (const TCanvasCall& call : context->Calls())
      if (call.Operation == u"DrawElement" &&
          call.Args == std::vector<int>{details.Element, details.Part, details.State, ARect.Left, ARect.Top, ARect.Right, ARect.Bottom})
        return true;
    return false;
  };
  struct TCase {
    TRect Arrow;
    TThemedScrollBar Pressed;
    int Step;
  };
  // The down arrow goes first: the list starts at row 0, where the up arrow has nothing to scroll.
  // The first step leads to row 1 and the second back to 0.
  for (const TCase& c : {TCase{layout.LineDown, tsArrowBtnDownPressed, 1}, TCase{layout.LineUp, tsArrowBtnUpPressed, -1}}) {
    const int before = Top();
    const TPoint at = OnScreen(Point((c.Arrow.Left + c.Arrow.Right) / 2, (c.Arrow.Top + c.Arrow.Bottom) / 2));
    TMouseInjector::Move(at);
    TMouseInjector::Down(mbLeft, at);
    EXPECT_EQ(Top(), before + c.Step);
    EXPECT_TRUE(drawn(c.Pressed, c.Arrow)) << "the held arrow is not drawn pressed";
    TMouseInjector::Up(mbLeft, at);
    EXPECT_FALSE(drawn(c.Pressed, c.Arrow)) << "the arrow let go is still drawn pressed";
    // The next arrow can be pressed only on an open list, so the test stops here if the list has
    // closed.
    ASSERT_TRUE(box->DroppedDown());
  }
}

// Runs both tests at normal and at double density, to show a thumb or arrow drawn in one place and
// pressed in another once the bar is scaled.
INSTANTIATE_TEST_SUITE_P(Densities, ComboListDragTest, ::testing::Values(96, 192));

}  // namespace
}  // namespace kx::test
