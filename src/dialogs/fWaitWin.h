// The standard surface of the wait windows: a small tool window with the application's icon, a
// word-wrapped text and a progress bar, made by the form board when an item is to be shown and
// freed when it is hidden. The dialogs layer's start-up makes one form board the default board
// of the starting thread's manager.
//
// The window kernel queues no paint messages, so the form's own repaint pump takes its window's
// queued messages and paints it with UpdateWindow. The application's icon is the framework's
// own image of this build: a stylised hourglass drawn here, for the density the form is scaled to.
#pragma once

#include "dialogs/uWaitWin.h"
#include "platform/ui/Forms.h"

namespace kx {

class TKCLLabel;
class TKCLProgressBar;
class TKCLImage;
class TWaitWinForm;

inline constexpr std::uint32_t WM_WAITWIN_CLOSE = 0x0400 + 1;

class IKxFormWaitWinBoard : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{3280750E-93D2-4D0E-9369-D099A99E9F6C}");
  virtual void SetForm(TWaitWinForm* AForm) = 0;
};

class TWaitWinForm : public TForm, public IKxWaitWinProcessMessages {
 public:
  explicit TWaitWinForm(TComponent* AOwner);
  ~TWaitWinForm() override;
  String ClassName() const override { return u"TWaitWinForm"; }
  HRESULT QueryInterface(const TGUID& iid, void** obj) override;
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }
  void ProcessMessages() override;

  TKCLLabel* lblText = nullptr;
  TKCLProgressBar* barProgress = nullptr;
  TKCLImage* img = nullptr;
  Ref<IKxWaitWinBoard> fBoard;

  // The icon is drawn again at the size the scaling gives it.
  void ChangeScale(int M, int D) override;

 protected:
  void Dispatch(TMessage& AMessage) override;
  void DoShow() override;
  void DoClose(TCloseAction& AAction) override;
};

// Owns its form while it has one; the form tells it when it goes.
class TKxFormWaitWinBoard : public TKxWaitWinBoard, public IKxFormWaitWinBoard {
  KX_IMPLEMENTS(TKxWaitWinBoard, IKxFormWaitWinBoard)
 public:
  String ClassName() const override { return u"TKxFormWaitWinBoard"; }
  void SetForm(TWaitWinForm* AForm) override { fForm = AForm; }
  TWaitWinForm* Form() const { return fForm; }

 protected:
  void DoShow(TKxWaitWinItem* AItem) override;
  void DoHide() override;
  void DoDispose() override;

 private:
  void EnsureForm();
  TWaitWinForm* fForm = nullptr;
};

void InitializeWaitWinForm();
void FinalizeWaitWinForm();

}  // namespace kx
