// The roll windows: how a roll (a code list of the ERP) is shown for a choice. A roll's site
// appears in a small popup, in a large window, or docked into the application's current slot
// when the caller waits for the answer asynchronously. ShowRoll and ShowRollByCLSID are the one
// path by which the framework opens a roll; they ask the service named "ShowRoll".
//
// Choices: the show loop opens another window only when the site switched between the popup and
// the large view during the show; a window that closes while the request still waits and the view
// did not change cancels the request and ends the call with False (a site that neither answers nor
// cancels would otherwise reopen its window forever). A context that cannot make the roll's site
// raises the interface-cast error instead of going on without one.
#pragma once

#include <cstdint>

#include "bo/iKxCore.h"
#include "dialogs/fSiteCnt.h"
#include "dialogs/iKestrel.h"
#include "dialogs/uWaitWin.h"

namespace kx {

class TKxParameters;

// The context's roll factory: the roll of a class identifier under a security mask.
class IKxRollFactory : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{655FE6F6-4EBD-4679-8194-104C91EA1B69}");
  virtual Ref<IKxRoll> GetRoll(const TGUID& AClassID, std::int32_t AMask) = 0;
};

// The context's items: what is registered in it under a GUID (its current slot, the container
// of a docked site).
class IKxContextItems : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{CFEBCB58-8F27-4E41-B6A6-E5D5789E5C2F}");
  virtual Ref<IInterface> GetService(const TGUID& AServiceID) = 0;
};

// The service that knows the application's current slot, and the one that offers its container.
inline constexpr TGUID SID_KxCurrentSlot = TGUID::FromLiteral("{C01BD841-03C4-11D3-A0FC-006008ABDC8E}");
inline constexpr TGUID SID_KxSiteContainerProvider = TGUID::FromLiteral("{C01BD842-03C4-11D3-A0FC-006008ABDC8E}");

class IKxCurrentSlot : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{C01BD840-03C4-11D3-A0FC-006008ABDC8E}");
  virtual TGUID GetSlotID() = 0;
};

// A site's bracket around a batch of changes.
class IKxSiteUpdateBracket : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{8368548F-C1A9-4632-A947-6001FB150FA1}");
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
};

class IKxShowRoll : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{7D5CD5D4-C98A-4C83-BF91-672C630D800C}");
  // True when the user chose in a modal window; AParams gets the site's answer.
  virtual bool Execute(const Ref<IKxContext>& AContext, TCustomForm* AParentForm, const Ref<IKxRoll>& ARoll,
                       TKxParameters* AParams, StringView ASiteCommand) = 0;
};

// The message an asynchronous roll answer arrives with.
inline constexpr std::uint32_t WM_KX_ROLLANSWER = 1690;
inline constexpr StringView SRollFormContainersFolder = u"RollFormContainers";

class TRollForm : public TSiteContainerForm {
  KX_PUBLISHED(TRollForm)
 public:
  explicit TRollForm(TComponent* AOwner);
  ~TRollForm() override;

  Ref<IKxRoll> Roll() const { return fRoll; }
  void SetRoll(const Ref<IKxRoll>& AValue) { fRoll = AValue; }

  void LinkContainer(TKxFormSiteContainer* AContainer) override;
  String GetPropertiesFolder() override { return String(SRollFormContainersFolder); }
  void LoadProperties() override;
  void ReadProperties(TKxParameters* AParams) override;
  void WriteProperties(TKxParameters* AParams) override;
  Ref<IKxSiteContainer> CreateContainer() override;
  virtual Ref<IKxWaitWinBoard> CreateWaitWinBoard();
  virtual void SetWaitWinBoard();

  // Places the window beside the calling control's screen rectangle (centred for an empty one).
  void NormalizePosition(const TRect& ARect);

  std::int32_t PlacementLeft() const { return fLeft; }
  std::int32_t PlacementTop() const { return fTop; }
  std::int32_t PlacementWidth() const { return fWidth; }
  std::int32_t PlacementHeight() const { return fHeight; }
  std::int32_t PlacementState() const { return fState; }
  bool Loading() const { return fLoading; }

  void FormCreate(void* Sender);
  void FormShow(void* Sender);
  void FormActivate(void* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormResize(void* Sender);
  void Dispatch(TMessage& AMessage) override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

 protected:
  void CreateParams(TCreateParams& AParams) override;
  // The container made by CreateContainer, with the roll injected when the form has one.
  Ref<IKxSiteContainer> InjectRoll(Ref<IKxSiteContainer> AContainer);

  bool fLoading = false;
  Ref<IKxRoll> fRoll;
  std::int32_t fLeft = 0;
  std::int32_t fTop = 0;
  std::int32_t fWidth = 0;
  std::int32_t fHeight = 0;
  std::int32_t fState = 0;
  Ref<IKxWaitWinBoard> fWaitWinBoard;
  bool fWaitWinBoardExchanged = false;
  Ref<IKxWaitWinBoard> fOldWaitWinBoard;
};

class TKxShowRoll : public TKxInterfacedObject, public IKxShowRoll {
  KX_IMPLEMENTS(TKxInterfacedObject, IKxShowRoll)
 public:
  String ClassName() const override { return u"TKxShowRoll"; }
  bool Execute(const Ref<IKxContext>& AContext, TCustomForm* AParentForm, const Ref<IKxRoll>& ARoll,
               TKxParameters* AParams, StringView ASiteCommand) override;
  virtual std::int32_t ShowModal(TCustomForm* AForm, TCustomForm* AParentForm, const Ref<IKxValidateRequest>& ARequest);

 private:
  bool ShowForm(const Ref<IKxValidateRequest>& ARequest, Ref<IKxSite>& ASite, TRollForm* AForm,
                String& ASiteCommand, TCustomForm* AParentForm, TKxParameters* AParams);
  void DockSite(bool AWithoutDecision, Ref<IKxSite>& ASite, const Ref<IKxValidateRequest>& ARequest,
                const TGUID& ASlotId, TObject* AAnswerObject, TKxParameters* AParams,
                const Ref<IKxSiteContainerProvider>& AProvider, const Ref<IKxRoll>& ARoll, StringView ASiteCommand);
};

bool ShowRoll(const Ref<IKxContext>& AContext, TCustomForm* AParentForm, const Ref<IKxRoll>& ARoll,
              TKxParameters* AParams, StringView ASiteCommand);
bool ShowRollByCLSID(const Ref<IKxContext>& AContext, TCustomForm* AParentForm, const TGUID& AClassID,
                     TKxParameters* AParams, std::int32_t AMask, StringView ASiteCommand);

class TKxSimpleIOC;
// AForm's name: ABase, or ABase numbered when its owner already holds a component of that name.
String UniqueFormName(TComponent* AForm, StringView ABase);
// The unit's own container of named factories ("ShowRoll"); nil before the initialisation.
TKxSimpleIOC* ShowRollContainer();

void InitializeRolForm();
void FinalizeRolForm();

}  // namespace kx
