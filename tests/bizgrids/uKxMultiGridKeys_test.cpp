// The multi-column grid driven as a user drives it: keys through the key injector and clicks
// through the mouse injector on a grid shown on a form, over the test's array data set and over
// the framework's memory data set, which numbers a record being appended past the last one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "MultiGridTestSupport.h"
#include "bizgrids/uKxMultiGrid.h"
#include "bizgrids/uKxMultiGridEditor.h"
#include "bizgrids/uKxMultiGridTypedColumns.h"
#include "controls/ControlsTestSupport.h"
#include "core/uCoreFunc.h"
#include "data/RxMemDS.h"
#include "dialogs/uKCLPopupMenu.h"
#include "fakes/ArrayDataSet.h"
#include "platform/db/DB.h"
#include "platform/gfx/ImgList.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/ActionBarPopup.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test {
namespace {

enum class TDataKind { Array, Memory };

std::unique_ptr<TDataSet> MakeData(TDataKind AKind) {
  if (AKind == TDataKind::Memory) return std::make_unique<TRxMemoryData>(nullptr);
  return std::make_unique<test::TArrayDataSet>(nullptr);
}

// Three people (ID, NAME, NOTE) in a grid with appending allowed, on a shown form, the grid
// focused.
class KxMultiGridKeys : public ControlsTest, public ::testing::WithParamInterface<TDataKind> {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    fData = MakeData(GetParam());
    fData->FieldDefs().Add(u"ID", ftInteger);
    fData->FieldDefs().Add(u"NAME", ftString, 20);
    fData->FieldDefs().Add(u"NOTE", ftString, 20);
    fData->Open();
    fData->AppendRecord({1, String(u"Anna"), String(u"a")});
    fData->AppendRecord({2, String(u"Boris"), String(u"b")});
    fData->AppendRecord({3, String(u"Cyril"), String(u"c")});
    fData->First();
    fSource = std::make_unique<TDataSource>(nullptr);
    fSource->SetDataSet(fData.get());
    fForm = std::make_unique<TForm>(nullptr);
    fForm->SetBounds(0, 0, 420, 240);
    fGrid = new TKxMultiGrid(fForm.get());
    fGrid->SetBounds(0, 0, 400, 200);
    fGrid->SetParent(fForm.get());
    fGrid->SetOptions(fGrid->Options() | MgOption(TKxMultiGridOption::goAllowAppend));
    fGrid->SetDataSource(fSource.get());
  }
  void TearDown() override {
    HandColumnsToTheirGrid(fColumns);
    fForm.reset();
    fSource.reset();
    fData.reset();
    FinalizeKxMultiGrid();
    ControlsTest::TearDown();
  }
  TKxMultiGridCustomColumn& Add(const String& AField, int AOrder, int AWidth) {
    return AddMultiGridColumn<TKxMultiGridColumn>(fGrid, fColumns, AField, AOrder, AWidth);
  }
  void Show() {
    fForm->Show();
    fGrid->SetFocus();
  }
  // A screen point of the grid's client point.
  TPoint At(int X, int Y) const { return fGrid->ClientToScreen(Point(X, Y)); }
  // The client point inside AColumn on data row ARow.
  TPoint CellPoint(TKxMultiGridCustomColumn& AColumn, int ARow) {
    const TRect area = fGrid->GetCellAreaRect(fGrid->VisualRow(ARow));
    return Point(area.Left + AColumn.Left() + 4, area.Top + AColumn.Top() + 4);
  }
  void ClickCell(TKxMultiGridCustomColumn& AColumn, int ARow) {
    const TPoint p = CellPoint(AColumn, ARow);
    TMouseInjector::Click(At(p.X, p.Y));
  }
  void Stroke(std::uint16_t AKey, TShiftState AShift = {}) { TKeyInjector::KeyStroke(AKey, AShift); }
  // The grid edits AColumn on the current row: edit mode on, the editor shown and focused over
  // the column's cell.
  void ExpectEditorOn(TKxMultiGridCustomColumn& AColumn) {
    EXPECT_TRUE(fGrid->EditMode());
    EXPECT_EQ(fGrid->SelectedColumn(), &AColumn);
    TKxInplaceEdit* editor = fGrid->InplaceEdit();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->Visible());
    EXPECT_TRUE(editor->Focused());
    const TRect area = fGrid->GetCellAreaRect(fGrid->VisualRow(fGrid->RowIndex()));
    const TRect cell = Rect(area.Left + AColumn.Left(), area.Top + AColumn.Top(), area.Left + AColumn.Left() + AColumn.Width(),
                            area.Top + AColumn.Top() + AColumn.Height());
    EXPECT_EQ(editor->BoundsRect(), cell);
  }
  void Render(const char* AName) {
    const char* keep = std::getenv("KX_RENDER_KEEP_MULTIGRID");
    const std::filesystem::path folder =
        keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir());
    RenderFormToPng(*fForm, Utf8ToString((folder / AName).string()));
  }

  std::unique_ptr<TDataSet> fData;
  std::unique_ptr<TDataSource> fSource;
  std::unique_ptr<TForm> fForm;
  TKxMultiGrid* fGrid = nullptr;
  TOwnedColumns fColumns;
};

