/*
 * Lets scripts hold native objects in variants that count references and free the object when the
 * last one goes. VarARCFromObject packs the instance pointer and a new TARCInfo record into a
 * custom variant; TARCDataVariantType then raises the count on Copy, lowers it on Clear and passes
 * a record whose total is zero to TARCInfo::Drop. A component also gets a guard, which reports its
 * destruction by others so that later casts raise an error instead of giving out a dead address.
 * Per-thread scripting contexts supply the callstack text stored in each record.
 * InitializeKRLScripting must run before an ARC variant is made.
 */
#include "core/uKRLScripting.h"

#include <execinfo.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/KxAppServices.h"
#include "core/KxFinalizers.h"
#include "core/KxInterfacedObjects.h"
#include "core/iRtti.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/ThreadLocal.h"

namespace kx {

namespace kx_krl_scripting {

constexpr std::size_t kInitialStackLength = 100;
constexpr std::size_t kStackGrowth = 9;
constexpr std::size_t kInstanceOffset = 2;
// With 8-byte pointers the instance fills bytes 2 to 9, so the record pointer follows at 10.
constexpr std::size_t kInfoOffset = 10;

std::atomic<bool> gARCScripting{true};
std::atomic<bool> gUseAfterFreeCheck{false};
std::unique_ptr<TARCDataVariantType> gVariantType;

thread_local TThreadLocal<std::unique_ptr<TScriptingContext>> tContext;

void FinalizeThreadScriptingContext() { tContext.Reset(); }

// The [Client] extension of the root context; nil before the context subsystem starts.
Ref<IKxKestrelClientACe> ClientConfiguration() {
  Ref<IKxApplicationContext> root = ApplicationContext();
  if (!root) return nullptr;
  return As<IKxKestrelClientACe>(root);
}

// Lifetime bookkeeping must not fail because a log did.
void LogARC(TKxFineLogLevel ALevel, const std::function<String()>& AText) noexcept {
  try {
    CFxLog::Log(ARCScriptingLog(), ALevel, AText);
  } catch (...) {
  }
}

String Address(const void* APointer) {
  return Format(u"%x", {static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(APointer))});
}

// The calling thread's own stack, read without stopping it.
String CurrentThreadCallstack() {
  void* frames[64];
  const int count = backtrace(frames, 64);
  char** symbols = backtrace_symbols(frames, count);
  String text;
  // Entry 0 is this function and is left out. The symbols share one allocated block, released by a
  // single free; when that allocation fails, raw addresses are printed instead.
  for (int i = 1; i < count; ++i) {
    if (!text.empty()) text += u"\r\n";
    text += symbols != nullptr ? Utf8ToString(symbols[i]) : Address(frames[i]);
  }
  std::free(symbols);
  return text;
}

// The free procedure used when the caller gives none. An object with live interface references is
// left alone, a TKRLInterfacedObject goes through its own Free, and the rest are deleted.
void DefaultARCFree(TObject* AInstance) {
  if (auto* counted = dynamic_cast<TInterfacedObject*>(AInstance)) {
    // References through interfaces keep the object; their last release frees it.
    if (counted->RefCount() != 0) return;
    if (auto* guarded = dynamic_cast<TKRLInterfacedObject*>(counted)) {
      guarded->Free();
      return;
    }
  }
  delete AInstance;
}

}  // namespace kx_krl_scripting

using namespace kx_krl_scripting;

// ---- TScriptingContext ----

TScriptingContext::TScriptingContext(std::int32_t AScriptingStackCount)
    : fScriptingStackCount(AScriptingStackCount), fCallstack(kInitialStackLength), fFrameStack(kInitialStackLength) {}

void TScriptingContext::PushFrame(StringView ASource, StringView APos, StringView AFunc) {
  const std::int32_t top = fFrameStackTop + 1;
  // Checked before the top moves, so a push refused here must not be matched by a PopFrame.
  if (top > fScriptingStackCount) throw EScriptingStackOverflow(SScriptingStackOverflow, {fScriptingStackCount});
  fFrameStackTop = top;
  // Slots are added nine at a time: with 100 slots, a push to index 100 makes 109.
  if (static_cast<std::size_t>(top) >= fFrameStack.size()) fFrameStack.resize(fFrameStack.size() + kStackGrowth);
  fFrameStack[static_cast<std::size_t>(top)] = TFrame{String(ASource), String(APos), String(AFunc)};
}

