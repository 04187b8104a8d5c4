/*
 * Drives cell editing in the multi grid on a shown form with two records: editor styles, pick
 * lists, number and date typing, the calendar, the clipboard, and which keys the editor keeps or
 * leaves to the grid. Edit() moves to a column and returns the editor. The grid uses one editor
 * for these cells, so a reference taken for one column still serves after moving to another. Keys
 * go in as key-down calls and characters as WM_CHAR messages, and some tests need both for one
 * keystroke. Leaving a cell writes its pending text, which is why several tests move away before
 * they read the field.
 */
#include "bizgrids/uKxMultiGridEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/KxDialogs.h"
#include "app/KxScriptedDialogs.h"
#include "bizgrids/uKxMultiGridTypedColumns.h"
#include "controls/ControlsTestSupport.h"
#include "controls/uKCLPopupWindow.h"
#include "core/iDateTime.h"
#include "core/iFormatSettings.h"
#include "core/uCoreFunc.h"
#include "MultiGridTestSupport.h"
#include "fakes/ArrayDataSet.h"
#include "platform/db/DB.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"
#include "platform/ui/OffscreenBackend.h"
#include "platform/ui/SystemServices.h"

namespace kx::test {
namespace {

// One record with a text, an integer shown with thousand separators, a float with two decimals,
// a date and a pick-list field, each in a column of a grid on a shown form.
class KxMultiGridEditor : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // The scripted dialogs are installed before the grid exists, so that a message raised by the
    // grid does not wait for a user.
    fDialogs = MakeRef<TKxScriptedDialogs>();
    SetDialogs(fDialogs);
    fFS = KRLFormatSettings::New();
    fData.FieldDefs().Add(u"NAME", ftString, 20);
    fData.FieldDefs().Add(u"QTY", ftInteger);
    fData.FieldDefs().Add(u"PRICE", ftFloat);
    fData.FieldDefs().Add(u"DAY", ftDateTime);
    fData.FieldDefs().Add(u"KIND", ftString, 20);
    fData.Open();
    // These two settings lie behind the number tests: the grouping that appears while typing in
    // QTY, and the limit of two decimals in PRICE.
    static_cast<TIntegerField*>(fData.FieldByName(u"QTY"))->SetDisplayFormat(u"#,##0");
    static_cast<TFloatField*>(fData.FieldByName(u"PRICE"))->SetPrecision(2);
    fData.AppendRecord({String(u"Apple"), 12, 3.5, CFxDate::EncodeDate(2024, 1, 15), String(u"Pear")});
    // The second record gives the tests somewhere to move to, and makes "all selected" a count of
    // 2.
    fData.AppendRecord({String(u"Plum"), 7, 1.25, CFxDate::EncodeDate(2024, 2, 1), String(u"Fig")});
    // Appending leaves the data set on the last record. The tests expect to start on Apple.
    fData.First();
    fSource = std::make_unique<TDataSource>(nullptr);
    fSource->SetDataSet(&fData);
    fForm = std::make_unique<TForm>(nullptr);
    fForm->SetBounds(0, 0, 560, 200);
    fGrid = new TKxMultiGrid(fForm.get());
    fGrid->SetBounds(0, 0, 540, 160);
    fGrid->SetParent(fForm.get());
    fGrid->SetDataSource(fSource.get());
    fName = &Add<TKxMultiGridColumn>(u"NAME", 0, 110);
    fQty = &Add<TKxMultiGridColumn>(u"QTY", 1, 90);
    fPrice = &Add<TKxMultiGridColumn>(u"PRICE", 2, 90);
    fDay = &Add<TKxMultiGridDateColumn>(u"DAY", 3, 100);
    fKind = &Add<TKxMultiGridColumn>(u"KIND", 4, 100);
    fKind->SetKind(ckCombo);
    for (const char16_t* item : {u"Apple", u"Apricot", u"Banana", u"Fig", u"Pear"}) fKind->PickList().Add(item);
    fForm->Show();
    // The form is shown first because a control needs a visible window to take the focus. Edit
    // mode then lets Edit() bring up the editor.
    fGrid->SetFocus();
    fGrid->SetEditMode(true);
    // Beeps from the preparation are dropped, so that a test can count its own from zero.
    ClearRecordedBeeps();
  }
  void TearDown() override {
    // The unique pointers own the columns during the test. They must give them up before the form
    // destroys the grid, or the columns would have two owners.
    HandColumnsToTheirGrid(fColumns);
    fForm.reset();
    // The source goes after the form, since the grid on the form refers to it until it is
    // destroyed.
    fSource.reset();
    SetDialogs(nullptr);
    FinalizeKxMultiGrid();
    ControlsTest::TearDown();
  }
  template <class T>
  T& Add(const String& AField, int AOrder, int AWidth) {
    return AddMultiGridColumn<T>(fGrid, fColumns, AField, AOrder, AWidth);
  }
  TKxInplaceEdit& Edit(TKxMultiGridCustomColumn* AColumn) { return EditMultiGridCell(fGrid, AColumn); }
  // Sends only the character message, without the key-down before it. A key that the editor
  // handles in both places, such as Backspace, has to be sent by Key as well.
  static void Type(TKxInplaceEdit& AEditor, StringView AText) {
    for (char16_t c : AText) AEditor.Perform(WM_CHAR, c, 0);
  }
  // The key is a copy, so constants can be passed, and a change made to it while it is handled is
  // not seen by the test.
  static void Key(TKxInplaceEdit& AEditor, std::uint16_t AKey, TShiftState AShift = {}) {
    AEditor.KeyDown(AKey, AShift);
  }
  String Grouped(StringView ADigits) const {
    String result;
    const auto length = ADigits.size();
    for (std::size_t i = 0; i < length; ++i) {
      // A separator goes before a digit when the digits still to come, itself included, are a
      // multiple of three. For 1234567 that holds at i = 1 with six left and at i = 4 with three
      // left, giving 1, 234 and 567.
      if (i > 0 && (length - i) % 3 == 0) result += fFS.ThousandSeparator;
      result += ADigits[i];
    }
    return result;
  }
  static String DateText(TDateTime ADate) { return CFxDate::DateToStr(ADate, CFxDateTime::DefDateFormat()); }
  // Expected numbers are written with a comma and converted here, so the tests pass whichever
  // decimal separator the format settings use.
  String Decimal(StringView AText) const {
    String result(AText);
    for (char16_t& c : result)
      if (c == u',') c = fFS.DecimalSeparator;
    return result;
  }

