/*
 * Fixes what a frame does with each request while its content is not created, visible, or created
 * but hidden. A behaviour object stands for each state: it passes a request to the content,
 * records it in an activate event, or answers by itself. The event keeps recorded requests until
 * activation replays them onto the content. The recording doubles write into one shared log, where
 * a prefix tells who was called, so the tests compare both the calls and their order. A behaviour
 * gets its event through SetActivateEvent before the requests that need one.
 */
#include "dialogs/uFrameBehavior.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "DialogsTestSupport.h"
#include "dialogs/uFrameActivateEvent.h"
#include "dialogs/uFrameBehaviorNotCreated.h"
#include "dialogs/uFrameBehaviorNotVisible.h"
#include "dialogs/uFrameBehaviorVisible.h"
#include "persist/uKxParameters.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

namespace kx::test {
namespace {

using Log = std::vector<String>;

// Turns a missing crate into "nil", so the load caused by a reset can be told from a load with
// real properties.
String CrateText(TKxParameters* ACrate) {
  return ACrate == nullptr ? String(u"nil") : ACrate->ParamAsString(u"Width", u"?");
}

// A frame (the content, or the frame wrapper as sender) that writes what it is asked into a log.
class RecordingFrame : public TInterfacedObject, public IKxFrame {
  KX_IMPLEMENTS(TInterfacedObject, IKxFrame)
 public:
  // Keeps a reference to the log, so the log has to outlive the frame.
  RecordingFrame(Log& ALog, String APrefix) : fLog(ALog), fPrefix(std::move(APrefix)) {}
  void Activate() override { Note(u"Activate"); if (OnActivate) OnActivate(); }
  void Deactivate() override { Note(u"Deactivate"); }
  // Leaves no note, so a call to it does not show up in the expected logs.
  bool GetActivated() override { return true; }
  void Refresh() override { Note(u"Refresh"); }
  String GetName() override { Note(u"GetName"); return u"content"; }
  void SetName(const String& AValue) override { Note(u"SetName " + AValue); }
  void LoadProperties(TKxParameters* ACrate) override { Note(u"LoadProperties " + CrateText(ACrate)); }
  void SaveProperties(TKxParameters*) override { Note(u"SaveProperties"); }
  void ResetToDefault() override { Note(u"ResetToDefault"); }
  // The answers here are chosen to differ from the other side's: false against the recording
  // event's true, and the name "content" against "event". The result alone thus tells who
  // answered.
  bool GetReadOnly() override { Note(u"GetReadOnly"); return false; }
  void SetReadOnly(bool AReadOnly) override { Note(AReadOnly ? u"SetReadOnly 1" : u"SetReadOnly 0"); }
  // AFocused goes in and out and keeps its incoming value unless a test sets OnFocus. Without the
  // hook this frame acts like one that has no control for the field.
  void FocusControl(TDataSource*, const String& AFieldName, bool& AFocused) override {
    Note(u"FocusControl " + AFieldName);
    if (OnFocus) OnFocus(AFocused);
  }
  // False, whereas a behaviour answering by itself gives true, so a content asked by mistake shows
  // in the result too.
  bool CanLeave() override { Note(u"CanLeave"); return false; }
  void Resync() override { Note(u"Resync"); }
  void SetFirstFocus() override { Note(u"SetFirstFocus"); }
  std::function<void()> OnActivate;
  std::function<void(bool&)> OnFocus;

