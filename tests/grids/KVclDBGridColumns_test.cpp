/*
 * Exercises the columns of a data-aware grid: where a setting is kept, how object fields nest and
 * expand, how columns move and what goes to a stream. Two column states run through the tests. In
 * csDefault a setting passes to the data set's field and moving a column reorders the fields; in
 * csCustomized the columns hold their own values and flag what was assigned. Tests of stored
 * columns open the data, bind the grid and then switch the state, so that the columns are built
 * from open fields. The grid's width calls take raw columns, one higher than the column index
 * because the indicator comes first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "DBGridTestSupport.h"
#include "fakes/StreamContent.h"
#include "grids/KVclDBGrids.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/Filer.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test {
namespace {

// The property names a column collection writes for each column, as "Name=" pairs in order.
std::vector<String> StreamedNames(const TDBGridColumns& AColumns) {
  TMemoryStream stream;
  AColumns.SaveToStream(stream);
  std::vector<String> names;
  const TBytes bytes = ContentOf(stream);
  // Property names are short strings; pick the ones this test cares about.
  for (const char* name : {"Alignment", "Color", "Width", "ReadOnly", "Title.Caption", "Title.Color", "ButtonStyle",
                           "DropDownRows", "PickList", "Expanded", "Visible", "FieldName"}) {
    const std::string text(name);
    const std::string haystack(bytes.begin(), bytes.end());
    std::size_t at = 0;
    int count = 0;
    // A name is stored behind a byte with its length, and the search includes that byte. "Color"
    // is therefore sought as 5 and its letters, which does not match the end of "Title.Color",
    // where a dot precedes them.
    while ((at = haystack.find(static_cast<char>(text.size()) + text, at)) != std::string::npos) {
      ++count;
      // Steps past the start of the hit; without it the search would find the same place for ever.
      ++at;
    }
    // The result is grouped by the order of the name list above, not by the order in the stream,
    // so a name that three columns write appears three times in a row.
    for (int i = 0; i < count; ++i) names.push_back(Utf8ToString(text));
  }
  return names;
}

TEST(DBGridColumn, AColumnWithoutAGridHasItsOwnDefaults) {
  TDBGridColumns columns(nullptr, TCollection::ItemClassOf<TColumn>());
  TColumn* column = columns.Add();
  column->SetFieldName(u"Amount");
  EXPECT_EQ(column->Width(), 64);
  EXPECT_EQ(column->Color(), clWindow);
  EXPECT_EQ(column->Title()->Caption(), u"Amount");
  EXPECT_EQ(column->Title()->Color(), clBtnFace);
  EXPECT_EQ(column->Alignment(), taLeftJustify);
  EXPECT_FALSE(column->ReadOnly());
  EXPECT_EQ(column->DropDownRows(), 7);
  EXPECT_EQ(column->ButtonStyle(), cbsAuto);
  EXPECT_TRUE(column->AssignedValues().Empty());
  EXPECT_EQ(columns.State(), csCustomized);
  // Without a grid an expansion is just kept.
  column->SetExpanded(false);
  EXPECT_FALSE(column->ExpandedFlag());
}

TEST_F(DBGridTest, AssignedValuesAreFlaggedAndOnlyDifferingOnesAreStreamed) {
  OpenData(2);
  TTestDBGrid& grid = MakeGrid();
  // The switch makes the columns stored ones, which keep assigned values themselves; default
  // columns would hand them to the field and stay unflagged.
  grid.Columns().SetState(csCustomized);
  TColumn* id = grid.Columns()[0];
  TColumn* name = grid.Columns()[1];
  // Equal to the default but assigned: flagged, yet nothing to write.
  id->SetColor(id->DefaultColor());
  EXPECT_TRUE(id->AssignedValues().Contains(cvColor));
  id->SetColor(clYellow);
  id->SetColor(id->DefaultColor());
  EXPECT_TRUE(id->AssignedValues().Contains(cvColor));
  EXPECT_EQ(id->Color(), grid.Color());
  name->SetWidth(140);
  name->Title()->SetCaption(u"Full name");
  name->SetAlignment(taCenter);
  // Only Name contributes an alignment, a width and a caption. The colour of ID is assigned but
  // equals its default, so it is missing here, while the field name is written for all three
  // columns.
  EXPECT_EQ(StreamedNames(grid.Columns()),
            (std::vector<String>{u"Alignment", u"Width", u"Title.Caption", u"FieldName", u"FieldName", u"FieldName"}));
  // A column follows the grid until it is assigned.
  grid.SetColor(clInfoBk);
  EXPECT_EQ(grid.Columns()[2]->Color(), clInfoBk);
  EXPECT_EQ(id->Color(), clWindow) << "an assigned value equal to the old default stays";
}

TEST_F(DBGridTest, DefaultColumnsKeepTheirSettingsInTheField) {
  OpenData(2);
  TTestDBGrid& grid = MakeGrid();
  ASSERT_EQ(grid.Columns().State(), csDefault);
  struct Case {
    const char* What;
    void (*Set)(TColumn&);
    bool (*InField)(TField&);
  };
  const Case cases[] = {
      {"caption", [](TColumn& C) { C.Title()->SetCaption(u"Town"); },
       [](TField& F) { return F.DisplayLabel() == u"Town"; }},
      {"alignment", [](TColumn& C) { C.SetAlignment(taRightJustify); },
       [](TField& F) { return F.Alignment() == taRightJustify; }},
      {"read-only", [](TColumn& C) { C.SetReadOnly(true); }, [](TField& F) { return F.ReadOnly(); }},
      // Ten digits wider (the default width is 12 digits and 4 pixels): a whole number of digits,
      // so that the field's new width gives the column's new default width back exactly.
      {"width", [](TColumn& C) { C.SetWidth(C.RealWidth() + 10 * ((C.RealWidth() - 4) / 12)); },
       [](TField& F) { return F.DisplayWidth() == 22; }},
  };
  for (const Case& c : cases) {
    // The column is looked up again in each round and once more after the setter, so the test does
    // not rely on a column object surviving a change to its field.
    TColumn* city = grid.Columns()[2];
    ASSERT_EQ(city->FieldName(), u"City");
    c.Set(*city);
    EXPECT_TRUE(c.InField(*fData->FieldByName(u"City"))) << c.What;
    // No flag may appear on the column: the value lives in the field, and the column reads it back
    // from there as its default.
    EXPECT_TRUE(grid.Columns()[2]->AssignedValues().Empty()) << c.What;
  }
  EXPECT_EQ(grid.Columns()[2]->Title()->Caption(), u"Town");
}

TEST_F(DBGridTest, CustomisingRebuildsColumnsWithObjectChildrenInFieldOrder) {
  fData->FieldDefs().Add(u"ID", ftInteger);
  TFieldDef* address = fData->FieldDefs().Add(u"Address", ftADT);
  address->ChildDefs().Add(u"Street", ftString, 30);
  address->ChildDefs().Add(u"City", ftString, 20);
  fData->FieldDefs().Add(u"Note", ftString, 10);
  fData->Open();
  TTestDBGrid& grid = MakeGrid();
  grid.Columns().SetState(csCustomized);
  // Children follow their parent directly and carry its name as a prefix, so the five columns form
  // one flat list although two of them belong to Address.
  EXPECT_EQ(ColumnNames(grid),
            (std::vector<String>{u"ID", u"Address", u"Address.Street", u"Address.City", u"Note"}));
  for (int i = 0; i < grid.Columns().Count(); ++i) EXPECT_TRUE(grid.Columns()[i]->IsStored());
  EXPECT_EQ(grid.Columns()[2]->ParentColumn(), grid.Columns()[1]);
  EXPECT_EQ(grid.Columns()[3]->Depth(), 1);
  EXPECT_TRUE(grid.Columns()[1]->Expandable());
  grid.Columns().SetState(csDefault);
  EXPECT_EQ(grid.Columns().State(), csDefault);
}

TEST_F(DBGridTest, ExpandingNeedsASelectedColumnAndMovesTheCursorWithTheChildren) {
  fData->FieldDefs().Add(u"ID", ftInteger);
  TFieldDef* address = fData->FieldDefs().Add(u"Address", ftADT);
  address->ChildDefs().Add(u"Street", ftString, 30);
  fData->Open();
  fData->AppendRecord({1});
  TTestDBGrid& grid = MakeGrid();
  grid.Columns().SetState(csCustomized);
  TColumn* parent = grid.Columns()[1];
  parent->SetExpanded(false);
  ASSERT_TRUE(parent->Showing());
  // Column index 1 is raw column 2, as the indicator takes raw column 0. That is why the cursor is
  // put on 0 for "nothing selected" and on 2 for Address further down.
  grid.SetSelectedIndex(1);

  grid.PlaceCursorAt(0);  // the indicator: no column is selected
  ASSERT_EQ(grid.SelectedIndex(), -1);
  parent->SetExpanded(true);
  EXPECT_FALSE(parent->ExpandedFlag()) << "ignored without a selected column";

  grid.PlaceCursorAt(2);
  parent->SetExpanded(true);
  EXPECT_TRUE(parent->Expanded());
  // An expanded parent takes no width of its own and reports -1, like a hidden column; its
  // children fill the space.
  EXPECT_EQ(parent->Width(), -1);
  EXPECT_EQ(grid.SelectedIndex(), 2) << "the cursor went on to the first child";
  parent->SetExpanded(false);
  EXPECT_EQ(grid.SelectedIndex(), 1) << "and back to the parent";
}

TEST_F(DBGridTest, AHiddenColumnHasNoWidthButKeepsItsRealOne) {
  OpenData(1);
  TTestDBGrid& grid = MakeGrid();
  grid.Columns().SetState(csCustomized);
  TColumn* name = grid.Columns()[1];
  name->SetWidth(90);
  name->SetVisible(false);
  EXPECT_EQ(name->Width(), -1);
  EXPECT_EQ(name->RealWidth(), 90);
  // Raw column 2 is Name, whose index is 1. The grid reports the hidden column as -1 while the
  // column itself still remembers 90.
  EXPECT_EQ(grid.GetColWidths(2), -1);
  name->SetVisible(true);
  EXPECT_EQ(grid.GetColWidths(2), 90);
}

TEST_F(DBGridTest, AWidthSetOnTheGridBecomesTheColumns) {
  OpenData(1);
  TTestDBGrid& grid = MakeGrid();
  TColumn* name = grid.Columns()[1];
  grid.SetColWidths(2, 123);
  EXPECT_EQ(name->Width(), 123);
  EXPECT_EQ(grid.GetColWidths(2), 123);
  // A hidden column keeps its real width.
  grid.Columns().SetState(csCustomized);
  name = grid.Columns()[1];
  name->SetWidth(90);
  name->SetVisible(false);
  // Raw column 1 is ID. Setting its width must not carry the -1 that the grid holds for the hidden
  // Name back into that column's real width of 90.
  grid.SetColWidths(1, 70);
  EXPECT_EQ(grid.Columns()[0]->Width(), 70);
  EXPECT_EQ(name->RealWidth(), 90);
}

TEST_F(DBGridTest, MovingAStoredColumnTakesItsChildrenAlong) {
  fData->FieldDefs().Add(u"ID", ftInteger);
  TFieldDef* address = fData->FieldDefs().Add(u"Address", ftADT);
  address->ChildDefs().Add(u"Street", ftString, 30);
  address->ChildDefs().Add(u"City", ftString, 20);
  fData->FieldDefs().Add(u"Note", ftString, 10);
  fData->Open();
  TTestDBGrid& grid = MakeGrid();
  grid.Columns().SetState(csCustomized);
  // Address moves from index 1 to 0 and its two children come with it, so ID lands at index 3
  // behind the whole group.
  grid.Columns()[1]->SetIndex(0);
  EXPECT_EQ(ColumnNames(grid),
            (std::vector<String>{u"Address", u"Address.Street", u"Address.City", u"ID", u"Note"}));
  // Index 4 is the last place in the list, and the group of three has to end there. Address itself
  // therefore comes to rest at index 2, with its children at 3 and 4.
  grid.Columns()[0]->SetIndex(4);
  EXPECT_EQ(ColumnNames(grid),
            (std::vector<String>{u"ID", u"Note", u"Address", u"Address.Street", u"Address.City"}));
}

TEST_F(DBGridTest, MovingADefaultColumnReordersTheDataSetsFields) {
  OpenData(1);
  TTestDBGrid& grid = MakeGrid();
  ASSERT_EQ(grid.Columns().State(), csDefault);
  // A default column has no stored place of its own. Its order is that of the data set's fields,
  // so the move is carried out there and the columns follow.
  grid.Columns()[2]->SetIndex(0);
  EXPECT_EQ(fData->Fields()[0]->FieldName(), u"City");
  EXPECT_EQ(ColumnNames(grid), (std::vector<String>{u"City", u"ID", u"Name"}));
}

TEST_F(DBGridTest, ColumnsSavedToAStreamLoadIntoAnotherGrid) {
  OpenData(2);
  TTestDBGrid& grid = MakeGrid();
  grid.Columns().SetState(csCustomized);
  TColumn* name = grid.Columns()[1];
  name->SetWidth(123);
  name->SetColor(clInfoBk);
  name->SetReadOnly(true);
  name->SetButtonStyle(cbsEllipsis);
  name->SetDropDownRows(3);
  name->Title()->SetCaption(u"Who");
  name->Title()->SetAlignment(taCenter);
  name->Title()->SetColor(clYellow);
  name->PickList()->Add(u"Anna");
  name->PickList()->Add(u"Boris");
  grid.Columns()[2]->SetWidth(77);
  // Hidden after the width is set, so the stream has to carry the real width of 77 and not the -1
  // that a hidden column reports.
  grid.Columns()[2]->SetVisible(false);
  TMemoryStream stream;
  grid.Columns().SaveToStream(stream);

  auto* other = new TTestDBGrid(fForm.get());
  other->SetParent(fForm.get());
  other->SetDataSource(fSource.get());
  // Saving leaves the stream at its end, so it is rewound before the second grid reads it.
  stream.SetPosition(0);
  other->Columns().LoadFromStream(stream);
  ASSERT_EQ(ColumnNames(*other), (std::vector<String>{u"ID", u"Name", u"City"}));
  TColumn* loaded = other->Columns()[1];
  EXPECT_EQ(loaded->RealWidth(), 123);
  EXPECT_EQ(loaded->Color(), clInfoBk);
  EXPECT_TRUE(loaded->ReadOnly());
  EXPECT_EQ(loaded->ButtonStyle(), cbsEllipsis);
  EXPECT_EQ(loaded->DropDownRows(), 3);
  EXPECT_EQ(loaded->Title()->Caption(), u"Who");
  EXPECT_EQ(loaded->Title()->Alignment(), taCenter);
  EXPECT_EQ(loaded->Title()->Color(), clYellow);
  EXPECT_EQ(loaded->PickList()->Count(), 2);
  EXPECT_EQ(loaded->PickList()->Get(1), u"Boris");
  EXPECT_FALSE(other->Columns()[2]->VisibleFlag());
  EXPECT_EQ(other->Columns()[2]->RealWidth(), 77) << "a hidden column keeps its width through the stream";
  // ID was never changed, and loading must not flag defaults as assigned.
  EXPECT_TRUE(other->Columns()[0]->AssignedValues().Empty());
  // Comparing the whole set of flags shows that loading neither loses nor adds an assigned value,
  // beyond the properties checked one by one above.
  EXPECT_EQ(loaded->AssignedValues().Bits(), name->AssignedValues().Bits());
}

TEST_F(DBGridTest, AStreamWithoutAColumnsWrapperLeavesTheColumnsAlone) {
  OpenData(2);
  TTestDBGrid& grid = MakeGrid();
  grid.Columns().SetState(csCustomized);
  TMemoryStream stream;
  TDataSource other(nullptr);
  // This stream is well formed but holds a data source instead of columns. Loading has to raise
  // before it touches the collection, so the three existing columns are still there afterwards.
  WriteComponentToStream(stream, &other);
  stream.SetPosition(0);
  EXPECT_THROW(grid.Columns().LoadFromStream(stream), EReadError);
  EXPECT_EQ(ColumnNames(grid), (std::vector<String>{u"ID", u"Name", u"City"}));
}

// Object fields shown nested: two title rows, the parent's caption above its children's.
// KX_RENDER_KEEP_DBGRID names a folder to keep the picture in.
TEST_F(DBGridTest, RendersNestedTitlesOfAnObjectField) {
  fData->FieldDefs().Add(u"ID", ftInteger);
  TFieldDef* address = fData->FieldDefs().Add(u"Address", ftADT);
  address->ChildDefs().Add(u"Street", ftString, 16);
  address->ChildDefs().Add(u"City", ftString, 10);
  fData->SetObjectView(true);
  fData->Open();
  fData->AppendRecord({1});
  // The appended record gives just the ID; the two children are filled through their qualified
  // names in a separate edit.
  fData->Edit();
  fData->FieldByName(u"Address.Street")->SetAsString(u"Hlavna 1");
  fData->FieldByName(u"Address.City")->SetAsString(u"Nitra");
  fData->Post();
  TTestDBGrid& grid = MakeGrid(400, 120);
  grid.Columns().SetState(csCustomized);
  // One title row for Address and one for its children. Later the heights of rows 0 and 1 are
  // compared because both are title rows.
  ASSERT_EQ(grid.TitleOffset(), 2);
  const char* keep = std::getenv("KX_RENDER_KEEP_DBGRID");
  const std::filesystem::path folder =
      keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir());
  RenderFormToPng(*fForm, Utf8ToString((folder / "kx-dbgrid-nested.png").string()));
  EXPECT_EQ(grid.GetRowHeights(0), grid.GetRowHeights(1));
}

TEST_F(DBGridTest, TheGridStreamsItsColumnsOnlyWhenCustomised) {
  OpenData(1);
  TTestDBGrid& grid = MakeGrid();
  auto written = [&] {
    TMemoryStream stream;
    TComponentWriter writer(stream);
    writer.WriteProperties(&grid);
    // The writer buffers its output, so the stream is complete only after the flush.
    writer.FlushBuffer();
    const TBytes content = ContentOf(stream);
    const std::string bytes(content.begin(), content.end());
    // The name is looked for with its length byte 7. The literal is split because the C of
    // "Columns" is a hex digit and would otherwise become part of the escape.
    return bytes.find("\x07" "Columns") != std::string::npos;
  };
  EXPECT_FALSE(written());
  grid.Columns().SetState(csCustomized);
  EXPECT_TRUE(written());
}

}  // namespace
}  // namespace kx::test
