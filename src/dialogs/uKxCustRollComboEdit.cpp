/*
 * Binds the combo edit to a roll, a selectable list of entries from which the edit stores an
 * identifier (the data text) and shows one field. Identifiers arrive through LookUpID, typed text
 * through FindFirst or CorrectDataText, and a choice from the roll window through ValidateList;
 * RollValidate and ValidateList hand their answers to ProcessAnswer, which updates identifier,
 * text, data field and connected control. Admit then writes the record and reports the change.
 * Flags separate changes by code from changes to be reported, and a restarted timer delays the
 * suggestion list until typing pauses.
 */
#include "dialogs/uKxCustRollComboEdit.h"

#include "app/KxDialogs.h"
#include "app/iProfilerACe.h"
#include "bo/iBusinessObjects.h"
#include "bo/iDataSet.h"
#include "bo/uFrameworkHelpers.h"
#include "core/KxAppServices.h"
#include "core/uRegex.h"
#include "backend/iBusinessFields.h"
#include "core/iKRLTypeCast.h"
#include "data/uKxCustomObjectDataSet.h"
#include "dialogs/uKxRollComboEditPopup.h"
#include "controls/iDPIScaling.h"
#include "controls/iKCLFunc.h"
#include "controls/uHelperTComponent.h"
#include "controls/uHelperTWinControl.h"
#include "core/iKRLStrings.h"
#include "core/uCoreFunc.h"
#include "core/uKxError.h"
#include "dialogs/fRolForm.h"
#include "dialogs/uKxPopupMenu.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"
#include "platform/ui/SystemServices.h"

