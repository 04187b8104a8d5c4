/*
 * Checks how a multi-column grid follows its data set, how column widths are turned into a text
 * setting and back, and how a control flashes to draw attention. In the first group, notifications
 * run from the data set through the data source and the grid's link to the row count, row index
 * and pending edit text. The width group reads and applies strings of name=width pairs. The flash
 * group replaces the pause between two colours with a hook that records what is shown, so nothing
 * waits. The application context and the flash pause are shared by the process, so their fixtures
 * put them back.
 */
#include "bizgrids/uKxGridLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "controls/ControlsTestSupport.h"
#include "controls/iDPIScaling.h"
#include "controls/uKCLHighlightColors.h"
#include "core/KxAppServices.h"
#include "data/uDataDataSet.h"
#include "fakes/ArrayDataSet.h"
#include "fakes/FakeAppServices.h"
#include "platform/db/DB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

namespace kx::test {
namespace {

// A grid over three records of (ID, NAME) with a column on NAME.
class KxGridLinkTest : public ControlsTest {
 protected:
  // The data set is opened and filled with (1, n1), (2, n2), (3, n3) but not bound yet. Source,
  // grid and column have no owner, so the unique_ptrs alone keep them alive.
  void SetUp() override {
    ControlsTest::SetUp();
    fData.FieldDefs().Add(u"ID", ftInteger);
    fData.FieldDefs().Add(u"NAME", ftString, 20);
    fData.Open();
    for (int i = 1; i <= 3; ++i) fData.AppendRecord({i, String(u"n") + IntToStr(i)});
    fData.First();
    fSource = std::make_unique<TDataSource>(nullptr);
    fGrid = std::make_unique<TKxMultiGrid>(nullptr);
    fColumn = std::make_unique<TKxMultiGridCustomColumn>(nullptr);
    fColumn->SetFieldName(u"NAME");
    fColumn->SetParentComponent(fGrid.get());
  }
  // Frees in reverse order of dependence: the column before the grid it is attached to, the grid
  // before the source it reads from.
  void TearDown() override {
    fColumn.reset();
    fGrid.reset();
    fSource.reset();
    ControlsTest::TearDown();
  }
  // Kept out of SetUp so a test can look at the unbound grid. The data set is already open, so
  // binding makes the link active at once.
  void Bind() {
    fSource->SetDataSet(&fData);
    fGrid->SetDataSource(fSource.get());
  }