  // Members are destroyed in reverse order, so the data set declared first outlives the source and
  // the form that use it.
  test::TArrayDataSet fData;
  std::unique_ptr<TDataSource> fSource;
  std::unique_ptr<TForm> fForm;
  TKxMultiGrid* fGrid = nullptr;
  // Owns the columns that Add creates. The pointers below only borrow them, and one test frees a
  // column through this list.
  std::vector<std::unique_ptr<TKxMultiGridCustomColumn>> fColumns;
  TKxMultiGridCustomColumn* fName = nullptr;
  TKxMultiGridCustomColumn* fQty = nullptr;
  TKxMultiGridCustomColumn* fPrice = nullptr;
  // Typed as a date column, because the calendar test needs its DropDown, PopupWindow and CloseUp.
  TKxMultiGridDateColumn* fDay = nullptr;
  TKxMultiGridCustomColumn* fKind = nullptr;
  Ref<TKxScriptedDialogs> fDialogs;
  TFormatSettings fFS;
};

TEST_F(KxMultiGridEditor, EditStylesFollowTheColumns) {
  struct Case {
    TKxGridColumtKind Kind;
    TKxColumnButtonStyle Button;
    TKxEditStyle Expected;
  };
  // With cbsAuto the kind of the column decides. An explicit button style wins over it:
  // cbsEllipsis gives a text cell a button, and cbsNone takes the list away from a combo cell.
  const Case cases[] = {
      {ckText, TKxColumnButtonStyle::cbsAuto, TKxEditStyle::esSimple},
      {ckLookup, TKxColumnButtonStyle::cbsAuto, TKxEditStyle::esPickList},
      {ckCombo, TKxColumnButtonStyle::cbsAuto, TKxEditStyle::esPickList},
      {ckUser, TKxColumnButtonStyle::cbsAuto, TKxEditStyle::esEllipsis},
      {ckText, TKxColumnButtonStyle::cbsEllipsis, TKxEditStyle::esEllipsis},
      {ckCombo, TKxColumnButtonStyle::cbsNone, TKxEditStyle::esSimple},
  };
  for (const Case& c : cases) {
    fName->SetKind(c.Kind);
    fName->SetButtonStyle(c.Button);
    // The style is read when the cell is entered, so each pass opens the cell anew after changing
    // the column.
    TKxInplaceEdit& editor = Edit(fName);
    EXPECT_EQ(editor.EditStyle(), c.Expected) << int(c.Kind) << " " << int(c.Button);
    EXPECT_EQ(editor.Button()->Visible(), c.Expected != TKxEditStyle::esSimple);
    EXPECT_TRUE(editor.Visible());
  }
}

