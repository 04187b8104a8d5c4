/*
 * Checks a data-bound grid whose columns are sorted into layouts, lines and orders: options and
 * sizes, cached row bitmaps, selection by bookmarks, cell editing, header hints, mouse and scroll
 * bar. The base fixture holds the data set, source, grid and columns; tests open rows, add
 * columns, and place the grid on a shown form where size or input matters. Many call LinkActive by
 * hand to make the grid take up the data set's state. Derived fixtures add scripted dialogs, a
 * protecting data set, a business object with locked fields, or mouse helpers.
 */
#include "bizgrids/uKxMultiGrid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/KxDialogs.h"
#include "app/KxScriptedDialogs.h"
#include "bizgrids/BizGridsTestSupport.h"
#include "bizgrids/uKxInfoGridPanel.h"
#include "bizgrids/uKxMultiGridColors.h"
#include "controls/ControlsTestSupport.h"
#include "controls/iKxDataLinkControl.h"
#include "controls/uKCLScrollingStyleHook.h"
#include "data/uDataDataSet.h"
#include "fakes/ArrayDataSet.h"
#include "fakes/SeededObjectDataSet.h"
#include "core/iFormatSettings.h"
#include "platform/db/DB.h"
#include "platform/gfx/ImgList.h"
#include "platform/gfx/Themes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/MessageQueue.h"
#include "platform/rtl/Clock.h"
#include "platform/ui/OffscreenBackend.h"
#include "platform/ui/SystemServices.h"

namespace kx::test {
namespace {

class KxMultiGrid : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    fSource = std::make_unique<TDataSource>(nullptr);
    // The grid starts without owner, parent or form; tests that need a window call PlaceOnForm.
    fGrid = std::make_unique<TKxMultiGrid>(nullptr);
  }
  void TearDown() override {
    // The columns go while their grid is still alive, then the grid before the form that may be
    // its parent, and the source last.
    fColumns.clear();
    fGrid.reset();
    fForm.reset();
    fSource.reset();
    FinalizeKxMultiGrid();
    ControlsTest::TearDown();
  }
  // The grid on a shown form, AHeight pixels high, so that it counts the rows that fit.
  void PlaceOnForm(int AHeight) {
    fForm = std::make_unique<TForm>(nullptr);
    fForm->SetBounds(0, 0, 400, 400);
    fGrid->SetBounds(0, 0, 200, AHeight);
    // The form becomes the parent, not the owner: fGrid still frees the grid, which is why
    // TearDown resets it before the form.
    fGrid->SetParent(fForm.get());
    fForm->Show();
  }
  void OpenRows(int ACount) {
    fData.FieldDefs().Add(u"ID", ftInteger);
    fData.Open();
    // IDs run from 1 and so equal the record numbers, which lets tests read an ID as a position as
    // long as nothing is deleted or changed.
    for (int i = 1; i <= ACount; ++i) fData.AppendRecord({i});
    fData.First();
    fSource->SetDataSet(&fData);
    // Tests that need the data rows follow this with LinkActive(true).
    fGrid->SetDataSource(fSource.get());
  }
  TBookmark BookmarkOfRow(int ARecNo) {
    // Getting the bookmark moves the current record there and leaves it there. Tests that depend
    // on the position set it again afterwards.
    fData.SetRecNo(ARecNo);
    return fData.GetBookmark();
  }
  TKxMultiGridCustomColumn& AddColumn(int ALayout, int ALine, int AOrder) {
    auto column = std::make_unique<TKxMultiGridCustomColumn>(nullptr);
    // The position is complete before the column joins the grid, so the grid can sort it in at
    // once.
    column->SetLayout(ALayout);
    column->SetLine(ALine);
    column->SetOrder(AOrder);
    column->SetParentComponent(fGrid.get());
    fColumns.push_back(std::move(column));
    // The vector holds pointers, so the returned reference stays valid when later columns make it
    // grow.
    return *fColumns.back();
  }

  test::TArrayDataSet fData;
  std::unique_ptr<TDataSource> fSource;
  std::unique_ptr<TForm> fForm;
  std::unique_ptr<TKxMultiGrid> fGrid;
  std::vector<std::unique_ptr<TKxMultiGridCustomColumn>> fColumns;
};

TEST_F(KxMultiGrid, NewGridDefaultsAndOptionChanges) {
  EXPECT_EQ(fGrid->Options(), 0x03FF);
  EXPECT_EQ(fGrid->GapSize(), 12);
  EXPECT_EQ(fGrid->RowHeight(), 22);
  EXPECT_EQ(fGrid->VisibleLine(), -1);
  EXPECT_EQ(fGrid->InplaceCol(), -1);
  EXPECT_EQ(fGrid->InplaceRow(), -1);
  EXPECT_EQ(fGrid->BorderStyle(), bsNone);
  EXPECT_EQ(fGrid->Width(), 100);
  EXPECT_EQ(fGrid->Height(), 100);

  // 5 is below the least row height of this size mode, so the height stays at 22.
  fGrid->SetRowHeight(5);
  EXPECT_EQ(fGrid->RowHeight(), 22);
  // Without the gap option the size reads 0, although nobody set another size.
  fGrid->SetOptions(fGrid->Options() & ~MgOption(TKxMultiGridOption::goGap));
  EXPECT_EQ(fGrid->GapSize(), 0);

  OpenRows(3);
  fGrid->LinkActive(true);
  fGrid->SetOptions(fGrid->Options() | MgOption(TKxMultiGridOption::goMultiSelect));
  fGrid->SelectedRows().AddItem(BookmarkOfRow(2));
  fGrid->SetOptions(fGrid->Options());
  EXPECT_EQ(fGrid->SelectedRows().Count(), 1) << "the same options change nothing";
  // Switching multiple selection off also drops the bookmarks collected so far.
  fGrid->SetOptions(fGrid->Options() & ~MgOption(TKxMultiGridOption::goMultiSelect));
  EXPECT_EQ(fGrid->SelectedRows().Count(), 0);
}

// A grid in the small size mode.
class TSmallRowsGrid : public TKxMultiGrid {
 public:
  using TKxMultiGrid::TKxMultiGrid;
  std::uint8_t RowHeightMode() const override { return 1; }
};

TEST_F(KxMultiGrid, SmallSizeModeLowersTheMinimumRowHeight) {
  TSmallRowsGrid grid(nullptr);
  // Raised to 17 here, where the normal size mode gives 22 for the same request. The 30 below is
  // above the minimum and is taken as it is.
  grid.SetRowHeight(5);
  EXPECT_EQ(grid.RowHeight(), 17);
  grid.SetRowHeight(30);
  EXPECT_EQ(grid.RowHeight(), 30);
  EXPECT_EQ(grid.ActiveRows().Height(), 30) << "the row bitmaps follow the row height";
}

TEST_F(KxMultiGrid, InactiveLinkGivesOneRowAndLayoutsOutsideRangeAreNil) {
  // Even without an open data set the grid counts one row, so row index 0 remains meaningful.
  fGrid->LinkActive(false);
  EXPECT_EQ(fGrid->DataRowCount(), 1);
  EXPECT_EQ(fGrid->RowIndex(), 0);
  AddColumn(0, 0, 0);
  EXPECT_EQ(fGrid->LayoutCount(), 1);
  // Indexes just below and just past the range give null instead of an exception, so a caller
  // tests the result.
  EXPECT_FALSE(fGrid->Layouts(-1));
  EXPECT_FALSE(fGrid->Layouts(fGrid->LayoutCount()));
  EXPECT_TRUE(fGrid->Layouts(0));
  EXPECT_THROW(fGrid->GetColumnReadOnlyByEvent(nullptr), EMultiGridNilColumn);
  // The call is repeated merely to read the message; the check above has already proved that it
  // throws.
  try {
    fGrid->GetColumnReadOnlyByEvent(nullptr);
  } catch (const EMultiGridNilColumn& e) {
    EXPECT_EQ(e.Message(), u"Column must not be nil!");
  }
}

TEST_F(KxMultiGrid, ColumnDefaultsAttachmentAndGeometry) {
  TKxMultiGridCustomColumn column(nullptr);
  EXPECT_EQ(column.Width(), 100);
  EXPECT_EQ(column.StoredHeight(), 19);
  EXPECT_EQ(column.DropDownRows(), 7u);
  EXPECT_TRUE(column.Visible());
  EXPECT_EQ(column.Kind(), ckText);

  // A plain component stands for any wrong parent. The refusal must leave the column unattached,
  // not half connected.
  TComponent other(nullptr);
  try {
    column.SetParentComponent(&other);
    FAIL() << "a component that is no multi-column grid was accepted";
  } catch (const KxError& e) {
    EXPECT_EQ(e.ErrorCode(), 5400);
    EXPECT_EQ(e.Message(), u"Grid is not TKxMultiGrid");
  }
  EXPECT_EQ(column.Grid(), nullptr);

  column.SetWidth(80);
  // Hiding sets the width to 0 and remembers 80 in SaveWidth, from which showing restores it.
  column.SetVisible(false);
  EXPECT_EQ(column.Width(), 0);
  EXPECT_EQ(column.SaveWidth(), 80);
  column.SetVisible(true);
  EXPECT_EQ(column.Width(), 80);
  column.SetVisible(false);
  // A width given while the column is hidden replaces both values, so showing it later keeps 60
  // and does not bring back the 80.
  column.SetWidth(60);
  EXPECT_EQ(column.Width(), 60);
  EXPECT_EQ(column.SaveWidth(), 60);
  column.SetVisible(true);
  EXPECT_EQ(column.Width(), 60);

  column.SetAutoSize(true);
  EXPECT_TRUE(column.AutoSize());
  // Becoming elastic switches auto-sizing off, and while it lasts a request to switch it on again
  // is ignored.
  column.SetElastic(true);
  EXPECT_FALSE(column.AutoSize());
  column.SetAutoSize(true);
  EXPECT_FALSE(column.AutoSize()) << "an elastic column is never auto-sized";

  column.SetParentComponent(fGrid.get());
  EXPECT_EQ(fGrid->ColumnCount(), 1);
  // A null parent takes the column out of the grid before this local object goes out of scope.
  column.SetParentComponent(nullptr);
  EXPECT_EQ(fGrid->ColumnCount(), 0);
}

