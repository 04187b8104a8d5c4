// What scripts need of the runtime core: the per-thread script call context (frames with a depth
// limit and call-stack entries whose texts are built only when shown), and object variants with
// automatic reference counting (ARC) that free the object they carry with their last copy,
// unless it was handed to an owner, is owned by a component or control, or is already gone.
// Every object-variant and guard event goes to the "ARCScripting" log, its text built only when
// the log will write it.
//
// Choices of this build: the unit's name; "owned:" in DebugInfo shows the real ownership (the
// platform's plain Boolean text, "-1" or "0"); the overflow message reads "Scripting callstack
// overflow(max %d)"; without an application context (before the context subsystem starts) the
// client configuration answers its defaults (limit 1000, no native call stack); a component
// counts as owned when it has an owner or answers a parent component (a control's parent); the
// native call stack of the creating thread comes from glibc's backtrace, symbols as the linker
// left them; exceptions of the ARC log are dropped wherever they arise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/Variants.h"

namespace kx {

inline constexpr StringView SScriptingStackOverflow = u"Scripting callstack overflow(max %d)";
inline constexpr StringView SARCUseAfterScriptingFreeCall =
    u"Objekt je použitý potom, čo sa na ňom v skriptingu zavolala metóda Free";
inline constexpr StringView SARCUseAfterInstanceRelease = u"Objekt je použitý po svojom uvoľnení";
inline constexpr StringView SARCUnsupportedCastTo =
    u"Konverzia z variantov ARC typu do variantov typu %0:d nie je podporovaná";

KX_EXCEPTION_CLASS(EScriptingStackOverflow, Exception);
KX_EXCEPTION_CLASS(EVariantARC, Exception);
KX_EXCEPTION_CLASS(EVariantARCUnsupportedCastTo, EVariantARC);
KX_EXCEPTION_CLASS(EVariantARCInvalidUse, EVariantARC);
KX_EXCEPTION_CLASS(EVariantARCUseAfterScriptingFreeCall, EVariantARCInvalidUse);
KX_EXCEPTION_CLASS(EVariantARCUseAfterInstanceRelease, EVariantARCInvalidUse);

// ---- script call context ----

class TScriptingContext {
 public:
  struct TFrame {
    String Source;
    String Pos;
    String Func;
  };
  struct TCallstack {
    std::function<String()> CallstackInfo;
    std::int32_t FrameIndex = -1;
  };

  explicit TScriptingContext(std::int32_t AScriptingStackCount);

  // EScriptingStackOverflow when the frame would pass the limit (at most limit + 1 frames);
  // the stack is then unchanged.
  void PushFrame(StringView ASource, StringView APos, StringView AFunc);
  void PopFrame();
  // The entry is bound to the frame on top now.
  void PushCallstack(std::function<String()> AInfo);
  void PopCallstack();
  // One line per entry, newest first, each starting with CR LF; an entry whose text raises
  // gives "Exception: <message>".
  String Callstack() const;
  // "<Func> (<Source>): " of the frame; empty for a negative index.
  String GetFrameInfo(int AIndex) const;

  // The script interpreter reads and writes these directly.
  std::int32_t fScriptingStackCount;
  std::int32_t fCallstackTop = -1;
  std::vector<TCallstack> fCallstack;
  std::vector<TFrame> fFrameStack;
  std::int32_t fFrameStackTop = -1;
  String fLastNewType;  // type name of the object a script created last
};

// The calling thread's context, made on first use with the client configuration's limit.
TScriptingContext& ScriptingContext();

// ---- ARC object variants ----

using TARCFreeProc = std::function<void(TObject* AInstance)>;
using TARCObserverNotify = std::function<void(TObject* AInstance)>;

class TARCObservers;
class TARCGuardComponent;
struct TARCInfo;
using PARCInfo = TARCInfo*;

class TARCObserver {
 public:
  // Attaches itself to AOwner.
  TARCObserver(TARCObservers* AOwner, TARCObserverNotify AOnNotify);
  // Detaches itself from its owner when it still has one.
  ~TARCObserver();
  TARCObserver(const TARCObserver&) = delete;
  TARCObserver& operator=(const TARCObserver&) = delete;

  TARCObservers* fOwner;
  TARCObserverNotify fOnNotify;
};

// Owns its observers: freeing the list frees them.
class TARCObservers {
 public:
  TARCObservers() = default;
  ~TARCObservers();
  TARCObservers(const TARCObservers&) = delete;
  TARCObservers& operator=(const TARCObservers&) = delete;

  TARCObserver* New(TARCObserverNotify AOnNotify);
  void Attach(TARCObserver* AObserver);
  void Detach(TARCObserver* AObserver);
  // Every observer in list order; an exception of one is dropped and the rest still run.
  void Notify(TObject* AInstance);

