/*
 * Checks how a controller turns the actions of a list into tool controls in a box and items under
 * a menu. Setting the list, the box or the menu item starts a refresh, which asks the prepare
 * events about each action, builds the controls and items anew and sets a kept-apart group at the
 * end. The tests change actions or properties, call RefreshActions where needed and inspect what
 * was built. Later ones free the box or the list under the controller, build the business classes
 * and render a form to a picture.
 */
#include "controls/uKCLActionListController.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "ControlsTestSupport.h"
#include "controls/uKCLCheckAction.h"
#include "controls/uKCLComboButton.h"
#include "controls/uKCLMultiAction.h"
#include "controls/uKCLSeparatorAction.h"
#include "controls/uKxActionListController.h"
#include "controls/uKxMultiAction.h"
#include "platform/gfx/ImgList.h"
#include "platform/ui/Forms.h"

namespace kx::test {
namespace KCLActionListController_test {

// A controller that notes each control as it is built, before the box lays it out.
class TNotingController : public TKCLActionListController {
 public:
  using TKCLActionListController::TKCLActionListController;
  // Notes the bounds before forwarding. Entries pile up over refreshes, so a test clears the
  // vector before the refresh it wants to measure.
  void AdjustToolControl(TContainedAction* Action, TControl* Control) override {
    Built.push_back(Control->BoundsRect());
    TKCLActionListController::AdjustToolControl(Action, Control);
  }
  std::vector<TRect> Built;
};

// The form owns the box, list, menu, controller and actions. The raw pointers serve the tests only
// and are stale once TearDown resets the form.
class ControllerTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 400, 300);
    box = new TKCLControlBox(form.get());
    box->SetParent(form.get());
    box->SetBounds(0, 0, 100, 260);
    box->SetLayoutType(TKCLCustControlBox::ltFront);
    list = new TActionList(form.get());
    menu = new TMainMenu(form.get());
    root = new TMenuItem(menu);
    root->SetCaption(u"Akcie");
    menu->Items()->Add(root);
    controller = new TNotingController(form.get());
  }
  void TearDown() override {
    form.reset();
    ControlsTest::TearDown();
  }
  // Creates an action owned by the form and puts it in the list. The caption falls back to the
  // name, so a test that gives none can still find the action in MenuCaptions.
  template <typename T>
  T* AddAction(const String& AName, const String& ACaption = u"") {
    auto* action = new T(form.get());
    action->SetName(AName);
    action->SetCaption(ACaption.empty() ? AName : ACaption);
    action->SetActionList(list);
    return action;
  }
  // The list goes in first, so the box and the menu item each find actions to build from when they
  // are set.
  void Attach() {
    controller->SetActionList(list);
    controller->SetControlBox(box);
    controller->SetMenuItem(root);
  }
  std::vector<String> MenuCaptions() {
    std::vector<String> result;
    for (int i = 0; i < root->Count(); ++i) result.push_back(root->Items(i)->Caption());
    return result;
  }
  std::unique_ptr<TForm> form;
  TKCLControlBox* box = nullptr;
  TActionList* list = nullptr;
  TMainMenu* menu = nullptr;
  TMenuItem* root = nullptr;
  TNotingController* controller = nullptr;
};

