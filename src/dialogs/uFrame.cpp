/*
 * Implements a frame as a shell whose real content is made on the first activation. The shell
 * hands calls such as Refresh and SetName to its current behaviour, passing the content along;
 * there is one behaviour for the time before creation, one while visible and one after a
 * successful Deactivate. Until creation, a null frame stands in for the content. TNewAndDock keeps
 * the class ID, dock, data source and contexts and builds the content from them, so they must be
 * set before Activate. Choosing another class ID takes the shell back to its initial state.
 */
#include "dialogs/uFrame.h"

#include <memory>

#include "app/uSimpleIOC.h"
#include "backend/uBackendContext.h"
#include "dialogs/uFrameActivateEvent.h"
#include "dialogs/uFrameBehaviorNotCreated.h"
#include "dialogs/uFrameBehaviorNotVisible.h"
#include "dialogs/uFrameBehaviorVisible.h"
#include "dialogs/uFrameContextContainer.h"
#include "dialogs/uFrameNull.h"
#include "persist/uKxParameters.h"
#include "platform/db/DB.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

namespace {

const String kFramesMember = u"Frames";

// The parts every frame gets; registered once, never replaced.
TKxSimpleIOC& FrameParts() {
  // Built on the first call and kept for the rest of the program; C++ guarantees that a function's
  // static is initialised once even with several threads.
  static const std::unique_ptr<TKxSimpleIOC> container = [] {
    auto ioc = std::make_unique<TKxSimpleIOC>();
    // The temporary Ref lives until the return expression ends, so the returned Ref holds the
    // object before the temporary lets go. The same holds for the registrations below.
    ioc->RegisterType(u"NewAndDock", [] { return Ref<IInterface>(static_cast<TKxFrame::INewAndDock*>(
                                              MakeRef<TKxFrame::TNewAndDock>().get())); });
    ioc->RegisterType(u"NullFrame",
                      [] { return Ref<IInterface>(static_cast<IKxFrame*>(MakeRef<TKxNullFrame>().get())); });
    ioc->RegisterType(u"ActivateEvent", [] {
      return Ref<IInterface>(static_cast<IKxFrameActivateEvent*>(MakeRef<TKxFrameActivateEvent>().get()));
    });
    ioc->RegisterType(u"BehaviorNotCreated", [] {
      return Ref<IInterface>(static_cast<IKxFrameBehavior*>(MakeRef<TKxFrameBehaviorNotCreated>().get()));
    });
    ioc->RegisterType(u"BehaviorVisible", [] {
      return Ref<IInterface>(static_cast<IKxFrameBehavior*>(MakeRef<TKxFrameBehaviorVisible>().get()));
    });
    ioc->RegisterType(u"BehaviorNotVisible", [] {
      return Ref<IInterface>(static_cast<IKxFrameBehavior*>(MakeRef<TKxFrameBehaviorNotVisible>().get()));
    });
    return ioc;
  }();
  return *container;
}

TKxSimpleIOC& NewAndDockParts() {
  static const std::unique_ptr<TKxSimpleIOC> container = [] {
    auto ioc = std::make_unique<TKxSimpleIOC>();
    ioc->RegisterType(u"FrameContext", [] {
      return Ref<IInterface>(static_cast<IKxFrameContextContainer*>(MakeRef<TKxFrameContextContainer>().get()));
    });
    return ioc;
  }();
  return *container;
}

// The name selects the registration and T is the interface then asked of the new object, so the
// two must fit together.
template <typename T>
Ref<T> NewPart(TKxSimpleIOC& AContainer, const String& AName) {
  return As<T>(AContainer.New(AName));
}

}  // namespace

// ---- TKxFrame

