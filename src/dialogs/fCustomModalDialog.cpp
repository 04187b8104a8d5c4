/*
 * Carries a modal dialog from creation to closing and passes each stage on to its frame
 * controller. The constructor takes the controller from the unit's container, so
 * InitializeCustomModalDialog must have run before. InitContext then hands the context to the form
 * and the controller, and has to come before the first showing if stored settings are to be
 * applied. Showing loads the settings, and a close query gathers them again and compares them with
 * the copy in fLoadPars. Derived dialogs join in through the virtual hooks.
 */
#include "dialogs/fCustomModalDialog.h"

#include "backend/Backend.Db.h"
#include "backend/iTCPComm.h"
#include "controls/uHelperTControl.h"
#include "core/uKxError.h"
#include "data/iKCLDialogs.h"
#include "dialogs/uCtlFunc.h"
#include "dialogs/uFrameController.h"
#include "dialogs/uKCLMessageBoxForm.h"
#include "dialogs/uRollComboEditSettingsWalk.h"
#include "platform/gfx/Fonts.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowFunctions.h"

namespace kx {

namespace {

// Returned by reference, so that the start-up and shut-down functions can fill and empty the same
// pointer. Being local, it is created on first use and does not depend on the order of static
// initialisation.
std::unique_ptr<TKxSimpleIOC>& UnitServices() {
  static std::unique_ptr<TKxSimpleIOC> services;
  return services;
}

}  // namespace

// The reference is valid until the container is finalised or initialised again, so it should not
// be kept.
IKxSimpleIOC& CustomModalDialogServices() {
  if (!UnitServices()) throw Exception(u"The modal dialog unit is not initialised");
  return *UnitServices();
}

void InitializeCustomModalDialog() {
  UnitServices() = std::make_unique<TKxSimpleIOC>();
  // The new controller is wrapped in the returned Ref before the temporary one from MakeRef goes
  // away, so its count does not drop to zero in between. The cast fixes IKxFrameController as the
  // path to IInterface.
  UnitServices()->RegisterType(String(SFrameControllerFactory), [] {
    return Ref<IInterface>(static_cast<IKxFrameController*>(MakeRef<TKxFrameController>().get()));
  });
}

void FinalizeCustomModalDialog() { UnitServices().reset(); }

TKxCustomModalDialog::TKxCustomModalDialog(TComponent* AOwner) : TForm(AOwner) {
  SetCaption(u"Filter");
  // The designed client area, whatever the frame around it takes.
  SetWidth(331 + Width() - ClientWidth());
  // A frame that takes 39 pixels, say Height 239 with ClientHeight 200, gives 162 + 39 = 201,
  // which leaves the client area at 162.
  SetHeight(162 + Height() - ClientHeight());
  Font().SetName(u"MS Shell Dlg 2");
  Font().SetHeight(-11);
  SetPosition(poScreenCenter);
  OnShow = TNotifyEvent::Of<&TKxCustomModalDialog::FormShow>(this);
  OnCloseQuery = [this](TObject* ASender, bool& ACanClose) { FormCloseQuery(ASender, ACanClose); };
  fFrameController = As<IKxFrameController>(CustomModalDialogServices().New(String(SFrameControllerFactory)));
  DialogCreated();
}

TKxCustomModalDialog::~TKxCustomModalDialog() {
  if (fFrameController) {
    Ref<IKxDisposable> disposable;
    // Disposed explicitly because dropping this reference need not end a controller that others
    // still hold. It happens here, while the form itself still exists.
    if (Supports(fFrameController, disposable)) disposable->Dispose();
    fFrameController = nullptr;
  }
}

// Answers from this explicit list, so a derived dialog that adds an interface has to extend the
// override. For an unknown id the out pointer is cleared, as COM requires.
HRESULT TKxCustomModalDialog::QueryInterface(const TGUID& iid, void** obj) {
  if (FindInterface<TKxCustomModalDialog, IKxModalDialogLook, IKxCutomModalDialog, IKxContextualObject2,
                    IKxAppContext2, IKxAppContext, IKxContextualObject>(this, iid, obj))
    return S_OK;
  *obj = nullptr;
  return E_NOINTERFACE;
}

void TKxCustomModalDialog::InitContext(const Ref<IKxContext>& AContext) {
  fContext = AContext ? CloneCompanyContext(AContext) : Ref<IKxContext>();
  // SaveStoredProperties compares against this set and runs only with a context, so creating it
  // here guarantees it is there even if nothing was loaded.
  if (!fLoadPars) fLoadPars = std::make_unique<TKxParameters>();
  // The controller gets the same clone as the form, or null when the context is cleared, so the
  // two do not drift apart.
  As<IKxContextualObject2>(fFrameController)->InitContext(fContext);
  if (fContext) {
    Ref<IKxAppContext> source;
    if (Supports(fContext, source)) ConnectToAppContext(source->GetAppContext());
  }
  // Called last, so an override finds the form and the controller already connected. It also runs
  // when the context was cleared and must allow for a null one.
  ContextInitialized();
}

void TKxCustomModalDialog::ConnectToAppContext(Ref<IKxApplicationContext> AAppContext) {
  fAppContext = std::move(AAppContext);
  As<IKxAppContext2>(fFrameController)->ConnectToAppContext(fAppContext);
}

Ref<IKxApplicationContext> TKxCustomModalDialog::GetAppContext() {
  // Looked up on first need and kept. A context found this way is stored in the form but not sent
  // on to the controller, as ConnectToAppContext would do.
  if (!fAppContext && fContext) {
    Ref<IKxAppContext> source;
    if (Supports(fContext, source)) fAppContext = source->GetAppContext();
  }
  if (!fAppContext) throw KxError(KxErrNoAppContext, SNoAppContext, esFatal);
  return fAppContext;
}

Ref<IKxObjectSpace> TKxCustomModalDialog::ObjectSpace() const {
  Assert(fContext != nullptr, SCustomModalDialogUnit, 444);
  return fContext->GetObjectSpace();
}

void TKxCustomModalDialog::DialogLoadProperties() {
  if (!UsesStoredProperties() || fPropertyLoaded) return;
  // Set before the attempt, so loading is tried once: a failure, or a first call without a
  // context, is not followed by another try at the next showing.
  fPropertyLoaded = true;
  LoadStoredProperties();
}

// A dialog named "dlgFilter" gets the key "CustModalDlg\dlgFilter\". Dialogs with equal names
// share their settings unless one of these two methods is overridden.
String TKxCustomModalDialog::GetPropertiesKey() {
  return String(SModalDlgPropertiesKey) + GetPropertiesName() + u"\\";
}

String TKxCustomModalDialog::GetPropertiesName() { return GetName(); }

bool TKxCustomModalDialog::IsSizeable() { return BorderStyle() == bsSizeable || BorderStyle() == bsSizeToolWin; }

TCustomForm* TKxCustomModalDialog::MessageParent() {
  if (Visible()) return this;
  if (TCustomForm* form = GetParentForm(this)) return form;
  Ref<IKxFormProvider> provider;
  if (Supports<IKxFormProvider>(Owner(), provider)) return provider->GetForm(true);
  return nullptr;
}

std::int32_t TKxCustomModalDialog::ShowMessageBox(const String& ACaption, const String& AText, TMsgDlgType AType,
                                                  TMsgDlgButtons AButtons, std::int32_t ADefault,
                                                  TMsgDlgParams AParams, bool AWithBeep, std::int32_t AHelpContext) {
  return KCLMessageBox::Show(ACaption, AText, AType, AButtons, ADefault, AParams, AWithBeep, MessageParent(),
                             AHelpContext);
}

void TKxCustomModalDialog::ShowMessage(const String& ACaption, const String& AText, TMsgDlgType AType,
                                       bool AWithBeep, std::int32_t AHelpContext) {
  KCLMessageBox::ShowMessage(ACaption, AText, AType, AWithBeep, MessageParent(), AHelpContext);
}

void TKxCustomModalDialog::ShowSettingsError(StringView AText) {
  ShowMessage(String(SModalDlgError), String(AText), mdError, false, 0);
}

// Works in two stages. A failed read, whatever the exception, is replaced by an empty set, which
// discards anything half read, and the defaults are then applied. A failure while applying is
// reported to the user instead.
void TKxCustomModalDialog::LoadStoredProperties() {
  if (!fContext) return;
  auto params = std::make_unique<TKxParameters>();
  try {
    fContext->GetCompanyCache()->LoadProperties(GetPropertiesKey(), params.get());
  } catch (...) {
    // Settings that cannot be read leave the dialog as designed.
    params = std::make_unique<TKxParameters>();
  }
  try {
    LoadingProperties(params.get());
    PropertiesLoaded();
    if (!fLoadPars) fLoadPars = std::make_unique<TKxParameters>();
    // The copy is taken after the values were applied, and becomes the state that saving compares
    // with.
    fLoadPars->Assign(params.get());
  } catch (const ETCPError&) {
    throw;
  } catch (const Exception&) {
    ShowSettingsError(SCannotLoadDlgSettings);
  }
}

void TKxCustomModalDialog::SaveStoredProperties() {
  if (!fContext) return;
  try {
    auto params = std::make_unique<TKxParameters>();
    SavingProperties(params.get());
    // The cache is written only on a difference: loaded with FH 400 and closed at 450 it saves,
    // closed at 400 with the rest unchanged it does not.
    if (!TKxParameter::ParametersAreSame(params.get(), fLoadPars.get()))
      fContext->GetCompanyCache()->SaveProperties(GetPropertiesKey(), params.get());
  } catch (const ETCPError&) {
    throw;
  } catch (const Exception&) {
    ShowSettingsError(SCannotSaveDlgSettings);
  }
}

void TKxCustomModalDialog::LoadingProperties(TKxParameters* AParams) {
  if (IsSizeable()) {
    HoldToDesignSize(this);
    // A stored size the screen cannot hold is dropped, so the dialog opens as designed.
    TWindowPlacement placement = Placement();
    // A missing value falls back to the present size, so a first run changes nothing.
    const std::int32_t height = AParams->ParamAsInteger(SDlgHeight, placement.NormalBounds.Height());
    const std::int32_t width = AParams->ParamAsInteger(SDlgWidth, placement.NormalBounds.Width());
    // Height and width are judged separately, and a size equal to the screen is dropped too. With
    // a screen height of 1080 and Top 100, a stored 700 gives Bottom 800, while 1200 leaves the
    // height as it was.
    if (height < Screen()->Height()) placement.NormalBounds.Bottom = placement.NormalBounds.Top + height;
    if (width < Screen()->Width()) placement.NormalBounds.Right = placement.NormalBounds.Left + width;
    SetPlacement(placement);
  }
  // The parameter is absent until the settings have been saved once.
  if (TKxParameter* edits = AParams->ParamByName(SRollComboEdits)) LoadRollComboEdits(edits, this, String());
  As<IKxFrame>(fFrameController)->LoadProperties(AParams);
}

void TKxCustomModalDialog::SavingProperties(TKxParameters* AParams) {
  if (IsSizeable()) {
    // The normal bounds are those of the restored window, so closing a maximised dialog does not
    // store the maximised size.
    const TRect bounds = Placement().NormalBounds;
    AParams->GetOrCreateParam(dtInteger, SDlgHeight)->SetAsInteger(bounds.Height());
    AParams->GetOrCreateParam(dtInteger, SDlgWidth)->SetAsInteger(bounds.Width());
  }
  SaveRollComboEdits(AParams->GetOrCreateParam(dtList, SRollComboEdits), this, String());
  As<IKxFrame>(fFrameController)->SaveProperties(AParams);
}

void TKxCustomModalDialog::FormShow(void*) {
  // The settings go in before the controller is told of the showing, so its frames start from the
  // stored values. This handler runs at each showing, but the loading guards itself.
  DialogLoadProperties();
  fFrameController->SetIsInteractive(true);
  fFrameController->FormShow();
}

// Saves on each close attempt and leaves the decision to close as it was. An ETCPError from saving
// passes through here to the caller.
void TKxCustomModalDialog::FormCloseQuery(TObject*, bool&) {
  if (UsesStoredProperties()) SaveStoredProperties();
}

void TKxCustomModalDialog::Dispatch(TMessage& AMessage) {
  if (AMessage.Msg == WM_KX_REDRAW) {
    // Marks the window, its frame and its children for repainting with the background erased. No
    // flag demands painting at once, so it follows with the normal paint messages.
    RedrawWindow(Handle(), RDW_INVALIDATE | RDW_ERASE | RDW_NOINTERNALPAINT | RDW_ALLCHILDREN | RDW_FRAME);
    return;
  }
  TForm::Dispatch(AMessage);
}

}  // namespace kx
