/*
 * Runs a roll's site against a validate request, in a modal window or docked into a slot from
 * which the answer comes later. Execute takes the site the roll holds or creates one, prepares the
 * request and loops: it docks the site and returns, or shows it in a form and checks the request's
 * status, going round again if the site changed its view without answering. The form keeps its
 * placement in fields stored as parameters and swaps the wait-window board while open. The entry
 * points obtain the IKxShowRoll object from a container filled on first use.
 */
#include "dialogs/fRolForm.h"

#include <functional>
#include <memory>

#include "app/KxDialogs.h"
#include "app/uLogs.h"
#include "app/uSimpleIOC.h"
#include "controls/iKCLFunc.h"
#include "dialogs/fRolPop.h"
#include "dialogs/iShowWindowsACe.h"
#include "dialogs/uCtlFunc.h"
#include "dialogs/uDialogWaitWinBoard.h"
#include "dialogs/uKCLMessageBoxForm.h"
#include "dialogs/uSiteContainer.h"
#include "dialogs/uSiteRequestMessanger.h"
#include "dialogs/uSiteRequests.h"
#include "hbd/uMixFunc.h"
#include "persist/uKxParameters.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Forms.h"

namespace kx {

namespace {

// The static is created on the first call and holds null until InitializeRolForm fills it, and
// again after FinalizeRolForm.
std::unique_ptr<TKxSimpleIOC>& Container() {
  static std::unique_ptr<TKxSimpleIOC> container;
  return container;
}

TKxCustomLog* RollLog() { return RollOperationLog; }
bool RollLogActive() { return RollLog() != nullptr && RollLog()->GetActive(); }

// Runs its procedure when the scope ends, also when an exception passes.
class TScopeExit {
 public:
  explicit TScopeExit(std::function<void()> AProc) : fProc(std::move(AProc)) {}
  // Exceptions stop here because one leaving a destructor would end the program.
  ~TScopeExit() {
    try {
      fProc();
    } catch (...) {
    }
  }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

 private:
  std::function<void()> fProc;
};

// A log section around a step, left also when the step raises.
class TRollSection {
 public:
  // fActive records whether the section was entered, so that leaving it matches even if the log is
  // switched on or off in between.
  explicit TRollSection(StringView AName) : fName(AName), fActive(RollLogActive()) {
    if (fActive) RollLog()->EnterSection(fName, logInfo);
  }
  ~TRollSection() {
    if (fActive && RollLog() != nullptr) RollLog()->LeaveSection(fName, logInfo);
  }
  TRollSection(const TRollSection&) = delete;
  TRollSection& operator=(const TRollSection&) = delete;