INSTANTIATE_TEST_SUITE_P(DataSets, KxMultiGridKeys, ::testing::Values(TDataKind::Array, TDataKind::Memory),
                         [](const ::testing::TestParamInfo<TDataKind>& AInfo) {
                           return AInfo.param == TDataKind::Memory ? "Memory" : "Array";
                         });

TEST_P(KxMultiGridKeys, DownOnTheLastRecordAppendsAndKeepsTheNewRecord) {
  TKxMultiGridCustomColumn& name = Add(u"NAME", 0, 120);
  Add(u"NOTE", 1, 120);
  Show();
  for (const bool editing : {false, true}) {
    SCOPED_TRACE(editing ? "typed in the editor" : "on the grid");
    if (fData->State() == dsInsert) fData->Cancel();
    fGrid->SetEditMode(editing);
    fData->Last();
    Stroke(VK_DOWN);
    EXPECT_EQ(fData->State(), dsInsert) << "the appended record stays";
    EXPECT_EQ(fData->RecordCount(), 3);
    EXPECT_TRUE(fGrid->EditMode());
    EXPECT_EQ(fGrid->SelectedColumn(), &name) << "the editor is on the first editable column";
    EXPECT_EQ(fGrid->RowIndex(), 3);
  }
  TKeyInjector::TypeText(u"Dora");
  Application()->ProcessMessages();
  Render(GetParam() == TDataKind::Memory ? "kx-kxmultigrid-appended.png" : "kx-kxmultigrid-appended-array.png");
  Stroke(VK_UP);
  EXPECT_EQ(fData->State(), dsBrowse);
  EXPECT_EQ(fData->RecordCount(), 4) << "what was typed into the new record is posted";
  fData->Last();
  EXPECT_EQ(fData->FieldByName(u"NAME")->AsString(), u"Dora");
}

TEST_P(KxMultiGridKeys, TabOnTheLastCellAppendsAndKeepsTheNewRecord) {
  TKxMultiGridCustomColumn& name = Add(u"NAME", 0, 120);
  TKxMultiGridCustomColumn& note = Add(u"NOTE", 1, 120);
  Show();
  fGrid->SetEditMode(true);
  ClickCell(note, 2);
  ASSERT_EQ(fData->RecNo(), 3);
  ASSERT_EQ(fGrid->SelectedColumn(), &note);
  ASSERT_TRUE(fGrid->InplaceEdit()->Focused()) << "the editor moved to the clicked cell keeps the focus";
  Stroke(VK_TAB);
  EXPECT_EQ(fData->State(), dsInsert) << "the appended record stays";
  EXPECT_EQ(fData->RecordCount(), 3);
  EXPECT_TRUE(fGrid->InplaceEdit()->Focused());
  EXPECT_EQ(fGrid->SelectedColumn(), &name) << "the new record is edited from its first column";
}

