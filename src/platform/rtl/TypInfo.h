// The platform's run-time type information as the Linux build has it: each class that publishes
// properties keeps an explicit table next to it (name, type, getter, setter, in published order)
// that names its parent class's table, so a property is found on the class or an ancestor and a
// class's ancestry can be asked by name. Property names compare without regard to case (ASCII
// letters, as the platform's identifiers). Attributes of a class are listed in its table too.
//
// Choices of the Linux build: writing a property that has no setter raises EPropReadOnly
// ("Property %s is read-only"); an enumeration property refuses an ordinal outside its values
// with "Invalid property value" rather than storing it, and so does a class property given a
// number at which no object lives (the setter would use it as one); the property functions raise
// EPropertyConvertError ("Invalid property type: %s") when the property is of another kind.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/rtl/Events.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variants.h"

namespace kx {

inline constexpr StringView SUnknownProperty = u"Property %s does not exist";
inline constexpr StringView SInvalidPropertyType = u"Invalid property type: %s";
inline constexpr StringView SInvalidPropertyElement = u"Invalid property element: %s";
inline constexpr StringView SReadOnlyProperty = u"Property %s is read-only";

KX_EXCEPTION_CLASS(EPropertyError, Exception);
KX_EXCEPTION_CLASS(EPropertyConvertError, Exception);
KX_EXCEPTION_CLASS(EPropReadOnly, EPropertyError);

// Kinds of types, in the platform's order.
enum TTypeKind {
  tkUnknown,
  tkInteger,
  tkChar,
  tkEnumeration,
  tkFloat,
  tkString,
  tkSet,
  tkClass,
  tkMethod,
  tkWChar,
  tkLString,
  tkWString,
  tkVariant,
  tkArray,
  tkRecord,
  tkInterface,
  tkInt64,
  tkDynArray,
  tkUString,
  tkClassRef,
  tkPointer,
  tkProcedure,
  tkMRecord
};

struct TTypeInfo {
  TTypeKind Kind = tkUnknown;
  String Name;
  std::vector<String> EnumNames;        // tkEnumeration: the value names by ordinal
  const TTypeInfo* CompType = nullptr;  // tkSet: the enumeration of its elements
  TClass ClassType = nullptr;           // tkClass: the class, when it publishes a table
};
using PTypeInfo = const TTypeInfo*;

TTypeInfo EnumTypeInfo(StringView AName, std::initializer_list<StringView> AValueNames);
TTypeInfo SetTypeInfo(StringView AName, PTypeInfo AElementType);

// The type information of a C++ type the tables use: the platform's simple types here
// (int "Integer", std::int64_t "Int64", double "Double", String "string", bool "Boolean",
// char16_t "Char", Variant "Variant", TNotifyEvent and TMethod "TNotifyEvent", TObject* "TObject");
// an enumeration's unit declares its own specialisation.
template <class T>
PTypeInfo TypeInfoOf();
template <>
PTypeInfo TypeInfoOf<int>();
template <>
PTypeInfo TypeInfoOf<std::int64_t>();
template <>
PTypeInfo TypeInfoOf<double>();
template <>
PTypeInfo TypeInfoOf<String>();
template <>
PTypeInfo TypeInfoOf<bool>();
template <>
PTypeInfo TypeInfoOf<char16_t>();
template <>
PTypeInfo TypeInfoOf<Variant>();
template <>
PTypeInfo TypeInfoOf<TNotifyEvent>();
template <>
PTypeInfo TypeInfoOf<TObject*>();

// A method reference as the property functions pass it: the code and the object it runs on.
struct TMethod {
  using TCode = void (*)();
  TCode Code = nullptr;
  void* Data = nullptr;
  friend bool operator==(const TMethod&, const TMethod&) = default;
};

// A property value on its way to or from the getter and setter: ordinal kinds (integers,
// characters, enumerations, sets, object references) as a 64-bit integer, floats as double,
// texts, method references and variants.
using TPropValue = std::variant<std::int64_t, double, String, TMethod, Variant>;

struct TPropInfo {
  String Name;
  // The type, given or found on first use (a class's table may name the class itself).
  PTypeInfo Type = nullptr;
  PTypeInfo (*TypeOf)() = nullptr;
  PTypeInfo PropType() const { return Type != nullptr ? Type : (TypeOf != nullptr ? TypeOf() : nullptr); }
  std::function<TPropValue(const TObject&)> Get;
  std::function<void(TObject&, const TPropValue&)> Set;  // empty for a read-only property
  // Whether a writer streams the value (the platform's "stored" specifier); empty: always.
  std::function<bool(const TObject&)> Stored;
};
using PPropInfo = const TPropInfo*;

struct TClassInfo {
  TClassInfo(StringView AClassName, TClass AParent, std::vector<TPropInfo> AProperties = {},
             std::vector<TClass> AAttributes = {});
  TClassInfo(const TClassInfo&) = delete;
  TClassInfo& operator=(const TClassInfo&) = delete;

