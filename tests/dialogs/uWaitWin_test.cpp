/*
 * Drives the wait window manager through its states (hidden, waiting to show, shown, waiting to
 * hide) against a pinned tick count and boards that log their calls. Start puts an item on a stack
 * and Stop takes the top one off; delays take effect when TimerTick runs or a later call such as
 * Update finds the deadline passed, so the tests move the clock first and then call the manager.
 * Further tests cover the task bar link, which board is drawn on, settings handed to new managers,
 * forms pumped during a refresh, and the manager each thread has for itself.
 */
#include "dialogs/uWaitWin.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "DialogsTestSupport.h"
#include "app/iProject.h"
#include "app/uAppContext.h"
#include "app/uGUIProject.h"
#include "app/uWinTaskBarACe.h"
#include "core/KxAppServices.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

namespace kx::test {
namespace {

// Cuts each character down to a char, which is right only for ASCII; the captions and texts shown
// in these tests are.
std::string Narrow(const String& AText) { return std::string(AText.begin(), AText.end()); }

// Writes what it is asked to show, one line a call.
class RecordingBoard : public TKxWaitWinBoard {
 public:
  // The log is borrowed and must outlive the board, so the tests declare it before the manager
  // that holds the board. The name tells two boards apart when they write to one log.
  explicit RecordingBoard(std::vector<std::string>* ALog, std::string AName = "board")
      : fLog(ALog), fName(std::move(AName)) {}

 protected:
  // A line reads name, caption, text, Max and Position, as in "board.Show Cap|a|10|0". A Max of -1
  // stands for an item without a progress bar.
  void DoShow(TKxWaitWinItem* AItem) override {
    fLog->push_back(fName + ".Show " + Narrow(AItem->Caption) + "|" + Narrow(AItem->Text) + "|" +
                    std::to_string(AItem->Max) + "|" + std::to_string(AItem->Position));
  }
  void DoHide() override { fLog->push_back(fName + ".Hide"); }

 private:
  std::vector<std::string>* fLog;
  std::string fName;
};

class RecordingTaskBar : public TKxWinTaskBarACe {
 public:
  explicit RecordingTaskBar(std::vector<std::string>* ALog) : fLog(ALog) {}
  void SetProgressStateAll(TKxTaskBarProgressState AValue) override {
    fLog->push_back("TaskBar.State " + std::to_string(AValue));
  }
  void SetProgressValueAll(std::uint64_t ACurrent, std::uint64_t AMax) override {
    fLog->push_back("TaskBar.Value " + std::to_string(ACurrent) + "/" + std::to_string(AMax));
  }

