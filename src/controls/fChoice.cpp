/*
 * Shows a modal dialog with one radio button for each non-empty choice and returns the picked
 * choice's index in the caller's list, or -1. The form's constructor lays out the fixed panels,
 * and ShowChoiceDialog() then fills them, drops the parts not needed and fits the size to the
 * texts before showing the form. While it is open, a click on a choice changes the hint, and OK
 * closes the dialog only with a choice selected. The controls belong to the form, which lives
 * until ShowChoiceDialog() returns.
 */
#include "controls/fChoice.h"

#include <algorithm>
#include <cmath>

#include "app/KxDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ModalResults.h"
#include "platform/ui/StdCtrls.h"

namespace kx {

const TClassInfo& TChoiceDialogForm::StaticClassInfo() {
  static const TClassInfo info(u"TChoiceDialogForm", &TForm::StaticClassInfo());
  return info;
}

namespace {
// AParent decides where the panel appears, AOwner who frees it; the caller must not delete the
// returned pointer.
TKCLPanel* NewChoicePanel(TWinControl* AParent, TComponent* AOwner, TAlign AAlign) {
  auto* panel = new TKCLPanel(AOwner);
  panel->SetParent(AParent);
  panel->SetAlign(AAlign);
  panel->SetBevelOuter(bvNone);
  return panel;
}

TKCLButton* NewChoiceButton(TWinControl* AParent, TComponent* AOwner, int ALeft, const String& ACaption) {
  auto* button = new TKCLButton(AOwner);
  button->SetParent(AParent);
  // In the 33-pixel button bar this leaves 4 pixels above and below: 4 + 25 + 4.
  button->SetBounds(ALeft, 4, 75, 25);
  button->SetCaption(ACaption);
  return button;
}
}  // namespace

TChoiceDialogForm::TChoiceDialogForm(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(bsDialog);
  SetCaption(u"ChoiceDialogForm");
  SetColor(clBtnFace);
  Font().SetName(u"MS Shell Dlg 2");
  Font().SetHeight(-11);
  SetClientSize(295, 139);

  pnAllBottom = NewChoicePanel(this, this, alBottom);
  // The height is the sum of the two panels inside: 33 for the buttons and 44 for the hint.
  // ShowChoiceDialog() relies on this when it takes the hint panel away.
  pnAllBottom->SetHeight(77);
  pnAllBottom->SetTabOrder(1);
  pnClient = NewChoicePanel(this, this, alClient);
  pnClient->SetBorderWidth(5);
  pnClient->SetTabOrder(0);
  rgChoices = new TKxRadioGroup(this);
  rgChoices->SetParent(pnClient);
  rgChoices->SetAlign(alClient);
  rgChoices->OnClick = TNotifyEvent::Of<&TChoiceDialogForm::rgChoicesClick>(this);

  pnBottom = NewChoicePanel(pnAllBottom, this, alBottom);
  pnBottom->SetHeight(33);
  pnBottom->SetBottomInModalDialog(true);
  pnButtons = NewChoicePanel(pnBottom, this, alRight);
  pnButtons->SetWidth(168);
  btnOK = NewChoiceButton(pnButtons, this, 6, u"OK");
  btnOK->SetDefault(true);
  // OK gets a handler and no modal result, unlike Storno, so that it can leave the dialog open
  // while nothing is selected.
  btnOK->OnClick = TNotifyEvent::Of<&TChoiceDialogForm::btnOKClick>(this);
  btnCancel = NewChoiceButton(pnButtons, this, 87, u"Storno");
  btnCancel->SetCancel(true);
  btnCancel->SetModalResult(mrCancel);
  pnHelp = NewChoicePanel(pnBottom, this, alRight);
  pnHelp->SetWidth(81);
  btnHelp = NewChoiceButton(pnHelp, this, 1, u"N\u00e1poveda");
  btnHelp->OnClick = TNotifyEvent::Of<&TChoiceDialogForm::btnHelpClick>(this);
  pnInfo = NewChoicePanel(pnAllBottom, this, alClient);
  pnInfo->SetHeight(44);
  pnInfo->SetBorderWidth(2);
  lblInfo = new TKCLLabel(this);
  lblInfo->SetParent(pnInfo);
  lblInfo->SetAutoSize(false);
  lblInfo->SetWordWrap(true);
  lblInfo->SetBounds(8, 2, 277, 40);
}

void TChoiceDialogForm::SetClientSize(int AWidth, int AHeight) {
  // SetBounds takes outer sizes, so the frame's share is added: with a frame 6 pixels wider than
  // the client area, 295 becomes 301.
  SetBounds(Left(), Top(), AWidth + (Width() - ClientWidth()), AHeight + (Height() - ClientHeight()));
}

// Out-of-range indexes are clamped: with two hints, 5 shows the second and -1 the first. An empty
// hint leaves the text shown before.
void TChoiceDialogForm::SetHintIndex(int AIndex) {
  if (fHints.Count() == 0) return;
  const int index = AIndex < 0 ? 0 : std::min(AIndex, fHints.Count() - 1);
  const String hint = fHints[index];
  if (!hint.empty()) lblInfo->SetCaption(hint);
}

void TChoiceDialogForm::rgChoicesClick(void*) { SetHintIndex(rgChoices->ItemIndex()); }

void TChoiceDialogForm::btnOKClick(void*) {
  if (rgChoices->ItemIndex() >= 0) SetModalResult(mrOk);
}

void TChoiceDialogForm::btnHelpClick(void*) { (void)Application()->HelpContext(fHelpContext); }

int ShowChoiceDialog(TCustomForm* AParentForm, const String& ACaption, const std::vector<String>& AChoices,
                     int ADefault, int AHelpContext, const String& AHints) {
  // Maps button positions to the caller's indexes, as empty choices get no button. The choices
  // "A", "", "C" give 0 and 2, so picking the second button returns 2. It must grow in step with
  // AddItem().
  std::vector<int> indexes;
  auto form = std::make_unique<TChoiceDialogForm>(nullptr);
  if (!AHints.empty()) {
    form->Hints().SetTextStr(AHints);
  } else {
    // Without hints the panel's height is taken off both the bottom panel, 77 - 44 = 33, and the
    // form, so the space for the choices stays as it was.
    const int infoHeight = form->pnInfo->Height();
    form->pnInfo->SetVisible(false);
    form->pnAllBottom->SetHeight(form->pnAllBottom->Height() - infoHeight);
    form->SetHeight(form->Height() - infoHeight);
  }
  form->SetCaption(ACaption);
  // Two canvases, because the caption is measured on the form and the choices on the radio group.
  TControlCanvas formCanvas;
  formCanvas.SetControl(form.get());
  TControlCanvas groupCanvas;
  groupCanvas.SetControl(form->rgChoices);
  int width = formCanvas.TextWidth(ACaption) + 50;
  for (int i = 0; i < static_cast<int>(AChoices.size()); ++i) {
    const String& choice = AChoices[static_cast<std::size_t>(i)];
    if (choice.empty()) {
      if (ADefault == i) {
        ADefault = -1;
      } else if (i < ADefault) {
        --ADefault;
      }
      continue;
    }
    form->rgChoices->AddItem(choice);
    indexes.push_back(i);
    TRadioButton* button = form->rgChoices->Buttons(form->rgChoices->ButtonCount() - 1);
    TKCLButton* ok = form->btnOK;
    // A double click on a choice acts as a click on OK. The button travels as the event's data
    // pointer, since the lambda captures nothing; the form keeps it alive.
    button->OnDblClick = TNotifyEvent([](void* AButton, void*) { static_cast<TKCLButton*>(AButton)->Click(); }, ok);
    width = std::max(width, groupCanvas.TextWidth(choice));
  }
  if (ADefault < 0) ADefault = 0;
  form->rgChoices->SetItemIndex(ADefault);
  form->SetHintIndex(ADefault);
  form->SetHelpContext(AHelpContext);
  if (AHelpContext < 1) {
    form->SetWidth(form->Width() - form->pnHelp->Width());
    form->pnHelp->SetVisible(false);
  }
  width += 60;
  // The group follows the form's width, so the form grows by what the group lacks: 320 needed
  // against 285 makes it 35 wider. It is not narrowed here.
  if (form->rgChoices->Width() < width) form->SetWidth(form->Width() + width - form->rgChoices->Width());
  const int count = form->rgChoices->ButtonCount();
  if (count > 1) {
    // Rounded once, half to even, as the platform's rounding does.
    const int step = static_cast<int>(std::nearbyint(1.8 * groupCanvas.TextHeight(u"Wy")));
    form->SetHeight(form->Height() + step * (count - 1));
  }
  // The parent's top left corner picks the monitor, or the form's own without a parent. The whole
  // desktop serves when no monitor is found.
  TCustomForm* reference = AParentForm != nullptr ? AParentForm : form.get();
  TRect area = Screen()->DesktopRect();
  if (TMonitor* monitor = Screen()->MonitorFromPoint(Point(reference->Left(), reference->Top())); monitor != nullptr)
    area = monitor->WorkareaRect;
  form->SetTop((area.Height() - form->Height()) / 2);
  form->SetLeft((area.Width() - form->Width()) / 2);
  if (form->Hints().Count() > 0) {
    // The hint area is sized once, for the hint with the most characters, so the dialog keeps its
    // size while the hints change.
    String longest;
    for (int i = 0; i < form->Hints().Count(); ++i)
      if (form->Hints()[i].size() > longest.size()) longest = form->Hints()[i];
    TKCLLabel* label = form->lblInfo;
    label->SetVisible(false);
    const String saved = label->Caption();
    label->SetCaption(String());
    // The width is fixed before the label sizes itself, so that the wrapped text determines the
    // height. The label stays hidden while it holds the measured text, and its own caption is put
    // back afterwards.
    label->SetWidth(label->Parent()->ClientWidth() - 10);
    label->SetCaption(longest);
    label->SetAutoSize(true);
    const int h = label->Height() + 5;
    label->SetAutoSize(false);
    label->SetCaption(saved);
    label->SetWidth(label->Parent()->ClientWidth() - 10);
    label->SetVisible(true);
    // The form must change before the bottom panel, whose resizing also changes pnInfo. For h = 57
    // against 44 the form grows by 13, and the bottom panel goes from 77 to 57 + 33 = 90, also 13,
    // so the choices keep their space.
    form->SetHeight(form->Height() + h - form->pnInfo->Height());
    form->pnAllBottom->SetHeight(h + form->pnBottom->Height());
    label->SetHeight(h);
  }
  // Comes after the choices and hints have added their height, so the limit holds for the final
  // size.
  if (form->Height() > area.Height()) {
    form->SetHeight(area.Height());
    form->SetTop((area.Height() - form->Height()) / 2);
  }
  if (ShowModalForm(form.get(), AParentForm) != mrOk) return -1;
  const int chosen = form->rgChoices->ItemIndex();
  // The selected position is checked against the map, so a dialog without a selection also gives
  // -1.
  return chosen >= 0 && chosen < static_cast<int>(indexes.size()) ? indexes[static_cast<std::size_t>(chosen)] : -1;
}

}  // namespace kx
