// The script program. One class plays four roles: the host's registration script (classes,
// constants, types, variables and functions that programs reach through Parent), a program
// compiled from Lines in the language SyntaxType and run by Execute, the local program of a
// script procedure, and the throw-away program that Evaluate and Modify build around one
// expression. Every lookup by name falls through to the parent, and so do the application
// context and the run-line, error and call-stack notifications.
//
// Choices of this build: the frame push of Execute leaves the thread's frame stack unchanged when
// it overflows; Evaluate and Modify answer Null when the temporary program holds no function of
// theirs (Evaluate then also sets EvaluteRiseError); the call-stack text handed to the handler is
// the platform's Text of the list (every line ended by CR LF); Items by index answers nil for a
// registration module; a language is compiled by the compiler installed with SetScriptCompiler.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/KxAppServices.h"
#include "core/KxStrings.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/TypInfo.h"
#include "script/fsClasses.h"
#include "script/fsItems.h"

namespace kx {

class TfsScript;
class TfsStatement;
class TfsClassVariable;
class TfsEventClass;

using TfsRunLineEvent = TfsMethod<void, TfsScript*, const String& /*UnitName*/, const String& /*SourcePos*/>;
using TfsGetUnitEvent = TfsMethod<void, TfsScript*, const String& /*UnitName*/, String& /*UnitText*/>;
using TfsErrorEvent =
    TfsMethod<void, TfsScript*, const String& /*UnitName*/, const String& /*SourcePos*/, const String& /*ErrorMessage*/>;
using TfsCallStackEvent = TfsMethod<void, TfsScript*, const String& /*CallStack*/>;

// The scripting-options extension of the application context: registrations marked deprecated,
// malfunctioning or experimental are to be hidden.
class IKxKestrelScriptingACe : public IKxApplicationContextExtension {
 public:
  KX_INTERFACE(IKxApplicationContextExtension, "{661979DB-C38D-4348-A617-59DD28D3327B}");
  virtual bool GetHideDeprecated() = 0;
  virtual bool GetHideMalfunction() = 0;
  virtual bool GetHideExperimental() = 0;
};

KX_EXCEPTION_CLASS(ERegistrationDuplicityError, Exception);
KX_EXCEPTION_CLASS(ERegistrationDuplicityConstantError, ERegistrationDuplicityError);
KX_EXCEPTION_CLASS(ETypeRegistrationError, Exception);

// The registration messages.
inline constexpr StringView SfsRegClassRegistered = u"Skriptingová trieda %s(%s) je už zaregistrovaná.";
inline constexpr StringView SfsRegClassOwnAncestor = u"Skriptingová trieda %s je definovaná ako potomok samého seba.";
inline constexpr StringView SfsRegNativeClassMapped =
    u"Delphi trieda %s je už v skriptingu zaregistrovaná a pod skriptingovým názvom %s(%s) ju nie je možné znova "
    u"pridať.";
inline constexpr StringView SfsRegNativeClassRegistered = u"Delphi trieda %s je už v skriptingu zaregistrovaná.";
inline constexpr StringView SfsRegConstRegistered = u"Konštanta %s je už zaregistrovaná.";
inline constexpr StringView SfsRegVariableRegistered = u"Globálna premenná %s je už zaregistrovaná.";
inline constexpr StringView SfsRegEnumRegistered = u"Enumeračný typ %s je už zaregistrovaný.";
inline constexpr StringView SfsRegEnumValueRegistered =
    u"Identifikátor %s je už zaregistrovaný a do enumeračného typu %s ho už nie je možné pridať.";
inline constexpr StringView SfsRegSetRegistered = u"Množina %s je už zaregistrovaná.";
inline constexpr StringView SfsRegSetValueRegistered =
    u"Identifikátor %s je už zaregistrovaný a do množiny %s ho už nie je možné pridať.";
inline constexpr StringView SfsRegConstWithoutType = u"Konštanta \"%s\" nemá definovaný typ.";
inline constexpr StringView SfsRegVariableWithoutType = u"Premenná \"%s\" nemá definovaný typ.";
inline constexpr StringView SfsRegEventClassRegistered = u"Skriptingová trieda %s (%s) je už zaregistrovaná.";
inline constexpr StringView SfsRegFailed = u"Zlyhala registrácia týchto položiek skriptovania: %s";
inline constexpr StringView SfsRegTypeMissing = u" - chýba registrácia typu";
inline constexpr StringView SfsRegTypeIncomplete = u"  - typ je zaregistrovaný, ale nemá správne nastavené vlastnosti";
inline constexpr StringView SfsRegItemNotFound = u"  - typ je zaregistrovaný, ale nepodarilo sa spätne dohľadať položku";
inline constexpr StringView SfsRegReportLine = u"%s [type=%s] %s";

// What turns program text into program objects under a language grammar: the IL parser and its
// loader install their operations here. Each stores compile errors on the script (ErrorMsg,
// ErrorPos, ErrorUnit) and answers whether the text compiled.
struct TfsScriptCompiler {
  // Builds the program; when AILCode is given, the XML-coded program is saved into it.
  std::function<bool(TfsScript& AScript, const String& AGrammar, const String& AText, TStream* AILCode)> Compile;
  // Saves the XML-coded program into AStream without building program objects.
  std::function<bool(TfsScript& AScript, const String& AGrammar, const String& AText, TStream& AStream)> GetILCode;
  // Builds the program from a stored XML-coded program.
  std::function<bool(TfsScript& AScript, const String& AGrammar, TStream& AStream)> SetILCode;
};
// Until a compiler is installed, compiling in a registered language raises ENotSupportedException.
void SetScriptCompiler(TfsScriptCompiler ACompiler);
inline constexpr StringView SScriptCompilerMissing = u"No script compiler is installed";

class TfsScript : public TComponent {
  KX_PUBLISHED(TfsScript)
 public:
  class TfsScriptEnumerator : public TObject {
   public:
    explicit TfsScriptEnumerator(TfsScript* AScript) : fScript(AScript) {}
    String ClassName() const override { return u"TfsScriptEnumerator"; }
    bool MoveNext() { return ++fIndex < fScript->Count(); }
    TObject* GetCurrent() const;

