/*
 * Exercises a themed popup menu from its item tree to its pixels. A fixture installs a fake
 * application context, registers image lists of known solid colours and creates one menu. Tests
 * add items and call Popup, which returns here while the menu is still up. They then drive the
 * resulting popup with key codes and direct calls, and check the converted client items, the
 * window position, the recorded event order or the colour of single painted pixels. Later tests
 * cover streaming of the style, the factory for framework menus, and merging in the business menu.
 */
#include "dialogs/uKCLPopupMenu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../platform/gfx/GfxTestSupport.h"
#include "DialogsTestSupport.h"
#include "controls/iDPIScaling.h"
#include "controls/uImageListACe.h"
#include "controls/uKCLImageList.h"
#include "controls/uKCLPopupMenu.h"
#include "core/KxAppServices.h"
#include "dialogs/uKxPopupMenu.h"
#include "fakes/FakeAppServices.h"
#include "platform/gfx/CustomStyles.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Themes.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/Filer.h"
#include "platform/ui/Forms.h"

namespace kx::test {
namespace KCLPopupMenu_test {

constexpr int cImageSize = 16;

// A distinct solid colour for each image index of each list.
TColor ImageColor(int AList, int AIndex) {
  return static_cast<TColor>(((AList * 40 + 20) << 16) | ((AIndex * 20 + 10) << 8) | 0x40);
}

// Paints all images side by side in one strip and adds the strip in a single call, so cell i of
// the strip becomes image i. The list is created without an owner, so the caller has to pass it on
// or hold it.
TKCLImageList* SolidImageList(int AList, int ACount) {
  auto* list = new TKCLImageList(nullptr, cImageSize, cImageSize);
  TBitmap strip;
  strip.SetSize(cImageSize * ACount, cImageSize);
  for (int i = 0; i < ACount; ++i) {
    strip.Canvas().Brush().SetColor(ImageColor(AList, i));
    strip.Canvas().FillRect(Rect(i * cImageSize, 0, (i + 1) * cImageSize, cImageSize));
  }
  list->Add(&strip, nullptr);
  return list;
}

// Collects events as text in one shared log, so that a test can compare the order of events from
// different sources with a single vector comparison.
class Recorder : public TObject {
 public:
  String ClassName() const override { return u"Recorder"; }
  void Clicked(void* ASender) {
    // The sender is taken back to TObject before it is narrowed to the menu item. The narrowing is
    // unchecked, so this handler may only be attached to menu items.
    Log.push_back(u"click " + static_cast<TMenuItem*>(static_cast<TObject*>(ASender))->Caption());
  }
  void Exited(void* ASender) {
    Log.push_back(u"exit");
    ExitSender = ASender;
  }
  void Popped(void*) { Log.push_back(u"popup"); }
  // The parent item fills its sub-menu when it is clicked.
  void FillSubMenu(void* ASender) {
    // Adds a new item on each run and gives it the parent's owner. A second run would therefore
    // show up both as another "fill" in the log and as one more item in the sub-menu.
    auto* parent = static_cast<TMenuItem*>(static_cast<TObject*>(ASender));
    Log.push_back(u"fill");
    auto* added = new TMenuItem(parent->Owner());
    added->SetCaption(u"Added");
    parent->Add(added);
  }
  std::vector<String> Log;
  void* ExitSender = nullptr;
};

// Holds the menu and the global state it depends on. SetUp replaces the application context and
// TearDown puts the previous one back, so tests don't affect each other.
class PopupMenuTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    fMetrics = std::make_unique<FixedMetricsScope>();
    // The previous context has to be read before the fake one is installed, or TearDown would have
    // nothing to restore.
    fPrevious = ApplicationContext();
    fContext = MakeRef<fakes::TFakeApplicationContext>();
    fRegistry = MakeRef<TKxImageListACe>();
    fContext->RegisterExtension(IKxImageListACe::IID, Ref<IInterface>(static_cast<IKxImageListACe*>(fRegistry.get())));
    SetApplicationContext(Ref<IKxApplicationContext>(fContext.get()));
    fRegistry->Init(Ref<IKxApplicationContext>(fContext.get()));
    // A list may already stand under this name once Init has run. It is removed so that the popup
    // images are the solid colours the pixel tests compare with.
    if (fRegistry->ImageListExists(u"PopupMenuImages")) fRegistry->DeleteImageList(u"PopupMenuImages");
    fRegistry->RegisterImageList(u"PopupMenuImages", SolidImageList(0, 12), 12, clNone);
    fRegistry->RegisterImageList(u"Named", SolidImageList(1, 4), 4, clNone);
    fRegistry->RegisterImageList(u"SelList", SolidImageList(2, 4), 4, clNone);
    fStyle.LoadFromStream(*StyleStream());
    fOwner = std::make_unique<TComponent>(nullptr);
    fMenu = new TKCLPopupMenu(fOwner.get());
    fMenu->SetName(u"mnuTest");
  }
  void TearDown() override {
    // The menu goes first, while the style, the image registry and the application context it was
    // created under are still in place. The steps after it undo SetUp.
    fOwner.reset();
    // fStyle is a member of the fixture and was given to the style manager by address, so the
    // manager is switched away from it before the fixture is destroyed.
    if (TStyleManager::IsCustomStyleActive()) TStyleManager::SetStyle(u"Windows");
    fRegistry->Dispose();
    SetApplicationContext(fPrevious);
    fMetrics.reset();
    DialogsTest::TearDown();
  }
  static std::unique_ptr<TStream> StyleStream() {
    static const char kStyle[] =
        "[Style]\r\nName=Popup test\r\n"
        "[SystemColors]\r\nclMenu=$00F8F8F8\r\nclMenuText=$00202020\r\n";
    // The minus one drops the terminating zero of the literal, so the stream holds only the style
    // text.
    return std::make_unique<TBytesStream>(TBytes(kStyle, kStyle + sizeof kStyle - 1));
  }
  void UseCustomStyle() { TStyleManager::SetStyle(&fStyle); }

