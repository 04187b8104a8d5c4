// The small roll window: the popup that shows a roll site that is not detailed, and its
// container, which takes only the component the site hands over for the popup (kind 4).
#pragma once

#include <cstdint>

#include "controls/iControls.h"
#include "controls/iModalDialogLook.h"
#include "dialogs/fRolForm.h"
#include "dialogs/uSiteContainer.h"

namespace kx {

// Marks a roll popup; no operations.
class IKCLRollPopupForm : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{399AEC3C-85A9-4393-A0D4-AFB918607D4C}");
};

inline constexpr StringView SRollPopupContainersFolder = u"RollPopupContainers";
// The kind of the component a site hands over for the popup.
inline constexpr std::int32_t ckRollPopup = 4;

class TKxRollPopupContainer : public TKxFormSiteContainer {
 public:
  using TKxFormSiteContainer::TKxFormSiteContainer;
  String ClassName() const override { return u"TKxRollPopupContainer"; }
  void GetDefaultSmallSize(std::int32_t& AWidth, std::int32_t& AHeight);

 protected:
  void PlaceComponent(std::int32_t AType, TComponent* AComponent) override;
};

class TRollPopupForm : public TRollForm, public IKxModalDialogLook, public IKCLRollPopupForm {
  KX_PUBLISHED(TRollPopupForm)
  KX_UNCOUNTED_INTERFACES(IKxModalDialogLook, IKCLRollPopupForm)
 public:
  explicit TRollPopupForm(TComponent* AOwner);

  TKxRollPopupContainer* Container() const;
  String GetPropertiesFolder() override { return String(SRollPopupContainersFolder); }
  void ReadProperties(TKxParameters* AParams) override;
  void WriteProperties(TKxParameters* AParams) override;
  Ref<IKxSiteContainer> CreateContainer() override;
  void FormCreate(void* Sender);
};

}  // namespace kx
