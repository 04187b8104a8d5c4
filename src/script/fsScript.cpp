/*
 * Keeps a script's table of named items and drives compiling, running and calling what it holds.
 * Names are looked up in the script and then through its parents; event handlers and the
 * application context are found by the same walk. The compiling itself is done by functions that
 * SetScriptCompiler must have installed before, and an empty FErrorMsg afterwards counts as
 * success. Evaluate and Modify wrap an expression in a function, compile it in a temporary child
 * script and read the function's value. Clean-up has two stages: Clear keeps the registered items,
 * and ClearRTTI removes those.
 */
#include "script/fsScript.h"

#include <utility>

#include "core/uKRLScripting.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/TypInfo.h"
#include "script/fsStatements.h"
#include "script/fsTools.h"

namespace kx {

namespace fs_script {

// One set of compiler functions serves every script. Being a local static, it is constructed at
// first use, so SetScriptCompiler may run during static initialization.
TfsScriptCompiler& Compiler() {
  static TfsScriptCompiler compiler;
  return compiler;
}

[[noreturn]] void NoCompiler() { throw ENotSupportedException(SScriptCompilerMissing); }

// Puts a handler taken off a script back on it, also when an exception passes.
template <class TEvent>
class TDetachedHandler {
 public:
  using TGetter = TEvent (TfsScript::*)() const;
  using TSetter = void (TfsScript::*)(TEvent);
  // Takes the handler off the nearest script in the parent chain that has one, which is where
  // DoRunLine and DoError would stop. The holder is remembered so that the destructor puts the
  // handler back on the same script, which must live at least as long as this object.
  TDetachedHandler(TfsScript* AFrom, TGetter AGet, TSetter ASet) : fSet(ASet) {
    for (TfsScript* s = AFrom; s != nullptr; s = s->Parent()) {
      if ((s->*AGet)()) {
        fHolder = s;
        fHandler = (s->*AGet)();
        (s->*ASet)(nullptr);
        break;
      }
    }
  }
  ~TDetachedHandler() {
    if (fHolder != nullptr) (fHolder->*fSet)(fHandler);
  }
  TDetachedHandler(const TDetachedHandler&) = delete;
  TDetachedHandler& operator=(const TDetachedHandler&) = delete;

