// Roll columns of the multi-column grid: the field stores the ID of a roll item while the cell
// shows a text of that item. The column obtains the roll from the working context's roll factory,
// turns an ID into its text by a look-up, a typed text into an ID by an exact or partial search,
// and opens the roll's list window on the editor button.
//
// Choices of this build where the behaviour is left open:
// - CorrectDataText answers False for a read-only column (nothing was checked) and while it is
//   already running.
// - Message 1690 reaches a column through the message dispatch of objects (the site request
//   messenger's way); the request travels in WParam.
// - The business object's field access and field validation are the interfaces the business
//   layer declares under their GUIDs (IKxFieldAccess, IKxBusinessObjectFields); the roll rules of
//   a field are the latter's, and an object that does not give them declares no roll.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "bizgrids/uKxMultiGrid.h"
#include "bizgrids/uKxMultiGridColors.h"
#include "bo/iBusinessServices.h"
#include "dialogs/iKestrel.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Controls.h"

namespace kx {

// The message by which a roll window reports the end of an asynchronous validation.
inline constexpr std::uint32_t KX_ASYNCVALIDATEDONE = 1690;
inline constexpr std::int32_t KxErrValidateInAsyncRequest = 2501;
inline constexpr StringView SKxValidateInAsyncRequest = u"Validate is in async request";
inline constexpr StringView SKxRollColumnProtectedText = u"*****";
inline constexpr StringView SKxMultiGridAssertUnit = u"base/lib/cmpl/uKxMultiGrid";

using TEventValidate = std::function<void(TObject* Sender, bool AResult, TKxParameters* AParams, TKxValidate AType)>;
using TEventRoll = std::function<void(TObject* Sender, const Ref<IKxRoll>& ARoll)>;

class TKxMultiGridCustomRollColumn : public TKxMultiGridCustomColumn, public TMessageHandler {
 public:
  explicit TKxMultiGridCustomRollColumn(TComponent* AOwner);
  ~TKxMultiGridCustomRollColumn() override;
  String ClassName() const override { return u"TKxMultiGridCustomRollColumn"; }

  // The packed text form of the class GUID; any other length than 26 stands for the null GUID.
  String ClassID() const;
  void SetClassID(StringView AValue);
  std::int32_t SecurityMask() const { return FSecurityMask; }
  void SetSecurityMask(std::int32_t AValue);
  bool ForcedField() { return GetForcedField(); }
  void SetForcedField(bool AValue) { FForcedField = AValue; }
  TStrings& Parameters() { return *FParameters; }
  // Nil is ignored.
  void SetParameters(const TStrings* AValue);
  // Outside design time an empty name becomes the roll's default text key, else "Code".
  String TextField();
  void SetTextField(const String& AValue);
  bool CallGetTextEvent() const { return fCallGetTextEvent; }
  void SetCallGetTextEvent(bool AValue) { fCallGetTextEvent = AValue; }
  String DataText() { return GetDataText(); }
  // Obtained on first use; may be nil.
  Ref<IKxRoll> Roll();
  TKxExchangeWaitWinBoard& GetExchangeWaitWinBoard();
  bool InAsyncRequest() const { return fInAsyncRequest; }
  bool IDSelectedFromRoll() const { return fIDSelectedFromRoll; }

  virtual bool CheckClassID();
  virtual Ref<IKxContext> GetContext();
  virtual String GetDataText() { return FDataText; }
  virtual void SetDataText(const String& AValue);
  virtual void FillRollParams(TKxParameters* AParams, TKxValidate AType);
  virtual void ReadRollParams(TKxParameters* AParams);
  virtual bool GetForcedField() { return FForcedField; }
  virtual void DoBeforeValidate(bool AResult, TKxParameters* AParams, TKxValidate AType);
  virtual void DoAfterValidate(bool AResult, TKxParameters* AParams, TKxValidate AType);
  virtual void ConfirmRollSelection();

  bool Validate(TKxValidate ATyp);
  bool CorrectDataText();

  void RefreshColumnText() override;
  void UpdateData() override;
  String GetText() override { return FText; }
  String GetDisplayText() override;
  bool CompleteText(String& AText) override;
  void SetText(const String& AValue) override;
  bool IsObjectReadOnly(IKxBusinessObject* AObject) override;
  void UserAction() override;
  int GetEditLimit() override { return 0; }
  void Dispatch(TMessage& AMessage) override;

  TEventRoll OnAfterLoadRoll;
  TEventValidate OnBeforeValidate;
  TEventValidate OnAfterValidate;
  TNotifyEvent OnCheckClassID;

 protected:
  void LoadRoll(const TGUID& AClassID, std::int32_t AMask);
  void DropRoll() { FRoll = nullptr; }
  bool AllowRollInitParams() const { return fAllowRollInitParams; }
  TGUID ClassGuid() const { return FClassID; }

 private:
  void ApplyValidationResult(TKxValidate AType, TKxParameters* AParams, bool AResult);
  void WriteDataText(bool ACorrect);
  void RefreshTextFromRoll();
  // The roll's look-up of AParams under the null wait-window board; "*****" when it is denied.
  void LookUpWithoutWaitWindow(TKxParameters* AParams);
  void AsyncValidateDone(TMessage& AMessage);

  TGUID FClassID;
  Ref<IKxRoll> FRoll;
  bool fInAsyncRequest = false;
  TKxValidate fAsyncType = vkFindExact;
  bool FForcedField = false;
  std::int32_t FSecurityMask = 0;
  String FDataText;
  std::unique_ptr<TStringList> FParameters;
  String FTextField;
  String FText;
  bool fCorrectingDataText = false;
  bool fIDSelectedFromRoll = false;
  std::unique_ptr<TKxExchangeWaitWinBoard> fExchangeWaitWinBoard;
  bool fAllowRollInitParams = false;
  bool fCallGetTextEvent = false;
};

// A column of a fixed roll class; the roll adds its own parameters to every validation.
class TKxMultiGridRollColumn : public TKxMultiGridCustomRollColumn {
 public:
  using TKxMultiGridCustomRollColumn::TKxMultiGridCustomRollColumn;
  String ClassName() const override { return u"TKxMultiGridRollColumn"; }
  void FillRollParams(TKxParameters* AParams, TKxValidate AType) override;
};

// A column whose roll class, security mask, forced-field flag and roll parameters come from the
// business object whose field it shows.
class TKxMultiGridObjectRollColumn : public TKxMultiGridCustomRollColumn {
 public:
  using TKxMultiGridCustomRollColumn::TKxMultiGridCustomRollColumn;
  String ClassName() const override { return u"TKxMultiGridObjectRollColumn"; }

  void Loaded() override;
  void UpdateDataLink() override;
  void SetFieldName(const String& AValue) override;
  bool CheckClassID() override;
  void FillRollParams(TKxParameters* AParams, TKxValidate AType) override;
  bool GetForcedField() override;
  void DoAfterValidate(bool AResult, TKxParameters* AParams, TKxValidate AType) override;

  // The field rules of the object holding the column's field on the current object, with that
  // field's code; nil without an object data set, a field name or a current object.
  Ref<IKxBusinessObjectFields> GetObjectFieldValidation(std::int32_t& ACode);
  // The roll class and mask the data set's class declares for the field; the null class and 0
  // when it declares none.
  void UpdateRollFromObject();
};

}  // namespace kx