 private:
  String fName;
  bool fActive;
};

void LogText(const String& AText) {
  if (RollLogActive()) RollLog()->WriteEvent(logInfo, AText);
}

StringView StatusName(TKxSiteRequestStatus AStatus) {
  switch (AStatus) {
    case srsWaiting: return u"srsWaiting";
    case srsAnswered: return u"srsAnswered";
    case srsCanceled: return u"srsCanceled";
  }
  return u"";
}

}  // namespace

// Numbered as the form loader numbers a second form of one name under one owner: a roll window
// opened from inside another roll's site, or one made before the last is freed, must not clash.
String UniqueFormName(TComponent* AForm, StringView ABase) {
  TComponent* owner = AForm->Owner();
  String name(ABase);
  // If RollForm is taken, RollForm_1 is tried, then RollForm_2 and so on. Finding the form itself
  // counts as free, and a form without an owner keeps the base name unchecked.
  for (int i = 1; owner != nullptr; ++i) {
    TComponent* found = owner->FindComponent(name);
    if (found == nullptr || found == AForm) break;
    name = String(ABase) + u"_" + IntToStr(i);
  }
  return name;
}

// ---- TRollForm ----

const TClassInfo& TRollForm::StaticClassInfo() {
  static const TClassInfo info(u"TRollForm", &TSiteContainerForm::StaticClassInfo());
  return info;
}

TRollForm::TRollForm(TComponent* AOwner) : TSiteContainerForm(AOwner) {
  SetName(UniqueFormName(this, u"RollForm"));
  SetCaption(u"RollForm");
  SetPosition(poDesigned);
  SetLeft(377);
  SetTop(179);
  SetWidth(339 + Width() - ClientWidth());
  SetHeight(291 + Height() - ClientHeight());
  pnPanel->SetBounds(0, 0, 339, 260);
  pnStatusbar->SetBounds(0, 272, 339, pnStatusbar->Height());
  // During this constructor, virtual calls reach no override in a derived form such as the popup,
  // as that part does not exist yet. This goes for the board here and for FormCreate below.
  fWaitWinBoard = CreateWaitWinBoard();
  OnShow = TNotifyEvent::Of<&TRollForm::FormShow>(this);
  OnActivate = TNotifyEvent::Of<&TRollForm::FormActivate>(this);
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
  FormCreate(this);
}

TRollForm::~TRollForm() {
  // The site container form's end may still close the form: its handlers of this class are gone.
  OnShow = nullptr;
  OnActivate = nullptr;
  OnClose = nullptr;
  // The board was made with a pointer to this form and others may still hold a reference to it, so
  // it is disposed explicitly instead of just being let go.
  if (Ref<IKxDisposable> disposable = fWaitWinBoard ? As<IKxDisposable>(fWaitWinBoard) : nullptr) disposable->Dispose();
}

Ref<IKxWaitWinBoard> TRollForm::CreateWaitWinBoard() {
  return Ref<IKxWaitWinBoard>(MakeRef<TKxDialogWaitWinBoard>(this));
}

void TRollForm::FormCreate(void* Sender) {
  TSiteContainerForm::FormCreate(Sender);
  SetFormMinSize(&Constraints(), 2);
}

void TRollForm::CreateParams(TCreateParams& AParams) {
  TSiteContainerForm::CreateParams(AParams);
  CFxShowWindows::CreateModalFormParams(this, AParams);
}

// Containers that do not support injection pass through unchanged. Execute sets fRoll only for
// rolls with site caching.
Ref<IKxSiteContainer> TRollForm::InjectRoll(Ref<IKxSiteContainer> AContainer) {
  Ref<IKxRollInjection> injection;
  if (Supports<IKxRollInjection>(AContainer, injection)) injection->SetRoll(fRoll);
  return AContainer;
}

Ref<IKxSiteContainer> TRollForm::CreateContainer() { return InjectRoll(TSiteContainerForm::CreateContainer()); }

void TRollForm::LinkContainer(TKxFormSiteContainer* AContainer) {
  InjectRoll(Ref<IKxSiteContainer>(static_cast<IKxSiteContainer*>(AContainer)));
  TSiteContainerForm::LinkContainer(AContainer);
}

void TRollForm::LoadProperties() {
  // Until FormShow clears this flag, FormResize records nothing, so interim sizes cannot overwrite
  // the stored placement.
  fLoading = true;
  TSiteContainerForm::LoadProperties();
}

void TRollForm::ReadProperties(TKxParameters* AParams) {
  fWidth = AParams->ParamAsInteger(u"LargeWidth", 600);
  fHeight = AParams->ParamAsInteger(u"LargeHeight", 400);
  // The size is read first because the default position centres it: on a 1920 by 1080 screen, 600
  // by 400 gives a left of 660 and a top of 340.
  fLeft = AParams->ParamAsInteger(u"LargeLeft", (Screen()->Width() - fWidth) / 2);
  fTop = AParams->ParamAsInteger(u"LargeTop", (Screen()->Height() - fHeight) / 2);
  fState = AParams->ParamAsInteger(u"LargeState", 1);
}

void TRollForm::WriteProperties(TKxParameters* AParams) {
  AParams->GetOrCreateParam(dtInteger, u"LargeWidth")->SetAsInteger(fWidth);
  AParams->GetOrCreateParam(dtInteger, u"LargeHeight")->SetAsInteger(fHeight);
  AParams->GetOrCreateParam(dtInteger, u"LargeLeft")->SetAsInteger(fLeft);
  AParams->GetOrCreateParam(dtInteger, u"LargeTop")->SetAsInteger(fTop);
  AParams->GetOrCreateParam(dtInteger, u"LargeState")->SetAsInteger(fState);
}

// Only the position is recomputed; the stored size goes in and stays as it is.
void TRollForm::NormalizePosition(const TRect& ARect) {
  const TPoint position = KCLRect::GetHappyPosition(ARect, fWidth, fHeight, true);
  fLeft = position.X;
  fTop = position.Y;
}

void TRollForm::FormShow(void* Sender) {
  TSiteContainerForm::FormShow(Sender);
  fLoading = false;
  SetFormPlacement(this, fTop, fLeft, fWidth, fHeight, fState);
  SetWaitWinBoard();
}

void TRollForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  TSiteContainerForm::SetBounds(ALeft, ATop, AWidth, AHeight);
  // The platform's form has no resize event of its own: every change of the bounds is one.
  if (HandleAllocated()) FormResize(this);
}

