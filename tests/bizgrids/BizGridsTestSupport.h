// The business grid tests' fixture: the window kernel with the offscreen backend, the runtime
// core, a root application context with a report-channel service, a fake object space whose
// context answers the same channels and the expression functions, and a business data grid on a
// shown form whose object space is that fake one.
#pragma once

#include <memory>
#include <vector>

#include "app/iTollanStyleManagerACe.h"
#include "bizgrids/KxBizGridsStartup.h"
#include "bizgrids/uKxDBGrid.h"
#include "controls/StyledControlsTest.h"
#include "controls/ControlsTestSupport.h"
#include "controls/uImageListACe.h"
#include "core/KxCoreStartup.h"
#include "dialogs/KxDialogsStartup.h"
#include "fakes/ArrayDataSet.h"
#include "fakes/FakeAppServices.h"
#include "fakes/FakeBusinessLayer.h"
#include "fakes/FakeReportChannels.h"
#include "platform/db/DB.h"
#include "platform/ui/Forms.h"

namespace kx::test {

// The grid with its protected operations opened up and its paints counted.
class TTestKxDBGrid : public TKxDBGrid {
 public:
  using TKxDBGrid::TKxDBGrid;
  using TKxDBGrid::CanShowEditor;
  using TKxDBGrid::TitleClick;
  bool InheritedCanShowEditor() { return TKCLDBGrid::CanShowEditor(); }
  // Cells drawn by the grid core's paint pass.
  int DrawnCells = 0;
  // Raised by the next cell drawn, once.
  std::unique_ptr<Exception> FailNextCell;
  // The size mode the grid sees (the module's own when negative).
  int Mode = -1;
  // A title cell (raw column) left unpainted, as a repaint of the cells beside it leaves it.
  int UnpaintedTitle = -1;

 protected:
  void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override {
    if (FailNextCell) {
      std::unique_ptr<Exception> failure = std::move(FailNextCell);
      failure->Raise();
    }
    ++DrawnCells;
    if (ARow == 0 && ACol == UnpaintedTitle) return;
    TKxDBGrid::DrawCell(ACol, ARow, ARect, AState);
  }
  void DrawCellBackground(const TRect& ARect, TColor AColor, TGridDrawState AState, int ACol, int ARow,
                          TKxSortState ASortState) override {
    if (ARow == 0 && ACol == UnpaintedTitle) return;
    TKxDBGrid::DrawCellBackground(ARect, AColor, AState, ACol, ARow, ASortState);
  }
  std::uint8_t RowHeightMode() const override {
    return Mode < 0 ? TKxDBGrid::RowHeightMode() : static_cast<std::uint8_t>(Mode);
  }
};

// The fake object space, whose object creation a test can make fail.
class TTestObjectSpace : public fakes::TFakeBusinessObjectSpace {
 public:
  Ref<IKxBusinessObject> CreateObject(const TGUID& AClsid) override {
    if (FailCreate) FailCreate->Raise();
    return TFakeBusinessObjectSpace::CreateObject(AClsid);
  }
  using TFakeBusinessObjectSpace::CreateObject;
  std::unique_ptr<Exception> FailCreate;
};

class BizGridTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    InitializeKxCore();
    fServices = std::make_unique<fakes::InstallFakeAppServices>();
    const Ref<IInterface> channels(static_cast<IKxReportChannels*>(fChannels.get()));
    fServices->context->RegisterExtension(IKxReportChannels::IID, channels);
    fSpace->appContext->RegisterExtension(IKxReportChannels::IID, channels);
    fSpace->appContext->RegisterExtension(IKxExpressionFunctions::IID,
                                          Ref<IInterface>(static_cast<IKxExpressionFunctions*>(fFunctions.get())));
    fSource = std::make_unique<TDataSource>(nullptr);
    fForm = std::make_unique<TForm>(nullptr);
    fForm->SetBounds(0, 0, 520, 300);
  }
  void TearDown() override {
    fForm.reset();
    fSource.reset();
    fServices.reset();
    FinalizeKxDBGrid();
    FinalizeKxCore();
    ControlsTest::TearDown();
  }

  // The image-list registry ARegistry, started, and the style manager AManager in the fake
  // application context, where the navigator's glyphs and the dialogs look for them.
  void InstallImageListsAndStyles(const Ref<TKxImageListACe>& ARegistry, IKxTollanStyleManagerACe* AManager) {
    fServices->context->RegisterExtension(IKxImageListACe::IID,
                                          Ref<IInterface>(static_cast<IKxImageListACe*>(ARegistry.get())));
    ARegistry->Init(Ref<IKxApplicationContext>(fServices->context.get()));
    fServices->context->RegisterExtension(IKxTollanStyleManagerACe::IID, Ref<IInterface>(AManager));
  }

  Ref<IKxObjectSpace> GiveSpace(TObject*) { return fWithSpace ? Ref<IKxObjectSpace>(static_cast<IKxObjectSpace*>(fSpace.get())) : nullptr; }

  // A grid on the shown form, bound to the source, finding the fake object space.
  TTestKxDBGrid& MakeGrid(int AWidth = 480, int AHeight = 240) {
    fGrid = new TTestKxDBGrid(fForm.get());
    fGrid->SetParent(fForm.get());
    fGrid->SetBounds(10, 10, AWidth, AHeight);
    fGrid->OnGetObjectSpace = TKxOnGetObjectSpaceEvent::Of<&BizGridTest::GiveSpace>(this);
    fForm->Show();
    fForm->HandleNeeded();
    fGrid->SetDataSource(fSource.get());
    return *fGrid;
  }
  // A column showing AField (empty: none) with the caption ACaption.
  TKxColumn& AddColumn(const String& AField, const String& ACaption = String()) {
    TKxColumn* column = fGrid->Columns().Add();
    if (!AField.empty()) column->SetFieldName(AField);
    if (!ACaption.empty()) column->Title()->SetCaption(ACaption);
    return *column;
  }

  std::unique_ptr<fakes::InstallFakeAppServices> fServices;
  Ref<fakes::TFakeReportChannels> fChannels = MakeRef<fakes::TFakeReportChannels>();
  Ref<fakes::TFakeExpressionFunctions> fFunctions = MakeRef<fakes::TFakeExpressionFunctions>();
  Ref<TTestObjectSpace> fSpace = MakeRef<TTestObjectSpace>();
  bool fWithSpace = true;
  std::unique_ptr<TDataSource> fSource;
  std::unique_ptr<TForm> fForm;
  TTestKxDBGrid* fGrid = nullptr;
};

// The grid's fixture with the dialogs and the business grids started, their image lists and a
// fake style manager in the application context. A fixture that starts more between the grid's
// and the dialogs' start calls StartDialogs and StopDialogs itself.
class BizDialogsTest : public BizGridTest {
 protected:
  void SetUp() override {
    BizGridTest::SetUp();
    StartDialogs();
  }
  void TearDown() override {
    StopDialogs();
    BizGridTest::TearDown();
  }
  void StartDialogs() {
    fRegistry = MakeRef<TKxImageListACe>();
    InstallImageListsAndStyles(fRegistry, fManager.get());
    InitializeKxDialogs();
    InitializeKxBizGrids();
  }
  void StopDialogs() {
    FinalizeKxBizGrids();
    FinalizeKxDialogs();
    fRegistry->Dispose();
    fRegistry = nullptr;
  }

  Ref<TKxImageListACe> fRegistry;
  Ref<TFakeStyleManager> fManager = MakeRef<TFakeStyleManager>();
};

}  // namespace kx::test
