// Script items: every named thing a script program knows (variables, constants, types,
// parameters, procedures, and the bases of class members, designators and expressions), their type
// codes, and the conversion a value undergoes when it is assigned. A script program keeps its
// items in its item table and owns them; a procedure owns its local program.
//
// Choices of this build: ValuePointer answers a Variant (a 64-bit address, or a procedure's name);
// a function of an array type that is not registered keeps a plain one-element variant array
// under the declared type name, without an array helper.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "platform/rtl/Lists.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variants.h"
#include "script/fsAttributes.h"

namespace kx {

class TfsScript;
class TfsParamItem;

// The type code of every script item.
enum TfsVarType : std::uint8_t {
  fvtInt,
  fvtBool,
  fvtFloat,
  fvtChar,
  fvtString,
  fvtClass,
  fvtArray,
  fvtVariant,
  fvtEnum,
  fvtConstructor,
  fvtInt64,
  fvtUnknown
};

// A method pointer of the engine's events ("of object"): comparable by code and object, so a
// handler taken off a script can be put back and recognised.
template <class R, class... Args>
struct TfsMethod {
  using TCode = R (*)(void* AData, Args...);
  TCode Code = nullptr;
  void* Data = nullptr;

  constexpr TfsMethod() = default;
  constexpr TfsMethod(std::nullptr_t) {}
  constexpr TfsMethod(TCode ACode, void* AData) : Code(ACode), Data(AData) {}
  template <auto Method, typename C>
  static TfsMethod Of(C* AObject) {
    return TfsMethod(&Thunk<Method, C>, static_cast<void*>(AObject));
  }
  explicit operator bool() const { return Code != nullptr; }
  R operator()(Args... AArgs) const { return Code(Data, AArgs...); }
  friend bool operator==(const TfsMethod& a, const TfsMethod& b) { return a.Code == b.Code && a.Data == b.Data; }

 private:
  template <auto Method, typename C>
  static R Thunk(void* AData, Args... AArgs) {
    return (static_cast<C*>(AData)->*Method)(AArgs...);
  }
};

// (VarName, VarTyp, OldValue) → the value to read; Null means "the stored value".
using TfsGetVariableValueEvent = TfsMethod<Variant, const String&, TfsVarType, const Variant&>;

// The tag that marks registration-time items (kept by Clear, removed by ClearRTTI): the value 1,
// a marker and not an object.
inline TObject* fsRegistrationTag() { return reinterpret_cast<TObject*>(std::intptr_t{1}); }

// An ordered list that owns its elements.
class TfsItemList : public TObject {
 public:
  TfsItemList() = default;
  ~TfsItemList() override;
  String ClassName() const override { return u"TfsItemList"; }

  // Frees every element, always the first, until the list is empty.
  virtual void Clear();
  // The text of this item in a line of the script call stack; empty here.
  virtual String CallStackText(StringView ASourcePos) const;
  virtual void Add(TObject* AItem);
  int Count() const { return FItems.Count(); }
  // Removes the first occurrence without freeing it.
  void Remove(TObject* AItem);
  TObject* Get(int AIndex) const { return static_cast<TObject*>(FItems.Get(AIndex)); }

 protected:
  TList FItems;
};

// The base of every script item; its list elements are its parameters.
class TfsCustomVariable : public TfsItemList {
 public:
  TfsCustomVariable(StringView AName, TfsVarType ATyp, StringView ATypeName);
  ~TfsCustomVariable() override;
  String ClassName() const override { return u"TfsCustomVariable"; }

  // The address of the stored value's payload as a 64-bit integer.
  virtual Variant GetValuePointer();
  virtual void SetValue(const Variant& AValue);
  virtual Variant GetValue();
  virtual void ClearARCVariables(StringView ASourcePos);

  Variant Value() { return GetValue(); }
  Variant ValuePointer() { return GetValuePointer(); }
  TfsParamItem* GetParam(int AIndex) const;
  TfsParamItem* Params(int AIndex) const { return GetParam(AIndex); }
  int GetNumberOfRequiredParams() const;
  String GetFullTypeName() const;
  // For a class item holding an object: the type name of the alias class of the object's class
  // (as AScript finds it); otherwise, and when none is found, the own TypeName.
  String GetAliasName(TfsScript* AScript) const;
  // EArgumentOutOfRangeException outside 0..AttributeCount-1.
  TScriptingAttribute* GetAttribute(int AIndex) const;
  TScriptingAttribute* Attribute(int AIndex) const { return GetAttribute(AIndex); }
  int AttributeCount() const { return fAttributeList.Count(); }
  // The item takes the attributes over.
  void AddAttributes(std::initializer_list<TScriptingAttribute*> AAttributes);
  Variant* PValue() { return &FValue; }

  TObject* AddedBy() const { return FAddedBy; }
  void SetAddedBy(TObject* AValue) { FAddedBy = AValue; }
  bool IsMacro() const { return FIsMacro; }
  void SetIsMacro(bool AValue) { FIsMacro = AValue; }
  bool IsReadOnly() const { return FIsReadOnly; }
  void SetIsReadOnly(bool AValue) { FIsReadOnly = AValue; }
  const String& Name() const { return FName; }
  bool NeedResult() const { return FNeedResult; }
  void SetNeedResult(bool AValue) { FNeedResult = AValue; }
  TfsCustomVariable* RefItem() const { return FRefItem; }
  void SetRefItem(TfsCustomVariable* AValue) { FRefItem = AValue; }
  const String& SourcePos() const { return FSourcePos; }
  void SetSourcePos(StringView AValue) { FSourcePos = String(AValue); }
  const String& SourceUnit() const { return FSourceUnit; }
  void SetSourceUnit(StringView AValue) { FSourceUnit = String(AValue); }
  TfsVarType Typ() const { return FTyp; }
  void SetTyp(TfsVarType AValue) { FTyp = AValue; }
  const String& TypeName() const { return FTypeName; }
  void SetTypeName(StringView AValue) { FTypeName = String(AValue); }
  const String& UppercaseName() const { return FUppercaseName; }
  const Variant& InitValue() const { return fInitValue; }
  void SetInitValue(const Variant& AValue) { fInitValue = AValue; }
  TfsGetVariableValueEvent OnGetVarValue() const { return FOnGetVarValue; }
  void SetOnGetVarValue(TfsGetVariableValueEvent AValue) { FOnGetVarValue = AValue; }
  const String& Description() const { return fDescription; }
  void SetDescription(StringView AValue) { fDescription = String(AValue); }

