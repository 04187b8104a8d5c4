/*
 * Hosts a site in a window and ties the two lifetimes together. InitSite hands the site a new
 * container and keeps the command; LinkContainer then records the container and loads the
 * settings, and FormShow makes the site visible and applies the command. Keyboard events pass
 * through ForwardTo to the site. Closing may start at the form (FormCloseQuery) or at the
 * container (UnlinkContainer), and fClosing keeps one from starting the other again.
 */
#include "dialogs/fSiteCnt.h"

#include <memory>

#include "backend/Backend.Db.h"
#include "bo/iKxCore.h"
#include "core/KxInterfacedObjects.h"
#include "core/iKRLBuffers.h"
#include "dialogs/uSiteContainer.h"
#include "persist/uKxParameters.h"
#include "platform/gfx/Colors.h"
#include "platform/ui/WindowFunctions.h"

namespace kx {

const TClassInfo& TSiteContainerForm::StaticClassInfo() {
  static const TClassInfo info(u"TSiteContainerForm", &TForm::StaticClassInfo());
  return info;
}

TSiteContainerForm::TSiteContainerForm(TComponent* AOwner)
    : TForm(AOwner),
      mnuMenu(new TKxMainMenu(this)),
      pnPanel(new TKxPanel(this)),
      pnStatusbar(new TKxPanel(this)) {
  SetName(u"SiteContainerForm");
  SetCaption(u"SiteContainerForm");
  SetColor(clBtnFace);
  Font().SetName(u"MS Shell Dlg 2");
  Font().SetHeight(-11);
  SetKeyPreview(true);
  mnuMenu->SetName(u"mnuMenu");
  // The client size is the one below the menu bar.
  SetMenu(mnuMenu);
  // Width() - ClientWidth() and its height counterpart add the frame, so the client area is 366 by
  // 309: a panel of 290 above a status bar of 19.
  SetWidth(366 + Width() - ClientWidth());
  SetHeight(309 + Height() - ClientHeight());
  pnPanel->SetName(u"pnPanel");
  pnPanel->SetParent(this);
  pnPanel->SetBounds(0, 0, 366, 290);
  pnPanel->SetAlign(alClient);
  pnPanel->SetTabOrder(0);
  pnStatusbar->SetName(u"pnStatusbar");
  pnStatusbar->SetParent(this);
  pnStatusbar->SetBounds(0, 290, 366, 19);
  pnStatusbar->SetAlign(alBottom);
  pnStatusbar->SetTabOrder(1);
  OnCreate = TNotifyEvent::Of<&TSiteContainerForm::FormCreate>(this);
  OnShow = TNotifyEvent::Of<&TSiteContainerForm::FormShow>(this);
  OnHide = TNotifyEvent::Of<&TSiteContainerForm::FormHide>(this);
  OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
  OnKeyPress = [this](TObject* Sender, char16_t& Key) { FormKeyPress(Sender, Key); };
  OnKeyDown = [this](TObject* Sender, std::uint16_t& Key, TShiftState Shift) { FormKeyDown(Sender, Key, Shift); };
  OnKeyUp = [this](TObject* Sender, std::uint16_t& Key, TShiftState Shift) { FormKeyUp(Sender, Key, Shift); };
}

TSiteContainerForm::~TSiteContainerForm() {
  if (fContainer != nullptr) {
    try {
      fContainer->CloseSite();
    } catch (...) {
      // A destructor may not raise; what the site could not close goes with the form.
    }
  }
}

bool TSiteContainerForm::Frozen() const { return fContainer != nullptr && fContainer->GetFrozen(); }

Ref<IKxWindowEvents> TSiteContainerForm::ForwardTo() const {
  if (fContainer == nullptr || !fContainer->GetSite() || fContainer->GetFrozen()) return nullptr;
  return As<IKxWindowEvents>(fContainer->GetSite());
}

void TSiteContainerForm::LinkContainer(TKxFormSiteContainer* AContainer) {
  // The pointer must be set first, because LoadProperties reaches the site, its cache and the
  // settings key through fContainer.
  fContainer = AContainer;
  LoadProperties();
}

void TSiteContainerForm::UnlinkContainer() {
  // Saving comes before the pointer is cleared, since SaveProperties stores nothing without a
  // container. Close is skipped while FormCloseQuery is running, as the form is then already on
  // its way out.
  SaveProperties();
  fContainer = nullptr;
  if (!fClosing) Close();
}

String TSiteContainerForm::GetPropertiesKey() {
  // Needs a linked container with a site. The folder comes from a virtual method, so a derived
  // form can keep separate settings for the same site.
  return GetPropertiesFolder() + u"\\" + KRLGuid::Pack(As<IKxCOMObject>(fContainer->GetSite())->GetCOMCLSID());
}

namespace {
Ref<IKxCompanyCache> CompanyCacheOf(const Ref<IKxSite>& ASite) {
  Ref<IKxContext> context = As<IKxContextualObject>(ASite)->GetContext();
  return context ? context->GetCompanyCache() : nullptr;
}
}  // namespace

void TSiteContainerForm::LoadProperties() {
  auto params = std::make_unique<TKxParameters>();
  // Without a context or a cache the parameters stay empty, and ReadProperties still runs so that
  // a derived form can fall back on its defaults.
  if (Ref<IKxCompanyCache> cache = CompanyCacheOf(fContainer->GetSite())) cache->LoadProperties(GetPropertiesKey(), params.get());
  ReadProperties(params.get());
}

void TSiteContainerForm::SaveProperties() {
  auto params = std::make_unique<TKxParameters>();
  WriteProperties(params.get());
  if (fContainer != nullptr)
    if (Ref<IKxCompanyCache> cache = CompanyCacheOf(fContainer->GetSite()))
      cache->SaveProperties(GetPropertiesKey(), params.get());
}

Ref<IKxSiteContainer> TSiteContainerForm::CreateContainer() {
  return Ref<IKxSiteContainer>(static_cast<IKxSiteContainer*>(new TKxFormSiteContainer(this)));
}

void TSiteContainerForm::InitSite(const Ref<IKxSite>& ASite, StringView ASiteCommand) {
  // A container left from an earlier site is detached before the new one is made. The new pointer
  // is not stored here; that is the work of LinkContainer.
  if (fContainer != nullptr) fContainer->SetSite(nullptr);
  Ref<IKxSiteContainer> container = CreateContainer();
  ASite->SetContainer(container);
  // Kept until FormShow applies it, so InitSite has to run before the form is shown.
  fSiteCommand = String(ASiteCommand);
}

void TSiteContainerForm::FormShow(void*) {
  if (fContainer == nullptr) return;
  // The form holds only a plain pointer; this reference keeps the container alive while the site
  // runs its command, which may end in an unlink.
  Ref<IKxSiteContainer> hold(static_cast<IKxSiteContainer*>(fContainer));
  fContainer->SetVisible(true);
  Ref<IKxSite> site = fContainer->GetSite();
  if (site) {
    site->ApplySiteCommand(fSiteCommand);
    site->OpenDone();
  }
  fContainer->SetFocused(true);
}

void TSiteContainerForm::FormHide(void*) {
  // A frozen container keeps its focus and visibility while the form is hidden. Otherwise the
  // steps undo FormShow in reverse: focus goes first, then visibility.
  if (fContainer == nullptr || fContainer->GetFrozen()) return;
  fContainer->SetFocused(false);
  fContainer->SetVisible(false);
}

void TSiteContainerForm::FormCloseQuery(TObject*, bool& CanClose) {
  // A nested query, raised while the site is being closed, returns at once and leaves CanClose as
  // it came in.
  if (fClosing) return;
  fClosing = true;
  try {
    if (fContainer != nullptr) {
      // CloseSite can lead to UnlinkContainer, which clears fContainer, so a reference is held
      // until the call is over.
      Ref<IKxSiteContainer> hold(static_cast<IKxSiteContainer*>(fContainer));
      CanClose = fContainer->CanCloseSiteNow();
      if (CanClose) fContainer->CloseSite();
    }
  } catch (...) {
    // The flag is reset on failure too; left set, it would make later queries skip the site and
    // keep UnlinkContainer from closing the form.
    fClosing = false;
    throw;
  }
  fClosing = false;
}

void TSiteContainerForm::FormKeyPress(TObject*, char16_t& Key) {
  if (Ref<IKxWindowEvents> events = ForwardTo()) events->KeyPress(Key);
}

void TSiteContainerForm::FormKeyDown(TObject*, std::uint16_t& Key, TShiftState Shift) {
  if (Ref<IKxWindowEvents> events = ForwardTo()) events->KeyDown(Key, Shift);
}

void TSiteContainerForm::FormKeyUp(TObject* Sender, std::uint16_t& Key, TShiftState Shift) {
  TCustomForm* mainForm = Application()->MainForm();
  // The main form's handler runs before the site's and may change Key, which is passed by
  // reference. The test against this form avoids a second round when the host is itself the main
  // form.
  if (mainForm != nullptr && mainForm != this && mainForm->OnKeyUp && !Frozen()) mainForm->OnKeyUp(Sender, Key, Shift);
  if (Ref<IKxWindowEvents> events = ForwardTo()) events->KeyUp(Key, Shift);
}

void TSiteContainerForm::FormShortCut(TWMKey& Msg, bool& Handled) {
  if (Ref<IKxWindowEvents> events = ForwardTo()) Handled = events->IsShortCut(Msg);
}

bool TSiteContainerForm::IsShortCut(TShortCut AShortCut) {
  std::uint16_t key = 0;
  TShiftState shift;
  ShortCutToKey(AShortCut, key, shift);
  // The shortcut is recast as a key-down message carrying only the key code, the form in which the
  // site can be asked. The inherited lookup runs only when the site did not handle it.
  TWMKey message{};
  message.Msg = WM_KEYDOWN;
  message.CharCode = key;
  bool handled = false;
  FormShortCut(message, handled);
  return handled || TForm::IsShortCut(AShortCut);
}

void TSiteContainerForm::Dispatch(TMessage& AMessage) {
  switch (AMessage.Msg) {
    case WM_KX_SITENOTIFY:
      // Other values of the first parameter are swallowed without effect.
      if (AMessage.WParam == 1) Close();
      return;
    case WM_KX_SITEREDRAW:
      RedrawWindow(Handle(), RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
      return;
    case WM_HELP:
      if (Frozen()) return;
      break;
    default:
      break;
  }
  TForm::Dispatch(AMessage);
}

}  // namespace kx
