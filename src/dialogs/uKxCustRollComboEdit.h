// The lookup edit of the framework: the user sees a text of the chosen roll entry (by default its
// "Code") while the edit keeps the entry's identifier, its data text (the 10-character object
// identifier, or a list of them for a multi-choice edit). It binds to a roll by class identifier
// and security mask, validates what the user typed against the roll, opens the roll window for a
// choice, takes asynchronous answers and reports admitted changes. It also keeps the per-user
// display settings (which roll fields the edit and its connected caption show, their widths) and
// answers the dialogs' settings walk with them.
//
// Choices of this build:
// - The roll's look-up operations are the defaulted operations of IKxRoll (iKestrel.h).
// - IsExtraPropertiesSet compares both sides in 96-PPI units: the remembered defaults are kept in
//   pixels, and comparing them with 96-PPI units would report every edit as changed at other
//   densities, so that every dialog would store them all.
// - A multi-choice data text too long for its field is cut after the last whole identifier that
//   fits (the identifiers are joined with ";"): a cut at the raw field size would store a broken
//   partial identifier.
// - The connected control is any control with a published Caption property.
// - The field edit methods of a user-defined field are asked of the data set class's template
//   object through IKxFieldEditMethods (the business layer's, outside the module).
// - The delay of the suggestions and the component profiler come from the application context of
//   the edit's object space, else from the root application context.
// - Whisperer: switching the suggestions off closes an open list without taking a proposal;
//   switching them on leaves the list as it is (closed) until the user types.
// - A change timer stopped from its own event is disabled at once and freed at the next start or
//   with the edit, not while its event still runs.
// - The combo edit types a character in its own key handler, so the comma that accepts a
//   multi-choice completion is taken before that handler instead of after it. Ctrl+Right appends
//   its comma without starting a new completion.
// - The service lookup of the display settings is asked of the edit's context (the application
//   context's service container, IKxServiceContainer): the context stands for its application
//   context here. The display-settings service answers the grids' find-dialog interface, whose
//   first operation it takes with the edit in place of the grid and no further fields.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "dialogs/iKestrel.h"
#include "dialogs/iKxRollComboEditSettings.h"
#include "app/iProfiler.h"
#include "backend/uBackendContext.h"
#include "dialogs/iKxGridFindDialog.h"
#include "dialogs/uKxCustComboEdit.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/ExtCtrls.h"

namespace kx {

class TKxPopupMenu;
class TCustomForm;
class TKxCustRollComboEdit;
class IKxBusinessObject;

// The service that opens the display settings of a roll combo edit (as IKxGridFindDialog);
// registered under SID_KxRollEditDisplaySettings.
inline constexpr TGUID SID_KxRollEditDisplaySettings = TGUID::FromLiteral("{AD9E9D2C-95BB-44B7-A272-FB1529A6EB20}");

// The business layer's field edit methods: the name=value pairs telling how a user-defined field
// is edited ("_MultiChoice" among them), asked of a business class's template object.
class IKxFieldEditMethods : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{5C0B7A3E-2F4D-4B6A-9E81-3D7C2A1F6B94}");
  virtual void GetFieldEditMethod(std::int32_t AFieldCode, TStrings* AList) = 0;
};

inline constexpr std::int32_t KxErrRollClassID = 2500;
inline constexpr std::int32_t KxErrValidateInAsyncRequest = 2501;

using TKxGetDataTextEvent = std::function<String(TObject* Sender, const String& ADataText)>;
using TEventRoll = std::function<void(TObject* Sender, const Ref<IKxRoll>& ARoll)>;
using TEventValidate = std::function<void(TObject* Sender, bool AResult, TKxParameters* AParams, TKxValidate AType)>;
using TKxAdmitEvent = std::function<void(TObject* Sender, bool ARollValidationResult)>;
using TKxGetControlForSizingEvent = std::function<TControl*()>;

class TKxCustRollComboEdit : public TKxCustComboEdit, public IKxRollComboEditSettings {
  KX_PUBLISHED(TKxCustRollComboEdit)
  KX_UNCOUNTED_INTERFACES(IKxCorrectDataProtectionAccessible, IKxDataLinkControl, IKCLButtonInCustomEdit,
                          IKxRollComboEditSettings)
 public:
  explicit TKxCustRollComboEdit(TComponent* AOwner);
  ~TKxCustRollComboEdit() override;

