/*
 * Builds, lays out and runs a small modal form that asks for one string. Execute does all its form
 * work in a closure handed to the main thread: it creates the form, lets Prepare size and fill it,
 * shows it if the session is interactive, and reads the edit back. The constructor gives the
 * design-time layout, and Prepare measures its margins from that layout, so Prepare is meant to
 * run once on a fresh form.
 */
#include "dialogs/fInput.h"

#include <memory>

#include "app/iInteractiveACe.h"
#include "controls/uCallOnMainThread.h"
#include "controls/uKCLLabel.h"
#include "controls/uKxButton.h"
#include "controls/uKxPanel.h"
#include "core/KxAppServices.h"
#include "dialogs/iKCLDialogs.h"
#include "dialogs/iShowWindowsACe.h"
#include "dialogs/uKxEdit.h"
#include "platform/ui/Messages.h"
#include "platform/ui/ModalResults.h"

namespace kx {

TKxInputDialog::TKxInputDialog(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons{biSystemMenu});
  Font().SetName(u"MS Shell Dlg 2");
  Font().SetHeight(-11);
  // Width() - ClientWidth() is the thickness of the frame, so the client area comes out 312 wide
  // whatever the border takes; the height works the same way.
  SetWidth(312 + Width() - ClientWidth());
  SetHeight(80 + Height() - ClientHeight());

  auto panel = [](TWinControl* AParent, TAlign AAlign, int ALeft, int ATop, int AWidth, int AHeight) {
    auto* p = new TKxPanel(AParent);
    p->SetParent(AParent);
    p->SetBounds(ALeft, ATop, AWidth, AHeight);
    p->SetAlign(AAlign);
    p->SetCaption(u"");
    return p;
  };
  auto button = [](TWinControl* AParent, int ALeft, const String& ACaption) {
    auto* b = new TKxButton(AParent);
    b->SetParent(AParent);
    b->SetBounds(ALeft, 4, 75, 25);
    b->SetCaption(ACaption);
    return b;
  };

  // The bar takes its 34 off the bottom first and pnInput, aligned to the client area later, gets
  // the remaining 80 - 34 = 46.
  pnBottom = panel(this, alBottom, 0, 46, 312, 34);
  pnBottom->SetBottomInModalDialog(true);
  pnBottom->SetTabOrder(1);
  // Right-aligned panels line up from the right edge in the order they are aligned: Help last.
  pnHelp = panel(pnBottom, alRight, 231, 0, 81, 34);
  pnButtons = panel(pnBottom, alRight, 63, 0, 168, 34);
  btnOK = button(pnButtons, 6, u"OK");
  btnOK->SetDefault(true);
  // OK and Cancel need no click handlers, since a button's modal result ends the modal loop and is
  // what Execute compares with mrOk.
  btnOK->SetModalResult(mrOk);
  btnCancel = button(pnButtons, 87, u"Storno");
  btnCancel->SetCancel(true);
  btnCancel->SetModalResult(mrCancel);
  btnHelp = button(pnHelp, 1, u"Nápoveda");
  btnHelp->OnClick = TNotifyEvent::Of<&TKxInputDialog::HelpClick>(this);

  pnInput = panel(this, alClient, 0, 0, 312, 46);
  pnInput->SetTabOrder(0);
  lblDescription = new TKCLLabel(pnInput);
  lblDescription->SetParent(pnInput);
  lblDescription->SetBounds(12, 16, 63, 13);
  edInput = new TKxEdit(pnInput);
  edInput->SetParent(pnInput);
  edInput->SetBounds(84, 12, 217, 21);
  edInput->SetAnchors(TAnchors{akTop, akRight});
  edInput->SetTabOrder(0);
  // The bar is filled: it lays out its buttons and takes one colour.
  pnBottom->BottomInModalDialogAdjust();
}

void TKxInputDialog::CreateParams(TCreateParams& AParams) {
  TForm::CreateParams(AParams);
  CFxShowWindows::CreateModalFormParams(this, AParams);
}

void TKxInputDialog::HelpClick(void*) { Application()->HelpCommand(HELP_CONTEXT, fHelpContext); }

