// The registration operations of the script program: what the host registers for scripts to use
// (classes, constants, enumerations and sets, variables and objects, types, functions, forms and
// their components, event adapters), the duplicate checks with their messages, the attribute
// filter of the application's scripting options, and the settling of types registered late.
#include "platform/rtl/Format.h"
#include "script/fsAttributes.h"
#include "script/fsEvents.h"
#include "script/fsScript.h"
#include "script/fsTools.h"

namespace kx {

// Answers whether an item with these attributes may be registered, and settles who owns them. On
// true they still belong to the caller, who hands them to an item or frees them. On false, or when
// an exception leaves here, they are already deleted and must not be touched again.
bool TfsScript::CheckScriptingAttributes(std::initializer_list<TScriptingAttribute*> AAttributes) {
  if (AAttributes.size() == 0) return true;
  Ref<IKxKestrelScriptingACe> options;
  try {
    options = GetScriptingACe();
  } catch (...) {
    for (TScriptingAttribute* owned : AAttributes) delete owned;
    throw;
  }
  if (!options) return true;
  for (TScriptingAttribute* attribute : AAttributes) {
    // An attribute refuses the item only while its own option is on: a TDeprecatedSA counts only
    // if GetHideDeprecated answers true. One refusing attribute is enough, whatever the others
    // are.
    const bool refused = (dynamic_cast<TDeprecatedSA*>(attribute) != nullptr && options->GetHideDeprecated()) ||
                         (dynamic_cast<TMalfunctionSA*>(attribute) != nullptr && options->GetHideMalfunction()) ||
                         (dynamic_cast<TExperimentalSA*>(attribute) != nullptr && options->GetHideExperimental());
    if (refused) {
      for (TScriptingAttribute* owned : AAttributes) delete owned;
      return false;
    }
  }
  return true;
}

}  // namespace kx