TEST_F(KxMultiGrid, ColumnComparerSortsByLayoutLineOrder) {
  // Added out of order on purpose. Layout weighs most, then line, then order: (0,1,0) comes after
  // (0,0,2) although its order is smaller.
  AddColumn(0, 1, 0);
  AddColumn(0, 0, 2);
  AddColumn(1, 0, 0);
  AddColumn(0, 0, 1);
  const int expected[][3] = {{0, 0, 1}, {0, 0, 2}, {0, 1, 0}, {1, 0, 0}};
  ASSERT_EQ(fGrid->ColumnCount(), 4);
  for (int i = 0; i < 4; ++i) {
    TKxMultiGridCustomColumn* column = fGrid->Columns(i);
    EXPECT_EQ(column->Layout(), expected[i][0]) << i;
    EXPECT_EQ(column->Line(), expected[i][1]) << i;
    EXPECT_EQ(column->Order(), expected[i][2]) << i;
  }
  EXPECT_EQ(fGrid->LayoutCount(), 2);
  EXPECT_EQ(fGrid->Layouts(1)->GetCount(), 1);
}

TEST_F(KxMultiGrid, ActiveRowsCountScrollAndWorkBitmap) {
  TKxActiveRows& rows = fGrid->ActiveRows();
  // A negative count is taken as 0 rather than refused.
  rows.SetCount(-3);
  EXPECT_EQ(rows.Count(), 0);

  rows.SetCount(5);
  // Asking for row 4 makes the rows before it too, so five rows exist from here on.
  rows.EnsureRow(4);
  // All rows are marked clean first, so a dirty mark after the scroll can come only from the
  // scroll.
  for (int i = 0; i < 5; ++i) rows.GetRows(i)->SetDirty(false);
  TKxActiveRow* third = rows.RowAt(2);
  // Scrolling by 2 drops the first two rows and moves the rest up: the row at 2 is now at 0 and 5
  // - 2 = 3 remain. The row objects are reused, but they need repainting because they now stand
  // elsewhere.
  rows.Scroll(2);
  EXPECT_EQ(rows.RowsMade(), 3);
  EXPECT_EQ(rows.RowAt(0), third);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(rows.RowAt(i)->Dirty()) << i;

  rows.EnsureRow(4);
  TKxActiveRow* first = rows.RowAt(0);
  // The other direction puts two new rows on top, so the old first row lands at 2. The number of
  // rows stays at 5, so two fall off the end.
  rows.Scroll(-2);
  EXPECT_EQ(rows.RowsMade(), 5);
  EXPECT_EQ(rows.RowAt(2), first) << "the two new rows are at the top";

  // -1 chooses the header's bitmap and 0 to Count - 1 a row's, which makes Count the first index
  // refused above the range.
  rows.SetWorkBitmapIndex(-1);
  EXPECT_TRUE(rows.HeaderBitmap());
  EXPECT_NE(rows.GetWorkDC(), nullptr);
  try {
    rows.SetWorkBitmapIndex(rows.Count());
    FAIL() << "an index at Count was accepted";
  } catch (const KxError& e) {
    EXPECT_EQ(e.ErrorCode(), 6);
    EXPECT_EQ(e.Message(), u"Nesprávna hodnota parametra");
  }
  EXPECT_EQ(rows.WorkBitmapIndex(), -1) << "the previous work context stays";
  rows.ReleaseWorkDC();
  EXPECT_EQ(rows.GetWorkDC(), nullptr);
  // -2 means that no work context is held, as distinct from -1 for the header.
  EXPECT_EQ(rows.WorkBitmapIndex(), -2);
}

TEST_F(KxMultiGrid, RowLayoutAndImageAreAskedWithTheRowsRecordCurrent) {
  OpenRows(3);
  AddColumn(0, 0, 0);
  AddColumn(1, 0, 0);
  fGrid->LinkActive(true);
  TKxActiveRows& rows = fGrid->ActiveRows();
  rows.SetCount(2);
  int asked = 0;
  fGrid->OnLayoutIndexNeeded = [&](TObject*, int& ALayout) {
    ++asked;
    // The handler reads whatever record is current, so row 0 gets layout 1 only if the grid moved
    // to the row's record before asking.
    ALayout = fData.FieldByName(u"ID")->AsInteger() == 1 ? 1 : 0;
  };
  EXPECT_EQ(rows.GetRows(0)->Layout(), 1);
  EXPECT_EQ(rows.GetRows(0)->Layout(), 1);
  EXPECT_EQ(asked, 1) << "the layout is cached";
  rows.GetRows(0)->SetDirty(true);
  EXPECT_EQ(rows.GetRows(0)->Layout(), 1);
  EXPECT_EQ(asked, 2) << "a dirty row asks again";

  fGrid->OnLayoutIndexNeeded = [](TObject*, int&) { throw Exception(u"no layout"); };
  // The mark is needed: a clean row would answer with its cached layout and the throwing handler
  // would not be called.
  rows.GetRows(0)->SetDirty(true);
  EXPECT_THROW(rows.GetRows(0)->Layout(), Exception);
  fGrid->OnLayoutIndexNeeded = nullptr;
  // The row last held layout 1, so the 0 shows that a failed request does not bring the old value
  // back.
  EXPECT_EQ(rows.GetRows(0)->Layout(), 0) << "a failing event leaves layout 0";

  fGrid->SetImageFieldName(u"ID");
  // The image index is the value of the named field in the row's record; the ID of row 0 is 1.
  EXPECT_EQ(rows.GetRows(0)->ImageIndex(), 1);
  // The row gets its bitmap and a clean mark, so the next two checks can tell whether setting the
  // field name touched it.
  rows.GetRows(0)->Bitmap();
  rows.GetRows(0)->SetDirty(false);
  fGrid->SetImageFieldName(u"ID");
  EXPECT_FALSE(rows.GetRows(0)->Dirty()) << "the same field name repaints nothing";
  fGrid->SetImageFieldName(u"MISSING");
  EXPECT_TRUE(rows.GetRows(0)->Dirty());
  EXPECT_THROW(rows.GetRows(0)->ImageIndex(), Exception) << "a new field name is asked anew";
}

TEST_F(KxMultiGrid, DeletingTheSelectionDeletesItsRecords) {
  OpenRows(5);
  fGrid->LinkActive(true);
  auto& list = fGrid->SelectedRows();
  list.AddItem(BookmarkOfRow(2));
  list.AddItem(BookmarkOfRow(4));
  // Deletes the records behind the bookmarks and empties the list with them. Of the IDs 1 to 5,
  // selecting 2 and 4 leaves 1, 3 and 5.
  list.Delete();
  EXPECT_EQ(list.Count(), 0);
  ASSERT_EQ(fData.RecordCount(), 3);
  std::vector<int> left;
  for (fData.First(); !fData.Eof(); fData.Next()) left.push_back(fData.FieldByName(u"ID")->AsInteger());
  EXPECT_EQ(left, (std::vector<int>{1, 3, 5}));
}

TEST_F(KxMultiGrid, AlwaysShowEditorSwitchesEditMode) {
  OpenRows(2);
  TKxMultiGridCustomColumn& column = AddColumn(0, 0, 0);
  column.SetFieldName(u"ID");
  column.UpdateDataLink();
  fGrid->LinkActive(true);
  fGrid->SetEditMode(false);
  // Setting the option is enough to enter edit mode, and clearing it leaves edit mode again; no
  // separate call is needed either way.
  fGrid->SetOptions(fGrid->Options() | MgOption(TKxMultiGridOption::goAlwaysShowEditor));
  EXPECT_TRUE(fGrid->EditMode());
  fGrid->SetOptions(fGrid->Options() & ~MgOption(TKxMultiGridOption::goAlwaysShowEditor));
  EXPECT_FALSE(fGrid->EditMode());
}

TEST_F(KxMultiGrid, RendersAsAnEmptyWindowOnItsForm) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 240, 160);
  // Owned by the local form, which frees it at the end of the test.
  auto* grid = new TKxMultiGrid(&form);
  grid->SetParent(&form);
  grid->SetBounds(10, 10, 200, 100);
  grid->SetBorderStyle(bsSingle);
  form.Show();
  const char* keep = std::getenv("KX_RENDER_KEEP_MULTIGRID");
  const std::filesystem::path folder =
      keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir());
  RenderFormToPng(form, Utf8ToString((folder / "kx-kxmultigrid-empty.png").string()));
  // The grid has a window colour of its own and does not take over the form's.
  EXPECT_EQ(grid->Color(), clWindow);
  EXPECT_FALSE(grid->ParentColor());
}

TEST_F(KxMultiGrid, BookmarkListKeepsDataSetOrderWithoutDuplicates) {
  OpenRows(5);
  fGrid->LinkActive(true);
  auto& list = fGrid->SelectedRows();
  // The bookmarks are collected up front because fetching one moves the current record.
  const TBookmark b4 = BookmarkOfRow(4), b1 = BookmarkOfRow(1), b3 = BookmarkOfRow(3), b2 = BookmarkOfRow(2);
  // Given as 4, 1, 3, 1 and kept as 1, 3, 4: the list follows the data set and skips the repeated
  // bookmark. The empty bookmark after the loop is ignored as well.
  for (const TBookmark* b : {&b4, &b1, &b3, &b1}) list.AddItem(*b);
  list.AddItem(TBookmark());
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetItem(0), b1);
  EXPECT_EQ(list.GetItem(1), b3);
  EXPECT_EQ(list.GetItem(2), b4);
  EXPECT_EQ(list.IndexOf(b2), -1);

  EXPECT_EQ(list.IndexOf(b3), 1);
  EXPECT_TRUE(list.CachedFor(b3));
  // Record 2 was not selected, so inverting adds it and the order becomes 1, 2, 3, 4. Record 3
  // moves from index 1 to 2, and a remembered lookup would now answer wrongly.
  list.InvertItem(b2);
  EXPECT_FALSE(list.CachedFor(b3)) << "a change forgets the cache";
  EXPECT_EQ(list.IndexOf(b3), 2);

  fData.SetRecNo(3);
  // Record 3 is already in the list, so selecting it again leaves 4 entries; deselecting it then
  // leaves 3.
  list.SetCurrentRowSelected(true);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_TRUE(list.CurrentRowSelected());
  list.SetCurrentRowSelected(false);
  EXPECT_EQ(list.Count(), 3);

  // Refresh tells whether it dropped a bookmark whose record is gone. Here the records still
  // exist; after record 1 is deleted below, the same call returns true.
  EXPECT_FALSE(list.Refresh());
  // With three entries an insertion position of 5 lies outside the list.
  EXPECT_THROW(list.InsertAt(5, b2), EListError);
  try {
    list.DeleteAt(-1);
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), u"List index out of bounds (-1)");
  }
  fData.SetRecNo(1);
  fData.Delete();
  EXPECT_TRUE(list.Refresh());
  EXPECT_EQ(list.IndexOf(b1), -1);

  fData.Close();
  // The selection does not outlive the open data set: once the link is told it is inactive, the
  // list is empty.
  fGrid->LinkActive(false);
  EXPECT_EQ(list.Count(), 0);
  try {
    list.CurrentBookmark();
    FAIL() << "a closed link gave a bookmark";
  } catch (const KxError& e) {
    EXPECT_EQ(e.ErrorCode(), 5401);
    EXPECT_EQ(e.Message(), u"Dataset is closed");
  }
}