 protected:
  TObject* FAddedBy = nullptr;
  bool FIsMacro = false;
  bool FIsReadOnly = false;
  String FName;
  bool FNeedResult = true;
  TfsCustomVariable* FRefItem = nullptr;
  String FSourcePos;
  String FSourceUnit;
  TfsVarType FTyp;
  String FTypeName;
  String FUppercaseName;
  Variant FValue;
  Variant fInitValue;
  TfsGetVariableValueEvent FOnGetVarValue;
  String fDescription;
  TScriptingAttributeList fAttributeList;
};

// A variable or constant: read through the read hook, written with conversion by type code.
class TfsVariable : public TfsCustomVariable {
 public:
  using TfsCustomVariable::TfsCustomVariable;
  String ClassName() const override { return u"TfsVariable"; }
  void SetValue(const Variant& AValue) override;
  Variant GetValue() override;
};

// A string variable whose text lives in FStr. Writing it does not look at IsReadOnly.
class TfsStringVariable : public TfsVariable {
 public:
  using TfsVariable::TfsVariable;
  String ClassName() const override { return u"TfsStringVariable"; }
  Variant GetValuePointer() override;
  void SetValue(const Variant& AValue) override;
  Variant GetValue() override;
  // The text itself, for writes of one character in place.
  String& Str() { return FStr; }

 private:
  String FStr;
};

// A named type: Typ is the parent type code, TypeName the subtype name.
class TfsTypeVariable : public TfsCustomVariable {
 public:
  using TfsCustomVariable::TfsCustomVariable;
  String ClassName() const override { return u"TfsTypeVariable"; }
};

class TfsCustomEnumVariable : public TfsVariable {
 public:
  using TfsVariable::TfsVariable;
  String ClassName() const override { return u"TfsCustomEnumVariable"; }
  // The element names as registered; a set over an existing enumeration names that enumeration.
  const String& Names() const { return fNames; }
  void SetNames(StringView AValue) { fNames = String(AValue); }

 private:
  String fNames;
};

class TfsEnumVariable : public TfsCustomEnumVariable {
 public:
  using TfsCustomEnumVariable::TfsCustomEnumVariable;
  String ClassName() const override { return u"TfsEnumVariable"; }
};

class TfsEnumSetVariable : public TfsCustomEnumVariable {
 public:
  using TfsCustomEnumVariable::TfsCustomEnumVariable;
  String ClassName() const override { return u"TfsEnumSetVariable"; }
};

class TfsEnumSetExVariable : public TfsEnumSetVariable {
 public:
  using TfsEnumSetVariable::TfsEnumSetVariable;
  String ClassName() const override { return u"TfsEnumSetExVariable"; }
};

// The operand of an address-of: its value names an item of Prog; reading gives that item's
// ValuePointer, or Null when the name is unknown or there is no program.
class TfsPointerVariable : public TfsCustomVariable {
 public:
  using TfsCustomVariable::TfsCustomVariable;
  String ClassName() const override { return u"TfsPointerVariable"; }
  Variant GetValue() override;
  TfsScript* Prog() const { return fProg; }
  void SetProg(TfsScript* AValue) { fProg = AValue; }

 private:
  TfsScript* fProg = nullptr;
};

// The base of the expression class; argument and index lists are typed with it.
class TfsCustomExpression : public TfsCustomVariable {
 public:
  using TfsCustomVariable::TfsCustomVariable;
  String ClassName() const override { return u"TfsCustomExpression"; }
};

// A parameter keeps its current argument in Value, without conversion.
class TfsParamItem : public TfsCustomVariable {
 public:
  TfsParamItem(StringView AName, TfsVarType ATyp, StringView ATypeName, bool AIsOptional, bool AIsVarParam);
  String ClassName() const override { return u"TfsParamItem"; }
  const Variant& DefValue() const { return FDefValue; }
  void SetDefValue(const Variant& AValue) { FDefValue = AValue; }
  bool IsOptional() const { return FIsOptional; }
  bool IsVarParam() const { return FIsVarParam; }

 private:
  Variant FDefValue;
  bool FIsOptional;
  bool FIsVarParam;
};

// A script procedure or function. Its local program holds the parameters, the local variables and
// Result, and its statement is the body; reading the value runs the body.
class TfsProcVariable : public TfsCustomVariable {
 public:
  TfsProcVariable(StringView AName, TfsVarType ATyp, StringView ATypeName, TfsScript* AParent, bool AIsFunc);
  ~TfsProcVariable() override;
  String ClassName() const override { return u"TfsProcVariable"; }

  String CallStackText(StringView ASourcePos) const override;
  Variant GetValuePointer() override;
  Variant GetValue() override;
  void ClearARCVariables(StringView ASourcePos) override;

  bool Executing() const { return FExecuting; }
  bool IsFunc() const { return FIsFunc; }
  TfsScript* Prog() const { return FProgram; }

 private:
  bool FExecuting = false;
  bool FIsFunc;
  TfsScript* FProgram;
};

}  // namespace kx
