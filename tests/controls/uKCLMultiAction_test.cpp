/*
 * Tests actions that turn a list of text choices into a menu item with sub items and short cuts,
 * and that run a choice by its zero-based index. The fixture builds a main form, an action list
 * and one action, and TRecorder notes which handlers were called. Menus come from CreateMenuItem;
 * a click on a choice normally reaches the recorder only after ProcessMessages, while Execute,
 * ExecuteItem and the extended short cuts run at once. The second fixture adds an application
 * context with a recording profiler and dialogs that run a real modal loop.
 */
#include "controls/uKCLMultiAction.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ControlsTestSupport.h"
#include "app/KxDialogs.h"
#include "controls/fChoice.h"
#include "controls/uKxMultiAction.h"
#include "fakes/FakeServiceContext.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Forms.h"

namespace kx::test {
namespace KCLMultiAction_test {

// What a test's handlers saw, in order.
struct TRecorder {
  // Tests compare the whole vector, so a missing, extra or swapped call shows up.
  std::vector<String> Calls;
  // The index is part of the text: index 2 is logged as "item 2", so a wrong choice differs from
  // the right one.
  void ExecuteItem(TObject*, int AIndex) { Calls.push_back(u"item " + IntToStr(AIndex)); }
  // Has no index to log, which sets an OnExecute call apart from an OnExecuteItem call.
  void Execute(void*) { Calls.push_back(u"execute"); }
};

// One menu item as the tests compare it.
struct TItemView {
  String Caption;
  String ShortCut;
  // The index of the choice the item runs. The "..." item has -1, but the separator has 0, so a 0
  // alone does not mark the first choice.
  std::int64_t Tag;
  bool Visible;
  friend bool operator==(const TItemView&, const TItemView&) = default;
  // Makes a failed comparison readable; the strings go through UTF-8 because the stream takes
  // narrow characters.
  friend std::ostream& operator<<(std::ostream& AOut, const TItemView& AItem) {
    return AOut << StringToUtf8(AItem.Caption) << " [" << StringToUtf8(AItem.ShortCut) << "] tag " << AItem.Tag
                << (AItem.Visible ? "" : " hidden");
  }
};

// Reads one level only, so a nested menu is checked by passing the sub item. An item without sub
// items gives an empty vector.
std::vector<TItemView> Children(TMenuItem* AItem) {
  std::vector<TItemView> result;
  for (int i = 0; i < AItem->Count(); ++i) {
    TMenuItem* child = AItem->Items(i);
    result.push_back({child->Caption(), ShortCutToText(child->ShortCut()), child->GetTag(), child->Visible()});
  }
  return result;
}

class MultiActionTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    mainForm = std::make_unique<TForm>(nullptr);
    // The application keeps only a pointer, so TearDown takes it back before the form is
    // destroyed.
    Application()->SetMainForm(mainForm.get());
    list = std::make_unique<TActionList>(nullptr);
    // Owned by the list: list.reset() in TearDown deletes the action too, and this raw pointer is
    // dead from then on.
    action = new TKCLMultiAction(list.get());
    action->SetName(u"maPrint");
    action->SetActionList(list.get());
    action->SetCaption(u"Print");
    action->OnExecuteItem = TComboButtonOnClickEvent::Of<&TRecorder::ExecuteItem>(&recorder);
  }
  void TearDown() override {
    list.reset();
    // A test's lambda refers to local variables that are gone by now, so the handler is cleared
    // before pending messages run.
    Application()->OnActionExecute = nullptr;
    // Empties the queue, so that messages left by one test do not run in the next.
    Application()->ProcessMessages();
    Application()->SetMainForm(nullptr);
    mainForm.reset();
    ControlsTest::TearDown();
  }
  // Replaces the whole list. The position of a string in AChoices is the index that the handler
  // receives and that the menu item keeps in its tag.
  void SetChoices(std::vector<String> AChoices) {
    TStringList lines;
    for (const String& choice : AChoices) lines.Add(choice);
    action->SetItems(lines);
  }
  std::unique_ptr<TForm> mainForm;
  std::unique_ptr<TActionList> list;
  TKCLMultiAction* action = nullptr;
  // A member rather than a local, because the action's handler points to it from SetUp until the
  // list is destroyed.
  TRecorder recorder;
};