  // The item is owned by fOwner but placed under AParent, which may be the menu's root or another
  // item to build a sub-menu. Pass false for AClick when the item should not log a click, as for
  // parents whose sub-menu is opened.
  TMenuItem* AddItem(TMenuItem* AParent, const String& ACaption, bool AClick = true) {
    auto* item = new TMenuItem(fOwner.get());
    item->SetCaption(ACaption);
    if (AClick) item->OnClick = TNotifyEvent::Of<&Recorder::Clicked>(&fRecorder);
    AParent->Add(item);
    return item;
  }
  TKCLCustActionPopupMenuEx* Popup() const { return fMenu->PopupMenu(); }
  // The control of the item with that caption in the popup.
  static TCustomActionControl* ItemOf(TCustomActionPopupMenu* APopup, StringView ACaption) {
    for (int i = 0; i < APopup->ItemCount(); ++i)
      if (APopup->ItemControls(i)->ItemCaption() == ACaption) return APopup->ItemControls(i);
    return nullptr;
  }
  // Paints the whole bar into a memory context and reads one pixel, with X and Y counted from the
  // item's top left corner. Each call paints afresh, so a selection changed just before it is
  // visible in the result.
  static TColor PixelOf(TCustomActionControl* AItem, int X, int Y) {
    TCustomActionBar* bar = AItem->ActionBar();
    auto context = TDeviceContext::Create(bar->Width(), bar->Height());
    bar->PaintTo(context.get(), 0, 0);
    TCanvas canvas(context);
    return canvas.Pixel(AItem->Left() + X, AItem->Top() + Y);
  }
  // Images go to the folder named by KX_RENDER_KEEP if it is set, so they can be looked at after
  // the run, and otherwise to the test's temporary folder.
  static std::string PngPath(const char* AName) {
    const char* keep = std::getenv("KX_RENDER_KEEP");
    return keep != nullptr ? (std::filesystem::path(keep) / AName).string()
                           : (std::filesystem::path(::testing::TempDir()) / AName).string();
  }

  std::unique_ptr<FixedMetricsScope> fMetrics;
  Ref<IKxApplicationContext> fPrevious;
  Ref<fakes::TFakeApplicationContext> fContext;
  Ref<TKxImageListACe> fRegistry;
  TCustomStyle fStyle;
  std::unique_ptr<TComponent> fOwner;
  // Owned by fOwner. A test that deletes the menu itself also has to set this to null.
  TKCLPopupMenu* fMenu = nullptr;
  Recorder fRecorder;
};

// Converting the menu items into client items

TEST_F(PopupMenuTest, ItemsWithoutActionsGetMenuActionsWithTheirProperties) {
  TMenuItem* open = AddItem(fMenu->Items(), u"Open");
  open->SetTag(7);
  open->SetHelpContext(12);
  open->SetAutoCheck(true);
  open->SetImageIndex(3);
  open->SetChecked(true);
  open->SetHint(u"Opens");
  open->SetShortCut(ShortCut(u'O', TShiftState{ssCtrl}));
  open->SetEnabled(false);
  open->SetDefault(true);
  fMenu->Popup(10, 10);

  TActionClientItem* client = Popup()->ActionClient()->Items().Items(0);
  auto* action = dynamic_cast<TMenuAction*>(client->Action);
  ASSERT_NE(action, nullptr);
  // The client's tag carries the pointer back to its menu item, while the item's own tag value, 7,
  // is kept on the action.
  EXPECT_EQ(client->Tag, open);
  EXPECT_EQ(action->MenuItem(), open);
  EXPECT_EQ(action->Owner(), Popup());
  EXPECT_EQ(action->ActionList(), fMenu->ActionManager());
  EXPECT_EQ(action->GetTag(), 7);
  EXPECT_EQ(action->HelpContext(), 12);
  EXPECT_TRUE(action->AutoCheck());
  EXPECT_EQ(action->ImageIndex(), 3);
  EXPECT_TRUE(action->Checked());
  EXPECT_EQ(action->Hint(), u"Opens");
  EXPECT_EQ(action->ShortCut(), open->ShortCut());
  EXPECT_FALSE(action->Enabled());
  EXPECT_EQ(action->Caption(), u"Open");
  EXPECT_EQ(action->GroupIndex(), 0);
  EXPECT_EQ(client->Caption, u"Open");
  EXPECT_EQ(client->ImageIndex, 3);
  EXPECT_EQ(client->ShortCut, open->ShortCut());
  EXPECT_EQ(client->HelpContext, 12);
  EXPECT_TRUE(client->Default);
}

