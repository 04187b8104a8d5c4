/*
 * Checks the typed columns of the multi-column grid: how boolean, lookup, date and numeric-time
 * columns turn a field's value into cell text and typed text back into a value. The fixture opens
 * one record over a protected data set and shows it in a grid on a form; Make then attaches a
 * single column and puts the record in edit state, so a test can write through the column or the
 * field and read the other side. Refused input is observed in three ways: the exception, the
 * scripted dialog and the unchanged field.
 */
#include "bizgrids/uKxMultiGridTypedColumns.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/KxDialogs.h"
#include "app/KxScriptedDialogs.h"
#include "bo/iDataSet.h"
#include "controls/ControlsTestSupport.h"
#include "core/iDateTime.h"
#include "core/uCoreFunc.h"
#include "fakes/ArrayDataSet.h"
#include "platform/db/DB.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Forms.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test {
namespace {

// A data set that hides the field named Hidden from the user.
class TProtectedDataSet : public test::TArrayDataSet, public IKxDatasetDataProtection {
 public:
  // Offers the protection interface first and leaves the others to the base class, so a column
  // that asks the data set for it finds this object.
  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override {
    if (FindInterface<TProtectedDataSet, IKxDatasetDataProtection>(this, AIID, AObj)) return S_OK;
    return TArrayDataSet::QueryInterface(AIID, AObj);
  }
  // Not reference counted: the data set is a member of the fixture, and releasing an interface to
  // it must never free it.
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }
  bool Accessible(const String& AFieldName, const String&) override { return AFieldName != Hidden; }
  bool AccessibleByField(TField* AField) override { return AField->FieldName() != Hidden; }
  // Compared by exact name in both checks. Tests set it in mid-run, so a column has to ask again
  // on each read and write.
  String Hidden;
};

// One record with a field of each kind the typed columns read, open in edit state, and a grid
// on a form over it.
class KxMultiGridTypedColumns : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    fDialogs = MakeRef<TKxScriptedDialogs>();
    SetDialogs(fDialogs);
    fData.FieldDefs().Add(u"FLAG", ftBoolean);
    fData.FieldDefs().Add(u"STATE", ftString, 10);
    fData.FieldDefs().Add(u"KIND", ftInteger);
    fData.FieldDefs().Add(u"DAY", ftDateTime);
    fData.FieldDefs().Add(u"SECS", ftFloat);
    fData.Open();
    // KIND and DAY start as null, for the checks of empty values. SECS holds 5415.25, which is
    // 3600 + 1800 + 15.25 seconds, or 01:30:15,25.
    fData.AppendRecord({true, String(u"C"), Variant(), Variant(), 5415.25});
    fData.First();
    fSource = std::make_unique<TDataSource>(nullptr);
    fSource->SetDataSet(&fData);
    fForm = std::make_unique<TForm>(nullptr);
    // Owned by the form, so TearDown frees the grid by freeing the form and fGrid is only a
    // borrowed pointer.
    fGrid = new TKxMultiGrid(fForm.get());
    fGrid->SetParent(fForm.get());
    fGrid->SetDataSource(fSource.get());
  }
  // The column goes first, while the grid it is attached to still exists, then the form with the
  // grid, then the data source they read from.
  void TearDown() override {
    fColumn.reset();
    fForm.reset();
    fSource.reset();
    SetDialogs(nullptr);
    ControlsTest::TearDown();
  }
  template <class T>
  T& Make(const String& AField) {
    // The fixture owns the column, and a second call would destroy the one before, ending any
    // reference to it. The reference is taken before the move because the unique_ptr is empty
    // afterwards. Edit comes last, as writing to a field needs the edit state.
    auto column = std::make_unique<T>(nullptr);
    T& result = *column;
    fColumn = std::move(column);
    result.SetFieldName(AField);
    result.SetParentComponent(fGrid);
    fData.Edit();
    return result;
  }
  TField* Field(const String& AName) { return fData.FieldByName(AName); }

  TProtectedDataSet fData;
  std::unique_ptr<TDataSource> fSource;
  std::unique_ptr<TForm> fForm;
  TKxMultiGrid* fGrid = nullptr;
  std::unique_ptr<TKxMultiGridCustomColumn> fColumn;
  Ref<TKxScriptedDialogs> fDialogs;
};

