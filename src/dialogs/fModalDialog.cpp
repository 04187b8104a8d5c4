#include "dialogs/fModalDialog.h"

#include <utility>

#include "bo/uFrameworkHelpers.h"
#include "controls/uKCLComboBox.h"
#include "controls/uKxButton.h"
#include "controls/uKxPanel.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Messages.h"
#include "platform/ui/ModalResults.h"
#include "platform/ui/StdCtrls.h"

namespace kx {

TModalDialog::TModalDialog(TComponent* AOwner) : TKxCustomModalDialog(AOwner) {
  SetCaption(u"ModalDialog");
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetWidth(320 + Width() - ClientWidth());
  SetHeight(308 + Height() - ClientHeight());
  SetKeyPreview(true);
  OnKeyUp = [this](TObject* ASender, std::uint16_t& AKey, TShiftState AShift) { FormKeyUp(ASender, AKey, AShift); };

  pnBottom = new TKxPanel(this);
  pnBottom->SetParent(this);
  pnBottom->SetAlign(alBottom);
  pnBottom->SetHeight(33);
  pnBottom->SetCaption(u" ");
  pnBottom->SetBottomInModalDialog(true);
  pnClient = new TKxPanel(this);
  pnClient->SetParent(this);
  pnClient->SetAlign(alClient);
  pnClient->SetBorderWidth(5);
  pnClient->SetCaption(u" ");
  // The dialog's own controls come first in tab order, the button bar after them: a dialog opens
  // with the focus on its first control, so the arrow keys reach its list at once.
  pnClient->SetTabOrder(0);
  pnButtons = new TKxPanel(pnBottom);
  pnButtons->SetParent(pnBottom);
  pnButtons->SetAlign(alRight);
  pnButtons->SetWidth(243);
  auto button = [this](int ALeft, const String& ACaption) {
    auto* b = new TKxButton(pnButtons);
    b->SetParent(pnButtons);
    b->SetBounds(ALeft, 5, 75, 23);
    b->SetCaption(ACaption);
    return b;
  };
  btnOK = button(0, u"&OK");
  btnOK->SetDefault(true);
  btnOK->OnClick = TNotifyEvent::Of<&TModalDialog::OKClick>(this);
  btnCancel = button(81, u"Storno");
  btnCancel->SetCancel(true);
  btnCancel->SetModalResult(mrCancel);
  btnHelp = button(162, u"Nápoveda");
  btnHelp->OnClick = TNotifyEvent::Of<&TModalDialog::HelpClick>(this);

  SetHelpContext(NoHelpContext);
}

void TModalDialog::SetHelpContext(std::int32_t AValue) {
  if (AValue == fHelpContext) return;
  fHelpContext = AValue;
  btnHelp->SetVisible(AValue >= 0);
  ActualizeButtonsPanel();
}

void TModalDialog::HideCancel() {
  btnCancel->SetVisible(false);
  ActualizeButtonsPanel();
}

void TModalDialog::ActualizeButtonsPanel() { pnBottom->BottomInModalDialogAdjust(); }

bool TModalDialog::DoValidate() {
  try {
    return Validate();
  } catch (...) {
    return false;
  }
}

void TModalDialog::FillComboBox(TCustomComboBox* ACombo, const std::vector<String>& AItems,
                                std::int32_t AItemIndex) {
  if (ACombo == nullptr) return;
  auto* framework = dynamic_cast<TKCLComboBox*>(ACombo);
  if (framework != nullptr && !framework->DataField().empty() && framework->DataSource() != nullptr) {
    // The field stores the position, the user sees the caption.
    FillItemsAndIndexes(AItems, nullptr, framework->Values());
  }
  TStringList items;
  FillItemsAndIndexes(AItems, &items, nullptr);
  ACombo->SetItemsStrings(&items);
  ACombo->SetItemIndex(AItemIndex);
}

void TModalDialog::Help() {
  if (fHelpContext >= 0) Application()->HelpCommand(HELP_CONTEXT, fHelpContext);
}

void TModalDialog::OKClick(void*) {
  // A control that refuses to give up the focus keeps the dialog open.
  fBeforeOK = ActiveControl();
  SetActiveControl(btnOK);
  if (ActiveControl() == btnOK) SetModalResult(mrOk);
}

void TModalDialog::HelpClick(void*) { Help(); }

void TModalDialog::FormKeyUp(TObject*, std::uint16_t& AKey, TShiftState AShift) {
  if (AKey == VK_F1 && AShift.Empty()) {
    AKey = 0;
    Help();
  }
}

bool TModalDialog::CloseQuery() {
  if (!TKxCustomModalDialog::CloseQuery()) return false;
  if (ModalResult() != mrOk || DoValidate()) return true;
  // Refused with the keyboard left on OK (the check put it on no field of its own): back to the
  // control the user pressed Enter on, so that the next key acts there, not on the buttons.
  TWinControl* before = std::exchange(fBeforeOK, nullptr);
  if (ActiveControl() == btnOK && before != nullptr && before != btnOK && ContainsControl(before) &&
      before->CanFocus())
    SetActiveControl(before);
  return false;
}

void TModalDialog::DoClose(TCloseAction& AAction) {
  bool keepOpen = false;
  if (ModalResult() == mrOk)
    KeepOpenOnOK(keepOpen);
  else
    KeepOpenOnCancel(keepOpen);
  if (keepOpen) AAction = caNone;
  TKxCustomModalDialog::DoClose(AAction);
}

}  // namespace kx
