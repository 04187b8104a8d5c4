/*
 * Connects a site with the place that shows it and moves both through linking, showing, focusing
 * and closing. SetSite is the centre: it unlinks the old site, tells it that its container is
 * gone, then attaches the new one and has LinkSite put its components into the pins. Visibility
 * and focus are nested, as focusing shows first and hiding takes the focus away first. The form
 * version adds the real pins, the form's own link and the freezing of the host controls. The
 * active control is remembered while the container is not focused.
 */
#include "dialogs/uSiteContainer.h"

#include <utility>

#include "app/uLogs.h"
#include "bo/uKxHierarchicalComponents.h"
#include "controls/uHelperTWinControl.h"
#include "controls/uKxMainMenu.h"
#include "controls/uMenuMerger.h"
#include "core/uKxError.h"
#include "dialogs/fSiteCnt.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Menus.h"
#include "platform/ui/MessageQueue.h"

namespace kx {

namespace {

TKxCustomLog* SiteLog() { return SiteOperationLog; }

void LogEnter(const String& AText) {
  if (TKxCustomLog* log = SiteLog()) log->EnterSectionEvent(AText);
}

void LogLeave(const String& AText) {
  if (TKxCustomLog* log = SiteLog()) log->LeaveSectionEvent(AText);
}

bool LogActive() {
  TKxCustomLog* log = SiteLog();
  return log != nullptr && log->GetActive();
}

// Gives the focus to a control that can take it.
void FocusIfPossible(TWinControl* AControl) {
  if (AControl != nullptr && AControl->CanFocus()) AControl->SetFocus();
}

}  // namespace

// The container base

TKxCustomSiteContainer::TKxCustomSiteContainer() : fActiveControl(std::make_unique<TKxComponentHolder>(nullptr)) {}

// Virtual calls made from here reach this class's own versions, as the derived part is already
// destroyed. The pins are deleted after the site has been let go, because unlinking still uses
// them.
TKxCustomSiteContainer::~TKxCustomSiteContainer() {
  try {
    SetSite(nullptr);
  } catch (...) {
    // The site may already be half gone; the container goes regardless.
  }
  if (fPins) fPins->DeleteAll();
}

TKxContainerPinList& TKxCustomSiteContainer::Pins() {
  if (!fPins) fPins = std::make_unique<TKxContainerPinList>(false);
  return *fPins;
}

void TKxCustomSiteContainer::SetPins(const std::vector<TKxCustomContainerPin*>& APins) {
  Pins().DeleteAll();
  for (TKxCustomContainerPin* pin : APins) Pins().Add(pin);
}

Ref<IKxWindowEvents> TKxCustomSiteContainer::WindowEvents() const { return As<IKxWindowEvents>(fSite); }

// While a switch is running, fConnecting turns a nested call into a no-op, so a site that answers
// SetContainer by setting the container's site cannot start a second switch. Setting the same site
// again does nothing either.
void TKxCustomSiteContainer::SetSite(const Ref<IKxSite>& Value) {
  const String text = ClassName() + u"." + u"SetSite";
  LogEnter(text);
  try {
    if (!fConnecting && Value.get() != fSite.get()) {
      fConnecting = true;
      try {
        if (fSite) {
          // Unlinking comes while fSite is still the old site, since UnlinkSite sends it the hide
          // and unlink events.
          UnlinkSite();
          Ref<IKxSite> old = fSite;
          old->SetContainer(nullptr);
        }
        fSite = Value;
        if (fSite) {
          Ref<IKxSite> site = fSite;
          try {
            site->SetContainer(Ref<IKxSiteContainer>(static_cast<IKxSiteContainer*>(this)));
            const String link = ClassName() + u"." + u"SetSite.Link";
            if (LogActive()) {
              LogEnter(link);
              Ref<IKxSiteFormInfo> info;
              String formClass;
              if (Supports<IKxSiteFormInfo>(static_cast<IInterface*>(site.get()), info)) formClass = info->GetFormClassName();
              SiteLog()->LeaveSectionEvent(Format(u"FormClass: %s", {formClass}));
            }
            LinkSite();
            LogLeave(link);
          } catch (...) {
            // The container lets go of the failed site and of what it placed, as the site's
            // form and components are destroyed now.
            fSite = nullptr;
            // A failure may come after some components were placed, so the pins must drop them
            // before DestroyForm. Errors of the detaching call are swallowed so that the form is
            // still destroyed and the first error is the one passed on.
            Pins().Reset();
            try {
              site->SetContainer(nullptr);
            } catch (...) {
            }
            site->DestroyForm(true);
            throw;
          }
        }
      } catch (...) {
        // The flag has to fall on the error path too, or every later SetSite would be ignored.
        fConnecting = false;
        throw;
      }
      fConnecting = false;
    }
  } catch (...) {
    LogLeave(text);
    throw;
  }
  LogLeave(text);
}

// The site hears AfterContainerLink only after all its components were offered to PlaceComponent.
void TKxCustomSiteContainer::LinkSite() {
  fSite->EnumComponents(ckAll, [this](std::int32_t AType, TComponent* AComponent) { PlaceComponent(AType, AComponent); });
  fSite->AfterContainerLink();
}

// Hiding goes first, so the site loses focus and visibility through the usual events while its
// components are still in the pins. The prepared close is forgotten because that consent belonged
// to the leaving site.
void TKxCustomSiteContainer::UnlinkSite() {
  if (fVisible) SetVisible(false);
  fSite->BeforeContainerUnlink();
  Pins().Reset();
  fClosePrepared = false;
  fActiveControl->SetComponent(nullptr);
}

// The order mirrors itself: on hiding, the focus goes, the site hears Hide and then the pins are
// switched off; on showing, the pins are switched on before the site hears Show. fVisible changes
// before the pins do, because BeforePinsActivate of the form container reads it.
void TKxCustomSiteContainer::SetVisible(bool Value) {
  if (fVisible == Value) return;
  if (!Value && fFocused) SetFocused(false);
  fVisible = Value;
  if (!Value && fSite) WindowEvents()->Hide();
  BeforePinsActivate();
  try {
    Pins().SetActive(Value);
  } catch (...) {
    // The closing step also runs after a failed activation, so each BeforePinsActivate that
    // returned is followed by its counterpart.
    AfterPinsActivate();
    throw;
  }
  AfterPinsActivate();
  if (Value && fSite) WindowEvents()->Show();
}

// Focusing a hidden container shows it first. Without a site only the flags change, and no control
// is focused or remembered.
void TKxCustomSiteContainer::SetFocused(bool Value) {
  if (fFocused == Value) return;
  if (Value && !fVisible) SetVisible(true);
  fFocused = Value;
  if (!fSite) return;
  if (Value) {
    WindowEvents()->Activate();
    if (auto* control = dynamic_cast<TWinControl*>(fActiveControl->GetComponent())) {
      FocusIfPossible(control);
    } else if (!fActiveControl->GetComponentName().empty()) {
      FocusIfPossible(dynamic_cast<TWinControl*>(
          FindControl(fActiveControl->GetComponentName(), fActiveControl->GetComponentClass())));
    }
  } else {
    // Taken before Deactivate, so what the site does in that event cannot change which control is
    // remembered.
    fActiveControl->SetComponent(GetFormActiveControl());
    WindowEvents()->Deactivate();
  }
}

TWinControl* TKxCustomSiteContainer::GetActiveControl() {
  if (fFocused) return GetFormActiveControl();
  return dynamic_cast<TWinControl*>(fActiveControl->GetComponent());
}

// Without the focus the control is only remembered, and only if it lies in one of the pins; the
// next SetFocused(true) then tries to focus it. Null never clears the remembered control.
void TKxCustomSiteContainer::SetActiveControl(TWinControl* Value) {
  if (Value == nullptr) return;
  if (fFocused) {
    RevealAndFocusControl(Value);
  } else if (Pins().ContainsControl(Value)) {
    fActiveControl->SetComponent(Value);
  }
}

TKxSiteContainerStatus TKxCustomSiteContainer::GetStatus() {
  TKxSiteContainerStatus status;
  if (fSite) status.Include(scActive);
  if (fVisible) status.Include(scVisible);
  if (fFocused) status.Include(scFocused);
  return status;
}

String TKxCustomSiteContainer::Caption() { return fSite ? fSite->GetCaption() : String(SEmptySiteContainer); }

void TKxCustomSiteContainer::GetDefaultSize(std::int32_t& AWidth, std::int32_t& AHeight) {
  AWidth = 0;
  AHeight = 0;
  if (fSite) fSite->GetDefaultSize(AWidth, AHeight);
}

// The site is asked even when the container is frozen, but freezing overrules its consent. With no
// site the answer depends on freezing alone. The answer is stored so that CloseSite need not ask
// again.
bool TKxCustomSiteContainer::CanCloseSiteNow() {
  bool result = true;
  if (fSite) WindowEvents()->CloseQuery(result);
  if (GetFrozen()) result = false;
  fClosePrepared = result;
  return result;
}

// A site whose roll is still empty is parked there instead of being closed. Parking goes through
// SetSite(nullptr), which empties fSite, so the closing branch below is then skipped. The closing
// branch serves a container without a roll or with a roll that already keeps a site.
void TKxCustomSiteContainer::CloseSite() {
  // The site's close may drop the last reference to the container.
  Ref<IKxSiteContainer> hold(static_cast<IKxSiteContainer*>(this));
  if (fSite && fRoll && !fRoll->GetRollSite()) {
    if (!fClosePrepared && !CanCloseSiteNow()) return;
    Ref<IKxRoll> roll = fRoll;
    // The roll takes its reference before SetSite lets go of the container's, so the site stays
    // alive in between.
    roll->SetRollSite(fSite);
    SetSite(nullptr);
    As<IKxRollSite>(roll->GetRollSite())->StopDetailed();
  }
  if (fSite && (fClosePrepared || CanCloseSiteNow())) {
    Ref<IKxSite> site = fSite;
    site->SetContainer(nullptr);
    site->Close();
  }
}

// The container over a form

TKxFormSiteContainer::TKxFormSiteContainer(TSiteContainerForm* AForm)
    : fForm(AForm),
      fMenu(new TKxMenuContainerPin(AForm->mnuMenu)),
      fPanel(new TKxControlContainerPin(AForm->pnPanel)),
      fStatusbar(new TKxControlContainerPin(AForm->pnStatusbar)) {
  // The three members are plain pointers to pins that the base deletes, so a later SetPins would
  // leave them dangling.
  SetPins({fMenu, fPanel, fStatusbar});
}

// A component of an unexpected class reaches its pin as null, because the cast fails, and types
// other than these three are ignored.
void TKxFormSiteContainer::PlaceComponent(std::int32_t AType, TComponent* AComponent) {
  switch (AType) {
    case ckMenu:
      fMenu->SetMenu(dynamic_cast<TMenu*>(AComponent));
      break;
    case ckPanel:
      fPanel->SetControl(dynamic_cast<TControl*>(AComponent));
      break;
    case ckStatusBar:
      fStatusbar->SetControl(dynamic_cast<TControl*>(AComponent));
      break;
    default:
      break;
  }
}

void TKxFormSiteContainer::LinkSite() {
  TKxCustomSiteContainer::LinkSite();
  fForm->LinkContainer(this);
}

// Undoes LinkSite in reverse: the form lets go first, while the site and its components are still
// in place.
void TKxFormSiteContainer::UnlinkSite() {
  fForm->UnlinkContainer();
  TKxCustomSiteContainer::UnlinkSite();
}

void TKxFormSiteContainer::BeforePinsActivate() {
  TControl* status = fStatusbar->Control();
  // The bar's height follows the site's status bar: one 24 high gives 24 while visible, and a
  // hidden container or a site without a status bar gives 0.
  fForm->pnStatusbar->SetHeight(Visible() && status != nullptr ? status->Height() : 0);
}

void TKxFormSiteContainer::AfterPinsActivate() {
  // The site's menu merged into an empty main menu brings the menu bar: the panels line up again.
  fForm->Realign();
}

TWinControl* TKxFormSiteContainer::GetFormActiveControl() { return fForm->ActiveControl(); }

namespace {
// Searches depth first and returns the first match, testing a control before its children. Names
// compare without regard to case; the class must match exactly, so a descendant class does not
// count, and a null class accepts any.
TControl* FindChildControl(TWinControl* AParent, StringView AName, TClass AClass) {
  for (int i = 0; i < AParent->ControlCount(); ++i) {
    TControl* control = AParent->Controls(i);
    if (SameText(control->GetName(), AName) && (AClass == nullptr || control->ClassInfo() == AClass)) return control;
    if (auto* windowed = dynamic_cast<TWinControl*>(control))
      if (TControl* found = FindChildControl(windowed, AName, AClass)) return found;
  }
  return nullptr;
}
}  // namespace

TControl* TKxFormSiteContainer::FindControl(StringView AName, TClass AClass) {
  return FindChildControl(fForm, AName, AClass);
}

// While the container is hidden, the site's own menu is searched first and the form's main menu is
// the fallback. Once it is visible, only the main menu is searched.
TMenuItem* TKxFormSiteContainer::MenuItemByName(StringView AName) {
  if (!Visible() && fMenu->Menu() != nullptr)
    if (TMenuItem* item = FindMenuItemByName(AName, fMenu->Menu()->Items())) return item;
  return FindMenuItemByName(AName, fForm->mnuMenu->Items());
}

// The message is posted, so the call returns before the form deals with the code.
void TKxFormSiteContainer::PostNotify(std::int32_t ACode) {
  PostMessage(fForm->Handle(), WM_KX_SITENOTIFY, static_cast<WPARAM>(ACode), 0);
}

void TKxFormSiteContainer::UpdateContainer() {
  if (GetSite()) fForm->SetHelpContext(GetSite()->GetHelpContext());
}

// The check comes before any change: a second pass would read the already disabled hosts and save
// false over the states that UnFreeze has to restore.
void TKxFormSiteContainer::Freeze(StringView, TNotifyEvent) {
  if (fFrozen) throw KxError(cSiteContainerAlreadyFrozen, String(SSiteContainerAlreadyFrozen), esSerious);
  fFrozen = true;
  if (TWinControl* host = fPanel->HostControl()) {
    fPanelHostControlEnabled = host->Enabled();
    host->SetEnabled(false);
  }
  if (TWinControl* host = fStatusbar->HostControl()) {
    fStatusbarHostControlEnabled = host->Enabled();
    host->SetEnabled(false);
  }
}

// Puts back the saved states instead of enabling everything, so a host that was disabled before
// the freeze stays disabled.
void TKxFormSiteContainer::UnFreeze() {
  if (TWinControl* host = fPanel->HostControl()) host->SetEnabled(fPanelHostControlEnabled);
  if (TWinControl* host = fStatusbar->HostControl()) host->SetEnabled(fStatusbarHostControlEnabled);
  fFrozen = false;
}

}  // namespace kx
