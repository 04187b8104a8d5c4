// The business data grid's title menu: its items by condition, the layout captions and their
// choice, the sort items, the popup hook, and the copies of the column display items.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bizgrids/BizGridsTestSupport.h"
#include "bizgrids/iOrderByDialog.h"
#include "bizgrids/oDummyGridColumnsManager.h"
#include "bizgrids/uKxDBGridTitleMenu.h"
#include "fakes/FakeBackend.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/ui/Input.h"
#include "platform/ui/InputGrab.h"
#include "platform/ui/MenuWindows.h"
#include "platform/ui/Menus.h"
#include "platform/ui/OffscreenBackend.h"

namespace kx::test {
namespace {

std::string Text(const String& AText) { return StringToUtf8(AText); }

// One list shared by the manager and its layouts, so a test sees a layout's use and the opening of
// the editor in the order they happened.
class TLog {
 public:
  std::vector<std::string> calls;
};

// A layout that does nothing but log its use. A global one adds a word, "use Basic global" against
// "use Basic", which tells two layouts of the same name apart.
class TFakeLayout : public TKxDummyGridColumnsManager::TKxDummyGridLayout {
 public:
  TFakeLayout(TLog& ALog, String AName, bool AGlobal, bool ADefault = false, int ACount = 1)
      : fLog(ALog), fName(std::move(AName)), fGlobal(AGlobal), fDefault(ADefault), fCount(ACount) {}
  String GetName() override { return fName; }
  bool GetGlobal() override { return fGlobal; }
  bool GetIsDefault() override { return fDefault; }
  int GetCount() override { return fCount; }
  void Use() override { fLog.calls.push_back("use " + Text(fName) + (fGlobal ? " global" : "")); }

 private:
  TLog& fLog;
  String fName;
  bool fGlobal;
  bool fDefault;
  // With a count of 0 the menu shows the layout's item as disabled, as for "Neuložené" in the
  // tests.
  int fCount;
};

class TFakeLayouts : public TKxDummyGridColumnsManager::TKxDummyGridLayouts {
 public:
  int GetCount() override { return static_cast<int>(items.size()); }
  // at() throws for an index out of range, so a wrong index from the menu fails the test instead
  // of reading past the end.
  Ref<IKxGridLayout> GetItem(int AIndex) override { return items.at(static_cast<std::size_t>(AIndex)); }
  // Name and global flag identify a layout only together, since the tests use a global and a local
  // "Basic". Without a match the result is -1.
  int IndexOf(const String& AName, bool AGlobal) override {
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i]->GetName() == AName && items[i]->GetGlobal() == AGlobal) return static_cast<int>(i);
    return -1;
  }
  std::vector<Ref<IKxGridLayout>> items;
};

// A host manager with layouts of every kind.
class TMenuManager : public TKxDummyGridColumnsManager {
 public:
  explicit TMenuManager(TLog& ALog) : fLog(ALog) {}
  Ref<IKxGridLayout> Layout(const char* AName, bool AGlobal, bool ADefault = false, int ACount = 1) {
    return Ref<IKxGridLayout>(MakeRef<TFakeLayout>(fLog, Utf8ToString(AName), AGlobal, ADefault, ACount).get());
  }
  bool GetSupportsEdit() override { return supportsEdit; }
  // The base class is the dummy manager, so false is needed here for this one to count as a real
  // manager.
  bool IsDummy() override { return false; }
  void EditDialog() override { fLog.calls.push_back("editor"); }
  Ref<IKxGridLayouts> GetLayouts() override { return Ref<IKxGridLayouts>(layouts.get()); }
  Ref<IKxGridLayouts> GetVolatileLayouts() override { return Ref<IKxGridLayouts>(volatiles.get()); }
  Ref<IKxGridLayout> GetFactoryLayout() override { return factory; }
  Ref<IKxGridLayout> GetCloseLayout() override { return close; }
  Ref<IKxGridLayout> GetUnsavedColumnsLayout() override { return unsaved; }
  Ref<IKxGridLayout> GetActiveLayout() override { return active; }

  bool supportsEdit = true;
  Ref<TFakeLayouts> layouts = MakeRef<TFakeLayouts>();
  Ref<TFakeLayouts> volatiles = MakeRef<TFakeLayouts>();
  Ref<IKxGridLayout> factory, close, unsaved, active;