TEST_F(KxMultiGridEditor, ContentsTextLimitAndDecimals) {
  TKxInplaceEdit& editor = Edit(fName);
  EXPECT_EQ(editor.Text(), u"Apple");
  EXPECT_EQ(editor.MaxLength(), fName->GetEditLimit());
  EXPECT_EQ(editor.DecimalPlaces(), 0);
  // The column's Left and Top count from the corner of the row's cell area, so both are added to
  // get the place of the editor in the grid.
  const TRect area = fGrid->GetCellAreaRect(fGrid->VisualRow(fGrid->RowIndex()));
  EXPECT_EQ(editor.BoundsRect(), Rect(area.Left + fName->Left(), area.Top + fName->Top(),
                                      area.Left + fName->Left() + fName->Width(), area.Top + fName->Top() + fName->Height()));

  Edit(fPrice);
  EXPECT_EQ(editor.DecimalPlaces(), 2) << "the float field's precision";
  fGrid->OnGetCellDecimalPlaces = [](TObject*, TKxMultiGridCustomColumn*&, std::uint8_t& APlaces) { APlaces = 4; };
  // Leaving PRICE and coming back makes the editor ask for the decimals again, now with the event
  // in place.
  Edit(fName);
  Edit(fPrice);
  EXPECT_EQ(editor.DecimalPlaces(), 4) << "the grid's event answers alone";
  // The event would still answer 4 here, but it does not count for an integer field.
  Edit(fQty);
  EXPECT_EQ(editor.DecimalPlaces(), 0) << "only float cells count decimals";
}

TEST_F(KxMultiGridEditor, PickListHeightAndIncrementalSearch) {
  TKxInplaceEdit& editor = Edit(fKind);
  ASSERT_EQ(editor.EditStyle(), TKxEditStyle::esPickList);
  // The list from SetUp contains Pear, the stored text. It is replaced by three other items, so
  // that the first drop-down finds nothing to select.
  fKind->PickList().Clear();
  for (const char16_t* item : {u"Apple", u"Apricot", u"Banana"}) fKind->PickList().Add(item);
  editor.DropDownList();
  ASSERT_TRUE(editor.ListVisible());
  EXPECT_EQ(editor.PickList()->Height(), 37) << "3 items of 11 pixels and 4";
  EXPECT_EQ(editor.PickList()->ItemIndex(), -1) << "the stored text is no item";
  editor.CloseUpList(false);
  for (const char16_t* item : {u"Cherry", u"Date", u"Fig", u"Grape", u"Kiwi", u"Lemon", u"Pear"})
    fKind->PickList().Add(item);
  editor.DropDownList();
  // Ten items are capped at seven rows: 7 * 11 + 4 = 81.
  EXPECT_EQ(editor.PickList()->Height(), 81) << "10 items show DropDownRows 7";
  EXPECT_EQ(editor.PickList()->ItemIndex(), 9) << "the stored text is selected";

  // The search measures pauses by the tick count. With the clock pinned, the keys have no time
  // between them until the test moves it.
  TClockPin pin;
  pin.TickCount(100000);
  TKxPopupListbox& list = *editor.PickList();
  // KeyPress takes the key by reference and sets it to 0, so the variable is loaded again before
  // every call.
  char16_t key = u'a';
  list.KeyPress(key);
  EXPECT_EQ(key, 0) << "the search consumes the key";
  key = u'p';
  list.KeyPress(key);
  EXPECT_EQ(list.SearchText(), u"ap");
  EXPECT_EQ(list.ItemIndex(), 0) << "the first item beginning with ap";
  key = u'r';
  list.KeyPress(key);
  EXPECT_EQ(list.ItemIndex(), 1);
  // The last key came at 100000, so 2001 ms have passed, just over the limit. The k then starts a
  // new search instead of extending "apr".
  pin.TickCount(102001);
  key = u'k';
  list.KeyPress(key);
  EXPECT_EQ(list.SearchText(), u"k") << "a pause above 2000 ms starts anew";
  EXPECT_EQ(list.ItemIndex(), 7);
  // The k and the first 31 of these x fill the search text to its limit of 32, and the rest are
  // ignored.
  for (int i = 0; i < 40; ++i) {
    key = u'x';
    list.KeyPress(key);
  }
  EXPECT_EQ(list.SearchText().size(), 32u);
  // Backspace clears the whole search text, not just its last character.
  key = 8;
  list.KeyPress(key);
  EXPECT_TRUE(list.SearchText().empty());

  // Item 4 is Date. Closing with true writes it to the field, while the earlier close with false
  // only hid the list.
  list.SetItemIndex(4);
  editor.CloseUpList(true);
  EXPECT_FALSE(editor.ListVisible());
  EXPECT_FALSE(list.Visible());
  EXPECT_EQ(fData.FieldByName(u"KIND")->AsString(), u"Date") << "an accepted choice is written";
}

