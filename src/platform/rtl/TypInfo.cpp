/*
 * Reads and writes object properties at run time through type and property records, and converts
 * enumeration and set values to and from text. Class tables link to their parents, and a name
 * lookup walks that chain from the object's own class upward to a property record. The Variant
 * functions find the record by name, switch on its type's kind and call the typed accessors, which
 * check the kind again before they use the record's Get or Set. Writes end in Store, which refuses
 * a property without a setter. Enumeration, set, character and object values travel as 64-bit
 * integers, so their accessors build on GetOrdProp and SetOrdProp.
 */
#include "platform/rtl/TypInfo.h"

#include <utility>

namespace kx {

namespace typinfo_impl {

TTypeInfo Simple(TTypeKind AKind, StringView AName) { return TTypeInfo{AKind, String(AName), {}, nullptr, nullptr}; }

// Kinds whose property value is carried as std::int64_t. tkClass belongs here because an object
// reference travels as its address.
bool IsOrdinalKind(TTypeKind AKind) {
  switch (AKind) {
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkEnumeration:
    case tkSet:
    case tkClass:
    case tkInt64:
      return true;
    default:
      return false;
  }
}

bool IsStringKind(TTypeKind AKind) {
  return AKind == tkString || AKind == tkLString || AKind == tkWString || AKind == tkUString;
}

[[noreturn]] void RaiseInvalidType(PPropInfo APropInfo) {
  throw EPropertyConvertError(SInvalidPropertyType, {APropInfo->PropType() ? APropInfo->PropType()->Name : String()});
}

void CheckKind(PPropInfo APropInfo, bool AAccepted) {
  if (!AAccepted) RaiseInvalidType(APropInfo);
}

// A property without type information gives tkUnknown, which no accessor accepts, so the kind
// check raises before the type is used.
TTypeKind KindOf(PPropInfo APropInfo) {
  const PTypeInfo type = APropInfo->PropType();
  return type ? type->Kind : tkUnknown;
}

// Callers check kind and value first, so writing text to a read-only integer property reports the
// wrong type, not the missing setter.
void Store(TObject* AInstance, PPropInfo APropInfo, const TPropValue& AValue) {
  if (!APropInfo->Set) throw EPropReadOnly(SReadOnlyProperty, {APropInfo->Name});
  APropInfo->Set(*AInstance, AValue);
}

// Compares addresses, which works because TypeInfoOf<bool> hands out one static record. Another
// enumeration with the names False and True is not Boolean here.
bool IsBoolean(PTypeInfo ATypeInfo) { return ATypeInfo == TypeInfoOf<bool>(); }

}  // namespace typinfo_impl

using namespace typinfo_impl;

// A name's place in the list is its ordinal, counted from 0, so the names must follow the
// enumeration's values in order and without gaps.
TTypeInfo EnumTypeInfo(StringView AName, std::initializer_list<StringView> AValueNames) {
  TTypeInfo info;
  info.Kind = tkEnumeration;
  info.Name = String(AName);
  for (StringView name : AValueNames) info.EnumNames.emplace_back(name);
  return info;
}

// Keeps the pointer to the element type, not a copy: that record must live as long as this one.
TTypeInfo SetTypeInfo(StringView AName, PTypeInfo AElementType) {
  TTypeInfo info;
  info.Kind = tkSet;
  info.Name = String(AName);
  info.CompType = AElementType;
  return info;
}

// The platform's simple types: one record each, made on first use.
#define KX_SIMPLE_TYPE_INFO(CppType, Kind, Name)          \
  template <>                                             \
  PTypeInfo TypeInfoOf<CppType>() {                       \
    static const TTypeInfo info = Simple(Kind, u"" Name); \
    return &info;                                         \
  }

// The empty u"" in the macro joins the plain literal after it, so "Integer" becomes one UTF-16
// literal.
KX_SIMPLE_TYPE_INFO(int, tkInteger, "Integer")
KX_SIMPLE_TYPE_INFO(std::int64_t, tkInt64, "Int64")
KX_SIMPLE_TYPE_INFO(double, tkFloat, "Double")
KX_SIMPLE_TYPE_INFO(String, tkUString, "string")
KX_SIMPLE_TYPE_INFO(char16_t, tkWChar, "Char")
KX_SIMPLE_TYPE_INFO(Variant, tkVariant, "Variant")
KX_SIMPLE_TYPE_INFO(TNotifyEvent, tkMethod, "TNotifyEvent")
KX_SIMPLE_TYPE_INFO(TObject*, tkClass, "TObject")
#undef KX_SIMPLE_TYPE_INFO

template <>
PTypeInfo TypeInfoOf<bool>() {
  // The order makes False 0 and True 1. The kind is tkEnumeration, so code that treats Boolean
  // differently has to ask IsBoolean.
  static const TTypeInfo info = EnumTypeInfo(u"Boolean", {u"False", u"True"});
  return &info;
}

// ---- class tables ----

TClassInfo::TClassInfo(StringView AClassName, TClass AParent, std::vector<TPropInfo> AProperties,
                       std::vector<TClass> AAttributes)
    : ClassName(AClassName), Parent(AParent), Properties(std::move(AProperties)), Attributes(std::move(AAttributes)) {
  TypeInfo.Kind = tkClass;
  TypeInfo.Name = ClassName;
  // Points back to this very object, so the table must stay at its address while its type record
  // is in use.
  TypeInfo.ClassType = this;
}

// The walk starts at the class itself, so a class inherits from itself; a null AClass gives false.
bool TClassInfo::InheritsFrom(TClass AClass) const {
  for (TClass c = this; c != nullptr; c = c->Parent)
    if (c == AClass) return true;
  return false;
}

bool TClassInfo::InheritsFrom(StringView AClassName) const {
  for (TClass c = this; c != nullptr; c = c->Parent)
    if (SameText(c->ClassName, AClassName)) return true;
  return false;
}

// The nearest class wins: a property declared again in a descendant hides the parent's. The result
// points into that class's Properties, so it is valid only while that vector stays unchanged.
PPropInfo TClassInfo::FindProperty(StringView AName) const {
  for (TClass c = this; c != nullptr; c = c->Parent)
    for (const TPropInfo& p : c->Properties)
      if (SameText(p.Name, AName)) return &p;
  return nullptr;
}

const TClassInfo& TCustomAttribute::StaticClassInfo() {
  static const TClassInfo info(u"TCustomAttribute", nullptr);
  return info;
}

// ---- access ----

PPropInfo GetPropInfo(TClass AClass, StringView APropName) {
  return AClass == nullptr ? nullptr : AClass->FindProperty(APropName);
}

// A null instance has no properties, so FindOrRaise reports it as an unknown property.
PPropInfo GetPropInfo(const TObject* AInstance, StringView APropName) {
  return AInstance == nullptr ? nullptr : GetPropInfo(AInstance->ClassInfo(), APropName);
}

bool IsPublishedProp(const TObject* AInstance, StringView APropName) {
  return GetPropInfo(AInstance, APropName) != nullptr;
}

std::int64_t GetOrdProp(const TObject* AInstance, PPropInfo APropInfo) {
  CheckKind(APropInfo, IsOrdinalKind(KindOf(APropInfo)));
  // The getter must supply the std::int64_t alternative even for a Boolean or an object; std::get
  // throws on another one.
  return std::get<std::int64_t>(APropInfo->Get(*AInstance));
}

// With three value names, 0 to 2 pass and 3 raises before the setter runs. Boolean skips this
// range check.
void SetOrdProp(TObject* AInstance, PPropInfo APropInfo, std::int64_t AValue) {
  CheckKind(APropInfo, IsOrdinalKind(KindOf(APropInfo)));
  const PTypeInfo type = APropInfo->PropType();
  // An enumeration holds only its own values; a C++ enumeration could not even carry another.
  if (type->Kind == tkEnumeration && !IsBoolean(type) &&
      (AValue < 0 || AValue >= static_cast<std::int64_t>(type->EnumNames.size())))
    throw EPropertyConvertError(SInvalidPropertyValue);
  // Called only for its exception; the value itself is stored unchanged.
  if (type->Kind == tkClass) CheckedObjectPropValue(AValue);
  Store(AInstance, APropInfo, AValue);
}

// Zero is the nil reference and passes. Another number must be the address of a live instance, and
// it is looked up without being dereferenced here.
std::int64_t CheckedObjectPropValue(std::int64_t AValue) {
  if (AValue != 0 && !IsLiveInstance(reinterpret_cast<const void*>(static_cast<std::intptr_t>(AValue))))
    throw EPropertyConvertError(SInvalidPropertyValue);
  return AValue;
}

// Stricter than GetOrdProp, which would also take an integer property. An ordinal without a name
// comes back as empty text.
String GetEnumProp(const TObject* AInstance, PPropInfo APropInfo) {
  CheckKind(APropInfo, KindOf(APropInfo) == tkEnumeration);
  return GetEnumName(APropInfo->PropType(), static_cast<int>(GetOrdProp(AInstance, APropInfo)));
}

void SetEnumProp(TObject* AInstance, PPropInfo APropInfo, StringView AValue) {
  CheckKind(APropInfo, KindOf(APropInfo) == tkEnumeration);
  const int ordinal = GetEnumValue(APropInfo->PropType(), AValue);
  // GetEnumValue answers -1 for an unknown name, which must not reach SetOrdProp as an ordinal:
  // Boolean has no range check there.
  if (ordinal < 0) throw EPropertyConvertError(SInvalidPropertyElement, {AValue});
  SetOrdProp(AInstance, APropInfo, ordinal);
}

String GetSetProp(const TObject* AInstance, PPropInfo APropInfo, bool ABrackets) {
  CheckKind(APropInfo, KindOf(APropInfo) == tkSet);
  return SetToString(APropInfo->PropType(), GetOrdProp(AInstance, APropInfo), ABrackets);
}

void SetSetProp(TObject* AInstance, PPropInfo APropInfo, StringView AValue) {
  CheckKind(APropInfo, KindOf(APropInfo) == tkSet);
  // The text is parsed in full before anything is stored, so an unknown element name leaves the
  // property as it was.
  SetOrdProp(AInstance, APropInfo, StringToSet(APropInfo->PropType(), AValue));
}

String GetStrProp(const TObject* AInstance, PPropInfo APropInfo) {
  CheckKind(APropInfo, IsStringKind(KindOf(APropInfo)));
  return std::get<String>(APropInfo->Get(*AInstance));
}

void SetStrProp(TObject* AInstance, PPropInfo APropInfo, StringView AValue) {
  CheckKind(APropInfo, IsStringKind(KindOf(APropInfo)));
  Store(AInstance, APropInfo, String(AValue));
}

double GetFloatProp(const TObject* AInstance, PPropInfo APropInfo) {
  CheckKind(APropInfo, KindOf(APropInfo) == tkFloat);
  return std::get<double>(APropInfo->Get(*AInstance));
}

void SetFloatProp(TObject* AInstance, PPropInfo APropInfo, double AValue) {
  CheckKind(APropInfo, KindOf(APropInfo) == tkFloat);
  Store(AInstance, APropInfo, AValue);
}

TMethod GetMethodProp(const TObject* AInstance, PPropInfo APropInfo) {
  CheckKind(APropInfo, KindOf(APropInfo) == tkMethod);
  return std::get<TMethod>(APropInfo->Get(*AInstance));
}

void SetMethodProp(TObject* AInstance, PPropInfo APropInfo, const TMethod& AValue) {
  CheckKind(APropInfo, KindOf(APropInfo) == tkMethod);
  Store(AInstance, APropInfo, AValue);
}

TObject* GetObjectProp(const TObject* AInstance, PPropInfo APropInfo) {
  CheckKind(APropInfo, KindOf(APropInfo) == tkClass);
  return reinterpret_cast<TObject*>(static_cast<std::intptr_t>(GetOrdProp(AInstance, APropInfo)));
}

// Going through SetOrdProp applies the live-instance check; nil travels as 0 and clears the
// reference.
void SetObjectProp(TObject* AInstance, PPropInfo APropInfo, TObject* AValue) {
  CheckKind(APropInfo, KindOf(APropInfo) == tkClass);
  SetOrdProp(AInstance, APropInfo, static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(AValue)));
}