 private:
  TLog& fLog;
};

class TSortItem : public TInterfacedObject, public IKRLFldSortProps {
  KX_IMPLEMENTS(TInterfacedObject, IKRLFldSortProps)
 public:
  TSortItem(String AName, TKRLDatasetSorting AType) : fName(std::move(AName)), fType(AType) {}
  String GetName() override { return fName; }
  TKRLDatasetSorting GetSortingType() override { return fType; }
  String GetTitle() override { return String(); }

 private:
  String fName;
  TKRLDatasetSorting fType;
};

// A data set that records what it is asked to sort by; NAME cannot be sorted.
class TSortableDataSet : public test::TArrayDataSet, public IKRLDataSetSort {
 public:
  // The sort interface is answered here and anything else goes to the base, so the data set keeps
  // the interfaces it already had.
  HRESULT QueryInterface(const TGUID& AIID, void** AObj) override {
    if (FindInterface<TSortableDataSet, IKRLDataSetSort>(this, AIID, AObj)) return S_OK;
    return TArrayDataSet::QueryInterface(AIID, AObj);
  }
  // The data set is a plain member of the fixture, so its life must not depend on references.
  // Returning -1 without counting means that a released reference never deletes it.
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }
  // Turns the request into one string, with a part per field, so a click on the descending item
  // for AMOUNT gives "AMOUNT desc;". The rows themselves are not reordered.
  bool SortData(const Ref<IKRLFieldsSortCrate>& ACrate) override {
    std::string request;
    for (int i = 0; i < ACrate->GetCount(); ++i) {
      const Ref<IKRLFldSortProps> item = ACrate->GetItems(i);
      request += Text(item->GetName()) + (item->GetSortingType() == dssAscending ? " asc;" : " desc;");
    }
    requests.push_back(request);
    return true;
  }
  bool SortByField(const String&, TKRLDatasetSorting) override { return false; }
  // The refusal of NAME lets the tests check a column whose title menu has no sort items.
  bool CanSortField(const String& AFieldName) override { return AFieldName != u"NAME"; }
  int GetSortingItemsCount() override { return static_cast<int>(items.size()); }
  Ref<IKRLFldSortProps> GetSortingItems(int AIndex) override {
    return Ref<IKRLFldSortProps>(items.at(static_cast<std::size_t>(AIndex)).get());
  }
  TNotifyEvent GetOnAfterSort() override { return nullptr; }
  void SetOnAfterSort(TNotifyEvent) override {}
  std::vector<Ref<TSortItem>> items;
  std::vector<std::string> requests;
};

// The menu's items as text: "caption [tag/group, checked, disabled]", sub-items indented.
void Describe(TMenuItem* AItem, const std::string& AIndent, std::vector<std::string>& ALines) {
  for (int i = 0; i < AItem->Count(); ++i) {
    TMenuItem* item = AItem->Items(i);
    std::string line = AIndent + Text(item->Caption());
    // Only what differs from a plain item is written, so a line may be the caption alone or go as
    // far as "Zatvorenie .. tag255 group255 radio".
    if (item->GetTag() != 0) line += " tag" + std::to_string(item->GetTag());
    if (item->GroupIndex() != 0) line += " group" + std::to_string(item->GroupIndex());
    if (item->RadioItem()) line += " radio";
    if (item->Checked()) line += " checked";
    if (!item->Enabled()) line += " disabled";
    ALines.push_back(line);
    // Sub-items follow directly below their parent, two spaces further in, so the flat list still
    // shows the tree.
    Describe(item, AIndent + "  ", ALines);
  }
}