TEST_F(ControllerTest, EachShownActionGetsAToolControlAndAMenuItem) {
  AddAction<TKCLAction>(u"aSave", u"Uložiť");
  auto* multi = AddAction<TKCLMultiAction>(u"maPrint", u"Tlačiť");
  TStringList choices;
  choices.Add(u"Náhľad");
  choices.Add(u"Tlačiareň");
  multi->SetItems(choices);
  AddAction<TKCLCustSeparatorAction>(u"aLine");
  auto* check = AddAction<TKCLCustCheckAction>(u"aAll", u"Všetko");
  check->SetChecked(true);
  check->SetShortCaption(u"Vš.");
  // The fifth entry in the list, a bare TAction, yields neither control nor menu item: four are
  // expected below.
  auto* plain = new TAction(form.get());
  plain->SetActionList(list);
  Attach();

  const auto& built = controller->BuiltControls();
  ASSERT_EQ(built.size(), 4u);
  // A control is named C plus the action's name, and a menu item M plus it, as in CaSave and
  // MmaPrint.
  EXPECT_EQ(built[0]->GetName(), u"CaSave");
  EXPECT_EQ(dynamic_cast<TKCLButton*>(built[0])->CaptionAlignment(), taLeftJustify);
  auto* combo = dynamic_cast<TKCLComboButton*>(built[1]);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->GetName(), u"CmaPrint");
  EXPECT_EQ(combo->Items().Count(), 2);
  // The combo button is wired to the multi action's own click handler, not to the one plain
  // actions use.
  EXPECT_TRUE(combo->OnClick == multi->StandardMultiClickHandler());
  auto* separator = dynamic_cast<TKCLPanel*>(built[2]);
  ASSERT_NE(separator, nullptr);
  EXPECT_EQ(separator->PanelColor(), TKCLCustPanel::pcTransparent);
  EXPECT_EQ(separator->Caption(), u"");
  auto* checkBox = dynamic_cast<TKCLCheckBox*>(built[3]);
  ASSERT_NE(checkBox, nullptr);
  EXPECT_TRUE(checkBox->Checked());
  // The short caption wins on the control, while the menu further down still shows the full
  // "Všetko".
  EXPECT_EQ(checkBox->Caption(), u"Vš.");
  for (TControl* control : built) {
    EXPECT_TRUE(control->ShowHint());
    EXPECT_EQ(control->Parent(), box);
  }
  // Sizes as built, before the box lays them out.
  controller->Built.clear();
  controller->RefreshActions();
  ASSERT_EQ(controller->Built.size(), 4u);
  // Placed below the box's height, at the end of the stack.
  EXPECT_EQ(controller->Built[0], Bounds(10, 260, 75, 25));
  EXPECT_EQ(controller->Built[1], Bounds(10, 260, 75, 25));
  // The separator starts as a strip 10 wide and 2 high, in contrast to the 75 by 25 of the
  // buttons.
  EXPECT_EQ(controller->Built[2].Width(), 10);
  EXPECT_EQ(controller->Built[2].Height(), 2);
  EXPECT_EQ(controller->Built[2].Left, 10);

  EXPECT_EQ(MenuCaptions(), (std::vector<String>{u"Uložiť", u"Tlačiť", u"-", u"Všetko"}));
  EXPECT_EQ(controller->BuiltMenuItems()[1]->GetName(), u"MmaPrint");
  EXPECT_EQ(root->Items(1)->Count(), 2) << "the choices hang below the multi action's item";
  // The multi action's menu control lives beside the box.
  ASSERT_NE(multi->Control(), nullptr);
  // Its parent is the form and not the box, so it does not count among the four controls of the
  // box below.
  EXPECT_EQ(multi->Control()->Parent(), form.get());

  // A refresh builds everything anew.
  TControl* before = controller->BuiltControls()[0];
  controller->RefreshActions();
  EXPECT_NE(controller->BuiltControls()[0], before);
  // Still four of each, so the earlier controls and items went away instead of piling up.
  EXPECT_EQ(box->ControlCount(), 4);
  EXPECT_EQ(root->Count(), 4);
}

