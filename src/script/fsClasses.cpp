/*
 * Lets scripts reach native classes through registered members. A class variable builds property,
 * method, event and component helpers and stores them in a list that keeps one member per name
 * within the property, method and event kinds. A lookup searches the class itself, then its
 * ancestors by name. A found helper needs its parent value, parent item and parameters set before
 * its value is read or written, because it takes the native instance and the arguments from them.
 * The access then ends in a registered call-back, a published property, a component or an element
 * of the parent's variant array.
 */
#include "script/fsClasses.h"

#include <set>

#include "core/KxAppServices.h"
#include "core/uKRLScripting.h"
#include "platform/rtl/ClassFactory.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/TypInfo.h"
#include "script/fsEvents.h"
#include "script/fsScript.h"
#include "script/fsTools.h"

namespace kx {

namespace fs_classes {

// A null class gives an empty name, so a class variable can be constructed without a native class.
String NameOf(TClass AClass) { return AClass != nullptr ? AClass->ClassName : String(); }

// Reads a published property by its kind; kinds the bridge does not carry give Null.
Variant ReadPublished(const TObject& AInstance, const TPropInfo& AProp) {
  // Missing type information or a missing getter gives Null here, whereas WritePublished raises
  // for a missing setter.
  const PTypeInfo type = AProp.PropType();
  if (type == nullptr || !AProp.Get) return Null();
  const TPropValue value = AProp.Get(AInstance);
  switch (type->Kind) {
    case tkInteger:
    case tkEnumeration:
    case tkSet:
    case tkClass:
    case tkInt64:
      // Ordinals, sets and object references all arrive as a 64-bit integer, so an object property
      // reads as a number and not as an object variant.
      return Variant(static_cast<long long>(std::get<std::int64_t>(value)));
    case tkChar:
    case tkWChar:
      // The ordinal becomes a text of one character: 65 reads as "A".
      return Variant(String(1, static_cast<char16_t>(std::get<std::int64_t>(value))));
    case tkFloat:
      return Variant(std::get<double>(value));
    case tkString:
    case tkLString:
      return Variant::FromAnsi(std::get<String>(value));
    case tkWString:
    case tkUString:
      return Variant(std::get<String>(value));
    case tkVariant:
      return std::get<Variant>(value);
    default:
      return Null();
  }
}

// Converts a script value to the form the property's setter takes. A property without type
// information is ignored before the setter is looked at, a missing setter raises EPropReadOnly,
// and a kind outside the switch leaves the property unchanged without an error.
void WritePublished(TObject& AInstance, const TPropInfo& AProp, const Variant& AValue, bool ABoolean) {
  const PTypeInfo type = AProp.PropType();
  if (type == nullptr) return;
  if (!AProp.Set) throw EPropReadOnly(Format(SReadOnlyProperty, {AProp.Name}));
  switch (type->Kind) {
    case tkClass:
      // The setter takes the number for an object: only one that lives there is given.
      AProp.Set(AInstance, TPropValue(CheckedObjectPropValue(VarToInt64(AValue))));
      break;
    case tkInteger:
    case tkEnumeration:
    case tkSet:
      // For a script boolean only a variant of boolean type that holds True stores 1. Any other
      // value stores 0, and that includes the number 1. Without the flag the value is converted as
      // a plain integer.
      if (ABoolean) {
        AProp.Set(AInstance, TPropValue(std::int64_t{VarIsType(AValue, varBoolean) && VarToBoolean(AValue) ? 1 : 0}));
      } else {
        AProp.Set(AInstance, TPropValue(VarToInt64(AValue)));
      }
      break;
    case tkChar:
    case tkWChar: {
      const String text = VarToStr(AValue);
      // The platform took the first character of an empty text from beyond its end.
      if (text.empty()) throw EfsBridgeError(Format(SEmptyCharValue, {AProp.Name}));
      // Only the first character is stored, so "AB" writes the code of "A", which is 65.
      AProp.Set(AInstance, TPropValue(static_cast<std::int64_t>(text[0])));
      break;
    }
    case tkFloat:
      AProp.Set(AInstance, TPropValue(VarToDouble(AValue)));
      break;
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
      AProp.Set(AInstance, TPropValue(VarToStr(AValue)));
      break;
    case tkVariant:
      AProp.Set(AInstance, TPropValue(AValue));
      break;
    case tkInt64:
      AProp.Set(AInstance, TPropValue(VarToInt64(AValue)));
      break;
    default:
      break;
  }
}

}  // namespace fs_classes

// ---- TfsCustomHelper ----

TfsCustomHelper::~TfsCustomHelper() {
  // An automation reference is released here; a failing release is dropped with the reference.
  if (VarIsDispatch(FParentValue)) {
    // Destructors are noexcept by default, so an exception that left this one would end the
    // program. That is why the release is caught here.
    try {
      FParentValue = Null();
    } catch (...) {
      FParentValue.Release();
    }
  }
}

// The parent item names the owner when there is one, otherwise the helper's own type name does.
// Parent "Form1", member "Close" and position "12:5" give "Form1.Close (12:5)".
String TfsCustomHelper::CallStackText(StringView ASourcePos) const {
  const String owner = FParentRef != nullptr ? FParentRef->Name() : FTypeName;
  return Format(u"%0:s.%1:s (%2:s)", {owner, FName, String(ASourcePos)});
}

// Null stands for a class-level use and gives no object; any other value is left to
// fsObjectOfValue to interpret or reject. TfsMethodHelper::GetValue makes the same conversion
// itself so that it can add the script position to an error.
TObject* TfsCustomHelper::Instance() const { return VarIsNull(FParentValue) ? nullptr : fsObjectOfValue(FParentValue); }

// ---- TfsPropertyHelper ----

TfsPropertyHelper::TfsPropertyHelper(StringView AName, TfsVarType ATyp, StringView ATypeName, TfsScript* AProgram)
    : TfsCustomHelper(AName, ATyp, ATypeName) {
  FProgram = AProgram;
  // An array property gets its own element helper and starts with a one-element variant array,
  // index 0 to 0. The program is needed to look up the array type, and an unregistered type makes
  // the constructor raise.
  if (ATyp == fvtArray) {
    FRefItem = CreateArrayHelperFor(AName, ATypeName, AProgram);
    FValue = VarArrayCreate({0, 0}, varVariant);
  }
}

TfsPropertyHelper::~TfsPropertyHelper() {
  // The constructor creates the element helper only for array properties, so only then does this
  // object own FRefItem. FTyp must therefore not change to or from fvtArray during the helper's
  // life.
  if (FTyp == fvtArray) delete FRefItem;
}

// The published route needs both the flag and an instance. Without an instance, a published
// property falls through to the call-backs, and the older call-back form wins over the new one. If
// nothing answers, the result is Null before the boolean conversion.
Variant TfsPropertyHelper::GetValue() {
  Variant result = Null();
  TObject* instance = Instance();
  if (FIsPublished && instance != nullptr) {
    if (PPropInfo prop = GetPropInfo(instance, FName)) result = fs_classes::ReadPublished(*instance, *prop);
  } else if (FOnGetValue) {
    // Handlers receive the name in upper case, so one handler can serve many properties by
    // comparing against upper-case names.
    result = FOnGetValue(instance, FClassRef, UpperCase(FName));
  } else if (FOnGetValueNew) {
    result = FOnGetValueNew(instance, FClassRef, UpperCase(FName), this);
  }
  // Published booleans arrive as integers. This turns 0 into False and 1 into True, so that
  // scripts get a real boolean.
  if (FTyp == fvtBool) result = Variant(!(result == Variant(0)));
  return result;
}

void TfsPropertyHelper::SetValue(const Variant& AValue) {
  // A write to a read-only property is dropped without an error, before the instance is even
  // resolved.
  if (FIsReadOnly) return;
  TObject* instance = Instance();
  if (FIsPublished) {
    // Unlike in GetValue, a published property without an instance does not fall through to the
    // call-backs; the write simply ends here.
    if (instance == nullptr) return;
    if (PPropInfo prop = GetPropInfo(instance, FName))
      fs_classes::WritePublished(*instance, *prop, AValue, FTyp == fvtBool);
  } else if (FOnSetValue) {
    FOnSetValue(instance, FClassRef, UpperCase(FName), AValue);
  } else if (FOnSetValueNew) {
    FOnSetValueNew(instance, FClassRef, UpperCase(FName), AValue, this);
  }
}

// ---- TfsMethodHelper ----

namespace fs_classes {

std::unique_ptr<TfsCustomVariable> ParseDeclaration(StringView ASyntax, TfsScript* AScript) {
  return std::unique_ptr<TfsCustomVariable>(ParseMethodDeclaration(ASyntax, AScript));
}

}  // namespace fs_classes

// The base starts with an empty name and a provisional type because both are known only after the
// declaration is parsed. The parsed item is a temporary: its name, type and flags are copied, its
// parameters are moved over, and it is freed at the end, also when an exception is raised.
TfsMethodHelper::TfsMethodHelper(StringView ASyntax, TfsScript* AScript) : TfsCustomHelper(u"", fvtVariant, u"") {
  std::unique_ptr<TfsCustomVariable> declared = fs_classes::ParseDeclaration(ASyntax, AScript);
  FName = declared->Name();
  FUppercaseName = declared->UppercaseName();
  FTyp = declared->Typ();
  FTypeName = declared->TypeName();
  FIsMacro = declared->IsMacro();
  // A method cannot be assigned to. AddIndexed overrides this flag afterwards for indexed
  // properties.
  FIsReadOnly = true;
  FSyntax = String(ASyntax);
  FProgram = AScript;
  FSetValue = Null();
  FVarArray = Null();
  // The parameters move over in order; the declaration item must not free them.
  while (declared->Count() > 0) {
    // Removing shifts the rest down, so index 0 is always the next parameter and the declared
    // order is kept.
    TObject* param = declared->Get(0);
    declared->Remove(param);
    Add(param);
  }
  // This must follow the move, since Count() is 0 until then. Three parameters give an array with
  // bounds 0 to 2; a method without parameters keeps Null, and that is what its call-back
  // receives.
  if (Count() > 0) FVarArray = VarArrayCreate({0, Count() - 1}, varVariant);
}

// With two parameters, indices 0 and 1 read the parameters and index 2 reads the value being
// assigned, which is Null outside an indexed write.
Variant TfsMethodHelper::GetVParam(int AIndex) const {
  if (AIndex == Count()) return FSetValue;
  return Params(AIndex)->Value();
}

void TfsMethodHelper::SetVParam(int AIndex, const Variant& AValue) {
  if (AIndex == Count()) {
    FSetValue = AValue;
    return;
  }
  Params(AIndex)->SetValue(AValue);
}

// Runs the native call. The old call-back form exchanges its arguments through a variant array,
// while the new form gets this helper and reads the parameters from it directly. A method with
// neither call-back returns 0, not Null.
Variant TfsMethodHelper::GetValue() {
  TObject* instance = nullptr;
  if (!VarIsNull(FParentValue)) {
    try {
      instance = fsObjectOfValue(FParentValue);
    } catch (EVariantARCInvalidUse& e) {
      const String unit = FParentRef != nullptr ? FParentRef->SourceUnit() : String();
      const String pos = FParentRef != nullptr ? FParentRef->SourcePos() : String();
      const String parentName = FParentRef != nullptr ? FParentRef->Name() : String();
      const String parentType = FParentRef != nullptr ? FParentRef->TypeName() : String();
      // The message is extended on the caught reference, so the plain rethrow passes on the same
      // exception with its type intact and the script location added.
      e.SetMessage(Format(u"%0:s\r\nunit: %1:s, pos: %2:s, expression: %3:s.%4:s (%5:s)",
                          {e.Message(), unit, pos, parentName, FName, parentType}));
      throw;
    }
  }
  String name = UpperCase(FName);
  // Indexed properties use one call-back for both directions and tell them apart by this suffix:
  // "Items" arrives as "ITEMS.GET" here and as "ITEMS.SET" in SetValue.
  if (FIndexMethod) name += u".GET";

  if (FOnCall) {
    const int count = Count();
    for (int i = 0; i < count; ++i) VarArrayPut(FVarArray, Params(i)->Value(), {i});
    // The array outlives the call, so object references left in it would stay held until the next
    // one. It is therefore emptied on both the normal and the failing path.
    auto clearArray = [&] {
      for (int i = 0; i < count; ++i) VarArrayPut(FVarArray, Null(), {i});
    };
    Variant result;
    try {
      result = FOnCall(instance, FClassRef, name, FVarArray);
      for (int i = 0; i < count; ++i) {
        // Copying back happens before the array is cleared, otherwise var parameters would receive
        // Null. If the call-back raises, no parameter is changed.
        if (Params(i)->IsVarParam()) Params(i)->SetValue(VarArrayGet(FVarArray, {i}));
      }
    } catch (...) {
      clearArray();
      throw;
    }
    clearArray();
    return result;
  }
  if (FOnCallNew) {
    // This must be set before the call so that the handler can find the type name in the scripting
    // context.
    ScriptingContext().fLastNewType = FParentRef != nullptr ? FParentRef->TypeName() : FTypeName;
    return FOnCallNew(instance, FClassRef, name, this);
  }
  return Variant(0);
}

void TfsMethodHelper::SetValue(const Variant& AValue) {
  // Only indexed properties accept a value; for an ordinary method the assignment does nothing.
  if (!FIndexMethod) return;
  const String name = UpperCase(FName) + u".SET";
  TObject* instance = Instance();
  if (FOnCall) {
    const int count = Count();
    // A separate array is used because it needs one more element than FVarArray. With two indices,
    // elements 0 and 1 hold the indices and element 2 holds the assigned value. The call-back's
    // result is ignored and nothing is copied back.
    Variant values = VarArrayCreate({0, count}, varVariant);
    for (int i = 0; i < count; ++i) VarArrayPut(values, Params(i)->Value(), {i});
    VarArrayPut(values, AValue, {count});
    FOnCall(instance, FClassRef, name, values);
  } else if (FOnCallNew) {
    // The handler fetches the assigned value with GetVParam(Count()). It is reset to Null after
    // success and failure alike, so no reference is kept and a later read does not see an old
    // value.
    FSetValue = AValue;
    try {
      FOnCallNew(instance, FClassRef, name, this);
    } catch (...) {
      FSetValue = Null();
      throw;
    }
    FSetValue = Null();
  }
}

// Drops the ARC object references that the parameters still hold after a call. Each one found is
// logged and overwritten with Unassigned; other parameter values are left alone.
void TfsMethodHelper::ClearARCVariables(StringView ASourcePos) {
  const String owner = FParentRef != nullptr ? FParentRef->TypeName() : FTypeName;
  const String callerPos(ASourcePos);
  CFxLog::Log(ARCScriptingLog(), llDebug, [&] {
    return Format(u"clear method helper %0:s.%1:s (called from %2:s)", {owner, FName, callerPos});
  });
  for (int i = 0; i < Count(); ++i) {
    try {
      const Variant value = GetVParam(i);
      if (!fsIsARC(value)) continue;
      // The logged figure is one less than the count just read: a count of 3 is shown as rc 2.
      const std::int32_t remaining = VarARCRefCount(value) - 1;
      TfsParamItem* param = Params(i);
      CFxLog::Log(ARCScriptingLog(), llDebug, [&] {
        return Format(u"  par %0:s: %1:s, rc %2:d", {param->Name(), param->TypeName(), remaining});
      });
      param->SetValue(Unassigned());
    } catch (...) {
      // One parameter that cannot be released does not keep the others.
    }
  }
}

// ---- TfsComponentHelper ----

TfsComponentHelper::TfsComponentHelper(TComponent* AComponent)
    : TfsCustomHelper(AComponent->GetName(), fvtClass, AComponent->ClassName()), FComponent(AComponent) {}

// The component itself is the value, and the parent value plays no part. The helper keeps a bare
// pointer that it never deletes, so the component must live as long as the helper is used.
Variant TfsComponentHelper::GetValue() { return fsObjectValue(FComponent); }

// ---- TfsArrayHelper ----

TfsArrayHelper::TfsArrayHelper(StringView AName, int ADimCount, TfsVarType ATyp, StringView ATypeName)
    : TfsCustomHelper(AName, ATyp, ATypeName) {
  // The fourth argument marks a parameter as optional, so one, two or three indices can be given.
  // With any other count every index is required, and a count of 0 adds none.
  if (ADimCount == -1) {
    Add(new TfsParamItem(u"", fvtInt64, u"", false, false));
    Add(new TfsParamItem(u"", fvtInt64, u"", true, false));
    Add(new TfsParamItem(u"", fvtInt64, u"", true, false));
    return;
  }
  for (int i = 0; i < ADimCount; ++i) Add(new TfsParamItem(u"", fvtInt64, u"", false, false));
}

namespace fs_classes {

// Converts the index given by the script to an integer. Bounds are not checked here but left to
// the variant array functions.
int IndexOf(const TfsCustomVariable& AHelper, int AIndex) { return VarToInteger(AHelper.Params(AIndex)->Value()); }

}  // namespace fs_classes

Variant TfsArrayHelper::GetValue() {
  if (FParentRef == nullptr) return Null();
  // The element is read from the parent's stored array, not from this helper's own value. The
  // array's dimension count decides how many parameters are read, so the helper must have been
  // built with at least that many.
  const Variant& array = *FParentRef->PValue();
  switch (VarArrayDimCount(array)) {
    case 1:
      return VarArrayGet(array, {fs_classes::IndexOf(*this, 0)});
    case 2:
      return VarArrayGet(array, {fs_classes::IndexOf(*this, 0), fs_classes::IndexOf(*this, 1)});
    case 3:
      return VarArrayGet(array,
                         {fs_classes::IndexOf(*this, 0), fs_classes::IndexOf(*this, 1), fs_classes::IndexOf(*this, 2)});
    case 0:
      return Null();
    default:
      // More dimensions than a helper indexes: no element can be named, and Null would pass for one.
      throw EVariantBadIndexError(SVarArrayBounds);
  }
}

void TfsArrayHelper::SetValue(const Variant& AValue) {
  if (FParentRef == nullptr) return;
  // A reference is essential here: writing into a copy would leave the parent's stored array
  // unchanged.
  Variant& array = *FParentRef->PValue();
  switch (VarArrayDimCount(array)) {
    case 1:
      VarArrayPut(array, AValue, {fs_classes::IndexOf(*this, 0)});
      break;
    case 2:
      VarArrayPut(array, AValue, {fs_classes::IndexOf(*this, 0), fs_classes::IndexOf(*this, 1)});
      break;
    case 3:
      VarArrayPut(array, AValue,
                  {fs_classes::IndexOf(*this, 0), fs_classes::IndexOf(*this, 1), fs_classes::IndexOf(*this, 2)});
      break;
    case 0:
      break;
    default:
      // A write that cannot land must not pass for one.
      throw EVariantBadIndexError(SVarArrayBounds);
  }
}

TfsArrayHelper* CreateArrayHelperFor(StringView AName, StringView ATypeName, const TfsScript* AProgram) {
  // Without a program the lookup gives null as well, so that case ends in the same exception as an
  // unregistered type.
  TfsCustomVariable* arrayType = AProgram != nullptr ? AProgram->Find(ATypeName) : nullptr;
  if (arrayType == nullptr) throw EfsBridgeError(Format(SUnregisteredArrayType, {String(ATypeName)}));
  const String elementType = arrayType->TypeName();
  // The helper always gets one required index. The caller owns the result; TfsPropertyHelper, for
  // example, deletes it in its destructor.
  return new TfsArrayHelper(AName, 1, VarTypeOfName(elementType, AProgram), elementType);
}

// ---- TfsUniqueItemList ----

namespace fs_classes {

// Returns true when the item is of kind T, whether or not an older member was replaced. The caller
// uses this to stop trying further kinds.
template <class T>
bool ReplaceSameKind(TfsItemList& AList, TObject* AItem) {
  auto* item = dynamic_cast<T*>(AItem);
  if (item == nullptr) return false;
  for (int i = 0; i < AList.Count(); ++i) {
    auto* old = dynamic_cast<T*>(AList.Get(i));
    if (old != nullptr && SameText(old->Name(), item->Name())) {
      // The old member leaves the list before it is deleted, so the list never holds a dangling
      // pointer. Stopping at the first match is enough, because earlier additions already kept the
      // name unique within its kind.
      AList.Remove(old);
      delete old;
      break;
    }
  }
  return true;
}

}  // namespace fs_classes

void TfsUniqueItemList::Add(TObject* AItem) {
  // The chain is run for its side effect and its result is dropped; it stops at the first matching
  // kind. Component helpers match none and can share a name. The item must not be in the list
  // already, or it would match itself and be deleted.
  fs_classes::ReplaceSameKind<TfsPropertyHelper>(*this, AItem) ||
      fs_classes::ReplaceSameKind<TfsMethodHelper>(*this, AItem) ||
      fs_classes::ReplaceSameKind<TfsEventHelper>(*this, AItem);
  // A replacement goes to the end and does not take the old place: adding A again to A, B gives B,
  // A. Code that fetches the newest member as the last one depends on this.
  TfsItemList::Add(AItem);
}

// ---- TfsClassVariable ----

TfsClassVariable::TfsClassVariable(TClass AClass, StringView AAncestor)
    : TfsCustomVariable(fs_classes::NameOf(AClass), fvtClass, fs_classes::NameOf(AClass)),
      FAncestor(AAncestor),
      FClassRef(AClass),
      FMembers(std::make_unique<TfsUniqueItemList>()) {
  Add(new TfsParamItem(u"", fvtVariant, u"", true, false));
}

TfsClassVariable::~TfsClassVariable() = default;

// Serves both a cast and the bare class name. A cast argument is returned unchanged, with no check
// against the class. Without one the result is Null, or a new instance when fDoNewInstance is set
// and the factory supplies one.
Variant TfsClassVariable::GetValue() {
  TfsParamItem* cast = Params(0);
  Variant result = cast->Value();
  if (VarIsNull(result) || VarIsEmpty(result)) {
    result = Null();
    if (fDoNewInstance) {
      if (TObject* instance = NewInstanceOf(FClassRef)) result = fsObjectValue(instance);
    }
  }
  // The argument is cleared after use; otherwise the next bare use of the class name would return
  // the object of the previous cast.
  cast->SetValue(Null());
  return result;
}

TfsCustomHelper* TfsClassVariable::GetMembers(int AIndex) const {
  // The unchecked cast is valid because AppendMember, which fills the list, accepts only
  // TfsCustomHelper pointers.
  return static_cast<TfsCustomHelper*>(FMembers->Get(AIndex));
}

int TfsClassVariable::MembersCount() const { return FMembers->Count(); }

TfsCustomHelper* TfsClassVariable::Find(StringView AName) const {
  // Ancestors are linked by name, so a registration could form a loop. The set ends the walk at
  // the first class met twice: if A names B and B names A, both are searched once.
  std::set<const TfsClassVariable*> seen;
  for (const TfsClassVariable* cls = this; cls != nullptr && seen.insert(cls).second;) {
    for (int i = 0; i < cls->MembersCount(); ++i) {
      TfsCustomHelper* member = cls->GetMembers(i);
      // A class's own members are searched before its ancestor's, so a redeclared member hides the
      // inherited one. When members of different kinds share a name, the one registered first is
      // found.
      if (SameText(member->Name(), AName)) return member;
    }
    cls = cls->FProgram != nullptr ? cls->FProgram->FindClass(cls->FAncestor) : nullptr;
  }
  return nullptr;
}

bool TfsClassVariable::Admitted(TfsAttributes AAttributes) const {
  // Without a program there is nothing to check the attributes against, so every member is
  // accepted.
  if (FProgram == nullptr) return true;
  return FProgram->CheckScriptingAttributes(AAttributes);
}

void TfsClassVariable::AppendMember(TfsCustomHelper* AMember) { FMembers->Add(AMember); }

TfsMethodHelper* TfsClassVariable::NewMethod(StringView ASyntax, StringView ADescription) {
  // The helper takes the program as it is at this moment. SetProgram must therefore be called
  // before members are registered, since a later call does not reach existing ones.
  auto* method = new TfsMethodHelper(ASyntax, FProgram);
  method->SetClassRef(FClassRef);
  method->SetDescription(ADescription);
  return method;
}

void TfsClassVariable::AddMethod(StringView ASyntax, TfsCallMethodEvent ACallEvent, StringView ADescription) {
  AddMethod(ASyntax, ACallEvent, {}, ADescription);
}

void TfsClassVariable::AddMethod(StringView ASyntax, TfsCallMethodNewEvent ACallEvent, StringView ADescription) {
  AddMethod(ASyntax, ACallEvent, {}, ADescription);
}

void TfsClassVariable::AddMethod(StringView ASyntax, TfsCallMethodEvent ACallEvent, TfsAttributes AAttributes,
                                 StringView ADescription) {
  // A refused member is skipped silently and its declaration is not parsed. An older member of the
  // same name stays in place.
  if (!Admitted(AAttributes)) return;
  TfsMethodHelper* method = NewMethod(ASyntax, ADescription);
  method->AddAttributes(AAttributes);
  method->SetOnCall(ACallEvent);
  AppendMember(method);
}

void TfsClassVariable::AddMethod(StringView ASyntax, TfsCallMethodNewEvent ACallEvent, TfsAttributes AAttributes,
                                 StringView ADescription) {
  if (!Admitted(AAttributes)) return;
  TfsMethodHelper* method = NewMethod(ASyntax, ADescription);
  method->AddAttributes(AAttributes);
  method->SetOnCallNew(ACallEvent);
  AppendMember(method);
}

void TfsClassVariable::AddClassMethod(StringView ASyntax, TfsCallMethodEvent ACallEvent, StringView ADescription) {
  // This form carries no attributes and does not ask Admitted. The overloads with attributes check
  // first and then delegate here.
  TfsMethodHelper* method = NewMethod(ASyntax, ADescription);
  method->SetOnCall(ACallEvent);
  method->SetCategory(u"class");
  AppendMember(method);
}

void TfsClassVariable::AddClassMethod(StringView ASyntax, TfsCallMethodNewEvent ACallEvent, StringView ADescription) {
  TfsMethodHelper* method = NewMethod(ASyntax, ADescription);
  method->SetOnCallNew(ACallEvent);
  method->SetCategory(u"class");
  AppendMember(method);
}

void TfsClassVariable::AddClassMethod(StringView ASyntax, TfsCallMethodEvent ACallEvent, TfsAttributes AAttributes,
                                      StringView ADescription) {
  if (!Admitted(AAttributes)) return;
  AddClassMethod(ASyntax, ACallEvent, ADescription);
  // The attributes go to the last member, which is the method just appended by the call above.
  GetMembers(MembersCount() - 1)->AddAttributes(AAttributes);
}

void TfsClassVariable::AddClassMethod(StringView ASyntax, TfsCallMethodNewEvent ACallEvent, TfsAttributes AAttributes,
                                      StringView ADescription) {
  if (!Admitted(AAttributes)) return;
  AddClassMethod(ASyntax, ACallEvent, ADescription);
  GetMembers(MembersCount() - 1)->AddAttributes(AAttributes);
}

namespace fs_classes {

// "constructor Create(AOwner: TComponent)" → "function Create(AOwner: TComponent): Constructor".
String ConstructorAsFunction(StringView ASyntax) {
  const std::size_t blank = ASyntax.find(u' ');
  // The rest keeps its leading blank, and whatever word stood before it is dropped. "constructor
  // Create" leaves " Create" and becomes "function Create: Constructor".
  const StringView rest = blank == StringView::npos ? StringView() : ASyntax.substr(blank);
  return u"function" + String(rest) + u": " + u"Constructor";
}

}  // namespace fs_classes

void TfsClassVariable::AddConstructor(StringView ASyntax, TfsCallMethodEvent ACallEvent, StringView ADescription) {
  AddConstructor(ASyntax, ACallEvent, {}, ADescription);
}

void TfsClassVariable::AddConstructor(StringView ASyntax, TfsCallMethodNewEvent ACallEvent, StringView ADescription) {
  AddConstructor(ASyntax, ACallEvent, {}, ADescription);
}

void TfsClassVariable::AddConstructor(StringView ASyntax, TfsCallMethodEvent ACallEvent, TfsAttributes AAttributes,
                                      StringView ADescription) {
  if (!Admitted(AAttributes)) return;
  // Constructors are stored as ordinary methods, so they share the name space of methods and
  // replace a method of the same name.
  AddMethod(fs_classes::ConstructorAsFunction(ASyntax), ACallEvent, AAttributes, ADescription);
}

void TfsClassVariable::AddConstructor(StringView ASyntax, TfsCallMethodNewEvent ACallEvent, TfsAttributes AAttributes,
                                      StringView ADescription) {
  if (!Admitted(AAttributes)) return;
  AddMethod(fs_classes::ConstructorAsFunction(ASyntax), ACallEvent, AAttributes, ADescription);
}

TfsPropertyHelper* TfsClassVariable::NewProperty(StringView AName, StringView ATyp) {
  Assert(!ATyp.empty(), Format(SPropertyWithoutType, {String(AName)}), u"fsClasses", __LINE__);
  const TfsVarType typ = VarTypeOfNameOrUnknown(ATyp, FProgram);
  auto* property = new TfsPropertyHelper(AName, typ, ATyp, FProgram);
  // An unknown type does not stop the registration. The property is created with fvtUnknown and
  // noted in the program's list under its full name, such as "TPanel.Color", together with the
  // type name it asked for.
  if (typ == fvtUnknown && FProgram != nullptr) {
    FProgram->UnRegisteredTypes()->AddData(FTypeName + u"." + String(AName), String(ATyp));
  }
  property->SetClassRef(FClassRef);
  return property;
}

void TfsClassVariable::AddProperty(StringView AName, StringView ATyp, TfsGetValueEvent AGetEvent,
                                   TfsSetValueEvent ASetEvent, StringView ADescription) {
  AddProperty2(AName, ATyp, {}, AGetEvent, ASetEvent, ADescription);
}

void TfsClassVariable::AddProperty2(StringView AName, StringView ATyp, TfsAttributes AAttributes,
                                    TfsGetValueEvent AGetEvent, TfsSetValueEvent ASetEvent, StringView ADescription) {
  if (!Admitted(AAttributes)) return;
  TfsPropertyHelper* property = NewProperty(AName, ATyp);
  property->AddAttributes(AAttributes);
  property->SetOnGetValue(AGetEvent);
  property->SetOnSetValue(ASetEvent);
  // No setter means read-only, and SetValue then ignores writes.
  property->SetIsReadOnly(!ASetEvent);
  property->SetDescription(ADescription);
  AppendMember(property);
}

void TfsClassVariable::AddPropertyEx(StringView AName, StringView ATyp, TfsGetValueNewEvent AGetEvent,
                                     TfsSetValueNewEvent ASetEvent, StringView ADescription) {
  // This form takes no attributes, so the property is registered without asking Admitted.
  TfsPropertyHelper* property = NewProperty(AName, ATyp);
  property->SetOnGetValueNew(AGetEvent);
  property->SetOnSetValueNew(ASetEvent);
  property->SetIsReadOnly(!ASetEvent);
  property->SetDescription(ADescription);
  AppendMember(property);
}

// Registers an indexed property as a method by composing a declaration for it. Name "Cells",
// parameters "Integer,Integer" and type "String" give "function Cells(p0: Integer; p1: Integer):
// String". The generated names p0, p1 only satisfy the declaration syntax.
template <class TEvent>
void TfsClassVariable::AddIndexed(StringView AName, StringView AParams, StringView ATyp, TEvent ACallEvent,
                                  bool AReadOnly, TfsAttributes AAttributes, StringView ADescription, bool ADefault) {
  TStringList types;
  types.SetCommaText(AParams);
  String list;
  for (int i = 0; i < types.Count(); ++i) {
    if (i > 0) list += u"; ";
    list += u"p" + IntToStr(i) + u": " + types.Get(i);
  }
  AddMethod(u"function " + String(AName) + u"(" + list + u"): " + String(ATyp), ACallEvent, ADescription);
  // Relies on AddMethod having just appended its method at the end of the list, and on that member
  // being a method helper.
  auto* method = static_cast<TfsMethodHelper*>(GetMembers(MembersCount() - 1));
  // The method constructor marked the helper read-only, so the requested setting has to be applied
  // afterwards. The index flag is what enables the ".GET" and ".SET" names and lets SetValue work.
  method->SetIsReadOnly(AReadOnly);
  method->SetIndexMethod(true);
  if (ADefault) {
    method->AddAttributes(AAttributes);
    // A class has one default property, so a later registration takes the place of an earlier one
    // here.
    FDefProperty = method;
  }
}

void TfsClassVariable::AddIndexProperty(StringView AName, StringView AParams, StringView ATyp,
                                        TfsCallMethodEvent ACallEvent, bool AReadOnly, StringView ADescription) {
  AddIndexed(AName, AParams, ATyp, ACallEvent, AReadOnly, {}, ADescription, false);
}

void TfsClassVariable::AddIndexProperty(StringView AName, StringView AParams, StringView ATyp,
                                        TfsCallMethodNewEvent ACallEvent, bool AReadOnly, StringView ADescription) {
  AddIndexed(AName, AParams, ATyp, ACallEvent, AReadOnly, {}, ADescription, false);
}

void TfsClassVariable::AddDefaultProperty(StringView AName, StringView AParams, StringView ATyp,
                                          TfsCallMethodEvent ACallEvent, bool AReadOnly, TfsAttributes AAttributes,
                                          StringView ADescription) {
  // Admission is decided here because AddIndexed registers the method with an empty attribute list
  // and attaches the real attributes afterwards.
  if (!Admitted(AAttributes)) return;
  Assert(!ATyp.empty(), Format(SPropertyWithoutType, {String(AName)}), u"fsClasses", __LINE__);
  AddIndexed(AName, AParams, ATyp, ACallEvent, AReadOnly, AAttributes, ADescription, true);
}

void TfsClassVariable::AddDefaultProperty(StringView AName, StringView AParams, StringView ATyp,
                                          TfsCallMethodNewEvent ACallEvent, bool AReadOnly, TfsAttributes AAttributes,
                                          StringView ADescription) {
  if (!Admitted(AAttributes)) return;
  AddIndexed(AName, AParams, ATyp, ACallEvent, AReadOnly, AAttributes, ADescription, true);
}

void TfsClassVariable::AddEvent(StringView AName, TfsEventClass* AEvent, StringView ADescription) {
  // The empty text is the original name, which the longer form lets the caller supply.
  AddEvent(AName, u"", AEvent, {}, ADescription);
}

void TfsClassVariable::AddEvent(StringView AName, StringView AOriginalName, TfsEventClass* AEvent,
                                TfsAttributes AAttributes, StringView ADescription) {
  if (!Admitted(AAttributes)) return;
  auto* event = new TfsEventHelper(AName, AOriginalName, AEvent);
  event->AddAttributes(AAttributes);
  event->SetClassRef(FClassRef);
  // The event helper's constructor is not given the program, so it has to be set here before the
  // event joins the list.
  event->SetProg(FProgram);
  event->SetDescription(ADescription);
  AppendMember(event);
}

// The helper takes its name from the component at this moment, so a later renaming of the
// component does not change the name scripts use.
void TfsClassVariable::AddComponentHelper(TComponent* AComponent) { AppendMember(new TfsComponentHelper(AComponent)); }

}  // namespace kx