 private:
  TSetter fSet;
  TfsScript* fHolder = nullptr;
  TEvent fHandler;
};

// Selects what SaveProcLocals and RestoreProcLocals treat as the state of a call. Other items are
// left out; reading the value of a procedure item, for one, runs it.
bool IsLocalValueItem(const TObject* AItem) {
  return dynamic_cast<const TfsVariable*>(AItem) != nullptr || dynamic_cast<const TfsParamItem*>(AItem) != nullptr;
}

}  // namespace fs_script

using namespace fs_script;

void SetScriptCompiler(TfsScriptCompiler ACompiler) { Compiler() = std::move(ACompiler); }

const TClassInfo& TfsScript::StaticClassInfo() {
  static const TClassInfo info(u"TfsScript", &TComponent::StaticClassInfo());
  return info;
}

TObject* TfsScript::TfsScriptEnumerator::GetCurrent() const {
  return static_cast<TObject*>(fScript->FItems.GetObject(fIndex));
}

TfsScript::TfsScript(TComponent* AOwner)
    : TComponent(AOwner),
      FStatement(std::make_unique<TfsStatement>(this, u"", u"")),
      FSyntaxType(u"PascalScript"),
      fRegisteredClasses(CFxCollectionsFactory<TfsClassVariable*>::NewStrings()),
      fUnregisteredClasses(true),
      fEventClasses(CFxCollectionsFactory<TfsEventClass*>::NewStrings()),
      fUnRegisteredTypes(CFxCollectionsFactory<String>::NewStrings()) {
  // Find needs the sorted order. Duplicates must be accepted because AddEnum and AddEnumSet enter
  // a type and a variable under the same name.
  FItems.SetSorted(true);
  FItems.SetDuplicates(dupAccept);
  FIncludePath.Add(u"");
  fRegisteredClasses->SetSorted(true);
  fRegisteredClasses->SetDuplicates(dupAccept);
}

// The owned components go first, while the item table is still whole. Clear then deletes what the
// script itself added, and ClearRTTI the registered items that Clear spares.
TfsScript::~TfsScript() {
  Destroying();
  DestroyComponents();
  Clear();
  ClearRTTI();
  ClearProgram();
}

// ---- the item table ----

void TfsScript::Add(StringView AName, TObject* AItem) {
  // The table takes over the item: DeleteEntry deletes it later. The tag taken from FAddedBy
  // decides its lifetime, since Clear spares items with the registration tag and RemoveItems
  // deletes those of one owner.
  FItems.AddObject(AName, AItem);
  if (auto* item = dynamic_cast<TfsCustomVariable*>(AItem)) item->SetAddedBy(FAddedBy);
}

// Searches by pointer and not by name, because a class registered with its own ATypeName stands in
// fRegisteredClasses under a different, native name.
void TfsScript::RemoveAliasEntry(TObject* AItem) {
  auto* cls = dynamic_cast<TfsClassVariable*>(AItem);
  if (cls == nullptr) return;
  const int index = fRegisteredClasses->IndexOfData(cls);
  if (index >= 0) fRegisteredClasses->Delete(index);
}

// Only takes the item out of the tables and does not delete it; from then on the caller is
// responsible for it.
void TfsScript::Remove(TObject* AItem) {
  const int index = FItems.IndexOfObject(AItem);
  if (index >= 0) FItems.Delete(index);
  RemoveAliasEntry(AItem);
}

void TfsScript::DeleteEntry(int AIndex) {
  auto* item = static_cast<TObject*>(FItems.GetObject(AIndex));
  // Has to come before the delete, because the alias check inspects the type of the still living
  // object.
  RemoveAliasEntry(item);
  FItems.Delete(AIndex);
  delete item;
}

// Gives null for an entry that is not a TfsCustomVariable, so loops over Count must be ready for
// it.
TfsCustomVariable* TfsScript::GetItem(int AIndex) const {
  return dynamic_cast<TfsCustomVariable*>(static_cast<TObject*>(FItems.GetObject(AIndex)));
}

TfsCustomVariable* TfsScript::FindLocal(StringView AName) const {
  int index = 0;
  if (!FItems.Find(AName, index)) return nullptr;
  return GetItem(index);
}

TfsCustomVariable* TfsScript::Find(StringView AName) const {
  for (const TfsScript* s = this; s != nullptr; s = s->FParent) {
    if (TfsCustomVariable* item = s->FindLocal(AName)) return item;
  }
  return nullptr;
}

// The nearest item of that name decides. If it is not a class the answer is null, even if a parent
// has a class of the same name.
TfsClassVariable* TfsScript::FindClass(StringView AName) const {
  return dynamic_cast<TfsClassVariable*>(Find(AName));
}

TfsClassVariable* TfsScript::FindAliasClassLocal(StringView AName) const {
  int index = 0;
  if (!fRegisteredClasses->Find(String(AName), index)) return nullptr;
  return fRegisteredClasses->GetDataValue(index);
}

// Without a parent, a class without members is still returned. With one, the parent's answer
// replaces it, even when that answer is null.
TfsClassVariable* TfsScript::FindAliasClass(StringView AName) const {
  TfsClassVariable* local = FindAliasClassLocal(AName);
  // An alias class without members is a placeholder: the parent's answer counts then.
  if ((local != nullptr && local->MembersCount() > 0) || FParent == nullptr) return local;
  return FParent->FindAliasClass(AName);
}

TfsEventClass* TfsScript::FindEventClass(StringView ATypeName) const {
  for (const TfsScript* s = this; s != nullptr; s = s->FParent) {
    int index = 0;
    if (s->fEventClasses->Find(String(ATypeName), index)) return s->fEventClasses->GetDataValue(index);
  }
  return nullptr;
}

// ---- compiling and running ----

bool TfsScript::Compile(TStream* AILCode) {
  // Must be emptied before the compiler runs, because an empty message afterwards is the only sign
  // of success. FErrorPos is cleared on success alone, so after a failure the reported position
  // stays readable.
  FErrorMsg.clear();
  const String grammar = LanguageGrammar(FSyntaxType);
  if (!Compiler().Compile) NoCompiler();
  Compiler().Compile(*this, grammar, FLines.GetTextStr(), AILCode);
  if (!FErrorMsg.empty()) return false;
  FErrorPos.clear();
  return true;
}

bool TfsScript::GetILCode(TStream& AStream) {
  FErrorMsg.clear();
  const String grammar = LanguageGrammar(FSyntaxType);
  if (!Compiler().GetILCode) NoCompiler();
  Compiler().GetILCode(*this, grammar, FLines.GetTextStr(), AStream);
  if (!FErrorMsg.empty()) return false;
  FErrorPos.clear();
  return true;
}

// Follows the same protocol as Compile, but the compiler gets only the stream and not the source
// lines.
bool TfsScript::SetILCode(TStream& AStream) {
  FErrorMsg.clear();
  const String grammar = LanguageGrammar(FSyntaxType);
  if (!Compiler().SetILCode) NoCompiler();
  Compiler().SetILCode(*this, grammar, AStream);
  if (!FErrorMsg.empty()) return false;
  FErrorPos.clear();
  return true;
}

void TfsScript::Execute() {
  FExitCalled = false;
  FTerminated = false;
  FIsRunning = true;
  FMainProg = true;
  // Runs on the normal way out and on an exception alike, so the script does not stay marked as
  // running after a failure.
  auto finish = [this] {
    if (ARCScriptingSwitch()) {
      CFxLog::Log(ARCScriptingLog(), llDebug, StringView(u"clear script execute"));
      ClearLocalARCVariables();
    }
    FExitCalled = false;
    FTerminated = false;
    FIsRunning = false;
  };
  try {
    TScriptingContext& context = ScriptingContext();
    context.PushFrame(fScriptID, u"", ClassName() + u".Execute");
    // The inner try starts after PushFrame, so a frame is popped only if it was pushed, and
    // exactly once.
    try {
      FStatement->Execute();
    } catch (...) {
      context.PopFrame();
      throw;
    }
    context.PopFrame();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

// The result tells only whether the script compiled; an exception during the run passes to the
// caller.
bool TfsScript::Run() {
  const bool result = Compile();
  if (result) Execute();
  return result;
}

// Only sets flags. Each procedure has a program of its own with its own flags, so the call goes
// down into all of them, nested procedures included.
void TfsScript::Terminate() {
  FExitCalled = true;
  FTerminated = true;
  for (int i = 0; i < Count(); ++i) {
    if (auto* proc = dynamic_cast<TfsProcVariable*>(GetItem(i))) proc->Prog()->Terminate();
  }
}

// Returns the value of the expression or, if it does not compile, the error text as the value;
// FEvaluteRiseError tells the two apart. An exception while the function runs passes through.
Variant TfsScript::Evaluate(StringView AExpression) {
  FEvaluteRiseError = false;
  Variant result = Null();
  // With a program running, the expression is resolved from there, so the names of the procedure
  // being executed come before the outer ones.
  TfsScript* base = FProgRunning != nullptr ? FProgRunning : this;
  auto temp = std::make_unique<TfsScript>(nullptr);
  temp->SetParent(base);
  temp->SetOnGetVarValue(base->FOnGetVarValue);
  TDetachedHandler<TfsRunLineEvent> runLine(this, &TfsScript::OnRunLine, &TfsScript::SetOnRunLine);
  temp->FSyntaxType = FSyntaxType;
  const String e(AExpression);
  String text;
  // For "a + b" the Pascal text is "function fsEvaluateFUNC: Variant; begin Result := a + b end;
  // begin end." The main part is empty because only the function is used, by reading its value
  // below.
  if (SameText(FSyntaxType, u"PascalScript")) {
    text = u"function fsEvaluateFUNC: Variant; begin Result := " + e + u" end; begin end.";
  } else if (SameText(FSyntaxType, u"C++Script")) {
    text = u"Variant fsEvaluateFUNC() { return " + e + u"; } {}";
  } else if (SameText(FSyntaxType, u"BasicScript")) {
    text = u"function fsEvaluateFUNC\r\nreturn " + e + u"\r\n" + u"end function";
  } else if (SameText(FSyntaxType, u"JScript")) {
    text = u"function fsEvaluateFUNC() { return (" + e + u"); }";
  }
  temp->FLines.SetTextStr(text);
  if (temp->Compile()) {
    TfsCustomVariable* function = temp->FindLocal(u"fsEvaluateFUNC");
    if (function != nullptr) {
      result = function->GetValue();
    } else {
      FEvaluteRiseError = true;
    }
  } else {
    result = Variant(temp->FErrorMsg);
    FEvaluteRiseError = true;
  }
  return result;
}

// Assigns and reads back: "x" and "5" give "x := 5; Result := x;", so the result is what x holds
// after the assignment. AValue is script source, so a string needs its quotes. In a syntax other
// than PascalScript no text is built and nothing is assigned. A compile error comes back as text.
Variant TfsScript::Modify(StringView AExpression, StringView AValue) {
  Variant result = Null();
  TfsScript* base = FProgRunning != nullptr ? FProgRunning : this;
  auto temp = std::make_unique<TfsScript>(nullptr);
  temp->SetParent(base);
  TDetachedHandler<TfsRunLineEvent> runLine(this, &TfsScript::OnRunLine, &TfsScript::SetOnRunLine);
  TDetachedHandler<TfsErrorEvent> error(this, &TfsScript::OnError, &TfsScript::SetOnError);
  temp->FSyntaxType = FSyntaxType;
  if (SameText(FSyntaxType, u"PascalScript")) {
    const String e(AExpression);
    temp->FLines.SetTextStr(u"function __modify__: Variant; begin " + e + u" := " + String(AValue) +
                            u"; Result := " + e + u"; end; begin end.");
  }
  if (temp->Compile()) {
    if (TfsCustomVariable* function = temp->FindLocal(u"__modify__")) result = function->GetValue();
  } else {
    result = Variant(temp->FErrorMsg);
  }
  return result;
}

// With sGlobal the parents are searched too. An unknown name, or one that is not a procedure,
// gives Null without an exception.
Variant TfsScript::CallFunction(StringView AName, const Variant& AParams, bool sGlobal) {
  fsSetErrorReported(false);
  auto* proc = dynamic_cast<TfsProcVariable*>(sGlobal ? Find(AName) : FindLocal(AName));
  if (proc == nullptr) return Null();
  return CallProcedure(proc, AParams, nullptr);
}

Variant TfsScript::CallFunction1(StringView AName, Variant& AParams, bool sGlobal) {
  auto* proc = dynamic_cast<TfsProcVariable*>(sGlobal ? Find(AName) : FindLocal(AName));
  if (proc == nullptr) return Null();
  return CallProcedure(proc, AParams, &AParams);
}

Variant TfsScript::CallFunction2(TfsProcVariable* AFunc, const Variant& AParams) {
  fsSetErrorReported(false);
  if (AFunc == nullptr) return Null();
  return CallProcedure(AFunc, AParams, nullptr);
}

Variant TfsScript::CallProcedure(TfsProcVariable* AProc, const Variant& AParams, Variant* ACopyBack) {
  TKxTempVariables saved;
  // A procedure has a single set of local items, shared by all its calls. If it is already
  // executing, the values of the outer call are saved before the new parameters overwrite them.
  const bool reentered = AProc->Executing();
  if (reentered) SaveProcLocals(AProc, saved);
  // Element i goes to parameter i, so an array of two sets parameters 0 and 1. If AParams is no
  // array, the parameters keep the values they have.
  if (VarIsArray(AParams)) {
    const int high = VarArrayHighBound(AParams, 1);
    for (int i = 0; i <= high; ++i) AProc->GetParam(i)->SetValue(VarArrayGet(AParams, {i}));
  }
  if (AProc->SourceUnit().empty()) AProc->SetSourceUnit(fScriptID);
  Variant result;
  try {
    result = AProc->GetValue();
  } catch (...) {
    if (ARCScriptingSwitch()) AProc->ClearARCVariables(AProc->SourcePos());
    throw;
  }
  if (ARCScriptingSwitch()) AProc->ClearARCVariables(AProc->SourcePos());
  // Must come before RestoreProcLocals, which would put the outer call's values back into the
  // parameters read here.
  if (ACopyBack != nullptr && VarIsArray(*ACopyBack)) {
    const int low = VarArrayLowBound(*ACopyBack, 1);
    const int high = VarArrayHighBound(*ACopyBack, 1);
    for (int i = low; i <= high; ++i) VarArrayPut(*ACopyBack, AProc->GetParam(i)->GetValue(), {i});
  }
  if (reentered) RestoreProcLocals(AProc, saved);
  return result;
}

void TfsScript::SaveProcLocals(TfsProcVariable* AProc, TKxTempVariables& ATemp) const {
  TfsScript* local = AProc->Prog();
  for (int i = 0; i < local->Count(); ++i) {
    TfsCustomVariable* item = local->GetItem(i);
    if (!IsLocalValueItem(item)) continue;
    auto descriptor = std::make_unique<TKxVariableDescriptor>();
    descriptor->Name = item->Name();
    descriptor->Value = item->GetValue();
    ATemp.Add(descriptor.release());
  }
}

void TfsScript::RestoreProcLocals(TfsProcVariable* AProc, const TKxTempVariables& ATemp) const {
  TfsScript* local = AProc->Prog();
  for (int i = 0; i < local->Count(); ++i) {
    TfsCustomVariable* item = local->GetItem(i);
    if (!IsLocalValueItem(item)) continue;
    const int index = ATemp.IndexOfVarName(item->Name());
    if (index >= 0) item->SetValue(ATemp.Get(index)->Value);
  }
}

Variant TfsScript::GetVariables(StringView AIndex) const {
  TfsCustomVariable* item = Find(AIndex);
  return item != nullptr ? item->GetValue() : Null();
}

// A variable found in a parent is changed there; only a name unknown to the whole chain creates a
// new Variant variable in this script.
void TfsScript::SetVariables(StringView AIndex, const Variant& AValue) {
  if (TfsCustomVariable* item = Find(AIndex)) {
    item->SetValue(AValue);
  } else {
    AddVariable(AIndex, u"Variant", AValue, u"");
  }
}

// ---- executable lines ----

void TfsScript::AddCodeLine(StringView AUnitName, StringView APos) {
  int index = FUnitLines.IndexOf(AUnitName);
  if (index < 0) {
    auto lines = std::make_unique<TStringList>();
    lines->SetSorted(true);
    index = FUnitLines.AddObject(AUnitName, lines.release());
  }
  auto* lines = static_cast<TStringList*>(FUnitLines.GetObject(index));
  // Keeps the line and drops the column: "12:5" becomes "12". A position without a colon is taken
  // whole. IsExecutableLine compares the same decimal text.
  const String line(APos.substr(0, APos.find(u':')));
  if (lines->IndexOf(line) < 0) lines->Add(line);
}

bool TfsScript::IsExecutableLine(std::int32_t ALineN, StringView AUnitName) const {
  const int index = FUnitLines.IndexOf(AUnitName);
  if (index < 0) return false;
  return static_cast<TStringList*>(FUnitLines.GetObject(index))->IndexOf(IntToStr(ALineN)) >= 0;
}

// ---- notifications, pending exception, call stack ----

void TfsScript::SetCreateExceptionBeforeNextStatementExecute(StringView AMessage) {
  fCreateExceptionBeforeNextStatementExecute = true;
  fCreateExceptionBeforeNextStatementExecuteMessage = String(AMessage);
}

void TfsScript::RaisePendingException() {
  if (!fCreateExceptionBeforeNextStatementExecute) return;
  // Reset before the throw, so that the exception is raised once and not again at the next
  // statement.
  fCreateExceptionBeforeNextStatementExecute = false;
  throw Exception(fCreateExceptionBeforeNextStatementExecuteMessage);
}

void TfsScript::DoRunLine(StringView AUnitName, StringView ASourcePos) {
  // Only the nearest handler is called, but it receives the script where the event arose, not the
  // one that holds the handler.
  for (TfsScript* s = this; s != nullptr; s = s->FParent) {
    if (s->FOnRunLine) {
      s->FOnRunLine(this, String(AUnitName), String(ASourcePos));
      return;
    }
  }
}

void TfsScript::DoError(StringView AUnitName, StringView ASourcePos, StringView AErrorMessage) {
  for (TfsScript* s = this; s != nullptr; s = s->FParent) {
    if (s->FOnError) {
      s->FOnError(this, String(AUnitName), String(ASourcePos), String(AErrorMessage));
      return;
    }
  }
}

// The call stack is kept by the nearest script with a change handler. Without one there is no
// owner, and pushing and popping do nothing.
const TfsScript* TfsScript::CallStackOwner() const {
  for (const TfsScript* s = this; s != nullptr; s = s->FParent) {
    if (s->FOnCallStackChange) return s;
  }
  return nullptr;
}

void TfsScript::NotifyCallStack(const TfsScript* AOwner) {
  AOwner->FOnCallStackChange(this, AOwner->FCallStack.GetTextStr());
}

void TfsScript::PushCallStack(StringView AText, StringView APosition) {
  auto* owner = const_cast<TfsScript*>(CallStackOwner());
  if (owner == nullptr) return;
  owner->FCallStack.Add(String(AText) + u"\t" + String(APosition));
  NotifyCallStack(owner);
}

void TfsScript::PopCallStack() {
  auto* owner = const_cast<TfsScript*>(CallStackOwner());
  if (owner == nullptr) return;
  if (owner->FCallStack.Count() > 0) owner->FCallStack.Delete(owner->FCallStack.Count() - 1);
  NotifyCallStack(owner);
}

// Replaces what follows the tab in the top entry: "Foo", a tab and "3:1" become "Foo", a tab and
// "4:1". The part up to and including the tab stays as PushCallStack wrote it.
void TfsScript::UpdateCallStackPosition(StringView APosition) {
  auto* owner = const_cast<TfsScript*>(CallStackOwner());
  if (owner == nullptr || owner->FCallStack.Count() == 0) return;
  const int last = owner->FCallStack.Count() - 1;
  const String line = owner->FCallStack[last];
  const std::size_t tab = line.find(u'\t');
  if (tab == String::npos) return;
  owner->FCallStack.Put(last, line.substr(0, tab + 1) + String(APosition));
  NotifyCallStack(owner);
}

String TfsScript::GetCallStackText() const {
  const TfsScript* owner = CallStackOwner();
  return owner != nullptr ? owner->FCallStack.GetTextStr() : String();
}

// ---- application context ----

void TfsScript::ConnectToAppContext(Ref<IKxApplicationContext> AAppContext) { fAppContext = std::move(AAppContext); }

Ref<IKxApplicationContext> TfsScript::GetAppContext() const {
  for (const TfsScript* s = this; s != nullptr; s = s->FParent) {
    if (s->fAppContext) return s->fAppContext;
  }
  return nullptr;
}

// An extension once found is kept and returned without asking the context again. A null answer is
// not kept, so the search is repeated until a context supplies one.
Ref<IKxKestrelScriptingACe> TfsScript::GetScriptingACe() {
  if (fScriptingACe) return fScriptingACe;
  Ref<IKxApplicationContext> context = GetAppContext();
  if (!context) return nullptr;
  fScriptingACe = GetExtension<IKxKestrelScriptingACe>(context.get());
  return fScriptingACe;
}

// ---- clean-up ----

void TfsScript::ClearProgram() {
  FStatement->Clear();
  // The line lists were released into the table by AddCodeLine, so they are deleted here before
  // Clear drops the pointers.
  for (int i = 0; i < FUnitLines.Count(); ++i) delete static_cast<TStringList*>(FUnitLines.GetObject(i));
  FUnitLines.Clear();
}

void TfsScript::Clear() {
  int i = 0;
  while (i < FItems.Count()) {
    auto* object = static_cast<TObject*>(FItems.GetObject(i));
    auto* item = dynamic_cast<TfsCustomVariable*>(object);
    if (dynamic_cast<TfsRTTIModule*>(object) != nullptr || (item != nullptr && item->AddedBy() == fsRegistrationTag())) {
      ++i;
    } else {
      // The index stays where it is, because deleting moves the next entry into this place.
      DeleteEntry(i);
    }
  }
  ClearProgram();
  FErrorPos.clear();
  FErrorMsg.clear();
  FErrorUnit.clear();
}

void TfsScript::ClearRTTI() {
  int i = 0;
  while (i < FItems.Count()) {
    auto* object = static_cast<TObject*>(FItems.GetObject(i));
    auto* item = dynamic_cast<TfsCustomVariable*>(object);
    // The same condition as in Clear with the branches exchanged: what Clear spares is deleted
    // here.
    if (dynamic_cast<TfsRTTIModule*>(object) != nullptr || (item != nullptr && item->AddedBy() == fsRegistrationTag())) {
      DeleteEntry(i);
    } else {
      ++i;
    }
  }
}

void TfsScript::RemoveItems(TObject* AOwner) {
  // Runs backwards so that a deletion does not shift the entries still to be visited.
  for (int i = FItems.Count() - 1; i >= 0; --i) {
    auto* item = dynamic_cast<TfsCustomVariable*>(static_cast<TObject*>(FItems.GetObject(i)));
    if (item != nullptr && item->AddedBy() == AOwner) DeleteEntry(i);
  }
}

void TfsScript::ClearItems(TObject* AOwner) {
  RemoveItems(AOwner);
  ClearProgram();
}

void TfsScript::ClearLocalARCVariables() {
  TKxMonitorLog* log = ARCScriptingLog();
  for (int i = 0; i < Count(); ++i) {
    TfsCustomVariable* item = GetItem(i);
    const bool isVariable = dynamic_cast<TfsVariable*>(item) != nullptr;
    auto* param = dynamic_cast<TfsParamItem*>(item);
    // Parameters passed by reference are skipped, since their value belongs to the caller.
    if ((!isVariable && param == nullptr) || (param != nullptr && param->IsVarParam())) continue;
    const StringView kind = isVariable ? StringView(u"  var ") : StringView(u"  par ");
    Variant* value = item->PValue();
    // The test for 0 comes first because an unassigned variant has type 0 and would otherwise
    // match.
    if (VarARC() != 0 && VarType(*value) == VarARC()) {
      try {
        CFxLog::Log(log, llDebug, [&] {
          return String(kind) + Format(u"%0:s: %1:s, rc %2:d", {item->Name(), item->TypeName(), VarARCRefCount(*value)});
        });
        *value = Unassigned();
      } catch (...) {
        // A value whose object is already gone must not stop the clean-up of the others.
      }
    } else if (item->Typ() == fvtArray) {
      CFxLog::Log(log, llDebug, [&] {
        return String(isVariable ? u"  var(array) " : u"  par(array) ") +
               Format(u"%0:s: %1:s", {item->Name(), item->TypeName()});
      });
      *value = item->InitValue();
    }
  }
}

}  // namespace kx
