// The per-thread wait-window manager: long operations push a wait item (caption, text, optional
// progress bar), change it while they run and pop it when they end; only the innermost item is
// shown, on a board (a wait form, an embedded label and bar, a dialog's caption, or nothing).
// Showing and hiding may wait for a delay; progress refreshes are throttled to one a second.
//
// Choices of this build: show deadlines are kept on the 64-bit monotonic tick count, so a
// pending show neither fires at once nor stays pending for ever when the 32-bit count wraps; the
// manager's timer is created idle; the screen cursor is the platform screen's.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/iWinTaskBarACe.h"
#include "core/KxFunctional.h"
#include "core/KxInterfacedObjects.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

class TCustomLabel;
class TProgressBar;
class TTimer;
class TObject;

// A form that can repaint itself in the middle of a long operation without letting input through.
class IKxWaitWinProcessMessages : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{B2CE539B-DA5F-4ED6-A978-0E950199E66A}");
  virtual void ProcessMessages() = 0;
};

class TKxWaitWinManager {
 public:
  class TKxWaitWinItem {
   public:
    String Caption;
    String Text;
    std::int32_t BreakCount = 0;
    std::int32_t Max = -1;  // negative: no progress bar
    std::int32_t Position = 0;
  };

  enum TKxWaitWinState : std::uint8_t { wwShowing, wwShown, wwHiding, wwHidden };

  class IKxWaitWinBoard : public IInterface {
   public:
    KX_INTERFACE(IInterface, "{BCB8132A-EA3C-488A-82CA-E459BA98F31D}");
    virtual void Show(TKxWaitWinItem* AItem) = 0;
    virtual void Hide() = 0;
  };

  // A board that does nothing until a descendant says otherwise; disposing it makes it forget
  // what it works on, so a disposed board stays quiet while other references live on.
  class TKxWaitWinBoard : public TKRLInterfacedObject2, public IKxWaitWinBoard {
    KX_IMPLEMENTS(TKRLInterfacedObject2, IKxWaitWinBoard)
   public:
    String ClassName() const override { return u"TKxWaitWinBoard"; }
    void Show(TKxWaitWinItem* AItem) override { DoShow(AItem); }
    void Hide() override { DoHide(); }

   protected:
    virtual void DoShow(TKxWaitWinItem*) {}
    virtual void DoHide() {}
  };

  class TKxProcessMessages {
   public:
    // Lets every visible form of this thread that can repaint on its own do so.
    static void ProcessMessages();
  };

  explicit TKxWaitWinManager(Ref<IKxWaitWinBoard> ABoard);
  TKxWaitWinManager(TCustomLabel* ALabel, TProgressBar* AProgress, Ref<IKxWaitWinBoard> ABoard);
  ~TKxWaitWinManager();
  TKxWaitWinManager(const TKxWaitWinManager&) = delete;
  TKxWaitWinManager& operator=(const TKxWaitWinManager&) = delete;

  // New managers that take over ProcessFormsMessages and WinTaskBarACe of this one.
  std::unique_ptr<TKxWaitWinManager> New(Ref<IKxWaitWinBoard> ABoard) const;
  std::unique_ptr<TKxWaitWinManager> NewEmbedded(TCustomLabel* ALabel, TProgressBar* AProgress,
                                                 Ref<IKxWaitWinBoard> ABoard) const;

  void Start(const String& ACaption, const String& AText, std::int32_t AMax, std::int32_t ATimeOut);
  void Stop(std::int32_t ATimeOut);
  void StopAll();
  void Break();
  void UnBreak();
  void SetText(const String& AText);
  void SetMax(std::int32_t AMax);
  void Reset();
  bool StepIt();
  void Update() { UpdateBoard(); }
  void SetBoard(Ref<IKxWaitWinBoard> ABoard, bool ADontHide);
  void SetDefaultWaitWinBoard(Ref<IKxWaitWinBoard> ABoard) { fDefaultWaitWinBoard = std::move(ABoard); }
  Ref<IKxWaitWinBoard> GetActiveBoard() const;

