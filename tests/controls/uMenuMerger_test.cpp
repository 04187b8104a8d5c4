#include "controls/uMenuMerger.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ControlsTestSupport.h"
#include "controls/uKxMainMenu.h"
#include "fakes/ExceptionText.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/ActnList.h"

namespace kx::test {
namespace {

// One item of a menu written as a tree: name, caption and sub-items.
struct TItemSpec {
  const char* Name;
  const char* Caption;
  std::initializer_list<TItemSpec> Items = {};
};

TMenuItem* AddItem(TComponent* AOwner, TMenuItem* AParent, const TItemSpec& ASpec) {
  auto* item = new TMenuItem(AOwner);
  item->SetName(Utf8ToString(ASpec.Name));
  item->SetCaption(Utf8ToString(ASpec.Caption));
  AParent->Add(item);
  for (const TItemSpec& child : ASpec.Items) AddItem(AOwner, item, child);
  return item;
}

void Fill(TMenu& AMenu, TComponent* AOwner, std::initializer_list<TItemSpec> AItems) {
  for (const TItemSpec& spec : AItems) AddItem(AOwner, AMenu.Items(), spec);
}

// "Name:Caption[children] ..." of the items below AItem.
std::string Tree(const TMenuItem* AItem) {
  std::string text;
  for (int i = 0; i < AItem->Count(); ++i) {
    const TMenuItem* item = AItem->Items(i);
    if (!text.empty()) text += ' ';
    text += StringToUtf8(item->GetName()) + ':' + StringToUtf8(item->Caption());
    if (item->Count() > 0) text += '[' + Tree(item) + ']';
  }
  return text;
}

class Clicks : public TObject {
 public:
  void Clicked(void*) { ++count; }
  int count = 0;
};

// A main form with its menu, and a frame whose menu is merged into it. The form's own items
// belong to the menu, so the items that merges create (owned by the form) never clash by name.
class MenuMergerTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    form = std::make_unique<TComponent>(nullptr);
    frame = std::make_unique<TComponent>(nullptr);
    target = new TKxMainMenu(form.get());
    source = new TMainMenu(frame.get());
    Fill(*target, target, {{"File", "&Súbor", {{"Open", "Otvoriť"}, {"Close", "Zavrieť"}}}, {"Help", "Pomoc"}});
  }
  void TearDown() override {
    // The merges a test leaves are not what it checks.
    while (target->Merger() != nullptr && target->Merger()->MergeCount() > 0) target->UnMerge();
    frame.reset();
    form.reset();
    ControlsTest::TearDown();
  }
  TMenuItem* Target(const char* AName) { return FindMenuItemByName(Utf8ToString(AName), target->Items()); }
  TMenuItem* Source(const char* AName) { return FindMenuItemByName(Utf8ToString(AName), source->Items()); }

  std::unique_ptr<TComponent> form;
  std::unique_ptr<TComponent> frame;
  TKxMainMenu* target = nullptr;
  TMainMenu* source = nullptr;
};

TEST_F(MenuMergerTest, FindsItemsDepthFirstWithoutRegardToCase) {
  // Two items of one name: the second belongs to no component, as names are unique per owner.
  Fill(*source, frame.get(), {{"A", "a", {{"Deep", "first"}}}, {"B", "b"}});
  AddItem(nullptr, source->Items(), {"Deep", "second"});
  EXPECT_EQ(FindMenuItemByName(u"deep", source->Items())->Caption(), u"first");
  EXPECT_EQ(FindMenuItemByName(u"B", source->Items())->Caption(), u"b");
  // The item searched below is not itself a candidate.
  EXPECT_EQ(FindMenuItemByName(u"A", Source("A")), nullptr);
  EXPECT_EQ(FindMenuItemByName(u"Missing", source->Items()), nullptr);
  EXPECT_EQ(FindMenuItemByName(u"A", nullptr), nullptr);
  EXPECT_EQ(TKxMainMenu::MenuItemByName(u"DEEP", source->Items())->Caption(), u"first");
}