TEST_P(KxMultiGridKeys, ShiftTabOnTheFirstCellGoesToTheLastCellOfThePreviousRecord) {
  TKxMultiGridCustomColumn& name = Add(u"NAME", 0, 120);
  TKxMultiGridCustomColumn& note = Add(u"NOTE", 1, 120);
  Show();
  fGrid->SetEditMode(true);
  ClickCell(name, 1);
  ASSERT_EQ(fData->RecNo(), 2);
  ASSERT_EQ(fGrid->SelectedColumn(), &name);
  ASSERT_TRUE(fGrid->InplaceEdit()->Focused()) << "the editor moved to the clicked cell keeps the focus";
  Stroke(VK_TAB, TShiftState{ssShift});
  EXPECT_EQ(fData->RecNo(), 1);
  EXPECT_EQ(fGrid->SelectedColumn(), &note) << "the previous record's last editable column";
  Stroke(VK_TAB);
  EXPECT_EQ(fData->RecNo(), 2);
  EXPECT_EQ(fGrid->SelectedColumn(), &name) << "and Tab comes back to the first";
}

TEST_P(KxMultiGridKeys, MovingToARowOfAnotherLayoutEditsTheColumnUnderTheSamePoint) {
  // Layout 0: NAME 0..120, NOTE 120..240; layout 1 (the second person): ID 0..60, NAME 60..180,
  // NOTE 180..300. NAME of layout 1 has the order of NOTE of layout 0 but another field.
  Add(u"NAME", 0, 120);
  TKxMultiGridCustomColumn& note = Add(u"NOTE", 1, 120);
  auto addTo1 = [&](const String& AField, int AOrder, int AWidth) -> TKxMultiGridCustomColumn& {
    TKxMultiGridCustomColumn& column = Add(AField, AOrder, AWidth);
    column.SetLayout(1);
    return column;
  };
  addTo1(u"ID", 0, 60);
  TKxMultiGridCustomColumn& name1 = addTo1(u"NAME", 1, 120);
  addTo1(u"NOTE", 2, 120);
  fGrid->OnLayoutIndexNeeded = [this](TObject*, int& ALayout) {
    ALayout = fData->FieldByName(u"ID")->AsInteger() == 2 ? 1 : 0;
  };
  fGrid->UpdateLayouts();
  Show();
  fGrid->SetEditMode(true);
  ClickCell(note, 0);
  ASSERT_EQ(fGrid->SelectedColumn(), &note);
  Stroke(VK_DOWN);
  EXPECT_EQ(fData->RecNo(), 2);
  EXPECT_EQ(fGrid->SelectedColumn(), &name1) << "the column under the point where the last one began, not the first";
}