   private:
    TfsScript* fScript;
    std::int32_t fIndex = -1;
  };

  explicit TfsScript(TComponent* AOwner);
  ~TfsScript() override;

  // ---- the item table ----
  void Add(StringView AName, TObject* AItem);
  void Remove(TObject* AItem);
  int Count() const { return FItems.Count(); }
  // The item at AIndex; nil for a registration module.
  TfsCustomVariable* GetItem(int AIndex) const;
  TfsCustomVariable* Items(int AIndex) const { return GetItem(AIndex); }
  TfsCustomVariable* Find(StringView AName) const;
  TfsCustomVariable* FindLocal(StringView AName) const;
  TfsClassVariable* FindClass(StringView AName) const;
  TfsClassVariable* FindAliasClass(StringView AName) const;
  TfsClassVariable* FindAliasClassLocal(StringView AName) const;
  TfsEventClass* FindEventClass(StringView ATypeName) const;
  std::unique_ptr<TfsScriptEnumerator> GetEnumerator() { return std::make_unique<TfsScriptEnumerator>(this); }

  // ---- registration (the host's interface; every operation may be replaced by a derived script) ----
  using TAttributes = std::initializer_list<TScriptingAttribute*>;
  virtual TfsClassVariable* AddClass(TClass AClass, StringView AAncestor, StringView ADescription = u"",
                                     bool ANewInstanceBeforeConstructor = true);
  virtual TfsClassVariable* AddClass(TClass AClass, StringView AAncestor, TAttributes AAtributes,
                                     StringView ADescription = u"", bool ANewInstanceBeforeConstructor = true);
  virtual TfsClassVariable* AddClass(TClass AClass, StringView ATypeName, StringView AAncestor,
                                     TAttributes AAtributes, StringView ADescription = u"",
                                     bool ANewInstanceBeforeConstructor = true);
  virtual void ConnectDelphiToScriptigClass(TClass AClass, TfsClassVariable* AClassVariable);
  virtual void AddConst(StringView AName, StringView ATyp, const Variant& AValue, StringView ADescription = u"");
  virtual void AddConst(StringView AName, StringView ATyp, const Variant& AValue, TAttributes AAtributes,
                        StringView ADescription = u"");
  virtual void AddEnum(StringView ATyp, StringView ANames, StringView ADescription = u"");
  // ANames[v - Lo] describes the value v.
  virtual void AddEnumType(PTypeInfo ATypeInfo, StringView ADescription, const std::vector<String>& ANames);
  virtual void AddEnumSet(StringView ATyp, StringView ANames, StringView ADescription = u"");
  virtual void AddEnumSet(StringView ATyp, StringView ANames, TAttributes AAtributes, StringView ADescription = u"");
  virtual void AddEnumSetEx(StringView ATyp, StringView AEnumName, StringView ADescription = u"");
  virtual void AddEventClass(TfsEventClass* AEventClass);
  virtual void AddMethod(StringView ASyntax, TfsCallMethodEvent ACallEvent, StringView ACategory = u"",
                         StringView ADescription = u"");
  virtual void AddMethod(StringView ASyntax, TfsCallMethodNewEvent ACallEvent, StringView ACategory = u"",
                         StringView ADescription = u"");
  virtual void AddMethod(StringView ASyntax, TfsCallMethodEvent ACallEvent, TAttributes AAtributes,
                         StringView ACategory = u"", StringView ADescription = u"");
  virtual void AddMethod(StringView ASyntax, TfsCallMethodNewEvent ACallEvent, TAttributes AAtributes,
                         StringView ACategory = u"", StringView ADescription = u"");
  virtual void AddObject(StringView AName, TObject* AObj, StringView ADescription = u"");
  // A TfsVariable of that type name holding AValue, with the script's read hook; the type code
  // comes from the registered type (fvtUnknown, recorded, when none is registered yet).
  virtual TfsCustomVariable* AddVariable(StringView AName, StringView ATyp, const Variant& AValue,
                                         StringView ADescription = u"");
  virtual void AddType(StringView ATypeName, TfsVarType AParentType, StringView ADescription = u"");
  virtual void AddType(StringView ATypeName, StringView ASubTypeName, TfsVarType AParentType,
                       StringView ADescription = u"");
  // A form, data module or frame (known by its registered ancestry), its components and itself.
  virtual void AddComponent(TComponent* AForm, StringView ADescription = u"");
  virtual void AddForm(TComponent* AForm, StringView ADescription = u"");
  // Settles the types of items registered before their type; ETypeRegistrationError reports the
  // items still unresolved.
  virtual void CheckUnRegisteredTypes();