 private:
  // The prefix is what separates content and sender in the common log, as both are of this class.
  void Note(const String& AText) { fLog.push_back(fPrefix + AText); }
  Log& fLog;
  String fPrefix;
};

// An activate event that writes the requests it gets into a log.
class RecordingEvent : public TInterfacedObject, public IKxFrameActivateEvent {
  KX_IMPLEMENTS(TInterfacedObject, IKxFrameActivateEvent)
 public:
  // Only notes calls: it holds nothing back and never touches the frame it is given, so a log from
  // it shows requests, not a replay. The tests of pending requests use the real event instead.
  explicit RecordingEvent(Log& ALog) : fLog(ALog) {}
  void SwitchRefreshOn() override { Note(u"SwitchRefreshOn"); }
  void Refresh(IKxFrame*) override { Note(u"Refresh"); }
  void SwitchLoadPropertiesOn(TKxParameters* ACrate) override { Note(u"SwitchLoadPropertiesOn " + CrateText(ACrate)); }
  void LoadProperties(IKxFrame*) override { Note(u"LoadProperties"); }
  void SaveProperties(TKxParameters*) override { Note(u"SaveProperties"); }
  void ResetToDefault() override { Note(u"ResetToDefault"); }
  void SwitchSetNameOn(const String& AName) override { Note(u"SwitchSetNameOn " + AName); }
  void SetName(IKxFrame*) override { Note(u"SetName"); }
  String GetName() override { Note(u"GetName"); return u"event"; }
  bool GetReadOnly() override { Note(u"GetReadOnly"); return true; }
  void TurnSetReadOnlyOn(bool AReadOnly) override { Note(AReadOnly ? u"TurnSetReadOnlyOn 1" : u"TurnSetReadOnlyOn 0"); }
  void SetReadOnly(IKxFrame*) override { Note(u"SetReadOnly"); }
  void SwitchResyncOn() override { Note(u"SwitchResyncOn"); }
  void Resync(IKxFrame*) override { Note(u"Resync"); }
  void SwitchSetFirstFocusOn() override { Note(u"SwitchSetFirstFocusOn"); }
  void SetFirstFocus(IKxFrame*) override { Note(u"SetFirstFocus"); }

