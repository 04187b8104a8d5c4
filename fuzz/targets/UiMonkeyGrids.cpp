// The grids' scenes of the visual layer's fuzz target: a string grid, a business data grid with
// its navigator bar and a multi-column grid with typed, lookup, roll and date columns, both over
// the project's memory data set, which the input may edit, empty or close underneath them. The
// bar's glyphs come from the image-list service the module's project registers, as in the module.
// The memory data set has no business context, so the roll column finds no roll: it stands for a
// roll column whose roll is not to be had (typed text is kept, the list button does nothing).
#include <memory>

#include "UiMonkey.h"
#include "bizgrids/uKxDBGrid.h"
#include "bizgrids/uKxDBNavigator.h"
#include "bizgrids/uKxMultiGrid.h"
#include "bizgrids/uKxMultiGridRollColumns.h"
#include "bizgrids/uKxMultiGridTypedColumns.h"
#include "core/iKRLBuffers.h"
#include "data/RxMemDS.h"
#include "grids/uKxStringGrid.h"
#include "platform/db/DB.h"
#include "platform/rtl/Format.h"

namespace kx::fuzz::ui {

namespace {

// Names, numbers, days (some empty) and flags, as many rows as the input says.
void FillData(TRxMemoryData& AData, TFuzzInput& AInput) {
  AData.FieldDefs().Add(u"NAME", ftString, 20);
  AData.FieldDefs().Add(u"AMOUNT", ftFloat);
  AData.FieldDefs().Add(u"DAY", ftDateTime);
  AData.FieldDefs().Add(u"FLAG", ftBoolean);
  AData.FieldDefs().Add(u"KIND", ftInteger);
  AData.FieldDefs().Add(u"BANK_ID", ftString, 10);
  AData.Open();
  for (int row = 0, rows = AInput.Byte() % 30; row < rows; ++row)
    AData.AppendRecord({Format(u"Položka %d", {row}), row * 12.5, row % 3 == 0 ? Variant() : Variant(46000.0 + row),
                        row % 2 == 0, row % 4, Format(u"%.10d", {row})});
  AData.First();
}

// What a program does to the data set under the grid.
void ChangeData(TRxMemoryData& AData, std::uint8_t AWhat) {
  switch (AWhat % 7) {
    case 0:
      AData.Edit();
      AData.FieldByName(u"NAME")->SetAsString(u"Zmenené");
      AData.Post();
      break;
    case 1: AData.Append(); break;
    case 2: AData.Cancel(); break;
    case 3: AData.EmptyTable(); break;
    case 4: AData.Close(); break;
    case 5: AData.Open(); break;
    case 6:
      if (!AData.IsEmpty()) AData.Delete();
      break;
  }
}

}  // namespace

void StringGridScene(TStage& AStage) {
  TFuzzInput& input = AStage.Input();
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(100, 100, 420, 300);
  auto* grid = new TKxStringGrid(form.get());
  grid->SetParent(form.get());
  grid->SetAlign(alClient);
  grid->SetColCount(2 + input.Byte() % 8);
  grid->SetRowCount(2 + input.Byte() % 40);
  TGridOptions options = grid->Options();
  if (input.Byte() & 1) options.Include(goEditing);
  if (input.Byte() & 1) options.Include(goRowSelect);
  if (input.Byte() & 1) options.Include(goColSizing);
  grid->SetOptions(options);
  for (int row = 0; row < grid->RowCount(); ++row)
    for (int col = 0; col < grid->ColCount(); ++col) grid->SetCells(col, row, Format(u"%d.%d", {row, col}));
  AStage.RunShown(*form, true);
}

void DataGridScene(TStage& AStage) {
  TRxMemoryData data(nullptr);
  FillData(data, AStage.Input());
  TDataSource source(nullptr);
  source.SetDataSet(&data);
  {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBounds(120, 80, 520, 340);
    auto* grid = new TKxDBGrid(form.get());
    grid->SetParent(form.get());
    grid->SetAlign(alClient);
    for (const char16_t* field : {u"NAME", u"AMOUNT", u"DAY", u"FLAG"}) grid->Columns().Add()->SetFieldName(field);
    grid->SetDataSource(&source);
    // The bar above the grid, linked to it (find and delete go through the grid), as a form read
    // from its stream has it: laid out once its fonts are final.
    auto* bar = new TKxDBNavigator(form.get());
    bar->SetParent(form.get());
    bar->SetAlign(alTop);
    bar->SetDataSource(&source);
    bar->SetKxDBGrid(grid);
    bar->Loaded();
    AStage.DataEvent = [&data](std::uint8_t AWhat) { ChangeData(data, AWhat); };
    AStage.RunShown(*form, true);
    AStage.DataEvent = nullptr;
  }
  source.SetDataSet(nullptr);
}

void MultiGridScene(TStage& AStage) {
  TFuzzInput& input = AStage.Input();
  TRxMemoryData data(nullptr);
  FillData(data, input);
  TDataSource source(nullptr);
  source.SetDataSet(&data);
  {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBounds(140, 90, 500, 320);
    auto* grid = new TKxMultiGrid(form.get());
    grid->SetParent(form.get());
    grid->SetAlign(alClient);
    if (input.Byte() & 1) grid->SetOptions(grid->Options() | MgOption(TKxMultiGridOption::goAllowAppend));
    const auto add = [&](TKxMultiGridCustomColumn* AColumn, const char16_t* AField, int AOrder, int AWidth) {
      AColumn->SetOrder(AOrder);
      AColumn->SetWidth(AWidth);
      AColumn->SetFieldName(AField);
      AColumn->SetParentComponent(grid);
    };
    add(new TKxMultiGridColumn(form.get()), u"NAME", 0, 140);
    add(new TKxMultiGridNumericTimeColumn(form.get()), u"AMOUNT", 1, 90);
    add(new TKxMultiGridDateColumn(form.get()), u"DAY", 2, 110);
    add(new TKxMultiGridBooleanColumn(form.get()), u"FLAG", 3, 60);
    auto* kind = new TKxMultiGridLookupColumn(form.get());
    for (const char16_t* line : {u"Tuzemský=1", u"Zahraničný=2", u"SEPA=3"}) kind->Values().Add(line);
    add(kind, u"KIND", 4, 90);
    auto* bank = new TKxMultiGridRollColumn(form.get());
    bank->SetClassID(KRLGuid::Pack(TGUID::FromLiteral("{3C9D2E41-7A5B-4C6D-8E9F-0A1B2C3D4E5F}")));
    add(bank, u"BANK_ID", 5, 100);
    grid->SetDataSource(&source);
    AStage.DataEvent = [&data](std::uint8_t AWhat) { ChangeData(data, AWhat); };
    AStage.RunShown(*form, true);
    AStage.DataEvent = nullptr;
  }
  source.SetDataSet(nullptr);
}

}  // namespace kx::fuzz::ui