  // Whether a registration carrying these attributes goes ahead under the application's scripting
  // options; a refused one frees the attributes.
  bool CheckScriptingAttributes(std::initializer_list<TScriptingAttribute*> AAttributes);

  // ---- compiling and running ----
  bool Compile(TStream* AILCode = nullptr);
  bool GetILCode(TStream& AStream);
  bool SetILCode(TStream& AStream);
  void Execute();
  bool Run();
  void Terminate();
  Variant Evaluate(StringView AExpression);
  Variant Modify(StringView AExpression, StringView AValue);
  Variant CallFunction(StringView AName, const Variant& AParams, bool sGlobal = false);
  Variant CallFunction1(StringView AName, Variant& AParams, bool sGlobal = false);
  Variant CallFunction2(TfsProcVariable* AFunc, const Variant& AParams);
  Variant GetVariables(StringView AIndex) const;
  void SetVariables(StringView AIndex, const Variant& AValue);

  // ---- executable lines ----
  void AddCodeLine(StringView AUnitName, StringView APos);
  bool IsExecutableLine(std::int32_t ALineN, StringView AUnitName = u"") const;

  // ---- what statements and procedures use ----
  void SetCreateExceptionBeforeNextStatementExecute(StringView AMessage);
  void RaisePendingException();
  void DoRunLine(StringView AUnitName, StringView ASourcePos);
  void DoError(StringView AUnitName, StringView ASourcePos, StringView AErrorMessage);
  void PushCallStack(StringView AText, StringView APosition);
  void PopCallStack();
  void UpdateCallStackPosition(StringView APosition);
  String GetCallStackText() const;
  void SaveProcLocals(TfsProcVariable* AProc, TKxTempVariables& ATemp) const;
  void RestoreProcLocals(TfsProcVariable* AProc, const TKxTempVariables& ATemp) const;