// One table row per kind of item. A caption ending in a space and two dots marks a radio-like
// choice: the ending is cut off and group 0 becomes 255, so "Choice .." turns into "Choice" in
// group 255. A group already set is kept, as with "Kept .." in group 4, and "Two." stays as it is
// because the ending doesn't match.
TEST_F(PopupMenuTest, ConversionOfEachKindOfItem) {
  TAction ownAction(nullptr);
  struct Case {
    String Caption;
    bool OwnAction;
    bool Radio;
    std::uint8_t Group;
    bool SubItems;
    bool Visible;
    // What the client item becomes.
    String ClientCaption;
    bool MenuAction;
    int ActionGroup;  // -1: no custom action to look at
    int Placeholders;
  };
  const std::vector<Case> cases = {
      {u"-", false, false, 0, false, true, u"-", false, -1, 0},
      {u"", false, false, 0, false, true, u"", false, -1, 0},
      {u"Own", true, false, 0, false, true, u"Own", false, 0, 0},
      {u"Radio", false, true, 0, false, true, u"Radio", true, 255, 0},
      {u"Grouped", false, true, 3, false, true, u"Grouped", true, 3, 0},
      {u"Choice ..", false, false, 0, false, true, u"Choice", true, 255, 0},
      {u"Kept ..", false, false, 4, false, true, u"Kept", true, 4, 0},
      {u"Two.", false, false, 0, false, true, u"Two.", true, 0, 0},
      {u"Own ..", true, false, 0, false, true, u"Own", false, 255, 0},
      {u"Parent", false, false, 0, true, true, u"Parent", false, -1, 1},
      {u"Hidden parent", false, false, 0, true, false, u"Hidden parent", true, 0, 0},
  };
  // Holding the actions by pointer keeps their addresses stable while the vector grows, since the
  // menu items refer to them.
  std::vector<std::unique_ptr<TAction>> actions;
  for (const Case& c : cases) {
    TMenuItem* item = AddItem(fMenu->Items(), c.Caption);
    if (c.OwnAction) {
      actions.push_back(std::make_unique<TAction>(nullptr));
      item->SetAction(actions.back().get());
      // Set again after the action is linked, so that the item has the table's caption whatever
      // the link took over from the action.
      item->SetCaption(c.Caption);
    }
    item->SetRadioItem(c.Radio);
    item->SetGroupIndex(c.Group);
    if (c.SubItems) AddItem(item, u"Child");
    item->SetVisible(c.Visible);
  }
  fMenu->Popup(10, 10);

  TActionClients& clients = Popup()->ActionClient()->Items();
  ASSERT_EQ(clients.Count(), static_cast<int>(cases.size()));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.Caption.begin(), c.Caption.end()));
    TActionClientItem* client = clients.Items(static_cast<int>(i));
    EXPECT_EQ(client->Caption, c.ClientCaption);
    EXPECT_EQ(dynamic_cast<TMenuAction*>(client->Action) != nullptr, c.MenuAction);
    EXPECT_EQ(client->Items().Count(), c.Placeholders);
    if (c.Placeholders > 0) {
      // A visible parent gets one placeholder child, so there is something to open before the real
      // sub-items are converted. Its null tag tells it apart from a converted item, whose tag
      // points to its menu item. The hidden parent gets no placeholder and an ordinary menu action
      // instead.
      EXPECT_EQ(client->Items().Items(0)->Tag, nullptr);
    }
    EXPECT_EQ(client->Visible, c.Visible);
    if (c.ActionGroup >= 0) {
      auto* action = dynamic_cast<TCustomAction*>(client->Action);
      ASSERT_NE(action, nullptr);
      EXPECT_EQ(action->GroupIndex(), c.ActionGroup);
      EXPECT_EQ(action->Caption(), c.ClientCaption);
    }
  }
  // An item's own action is not replaced.
  EXPECT_EQ(clients.Items(2)->Action, actions[0].get());
}

// The popup's life