  // ---- new virtual operations
  virtual void CheckClassID();
  virtual void FillRollParams(TKxParameters* AParams, TKxValidate AType);
  virtual void PrepareWhispererParams(TKxParameters* /*AParams*/, int /*AType*/) {}
  virtual void SetRollParams(TKxParameters* AParams, const String& AID, const String& AText, TKxValidate AType);
  virtual void TakeAnswer(TKxParameters* AParams);
  virtual void DoAfterValidate(bool AResult, TKxParameters* AParams, TKxValidate AType);
  virtual void DoBeforeValidate(bool AResult, TKxParameters* AParams, TKxValidate AType);
  virtual bool Reserved() { return false; }
  virtual TKxPrefillingMethod GetPrefilling() { return fPrefilling; }
  virtual bool GetMultiChoice() { return fMultiChoice; }
  virtual bool GetForcedField() { return fForcedField; }
  virtual bool AdmitOnAnswer() { return false; }
  virtual bool ShowRollWindow(TKxParameters* AParams);

  // ---- roll binding
  Ref<IKxRoll> Roll();
  void LoadRoll(const TGUID& AClassID, std::int32_t AMask);
  void DropRoll() { fRoll = nullptr; }
  std::int32_t SecurityMask() const { return fSecurityMask; }
  void SetSecurityMask(std::int32_t AMask);
  TGUID ClassID() const { return fClassID; }
  void SetClassID(const TGUID& AValue) { fClassID = AValue; }

  // ---- value
  String DataText();
  void SetDataText(const String& AValue);
  bool LookUpID(const String& AID, bool AForce) override;
  bool FindFirst(const String& AText) override;
  bool FindFirstPart(const String& AText);
  bool FindFirstMulti(const String& AText);
  bool CompletesInWindow() override { return !fMultiChoice; }
  bool IsEmpty();
  void ClearValue() override;
  void Prefill();
  String LookUpText(const String& AFieldName);
  bool RollValidate(TKxValidate AType);
  bool ValidateList();
  bool ValidateWithAlert(const String& AFieldDescription, const String& AWholeText);
  void Admit(bool AResult);
  bool CorrectDataText();
  void UserChanged() override;
  void SetTextKeepingPrevious(const String& AText) override;
  void OpenRollDetails();
  void DoClear();

  // ---- typing and suggestions
  bool Whisperer() const { return fWhisperer; }
  void SetWhisperer(bool AValue);
  TKCLPopupWindow* CreatePopup() override;
  bool SelectAllAfterCloseUp() override { return true; }
  void BeforeSelectAll() override;
  bool DefaultCloseUpAccept() override { return true; }
  bool IsChangePending() override;
  void BeforeExitUpdate() override;
  String GetCompletionToken(const String& AText, int AIndex, int& AStart, int& ALength, bool& ASkipFind) override;
  void UpdateWhispererWindow() override;
  bool AcceptID(const String& AID, bool AForce) override;
  void SetTextFromPopup(TObject* Sender, const String& AText);
  void ConfigRollWhisperer();
  void StartChangeTimer();
  void StopChangeTimer();
  void RefreshWhisperer();
  TTimer* ChangeTimer() const { return fChangeTimer; }
  String TempText() const { return fTempText; }

  // ---- data binding and read-only
  void UpdateData() override;
  void DataFieldChanged() override;
  // ReadOnly as set, made effective also when data protection denies the shown roll field.
  void SetReadOnly(bool AValue);
  bool GetReadOnly() const { return ReadOnly(); }
  bool RollBaseReadOnly() const { return fRollBaseReadOnly; }
  void ReapplyReadOnly() { SetReadOnly(fRollBaseReadOnly); }
  void CorrectDataProtectionAccessible() override { ReapplyReadOnly(); }

  // ---- connected control and display settings
  TControl* ConnectedControl() const { return fConnectedControl; }
  void SetConnectedControl(TControl* AControl);
  String ConnectedControlField() const { return fConnectedControlField; }
  void SetConnectedControlField(const String& AValue) { fConnectedControlField = AValue; }
  String TextField() const { return fTextField; }
  void SetTextField(const String& AValue);
  TControl* GetControlForSizing();
  void GetExtraProperties(String& ATextField, String& AConnectedControlField, int& AWidth, int& AConnectedControlLeft,
                          int& AConnectedControlWidth);
  void SetExtraProperties(const String& ATextField, const String& AConnectedControlField, int AWidth,
                          int AConnectedControlLeft, int AConnectedControlWidth);
  void GetDefaultExtraProperties(String& ATextField, String& AConnectedControlField, int& AWidth,
                                 int& AConnectedControlLeft, int& AConnectedControlWidth);
  void RevertToDefaultExtraProperties();
  bool IsExtraPropertiesSet() override;
  String GetPackedExtraProperties() override;
  void SetPackedExtraProperties(const String& AText) override;
  void UpdateConnectedControl(bool AClear);

  // ---- properties
  TStrings* Parameters() const { return fParameters.get(); }
  void SetParameters(TStrings* AValue);
  bool MultiChoice() const { return fMultiChoice; }
  void SetMultiChoice(bool AValue) { fMultiChoice = AValue; }
  TKxPrefillingMethod Prefilling() const { return fPrefilling; }
  void SetPrefilling(TKxPrefillingMethod AValue) { fPrefilling = AValue; }
  bool ForcedField() const { return fForcedField; }
  void SetForcedField(bool AValue) { fForcedField = AValue; }
  bool InAsyncRequest() const { return fInAsyncRequest; }
  bool DisableRollPopupMenu() const { return fDisableRollPopupMenu; }
  void SetDisableRollPopupMenu(bool AValue) { fDisableRollPopupMenu = AValue; }

