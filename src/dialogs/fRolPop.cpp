/*
 * Shows a roll's site in a small tool window and remembers that window's size under its own
 * setting names. CreateContainer pairs the form with a container that passes on the site's
 * preferred size, and ReadProperties and WriteProperties carry the size between the stored
 * settings and the form's placement fields.
 */
#include "dialogs/fRolPop.h"

#include "hbd/uMixFunc.h"
#include "persist/uKxParameters.h"
#include "platform/ui/Forms.h"

namespace kx {

void TKxRollPopupContainer::GetDefaultSmallSize(std::int32_t& AWidth, std::int32_t& AHeight) {
  Ref<IKxRollSite> rollSite;
  if (Supports<IKxRollSite>(GetSite(), rollSite)) rollSite->GetDefaultSmallSize(AWidth, AHeight);
}

void TKxRollPopupContainer::PlaceComponent(std::int32_t AType, TComponent* AComponent) {
  // The site's own menu, panel and status bar stay out of the popup.
  if (AType == ckRollPopup) Panel()->SetControl(dynamic_cast<TControl*>(AComponent));
}

const TClassInfo& TRollPopupForm::StaticClassInfo() {
  static const TClassInfo info(u"TRollPopupForm", &TRollForm::StaticClassInfo());
  return info;
}

TRollPopupForm::TRollPopupForm(TComponent* AOwner) : TRollForm(AOwner) {
  SetName(UniqueFormName(this, u"RollPopupForm"));
  SetBorderStyle(bsSizeToolWin);
  SetCaption(u"RollPopupForm");
  // Height() - ClientHeight() is the frame's share, so the client area becomes 294 high: 275 for
  // the panel and 19 for the status bar below it.
  SetHeight(294 + Height() - ClientHeight());
  pnPanel->SetHeight(275);
  pnStatusbar->SetTop(275);
  FormCreate(this);
}

void TRollPopupForm::FormCreate(void* Sender) {
  TRollForm::FormCreate(Sender);
  SetFormMinSize(&Constraints(), 1);
}

TKxRollPopupContainer* TRollPopupForm::Container() const {
  return dynamic_cast<TKxRollPopupContainer*>(TSiteContainerForm::Container());
}

Ref<IKxSiteContainer> TRollPopupForm::CreateContainer() {
  return Ref<IKxSiteContainer>(static_cast<IKxSiteContainer*>(new TKxRollPopupContainer(this)));
}

void TRollPopupForm::ReadProperties(TKxParameters* AParams) {
  std::int32_t width = 0;
  std::int32_t height = 0;
  // The site's size is only the default for a setting not stored yet; without a container, or with
  // a site that is not a roll site, both defaults stay 0.
  if (TKxRollPopupContainer* container = Container()) container->GetDefaultSmallSize(width, height);
  fWidth = AParams->ParamAsInteger(u"SmallWidth", width);
  fHeight = AParams->ParamAsInteger(u"SmallHeight", height);
}

void TRollPopupForm::WriteProperties(TKxParameters* AParams) {
  AParams->GetOrCreateParam(dtInteger, u"SmallWidth")->SetAsInteger(fWidth);
  AParams->GetOrCreateParam(dtInteger, u"SmallHeight")->SetAsInteger(fHeight);
}

}  // namespace kx