// A data set that lets no digit be typed into its fields and hides the field named hidden.
class TNoDigitsDataSet : public test::TArrayDataSet, public IKxValidationCharObject, public IKxDatasetDataProtection {
 public:
  // The two interfaces added by this class are tried first, then those of the base data set.
  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override {
    if (FindInterface<TNoDigitsDataSet, IKxValidationCharObject, IKxDatasetDataProtection>(this, AIID, AObj))
      return S_OK;
    return TArrayDataSet::QueryInterface(AIID, AObj);
  }
  // A constant -1 switches reference counting off. The object is a member of its fixture, so a
  // released reference must not delete it.
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }
  bool IsValidChar(const String& AFieldName, char16_t AKey) override {
    // Remembers which field the column asked about, for the tests to check.
    asked = AFieldName;
    return !(AKey >= u'0' && AKey <= u'9');
  }
  // Access can be asked by name or by field; both compare with the same name, so a test hides a
  // field by assigning hidden.
  bool Accessible(const String& AFieldName, const String&) override { return AFieldName != hidden; }
  bool AccessibleByField(TField* AField) override { return AField->FieldName() != hidden; }
  String asked;
  String hidden;
};

class KxMultiGridColumnText : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    fDialogs = MakeRef<TKxScriptedDialogs>();
    // The scripted dialogs record each message instead of showing it, so an error needs no user
    // and can be checked afterwards.
    SetDialogs(fDialogs);
    fData.FieldDefs().Add(u"QTY", ftInteger);
    fData.FieldDefs().Add(u"PRICE", ftFloat);
    fData.FieldDefs().Add(u"NAME", ftString, 20);
    fData.FieldDefs().Add(u"DAY", ftDateTime);
    fData.Open();
    // One record with a value of each kind; the empty Variant leaves DAY null.
    fData.AppendRecord({7, 2.5, String(u"x"), Variant()});
    fData.First();
    fSource = std::make_unique<TDataSource>(nullptr);
    fSource->SetDataSet(&fData);
    fGrid = std::make_unique<TKxMultiGrid>(nullptr);
    fGrid->SetDataSource(fSource.get());
    fColumn = std::make_unique<TKxMultiGridCustomColumn>(nullptr);
    fColumn->SetParentComponent(fGrid.get());
  }
  void TearDown() override {
    // The column goes while the grid it is attached to still exists.
    fColumn.reset();
    fGrid.reset();
    fSource.reset();
    SetDialogs(nullptr);
    FinalizeKxMultiGrid();
    ControlsTest::TearDown();
  }
  TField* Bind(const String& AField) {
    fColumn->SetFieldName(AField);
    fColumn->UpdateDataLink();
    // Binding also puts the data set into edit, ready for writing. Tests that only want to read
    // cancel the edit first.
    fData.Edit();
    return fData.FieldByName(AField);
  }

  TNoDigitsDataSet fData;
  std::unique_ptr<TDataSource> fSource;
  std::unique_ptr<TKxMultiGrid> fGrid;
  std::unique_ptr<TKxMultiGridCustomColumn> fColumn;
  Ref<TKxScriptedDialogs> fDialogs;
};