namespace kx {

namespace {

// The identifier DoClear writes to the field or, in an unbound edit, to the data text.
constexpr StringView SNoID = u"0000000000";
constexpr std::uint32_t cContextMenuMessage = 0x007B;  // WM_CONTEXTMENU
// Stands in for a missing or non-positive width in packed display settings, before scaling.
constexpr int cDefaultSettingsWidth = 30;
// Marks the menu items that change the value; MenuPopup hides them while the edit is read-only.
constexpr std::int64_t cWritableItemTag = 100;

// Looks for a published Caption by name, because controls of different classes can be connected
// and share no typed caption setter here.
bool HasCaption(const TControl* AControl) {
  return AControl != nullptr && GetPropInfo(static_cast<const TObject*>(AControl), u"Caption") != nullptr;
}

bool IsEditState(TDataSet* ADataSet) { return ADataSet != nullptr && IsEditMode(ADataSet->State()); }

TDataSet* LinkDataSet(TKxFieldDataLink* ALink) {
  if (ALink == nullptr || ALink->DataSource() == nullptr) return nullptr;
  return ALink->DataSource()->DataSet();
}

// The identifiers of a multi-choice data text are joined with ";": the longest prefix of whole
// identifiers that fits into ASize characters.
String CutAfterWholeIdentifier(const String& AText, int ASize) {
  if (ASize <= 0) return String();
  if (static_cast<int>(AText.size()) <= ASize) return AText;
  const std::size_t limit = static_cast<std::size_t>(ASize);
  // For "AA;BB;CC" and size 5, the character at index 5 is a separator, so "AA;BB" fits whole.
  // With size 4 the cut would fall inside "BB", and the search back from index 3 leaves "AA". With
  // size 1 no separator is found and the result is empty.
  if (AText[limit] == u';') return AText.substr(0, limit);
  const std::size_t separator = AText.rfind(u';', limit - 1);
  if (separator == String::npos) return String();
  return AText.substr(0, separator);
}

}  // namespace

const TClassInfo& TKxCustRollComboEdit::StaticClassInfo() {
  // ReadOnly through the roll edit's setter, so that a form file applies the rule of the shown
  // roll field as well.
  static const TClassInfo info(
      u"TKxCustRollComboEdit", &TKxCustComboEdit::StaticClassInfo(),
      {Published(u"ReadOnly", &TKxCustRollComboEdit::GetReadOnly, &TKxCustRollComboEdit::SetReadOnly)});
  return info;
}

TKxCustRollComboEdit::TKxCustRollComboEdit(TComponent* AOwner)
    : TKxCustComboEdit(AOwner), fParameters(std::make_unique<TStringList>()) {
  SetTextField(u"Code");
}

TKxCustRollComboEdit::~TKxCustRollComboEdit() = default;

// ---------------------------------------------------------------------------------------------
// Roll binding

Ref<IKxRoll> TKxCustRollComboEdit::Roll() {
  // The roll is loaded on first use. A failed load leaves fRoll empty, so the next call tries
  // again, for instance once a context is available.
  if (!fRoll) LoadRoll(fClassID, fSecurityMask);
  return fRoll;
}

// Without a class or a context the roll stays empty and the event is not raised. OnAfterLoadRoll
// does run when a context exists but gave no roll, so its handler must expect an empty one.
void TKxCustRollComboEdit::LoadRoll(const TGUID& AClassID, std::int32_t AMask) {
  fRoll = nullptr;
  if (AClassID.IsEmpty()) return;
  Ref<IKxContext> context = GetContext();
  if (!context) return;
  Ref<IKxRollFactory> factory;
  if (Supports<IKxRollFactory>(context, factory)) fRoll = factory->GetRoll(AClassID, AMask);
  if (OnAfterLoadRoll) OnAfterLoadRoll(this, fRoll);
  if (fRoll && !fDisableRollPopupMenu) {
    TStringList fields;
    fRoll->EditableFields(&fields);
    // The edit gets its own menu only for a roll with editable fields.
    if (fields.Count() > 0) BuildPopupMenu();
  }
}

void TKxCustRollComboEdit::SetSecurityMask(std::int32_t AMask) {
  if (AMask == fSecurityMask) return;
  fSecurityMask = AMask;
  // The mask is an argument of loading, so a roll loaded with the old mask cannot be kept.
  DropRoll();
}

// A control in the designer may still lack its class; at run time this is a fatal error that names
// the control.
void TKxCustRollComboEdit::CheckClassID() {
  if (fClassID.IsEmpty() && !ComponentState().Contains(csDesigning))
    throw KxError(KxErrRollClassID, Format(SRollClassID, {u"Control=" + GetName()}), esFatal);
}

// ---------------------------------------------------------------------------------------------
// Data text

String TKxCustRollComboEdit::DataText() {
  // A handler may supply another identifier than the stored one, so code that needs the effective
  // value calls this method and does not read fDataText.
  if (OnGetDataText) return OnGetDataText(this, fDataText);
  return fDataText;
}

void TKxCustRollComboEdit::SetDataText(const String& AValue) {
  // Change and TakeAnswer do not mark a change for admission while this flag is up, so a value set
  // by code does not lead to OnAdmit. The former state is restored, since calls can be nested.
  const bool disable = fDisableAdmiting;
  fDisableAdmiting = true;
  try {
    (void)LookUpID(AValue, false);
  } catch (...) {
    fDisableAdmiting = disable;
    throw;
  }
  fDisableAdmiting = disable;
  // The text just looked up also becomes the previous text, so UpdatePreviousText cannot bring
  // back the text of the former value.
  fPreviousText = Text();
}

// False has two meanings: the identifier was already the current one, or the roll did not accept
// it. AForce skips the comparison. DataChange uses fDataTextChanged to see whether the comparison
// was passed.
bool TKxCustRollComboEdit::LookUpID(const String& AID, bool AForce) {
  CheckClassID();
  if (!AForce && AID == DataText()) return false;
  fDataText = AID;
  fDataTextChanged = true;
  if (!RollValidate(vkLookUp)) return false;
  UpdateConnectedControl(false);
  return true;
}

// With multiple choice the text is a list of entries that are matched one by one; otherwise it is
// the beginning of a single entry.
bool TKxCustRollComboEdit::FindFirst(const String& AText) {
  if (!Roll()) return false;
  return fMultiChoice ? FindFirstMulti(AText) : FindFirstPart(AText);
}

bool TKxCustRollComboEdit::FindFirstPart(const String& AText) {
  Ref<IKxRoll> roll = Roll();
  if (!roll) return false;
  TKxParameters params;
  SetRollParams(&params, String(), AText, vkFindPart);
  DoBeforeValidate(false, &params, vkFindPart);
  bool found = false;
  try {
    found = roll->FindPart(&params);
  } catch (const EDataProtection&) {
    // An entry the user may not see counts as not found, so typing does not reveal it.
    found = false;
  }
  DoAfterValidate(found, &params, vkFindPart);
  // On failure fTextFirst and fIDFirst keep their earlier values, so callers have to go by the
  // result.
  if (found) {
    fTextFirst = params.ParamAsString(u"_Text", u"");
    fIDFirst = params.ParamAsString(u"_ID", u"");
  }
  return found;
}

bool TKxCustRollComboEdit::IsEmpty() { return IsEmptyOID(DataText()); }

void TKxCustRollComboEdit::ClearValue() {
  SetText(String());
  // A single-choice edit takes the roll's own null identifier; multiple choice, or an edit without
  // a class or roll, uses an empty string.
  Ref<IKxRoll> roll = fMultiChoice || fClassID.IsEmpty() ? Ref<IKxRoll>() : Roll();
  fDataText = roll ? roll->GetNullID() : String();
  UpdateConnectedControl(true);
}

void TKxCustRollComboEdit::Prefill() {
  (void)LookUpID(String(), false);
  (void)RollValidate(vkPrefill);
}

void TKxCustRollComboEdit::SetParameters(TStrings* AValue) {
  if (AValue != nullptr) fParameters->Assign(*AValue);
}

// ---------------------------------------------------------------------------------------------
// Roll parameters

void TKxCustRollComboEdit::SetRollParams(TKxParameters* AParams, const String& AID, const String& AText,
                                         TKxValidate) {
  // Starts from an empty set, so nothing from an earlier request is carried into this one. The
  // edit's own parameters are written first and the strings in fParameters are added after them.
  AParams->Clear();
  AParams->GetOrCreateParam(dtString, u"_ID")->SetAsString(AID);
  AParams->GetOrCreateParam(dtString, u"_Text")->SetAsString(AText);
  AParams->GetOrCreateParam(dtBoolean, u"_ForcedField")->SetAsBoolean(GetForcedField());
  AParams->GetOrCreateParam(dtBoolean, u"_MultiChoice")->SetAsBoolean(GetMultiChoice());
  const TRect bounds = KCLRect::AbsoluteBoundsRect(this);
  // The rectangle travels as raw bytes in the order left, top, right, bottom: four 32-bit values,
  // 16 bytes.
  const std::int32_t sides[4] = {bounds.Left, bounds.Top, bounds.Right, bounds.Bottom};
  AParams->GetOrCreateParam(dtBytes, u"_Rect")->SetData(sides, static_cast<int>(sizeof(sides)));
  if (!fTextField.empty()) AParams->GetOrCreateParam(dtString, u"_TextField")->SetAsString(fTextField);
  TKxParameter::StringsToParameters(fParameters.get(), AParams);
  // The edit offers itself as receiver of a later answer only when an owner on its parent chain
  // takes asynchronous answers.
  if (OwnerAcceptsAsyncAnswer()) AParams->GetOrCreateParam(dtObject, u"_AsyncRequestObject")->SetAsObject(this);
}

void TKxCustRollComboEdit::FillRollParams(TKxParameters* AParams, TKxValidate AType) {
  SetRollParams(AParams, DataText(), Text(), AType);
}

// Looks up another field of the current entry without changing the edit: the parameters are local
// and the result is read from "_Text". A protected field gives the protection text instead of an
// exception. Without a roll the result is the edit's own text, which FillRollParams put there.
String TKxCustRollComboEdit::LookUpText(const String& AFieldName) {
  CheckClassID();
  TKxParameters params;
  FillRollParams(&params, vkLookUp);
  if (TKxParameter* field = params.ParamByName(u"_TextField")) field->SetAsString(AFieldName);
  TKxParameter* text = params.GetOrCreateParam(dtString, u"_Text");
  if (!RollFieldAccessible(AFieldName)) {
    text->SetAsString(SProtectedText);
  } else if (Ref<IKxRoll> roll = Roll()) {
    try {
      roll->LookUp(&params);
    } catch (const EDataProtection&) {
      params.GetOrCreateParam(dtString, u"_Text")->SetAsString(SProtectedText);
    }
  }
  return params.ParamAsString(u"_Text", u"");
}

// ---------------------------------------------------------------------------------------------
// Validation

bool TKxCustRollComboEdit::RollValidate(TKxValidate AType) {
  // Lists are not validated here, because they open a window and may be answered later;
  // ValidateList handles them.
  Assert(AType != vkList, u"base/lib/cmpl/uKxCustRollComboEdit", 1028);
  Ref<IKxRoll> roll = Roll();
  if (!roll) return false;
  // A disabled edit counts as valid, and the roll is not asked.
  if (!Enabled()) return true;
  TKxParameters params;
  // Raised only while the parameters are being filled, with the kind of request beside it in
  // fHackType; it is lowered on an exception too.
  fDoSetParamsEvent = true;
  fHackType = AType;
  try {
    FillRollParams(&params, AType);
  } catch (...) {
    fDoSetParamsEvent = false;
    throw;
  }
  fDoSetParamsEvent = false;
  bool result = false;
  try {
    result = roll->DeprecatedValidate(AType, &params, GetPrefilling());
  } catch (const EDataProtection&) {
    // Protected data is treated as a successful answer that shows the protection text, so the
    // value is not cleared just because the user may not see it.
    params.GetOrCreateParam(dtString, u"_Text")->SetAsString(SProtectedText);
    result = true;
  }
  // The text of the former entry must not stay beside an identifier that was not found.
  // ProcessAnswer then repeats the search with this empty text.
  if (!result && AType == vkLookUp) SetText(String());
  ProcessAnswer(AType, &params, result);
  return result;
}

// Common end of the validations and of the roll window. After a negative answer the shown text
// gets a second chance as an exact match, and the value is cleared only if that fails as well.
void TKxCustRollComboEdit::ProcessAnswer(TKxValidate AType, TKxParameters* AParams, bool AResult) {
  if (AResult) {
    TakeAnswer(AParams);
  } else if (Ref<IKxRoll> roll = Roll()) {
    FillRollParams(AParams, vkFindExact);
    try {
      if (!roll->FindExact(AParams)) ClearValue();
    } catch (const EDataProtection&) {
      SetText(String(SProtectedText));
      AParams->GetOrCreateParam(dtString, u"_Text")->SetAsString(SProtectedText);
      AResult = true;
    }
  }
  // The field is written before the event, so a handler of OnAfterValidate already finds the new
  // value in the data set.
  UpdateFieldFromDataText();
  DoAfterValidate(AResult, AParams, AType);
  UpdateConnectedControl(false);
  // Outside a key press the answered text becomes the new basis of comparison, so KeyUp and
  // BeforeExitUpdate do not take it for something the user typed.
  if (!fWasKeyDown) fTextBeforeKeyDown = Text();
}

void TKxCustRollComboEdit::TakeAnswer(TKxParameters* AParams) {
  if (TKxParameter* id = AParams->ParamByName(u"_ID")) {
    const String value = id->GetAsString();
    if (value != fDataText) {
      // The identifier has to be stored before the text is looked up, because LookUpText asks for
      // the entry that DataText names.
      fDataText = value;
      if (AdmitOnAnswer() && !fDisableAdmiting) fChangeAdmited = true;
    }
  }
  const bool doNotFind = fDoNotFindFirstValid;
  // Writing the text runs Change; this flag keeps it from starting a completion on a text that is
  // already whole.
  fDoNotFindFirstValid = true;
  try {
    SetTextKeepingPrevious(LookUpText(fTextField));
  } catch (...) {
    fDoNotFindFirstValid = doNotFind;
    throw;
  }
  fDoNotFindFirstValid = doNotFind;
}

void TKxCustRollComboEdit::DoAfterValidate(bool AResult, TKxParameters* AParams, TKxValidate AType) {
  if (OnAfterValidate) OnAfterValidate(this, AResult, AParams, AType);
}

void TKxCustRollComboEdit::DoBeforeValidate(bool AResult, TKxParameters* AParams, TKxValidate AType) {
  if (OnBeforeValidate) OnBeforeValidate(this, AResult, AParams, AType);
}

void TKxCustRollComboEdit::UpdateFieldFromDataText() {
  // The field is written only in a bound edit whose link is editing and whose data set is in an
  // edit state; otherwise the value just stays in the control.
  ValidateEdit();
  TKxFieldDataLink* link = DataLink();
  if (!IsDBAware() || !link->Editing() || !IsEditState(LinkDataSet(link))) return;
  TField* field = link->Field();
  if (field == nullptr) return;
  bool truncated = false;
  const String dataText = DataText();
  // A list of identifiers can outgrow a string field. Three identifiers of 10 characters take 32
  // with separators: a field of 21 keeps two of them, a field of 20 only one, since no identifier
  // is cut in the middle.
  if (GetMultiChoice() && (field->DataType() == ftString || field->DataType() == ftWideString) &&
      field->Size() < static_cast<int>(dataText.size())) {
    ShowMessageEx(String(STooManyReferencesCaption), String(STooManyReferencesText), mdInformation, ParentForm(),
                  false, 0);
    (void)LookUpID(CutAfterWholeIdentifier(dataText, field->Size()), false);
    truncated = true;
  }
  // A field the user has no access to is left untouched, so the protection text cannot overwrite
  // its content.
  if (DataProtectionAccessible(this, link)) field->SetText(DataText());
  // Reads the field back, so the edit shows the entries that were really stored.
  if (truncated) DataChange();
}

// Writes the pending record first and reports the change after it. If writing fails, the text is
// selected and focused for correction, the exception goes on, and fChangeAdmited stays set for the
// next attempt.
void TKxCustRollComboEdit::Admit(bool AResult) {
  TKxFieldDataLink* link = DataLink();
  if (IsDBAware() && !ReadOnly() && IsEditState(LinkDataSet(link))) {
    try {
      link->UpdateRecord();
    } catch (...) {
      SelectAll();
      if (CanFocus()) SetFocus();
      throw;
    }
  }
  if (fChangeAdmited) {
    // Cleared before the call, so an Admit made inside the handler does not raise the event again
    // for the same change.
    fChangeAdmited = false;
    if (OnAdmit) OnAdmit(this, AResult);
  }
}

// Makes typed text and identifier agree: a text matching an entry exactly takes its identifier,
// any other clears the value. Empty text is cleared without asking the roll. In a read-only edit
// nothing changes and the result is False.
bool TKxCustRollComboEdit::CorrectDataText() {
  if (fCorrectingDataText) return false;
  // Validating and clearing both write the text and can lead back here; the nested call then
  // returns False at once.
  fCorrectingDataText = true;
  bool result = false;
  try {
    if (!ReadOnly()) {
      result = !Text().empty() && RollValidate(vkFindExact);
      if (!result) ClearValue();
    }
  } catch (...) {
    fCorrectingDataText = false;
    throw;
  }
  fCorrectingDataText = false;
  return result;
}

void TKxCustRollComboEdit::UserChanged() {
  // While a roll window still owes an answer, the typed text is not checked, since the answer will
  // replace it.
  if (fInAsyncRequest || ReadOnly()) return;
  // A suggestion still waiting for the pause is taken before the text is checked.
  if (fChangeTimer != nullptr && fChangeTimer->Enabled() && EditCanModify()) (void)SelectAfterCloseUp();
  TKxFieldDataLink* link = DataLink();
  // When the bound link already carries a modification, the check is left to UpdateData, which
  // calls CorrectDataText as well.
  if (link == nullptr || !IsDBAware() || link->IsModified() || link->DataSource() == nullptr) {
    Admit(CorrectDataText());
    // A finished list must not leave a suggestion behind that the next typed comma could accept.
    if (fMultiChoice) fTextFirst.clear();
  }
}

bool TKxCustRollComboEdit::ShowRollWindow(TKxParameters* AParams) {
  return ShowRollByCLSID(GetContext(), ParentForm(), fClassID, AParams, fSecurityMask, u"");
}

// Opens the roll window for a choice. If the window answers later, the method returns with
// fInAsyncRequest set and WM_KX_ROLLANSWER completes the work in Dispatch. Calling it again before
// that raises an error.
bool TKxCustRollComboEdit::ValidateList() {
  if (fInAsyncRequest) throw KxError(KxErrValidateInAsyncRequest, SValidateInAsyncRequest, esSerious);
  if (!Roll() || fTextField.empty()) return false;
  if (!Enabled()) return true;
  TKxParameters params;
  fDoSetParamsEvent = true;
  fHackType = vkList;
  try {
    FillRollParams(&params, vkList);
  } catch (...) {
    fDoSetParamsEvent = false;
    throw;
  }
  fDoSetParamsEvent = false;
  const String text = Text();
  // If the text was changed since the last lookup, the roll should open on the entry it leads to,
  // not on the old identifier. Without a match the identifier is sent empty.
  if (LookUpText(fTextField) != text)
    params.GetOrCreateParam(dtString, u"_ID")->SetAsString(FindFirst(text) ? fIDFirst : String());
  const bool result = ShowRollWindow(&params);
  fInAsyncRequest = params.ParamAsBoolean(u"_AsyncRequest", false);
  if (!fInAsyncRequest) {
    // Closing the window without a choice ends as a silent abort, so the caller does not reach
    // Admit and the value remains.
    if (!result) throw EAbort(SOperationAborted);
    ProcessAnswer(vkList, &params, result);
  }
  return result;
}

// Checks for an exact match and, on failure, shows a warning and takes the user to the control.
// AWholeText replaces the standard sentence built from the field description.
bool TKxCustRollComboEdit::ValidateWithAlert(const String& AFieldDescription, const String& AWholeText) {
  const bool result = RollValidate(vkFindExact);
  if (!result) {
    const String text = !AWholeText.empty() ? AWholeText : Format(SNotFilledText, {AFieldDescription});
    ShowMessageEx(String(SNotFilledCaption), text, mdWarning, ParentForm(), false, 0);
    RevealAndFocusControl(this);
  }
  return result;
}

// In a read-only edit the button shows the details of the entry; otherwise it opens the list.
void TKxCustRollComboEdit::ButtonClick() {
  TKxCustComboEdit::ButtonClick();
  try {
    if (ReadOnly()) {
      OpenRollDetails();
    } else {
      const bool result = ValidateList();
      // With an answer still to come there is nothing to admit; Dispatch does it when the answer
      // arrives.
      if (!fInAsyncRequest) Admit(result);
    }
  } catch (const EAbort&) {
    // An abort means the user cancelled, so it goes on without the message box other exceptions
    // get.
    throw;
  } catch (const Exception& E) {
    ShowMessageEx(String(SRollError), E.Message(), mdExclamation, ParentForm(), false, 0);
  }
}

void TKxCustRollComboEdit::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_CUT:
    case WM_PASTE:
      // These changes come without typing that KeyUp could recognize, so they are marked as the
      // user's here.
      fChangedByUser = true;
      TKxCustComboEdit::Dispatch(AMessage);
      return;
    case EM_REPLACESEL:
      TKxCustComboEdit::Dispatch(AMessage);
      if (IsDBAware()) (void)DataLink()->Edit();
      fChangedByUser = true;
      return;
    case EM_SETREADONLY:
      // A read-only edit still opens the roll for details.
      TKxCustComboEdit::Dispatch(AMessage);
      if (Button() != nullptr) Button()->SetEnabled(true);
      return;
    case cContextMenuMessage:
      // The menu is built with the roll.
      (void)Roll();
      TKxCustComboEdit::Dispatch(AMessage);
      return;
    default: break;
  }
  if (AMessage.Msg == WM_KX_ROLLANSWER) {
    // The wait ends before the answer is examined. A cancelled or empty answer thus leaves the
    // value alone but lets the list be opened again.
    if (fInAsyncRequest) fInAsyncRequest = false;
    Ref<IKxValidateRequest> request;
    if (Supports<IKxValidateRequest>(TKxSiteRequestMessage::RequestOf(AMessage), request) && request->GetResult()) {
      ProcessAnswer(vkList, request->GetParams(), true);
      Admit(true);
    }
    AMessage.Result = 0;
    return;
  }
  TKxCustComboEdit::Dispatch(AMessage);
}