// Joins a fake manager, a sortable data set and a grid with three titled columns. The grid's
// rebuild hook writes the menu into fLines, so most checks read text and need no window. Tests set
// fWithSpace and fill the manager before they call Grid().
class KxDBGridTitleMenu : public BizGridTest {
 protected:
  void SetUp() override {
    BizGridTest::SetUp();
    const Ref<IInterface> container(static_cast<IKxServiceContainer*>(fFactory.get()));
    fSpace->appContext->RegisterExtension(IKxServiceContainer::IID, container);
    // The same factory is registered in the object space's application context and in the general
    // service context, under one interface ID.
    fServices->context->RegisterExtension(IKxServiceContainer::IID, container);
    // The factory looks objects up by the text of their class ID. This entry makes it give out
    // fManager, the object that the tests then change and whose layouts write to fLog.
    fFactory->objects[CLSID_KxGridManager.ToString()] = Ref<IInterface>(static_cast<IKxGridManager*>(fManager.get()));
    fData.FieldDefs().Add(u"ID", ftInteger);
    fData.FieldDefs().Add(u"NAME", ftString, 20);
    fData.FieldDefs().Add(u"AMOUNT", ftFloat);
    fData.Open();
    fData.AppendRecord({1, String(u"Row"), 2.5});
    fSource->SetDataSet(&fData);
  }
  void TearDown() override {
    // fData is destroyed before the members of the base fixture, so the data source must let go of
    // it first.
    fSource->SetDataSet(nullptr);
    BizGridTest::TearDown();
  }
  TTestKxDBGrid& Grid() {
    TTestKxDBGrid& grid = MakeGrid();
    grid.SetTitleButtons(true);
    AddColumn(u"ID", u"Číslo");
    AddColumn(u"NAME", u"Názov");
    AddColumn(u"AMOUNT", u"Suma");
    // The handler keeps what the menu holds and empties it, so that nothing pops up.
    grid.AfterRebuildTitleMenu = [this](TKxPopupMenu* AMenu, TKxColumn* AColumn) {
      fLines.clear();
      // The description is made before the menu is emptied; the other way round fLines would stay
      // empty.
      Describe(AMenu->Items(), "", fLines);
      fColumn = AColumn;
      if (fEmptyMenu) AMenu->Items()->Clear();
    };
    return grid;
  }
  // The title menu shown for the title of data column ACol.
  std::vector<std::string> ShowAt(int ACol, bool AFixed = false) {
    const TRect cell = fGrid->CellRect(ACol + fGrid->IndicatorOffset(), 0);
    const TPoint screen = fGrid->ClientToScreen(Point(cell.Left + 3, cell.Top + 3));
    fGrid->TitleMenu().Show(screen.X, screen.Y, AFixed);
    return fLines;
  }
  // Gives the manager a layout of each kind. "Basic" exists twice, global and local, so the menu
  // has to tell them apart by more than the name.
  void FullManager() {
    fManager->supportsEdit = true;
    fManager->layouts->items = {fManager->Layout("Basic", true, true), fManager->Layout("Basic", false),
                                fManager->Layout("Mine", false)};
    fManager->close = fManager->Layout("Zatvorenie", false);
    // The count of 0 is what makes this item appear disabled.
    fManager->unsaved = fManager->Layout("Neuložené", false, false, 0);
    fManager->factory = fManager->Layout("Výrobné", false);
    fManager->volatiles->items = {fManager->Layout("Dočasné", false)};
    // The active layout is a new object and not the one in the list. The menu can mark the right
    // item only by comparing name and global flag, not by comparing references.
    fManager->active = fManager->Layout("Basic", true);
  }

  Ref<fakes::TFakeObjectFactory> fFactory = MakeRef<fakes::TFakeObjectFactory>();
  // The manager and its layouts keep a reference to this log, so it is declared before fManager
  // and therefore destroyed after it.
  TLog fLog;
  Ref<TMenuManager> fManager = MakeRef<TMenuManager>(fLog);
  TSortableDataSet fData;
  std::vector<std::string> fLines;
  TKxColumn* fColumn = nullptr;
  // True keeps windows off the screen. Tests that click items or need the open menu set it to
  // false first.
  bool fEmptyMenu = true;
};

// Without an object space the menu has no layouts and no hide item. Column 2 is AMOUNT, which can
// be sorted, and column 1 is NAME, which the data set refuses.
TEST_F(KxDBGridTitleMenu, WithoutObjectSpaceOnlyTheSortItems) {
  fWithSpace = false;
  Grid();
  EXPECT_EQ(ShowAt(2), (std::vector<std::string>{"-", "Triediť vzostupne", "Triediť zostupne"}));
  EXPECT_EQ(fColumn, fGrid->Columns()[2]);
  // A column the data set cannot sort by: the separator alone.
  EXPECT_EQ(ShowAt(1), (std::vector<std::string>{"-"}));
  // A fixed click: no sort items.
  EXPECT_EQ(ShowAt(2, true), (std::vector<std::string>{"-"}));
}