TEST_F(KxMultiGridColumnText, NumbersThatDoNotConvertAreRefusedAndLeaveTheField) {
  // Each case fails in its own way: a letter after digits, no text, a letter inside a number, and
  // month 13. An empty text is refused for the integer field, while a float field takes it as 0.
  const struct {
    const char16_t* field;
    const char16_t* text;
    const char16_t* message;
  } cases[] = {
      {u"QTY", u"12a", u"Táto hodnota nie je povolená: 12a"},
      {u"QTY", u"", u"Táto hodnota nie je povolená: "},
      {u"PRICE", u"1x5", u"Táto hodnota nie je povolená: 1x5"},
      {u"DAY", u"31.13.2020", u"Hodnota \"31.13.2020\" nie je platný dátum"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const auto& c = cases[i];
    TField* field = Bind(c.field);
    const String before = field->AsString();
    // The log grows from case to case, so the count before the call shows that exactly one message
    // was added.
    const std::size_t calls = fDialogs->Calls().size();
    // The user has already seen the message, so the silent abort stops the caller without a second
    // report.
    EXPECT_THROW(fColumn->SetText(c.text), EAbort);
    EXPECT_EQ(field->AsString(), before);
    const auto all = fDialogs->Calls();
    ASSERT_EQ(all.size(), calls + 1);
    EXPECT_EQ(all.back().Caption, field->DisplayName());
    EXPECT_EQ(all.back().Text, c.message);
    EXPECT_EQ(all.back().Type, mdError);
    EXPECT_FALSE(all.back().WithBeep);
  }
}

TEST_F(KxMultiGridColumnText, TextOfAFieldAndItsEvent) {
  Bind(u"NAME");
  // Ends the edit that Bind began, since this part only reads.
  fData.Cancel();
  EXPECT_EQ(fColumn->Text(), u"x");
  fColumn->OnGetTextEvent = [](TKxMultiGridCustomColumn*, String& AText) { AText += u"!"; };
  EXPECT_EQ(fColumn->DisplayText(), u"x!");
  // The editor's limit is the size of the bound string field.
  EXPECT_EQ(fColumn->GetEditLimit(), 20);

  // Hiding the field in the middle of the test shows that access is asked at each reading and
  // writing, not once when the column is bound.
  fData.hidden = u"NAME";
  EXPECT_EQ(fColumn->Text(), u"*****") << "a protected field shows no value and runs no event";
  fData.Edit();
  fColumn->SetText(u"y");
  EXPECT_EQ(fData.FieldByName(u"NAME")->AsString(), u"x") << "writes to a protected field are ignored";
}

TEST_F(KxMultiGridColumnText, AutoSizedColumnsMeasureCaptionAndTexts) {
  Bind(u"NAME");
  fData.Cancel();
  fColumn->SetAutoSize(true);
  fColumn->SetCaption(u"Name");
  // Expected widths come from the grid's own measuring, so the test does not depend on a font.
  const int caption = fGrid->TextMeasure(u"Name");
  EXPECT_EQ(fColumn->MaxTextWidth(), caption);
  EXPECT_GE(caption, fGrid->TextMeasure(u"") + 1);
  EXPECT_GE(fGrid->TextMeasure(u""), 10) << "the X part counts at least 10";
  fData.Edit();
  fData.FieldByName(u"NAME")->SetAsString(u"  A much longer name  ");
  // The widest text grows as texts are read: reading the longer name is what raises the maximum
  // here.
  fColumn->Text();
  EXPECT_EQ(fColumn->MaxTextWidth(), fGrid->TextMeasure(u"A much longer name")) << "blanks are trimmed";
  // After a reset to 0, reading the caption alone measures it again.
  fColumn->SetMaxTextWidth(0);
  fColumn->Caption();
  EXPECT_EQ(fColumn->MaxTextWidth(), caption);
}

TEST_F(KxMultiGridColumnText, AcceptedNumbersAreWritten) {
  TField* qty = Bind(u"QTY");
  // The separator comes from the current format settings, so the test does not assume a certain
  // character.
  const char16_t thousands = KRLFormatSettings::New().ThousandSeparator;
  fColumn->SetText(String(u"1") + thousands + u"234");
  EXPECT_EQ(qty->AsInteger(), 1234);
  TField* price = Bind(u"PRICE");
  fColumn->SetText(u"");
  EXPECT_EQ(price->AsFloat(), 0.0) << "an empty float stores 0";
  // Blanks around the number are dropped and the comma is read as the decimal sign, giving 3.25.
  fColumn->SetText(u" 3,25 ");
  EXPECT_DOUBLE_EQ(price->AsFloat(), 3.25);
  EXPECT_TRUE(fDialogs->Calls().empty());
}

TEST_F(KxMultiGridColumnText, CompletionAndTypedCharacters) {
  fColumn->PickList().Add(u"Apple");
  fColumn->PickList().Add(u"Apricot");
  String text = u"ap";
  EXPECT_FALSE(fColumn->CompleteText(text)) << "a text column leaves completion to its event";
  EXPECT_EQ(text, u"ap");
  // A lookup column completes from its pick list. "ap" starts both Apple and Apricot; the earlier
  // item wins and replaces the text in its own spelling, while "bz" starts neither.
  fColumn->SetKind(ckLookup);
  EXPECT_TRUE(fColumn->CompleteText(text));
  EXPECT_EQ(text, u"Apple");
  text = u"bz";
  EXPECT_FALSE(fColumn->CompleteText(text));

  Bind(u"NAME");
  EXPECT_TRUE(fColumn->IsValidChar(u'a'));
  EXPECT_FALSE(fColumn->IsValidChar(u'5')) << "the data set refuses digits";
  EXPECT_EQ(fData.asked, u"NAME");
  // The data set would accept the letter q, so this refusal comes from the event: both have to
  // agree.
  fColumn->IsValidCharEvent = [](TKxMultiGridCustomColumn*, char16_t AKey) { return AKey != u'q'; };
  EXPECT_FALSE(fColumn->IsValidChar(u'q'));
}

// A grid over three records with one column on ID, its link active on the first record.
class KxMultiGridEditing : public KxMultiGrid {
 protected:
  void SetUp() override {
    KxMultiGrid::SetUp();
    fDialogs = MakeRef<TKxScriptedDialogs>();
    SetDialogs(fDialogs);
    OpenRows(3);
    fColumn = &AddColumn(0, 0, 0);
    fColumn->SetFieldName(u"ID");
    fColumn->UpdateDataLink();
    // The link is activated last, when the rows are open and the column is bound.
    fGrid->LinkActive(true);
  }
  void TearDown() override {
    SetDialogs(nullptr);
    KxMultiGrid::TearDown();
  }
  Ref<TKxScriptedDialogs> fDialogs;
  // Points into fColumns, which keeps the ownership.
  TKxMultiGridCustomColumn* fColumn = nullptr;
};

TEST_F(KxMultiGridEditing, UnmodifiedInsertIsKeptMovingOnAndCancelledMovingBack) {
  fData.Last();
  fData.Append();
  // The new record is empty and the grid is already at the end, so there is nowhere to go and the
  // insert stays open.
  fGrid->MoveRow(1, false);
  EXPECT_EQ(fData.State(), dsInsert) << "moving on from the new last record keeps it";
  // Leaving the untouched insert backwards discards it, so the count is still 3.
  fGrid->MoveRow(-1, false);
  EXPECT_EQ(fData.State(), dsBrowse);
  EXPECT_EQ(fData.RecordCount(), 3);

  fData.Last();
  fData.Append();
  // A value turns the insert into one worth keeping: the same move now posts it and 4 records
  // remain.
  fData.FieldByName(u"ID")->SetAsInteger(9);
  fGrid->MoveRow(-1, false);
  EXPECT_EQ(fData.State(), dsBrowse);
  EXPECT_EQ(fData.RecordCount(), 4) << "a modified insert is posted and the move goes on";
}

TEST_F(KxMultiGridEditing, DownOnTheLastRecordAppendsOnlyWhenAllowed) {
  // Appending needs three things at once: the option, a grid that can be written and a column that
  // can be edited. Each later case takes away one of them.
  const struct {
    bool allowAppend;
    bool gridReadOnly;
    bool columnReadOnly;
    bool appends;
  } cases[] = {
      {true, false, false, true},
      {false, false, false, false},
      {true, true, false, false},
      {true, false, true, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const auto& c = cases[i];
    // An insert left from the case before would make the state check below answer for the wrong
    // case.
    if (fData.State() == dsInsert) fData.Cancel();
    fGrid->SetEditMode(false);
    // The append bit is cleared from the present options and added back only where the case wants
    // it, so the other options stay as they are.
    const TKxMultiGridOptions base = fGrid->Options() & ~MgOption(TKxMultiGridOption::goAllowAppend);
    fGrid->SetOptions(c.allowAppend ? base | MgOption(TKxMultiGridOption::goAllowAppend) : base);
    fGrid->SetReadOnly(c.gridReadOnly);
    // The column's loaded flag, which every data change applies again.
    if (c.columnReadOnly)
      fColumn->SetReadOnlyBackup();
    else
      fColumn->SetNoReadOnlyBackup();
    // The current flag is set as well as the stored one, so both agree before the grid looks for
    // an editable column.
    fColumn->SetReadOnly(c.columnReadOnly);
    fData.Last();
    fGrid->MoveRow(1, false);
    EXPECT_EQ(fData.State() == dsInsert, c.appends);
    if (c.appends) {
      EXPECT_TRUE(fGrid->EditMode());
      EXPECT_EQ(fGrid->SelectedColumn(), fColumn) << "the editor goes to the first editable column";
    }
  }
}

TEST_F(KxMultiGridEditing, FirstColumnAfterAppendMayBeChosenByTheEvent) {
  TKxMultiGridCustomColumn& second = AddColumn(0, 0, 1);
  second.SetFieldName(u"ID");
  second.UpdateDataLink();
  // The handler replaces the grid's own choice. Without it the editor would go to the first
  // editable column, as in the test before.
  fGrid->OnSelectFirstColumn = [&](TObject*, TKxMultiGridCustomColumn*& AColumn) { AColumn = &second; };
  // In edit mode the edit row is known, so the event is asked.
  fGrid->SetEditMode(true);
  ASSERT_TRUE(fGrid->EditMode());
  fData.Last();
  fGrid->MoveRow(1, false);
  ASSERT_EQ(fData.State(), dsInsert);
  EXPECT_EQ(fGrid->SelectedColumn(), &second);
  EXPECT_EQ(fGrid->InplaceCol(), 1);
}

TEST_F(KxMultiGridEditing, RecordChangesRepaintTheCurrentRowOrAllRows) {
  TKxActiveRows& rows = fGrid->ActiveRows();
  fGrid->SetEditMode(true);
  ASSERT_TRUE(fGrid->EditMode());
  // The row gets its bitmap and a clean mark, so that the change reported next is what makes it
  // dirty.
  rows.GetRows(0)->Bitmap();
  rows.GetRows(0)->SetDirty(false);
  fGrid->RecordChanged(nullptr);
  EXPECT_TRUE(rows.RowAt(0)->Dirty());
  EXPECT_TRUE(rows.RowAt(0)->HasBitmap()) << "only the current row is marked";

  // With this option a change does not just mark the current row: the rows made so far are thrown
  // away and have to be made again.
  fGrid->SetOptions(fGrid->Options() | MgOption(TKxMultiGridOption::goRepaintAllLines));
  fGrid->RecordChanged(nullptr);
  EXPECT_EQ(rows.RowsMade(), 0) << "all row bitmaps are dropped";

  EXPECT_EQ(fGrid->GetEditText(), u"1");
  // The data set was not put into edit here, so the grid learns that no edit is running.
  fGrid->EditingChanged();
  EXPECT_FALSE(fGrid->EditMode()) << "a link that stopped editing ends edit mode";
}

TEST_F(KxMultiGridEditing, CanEditModifyPutsTheDataSetIntoEdit) {
  // Two refusals come first, by the grid and then by the column; in between, the data set must
  // stay in browse. Only when both allow it does asking have the effect of starting the edit.
  fGrid->SetReadOnly(true);
  EXPECT_FALSE(fGrid->CanEditModify());
  fGrid->SetReadOnly(false);
  fColumn->SetReadOnly(true);
  fGrid->EndCellEdit(true);
  EXPECT_FALSE(fGrid->CanEditModify());
  EXPECT_EQ(fData.State(), dsBrowse);
  fColumn->SetReadOnly(false);
  EXPECT_TRUE(fGrid->CanEditModify());
  EXPECT_EQ(fData.State(), dsEdit);
}

TEST_F(KxMultiGridEditing, EditButtonErrorsAreShownAndAbortPasses) {
  int actions = 0;
  fColumn->OnUserActionEvent = [&](TKxMultiGridCustomColumn*) {
    ++actions;
    // An ordinary exception from the handler ends in a warning box with its message and does not
    // leave EditButtonClick.
    throw Exception(u"Zlyhalo.");
  };
  EXPECT_NO_THROW(fGrid->EditButtonClick());
  EXPECT_EQ(actions, 1);
  auto calls = fDialogs->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Caption, u"Chyba");
  EXPECT_EQ(calls[0].Text, u"Zlyhalo.");
  EXPECT_EQ(calls[0].Type, mdWarning);

  fColumn->OnUserActionEvent = [](TKxMultiGridCustomColumn*) { throw EAbort(u"x"); };
  // An abort is passed on without a message, so the number of recorded dialogs stays at one.
  EXPECT_THROW(fGrid->EditButtonClick(), EAbort);
  EXPECT_EQ(fDialogs->Calls().size(), 1u);

  // The handler that throws the abort is still assigned, so a call without an exception proves
  // that it did not run.
  fColumn->OnAllowUserAction = [](TKxMultiGridCustomColumn*, bool& AAllow) { AAllow = false; };
  EXPECT_NO_THROW(fGrid->EditButtonClick()) << "a forbidden action does not run";
}

// Writes into a shared log when a rebuild of the layouts reaches it.
class TLayoutLog : public TKxGridEventCustomSink {
 public:
  // Keeps a reference to the log, so several sinks can write into one list and their order can be
  // compared. The log must outlive them.
  TLayoutLog(std::vector<String>& ALog, String AName) : fLog(ALog), fName(std::move(AName)) {}
  void ColumnLayoutChanged() override { fLog.push_back(fName); }
  void Changing(void*) { fLog.push_back(u"change"); }
  void Changed(void*) { fLog.push_back(u"changed"); }

 private:
  std::vector<String>& fLog;
  String fName;
};

TEST_F(KxMultiGrid, LayoutRebuildsTellTheEventsThenTheSinksInOrder) {
  std::vector<String> log;
  TLayoutLog first(log, u"first");
  TLayoutLog second(log, u"second");
  fGrid->OnLayoutsChange = TNotifyEvent::Of<&TLayoutLog::Changing>(&first);
  fGrid->OnLayoutsChanged = TNotifyEvent::Of<&TLayoutLog::Changed>(&first);
  fGrid->AddSink(&first);
  fGrid->AddSink(&second);
  // A single added column causes a single rebuild: the event before, the event after, then the
  // sinks in the order they were added.
  AddColumn(0, 0, 0);
  EXPECT_EQ(log, (std::vector<String>{u"change", u"changed", u"first", u"second"}));
  // Removing the sink leaves the two events alone; they are still bound to the same object, so
  // their entries remain in the next log.
  fGrid->RemoveSink(&first);
  log.clear();
  fGrid->Columns(0)->SetOrder(3);
  EXPECT_EQ(log, (std::vector<String>{u"change", u"changed", u"second"}));
  // The sinks are locals and the grid lives on until TearDown, so sinks and events are taken off
  // before these objects disappear.
  fGrid->RemoveSink(&second);
  fGrid->OnLayoutsChange = nullptr;
  fGrid->OnLayoutsChanged = nullptr;
}

TEST_F(KxMultiGrid, TheFirstGridRegistersItsStyleHookAndStoredClasses) {
  EXPECT_EQ(TStyleEngine::FindStyleHook(u"TKxMultiGrid"), TKCLScrollingStyleHook::Class());
  EXPECT_EQ(TStyleEngine::FindStyleHook(u"TKxInplaceEdit"), TKxInplaceEditStyleHook::Class());
  TComponent owner(nullptr);
  // Creates the objects from their class names, as loading a stored form does. The owner declared
  // above frees them.
  EXPECT_NE(dynamic_cast<TKxMultiGrid*>(CreateRegisteredComponent(u"TKxMultiGrid", &owner)), nullptr);
  auto* column = dynamic_cast<TKxMultiGridColumn*>(CreateRegisteredComponent(u"TKxMultiGridColumn", &owner));
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(column->GetAlignment(), taLeftJustify) << "without a field";

  // Counted: an extra start and its end leave the registrations in place.
  InitializeKxMultiGrid();
  FinalizeKxMultiGrid();
  EXPECT_EQ(TStyleEngine::FindStyleHook(u"TKxMultiGrid"), TKCLScrollingStyleHook::Class());
  EXPECT_NE(CreateRegisteredComponent(u"TKxMultiGridColumn", &owner), nullptr);
}

TEST_F(KxMultiGrid, GeneralColumnIsAlignedAsItsField) {
  OpenRows(1);
  // An integer field is given its alignment explicitly, so the test does not rely on a field
  // default.
  fData.FieldByName(u"ID")->SetAlignment(taRightJustify);
  TKxMultiGridColumn column(nullptr);
  column.SetFieldName(u"ID");
  column.SetParentComponent(fGrid.get());
  EXPECT_EQ(column.GetAlignment(), taRightJustify);
  // Takes the local column out of the grid before it goes out of scope.
  column.SetParentComponent(nullptr);
}

// A grid whose window parameters can be read.
class TParamsGrid : public TKxMultiGrid {
 public:
  using TKxMultiGrid::TKxMultiGrid;
  // Asks for the parameters directly, so they can be checked without creating a window.
  TCreateParams Params() {
    TCreateParams params;
    CreateParams(params);
    return params;
  }
};

TEST_F(KxMultiGrid, WindowParametersFollowTheBorderStyle) {
  // A border needs bsSingle. Ctl3D then chooses its look: a sunken client edge when on, a flat
  // line when off, and not both.
  const struct {
    TFormBorderStyle border;
    bool ctl3D;
    bool border3D;
    bool flatBorder;
  } cases[] = {
      {bsNone, true, false, false},
      {bsSingle, true, true, false},
      {bsSingle, false, false, true},
  };
  for (const auto& c : cases) {
    // Makes a readable case number out of both inputs: the border style in the tens and Ctl3D in
    // the units.
    SCOPED_TRACE(static_cast<int>(c.border) * 10 + c.ctl3D);
    TParamsGrid grid(nullptr);
    grid.SetBorderStyle(c.border);
    grid.SetCtl3D(c.ctl3D);
    const TCreateParams params = grid.Params();
    EXPECT_NE(params.Style & WS_CLIPCHILDREN, 0u);
    // Without these class styles a change of size does not force the whole window to be repainted.
    EXPECT_EQ(params.WindowClassStyle & (CS_HREDRAW | CS_VREDRAW), 0u);
    EXPECT_EQ((params.ExStyle & WS_EX_CLIENTEDGE) != 0, c.border3D);
    EXPECT_EQ((params.Style & WS_BORDER) != 0, c.flatBorder);
  }
}

TEST_F(KxMultiGrid, FreedPartnersAreLetGo) {
  OpenRows(2);
  fGrid->LinkActive(true);
  // Held by pointers, so both can be freed while the grid still refers to them.
  auto images = std::make_unique<TCustomImageList>(nullptr, 16, 16);
  auto panel = std::make_unique<TKxInfoGridPanel>(nullptr);
  fGrid->SetImages(images.get());
  fGrid->SetInfoGridPanel(panel.get());
  EXPECT_FALSE(fGrid->HasImages()) << "no image column without the image field";
  fGrid->SetImageFieldName(u"ID");
  EXPECT_TRUE(fGrid->HasImages());
  // The cell area starts behind the gap of 12, the image width of 16 and 3 pixels more.
  EXPECT_EQ(fGrid->GetCellAreaRect(0).Left, fGrid->GetRowRect(0).Left + 12 + 16 + 3) << "gap and image";

  TKxActiveRow* row = fGrid->ActiveRows().GetRows(0);
  row->Bitmap();
  row->SetDirty(false);
  images->SetSize(20, 20);
  EXPECT_TRUE(row->Dirty()) << "a change of the image list repaints";

  // Freeing the partners first must clear the grid's references; a kept pointer would lead to
  // freed memory at the next painting.
  images.reset();
  panel.reset();
  EXPECT_FALSE(fGrid->HasImages());
  EXPECT_EQ(fGrid->InfoGridPanel(), nullptr);
  // The source is freed early here; the reset in TearDown then finds an empty pointer and does
  // nothing.
  fSource.reset();
  EXPECT_EQ(fGrid->DataSource(), nullptr);
}

// A column that tells when it is freed.
class TWatchedColumn : public TKxMultiGridCustomColumn {
 public:
  // The flag is written by the destructor through this reference, so it must live longer than the
  // column.
  TWatchedColumn(bool& AFreed) : TKxMultiGridCustomColumn(nullptr), fFreed(AFreed) {}
  ~TWatchedColumn() override { fFreed = true; }

 private:
  bool& fFreed;
};

TEST_F(KxMultiGrid, HiddenColumnsAreFreedWithTheGridUnlessTheirOwnerWasFirst) {
  bool freed = false;
  auto* column = new TWatchedColumn(freed);
  fGrid->AddHiddenColumn(column);
  // The same column added twice counts once; otherwise the grid would free it twice.
  fGrid->AddHiddenColumn(column);
  EXPECT_EQ(fGrid->HiddenColumns().GetCount(), 1);
  // A form frees its components in its own order: a hidden column may go before the grid.
  bool early = false;
  auto* first = new TWatchedColumn(early);
  fGrid->AddHiddenColumn(first);
  // Freed by hand before the grid: the grid has to drop its entry, or it would free the column a
  // second time below.
  delete first;
  EXPECT_EQ(fGrid->HiddenColumns().GetCount(), 1) << "the grid forgets a column freed before it";
  fGrid.reset();
  EXPECT_TRUE(freed);
}

TEST_F(KxMultiGrid, AttachedColumnsWithoutAnotherOwnerAreFreedWithTheGrid) {
  // Declared before the form, because the form frees its column at the end of the test and that
  // destructor still writes into ownedByForm.
  bool ownerless = false, ownedByGrid = false, ownedByForm = false;
  (new TWatchedColumn(ownerless))->SetParentComponent(fGrid.get());
  TComponent form(nullptr);
  auto* kept = new TWatchedColumn(ownedByForm);
  form.InsertComponent(kept);
  // Attached to the grid but owned by the form. Ownership decides who frees it, so the column
  // survives the grid and merely loses its reference to it.
  kept->SetParentComponent(fGrid.get());
  auto* own = new TWatchedColumn(ownedByGrid);
  fGrid->InsertComponent(own);
  own->SetParentComponent(fGrid.get());
  fGrid.reset();
  EXPECT_TRUE(ownerless) << "a column made at run time without an owner";
  EXPECT_TRUE(ownedByGrid);
  EXPECT_FALSE(ownedByForm) << "the form frees its own columns";
  EXPECT_EQ(kept->Grid(), nullptr);
}

TEST_F(KxMultiGrid, RowCountAndRowsFollowTheSizeOnAForm) {
  OpenRows(9);
  PlaceOnForm(100);
  // Rows of 22 pixels and a line under each, less the header row.
  EXPECT_EQ(fGrid->RowCount(), 100 / 23 - 1);
  // 100 / 23 gives 4 rows, and one of them is the header, which leaves 3. The link buffers as many
  // records, so 3 of the 9 are counted as data rows.
  EXPECT_EQ(fGrid->DataLink().BufferCount(), 3);
  EXPECT_EQ(fGrid->ActiveRows().Width(), 200);
  fGrid->LinkActive(true);
  EXPECT_EQ(fGrid->DataRowCount(), 3);

  fGrid->SetBounds(0, 0, 300, 200);
  // 200 / 23 gives 8, less the header 7; that is still fewer than the 9 records.
  EXPECT_EQ(fGrid->RowCount(), 200 / 23 - 1);
  EXPECT_EQ(fGrid->DataRowCount(), 7);
  EXPECT_EQ(fGrid->ActiveRows().Width(), 300);
  // The window's vertical bar (the range the grid sets) takes its width of the client area.
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  // The rows keep 10 pixels free on each side: 300 - 20 = 280, less the scroll bar.
  EXPECT_EQ(fGrid->RowWidth(), 280 - bar);

  fGrid->SetOptions(fGrid->Options() & ~(MgOption(TKxMultiGridOption::goHeaders) | MgOption(TKxMultiGridOption::goRowLines)));
  // Without row lines a row takes 22 pixels and without headers none is deducted, so 200 / 22
  // gives 9 rows.
  EXPECT_EQ(fGrid->RowCount(), 200 / 22);
  fGrid->SetRowHeight(40);
  // 200 / 40 = 5.
  EXPECT_EQ(fGrid->RowCount(), 5);
  // With the header off, data row 0 is also the topmost visible row.
  EXPECT_EQ(fGrid->VisualRow(0), 0);
  const TRect second = fGrid->GetRowRect(1);
  EXPECT_EQ(second.Top, 40);
  EXPECT_EQ(second.Left, 10);
  EXPECT_EQ(second.Width(), 280 - bar);
  EXPECT_EQ(second.Height(), 40);
  fGrid->SetGapSize(5);
  // The side margin of 10 plus the new gap of 5.
  EXPECT_EQ(fGrid->GetCellAreaRect(1).Left, 15);

  fGrid->ActiveRows().GetRows(1)->Bitmap();
  ASSERT_TRUE(fGrid->HandleAllocated());
  // Changing the border makes the window anew, and row bitmaps made for the old window are not
  // carried over.
  fGrid->SetBorderStyle(bsSingle);
  EXPECT_EQ(fGrid->ActiveRows().RowsMade(), 0) << "a new window drops the row bitmaps with their rows";
}

TEST_F(KxMultiGrid, ClickOnARowMakesItsRecordCurrent) {
  OpenRows(5);
  PlaceOnForm(200);
  fGrid->LinkActive(true);
  // Rows count from 0 and records from 1, so row 3 is record 4.
  fGrid->ClickRow(3);
  EXPECT_EQ(fData.RecNo(), 4);
  fGrid->ClickRow(9);
  EXPECT_EQ(fData.RecNo(), 4) << "below the data rows nothing moves";
}

TEST_F(KxMultiGrid, InfoPanelCountsRecordsAndSelection) {
  OpenRows(5);
  fGrid->LinkActive(true);
  fGrid->SetOptions(fGrid->Options() | MgOption(TKxMultiGridOption::goMultiSelect));
  fGrid->SelectedRows().AddItem(BookmarkOfRow(2));
  fGrid->SelectedRows().AddItem(BookmarkOfRow(4));
  // Fetching the bookmarks moved the record to 4, so it is set again; the panel is expected to
  // show 3 as the actual one.
  fData.SetRecNo(3);
  TKxInfoGridPanel panel(nullptr);
  fGrid->SetInfoGridPanel(&panel);
  EXPECT_TRUE(panel.MultiSelect());
  EXPECT_EQ(panel.AllCount(), 5);
  EXPECT_EQ(panel.Actual(), 3);
  EXPECT_EQ(panel.SelectedCount(), 2);
  // The panel is a local object, so the grid lets go of it before the test ends.
  fGrid->SetInfoGridPanel(nullptr);
}

TEST_F(KxMultiGrid, DataLinkControlSwitchesTheLink) {
  Ref<IKxDataLinkControl> control;
  // The inner cast names the path to IInterface, which the grid may reach through more than one
  // interface.
  ASSERT_TRUE(Supports<IKxDataLinkControl>(static_cast<IInterface*>(static_cast<IKxDataLinkControl*>(fGrid.get())), control));
  EXPECT_TRUE(control->IsDataLinked());
  EXPECT_TRUE(control->GetDataLinkEnabled());
  control->SetDataLinkEnabled(false);
  EXPECT_FALSE(control->GetDataLinkEnabled());
}

TEST_F(KxMultiGrid, FindingPostsThePendingEditFirst) {
  OpenRows(2);
  fGrid->LinkActive(true);
  fData.Edit();
  fData.FieldByName(u"ID")->SetAsInteger(7);
  // Nothing here offers the host's find dialog.
  EXPECT_THROW(fGrid->FindValueInGrid(), EIntfCastError);
  // The edit was posted before the search failed, so the changed ID stays in the record despite
  // the exception.
  EXPECT_EQ(fData.State(), dsBrowse);
  EXPECT_EQ(fData.FieldByName(u"ID")->AsInteger(), 7);
}

TEST_F(KxMultiGrid, LookupColumnAcceptsOnlyKeysThatKeepAPickListStart) {
  TKxMultiGridCustomColumn& column = AddColumn(0, 0, 0);
  for (const char16_t* item : {u"Apple", u"Apricot", u"Banana"}) column.PickList().Add(item);
  // Entering edit mode selects the column, whose pick list the key checks below then use.
  fGrid->SetEditMode(true);
  ASSERT_EQ(fGrid->SelectedColumn(), &column);
  const struct {
    const char16_t* text;
    int selStart;
    int selEnd;
    char16_t key;
    bool accepted;
  } cases[] = {
      {u"Ap", 2, 2, u'r', true},   // Apr
      {u"Ap", 2, 2, u'x', false},  // Apx starts nothing
      {u"Ap", 0, 2, u'x', true},   // all selected: the key replaces the text
      {u"Ap", 0, 0, u'p', true},   // no selection at the start: the whole text and the key
      {u"Apx", 1, 3, u'p', true},  // the text up to the selection: Ap
      {u"b", 1, 1, u'A', true},    // case ignored: bA
      {u"Banana", 6, 6, u's', false},
  };
  // For a lookup column the key is judged by the text it would produce: Ap and r give Apr, which
  // starts Apricot, while Banana and s start no item. Upper and lower case do not matter.
  column.SetKind(ckLookup);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const auto& c = cases[i];
    EXPECT_EQ(fGrid->CanEditAcceptKey(c.key, c.text, c.selStart, c.selEnd), c.accepted);
  }
  column.SetKind(ckText);
  EXPECT_TRUE(fGrid->CanEditAcceptKey(u'x', u"Ap", 2, 2)) << "other kinds ask only the column";
  // In a text column the pick list has no say, so refusing x here is the work of the event alone.
  column.IsValidCharEvent = [](TKxMultiGridCustomColumn*, char16_t AKey) { return AKey != u'x'; };
  EXPECT_FALSE(fGrid->CanEditAcceptKey(u'x', u"Ap", 2, 2));
}

