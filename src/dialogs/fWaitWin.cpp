/*
 * Shows the progress of a long operation in a small window that repaints without a running message
 * loop. The board creates the form on the first DoShow, copies the item's caption, text and
 * progress into it, and deletes it in DoHide or DoDispose. The form holds a reference to the board
 * and the board a plain pointer to the form, so whichever side ends the pairing must clear the
 * other's link. InitializeWaitWinForm installs the board as the default and FinalizeWaitWinForm
 * takes it out again.
 */
#include "dialogs/fWaitWin.h"

#include "controls/uHelperTControl.h"
#include "controls/uKCLImage.h"
#include "controls/uKCLLabel.h"
#include "controls/uKCLMemo.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Colors.h"
#include "platform/rtl/Format.h"
#include "platform/ui/MessageQueue.h"
#include "platform/win/DebugOutput.h"

namespace kx {

namespace {

// Created on first use; holds the unit's reference to the board from start-up until
// FinalizeWaitWinForm disposes of it.
Ref<IKxWaitWinBoard>& UnitBoard() {
  static Ref<IKxWaitWinBoard> board;
  return board;
}

// Drawn on a grid of 32 pixels at ASize pixels, so the icon is as crisp at every density.
void DrawApplicationIcon(TBitmap& ABitmap, int ASize = 32) {
  // Scales a grid coordinate with rounding, the 16 being half of 32: at 48 pixels, 7 gives (336 +
  // 16) / 32 = 11, and at 32 pixels it stays 7.
  const auto S = [ASize](int AValue) { return (AValue * ASize + 16) / 32; };
  ABitmap.SetSize(ASize, ASize);
  auto& canvas = ABitmap.Canvas();
  canvas.Brush().SetColor(clBtnFace);
  canvas.FillRect(Rect(0, 0, ASize, ASize));
  canvas.Pen().SetColor(0x404040);
  canvas.Brush().SetColor(0x60A8E0);
  canvas.Rectangle(S(7), S(3), S(25), S(6));
  canvas.Rectangle(S(7), S(26), S(25), S(29));
  const std::vector<TPoint> upper = {{S(9), S(6)}, {S(23), S(6)}, {S(16), S(16)}};
  const std::vector<TPoint> lower = {{S(16), S(16)}, {S(23), S(26)}, {S(9), S(26)}};
  canvas.Brush().SetColor(0xD0E8F8);
  canvas.Polygon(upper);
  canvas.Brush().SetColor(0x2080D0);
  canvas.Polygon(lower);
}

}  // namespace

TWaitWinForm::TWaitWinForm(TComponent* AOwner) : TForm(AOwner) {
  SetCaption(u"WaitWinForm");
  SetBorderStyle(bsToolWindow);
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetColor(clBtnFace);
  Font().SetName(u"MS Shell Dlg 2");
  Font().SetHeight(-11);
  SetPosition(poDesigned);
  SetBounds(0, 0, 337, 97);
  // The first call sets a known size from which the frame can be measured; this one adds the frame
  // so that the client area is 337 by 97.
  SetBounds(0, 0, 337 + (Width() - ClientWidth()), 97 + (Height() - ClientHeight()));

  lblText = new TKCLLabel(this);
  lblText->SetName(u"lblText");
  lblText->SetParent(this);
  lblText->SetAutoSize(false);
  lblText->SetWordWrap(true);
  lblText->SetParentColor(false);
  lblText->SetColor(clBtnFace);
  lblText->SetBounds(56, 13, 273, 56);
  lblText->SetCaption(String());
  img = new TKCLImage(this);
  img->SetName(u"img");
  img->SetParent(this);
  img->SetBounds(11, 12, 32, 32);
  img->SetTransparent(true);
  barProgress = new TKCLProgressBar(this);
  barProgress->SetName(u"barProgress");
  barProgress->SetParent(this);
  barProgress->SetBounds(56, 74, 273, 16);
  barProgress->SetTabOrder(0);

  // FormCreate.
  DrawApplicationIcon(img->Picture().Bitmap());
  const TRect area = Screen()->WorkAreaRect();
  SetBounds(area.Left + (area.Width() - Width()) / 2, area.Top + (area.Height() - Height()) / 2, Width(), Height());
  DebugOutput(Format(u"WaitWinForm.FormCreate: %d", {static_cast<std::int64_t>(Handle())}));
}

void TWaitWinForm::ChangeScale(int M, int D) {
  TForm::ChangeScale(M, D);
  // The icon at the new density is drawn for its size, not stretched.
  if (M != D && img != nullptr) DrawApplicationIcon(img->Picture().Bitmap(), img->Width());
}

TWaitWinForm::~TWaitWinForm() {
  DebugOutput(u"WaitWinForm.FormDestroy");
  Ref<IKxFormWaitWinBoard> board;
  // Reached with a board only when the form goes by itself, for example after Close; DoHide and
  // DoDispose clear fBoard before deleting. Without this call the board would keep a dangling
  // pointer.
  if (fBoard && Supports<IKxFormWaitWinBoard>(fBoard, board)) board->SetForm(nullptr);
}

HRESULT TWaitWinForm::QueryInterface(const TGUID& iid, void** obj) {
  if (FindInterface<TWaitWinForm, IKxWaitWinProcessMessages>(this, iid, obj)) return S_OK;
  *obj = nullptr;
  return E_NOINTERFACE;
}

void TWaitWinForm::DoShow() {
  TForm::DoShow();
  DebugOutput(Format(u"WaitWinForm.Show: %d", {static_cast<std::int64_t>(Handle())}));
}

void TWaitWinForm::DoClose(TCloseAction& AAction) {
  TForm::DoClose(AAction);
  // Set after the inherited call so that it overrides a handler's choice: closing frees the form,
  // and the next DoShow builds a new one.
  AAction = caFree;
}

void TWaitWinForm::Dispatch(TMessage& AMessage) {
  if (AMessage.Msg == WM_WAITWIN_CLOSE) {
    Close();
    return;
  }
  TForm::Dispatch(AMessage);
}

void TWaitWinForm::ProcessMessages() {
  const HWND window = Handle();
  TWindowMsg msg;
  // Takes each queued message of this window off the queue but performs only the two paint kinds;
  // messages for other windows are left alone.
  while (PeekMessage(msg, window, 0, 0, true)) {
    // Only painting gets through: input waits until the long operation ends.
    if (msg.message == WM_PAINT || msg.message == WM_NCPAINT) {
      Perform(msg.message, msg.wParam, msg.lParam);
    }
  }
  UpdateWindow(window);
  Update();
}

// --- Form board -------------------------------------------------------------------------------------

void TKxFormWaitWinBoard::EnsureForm() {
  if (fForm != nullptr) return;
  // Made without an owner, so the board alone has to delete it, unless the form is closed first.
  fForm = new TWaitWinForm(nullptr);
  fForm->fBoard = Ref<IKxWaitWinBoard>(static_cast<IKxWaitWinBoard*>(this));
  fForm->SetDoubleBuffered(true);
}

void TKxFormWaitWinBoard::DoShow(TKxWaitWinItem* AItem) {
  EnsureForm();
  bool captionChanged = false;
  if (fForm->Caption() != AItem->Caption) {
    fForm->SetCaption(AItem->Caption);
    captionChanged = true;
  }
  bool textChanged = false;
  if (fForm->lblText->Caption() != AItem->Text) {
    fForm->lblText->SetCaption(AItem->Text);
    fForm->lblText->Repaint();
    textChanged = true;
  }
  // A negative maximum means no progress bar.
  const bool barWanted = AItem->Max >= 0;
  bool barChanged = false;
  if (fForm->barProgress->Visible() != barWanted) {
    fForm->barProgress->SetVisible(barWanted);
    // The height changes only when the visibility flips, so repeated calls do not add up. Without
    // the bar the client height is 97 - 24 = 73, still enough for the text, which ends at 13 + 56
    // = 69.
    fForm->SetHeight(fForm->Height() + (barWanted ? 24 : -24));
    barChanged = true;
  }
  if (!barWanted) {
    // The position is not written to the hidden bar, so an item whose position differs from the
    // bar's counts as changed on each call and still leads to ProcessMessages.
    barChanged = barChanged || fForm->barProgress->Position() != AItem->Position;
  } else {
    // The range is set before the position, so that the position is taken against the new maximum.
    fForm->barProgress->SetRange(fForm->barProgress->Min(), AItem->Max);
    fForm->barProgress->SetPosition(AItem->Position);
    barChanged = true;
  }
  fForm->Show();
  bool refreshed = false;
  // Refreshing the whole form covers the text and the bar as well, so they are refreshed singly
  // only when the caption stayed the same.
  if (captionChanged) {
    fForm->Refresh();
    refreshed = true;
  } else {
    if (textChanged) {
      fForm->lblText->Refresh();
      refreshed = true;
    }
    if (barChanged) {
      fForm->barProgress->Repaint();
      refreshed = true;
    }
  }
  if (refreshed) fForm->ProcessMessages();
}

void TKxFormWaitWinBoard::DoHide() {
  // A form still in the middle of being shown is left in place, since deleting it would pull it
  // away from under its own Show.
  if (fForm == nullptr || fForm->FormState().Contains(fsShowing)) return;
  TWaitWinForm* form = fForm;
  // Both links are cut before the delete, so the form's destructor does not call back into the
  // board.
  form->fBoard = nullptr;
  fForm = nullptr;
  try {
    delete form;
  } catch (...) {
    // A failing form must not break the operation that stops the wait window.
  }
}

void TKxFormWaitWinBoard::DoDispose() {
  // Unlike DoHide, this deletes the form even while it is being shown, and lets an exception
  // through; the inherited disposal comes last.
  if (fForm != nullptr) {
    TWaitWinForm* form = fForm;
    form->fBoard = nullptr;
    fForm = nullptr;
    delete form;
  }
  TKxWaitWinBoard::DoDispose();
}

void InitializeWaitWinForm() {
  UnitBoard() = MakeRef<TKxFormWaitWinBoard>();
  WaitWinManager()->SetDefaultWaitWinBoard(UnitBoard());
}

void FinalizeWaitWinForm() {
  // The manager must let go of the board, both as current and as default, before it is disposed
  // of. This has to run on the thread that ran InitializeWaitWinForm, as the manager belongs to a
  // thread.
  WaitWinManager()->SetBoard(nullptr, false);
  WaitWinManager()->SetDefaultWaitWinBoard(nullptr);
  Dispose<IKxWaitWinBoard>::Now(UnitBoard());
}

}  // namespace kx
