/*
 * Follows an edit in a data-aware grid from the question whether a cell may change to the value
 * arriving in the field. The fixture links two array data sets, one of people and one of countries
 * looked up by code, and EditGrid puts focus and cursor on a named column. From there the tests
 * ask for the edit style, choose from a dropped-down list or leave the cell, and read the field
 * back. The rest covers a nested data set's floating grid, the indicator images, and form pictures
 * that are written as PNG files and combined with cairo.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "DBGridTestSupport.h"
#include "platform/ui/Input.h"
#include "grids/KVclDBGrids.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test {
namespace {

using test::TArrayDataSet;

// Where pictures go: the folder KX_RENDER_KEEP_DBGRID names, else the test's temporary folder.
std::filesystem::path PictureFolder() {
  const char* keep = std::getenv("KX_RENDER_KEEP_DBGRID");
  return keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir());
}

// The form's picture with a dropped-down list, a window of its own, painted where it lies.
void RenderWithDropDown(TForm& AForm, TWinControl& AList, const std::string& AFile) {
  const std::string listFile = AFile + ".list.png";
  RenderFormToPng(AForm, Utf8ToString(AFile));
  RenderFormToPng(AList, Utf8ToString(listFile));
  TSurfaceRef picture(cairo_image_surface_create_from_png(AFile.c_str()));
  TSurfaceRef list(cairo_image_surface_create_from_png(listFile.c_str()));
  // A failed ASSERT leaves just this helper; the calling test goes on, with the failure recorded.
  ASSERT_EQ(cairo_surface_status(list.get()), CAIRO_STATUS_SUCCESS);
  cairo_t* cr = cairo_create(picture.get());
  // Both positions are on the screen, so their difference places the list relative to the form's
  // top-left corner.
  cairo_set_source_surface(cr, list.get(), AList.Left() - AForm.Left(), AList.Top() - AForm.Top());
  cairo_paint(cr);
  cairo_destroy(cr);
  EXPECT_EQ(cairo_surface_write_to_png(picture.get(), AFile.c_str()), CAIRO_STATUS_SUCCESS);
  std::filesystem::remove(listFile);
}

// A data set with a field of every kind the editing rules tell apart, one record.
class DBGridEditingTest : public DBGridTest {
 public:
  // Public because the prepare functions in the edit style cases reach the fixture through a
  // reference to this class, which a derived test class may not use for protected members.
  TArrayDataSet& Data() { return *fData; }

 protected:
  void SetUp() override {
    DBGridTest::SetUp();
    fCountries = std::make_unique<TArrayDataSet>();
    fCountries->FieldDefs().Add(u"Code", ftString, 2);
    fCountries->FieldDefs().Add(u"Country", ftString, 30);
    fCountries->Open();
    fCountries->AppendRecord({u"SK", u"Slovakia"});
    fCountries->AppendRecord({u"CZ", u"Czechia"});
    fCountries->AppendRecord({u"AT", u"Austria"});

    // The fields are created by hand instead of from definitions, as Country needs its lookup
    // settings before the data set opens.
    AddField(new TIntegerField(fData.get()), u"ID");
    AddField(new TStringField(fData.get()), u"Name", 20);
    AddField(new TStringField(fData.get()), u"Code", 2);
    auto* country = new TStringField(fData.get());
    country->SetFieldKind(fkLookup);
    // The record's Code is sought in the Code field of the countries and Country gives the text to
    // show, so "SK" reads as "Slovakia".
    country->SetKeyFields(u"Code");
    country->SetLookupDataSet(fCountries.get());
    country->SetLookupKeyFields(u"Code");
    country->SetLookupResultField(u"Country");
    AddField(country, u"Country", 30);
    AddField(new TMemoField(fData.get()), u"Note");
    fData->Open();
    fData->AppendRecord({1, u"Anna", u"SK"});
    fData->AppendRecord({2, u"Boris", u"CZ"});
    fData->First();
  }
  void TearDown() override {
    // The base goes first: it destroys fData, whose lookup field still points at the countries,
    // and only then may they be freed.
    DBGridTest::TearDown();
    fCountries.reset();
  }
  TField* AddField(TField* AField, const char16_t* AName, int ASize = 0) {
    AField->SetFieldName(AName);
    if (ASize > 0) AField->SetSize(ASize);
    AField->SetDataSet(fData.get());
    return AField;
  }
  TColumn* Column(const char16_t* AName) {
    for (int i = 0; i < fGrid->Columns().Count(); ++i)
      if (fGrid->Columns()[i]->FieldName() == AName) return fGrid->Columns()[i];
    // EditGrid uses the result without a check, so the name passed there has to be that of an
    // existing column.
    return nullptr;
  }
  // The grid focused, customised, with the cursor on the named column.
  TTestDBGrid& EditGrid(const char16_t* AColumn) {
    MakeGrid(440, 200);
    // Customised before the column is looked up, since the switch rebuilds the columns and an
    // earlier pointer might not survive it.
    fGrid->Columns().SetState(csCustomized);
    FocusGrid();
    fGrid->SetSelectedIndex(Column(AColumn)->Index());
    return *fGrid;
  }
  std::unique_ptr<TArrayDataSet> fCountries;
};

TEST_F(DBGridEditingTest, TextTypesEnterEditModeAndBinaryOnesOnlyWithASetTextHandler) {
  TTestDBGrid& grid = EditGrid(u"Note");
  EXPECT_FALSE(grid.CanEditModify());
  EXPECT_EQ(fData->State(), dsBrowse);
  struct Handler {
    void SetText(TField* AField, const String& AText) { AField->SetAsString(AText); }
  } handler;
  fData->FieldByName(u"Note")->OnSetText = TFieldSetTextEvent::Of<&Handler::SetText>(&handler);
  // CanEditModify is more than a query: when it succeeds, the data set has entered edit mode and
  // the link counts as modified. When it refuses, the data set stays in browse mode, as checked
  // above.
  EXPECT_TRUE(grid.CanEditModify());
  EXPECT_EQ(fData->State(), dsEdit);
  EXPECT_TRUE(grid.DataLink()->IsModified());
  // Back to browse mode, so that the final check of dsEdit proves a fresh entry.
  fData->Cancel();

  grid.SetSelectedIndex(Column(u"Name")->Index());
  // Each obstacle is set alone and taken away again, so every refusal has one cause and the last
  // call succeeds with all of them gone.
  grid.SetReadOnly(true);
  EXPECT_FALSE(grid.CanEditModify()) << "a read-only grid";
  grid.SetReadOnly(false);
  Column(u"Name")->SetReadOnly(true);
  EXPECT_FALSE(grid.CanEditModify()) << "a read-only column";
  Column(u"Name")->SetReadOnly(false);
  fData->ReadOnlySet = true;
  EXPECT_FALSE(grid.CanEditModify()) << "a data set that cannot be modified";
  fData->ReadOnlySet = false;
  EXPECT_TRUE(grid.CanEditModify());
  EXPECT_EQ(fData->State(), dsEdit);
}

TEST_F(DBGridEditingTest, TheEditLimitIsTheSizeOfAStringField) {
  TTestDBGrid& grid = EditGrid(u"Name");
  EXPECT_EQ(grid.GetEditLimit(), 20);
  grid.SetSelectedIndex(Column(u"ID")->Index());
  // The integer field gives no size, so the limit is 0, whereas Name gives the 20 it was created
  // with.
  EXPECT_EQ(grid.GetEditLimit(), 0);
  EXPECT_EQ(grid.GetEditText(grid.Col(), grid.Row()), u"1");
  EXPECT_EQ(grid.EditText(), u"1");
}

TEST_F(DBGridEditingTest, TheEditStyleComesFromLookupThenPickListThenEllipsis) {
  TTestDBGrid& grid = EditGrid(u"Name");
  struct Case {
    const char* What;
    const char16_t* Column;
    void (*Prepare)(DBGridEditingTest&, TColumn&);
    TEditStyle Style;
  };
  const Case cases[] = {
      {"plain", u"Name", [](DBGridEditingTest&, TColumn&) {}, esSimple},
      {"pick list", u"Name", [](DBGridEditingTest&, TColumn& C) { C.PickList()->Add(u"Anna"); }, esPickList},
      {"pick list without button", u"Name",
       [](DBGridEditingTest&, TColumn& C) {
         C.PickList()->Add(u"Anna");
         // The list still has an entry; cbsNone alone turns the style back to a plain editor.
         C.SetButtonStyle(cbsNone);
       },
       esSimple},
      {"read-only pick list", u"Name",
       [](DBGridEditingTest&, TColumn& C) {
         C.PickList()->Add(u"Anna");
         C.SetReadOnly(true);
       },
       esSimple},
      {"ellipsis", u"ID", [](DBGridEditingTest&, TColumn& C) { C.SetButtonStyle(cbsEllipsis); }, esEllipsis},
      {"lookup", u"Country", [](DBGridEditingTest&, TColumn&) {}, esPickList},
      {"lookup with read-only key", u"Country",
       [](DBGridEditingTest& T, TColumn&) { T.Data().FieldByName(u"Code")->SetReadOnly(true); }, esSimple},
      {"lookup with a missing key", u"Country",
       [](DBGridEditingTest& T, TColumn&) { T.Data().FieldByName(u"Country")->SetKeyFields(u"Nothing"); }, esSimple},
  };
  for (const Case& c : cases) {
    TColumn* column = Column(c.Column);
    // Every case starts from the same state. Without the resets, the read-only Code of one lookup
    // case would still hold in the next, which would then pass without testing the missing key.
    column->RestoreDefaults();
    column->SetReadOnly(false);
    fData->FieldByName(u"Code")->SetReadOnly(false);
    fData->FieldByName(u"Country")->SetKeyFields(u"Code");
    c.Prepare(*this, *column);
    // The edit style is asked for a raw column, so the column index is converted to skip the
    // indicator.
    EXPECT_EQ(grid.GetEditStyle(grid.DataToRawColumn(column->Index()), grid.Row()), c.Style) << c.What;
  }
}

TEST_F(DBGridEditingTest, ChoosingFromTheLookupListWritesTheKeyField) {
  TTestDBGrid& grid = EditGrid(u"Country");
  // Dropping down and choosing both consult the lookup data set; its record number is kept to show
  // that neither moves it for good.
  const int position = fCountries->RecNo();
  grid.ShowEditor();
  auto* editor = dynamic_cast<TDBGridInplaceEdit*>(grid.InplaceEditor());
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->UseDataList());
  editor->DropDown();
  ASSERT_TRUE(editor->ListVisible());
  ASSERT_NE(editor->DataList(), nullptr);
  EXPECT_EQ(editor->DataList()->RowCount(), 3);
  EXPECT_EQ(editor->DataList()->Items()[0], u"Slovakia");
  EXPECT_EQ(VarToStr(editor->DataList()->KeyValue()), u"SK") << "the record's key is chosen first";
  RenderWithDropDown(*fForm, *editor->DataList(), (PictureFolder() / "kx-dbgrid-lookup.png").string());
  // Row 2 is Austria, the third country. Accepting it writes "AT" to Code, the key field, rather
  // than text to Country, and puts the data set into edit mode.
  editor->DataList()->SetItemIndex(2);
  editor->CloseUp(true);
  EXPECT_FALSE(editor->ListVisible());
  EXPECT_EQ(fData->State(), dsEdit);
  EXPECT_EQ(fData->FieldByName(u"Code")->AsString(), u"AT");
  fData->Post();
  EXPECT_EQ(fData->FieldByName(u"Country")->AsString(), u"Austria");
  EXPECT_EQ(fCountries->RecNo(), position) << "the lookup data set keeps its position";
}

TEST_F(DBGridEditingTest, ChoosingFromThePickListWritesTheFieldAtOnce) {
  TTestDBGrid& grid = EditGrid(u"Name");
  Column(u"Name")->PickList()->Add(u"Cyril");
  Column(u"Name")->PickList()->Add(u"Dana");
  Column(u"Name")->SetDropDownRows(4);
  grid.ShowEditor();
  auto* editor = dynamic_cast<TDBGridInplaceEdit*>(grid.InplaceEditor());
  ASSERT_NE(editor, nullptr);
  editor->DropDown();
  ASSERT_TRUE(editor->ListVisible());
  EXPECT_EQ(editor->PickList()->Count(), 2);
  // The row count comes from the column's setting, not from the two entries in the list.
  EXPECT_EQ(editor->DropDownRows(), 4);
  editor->PickList()->SetItemIndex(1);
  editor->CloseUp(true);
  EXPECT_EQ(fData->State(), dsEdit);
  EXPECT_EQ(fData->FieldByName(u"Name")->AsString(), u"Dana");
  EXPECT_EQ(grid.EditText(), u"Dana");
  EXPECT_EQ(editor->Text(), u"Dana") << "the editor shows the value again";
  // Closing without accepting writes nothing.
  editor->DropDown();
  editor->PickList()->SetItemIndex(0);
  // Row 0 would be "Cyril"; closing with false drops the choice and the field keeps "Dana".
  editor->CloseUp(false);
  EXPECT_EQ(fData->FieldByName(u"Name")->AsString(), u"Dana");
}

TEST_F(DBGridEditingTest, TheEditorTextIsWrittenWhenTheCursorLeavesTheCell) {
  TTestDBGrid& grid = EditGrid(u"Name");
  // Edit mode has to be entered before text is set, as the text belongs to a pending change of the
  // record.
  ASSERT_TRUE(grid.CanEditModify());
  grid.SetEditText(grid.Col(), grid.Row(), u"Eva");
  // Moving to another column is what writes "Eva" into the field; the link is no longer marked as
  // modified afterwards.
  grid.SetSelectedIndex(Column(u"ID")->Index());
  EXPECT_EQ(fData->FieldByName(u"Name")->AsString(), u"Eva");
  EXPECT_FALSE(grid.DataLink()->IsModified());
}

TEST_F(DBGridEditingTest, ANestedDataSetFloatsInOneChildGrid) {
  // A nested data set's field, added to a data set of its own.
  auto orders = std::make_unique<TArrayDataSet>();
  orders->FieldDefs().Add(u"Item", ftString, 10);
  orders->Open();
  orders->AppendRecord({u"Bread"});
  // Declared after the orders, so it is destroyed before them and its nested field does not
  // outlive the data set it points to.
  TArrayDataSet holder;
  auto* id = new TIntegerField(&holder);
  id->SetFieldName(u"ID");
  id->SetDataSet(&holder);
  auto* nested = new TDataSetField(&holder);
  nested->SetFieldName(u"Orders");
  nested->SetDataSet(&holder);
  nested->SetNestedDataSet(orders.get());
  holder.Open();
  holder.AppendRecord({1});
  fSource->SetDataSet(&holder);
  TTestDBGrid& grid = MakeGrid();
  grid.Columns().SetState(csCustomized);
  FocusGrid();
  grid.SetSelectedIndex(1);
  EXPECT_EQ(grid.GetEditStyle(grid.Col(), grid.Row()), esEllipsis);
  const int before = Screen()->FormCount();
  grid.EditButtonClick();
  EXPECT_EQ(Screen()->FormCount(), before + 1);
  TCustomForm* floating = nullptr;
  for (int i = 0; i < Screen()->FormCount(); ++i)
    if (Screen()->Forms(i) != fForm.get()) floating = Screen()->Forms(i);
  ASSERT_NE(floating, nullptr);
  EXPECT_TRUE(floating->Visible());
  auto* child = dynamic_cast<TKVclCustomDBGrid*>(floating->Controls(0));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Owner(), &grid);
  EXPECT_EQ(child->DataSource()->DataSet(), orders.get());
  // Focus returns to the outer grid first, so that finding it in the child afterwards proves the
  // second click moved it there.
  FocusGrid();
  ASSERT_FALSE(child->Focused());
  grid.EditButtonClick();
  EXPECT_EQ(Screen()->FormCount(), before + 1) << "the second click brings the same grid back";
  EXPECT_TRUE(floating->Visible());
  EXPECT_TRUE(child->Focused());
  // Dragged by its top-left cell, the floating grid's form follows the pointer.
  const TRect corner = child->CellRect(0, 0);
  // The grab point is the middle of the corner cell in screen coordinates, which stay valid while
  // the form moves under the pointer.
  const TPoint grab = child->ClientToScreen(Point((corner.Left + corner.Right) / 2, (corner.Top + corner.Bottom) / 2));
  const TPoint start = Point(floating->Left(), floating->Top());
  TMouseInjector::Down(mbLeft, grab);
  TMouseInjector::Move(Point(grab.X + 15, grab.Y + 5));
  // Two moves add up to 30 across and 20 down, and the form has to travel exactly that far from
  // its start, without adding the steps twice.
  TMouseInjector::Move(Point(grab.X + 30, grab.Y + 20));
  TMouseInjector::Up(mbLeft, Point(grab.X + 30, grab.Y + 20));
  EXPECT_EQ(floating->Left(), start.X + 30);
  EXPECT_EQ(floating->Top(), start.Y + 20);
  TMouseInjector::Move(Point(grab.X + 60, grab.Y + 60));
  EXPECT_EQ(floating->Left(), start.X + 30) << "the drag ends with the release";
  // The link going inactive frees the child grid.
  holder.Close();
  EXPECT_EQ(Screen()->FormCount(), before);
  // The holder is a local and dies before the fixture's source, so the source is detached from it
  // here.
  fSource->SetDataSet(nullptr);
}

TEST_F(DBGridEditingTest, AClickOnTheEditorButtonRaisesTheEventWhenOneIsSet) {
  TTestDBGrid& grid = EditGrid(u"ID");
  int clicks = 0;
  struct Counter {
    int* Count;
    void Click(void*) { ++*Count; }
  } counter{&clicks};
  grid.OnEditButtonClick = TNotifyEvent::Of<&Counter::Click>(&counter);
  // The cursor is on a plain integer field with no nested data set, so the click goes to the
  // handler.
  grid.EditButtonClick();
  EXPECT_EQ(clicks, 1);
}

// ---- Indicators ----

TEST_F(DBGridEditingTest, TheIndicatorListHoldsFiveImagesScaledWithTheGrid) {
  TTestDBGrid& grid = MakeGrid();
  TVirtualImageList& list = grid.Indicators();
  EXPECT_EQ(list.Width(), 13);
  EXPECT_EQ(list.Height(), 13);
  ASSERT_EQ(list.Count(), 5);
  const char16_t* names[] = {u"DBGARROW", u"DBEDIT", u"DBINSERT", u"DBMULTIDOT", u"DBMULTIARROW"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list.ImageName(i), names[i]);
  EXPECT_EQ(DBGridIndicatorImages().Variants(0).size(), 2u) << "each image has its high-resolution variant";
  // The factor is 2 to 1, so the 13-pixel images become 26 pixels wide, and the indicator column
  // at 34 leaves 8 pixels beside them.
  grid.ChangeScale(2, 1);
  EXPECT_EQ(list.Width(), 26);
  EXPECT_EQ(grid.IndicatorWidth(), 34);
  // The arrow at twice the size is drawn from the large variant: its tip is a solid pixel.
  TBitmap arrow;
  ASSERT_TRUE(list.GetBitmap(0, arrow));
  // The top byte of a raw pixel is its alpha: 255 at the tip means fully opaque, and 0 near the
  // corner means the background shows through.
  EXPECT_EQ(arrow.Handle().RawPixel(9, 13) >> 24, 255u);
  EXPECT_EQ(arrow.Handle().RawPixel(1, 1) >> 24, 0u);
}

// ---- What a person sees ----

// A data-aware grid with titles, the indicator arrow on the current record, an edited cell with
// its editor and the pick list dropped down.
TEST_F(DBGridEditingTest, RendersTitlesIndicatorEditorAndPickList) {
  TTestDBGrid& grid = EditGrid(u"Name");
  // Records 3 to 7 join the two of the fixture; even numbers get "SK", odd ones "CZ".
  for (int i = 3; i <= 7; ++i)
    fData->AppendRecord({i, String(u"Person ") + IntToStr(i), i % 2 == 0 ? u"SK" : u"CZ"});
  fData->First();
  // Two steps on from the first record reach record 3, the one whose name is edited below.
  fData->MoveBy(2);
  Column(u"Note")->SetVisible(false);
  Column(u"ID")->Title()->SetCaption(u"No.");
  Column(u"Name")->PickList()->Add(u"Anna");
  Column(u"Name")->PickList()->Add(u"Boris");
  Column(u"Name")->PickList()->Add(u"Cyril");
  grid.SetOptions(grid.Options().Include(dgAlwaysShowEditor));
  FocusGrid();
  grid.SetSelectedIndex(Column(u"Name")->Index());
  grid.ShowEditor();
  auto* editor = dynamic_cast<TDBGridInplaceEdit*>(grid.InplaceEditor());
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->Visible());
  editor->SetText(u"Person 3 (edited)");
  // The editor has to cover its cell exactly, because the list is later measured against the
  // editor.
  EXPECT_EQ(editor->BoundsRect(), grid.CellRect(grid.Col(), grid.Row()));

  const std::filesystem::path folder = PictureFolder();
  const std::string gridFile = (folder / "kx-dbgrid.png").string();
  RenderFormToPng(*fForm, Utf8ToString(gridFile));
  TSurfaceRef image(cairo_image_surface_create_from_png(gridFile.c_str()));
  ASSERT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS);
  // The current record's arrow sits in the indicator cell of its row, a dark pixel in the middle.
  const TRect indicator = grid.CellRect(0, grid.Row());
  // The 13-pixel arrow image lies against the right edge of the indicator cell, so 13 back and 6
  // forward hits its middle column. The point then goes through the screen into the form's client
  // area.
  const TPoint centre = fForm->ScreenToClient(grid.ClientToScreen(
      Point(indicator.Right - 13 + 6, (indicator.Top + indicator.Bottom) / 2)));
  const TRect edges = fForm->NonClientEdges();
  // The picture shows the form with its frame, so the client point is shifted by the frame's left
  // and top edges. The mask removes the alpha byte.
  const std::uint32_t pixel = image.RawPixel(edges.Left + centre.X, edges.Top + centre.Y) & 0xFFFFFFu;
  // Only the lowest byte, blue, is tested; a value below 96 counts as dark.
  EXPECT_LT(pixel & 0xFF, 0x60u) << std::hex << pixel;

  editor->DropDown();
  ASSERT_TRUE(editor->ListVisible());
  EXPECT_EQ(editor->PickList()->Width(), editor->Width()) << "as wide as the cell's editor";
  // The list is a window of its own, so its top is compared in screen coordinates with the
  // editor's lower edge.
  EXPECT_EQ(editor->PickList()->Top(), editor->ClientToScreen(Point(0, 0)).Y + editor->Height());
  RenderWithDropDown(*fForm, *editor->PickList(), (folder / "kx-dbgrid-editing.png").string());
  // Closed without accepting, since the picture is all that was wanted from the open list.
  editor->CloseUp(false);
}

}  // namespace
}  // namespace kx::test