void TRollForm::FormResize(void*) {
  if (fLoading) return;
  GetFormPlacement(this, fTop, fLeft, fWidth, fHeight, fState);
}

// Before the exchange in Dispatch there is no remembered board, so neither activating nor closing
// the form touches the manager.
void TRollForm::FormActivate(void*) {
  if (fWaitWinBoardExchanged) WaitWinManager()->SetBoard(fWaitWinBoard, false);
}

void TRollForm::FormClose(TObject*, TCloseAction&) {
  if (fWaitWinBoardExchanged) WaitWinManager()->SetBoard(fOldWaitWinBoard, false);
}

// The message is posted, so the exchange waits until the message loop runs instead of happening
// inside the caller.
void TRollForm::SetWaitWinBoard() { PostMessage(Handle(), WM_KX_SETWAITWINBOARD, 0, 0); }

void TRollForm::Dispatch(TMessage& AMessage) {
  if (AMessage.Msg == WM_KX_SETWAITWINBOARD) {
    // The message can arrive more than once, as ShowForm and FormShow both post it. Without the
    // flag the second one would remember this form's own board as the old one, and closing would
    // restore the wrong board.
    if (!fWaitWinBoardExchanged) {
      fOldWaitWinBoard = WaitWinManager()->Board();
      fWaitWinBoardExchanged = true;
    }
    WaitWinManager()->SetBoard(fWaitWinBoard, false);
    if (HandleAllocated() && Visible() && CanFocus()) SetFocus();
    return;
  }
  TSiteContainerForm::Dispatch(AMessage);
}

// ---- TKxShowRoll ----

std::int32_t TKxShowRoll::ShowModal(TCustomForm* AForm, TCustomForm* AParentForm, const Ref<IKxValidateRequest>&) {
  return ShowModalForm(AForm, AParentForm);
}

bool TKxShowRoll::ShowForm(const Ref<IKxValidateRequest>& ARequest, Ref<IKxSite>& ASite, TRollForm* AForm,
                           String& ASiteCommand, TCustomForm* AParentForm, TKxParameters* AParams) {
  // Releases the form however the function ends, also when the site or the modal loop raises.
  TScopeExit release([AForm] { AForm->Release(); });
  AForm->InitSite(ASite, ASiteCommand);
  TSizeConstraints& constraints = AForm->Constraints();
  // The site receives the form's current limits by reference and may change some of them; those it
  // leaves alone are written back as they were.
  std::int32_t minWidth = constraints.MinWidth;
  std::int32_t minHeight = constraints.MinHeight;
  std::int32_t maxWidth = constraints.MaxWidth;
  std::int32_t maxHeight = constraints.MaxHeight;
  ASite->GetConstraints(minWidth, minHeight, maxWidth, maxHeight);
  constraints.MinWidth = minWidth;
  constraints.MinHeight = minHeight;
  constraints.MaxWidth = maxWidth;
  constraints.MaxHeight = maxHeight;

  TRect rect = KCLRect::Null();
  if (TKxParameter* param = AParams->ParamByName(u"_Rect")) {
    const TBytes bytes = param->GetAsBytes();
    std::int32_t values[4] = {0, 0, 0, 0};
    // Assembles four integers from 16 bytes, lowest byte first: 0x2C, 0x01, 0, 0 gives 44 + 256 =
    // 300. Missing bytes count as zero and those past the sixteenth are ignored.
    for (std::size_t i = 0; i < bytes.size() && i < 16; ++i)
      values[i / 4] |= static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[i]) << (8 * (i % 4)));
    rect = TRect{values[0], values[1], values[2], values[3]};
  }
  AForm->NormalizePosition(rect);
  AForm->SetCaption(ASite->GetCaption());
  AForm->SetWaitWinBoard();
  // The modal result is dropped, because the outcome is read from the request.
  ShowModal(AForm, AParentForm, ARequest);
  const bool result = ARequest->GetResult();
  TKxParameters* answer = ARequest->GetParams();
  // A non-empty command left by the site replaces the caller's, and Execute passes it to the next
  // window if the loop goes round again.
  TKxParameter* extend = answer->GetOrCreateParam(dtString, u"_ExtendSiteCommand");
  if (!extend->GetAsString().empty()) ASiteCommand = extend->GetAsString();
  // The answer's parameters go back to the caller whether the result is true or false.
  AParams->Assign(answer);
  return result;
}