// Runs when the bound field delivers a value. The identifier is looked up through LookUpID, which
// resets nothing if it equals the current one.
void TKxCustRollComboEdit::DataChange() {
  TKxFieldDataLink* link = DataLink();
  TField* field = link != nullptr ? link->Field() : nullptr;
  if (field == nullptr) {
    TKxCustComboEdit::DataChange();
    return;
  }
  CheckClassID();
  SetAlignment(field->Alignment());
  SetEditMask(field->EditMask());
  fDataTextChanged = false;
  const String value = DataProtectionAccessible(this, link) ? field->Text() : String(SProtectedText);
  (void)LookUpID(value, false);
  // An equal identifier stops LookUpID early. The text is then looked up again, because the
  // entry's shown field may have changed although the identifier did not.
  if (!fDataTextChanged) {
    SetTextKeepingPrevious(LookUpText(fTextField));
    UpdateConnectedControl(false);
  }
}

void TKxCustRollComboEdit::Change() {
  // Noted even if the text later returns to its old value; Admit reports the change once and
  // clears the mark.
  if (!fDisableAdmiting) fChangeAdmited = true;
  TKxCustComboEdit::Change();
  // An open list is refreshed after the next pause.
  if (!DisableWhispererWindowUpdate() && IsPopupVisible() && Enabled() && Visible() && !ReadOnly())
    StartChangeTimer();
}