  std::vector<TARCObserver*> fObservers;
};

// The bookkeeping record that every copy of one ARC variant shares.
struct TARCInfo {
  TARCFreeProc fARCFreeProc;
  String fClassName;
  std::unique_ptr<TARCObservers> fFreeObservers;
  bool fExpropriated = false;
  bool fInstanceIsReleased = false;
  bool fScriptingFreeCalled = false;
  std::int32_t fRefCounter = 0;
  TARCGuardComponent* fARCGuard = nullptr;  // owned
  TObject* fInstance = nullptr;
  PARCInfo fGroupInfo = nullptr;
  String fScriptingCallstack;
  String fScriptingType;
  String fCallstack;

  // A record with count 1 for the instance: the script's call stack and type, the native call
  // stack when configured, a guard for a component; a collection item is expropriated.
  static PARCInfo New(TObject* AInstance, TARCFreeProc AARCFreeProc);
  // Frees the instance (unless expropriated, released or owned) and then the record.
  static void Drop(PARCInfo AInfo);
  static void DropInfo(PARCInfo AInfo);
  // The guard saw its component freed by someone else.
  static void ReleasedByARCGuard(PARCInfo AInfo, TObject* AInstance);

  void IncRefCounter();
  void DecRefCounter();
  // The own counter, or the group record's count when there is one.
  std::int32_t EffectiveRefCount() const;
  void Expropriate() { fExpropriated = true; }
  void MarkAsReleased() { fInstanceIsReleased = true; }
  void MarkAsFreeByScripting() { fScriptingFreeCalled = true; }
  void NotifyFree(TObject* AInstance);
  String ScriptingInfo() const;
  String DebugInfo() const;
};

// Watches a component that an ARC variant carries, so that its destruction by an owner or
// parent is noticed; it then goes with the component.
class TARCGuardComponent : public TComponent {
  KX_PUBLISHED(TARCGuardComponent)
 public:
  TARCGuardComponent(TComponent* AGuardedComponent, PARCInfo AARCInfo);
  ~TARCGuardComponent() override;

  // The guarded component has an owner or a parent component.
  bool IsOwned() const;

  PARCInfo fARCInfo;
  TComponent* fGuardedComponent;

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  String ComponentText(const TComponent* AComponent) const;
  String fGuardedText;  // the component's text while it was whole
};

// The variant type of ARC variants. The record holds the type code, then the object and the
// record reference packed one after the other (offsets 2 and 10), zero elsewhere.
class TARCDataVariantType : public TCustomVariantType {
 public:
  String ClassName() const override { return u"TARCDataVariantType"; }
  bool LeftPromotion(const TVarData& V, TVarOp AOperation, TVarType& ARequiredVarType) override;
  bool RightPromotion(const TVarData& V, TVarOp AOperation, TVarType& ARequiredVarType) override;
  void CastTo(TVarData& ADest, const TVarData& ASource, TVarType AVarType) override;
  void Clear(TVarData& V) override;
  void Copy(TVarData& ADest, const TVarData& ASource, bool AIndirect) override;
  bool CompareOp(const TVarData& ALeft, const TVarData& ARight, TVarOp AOperation) override;

  static TObject* InstanceOf(const TVarData& V);
  static PARCInfo InfoOf(const TVarData& V);
};

// The two process-wide switches: ARC wrapping (on at start) and the check for use after a
// script's Free (off at start).
bool ARCScriptingSwitch();
void SetARCScriptingSwitch(bool AValue);
bool ARCUseAfterScriptingFreeCheck();
void SetARCUseAfterScriptingFreeCheck(bool AValue);

// The type code of ARC variants (0 before start-up).
TVarType VarARC();
// An ARC variant, or with ARC off a 64-bit integer variant holding the address. The default
// free procedure frees the instance unless it is a counted object that references still hold.
// With ARC on before start-up has registered the type: EVariantBadVarTypeError.
Variant VarARCFromObject(TObject* AInstance);
Variant VarARCFromObject(TObject* AInstance, TARCFreeProc AARCFreeProc);
// Marks the instance of an ARC variant as never to be freed by ARC; other variants are left.
void VarARCExpropriate(const Variant& V);
// The effective count of an ARC variant's record (V must be an ARC variant).
std::int32_t VarARCRefCount(const Variant& V);
TARCObserver* VarARCAttachObserver(const Variant& V, TARCObserverNotify AOnNotify);

// The forms in which a class hands an object to scripts.
std::intptr_t ToScriptingInstance(TObject* AInstance);
std::intptr_t KxToNativeInt(TObject* AInstance);
void* ToPointer(TObject* AInstance);
Variant ToARCScriptingInstance(TObject* AInstance);
Variant ToARCScriptingInstance(TObject* AInstance, TARCFreeProc AARCFreeProc);

// Start-up registers the variant type and the per-thread finalizer; shutdown removes both.
void InitializeKRLScripting();
void FinalizeKRLScripting();

}  // namespace kx