TEST_F(KxMultiGridTypedColumns, BooleanColumnShowsAndStoresThroughItsPickList) {
  auto& column = Make<TKxMultiGridBooleanColumn>(u"FLAG");
  EXPECT_EQ(column.Kind(), ckLookup);
  EXPECT_EQ(column.Width(), 50);
  EXPECT_EQ(column.DropDownRows(), 2u);
  ASSERT_EQ(column.PickList().Count(), 2);
  EXPECT_EQ(column.PickList().Get(0), u"Nie");
  EXPECT_EQ(column.PickList().Get(1), u"Áno");

  EXPECT_EQ(column.GetText(), u"Áno");
  column.SetText(u"Nie");
  EXPECT_FALSE(Field(u"FLAG")->AsBoolean());
  EXPECT_EQ(column.GetText(), u"Nie");
  column.SetText(u"áno");  // the list ignores case
  EXPECT_TRUE(Field(u"FLAG")->AsBoolean());
  column.SetText(u"x");  // not in the list: nothing changes
  EXPECT_TRUE(Field(u"FLAG")->AsBoolean());

  // With the field hidden the cell shows only asterisks, and writing is ignored without an error:
  // "Nie" would have made the flag false, yet it stays true.
  fData.Hidden = u"FLAG";
  EXPECT_EQ(column.GetText(), u"*****");
  column.SetText(u"Nie");
  EXPECT_TRUE(Field(u"FLAG")->AsBoolean());
}

TEST_F(KxMultiGridTypedColumns, LookupColumnTranslatesValuesAndNames) {
  auto& column = Make<TKxMultiGridLookupColumn>(u"STATE");
  // Entries are Name=Value: the cell shows the name and the field stores the value. The record
  // holds C, hence "Closed".
  column.Values().Add(u"Open=O");
  column.Values().Add(u"Closed=C");
  EXPECT_EQ(column.GetText(), u"Closed");
  column.SetText(u"Open");
  EXPECT_EQ(Field(u"STATE")->AsString(), u"O");
  column.SetText(u"open");  // the list's own name lookup ignores case
  EXPECT_EQ(Field(u"STATE")->AsString(), u"O");
  // A name missing from the list does not leave the old value alone; it writes an empty string.
  // Names are found regardless of case, values are not, so "c" has no name.
  column.SetText(u"Unknown");
  EXPECT_EQ(Field(u"STATE")->AsString(), u"");
  EXPECT_EQ(column.NameOfValue(u"c"), u"");  // values compare exactly

  // From here on the column skips the translation and shows the field's own text.
  column.SetTextFromField(true);
  Field(u"STATE")->SetAsString(u"C");
  EXPECT_EQ(column.GetText(), u"C");
}

TEST_F(KxMultiGridTypedColumns, LookupColumnShowsTheNameOfZeroForANullInteger) {
  auto& column = Make<TKxMultiGridLookupColumn>(u"KIND");
  column.Values().Add(u"None=0");
  column.Values().Add(u"One=1");
  // KIND is null here. A null integer field reads as 0, so it takes the name listed for 0.
  EXPECT_EQ(column.GetText(), u"None");
  Field(u"KIND")->SetAsInteger(1);
  EXPECT_EQ(column.GetText(), u"One");
}

TEST_F(KxMultiGridTypedColumns, LookupColumnPickListFollowsValuesUpToSevenRows) {
  auto& column = Make<TKxMultiGridLookupColumn>(u"STATE");
  for (int i = 0; i < 10; ++i) column.Values().Add(u"N" + IntToStr(i) + u"=" + IntToStr(i));
  // The drop-down is as tall as the list but stops at seven rows, while the pick list still holds
  // all ten names. Three values give three rows, and a null list clears the values.
  EXPECT_EQ(column.DropDownRows(), 7u);
  EXPECT_EQ(column.PickList().Count(), 10);
  EXPECT_EQ(column.PickList().Get(9), u"N9");
  TStringList three;
  three.Add(u"A=1");
  three.Add(u"B=2");
  three.Add(u"C=3");
  column.SetValues(&three);
  EXPECT_EQ(column.DropDownRows(), 3u);
  EXPECT_EQ(column.PickList().Count(), 3);
  column.SetValues(nullptr);
  EXPECT_EQ(column.DropDownRows(), 0u);
  EXPECT_FALSE(column.HasValues());
}

TEST_F(KxMultiGridTypedColumns, LookupColumnValuesFromOnGetValuesLastOneCall) {
  auto& column = Make<TKxMultiGridLookupColumn>(u"STATE");
  column.Values().Add(u"Open=O");
  column.SetRefreshValuesInGetText(true);
  // The handler's values serve only the one GetText call. "Closed" is found although the column's
  // own list has just "Open=O", and afterwards that list is back with its single entry.
  column.OnGetValues = [](TKxMultiGridLookupColumn* ASender) { ASender->Values().Add(u"Closed=C"); };
  EXPECT_EQ(column.GetText(), u"Closed");
  ASSERT_EQ(column.Values().Count(), 1);
  EXPECT_EQ(column.Values().Get(0), u"Open=O");
}