TEST_F(PopupMenuTest, PopupWhileUpDoesNothingAndTheLoopEndsWithTheExitEvent) {
  AddItem(fMenu->Items(), u"One");
  fMenu->OnPopup = TNotifyEvent::Of<&Recorder::Popped>(&fRecorder);
  fMenu->OnExitMenu = TNotifyEvent::Of<&Recorder::Exited>(&fRecorder);
  EXPECT_FALSE(fMenu->MenuActive());

  fMenu->Popup(100, 50);
  ASSERT_TRUE(fMenu->MenuActive());
  TKCLCustActionPopupMenuEx* first = Popup();
  EXPECT_TRUE(first->InMenuLoop());
  EXPECT_EQ(first->Left(), 100);
  EXPECT_EQ(first->Top(), 50);
  EXPECT_EQ(first->AnimationStyle, asNone);
  EXPECT_FALSE(first->Designable);
  EXPECT_EQ(first->PopupMenu(), fMenu);
  EXPECT_EQ(fMenu->PopupPoint, Point(100, 50));

  // A second call while the menu is up must neither move it nor raise the popup event again. The
  // log checked further down holds a single "popup" before "exit".
  fMenu->Popup(300, 300);
  EXPECT_EQ(Popup(), first);
  EXPECT_EQ(first->Left(), 100);

  first->MenuKeyDown(VK_ESCAPE);
  EXPECT_FALSE(fMenu->MenuActive());
  EXPECT_EQ(fRecorder.Log, (std::vector<String>{u"popup", u"exit"}));
  EXPECT_EQ(fRecorder.ExitSender, static_cast<void*>(fMenu));

  fMenu->Popup(1, 1);
  EXPECT_TRUE(fMenu->MenuActive());
  EXPECT_EQ(fRecorder.Log.back(), u"popup");
}

TEST_F(PopupMenuTest, ChoosingAnItemEndsTheLoopBeforeItsClickRuns) {
  AddItem(fMenu->Items(), u"One");
  TMenuItem* two = AddItem(fMenu->Items(), u"Two");
  two->SetAutoCheck(true);
  fMenu->OnExitMenu = TNotifyEvent::Of<&Recorder::Exited>(&fRecorder);
  fMenu->Popup(0, 0);
  // Nothing is selected at first, so the first key press selects "One" and the second "Two".
  Popup()->MenuKeyDown(VK_DOWN);
  Popup()->MenuKeyDown(VK_DOWN);
  ASSERT_EQ(Popup()->Selected()->ItemCaption(), u"Two");
  Popup()->MenuKeyDown(VK_RETURN);

  EXPECT_FALSE(fMenu->MenuActive());
  // The exit event comes before the click, so a click handler already finds the menu closed.
  EXPECT_EQ(fRecorder.Log, (std::vector<String>{u"exit", u"click Two"}));
  // As the native menu runs it: the item's own click, with its auto check.
  EXPECT_TRUE(two->Checked());
}

TEST_F(PopupMenuTest, MenuActionRunsTheItemsClickWithTheItemAsSender) {
  TMenuItem* item = AddItem(fMenu->Items(), u"Direct");
  // Executed without any popup, which shows that the action needs only its menu item. The logged
  // caption is read from the sender, so it also proves that the item and not the action was
  // passed.
  TMenuAction action(nullptr, item);
  EXPECT_TRUE(action.Execute());
  EXPECT_EQ(fRecorder.Log, (std::vector<String>{u"click Direct"}));
}

TEST_F(PopupMenuTest, FreeingTheMenuWhilePoppedUpClosesThePopupSilently) {
  AddItem(fMenu->Items(), u"One");
  fMenu->OnExitMenu = TNotifyEvent::Of<&Recorder::Exited>(&fRecorder);
  fMenu->Popup(0, 0);
  // Deleting the menu takes the popup down without raising the exit event, which is why the log
  // has to stay empty.
  delete fMenu;
  fMenu = nullptr;
  EXPECT_TRUE(fRecorder.Log.empty());
}

TEST_F(PopupMenuTest, ItemFreedWithItsMenuBeforeTheCommandRunsIsNotRun) {
  AddItem(fMenu->Items(), u"Gone");
  // The exit handler frees the menu, as a caller that is done with it may.
  struct Freer : TObject {
    TKCLPopupMenu** Menu = nullptr;
    void Exited(void*) {
      delete *Menu;
      *Menu = nullptr;
    }
  } freer;
  freer.Menu = &fMenu;
  fMenu->OnExitMenu = TNotifyEvent::Of<&Freer::Exited>(&freer);
  fMenu->Popup(0, 0);
  // The exit handler runs inside this call and deletes the menu before the click is due. The
  // command must notice that its item is gone, so the log stays without a click.
  Popup()->ExecuteItem(Popup()->ItemControls(0));
  EXPECT_EQ(fMenu, nullptr);
  EXPECT_TRUE(fRecorder.Log.empty());
}

// Sub-menus