TEST_F(KxMultiGridEditor, LiveThousandSeparatorsKeepTheCaretBehindTheDigit) {
  TKxInplaceEdit& editor = Edit(fQty);
  ASSERT_TRUE(editor.Focused());
  // With the stored 12 selected, the first digit replaces it instead of being added to it.
  editor.SelectAll();
  const String digits = u"1234567";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    editor.Perform(WM_CHAR, digits[i], 0);
    // The text is regrouped after each digit, and the caret has to allow for new separators. The
    // fourth digit makes the text five characters long, so the caret must be at 5, not 4.
    const String expected = Grouped(StringView(digits).substr(0, i + 1));
    EXPECT_EQ(editor.Text(), expected);
    EXPECT_EQ(editor.SelStart(), static_cast<int>(expected.size())) << "after " << i + 1 << " digits";
    EXPECT_EQ(editor.SelLength(), 0);
  }
  // Moving to another cell writes the number, and the separators must not get in its way.
  Edit(fName);
  EXPECT_EQ(fData.FieldByName(u"QTY")->AsInteger(), 1234567);
}

TEST_F(KxMultiGridEditor, CompletionFromThePickList) {
  fName->SetKind(ckLookup);
  // Completion works from the pick list even without a button to open it.
  fName->SetButtonStyle(TKxColumnButtonStyle::cbsNone);
  for (const char16_t* item : {u"Apple", u"Apricot", u"Banana"}) fName->PickList().Add(item);
  TKxInplaceEdit& editor = Edit(fName);
  editor.SelectAll();
  Type(editor, u"b");
  // The typed b takes on the spelling of the item, so the text starts with a capital B. The other
  // five letters are selected, and the next key would replace them.
  EXPECT_EQ(editor.Text(), u"Banana");
  EXPECT_EQ(editor.SelStart(), 1);
  EXPECT_EQ(editor.SelLength(), 5) << "the completed tail is selected";
  // A real Backspace arrives as a key-down and then as a character, so both are sent, in that
  // order.
  Key(editor, VK_BACK);
  editor.Perform(WM_CHAR, VK_BACK, 0);
  EXPECT_EQ(editor.Text(), u"B") << "Backspace removes the tail without completing again";
}

TEST_F(KxMultiGridEditor, NumberCheckDecimalsExponentAndBounds) {
  TKxInplaceEdit& editor = Edit(fPrice);
  editor.SelectAll();
  Type(editor, u"12.34");
  EXPECT_EQ(editor.Text(), Decimal(u"12,34")) << "\".\" types the decimal separator";
  EXPECT_TRUE(RecordedBeeps().empty());
  Type(editor, u"5");
  EXPECT_EQ(editor.Text(), Decimal(u"12,34")) << "a third decimal is refused";
  EXPECT_EQ(RecordedBeeps().size(), 1u);
  // The caret stands between the decimals, so an E here would make 12,3E4.
  editor.SetSel(4, 4);
  EXPECT_TRUE(editor.IsValidChar(u'E')) << "the exponent ends the decimals: 1,23E5 passes";

  double low = 0;
  double high = 0;
  // The bounds are captured by reference, so the test can change low and high without setting the
  // event again.
  fGrid->OnGetBoundaryValues = [&](TObject* ASender, TKxMultiGridCustomColumn*& AColumn, double& AMin, double& AMax) {
    EXPECT_EQ(ASender, &editor);
    EXPECT_EQ(AColumn, fPrice);
    AMin = low;
    AMax = high;
  };
  low = 0;
  high = 100;
  // With everything selected, a 9 would replace the text, and 9 lies between 0 and 100.
  // IsValidChar only judges the result and leaves the text as it is.
  editor.SelectAll();
  EXPECT_TRUE(editor.IsValidChar(u'9'));
  editor.SetSel(5, 5);
  EXPECT_FALSE(editor.IsValidChar(u'9')) << "12,349 has three decimals";
  editor.SetSel(0, 0);
  EXPECT_FALSE(editor.IsValidChar(u'9')) << "912,34 lies above the bound";
}