TEST_F(KxMultiGridTypedColumns, LookupColumnAsksForValuesWhenTheEditorComes) {
  auto& column = Make<TKxMultiGridLookupColumn>(u"STATE");
  int asked = 0;
  column.OnGetValues = [&](TKxMultiGridLookupColumn*) { ++asked; };
  column.AfterSetInplaceEdit();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(column.GetText(), u"");  // without RefreshValuesInGetText GetText does not ask
  EXPECT_EQ(asked, 1);
}

TEST_F(KxMultiGridTypedColumns, DateColumnShowsTheBlankMaskForNoDate) {
  auto& column = Make<TKxMultiGridDateColumn>(u"DAY");
  EXPECT_EQ(column.Kind(), ckUser);
  EXPECT_EQ(column.ButtonStyle(), TKxColumnButtonStyle::cbsEllipsis);
  EXPECT_EQ(column.GetText(), u"  .  .    ");
  // The time is stored in the field but stays out of the text until ShowTime is switched on.
  Field(u"DAY")->SetAsDateTime(EncodeDate(2024, 2, 1) + EncodeTime(13, 5, 0, 0));
  EXPECT_EQ(column.GetText(), u"01.02.2024");
  column.SetShowTime(true);
  EXPECT_EQ(column.GetText(), u"01.02.2024 13:05");
  fData.Hidden = u"DAY";
  EXPECT_EQ(column.GetText(), u"*****");
}

TEST_F(KxMultiGridTypedColumns, DateColumnWritesTheNullDateOrRefusesText) {
  auto& column = Make<TKxMultiGridDateColumn>(u"DAY");
  for (const char16_t* blank : {u"  .  .    ", u"00.00.0000"}) {
    // Each round starts from a real date, so the null date afterwards must come from the blank
    // text. Both the bare mask and all zeros count as no date.
    Field(u"DAY")->SetAsDateTime(EncodeDate(2024, 2, 1));
    column.SetText(blank);
    EXPECT_TRUE(CFxDate::IsNullDate(Field(u"DAY")->AsDateTime())) << String(blank).size();
    EXPECT_EQ(column.GetText(), u"  .  .    ");
  }
  column.SetText(u"02.03.2024");
  EXPECT_DOUBLE_EQ(Field(u"DAY")->AsDateTime(), EncodeDate(2024, 3, 2));

  // February has no 31st day, so the text fits the mask but is no date. The column shows its error
  // over the grid's form, then aborts, and the field keeps the date written before.
  EXPECT_THROW(column.SetText(u"31.02.2024"), EAbort);
  EXPECT_DOUBLE_EQ(Field(u"DAY")->AsDateTime(), EncodeDate(2024, 3, 2));
  const auto calls = fDialogs->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Kind, TKxDialogKind::MessageEx);
  EXPECT_EQ(calls[0].Type, mdError);
  EXPECT_EQ(calls[0].Caption, u"DAY");
  EXPECT_EQ(calls[0].Text, u"Chybne zadaný dátum.");
  EXPECT_EQ(calls[0].ParentForm, fForm.get());
}

TEST_F(KxMultiGridTypedColumns, DateColumnCalendarWritesTodayAndKeepsTheTimeOfDay) {
  TClockPin pin;
  // Pins the clock so that "today" is a fixed day. The time of 8:00 must not reach the field: the
  // value written below is the bare date.
  pin.Now(EncodeDate(2024, 5, 6) + EncodeTime(8, 0, 0, 0));
  auto& column = Make<TKxMultiGridDateColumn>(u"DAY");
  column.UserAction();  // drops down on an empty cell: today goes into the field
  EXPECT_TRUE(column.PopupVisible());
  EXPECT_DOUBLE_EQ(Field(u"DAY")->AsDateTime(), EncodeDate(2024, 5, 6));
  column.CloseUp(false);
  EXPECT_FALSE(column.PopupVisible());

  column.SetShowTime(true);
  Field(u"DAY")->SetAsDateTime(EncodeDate(2024, 5, 6) + EncodeTime(13, 30, 0, 0));
  column.DropDown();
  // Puts a chosen day into the open calendar as a popup value. UserAction works as a toggle, so on
  // an open calendar it closes and accepts: the day becomes July 1, and 13:30 is carried over from
  // the old field value.
  const Ref<IKxPopupValue<TDate>> chosen(MakeRef<TKxPopupValue<TDate>>(EncodeDate(2024, 7, 1)).get());
  column.PopupWindow()->SetValue(Ref<IInterface>(static_cast<IInterface*>(chosen.get())));
  column.UserAction();  // open: closes with the chosen day
  EXPECT_FALSE(column.PopupVisible());
  EXPECT_DOUBLE_EQ(Field(u"DAY")->AsDateTime(), EncodeDate(2024, 7, 1) + EncodeTime(13, 30, 0, 0));

  column.DropDown();
  column.EditorHidden();
  EXPECT_FALSE(column.PopupVisible());

  // A cancelled mode closes the calendar unless it started inside it.
  column.DropDown();
  // The sender decides: a control inside the popup, such as the calendar itself, leaves it open,
  // and any other control, here the grid, closes it.
  column.CancelMode(column.PopupWindow()->Calendar());
  EXPECT_TRUE(column.PopupVisible());
  column.CancelMode(fGrid);
  EXPECT_FALSE(column.PopupVisible());
}