TEST_F(PopupMenuTest, SubMenuRunsTheParentsClickOnceAndShowsWhatItAdded) {
  TMenuItem* parent = AddItem(fMenu->Items(), u"Recent", false);
  parent->OnClick = TNotifyEvent::Of<&Recorder::FillSubMenu>(&fRecorder);
  AddItem(parent, u"First");
  fMenu->Popup(0, 0);

  TCustomActionPopupMenu* sub = Popup()->OpenSubMenu(ItemOf(Popup(), u"Recent"));
  ASSERT_NE(sub, nullptr);
  EXPECT_NE(dynamic_cast<TKCLAutoBreakPopupMenu*>(sub), nullptr);
  ASSERT_EQ(sub->ItemCount(), 2);
  EXPECT_EQ(sub->ItemControls(0)->ItemCaption(), u"First");
  EXPECT_EQ(sub->ItemControls(1)->ItemCaption(), u"Added");

  Popup()->CloseSubMenu();
  // Opening the sub-menu again must not run the parent's click a second time. Otherwise there
  // would be three items, "First" and twice "Added", and two "fill" entries.
  sub = Popup()->OpenSubMenu(ItemOf(Popup(), u"Recent"));
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->ItemCount(), 2);
  EXPECT_EQ(fRecorder.Log, (std::vector<String>{u"fill"}));

  // An item of the sub-menu runs as any other.
  sub->ExecuteItem(sub->ItemControls(0));
  EXPECT_FALSE(fMenu->MenuActive());
  EXPECT_EQ(fRecorder.Log.back(), u"click First");
}

// The sub-menu normally overlaps its item's right edge by 6 pixels. When there is no room on the
// right, it goes to the left of the menu and overlaps that by 3: with the menu at 850 and a
// sub-menu 120 wide, its left edge is at 850 - 120 + 3 = 733.
TEST_F(PopupMenuTest, SubMenuOpensRightOfItsItemOrLeftOfItsMenuNearTheEdge) {
  fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 1000, 700), Rect(0, 0, 1000, 660), true, 96}});
  TMenuItem* parent = AddItem(fMenu->Items(), u"More", false);
  AddItem(parent, u"Inner item");
  struct Case {
    int X;
    bool Flips;
  };
  for (const Case c : {Case{100, false}, Case{1000 - 150, true}}) {
    SCOPED_TRACE(c.X);
    fMenu->Popup(c.X, 100);
    TKCLCustActionPopupMenuEx* top = Popup();
    TCustomActionControl* item = ItemOf(top, u"More");
    TCustomActionPopupMenu* sub = top->OpenSubMenu(item);
    ASSERT_NE(sub, nullptr);
    const int itemRight = top->Left() + item->Left() + item->Width();
    if (c.Flips)
      EXPECT_EQ(sub->Left(), top->Left() - sub->Width() + 3);
    else
      EXPECT_EQ(sub->Left(), itemRight - 6);
    EXPECT_EQ(sub->Top(), top->Top() + item->Top());
    // Popup does nothing while the menu is up, so the menu has to be closed before the next case
    // can open it at another position.
    top->CloseMenu();
  }
}

TEST_F(PopupMenuTest, PopupStaysOnItsMonitor) {
  fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 800, 600), Rect(0, 0, 800, 560), true, 96},
                        TMonitorInfo{Rect(800, 0, 1600, 600), Rect(800, 0, 1600, 560), false, 96}});
  AddItem(fMenu->Items(), u"One");
  AddItem(fMenu->Items(), u"Two");
  // The point lies near the bottom right corner of the first monitor, right beside the second one.
  // The popup is pushed back to end one pixel inside the full monitor area: the expected bottom is
  // measured from 600, not from the work area's 560.
  fMenu->Popup(790, 595);
  TKCLCustActionPopupMenuEx* popup = Popup();
  EXPECT_EQ(popup->Left(), 800 - popup->Width() - 1);
  EXPECT_EQ(popup->Top(), 600 - popup->Height() - 1);
}

// Columns

TEST_F(PopupMenuTest, TallMenuBreaksIntoColumnsAndLeftRightMoveBetweenThem) {
  fBackend.SetMonitors({TMonitorInfo{Rect(0, 0, 1000, 200), Rect(0, 0, 1000, 200), true, 96}});
  for (int i = 0; i < 20; ++i) AddItem(fMenu->Items(), u"Item " + IntToStr(i));
  fMenu->Popup(0, 0);
  TKCLCustActionPopupMenuEx* popup = Popup();
  ASSERT_EQ(popup->ItemCount(), 20);
  const int height = popup->ItemControls(0)->Height();
  const int width = popup->ItemControls(0)->Width();
  // Whole items that fit into the 200 pixels of the monitor. With items 22 high this is 9: item 11
  // is then in column 1 at row 2, and 20 items need 19 / 9 + 1 = 3 columns.
  const int perColumn = 200 / height;
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    // Inside the popup's one-pixel frame.
    EXPECT_EQ(popup->ItemControls(i)->Left(), 1 + (i / perColumn) * width);
    EXPECT_EQ(popup->ItemControls(i)->Top(), 1 + (i % perColumn) * height);
  }
  EXPECT_EQ(popup->Width(), ((19 / perColumn) + 1) * width + 2);

  popup->SelectItem(popup->ItemControls(2));
  popup->MenuKeyDown(VK_RIGHT);
  // Moving right keeps the row, so the selection advances by one full column, from item 2 to item
  // 11 if a column holds 9.
  EXPECT_EQ(popup->Selected(), popup->ItemControls(perColumn + 2));
  popup->MenuKeyDown(VK_LEFT);
  EXPECT_EQ(popup->Selected(), popup->ItemControls(2));
  // Nothing left of the first column: the plain handling, which leaves a top menu alone.
  popup->MenuKeyDown(VK_LEFT);
  EXPECT_EQ(popup->Selected(), popup->ItemControls(2));
  EXPECT_TRUE(fMenu->MenuActive());

  const std::string file = PngPath("kx-popupmenu-columns.png");
  RenderFormToPng(*popup, String(file.begin(), file.end()));
  EXPECT_TRUE(std::filesystem::exists(file));
}