  // ---- application context ----
  void ConnectToAppContext(Ref<IKxApplicationContext> AAppContext);
  virtual Ref<IKxApplicationContext> GetAppContext() const;
  virtual Ref<IKxKestrelScriptingACe> GetScriptingACe();

  // ---- clean-up ----
  void Clear();
  void ClearItems(TObject* AOwner);
  void RemoveItems(TObject* AOwner);
  void ClearRTTI();
  void ClearLocalARCVariables();

  // ---- properties ----
  TObject* AddedBy() const { return FAddedBy; }
  void SetAddedBy(TObject* AValue) { FAddedBy = AValue; }
  const String& ErrorMsg() const { return FErrorMsg; }
  void SetErrorMsg(StringView AValue) { FErrorMsg = String(AValue); }
  const String& ErrorPos() const { return FErrorPos; }
  void SetErrorPos(StringView AValue) { FErrorPos = String(AValue); }
  const String& ErrorUnit() const { return FErrorUnit; }
  void SetErrorUnit(StringView AValue) { FErrorUnit = String(AValue); }
  bool ExtendedCharset() const { return FExtendedCharset; }
  void SetExtendedCharset(bool AValue) { FExtendedCharset = AValue; }
  bool IsRunning() const { return FIsRunning; }
  void SetIsRunning(bool AValue) { FIsRunning = AValue; }
  TStringList& Lines() { return FLines; }
  void SetLines(const TStrings& AValue) { FLines.Assign(AValue); }
  TStringList& Macros() { return FMacros; }
  bool MainProg() const { return FMainProg; }
  void SetMainProg(bool AValue) { FMainProg = AValue; }
  TfsGetUnitEvent OnGetILUnit() const { return FOnGetILUnit; }
  void SetOnGetILUnit(TfsGetUnitEvent AValue) { FOnGetILUnit = AValue; }
  TfsGetUnitEvent OnGetUnit() const { return FOnGetUnit; }
  void SetOnGetUnit(TfsGetUnitEvent AValue) { FOnGetUnit = AValue; }
  TfsRunLineEvent OnRunLine() const { return FOnRunLine; }
  void SetOnRunLine(TfsRunLineEvent AValue) { FOnRunLine = AValue; }
  TfsGetVariableValueEvent OnGetVarValue() const { return FOnGetVarValue; }
  void SetOnGetVarValue(TfsGetVariableValueEvent AValue) { FOnGetVarValue = AValue; }
  TfsErrorEvent OnError() const { return FOnError; }
  void SetOnError(TfsErrorEvent AValue) { FOnError = AValue; }
  TfsCallStackEvent OnCallStackChange() const { return FOnCallStackChange; }
  void SetOnCallStackChange(TfsCallStackEvent AValue) { FOnCallStackChange = AValue; }
  TfsScript* Parent() const { return FParent; }
  void SetParent(TfsScript* AValue) { FParent = AValue; }
  TfsScript* ProgRunning() const { return FProgRunning; }
  void SetProgRunning(TfsScript* AValue) { FProgRunning = AValue; }
  TfsStatement* Statement() const { return FStatement.get(); }
  const String& SyntaxType() const { return FSyntaxType; }
  void SetSyntaxType(StringView AValue) { FSyntaxType = String(AValue); }
  TStringList& IncludePath() { return FIncludePath; }
  bool UseClassLateBinding() const { return FUseClassLateBinding; }
  void SetUseClassLateBinding(bool AValue) { FUseClassLateBinding = AValue; }
  bool EvaluteRiseError() const { return FEvaluteRiseError; }
  const String& ScriptID() const { return fScriptID; }
  void SetScriptID(StringView AValue) { fScriptID = String(AValue); }
  // The alias classes: native class name → script class (sorted, duplicates accepted, not owning).
  const Ref<IKxStrings<TfsClassVariable*>>& RegisteredClasses() const { return fRegisteredClasses; }
  // Placeholder classes for registrations that the scripting attributes suppressed (owned).
  TObjectList<TfsClassVariable>& UnregisteredClasses() { return fUnregisteredClasses; }
  const Ref<IKxStrings<TfsEventClass*>>& EventClasses() const { return fEventClasses; }
  const Ref<IKxStrings<String>>& UnRegisteredTypes() const { return fUnRegisteredTypes; }