void TScriptingContext::PopFrame() {
  if (fFrameStackTop >= 0) --fFrameStackTop;
}

void TScriptingContext::PushCallstack(std::function<String()> AInfo) {
  const std::int32_t top = fCallstackTop + 1;
  if (static_cast<std::size_t>(top) >= fCallstack.size()) fCallstack.resize(fCallstack.size() + kStackGrowth);
  // The current frame index is stored with the entry, so Callstack can still name that frame after
  // deeper ones are pushed. The text is built only when Callstack asks for it.
  fCallstack[static_cast<std::size_t>(top)] = TCallstack{std::move(AInfo), fFrameStackTop};
  fCallstackTop = top;
}

void TScriptingContext::PopCallstack() {
  if (fCallstackTop < 0) return;
  // Emptying the slot releases the closure and whatever it captured, which would otherwise live
  // until the slot is reused.
  fCallstack[static_cast<std::size_t>(fCallstackTop)] = TCallstack{};
  --fCallstackTop;
}

String TScriptingContext::Callstack() const {
  String result;
  for (std::int32_t i = 0; i <= fCallstackTop; ++i) {
    const TCallstack& entry = fCallstack[static_cast<std::size_t>(i)];
    String line;
    // The closures come from callers; an exception from one becomes that entry's line, so the rest
    // of the stack is still reported.
    try {
      line = u"\r\n" + GetFrameInfo(entry.FrameIndex) + u" " + (entry.CallstackInfo ? entry.CallstackInfo() : String());
    } catch (const Exception& e) {
      line = u"\r\n" + Format(u"Exception: %s", {e.Message()});
    } catch (const std::exception& e) {
      line = u"\r\n" + Format(u"Exception: %s", {Utf8ToString(e.what())});
    }
    // Inserting at the front puts the newest entry first and the outermost last.
    result.insert(0, line);
  }
  return result;
}

String TScriptingContext::GetFrameInfo(int AIndex) const {
  if (AIndex < 0 || static_cast<std::size_t>(AIndex) >= fFrameStack.size()) return String();
  const TFrame& frame = fFrameStack[static_cast<std::size_t>(AIndex)];
  return Format(u"%s (%s): ", {frame.Func, frame.Source});
}

TScriptingContext& ScriptingContext() {
  std::unique_ptr<TScriptingContext>& context = tContext.Get();
  if (!context) {
    Ref<IKxKestrelClientACe> client = ClientConfiguration();
    const std::int32_t limit = client ? client->ScriptingStackCount() : ScriptingStackCountDefault;
    context = std::make_unique<TScriptingContext>(limit);
  }
  return *context;
}

// ---- observers ----

TARCObserver::TARCObserver(TARCObservers* AOwner, TARCObserverNotify AOnNotify)
    : fOwner(AOwner), fOnNotify(std::move(AOnNotify)) {
  if (fOwner != nullptr) fOwner->Attach(this);
}

TARCObserver::~TARCObserver() {
  if (fOwner != nullptr) fOwner->Detach(this);
}

// The list owns its observers. Clearing fOwner first stops each destructor from calling Detach on
// the list being destroyed.
TARCObservers::~TARCObservers() {
  std::vector<TARCObserver*> observers = std::move(fObservers);
  for (TARCObserver* observer : observers) {
    observer->fOwner = nullptr;
    delete observer;
  }
}

TARCObserver* TARCObservers::New(TARCObserverNotify AOnNotify) { return new TARCObserver(this, std::move(AOnNotify)); }

void TARCObservers::Attach(TARCObserver* AObserver) {
  if (std::find(fObservers.begin(), fObservers.end(), AObserver) == fObservers.end()) fObservers.push_back(AObserver);
}

void TARCObservers::Detach(TARCObserver* AObserver) {
  auto it = std::find(fObservers.begin(), fObservers.end(), AObserver);
  if (it != fObservers.end()) fObservers.erase(it);
}