TEST_F(KxDBGridTitleMenu, LayoutsAndTheirChoice) {
  FullManager();
  Grid();
  // The submenu lists the named layouts first, then the close, unsaved and factory ones, then the
  // editor between two separators, and the volatile ones last. Only the global "Basic" is checked,
  // because the active layout is global too.
  EXPECT_EQ(ShowAt(0), (std::vector<std::string>{
                           "Skryť tento stĺpec",
                           "Zobrazenie stĺpcov",
                           "  Basic (globálna) (východiskové) .. tag1 checked",
                           "  Basic ..",
                           "  Mine ..",
                           "  Zatvorenie .. tag255 group255 radio",
                           "  Neuložené .. tag255 group255 disabled",
                           "  Výrobné .. tag255 group255",
                           "  -",
                           "  Editor stĺpcov",
                           "  -",
                           "  Dočasné .. tag255 group255",
                           "-",
                           "Triediť vzostupne",
                           "Triediť zostupne",
                       }));

  // The items keep working after the handler took them out of the menu: rebuild and click.
  fEmptyMenu = false;
  fGrid->TitleMenu().RebuildMenus(false);
  TMenuItem* view = fGrid->TitleMenu().Items()->Find(u"Zobrazenie stĺpcov");
  ASSERT_NE(view, nullptr);
  // The numbers are positions in the submenu and count the separators: 6 and 8 are separators, so
  // the editor is 7 and "Dočasné" is 9.
  const struct {
    int item;
    const char* call;
  } clicks[] = {{0, "use Basic global"}, {1, "use Basic"}, {3, "use Zatvorenie"}, {5, "use Výrobné"},
                {7, "editor"},           {9, "use Dočasné"}};
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.call);
    // The log is emptied before each click, so the comparison also catches a click that causes
    // more than one call.
    fLog.calls.clear();
    view->Items(c.item)->Click();
    EXPECT_EQ(fLog.calls, (std::vector<std::string>{c.call}));
  }
  // A disabled item does nothing.
  fLog.calls.clear();
  view->Items(4)->Click();
  EXPECT_TRUE(fLog.calls.empty());
}

TEST_F(KxDBGridTitleMenu, HideAndSortClicks) {
  FullManager();
  Grid();
  TKxDBGrid::TKxTitleMenu& menu = fGrid->TitleMenu();
  // Show picks the clicked column; a rebuild afterwards gives its items back to click.
  ShowAt(2);
  menu.RebuildMenus(false);
  menu.Items()->Find(u"Triediť zostupne")->Click();
  menu.Items()->Find(u"Triediť vzostupne")->Click();
  // The descending item was clicked first, so its request comes first.
  EXPECT_EQ(fData.requests, (std::vector<std::string>{"AMOUNT desc;", "AMOUNT asc;"}));
  menu.Items()->Find(u"Skryť tento stĺpec")->Click();
  EXPECT_FALSE(fGrid->Columns()[2]->Visible());

  // One visible column left besides hidden ones: no hide item.
  fGrid->Columns()[1]->SetVisible(false);
  const std::vector<std::string> lines = ShowAt(0);
  EXPECT_NE(lines.front(), "Skryť tento stĺpec");
  EXPECT_EQ(lines.front(), "Zobrazenie stĺpcov");
}

// Works through the options one after another. They add up, because the same local copy is changed
// and set again each time.
TEST_F(KxDBGridTitleMenu, OptionsTakeItemsAway) {
  FullManager();
  Grid();
  TDBGridOptions options = fGrid->Options();
  options.Include(dgDisableSorting);
  fGrid->SetOptions(options);
  // The separator in front of the sort items stays even when they are gone, so it becomes the last
  // item.
  EXPECT_EQ(ShowAt(2).back(), "-");
  options.Include(dgDisableColumnEditing);
  fGrid->SetOptions(options);
  // Without column editing there is no hide item and no submenu. The close and factory layouts
  // move to the top level, while the named, unsaved and volatile ones are left out.
  EXPECT_EQ(ShowAt(2), (std::vector<std::string>{"Zatvorenie .. tag255 group255 radio", "Výrobné .. tag255 group255",
                                                  "-"}));
  // A manager that cannot edit gives the same.
  options.Exclude(dgDisableColumnEditing);
  fGrid->SetOptions(options);
  fManager->supportsEdit = false;
  // Sorting is still disabled here, so the three lines are the two layouts and the separator
  // again.
  EXPECT_EQ(ShowAt(2).size(), 3u);
}

