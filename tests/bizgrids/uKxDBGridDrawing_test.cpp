// The business data grid's own cell texts: protected and null-date fields, composite columns.
#include <gtest/gtest.h>

#include "bizgrids/BizGridsTestSupport.h"
#include "controls/ProtectedDataSet.h"
#include "core/uCoreFunc.h"
#include "platform/gfx/DeviceContext.h"

namespace kx::test {
namespace {

class TTextGrid : public TKxDBGrid {
 public:
  using TKxDBGrid::ColumnAlignment;
  using TKxDBGrid::GetFieldDisplayText;
  using TKxDBGrid::TKxDBGrid;
};

class KxDBGridDrawing : public BizGridTest {
 protected:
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
  EXPECT_EQ(fData.FieldByName(u"WHEN")->DisplayText(), grid.GetFieldDisplayText(fData.FieldByName(u"WHEN")));
  EXPECT_NE(u"", grid.GetFieldDisplayText(fData.FieldByName(u"WHEN")));
  grid.SetDataSource(nullptr);
}

TEST_F(KxDBGridDrawing, CompositeColumns) {
  TTestKxDBGrid& grid = MakeGrid();
  AddColumn(u"NAME");
  TKxColumn& composite = AddColumn(u"");
  composite.SetFieldName(u"$NAME$CODE");
  composite.SetWidth(150);
  auto context = TDeviceContext::Create(grid.Width(), grid.Height());
  context->SetRecording(true);
  grid.PaintTo(context.get(), 0, 0);
  int codes = 0;
  for (const TCanvasCall& call : context->Calls())
    if (call.Operation == u"TextRect" && (call.Text == u"AB" || call.Text == u"CD")) ++codes;
  EXPECT_EQ(2, codes);

  TTextGrid plain(nullptr);
  plain.SetDataSource(fSource.get());
  plain.Columns().Add()->SetFieldName(u"$NAME$CODE");
  plain.Columns().Add()->SetFieldName(u"NAME");
  EXPECT_EQ(taRightJustify, plain.ColumnAlignment(0));
  EXPECT_EQ(taLeftJustify, plain.ColumnAlignment(1));
  plain.SetDataSource(nullptr);

  composite.SetFieldName(u"$NAME$NOPE");
  auto again = TDeviceContext::Create(grid.Width(), grid.Height());
  EXPECT_THROW(grid.PaintTo(again.get(), 0, 0), Exception);
}

}  // namespace
}  // namespace kx::test