void TARCObservers::Notify(TObject* AInstance) {
  // An observer may detach itself (or others) while it is told: walk a copy.
  const std::vector<TARCObserver*> observers = fObservers;
  for (TARCObserver* observer : observers) {
    // An observer gone from the live list may already be deleted, so this test must come before
    // the pointer is used.
    if (std::find(fObservers.begin(), fObservers.end(), observer) == fObservers.end()) continue;
    try {
      if (observer->fOnNotify) observer->fOnNotify(AInstance);
    } catch (...) {
    }
  }
}

// ---- TARCInfo ----

PARCInfo TARCInfo::New(TObject* AInstance, TARCFreeProc AARCFreeProc) {
  auto info = std::make_unique<TARCInfo>();
  info->fRefCounter = 1;
  info->fARCFreeProc = std::move(AARCFreeProc);
  info->fInstance = AInstance;
  TScriptingContext& context = ScriptingContext();
  // The text is taken now, because the script stack will have moved on by the time an error needs
  // it.
  info->fScriptingCallstack = context.Callstack();
  info->fScriptingType = context.fLastNewType;
  Ref<IKxKestrelClientACe> client = ClientConfiguration();
  if (client && client->GetScriptingARCELogCallstackWhenCreated()) info->fCallstack = CurrentThreadCallstack();
  if (auto* component = dynamic_cast<TComponent*>(AInstance))
    info->fARCGuard = new TARCGuardComponent(component, info.get());
  if (AInstance != nullptr) {
    info->fClassName = AInstance->ClassName();
    // Its collection frees a collection item.
    if (dynamic_cast<TCollectionItem*>(AInstance) != nullptr) info->Expropriate();
  }
  return info.release();
}

// A reference to a grouped record also counts for each record above it, so the topmost one holds
// the group's total. With a member at 1 under a root at 3, one more copy gives 2 and 4.
void TARCInfo::IncRefCounter() {
  for (PARCInfo info = this; info != nullptr; info = info->fGroupInfo) ++info->fRefCounter;
}

void TARCInfo::DecRefCounter() {
  for (PARCInfo info = this; info != nullptr; info = info->fGroupInfo) --info->fRefCounter;
}

std::int32_t TARCInfo::EffectiveRefCount() const {
  const TARCInfo* info = this;
  while (info->fGroupInfo != nullptr) info = info->fGroupInfo;
  return info->fRefCounter;
}

void TARCInfo::NotifyFree(TObject* AInstance) {
  if (fFreeObservers) fFreeObservers->Notify(AInstance);
}

// For a grouped record only the topmost instance is passed to its free procedure. The recursion
// gets there first, then the records are deleted on the way back; a member's own instance is not
// freed here.
void TARCInfo::Drop(PARCInfo AInfo) {
  if (AInfo->fGroupInfo != nullptr) {
    Drop(AInfo->fGroupInfo);
  } else {
    // An owned component stays, and so does its record: the guard frees it with the component.
    if (AInfo->fARCGuard != nullptr && AInfo->fARCGuard->IsOwned()) return;
    if (TObject* instance = AInfo->fInstance) {
      const String className = AInfo->fClassName;
      // A failure in here is swallowed, so DropInfo below still runs and the record does not leak.
      try {
        if (AInfo->fInstanceIsReleased) {
          LogARC(llText, [&] { return Format(u"instance of type %0:s already released", {className}); });
        } else if (AInfo->fExpropriated) {
          LogARC(llText,
                 [&] { return Format(u"instance of type %0:s is expropriated from freeing by ARC", {className}); });
        } else {
          // Observers are told while the instance still exists.
          AInfo->NotifyFree(instance);
          // Freeing the component makes it notify its guard. With fARCInfo cleared the guard
          // ignores that, so the record is not released a second time.
          if (AInfo->fARCGuard != nullptr) AInfo->fARCGuard->fARCInfo = nullptr;
          LogARC(llText, [&] {
            return Format(u"arc free instance %0:x: %1:s",
                          {static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(instance)), className});
          });
          if (AInfo->fARCFreeProc) AInfo->fARCFreeProc(instance);
        }
      } catch (...) {
      }
    }
  }
  DropInfo(AInfo);
}

void TARCInfo::DropInfo(PARCInfo AInfo) {
  AInfo->fClassName.clear();
  AInfo->fFreeObservers.reset();
  delete std::exchange(AInfo->fARCGuard, nullptr);
  delete AInfo;
}