// Whether the menu opens is read from OnPopup. The same call is made twice, once with the hook
// emptying the menu and once with the items left in, and only the second may count.
TEST_F(KxDBGridTitleMenu, AnEmptiedMenuDoesNotPopUp) {
  fWithSpace = false;
  Grid();
  int popups = 0;
  struct Counter {
    int* count;
    void Popped(void*) { ++*count; }
  } counter{&popups};
  fGrid->TitleMenu().OnPopup = TNotifyEvent::Of<&Counter::Popped>(&counter);
  ShowAt(2);
  EXPECT_EQ(popups, 0);
  fEmptyMenu = false;
  ShowAt(2);
  EXPECT_EQ(popups, 1);
}

// Fills a submenu of a foreign menu with the column display items. They carry the same captions
// and check mark as in the title menu, and they still act on the layouts when clicked there.
TEST_F(KxDBGridTitleMenu, ColumnItemsCopiedIntoAnotherMenu) {
  FullManager();
  Grid();
  fEmptyMenu = false;
  TPopupMenu target(fForm.get());
  auto* parent = new TMenuItem(fForm.get());
  parent->SetCaption(u"Stĺpce");
  target.Items()->Add(parent);
  // This item stands for earlier content. It must be gone afterwards, so repeated calls do not
  // pile up items.
  auto* stale = new TMenuItem(fForm.get());
  stale->SetCaption(u"old");
  parent->Add(stale);
  fGrid->AddTitleMenuColumnItems(parent);
  std::vector<std::string> lines;
  for (int i = 0; i < parent->Count(); ++i) {
    TMenuItem* item = parent->Items(i);
    lines.push_back(Text(item->Caption()) + (item->Checked() ? " checked" : ""));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"Basic (globálna) (východiskové) .. checked", "Basic ..", "Mine ..",
                                              "Zatvorenie ..", "Neuložené ..", "Výrobné ..", "-", "Editor stĺpcov",
                                              "-", "Dočasné .."}));
  // The new items are owned by the form, as their parent is, and so do not depend on the title
  // menu's own items.
  EXPECT_EQ(parent->Items(0)->Owner(), fForm.get());
  fLog.calls.clear();
  parent->Items(1)->Click();
  // A click on the copy uses the local "Basic", so the copy is bound to the right one of the two
  // layouts with that name.
  EXPECT_EQ(fLog.calls, (std::vector<std::string>{"use Basic"}));
}

