// Site containers: a container hosts one site of the ERP (its menu, main panel and status bar
// through pins), tells it when it is shown, hidden, focused or closed, lets it refuse to close
// and can be frozen while a long action runs. Every site operation is written to the
// "SiteOperation" log.
//
// Choices:
// - When the site refuses to close while it would be parked in its roll, the close ends there;
//   asking again would run the site's close question twice.
// - The platform's forms here are never docked, so freezing has no dock host to disable.
// - The remembered active control gets the focus back only when it can take it.
#pragma once

#include <memory>
#include <vector>

#include "controls/uKxContainers.h"
#include "core/KxInterfacedObjects.h"
#include "dialogs/iKestrel.h"
#include "platform/ui/Controls.h"

namespace kx {

class TKxComponentHolder;
class TSiteContainerForm;

// The text of the error a second Freeze raises.
inline constexpr StringView SSiteContainerAlreadyFrozen = u"SiteContainerAlreadyFrozen";
inline constexpr int cSiteContainerAlreadyFrozen = 4700;
// The caption of a container without a site.
inline constexpr StringView SEmptySiteContainer = u"Prázdny";

class TKxCustomSiteContainer : public TKxInterfacedObject,
                               public IKxRollInjection,
                               public IKxRollKeeper,
                               public IKxSiteContainer {
  KX_IMPLEMENTS(TKxInterfacedObject, IKxRollInjection, IKxRollKeeper, IKxSiteContainer)
 public:
  TKxCustomSiteContainer();
  ~TKxCustomSiteContainer() override;
  String ClassName() const override { return u"TKxCustomSiteContainer"; }

  // The site agrees to close and the container is not frozen; remembered until the next unlink.
  bool CanCloseSiteNow();
  // Parks the site in its roll when the roll keeps none yet, else closes it when it agrees.
  void CloseSite();
  // Replaces the pins by these, in order; the container owns them.
  void SetPins(const std::vector<TKxCustomContainerPin*>& APins);
  TKxContainerPinList& Pins();

  String Caption();
  bool Visible() const { return fVisible; }
  void SetVisible(bool Value);
  bool Focused() const { return fFocused; }
  void SetFocused(bool Value);
  bool ClosePrepared() const { return fClosePrepared; }
  TKxComponentHolder* ActiveControlHolder() const { return fActiveControl.get(); }

  // IKxRollInjection, IKxRollKeeper
  void SetRoll(const Ref<IKxRoll>& ARoll) override { fRoll = ARoll; }
  Ref<IKxRoll> GetRoll() override { return fRoll; }

  // IKxSiteContainer
  TMenuItem* MenuItemByName(StringView AName) override = 0;
  TWinControl* GetActiveControl() override;
  void SetActiveControl(TWinControl* Value) override;
  TKxSiteContainerStatus GetStatus() override;
  Ref<IKxSiteContainerProvider> CreateProvider() override { return nullptr; }
  Ref<IKxSite> GetSite() override { return fSite; }
  void PostCloseSiteMessage() override = 0;
  void PostNotify(std::int32_t ACode) override = 0;
  void MakeVisible() override {}
  void SetSite(const Ref<IKxSite>& Value) override;
  void UpdateContainer() override {}
  bool GetFrozen() override = 0;
  void Freeze(StringView AUserCaption, TNotifyEvent AUserEvent) override = 0;
  void UnFreeze() override = 0;

  virtual void GetDefaultSize(std::int32_t& AWidth, std::int32_t& AHeight);

 protected:
  virtual void PlaceComponent(std::int32_t AType, TComponent* AComponent) = 0;
  virtual void LinkSite();
  virtual void UnlinkSite();
  virtual void BeforePinsActivate() {}
  virtual void AfterPinsActivate() {}
  virtual TWinControl* GetFormActiveControl() { return nullptr; }
  virtual TControl* FindControl(StringView, TClass) { return nullptr; }
  Ref<IKxWindowEvents> WindowEvents() const;

 private:
  std::unique_ptr<TKxContainerPinList> fPins;
  Ref<IKxSite> fSite;
  bool fConnecting = false;
  bool fVisible = false;
  bool fFocused = false;
  bool fClosePrepared = false;
  std::unique_ptr<TKxComponentHolder> fActiveControl;
  Ref<IKxRoll> fRoll;
};

class TKxFormSiteContainer : public TKxCustomSiteContainer {
 public:
  explicit TKxFormSiteContainer(TSiteContainerForm* AForm);
  String ClassName() const override { return u"TKxFormSiteContainer"; }

  TSiteContainerForm* Form() const { return fForm; }
  TKxControlContainerPin* Panel() const { return fPanel; }
  TKxControlContainerPin* Statusbar() const { return fStatusbar; }
  TKxMenuContainerPin* Menu() const { return fMenu; }

  TMenuItem* MenuItemByName(StringView AName) override;
  void PostCloseSiteMessage() override { PostNotify(1); }
  void PostNotify(std::int32_t ACode) override;
  void UpdateContainer() override;
  bool GetFrozen() override { return fFrozen; }
  void Freeze(StringView AUserCaption, TNotifyEvent AUserEvent) override;
  void UnFreeze() override;

 protected:
  void PlaceComponent(std::int32_t AType, TComponent* AComponent) override;
  void LinkSite() override;
  void UnlinkSite() override;
  void BeforePinsActivate() override;
  void AfterPinsActivate() override;
  TWinControl* GetFormActiveControl() override;
  TControl* FindControl(StringView AName, TClass AClass) override;

 private:
  TSiteContainerForm* fForm;  // not owned
  TKxMenuContainerPin* fMenu;
  TKxControlContainerPin* fPanel;
  TKxControlContainerPin* fStatusbar;
  bool fFrozen = false;
  bool fPanelHostControlEnabled = true;
  bool fStatusbarHostControlEnabled = true;
};

}  // namespace kx