void TKxCustRollComboEdit::KeyDown(std::uint16_t& AKey, TShiftState AShift) {
  const bool plain = !AShift.Contains(ssShift) && !AShift.Contains(ssCtrl) && !AShift.Contains(ssAlt);
  // In a multiple-choice edit the right arrow accepts the suggestion, character by character or,
  // with Ctrl, as a whole. fTempText follows as the typed part of the current entry.
  if (fMultiChoice && AKey == VK_RIGHT) {
    if (plain && SelLength() > 0) {
      // One more character of the completion is taken.
      const int start = SelStart();
      const String text = Text();
      // In "a,novak" with "vak" selected, start is 4: "v" joins the typed part "no", and the
      // selection shrinks to positions 5 to 7, leaving "ak" as the suggestion.
      if (start >= 0 && start < static_cast<int>(text.size())) fTempText += text[static_cast<std::size_t>(start)];
      Perform(EM_SETSEL, static_cast<WPARAM>(start + 1), static_cast<LPARAM>(start + SelLength()));
      AKey = 0;
      return;
    }
    if (AShift.Contains(ssCtrl)) {
      // The whole completion is taken and the item finished.
      fTempText = fTextFirst;
      if (!fTempText.empty()) {
        const bool doNotFind = fDoNotFindFirstValid;
        // Appending the comma runs Change; without the flag it would try to complete the entry
        // that has just been finished.
        fDoNotFindFirstValid = true;
        try {
          SetText(Text() + u",");
        } catch (...) {
          fDoNotFindFirstValid = doNotFind;
          throw;
        }
        fDoNotFindFirstValid = doNotFind;
        SetSelStart(static_cast<int>(Text().size()));
        fTextFirst.clear();
        AKey = 0;
        return;
      }
    }
  }
  const std::uint16_t key = AKey;
  // Decided before the base class handles the key, because it may change AKey.
  const bool clear = key == VK_DELETE && AShift.Contains(ssCtrl) && !ReadOnly();
  TKxCustComboEdit::KeyDown(AKey, AShift);
  if (clear) DoClear();
  // After these keys the caret or the text no longer matches the typed part, so GetCompletionToken
  // has to read it from the text again.
  if (key == VK_BACK || key == VK_END || key == VK_HOME || key == VK_LEFT || key == VK_DELETE) fTempText.clear();
}

// An entry whose text contains a comma itself is not accepted this way. The comma sent again
// arrives without a selection, so it passes this test and is typed normally.
void TKxCustRollComboEdit::KeyPress(char16_t& AKey) {
  // The combo edit types the character itself, so the comma that accepts a completion is taken
  // before it would replace the completed rest.
  if (fMultiChoice && AKey == u',' && SelLength() > 0 && !fTextFirst.empty() &&
      fTextFirst.find(u',') == String::npos) {
    // The caret goes behind the completion and the comma is typed there.
    SetSelLength(0);
    AKey = 0;
    SendKeyStroke(VK_END, TShiftState{}, false);
    SendTextKeyStrokes(u",");
    return;
  }
  TKxCustComboEdit::KeyPress(AKey);
}

void TKxCustRollComboEdit::Notification(TComponent* AComponent, TOperation AOperation) {
  TKxCustComboEdit::Notification(AComponent, AOperation);
  // SetConnectedControl asked for this notice, so the pointer does not outlive the control.
  if (AOperation == opRemove && AComponent == fConnectedControl) fConnectedControl = nullptr;
}

TCustomForm* TKxCustRollComboEdit::ParentForm() const {
  return GetParentForm(const_cast<TKxCustRollComboEdit*>(this));
}

// ---------------------------------------------------------------------------------------------
// Data binding and read-only

bool TKxCustRollComboEdit::RollFieldAccessible(const String& AFieldName) {
  // An edit without a field or data set has no protection to ask about, so its roll fields count
  // as accessible.
  TKxFieldDataLink* link = DataLink();
  if (!IsDBAware() || link->Field() == nullptr) return true;
  TDataSet* dataSet = LinkDataSet(link);
  if (dataSet == nullptr) return true;
  return DataProtectionAccessible(dataSet, AFieldName, link->Field()->FieldName());
}

void TKxCustRollComboEdit::SetReadOnly(bool AValue) {
  // The requested state is kept apart from the effective one, which is also read-only when the
  // shown field is protected. A later change of the shown field can then apply the rule anew.
  fRollBaseReadOnly = AValue;
  const bool denied = !RollFieldAccessible(fTextField);
  TKCLCustEdit::SetReadOnly(AValue || denied);
  if (TPopupMenu* menu = PopupMenu()) {
    TMenuItem* items = menu->Items();
    for (int i = 0; i < items->Count(); ++i) {
      TMenuItem* item = items->Items(i);
      // The item is found by its caption, which has to stay the same constant that BuildPopupMenu
      // uses.
      if (item->Caption() == SDetailsItem) item->SetEnabled(!denied);
    }
  }
}

// Called to move the edit's value into the field; the link and its field must exist. The text is
// checked first, so the field receives an identifier that belongs to it.
void TKxCustRollComboEdit::UpdateData() {
  TKxFieldDataLink* link = DataLink();
  Assert(link != nullptr && link->Field() != nullptr, u"base/lib/cmpl/uKxCustRollComboEdit", 1561);
  // A typed text that no entry matches exactly clears the value.
  (void)CorrectDataText();
  if (DataProtectionAccessible(this, link)) link->Field()->SetText(DataText());
}