TEST_F(ControllerTest, ActionsSharingAShortCutDropItWhileDisabled) {
  struct Case {
    const char* Name;
    std::vector<bool> Shown;
    std::vector<bool> Expected;
  };
  // The switch is set on shown actions when at least two of them share the short cut. The rows run
  // in order on the same three actions: with one shown nobody gets it, with the last two shown
  // those two get it and the first keeps false.
  const Case cases[] = {
      // An action not shown keeps what it had.
      {"OneShown", {true, false, false}, {false, false, false}},
      {"TwoShown", {false, true, true}, {false, true, true}},
      {"AllShown", {true, true, true}, {true, true, true}},
  };
  std::vector<TKCLAction*> actions;
  for (int i = 0; i < 3; ++i) {
    actions.push_back(AddAction<TKCLAction>(u"aF9_" + IntToStr(i)));
    actions.back()->SetShortCut(TextToShortCut(u"F9"));
  }
  std::vector<bool> shown;
  // Captures the vector by reference, so each row's choice takes effect at the next refresh
  // without setting the event again.
  controller->OnPrepare = [&](TObject*, TContainedAction* AAction, bool& AActive) {
    for (std::size_t i = 0; i < actions.size(); ++i)
      if (AAction == actions[i]) AActive = shown[i];
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Must come before the refresh, which reads it through the prepare event.
    shown = c.Shown;
    // The first row attaches the controller, and the later ones refresh it.
    if (controller->ActionList() == nullptr) {
      Attach();
    } else {
      controller->RefreshActions();
    }
    for (std::size_t i = 0; i < actions.size(); ++i)
      EXPECT_EQ(actions[i]->ClearShortCutWhenDisable(), c.Expected[i]) << i;
  }
  // The shared key now answers only the enabled action.
  actions[1]->SetEnabled(false);
  EXPECT_EQ(actions[1]->ShortCut(), 0);
}

TEST_F(ControllerTest, PrepareEventsDecideButCategoryStarAlwaysShows) {
  auto* hidden = AddAction<TKCLAction>(u"aHidden");
  auto* star = AddAction<TKCLAction>(u"aStar");
  star->SetCategory(u"*");
  auto* own = AddAction<TKCLAction>(u"aOwn");
  // The controller's event below answers true for this action, yet it is not shown: a false from
  // its own event is enough to hide it.
  own->OnPrepare = [](TObject*, TContainedAction*, bool& AActive) { AActive = false; };
  controller->OnPrepare = [&](TObject* ASender, TContainedAction* AAction, bool& AActive) {
    EXPECT_EQ(ASender, controller);
    // Answers false for the star action too, so its place in the menu can come only from its
    // category.
    AActive = AAction != hidden && AAction != star;
  };
  Attach();
  EXPECT_EQ(MenuCaptions(), (std::vector<String>{u"aStar"}));
}

TEST_F(ControllerTest, KeptApartActionsSitInTheirOwnBoxAndAfterASeparator) {
  auto* apart = AddAction<TKCLAction>(u"aClose", u"Zavrieť");
  // Made first, yet expected last in the menu: being kept apart overrides the order of the list.
  apart->SetKeepApart(true);
  AddAction<TKCLAction>(u"aSave", u"Uložiť");
  AddAction<TKCLAction>(u"aOpen", u"Otvoriť");
  Attach();
  TKCLCustControlBox* keptApart = controller->KeepApartBox();
  ASSERT_NE(keptApart, nullptr);
  EXPECT_EQ(keptApart->Parent(), box);
  EXPECT_EQ(keptApart->Align(), alBottom);
  EXPECT_EQ(keptApart->TabOrder(), box->ControlCount() - 1) << "last in the tab order";
  // It hangs on the box as its parent only, so the form's list of owned components does not hold
  // it.
  EXPECT_EQ(keptApart->Owner(), nullptr);
  ASSERT_EQ(keptApart->ControlCount(), 1);
  EXPECT_EQ(keptApart->Controls(0)->GetName(), u"CaClose");
  EXPECT_EQ(MenuCaptions(), (std::vector<String>{u"Uložiť", u"Otvoriť", u"-", u"Zavrieť"}));
  // It goes with the next refresh and comes again.
  controller->RefreshActions();
  EXPECT_NE(controller->KeepApartBox(), nullptr);
  // Two buttons and the new kept-apart box. One left over from the first pass would make four.
  EXPECT_EQ(box->ControlCount(), 3);
}

