// The native-class bridge: a script class stands for one native class, knows its script ancestor
// by name and holds the members through which scripts reach native objects. A designator hands a
// member the object it acts on (ParentValue) and the item it came from (ParentRef), writes the
// arguments into the member's parameters and then reads or writes the member's Value; the member
// calls back into native code (or reads published properties directly).
//
// Choices of this build: objects travel as 64-bit addresses or ARC object variants and are taken
// out of values by fsObjectOfValue; a property of an array type that is not registered raises
// EfsBridgeError, and so does an empty text written to a character property; the new instance of
// a class's value comes from the platform's class factory (nil when the class registered none).
#pragma once

#include <initializer_list>
#include <memory>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Objects.h"
#include "script/fsItems.h"

namespace kx {

class TComponent;
class TfsPropertyHelper;
class TfsMethodHelper;
class TfsEventClass;

KX_EXCEPTION_CLASS(EfsBridgeError, Exception);

inline constexpr StringView SPropertyWithoutType = u"Premenná \"%s\" nemá definovaný typ.";
inline constexpr StringView SUnregisteredArrayType = u"Array type %s is not registered";
inline constexpr StringView SEmptyCharValue = u"An empty text cannot be written to the character property %s";

// The call-back kinds of members: the instance (nil for a class-level use), the native class of
// the member's script class, the upper-case member name, then the values of the call.
using TfsGetValueEvent = TfsMethod<Variant, TObject*, TClass, const String&>;
using TfsSetValueEvent = TfsMethod<void, TObject*, TClass, const String&, const Variant&>;
using TfsGetValueNewEvent = TfsMethod<Variant, TObject*, TClass, const String&, TfsPropertyHelper*>;
using TfsSetValueNewEvent = TfsMethod<void, TObject*, TClass, const String&, const Variant&, TfsPropertyHelper*>;
// Params is a variant array with one element per parameter; var parameters are copied back.
using TfsCallMethodEvent = TfsMethod<Variant, TObject*, TClass, const String&, Variant&>;
using TfsCallMethodNewEvent = TfsMethod<Variant, TObject*, TClass, const String&, TfsMethodHelper*>;

using TfsAttributes = std::initializer_list<TScriptingAttribute*>;

// The base of every member of a script class.
class TfsCustomHelper : public TfsCustomVariable {
 public:
  using TfsCustomVariable::TfsCustomVariable;
  ~TfsCustomHelper() override;
  String ClassName() const override { return u"TfsCustomHelper"; }
  String CallStackText(StringView ASourcePos) const override;

  TfsCustomVariable* ParentRef() const { return FParentRef; }
  void SetParentRef(TfsCustomVariable* AValue) { FParentRef = AValue; }
  const Variant& ParentValue() const { return FParentValue; }
  void SetParentValue(const Variant& AValue) { FParentValue = AValue; }
  TfsScript* Prog() const { return FProgram; }
  void SetProg(TfsScript* AValue) { FProgram = AValue; }

 protected:
  // The object ParentValue carries; nil for Null.
  TObject* Instance() const;

  TfsCustomVariable* FParentRef = nullptr;
  Variant FParentValue;
  TfsScript* FProgram = nullptr;
};

// A property: published information of the native class, or the call-backs.
class TfsPropertyHelper : public TfsCustomHelper {
 public:
  TfsPropertyHelper(StringView AName, TfsVarType ATyp, StringView ATypeName, TfsScript* AProgram);
  ~TfsPropertyHelper() override;
  String ClassName() const override { return u"TfsPropertyHelper"; }
  Variant GetValue() override;
  void SetValue(const Variant& AValue) override;

  bool IsPublished() const { return FIsPublished; }
  void SetIsPublished(bool AValue) { FIsPublished = AValue; }
  TClass ClassRef() const { return FClassRef; }
  void SetClassRef(TClass AValue) { FClassRef = AValue; }
  TfsGetValueEvent OnGetValue() const { return FOnGetValue; }
  void SetOnGetValue(TfsGetValueEvent AValue) { FOnGetValue = AValue; }
  TfsSetValueEvent OnSetValue() const { return FOnSetValue; }
  void SetOnSetValue(TfsSetValueEvent AValue) { FOnSetValue = AValue; }
  TfsGetValueNewEvent OnGetValueNew() const { return FOnGetValueNew; }
  void SetOnGetValueNew(TfsGetValueNewEvent AValue) { FOnGetValueNew = AValue; }
  TfsSetValueNewEvent OnSetValueNew() const { return FOnSetValueNew; }
  void SetOnSetValueNew(TfsSetValueNewEvent AValue) { FOnSetValueNew = AValue; }

