/*
 * Exercises menu items without any real menu on screen: building the tree, looking items up,
 * firing shortcuts, grouping radio items and mirroring an action. Each test builds its own menu or
 * item, and the fixture's helper hangs new items under a given parent. Clicks are observed through
 * a small recorder bound as the event handler.
 */
#include "platform/ui/Menus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/ui/DisplayBackend.h"

namespace kx::test {
namespace {

struct TClicked {
  std::vector<TObject*> Senders;
  void Click(void* ASender) { Senders.push_back(static_cast<TObject*>(ASender)); }
};

class MenusTest : public UiTest {
 protected:
  void TearDown() override {
    SetDisplayBackend(nullptr);
    UiTest::TearDown();
  }
  // The item is created without an owner and then added to its parent, so its place in the tree
  // comes from Add alone.
  TMenuItem* NewItem(TMenuItem* AParent, StringView ACaption) {
    auto* item = new TMenuItem(nullptr);
    item->SetCaption(String(ACaption));
    AParent->Add(item);
    return item;
  }
};

TEST_F(MenusTest, ItemsFormATreeFoundByCaptionCommandAndShortCut) {
  TMainMenu menu(nullptr);
  std::vector<bool> rebuilds;
  menu.OnChange = [&](TMenuItem*, bool ARebuild) { rebuilds.push_back(ARebuild); };
  TMenuItem* file = NewItem(menu.Items(), u"&File");
  TMenuItem* open = NewItem(file, u"&Open...");
  TMenuItem* line = NewItem(file, u"-");
  TMenuItem* exit = NewItem(file, u"E&xit");
  exit->SetShortCut(TextToShortCut(u"Alt+F4"));
  // Find disregards the ampersand and the letter case: "file" matches "&File".
  EXPECT_EQ(menu.Items()->Find(u"file"), file);
  EXPECT_EQ(file->Find(u"Open..."), open);
  EXPECT_TRUE(line->IsLine());
  EXPECT_EQ(exit->MenuIndex(), 2);
  EXPECT_EQ(menu.FindItem(exit->Command()), exit);
  EXPECT_EQ(exit->GetParentMenu(), &menu);
  EXPECT_FALSE(rebuilds.empty());

  TClicked clicked;
  exit->OnClick = TNotifyEvent::Of<&TClicked::Click>(&clicked);
  // IsShortCut also runs the item it finds: the sender list checked below holds one entry, from
  // this call. With the parent disabled, the second call finds nothing and clicks nothing.
  EXPECT_TRUE(menu.IsShortCut(TextToShortCut(u"Alt+F4")));
  file->SetEnabled(false);
  EXPECT_FALSE(menu.IsShortCut(TextToShortCut(u"Alt+F4")));
  EXPECT_EQ(clicked.Senders, (std::vector<TObject*>{exit}));

  // The order becomes exit, open, line, so index 9 is out of range for three items.
  exit->SetMenuIndex(0);
  EXPECT_EQ(file->Items(0), exit);
  try {
    file->Items(9);
    FAIL();
  } catch (const EMenuError& e) {
    EXPECT_EQ(e.Message(), u"Menu index out of range");
  }
  // An item that already has a parent cannot be added again. Deleting it takes it out of its
  // parent, leaving two of three.
  EXPECT_THROW(file->Add(open), EMenuError);
  delete open;
  EXPECT_EQ(file->Count(), 2);
}

TEST_F(MenusTest, RadioItemsOfAGroupCheckOneAtATimeAndAutoCheckToggles) {
  TPopupMenu menu(nullptr);
  TMenuItem* a = NewItem(menu.Items(), u"A");
  TMenuItem* b = NewItem(menu.Items(), u"B");
  TMenuItem* c = NewItem(menu.Items(), u"C");
  for (TMenuItem* item : {a, b, c}) {
    item->SetRadioItem(true);
    item->SetGroupIndex(1);
  }
  // With c in group 2, checking b clears only a.
  c->SetGroupIndex(2);
  a->SetChecked(true);
  c->SetChecked(true);
  b->SetChecked(true);
  EXPECT_FALSE(a->Checked());
  EXPECT_TRUE(b->Checked());
  EXPECT_TRUE(c->Checked());

  TMenuItem* toggle = NewItem(menu.Items(), u"Toggle");
  toggle->SetAutoCheck(true);
  toggle->Click();
  EXPECT_TRUE(toggle->Checked());
  toggle->Click();
  EXPECT_FALSE(toggle->Checked());
  // One default per menu: making a the default takes it from toggle.
  toggle->SetDefault(true);
  a->SetDefault(true);
  EXPECT_FALSE(toggle->Default());
}

TEST_F(MenusTest, AMenuItemCopiesTheActionsPropertiesAndForgetsAFreedAction) {
  auto* action = new TAction(nullptr);
  action->SetCaption(u"Print");
  action->SetHint(u"Prints");
  action->SetImageIndex(3);
  action->SetShortCut(TextToShortCut(u"Ctrl+P"));
  action->SetHelpContext(12);
  action->SetVisible(false);
  TMenuItem item(nullptr);
  item.SetAction(action);
  EXPECT_EQ(item.Caption(), u"Print");
  EXPECT_EQ(item.Hint(), u"Prints");
  EXPECT_EQ(item.ImageIndex(), 3);
  EXPECT_EQ(ShortCutToText(item.ShortCut()), u"Ctrl+P");
  EXPECT_EQ(item.HelpContext(), 12);
  EXPECT_FALSE(item.Visible());
  delete action;
  EXPECT_EQ(item.Action(), nullptr);
  // With the action freed, a click must still get through without touching it.
  item.Click();
}

}  // namespace
}  // namespace kx::test