// Reached when a guarded component is destroyed by something other than Drop. With references
// left, the record stays and is marked so that CastTo refuses it. At zero, as after Drop spared an
// owned component, the record has no variant left to release it and goes now.
void TARCInfo::ReleasedByARCGuard(PARCInfo AInfo, TObject* AInstance) {
  // The guard is still running its Notification, so DropInfo must not find and delete it.
  AInfo->fARCGuard = nullptr;
  AInfo->NotifyFree(AInstance);
  if (AInfo->EffectiveRefCount() != 0) {
    AInfo->MarkAsReleased();
    return;
  }
  DropInfo(AInfo);
}

String TARCInfo::ScriptingInfo() const {
  return Format(u"Scripting type: %0:s", {fScriptingType}) + u"\r\n" + u"Scripting callstack when created:" + u"\r\n" +
         fScriptingCallstack;
}

String TARCInfo::DebugInfo() const {
  const bool owned = fARCGuard != nullptr && fARCGuard->IsOwned();
  String text = Format(u"ARC: class: %0:s, rc: %1:d, owned: %2:s", {fClassName, fRefCounter, BoolToStr(owned)});
  if (fExpropriated) text += u", ownership expropriated";
  if (fInstanceIsReleased) text += u", already released !!!";
  if (!fCallstack.empty()) text += u"\r\n" + String(u"callstack when created:") + u"\r\n" + fCallstack;
  return text;
}

// ---- TARCGuardComponent ----

const TClassInfo& TARCGuardComponent::StaticClassInfo() {
  static const TClassInfo info(u"TARCGuardComponent", &TComponent::StaticClassInfo());
  return info;
}

TARCGuardComponent::TARCGuardComponent(TComponent* AGuardedComponent, PARCInfo AARCInfo)
    : TComponent(nullptr), fARCInfo(AARCInfo), fGuardedComponent(AGuardedComponent) {
  fGuardedText = ComponentText(AGuardedComponent);
  if (AGuardedComponent != nullptr) AGuardedComponent->FreeNotification(this);
  LogARC(llSeriousText, [&] { return Format(u"create guard for %0:s", {fGuardedText}); });
}

TARCGuardComponent::~TARCGuardComponent() {
  LogARC(llSeriousText, [&] { return Format(u"guard destroyed %0:s", {fGuardedText}); });
}

// A component with an owner or a parent component is left for that one to free, so Drop spares it.
bool TARCGuardComponent::IsOwned() const {
  return fGuardedComponent != nullptr &&
         (fGuardedComponent->Owner() != nullptr || fGuardedComponent->GetParentComponent() != nullptr);
}

String TARCGuardComponent::ComponentText(const TComponent* AComponent) const {
  if (AComponent == nullptr) return u"nil";
  // The watched component may be half destroyed when it reports: its text is the one it had.
  if (AComponent == fGuardedComponent && !fGuardedText.empty()) return fGuardedText;
  return Format(
      u"instance %0:x of type %1:s",
      {static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(static_cast<const TObject*>(AComponent))),
       AComponent->ClassName()});
}

void TARCGuardComponent::Notification(TComponent* AComponent, TOperation AOperation) {
  LogARC(llSeriousText, [&] {
    return Format(u"guard notification for %0:s, operation %1:s",
                  {ComponentText(AComponent), CFxRTTI::EnumName(TypeInfoOf<TOperation>(), AOperation)});
  });
  TComponent::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == fGuardedComponent && fARCInfo != nullptr) {
    // The record may be freed below: the guard forgets it first.
    PARCInfo info = std::exchange(fARCInfo, nullptr);
    TARCInfo::ReleasedByARCGuard(info, AComponent);
    // The record no longer points at this guard, so DropInfo won't delete it; the component
    // becomes its owner instead.
    AComponent->InsertComponent(this);
    LogARC(llSeriousText, [&] { return Format(u"guard notified of freeing %0:s", {ComponentText(AComponent)}); });
  }
}

// ---- TARCDataVariantType ----

TObject* TARCDataVariantType::InstanceOf(const TVarData& V) {
  TObject* instance = nullptr;
  // Copied bytewise because the offset is not aligned for a pointer.
  std::memcpy(&instance, V.Bytes() + kInstanceOffset, sizeof instance);
  return instance;
}