 private:
  void Note(const String& AText) { fLog.push_back(u"event." + AText); }
  Log& fLog;
};

// Builds a crate with the single parameter Width, the one CrateText reads, so two crates can be
// told apart in the log by their width.
std::unique_ptr<TKxParameters> Crate(const String& AWidth) {
  auto crate = std::make_unique<TKxParameters>();
  auto* width = TKxParameter::CreateFromDataType(dtString, u"Width");
  width->SetAsString(AWidth);
  crate->Add(width);
  return crate;
}

class FrameBehaviorTest : public DialogsTest {
 protected:
  // Declared before the two frames because they hold references to it: members are built in this
  // order and destroyed in the reverse one.
  Log fLog;
  Ref<RecordingFrame> fContent = MakeRef<RecordingFrame>(fLog, u"content.");
  Ref<RecordingFrame> fSender = MakeRef<RecordingFrame>(fLog, u"sender.");
};

// What each behaviour does with each operation: asks the content, writes into the activate event
// or answers by itself; the result of the operations that have one.
TEST_F(FrameBehaviorTest, BehaviourTable) {
  // One operation with the log and the result text expected in each of the three states. An empty
  // log means that neither the content, the sender nor the event was asked.
  struct Row {
    const char* operation;
    // Runs the operation; gives its result as text ("" for none).
    std::function<String(IKxFrameBehavior&, IKxFrame* ASender, IKxFrame* AContent)> run;
    Log notCreated;
    Log visible;
    Log notVisible;
    String notCreatedResult;
    String visibleResult;
    String notVisibleResult;
  };
  // Must live as long as the rows, since their functions capture it by reference.
  auto crate = Crate(u"120");
  // The two states without a visible content mostly agree, but not everywhere. Saving properties
  // and getting or setting the name go to a hidden content directly, because it exists, and to the
  // event before creation. Refresh and Resync are recorded for a hidden content but dropped
  // without a trace before creation. Activate, Deactivate and CanLeave ask nobody in either state.
  const Row rows[] = {
      {"Activate", [](IKxFrameBehavior& b, IKxFrame*, IKxFrame* f) { b.Activate(f); return String(); },
       {}, {u"content.Activate"}, {}, u"", u"", u""},
      {"Deactivate", [](IKxFrameBehavior& b, IKxFrame*, IKxFrame* f) { return String(b.Deactivate(f) ? u"1" : u"0"); },
       {}, {u"content.Deactivate"}, {}, u"0", u"1", u"0"},
      {"Refresh", [](IKxFrameBehavior& b, IKxFrame*, IKxFrame* f) { b.Refresh(f); return String(); },
       {}, {u"content.Refresh"}, {u"event.SwitchRefreshOn"}, u"", u"", u""},
      {"LoadProperties", [&](IKxFrameBehavior& b, IKxFrame*, IKxFrame* f) { b.LoadProperties(f, crate.get()); return String(); },
       {u"event.SwitchLoadPropertiesOn 120"}, {u"content.LoadProperties 120"}, {u"event.SwitchLoadPropertiesOn 120"}, u"", u"", u""},
      {"SaveProperties", [&](IKxFrameBehavior& b, IKxFrame*, IKxFrame* f) { b.SaveProperties(f, crate.get()); return String(); },
       {u"event.SaveProperties"}, {u"content.SaveProperties"}, {u"content.SaveProperties"}, u"", u"", u""},
      {"ResetToDefault", [](IKxFrameBehavior& b, IKxFrame*, IKxFrame* f) { b.ResetToDefault(f); return String(); },
       {u"event.ResetToDefault"}, {u"content.ResetToDefault"}, {u"event.ResetToDefault"}, u"", u"", u""},
      {"GetName", [](IKxFrameBehavior& b, IKxFrame*, IKxFrame* f) { return b.GetName(f); },
       {u"event.GetName"}, {u"content.GetName"}, {u"content.GetName"}, u"event", u"content", u"content"},
      {"SetName", [](IKxFrameBehavior& b, IKxFrame*, IKxFrame* f) { b.SetName(f, u"Bank"); return String(); },
       {u"event.SwitchSetNameOn Bank"}, {u"content.SetName Bank"}, {u"content.SetName Bank"}, u"", u"", u""},
      {"GetReadOnly", [](IKxFrameBehavior& b, IKxFrame*, IKxFrame* f) { return String(b.GetReadOnly(f) ? u"1" : u"0"); },
       {u"event.GetReadOnly"}, {u"content.GetReadOnly"}, {u"event.GetReadOnly"}, u"1", u"0", u"1"},
      {"SetReadOnly", [](IKxFrameBehavior& b, IKxFrame*, IKxFrame* f) { b.SetReadOnly(f, true); return String(); },
       {u"event.TurnSetReadOnlyOn 1"}, {u"content.SetReadOnly 1"}, {u"event.TurnSetReadOnlyOn 1"}, u"", u"", u""},
      {"FocusControl",
       [](IKxFrameBehavior& b, IKxFrame* s, IKxFrame* f) {
         // Starts as false and no hook is set, so it stays false. Without a visible content the
         // sender is therefore activated, asked and deactivated again; a visible content is asked
         // directly.
         bool focused = false;
         b.FocusControl(s, f, nullptr, u"Amount", focused);
         return String(focused ? u"1" : u"0");
       },
       {u"sender.Activate", u"sender.FocusControl Amount", u"sender.Deactivate"},
       {u"content.FocusControl Amount"},
       {u"sender.Activate", u"sender.FocusControl Amount", u"sender.Deactivate"}, u"0", u"0", u"0"},
      {"CanLeave", [](IKxFrameBehavior& b, IKxFrame*, IKxFrame* f) { return String(b.CanLeave(f) ? u"1" : u"0"); },
       {}, {u"content.CanLeave"}, {}, u"1", u"0", u"1"},
      {"Resync", [](IKxFrameBehavior& b, IKxFrame*, IKxFrame* f) { b.Resync(f); return String(); },
       {}, {u"content.Resync"}, {u"event.SwitchResyncOn"}, u"", u"", u""},
      {"SetFirstFocus", [](IKxFrameBehavior& b, IKxFrame*, IKxFrame* f) { b.SetFirstFocus(f); return String(); },
       {u"event.SwitchSetFirstFocusOn"}, {u"content.SetFirstFocus"}, {u"event.SwitchSetFirstFocusOn"}, u"", u"", u""},
  };
  // Pairs a state with the columns of Row that belong to it. The pointers to members let one loop
  // serve the three states: for "not visible", row.*state.expected reads row.notVisible.
  struct State {
    const char* name;
    std::function<Ref<IKxFrameBehavior>()> make;
    Log Row::*expected;
    String Row::*result;
  };
  const State states[] = {
      {"not created", [] { return Ref<IKxFrameBehavior>(MakeRef<TKxFrameBehaviorNotCreated>()); }, &Row::notCreated,
       &Row::notCreatedResult},
      {"visible", [] { return Ref<IKxFrameBehavior>(MakeRef<TKxFrameBehaviorVisible>()); }, &Row::visible,
       &Row::visibleResult},
      {"not visible", [] { return Ref<IKxFrameBehavior>(MakeRef<TKxFrameBehaviorNotVisible>()); }, &Row::notVisible,
       &Row::notVisibleResult}};
  for (const State& state : states) {
    // Runs 14 operations in 3 states, 42 combinations in all.
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(state.name) + " / " + row.operation);
      // A new behaviour and event for every combination keep an earlier request from influencing a
      // later one.
      Ref<IKxFrameBehavior> behavior = state.make();
      behavior->SetActivateEvent(MakeRef<RecordingEvent>(fLog));
      // Cleared after the event is attached, so the log holds only what the operation itself
      // caused.
      fLog.clear();
      // Before creation the content is the null frame; the table's rows never reach it then.
      const String result = row.run(*behavior, fSender.get(), fContent.get());
      EXPECT_EQ(fLog, row.*state.expected);
      EXPECT_EQ(result, row.*state.result);
    }
  }
}