  // The loop-control and stop flags that statements read and set.
  bool BreakCalled() const { return FBreakCalled; }
  void SetBreakCalled(bool AValue) { FBreakCalled = AValue; }
  bool ContinueCalled() const { return FContinueCalled; }
  void SetContinueCalled(bool AValue) { FContinueCalled = AValue; }
  bool ExitCalled() const { return FExitCalled; }
  void SetExitCalled(bool AValue) { FExitCalled = AValue; }
  bool Terminated() const { return FTerminated; }
  void SetTerminated(bool AValue) { FTerminated = AValue; }

 private:
  void TakeDefaultProperty(TfsClassVariable* AClass, StringView AAncestor);
  TfsClassVariable* Placeholder();
  void AddEnumValues(StringView ATyp, StringView ANames, StringView AMessage);
  TfsMethodHelper* NewMethod(StringView ASyntax, TAttributes AAtributes, StringView ACategory,
                             StringView ADescription);
  Variant CallProcedure(TfsProcVariable* AProc, const Variant& AParams, Variant* ACopyBack);
  const TfsScript* CallStackOwner() const;
  void NotifyCallStack(const TfsScript* AOwner);
  void RemoveAliasEntry(TObject* AItem);
  void DeleteEntry(int AIndex);
  void ClearProgram();

  TObject* FAddedBy = nullptr;
  bool FBreakCalled = false;
  bool FContinueCalled = false;
  bool FExitCalled = false;
  String FErrorMsg;
  String FErrorPos;
  String FErrorUnit;
  bool FExtendedCharset = false;
  TStringList FItems;
  bool FIsRunning = false;
  TStringList FLines;
  TStringList FMacros;
  bool FMainProg = false;
  TfsGetUnitEvent FOnGetILUnit;
  TfsGetUnitEvent FOnGetUnit;
  TfsRunLineEvent FOnRunLine;
  TfsGetVariableValueEvent FOnGetVarValue;
  TfsScript* FParent = nullptr;
  TfsScript* FProgRunning = nullptr;
  std::unique_ptr<TfsStatement> FStatement;
  String FSyntaxType;
  bool FTerminated = false;
  TStringList FUnitLines;  // unit name → owned sorted list of line numbers
  TStringList FIncludePath;
  bool FUseClassLateBinding = false;
  bool FEvaluteRiseError = false;
  String fScriptID;
  TfsErrorEvent FOnError;
  TStringList FCallStack;
  TfsCallStackEvent FOnCallStackChange;
  bool fCreateExceptionBeforeNextStatementExecute = false;
  String fCreateExceptionBeforeNextStatementExecuteMessage;
  Ref<IKxApplicationContext> fAppContext;
  Ref<IKxKestrelScriptingACe> fScriptingACe;
  Ref<IKxStrings<TfsClassVariable*>> fRegisteredClasses;
  TObjectList<TfsClassVariable> fUnregisteredClasses;
  Ref<IKxStrings<TfsEventClass*>> fEventClasses;
  Ref<IKxStrings<String>> fUnRegisteredTypes;
};

}  // namespace kx