TEST_F(KxMultiGridEditing, ReadOnlyLeavesEditModeAndTheAlwaysShownEditorComesBack) {
  fGrid->SetOptions(fGrid->Options() | MgOption(TKxMultiGridOption::goAlwaysShowEditor));
  ASSERT_TRUE(fGrid->EditMode());
  fGrid->SetReadOnly(true);
  EXPECT_FALSE(fGrid->EditMode());
  // Lifting read-only brings the editor back because the option asks for it to be shown
  // permanently.
  fGrid->SetReadOnly(false);
  EXPECT_TRUE(fGrid->EditMode());

  // Without the option the same round trip leaves edit mode off: it is not remembered across the
  // read-only phase.
  fGrid->SetOptions(fGrid->Options() & ~MgOption(TKxMultiGridOption::goAlwaysShowEditor));
  fGrid->SetReadOnly(true);
  fGrid->SetReadOnly(false);
  EXPECT_FALSE(fGrid->EditMode());
}

TEST_F(KxMultiGridEditing, LoadedGridStartsEditingWithTheAlwaysShownEditor) {
  fGrid->SetOptions(fGrid->Options() | MgOption(TKxMultiGridOption::goAlwaysShowEditor));
  // Edit mode is switched off first, so that it can come back only through Loaded.
  fGrid->SetEditMode(false);
  fGrid->Loaded();
  EXPECT_TRUE(fGrid->EditMode());
  EXPECT_EQ(fGrid->SelectedColumn(), fColumn);
}