  test::TArrayDataSet fData;
  std::unique_ptr<TDataSource> fSource;
  std::unique_ptr<TKxMultiGrid> fGrid;
  std::unique_ptr<TKxMultiGridCustomColumn> fColumn;
};

TEST_F(KxGridLinkTest, TheGridsLinkIsAVisualLinkThatServesIt) {
  TKxGridLink& link = fGrid->GridLink();
  EXPECT_EQ(link.Grid(), fGrid.get());
  EXPECT_TRUE(link.VisualControl());
  // Compares addresses: the grid's data link and its grid link are one object seen through two
  // types.
  EXPECT_EQ(&fGrid->DataLink(), static_cast<TDataLink*>(&link));
}

TEST_F(KxGridLinkTest, DataSetNotificationsReachTheGrid) {
  Bind();  // active changed: the grid counts the data rows
  EXPECT_EQ(fGrid->DataRowCount(), fGrid->GridLink().RecordCount());
  EXPECT_GT(fGrid->DataRowCount(), 0);
  fData.Next();  // scrolled: the row index follows the active record
  EXPECT_EQ(fGrid->RowIndex(), fGrid->GridLink().ActiveRecord());
  fData.Last();
  fData.Delete();  // data set changed: the grid counts again
  // Two of the three records are left, but the grid counts no more rows than the link buffers.
  EXPECT_EQ(fGrid->DataRowCount(), std::min(2, fGrid->GridLink().BufferCount()));
  fData.Close();
  // A closed data set leaves one data row with index 0, not zero rows.
  EXPECT_EQ(fGrid->DataRowCount(), 1);
  EXPECT_EQ(fGrid->RowIndex(), 0);

  // A disabled link hears nothing.
  fGrid->GridLink().SetEnabled(false);
  fData.Open();
  // The count stays at the 1 left by Close, although the data set is open again.
  EXPECT_EQ(fGrid->DataRowCount(), 1);
}

TEST_F(KxGridLinkTest, UpdateDataWritesThePendingTextOnlyAfterAModification) {
  Bind();
  bool inUpdate = false;
  // The handler runs while the text is written to the field and notes whether the link reports an
  // update in progress at that moment.
  fColumn->OnSetTextEvent = [&](TKxMultiGridCustomColumn*, String&) { inUpdate = fGrid->GridLink().InUpdateData(); };
  fGrid->SetEditMode(true);
  fData.Edit();
  ASSERT_EQ(fGrid->SelectedColumn(), fColumn.get());
  // Sets the pending text without telling the link of a modification, so the Post below writes
  // nothing and the field keeps n1.
  fGrid->SetEditText(fColumn.get(), u"typed");
  EXPECT_FALSE(fGrid->GridLink().IsModified());
  fData.Post();  // not modified: the text stays pending
  EXPECT_EQ(fData.FieldByName(u"NAME")->AsString(), u"n1");

  fData.Edit();
  // Asking for permission to modify also marks the link as modified. From here on Post fetches the
  // pending text and clears the mark.
  ASSERT_TRUE(fGrid->CanEditModify());
  EXPECT_TRUE(fGrid->GridLink().IsModified());
  fGrid->SetEditText(fColumn.get(), u"again");
  fData.Post();
  EXPECT_TRUE(inUpdate);
  EXPECT_FALSE(fGrid->GridLink().IsModified());
  EXPECT_FALSE(fGrid->GridLink().InUpdateData());
  EXPECT_EQ(fData.FieldByName(u"NAME")->AsString(), u"again");
}

TEST_F(KxGridLinkTest, ResetCancelsAnUnmodifiedRecordAndKeepsAModifiedOne) {
  Bind();
  fData.Edit();
  fGrid->GridLink().Reset();
  EXPECT_EQ(fData.State(), dsBrowse);

  fData.Edit();
  // Marks the record by hand, as typing would. Reset then keeps the edit, while the unmarked edit
  // above was cancelled.
  fGrid->GridLink().Modified();
  fGrid->GridLink().Reset();  // the record announces a change of all fields instead
  EXPECT_EQ(fData.State(), dsEdit);
  fData.Cancel();
}

TEST_F(KxGridLinkTest, FocusingTheFieldOfAColumnIsTheGridsJob) {
  Bind();
  TField* field = fData.FieldByName(u"NAME");
  fData.FieldByName(u"NAME")->FocusControl();
  EXPECT_EQ(fGrid->SelectedColumn(), fColumn.get());
  EXPECT_NE(field, nullptr);
}

// ---- Column-width setting ----

class KxColumnWidthSetting : public ControlsTest {
 protected:
  // Installs a fake application context and remembers the previous one for TearDown. The three
  // columns cover the cases of the setting: fixed (80), elastic, and hidden with a width of 120.
  void SetUp() override {
    ControlsTest::SetUp();
    fPrevious = ApplicationContext();
    fContext = MakeRef<fakes::TFakeApplicationContext>();
    SetApplicationContext(Ref<IKxApplicationContext>(fContext.get()));
    fGrid = std::make_unique<TKxMultiGrid>(nullptr);
    fGrid->SetBounds(0, 0, 420, 200);
    Add(u"colCode", 0, 80);
    Add(u"colName", 1, 0).SetElastic(true);
    Add(u"colNote", 2, 120).SetVisible(false);
  }
  void TearDown() override {
    fGrid->SetVisibleLine(-1);
    fColumns.clear();
    fGrid.reset();
    SetApplicationContext(fPrevious);
    ControlsTest::TearDown();
  }
  // The returned reference stays valid when further columns are added, because the vector moves
  // the pointers and not the columns.
  TKxMultiGridCustomColumn& Add(const String& AName, int AOrder, int AWidth) {
    auto column = std::make_unique<TKxMultiGridCustomColumn>(nullptr);
    column->SetName(AName);
    column->SetOrder(AOrder);
    column->SetWidth(AWidth);
    column->SetParentComponent(fGrid.get());
    fColumns.push_back(std::move(column));
    return *fColumns.back();
  }
  TKxMultiGridCustomColumn& Column(int AIndex) { return *fColumns[static_cast<std::size_t>(AIndex)]; }

