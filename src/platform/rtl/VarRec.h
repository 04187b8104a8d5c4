// One element of an open list of typed values ("array of const"): a kind byte and an 8-byte data
// word holding the value itself or a pointer to the caller's value. The kinds keep the platform's
// numbering. An element never owns what it points at: it is made for the length of one call,
// and anything that keeps it longer copies what the pointers refer to.
//
// What the Linux build answers: the string kinds point at the caller's string object (an
// AnsiString or a String), not at its characters; an extended value is a double.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variants.h"

namespace kx {

enum : std::uint8_t {
  vtInteger = 0,
  vtBoolean = 1,
  vtChar = 2,
  vtExtended = 3,
  vtString = 4,
  vtPointer = 5,
  vtPChar = 6,
  vtObject = 7,
  vtClass = 8,
  vtWideChar = 9,
  vtPWideChar = 10,
  vtAnsiString = 11,
  vtCurrency = 12,
  vtVariant = 13,
  vtInterface = 14,
  vtWideString = 15,
  vtInt64 = 16,
  vtUnicodeString = 17
};

struct TVarRec {
  std::uint64_t VData = 0;  // the data word
  std::uint8_t VType = vtInteger;

  TVarRec() = default;
  TVarRec(std::int32_t AValue) : VType(vtInteger) { Put(AValue); }
  TVarRec(bool AValue) : VType(vtBoolean) { Put(AValue); }
  TVarRec(char AValue) : VType(vtChar) { Put(AValue); }
  TVarRec(const double& AValue) : VType(vtExtended) { Put(&AValue); }
  TVarRec(const ShortString& AValue) : VType(vtString) { Put(&AValue); }
  TVarRec(void* AValue) : VType(vtPointer) { Put(AValue); }
  TVarRec(const char* AValue) : VType(vtPChar) { Put(AValue); }
  TVarRec(TObject* AValue) : VType(vtObject) { Put(AValue); }
  TVarRec(TClass AValue) : VType(vtClass) { Put(AValue); }
  TVarRec(char16_t AValue) : VType(vtWideChar) { Put(AValue); }
  TVarRec(const char16_t* AValue) : VType(vtPWideChar) { Put(AValue); }
  TVarRec(const AnsiString& AValue) : VType(vtAnsiString) { Put(&AValue); }
  TVarRec(const Currency& AValue) : VType(vtCurrency) { Put(&AValue); }
  TVarRec(const Variant& AValue) : VType(vtVariant) { Put(&AValue); }
  TVarRec(IInterface* AValue) : VType(vtInterface) { Put(AValue); }
  TVarRec(const std::int64_t& AValue) : VType(vtInt64) { Put(&AValue); }
  TVarRec(const String& AValue) : VType(vtUnicodeString) { Put(&AValue); }
  // A wide string is a String as well; it has its own kind.
  static TVarRec WideString(const String& AValue) {
    TVarRec r;
    r.VType = vtWideString;
    r.Put(&AValue);
    return r;
  }
  // A kind and a data word as they stand.
  static TVarRec Of(std::uint8_t AType, std::uint64_t AData) {
    TVarRec r;
    r.VType = AType;
    r.VData = AData;
    return r;
  }

  // The data word read as the kind's field.
  std::int32_t VInteger() const { return Get<std::int32_t>(); }
  bool VBoolean() const { return Get<bool>(); }
  char VChar() const { return Get<char>(); }
  const double* VExtended() const { return Get<const double*>(); }
  const ShortString* VString() const { return Get<const ShortString*>(); }
  void* VPointer() const { return Get<void*>(); }
  const char* VPChar() const { return Get<const char*>(); }
  TObject* VObject() const { return Get<TObject*>(); }
  TClass VClass() const { return Get<TClass>(); }
  char16_t VWideChar() const { return Get<char16_t>(); }
  const char16_t* VPWideChar() const { return Get<const char16_t*>(); }
  const AnsiString* VAnsiString() const { return Get<const AnsiString*>(); }
  const Currency* VCurrency() const { return Get<const Currency*>(); }
  const Variant* VVariant() const { return Get<const Variant*>(); }
  IInterface* VInterface() const { return Get<IInterface*>(); }
  const String* VWideString() const { return Get<const String*>(); }
  const std::int64_t* VInt64() const { return Get<const std::int64_t*>(); }
  const String* VUnicodeString() const { return Get<const String*>(); }

  template <typename T>
  T Get() const {
    static_assert(sizeof(T) <= sizeof(VData));
    T result;
    std::memcpy(&result, &VData, sizeof(T));
    return result;
  }
  template <typename T>
  void Put(T AValue) {
    static_assert(sizeof(T) <= sizeof(VData));
    VData = 0;
    std::memcpy(&VData, &AValue, sizeof(T));
  }
};

using TVarRecs = std::initializer_list<TVarRec>;

}  // namespace kx