TEST_F(ControllerTest, AHiddenBoxKeepsItsWidthAndIsNotWidened) {
  AddAction<TKCLAction>(u"aShort", u"OK");
  Attach();
  // Width before hiding, which is what showing the box again has to bring back.
  const int shown = box->Width();
  controller->SetHiddenControlBox(true);
  EXPECT_EQ(box->Width(), 0);
  AddAction<TKCLAction>(u"aLong", u"Veľmi dlhý popis tlačidla, ktorý sa nezmestí");
  controller->RefreshActions();
  EXPECT_EQ(box->Width(), 0);
  controller->SetHiddenControlBox(false);
  // The long button exists by now, but showing the box does not measure it. The old width returns
  // until the next refresh.
  EXPECT_EQ(box->Width(), shown);
  // Shown again, the long caption widens the box to the button's optimal width and the frame.
  controller->RefreshActions();
  auto* button = dynamic_cast<TKCLCustButton*>(controller->BuiltControls()[1]);
  ASSERT_NE(button, nullptr);
  // With an optimal width of 200 and a border of 1, the box would be 200 + 2 + 16 = 218 wide.
  EXPECT_EQ(box->Width(), button->GetOptimalWidth() + 2 * box->BorderWidth() + 2 * 8);
}

TEST_F(ControllerTest, ARefreshStartedWithinARefreshDoesNothing) {
  AddAction<TKCLAction>(u"aOne");
  AddAction<TKCLAction>(u"aTwo");
  int prepared = 0;
  controller->OnPrepare = [&](TObject*, TContainedAction*, bool&) {
    ++prepared;
    // Calls back into the refresh that is asking. If that started another pass, the event would
    // call itself without end.
    controller->RefreshActions();
  };
  Attach();
  // One refresh for each of the three setters, two actions each.
  EXPECT_EQ(prepared, 6);
  EXPECT_EQ(box->ControlCount(), 2);
}

TEST_F(ControllerTest, TheActionsOwnControlIsBoundAndReleased) {
  auto* action = AddAction<TKCLAction>(u"aBound", u"Viazané");
  // With control and menu item switched off, nothing is built for the action, so what follows
  // comes from the bound control alone.
  action->SetShowControl(false);
  action->SetShowMenuItem(false);
  auto* own = new TKCLButton(form.get());
  own->SetParent(form.get());
  // Only the part before the line break reaches the control's hint.
  action->SetHint(u"First line\r\nsecond");
  action->SetToolControl(own);
  auto* images = new TImageList(form.get());
  list->SetImages(images);
  Attach();
  EXPECT_EQ(own->Action(), action);
  EXPECT_EQ(own->Hint(), u"First line");
  EXPECT_TRUE(own->OnClick == action->StandardClickHandler());
  EXPECT_EQ(controller->BoundControls().size(), 1u);
  EXPECT_EQ(root->SubMenuImages, images);
  // The bound button stays on the form and is not moved into the box.
  EXPECT_TRUE(box->ControlCount() == 0);
  // Without the list the control is released and disabled.
  controller->SetActionList(nullptr);
  EXPECT_EQ(own->Action(), nullptr);
  EXPECT_FALSE(own->OnClick);
  EXPECT_FALSE(own->Enabled());
}

TEST_F(ControllerTest, FreeingTheBoxOrTheListLeavesNothingBehind) {
  AddAction<TKCLAction>(u"aOne");
  auto* apart = AddAction<TKCLAction>(u"aTwo");
  apart->SetKeepApart(true);
  Attach();
  // Deleted directly. A component leaves its owner's list in its destructor, so the form will not
  // free it a second time.
  delete box;
  box = nullptr;
  EXPECT_EQ(controller->ControlBox(), nullptr);
  EXPECT_EQ(controller->KeepApartBox(), nullptr);
  EXPECT_TRUE(controller->BuiltControls().empty());
  // The menu survives the box: one item, the separator and the kept-apart item.
  EXPECT_EQ(root->Count(), 3);
  // The actions belong to the form and live on, but without the list the controller has no items
  // to show.
  delete list;
  list = nullptr;
  EXPECT_EQ(controller->ActionList(), nullptr);
  EXPECT_EQ(root->Count(), 0);
}

