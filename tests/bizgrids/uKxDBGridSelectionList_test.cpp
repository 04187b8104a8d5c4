// The selection dialogs' list: a business data grid with its navigator bar, made through the
// dialogs' factory once the business grids have started.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "BizGridsTestSupport.h"
#include "bizgrids/KxBizGridsStartup.h"
#include "bizgrids/uKxDBGridSelectionList.h"
#include "bizgrids/uKxMultiGrid.h"
#include "bizgrids/uKxDBNavigator.h"
#include "controls/StyledControlsTest.h"
#include "controls/uImageListACe.h"
#include "controls/uKCLScrollingStyleHook.h"
#include "controls/uKxPanel.h"
#include "data/uKxMemoryData.h"
#include "dialogs/KxDialogsStartup.h"
#include "dialogs/fMemorySelectionDialog.h"
#include "platform/gfx/Themes.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test {
namespace {

class KxDBGridSelectionList : public BizGridTest {
 protected:
  void SetUp() override {
    BizGridTest::SetUp();
    fRegistry = MakeRef<TKxImageListACe>();
    InstallImageListsAndStyles(fRegistry, fManager.get());
    InitializeKxDialogs();
    InitializeKxBizGrids();
  }
  void TearDown() override {
    FinalizeKxBizGrids();
    FinalizeKxDialogs();
    fRegistry->Dispose();
    BizGridTest::TearDown();
  }
  Ref<TKxImageListACe> fRegistry;
  Ref<TFakeStyleManager> fManager = MakeRef<TFakeStyleManager>();
};

TEST_F(KxDBGridSelectionList, TheDialogsGetAGridWithItsBar) {
  ASSERT_TRUE(static_cast<bool>(SelectionListFactory()));
  auto dialog = std::make_unique<TKxMemorySelectionDialog>(nullptr);
  auto* list = dynamic_cast<TKxDBGridSelectionList*>(dialog->List());
  ASSERT_NE(list, nullptr);
  TKxDBGrid* grid = list->Grid();
  TKxDBNavigator* bar = list->Navigator();
  EXPECT_EQ(grid->Parent(), static_cast<TWinControl*>(dialog->pnClient));
  EXPECT_EQ(bar->Parent(), static_cast<TWinControl*>(dialog->pnClient));
  EXPECT_EQ(grid->Align(), alClient);
  EXPECT_EQ(bar->Align(), alBottom);
  EXPECT_EQ(bar->KxDBGrid(), grid);
  EXPECT_EQ(bar->VisibleButtons(), (TKxButtonSet{kxnbFirst, kxnbPrior, kxnbNext, kxnbLast, kxnbFind}));
  EXPECT_TRUE(bar->ShowHint());
  EXPECT_TRUE(grid->Options().Contains(dgRowSelect));
  EXPECT_EQ(grid->DataSource(), dialog->dsMain);
  EXPECT_EQ(bar->DataSource(), dialog->dsMain);

  dialog->dtMain->FieldDefs().Add(u"FileName", ftWideString, 100);
  dialog->dtMain->FieldDefs().Add(u"Description", ftWideString, 100);
  dialog->dtMain->Open();
  dialog->dtMain->AppendRecord({String(u"a.xml"), String(u"Výpis")});
  dialog->dtMain->AppendRecord({String(u"b.xml"), String(u"Platba")});
  dialog->dtMain->First();
  ASSERT_EQ(list->ColumnCount(), 2);
  list->SetColumnWidth(0, 120);
  EXPECT_EQ(list->ColumnWidth(0), 120);
  list->FitLastColumn(100);
  EXPECT_GE(list->ColumnWidth(1), 100);
  // The last column reaches the grid's right edge.
  const int used = grid->IndicatorWidth() + grid->GridLineWidth() + 120 + grid->GridLineWidth();
  EXPECT_EQ(list->ColumnWidth(1), std::max(100, grid->ClientWidth() - used - grid->GridLineWidth()));
  list->SetColumnVisible(1, false);
  EXPECT_FALSE(list->ColumnVisible(1));
  list->SetColumnVisible(1, true);

  int doubleClicks = 0;
  list->OnDblClick = [&] { ++doubleClicks; };
  grid->DblClick();
  EXPECT_EQ(doubleClicks, 1);

  dialog->Show();
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::string file = keep != nullptr ? (std::filesystem::path(keep) / "kx-selection-list.png").string()
                                           : (std::filesystem::path(::testing::TempDir()) / "kx-selection-list.png").string();
  RenderFormToPng(*dialog, Utf8ToString(file));
  EXPECT_TRUE(std::filesystem::exists(file));
  dialog->dtMain->Close();
}

TEST_F(KxDBGridSelectionList, WithoutTheBusinessGridsTheDialogsShowNoList) {
  FinalizeKxBizGrids();
  EXPECT_FALSE(static_cast<bool>(SelectionListFactory()));
  auto dialog = std::make_unique<TKxMemorySelectionDialog>(nullptr);
  EXPECT_EQ(dialog->List(), nullptr);
  InitializeKxBizGrids();
}

TEST_F(KxDBGridSelectionList, GridsMadeAfterTheStartAreFinishedWithIt) {
  // Grids made while the library runs start nothing of their own, so its one finish unregisters
  // their units.
  EXPECT_EQ(TStyleEngine::FindStyleHook(u"TKxDBGrid"), TKCLScrollingStyleHook::Class());
  {
    TKxDBGrid grid(nullptr);
    TKxMultiGrid multi(nullptr);
  }
  FinalizeKxBizGrids();
  EXPECT_EQ(TStyleEngine::FindStyleHook(u"TKxDBGrid"), nullptr);
  EXPECT_EQ(TStyleEngine::FindStyleHook(u"TKxMultiGrid"), nullptr);
  EXPECT_EQ(TStyleEngine::FindStyleHook(u"TKxInplaceEdit"), nullptr);
  InitializeKxBizGrids();
}

}  // namespace
}  // namespace kx::test