TEST_F(KxMultiGridEditing, ChoosingAColumnTellsTheChangeOnce) {
  TKxMultiGridCustomColumn& second = AddColumn(0, 0, 1);
  std::vector<std::pair<TKxMultiGridCustomColumn*, TKxMultiGridCustomColumn*>> changes;
  // Installed before edit mode starts, so the single entry also shows that entering on the first
  // column reports no change.
  fGrid->OnCellChange = [&](TKxMultiGridCustomColumn* AOld, TKxMultiGridCustomColumn* ANew) {
    changes.emplace_back(AOld, ANew);
  };
  fGrid->SetEditMode(true);
  ASSERT_EQ(fGrid->SelectedColumn(), fColumn);
  fGrid->SetSelectedColumn(&second);
  // Naming the column that is already selected must not report the change a second time.
  fGrid->SetActualColumn(&second);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].first, fColumn);
  EXPECT_EQ(changes[0].second, &second);
  EXPECT_EQ(fGrid->SelectedColumn(), &second);
  EXPECT_EQ(fGrid->LastSelectedColumn(), &second);
}

TEST_F(KxMultiGridEditing, FocusingAFieldEditsItsColumn) {
  TField* field = fData.FieldByName(u"ID");
  TField* asked = field;
  // The field is passed by reference, and the grid sets it to null to say that it took the
  // request. The unchanged value after this call therefore means that it declined.
  fGrid->FocusField(asked);
  EXPECT_EQ(asked, field) << "outside edit mode the request is left to others";

  fGrid->SetEditMode(true);
  fColumn->SetReadOnly(true);
  fGrid->FocusField(asked);
  EXPECT_EQ(asked, field) << "a read-only column does not take it";

  fColumn->SetReadOnly(false);
  fGrid->FocusField(asked);
  EXPECT_EQ(asked, nullptr);
  EXPECT_EQ(fGrid->InplaceCol(), 0);
  EXPECT_EQ(fGrid->SelectedColumn(), fColumn);
}

TEST_F(KxMultiGridColumnText, DefaultWidthOfAFieldAndTheFieldDefaults) {
  TField* name = fData.FieldByName(u"NAME");
  // A column outside any grid has no font to measure with, so a fixed 64 is given whatever the
  // field.
  TKxMultiGridCustomColumn loose(nullptr);
  EXPECT_EQ(loose.GetDefaultFieldWidth(name), 64) << "no grid";
  EXPECT_EQ(fColumn->GetDefaultFieldWidth(nullptr), 100) << "no field";

  TControlCanvas canvas;
  canvas.SetControl(fGrid.get());
  // Measured with the grid's canvas, so the expected widths hold for whatever font is in use.
  const int digit = canvas.TextWidth(u"0");
  name->SetDisplayWidth(10);
  EXPECT_EQ(fColumn->GetDefaultFieldWidth(name), 10 * digit + 4);
  fColumn->SetKind(ckLookup);
  // A lookup cell adds the width of a scroll bar and 4 pixels more to the plain text width.
  EXPECT_EQ(fColumn->GetDefaultFieldWidth(name), 10 * digit + 4 + GetSystemMetrics(SM_CXVSCROLL) + 4)
      << "room for the button";
  fColumn->SetKind(ckText);
  // One digit is narrower than the caption, and the wider of the two decides.
  name->SetDisplayWidth(1);
  fColumn->SetCaption(u"A rather long caption");
  EXPECT_EQ(fColumn->GetDefaultFieldWidth(name), canvas.TextWidth(u"A rather long caption") + 4);
  fGrid->SetOptions(fGrid->Options() & ~MgOption(TKxMultiGridOption::goHeaders));
  EXPECT_EQ(fColumn->GetDefaultFieldWidth(name), digit + 4) << "without headers the caption does not count";

  name->SetDisplayLabel(u"Meno");
  name->SetDisplayWidth(12);
  // Defaults are taken from the bound field, so the column is bound before they are loaded: the
  // caption comes from the display label and the width from 12 digits plus 4.
  Bind(u"NAME");
  fColumn->LoadFieldDefaults();
  EXPECT_EQ(fColumn->Caption(), u"Meno");
  EXPECT_EQ(fColumn->Width(), 12 * digit + 4);
  loose.SetCaption(u"Kept");
  loose.LoadFieldDefaults();
  EXPECT_EQ(loose.Caption(), u"Kept") << "without a data set nothing is loaded";
}