TEST_F(KxMultiGridEditor, DateKeysStepAndTypeSeparators) {
  TClockPin pin;
  // The half day puts the clock at noon. Typing t must still give the plain date, which the exact
  // comparison with the field checks below.
  pin.Now(CFxDate::EncodeDate(2024, 3, 20) + 0.5);
  TKxInplaceEdit& editor = Edit(fDay);
  const String start = DateText(CFxDate::EncodeDate(2024, 1, 15));
  ASSERT_EQ(editor.Text(), start);
  struct Case {
    TShiftState Shift;
    TDateTime Expected;
  };
  // Plus alone adds a day, with Shift a month and with Shift+Ctrl a year. Ctrl alone leaves the
  // date unchanged.
  const Case cases[] = {
      {{}, CFxDate::EncodeDate(2024, 1, 16)},
      {{ssShift}, CFxDate::EncodeDate(2024, 2, 15)},
      {{ssShift, ssCtrl}, CFxDate::EncodeDate(2025, 1, 15)},
      {{ssCtrl}, CFxDate::EncodeDate(2024, 1, 15)},
  };
  for (const Case& c : cases) {
    // Every pass puts 15 January back into the field and reloads the editor, so the steps do not
    // add up.
    fData.Edit();
    fData.FieldByName(u"DAY")->SetAsDateTime(CFxDate::EncodeDate(2024, 1, 15));
    editor.UpdateContents();
    std::uint16_t key = VK_ADD;
    editor.KeyDown(key, c.Shift);
    EXPECT_EQ(editor.Text(), DateText(c.Expected)) << c.Shift.Bits();
  }
  // All the text is selected, so an accepted plus would have replaced the date.
  editor.SelectAll();
  Type(editor, u"+");
  EXPECT_EQ(editor.Text(), DateText(CFxDate::EncodeDate(2024, 1, 15))) << "main-keyboard plus types nothing";
  // Unlike the numbers above, this reaches the field at once, without leaving the cell.
  Type(editor, u"t");
  EXPECT_EQ(editor.Text(), DateText(CFxDate::EncodeDate(2024, 3, 20)));
  EXPECT_DOUBLE_EQ(fData.FieldByName(u"DAY")->AsDateTime(), CFxDate::EncodeDate(2024, 3, 20));
  editor.SetSel(2, 2);
  Type(editor, u",");
  Type(editor, u"/");
  // Both the comma and the slash turn into the date separator, so two of them stand from position
  // 2 on.
  EXPECT_EQ(editor.Text().substr(2, 2), String(2, fFS.DateSeparator));
}

TEST_F(KxMultiGridEditor, TheDateCellsCalendarOpensUnderTheEditorAndHandsTheDateBack) {
  TKxInplaceEdit& editor = Edit(fDay);
  EXPECT_EQ(editor.Button()->ImageIndex(), 26) << "the calendar glyph";
  editor.SetFocus();
  // The data set is put into edit state before the calendar opens, so that the chosen date can be
  // written.
  fData.Edit();
  fDay->DropDown();
  TKCLPopupCalendar* calendar = fDay->PopupWindow();
  ASSERT_TRUE(calendar->Visible());
  // The lower left corner of the editor in screen coordinates is where the calendar must have its
  // upper left corner.
  EXPECT_EQ(calendar->BoundsRect().TopLeft(), editor.ClientToScreen(Point(0, editor.Height())))
      << "under the cell";
  EXPECT_TRUE(editor.DatePopupVisible());
  EXPECT_FALSE(CaretVisible()) << "no caret while the calendar has the keys";
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::filesystem::path folder = keep != nullptr ? keep : ::testing::TempDir();
  const std::string file = (folder / "kx-multigrid-date-calendar.png").string();
  RenderFormToPng(*calendar, String(file.begin(), file.end()));
  EXPECT_TRUE(std::filesystem::exists(file));

  const TDateTime chosen = CFxDate::EncodeDate(2024, 5, 9);
  // The calendar takes its value as an interface, so the date is wrapped in a popup value object
  // first.
  const Ref<IKxPopupValue<TDate>> value(MakeRef<TKxPopupValue<TDate>>(chosen).get());
  calendar->SetValue(Ref<IInterface>(static_cast<IInterface*>(value.get())));
  // Closing with true accepts the date, which reaches both the editor and the field and brings
  // focus and caret back.
  fDay->CloseUp(true);
  EXPECT_FALSE(editor.DatePopupVisible());
  EXPECT_TRUE(editor.Focused());
  EXPECT_TRUE(CaretVisible());
  EXPECT_EQ(editor.Text(), DateText(chosen));
  EXPECT_EQ(editor.SelLength(), static_cast<int>(editor.Text().size())) << "the date selected whole";
  EXPECT_DOUBLE_EQ(fData.FieldByName(u"DAY")->AsDateTime(), chosen);

  // The editor is shared, so the calendar image must not stay on its button in the next cell.
  Edit(fName);
  EXPECT_EQ(editor.Button()->ImageIndex(), 2);
}