namespace typinfo_impl {

PPropInfo FindOrRaise(const TObject* AInstance, StringView APropName) {
  PPropInfo info = GetPropInfo(AInstance, APropName);
  if (info == nullptr) throw EPropertyError(SUnknownProperty, {APropName});
  return info;
}

}  // namespace typinfo_impl

Variant GetPropValue(const TObject* AInstance, StringView APropName) {
  PPropInfo info = FindOrRaise(AInstance, APropName);
  const PTypeInfo type = info->PropType();
  switch (type->Kind) {
    case tkInteger:
      return Variant(static_cast<int>(GetOrdProp(AInstance, info)));
    case tkChar:
    case tkWChar:
      // A character is returned as a text of length one, which SetPropValue takes back by its
      // first character.
      return Variant(String(1, static_cast<char16_t>(GetOrdProp(AInstance, info))));
    case tkEnumeration:
      // Must come before the name lookup, or a Boolean would be returned as the text "True" or
      // "False".
      if (IsBoolean(type)) return Variant(GetOrdProp(AInstance, info) != 0);
      return Variant(GetEnumProp(AInstance, info));
    case tkSet:
      return Variant(GetSetProp(AInstance, info));
    case tkInt64:
    case tkClass:
      return Variant(static_cast<long long>(GetOrdProp(AInstance, info)));
    case tkFloat:
      return Variant(GetFloatProp(AInstance, info));
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
      return Variant(GetStrProp(AInstance, info));
    case tkVariant:
      return std::get<Variant>(info->Get(*AInstance));
    default:
      // Method properties end here too: they have no Variant form. RaiseInvalidType does not
      // return, so no value is needed after it.
      RaiseInvalidType(info);
  }
}