// The style and the themed item

TEST_F(PopupMenuTest, StyleGivesThemedItemsToPopupsOnly) {
  TKxCorrectedPopupStyle style;
  TCustomActionBar bar(nullptr);
  TKCLAutoBreakPopupMenu popup(nullptr);
  TActionClientItem item(nullptr);
  EXPECT_EQ(style.GetControlClass(&popup, &item), TKxThemedMenuItem::Class());
  // For a bar that is not a popup, the choice is the same as the platform default style's, so only
  // popups get the themed item.
  EXPECT_EQ(style.GetControlClass(&bar, &item), TPlatformDefaultStyleActionBars().GetControlClass(&bar, &item));
  UseCustomStyle();
  EXPECT_EQ(style.GetControlClass(&popup, &item), TKxThemedMenuItem::Class());
  // A new menu draws with it.
  EXPECT_NE(dynamic_cast<TKxCorrectedPopupStyle*>(fMenu->Style()), nullptr);
}

TEST_F(PopupMenuTest, ThemedItemIsMeasuredWiderAndDefaultBoldDoesNotLeakIntoDrawing) {
  AddItem(fMenu->Items(), u"Plain");
  AddItem(fMenu->Items(), u"Main")->SetDefault(true);
  fMenu->Popup(0, 0);
  TCustomActionControl* plain = ItemOf(Popup(), u"Plain");
  ASSERT_NE(dynamic_cast<TKxThemedMenuItem*>(plain), nullptr);
  // A plain themed item with the same client and the same parent serves as the yardstick, so the
  // 25 pixels of difference come from the derived class alone.
  TThemedMenuItem reference(nullptr);
  reference.SetActionClient(plain->ActionClient());
  reference.SetParent(Popup());
  reference.CalcBounds();
  plain->CalcBounds();
  EXPECT_EQ(plain->Width(), reference.Width() + 25);
  // The reference is detached before it goes out of scope. It shared the client with the plain
  // item, so that item is then tied to client 0 again.
  reference.SetParent(nullptr);
  reference.SetActionClient(nullptr);
  plain->SetActionClient(Popup()->ActionClient()->Items().Items(0));

  ItemOf(Popup(), u"Main")->CalcBounds();
  // Measuring the default item leaves the shared screen menu font bold. The PixelOf call below is
  // made only for its painting, which has to reset the font so that other items aren't drawn bold.
  EXPECT_TRUE(Screen()->MenuFont().Style().Contains(fsBold));
  PixelOf(plain, 0, 0);
  EXPECT_FALSE(Screen()->MenuFont().Style().Contains(fsBold));
}

// In the popup images, a check mark is image 4 and a radio mark image 8, each two higher when
// selected; the sub-menu arrow is image 0, or 2 when selected. An item counts as radio either
// through the " .." ending of its caption or through a tag of 255.
TEST_F(PopupMenuTest, ThemedItemDrawsCheckMarksAndArrowsFromThePopupImagesUnderACustomStyle) {
  UseCustomStyle();
  TMenuItem* check = AddItem(fMenu->Items(), u"Check");
  check->SetChecked(true);
  TMenuItem* radio = AddItem(fMenu->Items(), u"Radio ..");
  radio->SetChecked(true);
  TMenuItem* tagged = AddItem(fMenu->Items(), u"Tagged");
  tagged->SetChecked(true);
  tagged->SetTag(255);
  AddItem(fMenu->Items(), u"Unchecked");
  TMenuItem* parent = AddItem(fMenu->Items(), u"Parent", false);
  AddItem(parent, u"Child");
  fMenu->Popup(0, 0);
  TKCLCustActionPopupMenuEx* popup = Popup();
  ASSERT_NE(dynamic_cast<TKxThemedMenuItem*>(popup->ItemControls(0)), nullptr);
  EXPECT_EQ(popup->ItemControls(0)->GetImageSize(), (TSize{20, 20}));

  struct Case {
    const char16_t* Caption;
    bool Selected;
    int Image;  // -1: none of the popup images
  };
  const std::vector<Case> cases = {
      {u"Check", false, 4},  {u"Check", true, 6},      {u"Radio", false, 8},
      {u"Radio", true, 10},  {u"Tagged", false, 8},    {u"Unchecked", false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Caption, c.Caption + std::char_traits<char16_t>::length(c.Caption)) +
                 (c.Selected ? " selected" : ""));
    TCustomActionControl* item = ItemOf(popup, c.Caption);
    ASSERT_NE(item, nullptr);
    popup->SelectItem(c.Selected ? item : nullptr);
    // Middle of the image: a scaled margin, the gap that centres a 16 pixel image in the item's
    // height, and half an image. With a margin of 2 and an item 22 high this is 2 + 3 + 8 = 13.
    const int x = CFxDPIScaling::ScaleValue(2) + (item->Height() - cImageSize) / 2 + cImageSize / 2;
    const TColor pixel = PixelOf(item, x, item->Height() / 2);
    if (c.Image >= 0)
      EXPECT_EQ(pixel, ImageColor(0, c.Image));
    else
      for (int i = 0; i < 12; ++i) EXPECT_NE(pixel, ImageColor(0, i));
  }
  TCustomActionControl* parentItem = ItemOf(popup, u"Parent");
  for (const bool selected : {false, true}) {
    popup->SelectItem(selected ? parentItem : nullptr);
    // The arrow is at the right edge, so its sampling point is counted from there: half an image
    // and 2 pixels, 10 in all.
    EXPECT_EQ(PixelOf(parentItem, parentItem->Width() - cImageSize / 2 - 2, parentItem->Height() / 2),
              ImageColor(0, selected ? 2 : 0));
  }
}