TKxFrame::TKxFrame() {
  TKxSimpleIOC& parts = FrameParts();
  // Made first because one activate event is shared by all three behaviours and by fNewAndDock; a
  // state set through one of them is seen by the others.
  fActivateEvent = NewPart<IKxFrameActivateEvent>(parts, u"ActivateEvent");
  fBehaviorNotCreated = NewPart<IKxFrameBehavior>(parts, u"BehaviorNotCreated");
  fBehaviorNotCreated->SetActivateEvent(fActivateEvent);
  fBehaviorNotVisible = NewPart<IKxFrameBehavior>(parts, u"BehaviorNotVisible");
  fBehaviorNotVisible->SetActivateEvent(fActivateEvent);
  fBehaviorVisible = NewPart<IKxFrameBehavior>(parts, u"BehaviorVisible");
  fBehaviorVisible->SetActivateEvent(fActivateEvent);
  fBehavior = fBehaviorNotCreated;
  fFrame = NewPart<IKxFrame>(parts, u"NullFrame");
  fNewAndDock = NewPart<INewAndDock>(parts, u"NewAndDock");
  fNewAndDock->SetActivateEvent(fActivateEvent);
  // The handler calls back into this object through a plain pointer and may also be held by a data
  // set's events, so Dispose disposes it instead of only dropping the reference.
  fHandlerOnAfterScroll =
      MakeRef<TKxDataSetNotifyEventHandler>(neAfterScroll, true, TDataSetNotifyEvent::Of<&TKxFrame::AfterScroll>(this));
}

TKxFrame::~TKxFrame() { Dispose(); }

// Only the shell's own reference to the content is dropped here; fNewAndDock has another and
// disposes the content. Inside the class, Dispose means this method, hence the full ::kx::Dispose
// for the helper template.
void TKxFrame::Dispose() {
  fActivateEvent = nullptr;
  fFrame = nullptr;
  ::kx::Dispose<IKxDataSetNotifyEventHandler>::Now(fHandlerOnAfterScroll);
  ::kx::Dispose<INewAndDock>::Now(fNewAndDock);
}

// Scrolling goes through the current behaviour, so its effect depends on the frame's state.
void TKxFrame::AfterScroll(TDataSet*) { fBehavior->Refresh(fFrame.get()); }

Ref<IKxFrameSetup> TKxFrame::Setup() { return As<IKxFrameSetup>(fNewAndDock); }

// The key joins the dock's path and the frame's name: "Main" and "Items" give "Main.Items", and
// without a dock the key is ".Items". Renaming or moving the frame therefore leads to a different
// settings entry.
String TKxFrame::SettingsKey() {
  const Ref<IKxWinControl> dock = GetDock();
  const String path = dock ? dock->TabbedParentPath() : String();
  return path + u"." + GetName();
}

void TKxFrame::Activate() {
  // On the first activation this replaces the null frame in fFrame with the real content; later it
  // returns at once. If it throws, the behaviour below has not been switched yet.
  fNewAndDock->Execute(fFrame);
  // Switched before the steps below, so that a call coming back into the frame during them, such
  // as AfterScroll, already meets the visible behaviour.
  fBehavior = fBehaviorVisible;
  fActivateEvent->SetName(fFrame.get());
  As<IKxFrameForm>(fFrame)->ActivateDataSource();
  // The name is passed on before the settings are loaded, and settings and read-only state are
  // applied before the refresh. Focus is chosen once the content has been filled.
  fActivateEvent->LoadProperties(fFrame.get());
  fActivateEvent->SetReadOnly(fFrame.get());
  fActivateEvent->Refresh(fFrame.get());
  fActivateEvent->Resync(fFrame.get());
  fActivateEvent->SetFirstFocus(fFrame.get());
  fBehavior->Activate(fFrame.get());
}

void TKxFrame::Deactivate() {
  // The behaviour may refuse by returning false; the frame then stays in its present state.
  if (fBehavior->Deactivate(fFrame.get())) fBehavior = fBehaviorNotVisible;
}

bool TKxFrame::GetActivated() { return fBehavior == fBehaviorVisible; }
void TKxFrame::Refresh() { fBehavior->Refresh(fFrame.get()); }
String TKxFrame::GetName() { return fBehavior->GetName(fFrame.get()); }
void TKxFrame::SetName(const String& AValue) { fBehavior->SetName(fFrame.get(), AValue); }
void TKxFrame::ResetToDefault() { fBehavior->ResetToDefault(fFrame.get()); }
bool TKxFrame::GetReadOnly() { return fBehavior->GetReadOnly(fFrame.get()); }
void TKxFrame::SetReadOnly(bool AReadOnly) { fBehavior->SetReadOnly(fFrame.get(), AReadOnly); }
bool TKxFrame::CanLeave() { return fBehavior->CanLeave(fFrame.get()); }
void TKxFrame::Resync() { fBehavior->Resync(fFrame.get()); }
void TKxFrame::SetFirstFocus() { fBehavior->SetFirstFocus(fFrame.get()); }