  TKxGetDataTextEvent OnGetDataText;
  TEventRoll OnAfterLoadRoll;
  TEventValidate OnAfterValidate;
  TEventValidate OnBeforeValidate;
  TKxAdmitEvent OnAdmit;
  TKxGetControlForSizingEvent OnGetControlForSizing;

 protected:
  void ButtonClick() override;
  void DataChange() override;
  void Change() override;
  void KeyDown(std::uint16_t& AKey, TShiftState AShift) override;
  void KeyPress(char16_t& AKey) override;
  void Dispatch(TMessage& AMessage) override;
  void ProcessChangeTimer(void* Sender);
  // The current object of a business-object data set behind the edit; nil for any other.
  IKxBusinessObject* CurrentDataObject();
  Ref<IKxProfiler> Profiler();
  // Whether data protection lets the edit show AFieldName of the roll for its field.
  bool RollFieldAccessible(const String& AFieldName);
  String QuotedItem(const String& AText) const;
  void Notification(TComponent* AComponent, TOperation AOperation) override;

  void ProcessAnswer(TKxValidate AType, TKxParameters* AParams, bool AResult);
  void UpdateFieldFromDataText();
  void BuildPopupMenu();
  void ShowDisplaySettings();
  TCustomForm* ParentForm() const;
  // The menu items' handlers.
  void MenuCopyClick(void* Sender);
  void MenuSelectAllClick(void* Sender);
  void MenuDisplaySettingsClick(void* Sender);
  void MenuRevertClick(void* Sender);
  void MenuDetailsClick(void* Sender);
  void MenuClearClick(void* Sender);
  void MenuPopup(void* Sender);

  Ref<IKxRoll> fRoll;
  std::int32_t fSecurityMask = 0;
  String fTextField;
  std::unique_ptr<TStringList> fParameters;
  TControl* fConnectedControl = nullptr;
  String fConnectedControlField;
  bool fChangeAdmited = false;
  bool fDisableAdmiting = false;
  String fDataText;
  bool fMultiChoice = false;
  TKxPrefillingMethod fPrefilling = TKxPrefillingMethod::pmNone;
  bool fForcedField = false;
  TGUID fClassID{};
  bool fInAsyncRequest = false;
  bool fDoSetParamsEvent = false;
  TKxValidate fHackType = vkFindExact;
  String fDataTextForActualConnectedControlText;
  String fActualConnectedControlText;
  bool fCorrectingDataText = false;
  bool fDisableRollPopupMenu = false;
  bool fIsDefaultsFilled = false;
  String fDefaultTextField;
  String fDefaultConnectedControlField;
  int fDefaultWidth = 0;
  int fDefaultConnectedControlLeft = 0;
  int fDefaultConnectedControlWidth = 0;
  bool fDataTextChanged = false;
  bool fRollBaseReadOnly = false;
  String fTempText;
  bool fTextChanging = false;
  bool fWhisperer = true;
  TTimer* fChangeTimer = nullptr;
  // A timer stopped from its own event is freed later, not under its own feet.
  TTimer* fRetiredTimer = nullptr;
  bool fInChangeTimer = false;
  Ref<IKxProfiler> fProfiler;
  bool fProfilerTaken = false;
};

// The text of the menu items and messages, kept together for the tests and the menu.
inline constexpr StringView SRollClassID = u"Nesprávna trieda číselníka (%s)";
inline constexpr StringView SValidateInAsyncRequest = u"Validate is in async request";
inline constexpr StringView SRollError = u"Chyba";
inline constexpr StringView SNotFilledCaption = u"Nevyplnený údaj";
inline constexpr StringView SNotFilledText = u"Je nutné vyplniť údaj %s.";
inline constexpr StringView STooManyReferencesCaption = u"Príliš mnoho odkazov";
inline constexpr StringView STooManyReferencesText =
    u"Do danej položky nie je možné vybrať také množstvo odkazov z číselníka.\r\nPrebytočné odkazy budú odstránené.";
inline constexpr StringView SNoCaption = u"Prvok %s nie je možné použiť, pretože nemá zverejnenú vlastnosť caption";
inline constexpr StringView SRollHint =
    u"Pomocou pravého tlačidla myši môžete nastaviť vlastnosti číselníkovej položky.\r\nAktuálny zadávaný údaj je %s.";
inline constexpr StringView SProtectedText = u"*****";
inline constexpr StringView SDetailsItem = u"Otvoriť agendu na vyhľadanie detailov";

}  // namespace kx