TEST_F(MenuMergerTest, ASameNameTopItemTakesCaptionAndPropertiesAndGetsOnlyCaptionAndBreakBack) {
  Fill(*source, frame.get(), {{"File", "&Agenda", {{"Export", "Export"}}}});
  Clicks clicks;
  TMenuItem* file = Source("File");
  file->SetBreak(mbBarBreak);
  file->SetEnabled(false);
  file->SetHint(u"agenda");
  file->SetHelpContext(12);
  file->OnClick = TNotifyEvent::Of<&Clicks::Clicked>(&clicks);

  target->Merge(source);
  EXPECT_EQ(Tree(target->Items()), "File:&Agenda[Open:Otvoriť Close:Zavrieť Export:Export] Help:Pomoc");
  TMenuItem* merged = Target("File");
  EXPECT_EQ(merged->Break(), mbBarBreak);
  EXPECT_FALSE(merged->Enabled());
  EXPECT_EQ(merged->Hint(), u"agenda");
  EXPECT_EQ(merged->HelpContext(), 12);
  // The new item belongs to the form, under the source item's name.
  EXPECT_EQ(Target("Export")->Owner(), form.get());

  target->UnMerge();
  EXPECT_EQ(Tree(target->Items()), "File:&Súbor[Open:Otvoriť Close:Zavrieť] Help:Pomoc");
  EXPECT_EQ(merged->Break(), mbNone);
  // Everything but caption and break stays as merged.
  EXPECT_FALSE(merged->Enabled());
  EXPECT_EQ(merged->Hint(), u"agenda");
  merged->SetEnabled(true);
  merged->Click();
  EXPECT_EQ(clicks.count, 1);
}

TEST_F(MenuMergerTest, RightmostItemsStayLastAtEveryLevelAndGetTheirMarkBack) {
  Fill(*source, frame.get(),
       {{"Window", ">Okno", {{"Cascade", ">Kaskáda"}, {"Tile", "Dlaždice"}}},
        {"File", "Agenda", {{"Print", ">Tlač"}, {"Export", "Export"}}},
        {"Records", "Záznamy"}});
  target->Merge(source);
  EXPECT_EQ(Tree(target->Items()),
            "File:Agenda[Open:Otvoriť Close:Zavrieť Export:Export Print:Tlač] Help:Pomoc Records:Záznamy "
            "Window:Okno[Tile:Dlaždice Cascade:Kaskáda]");

  // The state the user gave the merged items goes back to the source, the ">" with it.
  Target("Cascade")->SetChecked(true);
  Target("Records")->SetEnabled(false);
  Source("Window")->SetCaption(u"changed");
  target->UnMerge();
  EXPECT_EQ(Tree(target->Items()), "File:&Súbor[Open:Otvoriť Close:Zavrieť] Help:Pomoc");
  EXPECT_EQ(Tree(source->Items()),
            "Window:>Okno[Cascade:>Kaskáda Tile:Dlaždice] File:Agenda[Print:>Tlač Export:Export] Records:Záznamy");
  EXPECT_TRUE(Source("Cascade")->Checked());
  EXPECT_FALSE(Source("Records")->Enabled());
}

TEST_F(MenuMergerTest, TwoMergesAndOneUnMergeRemoveOnlyTheSecond) {
  Fill(*source, frame.get(), {{"Records", "Záznamy"}, {"File", "Agenda", {{"Export", "Export"}}}});
  TComponent otherFrame(nullptr);
  TMainMenu second(&otherFrame);
  Fill(second, &otherFrame, {{"Tools", "Nástroje"}, {"File", "Druhá", {{"Import", "Import"}}}});

  target->Merge(source);
  target->Merge(&second);
  EXPECT_EQ(Tree(target->Items()),
            "File:Druhá[Open:Otvoriť Close:Zavrieť Export:Export Import:Import] Help:Pomoc Records:Záznamy Tools:Nástroje");
  target->UnMerge();
  EXPECT_EQ(Tree(target->Items()), "File:Agenda[Open:Otvoriť Close:Zavrieť Export:Export] Help:Pomoc Records:Záznamy");
  target->UnMerge();
  EXPECT_EQ(Tree(target->Items()), "File:&Súbor[Open:Otvoriť Close:Zavrieť] Help:Pomoc");
}

TEST_F(MenuMergerTest, UnMergeWithNothingMergedDoesNothingAndLeftMergesFailTheCheck) {
  target->UnMerge();
  EXPECT_EQ(Tree(target->Items()), "File:&Súbor[Open:Otvoriť Close:Zavrieť] Help:Pomoc");
  target->UnMergeAll();

  Fill(*source, frame.get(), {{"Records", "Záznamy"}});
  target->Merge(source);
  EXPECT_EQ(MessageOf<Exception>([&] { target->UnMergeAll(); }), SMenuMergerInconsistency);
  // The check undoes nothing.
  EXPECT_EQ(target->Merger()->MergeCount(), 1);
  EXPECT_NE(Target("Records"), nullptr);
  target->UnMerge();
  target->UnMergeAll();
}