void TKxShowRoll::DockSite(bool AWithoutDecision, Ref<IKxSite>& ASite, const Ref<IKxValidateRequest>& ARequest,
                           const TGUID& ASlotId, TObject* AAnswerObject, TKxParameters* AParams,
                           const Ref<IKxSiteContainerProvider>& AProvider, const Ref<IKxRoll>& ARoll,
                           StringView ASiteCommand) {
  TRollSection section(u"KxShowRoll.DockSite");
  Ref<IKxRollSite> rollSite = As<IKxRollSite>(ASite);
  if (AWithoutDecision) {
    rollSite->SetRolled(false);
  } else {
    rollSite->StartAsyncMode();
  }
  // The request is registered before the site is placed and given its command, so an answer
  // arriving during those steps already has a receiver.
  SiteRequestMessenger()->Add(Ref<IKxSiteRequest>(ARequest), ASlotId, WM_KX_ROLLANSWER, AAnswerObject);
  try {
    // Marks the caller's parameters as answered later, which tells this case apart from a plain
    // refusal, as Execute returns false for both.
    AParams->GetOrCreateParam(dtBoolean, u"_AsyncRequest")->SetAsBoolean(true);
    const bool inOtherSlot = AParams->ParamAsBoolean(u"_InOtherSlot", false);
    Ref<IKxSiteUpdateBracket> bracket = As<IKxSiteUpdateBracket>(ASite);
    bracket->BeginUpdate();
    if (inOtherSlot) {
      AProvider->PinSite(ASite);
    } else {
      AProvider->PushSite(ASite);
    }
    if (ARoll->HasSiteCaching()) {
      if (Ref<IKxSiteContainer> container = ASite->GetContainer()) As<IKxRollInjection>(container)->SetRoll(ARoll);
    }
    ASite->ApplySiteCommand(ASiteCommand);
    bracket->EndUpdate();
    rollSite->DetailedChanged();
  } catch (...) {
    // On failure the asynchronous mark is withdrawn, the site is moved out of the caller's
    // variable and closed, and the exception goes on.
    if (TKxParameter* async = AParams->ParamByName(u"_AsyncRequest")) async->SetAsBoolean(false);
    Ref<IKxSite> site = std::move(ASite);
    site->Close();
    throw;
  }
}

