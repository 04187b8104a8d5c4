/*
 * Manages a tree of frames: a controller owns its frames and its child controllers, and passes
 * frame operations first to the frames and then down to the children. Both contexts are stored
 * here, handed to a frame when it is added and passed on again when they change. Parent and child
 * hold references to each other, so the tree comes apart through Dispose, which also marks the
 * controller as disposed by dropping both lists. After that most operations raise, while removing
 * and disposing again stay silent.
 */
#include "dialogs/uFrameController.h"

#include <memory>

#include "app/uSimpleIOC.h"
#include "dialogs/uFrame.h"
#include "platform/rtl/Format.h"

namespace kx {

namespace {

TKxSimpleIOC& ControllerParts() {
  // Built once, on the first call, and shared by all controllers; the const applies to the
  // pointer, so callers still get a container they can change.
  static const std::unique_ptr<TKxSimpleIOC> container = [] {
    auto ioc = std::make_unique<TKxSimpleIOC>();
    ioc->RegisterType(u"FrameController", [] {
      // The cast picks one interface as the way to IInterface, and the temporary from MakeRef
      // lives until the returned reference holds the object.
      return Ref<IInterface>(static_cast<IKxFrameController*>(MakeRef<TKxFrameController>().get()));
    });
    ioc->RegisterType(u"Frame", [] { return Ref<IInterface>(static_cast<IKxFrame*>(MakeRef<TKxFrame>().get())); });
    return ioc;
  }();
  return *container;
}

}  // namespace

TKxFrameController::TKxFrameController()
    : fControllers(CFxCollectionsFactory<Ref<IKxFrameController>>::NewList()),
      fFrames(CFxCollectionsFactory<Ref<IKxFrame>>::NewList()) {}

// The parent holds its children, so a controller that is being destroyed is in no parent's list.
TKxFrameController::~TKxFrameController() { Release(false); }

// Either list being gone counts as disposed, so this already raises while Release has dropped the
// frames but is still disposing children.
void TKxFrameController::CheckNotDisposed() {
  if (!fFrames || !fControllers) throw EFrameController(u"Was disposed!");
}

// List and count are read again on each pass, because a called frame may remove frames or dispose
// this controller; the loop then ends instead of using a list that is gone.
template <typename F>
void TKxFrameController::ForEachFrame(F AProc) {
  for (int i = 0; fFrames && i < fFrames->GetCount(); ++i) AProc(fFrames->GetItem(i));
}

template <typename F>
void TKxFrameController::ForEachChild(F AProc) {
  for (int i = 0; fControllers && i < fControllers->GetCount(); ++i) AProc(fControllers->GetItem(i));
}

Ref<IKxFrameController> TKxFrameController::New() {
  CheckNotDisposed();
  const Ref<IKxFrameController> child = As<IKxFrameController>(ControllerParts().New(u"FrameController"));
  As<IKxAppContext2>(child)->ConnectToAppContext(fAppContext);
  // Closes a reference cycle, as the child now holds its parent and the parent's list holds the
  // child. Release breaks it from either side.
  As<IKxFrameControllerInjection>(child)->SetFrameController(Ref<IKxFrameController>(this));
  fControllers->Add(child);
  return child;
}

Ref<IKxFrameController> TKxFrameController::New(const String& AName) {
  const Ref<IKxFrameController> child = New();
  As<IKxFrame>(child)->SetName(AName);
  return child;
}

// Does not raise after disposal, since a child may sign off while its parent is being taken apart.
void TKxFrameController::Remove(const Ref<IKxFrameController>& AController) {
  if (fControllers) fControllers->Remove(AController);
}

void TKxFrameController::Remove(const Ref<IKxFrame>& AFrame) {
  if (fFrames) fFrames->Remove(AFrame);
}

// The checks come before any change, so a refused frame leaves the list as it was. With a frame
// "Lines" present, a second "Lines" raises, and so does adding the same frame twice, because its
// own name is found.
void TKxFrameController::Add(const Ref<IKxFrame>& AFrame) {
  CheckNotDisposed();
  if (!AFrame) throw EFrameController(u"Parameter AFrame is nil!");
  const String name = AFrame->GetName();
  if (FindFrame(name))
    throw EFrameController(Format(u"Parameter AFrame with name \"%s\" already exists in Frames collection", {name}));
  fFrames->Add(AFrame);
  // The frame receives the contexts as they stand now; ones set later reach it through InitContext
  // and ConnectToAppContext, so frames may be added before or after these are known.
  As<IKxAppContext2>(AFrame)->ConnectToAppContext(fAppContext);
  As<IKxContextualObject2>(AFrame)->InitContext(fContext);
  As<IKxFrameControllerInjection>(AFrame)->SetFrameController(Ref<IKxFrameController>(this));
}

Ref<IKxFrame> TKxFrameController::Add(const String& AFrameName, const Ref<IKxWinControl>& ADock, const TGUID& ACLSID,
                                      const std::vector<Ref<IInterface>>& AContexts, TDataSource* ADataSource,
                                      const TGUID& ADataConversionCLSID, const Ref<IKxFrameDataStamp>& ADataStamp) {
  const Ref<IKxFrame> frame = As<IKxFrame>(ControllerParts().New(u"Frame"));
  // The name has to be set before Add(frame) at the end, which looks for duplicates by it.
  frame->SetName(AFrameName);
  const Ref<IKxFrameSetup> setup = As<IKxFrameSetup>(frame);
  setup->SetDock(ADock);
  setup->SetCLSID(ACLSID);
  setup->SetDataSource(ADataSource);
  setup->GetFrameContext()->Add(AContexts);
  setup->SetDataConversionCLSID(ADataConversionCLSID);
  setup->SetDataStamp(ADataStamp);
  Add(frame);
  return frame;
}

void TKxFrameController::SetIsInteractive(bool AValue) {
  CheckNotDisposed();
  fIsInteractive = AValue;
  ForEachChild([&](const Ref<IKxFrameController>& c) { c->SetIsInteractive(AValue); });
}

namespace {

// A frame without a dock counts as not visible, so neither FormShow nor Activate activates it.
bool DockOnVisiblePage(const Ref<IKxFrame>& AFrame) {
  const Ref<IKxWinControl> dock = As<IKxFrameSetup>(AFrame)->GetDock();
  return dock && dock->IsOnVisiblePage();
}

}  // namespace

// Ignores fIsInteractive and skips frames that are already activated, whereas Activate requires
// the flag and calls activated frames again.
void TKxFrameController::FormShow() {
  CheckNotDisposed();
  ForEachFrame([](const Ref<IKxFrame>& f) {
    if (DockOnVisiblePage(f) && !f->GetActivated()) f->Activate();
  });
  ForEachChild([](const Ref<IKxFrameController>& c) { c->FormShow(); });
}

// Searches this controller's own frames only, not those of its children, so the same name may
// occur once in each controller. Returns null when nothing matches; FrameByName raises instead.
Ref<IKxFrame> TKxFrameController::FindFrame(const String& AFrameName) {
  CheckNotDisposed();
  for (int i = 0; i < fFrames->GetCount(); ++i) {
    const Ref<IKxFrame> frame = fFrames->GetItem(i);
    if (frame->GetName() == AFrameName) return frame;
  }
  return nullptr;
}

Ref<IKxFrame> TKxFrameController::FrameByName(const String& AFrameName) {
  const Ref<IKxFrame> frame = FindFrame(AFrameName);
  if (!frame) throw EFrameController(Format(u"Frame with name \"%s\" not found", {AFrameName}));
  return frame;
}

// The flag guards only this controller's frames. With it false the children are still called, and
// each decides by its own flag.
void TKxFrameController::Activate() {
  CheckNotDisposed();
  ForEachFrame([&](const Ref<IKxFrame>& f) {
    if (fIsInteractive && DockOnVisiblePage(f)) f->Activate();
  });
  ForEachChild([](const Ref<IKxFrameController>& c) { As<IKxFrame>(c)->Activate(); });
}

// Frames come before children, and an exception from one of them ends the round, leaving the rest
// uncalled. CALL is pasted into both loops, so its arguments are evaluated once for each frame and
// child.
#define KX_EACH_FRAME_AND_CHILD(CALL)                                            \
  CheckNotDisposed();                                                            \
  ForEachFrame([&](const Ref<IKxFrame>& f) { f->CALL; });                        \
  ForEachChild([&](const Ref<IKxFrameController>& c) { As<IKxFrame>(c)->CALL; })

void TKxFrameController::Deactivate() { KX_EACH_FRAME_AND_CHILD(Deactivate()); }
void TKxFrameController::Refresh() { KX_EACH_FRAME_AND_CHILD(Refresh()); }
void TKxFrameController::ResetToDefault() { KX_EACH_FRAME_AND_CHILD(ResetToDefault()); }
void TKxFrameController::Resync() { KX_EACH_FRAME_AND_CHILD(Resync()); }
void TKxFrameController::SetFirstFocus() { KX_EACH_FRAME_AND_CHILD(SetFirstFocus()); }
void TKxFrameController::LoadProperties(TKxParameters* ACrate) { KX_EACH_FRAME_AND_CHILD(LoadProperties(ACrate)); }
// All frames and children write into the same crate, one after another.
void TKxFrameController::SaveProperties(TKxParameters* ACrate) { KX_EACH_FRAME_AND_CHILD(SaveProperties(ACrate)); }
void TKxFrameController::SetReadOnly(bool AReadOnly) { KX_EACH_FRAME_AND_CHILD(SetReadOnly(AReadOnly)); }

#undef KX_EACH_FRAME_AND_CHILD

void TKxFrameController::DatasetChangedOn(TDataSource* ADataSource, const Ref<IKxDatasetEvents>& ADataset) {
  CheckNotDisposed();
  ForEachFrame([&](const Ref<IKxFrame>& f) { As<IKxFrame2>(f)->DatasetChangedOn(ADataSource, ADataset); });
  ForEachChild(
      [&](const Ref<IKxFrameController>& c) { As<IKxFrame2>(c)->DatasetChangedOn(ADataSource, ADataset); });
}

// A group of frames has no single answer here, so code that treats a controller as an IKxFrame
// must not ask for these two states.
bool TKxFrameController::GetActivated() { throw EFrame(u"The method is not intended to call."); }
bool TKxFrameController::GetReadOnly() { throw EFrame(u"The method is not intended to call."); }

// AFocused is both input and result: the first frame that sets it ends the search. If the second
// of three frames takes the focus, the third and all children are left alone, which matters
// because trying a hidden frame activates it.
void TKxFrameController::FocusControl(TDataSource* ADataSource, const String& AFieldName, bool& AFocused) {
  if (AFocused) return;
  CheckNotDisposed();
  for (int i = 0; !AFocused && fFrames && i < fFrames->GetCount(); ++i)
    fFrames->GetItem(i)->FocusControl(ADataSource, AFieldName, AFocused);
  for (int i = 0; !AFocused && fControllers && i < fControllers->GetCount(); ++i)
    As<IKxFrame>(fControllers->GetItem(i))->FocusControl(ADataSource, AFieldName, AFocused);
}

// The first refusal decides, and later frames are not asked. A controller with no frames or
// children may be left.
bool TKxFrameController::CanLeave() {
  CheckNotDisposed();
  for (int i = 0; fFrames && i < fFrames->GetCount(); ++i)
    if (!fFrames->GetItem(i)->CanLeave()) return false;
  for (int i = 0; fControllers && i < fControllers->GetCount(); ++i)
    if (!As<IKxFrame>(fControllers->GetItem(i))->CanLeave()) return false;
  return true;
}

void TKxFrameController::InitContext(const Ref<IKxContext>& AContext) {
  CheckNotDisposed();
  fContext = AContext;
  ForEachFrame([&](const Ref<IKxFrame>& f) { As<IKxContextualObject2>(f)->InitContext(AContext); });
  ForEachChild([&](const Ref<IKxFrameController>& c) { As<IKxContextualObject2>(c)->InitContext(AContext); });
}

void TKxFrameController::ConnectToAppContext(Ref<IKxApplicationContext> AAppContext) {
  CheckNotDisposed();
  fAppContext = AAppContext;
  ForEachFrame([&](const Ref<IKxFrame>& f) { As<IKxAppContext2>(f)->ConnectToAppContext(fAppContext); });
  ForEachChild([&](const Ref<IKxFrameController>& c) { As<IKxAppContext2>(c)->ConnectToAppContext(fAppContext); });
}

void TKxFrameController::Dispose() { Release(true); }

// The destructor passes false, because making a counted reference to an object under destruction
// would be wrong and no parent lists it by then. Each part is dropped as it is done, so a second
// call finds nothing left to do.
void TKxFrameController::Release(bool AFromParentToo) {
  if (fParentController) {
    // The local reference keeps the parent alive during Remove, even though the field is already
    // cleared.
    const Ref<IKxFrameController> parent = std::move(fParentController);
    fParentController = nullptr;
    if (AFromParentToo) parent->Remove(Ref<IKxFrameController>(this));
  }
  if (fFrames) {
    while (fFrames->GetCount() > 0) {
      const Ref<IKxFrame> frame = fFrames->GetItem(0);
      // Taken out before Dispose, so a frame that reacts by removing itself cannot disturb the
      // loop, and one whose Dispose raises is not met again.
      fFrames->Delete(0);
      As<IKxDisposable>(frame)->Dispose();
    }
    fFrames = nullptr;
  }
  if (fControllers) {
    while (fControllers->GetCount() > 0) {
      const Ref<IKxFrameController> child = fControllers->GetItem(0);
      // The child's own Dispose calls back into Remove here, and by then the list no longer holds
      // it.
      fControllers->Delete(0);
      As<IKxDisposable>(child)->Dispose();
    }
    fControllers = nullptr;
  }
  fAppContext = nullptr;
  fContext = nullptr;
}

}  // namespace kx
