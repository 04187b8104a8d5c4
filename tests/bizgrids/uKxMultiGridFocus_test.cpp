/*
 * Tests of a data-bound grid, its in-place editor and the editor's drop-down lookup list, all on a
 * form that is really shown, so that focus, key strokes and window messages take their usual path.
 * The fixture leaves the first record current, the grid focused and edit mode on, and tests that
 * need another start change that first. A choice in the list travels from the list through the
 * editor and grid into the key field, and the looked-up name follows from that key. Most checks
 * read both ends of this path: the editor's state and the data set's fields.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bizgrids/uKxMultiGrid.h"
#include "MultiGridTestSupport.h"
#include "bizgrids/uKxMultiGridEditor.h"
#include "controls/ControlsTestSupport.h"
#include "fakes/ArrayDataSet.h"
#include "grids/KVclDBGrids.h"
#include "platform/db/DB.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/Messages.h"
#include "platform/ui/OffscreenBackend.h"
#include "platform/ui/StdCtrls.h"

namespace kx::test {
namespace {

// Two people, each with a country code and the country's name looked up from a second data set,
// in a grid on a shown form beside an edit that can take the focus away.
class KxMultiGridFocus : public ControlsTest {
 protected:
  // The fields are attached before fData opens, and the form is shown before the grid takes the
  // focus. Edit mode comes last, when the grid has its data source, its columns and the focus.
  void SetUp() override {
    ControlsTest::SetUp();
    fCountries.FieldDefs().Add(u"CODE", ftString, 2);
    fCountries.FieldDefs().Add(u"NAME", ftString, 30);
    fCountries.Open();
    // The order of these records matters: the list shows them as items 0, 1 and 2, so a test that
    // sets item index 2 means AT, Austria.
    fCountries.AppendRecord({String(u"SK"), String(u"Slovakia")});
    fCountries.AppendRecord({String(u"CZ"), String(u"Czechia")});
    fCountries.AppendRecord({String(u"AT"), String(u"Austria")});
    AddField(new TStringField(&fData), u"NAME", 20);
    fCode = AddField(new TStringField(&fData), u"CODE", 2);
    // COUNTRY stores nothing itself. It takes CODE from the current record, finds the same CODE in
    // fCountries and gives that record's NAME, so SK reads as Slovakia. That is why the records
    // appended below have only two values for three fields.
    auto* country = new TStringField(&fData);
    country->SetFieldKind(fkLookup);
    country->SetKeyFields(u"CODE");
    country->SetLookupDataSet(&fCountries);
    country->SetLookupKeyFields(u"CODE");
    country->SetLookupResultField(u"NAME");
    fCountry = AddField(country, u"COUNTRY", 30);
    fData.Open();
    fData.AppendRecord({String(u"Anna"), String(u"SK")});
    fData.AppendRecord({String(u"Boris"), String(u"CZ")});
    // Appending leaves the last record, Boris, current. The tests expect Anna with SK.
    fData.First();
    fSource = std::make_unique<TDataSource>(nullptr);
    fSource->SetDataSet(&fData);
    fForm = std::make_unique<TForm>(nullptr);
    fForm->SetBounds(0, 0, 400, 190);
    fGrid = new TKxMultiGrid(fForm.get());
    fGrid->SetBounds(0, 0, 380, 130);
    fGrid->SetParent(fForm.get());
    fGrid->SetDataSource(fSource.get());
    fOther = new TEdit(fForm.get());
    fOther->SetBounds(8, 140, 120, 22);
    fOther->SetParent(fForm.get());
    fName = &Add(u"NAME", 0, 110);
    fCountryColumn = &Add(u"COUNTRY", 1, 130);
    fForm->Show();
    fGrid->SetFocus();
    fGrid->SetEditMode(true);
  }
  void TearDown() override {
    // The columns are dealt with while the grid still exists. Then the form goes, taking the grid
    // with it, and only after that the data source the grid points to.
    HandColumnsToTheirGrid(fColumns);
    fForm.reset();
    fSource.reset();
    FinalizeKxMultiGrid();
    ControlsTest::TearDown();
  }
  // Returns the field it was given, so that SetUp can keep the pointer. Name and size are set
  // before the field joins fData, and fData must still be closed.
  TField* AddField(TField* AField, const char16_t* AName, int ASize) {
    AField->SetFieldName(AName);
    AField->SetSize(ASize);
    AField->SetDataSet(&fData);
    return AField;
  }
  // The column is held through a pointer in fColumns, so a later addition that grows the vector
  // does not move it, and the addresses kept in fName and fCountryColumn stay good.
  TKxMultiGridCustomColumn& Add(const String& AField, int AOrder, int AWidth) {
    return AddMultiGridColumn<TKxMultiGridColumn>(fGrid, fColumns, AField, AOrder, AWidth);
  }
  // Tests keep the returned reference while they move to another column: the grid has one editor,
  // which is set up anew for the cell it enters.
  TKxInplaceEdit& Edit(TKxMultiGridCustomColumn* AColumn) { return EditMultiGridCell(fGrid, AColumn); }
  // The first x of the header row where the sizing cursor shows.
  int ColumnBorderX() {
    // Goes pixel by pixel at y 5, inside the header row. The four variables are only outputs the
    // hit test needs. When no border is found, the test is marked as failed and goes on with x 0.
    for (int x = 0; x < fGrid->ClientWidth(); ++x) {
      TKxGridState state = TKxGridState::gsNormal;
      TKxMultiGridCustomColumn* column = nullptr;
      int pos = 0, size = 0;
      if (fGrid->HitTestColumnBorder(x, 5, state, column, pos, size)) return x;
    }
    ADD_FAILURE() << "no column border";
    return 0;
  }

  test::TArrayDataSet fCountries;
  test::TArrayDataSet fData;
  TField* fCode = nullptr;
  TField* fCountry = nullptr;
  std::unique_ptr<TDataSource> fSource;
  std::unique_ptr<TForm> fForm;
  // The form owns the grid and the edit, so both pointers are good only until fForm is reset.
  TKxMultiGrid* fGrid = nullptr;
  TEdit* fOther = nullptr;
  std::vector<std::unique_ptr<TKxMultiGridCustomColumn>> fColumns;
  TKxMultiGridCustomColumn* fName = nullptr;
  TKxMultiGridCustomColumn* fCountryColumn = nullptr;
};

// ---- The lookup drop-down ----

TEST_F(KxMultiGridFocus, LookupCellsDropTheLookupListOnlyWhenTheKeyCanChange) {
  TKxInplaceEdit& editor = Edit(fCountryColumn);
  EXPECT_EQ(editor.EditStyle(), TKxEditStyle::esDataList);
  ASSERT_NE(editor.DataList(), nullptr);
  EXPECT_EQ(editor.ActiveList(), editor.DataList());
  EXPECT_TRUE(editor.Button()->Visible());
  EXPECT_FALSE(editor.DataList()->Visible());

  // NAME is a plain field, so the same editor object now has no list to drop.
  Edit(fName);
  EXPECT_EQ(editor.ActiveList(), nullptr);
  // It is the key field that is made read-only, not COUNTRY, because accepting a country writes
  // CODE. The style is worked out when the cell is entered, hence the second call of Edit.
  fCode->SetReadOnly(true);
  Edit(fCountryColumn);
  EXPECT_EQ(editor.EditStyle(), TKxEditStyle::esSimple) << "a key field that cannot change";
  editor.DropDownList();
  EXPECT_FALSE(editor.ListVisible());
}

TEST_F(KxMultiGridFocus, TheLookupListShowsTheLookupRecordsUnderTheEditor) {
  TKxInplaceEdit& editor = Edit(fCountryColumn);
  EXPECT_EQ(editor.Text(), u"Slovakia");
  // The list is filled from this same data set, so its current record could be moved by the
  // filling.
  const int position = fCountries.RecNo();
  editor.DefaultButtonClick();
  ASSERT_TRUE(editor.ListVisible());
  EXPECT_TRUE(editor.IsPopupVisible());
  TDBLookupListBox& list = *editor.DataList();
  EXPECT_TRUE(list.Visible());
  EXPECT_EQ(editor.LookupSource()->DataSet(), &fCountries);
  EXPECT_EQ(list.ListSource(), editor.LookupSource());
  ASSERT_EQ(list.RowCount(), 3);
  EXPECT_EQ(list.Items()[2], u"Austria");
  EXPECT_EQ(VarToStr(list.KeyValue()), u"SK") << "the record's key is chosen first";
  const TPoint corner = editor.ClientToScreen(Point(0, 0));
  // The list is a window of its own and lies in screen coordinates, its top edge on the editor's
  // bottom edge. Its height is seven rows plus 4 pixels even though there are just three records;
  // with rows of 16 pixels that makes 7 * 16 + 4 = 116.
  EXPECT_EQ(list.BoundsRect(), Rect(corner.X, corner.Y + editor.Height(), corner.X + editor.Width(),
                                    corner.Y + editor.Height() + 7 * list.ItemHeight() + 4))
      << "DropDownRows rows, at the editor's width";
  EXPECT_TRUE(editor.Focused()) << "the editor keeps the focus";
  EXPECT_EQ(fCountries.RecNo(), position) << "filling the list keeps the lookup data set's position";

  editor.DefaultButtonClick();
  EXPECT_FALSE(editor.ListVisible());
  EXPECT_FALSE(list.Visible());
  // Closing undoes both links, list to source and source to data set, so each drop has to make
  // them again.
  EXPECT_EQ(list.ListSource(), nullptr);
  EXPECT_EQ(editor.LookupSource()->DataSet(), nullptr);
  EXPECT_EQ(fCode->AsString(), u"SK") << "the button closes without choosing";
}

TEST_F(KxMultiGridFocus, TheLookupListGoesAboveTheEditorAtTheBottomOfTheScreen) {
  // The form's top is 120 pixels from the bottom of the screen, so the editor has less than that
  // below it and the list has to open upwards, its bottom edge on the editor's top edge.
  fForm->SetTop(Screen()->Height() - 120);
  TKxInplaceEdit& editor = Edit(fCountryColumn);
  editor.DropDownList();
  TDBLookupListBox& list = *editor.DataList();
  EXPECT_EQ(list.Top() + list.Height(), editor.ClientToScreen(Point(0, 0)).Y);
}

// Three rounds on one record: a choice closed without accepting, an accept with nothing chosen,
// and an accept of item 2. The first two must leave SK, or the third would not start from an
// unchanged record.
TEST_F(KxMultiGridFocus, AcceptingALookupRecordWritesItsKeyIntoTheKeyField) {
  TKxInplaceEdit& editor = Edit(fCountryColumn);
  editor.DropDownList();
  editor.DataList()->SetItemIndex(2);
  editor.CloseUpList(false);
  EXPECT_EQ(fCode->AsString(), u"SK") << "closing without accepting";

  editor.DropDownList();
  editor.DataList()->SetItemIndex(-1);
  editor.CloseUpList(true);
  EXPECT_EQ(fCode->AsString(), u"SK") << "nothing chosen clears no key";
  // Still browsing: an accept with nothing chosen does not even put the record into edit state.
  EXPECT_EQ(fData.State(), dsBrowse);

  editor.DropDownList();
  editor.DataList()->SetItemIndex(2);
  editor.CloseUpList(true);
  EXPECT_FALSE(editor.ListVisible());
  // Accepting changes the record but does not post it. The name is already right here, since it is
  // looked up from the new key.
  EXPECT_EQ(fData.State(), dsEdit);
  EXPECT_EQ(fCode->AsString(), u"AT");
  EXPECT_EQ(fCountry->AsString(), u"Austria");
  EXPECT_EQ(editor.Text(), u"Austria");
  EXPECT_FALSE(fGrid->EditTextModified()) << "the grid wrote the text it took";
  fData.Post();
  EXPECT_EQ(fCode->AsString(), u"AT");
  EXPECT_EQ(fCountry->AsString(), u"Austria");
}

// The cases share one list and one record, so their order counts. The right button leaves the list
// open for the second case, which closes it from above without choosing. The third drops it again
// and takes item 1, CZ; it comes last because it changes the key.
TEST_F(KxMultiGridFocus, ALeftButtonReleaseOnTheLookupListAcceptsOnlyInsideIt) {
  TKxInplaceEdit& editor = Edit(fCountryColumn);
  auto& list = static_cast<TPopupDataList&>(*editor.DataList());
  const struct {
    TMouseButton Button;
    int X, Y;
    bool Closes;
    const char16_t* Code;
  } cases[] = {
      {mbRight, 5, 5, false, u"SK"},
      {mbLeft, 5, -3, true, u"SK"},
      {mbLeft, 5, 5, true, u"CZ"},
  };
  for (const auto& c : cases) {
    // A number for failure messages that differs from case to case: the two cases with Y 5 differ
    // in their button.
    SCOPED_TRACE(c.Y * 10 + c.Button);
    if (!editor.ListVisible()) editor.DropDownList();
    list.SetItemIndex(1);
    list.MouseUp(c.Button, TShiftState{}, c.X, c.Y);
    EXPECT_EQ(editor.ListVisible(), !c.Closes);
    EXPECT_EQ(fCode->AsString(), c.Code);
  }
}

// The strokes go to the editor, which keeps the focus and passes them on to its open list. After
// Esc the list drops with the record's key SK chosen again, item 0, so two strokes of Down reach
// item 2, AT.
TEST_F(KxMultiGridFocus, TheLookupListIsWorkedByTheEditorsKeys) {
  TKxInplaceEdit& editor = Edit(fCountryColumn);
  ASSERT_TRUE(editor.Focused());
  editor.DropDownList();
  TKeyInjector::KeyStroke(VK_DOWN);
  EXPECT_EQ(editor.DataList()->ItemIndex(), 1) << "Down moves in the open list";
  TKeyInjector::KeyStroke(VK_ESCAPE);
  EXPECT_FALSE(editor.ListVisible());
  EXPECT_EQ(fCode->AsString(), u"SK") << "Esc chooses nothing";
  editor.DropDownList();
  TKeyInjector::KeyStroke(VK_DOWN);
  TKeyInjector::KeyStroke(VK_DOWN);
  TKeyInjector::KeyStroke(VK_RETURN);
  EXPECT_FALSE(editor.ListVisible());
  EXPECT_EQ(fCode->AsString(), u"AT") << "Return takes the record";
}

TEST_F(KxMultiGridFocus, LosingTheFocusClosesTheLookupListWithoutChoosing) {
  TKxInplaceEdit& editor = Edit(fCountryColumn);
  editor.DropDownList();
  // Chooses AT without accepting it, so a focus loss that accepted the choice would show up as a
  // changed key.
  editor.DataList()->SetItemIndex(2);
  fOther->SetFocus();
  EXPECT_FALSE(editor.ListVisible());
  EXPECT_FALSE(editor.DataList()->Visible());
  EXPECT_EQ(fCode->AsString(), u"SK");
}

// The form's picture with the dropped lookup list, a window of its own, painted where it lies.
TEST_F(KxMultiGridFocus, RendersAGridWithADroppedLookupList) {
  fName->SetCaption(u"Name");
  fCountryColumn->SetCaption(u"Country");
  TKxInplaceEdit& editor = Edit(fCountryColumn);
  editor.DropDownList();
  editor.DataList()->SetItemIndex(1);
  // When KX_RENDER_KEEP is set, it names the folder for the picture; otherwise the test
  // framework's temporary folder is used.
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::filesystem::path folder = keep != nullptr ? keep : ::testing::TempDir();
  const std::string file = (folder / "kx-multigrid-lookup-list.png").string();
  const std::string listFile = file + ".list.png";
  // The form's picture cannot contain the list, a separate window, so each is rendered to its own
  // file and the two are joined below.
  RenderFormToPng(*fForm, Utf8ToString(file));
  RenderFormToPng(*editor.DataList(), Utf8ToString(listFile));
  cairo_surface_t* picture = cairo_image_surface_create_from_png(file.c_str());
  cairo_surface_t* list = cairo_image_surface_create_from_png(listFile.c_str());
  ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_surface_status(list), CAIRO_STATUS_SUCCESS);
  cairo_t* cr = cairo_create(picture);
  // Both windows are placed in screen coordinates, so the difference is the list's place within
  // the form's picture. Whatever reaches beyond that picture is cut off.
  cairo_set_source_surface(cr, list, editor.DataList()->Left() - fForm->Left(), editor.DataList()->Top() - fForm->Top());
  cairo_paint(cr);
  cairo_destroy(cr);
  EXPECT_EQ(cairo_surface_write_to_png(picture, file.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(list);
  cairo_surface_destroy(picture);
  std::filesystem::remove(listFile);
}

// ---- Focus ----

TEST_F(KxMultiGridFocus, AnEditLeftForAnotherControlComesBackWithItsTypedText) {
  TKxInplaceEdit& editor = Edit(fName);
  ASSERT_TRUE(editor.Focused());
  // With all text selected, the first typed character replaces Anna instead of being added to it.
  editor.SelectAll();
  for (char16_t c : String(u"Zed")) editor.Perform(WM_CHAR, c, 0);
  // Another window takes the focus: the grid's form keeps the editor as its focused control, so
  // the grid is not left and nothing is written.
  TForm elsewhere(nullptr);
  // A second form is needed here: moving to fOther would change the focused control of the grid's
  // own form, and the grid would be left.
  elsewhere.SetBounds(500, 0, 200, 80);
  auto* edit = new TEdit(&elsewhere);
  edit->SetParent(&elsewhere);
  elsewhere.Show();
  edit->SetFocus();
  EXPECT_FALSE(editor.Visible()) << "the editor hides when the focus goes elsewhere";
  EXPECT_TRUE(fGrid->EditMode());
  EXPECT_TRUE(fGrid->SuspendedEditMode());
  EXPECT_TRUE(fGrid->EditTextModified());
  EXPECT_EQ(fData.FieldByName(u"NAME")->AsString(), u"Anna") << "nothing is written yet";

  fGrid->SetFocus();
  EXPECT_TRUE(editor.Visible());
  EXPECT_TRUE(editor.Focused());
  EXPECT_EQ(editor.Text(), u"Zed") << "the pending text, not the field's";
  EXPECT_FALSE(fGrid->SuspendedEditMode());
}

TEST_F(KxMultiGridFocus, TheFocusMovingIntoTheEditorSuspendsNoEdit) {
  // Without edit mode the grid itself holds the focus, so the action below moves the focus from
  // the grid into its own editor, which must not count as leaving.
  fGrid->SetEditMode(false);
  ASSERT_TRUE(fGrid->Focused());
  fGrid->GridAction(1);
  TKxInplaceEdit& editor = *fGrid->InplaceEdit();
  ASSERT_TRUE(editor.Focused());
  EXPECT_FALSE(fGrid->SuspendedEditMode());
  editor.SelectAll();
  editor.Perform(WM_CHAR, u'x', 0);
  // Character 27 is Esc, sent as a character message like the typed x.
  editor.Perform(WM_CHAR, 27, 0);
  EXPECT_EQ(editor.Text(), u"Anna") << "Esc brings back the stored text, not the typed one";
}

TEST_F(KxMultiGridFocus, AnEditorAlwaysShownStaysWhenTheFocusLeaves) {
  // The option is added to those already set. With it, losing the focus still suspends the edit,
  // but the editor is not hidden.
  fGrid->SetOptions(fGrid->Options() | MgOption(TKxMultiGridOption::goAlwaysShowEditor));
  TKxInplaceEdit& editor = Edit(fName);
  fOther->SetFocus();
  EXPECT_TRUE(editor.Visible());
  EXPECT_TRUE(fGrid->SuspendedEditMode());
}

TEST_F(KxMultiGridFocus, OutsideEditModeTheFocusMovesWithoutAnEditor) {
  fGrid->SetEditMode(false);
  fOther->SetFocus();
  EXPECT_FALSE(fGrid->SuspendedEditMode());
  fGrid->SetFocus();
  EXPECT_TRUE(fGrid->Focused());
  EXPECT_FALSE(fGrid->EditMode());
}

TEST_F(KxMultiGridFocus, InputMethodValuesAreSavedOnEntryAndPutBackOnExit) {
  // The focus leaves before the values are set, so that the later SetFocus is a real entry and
  // saves them.
  fOther->SetFocus();
  fGrid->ImeName = u"Pinyin";
  fGrid->ImeMode = imOpen;
  fGrid->KeyboardLayout = 0x0804;
  // Keeps the focus on the grid itself, which would otherwise pass it on to the editor.
  fGrid->SetEditMode(false);
  fGrid->SetFocus();
  EXPECT_EQ(fGrid->OriginalImeName(), u"Pinyin");
  EXPECT_EQ(fGrid->OriginalImeMode(), imOpen);
  EXPECT_EQ(fGrid->OriginalKbLayout(), 0x0804u);
  EXPECT_TRUE(fGrid->NeedRestoreImeName());
  // Something switches the input method while the grid has the focus; leaving puts it back.
  fGrid->ImeName = u"Hangul";
  fGrid->ImeMode = imClose;
  fGrid->KeyboardLayout = 0x0412;
  fOther->SetFocus();
  EXPECT_EQ(fGrid->ImeName, u"Pinyin");
  EXPECT_EQ(fGrid->ImeMode, imOpen);
  EXPECT_EQ(fGrid->KeyboardLayout, 0x0804u);

  // Entering the editor hands it the grid's values; the grid keeps its layout while the focus
  // only moves into its editor.
  fGrid->SetFocus();
  // A layout different from the saved 0x0804 serves as a marker: if moving into the editor counted
  // as leaving the grid, 0x0804 would be put back and the last check would fail.
  fGrid->KeyboardLayout = 0x0412;
  fGrid->SetEditMode(true);
  TKxInplaceEdit& editor = Edit(fName);
  ASSERT_TRUE(editor.Focused());
  EXPECT_EQ(editor.ImeName, u"Pinyin");
  EXPECT_EQ(editor.ImeMode, imOpen);
  EXPECT_EQ(editor.OriginalImeName(), u"Pinyin");
  EXPECT_TRUE(editor.NeedRestoreImeName());
  EXPECT_EQ(fGrid->KeyboardLayout, 0x0412u);
}

// The current row is painted anew in the colours of a grid without the focus, and back (a
// read-only grid highlights the current row only while it has the focus).
TEST_F(KxMultiGridFocus, TheCurrentRowIsRepaintedWhenTheFocusComesAndGoes) {
  fGrid->SetEditMode(false);
  fGrid->SetReadOnly(true);
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::filesystem::path folder = keep != nullptr ? keep : ::testing::TempDir();
  const TRect area = fGrid->GetCellAreaRect(fGrid->VisualRow(fGrid->RowIndex()));
  // Renders the whole form afresh and returns the colour of one point in the current row, so each
  // call shows the state at that moment.
  auto pixel = [&](const char* AName) {
    const std::string file = (folder / AName).string();
    RenderFormToPng(*fForm, Utf8ToString(file));
    cairo_surface_t* picture = cairo_image_surface_create_from_png(file.c_str());
    EXPECT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    // Cairo asks for a flush before the pixels are read directly.
    cairo_surface_flush(picture);
    const TPoint at = fGrid->ClientToScreen(Point(area.Left + 100, area.Top + 3));
    const unsigned char* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    // The point goes from screen to form coordinates, then to bytes: whole rows of stride bytes,
    // plus four bytes per pixel. With a stride of 1600, the point (101, 30) lies at 30 * 1600 +
    // 101 * 4 = 48404.
    const auto value = *reinterpret_cast<const std::uint32_t*>(data + (at.Y - fForm->Top()) * stride +
                                                                (at.X - fForm->Left()) * 4);
    cairo_surface_destroy(picture);
    // Drops the top byte, which holds no colour, and keeps red, green and blue.
    return value & 0xFFFFFF;
  };
  const std::uint32_t focused = pixel("kx-multigrid-focused.png");
  fOther->SetFocus();
  const std::uint32_t unfocused = pixel("kx-multigrid-unfocused.png");
  EXPECT_NE(focused, unfocused);
  fGrid->SetFocus();
  EXPECT_EQ(pixel("kx-multigrid-focused-again.png"), focused);
}

// ---- Other messages ----

TEST_F(KxMultiGridFocus, TheSplitCursorShowsOverAColumnBorderAndWhileSizing) {
  const int border = ColumnBorderX();
  const TPoint origin = fGrid->ClientToScreen(Point(0, 0));
  auto hitTest = [&](int X, int Y) {
    // The message carries screen coordinates, y in the high 16 bits and x in the low 16. With the
    // grid's origin at (0, 0), the point (110, 5) becomes 5 * 65536 + 110 = 327790. The masks keep
    // a negative x from running into y.
    fGrid->Perform(WM_NCHITTEST, 0,
                   static_cast<LPARAM>(((origin.Y + Y) & 0xFFFF) << 16 | ((origin.X + X) & 0xFFFF)));
  };
  hitTest(border, 5);
  EXPECT_EQ(fGrid->HitTestPoint(), Point(border, 5));
  const auto window = static_cast<WPARAM>(fGrid->Handle());
  // WM_SETCURSOR carries no position, so the grid goes by the point of the last hit test. That is
  // why hitTest must come before each of these calls. A result of 1 means the grid has set the
  // cursor itself.
  EXPECT_EQ(fGrid->Perform(WM_SETCURSOR, window, HTCLIENT), 1);
  EXPECT_EQ(GetCursor(), Screen()->Cursors(crHSplit));
  // Unlike the hit test above, this message takes its point relative to the grid, so the origin is
  // not added.
  EXPECT_EQ(fGrid->Perform(CM_DESIGNHITTEST, 0, (5 << 16) | border), 1);

  hitTest(border, 60);
  EXPECT_EQ(fGrid->Perform(WM_SETCURSOR, window, HTCLIENT), 0) << "below the header row";
  EXPECT_EQ(GetCursor(), Screen()->Cursors(crArrow));
  EXPECT_EQ(fGrid->Perform(CM_DESIGNHITTEST, 0, (60 << 16) | border), 0);

  fGrid->SizingMouseDown(border, 5);
  ASSERT_EQ(fGrid->GridState(), TKxGridState::gsColSizing);
  // A point away from the border and below the header, so only the sizing state can bring up the
  // split cursor.
  hitTest(border + 40, 60);
  EXPECT_EQ(fGrid->Perform(WM_SETCURSOR, window, HTCLIENT), 1) << "anywhere while sizing";
  EXPECT_EQ(GetCursor(), Screen()->Cursors(crHSplit));
  // The split is the pointer's shape, never the screen's cursor, which would stay on everywhere.
  EXPECT_EQ(Screen()->Cursor(), crDefault);
  fGrid->SizingMouseUp(border, TShiftState{});
}

TEST_F(KxMultiGridFocus, AFontChangeMeasuresTheTextHeightAnew) {
  const int before = fGrid->GetDefaultTextHeightByFont();
  // The size is changed on the font object and not through a setter of the grid, so the grid has
  // to notice the change and give up any height measured before.
  fGrid->Font().SetSize(fGrid->Font().Size() * 2);
  EXPECT_GT(fGrid->GetDefaultTextHeightByFont(), before);
}

TEST_F(KxMultiGridFocus, ACompositionStartOpensTheEditor) {
  fGrid->SetEditMode(false);
  // The start of a composition has to open the editor just as typing does, as the composed text
  // needs somewhere to go.
  fGrid->Perform(WM_IME_STARTCOMPOSITION, 0, 0);
  EXPECT_TRUE(fGrid->EditMode());
}

TEST_F(KxMultiGridFocus, TheEditorsChangeNoticeHandsItsTextToTheGrid) {
  TKxInplaceEdit& editor = Edit(fName);
  // The record is in edit state before the text changes, as when a key is typed.
  fData.Edit();
  editor.InitValue(u"Zed");
  EXPECT_FALSE(fGrid->EditTextModified()) << "a text the editor sets itself is not the user's";
  // A WM_COMMAND notice has its code in the high 16 bits of wParam and the sender's window in
  // lParam. The grid tells its editor from other controls by that window.
  const WPARAM change = static_cast<WPARAM>(EN_CHANGE) << 16;
  EXPECT_EQ(fGrid->Perform(WM_COMMAND, change, static_cast<LPARAM>(fOther->Handle())), 0);
  EXPECT_FALSE(fGrid->EditTextModified()) << "only the editor's notices count";
  fGrid->Perform(WM_COMMAND, change, static_cast<LPARAM>(editor.Handle()));
  EXPECT_TRUE(fGrid->EditTextModified());
  EXPECT_EQ(fGrid->InplaceEditText(), u"Zed");
  // Until this call the text is only pending in the grid. Now it goes into the field, which needs
  // the edit state set above.
  fGrid->UpdateData();
  EXPECT_EQ(fData.FieldByName(u"NAME")->AsString(), u"Zed");
}

}  // namespace
}  // namespace kx::test
