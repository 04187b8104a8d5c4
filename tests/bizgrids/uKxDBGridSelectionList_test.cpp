// The selection dialogs' list: a business data grid with its navigator bar, made through the
// dialogs' factory once the business grids have started.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BizGridsTestSupport.h"
#include "bizgrids/KxBizGridsStartup.h"
#include "bizgrids/iGridFindDialog.h"
#include "bizgrids/iOrderByDialog.h"
#include "bizgrids/uKxDBGridTitleMenu.h"
#include "bizgrids/uKxDBGridSelectionList.h"
#include "bizgrids/uKxMultiGrid.h"
#include "bizgrids/uKxDBNavigator.h"
#include "controls/StyledControlsTest.h"
#include "controls/uImageListACe.h"
#include "controls/uKCLScrollingStyleHook.h"
#include "controls/uKxPanel.h"
#include "data/uKxMemoryData.h"
#include "dialogs/KxDialogsStartup.h"
#include "dialogs/fFileSelectionDialog.h"
#include "dialogs/fMemorySelectionDialog.h"
#include "fakes/FakeBackend.h"
#include "persist/uKxParameters.h"
#include "platform/ui/Input.h"
#include "platform/ui/MenuWindows.h"
#include "platform/gfx/Themes.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test {
namespace {

// Checks the list that the selection dialogs get from a factory the business grids register: a
// grid and a navigator bar sharing the dialog's data source. The first test follows it from
// creation through column widths, clicks at chosen spots and a rendered picture. The second runs a
// file dialog modally, once without and once with the host's find and sort-order dialogs in the
// object factory. The last two finish the business grids and look at what is left, then start them
// again, since the running library is state that all these tests share.
class KxDBGridSelectionList : public BizDialogsTest {};

TEST_F(KxDBGridSelectionList, TheDialogsGetAGridWithItsBar) {
  // A dialog takes its list from this factory while it is being constructed, so the factory has to
  // be there before the dialog is made.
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
  // Only movement and find are offered: the list is for choosing a record, so no button here
  // inserts, deletes or posts.
  EXPECT_EQ(bar->VisibleButtons(), (TKxButtonSet{kxnbFirst, kxnbPrior, kxnbNext, kxnbLast, kxnbFind}));
  EXPECT_TRUE(bar->ShowHint());
  EXPECT_TRUE(grid->Options().Contains(dgRowSelect));
  EXPECT_EQ(grid->DataSource(), dialog->dsMain);
  EXPECT_EQ(bar->DataSource(), dialog->dsMain);

  // The fields are defined before Open and the rows appended after it. The two fields become the
  // two columns counted below, although no column was added by hand.
  dialog->dtMain->FieldDefs().Add(u"FileName", ftWideString, 100);
  dialog->dtMain->FieldDefs().Add(u"Description", ftWideString, 100);
  dialog->dtMain->Open();
  dialog->dtMain->AppendRecord({String(u"a.xml"), String(u"Výpis")});
  dialog->dtMain->AppendRecord({String(u"b.xml"), String(u"Platba")});
  dialog->dtMain->First();
  ASSERT_EQ(list->ColumnCount(), 2);
  list->SetColumnWidth(0, 120);
  EXPECT_EQ(list->ColumnWidth(0), 120);
  // The argument is a lower limit for the last column, not its width: the column takes what is
  // left of the client area unless that is less than 100.
  list->FitLastColumn(100);
  EXPECT_GE(list->ColumnWidth(1), 100);
  // The last column reaches the grid's right edge.
  const int used = grid->IndicatorWidth() + grid->GridLineWidth() + 120 + grid->GridLineWidth();
  // With a client width of 500, an indicator of 12 and lines of 1, used is 12 + 1 + 120 + 1 = 134
  // and the column gets 500 - 134 - 1 = 365. With a client width of 200 only 65 would be left, so
  // the limit of 100 holds.
  EXPECT_EQ(list->ColumnWidth(1), std::max(100, grid->ClientWidth() - used - grid->GridLineWidth()));
  list->SetColumnVisible(1, false);
  EXPECT_FALSE(list->ColumnVisible(1));
  list->SetColumnVisible(1, true);

  dialog->Show();
  // A double click chooses the record only on its row: anywhere else in the dialog it is no choice.
  int doubleClicks = 0;
  list->OnDblClick = [&] { ++doubleClicks; };
  // Both cells are measured after Show, when the layout is final. Row 0 of the grid holds the
  // titles, and Row() is the grid row of the current record.
  const TRect title = grid->CellRect(grid->IndicatorOffset(), 0);
  const TRect current = grid->CellRect(grid->IndicatorOffset(), grid->Row());
  const struct {
    const char* Where;
    TControl* Control;
    // Given in the coordinates of the spot's own control and turned into screen coordinates just
    // before the clicks.
    TPoint At;
    int Chooses;
  } spots[] = {
      {"the column titles", grid, Point(title.Left + 3, title.Top + 3), 0},
      {"below the rows", grid, Point(grid->ClientWidth() / 2, grid->ClientHeight() - 3), 0},
      {"the navigator bar past its buttons", bar, Point(bar->ClientWidth() - 3, bar->ClientHeight() / 2), 0},
      {"the empty button bar", dialog->pnBottom, Point(3, dialog->pnBottom->ClientHeight() / 2), 0},
      {"the current row", grid, Point(current.Left + 3, current.Top + 3), 1},
  };
  for (const auto& spot : spots) {
    SCOPED_TRACE(spot.Where);
    // The counter is shared by all spots, so it starts again for each; otherwise a choice made at
    // one spot would be charged to the next.
    doubleClicks = 0;
    const TPoint at = spot.Control->ClientToScreen(spot.At);
    // Two clicks at the same point make the double click. The list has to decide from the position
    // whether it is a choice.
    TMouseInjector::Click(at);
    TMouseInjector::Click(at);
    EXPECT_EQ(doubleClicks, spot.Chooses);
  }
  // The picture goes to the folder named by the environment variable if it is set, so that it can
  // be looked at afterwards, else to the test's temporary folder.
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::string file = keep != nullptr ? (std::filesystem::path(keep) / "kx-selection-list.png").string()
                                           : (std::filesystem::path(::testing::TempDir()) / "kx-selection-list.png").string();
  RenderFormToPng(*dialog, Utf8ToString(file));
  EXPECT_TRUE(std::filesystem::exists(file));
  dialog->dtMain->Close();
}

// The host's find and sort-order dialogs, as a host registers them: they count their calls.
class THostGridDialogs : public TInterfacedObject, public IKxGridFindDialog, public IKxOrderByDialog {
  KX_IMPLEMENTS(TInterfacedObject, IKxGridFindDialog, IKxOrderByDialog)

