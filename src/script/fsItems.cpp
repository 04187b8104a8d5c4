/*
 * Gives the script items their stored values, conversions and ownership rules. A read goes through
 * GetValue: variables pass the stored value to an optional read hook, pointer items look their
 * target up by name, and a procedure runs its body. Writes go through SetValue, which variables
 * convert by type code. A procedure item owns a local program holding its Result, and while its
 * body runs it marks that program as running in the main program. Every flag and stack entry set
 * for a call is undone when the call ends, also by an exception.
 */
#include "script/fsItems.h"

#include "core/KxAppServices.h"
#include "core/uKRLScripting.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Locale.h"
#include "script/fsClasses.h"
#include "script/fsScript.h"
#include "script/fsStatements.h"
#include "script/fsTools.h"

namespace kx {

namespace fs_items {

// The payload of a variant starts after its type code and the reserved words.
constexpr std::size_t kPayloadOffset = 8;

Variant AddressOf(const void* APointer) {
  return Variant(static_cast<long long>(reinterpret_cast<std::intptr_t>(APointer)));
}

// The check against 0 matters because 0 is also the type code of an unassigned variant, which
// would otherwise pass as an ARC value while VarARC answers 0.
bool IsARC(const Variant& AValue) { return VarARC() != 0 && VarType(AValue) == VarARC(); }

// The read hook's answer, or the stored value when the hook answers Null.
Variant ThroughHook(const TfsCustomVariable& AItem, const Variant& AStored) {
  const TfsGetVariableValueEvent hook = AItem.OnGetVarValue();
  if (!hook) return AStored;
  Variant answer = hook(AItem.Name(), AItem.Typ(), AStored);
  return VarIsNull(answer) ? AStored : answer;
}

Variant OneElementArray() { return VarArrayCreate({0, 0}, varVariant); }

}  // namespace fs_items

using namespace fs_items;

// ---- TfsItemList ----

TfsItemList::~TfsItemList() { TfsItemList::Clear(); }

// Each entry leaves the list before its object is freed, so the list never holds a pointer to a
// destroyed element, even while that element's destructor runs.
void TfsItemList::Clear() {
  while (FItems.Count() > 0) {
    auto* item = static_cast<TObject*>(FItems.Get(0));
    FItems.Delete(0);
    delete item;
  }
}

String TfsItemList::CallStackText(StringView /*ASourcePos*/) const { return String(); }

void TfsItemList::Add(TObject* AItem) { FItems.Add(AItem); }

void TfsItemList::Remove(TObject* AItem) { FItems.Remove(AItem); }

// ---- TfsCustomVariable ----

TfsCustomVariable::TfsCustomVariable(StringView AName, TfsVarType ATyp, StringView ATypeName)
    : FName(AName), FTyp(ATyp), FTypeName(ATypeName), FUppercaseName(AnsiUpperCase(AName)), FValue(Null()) {}

TfsCustomVariable::~TfsCustomVariable() = default;

Variant TfsCustomVariable::GetValuePointer() { return AddressOf(FValue.Data().Bytes() + kPayloadOffset); }

// A write to a read-only item is dropped silently; a caller that must report it has to check
// IsReadOnly first.
void TfsCustomVariable::SetValue(const Variant& AValue) {
  if (!FIsReadOnly) FValue = AValue;
}

Variant TfsCustomVariable::GetValue() { return FValue; }

void TfsCustomVariable::ClearARCVariables(StringView /*ASourcePos*/) {}

// The cast is unchecked, so only TfsParamItem objects may be added to an item's list.
TfsParamItem* TfsCustomVariable::GetParam(int AIndex) const { return static_cast<TfsParamItem*>(Get(AIndex)); }

int TfsCustomVariable::GetNumberOfRequiredParams() const {
  int result = 0;
  for (int i = 0; i < Count(); ++i) {
    if (!GetParam(i)->IsOptional()) ++result;
  }
  return result;
}

String TfsCustomVariable::GetFullTypeName() const {
  switch (FTyp) {
    case fvtInt:
      return u"Integer";
    case fvtBool:
      return u"Boolean";
    case fvtFloat:
      return u"Extended";
    case fvtChar:
      return u"Char";
    case fvtString:
      return u"String";
    case fvtClass:
    case fvtEnum:
      return FTypeName;
    case fvtArray:
      return u"Array";
    case fvtInt64:
      return u"Int64";
    case fvtVariant:
    case fvtConstructor:
    case fvtUnknown:
      break;
  }
  return u"Variant";
}

// Looks at the stored FValue directly, so neither a read hook nor a procedure body runs just to
// name a type.
String TfsCustomVariable::GetAliasName(TfsScript* AScript) const {
  if (FTyp != fvtClass || AScript == nullptr) return FTypeName;
  const TObject* instance = fsObjectOfValue(FValue);
  if (instance == nullptr) return FTypeName;
  const TfsClassVariable* alias = AScript->FindAliasClass(instance->ClassName());
  return alias != nullptr ? alias->TypeName() : FTypeName;
}

TScriptingAttribute* TfsCustomVariable::GetAttribute(int AIndex) const {
  if (AIndex < 0 || AIndex >= fAttributeList.Count()) throw EArgumentOutOfRangeException(SArgumentOutOfRange);
  return fAttributeList.Get(AIndex);
}

void TfsCustomVariable::AddAttributes(std::initializer_list<TScriptingAttribute*> AAttributes) {
  for (TScriptingAttribute* attribute : AAttributes) fAttributeList.Add(attribute);
}

// ---- TfsVariable ----

void TfsVariable::SetValue(const Variant& AValue) {
  if (FIsReadOnly) return;
  // Converted first, so that a refused conversion leaves the stored value as it was.
  switch (FTyp) {
    // An integer variable keeps a 64-bit or ARC value unconverted, so 3000000000 held as varInt64
    // is not forced into 32 bits. Other values become varInteger: the text "12" is stored as the
    // number 12.
    case fvtInt:
      if (IsARC(AValue) || VarType(AValue) == varInt64) {
        FValue = AValue;
      } else {
        FValue = VarAsType(AValue, varInteger);
      }
      break;
    case fvtBool:
      FValue = VarAsType(AValue, varBoolean);
      break;
    case fvtFloat:
      FValue = VarAsType(AValue, varDouble);
      break;
    case fvtString:
      FValue = VarAsType(AValue, varUString);
      break;
    case fvtInt64:
      FValue = IsARC(AValue) ? AValue : VarAsType(AValue, varInt64);
      break;
    // Char, class, array, variant, enum, constructor and unknown types are stored exactly as they
    // come.
    default:
      FValue = AValue;
      break;
  }
}

Variant TfsVariable::GetValue() { return ThroughHook(*this, FValue); }

// ---- TfsStringVariable ----

Variant TfsStringVariable::GetValuePointer() { return AddressOf(FStr.data()); }

// The text goes to FStr and not to FValue, which is why this class also overrides GetValue and
// GetValuePointer.
void TfsStringVariable::SetValue(const Variant& AValue) { FStr = VarToStr(AValue); }

Variant TfsStringVariable::GetValue() { return ThroughHook(*this, Variant(FStr)); }

// ---- TfsPointerVariable ----

Variant TfsPointerVariable::GetValue() {
  // The name is looked up anew at each read, so the answer follows whatever item the program holds
  // under it then. For a procedure it is the procedure's name, not an address.
  if (fProg == nullptr) return Null();
  TfsCustomVariable* target = fProg->Find(VarToStr(FValue));
  return target != nullptr ? target->GetValuePointer() : Null();
}

// ---- TfsParamItem ----

TfsParamItem::TfsParamItem(StringView AName, TfsVarType ATyp, StringView ATypeName, bool AIsOptional,
                           bool AIsVarParam)
    : TfsCustomVariable(AName, ATyp, ATypeName), FDefValue(Null()), FIsOptional(AIsOptional), FIsVarParam(AIsVarParam) {}

// ---- TfsProcVariable ----

TfsProcVariable::TfsProcVariable(StringView AName, TfsVarType ATyp, StringView ATypeName, TfsScript* AParent,
                                 bool AIsFunc)
    : TfsCustomVariable(AName, ATyp, ATypeName), FIsFunc(AIsFunc), FProgram(new TfsScript(nullptr)) {
  // Makes the inherited SetValue ignore assignments to the procedure item; a function's answer is
  // kept in its Result variable instead.
  FIsReadOnly = true;
  FProgram->SetParent(AParent);
  if (AParent != nullptr) FProgram->SetUseClassLateBinding(AParent->UseClassLateBinding());
  if (FIsFunc) {
    auto* result = new TfsVariable(u"Result", ATyp, ATypeName);
    if (ATyp == fvtArray) {
      // Result holds the element type; its array helper reaches the elements. An array type that
      // is not registered leaves a plain array under the declared name.
      if (TfsCustomVariable* arrayType = FProgram->Find(ATypeName)) {
        result->SetTypeName(arrayType->TypeName());
        result->SetRefItem(CreateArrayHelperFor(u"Result", ATypeName, FProgram));
      }
      result->SetValue(OneElementArray());
    }
    // The local program owns Result from here on; FRefItem only borrows it and is valid as long as
    // FProgram lives.
    FProgram->Add(u"Result", result);
    FRefItem = result;
  }
}

// The array helper goes first because it is reached through Result, which is freed with FProgram.
// The cast limits this to a helper made by the constructor. The parameters themselves are freed
// later by the base class destructor.
TfsProcVariable::~TfsProcVariable() {
  if (FIsFunc && FRefItem != nullptr) delete dynamic_cast<TfsArrayHelper*>(FRefItem->RefItem());
  // The loader registers each parameter in the local program as well; the entries go first so
  // that the program does not free the parameters a second time.
  for (int i = 0; i < Count(); ++i) FProgram->Remove(Get(i));
  delete FProgram;
}

String TfsProcVariable::CallStackText(StringView ASourcePos) const {
  return Format(u"%0:s (%1:s)", {FName, ASourcePos});
}

Variant TfsProcVariable::GetValuePointer() { return Variant(FName); }

// Runs the body once and answers Result, or Null for a procedure. Every read is therefore a full
// call with its side effects.
Variant TfsProcVariable::GetValue() {
  // Kept so that a nested call of the same procedure leaves FExecuting true for the outer call
  // that is still running.
  const bool wasExecuting = FExecuting;
  FExecuting = true;
  if (FIsFunc && FRefItem != nullptr) {
    if (FRefItem->Typ() == fvtArray) {
      // Result is reset before every call, so a body that never assigns it does not answer the
      // value of the previous call.
      FRefItem->SetValue(OneElementArray());
    } else {
      FRefItem->SetValue(Unassigned());
    }
  }
  // Climbs the parents to the main program, which records the program now running. The chain may
  // hold none, hence the null checks below.
  TfsScript* mainProg = FProgram;
  while (mainProg != nullptr && !mainProg->MainProg()) mainProg = mainProg->Parent();
  TfsScript* const oldRunning = mainProg != nullptr ? mainProg->ProgRunning() : nullptr;
  if (mainProg != nullptr) mainProg->SetProgRunning(FProgram);
  FProgram->SetExitCalled(false);
  FProgram->SetTerminated(false);
  FProgram->SetIsRunning(true);

  // These flags record how far the setup got: if PushCallStack throws, leave pops nothing, and if
  // PushFrame throws, it pops only the call stack.
  bool callStackPushed = false;
  bool framePushed = false;
  auto leave = [&] {
    if (framePushed) ScriptingContext().PopFrame();
    if (callStackPushed) FProgram->PopCallStack();
    FProgram->SetExitCalled(false);
    FProgram->SetTerminated(false);
    FProgram->SetIsRunning(false);
    if (mainProg != nullptr) mainProg->SetProgRunning(oldRunning);
    FExecuting = wasExecuting;
  };
  try {
    FProgram->PushCallStack(FName + u" " + FSourceUnit, FSourcePos);
    callStackPushed = true;
    ScriptingContext().PushFrame(FSourceUnit, FSourcePos, FName);
    framePushed = true;
    FProgram->Statement()->Execute();
  } catch (...) {
    leave();
    throw;
  }
  // Result is read only after the state is restored, so a read hook on it runs outside the call.
  leave();
  if (FIsFunc && FRefItem != nullptr) return FRefItem->GetValue();
  return Null();
}

void TfsProcVariable::ClearARCVariables(StringView ASourcePos) {
  const String callerPos(ASourcePos);
  CFxLog::Log(ARCScriptingLog(), llDebug, [&] {
    return Format(u"clear procedure %0:s.%1:s (%2:s, called from %3:s)", {FSourceUnit, FName, FSourcePos, callerPos});
  });
  FProgram->ClearLocalARCVariables();
}

}  // namespace kx