// The hint has parts separated by a tilde: the text, the image list, and optionally a list for the
// selected state. "Opens~Named~SelList" draws from "SelList" when selected, while "Opens~Named"
// uses "Named" in both states. The item's image index, 2, applies to either list.
TEST_F(PopupMenuTest, ActionImageFromTheListNamedInItsHint) {
  UseCustomStyle();
  struct Case {
    const char16_t* Hint;
    bool Selected;
    int List;  // 1 "Named", 2 "SelList"
  };
  const std::vector<Case> cases = {
      {u"Opens~Named", false, 1},
      {u"Opens~Named", true, 1},
      {u"Opens~Named~SelList", false, 1},
      {u"Opens~Named~SelList", true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Hint, c.Hint + std::char_traits<char16_t>::length(c.Hint)) +
                 (c.Selected ? " selected" : ""));
    // Clearing the items makes the new one the first control of the next popup, which is the one
    // sampled below.
    fMenu->Items()->Clear();
    TMenuItem* item = AddItem(fMenu->Items(), u"Image");
    item->SetHint(c.Hint);
    item->SetImageIndex(2);
    item->SetChecked(true);
    fMenu->Popup(0, 0);
    TCustomActionControl* control = Popup()->ItemControls(0);
    Popup()->SelectItem(c.Selected ? control : nullptr);
    const int x = CFxDPIScaling::ScaleValue(2) + (control->Height() - cImageSize) / 2 + cImageSize / 2;
    // The named image wins over the check mark.
    EXPECT_EQ(PixelOf(control, x, control->Height() / 2), ImageColor(c.List, 2));
    Popup()->CloseMenu();
  }
}

TEST_F(PopupMenuTest, ThemedItemDrawsAsItsParentUnderTheSystemStyle) {
  TMenuItem* check = AddItem(fMenu->Items(), u"Check");
  check->SetChecked(true);
  fMenu->Popup(0, 0);
  auto* item = dynamic_cast<TKxThemedMenuItem*>(Popup()->ItemControls(0));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->SystemImageList(), nullptr);
  EXPECT_EQ(item->GetImageSize(), (TSize{16, 16}));
  const int x = CFxDPIScaling::ScaleValue(2) + (item->Height() - cImageSize) / 2 + cImageSize / 2;
  // The item is checked, but without a custom style its mark must not come from the popup images,
  // where image 4 would be the check mark.
  EXPECT_NE(PixelOf(item, x, item->Height() / 2), ImageColor(0, 4));
}

TEST_F(PopupMenuTest, PopupWithImagesRendersToPng) {
  fMetrics.reset();  // the real font, for the eye
  UseCustomStyle();
  TKCLImageList images(nullptr, cImageSize, cImageSize);
  std::unique_ptr<TKCLImageList> source(SolidImageList(3, 4));
  images.Assign(source.get());
  fMenu->Images = &images;
  AddItem(fMenu->Items(), u"New document")->SetImageIndex(0);
  AddItem(fMenu->Items(), u"Open ...")->SetShortCut(ShortCut(u'O', TShiftState{ssCtrl}));
  AddItem(fMenu->Items(), u"-");
  TMenuItem* check = AddItem(fMenu->Items(), u"Show grid");
  check->SetChecked(true);
  TMenuItem* radio = AddItem(fMenu->Items(), u"Large icons ..");
  radio->SetChecked(true);
  AddItem(fMenu->Items(), u"Disabled")->SetEnabled(false);
  TMenuItem* parent = AddItem(fMenu->Items(), u"Recent files", false);
  AddItem(parent, u"a.xml");
  fMenu->Popup(20, 20);
  // "Open ..." keeps its caption, because its last three characters are all dots and not a space
  // with two dots.
  Popup()->SelectItem(ItemOf(Popup(), u"Open ..."));
  const std::string file = PngPath("kx-popupmenu.png");
  RenderFormToPng(*Popup(), String(file.begin(), file.end()));
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(PixelOf(ItemOf(Popup(), u"New document"), 10 + cImageSize / 2, ItemOf(Popup(), u"New document")->Height() / 2),
            ImageColor(3, 0));
}