  String ClassName;
  TClass Parent;                      // nil for a root
  std::vector<TPropInfo> Properties;  // the class's own, in published order
  std::vector<TClass> Attributes;     // the attribute classes declared on this class itself
  TTypeInfo TypeInfo;                 // the class as a property type (tkClass)

  // The class itself or one of its ancestors.
  bool InheritsFrom(TClass AClass) const;
  bool InheritsFrom(StringView AClassName) const;
  // The class's own property of that name, else its parent's; nil when none has it.
  PPropInfo FindProperty(StringView AName) const;
};

// Declares a class's table inside the class: the class name comes from the table.
#define KX_PUBLISHED(ClassT)                                                      \
 public:                                                                          \
  static const ::kx::TClassInfo& StaticClassInfo();                               \
  ::kx::TClass ClassInfo() const override { return &StaticClassInfo(); }          \
  ::kx::String ClassName() const override { return StaticClassInfo().ClassName; } \
                                                                                  \
 private:

// The base of the attribute classes that tables list.
class TCustomAttribute : public TObject {
  KX_PUBLISHED(TCustomAttribute)
};

namespace typinfo_impl {

template <class V>
using Plain = std::remove_cvref_t<V>;

template <class V>
TPropValue Encode(const V& value) {
  if constexpr (std::is_pointer_v<V>) {
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(static_cast<const TObject*>(value)));
  } else if constexpr (std::is_same_v<V, bool>) {
    return static_cast<std::int64_t>(value ? 1 : 0);
  } else if constexpr (std::is_enum_v<V> || std::is_integral_v<V>) {
    return static_cast<std::int64_t>(value);
  } else if constexpr (std::is_floating_point_v<V>) {
    return static_cast<double>(value);
  } else if constexpr (std::is_same_v<V, TNotifyEvent>) {
    return TMethod{reinterpret_cast<TMethod::TCode>(value.Code), value.Data};
  } else {
    static_assert(std::is_same_v<V, String> || std::is_same_v<V, TMethod> || std::is_same_v<V, Variant>,
                  "a published property of a type the tables do not carry");
    return value;
  }
}

// False when the value cannot be stored (an object of another class: the platform ignores it).
template <class V>
bool Decode(const TPropValue& value, V& out) {
  if constexpr (std::is_pointer_v<V>) {
    auto* object = reinterpret_cast<TObject*>(static_cast<std::intptr_t>(std::get<std::int64_t>(value)));
    if (object == nullptr) {
      out = nullptr;
      return true;
    }
    out = dynamic_cast<V>(object);
    return out != nullptr;
  } else if constexpr (std::is_same_v<V, bool>) {
    out = std::get<std::int64_t>(value) != 0;
  } else if constexpr (std::is_enum_v<V> || std::is_integral_v<V>) {
    out = static_cast<V>(std::get<std::int64_t>(value));
  } else if constexpr (std::is_floating_point_v<V>) {
    out = static_cast<V>(std::get<double>(value));
  } else if constexpr (std::is_same_v<V, TNotifyEvent>) {
    const TMethod& m = std::get<TMethod>(value);
    out = TNotifyEvent(reinterpret_cast<TNotifyEvent::TCode>(m.Code), m.Data);
  } else {
    out = std::get<V>(value);
  }
  return true;
}

template <class V>
PTypeInfo DefaultTypeInfo() {
  if constexpr (std::is_pointer_v<V>) {
    using C = std::remove_cv_t<std::remove_pointer_t<V>>;
    if constexpr (requires { C::StaticClassInfo(); }) {
      return &C::StaticClassInfo().TypeInfo;
    } else {
      return TypeInfoOf<TObject*>();
    }
  } else if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool> && !std::is_same_v<V, char16_t>) {
    return sizeof(V) > 4 ? TypeInfoOf<std::int64_t>() : TypeInfoOf<int>();
  } else if constexpr (std::is_floating_point_v<V>) {
    return TypeInfoOf<double>();
  } else if constexpr (std::is_same_v<V, TMethod>) {
    return TypeInfoOf<TNotifyEvent>();
  } else {
    return TypeInfoOf<V>();
  }
}

}  // namespace typinfo_impl