// Takes the multiple-choice setting from the business object's description of the field. A data
// set without business objects sets single choice; when the object space or the description is not
// available, or the field is built in, the setting stays as it was.
void TKxCustRollComboEdit::DataFieldChanged() {
  TDataSource* source = DataSource();
  TDataSet* dataSet = source != nullptr ? source->DataSet() : nullptr;
  if (dataSet == nullptr) return;
  auto* objectDataSet = dynamic_cast<TKxCustomObjectDataSet*>(dataSet);
  if (objectDataSet == nullptr) {
    SetMultiChoice(false);
    return;
  }
  Ref<IKxObjectSpace> space = objectDataSet->GetObjectSpace();
  if (!space) return;
  Ref<IInterface> dummy = space->GetDummyObject(objectDataSet->GetBusinessObjectCLSIDGuid());
  Ref<IKxBusinessData> data;
  if (!Supports<IKxBusinessData>(dummy, data)) return;
  const std::int32_t code = data->GetFieldCode(DataField());
  if (IsBuiltInFieldCode(code)) return;
  Ref<IKxFieldEditMethods> methods;
  if (!Supports<IKxFieldEditMethods>(dummy, methods)) return;
  TStringList list;
  methods->GetFieldEditMethod(code, &list);
  SetMultiChoice(KRLBool::ToBool(list.GetValue(u"_MultiChoice")));
}

// ---------------------------------------------------------------------------------------------
// Menu, details and clearing

void TKxCustRollComboEdit::BuildPopupMenu() {
  // A menu assigned from outside is kept, and a roll loaded again does not build a second one.
  if (PopupMenu() != nullptr) return;
  auto* menu = new TKxPopupMenu(this);
  struct Entry {
    StringView Caption;
    std::int64_t Tag;
    StringView ShortCut;
    TNotifyEvent OnClick;
  };
  // The order matters: the details item must stay at index 5, where it is enabled or disabled
  // after the menu is built.
  const Entry entries[] = {
      {u"Kopírovať do schránky", 0, u"", TNotifyEvent::Of<&TKxCustRollComboEdit::MenuCopyClick>(this)},
      {u"Vybrať všetko", 0, u"", TNotifyEvent::Of<&TKxCustRollComboEdit::MenuSelectAllClick>(this)},
      {u"-", 0, u"", nullptr},
      {u"Nastaviť zobrazenie", 0, u"", TNotifyEvent::Of<&TKxCustRollComboEdit::MenuDisplaySettingsClick>(this)},
      {u"Východiskové nastavenie zobrazenia", 0, u"", TNotifyEvent::Of<&TKxCustRollComboEdit::MenuRevertClick>(this)},
      {SDetailsItem, 0, u"",
       TNotifyEvent::Of<&TKxCustRollComboEdit::MenuDetailsClick>(this)},
      {u"-", 0, u"", nullptr},
      {u"Vyčistiť", cWritableItemTag, u"Ctrl-del", TNotifyEvent::Of<&TKxCustRollComboEdit::MenuClearClick>(this)},
  };
  for (const Entry& entry : entries) {
    auto* item = new TMenuItem(menu);
    item->SetCaption(String(entry.Caption));
    item->SetTag(entry.Tag);
    if (!entry.ShortCut.empty()) item->SetShortCut(TextToShortCut(entry.ShortCut));
    item->OnClick = entry.OnClick;
    menu->Items()->Add(item);
  }
  menu->OnPopup = TNotifyEvent::Of<&TKxCustRollComboEdit::MenuPopup>(this);
  SetPopupMenu(menu);
  SetTextField(fTextField);
  // The details of an entry whose shown field is protected stay closed.
  menu->Items()->Items(5)->SetEnabled(RollFieldAccessible(fTextField));
}

void TKxCustRollComboEdit::MenuCopyClick(void*) { Clipboard().SetAsText(Text()); }

void TKxCustRollComboEdit::MenuSelectAllClick(void*) {
  if (CanFocus()) SetFocus();
  SelectAll();
}

void TKxCustRollComboEdit::MenuDisplaySettingsClick(void*) { ShowDisplaySettings(); }
void TKxCustRollComboEdit::MenuRevertClick(void*) { RevertToDefaultExtraProperties(); }
void TKxCustRollComboEdit::MenuDetailsClick(void*) { OpenRollDetails(); }
void TKxCustRollComboEdit::MenuClearClick(void*) { DoClear(); }

// Read-only can change between two openings, so the visibility is decided each time the menu
// opens.
void TKxCustRollComboEdit::MenuPopup(void*) {
  TMenuItem* items = PopupMenu() != nullptr ? PopupMenu()->Items() : nullptr;
  if (items == nullptr) return;
  for (int i = 0; i < items->Count(); ++i) {
    TMenuItem* item = items->Items(i);
    if (item->GetTag() == cWritableItemTag) item->SetVisible(!ReadOnly());
  }
}

void TKxCustRollComboEdit::OpenRollDetails() {
  try {
    TKxParameters params;
    params.GetOrCreateParam(dtBoolean, u"_Detailed")->SetAsBoolean(true);
    params.GetOrCreateParam(dtBoolean, u"_InOtherSlot")->SetAsBoolean(false);
    params.GetOrCreateParam(dtString, u"_ID")->SetAsString(DataText());
    params.GetOrCreateParam(dtBoolean, u"_WithoutDecision")->SetAsBoolean(true);
    // Unlike SetRollParams, the edit names itself as receiver here without asking whether an owner
    // takes asynchronous answers.
    params.GetOrCreateParam(dtObject, u"_AsyncRequestObject")->SetAsObject(this);
    // Normally the command asks the window to show the current entry, for example "DoShow;"
    // followed by its identifier. With Shift held down the command is empty.
    const String command = KeyboardStateToShiftState().Contains(ssShift) ? String() : u"DoShow;" + DataText();
    (void)ShowRollByCLSID(GetContext(), ParentForm(), fClassID, &params, 0, command);
  } catch (const EAbort&) {
    throw;
  } catch (const Exception& E) {
    ShowMessageEx(String(SRollError), E.Message(), mdExclamation, ParentForm(), false, 0);
  }
}

void TKxCustRollComboEdit::DoClear() {
  // The typing state is forgotten, so leaving the edit does not check the cleared text as if the
  // user had typed it.
  fTextBeforeKeyDown.clear();
  fWasKeyDown = false;
  TKxFieldDataLink* link = DataLink();
  if (IsDBAware() && link->Field() != nullptr) {
    // In a bound edit the value is cleared in the field, and the control follows through its data
    // link.
    link->Field()->SetAsString(String(SNoID));
    return;
  }
  SetDataText(String(SNoID));
  // SetDataText suppresses the mark for admission, so Change is called to set it; without it Admit
  // would not raise OnAdmit.
  Change();
  Admit(false);
}

void TKxCustRollComboEdit::ShowDisplaySettings() {
  // The display-settings dialog lives outside the module; it reaches the edit through
  // SetExtraProperties.
  Ref<IKxContext> context = GetContext();
  if (!context) return;
  Ref<IKxServiceContainer> lookup;
  if (!Supports<IKxServiceContainer>(context, lookup)) return;
  Ref<IKxGridFindDialog> service;
  if (Supports<IKxGridFindDialog>(lookup->GetService(SID_KxRollEditDisplaySettings), service))
    service->ExecuteDBGridFindDialog(context, this, String());
}

// ---------------------------------------------------------------------------------------------
// Typing and suggestions