TEST_F(MultiActionTest, TheMenuCarriesTheShortCutsOfTheChoices) {
  struct Case {
    const char* Name;
    bool CtrlNumbers;
    bool ShiftModify;
    std::vector<TItemView> Expected;
  };
  // With numbers, choice i gets Ctrl+(i+1), so index 2 has Ctrl+3, and F5 moves to a hidden last
  // item with tag 0. Without numbers the first choice carries F5 itself and the others have none.
  // The separator and the "Print..." item with Shift+F5 come with Shift modify and are missing
  // from the last row.
  const Case cases[] = {
      {"CtrlNumbers",
       true,
       true,
       {{u"A", u"Ctrl+1", 0, true},
        {u"B", u"Ctrl+2", 1, true},
        {u"C", u"Ctrl+3", 2, true},
        {u"-", u"", 0, true},
        {u"Print...", u"Shift+F5", -1, true},
        {u"A", u"F5", 0, false}}},
      {"FirstChoiceOnly",
       false,
       true,
       {{u"A", u"F5", 0, true}, {u"B", u"", 1, true}, {u"C", u"", 2, true}, {u"-", u"", 0, true},
        {u"Print...", u"Shift+F5", -1, true}}},
      {"NoShiftModify", false, false, {{u"A", u"F5", 0, true}, {u"B", u"", 1, true}, {u"C", u"", 2, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    action->SetShortCut(TextToShortCut(u"F5"));
    action->SetShortCutCtrlNumber(c.CtrlNumbers);
    action->SetEnableShiftModify(c.ShiftModify);
    SetChoices({u"A", u"B", u"C"});
    // No parent takes the item, so the test owns it and deletes it before the next row changes the
    // action.
    std::unique_ptr<TMenuItem> item(action->CreateMenuItem());
    EXPECT_EQ(item->Caption(), u"Print");
    // An item with sub items carries no short cut itself; F5 sits on one of the children in each
    // row.
    EXPECT_EQ(item->ShortCut(), 0);
    EXPECT_EQ(Children(item.get()), c.Expected);
  }
}

// The sub items are the choices at 0 to 2, the separator at 3, the "..." item at 4 and the hidden
// F5 item at 5. Positions 4 and 5 rely on Shift modify being on without the test setting it.
TEST_F(MultiActionTest, ChoicesRunFromTheirItemsAndTheHiddenOne) {
  action->SetShortCut(TextToShortCut(u"F5"));
  action->SetShortCutCtrlNumber(true);
  SetChoices({u"A", u"B", u"C"});
  std::unique_ptr<TMenuItem> item(action->CreateMenuItem());
  // The menu control's handler is the action's own until the next action change: the choice
  // runs after the present message.
  item->Items(1)->Click();
  EXPECT_TRUE(recorder.Calls.empty());
  Application()->ProcessMessages();
  // The hidden item has tag 0, so its click runs the first choice and is logged as "item 0".
  item->Items(5)->Click();
  Application()->ProcessMessages();
  EXPECT_EQ(recorder.Calls, (std::vector<String>{u"item 1", u"item 0"}));
  // The "..." item asks the base control for a choice, which it cannot give.
  try {
    // Raises from within the click, without ProcessMessages, unlike the choices above.
    item->Items(4)->Click();
    // Reached only when the click returns normally; without it, a missing exception would go
    // unnoticed.
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), u"Choice is not a supported method in class TKCLMultiMenuControl.");
  }
}

// One choice needs no sub menu: the item itself takes F5, and its click runs index 0. There is no
// separator or "..." item either, as Count is 0.
TEST_F(MultiActionTest, ASingleChoiceIsTheActionsOwnItem) {
  action->SetShortCut(TextToShortCut(u"F5"));
  SetChoices({u"Only"});
  std::unique_ptr<TMenuItem> item(action->CreateMenuItem());
  EXPECT_EQ(item->Count(), 0);
  EXPECT_EQ(ShortCutToText(item->ShortCut()), u"F5");
  item->Click();
  Application()->ProcessMessages();
  EXPECT_EQ(recorder.Calls, (std::vector<String>{u"item 0"}));
}

// The text before the delimiter names the sub menu, the text after it the item. The doubled
// delimiter in "Report||Detail" makes no empty level in between. Tags keep the index in the flat
// list, so "Close" has tag 2 although it is only the second item of the root.
TEST_F(MultiActionTest, ADelimiterNestsChoicesIntoOneSubMenu) {
  action->SetSubItemsDelimiter(u"|");
  SetChoices({u"Report|Summary", u"Report||Detail", u"Close"});
  std::unique_ptr<TMenuItem> item(action->CreateMenuItem());
  ASSERT_EQ(item->Count(), 2);
  TMenuItem* report = item->Items(0);
  EXPECT_EQ(report->Caption(), u"Report");
  EXPECT_EQ(Children(report), (std::vector<TItemView>{{u"Summary", u"", 0, true}, {u"Detail", u"", 1, true}}));
  EXPECT_EQ(item->Items(1)->GetTag(), 2);
}

// Line i of the extended short cuts belongs to choice i: the empty line leaves Ctrl+1 alone, "no
// key" takes Ctrl+2 away, and "Ctrl+K" replaces Ctrl+3.
TEST_F(MultiActionTest, ExtendedShortCutsOverrideAndAnswerTheirKeys) {
  action->SetShortCut(TextToShortCut(u"F5"));
  action->SetShortCutCtrlNumber(true);
  TStringList keys;
  keys.Add(u"");
  keys.Add(u"no key");
  keys.Add(u"Ctrl+K");
  action->SetExtendedShortCuts(keys);
  // A text that is no short cut is kept as 0, the value for none, and not skipped; otherwise
  // "Ctrl+K" would move up to choice 1.
  EXPECT_EQ(action->ExtendedShortCuts().ShortCuts(1), 0);
  SetChoices({u"A", u"B", u"C"});
  std::unique_ptr<TMenuItem> item(action->CreateMenuItem());
  EXPECT_EQ(ShortCutToText(item->Items(0)->ShortCut()), u"Ctrl+1") << "an empty line keeps the number";
  EXPECT_EQ(ShortCutToText(item->Items(1)->ShortCut()), u"") << "a line that is no short cut gives none";
  EXPECT_EQ(ShortCutToText(item->Items(2)->ShortCut()), u"Ctrl+K");

  // The action finds the choice from the key and runs index 2 at once, with no menu click and no
  // ProcessMessages.
  EXPECT_TRUE(action->HandleExtendedShortCuts(TextToShortCut(u"Ctrl+K"), {}));
  EXPECT_FALSE(action->HandleExtendedShortCuts(TextToShortCut(u"Ctrl+J"), {}));
  // A disabled action refuses even a key it knows, so the log below stays at one entry.
  action->SetEnabled(false);
  EXPECT_FALSE(action->HandleExtendedShortCuts(TextToShortCut(u"Ctrl+K"), {}));
  EXPECT_EQ(recorder.Calls, (std::vector<String>{u"item 2"}));
}

// One item serves the whole test; the action updates its sub items when Enabled changes. They are
// fetched again after each change, since a pointer taken earlier may no longer be valid.
TEST_F(MultiActionTest, DisablingDropsTheShortCutsFromTheRebuiltMenu) {
  action->SetShortCut(TextToShortCut(u"F5"));
  action->SetShortCutCtrlNumber(true);
  action->SetClearShortCutWhenDisable(true);
  SetChoices({u"A", u"B"});
  std::unique_ptr<TMenuItem> item(action->CreateMenuItem());
  ASSERT_EQ(ShortCutToText(item->Items(0)->ShortCut()), u"Ctrl+1");
  action->SetEnabled(false);
  for (const TItemView& child : Children(item.get())) EXPECT_EQ(child.ShortCut, u"") << child;
  action->SetEnabled(true);
  EXPECT_EQ(ShortCutToText(item->Items(0)->ShortCut()), u"Ctrl+1");
}

TEST_F(MultiActionTest, AMenuOfSeveralChoicesNeedsTheControlLinked) {
  TKCLMultiMenuControl control(nullptr);
  TMenuItem root(nullptr);
  // Declared after root and so destroyed before it, which takes it off its owner's list before
  // root deletes what it owns.
  TKCLMultiMenuControl owned(&root);
  TStringList lines;
  lines.Add(u"A");
  lines.Add(u"B");
  try {
    owned.SetItems(lines);
    FAIL() << "no assertion";
  } catch (const EAssertionFailed& E) {
    // The full text is compared, so the unit path and the number 495 are part of what must stay
    // the same.
    EXPECT_EQ(E.Message(), u"Assertion failure (kx/kcl/uKCLMultiAction, line 495)");
  }
  // Without a menu item to fill nothing happens.
  control.SetItems(lines);
}

// The first of list and application to set AHandled ends the chain, and the item handler runs only
// if neither does. WithoutCheck skips both, so a row with two willing handlers still logs just
// "item 3".
TEST_F(MultiActionTest, ExecuteItemAsksTheListTheApplicationThenTheHandlers) {
  struct Case {
    const char* Name;
    bool ListHandles, AppHandles, WithoutCheck;
    std::vector<String> Expected;
  };
  const Case cases[] = {
      {"List", true, true, false, {u"list"}},
      {"Application", false, true, false, {u"list", u"app"}},
      {"Handler", false, false, false, {u"list", u"app", u"item 3"}},
      {"WithoutCheck", true, true, true, {u"item 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The recorder lasts for the whole test and would carry the calls of the row before into this
    // one.
    recorder.Calls.clear();
    list->OnExecute = [&](TBasicAction*, bool& AHandled) {
      recorder.Calls.push_back(u"list");
      AHandled = c.ListHandles;
    };
    Application()->OnActionExecute = [&](TBasicAction*, bool& AHandled) {
      recorder.Calls.push_back(u"app");
      AHandled = c.AppHandles;
    };
    action->ExecuteItem(3, c.WithoutCheck);
    EXPECT_EQ(recorder.Calls, c.Expected);
    // The index is kept even when the list or the application handled the call and the item
    // handler did not run.
    EXPECT_EQ(action->ExecuteItem_Index(), 3);
  }
  // OnExecute runs when there is no item handler.
  list->OnExecute = nullptr;
  Application()->OnActionExecute = nullptr;
  recorder.Calls.clear();
  // With no item handler the action falls back to OnExecute, which gets no index: the log shows
  // "execute", not "item 1".
  action->OnExecuteItem = nullptr;
  action->OnExecute = TNotifyEvent::Of<&TRecorder::Execute>(&recorder);
  action->ExecuteItem(1, true);
  EXPECT_EQ(recorder.Calls, (std::vector<String>{u"execute"}));
}

// Execute names no choice, so an enabled action runs index 0. A disabled one returns false and
// adds nothing to the log.
TEST_F(MultiActionTest, AnUnhandledExecuteRunsTheFirstChoice) {
  SetChoices({u"A", u"B"});
  EXPECT_TRUE(action->Execute());
  EXPECT_EQ(recorder.Calls, (std::vector<String>{u"item 0"}));
  action->SetEnabled(false);
  EXPECT_FALSE(action->Execute());
  EXPECT_EQ(recorder.Calls.size(), 1u);
}

// The text is the first line of Hint, then " (Enter)" for a default action, then " - " and the
// first choice. A forced menu or an empty first choice drops the last part, and an empty hint
// gives an empty text altogether.
TEST_F(MultiActionTest, TheControlHintNamesTheFirstChoiceWithoutAmpersands) {
  struct Case {
    const char* Name;
    String Hint;
    std::vector<String> Choices;
    bool Default, Forced;
    String Expected;
  };
  const Case cases[] = {
      {"FirstLineAndChoice", u"Print it\r\nsecond line", {u"&Pre&view", u"Printer"}, false, false, u"Print it - Preview"},
      {"Forced", u"Print it", {u"Preview"}, false, true, u"Print it"},
      {"EmptyFirstChoice", u"Print it", {u"", u"B"}, false, false, u"Print it"},
      {"EmptyHint", u"", {u"Preview"}, false, false, u""},
      {"DefaultGetsEnter", u"Print it", {u"Preview"}, true, false, u"Print it (Enter) - Preview"},
  };
  // All four properties are set in each pass, because the rows share one action and a value left
  // over would change the next result.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    action->SetHint(c.Hint);
    SetChoices(c.Choices);
    action->SetDefault(c.Default);
    action->SetForcedMenu(c.Forced);
    EXPECT_EQ(action->ControlHint(), c.Expected);
  }
}

// The leaves of the menu become the choices, each with its path as text; branches such as "Export"
// are no choices themselves. Indexes count the leaves from top to bottom: Copy 0, CSV 1, XLSX 2.
TEST_F(MultiActionTest, APopupMenuBecomesAMultiActionWithPaths) {
  TPopupMenu menu(nullptr);
  // The menu owns the items at any depth, whatever their parent, so they go when it leaves scope.
  const auto add = [&](TMenuItem* AParent, const String& ACaption) {
    auto* item = new TMenuItem(&menu);
    item->SetCaption(ACaption);
    AParent->Add(item);
    return item;
  };
  int clicked = 0;
  struct Counter {
    int* Count;
    void Clicked(void*) { ++*Count; }
  } counter{&clicked};
  TMenuItem* first = add(menu.Items(), u"Copy");
  // This text turns up again as the hint of the action made from the menu.
  first->SetHint(u"Copies the row");
  TMenuItem* export_ = add(menu.Items(), u"Export");
  TMenuItem* csv = add(export_, u"CSV");
  TMenuItem* office = add(export_, u"Office");
  TMenuItem* xlsx = add(office, u"XLSX");
  xlsx->OnClick = TNotifyEvent::Of<&Counter::Clicked>(&counter);
  csv->OnClick = TNotifyEvent::Of<&Counter::Clicked>(&counter);
  // A disabled leaf still becomes a choice and keeps its index; just its click is held back.
  csv->SetEnabled(false);

  // Declared after the menu, so the action it owns is destroyed before the menu that the action
  // refers to.
  TComponent owner(nullptr);
  TKCLCustMultiAction* made = TKCLCustMultiAction::CreatePopupMenuAction(&owner, u"Rows", &menu);
  EXPECT_EQ(made->Caption(), u"Rows");
  EXPECT_EQ(made->Hint(), u"Copies the row");
  bool active = true;
  // Called by hand before the delimiter and the items are read; `active` goes in as true and must
  // come back unchanged.
  made->OnPrepare(nullptr, made, active);
  EXPECT_TRUE(active);
  EXPECT_EQ(made->SubItemsDelimiter(), u"\\");
  std::vector<String> lines;
  for (int i = 0; i < made->Items().Count(); ++i) lines.push_back(made->Items().Get(i));
  EXPECT_EQ(lines, (std::vector<String>{u"Copy", u"Export\\CSV", u"Export\\Office\\XLSX"}));
  made->ExecuteItem(2, true);
  made->ExecuteItem(1, true);  // disabled: not clicked
  EXPECT_EQ(clicked, 1);
  // A change of the menu reaches the action.
  add(menu.Items(), u"Paste");
  // The test does not call OnPrepare a second time: three leaves and "Paste" make 4.
  EXPECT_EQ(made->Items().Count(), 4);
}

// Shows a modal form through its own modal loop, which the offscreen backend answers.
class TModalFormDialogs : public TKxHeadlessDialogs {
 public:
  std::int32_t ShowModal(TCustomForm* AForm, TCustomForm*) override { return AForm->ShowModal(); }
};

class KxMultiActionTest : public MultiActionTest {
 protected:
  void SetUp() override {
    MultiActionTest::SetUp();
    // Kept so that TearDown can put back the context that was there before.
    fPrevious = ApplicationContext();
    services = std::make_unique<fakes::TFakeServiceContext>(log);
    profiler = MakeRef<TRecordingProfiler>();
    services->AddProfiler(Ref<IKxProfiler>(profiler.get()));
    SetApplicationContext(services->AppContext());
    SetDialogs(Ref<IKxDialogs>(new TModalFormDialogs()));
    // Owned by the list like `action`, so the base TearDown deletes it.
    kx = new TKxMultiAction(list.get());
    kx->SetName(u"maExport");
    kx->OnExecuteItem = TComboButtonOnClickEvent::Of<&TRecorder::ExecuteItem>(&recorder);
  }
  // Undoes SetUp backwards. The context is replaced here, before `services` is destroyed together
  // with the fixture.
  void TearDown() override {
    SetDialogs(nullptr);
    SetApplicationContext(fPrevious);
    MultiActionTest::TearDown();
  }
  class TRecordingProfiler : public TInterfacedObject, public IKxProfiler {
    KX_IMPLEMENTS(TInterfacedObject, IKxProfiler)
   public:
    // The action passes its component name as the class, which gives entries such as "Enter
    // maExport.Execute".
    void EnterProc(const String& AClass, const String& AMethod, const Ref<IKxMethodData>&) override {
      calls.push_back(u"Enter " + AClass + u"." + AMethod);
    }
    void EnterProc(const String&, std::int32_t, const Ref<IKxMethodData>&) override {}
    void ExitProc(const String& AClass, const String& AMethod, const Ref<IKxMethodData>&) override {
      calls.push_back(u"Exit " + AClass + u"." + AMethod);
    }
    void ExitProc(const String&, std::int32_t, const Ref<IKxMethodData>&) override {}
    bool GetEnabled() override { return true; }
    String GetArea() override { return u"ActionListAction"; }
    // Null is enough, because none of the four Enter and Exit methods reads its data argument.
    Ref<IKxMethodData> NewMethodData(const std::vector<String>&, const std::vector<TVarRec>&) override { return nullptr; }
    Ref<IKxProfilerOwner> GetOwner() override { return nullptr; }
    std::vector<String> calls;
  };
  fakes::TCallLog log;
  std::unique_ptr<fakes::TFakeServiceContext> services;
  Ref<TRecordingProfiler> profiler;
  Ref<IKxApplicationContext> fPrevious;
  TKxMultiAction* kx = nullptr;
};

// The pairs nest, with ExecuteItem inside Execute. When a handler throws, the exit is still logged
// and the exception goes on to the caller.
TEST_F(KxMultiActionTest, ExecutionsAreProfiledEvenWhenTheyFail) {
  TStringList lines;
  lines.Add(u"A");
  kx->SetItems(lines);
  kx->Execute();
  EXPECT_EQ(profiler->calls, (std::vector<String>{u"Enter maExport.Execute", u"Enter maExport.ExecuteItem",
                                                  u"Exit maExport.ExecuteItem", u"Exit maExport.Execute"}));
  profiler->calls.clear();
  struct Thrower {
    void Throw(TObject*, int) { throw Exception(u"broken"); }
  } thrower;
  kx->OnExecuteItem = TComboButtonOnClickEvent::Of<&Thrower::Throw>(&thrower);
  // Called directly, so the outer Execute pair is missing from the log.
  EXPECT_THROW(kx->ExecuteItem(0, true), Exception);
  EXPECT_EQ(profiler->calls, (std::vector<String>{u"Enter maExport.ExecuteItem", u"Exit maExport.ExecuteItem"}));
}

TEST_F(KxMultiActionTest, TheDotsItemOffersTheChoicesInTheDialog) {
  kx->SetCaption(u"Export");
  kx->SetHint(u"Exports the rows");
  kx->SetShortCut(TextToShortCut(u"F6"));
  kx->SetChoiceDefault(1);
  TStringList lines;
  lines.Add(u"CSV");
  lines.Add(u"XLSX");
  kx->SetItems(lines);
  std::unique_ptr<TMenuItem> item(kx->CreateMenuItem());
  ASSERT_NE(dynamic_cast<TKxMultiMenuControl*>(kx->Control()), nullptr);
  // The menu control's click handler is the action's delayed one; run the choice directly.
  kx->Control()->OnClick = kx->OnExecuteItem;
  std::vector<String> offered;
  int preselected = -1;
  String caption;
  // Queued before the click, because dots->Click() does not return until the dialog is closed. The
  // values are copied out here, while the dialog surely exists.
  fBackend.AddModalStep([&](TCustomForm& AForm) {
    auto* dialog = dynamic_cast<TChoiceDialogForm*>(&AForm);
    // Leaves only the lambda, not the test; the checks after the click then fail on the values
    // never filled in.
    ASSERT_NE(dialog, nullptr);
    offered = dialog->rgChoices->Items();
    preselected = dialog->rgChoices->ItemIndex();
    caption = dialog->Caption();
    dialog->btnOK->Click();
  });
  // The "..." item is the last one here, since without Ctrl numbers no hidden short cut item
  // follows it.
  TMenuItem* dots = item->Items(item->Count() - 1);
  ASSERT_EQ(dots->Caption(), u"Export...");

  dots->Click();
  EXPECT_EQ(offered, (std::vector<String>{u"CSV", u"XLSX"}));
  EXPECT_EQ(preselected, 1);
  EXPECT_EQ(caption, u"Export");
  EXPECT_EQ(recorder.Calls, (std::vector<String>{u"item 1"}));
  // A cancelled dialog runs nothing.
  dots->Click();
  // No modal step was queued for the second dialog, so nobody pressed OK and the log keeps its
  // single entry.
  EXPECT_EQ(recorder.Calls.size(), 1u);
}

}  // namespace KCLMultiAction_test
}  // namespace kx::test