PARCInfo TARCDataVariantType::InfoOf(const TVarData& V) {
  PARCInfo info = nullptr;
  std::memcpy(&info, V.Bytes() + kInfoOffset, sizeof info);
  return info;
}

// Accepts an ARC value or a byte and leaves its type unchanged, so CompareOp has to handle both on
// either side.
bool TARCDataVariantType::LeftPromotion(const TVarData& V, TVarOp, TVarType& ARequiredVarType) {
  if (V.VType != VarType() && V.VType != varByte) return false;
  ARequiredVarType = V.VType;
  return true;
}

bool TARCDataVariantType::RightPromotion(const TVarData& V, TVarOp, TVarType& ARequiredVarType) {
  if (V.VType != VarType() && V.VType != varByte) return false;
  ARequiredVarType = V.VType;
  return true;
}

void TARCDataVariantType::CastTo(TVarData& ADest, const TVarData& ASource, TVarType AVarType) {
  if (ASource.VType != VarType()) RaiseCastError();
  if (PARCInfo info = InfoOf(ASource)) {
    auto describe = [info](StringView AMessage) {
      return String(AMessage) + u"\r\n\r\n" + info->ScriptingInfo() + u"\r\n\r\n" + info->DebugInfo();
    };
    // This check depends on its switch, while an instance already released is refused regardless.
    if (ARCUseAfterScriptingFreeCheck() && info->fScriptingFreeCalled)
      throw EVariantARCUseAfterScriptingFreeCall(describe(SARCUseAfterScriptingFreeCall));
    if (info->fInstanceIsReleased) throw EVariantARCUseAfterInstanceRelease(describe(SARCUseAfterInstanceRelease));
  }
  if (AVarType != varInt64) throw EVariantARCUnsupportedCastTo(SARCUnsupportedCastTo, {static_cast<int>(AVarType)});
  VarDataInit(ADest);
  ADest.VType = varInt64;
  // The Int64 is a bare address and holds no count, so it is good only while something else keeps
  // the instance alive.
  ADest.VInt64 = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(InstanceOf(ASource)));
}

void TARCDataVariantType::Clear(TVarData& V) {
  if (PARCInfo info = InfoOf(V)) {
    info->DecRefCounter();
    // At a total of zero the whole chain is dropped; a grouped record whose own count is zero
    // loses only itself; otherwise everything stays. For example, a member at 1 under a root at 3
    // becomes 0 and 2, so just the member's record goes.
    if (info->EffectiveRefCount() == 0)
      TARCInfo::Drop(info);
    else if (info->fRefCounter == 0 && info->fGroupInfo != nullptr)
      TARCInfo::DropInfo(info);
  }
  VarDataInit(V);
}

void TARCDataVariantType::Copy(TVarData& ADest, const TVarData& ASource, bool) {
  // The raw copy overwrites ADest without releasing anything, so ADest must not hold a reference
  // on entry. Both variants then share one record, hence the extra count.
  std::memcpy(ADest.Bytes(), ASource.Bytes(), sizeof(TVarData));
  if (PARCInfo info = InfoOf(ADest)) info->IncRefCounter();
}

bool TARCDataVariantType::CompareOp(const TVarData& ALeft, const TVarData& ARight, TVarOp AOperation) {
  if (AOperation != opCmpEQ && AOperation != opCmpNE) RaiseInvalidOp();
  auto valueOf = [this](const TVarData& V) -> std::uintptr_t {
    if (V.VType == VarType()) return reinterpret_cast<std::uintptr_t>(InstanceOf(V));
    // Comparing with byte 0 therefore tests for a nil instance.
    if (V.VType == varByte) return V.VByte;
    RaiseInvalidOp();
  };
  const bool equal = valueOf(ALeft) == valueOf(ARight);
  return AOperation == opCmpEQ ? equal : !equal;
}

// ---- switches and variant operations ----