 public:
  // Both find entry points share one counter, so the test need not know which of them the grid
  // uses.
  void ExecuteDBGridFindDialog(const Ref<IKxContext>&, TObject*, const String&) override { ++finds; }
  void ExecuteMultiGridFindDialog(TObject*) override { ++finds; }
  bool ExecuteDynSQL(const Ref<IKxDynamicSQL>&, TCustomForm*, TWinControl*, TStrings*, const String&) override {
    // The call is counted and false is answered, so the caller is told that no order was chosen.
    ++orders;
    return false;
  }
  bool ExecuteProvider(const Ref<IKxDatasetProvider>&, const Ref<IKxObjectSpace>&, TCustomForm*, TWinControl*,
                       TStrings*, const String&) override {
    ++orders;
    return false;
  }
  bool ExecuteMemoryDialog(const Ref<IKxContext>&, String&, bool&, TStringList*, TWinControl*) override {
    ++orders;
    return false;
  }
  int finds = 0;
  int orders = 0;
};

// The file-selection dialog offers find (the bar's button, Ctrl+F) and the title menu's sort
// order only when the host registered their dialogs: without them nothing the user does ends in
// the interface-cast error; with them the clicks and the key reach the host's dialogs.
TEST_F(KxDBGridSelectionList, FindAndSortOrderAreOfferedOnlyWithTheHostsDialogs) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(::testing::TempDir()) / "kx-selection-find";
  fs::create_directories(folder);
  for (const char* name : {"a.xml", "b.xml"}) std::ofstream(folder / name) << "x";
  auto factory = MakeRef<fakes::TFakeObjectFactory>();
  // The availability checks below look the dialogs up through this container, so it is registered
  // once and only its contents change between the two passes.
  fServices->context->RegisterExtension(IKxServiceContainer::IID,
                                        Ref<IInterface>(static_cast<IKxServiceContainer*>(factory.get())));
  auto dialogs = MakeRef<THostGridDialogs>();
  for (const bool registered : {false, true}) {
    SCOPED_TRACE(registered ? "registered" : "not registered");
    // Both passes use the same factory; emptying it makes the contents depend on this pass alone.
    factory->objects.clear();
    if (registered) {
      factory->objects[CLSID_KxGridFindDialog.ToString()] = Ref<IInterface>(static_cast<IKxGridFindDialog*>(dialogs.get()));
      factory->objects[CLSID_KxOrderByDialog.ToString()] = Ref<IInterface>(static_cast<IKxOrderByDialog*>(dialogs.get()));
    }
    EXPECT_EQ(CFxGridFindDialog::IsAvailable(), registered);
    EXPECT_EQ(CFxOrderByDialog::IsAvailable(), registered);
    dialogs->finds = dialogs->orders = 0;
    // Message boxes pile up in the backend over both passes; this count marks where those of this
    // pass begin.
    const std::size_t boxes = fBackend.MessageBoxCalls().size();
    // Starts with the opposite of the expected value, so the check after the dialog fails if the
    // modal step never stored the button's real state.
    bool findEnabled = !registered;
    std::vector<String> menu;
    // Queued before Execute, which returns only once the dialog is closed. The step plays the user
    // inside the modal loop and ends it by setting the modal result.
    fBackend.AddModalStep([&](TCustomForm& AForm) {
      auto* list = dynamic_cast<TKxDBGridSelectionList*>(dynamic_cast<TKxFileSelectionDialog&>(AForm).List());
      ASSERT_NE(list, nullptr);
      TKxDBGrid* grid = list->Grid();
      TKxNavButton* find = list->Navigator()->GetButton(kxnbFind);
      findEnabled = find->Enabled();
      // The click is made in both passes. On the disabled button it must have no effect, which the
      // count of finds shows.
      TMouseInjector::Click(find->ClientToScreen(Point(find->Width() / 2, find->Height() / 2)));
      grid->SetFocus();
      TKeyInjector::KeyStroke(u'F', TShiftState{ssCtrl});
      const TRect title = grid->CellRect(grid->IndicatorOffset(), 0);
      const TPoint at = grid->ClientToScreen(Point(title.Left + 3, title.Top + 3));
      // Pressing and releasing the right button on a title opens the title menu, whose captions
      // are collected for the check after the dialog.
      TMouseInjector::Down(mbRight, at);
      TMouseInjector::Up(mbRight, at);
      TCustomActionPopupMenu* popup = grid->TitleMenu().PopupMenu();
      ASSERT_NE(popup, nullptr);
      ASSERT_TRUE(popup->Visible());
      for (int i = 0; i < grid->TitleMenu().Items()->Count(); ++i) menu.push_back(grid->TitleMenu().Items()->Items(i)->Caption());
      // Down is pressed at most once per item, so the walk ends even when the menu has no
      // sort-order item.
      for (int i = 0; i < popup->ItemCount(); ++i) {
        TKeyInjector::KeyStroke(VK_DOWN);
        if (popup->Selected() != nullptr && popup->Selected()->ItemCaption() == SKxTitleMenuSetSorting) break;
      }
      const bool chosen = popup->Selected() != nullptr && popup->Selected()->ItemCaption() == SKxTitleMenuSetSorting;
      // Return runs the item only if it was really reached; Escape closes the menu otherwise, so
      // no other command is started by accident.
      TKeyInjector::KeyStroke(chosen ? VK_RETURN : VK_ESCAPE);
      AForm.SetModalResult(mrCancel);
    });
    TKxParameters params;
    TKxFileSelectionDialog::Execute(nullptr, u"Výber súboru", Utf8ToString(folder.string()) + u"/", u"*.xml", nullptr,
                                    String(), &params);
    // Shows that the dialog was really shown and the step consumed; without this, an Execute that
    // returned early could pass for the unregistered case.
    EXPECT_EQ(fBackend.PendingModalSteps(), 0u);
    EXPECT_EQ(findEnabled, registered);
    EXPECT_EQ(dialogs->finds, registered ? 2 : 0) << "the button and Ctrl+F";
    const bool offered = std::find(menu.begin(), menu.end(), String(SKxTitleMenuSetSorting)) != menu.end();
    EXPECT_EQ(offered, registered);
    EXPECT_EQ(dialogs->orders, registered ? 1 : 0);
    // A message box would mean that a command ran into an error, so each one added in this pass is
    // reported with its text.
    for (std::size_t i = boxes; i < fBackend.MessageBoxCalls().size(); ++i)
      ADD_FAILURE() << "a box: " << StringToUtf8(fBackend.MessageBoxCalls()[i].Text);
  }
  fs::remove_all(folder);
}