void TKxFrame::FocusControl(TDataSource* ADataSource, const String& AFieldName, bool& AFocused) {
  // The behaviour may switch this frame's state; it must not see a content released meanwhile.
  const Ref<IKxFrame> content = fFrame;
  fBehavior->FocusControl(static_cast<IKxFrame*>(this), content.get(), ADataSource, AFieldName, AFocused);
}

// The settings of all frames share the list "Frames" in the crate, with one inner list per
// SettingsKey. Without a crate the behaviour is still called, with null.
void TKxFrame::LoadProperties(TKxParameters* ACrate) {
  if (ACrate == nullptr) {
    fBehavior->LoadProperties(fFrame.get(), nullptr);
    return;
  }
  TKxParameters* frames = ACrate->GetOrCreateParam(dtList, kFramesMember)->AsList();
  const String key = SettingsKey();
  TKxParameter* entry = frames->ParamByName(key);
  // Conversion runs only when the frame has no entry yet: the converter gets the whole crate as
  // its source and the new, empty list as its target. Once the entry exists, later loads from the
  // same crate skip this.
  if (entry == nullptr) {
    entry = frames->NewFromDataType(dtList, key);
    const TGUID conversion = GetDataConversionCLSID();
    if (!conversion.IsEmpty()) {
      const Ref<IKxClassObjectFactory> factory = As<IKxClassObjectFactory>(GetAppContext());
      As<IKxFrameSettingsConverter>(factory->GetService(conversion))->Convert(ACrate, entry->AsList());
    }
  }
  fBehavior->LoadProperties(fFrame.get(), entry->AsList());
}

void TKxFrame::SaveProperties(TKxParameters* ACrate) {
  Assert(ACrate != nullptr, u"uFrame", __LINE__);
  TKxParameters* frames = ACrate->GetOrCreateParam(dtList, kFramesMember)->AsList();
  // Uses the same list and key as LoadProperties. An entry created here also means that a later
  // load from this crate does no conversion.
  TKxParameters* entry = frames->GetOrCreateParam(dtList, SettingsKey())->AsList();
  fBehavior->SaveProperties(fFrame.get(), entry);
}

void TKxFrame::DatasetChangedOn(TDataSource* ADataSource, const Ref<IKxDatasetEvents>& ADataset) {
  // Changes of other data sources are ignored. For the frame's own source, the scroll handler is
  // attached while it has a data set and taken off the given events once it has none.
  if (ADataSource == nullptr || ADataSource != GetDataSource() || !ADataset) return;
  if (ADataSource->DataSet() != nullptr)
    ADataset->AddEvent(fHandlerOnAfterScroll);
  else
    ADataset->RemoveEvent(fHandlerOnAfterScroll);
}

Ref<IKxWinControl> TKxFrame::GetDock() { return Setup()->GetDock(); }
void TKxFrame::SetDock(const Ref<IKxWinControl>& AValue) { Setup()->SetDock(AValue); }
TDataSource* TKxFrame::GetDataSource() { return Setup()->GetDataSource(); }
void TKxFrame::SetDataSource(TDataSource* AValue) { Setup()->SetDataSource(AValue); }
TGUID TKxFrame::GetCLSID() { return Setup()->GetCLSID(); }

void TKxFrame::SetCLSID(const TGUID& AValue) {
  // This check must agree with the one in TNewAndDock::SetCLSID. Without it, setting the same
  // class would put the null frame back while TNewAndDock kept its content, and its Execute would
  // then return without handing that content over.
  if (AValue == GetCLSID()) return;
  // Behaviour and content are reset before Setup disposes the old content, so calls arriving
  // meanwhile reach the null frame.
  fBehavior = fBehaviorNotCreated;
  fFrame = NewPart<IKxFrame>(FrameParts(), u"NullFrame");
  Setup()->SetCLSID(AValue);
}

Ref<IKxFrameContextContainer> TKxFrame::GetFrameContext() { return Setup()->GetFrameContext(); }
TGUID TKxFrame::GetDataConversionCLSID() { return Setup()->GetDataConversionCLSID(); }
void TKxFrame::SetDataConversionCLSID(const TGUID& AValue) { Setup()->SetDataConversionCLSID(AValue); }
Ref<IKxFrameDataStamp> TKxFrame::GetDataStamp() { return Setup()->GetDataStamp(); }
void TKxFrame::SetDataStamp(const Ref<IKxFrameDataStamp>& AValue) { Setup()->SetDataStamp(AValue); }

