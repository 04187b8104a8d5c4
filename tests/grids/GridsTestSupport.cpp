/*
 * Builds the form and grid that the grid tests run on and paints them into a context whose canvas
 * calls can be inspected. PrepareForm has to run before PlaceGrid, which parents the grid to the
 * form in fForm; that form owns the grid, so fGrid is just a plain pointer to it.
 */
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

TTestGrid& GridsTest::LayoutGrid(int AWidth, int AHeight) {
  TTestGrid& grid = MakeGrid(AWidth, AHeight);
  grid.SetScrollBars(TScrollStyle::ssNone);
  return grid;
}

std::shared_ptr<TDeviceContext> GridsTest::PaintGrid() {
  auto context = TDeviceContext::Create(fGrid->ClientWidth(), fGrid->ClientHeight());
  context->SetRecording(true);
  // Cleared first so that Drawn holds the cells of this pass alone; the context then travels to
  // the grid as the WPARAM of WM_PAINT.
  fGrid->Drawn.clear();
  fGrid->Perform(WM_PAINT, reinterpret_cast<WPARAM>(context.get()));
  return context;
}

std::vector<TCanvasCall> GridsTest::CallsNamed(const std::shared_ptr<TDeviceContext>& AContext, StringView AOperation) {
  std::vector<TCanvasCall> result;
  for (const TCanvasCall& call : AContext->Calls())
    if (call.Operation == AOperation) result.push_back(call);
  return result;
}

void GridsTest::FocusGrid() {
  fForm->SetActiveControl(fGrid);
  fGrid->SetFocus();
}

}  // namespace kx::test