TEST_P(KxMultiGridKeys, FocusingAFieldOnAHiddenLineShowsAllLinesUntilEditingEnds) {
  // NAME on the first line, ID (required) on the second; only the first line shown.
  TKxMultiGridCustomColumn& name = Add(u"NAME", 0, 120);
  TKxMultiGridCustomColumn& id = Add(u"ID", 0, 80);
  id.SetLine(1);
  fData->FieldByName(u"ID")->SetRequired(true);
  fGrid->UpdateLayouts();
  Show();
  Stroke(VK_SPACE, TShiftState{ssCtrl});
  ASSERT_EQ(fGrid->VisibleLine(), 0);
  fGrid->SetEditMode(true);
  fData->Last();
  Stroke(VK_DOWN);
  ASSERT_EQ(fData->State(), dsInsert);
  ASSERT_EQ(fGrid->SelectedColumn(), &name);
  TKeyInjector::TypeText(u"Dora");
  // Posting misses the required number: the data set asks for its field, and the error reaches
  // the user.
  EXPECT_THROW(Stroke(VK_UP), Exception);
  EXPECT_EQ(fData->State(), dsInsert);
  EXPECT_EQ(fGrid->VisibleLine(), -1) << "all lines are shown";
  ExpectEditorOn(id);
  TKeyInjector::TypeText(u"4");
  Application()->ProcessMessages();
  EXPECT_EQ(fGrid->InplaceEditText(), u"4");
  ASSERT_NO_THROW(Stroke(VK_UP));
  EXPECT_EQ(fData->State(), dsBrowse);
  EXPECT_EQ(fData->RecordCount(), 4);
  EXPECT_EQ(fGrid->VisibleLine(), 0) << "the one line is shown again when editing ended";
  fData->Last();
  EXPECT_EQ(fData->FieldByName(u"NAME")->AsString(), u"Dora");
  EXPECT_EQ(fData->FieldByName(u"ID")->AsInteger(), 4) << "the typed number reached its field";
  EXPECT_EQ(name.Grid(), fGrid);
}

// A record edited in one cell: switching the visible line with Ctrl+Space or the line menu keeps
// the editing on. What was typed is written, the editor stays on the cell of its column (the
// first editable one when its own line went away) and what is typed next reaches that column's
// field. The switch also changes how many rows fit.
TEST_P(KxMultiGridKeys, SwitchingTheVisibleLineWhileEditingKeepsEditing) {
  TKxMultiGridCustomColumn& name = Add(u"NAME", 0, 120);
  TKxMultiGridCustomColumn& note = Add(u"NOTE", 0, 120);
  note.SetLine(1);
  fGrid->UpdateLayouts();
  Show();
  enum class TSwitch { CtrlSpace, Menu };
  struct Case {
    const char* what;
    int startLine;
    TKxMultiGridCustomColumn* edited;
    TSwitch how;
    const char16_t* menuItem;
    int line;
    TKxMultiGridCustomColumn* editedAfter;
  } cases[] = {
      {"Ctrl+Space to the first line", -1, &name, TSwitch::CtrlSpace, nullptr, 0, &name},
      {"Ctrl+Space back to the whole row", 0, &name, TSwitch::CtrlSpace, nullptr, -1, &name},
      {"the menu's second line", -1, &name, TSwitch::Menu, u"2. časť riadku", 1, &note},
      {"the menu's whole row", 1, &note, TSwitch::Menu, u"Celý riadok", -1, &name},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fGrid->SetVisibleLine(c.startLine);
    fData->First();
    fGrid->SetEditMode(true);
    const int rowsBefore = fGrid->RowCount();
    ClickCell(*c.edited, 0);
    ASSERT_EQ(fGrid->SelectedColumn(), c.edited);
    fGrid->InplaceEdit()->SelectAll();
    TKeyInjector::TypeText(u"Zoe");
    ASSERT_EQ(fData->State(), dsEdit);

    if (c.how == TSwitch::CtrlSpace) {
      Stroke(VK_SPACE, TShiftState{ssCtrl});
    } else {
      Stroke(VK_SPACE, TShiftState{ssCtrl, ssShift});
      auto* menu = dynamic_cast<TKCLPopupMenu*>(fGrid->VisibleLinePopupMenu());
      ASSERT_NE(menu, nullptr);
      TCustomActionPopupMenu* popup = menu->PopupMenu();
      ASSERT_NE(popup, nullptr);
      for (int i = 0; i < popup->ItemCount(); ++i) {
        if (popup->Selected() != nullptr && popup->Selected()->ItemCaption() == c.menuItem) break;
        Stroke(VK_DOWN);
      }
      ASSERT_NE(popup->Selected(), nullptr);
      ASSERT_EQ(popup->Selected()->ItemCaption(), c.menuItem);
      Stroke(VK_RETURN);
    }
    ASSERT_EQ(fGrid->VisibleLine(), c.line);
    EXPECT_NE(fGrid->RowCount(), rowsBefore) << "rows of another height fit in another number";
    EXPECT_EQ(fData->State(), dsEdit) << "the record is still edited";
    EXPECT_EQ(fData->FieldByName(c.edited->FieldName())->AsString(), u"Zoe");
    ExpectEditorOn(*c.editedAfter);

    fGrid->InplaceEdit()->SelectAll();
    TKeyInjector::TypeText(u"Xena");
    Application()->ProcessMessages();
    Stroke(VK_DOWN);
    ASSERT_EQ(fData->State(), dsBrowse);
    fData->First();
    EXPECT_EQ(fData->FieldByName(c.editedAfter->FieldName())->AsString(), u"Xena");
    if (c.editedAfter != c.edited) {
      EXPECT_EQ(fData->FieldByName(c.edited->FieldName())->AsString(), u"Zoe");
    }
    fData->Edit();
    fData->FieldByName(u"NAME")->SetAsString(u"Anna");
    fData->FieldByName(u"NOTE")->SetAsString(u"a");
    fData->Post();
  }
}