// The user's path: a right click on a title opens the menu as a window on the screen that holds
// the keys while the grid keeps the focus; the arrows move to an item and Enter chooses it.
TEST_F(KxDBGridTitleMenu, ARightClickOpensItAndTheKeysChooseAnItem) {
  FullManager();
  Grid();
  fEmptyMenu = false;
  fGrid->SetFocus();
  const TRect cell = fGrid->CellRect(2 + fGrid->IndicatorOffset(), 0);
  const TPoint at = fGrid->ClientToScreen(Point(cell.Left + 3, cell.Top + 3));
  TMouseInjector::Down(mbRight, at);
  TMouseInjector::Up(mbRight, at);
  TKxDBGrid::TKxTitleMenu& menu = fGrid->TitleMenu();
  TCustomActionPopupMenu* popup = menu.PopupMenu();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->Visible());
  EXPECT_TRUE(popup->IsDisplayWindow());
  // The menu takes the keys by a keyboard grab and not by taking the focus, which is why the next
  // check still finds the grid focused.
  EXPECT_EQ(KeyboardGrab(), popup);
  EXPECT_TRUE(fGrid->Focused());
  // The top left corner of the window lies exactly at the point of the click.
  EXPECT_EQ(popup->BoundsRect().TopLeft(), at);
  // The form's picture shows the menu open over the grid.
  if (const char* keep = std::getenv("KX_RENDER_KEEP"); keep != nullptr) {
    if (TCustomForm* form = GetParentForm(fGrid)) {
      form->Show();
      RenderFormToPng(*form, Utf8ToString((std::filesystem::path(keep) / "kx-title-menu-open.png").string()));
    }
  }
  // Goes down until the wanted caption is selected, with at most one step per item, so a missing
  // item ends the loop and fails the checks below instead of running on.
  for (int i = 0; i < popup->ItemCount(); ++i) {
    TKeyInjector::KeyStroke(VK_DOWN);
    if (popup->Selected() != nullptr && popup->Selected()->ItemCaption() == u"Triediť zostupne") break;
  }
  ASSERT_NE(popup->Selected(), nullptr);
  ASSERT_EQ(popup->Selected()->ItemCaption(), u"Triediť zostupne");
  // The grid has the focus during the whole choice. An unchanged record number afterwards shows
  // that the arrows and Enter did not move it.
  const int record = fData.RecNo();
  TKeyInjector::KeyStroke(VK_RETURN);
  EXPECT_EQ(fData.requests, (std::vector<std::string>{"AMOUNT desc;"}));
  EXPECT_EQ(KeyboardGrab(), nullptr);
  EXPECT_EQ(fData.RecNo(), record);
  EXPECT_TRUE(fGrid->Focused());

  // Opened again, a press outside closes it choosing nothing.
  TMouseInjector::Down(mbRight, at);
  TMouseInjector::Up(mbRight, at);
  // The window is asked for again, because the pointer from the first opening may no longer be the
  // current one.
  popup = menu.PopupMenu();
  ASSERT_NE(popup, nullptr);
  // Forty pixels beyond the lower right corner, and so outside the menu in both directions.
  const TPoint outside = Point(popup->BoundsRect().Right + 40, popup->BoundsRect().Bottom + 40);
  TMouseInjector::Click(outside);
  EXPECT_TRUE(menu.PopupMenu() == nullptr || !menu.PopupMenu()->Visible());
  // Still the one request from the first opening, so the press outside did not choose an item.
  EXPECT_EQ(fData.requests.size(), 1u);
}

// A grid with a popup menu of its own: a right click on a title opens the title menu alone, one on
// a data row the grid's menu alone.
TEST_F(KxDBGridTitleMenu, ARightClickOnATitleOpensOnlyTheTitleMenu) {
  FullManager();
  Grid();
  fEmptyMenu = false;
  TPopupMenu gridMenu(fGrid);
  auto* item = new TMenuItem(&gridMenu);
  item->SetCaption(u"Kopírovať");
  gridMenu.Items()->Add(item);
  // Counts how often the grid's own menu opens. It must stay 0 for the click on the title and
  // become 1 for the click on the row.
  int gridPopups = 0;
  struct Counter {
    int* count;
    void Popped(void*) { ++*count; }
  } counter{&gridPopups};
  gridMenu.OnPopup = TNotifyEvent::Of<&Counter::Popped>(&counter);
  fGrid->SetPopupMenu(&gridMenu);
  fGrid->SetFocus();
  TKxDBGrid::TKxTitleMenu& menu = fGrid->TitleMenu();
  const auto rightClick = [](TPoint AAt) {
    TMouseInjector::Down(mbRight, AAt);
    TMouseInjector::Up(mbRight, AAt);
  };

  const TRect title = fGrid->CellRect(2 + fGrid->IndicatorOffset(), 0);
  rightClick(fGrid->ClientToScreen(Point(title.Left + 3, title.Top + 3)));
  TCustomActionPopupMenu* popup = menu.PopupMenu();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->Visible());
  EXPECT_EQ(KeyboardGrab(), popup) << "the title menu takes the keys";
  EXPECT_EQ(gridPopups, 0);
  // The window may not exist yet or may exist without being open, and both count as closed.
  EXPECT_TRUE(gridMenu.Window() == nullptr || !gridMenu.Window()->InMenuLoop());
  // Closes the title menu and frees the keyboard, so that the second right click starts with no
  // menu open.
  TKeyInjector::KeyStroke(VK_ESCAPE);
  ASSERT_EQ(KeyboardGrab(), nullptr);

  PinTickCount(5000000);
  // TitleOffset is the first row below the titles, so this is the same column as before but in the
  // data row.
  const TRect cell = fGrid->CellRect(2 + fGrid->IndicatorOffset(), fGrid->TitleOffset());
  rightClick(fGrid->ClientToScreen(Point(cell.Left + 3, cell.Top + 3)));
  EXPECT_EQ(gridPopups, 1);
  ASSERT_NE(gridMenu.Window(), nullptr);
  EXPECT_TRUE(gridMenu.Window()->InMenuLoop());
  EXPECT_TRUE(menu.PopupMenu() == nullptr || !menu.PopupMenu()->Visible());
  gridMenu.Window()->CloseMenu();
  // gridMenu is a local of this test and is destroyed before the grid, so the grid must not keep a
  // pointer to it.
  fGrid->SetPopupMenu(nullptr);
}