 private:
  std::vector<std::string>* fLog;
};

using State = TKxWaitWinManager::TKxWaitWinState;

// One step on the manager, with the time it is done at (relative to the start of the case).
struct Step {
  std::uint64_t At;
  std::function<void(TKxWaitWinManager&)> Do;
};

struct StateCase {
  const char* Name;
  std::vector<Step> Steps;
  State FinalState;
  std::vector<std::string> BoardLog;  // the board's calls over the whole case
  // Expected cursor, which follows the window and not the state. A first start still waiting has
  // crDefault, while a pending hide, or a delayed start made during it, has crHourGlass because
  // the board is still up.
  int Cursor;
};

// Widens the text char by char, so AText must be ASCII. The default AMax of -1 makes an item
// without a bar.
void Start(TKxWaitWinManager& M, const char* AText, std::int32_t ATimeOut, std::int32_t AMax = -1) {
  M.Start(u"Cap", String(AText, AText + std::strlen(AText)), AMax, ATimeOut);
}

class WaitWinManagerTest : public DialogsTest {};

// Break hides the window but keeps its item, and a SetText made meanwhile reaches the board as
// another Hide, hence two Hide lines before the Show with the new text. Breaks are counted: after
// two, one UnBreak is not enough. When only a delayed hide is pending there is no item to keep, so
// Break ends the wait at once.
TEST_F(WaitWinManagerTest, StateTable) {
  // TimerTick shows a pending item at 500, while Update needs a tick count strictly past the
  // deadline: 500 waits, 501 shows. A start made while another is pending keeps the first
  // deadline, so b, started at 100 with a delay of 5000, is drawn by the Update at 501. Started at
  // 600, b appears at once despite its own delay of 500. In the SetMax case two steps bring the
  // position to 2 without a draw, being within a second of the manager's creation; SetMax(1) then
  // lowers it to 1 and draws.
  const std::vector<StateCase> cases = {
      {"start without delay shows at once",
       {{0, [](auto& M) { Start(M, "a", 0); }}},
       TKxWaitWinManager::wwShown,
       {"board.Show Cap|a|-1|0"},
       crHourGlass},
      {"start with a delay waits for the timer",
       {{0, [](auto& M) { Start(M, "a", 500); }}, {400, [](auto& M) { M.Update(); }}},
       TKxWaitWinManager::wwShowing,
       {},
       crDefault},
      {"the timer's tick shows a pending item",
       {{0, [](auto& M) { Start(M, "a", 500); }}, {500, [](auto& M) { M.TimerTick(); }}},
       TKxWaitWinManager::wwShown,
       {"board.Show Cap|a|-1|0"},
       crHourGlass},
      {"a refresh after the deadline shows without a tick",
       {{0, [](auto& M) { Start(M, "a", 500); }}, {501, [](auto& M) { M.Update(); }}},
       TKxWaitWinManager::wwShown,
       {"board.Show Cap|a|-1|0"},
       crHourGlass},
      {"a refresh at the deadline still waits (strictly past it)",
       {{0, [](auto& M) { Start(M, "a", 500); }}, {500, [](auto& M) { M.Update(); }}},
       TKxWaitWinManager::wwShowing,
       {},
       crDefault},
      {"a second start after the deadline shows the inner item",
       {{0, [](auto& M) { Start(M, "a", 500); }}, {600, [](auto& M) { Start(M, "b", 500); }}},
       TKxWaitWinManager::wwShown,
       {"board.Show Cap|b|-1|0"},
       crHourGlass},
      {"a second start while showing keeps the first deadline",
       {{0, [](auto& M) { Start(M, "a", 500); }}, {100, [](auto& M) { Start(M, "b", 5000); }},
        {501, [](auto& M) { M.Update(); }}},
       TKxWaitWinManager::wwShown,
       {"board.Show Cap|b|-1|0"},
       crHourGlass},
      {"nested starts: the first stop shows the outer item, the last stop hides later",
       {{0, [](auto& M) { Start(M, "a", 0); }}, {0, [](auto& M) { Start(M, "b", 0); }},
        {0, [](auto& M) { M.Stop(100); }}, {0, [](auto& M) { M.Stop(100); }}},
       TKxWaitWinManager::wwHiding,
       {"board.Show Cap|a|-1|0", "board.Show Cap|b|-1|0", "board.Show Cap|a|-1|0"},
       crHourGlass},
      {"the hide delay runs out on the tick",
       {{0, [](auto& M) { Start(M, "a", 0); }}, {0, [](auto& M) { M.Stop(100); }},
        {100, [](auto& M) { M.TimerTick(); }}},
       TKxWaitWinManager::wwHidden,
       {"board.Show Cap|a|-1|0", "board.Hide"},
       crDefault},
      {"the last stop without delay hides at once",
       {{0, [](auto& M) { Start(M, "a", 0); }}, {0, [](auto& M) { M.Stop(0); }}},
       TKxWaitWinManager::wwHidden,
       {"board.Show Cap|a|-1|0", "board.Hide"},
       crDefault},
      {"the last stop of a never shown item with a delay stays hidden",
       {{0, [](auto& M) { Start(M, "a", 0); }}, {0, [](auto& M) { M.Break(); }},
        {0, [](auto& M) { M.Stop(100); }}},
       TKxWaitWinManager::wwHidden,
       {"board.Show Cap|a|-1|0", "board.Hide"},
       crDefault},
      {"a start with a delay while hiding keeps the board up and waits",
       {{0, [](auto& M) { Start(M, "a", 0); }}, {0, [](auto& M) { M.Stop(100); }},
        {50, [](auto& M) { Start(M, "b", 300); }}},
       TKxWaitWinManager::wwShowing,
       {"board.Show Cap|a|-1|0"},
       crHourGlass},
      {"break hides and keeps the item; text while broken stays hidden; unbreak shows",
       {{0, [](auto& M) { Start(M, "a", 0); }}, {0, [](auto& M) { M.Break(); }},
        {0, [](auto& M) { M.SetText(u"c"); }}, {0, [](auto& M) { M.UnBreak(); }}},
       TKxWaitWinManager::wwShown,
       {"board.Show Cap|a|-1|0", "board.Hide", "board.Hide", "board.Show Cap|c|-1|0"},
       crHourGlass},
      {"breaks nest",
       {{0, [](auto& M) { Start(M, "a", 0); }}, {0, [](auto& M) { M.Break(); }},
        {0, [](auto& M) { M.Break(); }}, {0, [](auto& M) { M.UnBreak(); }}},
       TKxWaitWinManager::wwHidden,
       {"board.Show Cap|a|-1|0", "board.Hide", "board.Hide"},
       crDefault},
      {"break on an empty stack with a pending hide stops everything",
       {{0, [](auto& M) { Start(M, "a", 0); }}, {0, [](auto& M) { M.Stop(100); }},
        {0, [](auto& M) { M.Break(); }}},
       TKxWaitWinManager::wwHidden,
       {"board.Show Cap|a|-1|0", "board.Hide"},
       crDefault},
      {"operations on an empty stack do nothing",
       {{0, [](auto& M) { M.Break(); }}, {0, [](auto& M) { M.UnBreak(); }},
        {0, [](auto& M) { M.SetText(u"x"); }}, {0, [](auto& M) { M.SetMax(3); }},
        {0, [](auto& M) { M.Reset(); }}, {0, [](auto& M) { M.Update(); }}},
       TKxWaitWinManager::wwHidden,
       {},
       crDefault},
      {"set max below the position lowers it",
       {{0, [](auto& M) { Start(M, "a", 0, 10); }}, {0, [](auto& M) { M.StepIt(); }},
        {0, [](auto& M) { M.StepIt(); }}, {0, [](auto& M) { M.SetMax(1); }}},
       TKxWaitWinManager::wwShown,
       {"board.Show Cap|a|10|0", "board.Show Cap|a|1|1"},
       crHourGlass},
      {"reset only for an item with a bar",
       {{0, [](auto& M) { Start(M, "a", 0); }}, {0, [](auto& M) { M.Reset(); }}},
       TKxWaitWinManager::wwShown,
       {"board.Show Cap|a|-1|0"},
       crHourGlass},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> log;
    const std::uint64_t start = fTicks;
    TKxWaitWinManager manager(MakeRef<RecordingBoard>(&log));
    for (const auto& step : c.Steps) {
      // Offsets are added to the tick count the case began with, because fTicks runs on from case
      // to case. If a case begins at 1000, its step at 501 is done at 1501.
      fTicks = start + step.At;
      // Setting fTicks does not move the clock by itself; the new value has to be pinned before
      // the step runs.
      PinTickCount(fTicks);
      step.Do(manager);
    }
    EXPECT_EQ(manager.State(), c.FinalState);
    EXPECT_EQ(log, c.BoardLog);
    EXPECT_EQ(Screen()->Cursor(), c.Cursor);
    manager.StopAll();
    // The cursor belongs to the shared Screen, so a case must not hand its hourglass on to the
    // next one.
    Screen()->SetCursor(crDefault);
  }
}

TEST_F(WaitWinManagerTest, DelayedStartArmsTheTimerAndSetsTheDeadline) {
  // Without a board there is nothing to draw on, but state, timer and deadline work just the same.
  TKxWaitWinManager manager(nullptr);
  EXPECT_FALSE(manager.TimerEnabled());  // created idle
  manager.Start(u"c", u"t", -1, 700);
  EXPECT_TRUE(manager.TimerEnabled());
  EXPECT_EQ(manager.TimerInterval(), 700u);
  EXPECT_EQ(manager.TimeToShow(), fTicks + 700);
  // 800 is past the 700 ms delay, so the Update below shows the item without any timer tick.
  Advance(800);
  manager.Update();
  // Showing the item ends the wait: the timer is switched off and the deadline goes back to 0,
  // which stands for none.
  EXPECT_FALSE(manager.TimerEnabled());
  EXPECT_EQ(manager.TimeToShow(), 0u);
}

// The 32-bit tick count wraps after 49.7 days; a deadline just before the wrap must still wait
// and one just after it must not be taken as long past.
TEST_F(WaitWinManagerTest, DeadlineAcrossTheThirtyTwoBitWrap) {
  // 0xFFFFFF00 is 256 ms short of the wrap, so a delay of 1000 ms puts the deadline 744 ms beyond
  // it.
  fTicks = 0xFFFFFF00ull;
  PinTickCount(fTicks);
  std::vector<std::string> log;
  TKxWaitWinManager manager(MakeRef<RecordingBoard>(&log));
  manager.Start(u"c", u"t", -1, 1000);
  // Moves 266 ms on, to 10 ms past the wrap, with 734 ms of the delay still to run. A deadline cut
  // to 32 bits and compared naively would go wrong around here.
  Advance(0x100 + 10);  // past the 32-bit wrap, well before the deadline
  manager.Update();
  EXPECT_EQ(manager.State(), TKxWaitWinManager::wwShowing);
  EXPECT_TRUE(log.empty());
  // Now 1266 ms after the start, 266 ms past the deadline.
  Advance(1000);
  manager.Update();
  EXPECT_EQ(manager.State(), TKxWaitWinManager::wwShown);
}

TEST_F(WaitWinManagerTest, StepItRefreshesAtMostOnceASecond) {
  std::vector<std::string> log;
  TKxWaitWinManager manager(MakeRef<RecordingBoard>(&log));
  manager.Start(u"c", u"t", 2, 0);
  // Start has drawn the item once; that line is dropped so that the log holds only what StepIt
  // causes.
  log.clear();
  EXPECT_TRUE(manager.StepIt());  // within 1000 ms of the manager's creation: dropped
  EXPECT_TRUE(log.empty());
  Advance(1000);
  EXPECT_TRUE(manager.StepIt());
  // The dropped refresh did not lose its step: the position went 0, 1, 2 and the board sees 2 of 2
  // in a single draw.
  EXPECT_EQ(log, (std::vector<std::string>{"board.Show c|t|2|2"}));
  Advance(10);
  EXPECT_FALSE(manager.StepIt());  // at Max: false, refresh still asked for (and dropped)
  EXPECT_EQ(log.size(), 1u);
  Advance(1000);
  // 1010 ms after the last draw the refresh goes through again, although the position can rise no
  // further and the result is still false.
  EXPECT_FALSE(manager.StepIt());
  EXPECT_EQ(log.size(), 2u);
  // A tick count that went backwards lets the refresh run.
  fTicks -= 5000;
  PinTickCount(fTicks);
  EXPECT_FALSE(manager.StepIt());
  EXPECT_EQ(log.size(), 3u);

  // An item without a bar has nothing to step, so StepIt returns false and asks for no refresh,
  // even 5 seconds on.
  manager.Start(u"c", u"no bar", -1, 0);
  log.clear();
  Advance(5000);
  EXPECT_FALSE(manager.StepIt());
  EXPECT_TRUE(log.empty());
}

TEST_F(WaitWinManagerTest, TaskBarProgress) {
  std::vector<std::string> log;
  // The task bar is told of progress even though the manager has no board.
  TKxWaitWinManager manager(nullptr);
  manager.SetWinTaskBarACe(MakeRef<RecordingTaskBar>(&log));
  // Max 0 gives the task bar state 1 and no value; Max 5 gives the value 0/5. The first Stop
  // uncovers the outer item, so state 1 is sent again, and the last Stop sends state 0.
  manager.Start(u"c", u"t", 0, 0);
  manager.Start(u"c", u"t", 5, 0);
  manager.Stop(0);
  manager.Stop(0);
  EXPECT_EQ(log, (std::vector<std::string>{"TaskBar.State 1", "TaskBar.Value 0/5", "TaskBar.State 1",
                                           "TaskBar.State 0"}));
}

// A project with an application context of its own, as the module's project has.
class GUIProjectHost : public TKRLInterfacedObject, public IKxProject, public IKxAppContext {
  KX_IMPLEMENTS(TKRLInterfacedObject, IKxProject, IKxAppContext)
 public:
  explicit GUIProjectHost(Ref<IKxApplicationContext> AContext) : fContext(std::move(AContext)) {}
  // Apart from the context, the members are stubs: logging is dropped, the exit code stays 0 and
  // there is no application object.
  void SetErrorExitCode() override {}
  void Log(TKxFineLogLevel, StringView) override {}
  void LogFmt(TKxFineLogLevel, StringView, FormatArgs) override {}
  String ApplicationTitle() override { return u"Title"; }
  std::int32_t GetExitCode() override { return 0; }
  Ref<IInterface> GetApplication() override { return nullptr; }
  Ref<IKxApplicationContext> GetAppContext() override { return fContext; }

