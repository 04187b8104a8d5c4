/*
 * Asks one Yes/No/Cancel question that can stand for a whole run over many objects, and reports at
 * the end what went wrong. The master looks up or adds an item for the question and hands that
 * item's record to ShowConfirmation, which either returns the stored answer or opens the form and
 * writes the new answer back. Both forms extend the framework message box with panels of their
 * own. Callers bracket a run with Start and Stop; answers are dropped by both, while the collected
 * errors outlive Stop, so the result dialog can be shown after it.
 */
#include "dialogs/fConfirm.h"

#include "bo/uFrameworkHelpers.h"
#include "controls/iDPIScaling.h"
#include "controls/uKCLMemo.h"
#include "controls/uKCLPanel.h"
#include "controls/uKxCheckBox.h"
#include "controls/uKxPanel.h"
#include "core/KxList.h"
#include "core/uCoreFunc.h"
#include "core/uKxError.h"
#include "dialogs/uKxLabel.h"
#include "dialogs/uWaitWin.h"
#include "platform/gfx/Graphics.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ModalResults.h"

namespace kx {

// --- The question form -----------------------------------------------------------------------------

TKxConfirmationMessageForm::TKxConfirmationMessageForm(const String& ACaption, const String& AText,
                                                       const String& AAdvancedText, TMsgDlgType AType,
                                                       TMsgDlgButtons AButtons, std::int32_t ADefault,
                                                       TMsgDlgParams AParams, std::int32_t AHelpContext)
    : TKCLMessageBoxForm(ACaption, AText, AAdvancedText, AType, AButtons, ADefault, AParams, AHelpContext) {
  BuildOwnControls();
  // GetBottomHeight counts the check box panel only once it exists, so the layout has to follow
  // the building.
  Layout();
}

void TKxConfirmationMessageForm::BuildControls() {
  TKCLMessageBoxForm::BuildControls();
  BuildOwnControls();
}

// The form is passed as owner of the new controls, so the raw pointers kept in the fields are not
// deleted by this class.
void TKxConfirmationMessageForm::BuildOwnControls() {
  const int height = CFxDPIScaling::ScaleByPPI(56);
  FBottomControlsPanel = new TKxPanel(this);
  FBottomControlsPanel->SetName(u"BottomControlsPanel");
  FBottomControlsPanel->SetCaption(String());
  FBottomControlsPanel->SetParent(this);
  FBottomControlsPanel->SetAlign(alBottom);
  FBottomControlsPanel->SetBevelOuter(bvNone);
  FBottomControlsPanel->SetTabOrder(1);
  FBottomControlsPanel->SetHeight(height);
  // Starts the panel just above the button panel: with the button panel at 300 and a scaled height
  // of 56, the top is 300 - 56 - 1 = 243. The order matters because both sit at the bottom of the
  // form.
  FBottomControlsPanel->SetTop(BottomPanel()->Top() - height - 1);
  FBottomControlsPanel->Padding().SetLeft(8);
  FBottomControlsPanel->Padding().SetTop(8);
  BottomPanel()->SetTabOrder(2);

  FCheckBoxAllInOne = new TKxCheckBox(this);
  FCheckBoxAllInOne->SetName(u"CheckBoxALLinOne");
  FCheckBoxAllInOne->SetParent(FBottomControlsPanel);
  FCheckBoxAllInOne->SetAlign(alTop);
  FCheckBoxAllInOne->SetCaption(String(SConfirmApplyToAll));
  FCheckBoxAllInOne->SetHeight(CFxDPIScaling::ScaleByPPI(FCheckBoxAllInOne->Height()));

  FCheckBoxWarnAtEnd = new TKxCheckBox(this);
  FCheckBoxWarnAtEnd->SetName(u"CheckBoxWarnAtEnd");
  FCheckBoxWarnAtEnd->SetParent(FBottomControlsPanel);
  FCheckBoxWarnAtEnd->SetAlign(alTop);
  // Placed under the first box so that the two top-aligned boxes keep this order; a first box at 8
  // with height 17 gives 25.
  FCheckBoxWarnAtEnd->SetTop(FCheckBoxAllInOne->Top() + FCheckBoxAllInOne->Height());
  FCheckBoxWarnAtEnd->SetCaption(String(SConfirmApplyToAll));
  FCheckBoxWarnAtEnd->SetHeight(CFxDPIScaling::ScaleByPPI(FCheckBoxWarnAtEnd->Height()));
}

// Reports the room needed below the text: an inherited height of 50 and a panel of 56 give 106.
// The null test covers a call that comes before the panel has been built.
int TKxConfirmationMessageForm::GetBottomHeight() {
  const int inherited = TKCLMessageBoxForm::GetBottomHeight();
  return FBottomControlsPanel == nullptr ? inherited : inherited + FBottomControlsPanel->Height();
}

// --- The result form -------------------------------------------------------------------------------

TKxConfirmationResultMessageForm::TKxConfirmationResultMessageForm(const String& ACaption, const String& AText,
                                                                   const String& AAdvancedText, TMsgDlgType AType,
                                                                   TMsgDlgButtons AButtons, std::int32_t ADefault,
                                                                   TMsgDlgParams AParams, std::int32_t AHelpContext)
    : TKCLMessageBoxForm(ACaption, AText, AAdvancedText, AType, AButtons, ADefault, AParams, AHelpContext) {
  BuildOwnControls();
  Layout();
}

void TKxConfirmationResultMessageForm::BuildControls() {
  TKCLMessageBoxForm::BuildControls();
  BuildOwnControls();
}

// Builds a fixed strip on top for the two labels and lets the memo fill the rest. The strip is
// created first because the memo panel's top is computed from it.
void TKxConfirmationResultMessageForm::BuildOwnControls() {
  SetHeight(500);
  SetWidth(600);
  FControlsPanel = new TKxPanel(this);
  FControlsPanel->SetName(u"pnControlsPanel");
  FControlsPanel->SetCaption(String());
  FControlsPanel->SetParent(this);
  FControlsPanel->SetAlign(alTop);
  FControlsPanel->SetBevelOuter(bvNone);
  FControlsPanel->SetTabOrder(1);
  FControlsPanel->SetTop(0);
  FControlsPanel->SetHeight(CFxDPIScaling::ScaleByPPI(56));
  FControlsPanel->Padding().SetLeft(8);
  FControlsPanel->Padding().SetTop(8);

  FMemoPanel = new TKxPanel(this);
  FMemoPanel->SetName(u"pnMemoPanel");
  FMemoPanel->SetCaption(String());
  FMemoPanel->SetParent(this);
  FMemoPanel->SetBevelOuter(bvNone);
  FMemoPanel->SetTabOrder(1);
  FMemoPanel->SetTop(FControlsPanel->Top() + FControlsPanel->Height());
  FMemoPanel->SetAlign(alClient);
  FMemoPanel->Padding().SetLeft(8);

  FResultLabel = new TKxLabel(this);
  FResultLabel->SetName(u"lblResult");
  FResultLabel->SetParent(FControlsPanel);
  FResultLabel->SetLeft(8);
  FResultLabel->SetTop(8);
  // Bold is added to the styles the font already has, so the others are kept.
  TFontStyles bold = FResultLabel->Font().Style();
  bold.Include(fsBold);
  FResultLabel->Font().SetStyle(bold);
  FResultLabel->SetAutoSize(true);

  FWarningsLabel = new TKxLabel(this);
  FWarningsLabel->SetName(u"lblWarnings");
  FWarningsLabel->SetParent(FControlsPanel);
  FWarningsLabel->SetLeft(8);
  // Leaves room for the one-line result label above: a label height of 13 gives 29, which is 8
  // below a result label of the same height that starts at 8 and ends at 21.
  FWarningsLabel->SetTop(FWarningsLabel->Height() + 16);
  FWarningsLabel->SetAutoSize(true);

  FWarningsMemo = new TKxMemo(this);
  FWarningsMemo->SetName(u"memWarnings");
  FWarningsMemo->SetParent(FMemoPanel);
  FWarningsMemo->SetLeft(8);
  FWarningsMemo->SetTop(0);
  FWarningsMemo->SetAlign(alClient);
  FWarningsMemo->SetScrollBars(TScrollStyle::ssBoth);
  FWarningsMemo->SetReadOnly(true);
}

// --- The question ----------------------------------------------------------------------------------

std::int32_t ShowConfirmation(TCustomForm* AParentForm, const String& ACaption, const String& AText,
                              std::int32_t ADefault, TKxAutoConfirmationRec* ARec, TNotifyEvent AOnShowDialog,
                              bool AShowWarnAtEnd) {
  // Zero means "no answer yet". A record with ApplyToAll set but Result still 0 therefore leads to
  // the question being shown.
  std::int32_t result = 0;
  if (ARec != nullptr && ARec->ApplyToAll) result = ARec->Result;
  if (result != 0) return result;

  // Called just before a form is really built; an answer taken from the record returns above
  // without this event.
  if (AOnShowDialog) AOnShowDialog(nullptr);
  std::unique_ptr<TKxConfirmationMessageForm> form(new TKxConfirmationMessageForm(
      ACaption, AText, String(), mdConfirm, mdbYesNoCancel, ADefault, TMsgDlgParams(), 0));
  form->CheckBoxAllInOne()->SetCaption(String(SConfirmApplyToAll));
  // Without a record there is nowhere to keep the ticks, so both boxes are shown disabled.
  form->CheckBoxAllInOne()->SetEnabled(ARec != nullptr);
  form->CheckBoxWarnAtEnd()->SetCaption(String(SConfirmWarnAtEnd));
  form->CheckBoxWarnAtEnd()->SetEnabled(ARec != nullptr);
  form->CheckBoxWarnAtEnd()->SetVisible(AShowWarnAtEnd);

  // Every BreakWaitWin needs its UnBreakWaitWin, so the call is made on the normal path and also
  // before an exception from the modal loop is passed on.
  BreakWaitWin();
  try {
    result = KCLDialog::ShowModal(form.get(), AParentForm);
  } catch (...) {
    UnBreakWaitWin();
    throw;
  }
  UnBreakWaitWin();

  // Cancel leaves the record untouched, ticks included, so the next object asks again. For Yes or
  // No the result is stored even without the "apply to all" tick, but then ApplyToAll is false and
  // the stored result is not reused. The form must still be alive here, as the ticks are read from
  // its boxes.
  if (result != mrCancel && ARec != nullptr) {
    ARec->Result = result;
    ARec->ApplyToAll = form->CheckBoxAllInOne()->Checked();
    ARec->WarnAtEnd = AShowWarnAtEnd && form->CheckBoxWarnAtEnd()->Checked();
  }
  return result;
}

// --- The master ------------------------------------------------------------------------------------

TKxAutoConfirmationMaster::TKxAutoConfirmationMaster(bool AStarted)
    : FStarted(AStarted), FErrorMsgList(MakeRef<TKxList<String>>()) {}

TKxAutoConfirmationMaster::~TKxAutoConfirmationMaster() {
  try {
    // Takes down a wait window that is still up when the owner did not call Stop, for example
    // after an exception ended the run early.
    Stop();
  } catch (...) {
    // A destructor must not throw; the wait window is the manager's to tidy up.
  }
  FItems.clear();
}

// Begins a run with no remembered answers and no errors from the previous one. Item pointers
// obtained earlier are invalid afterwards.
void TKxAutoConfirmationMaster::Start(const String& AWaitWinCaption, const String& AWaitWinText) {
  FItems.clear();
  FErrorMsgList->Clear();
  FStarted = true;
  if (!AWaitWinCaption.empty() && !AWaitWinText.empty()) {
    // Set before the window is started, so that Stop also makes its call when StartWaitWin throws.
    FWait = true;
    StartWaitWin(AWaitWinCaption, AWaitWinText, 0);
  }
}

// Can be called repeatedly: FWait is cleared before StopWaitWin, so a second call, such as the
// destructor's, does not stop the window twice, even if the first attempt threw. FErrorMsgList is
// left alone for ShowResultDialog.
void TKxAutoConfirmationMaster::Stop() {
  FItems.clear();
  FStarted = false;
  if (FWait) {
    FWait = false;
    StopWaitWin(100);
  }
}

// The items are held by pointer, so the returned address stays valid while the vector grows; it
// ends when Start, Stop or the destructor clears the list.
TKxAutoConfirmationItem* TKxAutoConfirmationMaster::AddItem(const TGUID& AType, const String& AMessage) {
  FItems.push_back(std::make_unique<TKxAutoConfirmationItem>(AType, AMessage));
  return FItems.back().get();
}

TKxAutoConfirmationItem* TKxAutoConfirmationMaster::FindItemByType(const TGUID& AType) const {
  for (const auto& item : FItems)
    if (item->FConfirmationType == AType) return item.get();
  return nullptr;
}

// Expects the text with its quoted parts already removed, since that is the form AddItem receives
// from ShowDialog. Items added with a type are searched too, so an untyped question can share the
// answer of a typed one with the same text.
TKxAutoConfirmationItem* TKxAutoConfirmationMaster::FindItemByMessage(const String& AMessage) const {
  for (const auto& item : FItems)
    if (CFxString::AnsiSame(item->FConfirmationMessage, AMessage)) return item.get();
  return nullptr;
}

std::int32_t TKxAutoConfirmationMaster::ShowDialog(TCustomForm* AParentForm, const String& ACaption,
                                                   const String& ADescription, std::int32_t ADefault,
                                                   const TGUID& AType, TNotifyEvent AOnShowDialog) {
  // Questions that differ only in the quoted names of their objects are one question.
  const String key = RemoveQuotedParts(ADescription);
  // A given type decides alone, so questions of one type share an answer even when their texts
  // differ. Only without a type does the text serve as the key.
  TKxAutoConfirmationItem* item = AType.IsEmpty() ? FindItemByMessage(key) : FindItemByType(AType);
  if (item == nullptr) item = AddItem(AType, key);

  // In this mode no form appears and the caller gets mrOk, not mrYes, so callers have to accept
  // both as consent.
  if (FWarnAtEnd) {
    item->FAutoConfirmationRec.ApplyToAll = true;
    item->FAutoConfirmationRec.WarnAtEnd = true;
    return mrOk;
  }
  if (FStarted) {
    const std::int32_t result =
        ShowConfirmation(AParentForm, ACaption, ADescription, ADefault, &item->FAutoConfirmationRec, AOnShowDialog,
                         false);
    // One record with WarnAtEnd set switches the whole master over, and later questions are then
    // answered by the branch above.
    FWarnAtEnd = FWarnAtEnd || item->FAutoConfirmationRec.WarnAtEnd;
    return result;
  }
  // Outside a run no record is passed, so the answer is not remembered and the same question is
  // asked again next time.
  return ShowConfirmation(AParentForm, ACaption, ADescription, ADefault, nullptr, AOnShowDialog, false);
}

std::int32_t TKxAutoConfirmationMaster::ShowDialog(TCustomForm* AParentForm, const String& ACaption,
                                                   const String& ADescription, std::int32_t ADefault,
                                                   TNotifyEvent AOnShowDialog) {
  return ShowDialog(AParentForm, ACaption, ADescription, ADefault, TGUID{}, AOnShowDialog);
}

void TKxAutoConfirmationMaster::Update() { UpdateWaitWin(); }

void TKxAutoConfirmationMaster::AddErrorMsg(const String& AMsg) { FErrorMsgList->Add(AMsg); }

// Prefers the extended text of a known KxError when it is not blank, and otherwise uses the plain
// message. A description is put in front: "Item 12" and "Locked" become "Item 12: Locked", while a
// blank description adds no prefix.
void TKxAutoConfirmationMaster::AddConvertedError(const Exception& E, const String& AObjectDesc) {
  String text = E.Message();
  if (const auto* error = dynamic_cast<const KxError*>(&E))
    if (error->Known() && !Trim(error->ExtendedText()).empty()) text = error->ExtendedText();
  if (!Trim(AObjectDesc).empty()) text = AObjectDesc + u": " + text;
  AddErrorMsg(text);
}

void TKxAutoConfirmationMaster::ShowResultDialog(TCustomForm* AParentForm, const String& ACaption,
                                                 const String& AResultText) {
  // With no errors collected, a simple message with the result text is enough.
  if (FErrorMsgList->GetCount() == 0) {
    ShowSimpleMessage(AResultText, AParentForm);
    return;
  }
  std::unique_ptr<TKxConfirmationResultMessageForm> form(new TKxConfirmationResultMessageForm(
      String(), String(), String(), mdInformation, mdbOk, 1, TMsgDlgParams(), 0));
  // Repeats the size from BuildOwnControls because the constructor runs Layout after it; the
  // dialog thus opens at 500 by 600 whatever the layout chose.
  form->SetHeight(500);
  form->SetWidth(600);
  form->SetCaption(ACaption);
  form->ResultLabel()->SetCaption(AResultText);
  form->WarningsLabel()->SetCaption(String(SConfirmErrorsHeading));
  String lines;
  // One line per error: "A" and "B" become "- A" and "- B", each ended by a line break. The list
  // is only read, so the dialog can be shown again.
  for (int i = 0; i < FErrorMsgList->GetCount(); ++i) lines += u"- " + FErrorMsgList->GetItem(i) + u"\r\n";
  form->WarningsMemo()->SetText(lines);
  KCLDialog::ShowModal(form.get(), AParentForm);
}

}  // namespace kx