void SetPropValue(TObject* AInstance, StringView APropName, const Variant& AValue) {
  PPropInfo info = FindOrRaise(AInstance, APropName);
  const PTypeInfo type = info->PropType();
  switch (type->Kind) {
    case tkInteger:
    case tkClass:
      SetOrdProp(AInstance, info, VarToInt64(AValue));
      return;
    case tkInt64:
      SetOrdProp(AInstance, info, VarToInt64(AValue));
      return;
    case tkChar:
    case tkWChar: {
      if (VarIsStr(AValue)) {
        const String text = VarToStr(AValue);
        // Only the first UTF-16 unit counts: "ab" stores 97, and empty text stores character 0.
        SetOrdProp(AInstance, info, text.empty() ? 0 : text[0]);
      } else {
        SetOrdProp(AInstance, info, VarToInteger(AValue));
      }
      return;
    }
    case tkEnumeration:
      // Text is taken as a value name, for Boolean as well: "true" matches True whatever its case
      // and stores 1. Digits in a text are not read as an ordinal.
      if (VarIsStr(AValue))
        SetEnumProp(AInstance, info, VarToStr(AValue));
      else if (IsBoolean(type))
        SetOrdProp(AInstance, info, VarToBoolean(AValue) ? 1 : 0);
      else
        SetOrdProp(AInstance, info, VarToInteger(AValue));
      return;
    case tkSet:
      // Text lists element names; another value is taken as the bit mask itself, so 5 sets
      // elements 0 and 2.
      if (VarIsStr(AValue))
        SetSetProp(AInstance, info, VarToStr(AValue));
      else
        SetOrdProp(AInstance, info, VarToInt64(AValue));
      return;
    case tkFloat:
      SetFloatProp(AInstance, info, VarToDouble(AValue));
      return;
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
      SetStrProp(AInstance, info, VarToStr(AValue));
      return;
    case tkVariant:
      // The Variant goes to the setter as it is, but Store still refuses a read-only property.
      Store(AInstance, info, AValue);
      return;
    default:
      RaiseInvalidType(info);
  }
}