void TKxCustRollComboEdit::SetWhisperer(bool AValue) {
  if (fWhisperer == AValue) return;
  fWhisperer = AValue;
  // Switched off, the open suggestions go away without being taken; switched on, nothing opens
  // until the user types.
  if (!AValue && IsPopupVisible()) {
    StopChangeTimer();
    CloseUp(false);
  }
}

TKCLPopupWindow* TKxCustRollComboEdit::CreatePopup() {
  // Suggestions exist only for single choice and for a roll that offers them; otherwise there is
  // no window, and callers have to expect nil.
  if (fMultiChoice) return nullptr;
  Ref<IKxRoll> roll = Roll();
  if (!roll || !roll->HasWhisperer()) return nullptr;
  auto* popup = new TKxRollComboEditPopup(this);
  // The popup asks for the roll when it needs it, so it follows a roll that was loaded again
  // later.
  popup->SetOnGetRollEvent([this] { return Roll(); });
  popup->SetOnSetTextToEditEvent([this](TObject* Sender, const String& AText) { SetTextFromPopup(Sender, AText); });
  return popup;
}

void TKxCustRollComboEdit::SetTextFromPopup(TObject*, const String& AText) {
  SetTextKeepingPrevious(AText);
  // The accepted text stays unselected with the caret behind it, so further typing continues it
  // instead of replacing it.
  SetSelLength(0);
  SetSelStart(static_cast<int>(Text().size()));
}

bool TKxCustRollComboEdit::IsChangePending() {
  if (fChangeTimer != nullptr) return fChangeTimer->Enabled();
  return TKxCustComboEdit::IsChangePending();
}

void TKxCustRollComboEdit::BeforeExitUpdate() {
  // Stopped before the base class acts, so a waiting timer cannot open the list after the focus
  // has left.
  StopChangeTimer();
  TKxCustComboEdit::BeforeExitUpdate();
}

bool TKxCustRollComboEdit::AcceptID(const String& AID, bool AForce) {
  // One identifier cannot stand for a list of entries, so multiple choice does not accept a
  // suggestion by identifier.
  if (fMultiChoice) return false;
  return LookUpID(AID, AForce);
}

void TKxCustRollComboEdit::UpdateWhispererWindow() {
  // Starts the pause for a list that is still closed; an open one is refreshed from Change.
  if (DisableWhispererWindowUpdate() || !fWhisperer) return;
  TKCLPopupWindow* popup = GetPopup();
  if (popup == nullptr || popup->Visible() || !Enabled() || !Visible() || ReadOnly()) return;
  ConfigRollWhisperer();
  StartChangeTimer();
}

void TKxCustRollComboEdit::ConfigRollWhisperer() {
  if (fMultiChoice) return;
  Ref<IKxRoll> roll = Roll();
  if (!roll || !roll->HasWhisperer()) return;
  TKxParameters params;
  TKxParameter::StringsToParameters(fParameters.get(), &params);
  PrepareWhispererParams(&params, 3);
  roll->ConfigWhisperer(fTextField, &params);
}

namespace {

// Prefers the application context of the edit's own object space and falls back to the global one
// when a step on the way is missing.
Ref<IKxApplicationContext> AppContextOf(const Ref<IKxContext>& AContext) {
  if (AContext) {
    if (Ref<IKxObjectSpace> space = AContext->GetObjectSpace()) {
      if (Ref<IKxApplicationContext> context = space->GetAppContext()) return context;
    }
  }
  return ApplicationContext();
}

}  // namespace

// Restarts the pause with each call, so the list is refreshed once typing rests and not for each
// character. Blank text has nothing to suggest and closes the list instead.
void TKxCustRollComboEdit::StartChangeTimer() {
  if (KRLString::IsBlank(Text())) {
    StopChangeTimer();
    CloseUp(false);
    return;
  }
  if (auto* popup = dynamic_cast<TKxRollComboEditPopup*>(GetPopup())) popup->StartUpdateWhisperer();
  // A timer retired inside its own event can be freed now, provided that event has ended.
  if (fRetiredTimer != nullptr && !fInChangeTimer) {
    delete fRetiredTimer;
    fRetiredTimer = nullptr;
  }
  if (fChangeTimer == nullptr) {
    fChangeTimer = new TTimer(this);
    fChangeTimer->SetEnabled(false);
    fChangeTimer->SetOnTimer(TNotifyEvent::Of<&TKxCustRollComboEdit::ProcessChangeTimer>(this));
  } else {
    // Switching the timer off and on again begins the pause from the start.
    fChangeTimer->SetEnabled(false);
  }
  Ref<IKxKestrelClientACe> client;
  const Ref<IKxApplicationContext> context = AppContextOf(GetContext());
  if (context && Supports<IKxKestrelClientACe>(context.get(), client))
    fChangeTimer->SetInterval(static_cast<std::uint32_t>(std::max<std::int32_t>(1, client->GetDelayToShowWhisperer())));
  fChangeTimer->SetEnabled(true);
}

void TKxCustRollComboEdit::StopChangeTimer() {
  if (fChangeTimer != nullptr) {
    TTimer* timer = fChangeTimer;
    // The field is emptied first, so code reached from here already sees that no change is
    // pending.
    fChangeTimer = nullptr;
    timer->SetEnabled(false);
    // A timer must not be freed while its own event is running. It is set aside instead, and
    // StartChangeTimer frees it later.
    if (fInChangeTimer) {
      delete fRetiredTimer;
      fRetiredTimer = timer;
    } else {
      delete timer;
    }
  }
  if (auto* popup = dynamic_cast<TKxRollComboEditPopup*>(Popup())) popup->StopUpdateWhisperer();
}

Ref<IKxProfiler> TKxCustRollComboEdit::Profiler() {
  if (!fProfiler && !fProfilerTaken) {
    // The service is asked for once, also when it turns out to be missing, so the timer does not
    // repeat the search each time.
    fProfilerTaken = true;
    Ref<IKxProfilerACe> service;
    const Ref<IKxApplicationContext> context = AppContextOf(GetContext());
    if (context && Supports<IKxProfilerACe>(context.get(), service)) fProfiler = service->GetCPNTProfiler();
  }
  return fProfiler;
}

void TKxCustRollComboEdit::ProcessChangeTimer(void*) {
  const Ref<IKxProfiler> profiler = Profiler();
  const String className = ClassName();
  if (profiler) profiler->EnterProc(className, u"ProcessChangeTimer", nullptr);
  const bool inTimer = fInChangeTimer;
  // Tells StopChangeTimer that a timer event is on the stack. The former value is put back at the
  // end, so a nested event does not lower the flag for the outer one.
  fInChangeTimer = true;
  try {
    // Makes the timer fire once: it is gone before the list is fetched, and the next change
    // creates a new one.
    StopChangeTimer();
    RefreshWhisperer();
  } catch (...) {
    fInChangeTimer = inTimer;
    if (profiler) profiler->ExitProc(className, u"ProcessChangeTimer", nullptr);
    throw;
  }
  fInChangeTimer = inTimer;
  if (profiler) profiler->ExitProc(className, u"ProcessChangeTimer", nullptr);
}

IKxBusinessObject* TKxCustRollComboEdit::CurrentDataObject() {
  TDataSource* source = DataSource();
  auto* dataSet = source != nullptr ? dynamic_cast<TKxCustomObjectDataSet*>(source->DataSet()) : nullptr;
  if (dataSet == nullptr) return nullptr;
  return dataSet->GetCurrentObject().get();
}

void TKxCustRollComboEdit::RefreshWhisperer() {
  auto* popup = dynamic_cast<TKxRollComboEditPopup*>(GetPopup());
  // The list opens or stays open only when there is something to show for the current text;
  // otherwise it is closed without taking an entry.
  if (popup != nullptr && popup->UpdateWhisperer(Text(), CurrentDataObject())) {
    DropDown(false);
    return;
  }
  if (IsPopupVisible()) CloseUp(false);
  StopChangeTimer();
}