TEST_F(MenuMergerTest, ANameDifferingOnlyInCaseIsAddedAsANewItem) {
  Fill(*source, frame.get(), {{"FILE", "Veľké"}});
  target->Merge(source);
  EXPECT_EQ(Tree(target->Items()), "File:&Súbor[Open:Otvoriť Close:Zavrieť] Help:Pomoc FILE:Veľké");
}

// The menus that hold the clones of the target, in the order of their merges.
std::vector<TMenu*> CloneMenus(const TComponent& AMenu) {
  std::vector<TMenu*> menus;
  for (int i = 0; i < AMenu.ComponentCount(); ++i)
    if (auto* menu = dynamic_cast<TMenu*>(AMenu.Components(i))) menus.push_back(menu);
  return menus;
}

TEST_F(MenuMergerTest, TheCloneOfTheTargetIsNamedByTheMergeCodeAndStaysWithTheTargetMenu) {
  Fill(*source, frame.get(), {{"Records", "Záznamy"}});
  target->Merge(source);
  ASSERT_EQ(CloneMenus(*target).size(), 1u);
  TMenu* clone = CloneMenus(*target)[0];
  ASSERT_EQ(clone->Items()->Count(), 2);
  const String name = clone->Items()->Items(0)->GetName();
  // "M", 26 characters of a packed GUID, then the name of the item cloned.
  ASSERT_EQ(name.size(), 1u + 26u + 4u);
  EXPECT_EQ(name[0], u'M');
  EXPECT_EQ(name.substr(27), u"File");
  EXPECT_EQ(clone->Items()->Items(0)->Items(1)->GetName(), name.substr(0, 27) + u"Close");
  EXPECT_EQ(clone->Items()->Items(0)->Caption(), u"&Súbor");
  target->UnMerge();
  EXPECT_EQ(CloneMenus(*target).size(), 1u);

  // Every merge has a code of its own.
  target->Merge(source);
  ASSERT_EQ(CloneMenus(*target).size(), 2u);
  EXPECT_NE(CloneMenus(*target)[1]->Items()->Items(0)->GetName().substr(0, 27), name.substr(0, 27));
}

TEST_F(MenuMergerTest, AFailingMergeIsUnMergedBeforeTheErrorPropagates) {
  // The form already owns a component named like the second new item: its creation fails.
  TComponent clash(form.get());
  clash.SetName(u"Tools");
  Fill(*source, frame.get(), {{"File", "Agenda", {{"Export", "Export"}}}, {"Tools", "Nástroje"}});
  EXPECT_THROW(target->Merge(source), EComponentError);
  EXPECT_EQ(Tree(target->Items()), "File:&Súbor[Open:Otvoriť Close:Zavrieť] Help:Pomoc");
  EXPECT_EQ(target->Merger()->MergeCount(), 0);
  EXPECT_EQ(Source("Export")->Caption(), u"Export");
}

TEST_F(MenuMergerTest, AMergeNeedsAnOwnerForItsItems) {
  TKxMainMenu lone(nullptr);
  Fill(*source, frame.get(), {{"Records", "Záznamy"}});
  EXPECT_THROW(lone.Merge(source), EAssertionFailed);
}

TEST_F(MenuMergerTest, FreeRaisesWithMergesLeftAndTheOwnerFreesSilently) {
  Fill(*source, frame.get(), {{"Records", "Záznamy"}});
  target->Merge(source);
  EXPECT_EQ(MessageOf<Exception>([&] { target->Free(); }), SMenuMergerInconsistency);
  // Still there, still merged.
  ASSERT_EQ(form->ComponentCount(), 2);
  EXPECT_EQ(form->Components(0), target);
  target->UnMerge();

  auto* other = new TKxMainMenu(form.get());
  other->Free();
  EXPECT_EQ(form->ComponentCount(), 1);

  // Freed with its owner, merges left: nothing raises.
  auto* owned = new TKxMainMenu(form.get());
  Fill(*owned, owned, {{"File", "Súbor"}});
  TComponent third(nullptr);
  TMainMenu menu(&third);
  Fill(menu, &third, {{"Extra", "Extra"}});
  owned->Merge(&menu);
  EXPECT_NO_THROW(delete owned);
}

TEST_F(MenuMergerTest, ActionsAreCopiedWithTheOtherProperties) {
  TAction action(frame.get());
  action.SetCaption(u"Akcia");
  Fill(*source, frame.get(), {{"Act", "x"}});
  Source("Act")->SetAction(&action);
  target->Merge(source);
  EXPECT_EQ(Target("Act")->Action(), &action);
  EXPECT_EQ(Target("Act")->Caption(), u"Akcia");
}

}  // namespace
}  // namespace kx::test