// With the editor always shown, a window made smaller keeps the editor on the current row, which
// stays among the rows that fit, and the scroll bar takes the new page at once.
TEST_P(KxMultiGridKeys, AnAlwaysShownEditorStaysOnAVisibleRowWhenTheWindowShrinks) {
  for (int i = 4; i <= 30; ++i) fData->AppendRecord({i, String(u"P") + IntToStr(i), String(u"n")});
  fData->First();
  TKxMultiGridCustomColumn& name = Add(u"NAME", 0, 120);
  fForm->SetBounds(0, 0, 420, 600);
  fGrid->SetAlign(alClient);
  fGrid->SetOptions(fGrid->Options() | MgOption(TKxMultiGridOption::goAlwaysShowEditor));
  Show();
  ASSERT_TRUE(fGrid->EditMode());
  const int rowsBefore = fGrid->RowCount();
  for (int i = 1; i < rowsBefore; ++i) Stroke(VK_DOWN);
  ASSERT_EQ(fGrid->RowIndex(), rowsBefore - 1);
  const int recNo = fData->RecNo();

  // As the window system reports a window made smaller.
  fForm->SetBoundsRect(Rect(0, 0, 420, 240));
  const int rows = fGrid->RowCount();
  ASSERT_LT(rows, rowsBefore);
  EXPECT_EQ(fData->RecNo(), recNo);
  EXPECT_LT(fGrid->RowIndex(), rows);
  ExpectEditorOn(name);
  EXPECT_LE(fGrid->InplaceEdit()->BoundsRect().Bottom, fGrid->ClientHeight());
  TScrollInfo info;
  info.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(fGrid->Handle(), SB_VERT, info));
  if (fData->IsSequenced()) {
    EXPECT_EQ(static_cast<int>(info.nPage), rows);
  }
  TKeyInjector::TypeText(u"Zoe");
  Stroke(VK_UP);
  EXPECT_EQ(fData->State(), dsBrowse);
  fData->SetRecNo(recNo);
  EXPECT_EQ(fData->FieldByName(u"NAME")->AsString(), u"Zoe");
}

TEST_P(KxMultiGridKeys, AnImageListWithoutImageFieldReservesNoImageColumn) {
  TKxMultiGridCustomColumn& name = Add(u"NAME", 0, 120);
  TKxMultiGridCustomColumn& note = Add(u"NOTE", 1, 120);
  TCustomImageList images(nullptr, 16, 16);
  fGrid->SetImages(&images);
  Show();
  fGrid->SetEditMode(true);
  // Just right of where the first column begins when no image column shifts it.
  const TRect area = fGrid->GetCellAreaRect(fGrid->VisualRow(1));
  const TRect row = fGrid->GetRowRect(fGrid->VisualRow(1));
  EXPECT_EQ(area.Left, row.Left + fGrid->GapSize());
  TMouseInjector::Click(At(row.Left + fGrid->GapSize() + name.Width() + 4, area.Top + 4));
  EXPECT_EQ(fData->RecNo(), 2);
  EXPECT_EQ(fGrid->SelectedColumn(), &note);
  fGrid->SetImageFieldName(u"ID");
  EXPECT_EQ(fGrid->GetCellAreaRect(1).Left, row.Left + fGrid->GapSize() + 16 + 3) << "an image field shows images";
}

