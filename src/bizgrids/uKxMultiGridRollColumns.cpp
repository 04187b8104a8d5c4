// Roll columns of the multi-column grid: ID in the field, the roll's text in the cell.
#include "bizgrids/uKxMultiGridRollColumns.h"

#include <cstdint>

#include "bizgrids/uKxMultiGridEditor.h"
#include "bo/iDataSet.h"
#include "bo/uKxBOFieldRollParams.h"
#include "data/uKxCustomObjectDataSet.h"
#include "bo/uHelperTField.h"
#include "controls/iCmplKestrel.h"
#include "controls/iKCLFunc.h"
#include "core/iKRLBuffers.h"
#include "core/uKxError.h"
#include "dialogs/fRolForm.h"
#include "dialogs/uWaitWin.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"

namespace kx {

namespace {

// The ID of an item that is not there.
constexpr StringView cEmptyID = u"0000000000";

}  // namespace

// The text field starts as "Code", so TextField() answers without loading the roll until the
// property is set to an empty string.
TKxMultiGridCustomRollColumn::TKxMultiGridCustomRollColumn(TComponent* AOwner)
    : TKxMultiGridCustomColumn(AOwner), FParameters(std::make_unique<TStringList>()), FTextField(u"Code") {
  SetComplete(true);
  SetKind(ckUser);
}

TKxMultiGridCustomRollColumn::~TKxMultiGridCustomRollColumn() {
  FRoll = nullptr;
  FParameters.reset();
  fExchangeWaitWinBoard.reset();
}

// ---- Properties

String TKxMultiGridCustomRollColumn::ClassID() const { return KRLGuid::Pack(FClassID); }

void TKxMultiGridCustomRollColumn::SetClassID(StringView AValue) {
  const TGUID value = KRLGuid::Unpack(AValue);
  // Setting the same class again keeps the roll already loaded. This matters because
  // TKxMultiGridObjectRollColumn sets the class and the mask again on each change of field name or
  // data link.
  if (value == FClassID) return;
  FClassID = value;
  DropRoll();
}

void TKxMultiGridCustomRollColumn::SetSecurityMask(std::int32_t AValue) {
  if (AValue == FSecurityMask) return;
  FSecurityMask = AValue;
  DropRoll();
}

void TKxMultiGridCustomRollColumn::SetParameters(const TStrings* AValue) {
  if (AValue != nullptr) FParameters->Assign(*AValue);
}

// Falls back step by step: the set name, then the roll's default text key, then "Code". With an
// empty name this call may load the roll. At design time the stored value is returned as it is,
// empty or not.
String TKxMultiGridCustomRollColumn::TextField() {
  if (ComponentState().Contains(csDesigning) || !FTextField.empty()) return FTextField;
  String result;
  if (Ref<IKxRoll> roll = Roll()) result = roll->GetDefaultTextKey();
  if (result.empty()) result = u"Code";
  return result;
}

void TKxMultiGridCustomRollColumn::SetTextField(const String& AValue) {
  if (AValue != FTextField) FTextField = AValue;
}

void TKxMultiGridCustomRollColumn::SetDataText(const String& AValue) {
  // Comes before the comparison, so a handler can supply the class ID even when the text does not
  // change.
  CheckClassID();
  if (AValue != FDataText) FDataText = AValue;
}

// ---- The roll

Ref<IKxRoll> TKxMultiGridCustomRollColumn::Roll() {
  // The roll is loaded on first use and kept. If loading gives none, the next call tries again, so
  // callers have to be ready for null each time.
  if (!FRoll) LoadRoll(FClassID, FSecurityMask);
  return FRoll;
}

void TKxMultiGridCustomRollColumn::LoadRoll(const TGUID& AClassID, std::int32_t AMask) {
  // Cleared first, so that a failure further down leaves no roll of the former class behind.
  FRoll = nullptr;
  if (AClassID.IsEmpty()) return;
  Ref<IKxContext> context = GetContext();
  if (!context) return;
  Ref<IKxRollFactory> factory;
  if (!Supports<IKxRollFactory>(context, factory)) return;
  FRoll = factory->GetRoll(AClassID, AMask);
  // The event follows each call to the factory, even one that returned no roll. It is not raised
  // when the class ID, the context or the factory is lacking.
  if (OnAfterLoadRoll) OnAfterLoadRoll(this, FRoll);
}

Ref<IKxContext> TKxMultiGridCustomRollColumn::GetContext() {
  return Grid() != nullptr ? Grid()->Context() : Ref<IKxContext>();
}

// True means that the class ID is still missing after the handler had its chance to set it.
bool TKxMultiGridCustomRollColumn::CheckClassID() {
  if (OnCheckClassID) OnCheckClassID(this);
  return FClassID.IsEmpty();
}

TKxExchangeWaitWinBoard& TKxMultiGridCustomRollColumn::GetExchangeWaitWinBoard() {
  if (!fExchangeWaitWinBoard) fExchangeWaitWinBoard = std::make_unique<TKxExchangeWaitWinBoard>();
  return *fExchangeWaitWinBoard;
}

// ---- Parameters of a roll call

void TKxMultiGridCustomRollColumn::FillRollParams(TKxParameters* AParams, TKxValidate) {
  AParams->GetOrCreateParam(dtString, u"_ID")->SetAsString(DataText());
  AParams->GetOrCreateParam(dtString, u"_Text")->SetAsString(FText);
  // The parameter is written only to say no; for a forced field it is left out altogether.
  if (!GetForcedField()) AParams->GetOrCreateParam(dtBoolean, u"_ForcedField")->SetAsBoolean(false);
  // The editor's screen rectangle, the null one without an editor.
  TKxInplaceEdit* editor = Grid() != nullptr ? Grid()->InplaceEdit() : nullptr;
  const TRect rect = editor != nullptr ? KCLRect::AbsoluteBoundsRect(editor) : TRect{};
  // Four 32-bit numbers in the order left, top, right, bottom, 16 bytes in all. The reader of the
  // parameter depends on this layout.
  const std::int32_t sides[4] = {rect.Left, rect.Top, rect.Right, rect.Bottom};
  AParams->GetOrCreateParam(dtBytes, u"_Rect")->SetData(sides, static_cast<int>(sizeof(sides)));
  const String textField = TextField();
  if (!textField.empty()) AParams->GetOrCreateParam(dtString, u"_TextField")->SetAsString(textField);
  TKxParameter::StringsToParameters(FParameters.get(), AParams);
  // On a site form the column hands itself over as the receiver of a later answer, which arrives
  // through Dispatch and ends in AsyncValidateDone.
  if (Grid() != nullptr && CFxCmplKestrel::IsControlOnSiteForm(Grid()))
    AParams->GetOrCreateParam(dtObject, u"_AsyncRequestObject")->SetAsObject(this);
}

void TKxMultiGridCustomRollColumn::ReadRollParams(TKxParameters* AParams) {
  // A parameter that is absent leaves the column's present value as it is.
  if (TKxParameter* id = AParams->ParamByName(u"_ID")) SetDataText(id->GetAsString());
  if (TKxParameter* text = AParams->ParamByName(u"_Text")) FText = text->GetAsString();
}

void TKxMultiGridCustomRollColumn::DoBeforeValidate(bool AResult, TKxParameters* AParams, TKxValidate AType) {
  if (OnBeforeValidate) OnBeforeValidate(this, AResult, AParams, AType);
}

void TKxMultiGridCustomRollColumn::DoAfterValidate(bool AResult, TKxParameters* AParams, TKxValidate AType) {
  if (OnAfterValidate) OnAfterValidate(this, AResult, AParams, AType);
}

// ---- Validation

bool TKxMultiGridCustomRollColumn::Validate(TKxValidate ATyp) {
  // One request at a time: a second validation would overwrite fAsyncType, which tells
  // AsyncValidateDone how to treat the pending answer.
  if (fInAsyncRequest) throw KxError(KxErrValidateInAsyncRequest, SKxValidateInAsyncRequest, esSerious);
  bool result = false;
  Ref<IKxRoll> roll = Roll();
  if (!roll) return false;
  // A hidden column counts as valid without the roll being asked, and its ID stays unchanged.
  // Without a roll the answer is false, hidden or not.
  if (!Visible()) return true;
  TKxParameters params;
  // TKxMultiGridRollColumn checks this permission before it lets the roll set up the parameters.
  // It holds only while Validate fills them and is withdrawn on an exception too; look-ups and
  // completion fill them without it.
  fAllowRollInitParams = true;
  try {
    FillRollParams(&params, ATyp);
  } catch (...) {
    fAllowRollInitParams = false;
    throw;
  }
  fAllowRollInitParams = false;
  DoBeforeValidate(false, &params, ATyp);
  if (ATyp == vkList) {
    TCustomForm* form = Grid() != nullptr ? GetParentForm(Grid()) : nullptr;
    result = ShowRoll(GetContext(), form, roll, &params, u"");
    fInAsyncRequest = params.ParamAsBoolean(u"_AsyncRequest", false);
    // The user closed the list without choosing.
    if (!fInAsyncRequest && !result) throw EAbort(SOperationAborted);
    // Stays set until ConfirmRollSelection has updated the record, so that a check during that
    // update accepts the picked ID as it is.
    fIDSelectedFromRoll = result;
  } else if (fIDSelectedFromRoll) {
    // An ID picked in the list is not checked again.
    result = true;
  } else {
    try {
      result = roll->DeprecatedValidate(ATyp, &params, TKxPrefillingMethod::pmOnlyIfOne);
    } catch (const EDataProtection&) {
      // Data the user may not see does not make the ID wrong: the validation passes, the ID stays
      // and a notice replaces the text.
      params.GetOrCreateParam(dtString, u"_Text")->SetAsString(SKxRollColumnProtectedText);
      result = true;
    }
  }
  fInAsyncRequest = params.ParamAsBoolean(u"_AsyncRequest", false);
  fAsyncType = ATyp;
  // While an answer is pending nothing is written; AsyncValidateDone does this step later with the
  // type kept above.
  if (!fInAsyncRequest) ApplyValidationResult(ATyp, &params, result);
  return result;
}

void TKxMultiGridCustomRollColumn::ApplyValidationResult(TKxValidate AType, TKxParameters* AParams, bool AResult) {
  if (AResult) {
    ReadRollParams(AParams);
  } else if (Ref<IKxRoll> roll = Roll()) {
    // After a refusal the parameters are filled again from the column and the roll is searched
    // once more. If it finds the item the column's ID stays, otherwise it becomes the roll's null
    // ID, so no unknown ID reaches the field.
    FillRollParams(AParams, vkFindExact);
    try {
      if (!roll->FindExact(AParams)) SetDataText(roll->GetNullID());
    } catch (const EDataProtection&) {
      FText = String(SKxRollColumnProtectedText);
      SetDataText(roll->GetNullID());
      AResult = false;
    }
  }
  // The false matters: with true, WriteDataText would call CorrectDataText, which validates and
  // would come back here.
  WriteDataText(false);
  DoAfterValidate(AResult, AParams, AType);
}

bool TKxMultiGridCustomRollColumn::CorrectDataText() {
  // Validation runs event handlers that may set the text again. The flag turns such a nested call
  // into a plain false instead of endless recursion, and it is cleared on an exception as well.
  if (fCorrectingDataText) return false;
  fCorrectingDataText = true;
  bool ok = false;
  try {
    // A read-only column is left alone and gives false; its ID is not replaced by the null ID.
    if (!ReadOnly()) {
      ok = Validate(vkFindExact);
      if (!ok) {
        if (Ref<IKxRoll> roll = Roll()) FDataText = roll->GetNullID();
      }
    }
  } catch (...) {
    fCorrectingDataText = false;
    throw;
  }
  fCorrectingDataText = false;
  return ok;
}

void TKxMultiGridCustomRollColumn::WriteDataText(bool ACorrect) {
  if (!ColumnLink().Editing()) return;
  if (ACorrect) CorrectDataText();
  TField* field = Field();
  if (field == nullptr) return;
  const String dataText = DataText();
  // The field is written only when the ID differs, so an unchanged value does not count as an
  // edit.
  if (kx::GetText(field) != dataText) kx::SetText(field, dataText);
}

void TKxMultiGridCustomRollColumn::ConfirmRollSelection() {
  // With an answer pending there is nothing to confirm yet; AsyncValidateDone calls this method
  // again when it has come.
  if (fInAsyncRequest || !ColumnLink().Active()) return;
  ColumnLink().Modified();
  try {
    ColumnLink().UpdateRecord();
  } catch (...) {
    // The user sees the refused text selected in the cell.
    if (TKxInplaceEdit* editor = Grid() != nullptr ? Grid()->InplaceEdit() : nullptr) editor->SelectAll();
    throw;
  }
  // Reached only after a successful update. From here on a new validation asks the roll again.
  fIDSelectedFromRoll = false;
}

void TKxMultiGridCustomRollColumn::UpdateData() { WriteDataText(true); }

// ---- Text

void TKxMultiGridCustomRollColumn::SetText(const String& AValue) {
  TField* field = Field();
  if (!ColumnLink().Active() || field == nullptr) return;
  FText = AValue;
  // The field stores the ID, not the text. The new text goes into FText, the validation looks up
  // its ID, and that ID is what gets written below.
  CorrectDataText();
  if (ColumnLink().Editing()) kx::SetText(field, DataText());
}

bool TKxMultiGridCustomRollColumn::CompleteText(String& AText) {
  Ref<IKxRoll> roll = Roll();
  if (!roll) return false;
  TKxParameters params;
  FillRollParams(&params, vkFindPart);
  // FillRollParams put in the column's present text; the part typed so far has to replace it
  // before the search.
  params.GetOrCreateParam(dtString, u"_Text")->SetAsString(AText);
  DoBeforeValidate(false, &params, vkFindPart);
  bool found = false;
  try {
    found = roll->FindPart(&params);
  } catch (const EDataProtection&) {
    found = false;
  }
  DoAfterValidate(found, &params, vkFindPart);
  if (found) {
    // On a match the typed part grows to the item's full text and the ID goes with it. Without one
    // AText and the ID stay as they were. The field itself is not written here.
    AText = params.ParamAsString(u"_Text", u"");
    SetDataText(params.ParamAsString(u"_ID", u""));
  }
  return found;
}

void TKxMultiGridCustomRollColumn::LookUpWithoutWaitWindow(TKxParameters* AParams) {
  Ref<IKxRoll> roll = Roll();
  // A roll is required here; the method has no fallback for a missing one.
  Assert(static_cast<bool>(roll), SKxMultiGridAssertUnit, __LINE__);
  // A look-up inside a modal context shows no wait window of its own.
  TKxExchangeWaitWinBoard& board = GetExchangeWaitWinBoard();
  board.Init(GetContext(), TKxExchangeWaitWinBoard::fmsModal);
  board.OverrideWithNullBoard();
  try {
    roll->LookUp(AParams);
  } catch (const EDataProtection&) {
    AParams->GetOrCreateParam(dtString, u"_Text")->SetAsString(SKxRollColumnProtectedText);
  } catch (...) {
    // The null board must not outlast the look-up, so it is taken off on errors too. Protected
    // data is no error here: the notice becomes the text and the normal path restores the board.
    board.RestoreBoard();
    throw;
  }
  board.RestoreBoard();
}

void TKxMultiGridCustomRollColumn::RefreshTextFromRoll() {
  CheckClassID();
  TKxParameters params;
  // Cleared before the parameters are filled, so that the old text does not go along as _Text and
  // come back as the answer for another ID.
  FText.clear();
  FillRollParams(&params, vkLookUp);
  params.GetOrCreateParam(dtString, u"_TextField")->SetAsString(TextField());
  LookUpWithoutWaitWindow(&params);
  FText = params.ParamAsString(u"_Text", u"");
}

void TKxMultiGridCustomRollColumn::RefreshColumnText() {
  TKxMultiGridCustomColumn::RefreshColumnText();
  if (TField* field = Field()) {
    SetDataText(kx::GetText(field));
    if (Roll()) RefreshTextFromRoll();
  } else {
    FText.clear();
    if (Ref<IKxRoll> roll = Roll()) SetDataText(roll->GetNullID());
  }
}

String TKxMultiGridCustomRollColumn::GetDisplayText() {
  if (ComponentState().Contains(csDesigning)) return Text();
  CheckClassID();
  TField* field = Field();
  if (field == nullptr) return String();
  // The ID is read from the field and not from DataText(), since a grid asks for the text of
  // records other than the current one while painting. It goes into the parameters only, and FText
  // and FDataText stay untouched.
  const String id = kx::GetText(field);
  // An empty ID, all zeros or blank, gives empty text without a look-up and without
  // OnGetTextEvent.
  if (id == cEmptyID || Trim(id).empty()) return String();
  TKxParameters params;
  FillRollParams(&params, vkLookUp);
  params.GetOrCreateParam(dtString, u"_ID")->SetAsString(id);
  const String textField = TextField();
  params.GetOrCreateParam(dtString, u"_TextField")->SetAsString(textField);
  // Access is checked first, so for a protected field the roll is not asked at all and the notice
  // is shown.
  if (!DataProtectionAccessible(field->DataSet(), textField, field->FieldName()))
    params.GetOrCreateParam(dtString, u"_Text")->SetAsString(SKxRollColumnProtectedText);
  else
    LookUpWithoutWaitWindow(&params);
  String result = params.ParamAsString(u"_Text", u"");
  if (fCallGetTextEvent && OnGetTextEvent) OnGetTextEvent(this, result);
  return result;
}

bool TKxMultiGridCustomRollColumn::IsObjectReadOnly(IKxBusinessObject* AObject) {
  if (AObject == nullptr || !ColumnLink().Active() || Field() == nullptr) return false;
  Ref<IKxFieldAccess> access;
  if (!Supports<IKxFieldAccess>(static_cast<IInterface*>(AObject), access)) return ReadOnly();
  // Besides answering, this sets the column's own read-only state. The path joins the field and
  // the text field, so "Item" with "Code" is checked as "Item.Code".
  SetReadOnly(!access->IsFieldAccessible(FieldName() + u"." + TextField()));
  return ReadOnly();
}

void TKxMultiGridCustomRollColumn::UserAction() {
  TKxMultiGridCustomColumn::UserAction();
  if (ReadOnly()) return;
  // Closing the list raises EAbort here and skips the confirmation. With a pending request the
  // confirmation returns at once and is made up for when the answer arrives.
  Validate(vkList);
  ConfirmRollSelection();
}

// ---- The asynchronous answer

void TKxMultiGridCustomRollColumn::Dispatch(TMessage& AMessage) {
  if (AMessage.Msg == KX_ASYNCVALIDATEDONE) {
    AsyncValidateDone(AMessage);
    return;
  }
  TMessageHandler::Dispatch(AMessage);
}

void TKxMultiGridCustomRollColumn::AsyncValidateDone(TMessage& AMessage) {
  AMessage.Result = 0;
  if (!fInAsyncRequest) return;
  // Cleared before all else: Validate throws and ConfirmRollSelection does nothing while it is
  // set, so an answer that cannot be used must not leave the column waiting.
  fInAsyncRequest = false;
  IKxSiteRequest* request = TKxSiteRequestMessage::RequestOf(AMessage);
  Ref<IKxValidateRequest> validate;
  if (request == nullptr || !Supports<IKxValidateRequest>(static_cast<IInterface*>(request), validate)) return;
  // The user left the list without choosing. As with EAbort on the direct path, the ID and the
  // field stay as they are.
  if (fAsyncType == vkList && !validate->GetResult()) return;
  ApplyValidationResult(fAsyncType, validate->GetParams(), validate->GetResult());
  ConfirmRollSelection();
}

// ---- The fixed roll class

void TKxMultiGridRollColumn::FillRollParams(TKxParameters* AParams, TKxValidate AType) {
  TKxMultiGridCustomRollColumn::FillRollParams(AParams, AType);
  // The base parameters are filled in each case, but the roll sets up its own only during
  // Validate, which grants the permission.
  if (!AllowRollInitParams()) return;
  if (Ref<IKxRoll> roll = Roll()) roll->InitParams(AParams);
}

// ---- The roll of the business object's field

namespace {

TKxCustomObjectDataSet* ObjectDataSet(TKxMultiGridCustomColumn& AColumn) {
  // Null when the column is bound to another kind of data set; the callers then find no object
  // rules and no declared roll.
  return dynamic_cast<TKxCustomObjectDataSet*>(AColumn.ColumnLink().DataSet());
}

// The field rules of the object holding the last field of the path on AObject, with that
// field's code.
Ref<IKxBusinessObjectFields> ResolveOn(const Ref<IInterface>& AObject, const String& APath, std::int32_t& ACode) {
  Ref<IKxBusinessObjectFields> validation;
  if (!AObject || !Supports<IKxBusinessObjectFields>(AObject.get(), validation)) return nullptr;
  String fieldName;
  const Ref<IKxBusinessObject> object = validation->ResolveFieldPath(APath, fieldName);
  Ref<IKxBusinessObjectFields> holder;
  if (!object || !Supports<IKxBusinessObjectFields>(static_cast<IInterface*>(object.get()), holder)) return nullptr;
  // The code belongs to the returned holder, which may be another object than AObject when the
  // path leads through several. On failure ACode is not touched, so callers start it at 0.
  ACode = holder->GetFieldCode(fieldName);
  return holder;
}

}  // namespace

Ref<IKxBusinessObjectFields> TKxMultiGridObjectRollColumn::GetObjectFieldValidation(std::int32_t& ACode) {
  ACode = 0;
  TKxCustomObjectDataSet* data = ObjectDataSet(*this);
  if (data == nullptr || FieldName().empty()) return nullptr;
  // The rules come from the current record's object, so without one the result is null and the
  // callers keep to the basic behaviour. UpdateRollFromObject works from the object class instead
  // and needs no record.
  const Ref<IKxBusinessObject> current = data->GetCurrentObject();
  if (!current) return nullptr;
  return ResolveOn(Ref<IInterface>(static_cast<IInterface*>(current.get())), FieldName(), ACode);
}

void TKxMultiGridObjectRollColumn::UpdateRollFromObject() {
  TGUID classID;
  std::int32_t mask = 0;
  TKxCustomObjectDataSet* data = ObjectDataSet(*this);
  if (data != nullptr && !FieldName().empty()) {
    const Ref<IKxObjectSpace> space = data->GetObjectSpace();
    const TGUID clsid = data->GetBusinessObjectCLSIDGuid();
    if (space && !clsid.IsEmpty()) {
      std::int32_t code = 0;
      // A dummy object of the data set's class answers for the field's declaration, so the roll is
      // known even while the data set is empty.
      const Ref<IKxBusinessObjectFields> holder = ResolveOn(space->GetDummyObject(clsid), FieldName(), code);
      TGUID declared;
      std::int32_t declaredMask = 0;
      if (holder && holder->GetFieldRoll(code, declared, declaredMask)) {
        classID = declared;
        mask = declaredMask;
      }
    }
  }
  // Both setters run in each case. If no roll is declared, or a step on the way is missing, the
  // empty class and mask 0 replace the former ones instead of leaving a roll that belongs to
  // another field.
  SetClassID(KRLGuid::Pack(classID));
  SetSecurityMask(mask);
}

void TKxMultiGridObjectRollColumn::Loaded() {
  TKxMultiGridCustomRollColumn::Loaded();
  if (!ComponentState().Contains(csDesigning)) UpdateRollFromObject();
}

void TKxMultiGridObjectRollColumn::UpdateDataLink() {
  TKxMultiGridCustomRollColumn::UpdateDataLink();
  // While the column is being loaded its properties may be incomplete, so this waits; Loaded()
  // does the update once loading is over.
  if (!ComponentState().Contains(csDesigning) && !ComponentState().Contains(csLoading)) UpdateRollFromObject();
}

void TKxMultiGridObjectRollColumn::SetFieldName(const String& AValue) {
  TKxMultiGridCustomRollColumn::SetFieldName(AValue);
  if (!ComponentState().Contains(csDesigning)) UpdateRollFromObject();
}

bool TKxMultiGridObjectRollColumn::CheckClassID() {
  // The class may have stayed empty because the data set could not yet name its object. Each check
  // tries again until there is one, before the OnCheckClassID handler is asked.
  if (ClassGuid().IsEmpty()) UpdateRollFromObject();
  return TKxMultiGridCustomRollColumn::CheckClassID();
}

bool TKxMultiGridObjectRollColumn::GetForcedField() {
  std::int32_t code = 0;
  const Ref<IKxBusinessObjectFields> holder = GetObjectFieldValidation(code);
  return holder ? holder->GetForcedField(code) : false;
}

void TKxMultiGridObjectRollColumn::FillRollParams(TKxParameters* AParams, TKxValidate AType) {
  TKxMultiGridCustomRollColumn::FillRollParams(AParams, AType);
  std::int32_t code = 0;
  const Ref<IKxBusinessObjectFields> holder = GetObjectFieldValidation(code);
  if (!holder) return;
  TKxBOFieldRollParams record = KxBOFieldRollParams::New();
  // The record works on the caller's parameters, so what the object's rules put into them takes
  // part in the roll call.
  record.SetForeignInternalParams(AParams);
  if (holder->PrepareRollParams(code, record)) {
    if (Ref<IKxRoll> roll = Roll()) roll->InitParams(record.Params());
  }
  // Called whatever PrepareRollParams answered, and for each filling of the parameters, look-ups
  // for display included; AType tells the object which kind it is.
  holder->BeforeRollValidate(code, record, static_cast<std::int32_t>(AType));
}

void TKxMultiGridObjectRollColumn::DoAfterValidate(bool AResult, TKxParameters* AParams, TKxValidate AType) {
  // The column's own event runs first, so the object's rules see the parameters as its handler
  // left them.
  TKxMultiGridCustomRollColumn::DoAfterValidate(AResult, AParams, AType);
  std::int32_t code = 0;
  const Ref<IKxBusinessObjectFields> holder = GetObjectFieldValidation(code);
  if (!holder) return;
  TKxBOFieldRollParams record = KxBOFieldRollParams::New();
  record.SetForeignInternalParams(AParams);
  holder->AfterRollValidate(code, static_cast<std::int32_t>(AType), record, AResult);
}

}  // namespace kx