 private:
  Ref<IKxApplicationContext> fContext;
};

// The GUI project extension reaches this thread's manager through the link the dialogs layer
// installed: from its preparation on, wait windows report on the project's task bar, and its
// dispose takes the task bar back.
TEST_F(WaitWinManagerTest, TheGUIProjectGivesTheThreadsManagerItsTaskBarUntilItIsDisposed) {
  std::vector<std::string> log;
  // The factory writes to this test's log through a captured reference, so it has to be taken out
  // again before the test ends; a later call would reach a vector that is gone.
  SetGUIServiceFactory(SGUIWinTaskBarACeClass,
                       [&log] { return As<IInterface>(Ref<IKxWinTaskBarACe>(MakeRef<RecordingTaskBar>(&log))); });
  const Ref<IKxApplicationContext> root = MakeRef<TKxApplicationContext>(nullptr);
  const Ref<IKxApplicationContext> own = MakeRef<TKxApplicationContext>(root);
  const auto project = MakeRef<GUIProjectHost>(own);
  const auto extension = MakeRef<TKxCustomGUIProject>();
  extension->ConnectToAppContext(own);
  // The root is passed in as well as the project, and it is in the root, not in the project's own
  // context, that the task bar is looked up below.
  extension->RegisterAplicationContextExtensions(project.get(), root.get());
  // Registering the extensions does not touch this setting yet; RunPreparation turns it on.
  EXPECT_FALSE(WaitWinManager()->ProcessFormsMessages());
  extension->RunPreparation(project.get());

  EXPECT_TRUE(WaitWinManager()->ProcessFormsMessages());
  EXPECT_EQ(WaitWinManager()->WinTaskBarACe().get(), GetExtension<IKxWinTaskBarACe>(root.get()).get());
  // Starts on the same thread's manager with Max 5 and no delay, so 0/5 is reported at once and
  // the Stop that follows sends state 0.
  StartProgressWaitWin(u"c", u"t", 5, 0);
  WaitWinManager()->Stop(0);
  EXPECT_EQ(log, (std::vector<std::string>{"TaskBar.Value 0/5", "TaskBar.State 0"}));

  extension->Dispose();
  EXPECT_FALSE(WaitWinManager()->WinTaskBarACe());
  // The manager belongs to the thread and not to this test, so the setting is put back by hand.
  WaitWinManager()->SetProcessFormsMessages(false);
  SetStyleContext(nullptr);
  SetGUIServiceFactory(SGUIWinTaskBarACeClass, nullptr);
  // The project's context was built on the root, so it is disposed of first.
  As<IKxDisposable>(own)->Dispose();
  As<IKxDisposable>(root)->Dispose();
}

TEST_F(WaitWinManagerTest, StopOnAnEmptyStackOnlyResetsTheCursor) {
  std::vector<std::string> log;
  TKxWaitWinManager manager(MakeRef<RecordingBoard>(&log));
  // Set by hand, since no item was started that could have done it; the change to crDefault can
  // then come only from Stop.
  Screen()->SetCursor(crHourGlass);
  manager.Stop(0);
  EXPECT_EQ(Screen()->Cursor(), crDefault);
  EXPECT_TRUE(log.empty());
}

TEST_F(WaitWinManagerTest, BoardsAndTheirPrecedence) {
  std::vector<std::string> log;
  auto defaultBoard = MakeRef<RecordingBoard>(&log, "default");
  auto explicitBoard = MakeRef<RecordingBoard>(&log, "explicit");
  TForm form(nullptr);
  // The label and the bar are created with the form as their owner, which frees them; the test
  // must not delete them.
  auto* label = new TLabel(&form);
  label->SetParent(&form);
  auto* bar = new TProgressBar(&form);
  bar->SetParent(&form);
  // Declared after the form, so it is destroyed first, while the controls it writes to still
  // exist. The label and bar act as an embedded board, which ranks above the default board and
  // below one given to SetBoard.
  TKxWaitWinManager manager(label, bar, defaultBoard);
  manager.Start(u"c", u"t", 4, 0);
  EXPECT_EQ(label->Caption(), u"t");  // embedded before default
  EXPECT_EQ(bar->Max(), 4);

  // A new board with ADontHide: the old board keeps its content, the item is drawn at once.
  manager.SetBoard(Ref<IKxWaitWinBoard>(explicitBoard), true);
  EXPECT_EQ(label->Caption(), u"t");
  // Comparing the whole log also shows that the default board has not been used: a draw on it
  // would stand first, as "default.Show".
  EXPECT_EQ(log, (std::vector<std::string>{"explicit.Show c|t|4|0"}));
  // Back to none without ADontHide: the explicit board is hidden, the embedded one shows at once.
  label->SetCaption(u"old");
  manager.SetBoard(nullptr, false);
  EXPECT_EQ(log.back(), "explicit.Hide");
  EXPECT_EQ(label->Caption(), u"t");
  // Stopping everything clears the embedded controls, emptying the caption and taking the bar back
  // to 0, but leaves them on the form.
  manager.StopAll();
  EXPECT_EQ(label->Caption(), u"");
  EXPECT_EQ(bar->Position(), 0);
}

TEST_F(WaitWinManagerTest, NewManagersTakeOverTheSettings) {
  std::vector<std::string> log;
  TKxWaitWinManager manager(nullptr);
  manager.SetProcessFormsMessages(true);
  auto taskBar = MakeRef<RecordingTaskBar>(&log);
  manager.SetWinTaskBarACe(taskBar);
  auto other = manager.New(nullptr);
  EXPECT_TRUE(other->ProcessFormsMessages());
  // The new manager shares the same task bar object; it does not get one of its own.
  EXPECT_EQ(other->WinTaskBarACe().get(), static_cast<IKxWinTaskBarACe*>(taskBar.get()));
  EXPECT_EQ(other->GetActiveBoard().get(), nullptr);
}

// A form that repaints on its own when the wait windows let it, counting the times.
class PumpedForm : public TForm, public IKxWaitWinProcessMessages {
  KX_DIALOGS_TEST_UNCOUNTED(IKxWaitWinProcessMessages)
 public:
  PumpedForm() : TForm(nullptr) {}
  void ProcessMessages() override { ++Pumped; }
  int Pumped = 0;
};

// Remembers how often the form had been pumped whenever it is told to show.
class PumpCountBoard : public TKxWaitWinBoard {
 public:
  PumpCountBoard(PumpedForm* AForm, std::vector<int>* ASeen) : fForm(AForm), fSeen(ASeen) {}