// A table entry from the class's getter and setter: Published(u"Caption", &TLabel::GetCaption,
// &TLabel::SetCaption). The type comes from the getter unless given (sets: SetTypeInfo).
template <class C, class R, class S>
TPropInfo Published(StringView AName, R (C::*AGetter)() const, void (C::*ASetter)(S), PTypeInfo AType = nullptr) {
  using V = typinfo_impl::Plain<R>;
  static_assert(std::is_same_v<V, typinfo_impl::Plain<S>>, "getter and setter of one property take one type");
  TPropInfo info;
  info.Name = String(AName);
  info.Type = AType;
  info.TypeOf = &typinfo_impl::DefaultTypeInfo<V>;
  info.Get = [AGetter](const TObject& AInstance) {
    return typinfo_impl::Encode<V>((static_cast<const C&>(AInstance).*AGetter)());
  };
  info.Set = [ASetter](TObject& AInstance, const TPropValue& AValue) {
    V value{};
    if (typinfo_impl::Decode<V>(AValue, value)) (static_cast<C&>(AInstance).*ASetter)(value);
  };
  return info;
}

// A read-only table entry.
template <class C, class R>
TPropInfo Published(StringView AName, R (C::*AGetter)() const, PTypeInfo AType = nullptr) {
  using V = typinfo_impl::Plain<R>;
  TPropInfo info;
  info.Name = String(AName);
  info.Type = AType;
  info.TypeOf = &typinfo_impl::DefaultTypeInfo<V>;
  info.Get = [AGetter](const TObject& AInstance) {
    return typinfo_impl::Encode<V>((static_cast<const C&>(AInstance).*AGetter)());
  };
  return info;
}

// Lookup: nil when the class publishes nothing or has no property of that name.
PPropInfo GetPropInfo(TClass AClass, StringView APropName);
PPropInfo GetPropInfo(const TObject* AInstance, StringView APropName);
bool IsPublishedProp(const TObject* AInstance, StringView APropName);

// Access through a property record found above. The object must be of the property's class.
std::int64_t GetOrdProp(const TObject* AInstance, PPropInfo APropInfo);
void SetOrdProp(TObject* AInstance, PPropInfo APropInfo, std::int64_t AValue);
// A class property's value given as a number: 0, or the address of an object that lives now;
// any other number raises EPropertyConvertError "Invalid property value".
std::int64_t CheckedObjectPropValue(std::int64_t AValue);
String GetEnumProp(const TObject* AInstance, PPropInfo APropInfo);
// An unknown name raises EPropertyConvertError "Invalid property element: %s".
void SetEnumProp(TObject* AInstance, PPropInfo APropInfo, StringView AValue);
String GetSetProp(const TObject* AInstance, PPropInfo APropInfo, bool ABrackets = false);
void SetSetProp(TObject* AInstance, PPropInfo APropInfo, StringView AValue);
String GetStrProp(const TObject* AInstance, PPropInfo APropInfo);
void SetStrProp(TObject* AInstance, PPropInfo APropInfo, StringView AValue);
double GetFloatProp(const TObject* AInstance, PPropInfo APropInfo);
void SetFloatProp(TObject* AInstance, PPropInfo APropInfo, double AValue);
TMethod GetMethodProp(const TObject* AInstance, PPropInfo APropInfo);
void SetMethodProp(TObject* AInstance, PPropInfo APropInfo, const TMethod& AValue);
TObject* GetObjectProp(const TObject* AInstance, PPropInfo APropInfo);
// An object that is not of the property's class is ignored, as the platform does.
void SetObjectProp(TObject* AInstance, PPropInfo APropInfo, TObject* AValue);

// By name, as variants: enumerations and sets as their names (Booleans as Booleans), objects as
// their address. A missing property raises EPropertyError "Property %s does not exist".
Variant GetPropValue(const TObject* AInstance, StringView APropName);
void SetPropValue(TObject* AInstance, StringView APropName, const Variant& AValue);

// Names of enumeration values; an ordinal outside the type gives the empty text, an unknown
// name -1 (names compare without regard to case).
String GetEnumName(PTypeInfo ATypeInfo, int AValue);
int GetEnumValue(PTypeInfo ATypeInfo, StringView AName);
// A set as "a,b" (with brackets "[a,b]"), and back; brackets and blanks are optional.
String SetToString(PTypeInfo ASetType, std::int64_t AValue, bool ABrackets = false);
std::int64_t StringToSet(PTypeInfo ASetType, StringView AValue);

}  // namespace kx
