// The form that hosts a site: its main menu, main panel and status-bar panel are where the
// site's menu, panel and status bar go while the site is shown. The form keeps its settings in
// the company cache of the site's context, under "SiteContainers\" and the site's packed class
// identifier.
//
// Choices: a form without a container (before InitSite, or after its site unlinked) counts as not
// frozen with nothing to forward, for key-up and help alike. The platform's forms have no help
// context of their own here, so the form keeps the one the container gives it.
#pragma once

#include <cstdint>

#include "controls/uKxMainMenu.h"
#include "controls/uKxPanel.h"
#include "dialogs/iKestrel.h"
#include "platform/ui/Forms.h"

namespace kx {

class TKxFormSiteContainer;
class TKxParameters;

// The message that asks the form to close (first parameter 1).
inline constexpr std::uint32_t WM_KX_SITENOTIFY = 1579;
// The framework's message to redraw the whole window.
inline constexpr std::uint32_t WM_KX_SITEREDRAW = 17449;
inline constexpr std::uint32_t WM_HELP = 0x0053;
inline constexpr StringView SSiteContainersFolder = u"SiteContainers";

class TSiteContainerForm : public TForm {
  KX_PUBLISHED(TSiteContainerForm)
 public:
  explicit TSiteContainerForm(TComponent* AOwner);
  ~TSiteContainerForm() override;

  TKxMainMenu* mnuMenu;
  TKxPanel* pnPanel;
  TKxPanel* pnStatusbar;
  TKxFormSiteContainer* Container() const { return fContainer; }
  std::int32_t HelpContext() const { return fHelpContext; }
  void SetHelpContext(std::int32_t AValue) { fHelpContext = AValue; }
  String SiteCommand() const { return fSiteCommand; }

  virtual void LinkContainer(TKxFormSiteContainer* AContainer);
  virtual void UnlinkContainer();
  virtual String GetPropertiesKey();
  virtual String GetPropertiesFolder() { return String(SSiteContainersFolder); }
  virtual void LoadProperties();
  virtual void SaveProperties();
  virtual void ReadProperties(TKxParameters*) {}
  virtual void WriteProperties(TKxParameters*) {}
  virtual Ref<IKxSiteContainer> CreateContainer();
  virtual void InitSite(const Ref<IKxSite>& ASite, StringView ASiteCommand);

  // The form's handlers.
  void FormCreate(void*) {}
  void FormShow(void* Sender);
  void FormHide(void* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormKeyPress(TObject* Sender, char16_t& Key);
  void FormKeyDown(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
  void FormKeyUp(TObject* Sender, std::uint16_t& Key, TShiftState Shift);
  void FormShortCut(TWMKey& Msg, bool& Handled);

  bool IsShortCut(TShortCut AShortCut) override;
  void Dispatch(TMessage& AMessage) override;

 private:
  bool Frozen() const;
  // The site's window events while a site is linked and the container is not frozen.
  Ref<IKxWindowEvents> ForwardTo() const;

  TKxFormSiteContainer* fContainer = nullptr;
  bool fClosing = false;
  String fSiteCommand;
  std::int32_t fHelpContext = 0;
};

}  // namespace kx
