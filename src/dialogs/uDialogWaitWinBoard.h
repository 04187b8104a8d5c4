// The wait-window board that writes the running item into a dialog's caption ("caption - item
// caption - text"), so a wait window stays readable while a message box or roll window has the
// focus; hiding puts the dialog's own caption back.
#pragma once

#include "dialogs/uWaitWin.h"

namespace kx {

class TForm;

class TKxDialogWaitWinBoard : public TKxWaitWinBoard {
 public:
  explicit TKxDialogWaitWinBoard(TForm* AForm) : fForm(AForm) {}
  String ClassName() const override { return u"TKxDialogWaitWinBoard"; }

 protected:
  void DoShow(TKxWaitWinItem* AItem) override;
  void DoHide() override;
  void DoDispose() override { fForm = nullptr; }

 private:
  TForm* fForm;
  String fCaption;
  bool fCaptionStored = false;
};

}  // namespace kx
