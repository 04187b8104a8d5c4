#include "GridsTestSupport.h"

namespace kx::test {

void GridsTest::SetUp() { ControlsTest::SetUp(); }

void GridsTest::TearDown() {
  fForm.reset();
  ControlsTest::TearDown();
}

TForm* GridsTest::PrepareForm(int AWidth, int AHeight) {
  fForm = std::make_unique<TForm>(nullptr);
  fForm->SetBounds(0, 0, AWidth + 40, AHeight + 60);
  return fForm.get();
}

void GridsTest::PlaceGrid(TTestGrid* AGrid, int AWidth, int AHeight) {
  fGrid = AGrid;
  fGrid->SetBorderStyle(bsNone);
  fGrid->SetParent(fForm.get());
  fGrid->SetBounds(10, 10, AWidth, AHeight);
  fForm->Show();
  fForm->HandleNeeded();
}

TTestGrid& GridsTest::MakeGrid(int AWidth, int AHeight) { return MakeGridOf<TTestGrid>(AWidth, AHeight); }

}  // namespace kx::test