namespace kx {

namespace fs_registration {

String NameOfClass(TClass AClass) { return AClass != nullptr ? AClass->ClassName : String(); }

void FreeAttributes(std::initializer_list<TScriptingAttribute*> AAttributes) {
  for (TScriptingAttribute* attribute : AAttributes) delete attribute;
}

}  // namespace fs_registration

// ---- classes ----

TfsClassVariable* TfsScript::AddClass(TClass AClass, StringView AAncestor, StringView ADescription,
                                      bool ANewInstanceBeforeConstructor) {
  const String name = fs_registration::NameOfClass(AClass);
  if (Find(name) != nullptr)
    throw ERegistrationDuplicityError(Format(SfsRegClassRegistered, {name, String(AAncestor)}));
  if (SameText(name, AAncestor)) throw ERegistrationDuplicityError(Format(SfsRegClassOwnAncestor, {name}));
  auto* cls = new TfsClassVariable(AClass, AAncestor);
  cls->SetProgram(this);
  cls->SetDescription(ADescription);
  cls->SetNewInstanceBeforeConstructor(ANewInstanceBeforeConstructor);
  // The class goes into two tables: the item table under its script name, and fRegisteredClasses
  // under its native name, where FindAliasClass looks. Here the two names are the same; the
  // overload with ATypeName enters different ones.
  Add(name, cls);
  fRegisteredClasses->AddData(name, cls);
  // Comes last because it throws for an unknown ancestor. By then the class is in both tables,
  // which the overload with attributes relies on when it catches EAssertionFailed.
  TakeDefaultProperty(cls, AAncestor);
  return cls;
}

// Copies the ancestor's default property as it is now, so an ancestor has to be registered, with
// that property set, before its descendants. An empty ancestor name is accepted for a root class;
// a name that is not a class fails the assertion.
void TfsScript::TakeDefaultProperty(TfsClassVariable* AClass, StringView AAncestor) {
  auto* ancestor = dynamic_cast<TfsClassVariable*>(Find(AAncestor));
  if (ancestor != nullptr) {
    AClass->SetDefProperty(ancestor->DefProperty());
    return;
  }
  Assert(AAncestor.empty(), u"fsRegistration", __LINE__);
}

// Stands in for a class that the options refuse. The caller still gets a class variable on which
// it can go on registering members, but it is not passed to Add, so Find does not return it and
// scripts cannot name the class.
TfsClassVariable* TfsScript::Placeholder() {
  static const TClassInfo objectClass(u"TObject", nullptr);
  auto* placeholder = new TfsClassVariable(&objectClass, u"");
  placeholder->SetProgram(this);
  fUnregisteredClasses.Add(placeholder);
  return placeholder;
}

// Wraps the overload without attributes and settles their ownership on each way out: the class
// variable takes them after success or an unknown ancestor, and after another exception they are
// deleted here.
TfsClassVariable* TfsScript::AddClass(TClass AClass, StringView AAncestor, TAttributes AAtributes,
                                      StringView ADescription, bool ANewInstanceBeforeConstructor) {
  if (!CheckScriptingAttributes(AAtributes)) {
    TfsClassVariable* placeholder = Placeholder();
    placeholder->SetNewInstanceBeforeConstructor(ANewInstanceBeforeConstructor);
    return placeholder;
  }
  std::vector<TScriptingAttribute*> pending(AAtributes);
  auto attach = [&](TfsClassVariable* AClassVariable) {
    for (TScriptingAttribute* attribute : pending) AClassVariable->AddAttributes({attribute});
  };
  TfsClassVariable* cls = nullptr;
  try {
    cls = AddClass(AClass, AAncestor, ADescription, ANewInstanceBeforeConstructor);
  } catch (const EAssertionFailed&) {
    // An unknown ancestor leaves the class registered; it still takes its attributes.
    attach(FindAliasClassLocal(fs_registration::NameOfClass(AClass)));
    throw;
  } catch (...) {
    for (TScriptingAttribute* attribute : pending) delete attribute;
    throw;
  }
  attach(cls);
  return cls;
}

// Registers a native class under a separate script name. For a native TFoo with the ATypeName
// TBar, scripts find TBar in the item table, while FindAliasClass finds the same variable under
// TFoo.
TfsClassVariable* TfsScript::AddClass(TClass AClass, StringView ATypeName, StringView AAncestor, TAttributes AAtributes,
                                      StringView ADescription, bool ANewInstanceBeforeConstructor) {
  const String name = fs_registration::NameOfClass(AClass);
  if (SameText(name, AAncestor)) {
    fs_registration::FreeAttributes(AAtributes);
    throw ERegistrationDuplicityError(Format(SfsRegClassOwnAncestor, {name}));
  }
  if (!CheckScriptingAttributes(AAtributes)) return Placeholder();
  if (Find(ATypeName) != nullptr) {
    fs_registration::FreeAttributes(AAtributes);
    throw ERegistrationDuplicityError(Format(SfsRegClassRegistered, {String(ATypeName), String(AAncestor)}));
  }
  int index = 0;
  // A native class already in this table is refused even if the script name is new. This search
  // covers the script's own table, while the check of ATypeName covers the parents too.
  if (fRegisteredClasses->Find(name, index)) {
    fs_registration::FreeAttributes(AAtributes);
    throw ERegistrationDuplicityError(Format(SfsRegNativeClassMapped, {name, String(ATypeName), String(AAncestor)}));
  }
  auto* cls = new TfsClassVariable(AClass, AAncestor);
  cls->AddAttributes(AAtributes);
  cls->SetTypeName(ATypeName);
  cls->SetNewInstanceBeforeConstructor(ANewInstanceBeforeConstructor);
  cls->SetProgram(this);
  cls->SetDescription(ADescription);
  Add(ATypeName, cls);
  fRegisteredClasses->AddData(name, cls);
  TakeDefaultProperty(cls, AAncestor);
  return cls;
}

// Gives an existing class variable a further native name without a new entry in the item table;
// FindAliasClass can then answer with AClassVariable for AClass as well.
void TfsScript::ConnectDelphiToScriptigClass(TClass AClass, TfsClassVariable* AClassVariable) {
  const String name = fs_registration::NameOfClass(AClass);
  int index = 0;
  if (fRegisteredClasses->Find(name, index))
    throw ERegistrationDuplicityError(Format(SfsRegNativeClassRegistered, {name}));
  fRegisteredClasses->AddData(name, AClassVariable);
}

// ---- constants, variables, objects and types ----

void TfsScript::AddConst(StringView AName, StringView ATyp, const Variant& AValue, StringView ADescription) {
  AddConst(AName, ATyp, AValue, TAttributes{}, ADescription);
}

// A constant is a variable marked read-only. Until the item exists nobody has taken the
// attributes, so the exits for a duplicate name and an empty type free them before throwing.
void TfsScript::AddConst(StringView AName, StringView ATyp, const Variant& AValue, TAttributes AAtributes,
                         StringView ADescription) {
  if (!CheckScriptingAttributes(AAtributes)) return;
  if (Find(AName) != nullptr) {
    fs_registration::FreeAttributes(AAtributes);
    throw ERegistrationDuplicityConstantError(Format(SfsRegConstRegistered, {String(AName)}));
  }
  if (ATyp.empty()) {
    fs_registration::FreeAttributes(AAtributes);
    Assert(false, Format(SfsRegConstWithoutType, {String(AName)}), u"fsRegistration", __LINE__);
  }
  const TfsVarType typ = VarTypeOfNameOrUnknown(ATyp, this);
  auto* item = new TfsVariable(AName, typ, ATyp);
  // A type name that is not known yet does not stop the registration: item and type name are noted
  // as a pair, and CheckUnRegisteredTypes sets the real type later.
  if (typ == fvtUnknown) fUnRegisteredTypes->AddData(String(AName), String(ATyp));
  item->AddAttributes(AAtributes);
  item->SetValue(AValue);
  item->SetIsReadOnly(true);
  item->SetDescription(ADescription);
  Add(AName, item);
}

// The item stays in a unique_ptr until it is complete, so an exception from one of the setters
// frees it; Add then receives the released pointer. A name known to a parent script counts as
// taken too.
TfsCustomVariable* TfsScript::AddVariable(StringView AName, StringView ATyp, const Variant& AValue,
                                          StringView ADescription) {
  if (Find(AName) != nullptr) throw ERegistrationDuplicityError(Format(SfsRegVariableRegistered, {String(AName)}));
  Assert(!ATyp.empty(), Format(SfsRegVariableWithoutType, {String(AName)}), u"fsRegistration", __LINE__);
  const TfsVarType typ = VarTypeOfNameOrUnknown(ATyp, this);
  auto item = std::make_unique<TfsVariable>(AName, typ, ATyp);
  if (typ == fvtUnknown) fUnRegisteredTypes->AddData(String(AName), String(ATyp));
  item->SetValue(AValue);
  item->SetOnGetVarValue(FOnGetVarValue);
  item->SetDescription(ADescription);
  TfsVariable* result = item.release();
  Add(AName, result);
  return result;
}

// The object's class name serves as the type name of the variable, so AObj must not be null and
// its class is best registered first.
void TfsScript::AddObject(StringView AName, TObject* AObj, StringView ADescription) {
  AddVariable(AName, AObj->ClassName(), fsObjectValue(AObj), ADescription);
}

void TfsScript::AddType(StringView ATypeName, TfsVarType AParentType, StringView ADescription) {
  AddType(ATypeName, u"", AParentType, ADescription);
}

// Unlike the other registrations, a name already in use is passed over without a message: the
// first registration wins and the new description is dropped.
void TfsScript::AddType(StringView ATypeName, StringView ASubTypeName, TfsVarType AParentType,
                        StringView ADescription) {
  if (Find(ATypeName) != nullptr) return;
  auto* item = new TfsTypeVariable(ATypeName, AParentType, ASubTypeName);
  item->SetDescription(ADescription);
  Add(ATypeName, item);
}

// ---- enumerations and sets ----

void TfsScript::AddEnumValues(StringView ATyp, StringView ANames, StringView AMessage) {
  TStringList names;
  // The position in the list becomes the value: "red, green, blue" gives the constants red 0,
  // green 1 and blue 2. A name that occurs twice in ANames is refused at its second place, because
  // the first is in the table by then.
  names.SetCommaText(ANames);
  for (int i = 0; i < names.Count(); ++i) {
    const String name = Trim(names.Get(i));
    if (Find(name) != nullptr) throw ERegistrationDuplicityError(Format(AMessage, {name, String(ATyp)}));
    auto* value = new TfsVariable(name, fvtEnum, ATyp);
    value->SetValue(Variant(i));
    value->SetIsReadOnly(true);
    Add(name, value);
  }
}

void TfsScript::AddEnum(StringView ATyp, StringView ANames, StringView ADescription) {
  if (Find(ATyp) != nullptr) throw ERegistrationDuplicityError(Format(SfsRegEnumRegistered, {String(ATyp)}));
  auto* type = new TfsEnumVariable(ATyp, fvtEnum, ATyp);
  type->SetDescription(ADescription);
  type->SetNames(ANames);
  // The type name is entered twice, as the type and as a variable of it, which works only because
  // the item table accepts duplicates. The check for a taken name must therefore run before both.
  Add(ATyp, type);
  Add(ATyp, new TfsVariable(ATyp, fvtEnum, ATyp));
  AddEnumValues(ATyp, ANames, SfsRegEnumValueRegistered);
}

void TfsScript::AddEnumType(PTypeInfo ATypeInfo, StringView ADescription, const std::vector<String>& ANames) {
  Assert(ATypeInfo != nullptr && ATypeInfo->Kind == tkEnumeration, u"fsRegistration", __LINE__);
  const int lo = 0;
  const int hi = static_cast<int>(ATypeInfo->EnumNames.size()) - 1;
  // An enumeration with a single value gives hi 0 and is refused here. With three values hi is 2,
  // and ANames must hold 2 - 0 + 1 = 3 texts, one for each value.
  Assert(lo != hi, u"fsRegistration", __LINE__);
  Assert(static_cast<int>(ANames.size()) == hi - lo + 1, u"fsRegistration", __LINE__);
  String values;
  String description = String(ADescription) + u"\r\n";
  for (int v = lo; v <= hi; ++v) {
    const String name = GetEnumName(ATypeInfo, v);
    if (v > lo) values += u", ";
    values += name;
    description += name + u" - " + ANames[static_cast<std::size_t>(v - lo)] + u"(" + IntToStr(v) + u")" + u"\r\n";
  }
  AddEnum(ATypeInfo->Name, values, description);
}

void TfsScript::AddEnumSet(StringView ATyp, StringView ANames, StringView ADescription) {
  AddEnumSet(ATyp, ANames, TAttributes{}, ADescription);
}

void TfsScript::AddEnumSet(StringView ATyp, StringView ANames, TAttributes AAtributes, StringView ADescription) {
  if (!CheckScriptingAttributes(AAtributes)) return;
  if (Find(ATyp) != nullptr) {
    fs_registration::FreeAttributes(AAtributes);
    throw ERegistrationDuplicityError(Format(SfsRegSetRegistered, {String(ATyp)}));
  }
  auto* type = new TfsEnumSetVariable(ATyp, fvtEnum, ATyp);
  type->AddAttributes(AAtributes);
  type->SetDescription(ADescription);
  type->SetNames(ANames);
  Add(ATyp, type);
  Add(ATyp, new TfsVariable(ATyp, fvtEnum, ATyp));
  AddEnumValues(ATyp, ANames, SfsRegSetValueRegistered);
}

// Enters only the type and creates no value constants; the single name in AEnumName goes to
// SetNames in place of a list of values.
void TfsScript::AddEnumSetEx(StringView ATyp, StringView AEnumName, StringView ADescription) {
  if (Find(ATyp) != nullptr) throw ERegistrationDuplicityError(Format(SfsRegSetRegistered, {String(ATyp)}));
  auto* type = new TfsEnumSetExVariable(ATyp, fvtEnum, ATyp);
  type->SetDescription(ADescription);
  type->SetNames(AEnumName);
  Add(ATyp, type);
}

// ---- event adapters and functions ----

void TfsScript::AddEventClass(TfsEventClass* AEventClass) {
  // The assertion looks at this script's table alone. A child script can thus register its own
  // adapter for a type its parent also handles, and FindEventClass, starting at the child, then
  // prefers it.
  const String typeName = AEventClass->GetTypeName();
  int index = 0;
  Assert(!fEventClasses->Find(typeName, index),
         Format(SfsRegEventClassRegistered, {AEventClass->ClassName(), typeName}), u"fsRegistration", __LINE__);
  fEventClasses->AddData(typeName, AEventClass);
}

void TfsScript::AddMethod(StringView ASyntax, TfsCallMethodEvent ACallEvent, StringView ACategory,
                          StringView ADescription) {
  AddMethod(ASyntax, ACallEvent, TAttributes{}, ACategory, ADescription);
}

void TfsScript::AddMethod(StringView ASyntax, TfsCallMethodNewEvent ACallEvent, StringView ACategory,
                          StringView ADescription) {
  AddMethod(ASyntax, ACallEvent, TAttributes{}, ACategory, ADescription);
}

// Common part of the two AddMethod forms, which differ in the kind of call handler they set. The
// name comes from the helper built on ASyntax and stands in for an empty description.
TfsMethodHelper* TfsScript::NewMethod(StringView ASyntax, TAttributes AAtributes, StringView ACategory,
                                      StringView ADescription) {
  auto* method = new TfsMethodHelper(ASyntax, this);
  method->AddAttributes(AAtributes);
  method->SetDescription(ADescription.empty() ? StringView(method->Name()) : ADescription);
  method->SetCategory(ACategory);
  return method;
}

void TfsScript::AddMethod(StringView ASyntax, TfsCallMethodEvent ACallEvent, TAttributes AAtributes,
                          StringView ACategory, StringView ADescription) {
  if (!CheckScriptingAttributes(AAtributes)) return;
  TfsMethodHelper* method = NewMethod(ASyntax, AAtributes, ACategory, ADescription);
  method->SetOnCall(ACallEvent);
  // There is no check for a taken name here: the item table accepts duplicates, so a second method
  // of the same name is entered beside the first.
  Add(method->Name(), method);
}

void TfsScript::AddMethod(StringView ASyntax, TfsCallMethodNewEvent ACallEvent, TAttributes AAtributes,
                          StringView ACategory, StringView ADescription) {
  if (!CheckScriptingAttributes(AAtributes)) return;
  TfsMethodHelper* method = NewMethod(ASyntax, AAtributes, ACategory, ADescription);
  method->SetOnCallNew(ACallEvent);
  Add(method->Name(), method);
}

// ---- forms ----

void TfsScript::AddComponent(TComponent* AForm, StringView ADescription) {
  TfsClassVariable* cls = FindClass(AForm->ClassName());
  if (cls == nullptr) {
    const TClass info = AForm->ClassInfo();
    if (info == nullptr) return;
    // Forms, data modules and frames are known by their ancestry, so no visual class is linked.
    StringView ancestor;
    if (info->InheritsFrom(u"TForm")) {
      ancestor = u"TForm";
    } else if (info->InheritsFrom(u"TDataModule")) {
      ancestor = u"TDataModule";
    } else if (info->InheritsFrom(u"TFrame")) {
      ancestor = u"TFrame";
    } else {
      // An unregistered class of any other ancestry is passed over without a message, and its
      // object is not registered either.
      return;
    }
    AddClass(info, ancestor, u"", true);
    cls = FindClass(AForm->ClassName());
  }
  // The components become helpers of the class variable, not of the single object. The object
  // follows under the form's own name, and AddVariable throws if that name is taken.
  for (int i = 0; i < AForm->ComponentCount(); ++i) cls->AddComponentHelper(AForm->Components(i));
  AddObject(AForm->GetName(), AForm, ADescription);
}

void TfsScript::AddForm(TComponent* AForm, StringView ADescription) { AddComponent(AForm, ADescription); }

// ---- late types ----

void TfsScript::CheckUnRegisteredTypes() {
  // To be called once the late types are registered. Each noted item gets the type that has turned
  // up meanwhile; what cannot be settled is collected in the report, and the exception comes only
  // after the loop, so one bad entry does not hold up the others.
  if (fUnRegisteredTypes->GetCount() == 0) return;
  String report;
  auto line = [&](const String& AItem, const String& AType, StringView ANote) {
    report += Format(SfsRegReportLine, {AItem, AType, String(ANote)}) + u"\r\n";
  };
  for (int i = 0; i < fUnRegisteredTypes->GetCount(); ++i) {
    const String itemName = fUnRegisteredTypes->GetString(i);
    const String typeName = fUnRegisteredTypes->GetDataValue(i);
    TfsCustomVariable* type = Find(typeName);
    if (type == nullptr) {
      line(itemName, typeName, SfsRegTypeMissing);
      continue;
    }
    if (type->Typ() == fvtUnknown) {
      line(itemName, typeName, SfsRegTypeIncomplete);
      continue;
    }
    TfsCustomVariable* item = nullptr;
    // A dotted name means a class member: in "TFoo.Bar" the dot is at index 4, so the first four
    // characters name the class and "Bar" the member. If the class is not found, the entry is
    // reported as an item not found.
    const std::size_t dot = itemName.find(u'.');
    if (dot != String::npos) {
      if (auto* cls = dynamic_cast<TfsClassVariable*>(Find(StringView(itemName).substr(0, dot))))
        item = cls->Find(StringView(itemName).substr(dot + 1));
    } else {
      item = Find(itemName);
    }
    if (item == nullptr) {
      line(itemName, typeName, SfsRegItemNotFound);
      continue;
    }
    item->SetTyp(type->Typ());
  }
  if (!report.empty()) throw ETypeRegistrationError(Format(SfsRegFailed, {report}));
}

}  // namespace kx
