// Published string-list properties. The property tables carry objects only, and the platform's
// string list is not an object in this build, so a class that publishes a list keeps it as a
// TPublishedStringList (a string list that is also an object) and lists it with PublishedStrings.
// Through the tables such a property is a class property of type "TStrings": GetObjectProp gives
// the list itself, SetObjectProp hands the owner's setter any object that is also a string list
// (the setter decides whether it copies), and an object of another kind is ignored, as for every
// class property.
//
// Choices of the Linux build: a getter whose list is not also an object reads as nil through the
// tables (the owner's own accessors are not affected); nil is ignored like an object of another
// kind, because a published list is always there and is assigned by copy.
#pragma once

#include <cstdint>

#include "platform/rtl/Objects.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/TypInfo.h"

namespace kx {

// The root that published string lists name as their property type.
inline const TClassInfo& StringsClassInfo() {
  static const TClassInfo info(u"TStrings", nullptr);
  return info;
}

class TPublishedStringList : public TObject, public TStringList {
  KX_PUBLISHED(TPublishedStringList)
};

inline const TClassInfo& TPublishedStringList::StaticClassInfo() {
  static const TClassInfo info(u"TStringList", &StringsClassInfo());
  return info;
}

// A table entry for a string list: PublishedStrings(u"Lines", &TMemo::Lines, &TMemo::SetLines).
template <class C>
TPropInfo PublishedStrings(StringView AName, TStrings* (C::*AGetter)() const, void (C::*ASetter)(TStrings*)) {
  TPropInfo info;
  info.Name = String(AName);
  info.Type = &StringsClassInfo().TypeInfo;
  info.Get = [AGetter](const TObject& AInstance) {
    TStrings* strings = (static_cast<const C&>(AInstance).*AGetter)();
    auto* object = dynamic_cast<TObject*>(strings);
    return TPropValue(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(object)));
  };
  info.Set = [ASetter](TObject& AInstance, const TPropValue& AValue) {
    auto* object = reinterpret_cast<TObject*>(static_cast<std::intptr_t>(std::get<std::int64_t>(AValue)));
    if (auto* strings = dynamic_cast<TStrings*>(object)) (static_cast<C&>(AInstance).*ASetter)(strings);
  };
  return info;
}

}  // namespace kx