  Ref<IKxApplicationContext> fPrevious;
  Ref<fakes::TFakeApplicationContext> fContext;
  std::unique_ptr<TKxMultiGrid> fGrid;
  std::vector<std::unique_ptr<TKxMultiGridCustomColumn>> fColumns;
};

TEST_F(KxColumnWidthSetting, ElasticColumnsAreSkippedAndHiddenOnesGiveTheirSavedWidth) {
  // The elastic colName is left out, the hidden colNote is not. Each pair ends with a semicolon,
  // the last one too.
  EXPECT_EQ(GetColumnWidthsSetting(fGrid.get()), u"colCode=80;colNote=120;");
  // Columns of a hidden line follow the attached ones.
  Column(0).SetLine(1);
  fGrid->SetVisibleLine(0);
  EXPECT_EQ(GetColumnWidthsSetting(fGrid.get()), u"colNote=120;colCode=80;");
}

TEST_F(KxColumnWidthSetting, ApplyingMatchesNamesIgnoringCaseAndRaisesForABadWidth) {
  try {
    SetColumnWidthsSetting(fGrid.get(), u";;COLCODE=100;;xyz=abc;colName=");
    FAIL() << "an empty width was taken";
  } catch (const EConvertError&) {
  }
  // The pairs are applied one after the other, so COLCODE=100 has taken effect by the time the
  // empty width of colName raises; nothing is rolled back.
  EXPECT_EQ(Column(0).Width(), 100);
  SetColumnWidthsSetting(fGrid.get(), u"");
  EXPECT_EQ(Column(0).Width(), 100);
  SetColumnWidthsSetting(fGrid.get(), u"colCode==90");  // further "=" are skipped
  EXPECT_EQ(Column(0).Width(), 90);
  SetColumnWidthsSetting(fGrid.get(), u" colCode=70;");  // blanks are part of the name
  EXPECT_EQ(Column(0).Width(), 90);
}

TEST_F(KxColumnWidthSetting, TheGridKeepsTheSettingOfItsLoadAndRestoresIt) {
  fGrid->Loaded();
  // Loaded records the widths as the default setting, so changes made afterwards can be undone
  // from it.
  EXPECT_EQ(fGrid->DefaultSetting(), u"colCode=80;colNote=120;");
  Column(0).SetWidth(33);
  fGrid->RestoreFromDefaultSetting();
  EXPECT_EQ(Column(0).Width(), 80);
}

TEST_F(KxColumnWidthSetting, WidthsAreKeptAt96PixelsPerInch) {
  // 144 is one and a half times 96, so by proportion a stored 80 stands for 120 pixels on screen.
  SetPixelsPerInch(144);
  const int scaled = CFxDPIScaling::ScaleValue(80);
  ASSERT_NE(scaled, 80);
  Column(0).SetWidth(scaled);
  const String setting = GetColumnWidthsSetting(fGrid.get());
  // Compares the first pair alone, since colNote got its width before the scale changed.
  EXPECT_EQ(setting.substr(0, setting.find(u';') + 1), u"colCode=80;");
  SetColumnWidthsSetting(fGrid.get(), u"colCode=80;");
  EXPECT_EQ(Column(0).Width(), scaled);
}

TEST_F(KxColumnWidthSetting, TextWidthAddsTheWidthOfXOrTen) {
  const int empty = GetColumnTextWidth(fGrid.get(), u"");
  EXPECT_GE(empty, 10);
  EXPECT_GT(GetColumnTextWidth(fGrid.get(), u"WW"), GetColumnTextWidth(fGrid.get(), u"W"));
  // The extra width is the same for each text: it cancels out on both sides, and what remains is
  // the width of one W.
  EXPECT_EQ(GetColumnTextWidth(fGrid.get(), u"W") - empty, GetColumnTextWidth(fGrid.get(), u"WW") - GetColumnTextWidth(fGrid.get(), u"W"));
}

// ---- Flash ----

class KxFlashControl : public ControlsTest {
 protected:
  // The hook notes the pause and the current colour of each watched control, then throws if this
  // is pause number failAt. With failAt at 0 it does not throw.
  void SetUp() override {
    ControlsTest::SetUp();
    fForm = std::make_unique<TForm>(nullptr);
    SetFlashPause([this](std::uint32_t AMilliseconds) {
      pauses.push_back(AMilliseconds);
      for (TControl* control : watched) colours.push_back(control->Color());
      if (failAt > 0 && static_cast<int>(pauses.size()) == failAt) throw Exception(u"pumped");
    });
  }
  // The hook captures this fixture, so it is removed before anything else goes.
  void TearDown() override {
    SetFlashPause(nullptr);
    fForm.reset();
    ControlsTest::TearDown();
  }
  // The form owns the control while AParent shows it. Each one starts in clWindow, the colour a
  // finished flash must give back.
  template <class T>
  T* Make(TWinControl* AParent) {
    auto* control = new T(fForm.get());
    control->SetParent(AParent);
    control->SetColor(clWindow);
    return control;
  }

