/*
 * Tests how an action feeds the clients linked to it and how it is run. Property changes travel
 * from the action to a menu item or control as long as that client has not set its own value. A
 * click or shortcut travels the other way, through the action list first and then to the action's
 * handler. TRuns logs which handlers ran and in which order, and the last test converts shortcuts
 * to text and back.
 */
#include "platform/ui/ActnList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menus.h"

namespace kx::test {
namespace {

// The handlers take the sender as an untyped pointer and ignore it; only the order of the entries
// matters.
struct TRuns {
  std::vector<std::string> Log;
  void Execute(void*) { Log.push_back("execute"); }
  void Other(void*) { Log.push_back("other"); }
};

class ActnListTest : public UiTest {};

TEST_F(ActnListTest, ALinkCarriesCaptionEnabledAndCheckedWhileTheClientStillFollows) {
  // Declared before its clients, the action is destroyed after them.
  TAction action(nullptr);
  action.SetCaption(u"&Send");
  TMenuItem item(nullptr);
  TControl control(nullptr);
  item.SetAction(&action);
  control.SetAction(&action);
  EXPECT_EQ(item.Caption(), u"&Send");
  EXPECT_EQ(control.Caption(), u"&Send");

  action.SetCaption(u"Send &all");
  action.SetEnabled(false);
  action.SetChecked(true);
  EXPECT_EQ(item.Caption(), u"Send &all");
  EXPECT_FALSE(item.Enabled());
  EXPECT_TRUE(item.Checked());
  EXPECT_EQ(control.Caption(), u"Send &all");
  EXPECT_FALSE(control.Enabled());

  // A client that set its own value keeps it; the others still follow.
  item.SetCaption(u"Mine");
  control.SetHint(u"Own hint");
  action.SetCaption(u"Later");
  action.SetHint(u"Action hint");
  action.SetEnabled(true);
  action.SetChecked(false);
  EXPECT_EQ(item.Caption(), u"Mine");
  EXPECT_EQ(control.Caption(), u"Later");
  EXPECT_EQ(control.Hint(), u"Own hint");
  EXPECT_EQ(item.Hint(), u"Action hint");
  EXPECT_TRUE(item.Enabled());
  EXPECT_TRUE(control.Enabled());
  EXPECT_FALSE(item.Checked());
}

TEST_F(ActnListTest, ClickingAClientRunsTheActionThroughItsList) {
  TRuns runs;
  TActionList list(nullptr);
  TAction action(nullptr);
  action.SetActionList(&list);
  action.SetOnExecute(TNotifyEvent::Of<&TRuns::Execute>(&runs));
  TControl control(nullptr);
  control.SetAction(&action);
  // Linking hands the action's handler to the client, and this equality is what marks the click as
  // belonging to the action.
  EXPECT_EQ(control.OnClick, action.OnExecute);

  control.Click();
  EXPECT_EQ(runs.Log, (std::vector<std::string>{"execute"}));

  // The list decides first: a handled action does not run its own handler.
  list.OnExecute = [&](TBasicAction* AAction, bool& AHandled) {
    // The question mark would show that the list was handed some other action.
    runs.Log.push_back(AAction == &action ? "list" : "?");
    AHandled = true;
  };
  control.Click();
  // The log is now "execute", "list". Had the action's own handler still run, "execute" would be
  // the last entry again.
  EXPECT_EQ(runs.Log.back(), "list");
  list.OnExecute = nullptr;

  // A disabled action runs nothing; an auto-check action toggles when it runs.
  runs.Log.clear();
  action.SetEnabled(false);
  EXPECT_FALSE(action.Execute());
  action.SetEnabled(true);
  action.SetAutoCheck(true);
  EXPECT_TRUE(action.Execute());
  EXPECT_TRUE(action.Checked());
  // The log was emptied before the disabled attempt, so exactly one entry proves that only the
  // second Execute reached the handler.
  EXPECT_EQ(runs.Log, (std::vector<std::string>{"execute"}));

  // A click handler of the client's own wins over the action.
  control.OnClick = TNotifyEvent::Of<&TRuns::Other>(&runs);
  control.Click();
  EXPECT_EQ(runs.Log.back(), "other");
}

TEST_F(ActnListTest, ShortCutsRunTheEnabledActionAndGroupsCheckOneAtATime) {
  TRuns runs;
  TActionList list(nullptr);
  TAction a(nullptr), b(nullptr);
  a.SetActionList(&list);
  b.SetActionList(&list);
  a.SetShortCut(TextToShortCut(u"Ctrl+S"));
  a.SetOnExecute(TNotifyEvent::Of<&TRuns::Execute>(&runs));
  // Despite its name, IsShortCut runs the action it finds. The log size below counts this: of
  // three calls only the first matches an enabled action, so there is one entry.
  EXPECT_TRUE(list.IsShortCut(ShortCut('S', {ssCtrl})));
  EXPECT_FALSE(list.IsShortCut(ShortCut('S', {})));
  a.SetEnabled(false);
  EXPECT_FALSE(list.IsShortCut(ShortCut('S', {ssCtrl})));
  EXPECT_EQ(runs.Log.size(), 1u);

  a.SetGroupIndex(1);
  b.SetGroupIndex(1);
  a.SetChecked(true);
  // Both actions have group index 1, so checking b takes the check away from a.
  b.SetChecked(true);
  EXPECT_FALSE(a.Checked());
  EXPECT_TRUE(b.Checked());
  EXPECT_EQ(list.ActionCount(), 2);
  // Indexes count from 0 in the order in which the actions joined the list.
  EXPECT_EQ(b.Index(), 1);
}

struct TShortCutCase {
  TShortCut Value;
  const char16_t* Text;
};

TEST_F(ActnListTest, ShortCutTextsBothWays) {
  const TShortCutCase cases[] = {
      {ShortCut('S', {ssCtrl}), u"Ctrl+S"},
      {ShortCut(VK_F5, {ssShift, ssCtrl}), u"Shift+Ctrl+F5"},
      {ShortCut(VK_DELETE, {}), u"Del"},
      {ShortCut(VK_RETURN, {ssAlt}), u"Alt+Enter"},
      {ShortCut(VK_INSERT, {ssShift}), u"Shift+Ins"},
      {ShortCut(VK_BACK, {ssAlt}), u"Alt+BkSp"},
      {ShortCut(VK_NEXT, {}), u"PgDn"},
      {ShortCut('7', {ssCtrl}), u"Ctrl+7"},
      {ShortCut(VK_NUMPAD0 + 3, {}), u"Num 3"},
      {ShortCut(VK_F12, {}), u"F12"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShortCutToText(c.Value), c.Text);
    // The text goes back to the same value, so each row is tested both ways. The message narrows
    // the characters one by one, which is enough for these plain texts.
    EXPECT_EQ(TextToShortCut(c.Text), c.Value) << std::string(c.Text, c.Text + String(c.Text).size());
  }
  // Texts are read without regard to case; '^' stands for Ctrl; what names no key is no short cut.
  EXPECT_EQ(TextToShortCut(u"ctrl+shift+a"), ShortCut('A', {ssCtrl, ssShift}));
  EXPECT_EQ(TextToShortCut(u"^C"), ShortCut('C', {ssCtrl}));
  EXPECT_EQ(TextToShortCut(u"Ctrl+"), scNone);
  // One unknown modifier spoils the whole text; it is not read as a plain X.
  EXPECT_EQ(TextToShortCut(u"Hyper+X"), scNone);
  // A key without a name gives no text at all, not a lone "Ctrl+".
  EXPECT_EQ(ShortCutToText(ShortCut(0xE7, {ssCtrl})), u"");
  std::uint16_t key = 0;
  TShiftState shift;
  ShortCutToKey(ShortCut(VK_F5, {ssAlt}), key, shift);
  EXPECT_EQ(key, VK_F5);
  EXPECT_EQ(shift, (TShiftState{ssAlt}));
}

}  // namespace
}  // namespace kx::test
