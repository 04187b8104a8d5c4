/*
 * Shows and hides a wait display for nested long operations. Start pushes an item and Stop pops
 * one; the state, the timer and the deadline decide when the active board, the cursor and the task
 * bar follow. Changes to the current item go through UpdateBoard, which respects breaks and a show
 * that is still pending. Each thread has its own manager, reached through the free functions and
 * torn down by FinalizeThreadWaitWin. Start and Stop, as well as Break and UnBreak, have to be
 * paired.
 */
#include "dialogs/uWaitWin.h"

#include "core/KxFinalizers.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/ThreadLocal.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "controls/uHelperTControl.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/SystemServices.h"
#include "platform/win/Threads.h"

namespace kx {

namespace {

constexpr std::uint32_t RefreshInterval = 1000;

void SetScreenCursor(TCursor ACursor) { Screen()->SetCursor(ACursor); }

}  // namespace

// --- Manager ---------------------------------------------------------------------------------------

TKxWaitWinManager::TKxWaitWinManager(Ref<IKxWaitWinBoard> ABoard)
    : fTimer(std::make_unique<TTimer>(nullptr)), fDefaultWaitWinBoard(std::move(ABoard)) {
  fTimer->SetEnabled(false);
  fTimer->SetOnTimer(TNotifyEvent::Of<&TKxWaitWinManager::TimerEvent>(this));
  // StepIt refreshes through this wrapper, as it may be called very often; the text, maximum and
  // reset changes update the board directly.
  fDebouncedUpdateBoard = Func::Debounce([this] { UpdateBoard(); }, RefreshInterval);
}

TKxWaitWinManager::TKxWaitWinManager(TCustomLabel* ALabel, TProgressBar* AProgress, Ref<IKxWaitWinBoard> ABoard)
    : TKxWaitWinManager(std::move(ABoard)) {
  fEmbeddedBoard = MakeRef<TKxEmbeddedWaitWinBoard>(ALabel, AProgress);
}

TKxWaitWinManager::~TKxWaitWinManager() {
  // StopAll still uses the timer and the board, so it must run before either goes. The embedded
  // board is then disposed explicitly, since a reference held elsewhere could outlive the manager.
  StopAll();
  fTimer.reset();
  if (fEmbeddedBoard) Dispose<IKxWaitWinBoard>::Now(fEmbeddedBoard);
}

std::unique_ptr<TKxWaitWinManager> TKxWaitWinManager::New(Ref<IKxWaitWinBoard> ABoard) const {
  // Only the message and task bar settings are carried over; the new manager starts with no items
  // and no board set through SetBoard.
  auto result = std::make_unique<TKxWaitWinManager>(std::move(ABoard));
  result->fProcessFormsMessages = fProcessFormsMessages;
  result->fWinTaskBarACe = fWinTaskBarACe;
  return result;
}

std::unique_ptr<TKxWaitWinManager> TKxWaitWinManager::NewEmbedded(TCustomLabel* ALabel, TProgressBar* AProgress,
                                                                   Ref<IKxWaitWinBoard> ABoard) const {
  auto result = std::make_unique<TKxWaitWinManager>(ALabel, AProgress, std::move(ABoard));
  result->fProcessFormsMessages = fProcessFormsMessages;
  result->fWinTaskBarACe = fWinTaskBarACe;
  return result;
}

bool TKxWaitWinManager::TimerEnabled() const { return fTimer && fTimer->Enabled(); }
std::uint32_t TKxWaitWinManager::TimerInterval() const { return fTimer ? fTimer->Interval() : 0; }

void TKxWaitWinManager::ArmTimer(std::int32_t AInterval) {
  // Switching off and on again makes the whole interval count from now.
  fTimer->SetEnabled(false);
  fTimer->SetInterval(static_cast<std::uint32_t>(AInterval));
  fTimer->SetEnabled(true);
}

// Zero means that no show is pending. The clock is checked besides the timer because a busy thread
// may not get to its timer event.
bool TKxWaitWinManager::DeadlinePassed() const { return fTimeToShow > 0 && GetTickCount64() > fTimeToShow; }

void TKxWaitWinManager::Start(const String& ACaption, const String& AText, std::int32_t AMax,
                              std::int32_t ATimeOut) {
  auto item = std::make_unique<TKxWaitWinItem>();
  item->Caption = ACaption;
  item->Text = AText;
  item->Max = AMax;
  fItems.push_back(std::move(item));
  // Shows at once when no delay is wanted, when the board is already up, or when an earlier
  // deadline has run out.
  if (ATimeOut == 0 || fState == wwShown || DeadlinePassed()) {
    DoShow();
    return;
  }
  // A nested start does not extend the delay. A start at tick 1000 with 500 sets the deadline to
  // 1500; one at 1200 leaves it there, and one at 1600 shows at once if the timer has not fired
  // yet.
  if (fState == wwShowing) return;
  // A pending hide turns into a pending show; the board stays as it is meanwhile.
  fState = wwShowing;
  ArmTimer(ATimeOut);
  fTimeToShow = GetTickCount64() + static_cast<std::uint64_t>(ATimeOut);
}

void TKxWaitWinManager::Stop(std::int32_t ATimeOut) {
  // A surplus Stop only resets the cursor.
  if (fItems.empty()) {
    SetScreenCursor(crDefault);
    return;
  }
  fItems.pop_back();
  if (!fItems.empty()) {
    // An outer operation is still running, so its item takes the board back and the timeout is not
    // used.
    UpdateBoard();
    return;
  }
  if (ATimeOut == 0) {
    DoHide();
  } else if (fState != wwHidden) {
    // The board stays up until the timer fires, so a Start within that time can go on without the
    // display vanishing in between.
    fState = wwHiding;
    ArmTimer(ATimeOut);
  }
}

void TKxWaitWinManager::StopAll() {
  DoHide();
  fItems.clear();
}

// Breaks are counted per item and hide the display at once. With no item left, a running timer
// means a delayed hide, which is completed now.
void TKxWaitWinManager::Break() {
  if (auto* item = CurrentItem()) {
    ++item->BreakCount;
    DoHide();
  } else if (TimerEnabled()) {
    StopAll();
  }
}

// DoShow does nothing while the count is above zero: after two breaks the first UnBreak leaves 1
// and stays hidden, the second leaves 0 and shows without delay.
void TKxWaitWinManager::UnBreak() {
  if (auto* item = CurrentItem()) {
    --item->BreakCount;
    DoShow();
  }
}

void TKxWaitWinManager::SetText(const String& AText) {
  if (auto* item = CurrentItem()) {
    item->Text = AText;
    UpdateBoard();
  }
}

void TKxWaitWinManager::SetMax(std::int32_t AMax) {
  if (auto* item = CurrentItem()) {
    item->Max = AMax;
    // Keeps the position within the new maximum: position 8 with a maximum lowered to 5 becomes 5.
    if (item->Position > AMax) item->Position = AMax;
    UpdateBoard();
  }
}

void TKxWaitWinManager::Reset() {
  auto* item = CurrentItem();
  if (item != nullptr && item->Max >= 0) {
    item->Position = 0;
    UpdateBoard();
  }
}

// Returns true only when the position moved. With a maximum of 3 the first three calls give true
// and the fourth false, though a refresh is still requested; a negative maximum means the item is
// not counted at all.
bool TKxWaitWinManager::StepIt() {
  auto* item = CurrentItem();
  if (item == nullptr || item->Max < 0) return false;
  bool result = false;
  if (item->Position < item->Max) {
    ++item->Position;
    result = true;
  }
  fDebouncedUpdateBoard();
  return result;
}

void TKxWaitWinManager::UpdateBoard() {
  auto* item = CurrentItem();
  if (item == nullptr) return;
  if (item->BreakCount > 0) {
    DoHide();
    return;
  }
  // Repainting forms runs their own code, so the state is read only afterwards and DoShow fetches
  // the current item again.
  if (fProcessFormsMessages) PumpFormsMessages();
  if (fState == wwShowing) {
    // This lets a loop that keeps updating bring up the board on time even when the timer event is
    // not getting through.
    if (DeadlinePassed()) DoShow();
  } else {
    DoShow();
  }
}

void TKxWaitWinManager::DoShow() {
  auto* item = CurrentItem();
  if (item == nullptr) return;
  // The timer is stopped before the break check, so a pending show cannot bring up an item that is
  // on a break.
  fTimer->SetEnabled(false);
  if (item->BreakCount > 0) return;
  SetScreenCursor(crHourGlass);
  ShowTaskBarProgress();
  // Having no board is allowed; the cursor and the task bar still show the wait.
  if (auto board = GetActiveBoard()) board->Show(item);
  fState = wwShown;
  fTimeToShow = 0;
}

void TKxWaitWinManager::DoHide() {
  if (fTimer) fTimer->SetEnabled(false);
  HideTaskBarProgress();
  SetScreenCursor(crDefault);
  if (auto board = GetActiveBoard()) board->Hide();
  fState = wwHidden;
  fTimeToShow = 0;
}

void TKxWaitWinManager::ShowTaskBarProgress() {
  if (!fWinTaskBarACe) return;
  // Relies on a current item, which DoShow has checked. A maximum of zero or less has no ratio to
  // show and gives the indeterminate state.
  auto* item = CurrentItem();
  if (item->Max <= 0) {
    fWinTaskBarACe->SetProgressStateAll(tbpsIndeterminate);
  } else {
    fWinTaskBarACe->SetProgressValueAll(static_cast<std::uint64_t>(item->Position),
                                        static_cast<std::uint64_t>(item->Max));
  }
}

void TKxWaitWinManager::HideTaskBarProgress() {
  if (fWinTaskBarACe) fWinTaskBarACe->SetProgressStateAll(tbpsNone);
}

void TKxWaitWinManager::PumpFormsMessages() { TKxProcessMessages::ProcessMessages(); }

void TKxWaitWinManager::TimerTick() {
  // Makes the repeating timer fire once for each arming.
  fTimer->SetEnabled(false);
  if (fState == wwShowing) {
    DoShow();
  } else if (fState == wwHiding) {
    DoHide();
  }
  fTimeToShow = 0;
}

// A board set through SetBoard wins over the embedded one, and that over the default; the result
// may be null.
Ref<IKxWaitWinBoard> TKxWaitWinManager::GetActiveBoard() const {
  if (fBoard) return fBoard;
  if (fEmbeddedBoard) return fEmbeddedBoard;
  return fDefaultWaitWinBoard;
}

void TKxWaitWinManager::SetBoard(Ref<IKxWaitWinBoard> ABoard, bool ADontHide) {
  if (ABoard.get() != fBoard.get()) {
    if (!ADontHide) {
      // The old board must be hidden before the exchange, as GetActiveBoard would afterwards
      // return the new one. Setting null falls back to the embedded or default board.
      if (auto board = GetActiveBoard()) board->Hide();
    }
    fBoard = std::move(ABoard);
  }
  UpdateBoard();
}

void TKxWaitWinManager::TKxProcessMessages::ProcessMessages() {
  const auto thread = GetCurrentThreadId();
  auto* screen = Screen();
  // A form may go while another repaints: walk a copy of the list.
  std::vector<TCustomForm*> forms;
  for (int i = 0; i < screen->FormCount(); ++i) forms.push_back(screen->Forms(i));
  for (auto* form : forms) {
    // The handle is tested first because asking a form for its Handle would create the window.
    if (!form->HandleAllocated() || !form->Visible()) continue;
    if (GetWindowThreadProcessId(form->Handle(), nullptr) != thread) continue;
    Ref<IKxWaitWinProcessMessages> pump;
    if (Supports<IKxWaitWinProcessMessages>(form, pump)) pump->ProcessMessages();
  }
}

// --- Boards ----------------------------------------------------------------------------------------

void TKxEmbeddedWaitWinBoard::DoShow(TKxWaitWinItem* AItem) {
  // Unchanged text is not painted again, which avoids flicker during frequent steps.
  if (fLabel != nullptr && fLabel->Caption() != AItem->Text) {
    fLabel->SetCaption(AItem->Text);
    fLabel->Repaint();
  }
  if (fProgress != nullptr && AItem->Max >= 0) {
    // The range comes before the position, which could otherwise be cut to the old maximum.
    fProgress->SetRange(fProgress->Min(), AItem->Max);
    fProgress->SetPosition(AItem->Position);
    fProgress->Repaint();
  }
}

void TKxEmbeddedWaitWinBoard::DoHide() {
  if (fLabel != nullptr) {
    fLabel->SetCaption(String());
    fLabel->Repaint();
  }
  if (fProgress != nullptr) {
    fProgress->SetPosition(0);
    fProgress->Repaint();
  }
}

// The label and the bar belong to others; once they are cleared, showing and hiding do nothing.
void TKxEmbeddedWaitWinBoard::DoDispose() {
  fLabel = nullptr;
  fProgress = nullptr;
}

// --- Per thread ------------------------------------------------------------------------------------

namespace {

thread_local TThreadLocal<std::unique_ptr<TKxWaitWinManager>> ThreadManager;
thread_local TThreadLocal<Ref<IKxWaitWinBoard>> ThreadNullBoard;

}  // namespace

TKxWaitWinManager* WaitWinManager() {
  std::unique_ptr<TKxWaitWinManager>& manager = ThreadManager.Get();
  // Created on the thread's first use without a default board, so until SetWaitWinBoard is called
  // only the cursor shows the wait.
  if (!manager) manager = std::make_unique<TKxWaitWinManager>(nullptr);
  return manager.get();
}

Ref<IKxWaitWinBoard> NullWaitWinBoard() {
  Ref<IKxWaitWinBoard>& board = ThreadNullBoard.Get();
  if (!board) board = MakeRef<TKxNullWaitWinBoard>();
  return board;
}

void SetWaitWinBoard(Ref<IKxWaitWinBoard> ABoard) { WaitWinManager()->SetBoard(std::move(ABoard), false); }
void StartProgressWaitWin(const String& ACaption, const String& AText, std::int32_t AMax, std::int32_t ATimeOut) {
  WaitWinManager()->Start(ACaption, AText, AMax, ATimeOut);
}
void BreakWaitWin() { WaitWinManager()->Break(); }
void UnBreakWaitWin() { WaitWinManager()->UnBreak(); }
bool StepItWaitWin() { return WaitWinManager()->StepIt(); }
void UpdateWaitWin() { WaitWinManager()->Update(); }

void FinalizeThreadWaitWin() {
  // The manager goes first: its destructor hides the active board, which may be the null board
  // disposed next. Find is used so that a thread without a null board does not get one here.
  ThreadManager.Reset();
  if (Ref<IKxWaitWinBoard>* board = ThreadNullBoard.Find(); board != nullptr && *board)
    Dispose<IKxWaitWinBoard>::Now(*board);
}

void InitializeWaitWin() { RegisterFinalizeProc(&FinalizeThreadWaitWin); }
void FinalizeWaitWin() { UnregisterFinalizeProc(&FinalizeThreadWaitWin); }

}  // namespace kx