// Streaming the style

TEST_F(PopupMenuTest, StyleNameStreamsByNameAndAnUnknownNameIsRefused) {
  // Can be set on a menu and written by name, but isn't registered, so reading that name back has
  // to fail.
  class UnregisteredStyle : public TActionBarStyleEx {
   public:
    String GetStyleName() const override { return u"Nowhere"; }
  };
  struct Case {
    TActionBarStyleEx* Style;
    String Error;  // empty: read back
  };
  UnregisteredStyle unregistered;
  TActionBarStyleEx* xp = ActionBarStyles()->Find(SXPStyle);
  ASSERT_NE(xp, nullptr);
  for (const Case& c : {Case{xp, u""}, Case{&unregistered, u"A style named Nowhere has not been registered"}}) {
    fMenu->SetStyle(c.Style);
    ASSERT_TRUE(fMenu->StyleNameStored());
    TMemoryStream stream;
    {
      TComponentWriter writer(stream);
      writer.WriteRootComponent(fMenu);
    }
    stream.SetPosition(0);
    TKCLPopupMenu target(nullptr);
    TComponentReader reader(stream);
    if (c.Error.empty()) {
      reader.ReadRootComponent(&target);
      EXPECT_EQ(target.Style(), xp);
    } else {
      try {
        reader.ReadRootComponent(&target);
        ADD_FAILURE() << "no error";
      } catch (const Exception& E) {
        // Looks for the text anywhere in the message, so the reader may add its own words around
        // it.
        EXPECT_NE(E.Message().find(c.Error), String::npos);
      }
    }
  }
  // An empty name changes nothing; the default style is not stored.
  TActionBarStyleEx* before = fMenu->Style();
  fMenu->ReadStyleName(u"");
  EXPECT_EQ(fMenu->Style(), before);
  // This also takes the menu off the local unregistered style, which is destroyed at the end of
  // the test, before TearDown frees the menu.
  fMenu->SetStyle(ActionBarStyles()->Find(DefaultActionBarStyle()));
  EXPECT_FALSE(fMenu->StyleNameStored());
  EXPECT_EQ(fMenu->StyleNameToWrite(), SPlatformDefaultStyle);
}

// The framework menu reaches the controls

TEST_F(PopupMenuTest, ControlsGetFrameworkPopupMenus) {
  TComponent owner(nullptr);
  EXPECT_NE(dynamic_cast<TKCLPopupMenu*>(CreateKCLPopupMenu(&owner)), nullptr);
}

// The business popup menu

TEST_F(PopupMenuTest, BusinessMenuMergesUnmergesAndFindsItemsByName) {
  auto* menu = new TKxPopupMenu(fOwner.get());
  TMenuItem* edit = AddItem(menu->Items(), u"Edit");
  edit->SetName(u"miEdit");
  TMenuItem* copy = AddItem(edit, u"Copy");
  copy->SetName(u"miCopy");
  // The search ignores case and goes down into sub-menus: "MICOPY" finds miCopy below the Edit
  // item.
  EXPECT_EQ(TKxPopupMenu::MenuItemByName(u"MICOPY", menu->Items()), copy);
  EXPECT_EQ(TKxPopupMenu::MenuItemByName(u"miNone", menu->Items()), nullptr);

  // Never merged: nothing to check.
  menu->UnMergeAll();
  EXPECT_EQ(menu->Merger(), nullptr);

  // Declared before the source menu so that it is destroyed after it, as it owns both that menu
  // and the extra item.
  TComponent sourceOwner(nullptr);
  TPopupMenu source(&sourceOwner);
  auto* extra = new TMenuItem(&sourceOwner);
  extra->SetCaption(u"Extra");
  source.Items()->Add(extra);
  extra->SetName(u"miExtra");
  menu->Merge(&source);
  EXPECT_NE(TKxPopupMenu::MenuItemByName(u"miExtra", menu->Items()), nullptr);
  // Freeing a menu that still has another one merged into it is refused with an exception, and the
  // menu stays usable. It has to be unmerged first, after which the Free at the end succeeds.
  EXPECT_THROW(menu->Free(), Exception);
  menu->UnMerge();
  EXPECT_EQ(TKxPopupMenu::MenuItemByName(u"miExtra", menu->Items()), nullptr);
  menu->UnMergeAll();
  menu->Free();
}

}  // namespace KCLPopupMenu_test
}  // namespace kx::test