 private:
  TClass FClassRef = nullptr;
  bool FIsPublished = false;
  TfsGetValueEvent FOnGetValue;
  TfsSetValueEvent FOnSetValue;
  TfsGetValueNewEvent FOnGetValueNew;
  TfsSetValueNewEvent FOnSetValueNew;
};

// A method, or the accessor of an indexed or default property; its parameters are the declared
// parameters of the method.
class TfsMethodHelper : public TfsCustomHelper {
 public:
  TfsMethodHelper(StringView ASyntax, TfsScript* AScript);
  String ClassName() const override { return u"TfsMethodHelper"; }
  Variant GetValue() override;
  void SetValue(const Variant& AValue) override;
  void ClearARCVariables(StringView ASourcePos) override;

  // Element i is parameter i's value; element Count() is the value of an indexed write.
  Variant GetVParam(int AIndex) const;
  void SetVParam(int AIndex, const Variant& AValue);

  const String& Category() const { return FCategory; }
  void SetCategory(StringView AValue) { FCategory = String(AValue); }
  TClass ClassRef() const { return FClassRef; }
  void SetClassRef(TClass AValue) { FClassRef = AValue; }
  bool IndexMethod() const { return FIndexMethod; }
  void SetIndexMethod(bool AValue) { FIndexMethod = AValue; }
  TfsCallMethodEvent OnCall() const { return FOnCall; }
  void SetOnCall(TfsCallMethodEvent AValue) { FOnCall = AValue; }
  TfsCallMethodNewEvent OnCallNew() const { return FOnCallNew; }
  void SetOnCallNew(TfsCallMethodNewEvent AValue) { FOnCallNew = AValue; }
  const String& Syntax() const { return FSyntax; }
  // The argument array handed to OnCall (Null between calls).
  const Variant& VarArray() const { return FVarArray; }

 private:
  String FCategory;
  TClass FClassRef = nullptr;
  bool FIndexMethod = false;
  TfsCallMethodEvent FOnCall;
  TfsCallMethodNewEvent FOnCallNew;
  Variant FSetValue;
  String FSyntax;
  Variant FVarArray;
};

// A component of a form, reached by its name.
class TfsComponentHelper : public TfsCustomHelper {
 public:
  explicit TfsComponentHelper(TComponent* AComponent);
  String ClassName() const override { return u"TfsComponentHelper"; }
  Variant GetValue() override;
  TComponent* Component() const { return FComponent; }

 private:
  TComponent* FComponent;
};

// The element access of a script array: the parameters are the indices; ParentRef is the item
// that stores the variant array. Arrays of one to three dimensions are indexed; a value that is no
// array reads as Null and ignores writes; an array of more dimensions raises the bounds error
// instead of reading Null and dropping writes, which would pass for success.
class TfsArrayHelper : public TfsCustomHelper {
 public:
  // ADimCount -1 makes three indices, of which the second and third are optional.
  TfsArrayHelper(StringView AName, int ADimCount, TfsVarType ATyp, StringView ATypeName);
  String ClassName() const override { return u"TfsArrayHelper"; }
  Variant GetValue() override;
  void SetValue(const Variant& AValue) override;
};

// The array helper of an item of an array type: the type named ATypeName is looked up in
// AProgram (through the parents) and its type name is the element type name. An array type that
// is not registered raises EfsBridgeError.
TfsArrayHelper* CreateArrayHelperFor(StringView AName, StringView ATypeName, const TfsScript* AProgram);

// A script class.
class TfsClassVariable : public TfsCustomVariable {
 public:
  // Name and type name are the native class's name; type code fvtClass; one optional fvtVariant
  // parameter without a name, which receives the argument of a type cast written as a call.
  TfsClassVariable(TClass AClass, StringView AAncestor);
  ~TfsClassVariable() override;
  String ClassName() const override { return u"TfsClassVariable"; }
  Variant GetValue() override;

  const String& Ancestor() const { return FAncestor; }
  TClass ClassRef() const { return FClassRef; }
  TfsScript* Prog() const { return FProgram; }
  void SetProgram(TfsScript* AProgram) { FProgram = AProgram; }
  TfsCustomHelper* DefProperty() const { return FDefProperty; }
  void SetDefProperty(TfsCustomHelper* AValue) { FDefProperty = AValue; }
  bool DoNewInstance() const { return fDoNewInstance; }
  void SetDoNewInstance(bool AValue) { fDoNewInstance = AValue; }
  bool NewInstanceBeforeConstructor() const { return fNewInstanceBeforeConstructor; }
  void SetNewInstanceBeforeConstructor(bool AValue) { fNewInstanceBeforeConstructor = AValue; }

  // The members in registration order; an index outside the list raises the list's index error.
  TfsCustomHelper* GetMembers(int AIndex) const;
  int MembersCount() const;
  // The member of that name (ASCII letters without case), here or through the ancestors.
  TfsCustomHelper* Find(StringView AName) const;

