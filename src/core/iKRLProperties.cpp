/*
 * Reads and writes published properties by name on top of the platform's type information. Find
 * checks the object and looks the property up; the templates Read and Write add the handling of a
 * missing property, and the typed methods pass them the matching platform accessor. The boolean
 * pair goes through the ordinal pair. HasProperty does its own, stricter check, since it also
 * wants class information.
 */
#include "core/iKRLProperties.h"

#include "core/iKRLTypeCast.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

namespace kx_krl_properties {

constexpr StringView kUnit = u"kx/krl/iKRLProperties";
constexpr int kObjectCheckLine = 37;

// The property of that name, or nil; an absent object is a programming error.
PPropInfo Find(const TObject* AObject, StringView AName) {
  Assert(AObject != nullptr, kUnit, kObjectCheckLine);
  return GetPropInfo(AObject, AName);
}

// The property's value, or AEmpty when the object has no such property.
template <typename R>
R Read(const TObject* AObject, StringView AName, R AEmpty, R (*AReader)(const TObject*, PPropInfo)) {
  // R is deduced from both AEmpty and AReader, so the two must agree exactly: the ordinal callers
  // pass std::int64_t{0}, because a plain 0 would deduce int and not compile.
  PPropInfo info = Find(AObject, AName);
  return info != nullptr ? AReader(AObject, info) : AEmpty;
}

// Writes the value when the object has such a property.
template <typename V, typename P>
void Write(TObject* AObject, StringView AName, void (*AWriter)(TObject*, PPropInfo, P), V AValue) {
  // V and P are separate so that a value can go to a writer that takes a reference, as with const
  // TMethod&; the conversion happens at this call.
  if (PPropInfo info = Find(AObject, AName)) AWriter(AObject, info, AValue);
}

}  // namespace kx_krl_properties

using kx_krl_properties::Read;
using kx_krl_properties::Write;

bool KRLProperty::HasProperty(const TObject* ATestedObject, StringView APropertyName) {
  Assert(ATestedObject != nullptr && ATestedObject->ClassInfo() != nullptr, kx_krl_properties::kUnit,
         kx_krl_properties::kObjectCheckLine);
  return GetPropInfo(ATestedObject, APropertyName) != nullptr;
}

std::int32_t KRLProperty::GetOrdProp(const TObject* ATestedObject, StringView APropertyName) {
  // The platform's 64-bit ordinal is cut to its low 32 bits.
  return static_cast<std::int32_t>(Read(ATestedObject, APropertyName, std::int64_t{0}, &kx::GetOrdProp));
}

void KRLProperty::SetOrdProp(TObject* ATestedObject, StringView APropertyName, std::int32_t AValue) {
  Write(ATestedObject, APropertyName, &kx::SetOrdProp, std::int64_t{AValue});
}

TObject* KRLProperty::GetObjectProp(const TObject* ATestedObject, StringView APropertyName) {
  // Calls Read with the platform's 64-bit reader instead of this class's GetOrdProp, whose 32-bit
  // result would cut a 64-bit pointer in half.
  return KRLTypeCast::NativeIntToTObject<TObject>(
      static_cast<std::intptr_t>(Read(ATestedObject, APropertyName, std::int64_t{0}, &kx::GetOrdProp)));
}

void KRLProperty::SetObjectProp(TObject* ATestedObject, StringView APropertyName, TObject* AValue) {
  Write(ATestedObject, APropertyName, &kx::SetObjectProp, AValue);
}

String KRLProperty::GetStrProp(const TObject* ATestedObject, StringView APropertyName) {
  // An empty text may mean a missing property or an empty one; HasProperty tells the two apart.
  return Read(ATestedObject, APropertyName, String(), &kx::GetStrProp);
}

void KRLProperty::SetStrProp(TObject* ATestedObject, StringView APropertyName, StringView AValue) {
  Write(ATestedObject, APropertyName, &kx::SetStrProp, AValue);
}

bool KRLProperty::GetBooleanProp(const TObject* ATestedObject, StringView APropertyName) {
  // Any non-zero ordinal counts as true, and a missing property reads as false.
  return GetOrdProp(ATestedObject, APropertyName) != 0;
}

void KRLProperty::SetBooleanProp(TObject* ATestedObject, StringView APropertyName, bool AValue) {
  SetOrdProp(ATestedObject, APropertyName, AValue ? 1 : 0);
}

String KRLProperty::GetEnumProp(const TObject* ATestedObject, StringView APropertyName) {
  return Read(ATestedObject, APropertyName, String(), &kx::GetEnumProp);
}

void KRLProperty::SetEnumProp(TObject* ATestedObject, StringView APropertyName, StringView AValue) {
  Write(ATestedObject, APropertyName, &kx::SetEnumProp, AValue);
}

double KRLProperty::GetFloatProp(const TObject* ATestedObject, StringView APropertyName) {
  return Read(ATestedObject, APropertyName, 0.0, &kx::GetFloatProp);
}

void KRLProperty::SetFloatProp(TObject* ATestedObject, StringView APropertyName, double AValue) {
  Write(ATestedObject, APropertyName, &kx::SetFloatProp, AValue);
}

TMethod KRLProperty::GetMethodProp(const TObject* ATestedObject, StringView APropertyName) {
  return Read(ATestedObject, APropertyName, TMethod{}, &kx::GetMethodProp);
}

void KRLProperty::SetMethodProp(TObject* ATestedObject, StringView APropertyName, const TMethod& AValue) {
  Write(ATestedObject, APropertyName, &kx::SetMethodProp, AValue);
}

}  // namespace kx