void TKxCustRollComboEdit::BeforeSelectAll() {
  // Must be read before StopChangeTimer, which removes the timer this answer depends on.
  const bool pending = IsChangePending();
  StopChangeTimer();
  if (KRLString::IsBlank(Text())) return;
  Ref<IKxWhispererItem> item;
  // While a change is pending, an open list still belongs to the older text. The roll is therefore
  // asked directly for the current text and its first item taken; otherwise the item chosen in the
  // popup counts.
  if (pending) {
    Ref<IKxRoll> roll = Roll();
    if (!fMultiChoice && roll && roll->HasWhisperer()) {
      ConfigRollWhisperer();
      if (Ref<IKxWhispererItems> items = roll->GetWhispererItems(Text(), true, CurrentDataObject())) {
        if (items->First()) item = items->GetItem();
      }
    }
  } else if (TKCLPopupWindow* popup = Popup()) {
    Supports<IKxWhispererItem>(popup->GetValue(), item);
  }
  if (!item || IsEmptyOID(item->GetID())) return;
  // Forced, so the text is written in full even when the identifier is the one already stored.
  if (AcceptID(item->GetID(), true)) Admit(true);
}

String TKxCustRollComboEdit::QuotedItem(const String& AText) const {
  // The characters passed are the comma, which separates entries, and the quote itself.
  return KRLString::SysQuotedStrWhenContainsChars(AText, u",'");
}

// Splits the text into entries and looks up each as an exact match. Entries that are not found are
// dropped without a message. Two hits with the identifiers A1 and A2 give "A1;A2" in fIDFirst,
// while their texts are joined with a comma in fTextFirst.
bool TKxCustRollComboEdit::FindFirstMulti(const String& AText) {
  Ref<IKxRoll> roll = Roll();
  if (!roll) return false;
  String rest = AText;
  TKxRegEx regEx;
  String ids;
  String texts;
  int found = 0;
  while (true) {
    // Takes the next entry off rest; a blank one ends the loop. That is why an entry without a
    // match can simply be skipped below.
    const String item = KALToken::GetTokenFromMultiChoiceText(rest, regEx);
    if (KRLString::IsBlank(item)) break;
    TKxParameters params;
    SetRollParams(&params, String(), QuotedItem(item), vkFindExact);
    DoBeforeValidate(false, &params, vkFindExact);
    bool result = false;
    try {
      result = roll->FindExact(&params);
    } catch (const EDataProtection&) {
      params.GetOrCreateParam(dtString, u"_Text")->SetAsString(SProtectedText);
      result = true;
    }
    DoAfterValidate(result, &params, vkFindExact);
    if (!result) continue;
    ++found;
    ids += (ids.empty() ? u"" : u";") + params.ParamAsString(u"_ID", u"");
    texts += (texts.empty() ? u"" : u",") + params.ParamAsString(u"_Text", u"");
  }
  if (texts.size() < 2 && ids.size() <= 1) return false;
  fTextFirst = texts;
  fIDFirst = ids;
  return true;
}