 protected:
  void DoShow(TKxWaitWinItem*) override { fSeen->push_back(fForm->Pumped); }

 private:
  PumpedForm* fForm;
  std::vector<int>* fSeen;
};

// A refresh lets this thread's visible forms that can repaint on their own do so, first, and
// only while ProcessFormsMessages is set and the wait window is not broken.
TEST_F(WaitWinManagerTest, RefreshesPumpTheFormsThatRepaintThemselves) {
  const struct {
    const char* Name;
    bool Process;
    std::function<void(TKxWaitWinManager&)> Do;
    // Pumps expected on the visible form: 1 for a single refresh, 0 where pumping is off, the wait
    // window is broken or no item is left.
    int VisiblePumped;
  } cases[] = {
      {"text, pumping", true, [](TKxWaitWinManager& M) { M.SetText(u"b"); }, 1},
      {"text, not pumping", false, [](TKxWaitWinManager& M) { M.SetText(u"b"); }, 0},
      {"update, pumping", true, [](TKxWaitWinManager& M) { M.Update(); }, 1},
      {"step a second on, pumping", true,
       [this](TKxWaitWinManager& M) {
         // A StepIt sooner than this would have its refresh dropped, and nothing would be pumped.
         Advance(1000);
         M.StepIt();
       },
       1},
      {"broken, pumping", true,
       [](TKxWaitWinManager& M) {
         M.Break();
         M.SetText(u"b");
       },
       0},
      {"nothing to show, pumping", true,
       [](TKxWaitWinManager& M) {
         M.StopAll();
         M.Update();
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    PumpedForm visible;
    visible.Show();
    PumpedForm hidden;
    // Gives the form a window handle without showing it, so it can be passed over only for being
    // invisible, not for lacking a handle.
    hidden.HandleNeeded();
    // Visible, but without the ProcessMessages interface; a refresh has to pass over such forms.
    TForm plain(nullptr);
    plain.Show();
    // The pump runs before the board is told: the board sees the count already raised.
    std::vector<int> seenByBoard;
    TKxWaitWinManager manager(MakeRef<PumpCountBoard>(&visible, &seenByBoard));
    manager.SetProcessFormsMessages(c.Process);
    manager.Start(u"Cap", u"a", 10, 0);
    EXPECT_EQ(visible.Pumped, 0);  // showing at once is no refresh
    // The Start above has already drawn once with the count at 0; only draws made by the step
    // under test should be compared.
    seenByBoard.clear();
    c.Do(manager);
    EXPECT_EQ(visible.Pumped, c.VisiblePumped);
    EXPECT_EQ(hidden.Pumped, 0);
    if (c.VisiblePumped > 0) {
      // Exactly one draw, made with the count already at 1. A board told before the pump would
      // have recorded 0.
      EXPECT_EQ(seenByBoard, std::vector<int>{c.VisiblePumped});
    }
    manager.StopAll();
  }
}

TEST_F(WaitWinManagerTest, DisposedEmbeddedBoardDoesNothing) {
  TForm form(nullptr);
  auto* label = new TLabel(&form);
  label->SetParent(&form);
  Ref<IKxWaitWinBoard> board = MakeRef<TKxEmbeddedWaitWinBoard>(label, nullptr);
  // A second reference keeps the board alive past its disposal, so that Show can still be called
  // on it.
  Ref<IKxWaitWinBoard> kept = board;
  Dispose<IKxWaitWinBoard>::Now(board);
  TKxWaitWinItem item;
  item.Text = u"x";
  // The label must stay empty: once disposed, the board no longer writes "x" to it.
  kept->Show(&item);
  EXPECT_EQ(label->Caption(), u"");
}

class WaitWinThreads : public DialogsTest {};

TEST_F(WaitWinThreads, OneManagerAndNullBoardPerThreadFreedByTheFinalizer) {
  TKxWaitWinManager* mine = WaitWinManager();
  EXPECT_EQ(mine, WaitWinManager());
  EXPECT_EQ(NullWaitWinBoard().get(), NullWaitWinBoard().get());
  TKxWaitWinManager* theirs = nullptr;
  std::thread worker([&] {
    theirs = WaitWinManager();
    // Has to run on the worker itself, because it frees the manager of the thread that calls it.
    FinalizeThreadWaitWin();
  });
  worker.join();
  // The worker's manager is already freed, so its address is compared and never followed. This
  // thread's manager was alive all along, so the two cannot have had the same address.
  EXPECT_NE(mine, theirs);
  FinalizeThreadWaitWin();
}

}  // namespace
}  // namespace kx::test