TEST_F(KxMultiGridEditor, KeysGoingToTheGridOrStaying) {
  std::vector<std::uint16_t> gridKeys;
  // Collects the keys that get through to the grid. An empty list means that the editor kept the
  // key for itself.
  fGrid->OnKeyDown = [&](TObject*, std::uint16_t& AKey, TShiftState) { gridKeys.push_back(AKey); };
  TKxInplaceEdit& editor = Edit(fName);
  editor.SelectAll();
  // Left both collapses the selection and reaches the grid.
  Key(editor, VK_LEFT);
  EXPECT_EQ(editor.SelStart(), 0);
  EXPECT_EQ(editor.SelLength(), 0) << "Left with all selected puts the caret at the start";
  EXPECT_EQ(gridKeys, std::vector<std::uint16_t>{VK_LEFT});
  gridKeys.clear();

  editor.SelectAll();
  // Return as a character switches between all selected and nothing selected, and the text stays
  // as it is.
  editor.Perform(WM_CHAR, u'\r', 0);
  EXPECT_EQ(editor.SelLength(), 0) << "Return with all selected drops the selection";
  editor.Perform(WM_CHAR, u'\r', 0);
  EXPECT_EQ(editor.SelLength(), 5) << "and selects all again";
  EXPECT_EQ(editor.Text(), u"Apple");

  const int width = fName->Width();
  Key(editor, VK_LEFT, TShiftState{ssShift, ssAlt});
  EXPECT_EQ(fName->Width(), width - 2) << "Shift+Alt+Left narrows the column";

  Type(editor, u"x");
  ASSERT_TRUE(editor.Modified());
  gridKeys.clear();
  // Esc takes two steps: the key-down is held back from the grid because the text is modified, and
  // the character 27 restores the stored text.
  Key(editor, VK_ESCAPE);
  EXPECT_TRUE(gridKeys.empty()) << "the first Esc stays with the editor";
  editor.Perform(WM_CHAR, 27, 0);
  EXPECT_EQ(editor.Text(), u"Apple") << "Esc restores the stored text";
  EXPECT_EQ(editor.SelLength(), 5);
  // The flag is cleared by hand, so that the next Esc finds nothing to undo and goes on to the
  // grid.
  editor.SetModified(false);
  Key(editor, VK_ESCAPE);
  EXPECT_EQ(gridKeys, std::vector<std::uint16_t>{VK_ESCAPE}) << "the second Esc goes to the grid";
}

TEST_F(KxMultiGridEditor, CtrlReturnInAnEllipsisCellRunsTheButtonAction) {
  int actions = 0;
  fName->SetButtonStyle(TKxColumnButtonStyle::cbsEllipsis);
  fName->OnUserActionEvent = [&](TKxMultiGridCustomColumn*) { ++actions; };
  TKxInplaceEdit& editor = Edit(fName);
  // The key does the same as a press on the ellipsis button, so the column's user action must run
  // exactly once.
  std::uint16_t key = VK_RETURN;
  editor.KeyDown(key, TShiftState{ssCtrl});
  EXPECT_EQ(actions, 1);
}

TEST_F(KxMultiGridEditor, ClipboardOnACellThatCannotChangeIsCancelled) {
  TKxInplaceEdit& editor = Edit(fName);
  Clipboard().SetAsText(u"Kiwi");
  editor.SelectAll();
  editor.Perform(WM_PASTE, 0, 0);
  EXPECT_EQ(editor.Text(), u"Kiwi");
  EXPECT_TRUE(fGrid->EditTextModified()) << "the grid holds the pasted text";
  // Moving away ends the edit of the pasted text, so the QTY cell starts with its own 12.
  TKxInplaceEdit& again = Edit(fQty);
  // The column turns read-only while its editor is already open, so the paste itself has to check
  // whether the cell may change.
  fQty->SetReadOnly(true);
  again.SelectAll();
  EXPECT_THROW(again.Perform(WM_PASTE, 0, 0), EAbort) << "a cell that cannot change cancels silently";
  EXPECT_EQ(again.Text(), u"12");
  fQty->SetReadOnly(false);
}

