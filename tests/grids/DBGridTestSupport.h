// The data-aware grid tests' fixture: a grid on a shown form of the offscreen backend, bound
// through a data source to an array data set, with the grid's protected operations opened up.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controls/ControlsTestSupport.h"
#include "fakes/ArrayDataSet.h"
#include "grids/KVclDBGrids.h"
#include "platform/ui/Forms.h"

namespace kx::test {

class TTestDBGrid : public TKVclDBGrid {
 public:
  using TKVclDBGrid::TKVclDBGrid;
  using TKVclCustomDBGrid::CalcTitleTextRect;
  using TKVclCustomDBGrid::CanEditModify;
  using TKVclCustomDBGrid::KeyDown;
  using TKVclCustomDBGrid::VerticalScroll;
  using TKVclCustomDBGrid::EditButtonClick;
  using TKVclCustomDBGrid::GetEditLimit;
  using TKVclCustomDBGrid::GetEditStyle;
  using TKVclCustomDBGrid::GetEditText;
  using TKVclCustomDBGrid::SetEditText;
  using TKVclCustomGrid::InvalidateEditor;
  using TKVclCustomGrid::ShowEditor;
  // Layout passes that reached the end (each sets the column attributes once).
  int Layouts = 0;
  // The next layout passes that raise (from setting the column attributes).
  int FailAttributes = 0;
  // Puts the cursor on a raw column without the grid's own rules (the indicator included).
  void PlaceCursorAt(int ACol) { FCurrent.X = ACol; }

 protected:
  void SetColumnAttributes() override {
    if (FailAttributes > 0) {
      --FailAttributes;
      throw EInvalidGridOperation(u"layout refused");
    }
    ++Layouts;
    TKVclDBGrid::SetColumnAttributes();
  }
};

class DBGridTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    fData = std::make_unique<test::TArrayDataSet>();
    fSource = std::make_unique<TDataSource>(nullptr);
    fSource->SetDataSet(fData.get());
    fForm = std::make_unique<TForm>(nullptr);
    fForm->SetBounds(0, 0, 460, 320);
  }
  void TearDown() override {
    fForm.reset();
    fSource.reset();
    fData.reset();
    ControlsTest::TearDown();
  }
  // "ID" (integer), "Name" (string of 20) and "City" (string of 12), rows 1..ACount.
  void OpenData(int ACount) {
    fData->FieldDefs().Add(u"ID", ftInteger);
    fData->FieldDefs().Add(u"Name", ftString, 20);
    fData->FieldDefs().Add(u"City", ftString, 12);
    fData->Open();
    static const char16_t* const kCities[] = {u"Nitra", u"Trnava", u"Kosice", u"Zilina"};
    for (int i = 1; i <= ACount; ++i) fData->AppendRecord({i, String(u"Row ") + IntToStr(i), String(kCities[i % 4])});
    fData->First();
  }
  // A grid on the shown form, AWidth x AHeight without border, bound to the source.
  TTestDBGrid& MakeGrid(int AWidth = 400, int AHeight = 260, bool ABind = true) {
    fGrid = new TTestDBGrid(fForm.get());
    fGrid->SetBorderStyle(bsNone);
    fGrid->SetParent(fForm.get());
    fGrid->SetBounds(10, 10, AWidth, AHeight);
    fForm->Show();
    fForm->HandleNeeded();
    if (ABind) fGrid->SetDataSource(fSource.get());
    return *fGrid;
  }
  void FocusGrid() {
    fForm->SetActiveControl(fGrid);
    fGrid->SetFocus();
  }
  std::unique_ptr<test::TArrayDataSet> fData;
  std::unique_ptr<TDataSource> fSource;
  std::unique_ptr<TForm> fForm;
  TTestDBGrid* fGrid = nullptr;
};

// The captions of the grid's columns, in order.
inline std::vector<String> ColumnNames(const TKVclCustomDBGrid& AGrid) {
  std::vector<String> names;
  for (int i = 0; i < AGrid.Columns().Count(); ++i) names.push_back(AGrid.Columns()[i]->FieldName());
  return names;
}

}  // namespace kx::test