void TKxInputDialog::Prepare(const String& ACaption, const String& ADescription, const String& AValue,
                             std::int32_t AEditMaxLength, char16_t APasswordChar, std::int32_t AWidthAddition,
                             std::int32_t AHeightAddition, std::int32_t AHelpContext) {
  SetCaption(ACaption);
  edInput->SetMaxLength(AEditMaxLength);
  edInput->SetPasswordChar(APasswordChar);
  if (AWidthAddition != 0) {
    // The edit keeps to the right edge: left to its anchors it would move with the growing form
    // and then widen past the panel's edge. Held at its left it widens and keeps its margins.
    const TAnchors anchors = edInput->Anchors();
    edInput->SetAnchors(TAnchors{akLeft, akTop});
    SetWidth(Width() + AWidthAddition);
    pnInput->SetWidth(pnInput->Width() + AWidthAddition);
    edInput->SetWidth(edInput->Width() + AWidthAddition);
    edInput->SetAnchors(anchors);
  }
  if (AHeightAddition != 0) {
    SetHeight(Height() + AHeightAddition);
    pnInput->SetHeight(pnInput->Height() + AHeightAddition);
    lblDescription->SetHeight(lblDescription->Height() + AHeightAddition);
  }
  // Both distances are taken before the caption changes the label, so that the edit can be put
  // back with the same spacing. With the constructor's bounds they are 84 - 12 - 63 = 9 and 312 -
  // 84 - 217 = 11.
  const int gap = edInput->Left() - lblDescription->Left() - lblDescription->Width();
  const int rightMargin = pnInput->Width() - edInput->Left() - edInput->Width();

  fHelpContext = AHelpContext;
  // Zero counts as no help here, as do negative values; the bar is laid out again because one of
  // its panels has gone.
  if (fHelpContext <= 0) {
    pnHelp->SetVisible(false);
    pnBottom->BottomInModalDialogAdjust();
  }

  lblDescription->SetCaption(ADescription);
  // A description too long for the form is wrapped and the form grows by the height the label
  // gained. In a form 318 wide, a label of 200 fails the test (318 < 340) and is cut to 178.
  if (Width() < lblDescription->Width() + 140) {
    const int oldHeight = lblDescription->Height();
    lblDescription->SetWidth(Width() - 140);
    lblDescription->SetWordWrap(true);
    SetHeight(Height() + lblDescription->Height() - oldHeight);
  }

  // The edit follows the label and gives up width to keep its right margin: a label 100 wide puts
  // it at 12 + 100 + 9 = 121, with 312 - 121 - 11 = 180 left for it.
  edInput->SetLeft(lblDescription->Left() + lblDescription->Width() + gap);
  edInput->SetWidth(pnInput->Width() - edInput->Left() - rightMargin);
  edInput->SetText(AValue);

  // Centred on the whole screen, task bar or not, by the size it shows with: scaled for the
  // screen's density first.
  ScaleForMonitor(Screen()->PrimaryMonitor());
  SetBounds((Screen()->Width() - Width()) / 2, (Screen()->Height() - Height()) / 2, Width(), Height());
}

bool TKxInputDialog::Execute(TCustomForm* AParentForm, const String& ACaption, const String& ADescription,
                             String& AValue, std::int32_t AEditMaxLength, char16_t APasswordChar,
                             std::int32_t AWidthAddition, std::int32_t AHeightAddition, std::int32_t AHelpContext) {
  // The closure works on this copy, so a cancelled dialog or an exception leaves the caller's
  // string as it was.
  String value = AValue;
  const bool accepted = CallOnMainThread<bool>([&]() -> bool {
    // The unique_ptr destroys the form at the end of the closure, on the main thread, although
    // Application() is its owner as well.
    std::unique_ptr<TKxInputDialog> form(new TKxInputDialog(Application()));
    form->Prepare(ACaption, ADescription, value, AEditMaxLength, APasswordChar, AWidthAddition, AHeightAddition,
                  AHelpContext);
    // Without the interactive service the dialog is shown, as the modal path then checks nothing.
    Ref<IKxInteractiveACe> interactive;
    if (!Supports<IKxInteractiveACe>(static_cast<IInterface*>(ApplicationContext().get()), interactive) ||
        interactive->GetIsInteractive()) {
      if (KCLModalPath::ShowModal(form.get(), AParentForm) != mrOk) return false;
    }
    value = form->edInput->Text();
    return true;
  });
  if (accepted) AValue = value;
  return accepted;
}

}  // namespace kx
