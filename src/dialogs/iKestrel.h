// The interfaces between the framework's site containers and the ERP's sites, rolls and roll
// sites. Sites, rolls and roll sites live outside the module: these declarations are what the
// containers call and what they rely on. The containers and the site requests implement
// IKxSiteContainer, IKxRollKeeper, IKxRollInjection, IKxSiteRequest and IKxValidateRequest.
//
// Choices: the roll's own identifier is not fixed by the callers here, so it has one of its own
// ({30325648-179C-454F-AF0E-B58BE1E16CEE}); a roll names its site as an IKxSite, of which the
// roll site is a further interface. A site's enumeration callback is a plain function object.
// The provider's two operations take the site they push or pin.
#pragma once

#include <cstdint>
#include <functional>

#include "core/iKRLTypeCast.h"
#include "dialogs/Roll.Interfaces.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Sets.h"
#include "platform/rtl/ShiftState.h"
#include "platform/rtl/Strings.h"

namespace kx {

class TComponent;
class TMenuItem;
class TWinControl;
class TKxParameters;
class TStrings;
class IKxSite;
class IKxRoll;
class IKxSiteRequest;
class IKxBusinessObject;

// What a roll validation is asked to do.
enum TKxValidate : std::uint8_t { vkFindExact, vkList, vkLookUp, vkFindPart, vkPrefill, vkCorrectSelected };
// A scoped enumeration: the platform's forms already use pmNone for their popup mode.
enum class TKxPrefillingMethod : std::uint8_t { pmNone, pmOnlyIfOne };

enum TKxSiteContainerStatusItem : std::uint8_t { scActive, scVisible, scFocused, scPushed, scOverlaped };
using TKxSiteContainerStatus = TSet<TKxSiteContainerStatusItem, std::uint8_t>;

// Kinds of the components a site enumerates.
inline constexpr std::int32_t ckAll = -1;
inline constexpr std::int32_t ckMenu = 0;
inline constexpr std::int32_t ckPanel = 1;
inline constexpr std::int32_t ckStatusBar = 2;

// Called once for each component of a site, with its kind.
using TKxEnumComponentsProc = std::function<void(std::int32_t AType, TComponent* AComponent)>;

class IKxSiteContainerProvider : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{C1498FA0-E835-11D2-A0FB-006008ABDC8E}");
  virtual void PushSite(const Ref<IKxSite>& ASite) = 0;
  virtual void PinSite(const Ref<IKxSite>& ASite) = 0;
};

class IKxSiteContainer : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{28B1CC20-C19E-11D2-A712-006008A9D450}");
  virtual TMenuItem* MenuItemByName(StringView AName) = 0;
  virtual TWinControl* GetActiveControl() = 0;
  virtual void SetActiveControl(TWinControl* Value) = 0;
  virtual TKxSiteContainerStatus GetStatus() = 0;
  virtual Ref<IKxSiteContainerProvider> CreateProvider() = 0;
  virtual Ref<IKxSite> GetSite() = 0;
  virtual void PostCloseSiteMessage() = 0;
  virtual void PostNotify(std::int32_t ACode) = 0;
  virtual void MakeVisible() = 0;
  virtual void SetSite(const Ref<IKxSite>& Value) = 0;
  virtual void UpdateContainer() = 0;
  virtual bool GetFrozen() = 0;
  virtual void Freeze(StringView AUserCaption, TNotifyEvent AUserEvent) = 0;
  virtual void UnFreeze() = 0;
};

// A business screen of the ERP. After SetContainer with a container the site calls that
// container's SetSite with itself (with nil when it is unlinked).
class IKxSite : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{380BE4E1-BC43-11D2-A712-006008A9D450}");
  virtual String GetCaption() = 0;
  virtual std::int32_t GetHelpContext() = 0;
  virtual void EnumComponents(std::int32_t AType, const TKxEnumComponentsProc& AProc) = 0;
  virtual void SetContainer(const Ref<IKxSiteContainer>& Value) = 0;
  virtual void AfterContainerLink() = 0;
  virtual void BeforeContainerUnlink() = 0;
  virtual void Close() = 0;
  virtual void GetDefaultSize(std::int32_t& AWidth, std::int32_t& AHeight) = 0;
  virtual void DestroyForm(bool AOnlyDestroy) = 0;
  virtual void ApplySiteCommand(StringView ASiteCommand) = 0;
  virtual void OpenDone() = 0;
  // What the roll windows ask of a site: its size limits (it may change the form's), the
  // request it is to answer, that its form exists, and the container it is linked to.
  virtual void GetConstraints(std::int32_t& AMinWidth, std::int32_t& AMinHeight, std::int32_t& AMaxWidth,
                              std::int32_t& AMaxHeight) = 0;
  virtual void InitRequest(const Ref<IKxSiteRequest>& ARequest) = 0;
  virtual void VerifyFormExists() = 0;
  virtual Ref<IKxSiteContainer> GetContainer() = 0;
};

// The window events a site receives from its container.
class IKxWindowEvents : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{071B2D20-CB41-11D2-A712-006008A9D450}");
  virtual void CloseQuery(bool& CanClose) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Activate() = 0;
  virtual void Deactivate() = 0;
  virtual void KeyPress(char16_t& Key) = 0;
  virtual void KeyDown(std::uint16_t& Key, TShiftState Shift) = 0;
  virtual void KeyUp(std::uint16_t& Key, TShiftState Shift) = 0;
  virtual bool IsShortCut(TWMKey& AMessage) = 0;
};

