#include "controls/uKCLCheckBox.h"

#include <gtest/gtest.h>

#include <memory>

#include "ControlsTestSupport.h"
#include "ProtectedDataSet.h"
#include "controls/iKxDataLinkControl.h"
#include "controls/uHelperTControl.h"
#include "platform/db/DB.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Variants.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Messages.h"

namespace kx::test {
namespace {

class CheckBoxTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    data.FieldDefs().Add(u"Flag", ftBoolean);
    data.FieldDefs().Add(u"Number", ftInteger);
    data.FieldDefs().Add(u"Code", ftString, 10);
    data.FieldDefs().Add(u"Secret", ftString, 10);
    data.Open();
    data.AppendRecord({true, 5, String(u"Yes"), String(u"Y")});
    data.AppendRecord({false, 0, String(u"maybe"), String(u"N")});
    data.AppendRecord({Null(), Null(), Null(), Null()});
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
  EXPECT_FALSE(MatchesValueList(u"Y;Yes;1", u"Ye"));
  EXPECT_FALSE(MatchesValueList(u"", u""));
  EXPECT_EQ(FirstValueListItem(u"Y;Yes;1"), u"Y");
  EXPECT_EQ(FirstValueListItem(u"N"), u"N");
}

TEST(CheckBoxEventStates, ValuesAboveSevenChangeNothing) {
  TKxDataLinkEventStates states;
  states.Add(desDataChange);
  EXPECT_TRUE(states.Contains(desDataChange));
  states.Add(static_cast<TKxDataEvent>(9));
  states.Remove(static_cast<TKxDataEvent>(9));
  EXPECT_TRUE(states.Contains(desDataChange));
  states.Remove(desDataChange);
  EXPECT_FALSE(states.Contains(desDataChange));
}

// ---- The state table ----

struct StateCase {
  const char* name;
  const char16_t* field;
  int row;  // 1-based
  const char16_t* checked;
  const char16_t* unchecked;
  TCheckBoxState expected;
};

class CheckBoxStateTest : public CheckBoxTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(CheckBoxStateTest, TheFieldGivesTheState) {
  const StateCase& c = GetParam();
  box->SetValueChecked(c.checked);
  box->SetValueUnchecked(c.unchecked);
  Bind(c.field);
  data.SetRecNo(c.row);
  EXPECT_EQ(box->State(), c.expected);
  EXPECT_EQ(box->CurrentCheckState(), c.expected);
}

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
  data.Hidden = {u"Secret"};
  box->SetValueChecked(u"Y");
  box->SetValueUnchecked(u"N");
  Bind(u"Secret");
  EXPECT_EQ(box->State(), cbGrayed);
  box->SetReadOnly(false);
  EXPECT_FALSE(box->Enabled());
  EXPECT_TRUE(box->ReadOnly());
  box->SetEnabled(true);
  EXPECT_FALSE(box->Enabled());
  // Once the protection lifts, the request to apply it again restores the program's choice.
  data.Hidden.clear();
  Ref<IKxCorrectDataProtectionAccessible> protection;
  ASSERT_TRUE(Supports<IKxCorrectDataProtectionAccessible>(static_cast<TObject*>(box), protection));
  protection->CorrectDataProtectionAccessible();
  EXPECT_TRUE(box->Enabled());
}

// ---- Writing ----

TEST_F(CheckBoxTest, AClickWritesTheFirstListItemAtOnce) {
  box->SetValueChecked(u"Y;Yes;1");
  box->SetValueUnchecked(u"N;No");
  Bind(u"Code");
  data.SetRecNo(2);
  ASSERT_EQ(box->State(), cbGrayed);
  box->Toggle();  // grayed -> checked; the link puts the data set into edit
  EXPECT_EQ(data.State(), dsEdit);
  EXPECT_EQ(data.FieldByName(u"Code")->Text(), u"Y");
  box->Toggle();
  EXPECT_EQ(data.FieldByName(u"Code")->Text(), u"N");
}

TEST_F(CheckBoxTest, ABooleanFieldTakesTheCheckAndGrayedClearsIt) {
  Bind(u"Flag");
  box->Toggle();
  EXPECT_FALSE(data.FieldByName(u"Flag")->AsBoolean());
  box->AllowGrayed = true;
  box->Toggle();
  EXPECT_TRUE(data.FieldByName(u"Flag")->IsNull());
}

TEST_F(CheckBoxTest, AChangeFromTheDataNeverMarksTheLinkModified) {
  Bind(u"Flag");
  data.Edit();
  data.FieldByName(u"Flag")->SetAsBoolean(false);
  EXPECT_EQ(box->State(), cbUnchecked);
  EXPECT_FALSE(box->DataLink()->IsModified());
  data.Cancel();
  data.Next();
  EXPECT_FALSE(box->DataLink()->IsModified());
}

TEST_F(CheckBoxTest, AToggleThatCannotEditChangesNothing) {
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
  box->DataLink()->Modified();
  box->DataLink()->UpdateRecord();
  EXPECT_EQ(data.FieldByName(u"Secret")->Text(), u"Y");
}

TEST_F(CheckBoxTest, EscapeResetsTheBoxToTheField) {
  Bind(u"Flag");
  form->Show();
  box->SetFocus();
  box->Toggle();
  ASSERT_EQ(box->State(), cbUnchecked);
  // The field already has the new value: the click wrote it through.
  char16_t key = 27;
  box->Perform(WM_CHAR, key, 0);
  EXPECT_EQ(box->State(), cbUnchecked);
  data.Cancel();
  EXPECT_EQ(box->State(), cbChecked);
}

TEST_F(CheckBoxTest, TheLinkIsReachedThroughItsMessageAndInterface) {
  EXPECT_EQ(box->Perform(CM_GETDATALINK), 0);
  Bind(u"Flag");
  EXPECT_EQ(box->Perform(CM_GETDATALINK), reinterpret_cast<LRESULT>(static_cast<TDataLink*>(box->DataLink())));
  Ref<IKxDataLinkControl> link;
  ASSERT_TRUE(Supports<IKxDataLinkControl>(static_cast<TObject*>(box), link));
  EXPECT_TRUE(link->IsDataLinked());
  EXPECT_TRUE(box->IsValueCheckedStored() == false);
  box->SetValueChecked(u"TRUE");
  EXPECT_FALSE(box->IsValueCheckedStored());
  box->SetValueChecked(u"Y");
  EXPECT_TRUE(box->IsValueCheckedStored());
  EXPECT_FALSE(box->IsCheckedStored());
}

TEST_F(CheckBoxTest, AnUnboundBoxTogglesAndTellsEveryChange) {
  int clicks = 0;
  box->OnClick = TNotifyEvent([](void* ACount, void*) { ++*static_cast<int*>(ACount); }, &clicks);
  box->Toggle();
  EXPECT_TRUE(box->Checked());
  box->SetState(cbGrayed);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(box->GetOptimalWidth(), 18 + [&] {
    TControlCanvas canvas;
    canvas.SetControl(box);
    return canvas.TextWidth(u"Active");
  }());
}

}  // namespace
}  // namespace kx::test