String TKxCustRollComboEdit::GetCompletionToken(const String& AText, int AIndex, int& AStart, int& ALength,
                                                bool& ASkipFind) {
  // In single choice the comma has no meaning: the whole text is the token, and the part up to the
  // caret is what was typed.
  if (!fMultiChoice) {
    AStart = 1;
    ALength = static_cast<int>(AText.size());
    ASkipFind = false;
    return AText.substr(0, static_cast<std::size_t>(std::clamp(AIndex, 0, static_cast<int>(AText.size()))));
  }
  ASkipFind = false;
  String result;
  String candidate;
  bool found = false;
  if (AIndex > 0 && AIndex <= static_cast<int>(AText.size())) {
    // The typed part is normally carried on from key to key and rebuilt from the text when it was
    // reset. For "a,no" with AIndex 4 the text before the last character is "a,n", the part after
    // the comma is "n", and the candidate becomes "no".
    if (fTempText.empty()) {
      const String before = AText.substr(0, static_cast<std::size_t>(AIndex - 1));
      const std::size_t comma = before.rfind(u',');
      fTempText = comma == String::npos ? before : before.substr(comma + 1);
    }
    const char16_t typed = AText[static_cast<std::size_t>(AIndex - 1)];
    candidate = fTempText + typed;
    found = FindFirstPart(candidate);
    // If the remembered part ends with a comma, the former entry is finished, so the search starts
    // anew with the typed character alone.
    if (!found && !fTempText.empty() && fTempText.back() == u',') {
      candidate = String(1, typed);
      found = FindFirstPart(candidate);
    }
  }
  if (!AText.empty() && AText.back() == u',' && !fTextFirst.empty() && SameText(fTempText, fTextFirst) && !found &&
      !fTextChanging) {
    // The item just finished matches an entry ignoring case: it is written as the entry has it.
    fTextChanging = true;
    try {
      // The cut covers the typed entry and its comma. For "a,NOVAK," with the entry "Novak" it is
      // 6, so the first 2 of 8 characters stay and the text becomes "a,Novak,".
      const std::size_t cut = std::min(AText.size(), fTempText.size() + 1);
      SetText(AText.substr(0, AText.size() - cut) + QuotedItem(fTextFirst) + u",");
      SetSelLength(0);
      SendKeyStroke(VK_END, TShiftState{}, false);
    } catch (...) {
      fTextChanging = false;
      throw;
    }
    fTextChanging = false;
  } else if (found) {
    result = candidate;
    fTempText = candidate;
    ALength = static_cast<int>(candidate.size());
    // With "a,no" and the candidate "no", the length is 2 and the start 4 - 2 + 1 = 3, counted
    // from 1.
    AStart = static_cast<int>(AText.size()) - ALength + 1;
    // FindFirstPart has already filled fTextFirst and fIDFirst, so AutoComplete must not search
    // again.
    ASkipFind = true;
  }
  // The empty token makes AutoComplete stop, and clearing both texts keeps an outdated suggestion
  // from being accepted by a comma or the right arrow.
  if (!found) {
    fTempText.clear();
    fTextFirst.clear();
    AStart = 0;
    ALength = 0;
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Connected control and display settings

void TKxCustRollComboEdit::SetConnectedControl(TControl* AControl) {
  // Refused before anything changes, so the former connection survives the exception.
  if (AControl != nullptr && !HasCaption(AControl))
    throw Exception(Format(SNoCaption, {AControl->ClassName() + u"." + AControl->GetName()}));
  if (fConnectedControl != nullptr) {
    // The caption of the control being released is emptied, so it does not keep showing an entry
    // it no longer follows.
    UpdateConnectedControl(true);
    fConnectedControl->RemoveFreeNotification(this);
  }
  fConnectedControl = AControl;
  if (fConnectedControl != nullptr) {
    fConnectedControl->FreeNotification(this);
    UpdateConnectedControl(true);
  }
}

void TKxCustRollComboEdit::SetTextField(const String& AValue) {
  fTextField = AValue;
  if (Button() != nullptr) Button()->SetHint(Format(SRollHint, {fTextField}));
}

// Keeps the caption of the connected control in step with the entry. An empty field name gives an
// empty caption, and a field other than the shown one needs its own lookup.
void TKxCustRollComboEdit::UpdateConnectedControl(bool AClear) {
  if (fConnectedControl == nullptr || ComponentState().Contains(csDesigning) || !HasCaption(fConnectedControl))
    return;
  PPropInfo caption = GetPropInfo(static_cast<const TObject*>(fConnectedControl), u"Caption");
  if (AClear) {
    SetStrProp(fConnectedControl, caption, u"");
    return;
  }
  String text;
  if (fConnectedControlField.empty()) {
    text.clear();
  } else if (fConnectedControlField != fTextField) {
    text = LookUpText(fConnectedControlField);
  } else {
    const String dataText = DataText();
    // When both show the same field, the text is remembered per identifier. While the user types,
    // the identifier stays and the caption keeps the entry's text instead of following the
    // half-typed one.
    if (dataText != fDataTextForActualConnectedControlText) {
      fDataTextForActualConnectedControlText = dataText;
      fActualConnectedControlText = Text();
    }
    text = fActualConnectedControlText;
  }
  SetStrProp(fConnectedControl, caption, text);
}

void TKxCustRollComboEdit::SetTextKeepingPrevious(const String& AText) {
  if (AText != Text()) {
    TKxCustComboEdit::SetTextKeepingPrevious(AText);
    if (!ComponentState().Contains(csDesigning)) UpdateConnectedControl(AText.empty());
  } else if (AText.empty() && IsEmptyOID(DataText())) {
    UpdateConnectedControl(true);
  }
}

// A form may place the edit inside another control whose width is the one to change; without a
// handler or an answer it is the edit itself.
TControl* TKxCustRollComboEdit::GetControlForSizing() {
  if (OnGetControlForSizing) {
    if (TControl* control = OnGetControlForSizing()) return control;
  }
  return this;
}

void TKxCustRollComboEdit::GetExtraProperties(String& ATextField, String& AConnectedControlField, int& AWidth,
                                              int& AConnectedControlLeft, int& AConnectedControlWidth) {
  // Widths and positions are given unscaled, so settings saved on one display can be scaled for
  // another.
  ATextField = fTextField;
  AConnectedControlField = fConnectedControlField;
  AWidth = CFxDPIScaling::UnscaleByPPI(GetControlForSizing()->Width());
  AConnectedControlLeft = fConnectedControl ? CFxDPIScaling::UnscaleByPPI(fConnectedControl->Left()) : 0;
  AConnectedControlWidth = fConnectedControl ? CFxDPIScaling::UnscaleByPPI(fConnectedControl->Width()) : 0;
}

void TKxCustRollComboEdit::SetExtraProperties(const String& ATextField, const String& AConnectedControlField,
                                              int AWidth, int AConnectedControlLeft, int AConnectedControlWidth) {
  // The state before the first change is kept as the default. Later calls must not overwrite it,
  // or reverting would lead back to an earlier user setting.
  if (!fIsDefaultsFilled) {
    fDefaultTextField = fTextField;
    fDefaultConnectedControlField = fConnectedControlField;
    fDefaultWidth = GetControlForSizing()->Width();
    fDefaultConnectedControlLeft = fConnectedControl ? fConnectedControl->Left() : 0;
    fDefaultConnectedControlWidth = fConnectedControl ? fConnectedControl->Width() : 0;
    fIsDefaultsFilled = true;
  }
  SetTextField(ATextField);
  fConnectedControlField = AConnectedControlField;
  GetControlForSizing()->SetWidth(AWidth);
  if (fConnectedControl != nullptr) {
    fConnectedControl->SetLeft(AConnectedControlLeft);
    fConnectedControl->SetWidth(AConnectedControlWidth);
  }
  if (!fClassID.IsEmpty()) {
    // LookUpID ignores an identifier that is already current, so the value is emptied and set
    // again to fetch the text of the new field.
    const String dataText = DataText();
    SetDataText(String());
    SetDataText(dataText);
  }
  // The new field may be protected differently from the old one, so the read-only rule is applied
  // again.
  ReapplyReadOnly();
}

void TKxCustRollComboEdit::GetDefaultExtraProperties(String& ATextField, String& AConnectedControlField, int& AWidth,
                                                     int& AConnectedControlLeft, int& AConnectedControlWidth) {
  // Until something was changed, the current settings are the defaults.
  if (!fIsDefaultsFilled) {
    GetExtraProperties(ATextField, AConnectedControlField, AWidth, AConnectedControlLeft, AConnectedControlWidth);
    return;
  }
  ATextField = fDefaultTextField;
  AConnectedControlField = fDefaultConnectedControlField;
  AWidth = fDefaultWidth;
  AConnectedControlLeft = fConnectedControl ? fDefaultConnectedControlLeft : 0;
  AConnectedControlWidth = fConnectedControl ? fDefaultConnectedControlWidth : 0;
}

void TKxCustRollComboEdit::RevertToDefaultExtraProperties() {
  String textField;
  String connectedField;
  int width = 0;
  int left = 0;
  int connectedWidth = 0;
  GetDefaultExtraProperties(textField, connectedField, width, left, connectedWidth);
  SetExtraProperties(textField, connectedField, width, left, connectedWidth);
  // The control is back in its original state, so the next change records the defaults afresh.
  fIsDefaultsFilled = false;
}

bool TKxCustRollComboEdit::IsExtraPropertiesSet() {
  String textField;
  String connectedField;
  int width = 0;
  int left = 0;
  int connectedWidth = 0;
  GetExtraProperties(textField, connectedField, width, left, connectedWidth);
  String defaultTextField;
  String defaultConnectedField;
  int defaultWidth = 0;
  int defaultLeft = 0;
  int defaultConnectedWidth = 0;
  GetDefaultExtraProperties(defaultTextField, defaultConnectedField, defaultWidth, defaultLeft, defaultConnectedWidth);
  // Recorded defaults hold the controls' real sizes, while GetExtraProperties answers unscaled
  // ones; both have to be in the same unit before they are compared.
  if (fIsDefaultsFilled) {
    defaultWidth = CFxDPIScaling::UnscaleByPPI(defaultWidth);
    defaultLeft = CFxDPIScaling::UnscaleByPPI(defaultLeft);
    defaultConnectedWidth = CFxDPIScaling::UnscaleByPPI(defaultConnectedWidth);
  }
  return textField != defaultTextField || connectedField != defaultConnectedField || width != defaultWidth ||
         left != defaultLeft || connectedWidth != defaultConnectedWidth;
}

// Gives five parts in a fixed order, for example "Code;Name;120;0;0" for an edit without a
// connected control. SetPackedExtraProperties reads them in the same order.
String TKxCustRollComboEdit::GetPackedExtraProperties() {
  String textField;
  String connectedField;
  int width = 0;
  int left = 0;
  int connectedWidth = 0;
  GetExtraProperties(textField, connectedField, width, left, connectedWidth);
  return textField + u";" + connectedField + u";" + IntToStr(width) + u";" + IntToStr(left) + u";" +
         IntToStr(connectedWidth);
}

void TKxCustRollComboEdit::SetPackedExtraProperties(const String& AText) {
  String rest = AText;
  const String textField = KRLString::TrapStr(rest, u";");
  const String connectedField = KRLString::TrapStr(rest, u";");
  const String widthText = KRLString::TrapStr(rest, u";");
  const String leftText = KRLString::TrapStr(rest, u";");
  const String connectedWidthText = KRLString::TrapStr(rest, u";");
  std::int32_t width = 0;
  std::int32_t left = 0;
  std::int32_t connectedWidth = 0;
  // Unusable numbers are replaced, not reported: "Code;Name;x;-5;" gives the width 30 and 0 for
  // both values of the connected control.
  if (!KRLString::TryStrToInt(widthText, width) || width <= 0) width = cDefaultSettingsWidth;
  if (!KRLString::TryStrToInt(leftText, left) || left <= 0) left = 0;
  if (!KRLString::TryStrToInt(connectedWidthText, connectedWidth) || connectedWidth <= 0) connectedWidth = 0;
  // The stored values are unscaled, while SetExtraProperties sets sizes directly, so they are
  // scaled here.
  SetExtraProperties(textField, connectedField, CFxDPIScaling::ScaleByPPI(width), CFxDPIScaling::ScaleByPPI(left),
                     CFxDPIScaling::ScaleByPPI(connectedWidth));
}

}  // namespace kx