TEST_F(KxMultiGridEditor, GridKeysFromTheEditorSelectDeleteAndMove) {
  // Without goMultiSelect there would be no selection of several rows to test.
  fGrid->SetOptions(fGrid->Options() | MgOption(TKxMultiGridOption::goMultiSelect));
  TKxInplaceEdit& editor = Edit(fName);
  Key(editor, u'A', TShiftState{ssCtrl});
  EXPECT_EQ(fGrid->SelectedRows().Count(), 2) << "Ctrl+A selects all";
  Key(editor, u'A', TShiftState{ssCtrl, ssShift});
  EXPECT_EQ(fGrid->SelectedRows().Count(), 0) << "Ctrl+Shift+A unselects all";
  Key(editor, VK_INSERT, TShiftState{ssCtrl});
  EXPECT_EQ(fGrid->SelectedRows().Count(), 2) << "Ctrl+Insert selects all";
  Key(editor, VK_DELETE, TShiftState{ssCtrl});
  EXPECT_EQ(fGrid->SelectedRows().Count(), 0) << "Ctrl+Delete clears the selection";
  Key(editor, VK_DELETE);
  EXPECT_EQ(fData.RecordCount(), 2) << "Delete alone deletes nothing";

  Edit(fName);
  // The editor is taken from the grid again for each move, since moving to another record may
  // change the cell being edited.
  Key(*fGrid->InplaceEdit(), VK_DOWN);
  EXPECT_EQ(fData.RecNo(), 2);
  Key(*fGrid->InplaceEdit(), VK_UP);
  EXPECT_EQ(fData.RecNo(), 1);
  // ChildKey returns true when the grid takes the key. False leaves End to the editor, to move its
  // caret.
  EXPECT_TRUE(fGrid->ChildKey(fGrid->InplaceEdit(), VK_END) == false) << "End without Ctrl stays with the editor";
}

TEST_F(KxMultiGridEditor, ChildKeysTabF2AndEscape) {
  TKxInplaceEdit& editor = Edit(fName);
  EXPECT_TRUE(fGrid->ChildKey(&editor, VK_TAB));
  EXPECT_EQ(fGrid->SelectedColumn(), fQty) << "Tab moves to the next editable column";
  EXPECT_TRUE(fGrid->ChildKey(&editor, VK_F2));
  EXPECT_FALSE(fGrid->EditMode()) << "F2 toggles edit mode";
  EXPECT_TRUE(fGrid->ChildKey(&editor, VK_F2));
  EXPECT_TRUE(fGrid->EditMode());

  // Edit mode is back on after the second F2, which the cell needs before its list can open.
  Edit(fKind).DropDownList();
  ASSERT_TRUE(fGrid->InplaceEdit()->ListVisible());
  EXPECT_TRUE(fGrid->ChildKey(fGrid->InplaceEdit(), VK_ESCAPE));
  EXPECT_FALSE(fGrid->InplaceEdit()->ListVisible()) << "Esc closes an open list first";
  // Esc closed the list without accepting anything, so the field still has its old text.
  EXPECT_EQ(fData.FieldByName(u"KIND")->AsString(), u"Pear");

  // The field is changed directly, without the editor, so only the record has something to cancel.
  fData.Edit();
  fData.FieldByName(u"NAME")->SetAsString(u"Changed");
  fGrid->GridAction(17);
  EXPECT_EQ(fData.State(), dsBrowse);
  EXPECT_EQ(fData.FieldByName(u"NAME")->AsString(), u"Apple") << "Esc in the grid cancels the record";
  EXPECT_FALSE(fGrid->EditMode()) << "and leaves edit mode";
}

TEST_F(KxMultiGridEditor, TabWrapsOnlyWhereTheGridCanGoOn) {
  // Without appending, the last cell of the last record is a real end, and Tab has nowhere to go
  // inside the grid.
  fGrid->SetOptions(fGrid->Options() & ~MgOption(TKxMultiGridOption::goAllowAppend));
  fData.Last();
  Edit(fKind);
  EXPECT_TRUE(fGrid->CanWrapTab(TShiftState())) << "Tab at the last cell of the last record is passed on";
  // Backwards there are still cells before this one, so Shift+Tab stays in the grid.
  EXPECT_FALSE(fGrid->CanWrapTab(TShiftState{ssShift}));
  fGrid->SetOptions(fGrid->Options() | MgOption(TKxMultiGridOption::goAllowAppend));
  EXPECT_FALSE(fGrid->CanWrapTab(TShiftState())) << "unless appending is allowed";
  fData.First();
  Edit(fName);
  EXPECT_TRUE(fGrid->CanWrapTab(TShiftState{ssShift})) << "Shift+Tab at the first cell of the first record";
  fGrid->SetDataSource(nullptr);
  EXPECT_FALSE(fGrid->CanWrapTab(TShiftState{ssShift}));
  fGrid->GridAction(7);
  EXPECT_EQ(fData.RecNo(), 1) << "no action while the link is inactive";
}

