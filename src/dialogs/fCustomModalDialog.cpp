#include "dialogs/fCustomModalDialog.h"

#include "backend/Backend.Db.h"
#include "backend/iTCPComm.h"
#include "core/uKxError.h"
#include "dialogs/uFrameController.h"
#include "dialogs/uKCLMessageBoxForm.h"
#include "platform/gfx/Fonts.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowFunctions.h"

namespace kx {

TKxCustomModalDialog::TKxCustomModalDialog(TComponent* AOwner) : TForm(AOwner) {
  SetCaption(u"Filter");
  // The designed client area, whatever the frame around it takes.
  SetWidth(331 + Width() - ClientWidth());
  SetHeight(162 + Height() - ClientHeight());
  Font().SetName(u"MS Shell Dlg 2");
  Font().SetHeight(-11);
  SetPosition(poScreenCenter);
  OnShow = TNotifyEvent::Of<&TKxCustomModalDialog::FormShow>(this);
  OnCloseQuery = [this](TObject* ASender, bool& ACanClose) { FormCloseQuery(ASender, ACanClose); };
  fFrameController = MakeRef<TKxFrameController>();
  DialogCreated();
}

TKxCustomModalDialog::~TKxCustomModalDialog() {
  if (fFrameController) {
    Ref<IKxDisposable> disposable;
    if (Supports(fFrameController, disposable)) disposable->Dispose();
    fFrameController = nullptr;
  }
}

HRESULT TKxCustomModalDialog::QueryInterface(const TGUID& iid, void** obj) {
  if (FindInterface<TKxCustomModalDialog, IKxContextualObject2, IKxAppContext2, IKxAppContext, IKxContextualObject>(
          this, iid, obj))
    return S_OK;
  *obj = nullptr;
  return E_NOINTERFACE;
}

void TKxCustomModalDialog::InitContext(const Ref<IKxContext>& AContext) {
  fContext = AContext ? CloneCompanyContext(AContext) : Ref<IKxContext>();
  if (!fLoadPars) fLoadPars = std::make_unique<TKxParameters>();
  As<IKxContextualObject2>(fFrameController)->InitContext(fContext);
  if (fContext) {
    Ref<IKxAppContext> source;
    if (Supports(fContext, source)) ConnectToAppContext(source->GetAppContext());
  }
  ContextInitialized();
}

void TKxCustomModalDialog::ConnectToAppContext(Ref<IKxApplicationContext> AAppContext) {
  fAppContext = std::move(AAppContext);
  As<IKxAppContext2>(fFrameController)->ConnectToAppContext(fAppContext);
}

Ref<IKxApplicationContext> TKxCustomModalDialog::GetAppContext() {
  if (!fAppContext && fContext) {
    Ref<IKxAppContext> source;
    if (Supports(fContext, source)) fAppContext = source->GetAppContext();
  }
  if (!fAppContext) throw KxError(KxErrNoAppContext, SNoAppContext, esFatal);
  return fAppContext;
}

void TKxCustomModalDialog::DialogLoadProperties() {
  if (!UsesStoredProperties() || fPropertyLoaded) return;
  fPropertyLoaded = true;
  LoadStoredProperties();
}

String TKxCustomModalDialog::GetPropertiesKey() {
  return String(SModalDlgPropertiesKey) + GetPropertiesName() + u"\\";
}

String TKxCustomModalDialog::GetPropertiesName() { return GetName(); }

bool TKxCustomModalDialog::IsSizeable() { return BorderStyle() == bsSizeable || BorderStyle() == bsSizeToolWin; }

TCustomForm* TKxCustomModalDialog::MessageParent() {
  if (Visible()) return this;
  return GetParentForm(this);
}

void TKxCustomModalDialog::ShowSettingsError(StringView AText) {
  KCLMessageBoxForm::ShowMessage(String(SModalDlgError), String(AText), mdError, false, MessageParent(), 0);
}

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
    // A stored size the screen cannot hold is dropped, so the dialog opens as designed.
    TWindowPlacement placement = Placement();
    const std::int32_t height = AParams->ParamAsInteger(SDlgHeight, placement.NormalBounds.Height());
    const std::int32_t width = AParams->ParamAsInteger(SDlgWidth, placement.NormalBounds.Width());
    if (height < Screen()->Height()) placement.NormalBounds.Bottom = placement.NormalBounds.Top + height;
    if (width < Screen()->Width()) placement.NormalBounds.Right = placement.NormalBounds.Left + width;
    SetPlacement(placement);
  }
  As<IKxFrame>(fFrameController)->LoadProperties(AParams);
}

void TKxCustomModalDialog::SavingProperties(TKxParameters* AParams) {
  if (IsSizeable()) {
    const TRect bounds = Placement().NormalBounds;
    AParams->GetOrCreateParam(dtInteger, SDlgHeight)->SetAsInteger(bounds.Height());
    AParams->GetOrCreateParam(dtInteger, SDlgWidth)->SetAsInteger(bounds.Width());
  }
  AParams->GetOrCreateParam(dtList, SRollComboEdits);
  As<IKxFrame>(fFrameController)->SaveProperties(AParams);
}

void TKxCustomModalDialog::FormShow(void*) {
  DialogLoadProperties();
  fFrameController->SetIsInteractive(true);
  fFrameController->FormShow();
}

void TKxCustomModalDialog::FormCloseQuery(TObject*, bool&) {
  if (UsesStoredProperties()) SaveStoredProperties();
}

void TKxCustomModalDialog::Dispatch(TMessage& AMessage) {
  if (AMessage.Msg == WM_KX_REDRAW) {
    RedrawWindow(Handle(), RDW_INVALIDATE | RDW_ERASE | RDW_NOINTERNALPAINT | RDW_ALLCHILDREN | RDW_FRAME);
    return;
  }
  TForm::Dispatch(AMessage);
}

}  // namespace kx