  void AddMethod(StringView ASyntax, TfsCallMethodEvent ACallEvent, StringView ADescription = u"");
  void AddMethod(StringView ASyntax, TfsCallMethodNewEvent ACallEvent, StringView ADescription = u"");
  void AddMethod(StringView ASyntax, TfsCallMethodEvent ACallEvent, TfsAttributes AAttributes,
                 StringView ADescription = u"");
  void AddMethod(StringView ASyntax, TfsCallMethodNewEvent ACallEvent, TfsAttributes AAttributes,
                 StringView ADescription = u"");
  void AddClassMethod(StringView ASyntax, TfsCallMethodEvent ACallEvent, StringView ADescription = u"");
  void AddClassMethod(StringView ASyntax, TfsCallMethodNewEvent ACallEvent, StringView ADescription = u"");
  void AddClassMethod(StringView ASyntax, TfsCallMethodEvent ACallEvent, TfsAttributes AAttributes,
                      StringView ADescription = u"");
  void AddClassMethod(StringView ASyntax, TfsCallMethodNewEvent ACallEvent, TfsAttributes AAttributes,
                      StringView ADescription = u"");
  void AddConstructor(StringView ASyntax, TfsCallMethodEvent ACallEvent, StringView ADescription = u"");
  void AddConstructor(StringView ASyntax, TfsCallMethodNewEvent ACallEvent, StringView ADescription = u"");
  void AddConstructor(StringView ASyntax, TfsCallMethodEvent ACallEvent, TfsAttributes AAttributes,
                      StringView ADescription = u"");
  void AddConstructor(StringView ASyntax, TfsCallMethodNewEvent ACallEvent, TfsAttributes AAttributes,
                      StringView ADescription = u"");
  void AddProperty(StringView AName, StringView ATyp, TfsGetValueEvent AGetEvent, TfsSetValueEvent ASetEvent = nullptr,
                   StringView ADescription = u"");
  void AddProperty2(StringView AName, StringView ATyp, TfsAttributes AAttributes, TfsGetValueEvent AGetEvent,
                    TfsSetValueEvent ASetEvent = nullptr, StringView ADescription = u"");
  void AddPropertyEx(StringView AName, StringView ATyp, TfsGetValueNewEvent AGetEvent, TfsSetValueNewEvent ASetEvent,
                     StringView ADescription = u"");
  void AddIndexProperty(StringView AName, StringView AParams, StringView ATyp, TfsCallMethodEvent ACallEvent,
                        bool AReadOnly = false, StringView ADescription = u"");
  void AddIndexProperty(StringView AName, StringView AParams, StringView ATyp, TfsCallMethodNewEvent ACallEvent,
                        bool AReadOnly = false, StringView ADescription = u"");
  void AddDefaultProperty(StringView AName, StringView AParams, StringView ATyp, TfsCallMethodEvent ACallEvent,
                          bool AReadOnly = false, TfsAttributes AAttributes = {}, StringView ADescription = u"");
  void AddDefaultProperty(StringView AName, StringView AParams, StringView ATyp, TfsCallMethodNewEvent ACallEvent,
                          bool AReadOnly = false, TfsAttributes AAttributes = {}, StringView ADescription = u"");
  void AddEvent(StringView AName, TfsEventClass* AEvent, StringView ADescription = u"");
  void AddEvent(StringView AName, StringView AOriginalName, TfsEventClass* AEvent, TfsAttributes AAttributes = {},
                StringView ADescription = u"");
  void AddComponentHelper(TComponent* AComponent);

 private:
  bool Admitted(TfsAttributes AAttributes) const;
  TfsMethodHelper* NewMethod(StringView ASyntax, StringView ADescription);
  void AppendMember(TfsCustomHelper* AMember);
  TfsPropertyHelper* NewProperty(StringView AName, StringView ATyp);
  template <class TEvent>
  void AddIndexed(StringView AName, StringView AParams, StringView ATyp, TEvent ACallEvent, bool AReadOnly,
                  TfsAttributes AAttributes, StringView ADescription, bool ADefault);

 protected:
  String FAncestor;
  TClass FClassRef;
  TfsCustomHelper* FDefProperty = nullptr;
  std::unique_ptr<TfsItemList> FMembers;
  TfsScript* FProgram = nullptr;
  bool fDoNewInstance = false;
  bool fNewInstanceBeforeConstructor = true;
};

// The member list of a script class: a new property, method or event replaces an older member
// of the same kind and name (without case); members of different kinds live side by side.
class TfsUniqueItemList : public TfsItemList {
 public:
  String ClassName() const override { return u"TfsUniqueItemList"; }
  void Add(TObject* AItem) override;
};

// The base of registration modules; it only keeps its script.
class TfsRTTIModule : public TObject {
 public:
  explicit TfsRTTIModule(TfsScript* AScript) : FScript(AScript) {}
  String ClassName() const override { return u"TfsRTTIModule"; }
  TfsScript* Script() const { return FScript; }

 private:
  TfsScript* FScript;
};

}  // namespace kx