// Escape as the X11 display sends it (press, character and release apart), Alt and a press
// outside close the title menu and nothing else: a form that cancels on the Escape character, as
// a dialog's edits pass it on, keeps its answer open, and the keys go to the grid again.
TEST_F(KxDBGridTitleMenu, WhatClosesTheTitleMenuClosesItAlone) {
  FullManager();
  Grid();
  fEmptyMenu = false;
  // With key preview the form gets a key before the focused control does, so a stray Escape
  // character would reach the handler below and set a result.
  fForm->SetKeyPreview(true);
  TForm* form = fForm.get();
  fForm->OnKeyPress = [form](TObject*, char16_t& AKey) {
    if (AKey == 0x1B) form->SetModalResult(mrCancel);
  };
  fGrid->SetFocus();
  const TRect title = fGrid->CellRect(2 + fGrid->IndicatorOffset(), 0);
  const TPoint at = fGrid->ClientToScreen(Point(title.Left + 3, title.Top + 3));
  // Each entry is a name for the failure message and the input that should close the menu. The
  // loop opens the menu afresh for each of them.
  const std::pair<const char*, std::function<void()>> closers[] = {
      {"Escape", [] {
         TKeyInjector::KeyDown(VK_ESCAPE);
         // The character comes as a separate event after the key press that closes the menu. It
         // must still be swallowed, or the form would take it as its own cancel.
         TKeyInjector::Char(0x1B);
         TKeyInjector::KeyUp(VK_ESCAPE);
       }},
      {"Alt", [] {
         TKeyInjector::KeyDown(VK_MENU);
         TKeyInjector::KeyUp(VK_MENU);
       }},
      {"a press outside", [this] { TMouseInjector::Click(fForm->ClientToScreen(Point(fForm->ClientWidth() - 5, fForm->ClientHeight() - 5))); }},
  };
  for (const auto& [name, close] : closers) {
    SCOPED_TRACE(name);
    // The clock is moved on by 5000 milliseconds per round, so a round's right click comes well
    // after the previous one.
    PinTickCount(GetTickCount64() + 5000);
    TMouseInjector::Down(mbRight, at);
    TMouseInjector::Up(mbRight, at);
    TCustomActionPopupMenu* popup = fGrid->TitleMenu().PopupMenu();
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(KeyboardGrab(), popup);
    close();
    EXPECT_EQ(KeyboardGrab(), nullptr);
    EXPECT_TRUE(fGrid->TitleMenu().PopupMenu() == nullptr || !fGrid->TitleMenu().PopupMenu()->Visible());
    // mrNone shows that the closing input was used up by the menu and did not cancel the form.
    EXPECT_EQ(fForm->ModalResult(), mrNone);
    EXPECT_TRUE(fGrid->Focused());
  }
  fForm->OnKeyPress = nullptr;
}

// Draws the open menu into a PNG file. Only the existence of the file is checked, not what the
// picture shows.
TEST_F(KxDBGridTitleMenu, Rendered) {
  FullManager();
  Grid();
  // With the hook still emptying the menu no window would open, and there would be nothing to
  // draw.
  fEmptyMenu = false;
  ShowAt(2);
  TKxDBGrid::TKxTitleMenu& menu = fGrid->TitleMenu();
  ASSERT_NE(menu.PopupMenu(), nullptr);
  // KX_RENDER_KEEP names a folder in which the picture is kept. If it is not set, the picture goes
  // to gtest's temporary folder.
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::string file = keep != nullptr ? (std::filesystem::path(keep) / "kx-title-menu.png").string()
                                           : (std::filesystem::path(::testing::TempDir()) / "kx-title-menu.png").string();
  RenderFormToPng(*menu.PopupMenu(), Utf8ToString(file));
  EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace kx::test