// The base behaviour: nothing asked of the content but focusing; read-only and "may leave".
TEST_F(FrameBehaviorTest, BaseAnswers) {
  // Gets no activate event, so the calls below also show that the base class manages without one.
  auto behavior = MakeRef<TKxFrameBehavior>();
  EXPECT_TRUE(behavior->GetReadOnly(fContent.get()));
  EXPECT_TRUE(behavior->CanLeave(fContent.get()));
  EXPECT_FALSE(behavior->Deactivate(fContent.get()));
  EXPECT_EQ(behavior->GetName(fContent.get()), u"");
  bool focused = false;
  behavior->FocusControl(fSender.get(), fContent.get(), nullptr, u"Amount", focused);
  // The log has not been cleared since the start of the test, so this single entry also proves
  // that the four questions above asked nobody. The sender is left out as well: the base class
  // turns straight to the content.
  EXPECT_EQ(fLog, (Log{u"content.FocusControl Amount"}));
}

// Activate and try: shown to focus, hidden again unless the focus moved; nothing when somebody
// has focused already; hidden again also when focusing raises.
TEST_F(FrameBehaviorTest, ActivateAndTry) {
  auto form = std::make_unique<TForm>(nullptr);
  // One edit holds the focus at the start of each run, the other stands for a control inside the
  // frame. The form is passed as owner, and the test deletes neither edit itself.
  auto* outside = new TEdit(form.get());
  outside->SetParent(form.get());
  auto* inFrame = new TEdit(form.get());
  inFrame->SetParent(form.get());
  inFrame->SetTop(40);
  form->Show();
  struct Case {
    const char* name;
    bool alreadyFocused;
    bool movesFocus;
    bool raises;
    Log expected;
    bool focused;
  };
  // Deactivate is missing only where the focus moved or nothing was tried. With "already focused"
  // the flag comes in as true, nobody is called and it stays true.
  const Case cases[] = {
      {"focus moved", false, true, false, {u"sender.Activate", u"sender.FocusControl Amount"}, true},
      {"no control for the field", false, false, false,
       {u"sender.Activate", u"sender.FocusControl Amount", u"sender.Deactivate"}, false},
      {"focusing raises", false, false, true,
       {u"sender.Activate", u"sender.FocusControl Amount", u"sender.Deactivate"}, false},
      {"already focused", true, false, false, {}, true},
  };
  for (const Case& c : cases) {
    for (bool created : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (created ? " / hidden" : " / not created"));
      // An earlier run may have left the focus in the other edit, so each run first puts it back.
      outside->SetFocus();
      ASSERT_EQ(Screen()->ActiveControl(), outside);
      // Both branches are wrapped in the interface's Ref because the conditional operator needs
      // one common type.
      Ref<IKxFrameBehavior> behavior = created ? Ref<IKxFrameBehavior>(MakeRef<TKxFrameBehaviorNotVisible>())
                                               : Ref<IKxFrameBehavior>(MakeRef<TKxFrameBehaviorNotCreated>());
      // The real event is used here, so the log contains the sender's calls alone.
      behavior->SetActivateEvent(MakeRef<TKxFrameActivateEvent>());
      // Plays the frame's part in the search for a control. Raising comes first, so in that case
      // neither the real focus nor the flag changes.
      fSender->OnFocus = [&](bool& AFocused) {
        if (c.raises) throw EFrame(u"no such field");
        if (c.movesFocus) {
          inFrame->SetFocus();
          AFocused = true;
        }
      };
      fLog.clear();
      bool focused = c.alreadyFocused;
      // The content is passed as null in both states: focusing has to work through the sender
      // alone. When the exception passes through, the log checked below must still end with
      // Deactivate.
      if (c.raises)
        EXPECT_THROW(behavior->FocusControl(fSender.get(), nullptr, nullptr, u"Amount", focused), EFrame);
      else
        behavior->FocusControl(fSender.get(), nullptr, nullptr, u"Amount", focused);
      EXPECT_EQ(fLog, c.expected);
      EXPECT_EQ(focused, c.focused);
    }
  }
  // The hook captures locals of this test by reference, while the sender belongs to the fixture
  // and outlives them.
  fSender->OnFocus = nullptr;
}

