/*
 * Drives a data-bound grid against an in-memory data set and checks what can be seen from outside:
 * options, row and column counts, scroll bar values, the editor and the records in view. Nearly
 * every test opens data, builds the grid from the shared fixture and then changes one side, the
 * data set or the grid, to see the other follow through the data link. Many expected values are
 * built from the grid's own metrics, because text and row heights vary with font and density.
 * Where a table of cases shares one grid or data set, each case starts from what the one before
 * left, so the order of the resetting steps matters.
 */
#include "grids/KVclDBGrids.h"

#include <gtest/gtest.h>

#include "DBGridTestSupport.h"
#include "fakes/ScopedEnvironment.h"
#include "platform/ui/Controls.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/SystemServices.h"

namespace kx::test {
namespace {

using test::TArrayDataSet;

// Joins the exception's class and message into one string, so a single comparison checks both. An
// action that throws nothing gives a text no real error produces, so a missing exception fails the
// comparison. Only Exception and its descendants are caught; anything else leaves the function and
// fails the test.
template <class F>
String ErrorText(F&& AAction) {
  try {
    AAction();
  } catch (const Exception& e) {
    return e.ClassName() + u": " + e.Message();
  }
  return u"<no exception>";
}

// Counts the waiting layout messages without using them up, so a test can look at the queue and
// still let the message run afterwards.
int QueuedDeferredLayouts(TKVclCustomDBGrid& AGrid) {
  // Taken out to count them, then posted again in the same order.
  std::vector<TWindowMsg> taken;
  TWindowMsg message;
  while (PeekMessage(message, AGrid.Handle(), CM_DEFERLAYOUT, CM_DEFERLAYOUT, true)) taken.push_back(message);
  // Posting back has to wait until the queue is drained: done inside the loop above, each message
  // would be found again at once and the loop would not end.
  for (const TWindowMsg& m : taken) PostMessage(AGrid.Handle(), m.message, m.wParam, m.lParam);
  return static_cast<int>(taken.size());
}

// ---- Options ----

TEST_F(DBGridTest, OptionsMapToTheCoreAndRowSelectDropsEditing) {
  // Set is what the caller asks for, Stored what the grid reports back, and Core what the base
  // grid ends up with. Stored differs from Set only where one option rules out others.
  struct Case {
    TDBGridOptions Set;
    TDBGridOptions Stored;
    TGridOptions Core;
  };
  // With dgRowSelect, dgEditing and dgAlwaysShowEditor asked for together, only dgRowSelect is
  // kept and the core gets goRowSelect alone. One grid option may set several core ones, as
  // dgColumnResize gives both goColSizing and goColMoving. The last row has options the core knows
  // nothing of, so its core set is empty.
  const Case cases[] = {
      {{dgEditing, dgTitles}, {dgEditing, dgTitles}, {goEditing}},
      {{dgAlwaysShowEditor, dgTabs}, {dgAlwaysShowEditor, dgTabs}, {goAlwaysShowEditor, goTabs}},
      {{dgColumnResize}, {dgColumnResize}, {goColSizing, goColMoving}},
      {{dgColLines, dgRowLines}, {dgColLines, dgRowLines}, {goFixedVertLine, goVertLine, goFixedHorzLine, goHorzLine}},
      {{dgRowSelect, dgEditing, dgAlwaysShowEditor}, {dgRowSelect}, {goRowSelect}},
      {{dgTitleClick, dgTitleHotTrack, dgMultiSelect}, {dgTitleClick, dgTitleHotTrack, dgMultiSelect},
       {goFixedRowClick, goFixedHotTrack}},
      {{dgDisableColumnEditing, dgDisableSorting, dgConfirmDelete, dgCancelOnExit, dgAlwaysShowSelection},
       {dgDisableColumnEditing, dgDisableSorting, dgConfirmDelete, dgCancelOnExit, dgAlwaysShowSelection},
       {}},
  };
  // All cases run on the same grid, so a core option left over from an earlier case would show up
  // as a difference in the next one.
  TTestDBGrid& grid = MakeGrid();
  for (const Case& c : cases) {
    grid.SetOptions(c.Set);
    EXPECT_EQ(grid.Options().Bits(), c.Stored.Bits()) << c.Set.Bits();
    // Both classes have an Options method; the qualified call reaches the base grid's set instead
    // of the data grid's.
    EXPECT_EQ(grid.TKVclCustomGrid::Options().Bits(), c.Core.Bits()) << c.Set.Bits();
  }
}

TEST_F(DBGridTest, ANewGridHasTheDefaultOptionsAndACoreToMatch) {
  // The default options depend on the system language, so the variables are pinned before the grid
  // is constructed. On a Korean desktop the set would otherwise also hold dgAlwaysShowEditor and
  // the comparison would fail.
  ScopedVariable all(u"LC_ALL", nullptr), messages(u"LC_MESSAGES", nullptr), lang(u"LANG", u"sk_SK.UTF-8");
  // It has no owner, parent or data source, so the values below are those the constructor alone
  // leaves.
  TTestDBGrid grid(nullptr);
  const TDBGridOptions expected{dgEditing,      dgTitles,        dgIndicator,   dgColumnResize,
                                dgColLines,     dgRowLines,      dgTabs,        dgConfirmDelete,
                                dgCancelOnExit, dgTitleClick,    dgTitleHotTrack};
  EXPECT_EQ(grid.Options().Bits(), expected.Bits());
  const TGridOptions core{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine,      goColSizing,
                          goColMoving,     goEditing,       goTabs,     goFixedRowClick, goFixedHotTrack};
  EXPECT_EQ(grid.TKVclCustomGrid::Options().Bits(), core.Bits());
  // Without data there is still one data column beside the indicator and one data row below the
  // title, which makes two of each.
  EXPECT_EQ(grid.ColCount(), 2);
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.IndicatorWidth(), 17);
  EXPECT_EQ(grid.VerticalRowPadding(), 7);
}

TEST(DBGridLocale, KoreanLanguageAddsAlwaysShowEditor) {
  struct Case {
    const char16_t* All;
    const char16_t* Messages;
    const char16_t* Lang;
    bool Korean;
  };
  // The variables are looked at in the order LC_ALL, LC_MESSAGES, LANG. In the second row
  // LC_MESSAGES says Korean and outweighs an English LANG; in the third an English LC_ALL hides a
  // Korean LANG. A bare "ko" without a country is enough, and with nothing set the answer is no.
  const Case cases[] = {
      {nullptr, nullptr, u"ko_KR.UTF-8", true},
      {nullptr, u"ko_KR", u"en_US.UTF-8", true},
      {u"en_US", nullptr, u"ko_KR", false},  // the first variable set decides
      {u"", nullptr, u"ko", true},           // an empty one counts as not set
      {nullptr, nullptr, u"sk_SK", false},
      {nullptr, nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    ScopedVariable all(u"LC_ALL", c.All), messages(u"LC_MESSAGES", c.Messages), lang(u"LANG", c.Lang);
    // Lang is null in the last case, so the failure message falls back to an empty text instead of
    // converting a null pointer.
    EXPECT_EQ(SystemLanguageIsKorean(), c.Korean) << (c.Lang ? StringToUtf8(c.Lang) : "");
    EXPECT_EQ(DefaultDBGridOptions().Contains(dgAlwaysShowEditor), c.Korean);
  }
}

// ---- Layout, rows and the record window ----

TEST_F(DBGridTest, RowHeightIsTheTextHeightPlusPaddingAndLine) {
  OpenData(3);
  TTestDBGrid& grid = MakeGrid();
  // The text is measured on a canvas tied to the grid, so the expected height follows the grid's
  // font and no pixel count is written into the test.
  TControlCanvas canvas;
  canvas.SetControl(&grid);
  const int text = canvas.TextHeight(u"Wg");
  struct Case {
    int Padding;
    int Kept;
    bool RowLines;
  };
  // Paddings under 3 are raised to 3, so both 0 and 2 are kept as 3, while 7 and 10 stay. With
  // padding 2 and row lines a data row is the text height plus 3 plus the line width; with padding
  // 10 and no lines it is the text height plus 10.
  const Case cases[] = {{7, 7, true}, {0, 3, true}, {2, 3, true}, {10, 10, false}};
  for (const Case& c : cases) {
    TDBGridOptions options = grid.Options();
    if (c.RowLines)
      options.Include(dgRowLines);
    else
      options.Exclude(dgRowLines);
    grid.SetOptions(options);
    grid.SetVerticalRowPadding(c.Padding);
    EXPECT_EQ(grid.VerticalRowPadding(), c.Kept);
    grid.LayoutChanged();
    EXPECT_EQ(grid.DefaultRowHeight(), text + c.Kept + (c.RowLines ? grid.GridLineWidth() : 0)) << c.Padding;
    // The title row has its one extra pixel whether or not row lines are on, so this sum doesn't
    // depend on c.RowLines.
    EXPECT_EQ(grid.GetRowHeights(0), text + c.Kept + 1) << "title row";
  }
}

TEST_F(DBGridTest, FiftyRecordsInATenRowGridKeepTenInTheBuffer) {
  OpenData(50);
  TTestDBGrid& grid = MakeGrid(400, 100);
  // The grid is made at a provisional height first, because its row heights can only be asked of
  // an existing grid. The final height holds the title and ten rows with their lines; the 4 pixels
  // left over are too few for an eleventh row.
  const int height = grid.GetRowHeights(0) + 10 * (grid.DefaultRowHeight() + grid.GridLineWidth()) + 4;
  grid.SetBounds(10, 10, 400, height);
  ASSERT_EQ(grid.VisibleRowCount(), 10);
  // The buffer holds one record for each visible data row, while RowCount also counts the title:
  // 10 records, 11 rows. Row counts the title too, so the first record is at row 1.
  EXPECT_EQ(grid.DataLink()->BufferCount(), 10);
  EXPECT_EQ(grid.RowCount(), 11);
  EXPECT_EQ(grid.FixedRows(), 1);
  EXPECT_EQ(grid.Row(), 1);
  // Moving through the data set moves the window, not the row count.
  fData->MoveBy(15);
  EXPECT_EQ(grid.RowCount(), 11);
  EXPECT_EQ(grid.Row(), grid.DataLink()->ActiveRecord() + 1);
  // IDs start at 1, so moving 15 on from the first record arrives at 16.
  EXPECT_EQ(fData->FieldByName(u"ID")->AsInteger(), 16);
}

TEST_F(DBGridTest, DefaultColumnsFollowTheVisibleFields) {
  OpenData(2);
  TTestDBGrid& grid = MakeGrid();
  EXPECT_EQ(ColumnNames(grid), (std::vector<String>{u"ID", u"Name", u"City"}));
  EXPECT_EQ(grid.Columns().State(), csDefault);
  // Three fields and the indicator make four columns; hiding a field below takes one away without
  // any call on the grid.
  EXPECT_EQ(grid.ColCount(), 4);
  EXPECT_EQ(grid.FixedCols(), 1);
  EXPECT_FALSE(grid.DataLink()->SparseMap());
  fData->FieldByName(u"Name")->SetVisible(false);
  EXPECT_EQ(ColumnNames(grid), (std::vector<String>{u"ID", u"City"}));
  EXPECT_EQ(grid.ColCount(), 3);
  fData->Close();
  EXPECT_EQ(grid.Columns().Count(), 1) << "one empty column stands for no fields";
  EXPECT_EQ(grid.Columns()[0]->Field(), nullptr);
}

TEST_F(DBGridTest, CustomisedColumnsMapSparselyAndMixedColumnsLoseTheGridsOwn) {
  OpenData(2);
  TTestDBGrid& grid = MakeGrid();
  grid.Columns().Clear();
  grid.Columns().Add()->SetFieldName(u"City");
  grid.Columns().Add()->SetFieldName(u"Missing");
  EXPECT_EQ(grid.Columns().State(), csCustomized);
  EXPECT_TRUE(grid.DataLink()->SparseMap());
  EXPECT_EQ(grid.FieldCount(), 2);
  EXPECT_EQ(grid.Fields(0), fData->FieldByName(u"City"));
  // A column whose field doesn't exist still takes a place in the map, marked -1. That keeps map
  // positions equal to column positions, so Fields(0) is City and Fields(1) is null.
  EXPECT_EQ(grid.DataLink()->GetMappedIndex(1), -1);
  EXPECT_EQ(grid.Fields(1), nullptr);
  EXPECT_FALSE(grid.DataLink()->DefaultFields()) << "a missing field is not a default field";

  // A default column after a stored one: the layout pass frees the grid's own columns.
  grid.BeginLayout();
  grid.Columns().InternalAdd()->SetFieldName(u"ID");
  // The call names the base class's SetIndex, which bypasses any override in the column class. ID
  // moves to the front, so the collection reads ID, City, Missing while the layout is held.
  // EndLayout then runs the pass, which leaves City and Missing.
  grid.Columns().Items(2)->TCollectionItem::SetIndex(0);
  grid.EndLayout();
  EXPECT_EQ(ColumnNames(grid), (std::vector<String>{u"City", u"Missing"}));
}

TEST_F(DBGridTest, ObjectViewRaisesTheTitleRowsToTheDeepestColumn) {
  fData->FieldDefs().Add(u"ID", ftInteger);
  TFieldDef* address = fData->FieldDefs().Add(u"Address", ftADT);
  address->ChildDefs().Add(u"Street", ftString, 30);
  address->ChildDefs().Add(u"City", ftString, 20);
  fData->SetObjectView(true);
  fData->Open();
  fData->AppendRecord({1});
  TTestDBGrid& grid = MakeGrid();
  grid.Columns().SetState(csCustomized);
  EXPECT_EQ(ColumnNames(grid), (std::vector<String>{u"ID", u"Address", u"Address.Street", u"Address.City"}));
  // One title row is for the top-level columns and one for the fields inside Address, and both are
  // fixed rows. Of the four columns ID, Street and City are visible; Address stays in the
  // collection with a width of -1.
  EXPECT_EQ(grid.TitleOffset(), 2);
  EXPECT_EQ(grid.FixedRows(), 2);
  EXPECT_TRUE(grid.DoubleBuffered());
  // The expanded object column shows its children instead of itself.
  EXPECT_EQ(grid.VisibleColumns().size(), 3u);
  EXPECT_EQ(grid.Columns()[1]->Width(), -1);
}

TEST_F(DBGridTest, ALayoutAskedForWhileUpdatingRunsOnceFromThePostedMessage) {
  OpenData(3);
  TTestDBGrid& grid = MakeGrid();
  const int before = grid.Layouts;
  grid.BeginUpdate();
  grid.LayoutChanged();  // refused while the lock is held
  for (int i = 0; i < 2; ++i) {
    grid.BeginLayout();
    // DeferLayout gives back the layout lock taken by BeginLayout, which is why the lock is 0
    // below although EndLayout is never called. The second round must find the message of the
    // first and not queue another.
    grid.DeferLayout();
  }
  EXPECT_EQ(QueuedDeferredLayouts(grid), 1);
  EXPECT_EQ(grid.Layouts, before);
  EXPECT_EQ(grid.LayoutLock(), 0);
  // The update lock has to be released before the messages are processed, since a layout asked for
  // under the lock is refused, as the direct call above was.
  grid.EndUpdate();
  ProcessMessages();
  EXPECT_EQ(grid.Layouts, before + 1);
  EXPECT_EQ(QueuedDeferredLayouts(grid), 0);
}

TEST_F(DBGridTest, AFailingLayoutPassStillReleasesTheLocks) {
  OpenData(3);
  TTestDBGrid& grid = MakeGrid();
  // Makes one layout pass throw. The setting isn't put back by the test, yet the second
  // LayoutChanged has to succeed, so the failure is used up by the first pass.
  grid.FailAttributes = 1;
  EXPECT_THROW(grid.LayoutChanged(), EInvalidGridOperation);
  EXPECT_EQ(grid.UpdateLock(), 0);
  EXPECT_EQ(grid.LayoutLock(), 0);
  // Read after the failed pass, so it makes no difference whether that pass was counted.
  const int layouts = grid.Layouts;
  grid.LayoutChanged();
  EXPECT_EQ(grid.Layouts, layouts + 1);
}

// ---- Scroll bar ----

TEST_F(DBGridTest, TheScrollBarFollowsRecordNumbersOrFivePositions) {
  OpenData(50);
  TTestDBGrid& grid = MakeGrid(400, 100);
  const int height = grid.GetRowHeights(0) + 10 * (grid.DefaultRowHeight() + grid.GridLineWidth()) + 4;
  grid.SetBounds(10, 10, 400, height);
  TScrollInfo info;
  info.fMask = SIF_ALL;
  fData->MoveBy(7);
  ASSERT_TRUE(GetScrollInfo(grid.Handle(), SB_VERT, info));
  EXPECT_TRUE(IsScrollBarVisible(grid.Handle(), SB_VERT));
  EXPECT_EQ(info.nMin, 1);
  // A scroll bar's thumb can go no further than nMax - nPage + 1. With 59 and a page of 10 that is
  // 50, so the end of the track is exactly the last record.
  EXPECT_EQ(info.nMax, 50 + 10 - 1);
  EXPECT_EQ(info.nPage, 10u);
  EXPECT_EQ(info.nPos, 8);

  // Without record numbers: 0 at the beginning, 4 at the end, 2 between.
  struct Accept {
    // The filter lets every record through. It is there only because a filtered data set stops
    // being sequenced, which takes the record numbers away from the scroll bar.
    void Filter(TDataSet*, bool& AAccept) { AAccept = true; }
  } accept;
  fData->SetOnFilterRecord(TFilterRecordEvent::Of<&Accept::Filter>(&accept));
  fData->SetFiltered(true);
  ASSERT_FALSE(fData->IsSequenced());
  struct Case {
    void (*Move)(TDataSet&);
    int Thumb;
  };
  // The moves build on each other: 20 on from the first of 50 records is record 21, at neither
  // end, so the thumb goes to the middle position.
  const Case cases[] = {{[](TDataSet& D) { D.First(); }, 0},
                        {[](TDataSet& D) { D.MoveBy(20); }, 2},
                        {[](TDataSet& D) { D.Last(); }, 4}};
  for (const Case& c : cases) {
    c.Move(*fData);
    grid.UpdateScrollBar();
    GetScrollInfo(grid.Handle(), SB_VERT, info);
    EXPECT_EQ(info.nMin, 0);
    EXPECT_EQ(info.nMax, 4);
    EXPECT_EQ(info.nPos, c.Thumb);
  }
}

// A grid made taller or shorter gives its thumb the new page's length at once, before any key
// moves the record, whether the record is in the middle or the last: as long as the thumb of a
// grid made at that size, at the top and at the end alike, within the track between the arrows,
// at each of the desktop's densities.
TEST_F(DBGridTest, TheThumbTakesItsLengthFromANewHeightAtOnce) {
  OpenData(60);
  // Besides the length, each call checks that the thumb stays between the two arrows, so every use
  // below tests the track limits too.
  const auto thumbOf = [](TTestDBGrid& AGrid) {
    TScrollBarLayout layout;
    EXPECT_TRUE(GetScrollBarLayout(AGrid.Handle(), SB_VERT, layout));
    EXPECT_GE(layout.Thumb.Top, layout.LineUp.Bottom) << "the thumb over the up arrow";
    EXPECT_LE(layout.Thumb.Bottom, layout.LineDown.Top) << "the thumb over the down arrow";
    return layout.Thumb.Height();
  };
  struct TCase {
    bool AtEnd;
    int Height;
  };
  const TCase cases[] = {{false, 400}, {true, 400}, {false, 160}, {true, 160}};
  for (int ppi : {96, 144, 192}) {
    // The density is set before the form is created, so the form and the grids on it are built at
    // that density and not scaled to it afterwards.
    SetPixelsPerInch(ppi);
    fForm = std::make_unique<TForm>(nullptr);
    fForm->SetBounds(0, 0, 460, 620);
    TTestDBGrid& grid = MakeGrid(200, 120);
    for (const TCase& c : cases) {
      SCOPED_TRACE(testing::Message() << ppi << " ppi, " << (c.AtEnd ? "at the end" : "in the middle") << ", "
                                      << c.Height << " px high");
      // A grid made at that size shows the thumb the page and the range give.
      auto fresh = std::make_unique<TTestDBGrid>(nullptr);
      fresh->SetBorderStyle(bsNone);
      fresh->SetParent(fForm.get());
      fresh->SetBounds(220, 10, 200, c.Height);
      // The data set goes to its first record before the fresh grid is bound, so the reference
      // thumb is measured at the top whatever the previous case left.
      fData->First();
      fresh->SetDataSource(fSource.get());
      const int expected = thumbOf(*fresh);
      ASSERT_GT(expected, 0);
      // Going back to 120 pixels makes the later SetBounds a real change of height in every case.
      // The record is moved while the grid is still small.
      grid.SetBounds(10, 10, 200, 120);
      if (c.AtEnd) fData->Last();
      else fData->MoveBy(20);
      // Nothing may move the record between this resize and the next measurement: a move could
      // update the scroll bar itself and hide a thumb that was late to change.
      grid.SetBounds(10, 10, 200, c.Height);
      EXPECT_EQ(thumbOf(grid), expected) << "after the resize";
      fData->First();
      EXPECT_EQ(thumbOf(grid), expected) << "at the top";
      fData->Last();
      EXPECT_EQ(thumbOf(grid), expected) << "at the end";
    }
    // The grid goes away with its form, so the fixture's pointer is cleared before the form is
    // destroyed.
    fGrid = nullptr;
    fForm.reset();
  }
}

// ---- Data source ----

TEST_F(DBGridTest, AUnidirectionalDataSetIsRefused) {
  OpenData(3);
  fData->SetUniDirectional(true);
  // The last argument leaves the grid without a data source, so the test can bind it itself and
  // catch the error.
  TTestDBGrid& grid = MakeGrid(400, 200, false);
  EXPECT_EQ(ErrorText([&] { grid.SetDataSource(fSource.get()); }),
            u"EDatabaseError: Operation not allowed on a unidirectional dataset");
  EXPECT_EQ(grid.DataSource(), nullptr);

  // Becoming unidirectional after binding: the link refuses when it becomes active.
  fData->SetUniDirectional(false);
  // A closed data set can be bound, and the grid has no reason to refuse until it opens. The
  // layout count is taken after the binding, so only a layout caused by the failed Open could
  // change it.
  fData->Close();
  grid.SetDataSource(fSource.get());
  const int layouts = grid.Layouts;
  fData->SetUniDirectional(true);
  EXPECT_EQ(ErrorText([&] { fData->Open(); }), u"EDatabaseError: Operation not allowed on a unidirectional dataset");
  EXPECT_EQ(grid.Layouts, layouts) << "the grid is not told the link became active";
}

TEST_F(DBGridTest, SelectedFieldShownTwiceLeavesTheCursorOnTheLastColumn) {
  OpenData(3);
  TTestDBGrid& grid = MakeGrid();
  grid.Columns().Clear();
  for (const char16_t* name : {u"Name", u"ID", u"Name", u"City"}) grid.Columns().Add()->SetFieldName(name);
  grid.SetSelectedField(fData->FieldByName(u"Name"));
  // Name is at positions 0 and 2, and the later one wins. Col also counts the indicator, so it is
  // one higher. Selecting a null field below changes nothing.
  EXPECT_EQ(grid.SelectedIndex(), 2);
  EXPECT_EQ(grid.Col(), 3);
  grid.SetSelectedField(nullptr);
  EXPECT_EQ(grid.SelectedIndex(), 2);
  grid.SetSelectedIndex(1);
  EXPECT_EQ(grid.SelectedField(), fData->FieldByName(u"ID"));
}

TEST_F(DBGridTest, FreeingAFieldDropsItFromTheColumns) {
  // The fields are created by hand, not by opening the data set, so they outlast Close and one of
  // them can be deleted while a column still refers to it.
  auto* id = new TIntegerField(fData.get());
  id->SetFieldName(u"ID");
  id->SetDataSet(fData.get());
  auto* name = new TStringField(fData.get());
  name->SetFieldName(u"Name");
  name->SetSize(10);
  name->SetDataSet(fData.get());
  fData->Open();
  fData->AppendRecord({1, u"One"});
  TTestDBGrid& grid = MakeGrid();
  grid.Columns().SetState(csCustomized);
  ASSERT_EQ(grid.Columns()[1]->Field(), name);
  fData->Close();
  delete name;
  EXPECT_EQ(grid.Columns()[1]->Field(), nullptr);
  EXPECT_EQ(grid.Columns()[1]->FieldName(), u"Name") << "a stored column keeps its name";
}

TEST_F(DBGridTest, OnlyTextTypesAreEditedWithoutASetTextHandler) {
  struct Case {
    const char16_t* Name;
    TFieldType Type;
    int Size;
    bool Editable;
  };
  const Case cases[] = {
      {u"Text", ftString, 10, true},       {u"Wide", ftWideString, 10, true}, {u"Number", ftInteger, 0, true},
      {u"Amount", ftFloat, 0, true},       {u"When", ftDateTime, 0, true},    {u"Flag", ftBoolean, 0, true},
      {u"Raw", ftBytes, 4, false},         {u"VarRaw", ftVarBytes, 8, false}, {u"Blob", ftBlob, 0, false},
      {u"Memo", ftMemo, 0, false},         {u"Picture", ftGraphic, 0, false},
  };
  for (const Case& c : cases) fData->FieldDefs().Add(c.Name, c.Type, c.Size);
  fData->Open();
  // An empty record is posted so there is something to edit. No field has a set-text handler, so
  // the field type alone decides the outcome.
  fData->Append();
  fData->Post();
  TTestDBGrid& grid = MakeGrid();
  FocusGrid();
  for (const Case& c : cases) {
    grid.SetSelectedField(fData->FieldByName(c.Name));
    ASSERT_EQ(grid.SelectedField(), fData->FieldByName(c.Name));
    EXPECT_EQ(grid.CanEditModify(), c.Editable) << StringToUtf8(c.Name);
    // Asking whether the cell can be edited also puts the data set into edit state when the answer
    // is yes; a refusal must leave it browsing.
    EXPECT_EQ(fData->State(), c.Editable ? dsEdit : dsBrowse) << StringToUtf8(c.Name);
    // Cancelling returns the data set to browse state, so the next case's state check can't pass
    // or fail on this one's edit.
    fData->Cancel();
  }
}

TEST_F(DBGridTest, AFieldAskedToTakeTheFocusSelectsItsColumnAndOpensTheEditor) {
  OpenData(3);
  TTestDBGrid& grid = MakeGrid();
  auto* other = new TEdit(fForm.get());
  other->SetParent(fForm.get());
  // Another control takes the focus first; otherwise the grid might already have it and the test
  // would not show that the field's request moved it.
  fForm->SetActiveControl(other);
  other->SetFocus();
  ASSERT_FALSE(grid.Focused());
  fData->FieldByName(u"City")->FocusControl();
  EXPECT_EQ(grid.SelectedField(), fData->FieldByName(u"City"));
  EXPECT_TRUE(grid.EditorMode());
  ASSERT_NE(grid.InplaceEditor(), nullptr);
  EXPECT_TRUE(grid.InplaceEditor()->Focused()) << "the editor took the focus the grid acquired";
}

// ---- Data link ----

class TCappedLink : public TGridDataLink {
 public:
  using TGridDataLink::TGridDataLink;
  // Sets the inherited entry count directly, so the limit is reached without adding 256 names or
  // allocating a map for them.
  void PresetCount(int ACount) { FFieldCount = ACount; }
};

TEST_F(DBGridTest, TheFieldMapGrowsByDoublingFromEight) {
  OpenData(1);
  TTestDBGrid& grid = MakeGrid();
  TGridDataLink& link = *grid.DataLink();
  link.ClearMapping();
  // A sparse map accepts names without a field. With it off, the odd entries below would raise the
  // field error instead of being mapped to -1.
  link.SetSparseMap(true);
  struct Case {
    int Count;
    int Capacity;
  };
  // Each pair is the entry count and the capacity it leads to: the first entry allocates 8, the
  // ninth doubles that to 16 and the seventeenth to 32. Counts of 8 and 16 exactly fill the map
  // and don't grow it.
  const Case cases[] = {{1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}};
  int added = 0;
  for (const Case& c : cases) {
    while (added < c.Count) {
      EXPECT_TRUE(link.AddMapping(added % 2 == 0 ? u"Name" : u"Nothing"));
      ++added;
    }
    EXPECT_EQ(link.FieldCount(), c.Count);
    EXPECT_EQ(link.MapCapacity(), c.Capacity);
  }
  // Name is the second field of the data set, hence index 1; entry 1 is the unknown name.
  EXPECT_EQ(link.GetMappedIndex(0), 1);
  EXPECT_EQ(link.GetMappedIndex(1), -1);
}

TEST_F(DBGridTest, TheFieldMapRefusesAnEntryAtItsCap) {
  TTestDBGrid& grid = MakeGrid(400, 200, false);
  TCappedLink link(&grid);
  link.PresetCount(TGridDataLink::MaxMapSize);
  EXPECT_EQ(ErrorText([&] { link.AddMapping(u"ID"); }),
            u"EInvalidGridOperation: Grid requested to display more than 256 columns");
  EXPECT_EQ(link.FieldCount(), TGridDataLink::MaxMapSize);
  // The limit is checked before the map is enlarged, so a refused entry changes neither the count
  // nor the capacity.
  EXPECT_EQ(link.MapCapacity(), 0) << "nothing was allocated";
  // The preset count claims entries that have no storage, so it is cleared before the link goes
  // out of scope.
  link.ClearMapping();
}

TEST_F(DBGridTest, MappedIndexesOutsideTheMapAreMinusOne) {
  OpenData(1);
  TTestDBGrid& grid = MakeGrid();
  TGridDataLink& link = *grid.DataLink();
  ASSERT_EQ(link.FieldCount(), 3);
  // With three fields mapped, 3 is the first index past the end; -1 and 100 cover below the range
  // and far beyond it.
  for (int index : {-1, 3, 100}) {
    EXPECT_EQ(link.GetMappedIndex(index), -1) << index;
    EXPECT_EQ(link.Fields(index), nullptr) << index;
  }
  EXPECT_EQ(link.Fields(2), fData->FieldByName(u"City"));
}

TEST_F(DBGridTest, AnUnknownNameInAFullMapRaisesTheFieldError) {
  OpenData(1);
  TTestDBGrid& grid = MakeGrid();
  TGridDataLink& link = *grid.DataLink();
  link.SetSparseMap(false);
  EXPECT_EQ(ErrorText([&] { link.AddMapping(u"Nothing"); }), u"EDatabaseError: Field 'Nothing' not found");
}

TEST_F(DBGridTest, DefaultFieldsWithoutADataSetIsTrue) {
  TTestDBGrid& grid = MakeGrid(400, 200, false);
  EXPECT_TRUE(grid.DataLink()->DefaultFields());
}

TEST_F(DBGridTest, TypedTextIsWrittenBeforeAnotherFieldOfTheRecordChanges) {
  OpenData(3);
  TTestDBGrid& grid = MakeGrid();
  FocusGrid();
  grid.SetSelectedIndex(1);  // Name
  // This call isn't only a check: it puts the record into edit state, which the typed text and the
  // change to City both need.
  ASSERT_TRUE(grid.CanEditModify());
  grid.SetEditText(grid.Col(), grid.Row(), u"Typed");
  EXPECT_TRUE(grid.DataLink()->IsModified());
  // The typed text is still pending in the link here. The change to City makes the link write it
  // to Name first, after which nothing is pending and Post stores both values.
  fData->FieldByName(u"City")->SetAsString(u"Presov");
  EXPECT_EQ(fData->FieldByName(u"Name")->AsString(), u"Typed");
  EXPECT_EQ(fData->FieldByName(u"City")->AsString(), u"Presov");
  EXPECT_FALSE(grid.DataLink()->IsModified());
  fData->Post();
  EXPECT_EQ(fData->FieldByName(u"Name")->AsString(), u"Typed");
}

TEST_F(DBGridTest, ResetRefreshesATypedCellOrCancelsTheRecord) {
  OpenData(3);
  TTestDBGrid& grid = MakeGrid();
  FocusGrid();
  grid.SetSelectedIndex(1);
  ASSERT_TRUE(grid.CanEditModify());
  grid.SetEditText(grid.Col(), grid.Row(), u"Typed");
  grid.DataLink()->Reset();
  EXPECT_FALSE(grid.DataLink()->IsModified());
  EXPECT_EQ(fData->State(), dsEdit) << "a typed cell is only refreshed";
  // With no typed text left, the second Reset cancels the edit of the whole record, which brings
  // back the stored name.
  grid.DataLink()->Reset();
  EXPECT_EQ(fData->State(), dsBrowse);
  EXPECT_EQ(fData->FieldByName(u"Name")->AsString(), u"Row 1");
}

TEST_F(DBGridTest, ShrinkingTheBufferBelowTheActiveRecordRecentresIt) {
  OpenData(30);
  TTestDBGrid& grid = MakeGrid(400, 100);
  const int height = grid.GetRowHeights(0) + 10 * (grid.DefaultRowHeight() + grid.GridLineWidth()) + 4;
  grid.SetBounds(10, 10, 400, height);
  fData->MoveBy(9);
  ASSERT_EQ(grid.DataLink()->ActiveRecord(), 9);
  grid.DataLink()->SetBufferCount(4);
  // Record 10 is at buffer place 9. A buffer of 4 has places 0 to 3 only, so the window must shift
  // under the record while the data set stays on it.
  EXPECT_LE(grid.DataLink()->ActiveRecord(), 3);
  EXPECT_EQ(fData->FieldByName(u"ID")->AsInteger(), 10) << "the same record stays current";
}

// A grid made taller shows records in every row that fits: at or near the data set's end there
// are no records after its window, so those before it fill the rows (not blanks below); elsewhere
// its top record stays and those after it fill the rows.
TEST_F(DBGridTest, AGrownGridFillsItsRowsWithRecordsBeforeItAtTheEnd) {
  const struct {
    const char* name;
    int records;
    int current;  // moved to from the last record (0: from the first, by 10)
    // For record 38 the five-row window is 36 to 40; nothing follows it, so the five new rows take
    // 31 to 35. In the middle the window is 7 to 11 with record 11 current, and it grows downwards
    // to 16. With three records there is nothing to add.
    std::vector<int> shown;
  } cases[] = {
      {"at the last record", 40, 40, {31, 32, 33, 34, 35, 36, 37, 38, 39, 40}},
      {"two records before the end", 40, 38, {31, 32, 33, 34, 35, 36, 37, 38, 39, 40}},
      {"in the middle", 40, 0, {7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"fewer records than rows", 3, 3, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The source lets go of the old data set first, because that data set is destroyed when its
    // replacement is assigned below.
    fSource->SetDataSet(nullptr);
    fForm = std::make_unique<TForm>(nullptr);
    fForm->SetBounds(0, 0, 460, 600);
    fData = std::make_unique<test::TArrayDataSet>();
    fSource->SetDataSet(fData.get());
    OpenData(c.records);
    TTestDBGrid& grid = MakeGrid(400, 100);
    const auto heightFor = [&](int ARows) {
      return grid.GetRowHeights(0) + ARows * (grid.DefaultRowHeight() + grid.GridLineWidth()) + 4;
    };
    grid.SetBounds(10, 10, 400, heightFor(5));
    // Rows without a record aren't counted as visible, so the case with three records gives 3 and
    // not 5.
    ASSERT_EQ(grid.VisibleRowCount(), std::min(c.records, 5));
    if (c.current == 0) {
      fData->MoveBy(10);
    } else {
      fData->Last();
      while (fData->FieldByName(u"ID")->AsInteger() > c.current) fData->Prior();
    }
    const int current = fData->FieldByName(u"ID")->AsInteger();
    grid.SetBounds(10, 10, 400, heightFor(10));
    ASSERT_EQ(grid.VisibleRowCount(), std::min(c.records, 10));
    std::vector<int> shown;
    TDataLink* link = grid.DataLink();
    const int active = link->ActiveRecord();
    for (int row = 0; row < link->RecordCount(); ++row) {
      // Moving the link's active record reads each buffered record in turn without moving the data
      // set. It must be put back after the loop, or the checks below would see the last one read.
      link->SetActiveRecord(row);
      shown.push_back(fData->FieldByName(u"ID")->AsInteger());
    }
    link->SetActiveRecord(active);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(fData->FieldByName(u"ID")->AsInteger(), current) << "the current record stays";
    EXPECT_EQ(grid.Row(), link->ActiveRecord() + 1);
    EXPECT_EQ(grid.RowCount(), static_cast<int>(c.shown.size()) + 1);
  }
}

// A column's width set by hand (a drag of its title's edge, a width put back) scales at each
// change of density by the ratio, as the grid's own widths do, from its width before the run: a
// run back to the density it started at gives it exactly. Kept at its pixels, it would be half
// as wide as its text at twice the density.
TEST_F(DBGridTest, AColumnWidthSetByHandScalesThroughARunOfDensityChanges) {
  OpenData(3);
  const std::vector<int> set{71, 133};
  const struct {
    const char* Name;
    std::vector<int> Run;
  } cases[] = {
      {"96 -> 192", {192}},
      {"96 -> 144 -> 96", {144, 96}},
      {"96 -> 192 -> 144 -> 96", {192, 144, 96}},
      {"96 -> 120 -> 192 -> 96", {120, 192, 96}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* grid = new TTestDBGrid(fForm.get());
    grid->SetParent(fForm.get());
    grid->SetBounds(10, 10, 400, 200);
    grid->SetDataSource(fSource.get());
    for (const char16_t* name : {u"Name", u"City"}) grid->Columns().Add()->SetFieldName(name);
    for (int i = 0; i < 2; ++i) grid->Columns()[i]->SetWidth(set[i]);
    int was = 96;
    for (const int density : c.Run) {
      // The first argument is the new density and the second the one before it, so each step
      // passes on where the last one ended.
      grid->ChangeScale(density, was);
      was = density;
      for (int i = 0; i < 2; ++i) {
        // The expected width comes from the starting width, not from the previous step: 71 at 144
        // is 106.5, so a pixel either way is allowed for rounding. At 192 the widths are 142 and
        // 266.
        EXPECT_NEAR(grid->Columns()[i]->Width(), set[i] * density / 96.0, 1) << "column " << i << " at " << density;
        EXPECT_EQ(grid->GetColWidths(grid->DataToRawColumn(i)), grid->Columns()[i]->Width()) << "column " << i;
      }
    }
    // Exact widths are asked for only when the run ends where it began; the first run stops at 192
    // and skips this. Rounding that built up from step to step would show here.
    if (was == 96) EXPECT_EQ((std::vector<int>{grid->Columns()[0]->Width(), grid->Columns()[1]->Width()}), set);
    // Each run uses a new grid, since a width left by one run would otherwise be the starting
    // point of the next.
    delete grid;
  }
}

// A run of density changes where a step has a row fewer: that step scrolls only as far as it
// needs to keep the current record in view, and the step back gives the place of the run's
// start, the same top record and the current record in the same row, not the step's scrolling.
TEST_F(DBGridTest, ADensityRunGivesBackThePlaceOfItsStart) {
  OpenData(40);
  TTestDBGrid& grid = MakeGrid(400, 100);
  const auto heightFor = [&](int ARows) {
    return grid.GetRowHeights(0) + ARows * (grid.DefaultRowHeight() + grid.GridLineWidth()) + 4;
  };
  grid.SetBounds(10, 10, 400, heightFor(5));
  ASSERT_EQ(grid.VisibleRowCount(), 5);
  fData->MoveBy(10);  // record 11, the last whole row: records 7 to 11 shown
  const auto shown = [&] {
    std::vector<int> ids;
    TDataLink* link = grid.DataLink();
    const int active = link->ActiveRecord();
    for (int row = 0; row < link->RecordCount(); ++row) {
      link->SetActiveRecord(row);
      ids.push_back(fData->FieldByName(u"ID")->AsInteger());
    }
    link->SetActiveRecord(active);
    return ids;
  };
  ASSERT_EQ(shown(), std::vector<int>({7, 8, 9, 10, 11}));
  // The two messages enclose the resize, as they do for a child window when its parent changes
  // density. That tells the grid this height change belongs to a density run and isn't an ordinary
  // resize.
  const auto step = [&](int ARows) {
    grid.Perform(WM_DPICHANGED_BEFOREPARENT);
    grid.SetBounds(10, 10, 400, heightFor(ARows));
    grid.Perform(WM_DPICHANGED_AFTERPARENT);
  };
  // The second trip starts from the place the first one gave back, so a shift of one record per
  // trip would be caught.
  for (int trip = 1; trip <= 2; ++trip) {
    SCOPED_TRACE(trip);
    step(4);
    // Four rows can't hold 7 to 11, so the window moves down by one to keep record 11 in its last
    // row.
    EXPECT_EQ(shown(), std::vector<int>({8, 9, 10, 11})) << "the step with a row fewer";
    step(5);
    // An ordinary resize would keep record 8 at the top and show 8 to 12; here the place
    // remembered from the start of the run wins.
    EXPECT_EQ(shown(), std::vector<int>({7, 8, 9, 10, 11})) << "back";
    EXPECT_EQ(fData->FieldByName(u"ID")->AsInteger(), 11);
    EXPECT_EQ(grid.Row(), 5);
  }
  // A move between changes starts a new run from there.
  fData->Prior();
  // Record 10 is now current in row 4 of 7 to 11. Four rows show 7 to 10 without scrolling, and
  // the step back adds 11. The place remembered earlier had the current record in row 5, so a
  // result of 4 shows that it was replaced.
  step(4);
  step(5);
  EXPECT_EQ(shown(), std::vector<int>({7, 8, 9, 10, 11}));
  EXPECT_EQ(grid.Row(), 4);
}

}  // namespace
}  // namespace kx::test