TEST_F(KxMultiGridEditor, LeavingTheGridCancelsAnUntouchedInsertOnlyWhenAsked) {
  for (const bool cancelOnExit : {false, true}) {
    const TKxMultiGridOptions base = fGrid->Options() & ~MgOption(TKxMultiGridOption::goCancelOnExit);
    fGrid->SetOptions(cancelOnExit ? base | MgOption(TKxMultiGridOption::goCancelOnExit) : base);
    // The first pass leaves its insert open and the second goes on with the same one: first the
    // exit keeps dsInsert, then with the option set it cancels to dsBrowse.
    if (fData.State() != dsInsert) fData.Append();
    fGrid->Perform(CM_EXIT, 0, 0);
    EXPECT_EQ(fData.State(), cancelOnExit ? dsBrowse : dsInsert) << cancelOnExit;
  }
  // The inserted record was never posted, so the two original ones remain.
  EXPECT_EQ(fData.RecordCount(), 2);
}

TEST_F(KxMultiGridEditor, AColumnThatLeavesTakesTheEditorAlong) {
  // A live column leaving the grid first takes the text pending in it.
  Edit(fName);
  fData.Edit();
  fGrid->SetEditText(fName, u"Pear");
  fName->SetParentComponent(nullptr);
  EXPECT_EQ(fData.FieldByName(u"NAME")->AsString(), u"Pear");
  EXPECT_NE(fGrid->SelectedColumn(), fName);

  // A column being freed can no longer take it: the text is dropped, not written from inside the
  // destructor, where a refused number would end the program.
  Edit(fQty);
  fGrid->SetEditText(fQty, u"12x");
  // The mouse move makes QTY the hint column as well, so the grid has one more reference that must
  // go when the column is freed. The 5 pixels put the point inside the cell.
  fGrid->Perform(WM_MOUSEMOVE, 0, MakeLParam(fGrid->GetCellAreaRect(0).Left + fQty->Left() + 5, 5));
  ASSERT_EQ(fGrid->HintColumn(), fQty);
  // Kept only to compare addresses after the column is gone; it must not be dereferenced from then
  // on.
  const TKxMultiGridCustomColumn* freed = fQty;
  for (auto& column : fColumns)
    if (column.get() == freed) column.reset();
  EXPECT_FALSE(fGrid->EditTextModified());
  // The field keeps its 12, because the pending 12x was dropped and not converted.
  EXPECT_EQ(fData.FieldByName(u"QTY")->AsInteger(), 12);
  EXPECT_NE(fGrid->SelectedColumn(), freed);
  EXPECT_EQ(fGrid->HintColumn(), nullptr);
}

TEST_F(KxMultiGridEditor, FrameworkMessages) {
  // The first parameter carries the new state, and the result 1 comes back for switching on as
  // well as for switching off.
  EXPECT_EQ(fGrid->Perform(KxMsgSetReadOnly, 1, 0), 1);
  EXPECT_TRUE(fGrid->ReadOnly());
  EXPECT_EQ(fGrid->Perform(KxMsgSetReadOnly, 0, 0), 1);
  EXPECT_FALSE(fGrid->ReadOnly());
  const HWND before = fGrid->Handle();
  // The window may get another handle here, so the test only asks that one exists afterwards.
  fGrid->Perform(KxMsgRecreateWindow, 0, 0);
  EXPECT_TRUE(fGrid->HandleAllocated());
  (void)before;
  fGrid->Perform(KxMsgRedocked, 0, 0);
  // The grid asks for arrow keys and characters but not for Tab, so a dialog keeps handling that
  // key itself.
  EXPECT_EQ(fGrid->Perform(WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_WANTCHARS);
}

TEST_F(KxMultiGridEditor, RendersANumberCellAndAPickList) {
  TKxInplaceEdit& editor = Edit(fQty);
  editor.SelectAll();
  Type(editor, u"1234567");
  // Moving on writes the number into its cell, so the picture shows it there next to the open
  // list.
  Edit(fKind);
  editor.DropDownList();
  // The variable names a folder where the picture should stay; otherwise it goes to the temporary
  // folder of the test run. The test checks that the file exists, and its look is left to the eye.
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::filesystem::path folder = keep != nullptr ? keep : ::testing::TempDir();
  const std::string file = (folder / "kx-multigrid-inplace-editor.png").string();
  RenderFormToPng(*fForm, String(file.begin(), file.end()));
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace kx::test