class FrameActivateEventTest : public FrameBehaviorTest {
 protected:
  // The activation's replay, in the frame's order.
  void Replay(IKxFrameActivateEvent& AEvent) {
    // Each call hands the event a frame and reaches it only if a request of that kind is pending.
    // The order of replay therefore comes from this sequence and not from the order of recording.
    AEvent.SetName(fContent.get());
    AEvent.LoadProperties(fContent.get());
    AEvent.SetReadOnly(fContent.get());
    AEvent.Refresh(fContent.get());
    AEvent.Resync(fContent.get());
    AEvent.SetFirstFocus(fContent.get());
  }
};

// Pending requests: the newest of a kind wins, a refresh replaces a pending resync but not the
// other way round, a reset is a load of nil properties; replay clears the flags only.
TEST_F(FrameActivateEventTest, Replay) {
  // A way of recording requests and the calls that the content must then see on replay.
  struct Case {
    const char* name;
    std::function<void(IKxFrameActivateEvent&)> record;
    Log replayed;
  };
  auto first = Crate(u"100");
  auto second = Crate(u"200");
  const Case cases[] = {
      {"nothing pending", [](IKxFrameActivateEvent&) {}, {}},
      {"everything, in the replay's order",
       [&](IKxFrameActivateEvent& e) {
         // Recorded roughly backwards to show that the recording order does not matter. The first
         // resync is dropped by the refresh after it, and the last line asks for it again, so
         // exactly one Resync is replayed, after Refresh.
         e.SwitchSetFirstFocusOn();
         e.SwitchResyncOn();
         e.SwitchRefreshOn();
         e.TurnSetReadOnlyOn(true);
         e.SwitchLoadPropertiesOn(first.get());
         e.SwitchSetNameOn(u"Bank");
         e.SwitchResyncOn();
       },
       {u"content.SetName Bank", u"content.LoadProperties 100", u"content.SetReadOnly 1", u"content.Refresh",
        u"content.Resync", u"content.SetFirstFocus"}},
      {"refresh then resync: both", [](IKxFrameActivateEvent& e) { e.SwitchRefreshOn(); e.SwitchResyncOn(); },
       {u"content.Refresh", u"content.Resync"}},
      {"resync then refresh: refresh only", [](IKxFrameActivateEvent& e) { e.SwitchResyncOn(); e.SwitchRefreshOn(); },
       {u"content.Refresh"}},
      {"newest crate wins",
       [&](IKxFrameActivateEvent& e) { e.SwitchLoadPropertiesOn(first.get()); e.SwitchLoadPropertiesOn(second.get()); },
       {u"content.LoadProperties 200"}},
      {"load then reset: nil", [&](IKxFrameActivateEvent& e) { e.SwitchLoadPropertiesOn(first.get()); e.ResetToDefault(); },
       {u"content.LoadProperties nil"}},
      {"newest name and read-only state win",
       [](IKxFrameActivateEvent& e) {
         // One slot per kind: "B" replaces "A" and false replaces true, and a single call of each
         // is replayed. Turning read-only off is a request of its own, not the withdrawal of the
         // earlier one.
         e.SwitchSetNameOn(u"A");
         e.SwitchSetNameOn(u"B");
         e.TurnSetReadOnlyOn(true);
         e.TurnSetReadOnlyOn(false);
       },
       {u"content.SetName B", u"content.SetReadOnly 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own event, as the values in an event outlast a replay.
    auto event = MakeRef<TKxFrameActivateEvent>();
    c.record(*event);
    fLog.clear();
    Replay(*event);
    EXPECT_EQ(fLog, c.replayed);
    // A second activation has nothing left to replay.
    fLog.clear();
    Replay(*event);
    EXPECT_EQ(fLog, Log{});
  }
}

// The crate handed in is cloned: changing or freeing it afterwards does not change what is loaded
// or saved back; without a crate, saving leaves the target alone.
TEST_F(FrameActivateEventTest, CrateIsClonedAndSavedBack) {
  auto event = MakeRef<TKxFrameActivateEvent>();
  auto target = Crate(u"untouched");
  // No crate has been handed in yet, so the target must keep its text.
  event->SaveProperties(target.get());
  EXPECT_EQ(CrateText(target.get()), u"untouched");

  {
    // This crate is changed to 999 after being handed over and is freed at the end of the block.
    // The 150 expected below can thus only come from the event's own copy.
    auto handedIn = Crate(u"150");
    event->SwitchLoadPropertiesOn(handedIn.get());
    handedIn->Params(0)->SetAsString(u"999");
  }
  event->SaveProperties(target.get());
  EXPECT_EQ(CrateText(target.get()), u"150");

  // After a reset the event holds no crate: the target stays as it is.
  event->ResetToDefault();
  // A new target, because the earlier one already holds 150 and could not show whether the reset
  // event still writes.
  auto other = Crate(u"other");
  event->SaveProperties(other.get());
  EXPECT_EQ(CrateText(other.get()), u"other");
}

// The name and read-only state answer before the content exists, and still after the replay.
TEST_F(FrameActivateEventTest, NameAndReadOnlyAnswerFromTheEvent) {
  auto event = MakeRef<TKxFrameActivateEvent>();
  auto behavior = MakeRef<TKxFrameBehaviorNotCreated>();
  behavior->SetActivateEvent(event);
  // Before anything is set the event answers with an empty name and false. This differs from the
  // base behaviour, which answers true for read-only.
  EXPECT_EQ(behavior->GetName(nullptr), u"");
  EXPECT_FALSE(behavior->GetReadOnly(nullptr));
  // The null content shows that the behaviour must send these requests to the event without
  // touching the frame.
  behavior->SetName(nullptr, u"Bank");
  behavior->SetReadOnly(nullptr, true);
  EXPECT_EQ(behavior->GetName(nullptr), u"Bank");
  EXPECT_TRUE(behavior->GetReadOnly(nullptr));
  // The replay uses up the pending requests, but the stored name and state must still be readable
  // afterwards.
  Replay(*event);
  EXPECT_EQ(event->GetName(), u"Bank");
  EXPECT_TRUE(event->GetReadOnly());
}

}  // namespace
}  // namespace kx::test