  std::unique_ptr<TForm> fForm;
  std::vector<std::uint32_t> pauses;
  std::vector<TColor> colours;
  std::vector<TControl*> watched;
  int failAt = 0;
};

TEST_F(KxFlashControl, AnEditFlashesFiveTimesAndGetsItsColourBack) {
  const TColor v = CFxHighlightColors::Validation();
  const TColor h = CFxHighlightColors::Highlight();
  ASSERT_NE(v, h);
  auto* edit = Make<TEdit>(fForm.get());
  watched = {edit};
  EXPECT_TRUE(FlashControl(edit));
  EXPECT_EQ(pauses, (std::vector<std::uint32_t>{50, 50, 50, 50, 50}));
  // The validation and highlight colours alternate over five pauses, beginning and ending with
  // validation. They have to differ, or the sequence would prove nothing.
  EXPECT_EQ(colours, (std::vector<TColor>{v, h, v, h, v}));
  EXPECT_EQ(edit->Color(), clWindow);
}

TEST_F(KxFlashControl, TheColourComesBackWhenTheFlashFails) {
  auto* combo = Make<TComboBox>(fForm.get());
  // The second pause throws while the highlight colour is showing; the exception reaches the
  // caller, and the old colour is back nonetheless.
  failAt = 2;
  EXPECT_THROW(FlashControl(combo), Exception);
  EXPECT_EQ(combo->Color(), clWindow);
}

TEST_F(KxFlashControl, APanelPassesTheFlashToItsFirstEditLikeChildOnly) {
  auto* panel = Make<TPanel>(fForm.get());
  auto* button = Make<TButton>(panel);
  auto* edit = Make<TEdit>(panel);
  auto* combo = Make<TComboBox>(panel);
  watched = {button, edit, combo};
  // The answer is false for a panel even though its child flashes.
  EXPECT_FALSE(FlashControl(panel));
  ASSERT_EQ(colours.size(), 15u);
  // Five pauses with three watched controls give 15 entries; each group of three holds button,
  // edit and combo, in the order of watched.
  for (std::size_t i = 0; i < colours.size(); i += 3) {
    EXPECT_EQ(colours[i], clWindow);      // not edit-like
    EXPECT_NE(colours[i + 1], clWindow);  // flashes
    EXPECT_EQ(colours[i + 2], clWindow);  // not reached
  }
  EXPECT_FALSE(FlashControl(button));
  EXPECT_FALSE(FlashControl(nullptr));
}

TEST_F(KxFlashControl, TheActiveControlFlashesAndTheDataSetsSwitchStaysOff) {
  // Hooks the flash into the data unit's entry point; FinalizeKxGridLink at the end takes it out
  // again, so the two belong together.
  InitializeKxGridLink();
  FlashActiveControl();  // the data unit's entry; no active control: nothing
  EXPECT_TRUE(pauses.empty());
  auto* edit = Make<TEdit>(fForm.get());
  // The form is shown first, because a control needs a visible form to take the focus.
  fForm->Show();
  edit->SetFocus();
  ASSERT_EQ(Screen()->ActiveControl(), edit);
  FlashActiveControl();
  EXPECT_EQ(pauses.size(), 5u);
  EXPECT_FALSE(GetGridFlashOnFocus());
  EXPECT_FALSE(FocusHighlightOn());
  FinalizeKxGridLink();
}

}  // namespace
}  // namespace kx::test