bool TKxShowRoll::Execute(const Ref<IKxContext>& AContext, TCustomForm* AParentForm, const Ref<IKxRoll>& ARoll,
                          TKxParameters* AParams, StringView ASiteCommand) {
  TRollSection whole(u"KxShowRoll");
  // Preparing the site.
  Ref<IKxSite> site = ARoll->GetRollSite();
  bool detailed = AParams->ParamAsBoolean(u"_Detailed", false);
  // The site is taken from the roll for the length of this call. If it is already in asynchronous
  // mode and a detailed view is wanted, it is dropped and a new one is created below.
  if (site) ARoll->SetRollSite(nullptr);
  if (detailed && site && As<IKxRollSite>(site)->GetAsyncMode()) site = nullptr;
  if (!site) {
    Ref<IInterface> created = AContext->CreateContextualObject(ARoll->SiteClassID());
    if (!created) throw EIntfCastError(SIntfCastError);
    site = As<IKxSite>(created);
  }
  TObject* answerObject = AParams->ParamAsObject(u"_AsyncRequestObject", nullptr);
  // Keeps its default when the context offers no current slot, and the comparison with TGUID()
  // further down then rules out docking.
  TGUID slotId{};
  Ref<IKxContextItems> lookup;
  if (Supports<IKxContextItems>(AContext, lookup)) {
    Ref<IKxCurrentSlot> slot;
    if (Supports<IKxCurrentSlot>(lookup->GetService(SID_KxCurrentSlot), slot)) slotId = slot->GetSlotID();
  }
  AParams->GetOrCreateParam(dtInteger, u"_RollMask")->SetAsInteger(ARoll->GetMask());

  // The request.
  Ref<IKxValidateRequest> request;
  {
    TRollSection section(u"KxShowRoll.InitRequest");
    request = Ref<IKxValidateRequest>(MakeRef<TKxValidateRequest>());
    request->SetParams(AParams);
    if (RollLogActive()) LogText(String(u"Before: \r\n\r\n") + request->GetParams()->ShowValues());
    // The site sees the request only after the parameters are in it and may change them, hence the
    // log entries before and after.
    site->InitRequest(Ref<IKxSiteRequest>(request));
    if (RollLogActive()) LogText(String(u"After: \r\n\r\n") + request->GetParams()->ShowValues());
  }

  const bool withoutDecision = detailed && AParams->ParamAsBoolean(u"_WithoutDecision", false);
  String siteCommand(ASiteCommand);
  bool result = false;
  Ref<IKxRollSite> rollSite = As<IKxRollSite>(site);
  for (;;) {
    site->VerifyFormExists();
    bool isDetailed = rollSite->GetDetailed();
    if (detailed && !isDetailed) {
      rollSite->SetDetailed(true);
      isDetailed = true;
    }
    // The caller's wish for the detailed view counts in the first round only; after that the
    // site's own state decides.
    detailed = false;
    TRollForm* form = nullptr;
    if (isDetailed) {
      Ref<IKxSiteContainerProvider> provider;
      if (lookup) Supports<IKxSiteContainerProvider>(lookup->GetService(SID_KxSiteContainerProvider), provider);
      // Docking needs a provider, an object to receive the answer and a slot; if one is missing,
      // the detailed view gets its own modal window.
      if (provider && answerObject != nullptr && slotId != TGUID()) {
        DockSite(withoutDecision, site, request, slotId, answerObject, AParams, provider, ARoll, siteCommand);
        // False here means no answer yet: the result reaches the answer object later as
        // WM_KX_ROLLANSWER.
        return false;
      }
      TRollSection section(u"KxShowRoll.NewFormDetailed");
      form = new TRollForm(Application());
      rollSite->DisableCommand();
      if (ARoll->HasSiteCaching()) form->SetRoll(ARoll);
      rollSite->DetailedChanged();
    } else {
      TRollSection section(u"KxShowRoll.NewFormNotDetailed");
      form = new TRollPopupForm(Application());
      if (ARoll->HasSiteCaching()) form->SetRoll(ARoll);
    }
    result = ShowForm(request, site, form, siteCommand, AParentForm, AParams);
    LogText(u"Request.Status: " + String(StatusName(request->GetStatus())));
    if (request->GetStatus() != srsWaiting) break;
    // Another window only for a site that changed its view; otherwise nobody will answer.
    if (rollSite->GetDetailed() == isDetailed) {
      request->Cancel();
      result = false;
      break;
    }
  }
  return result;
}

// ---- Entry points ----

bool ShowRoll(const Ref<IKxContext>& AContext, TCustomForm* AParentForm, const Ref<IKxRoll>& ARoll,
              TKxParameters* AParams, StringView ASiteCommand) {
  if (!Container()) InitializeRolForm();
  Ref<IKxShowRoll> show = As<IKxShowRoll>(Container()->New(u"ShowRoll"));
  return show->Execute(AContext, AParentForm, ARoll, AParams, ASiteCommand);
}

bool ShowRollByCLSID(const Ref<IKxContext>& AContext, TCustomForm* AParentForm, const TGUID& AClassID,
                     TKxParameters* AParams, std::int32_t AMask, StringView ASiteCommand) {
  Ref<IKxRoll> roll = As<IKxRollFactory>(AContext)->GetRoll(AClassID, AMask);
  return ShowRoll(AContext, AParentForm, roll, AParams, ASiteCommand);
}

void InitializeRolForm() {
  if (Container()) return;
  Container() = std::make_unique<TKxSimpleIOC>();
  // The temporary from MakeRef lives until the returned Ref has been built from the raw pointer,
  // so the object is not freed in between.
  Container()->RegisterType(u"ShowRoll", [] { return Ref<IInterface>(static_cast<IKxShowRoll*>(MakeRef<TKxShowRoll>().get())); });
}

// A later ShowRoll fills the container again, while ShowRollContainer returns null until then.
void FinalizeRolForm() { Container().reset(); }

TKxSimpleIOC* ShowRollContainer() { return Container().get(); }

}  // namespace kx
