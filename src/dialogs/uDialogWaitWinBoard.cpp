/*
 * Builds the caption from the stored original on each show, so texts of successive items replace
 * one another.
 */
#include "dialogs/uDialogWaitWinBoard.h"

#include "platform/rtl/Format.h"
#include "platform/ui/Forms.h"

namespace kx {

void TKxDialogWaitWinBoard::DoShow(TKxWaitWinItem* AItem) {
  if (fForm == nullptr) return;
  // Stored on the first show only; otherwise a second show would take "Roll - Load" for the
  // original and extend it again.
  if (!fCaptionStored) {
    fCaption = fForm->Caption();
    fCaptionStored = true;
  }
  String caption = fCaption;
  if (!AItem->Caption.empty()) caption = Format(u"%s - %s", {caption, AItem->Caption});
  if (!AItem->Text.empty()) caption = Format(u"%s - %s", {caption, AItem->Text});
  fForm->SetCaption(caption);
}

void TKxDialogWaitWinBoard::DoHide() {
  if (fForm != nullptr && fCaptionStored) fForm->SetCaption(fCaption);
}

}  // namespace kx
