// The base form of the framework's modal dialogs: it ties the dialog to a user context and an
// application context, owns the frame controller of the frames placed on it, and keeps the
// dialog's settings (size, roll combo edits, frames) in the company cache of its context, read
// once when the dialog is first shown and written back on close only when they changed.
//
// Choices of this build: the unit's container of named factories exists between the dialogs'
// start-up and shut-down, and a dialog made outside that time fails with a clear error; the
// application context of a context is the one its IKxAppContext answers; the message helpers are
// named ShowMessageBox and ShowMessage and take the arguments of the framework message box
// without the parent, which they choose themselves.
#pragma once

#include <cstdint>
#include <memory>

#include "app/KxDialogs.h"
#include "app/uSimpleIOC.h"
#include "bo/iKxCore.h"
#include "controls/iFrame.h"
#include "controls/iFrameController.h"
#include "controls/iModalDialogLook.h"
#include "core/KxAppServices.h"
#include "dialogs/iKCLDialogs.h"
#include "dialogs/iKxContextualObject2.h"
#include "persist/uKxParameters.h"
#include "platform/ui/Forms.h"

namespace kx {

inline constexpr std::int32_t KxErrNoAppContext = 1553;
inline constexpr StringView SNoAppContext = u"Aplikačný kontext nie je k dispozícii!";
inline constexpr StringView SModalDlgPropertiesKey = u"CustModalDlg\\";
inline constexpr StringView SModalDlgError = u"Chyba";
inline constexpr StringView SCannotLoadDlgSettings = u"Nepodarilo sa načítať parametre nastavenia.";
inline constexpr StringView SCannotSaveDlgSettings = u"Nepodarilo sa uložiť parametre nastavenia.";
inline constexpr StringView SDlgHeight = u"FH";
inline constexpr StringView SDlgWidth = u"FW";
inline constexpr StringView SRollComboEdits = u"RollComboEdits";
inline constexpr StringView SFrameControllerFactory = u"FrameController";
inline constexpr StringView SCustomModalDialogUnit = u"Base/ObjRepos/fCustomModalDialog";

// The unit's container of named factories; "FrameController" makes each dialog's controller.
IKxSimpleIOC& CustomModalDialogServices();
void InitializeCustomModalDialog();
void FinalizeCustomModalDialog();

class TKxCustomModalDialog : public TForm,
                             public IKxModalDialogLook,
                             public IKxCutomModalDialog,
                             public IKxContextualObject2,
                             public IKxAppContext2,
                             public IKxAppContext,
                             public IKxContextualObject {
 public:
  explicit TKxCustomModalDialog(TComponent* AOwner);
  ~TKxCustomModalDialog() override;
  String ClassName() const override { return u"TKxCustomModalDialog"; }
  HRESULT QueryInterface(const TGUID& iid, void** obj) override;
  // The form's life is its owner's: references do not count.
  std::int32_t _AddRef() override { return -1; }
  std::int32_t _Release() override { return -1; }

  // IKxContextualObject2: a company-level clone of the context (nil clears it).
  void InitContext(const Ref<IKxContext>& AContext) override;
  // IKxAppContext2
  void ConnectToAppContext(Ref<IKxApplicationContext> AAppContext) override;
  // IKxAppContext: the stored one, else the context's (kept); KxError 1553 when neither exists.
  Ref<IKxApplicationContext> GetAppContext() override;
  // IKxContextualObject
  Ref<IKxContext> GetContext() override { return fContext; }
  Ref<IKxContext> Context() const { return fContext; }
  // The context's object space; a dialog without a context is a programming error.
  Ref<IKxObjectSpace> ObjectSpace() const;

  // IKxCutomModalDialog: loads the stored settings once, when the dialog uses them.
  void DialogLoadProperties() override;

  TCustomForm* ParentForm() const { return fParentForm; }
  void SetParentForm(TCustomForm* AValue) { fParentForm = AValue; }
  const Ref<IKxFrameController>& FrameController() const { return fFrameController; }

  virtual String GetPropertiesKey();
  virtual String GetPropertiesName();
  virtual bool IsSizeable();
  virtual bool UsesStoredProperties() { return true; }
  virtual void LoadStoredProperties();
  virtual void SaveStoredProperties();
  virtual void ContextInitialized() {}
  virtual void DialogCreated() {}
  virtual void PropertiesLoaded() {}
  virtual void LoadingProperties(TKxParameters* AParams);
  virtual void SavingProperties(TKxParameters* AParams);

 protected:
  void Dispatch(TMessage& AMessage) override;
  // The parent of the dialog's message boxes: itself when visible, else its parent form, else the
  // form of an owner that stands for one, else none.
  TCustomForm* MessageParent();
  // The framework message box over MessageParent(); the pressed button's modal result.
  std::int32_t ShowMessageBox(const String& ACaption, const String& AText, TMsgDlgType AType,
                              TMsgDlgButtons AButtons, std::int32_t ADefault, TMsgDlgParams AParams, bool AWithBeep,
                              std::int32_t AHelpContext);
  // The same with one OK button.
  void ShowMessage(const String& ACaption, const String& AText, TMsgDlgType AType, bool AWithBeep,
                   std::int32_t AHelpContext);

 private:
  void FormShow(void* ASender);
  void FormCloseQuery(TObject* ASender, bool& ACanClose);
  void ShowSettingsError(StringView AText);

  Ref<IKxApplicationContext> fAppContext;
  Ref<IKxContext> fContext;
  bool fPropertyLoaded = false;
  std::unique_ptr<TKxParameters> fLoadPars;
  TCustomForm* fParentForm = nullptr;
  Ref<IKxFrameController> fFrameController;
};

}  // namespace kx
