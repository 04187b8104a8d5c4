// The business data grid's own cell texts: protected and null-date fields, composite columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bizgrids/BizGridsTestSupport.h"
#include "controls/ProtectedDataSet.h"
#include "controls/StyledControlsTest.h"
#include "core/uCoreFunc.h"
#include "grids/KVclDrawGrids.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/Input.h"
#include "platform/ui/OffscreenBackend.h"
#include "platform/ui/SystemServices.h"

namespace kx::test {
namespace {

// The using-declarations make the grid's column alignment and field text callable from a test, so
// both can be checked without painting anything.
class TTextGrid : public TKxDBGrid {
 public:
  using TKxDBGrid::ColumnAlignment;
  using TKxDBGrid::GetFieldDisplayText;
  using TKxDBGrid::TKxDBGrid;
};

class KxDBGridDrawing : public BizGridTest {
 protected:
  // The definitions must be in place before Open, and the records before the grid's source sees
  // the data. Row one pairs an empty NAME with the null date and row two has real values, so a
  // single Next() moves a test from the empty case to the set one.
  void SetUp() override {
    BizGridTest::SetUp();
    fData.FieldDefs().Add(u"NAME", ftString, 20);
    fData.FieldDefs().Add(u"WHEN", ftDateTime);
    fData.FieldDefs().Add(u"CODE", ftString, 6);
    fData.Open();
    fData.AppendRecord({String(), CFxDate::NullDate(), String(u"AB")});
    fData.AppendRecord({String(u"Eva"), 45000.5, String(u"CD")});
    fData.First();
    fSource->SetDataSet(&fData);
  }
  // fData is a member of this class and is destroyed before the inherited fSource, so the source
  // has to let go of it here.
  void TearDown() override {
    fSource->SetDataSet(nullptr);
    BizGridTest::TearDown();
  }
  TProtectedDataSet fData;
};

TEST_F(KxDBGridDrawing, FieldTexts) {
  TTextGrid grid(nullptr);
  grid.SetDataSource(fSource.get());
  fData.Hidden = {u"NAME"};
  EXPECT_EQ(u"*****", grid.GetFieldDisplayText(fData.FieldByName(u"NAME")));  // even when empty
  EXPECT_EQ(u"", grid.GetFieldDisplayText(fData.FieldByName(u"WHEN")));
  EXPECT_EQ(u"AB", grid.GetFieldDisplayText(fData.FieldByName(u"CODE")));
  fData.Next();
  // Comparing with the field's own text keeps the check independent of the date format in use. The
  // next line rules out the two agreeing just because both are empty.
  EXPECT_EQ(fData.FieldByName(u"WHEN")->DisplayText(), grid.GetFieldDisplayText(fData.FieldByName(u"WHEN")));
  EXPECT_NE(u"", grid.GetFieldDisplayText(fData.FieldByName(u"WHEN")));
  grid.SetDataSource(nullptr);
}

TEST_F(KxDBGridDrawing, CompositeColumns) {
  TTestKxDBGrid& grid = MakeGrid();
  AddColumn(u"NAME");
  TKxColumn& composite = AddColumn(u"");
  // Each field of a composite column is written after its own dollar sign, so this column draws
  // NAME and CODE side by side and has no single field behind it.
  composite.SetFieldName(u"$NAME$CODE");
  composite.SetWidth(150);
  auto context = TDeviceContext::Create(grid.Width(), grid.Height());
  // Recording has to be on before PaintTo, because the check below reads the recorded calls.
  context->SetRecording(true);
  grid.PaintTo(context.get(), 0, 0);
  int codes = 0;
  for (const TCanvasCall& call : context->Calls())
    if (call.Operation == u"TextRect" && (call.Text == u"AB" || call.Text == u"CD")) ++codes;
  // No plain CODE column exists, so AB and CD can come only from the composite one: two rows with
  // one code each make 2. The texts are compared whole, so a code joined with the name into one
  // text would not count.
  EXPECT_EQ(2, codes);

  TTextGrid plain(nullptr);
  plain.SetDataSource(fSource.get());
  plain.Columns().Add()->SetFieldName(u"$NAME$CODE");
  plain.Columns().Add()->SetFieldName(u"NAME");
  // A composite column reports right alignment although its fields are strings; the plain NAME
  // column reports left.
  EXPECT_EQ(taRightJustify, plain.ColumnAlignment(0));
  EXPECT_EQ(taLeftJustify, plain.ColumnAlignment(1));
  plain.SetDataSource(nullptr);

  // An unknown field in the list is accepted when the name is set and raises an exception at
  // painting. The setter stands outside EXPECT_THROW, so an exception from it would fail the test.
  composite.SetFieldName(u"$NAME$NOPE");
  auto again = TDeviceContext::Create(grid.Width(), grid.Height());
  EXPECT_THROW(grid.PaintTo(again.get(), 0, 0), Exception);
}

std::string Utf8(const String& AText) { return StringToUtf8(AText); }

// A date-only field and a date-time field, each empty (the null date, or no value at all) and
// set: every empty date shows nothing, in the cells and in the copied rows.
class KxDBGridEmptyDates : public BizGridTest {
 protected:
  void SetUp() override {
    BizGridTest::SetUp();
    // Dark text on light rows, so that the picture shows what the cells hold.
    for (const char16_t* name : {u"acl_ActiveRecordHavingFocusFont", u"acl_ActiveRecordWithoutFocusFont",
                                 u"acl_InactiveRecordHavingFocusFont", u"acl_InactiveSelectedRecordHavingFocusFont",
                                 u"acl_InactiveSelectedRecordWithoutFocusFont", u"acl_ActiveSelectedRecordWithoutFocusFont",
                                 u"acl_StyleFontColor"})
      fManager->fColors[name] = 0x202020;
    fManager->fColors[u"acl_ActiveRecordHavingFocusBack"] = 0xF0D2B4;
    fManager->fColors[u"acl_GridFixedColor"] = 0xF0F0F0;
    fManager->fColors[u"acl_GridLineColor"] = 0xC0C0C0;
    // The style manager is registered before the test builds its grid, with its colours already
    // filled in. The cast selects the interface that belongs to the IID.
    fServices->context->RegisterExtension(IKxTollanStyleManagerACe::IID,
                                          Ref<IInterface>(static_cast<IKxTollanStyleManagerACe*>(fManager.get())));
    fData.FieldDefs().Add(u"NAME", ftString, 20);
    fData.FieldDefs().Add(u"BORN", ftDate);
    fData.FieldDefs().Add(u"WHEN", ftDateTime);
    fData.Open();
    fData.AppendRecord({String(u"Anna"), CFxDate::NullDate(), CFxDate::NullDate()});
    fData.AppendRecord({String(u"Boris"), Variant(), Variant()});
    // A date-time is a number of days with the time as a fraction, so the two parts can be added:
    // 13:05 is 785 of 1440 minutes, about 0.545 of a day.
    fData.AppendRecord({String(u"Cyril"), EncodeDate(1990, 5, 17), EncodeDate(2024, 2, 1) + EncodeTime(13, 5, 0, 0)});
    fData.First();
    fSource->SetDataSet(&fData);
  }
  void TearDown() override {
    fSource->SetDataSet(nullptr);
    BizGridTest::TearDown();
  }
  test::TArrayDataSet fData;
  Ref<TFakeStyleManager> fManager = MakeRef<TFakeStyleManager>();
};

TEST_F(KxDBGridEmptyDates, NullDatesShowEmptyInCellsAndCopies) {
  TTestKxDBGrid& grid = MakeGrid(330, 170);
  AddColumn(u"NAME", u"Meno");
  AddColumn(u"BORN", u"Narodený").SetWidth(90);
  AddColumn(u"WHEN", u"Kedy").SetWidth(120);
  grid.SetFocus();
  // The injected key needs the focus set just above. It moves from record 1 to record 2, so the
  // picture has the focus on a row without dates, and the ASSERT stops the test if the key did not
  // arrive.
  TKeyInjector::KeyStroke(VK_DOWN);
  ASSERT_EQ(fData.RecNo(), 2);
  auto context = TDeviceContext::Create(grid.Width(), grid.Height());
  context->SetRecording(true);
  grid.PaintTo(context.get(), 0, 0);
  std::vector<String> texts;
  for (const TCanvasCall& call : context->Calls())
    if (call.Operation == u"TextRect" || call.Operation == u"TextOut") texts.push_back(call.Text);
  // Day zero of this date count is 30 December 1899, so that year in a cell would mean an empty
  // value had been formatted as a date.
  for (const String& text : texts) EXPECT_EQ(text.find(u"1899"), String::npos) << Utf8(text);
  const String born = fData.FieldByName(u"BORN")->DisplayText();
  EXPECT_TRUE(born.empty()) << "the field itself has no text for the null date: " << Utf8(born);
  // Counts the drawn texts that contain the given part. Searching for the year alone leaves the
  // order of day and month open.
  const auto shows = [&](StringView APart) {
    return std::count_if(texts.begin(), texts.end(), [&](const String& AText) { return AText.find(APart) != String::npos; });
  };
  std::string drawn;
  for (const String& text : texts) drawn += Utf8(text) + "|";
  EXPECT_GT(shows(u"1990"), 0) << "a set date shows: " << drawn;
  EXPECT_GT(shows(u"2024"), 0) << drawn;

  // From the first record the copy holds the captions and one row. The two null dates leave
  // nothing behind the quoted name, not even their tabs.
  fData.First();
  grid.SaveDataToClipboard2(true, 0);
  EXPECT_EQ(Utf8(Clipboard().AsText()), "Meno\tNarodený\tKedy\r\n\"Anna\"\r\n");

  // Beside it, a text grid with a hidden row and wide lines, for the picture.
  auto* text = new TKVclStringGrid(fForm.get());
  // The form passed to the constructor owns the control, so nothing deletes it here; SetParent is
  // what places it in the form's picture.
  text->SetParent(fForm.get());
  text->SetBounds(350, 10, 160, 170);
  text->SetColCount(2);
  text->SetRowCount(5);
  text->SetGridLineWidth(2);
  for (int row = 0; row < 5; ++row) text->SetCells(1, row, Format(u"row %d", {row}));
  text->SetRowHeights(2, -1);
  // The variable names a folder in which to keep the picture; without it the file goes to the test
  // framework's temporary folder. The picture is for looking at, and nothing below compares it.
  const char* keep = std::getenv("KX_RENDER_KEEP_DBGRID");
  const std::filesystem::path folder =
      keep != nullptr ? std::filesystem::path(keep) : std::filesystem::path(::testing::TempDir());
  RenderFormToPng(*fForm, Utf8ToString((folder / "kx-kxdbgrid-empty-dates.png").string()));
}

}  // namespace
}  // namespace kx::test