const TGUID kPartnerClass = KRLGuid::ToGuid(u"{8E2D4C61-3B7A-4F19-A0C5-6D1E9B2F7A43}");

// A column that may declare the business object read-only, which takes the object's rule away.
class TRuleColumn : public TKxMultiGridCustomColumn {
 public:
  using TKxMultiGridCustomColumn::TKxMultiGridCustomColumn;
  // Answers with the flag whatever object is passed, so a case decides it without changing the
  // object.
  bool IsObjectReadOnly(IKxBusinessObject*) override { return objectReadOnly; }
  bool objectReadOnly = false;
};

class KxMultiGridObjectRule : public BizGridTest {
 protected:
  void SetUp() override {
    BizGridTest::SetUp();
    // The field declarations are given twice, to the class here and to the object below, with the
    // same names and codes.
    fSpace->Dummy(kPartnerClass)->AddField(u"NAME", 1, dtString).AddField(u"CODE", 2, dtString);
    for (const char16_t* name : {u"NAME", u"CODE"}) fSpace->Dummy(kPartnerClass)->Desc(name)->Size = 20;
    fData.SetOnGetObjectSpace(TKxOnGetObjectSpaceEvent::Of<&KxMultiGridObjectRule::GiveSpace>(this));
    fData.SetBusinessObjectCLSID(KRLGuid::Pack(kPartnerClass));
    fObject = fSpace->Store(kPartnerClass, u"0000000001");
    fObject->AddField(u"NAME", 1, dtString).AddField(u"CODE", 2, dtString);
    // The path leads to the object itself, under its own name or the one a case puts in its place.
    fObject->resolveFieldPath = [this](const String& APath, String& AFieldName) {
      // Records the path the column asked for, so a test can see that the object was consulted at
      // all.
      fAsked = APath;
      AFieldName = fRename.empty() ? APath : fRename;
      return fNowhere ? Ref<IKxBusinessObject>() : Ref<IKxBusinessObject>(static_cast<IKxBusinessObject*>(fObject.get()));
    };
    // The data set opens with this one object, so the grid has a single record.
    fData.seed.push_back(MakeRef<fakes::TFakeMoniker>(fObject));
    for (const char16_t* name : {u"NAME", u"CODE"}) {
      auto* field = new TWideStringField(&fData);
      field->SetFieldName(name);
      field->SetSize(20);
      field->SetDataSet(&fData);
    }
    fData.Open();
    fSource->SetDataSet(&fData);
    fMultiGrid = std::make_unique<TKxMultiGrid>(nullptr);
    // The data set is open and the source connected before the grid and then the column are
    // attached.
    fMultiGrid->SetDataSource(fSource.get());
    fColumn = std::make_unique<TRuleColumn>(nullptr);
    fColumn->SetFieldName(u"NAME");
    fColumn->SetParentComponent(fMultiGrid.get());
  }
  void TearDown() override {
    fColumn.reset();
    fMultiGrid.reset();
    // The source belongs to the base fixture and outlives fData, a member of this class, so it
    // must let go of the data set here.
    fSource->SetDataSet(nullptr);
    // The callback captures the fixture, so it is cleared before the reference to the object is
    // given up.
    fObject->resolveFieldPath = nullptr;
    fObject = nullptr;
    FinalizeKxMultiGrid();
    BizGridTest::TearDown();
  }

  fakes::TSeededObjectDataSet fData;
  Ref<fakes::TFakeBusinessObject> fObject;
  String fAsked;
  String fRename;
  bool fNowhere = false;
  std::unique_ptr<TKxMultiGrid> fMultiGrid;
  std::unique_ptr<TRuleColumn> fColumn;
};

TEST_F(KxMultiGridObjectRule, TheBusinessObjectMayLockTheColumnPerRecord) {
  const struct {
    std::vector<String> lockedFields;
    bool objectReadOnly;
    const char16_t* rename;
    bool nowhere;
    bool readOnly;
  } cases[] = {
      {{}, false, u"", false, false},
      {{u"NAME"}, false, u"", false, true},
      {{u"NAME"}, true, u"", false, false},                // a read-only object leaves the rule to others
      {{u"NAME", u"GONE"}, false, u"GONE", false, false},  // a field the object does not know has code 0
      {{u"NAME"}, false, u"", true, false},                // the path leads to no object
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const auto& c = cases[i];
    fObject->readOnlyFields = c.lockedFields;
    fColumn->objectReadOnly = c.objectReadOnly;
    fRename = c.rename;
    fNowhere = c.nowhere;
    fAsked.clear();
    // Works the flag out anew for the current record. As the cases share one column, this also
    // shows that a lock from an earlier case is lifted again.
    fColumn->UpdateReadOnly();
    EXPECT_EQ(fColumn->ReadOnly(), c.readOnly);
    // The path matters only where the object's rule applies; for an object declared read-only this
    // test makes no claim about it.
    if (!c.objectReadOnly) {
      EXPECT_EQ(fAsked, u"NAME");
    }
  }
  // No field is locked any more, so the read-only result below can come only from the stored flag.
  fObject->readOnlyFields = {};
  fColumn->SetReadOnlyBackup();
  fColumn->UpdateReadOnly();
  EXPECT_TRUE(fColumn->ReadOnly()) << "the column stored read-only stays so";
}

struct TDoubleClicks {
  int Count = 0;
  void DoubleClick(void*) { ++Count; }
};

// Three rows of 22 pixels on a 200 pixels high grid: the header row, then data rows at 23, 46 …
class KxMultiGridMouse : public KxMultiGrid {
 protected:
  void SetUp() override {
    KxMultiGrid::SetUp();
    // Twenty records are more than the seven data rows that fit into 200 pixels, so the vertical
    // scroll bar is needed.
    OpenRows(20);
    fFirst = &AddColumn(0, 0, 0);
    fFirst->SetFieldName(u"ID");
    fFirst->SetWidth(60);
    fFirst->SetCaption(u"Číslo");
    fSecond = &AddColumn(0, 0, 1);
    fSecond->SetFieldName(u"ID");
    fSecond->SetWidth(60);
    fSecond->SetHint(u"Druhé číslo");
    // Fields and widths are set before the form is shown, and the link is activated last.
    PlaceOnForm(200);
    fGrid->LinkActive(true);
  }
  // Sends the message straight to the grid with client coordinates and no key or button flags.
  LRESULT Mouse(std::uint32_t AMsg, int X, int Y) { return fGrid->Perform(AMsg, 0, MakeLParam(X, Y)); }
  // VisualRow turns a data row into a row on the screen, which counts the header; 5 pixels further
  // down lies inside the cell.
  int RowY(int ARow) { return fGrid->GetCellAreaRect(fGrid->VisualRow(ARow)).Top + 5; }
  int ColumnX(TKxMultiGridCustomColumn* AColumn) {
    // A column's Left counts from the start of the cell area, so the gap in front of the cells is
    // added first.
    return fGrid->GetCellAreaRect(0).Left + AColumn->Left() + 5;
  }
  TKxMultiGridCustomColumn* fFirst = nullptr;
  TKxMultiGridCustomColumn* fSecond = nullptr;
};

TEST_F(KxMultiGridMouse, ClicksMoveTheRecordAndPickTheEditColumn) {
  const int x = ColumnX(fFirst);
  Mouse(WM_LBUTTONDOWN, x, RowY(2));
  Mouse(WM_LBUTTONUP, x, RowY(2));
  EXPECT_EQ(fData.RecNo(), 3);
  Mouse(WM_LBUTTONDOWN, x, 5);
  EXPECT_EQ(fData.RecNo(), 3) << "a press in the header row starts no row move";
  // Header and data rows end at 8 * 23 = 184, so a point 2 pixels above the lower edge of the
  // client area hits no row.
  Mouse(WM_LBUTTONDOWN, x, fGrid->ClientHeight() - 2);
  EXPECT_EQ(fData.RecNo(), 3) << "below the data rows nothing moves";

  fGrid->SetEditMode(true);
  int changes = 0;
  fGrid->OnCellChange = [&](TKxMultiGridCustomColumn*, TKxMultiGridCustomColumn*) { ++changes; };
  // One press does both: it moves to record 1 and selects the column under the pointer, with a
  // single change reported.
  Mouse(WM_LBUTTONDOWN, ColumnX(fSecond), RowY(0));
  EXPECT_EQ(fData.RecNo(), 1);
  EXPECT_EQ(fGrid->SelectedColumn(), fSecond);
  EXPECT_EQ(changes, 1);
  // Read-only on every record, as a stored read-only column.
  fSecond->SetReadOnlyBackup();
  // The record still moves, but the column under the pointer cannot be edited, so the selection
  // falls back to the first one.
  Mouse(WM_LBUTTONDOWN, ColumnX(fSecond), RowY(1));
  EXPECT_EQ(fData.RecNo(), 2);
  EXPECT_EQ(fGrid->SelectedColumn(), fFirst) << "a read-only column is not edited";

  const char* keep = std::getenv("KX_RENDER_KEEP_MULTIGRID");
  const std::filesystem::path folder =
      keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir());
  RenderFormToPng(*fForm, Utf8ToString((folder / "kx-kxmultigrid-clicked.png").string()));
}