  Ref<IKxWaitWinBoard> Board() const { return fBoard; }
  Ref<IKxWaitWinBoard> ActiveBoard() const { return GetActiveBoard(); }
  bool ProcessFormsMessages() const { return fProcessFormsMessages; }
  void SetProcessFormsMessages(bool AValue) { fProcessFormsMessages = AValue; }
  Ref<IKxWinTaskBarACe> WinTaskBarACe() const { return fWinTaskBarACe; }
  void SetWinTaskBarACe(Ref<IKxWinTaskBarACe> AValue) { fWinTaskBarACe = std::move(AValue); }

  // What tests look at.
  TKxWaitWinState State() const { return fState; }
  std::uint64_t TimeToShow() const { return fTimeToShow; }
  TKxWaitWinItem* CurrentItem() const { return fItems.empty() ? nullptr : fItems.back().get(); }
  int Count() const { return static_cast<int>(fItems.size()); }
  bool TimerEnabled() const;
  std::uint32_t TimerInterval() const;
  // The timer's tick, as its message would run it.
  void TimerTick();

 private:
  void DoShow();
  void DoHide();
  void ShowTaskBarProgress();
  void HideTaskBarProgress();
  void PumpFormsMessages();
  void UpdateBoard();
  void ArmTimer(std::int32_t AInterval);
  void TimerEvent(void* ASender) { (void)ASender; TimerTick(); }
  bool DeadlinePassed() const;

  std::vector<std::unique_ptr<TKxWaitWinItem>> fItems;
  Ref<IKxWaitWinBoard> fBoard;
  TKxWaitWinState fState = wwHidden;
  std::unique_ptr<TTimer> fTimer;
  Ref<IKxWaitWinBoard> fEmbeddedBoard;
  Ref<IKxWaitWinBoard> fDefaultWaitWinBoard;
  bool fProcessFormsMessages = false;
  std::uint64_t fTimeToShow = 0;
  Ref<IKxWinTaskBarACe> fWinTaskBarACe;
  TProcRef<> fDebouncedUpdateBoard;
};

using IKxWaitWinBoard = TKxWaitWinManager::IKxWaitWinBoard;
using TKxWaitWinBoard = TKxWaitWinManager::TKxWaitWinBoard;
using TKxWaitWinItem = TKxWaitWinManager::TKxWaitWinItem;

// A label and a progress bar on some form, neither owned.
class TKxEmbeddedWaitWinBoard : public TKxWaitWinBoard {
 public:
  TKxEmbeddedWaitWinBoard(TCustomLabel* ALabel, TProgressBar* AProgress) : fLabel(ALabel), fProgress(AProgress) {}
  String ClassName() const override { return u"TKxEmbeddedWaitWinBoard"; }

 protected:
  void DoShow(TKxWaitWinItem* AItem) override;
  void DoHide() override;
  void DoDispose() override;

 private:
  TCustomLabel* fLabel;
  TProgressBar* fProgress;
};

class TKxNullWaitWinBoard : public TKxWaitWinBoard {
 public:
  String ClassName() const override { return u"TKxNullWaitWinBoard"; }
};

// The calling thread's manager (made with no board on first use) and null board. StartWaitWin,
// SetWaitWinText and StopWaitWin are the application layer's (app/KxDialogs.h): they reach this
// thread's manager through the visual dialogs.
TKxWaitWinManager* WaitWinManager();
Ref<IKxWaitWinBoard> NullWaitWinBoard();
void SetWaitWinBoard(Ref<IKxWaitWinBoard> ABoard);
void StartProgressWaitWin(const String& ACaption, const String& AText, std::int32_t AMax, std::int32_t ATimeOut);
void BreakWaitWin();
void UnBreakWaitWin();
bool StepItWaitWin();
void UpdateWaitWin();

// Frees the calling thread's manager and disposes its null board (the per-thread finalizer).
void FinalizeThreadWaitWin();
void InitializeWaitWin();
void FinalizeWaitWin();

}  // namespace kx