// The framework's memory data set alone: the array fake keeps no date-time values.
class KxMultiGridMemoryKeys : public KxMultiGridKeys {};
INSTANTIATE_TEST_SUITE_P(DataSets, KxMultiGridMemoryKeys, ::testing::Values(TDataKind::Memory),
                         [](const ::testing::TestParamInfo<TDataKind>&) { return "Memory"; });

TEST_P(KxMultiGridMemoryKeys, DateColumnShowsEarlyYearsWithTheirTime) {
  // The date column re-reads its field's text; the field holds dates before the day zero.
  fData->Close();
  fData->FieldDefs().Clear();
  fData->FieldDefs().Add(u"ID", ftInteger);
  fData->FieldDefs().Add(u"WHEN", ftDateTime);
  fData->Open();
  fData->AppendRecord({1, Variant(ComposeDateTime(EncodeDate(24, 2, 1), EncodeTime(13, 5, 0, 0)))});
  fData->First();
  auto& when = AddMultiGridColumn<TKxMultiGridDateColumn>(fGrid, fColumns, u"WHEN", 0, 160);
  when.SetShowTime(true);
  Show();
  Stroke(VK_F2);
  ASSERT_EQ(fGrid->SelectedColumn(), &when);
  ASSERT_NE(fGrid->InplaceEdit(), nullptr);
  EXPECT_EQ(fGrid->InplaceEdit()->Text(), u"01.02.0024 13:05");
}

// A date emptied in its cell is stored as the null date, a value, not as a field without one: in
// a plain column and in a date column over the same field.
TEST_P(KxMultiGridMemoryKeys, AnEmptiedDateIsStoredAsTheNullDate) {
  fData->Close();
  fData->FieldDefs().Clear();
  fData->FieldDefs().Add(u"ID", ftInteger);
  fData->FieldDefs().Add(u"WHEN", ftDateTime);
  fData->Open();
  const TDateTime day = EncodeDate(2024, 2, 1);
  fData->AppendRecord({1, Variant(day)});
  fData->AppendRecord({2, Variant(day)});
  fData->First();
  TKxMultiGridCustomColumn& plain = Add(u"WHEN", 0, 120);
  auto& date = AddMultiGridColumn<TKxMultiGridDateColumn>(fGrid, fColumns, u"WHEN", 1, 120);
  Show();
  fGrid->SetEditMode(true);
  for (TKxMultiGridCustomColumn* column : {&plain, static_cast<TKxMultiGridCustomColumn*>(&date)}) {
    SCOPED_TRACE(column == &plain ? "plain column" : "date column");
    fData->First();
    ClickCell(*column, 0);
    ASSERT_EQ(fGrid->SelectedColumn(), column);
    TKxInplaceEdit* editor = fGrid->InplaceEdit();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->Focused());
    editor->SelectAll();
    Stroke(VK_DELETE);
    Stroke(VK_DOWN);
    ASSERT_EQ(fData->RecNo(), 2) << "the emptied record is posted on the way down";
    EXPECT_EQ(fData->State(), dsBrowse);
    fData->First();
    TField* when = fData->FieldByName(u"WHEN");
    EXPECT_FALSE(when->IsNull());
    EXPECT_EQ(when->AsDateTime(), CFxDate::NullDate());
    when->DataSet()->Edit();
    when->SetAsDateTime(day);
    when->DataSet()->Post();
  }
}

}  // namespace
}  // namespace kx::test