TEST_F(KxMultiGridMouse, DoubleClickFiresOnlyOnTheCurrentRow) {
  TDoubleClicks clicks;
  fGrid->OnDblClick = TNotifyEvent::Of<&TDoubleClicks::DoubleClick>(&clicks);
  const int x = ColumnX(fFirst);
  Mouse(WM_LBUTTONDBLCLK, x, RowY(0));
  EXPECT_EQ(clicks.Count, 1);
  // The message comes without a press before it, so the first record is still current and row 2
  // does not count.
  Mouse(WM_LBUTTONDBLCLK, x, RowY(2));
  EXPECT_EQ(clicks.Count, 1) << "another row is not the double click's";
  // The press of a double click moves to the row first.
  Mouse(WM_LBUTTONDOWN, x, RowY(2));
  Mouse(WM_LBUTTONUP, x, RowY(2));
  Mouse(WM_LBUTTONDBLCLK, x, RowY(2));
  EXPECT_EQ(clicks.Count, 2);
  EXPECT_EQ(fData.RecNo(), 3);
}

TEST_F(KxMultiGridMouse, WheelMovesOnlyInTheActiveWindowButIsAlwaysHandled) {
  // The distance belongs in the high word as a signed 16-bit value; narrowing it first keeps the
  // sign out of the bits above. 120 is one notch.
  const WPARAM down = static_cast<WPARAM>(static_cast<std::uint16_t>(-120)) << 16;
  const WPARAM up = static_cast<WPARAM>(120) << 16;
  EXPECT_EQ(fGrid->Perform(WM_MOUSEWHEEL, down, 0), 1);
  EXPECT_EQ(fData.RecNo(), 2);
  fGrid->Perform(WM_MOUSEWHEEL, up, 0);
  EXPECT_EQ(fData.RecNo(), 1);

  // Hiding the form and showing another leaves the grid in an inactive window. The message still
  // returns 1, so it counts as handled although the record stays.
  fForm->Hide();
  TForm other(nullptr);
  other.SetBounds(0, 0, 100, 100);
  other.Show();
  EXPECT_EQ(fGrid->Perform(WM_MOUSEWHEEL, down, 0), 1);
  EXPECT_EQ(fData.RecNo(), 1) << "an inactive window's grid does not move";
}

TEST_F(KxMultiGridMouse, ScrollBarOfASequencedDataSetFollowsTheRecord) {
  fData.SetRecNo(5);
  fGrid->UpdateScrollBar();
  TScrollInfo info;
  info.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(fGrid->Handle(), SB_VERT, info));
  EXPECT_EQ(info.nMin, 1);
  // With a page of 7 the range ends at 26, because the thumb can reach at most 26 - 7 + 1 = 20,
  // which is the last record. Without the addition the last records could not be reached by
  // dragging.
  EXPECT_EQ(info.nMax, 20 + fGrid->RowCount() - 1);
  EXPECT_EQ(static_cast<int>(info.nPage), fGrid->RowCount());
  EXPECT_EQ(info.nPos, 5);

  // The cases run one after another on the same data set. After the bottom at 20 one line up gives
  // 19, and the end of scrolling leaves it there.
  const struct {
    int code, position, recNo;
  } cases[] = {
      {SB_THUMBPOSITION, 12, 12}, {SB_THUMBPOSITION, 1, 1}, {SB_THUMBPOSITION, 20, 20}, {SB_TOP, 0, 1},
      {SB_LINEDOWN, 0, 2},        {SB_BOTTOM, 0, 20},        {SB_LINEUP, 0, 19},        {SB_ENDSCROLL, 0, 19},
  };
  for (const auto& c : cases) {
    // The scroll code goes into the low word and the thumb position into the high word.
    fGrid->Perform(WM_VSCROLL, static_cast<WPARAM>(c.code) | (static_cast<WPARAM>(c.position) << 16), 0);
    EXPECT_EQ(fData.RecNo(), c.recNo) << "code " << c.code << " position " << c.position;
  }
}

TEST_F(KxMultiGridMouse, ScrollBarOfOtherDataSetsHasFivePositions) {
  // With a filter on, record numbers no longer serve as scroll positions, so the grid shows a
  // coarse bar from 0 to 4 instead.
  fData.SetFiltered(true);
  fData.First();
  const auto position = [this] {
    // The bar is updated before it is read, so each case sees the position that belongs to the
    // present record.
    fGrid->UpdateScrollBar();
    TScrollInfo info;
    info.fMask = SIF_ALL;
    GetScrollInfo(fGrid->Handle(), SB_VERT, info);
    EXPECT_EQ(info.nMin, 0);
    EXPECT_EQ(info.nMax, 4);
    return info.nPos;
  };
  EXPECT_EQ(position(), 0);
  // The coarse bar knows the start, the middle and the end: thumb 0 goes to the first record and 4
  // to the last, while 1, 2 and 3 leave the bar resting at 2.
  const struct {
    int thumb;
    int position;
  } cases[] = {{4, 4}, {1, 2}, {0, 0}, {3, 2}, {2, 2}};
  for (const auto& c : cases) {
    fGrid->Perform(WM_VSCROLL, static_cast<WPARAM>(SB_THUMBPOSITION) | (static_cast<WPARAM>(c.thumb) << 16), 0);
    EXPECT_EQ(position(), c.position) << "thumb " << c.thumb;
  }
}

TEST_F(KxMultiGridMouse, HeaderHintsShowTheColumnOrTheLineSwitch) {
  const int headerY = 5;
  Mouse(WM_MOUSEMOVE, ColumnX(fFirst), headerY);
  EXPECT_EQ(fGrid->Hint(), u"Číslo") << "a blank hint shows the caption";
  EXPECT_TRUE(fGrid->ShowHint());
  EXPECT_EQ(fGrid->HintColumn(), fFirst);
  Mouse(WM_MOUSEMOVE, ColumnX(fSecond), headerY);
  EXPECT_EQ(fGrid->Hint(), u"Druhé číslo");
  // Moving down to a data row takes back the hint and the remembered column, so a header hint
  // cannot linger over the cells.
  Mouse(WM_MOUSEMOVE, ColumnX(fSecond), RowY(1));
  EXPECT_FALSE(fGrid->ShowHint());
  EXPECT_EQ(fGrid->HintColumn(), nullptr);

  // A column on a second line makes the grid offer the line switch at the left end of the header,
  // where x = 1 lies.
  auto& second = AddColumn(0, 1, 0);
  second.SetFieldName(u"ID");
  fGrid->UpdateLayouts();
  ASSERT_TRUE(fGrid->HasSeveralLines());
  Mouse(WM_MOUSEMOVE, 1, headerY);
  EXPECT_EQ(fGrid->Hint(), u"Prepne zobrazenie riadku (Ctrl+Space)\r\nOtvorí ponuku (Shift+Ctrl+Space)");
  EXPECT_TRUE(fGrid->ShowHint());
}

// The header's hint shows while the pointer rests on the header; moved from it (by the pointer,
// as a user moves it) onto the vertical bar's arrow, resting there shows none.
TEST_F(KxMultiGridMouse, AHeadersHintShowsOnlyOverTheHeader) {
  ProcessMessages();
  const TRect edges = fGrid->NonClientEdges();
  // What remains of the width after the edges and the client area is the bar itself.
  const int bar = fGrid->Width() - edges.Left - edges.Right - fGrid->ClientWidth();
  ASSERT_GT(bar, 0) << "20 rows need the vertical bar";
  const auto showing = [] { return Application()->HintWindow() != nullptr && Application()->HintWindow()->Visible(); };
  std::uint64_t ticks = 1000000;
  // Lets time pass in steps of 100 ms and pumps messages after each, so hint timers can start and
  // end on the way. It returns the last hint seen, or an empty text if none showed.
  const auto rest = [&](int AMilliseconds) {
    std::string seen;
    for (int waited = 0; waited < AMilliseconds; waited += 100) {
      ticks += 100;
      PinTickCount(ticks);
      ProcessMessages();
      if (showing()) seen = StringToUtf8(Application()->ShownHint());
    }
    return seen;
  };
  // The second trip checks that the hint appears again after the pointer has left the header once.
  for (int trip = 1; trip <= 2; ++trip) {
    SCOPED_TRACE(trip);
    TMouseInjector::Move(fGrid->ClientToScreen(Point(ColumnX(fSecond), 5)));
    TMouseInjector::Move(fGrid->ClientToScreen(Point(ColumnX(fSecond) + 2, 6)));
    EXPECT_EQ(rest(1000), "Druhé číslo") << "resting on the header";
    // This point lies just outside the client area, in the middle of the bar's width and half that
    // far down, on its upper arrow.
    TMouseInjector::Move(fGrid->ClientToScreen(Point(fGrid->ClientWidth() + bar / 2, bar / 2)));
    EXPECT_EQ(rest(2000), "") << "resting on the bar's arrow";
  }
}

TEST_F(KxMultiGridMouse, VisibleLineSwitchTogglesOnARelease) {
  auto& second = AddColumn(0, 1, 0);
  second.SetFieldName(u"ID");
  fGrid->UpdateLayouts();
  ASSERT_TRUE(fGrid->HasSeveralLines());
  ASSERT_EQ(fGrid->VisibleLine(), -1);
  Mouse(WM_LBUTTONDOWN, 1, 5);
  Mouse(WM_LBUTTONUP, 1, 5);
  EXPECT_EQ(fGrid->VisibleLine(), 0);
  Mouse(WM_LBUTTONDOWN, 1, 5);
  // Pressed on the switch but released over a data row, so the state must stay.
  Mouse(WM_LBUTTONUP, 1, RowY(2));
  EXPECT_EQ(fGrid->VisibleLine(), 0) << "a release outside the switch changes nothing";

  // Ctrl held with the right button must not bring up the menu; the same press without it does.
  fGrid->Perform(WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, MakeLParam(1, 5));
  EXPECT_EQ(fGrid->VisibleLinePopupMenu(), nullptr) << "the right button with Ctrl opens nothing";
  fGrid->Perform(WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(1, 5));
  ASSERT_NE(fGrid->VisibleLinePopupMenu(), nullptr);
  EXPECT_EQ(fGrid->VisibleLinePopupMenu()->Items()->Count(), 3);
}

}  // namespace
}  // namespace kx::test