TEST_F(KxMultiGridTypedColumns, DateColumnCalendarRendersAndMayGoBeforeTheColumn) {
  TClockPin pin;
  pin.Now(EncodeDate(2024, 5, 6));
  auto& column = Make<TKxMultiGridDateColumn>(u"DAY");
  Field(u"DAY")->SetAsDateTime(EncodeDate(2024, 5, 17));
  column.DropDown();
  ASSERT_TRUE(column.PopupVisible());
  // KX_RENDER_KEEP names a folder in which the picture is to be kept; without it the file goes to
  // the temporary folder.
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::string file = (std::filesystem::path(keep != nullptr ? keep : ::testing::TempDir()) /
                            "kx-multigrid-date-column-calendar.png").string();
  RenderFormToPng(*column.PopupWindow(), String(file.begin(), file.end()));
  EXPECT_TRUE(std::filesystem::exists(file));
  // The window can be destroyed from outside while the column still knows it. The column must then
  // report it as not visible, and a later CloseUp, even one that accepts, must leave the field
  // alone.
  delete column.PopupWindow();  // the grid frees its calendar
  EXPECT_FALSE(column.PopupVisible());
  column.CloseUp(true);  // nothing left to close
  EXPECT_DOUBLE_EQ(Field(u"DAY")->AsDateTime(), EncodeDate(2024, 5, 17));
}

TEST_F(KxMultiGridTypedColumns, NumericTimeColumnShowsSecondsAsHoursMinutesSeconds) {
  auto& column = Make<TKxMultiGridNumericTimeColumn>(u"SECS");
  EXPECT_EQ(column.GetEditMask(), u"99\\:99\\:99\\,99;1;0");
  // The mask decides the shape: the part after the comma shows hundredths and is dropped if the
  // mask lacks it, and a third 9 widens the hours. An empty mask gives the same form as the
  // default. 360000 seconds are 100 hours, which need the wide mask.
  const struct {
    double seconds;
    const char16_t* mask;
    const char16_t* text;
  } cases[] = {
      {5415.25, u"", u"01:30:15,25"},
      {5415.25, u"99\\:99\\:99;1;0", u"01:30:15"},
      {0, u"", u"00:00:00,00"},
      {0, u"99\\:99\\:99;1;0", u"00:00:00"},
      {5415.25, u"999\\:99\\:99\\,99;1;0", u"001:30:15,25"},
      {360000, u"999\\:99\\:99\\,99;1;0", u"100:00:00,00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(String(c.text).size());
    column.SetEditMask(c.mask);
    Field(u"SECS")->SetAsFloat(c.seconds);
    EXPECT_EQ(column.GetText(), c.text);
  }
}

TEST_F(KxMultiGridTypedColumns, NumericTimeColumnStoresOrRefusesTypedTime) {
  auto& column = Make<TKxMultiGridNumericTimeColumn>(u"SECS");
  column.SetText(u"01:30:15,25");
  EXPECT_DOUBLE_EQ(Field(u"SECS")->AsFloat(), 5415.25);
  // The leading blank is read as 0, so the hours are 02 and the value is 2 * 3600 = 7200.
  column.SetText(u" 2:00:00,00");  // blanks of the mask count as zeros
  EXPECT_DOUBLE_EQ(Field(u"SECS")->AsFloat(), 7200);

  // Minutes and seconds must stay below 60, so 75 minutes and 60 seconds are both refused. Each
  // refusal shows one dialog with the typed text and leaves 7200 in the field.
  for (const char16_t* bad : {u"01:75:00", u"01:00:60"}) {
    EXPECT_THROW(column.SetText(bad), EAbort);
    EXPECT_DOUBLE_EQ(Field(u"SECS")->AsFloat(), 7200);
  }
  const auto calls = fDialogs->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Text, u"Táto hodnota nie je povolená: 01:75:00");
  EXPECT_EQ(calls[0].Caption, u"SECS");
}

}  // namespace
}  // namespace kx::test