bool ARCScriptingSwitch() { return gARCScripting.load(std::memory_order_relaxed); }
void SetARCScriptingSwitch(bool AValue) { gARCScripting.store(AValue, std::memory_order_relaxed); }
bool ARCUseAfterScriptingFreeCheck() { return gUseAfterFreeCheck.load(std::memory_order_relaxed); }
void SetARCUseAfterScriptingFreeCheck(bool AValue) { gUseAfterFreeCheck.store(AValue, std::memory_order_relaxed); }

// varEmpty means that no type is registered, as before InitializeKRLScripting and after
// FinalizeKRLScripting.
TVarType VarARC() { return gVariantType ? gVariantType->VarType() : varEmpty; }

Variant VarARCFromObject(TObject* AInstance) { return VarARCFromObject(AInstance, &DefaultARCFree); }

Variant VarARCFromObject(TObject* AInstance, TARCFreeProc AARCFreeProc) {
  // With the switch off the script gets a plain integer address: no record, no count, and
  // AARCFreeProc is not called.
  if (!ARCScriptingSwitch()) return Variant(static_cast<long long>(reinterpret_cast<std::intptr_t>(AInstance)));
  if (!gVariantType) throw EVariantBadVarTypeError(SVarBadType);
  TVarData data;
  std::memset(static_cast<void*>(&data), 0, sizeof data);
  data.VType = gVariantType->VarType();
  std::memcpy(data.Bytes() + kInstanceOffset, &AInstance, sizeof AInstance);
  // Each call makes a separate record with its own count, so share an object by copying the
  // variant, not by wrapping it again.
  PARCInfo info = TARCInfo::New(AInstance, std::move(AARCFreeProc));
  std::memcpy(data.Bytes() + kInfoOffset, &info, sizeof info);
  // The record starts with the one count this variant holds.
  return Variant::Adopt(data);
}

namespace kx_krl_scripting {

PARCInfo InfoOfARCVariant(const Variant& V) {
  // Without a registered type VarARC is varEmpty and an empty variant would match, so that case is
  // excluded before its bytes are read as a pointer.
  return V.VType() == VarARC() && V.VType() != varEmpty ? TARCDataVariantType::InfoOf(V.Data()) : nullptr;
}

}  // namespace kx_krl_scripting

void VarARCExpropriate(const Variant& V) {
  if (PARCInfo info = InfoOfARCVariant(V)) info->Expropriate();
}

// Gives the group's total for a grouped record and 0 for a variant that is not ARC.
std::int32_t VarARCRefCount(const Variant& V) {
  PARCInfo info = InfoOfARCVariant(V);
  return info ? info->EffectiveRefCount() : 0;
}

TARCObserver* VarARCAttachObserver(const Variant& V, TARCObserverNotify AOnNotify) {
  PARCInfo info = InfoOfARCVariant(V);
  if (info == nullptr) throw EVariantInvalidArgError(SVarInvalid);
  if (!info->fFreeObservers) info->fFreeObservers = std::make_unique<TARCObservers>();
  // The record's list owns the observer, so the pointer is invalid once the record is dropped. The
  // caller may delete it earlier to stop listening, as its destructor detaches it.
  return info->fFreeObservers->New(std::move(AOnNotify));
}

// Unlike ToARCScriptingInstance, this gives the bare address and tracks nothing.
std::intptr_t ToScriptingInstance(TObject* AInstance) { return reinterpret_cast<std::intptr_t>(AInstance); }
std::intptr_t KxToNativeInt(TObject* AInstance) { return reinterpret_cast<std::intptr_t>(AInstance); }
void* ToPointer(TObject* AInstance) { return AInstance; }
Variant ToARCScriptingInstance(TObject* AInstance) { return VarARCFromObject(AInstance); }
Variant ToARCScriptingInstance(TObject* AInstance, TARCFreeProc AARCFreeProc) {
  return VarARCFromObject(AInstance, std::move(AARCFreeProc));
}

// ---- start-up ----

void InitializeKRLScripting() {
  gARCScripting = true;
  gUseAfterFreeCheck = false;
  gVariantType = std::make_unique<TARCDataVariantType>();
  RegisterFinalizeProc(&FinalizeThreadScriptingContext);
}

void FinalizeKRLScripting() {
  UnregisterFinalizeProc(&FinalizeThreadScriptingContext);
  // From here VarARC gives varEmpty, and with the switch on VarARCFromObject throws.
  gVariantType.reset();
}

}  // namespace kx