// What a site may tell about its form; only the form class name is asked for.
class IKxSiteFormInfo : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{C3EDB8CA-AD29-4BA6-99E3-8615B53676A5}");
  virtual TComponent* GetForm() = 0;
  virtual String GetFormClassName() = 0;
};

class IKxRollSite : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{EA0A0820-D705-11D2-9915-00E0ED0111A9}");
  virtual void StopDetailed() = 0;
  virtual bool GetDetailed() = 0;
  virtual void SetDetailed(bool AValue) = 0;
  virtual void SetRolled(bool AValue) = 0;
  virtual void StartAsyncMode() = 0;
  virtual void DisableCommand() = 0;
  virtual bool GetAsyncMode() = 0;
  virtual void GetDefaultSmallSize(std::int32_t& AWidth, std::int32_t& AHeight) = 0;
  virtual void DetailedChanged() = 0;
};

class IKxRoll : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{30325648-179C-454F-AF0E-B58BE1E16CEE}");
  // The site the roll keeps for its next use; nil when it keeps none.
  virtual Ref<IKxSite> GetRollSite() = 0;
  virtual void SetRollSite(const Ref<IKxSite>& ASite) = 0;
  // The class of the site that shows the roll.
  virtual TGUID SiteClassID() = 0;
  virtual std::int32_t GetMask() = 0;
  // Whether the roll keeps its site between shows.
  virtual bool HasSiteCaching() = 0;

  // The look-up operations the roll combo edit calls. The parameters carry "_ID", "_Text",
  // "_TextField" and the rest of the request; a roll answers by writing "_ID" and "_Text" back.
  // A roll that only shows itself in a window needs none of them: the defaults find nothing.
  virtual String GetNullID() { return String(); }
  virtual bool DeprecatedValidate(TKxValidate /*AType*/, TKxParameters* /*AParams*/,
                                  TKxPrefillingMethod /*APrefilling*/) {
    return false;
  }
  virtual void LookUp(TKxParameters* /*AParams*/) {}
  virtual bool FindExact(TKxParameters* /*AParams*/) { return false; }
  virtual bool FindPart(TKxParameters* /*AParams*/) { return false; }
  // Fills AList with the names of the fields a user may choose to show.
  virtual void EditableFields(TStrings* /*AList*/) {}

  // The suggestions the roll offers while the user types (its "whisperer"). A roll without them
  // answers HasWhisperer false and is never asked for items.
  virtual bool HasWhisperer() { return false; }
  // Tells the roll which field the edit shows and the request's parameters before it is asked.
  virtual void ConfigWhisperer(const String& /*ATextField*/, TKxParameters* /*AParams*/) {}
  // The proposals for AText (only the first when AOnlyFirstItem), in the context of ADataObject
  // (the record being edited; may be nil).
  virtual Ref<IKxWhispererItems> GetWhispererItems(const String& /*AText*/, bool /*AOnlyFirstItem*/,
                                                   IKxBusinessObject* /*ADataObject*/) {
    return nullptr;
  }
  // The width the suggestion popup needs at least.
  virtual std::int32_t GetWhispererMinWidth() { return 0; }
  // The roll only completes typed texts: the proposals carry no header band.
  virtual bool HasOnlyAutoCompleteDataSource() { return false; }
  // The field a caller shows when it names none; empty when the roll has no preference.
  virtual String GetDefaultTextKey() { return String(); }
  // Adds the roll's own parameters to a validation's set.
  virtual void InitParams(TKxParameters* /*AParams*/) {}
};

class IKxRollKeeper : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{42D3604F-B123-4B36-88CE-C8C46D4345D9}");
  virtual Ref<IKxRoll> GetRoll() = 0;
};

class IKxRollInjection : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{C56D0C60-75F4-4F4A-97E5-A979FD4A3260}");
  virtual void SetRoll(const Ref<IKxRoll>& ARoll) = 0;
};

enum TKxSiteRequestStatus : std::uint8_t { srsWaiting, srsAnswered, srsCanceled };

class IKxSiteRequest : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{6845BE60-FE47-11D2-A0FC-006008ABDC8E}");
  virtual TKxSiteRequestStatus GetStatus() = 0;
  virtual void Answer() = 0;
  virtual void Cancel() = 0;
};

class IKxValidateRequest : public IKxSiteRequest {
 public:
  KX_INTERFACE(IKxSiteRequest, "{03B9FFC0-FE91-11D2-B36B-CEBBA0936994}");
  virtual TKxParameters* GetParams() = 0;
  virtual void SetParams(TKxParameters* AParams) = 0;
  virtual bool GetResult() = 0;
  virtual void SetResult(bool Value) = 0;
};

// The message an answer receiver gets: the layout of the platform's message record, with the
// request where the first parameter goes. The receiver leaves Result 0 when it has dealt with
// the request.
struct TKxSiteRequestMessage {
  std::uint32_t Msg = 0;
  std::uint32_t MsgFiller = 0;
  IKxSiteRequest* Request = nullptr;
  std::intptr_t Unused = 0;
  std::intptr_t Result = 0;

  TMessage ToMessage() const {
    return TMessage{Msg, 0, reinterpret_cast<std::uintptr_t>(Request), Unused, Result};
  }
  // The request a receiver's handler finds in the message it got.
  static IKxSiteRequest* RequestOf(const TMessage& AMessage) {
    return reinterpret_cast<IKxSiteRequest*>(AMessage.WParam);
  }
};

}  // namespace kx