TEST_F(ControllerTest, TheBusinessControllerBuildsTheBusinessClasses) {
  // A second controller on the same form. The fixture's own one is left unattached, so it does not
  // build into the same box.
  auto* kx = new TKxActionListController(form.get());
  AddAction<TKCLAction>(u"aButton");
  AddAction<TKxMultiAction>(u"aMulti")->Items().Add(u"A");
  AddAction<TKCLCustSeparatorAction>(u"aLine");
  AddAction<TKCLCustCheckAction>(u"aCheck");
  AddAction<TKCLAction>(u"aApart")->SetKeepApart(true);
  kx->SetActionList(list);
  kx->SetControlBox(box);
  std::vector<String> classes;
  for (TControl* control : kx->BuiltControls()) classes.push_back(control->ClassName());
  // The kept-apart button closes the list of built controls, although it sits in a box of its own.
  EXPECT_EQ(classes, (std::vector<String>{u"TKxButton", u"TKxComboButton", u"TKxPanel", u"TKxCheckBox", u"TKxButton"}));
  EXPECT_EQ(kx->KeepApartBox()->ClassName(), u"TKxControlBox");
  // Freed by hand while the box and list it was given still exist.
  delete kx;
}

TEST_F(ControllerTest, AToolBarBuiltFromActionsRendersToPng) {
  form->SetBounds(0, 0, 360, 300);
  form->SetCaption(u"Akcie");
  box->SetBounds(8, 8, 130, 240);
  box->SetLayoutType(TKCLCustControlBox::ltAutosize);
  AddAction<TKCLAction>(u"aNew", u"Nový");
  auto* multi = AddAction<TKxMultiAction>(u"maExport", u"Export");
  // Sets the character that parts the sub-items. The two added here contain none.
  multi->SetSubItemsDelimiter(u"|");
  multi->Items().Add(u"Excel");
  multi->Items().Add(u"CSV");
  AddAction<TKCLCustSeparatorAction>(u"aLine");
  AddAction<TKCLCustCheckAction>(u"aAll", u"Všetky riadky");
  auto* disabled = AddAction<TKCLAction>(u"aDelete", u"Zmazať");
  disabled->SetEnabled(false);
  AddAction<TKCLAction>(u"aClose", u"Zavrieť")->SetKeepApart(true);
  Attach();
  form->Show();
  // The variable names a path where the picture is to be kept. Without it the file goes to the
  // test's temporary directory. Just its existence is checked, not its pixels.
  const char* keep = std::getenv("KX_RENDER_KEEP");
  const std::string file = keep != nullptr ? std::string(keep)
                                           : (std::filesystem::path(::testing::TempDir()) / "kx-controller.png").string();
  RenderFormToPng(*form, Utf8ToString(file));
  EXPECT_TRUE(std::filesystem::exists(file));
  // The kept-apart box sits at the bottom of the box.
  TKCLCustControlBox* apart = controller->KeepApartBox();
  ASSERT_NE(apart, nullptr);
  // The 2 allows for the frame: with a client height of 240, a bottom edge from 238 on passes.
  EXPECT_GE(apart->Top() + apart->Height(), box->ClientHeight() - 2) << "at the bottom, within the frame";
  ASSERT_EQ(apart->ControlCount(), 1);
  EXPECT_EQ(apart->Height(), apart->Controls(0)->Top() + apart->Controls(0)->Height()) << "fitted to its button";
}

}  // namespace KCLActionListController_test
}  // namespace kx::test