// ---- enumerations and sets ----

String GetEnumName(PTypeInfo ATypeInfo, int AValue) {
  if (ATypeInfo == nullptr || AValue < 0 || AValue >= static_cast<int>(ATypeInfo->EnumNames.size())) return String();
  return ATypeInfo->EnumNames[static_cast<std::size_t>(AValue)];
}

// Ignores the case of ASCII letters; if two names differ only in that, the first one is found.
int GetEnumValue(PTypeInfo ATypeInfo, StringView AName) {
  if (ATypeInfo == nullptr) return -1;
  for (std::size_t i = 0; i < ATypeInfo->EnumNames.size(); ++i)
    if (SameText(ATypeInfo->EnumNames[i], AName)) return static_cast<int>(i);
  return -1;
}

// Bit i stands for element i: with the names A, B and C, 5 gives "[A,C]". Bits beyond the last
// name are left out.
String SetToString(PTypeInfo ASetType, std::int64_t AValue, bool ABrackets) {
  String result;
  const PTypeInfo elements = ASetType ? ASetType->CompType : nullptr;
  const std::size_t count = elements ? elements->EnumNames.size() : 0;
  // The limit of 64 keeps the shift below the width of the value; a longer shift is undefined.
  for (std::size_t i = 0; i < count && i < 64; ++i) {
    if ((static_cast<std::uint64_t>(AValue) >> i) & 1u) {
      if (!result.empty()) result += u',';
      result += elements->EnumNames[i];
    }
  }
  return ABrackets ? u"[" + result + u"]" : result;
}

// Reverses SetToString: "[A, C]" loses its brackets, A adds 1 and C adds 4, giving 5. Either
// bracket may be absent, and a repeated name changes nothing.
std::int64_t StringToSet(PTypeInfo ASetType, StringView AValue) {
  String text = Trim(AValue);
  if (!text.empty() && text.front() == u'[') text.erase(0, 1);
  if (!text.empty() && text.back() == u']') text.pop_back();
  std::uint64_t result = 0;
  std::size_t start = 0;
  // Start may equal the size, after a trailing comma or for empty text; that last pass finds an
  // empty name and ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find(u',', start);
    if (end == String::npos) end = text.size();
    const String name = Trim(StringView(text).substr(start, end - start));
    // Empty names are skipped, so "", "[]" and "A,,C" are accepted; the first two give the empty
    // set.
    if (!name.empty()) {
      const int ordinal = GetEnumValue(ASetType ? ASetType->CompType : nullptr, name);
      // Without a set type no name is known and this raises. Ordinals from 64 up have no bit in
      // the result.
      if (ordinal < 0 || ordinal >= 64) throw EPropertyConvertError(SInvalidPropertyElement, {name});
      result |= std::uint64_t{1} << ordinal;
    }
    start = end + 1;
  }
  return static_cast<std::int64_t>(result);
}

}  // namespace kx