TEST_F(KxDBGridSelectionList, WithoutTheBusinessGridsTheDialogsShowNoList) {
  FinalizeKxBizGrids();
  EXPECT_FALSE(static_cast<bool>(SelectionListFactory()));
  auto dialog = std::make_unique<TKxMemorySelectionDialog>(nullptr);
  EXPECT_EQ(dialog->List(), nullptr);
  // The library is started again, because the fixture and later tests count on it running.
  InitializeKxBizGrids();
}

TEST_F(KxDBGridSelectionList, GridsMadeAfterTheStartAreFinishedWithIt) {
  // Grids made while the library runs start nothing of their own, so its one finish unregisters
  // their units.
  EXPECT_EQ(TStyleEngine::FindStyleHook(u"TKxDBGrid"), TKCLScrollingStyleHook::Class());
  {
    // The grids live only in this block, so they are gone before the finish and their hooks can be
    // seen to go with the library, not with the grids.
    TKxDBGrid grid(nullptr);
    TKxMultiGrid multi(nullptr);
  }
  // A single finish has to be enough. If making a grid had counted as another start, the hooks
  // looked up below would still be found.
  FinalizeKxBizGrids();
  EXPECT_EQ(TStyleEngine::FindStyleHook(u"TKxDBGrid"), nullptr);
  EXPECT_EQ(TStyleEngine::FindStyleHook(u"TKxMultiGrid"), nullptr);
  EXPECT_EQ(TStyleEngine::FindStyleHook(u"TKxInplaceEdit"), nullptr);
  InitializeKxBizGrids();
}

}  // namespace
}  // namespace kx::test