Ref<IKxFrameController> TKxFrame::GetFrameController() {
  return As<IKxFrameControllerKeeper>(fNewAndDock)->GetFrameController();
}
void TKxFrame::SetFrameController(const Ref<IKxFrameController>& AValue) {
  As<IKxFrameControllerInjection>(fNewAndDock)->SetFrameController(AValue);
}
Ref<IKxContext> TKxFrame::GetContext() { return As<IKxContextualObject>(fNewAndDock)->GetContext(); }

// TNewAndDock keeps the context for content made later, and the present content gets it directly.
// Before activation that is the null frame, so it must offer this interface as well.
void TKxFrame::InitContext(const Ref<IKxContext>& AContext) {
  As<IKxContextualObject2>(fNewAndDock)->InitContext(AContext);
  As<IKxContextualObject2>(fFrame)->InitContext(AContext);
}

Ref<IKxApplicationContext> TKxFrame::GetAppContext() { return As<IKxAppContext>(fNewAndDock)->GetAppContext(); }

void TKxFrame::ConnectToAppContext(Ref<IKxApplicationContext> AAppContext) {
  As<IKxAppContext2>(fNewAndDock)->ConnectToAppContext(AAppContext);
  As<IKxAppContext2>(fFrame)->ConnectToAppContext(AAppContext);
}

// ---- TKxFrame::TNewAndDock

TKxFrame::TNewAndDock::TNewAndDock()
    : fFrameContext(NewPart<IKxFrameContextContainer>(NewAndDockParts(), u"FrameContext")) {}

TKxFrame::TNewAndDock::~TNewAndDock() { Dispose(); }

void TKxFrame::TNewAndDock::ReleaseFrame() {
  if (fFrame) {
    // Other holders, the shell among them, may still refer to the content, so it is disposed
    // explicitly. The local reference keeps it alive during that call.
    const Ref<IKxFrameForm> form = fFrame;
    As<IKxDisposable>(form)->Dispose();
  }
  fFrame = nullptr;
}

void TKxFrame::TNewAndDock::SetCLSID(const TGUID& AValue) {
  if (AValue == fCLSID) return;
  ReleaseFrame();
  fCLSID = AValue;
}

void TKxFrame::TNewAndDock::Dispose() {
  // The content goes first, while the data source, dock and contexts it was given are still held
  // here.
  ReleaseFrame();
  fDataStamp = nullptr;
  fFrameContext = nullptr;
  fFrameController = nullptr;
  fDataSource = nullptr;
  fActivateEvent = nullptr;
  fDock = nullptr;
  fContext = nullptr;
  fAppContext = nullptr;
}

void TKxFrame::TNewAndDock::Execute(Ref<IKxFrame>& AFrame) {
  // Content is made once per class ID; ReleaseFrame clears fFrame and so lets the next call build
  // again.
  if (fFrame) return;
  const TGUID clsid = fCLSID;
  if (clsid.IsEmpty()) throw ENewAndDock(u"Parameter ACLSID must be specified");
  const Ref<IKxClassObjectFactory> factory = As<IKxClassObjectFactory>(fAppContext);
  fFrame = As<IKxFrameForm>(factory->GetService(clsid));
  As<IKxFrameControllerInjection>(fFrame)->SetFrameController(fFrameController);
  fFrame->SetFrameContext(fFrameContext);
  Ref<IKxAppContext2> appContext2;
  // Both context interfaces are optional: content without them is used as it is, whereas the
  // controller interface above is requested outright.
  if (Supports<IKxAppContext2>(fFrame, appContext2)) appContext2->ConnectToAppContext(fAppContext);
  Ref<IKxContextualObject2> contextual2;
  if (Supports<IKxContextualObject2>(fFrame, contextual2)) contextual2->InitContext(fContext);
  // Docking and the data source come after the contexts, and AfterDocked runs only when both are
  // in place.
  fFrame->Dock(fDock);
  fFrame->SetDataSource(fDataSource);
  fFrame->AfterDocked();
  fActivateEvent->SwitchRefreshOn();
  // Handed over last, so if a step above throws, the caller keeps the frame it had.
  AFrame = As<IKxFrame>(fFrame);
}

}  // namespace kx
