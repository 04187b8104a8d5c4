/*
 * Implements a tree of typed named values: a parameter carries a name, a kind and child members,
 * and a typed descendant adds one value with its conversions. Base accessors raise a not-supported
 * error, and assignment relies on that code to retry through text. Copying, hashing and comparing
 * work mostly on the raw bytes of the value and recurse into the members. Saving writes name,
 * kind, members and value in a fixed order that loading must mirror, while a compact rows form
 * stores one header for a run of alike rows. Both forms need the class registration at the end of
 * the code to have run first.
 */
#include "persist/uKxParameters.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <typeinfo>

#include "core/iDateTime.h"
#include "core/iKRLBuffers.h"
#include "core/iKRLEncodings.h"
#include "core/iKRLFloats.h"
#include "core/iKRLStreams.h"
#include "core/iKRLStrings.h"
#include "core/uCoreFunc.h"
#include "core/uKRLScripting.h"
#include "core/uKxError.h"
#include "platform/rtl/Hash.h"
#include "platform/rtl/TypInfo.h"

namespace kx {

namespace {

// Turns a pair of plain functions into a property record whose getter and setter work on a
// TObject. R has to be spelled out at the call, because the captureless lambdas convert to
// function pointers only when the parameter types are already known.
template <class R>
TPropInfo ParamProp(StringView AName, PTypeInfo (*ATypeOf)(), R (*AGet)(const TKxParameter&),
                    void (*ASet)(TKxParameter&, const R&) = nullptr) {
  TPropInfo info;
  info.Name = String(AName);
  info.TypeOf = ATypeOf;
  // The downcast is unchecked, so the record may be used only with instances that are TKxParameter
  // objects.
  info.Get = [AGet](const TObject& AInstance) {
    return typinfo_impl::Encode<R>(AGet(static_cast<const TKxParameter&>(AInstance)));
  };
  // Without a setter info.Set stays empty, which is how DataSize, DataType, Text, TotalText and
  // AsList become read-only properties.
  if (ASet != nullptr) {
    info.Set = [ASet](TObject& AInstance, const TPropValue& AValue) {
      R value{};
      // A value that Decode cannot turn into R is dropped silently: the setter is not called and
      // the parameter keeps what it had.
      if (typinfo_impl::Decode<R>(AValue, value)) ASet(static_cast<TKxParameter&>(AInstance), value);
    };
  }
  return info;
}

using P = const TKxParameter&;
using M = TKxParameter&;

// One table serves the base class and the typed classes, since the lambdas call the ordinary
// accessors and the object's own class decides the result. Reading, say, AsHex on a class without
// that conversion therefore raises the not-supported error. The static is built on the first call
// and shared afterwards.
const TClassInfo& ParameterClassInfo() {
  static const TClassInfo info(
      u"TKxParameter", nullptr,
      {
          ParamProp<String>(
              u"Name", &TypeInfoOf<String>, [](P p) { return p.Name(); }, [](M p, const String& v) { p.SetName(v); }),
          ParamProp<std::int64_t>(
              u"Kind", &TypeInfoOf<int>, [](P p) { return std::int64_t{p.Kind()}; },
              [](M p, const std::int64_t& v) { p.SetKind(static_cast<TKxParamKind>(v)); }),
          ParamProp<std::int64_t>(u"DataSize", &TypeInfoOf<int>, [](P p) { return std::int64_t{p.DataSize()}; }),
          ParamProp<std::int64_t>(u"DataType", &TypeInfoOf<int>,
                                  [](P p) { return static_cast<std::int64_t>(p.DataType()); }),
          ParamProp<bool>(
              u"AsBoolean", &TypeInfoOf<bool>, [](P p) { return p.GetAsBoolean(); },
              [](M p, const bool& v) { p.SetAsBoolean(v); }),
          ParamProp<double>(
              u"AsCurrency", &TypeInfoOf<double>, [](P p) { return p.GetAsCurrency().ToDouble(); },
              [](M p, const double& v) { p.SetAsCurrency(Currency::FromDouble(v)); }),
          ParamProp<double>(
              u"AsDateTime", &TypeInfoOf<double>, [](P p) { return p.GetAsDateTime(); },
              [](M p, const double& v) { p.SetAsDateTime(v); }),
          ParamProp<double>(
              u"AsFloat", &TypeInfoOf<double>, [](P p) { return p.GetAsFloat(); },
              [](M p, const double& v) { p.SetAsFloat(v); }),
          ParamProp<std::int64_t>(
              u"AsInteger", &TypeInfoOf<int>, [](P p) { return std::int64_t{p.GetAsInteger()}; },
              [](M p, const std::int64_t& v) { p.SetAsInteger(static_cast<std::int32_t>(v)); }),
          ParamProp<std::int64_t>(
              u"AsInt64", &TypeInfoOf<std::int64_t>, [](P p) { return p.GetAsInt64(); },
              [](M p, const std::int64_t& v) { p.SetAsInt64(v); }),
          ParamProp<String>(
              u"AsString", &TypeInfoOf<String>, [](P p) { return p.GetAsString(); },
              [](M p, const String& v) { p.SetAsString(v); }),
          ParamProp<Variant>(
              u"AsVariant", &TypeInfoOf<Variant>, [](P p) { return p.GetAsVariant(); },
              [](M p, const Variant& v) { p.SetAsVariant(v); }),
          ParamProp<String>(
              u"AsNormalizedString", &TypeInfoOf<String>, [](P p) { return p.GetAsNormalizedString(); },
              [](M p, const String& v) { p.SetAsNormalizedString(v); }),
          ParamProp<String>(
              u"AsHex", &TypeInfoOf<String>, [](P p) { return p.GetAsHex(); },
              [](M p, const String& v) { p.SetAsHex(v); }),
          ParamProp<TObject*>(
              u"AsObject", &TypeInfoOf<TObject*>, [](P p) { return p.GetAsObject(); },
              [](M p, TObject* const& v) { p.SetAsObject(v); }),
          ParamProp<String>(
              u"Caption", &TypeInfoOf<String>, [](P p) { return p.Caption(); },
              [](M p, const String& v) { p.SetCaption(v); }),
          ParamProp<String>(
              u"ParamNameCap", &TypeInfoOf<String>, [](P p) { return p.ParamNameCap(); },
              [](M p, const String& v) { p.SetParamNameCap(v); }),
          ParamProp<String>(u"Text", &TypeInfoOf<String>, [](P p) { return p.Text(); }),
          ParamProp<String>(u"TotalText", &TypeInfoOf<String>, [](P p) { return p.TotalText(); }),
          ParamProp<TObject*>(u"AsList", &TypeInfoOf<TObject*>,
                              [](P p) -> TObject* { return const_cast<TKxParameter&>(p).AsList(); }),
      });
  return info;
}

}  // namespace

TClass TKxParameter::ClassInfo() const { return &ParameterClassInfo(); }

namespace {

// Conversions that truncate a double toward zero into the integer family.
std::int64_t TruncToInt64(double AValue) { return static_cast<std::int64_t>(std::trunc(AValue)); }

// Copies the smaller of the two sizes, so a 4-byte value given an 8-byte buffer fills 4 bytes and
// leaves the other 4 as they were. A zero or negative size copies nothing.
void CopyOut(const void* AValue, int AWidth, void* ABuffer, int ASize) {
  const int n = std::min(AWidth, ASize);
  if (n > 0) std::memcpy(ABuffer, AValue, static_cast<std::size_t>(n));
}

// A buffer shorter than the value leaves the remaining bytes of the value untouched, which is why
// the fixed-width SetData methods zero their target first. Input beyond AWidth is ignored.
void CopyIn(void* AValue, int AWidth, const void* ABuffer, int ASize) {
  const int n = std::min(AWidth, ASize);
  if (n > 0) std::memcpy(AValue, ABuffer, static_cast<std::size_t>(n));
}

// A text written into a parameter through a conversion that raises on bad text; empty gives 0.
template <typename F>
auto FromTextOrZero(StringView AText, F AConvert) -> decltype(AConvert(AText)) {
  // Empty text does not reach the converter, which would raise on it; the result is the
  // value-initialised form of whatever type the converter returns.
  if (AText.empty()) return decltype(AConvert(AText)){};
  return AConvert(AText);
}

// The byte family shares one representation, the integer family another; all others only with
// their own class and its relatives.
int RepresentationOf(const TKxParameter& AParam) {
  // Assign compares two of these codes: equal codes mean the bytes from GetData may go straight
  // into SetData, different codes mean a conversion. Codes 1 to 4 are text, 32-bit integer, date
  // as a double, and byte array. dtInt64, dtFloat and dtCurrency are left out on purpose of the
  // shared groups, because their 8 bytes mean different things.
  switch (AParam.DataType()) {
    case dtString:
    case dtMemo:
    case dtFmtMemo:
      return 1;
    case dtSmallint:
    case dtInteger:
    case dtWord:
      return 2;
    case dtDate:
    case dtTime:
    case dtDateTime:
      return 3;
    case dtBytes:
    case dtVarBytes:
    case dtGraphic:
    case dtTypedBinary:
    case dtCursor:
      return 4;
    default:
      break;
  }
  // Catches byte-array classes whose data type is not listed above, so they still exchange bytes
  // with the rest of that family.
  if (AParam.ClassType().InheritsFrom(TKxRawParameter::StaticClass())) return 4;
  // The offset keeps these codes apart from 1 to 4, so such a type matches just its own data type.
  return 100 + AParam.DataType();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TKxParameter

void TKxParameter::NotSupported() { throw KxError(KxErrFunctionNotSupported, SKxFunctionNotSupported, esFatal); }

// Makes an empty parameter of the class that belongs to the data type, with the kind still
// unknown. The caller owns the result until it is added to a set. A type outside the switch,
// dtUnknown included, raises instead of returning null.
TKxParameter* TKxParameter::CreateFromDataType(TKxDataType ADataType, StringView AName) {
  const TKxPersistentClass* cls = nullptr;
  switch (ADataType) {
    case dtString:
      cls = &TKxStringParameter::StaticClass();
      break;
    case dtSmallint:
      cls = &TKxSmallIntParameter::StaticClass();
      break;
    case dtInteger:
      cls = &TKxIntegerParameter::StaticClass();
      break;
    case dtWord:
      cls = &TKxWordParameter::StaticClass();
      break;
    case dtBoolean:
      cls = &TKxBooleanParameter::StaticClass();
      break;
    case dtFloat:
      cls = &TKxFloatParameter::StaticClass();
      break;
    case dtCurrency:
      cls = &TKxCurrencyParameter::StaticClass();
      break;
    case dtDate:
      cls = &TKxDateParameter::StaticClass();
      break;
    case dtTime:
      cls = &TKxTimeParameter::StaticClass();
      break;
    case dtDateTime:
      cls = &TKxDateTimeParameter::StaticClass();
      break;
    case dtBytes:
      cls = &TKxBytesParameter::StaticClass();
      break;
    case dtVarBytes:
    // dtBlob has no class of its own, so the parameter made for it reports dtVarBytes afterwards.
    // GetOrCreateParam allows for this when it searches.
    case dtBlob:
      cls = &TKxVarBytesParameter::StaticClass();
      break;
    case dtMemo:
      cls = &TKxMemoParameter::StaticClass();
      break;
    case dtGraphic:
      cls = &TKxGraphicParameter::StaticClass();
      break;
    case dtFmtMemo:
      cls = &TKxFmtMemoParameter::StaticClass();
      break;
    case dtTypedBinary:
      cls = &TKxTypedBinaryParameter::StaticClass();
      break;
    case dtCursor:
      cls = &TKxCursorParameter::StaticClass();
      break;
    case dtGuid:
      cls = &TKxGuidParameter::StaticClass();
      break;
    case dtList:
      cls = &TKxParameters::StaticClass();
      break;
    case dtObject:
      cls = &TKxObjectParameter::StaticClass();
      break;
    case dtInterface:
      cls = &TKxInterfaceParameter::StaticClass();
      break;
    case dtInt64:
      cls = &TKxInt64Parameter::StaticClass();
      break;
    default:
      throw KxError(KxErrUnsupportedParamDataType, SKxUnsupportedParamDataType, esFatal);
  }
  // The cast needs no check because the switch assigns parameter classes only. A class added there
  // must also descend from TKxParameter.
  auto* param = static_cast<TKxParameter*>(cls->Create());
  param->fName = String(AName);
  param->fKind = pkUnknown;
  return param;
}

// Makes an empty sibling of the same class as this object; neither the value nor the members are
// copied. Clone builds on it.
TKxParameter* TKxParameter::CreateParam(StringView AName) const {
  auto* param = static_cast<TKxParameter*>(ClassType().Create());
  param->fName = String(AName);
  param->fKind = pkUnknown;
  return param;
}

// Gives a copy owned by the caller. The smart pointer frees the half-made copy when Assign raises,
// and the const_cast is there because Assign takes a non-const source, although it reads from it
// alone.
TKxParameter* TKxParameter::Clone() const {
  std::unique_ptr<TKxParameter> copy(CreateParam(fName));
  copy->Assign(const_cast<TKxParameter*>(this));
  return copy.release();
}

// An unchecked cast: the object must really be a TKxParameters or one of its descendants, as the
// typed classes are.
TKxParameters* TKxParameter::AsList() { return static_cast<TKxParameters*>(this); }

// Needs an existing member list and an index below Count(); GetParam is the form that tolerates a
// missing list. The cast holds because ReadData throws out members that are not parameters.
TKxParameter* TKxParameter::Member(int AIndex) const { return static_cast<TKxParameter*>(fMembers->GetItem(AIndex)); }

// A name may carry a display text after its first equals sign: "Qty=Amount" gives "Amount", and
// "Qty" without a sign gives "Qty" itself.
String TKxParameter::Caption() const {
  const auto eq = fName.find(u'=');
  return eq == String::npos ? fName : fName.substr(eq + 1);
}

// The caption lives inside fName, so setting it changes the name that ParamByName compares. "Qty"
// becomes "Qty=Amount", and "Qty=Old" becomes "Qty=Amount". ParamByNameCap still finds the member
// by "Qty".
void TKxParameter::SetCaption(StringView AValue) {
  const auto eq = fName.find(u'=');
  if (eq == String::npos)
    fName += u"=" + String(AValue);
  else
    fName = fName.substr(0, eq + 1) + String(AValue);
}

// The counterpart of Caption: "Qty=Amount" gives "Qty", and a name without the sign is returned
// whole.
String TKxParameter::ParamNameCap() const {
  const auto eq = fName.find(u'=');
  return eq == String::npos ? fName : fName.substr(0, eq);
}

// Replaces the part before the first equals sign and keeps the sign and caption: setting "Count"
// on "Qty=Amount" gives "Count=Amount".
void TKxParameter::SetParamNameCap(StringView AValue) {
  const auto eq = fName.find(u'=');
  if (eq == String::npos)
    fName = String(AValue);
  else
    fName = String(AValue) + fName.substr(eq);
}

// The base versions raise rather than return a default, so a missing conversion cannot pass for a
// real value. AssignValueFrom catches exactly this error code to fall back to text, so a class
// without a conversion should leave it to these.
bool TKxParameter::GetAsBoolean() const { NotSupported(); }
Currency TKxParameter::GetAsCurrency() const { NotSupported(); }
double TKxParameter::GetAsDateTime() const { NotSupported(); }
double TKxParameter::GetAsFloat() const { NotSupported(); }
TGUID TKxParameter::GetAsGuid() const { NotSupported(); }
std::int32_t TKxParameter::GetAsInteger() const { NotSupported(); }
std::int64_t TKxParameter::GetAsInt64() const { NotSupported(); }
String TKxParameter::GetAsString() const { NotSupported(); }
Variant TKxParameter::GetAsVariant() const { NotSupported(); }
String TKxParameter::GetAsHex() const { NotSupported(); }
TObject* TKxParameter::GetAsObject() const { NotSupported(); }
Ref<IInterface> TKxParameter::GetAsInterface() const { NotSupported(); }
void TKxParameter::SetAsBoolean(bool) { NotSupported(); }
void TKxParameter::SetAsCurrency(Currency) { NotSupported(); }
void TKxParameter::SetAsDateTime(double) { NotSupported(); }
void TKxParameter::SetAsFloat(double) { NotSupported(); }
void TKxParameter::SetAsGuid(const TGUID&) { NotSupported(); }
void TKxParameter::SetAsInteger(std::int32_t) { NotSupported(); }
void TKxParameter::SetAsInt64(std::int64_t) { NotSupported(); }
void TKxParameter::SetAsString(StringView) { NotSupported(); }
void TKxParameter::SetAsVariant(const Variant&) { NotSupported(); }
void TKxParameter::SetAsHex(StringView) { NotSupported(); }
void TKxParameter::SetAsObject(TObject*) { NotSupported(); }
void TKxParameter::SetAsInterface(const Ref<IInterface>&) { NotSupported(); }
String TKxParameter::GetAsNormalizedString() const { NotSupported(); }
void TKxParameter::SetAsNormalizedString(StringView) { NotSupported(); }
TBytes TKxParameter::GetAsBytes() const { NotSupported(); }
void TKxParameter::SetAsBytes(const TBytes&) { NotSupported(); }

// Unlike the accessors above, these do nothing instead of raising. A plain set has no value of its
// own, and WriteData and ReadData still call the value step for it.
void TKxParameter::GetData(void*, int) const {}
void TKxParameter::SetData(const void*, int) {}
void TKxParameter::ReadDataOnly(TKxReader&) {}
void TKxParameter::WriteDataOnly(TKxWriter&) {}

// AHash is both seed and result, so successive calls chain. The length is doubled because a UTF-16
// unit takes two bytes. The name goes in as spelled, so names that differ only in case feed
// different bytes, although the lookup by name treats them as equal.
void TKxParameter::HashOwn(std::uint32_t& AHash) const {
  AHash = HashLittle(fName.data(), 2 * fName.size(), AHash);
  // Narrowed to one byte so that the hash does not depend on how wide the enumeration is in
  // memory.
  const auto kind = static_cast<std::uint8_t>(fKind);
  AHash = HashLittle(&kind, 1, AHash);
}

// Each member updates the running hash in turn, so the same members in another order are different
// input.
void TKxParameter::HashMembers(std::uint32_t& AHash) const {
  for (int i = 0; i < Count(); ++i) Member(i)->UpdateHash(AHash);
}

// Hashes the same bytes that Assign copies and IsSameData compares. The buffer starts zeroed, so
// bytes that GetData might not fill still have a fixed value.
void TKxParameter::HashValue(std::uint32_t& AHash) const {
  TBytes bytes(static_cast<std::size_t>(DataSize()));
  GetData(bytes.data(), static_cast<int>(bytes.size()));
  AHash = HashLittle(bytes.data(), bytes.size(), AHash);
}

void TKxParameter::UpdateHash(std::uint32_t& AHash) const { HashOwn(AHash); }

String TKxParameter::GetAsSQLString() const {
  switch (DataType()) {
    case dtString:
    case dtBoolean:
    case dtGuid:
      return u"'" + GetAsString() + u"'";
    case dtSmallint:
    case dtInteger:
    case dtWord:
      return GetAsString();
    // Dates and times take the float route, so they appear as a number and not as quoted date
    // text.
    case dtFloat:
    case dtCurrency:
    case dtDate:
    case dtTime:
    case dtDateTime:
      return FloatToStrDot(GetAsFloat());
    default:
      return String();
  }
}

void TKxParameter::AssignValueFrom(const TKxParameter& ASource) {
  // Converted by value in the target's own terms, then through the text when the source cannot
  // give that; what neither way gives leaves the value cleared.
  ClearData();
  // The target's type picks the accessor asked of the source: a text target asks for GetAsString,
  // a 32-bit integer target for GetAsInteger. The value is already cleared here, so an error that
  // leaves this method leaves an empty parameter behind.
  try {
    switch (RepresentationOf(*this)) {
      case 1:
        SetAsString(ASource.GetAsString());
        return;
      case 2:
        SetAsInteger(ASource.GetAsInteger());
        return;
      case 3:
        SetAsDateTime(ASource.GetAsDateTime());
        return;
      case 4:
        SetAsBytes(ASource.GetAsBytes());
        return;
      default:
        break;
    }
    // Reached by types that share their representation with no other type, so each needs its own
    // accessor pair.
    switch (DataType()) {
      case dtInt64:
        SetAsInt64(ASource.GetAsInt64());
        return;
      case dtFloat:
        SetAsFloat(ASource.GetAsFloat());
        return;
      case dtCurrency:
        SetAsCurrency(ASource.GetAsCurrency());
        return;
      case dtBoolean:
        SetAsBoolean(ASource.GetAsBoolean());
        return;
      case dtGuid:
        SetAsGuid(ASource.GetAsGuid());
        return;
      // A list, object or interface target has no value that could be converted, so it stays
      // cleared without trying the text.
      default:
        return;
    }
  } catch (const KxError& E) {
    // Only a missing conversion goes on to the text attempt. Other framework errors, such as a
    // 64-bit value too large for an integer read, must reach the caller and not be hidden.
    if (E.ErrorCode() != KxErrFunctionNotSupported) throw;
  }
  try {
    SetAsString(ASource.GetAsString());
  } catch (const Exception&) {
    // A failed text conversion is not reported; clearing again removes whatever the attempt may
    // have stored.
    ClearData();
  }
}

void TKxParameter::Assign(TKxPersistent* ASource) {
  // A null source clears the value alone; name, kind and members stay.
  if (ASource == nullptr) {
    ClearData();
    return;
  }
  // This test is what makes the static_cast below valid: a source gets through if it has the very
  // same class or is some kind of parameter.
  if (&ASource->ClassType() != &ClassType() && !ASource->ClassType().InheritsFrom(TKxParameter::StaticClass()))
    throw KxError(KxErrParamAssign, SKxParamAssign, esFatal);
  auto* source = static_cast<TKxParameter*>(ASource);
  // Has to come before ClearMembers, which would otherwise remove the members that are about to be
  // cloned from the same object.
  if (source == this) return;
  // An integer parameter in full 64-bit mode can hold, for example, 5000000000, which the 4 bytes
  // delivered by its GetData cannot carry. It is therefore passed on separately, and only to
  // another integer parameter; any other target raises an invalid cast.
  if (auto* integer = dynamic_cast<TKxIntegerParameter*>(source); integer && integer->IsFullInt64()) {
    auto* target = dynamic_cast<TKxIntegerParameter*>(this);
    if (target == nullptr) throw EInvalidCast(SInvalidCast);
    target->SetAsFullInt64(integer->AsFullInt64());
  } else if (RepresentationOf(*source) == RepresentationOf(*this)) {
    // Same representation, so the bytes go across without conversion, for instance from a string
    // to a memo or from a date to a date-time.
    TBytes bytes(static_cast<std::size_t>(source->DataSize()));
    source->GetData(bytes.data(), static_cast<int>(bytes.size()));
    SetData(bytes.data(), static_cast<int>(bytes.size()));
  } else {
    AssignValueFrom(*source);
  }
  // The old members are replaced by deep copies, since Clone comes back to Assign for each level.
  // Kind and name are taken over last, so assigning also renames the target.
  ClearMembers();
  for (int i = 0; i < source->Count(); ++i) Add(source->Member(i)->Clone());
  fKind = source->fKind;
  fName = source->fName;
}

// ---------------------------------------------------------------------------------------------
// TKxParameters

// The typed classes derive from the set; only they hash their value bytes last: a set itself
// has no value.
void TKxParameters::UpdateHash(std::uint32_t& AHash) const {
  // The sequence of own data, members and value is part of the result: changing it changes the
  // hash of every set that has members.
  HashOwn(AHash);
  HashMembers(AHash);
  if (typeid(*this) != typeid(TKxParameters)) HashValue(AHash);
}

// ---------------------------------------------------------------------------------------------
// TKxStringParameter

bool TKxStringParameter::GetAsBoolean() const { return ANToBool(fValue); }
// Reading a number from text does not raise on bad input: 0 is passed as the fallback, so "abc"
// and "" both read as 0. A caller cannot tell an unreadable text from a real zero this way.
Currency TKxStringParameter::GetAsCurrency() const {
  return fValue.empty() ? Currency{} : KRLString::StrToCurrDef(fValue, Currency{});
}
double TKxStringParameter::GetAsDateTime() const {
  return fValue.empty() ? 0 : CFxDateTime::StrToDateTimeDef(fValue, 0);
}
double TKxStringParameter::GetAsFloat() const { return fValue.empty() ? 0 : KRLFloat::StrToFloatDef(fValue, 0); }
// There is no shortcut for empty text here; Unpack decides what it gives.
TGUID TKxStringParameter::GetAsGuid() const { return KRLGuid::Unpack(fValue); }
std::int32_t TKxStringParameter::GetAsInteger() const { return fValue.empty() ? 0 : KRLString::StrToIntDef(fValue, 0); }
std::int64_t TKxStringParameter::GetAsInt64() const { return fValue.empty() ? 0 : KRLString::StrToInt64Def(fValue, 0); }
void TKxStringParameter::SetAsBoolean(bool AValue) { fValue = BoolToAN(AValue); }
void TKxStringParameter::SetAsCurrency(Currency AValue) { fValue = KRLString::CurrToStr(AValue); }
// A zero date is stored as empty text, which GetAsDateTime reads back as 0, so the pair agrees on
// what an unset date looks like.
void TKxStringParameter::SetAsDateTime(double AValue) {
  fValue = AValue == 0 ? String() : CFxDateTime::DateTimeToStr(AValue);
}
void TKxStringParameter::SetAsFloat(double AValue) { fValue = KRLFloat::FloatToStr(AValue); }
void TKxStringParameter::SetAsGuid(const TGUID& AValue) { fValue = KRLGuid::Pack(AValue); }
void TKxStringParameter::SetAsInteger(std::int32_t AValue) { fValue = KRLString::IntToStr(AValue); }
void TKxStringParameter::SetAsVariant(const Variant& AValue) { fValue = VarToStr(AValue); }

void TKxStringParameter::GetData(void* ABuffer, int ASize) const { CopyOut(fValue.data(), DataSize(), ABuffer, ASize); }

// The buffer holds UTF-16 units, so its length is halved: 5 bytes give 2 units and the odd last
// byte is dropped. A negative size gives an empty text.
void TKxStringParameter::SetData(const void* ABuffer, int ASize) {
  fValue.assign(static_cast<std::size_t>(std::max(ASize, 0) / 2), u'\0');
  CopyIn(fValue.data(), DataSize(), ABuffer, ASize);
}

// ---------------------------------------------------------------------------------------------
// TKxCustomMemoParameter

void TKxCustomMemoParameter::LoadDataFromStream(TStream& AStream) {
  // Reads the whole stream from its start, wherever the caller had left the position. The content
  // is taken as bare UTF-16 units, so a leading byte order mark would become part of the text.
  AStream.SetPosition(0);
  const std::int64_t size = AStream.Size();
  String text(static_cast<std::size_t>(size / 2), u'\0');
  if (!text.empty()) AStream.ReadBuffer(text.data(), 2 * static_cast<std::int64_t>(text.size()));
  // The value is replaced after the read has succeeded, so a read that raises leaves the old text
  // in place.
  fValue = std::move(text);
}

void TKxCustomMemoParameter::LoadDataFromFile(StringView AFileName) {
  TKxFileStream stream(AFileName, fmOpenRead);
  LoadDataFromStream(stream);
}

void TKxCustomMemoParameter::SaveDataToStream(TStream& AStream) const {
  AStream.SetPosition(0);
  if (!fValue.empty()) AStream.WriteBuffer(fValue.data(), DataSize());
  // Cuts off what a longer earlier content left behind: 10 units written into a 100-byte stream
  // leave it 20 bytes long.
  AStream.SetSize(DataSize());
}

void TKxCustomMemoParameter::SaveDataToFile(StringView AFileName) const {
  TKxFileStream stream(AFileName, fmCreate);
  SaveDataToStream(stream);
}

// ---------------------------------------------------------------------------------------------
// TKxIntegerParameter

void TKxIntegerParameter::ClearData() {
  fValue = 0;
  // The flag must fall together with the value, or Assign would go on treating the cleared
  // parameter as a 64-bit one.
  fFullInt64 = false;
}

Currency TKxIntegerParameter::GetAsCurrency() const {
  // Widened to 64 bits before the multiplication, because a large 32-bit value times the scale
  // would overflow an int.
  return Currency::FromScaled(std::int64_t{GetAsInteger()} * Currency::kScale);
}

String TKxIntegerParameter::GetAsString() const {
  // GetAsInteger is inside the try as well, so an error from reading the value also ends as the
  // fixed text and not as an exception. Callers that list many parameters can thus go on past a
  // bad one.
  try {
    return KRLString::IntToStr(GetAsInteger());
  } catch (const Exception&) {
    return String(SKxNotValidParameter);
  }
}

void TKxIntegerParameter::SetAsCurrency(Currency AValue) {
  // Integer division drops the fraction toward zero: 1.75 becomes 1 and -1.75 becomes -1.
  SetAsInteger(static_cast<std::int32_t>(AValue.Scaled / Currency::kScale));
}

// Keeps the whole days and drops the time of day: 45000.75 is stored as 45000.
void TKxIntegerParameter::SetAsDateTime(double AValue) {
  SetAsInteger(static_cast<std::int32_t>(TruncToInt64(AValue)));
}
void TKxIntegerParameter::SetAsFloat(double AValue) { SetAsInteger(static_cast<std::int32_t>(TruncToInt64(AValue))); }

// The other 32-bit setters pass through here so that the full 64-bit mode is left in one place. A
// setter that wrote fValue directly would have to reset the flag itself.
void TKxIntegerParameter::SetAsInteger(std::int32_t AValue) {
  fValue = AValue;
  fFullInt64 = false;
}

void TKxIntegerParameter::SetAsInt64(std::int64_t AValue) {
  // The limits themselves are accepted: 2147483647 is stored, 2147483648 raises. Since the test
  // comes first, the old value survives the error.
  if (AValue < std::numeric_limits<std::int32_t>::min() || AValue > std::numeric_limits<std::int32_t>::max())
    throw KxError::CreateFmt(KxErrIntegerRange, SKxInt64TooLargeForInteger, esFatal,
                             {u"TKxIntegerParameter.SetAsInt64", fName, AValue});
  SetAsInteger(static_cast<std::int32_t>(AValue));
}

void TKxIntegerParameter::SetAsString(StringView AValue) {
  SetAsInteger(FromTextOrZero(AValue, [](StringView s) { return KRLString::StrToInt(s); }));
}

void TKxIntegerParameter::SetAsVariant(const Variant& AValue) { SetAsInteger(VarToInteger(AValue)); }

// Stores a number that may exceed 32 bits and marks it. Assign looks for the mark and then carries
// the whole 64 bits across.
void TKxIntegerParameter::SetAsFullInt64(std::int64_t AValue) {
  fValue = AValue;
  fFullInt64 = true;
}

// Delivers 4 bytes at most, taken through GetAsInteger, even though fValue is wide enough for a
// 64-bit number.
void TKxIntegerParameter::GetData(void* ABuffer, int ASize) const {
  const std::int32_t value = GetAsInteger();
  CopyOut(&value, 4, ABuffer, ASize);
}

void TKxIntegerParameter::SetData(const void* ABuffer, int ASize) {
  // Starts at 0 so that a short buffer is extended with zeros, not with the sign: on a
  // little-endian machine the single byte FF gives 255, not -1.
  std::int32_t value = 0;
  CopyIn(&value, 4, ABuffer, ASize);
  SetAsInteger(value);
}

// The base would ask the source for GetAsInteger, whose range error names the source parameter;
// this path reports the target. Nothing is cleared first on the 64-bit branch, so an out-of-range
// source leaves the old number in place.
void TKxIntegerParameter::AssignValueFrom(const TKxParameter& ASource) {
  // A 64-bit source that does not fit raises 12200 as its AsInt64 write would.
  if (ASource.DataType() == dtInt64)
    SetAsInt64(ASource.GetAsInt64());
  else
    TKxParameter::AssignValueFrom(ASource);
}

// ---------------------------------------------------------------------------------------------
// TKxInt64Parameter

std::int32_t TKxInt64Parameter::GetAsInteger() const {
  // Out-of-range values raise instead of being cut to 32 bits, so a caller never receives a
  // wrapped number from here.
  if (fValue < std::numeric_limits<std::int32_t>::min() || fValue > std::numeric_limits<std::int32_t>::max())
    throw KxError::CreateFmt(KxErrIntegerRange, SKxInt64NotReadableAsInteger, esFatal,
                             {u"TKxInt64Parameter.GetAsInteger", fName, fValue});
  return static_cast<std::int32_t>(fValue);
}

String TKxInt64Parameter::GetAsString() const { return KRLString::IntToStr(fValue); }
void TKxInt64Parameter::SetAsDateTime(double AValue) { fValue = TruncToInt64(AValue); }
void TKxInt64Parameter::SetAsFloat(double AValue) { fValue = TruncToInt64(AValue); }
void TKxInt64Parameter::SetAsString(StringView AValue) {
  fValue = FromTextOrZero(AValue, [](StringView s) { return KRLString::StrToInt64(s); });
}
void TKxInt64Parameter::SetAsVariant(const Variant& AValue) { fValue = VarToInt64(AValue); }
void TKxInt64Parameter::GetData(void* ABuffer, int ASize) const { CopyOut(&fValue, 8, ABuffer, ASize); }
void TKxInt64Parameter::SetData(const void* ABuffer, int ASize) {
  // Zeroed first because CopyIn may fill fewer than 8 bytes.
  fValue = 0;
  CopyIn(&fValue, 8, ABuffer, ASize);
}

// ---------------------------------------------------------------------------------------------
// TKxFloatParameter

std::int32_t TKxFloatParameter::GetAsInteger() const { return static_cast<std::int32_t>(TruncToInt64(fValue)); }

String TKxFloatParameter::GetAsString() const {
  // A formatting error becomes a fixed text, as in the integer class, so reading a value for
  // display does not raise a framework exception.
  try {
    return KRLFloat::FloatToStr(fValue);
  } catch (const Exception&) {
    return String(SKxNotValidParameter);
  }
}

// This form is also what IsSameData compares under ckNormalized, so a change to it changes which
// values count as equal.
String TKxFloatParameter::GetAsNormalizedString() const { return FloatToStrDot(fValue); }

void TKxFloatParameter::SetAsString(StringView AValue) {
  fValue = FromTextOrZero(AValue, [](StringView s) { return KRLFloat::StrToFloat(s); });
}

void TKxFloatParameter::SetAsVariant(const Variant& AValue) { fValue = VarToDouble(AValue); }
void TKxFloatParameter::SetAsNormalizedString(StringView AValue) { fValue = StrToFloatDot(AValue); }
void TKxFloatParameter::GetData(void* ABuffer, int ASize) const { CopyOut(&fValue, 8, ABuffer, ASize); }
void TKxFloatParameter::SetData(const void* ABuffer, int ASize) {
  fValue = 0;
  CopyIn(&fValue, 8, ABuffer, ASize);
}

// ---------------------------------------------------------------------------------------------
// TKxDateTimeParameter

std::int32_t TKxDateTimeParameter::GetAsInteger() const { return static_cast<std::int32_t>(TruncToInt64(fValue)); }

String TKxDateTimeParameter::GetAsString() const {
  // A zero date shows as no text at all, which matches how the string parameter stores one.
  if (fValue == 0) return String();
  try {
    return CFxDateTime::DateTimeToStr(fValue);
  } catch (const Exception&) {
    return String(SKxNotValidParameter);
  }
}

String TKxDateTimeParameter::GetAsNormalizedString() const { return FloatToStrDot(fValue); }
// Empty text is not turned into 0 beforehand as in the numeric classes; StrToDateTime decides what
// it means.
void TKxDateTimeParameter::SetAsString(StringView AValue) { fValue = CFxDateTime::StrToDateTime(AValue); }
void TKxDateTimeParameter::SetAsVariant(const Variant& AValue) { fValue = VarToDateTime(AValue); }
void TKxDateTimeParameter::SetAsNormalizedString(StringView AValue) { fValue = StrToFloatDot(AValue); }
void TKxDateTimeParameter::GetData(void* ABuffer, int ASize) const { CopyOut(&fValue, 8, ABuffer, ASize); }
void TKxDateTimeParameter::SetData(const void* ABuffer, int ASize) {
  fValue = 0;
  CopyIn(&fValue, 8, ABuffer, ASize);
}

// ---------------------------------------------------------------------------------------------
// TKxCurrencyParameter

std::int32_t TKxCurrencyParameter::GetAsInteger() const {
  // Dividing the scaled number drops the fraction toward zero, so 2.99 reads as 2 and -2.99 as -2.
  return static_cast<std::int32_t>(fValue.Scaled / Currency::kScale);
}

String TKxCurrencyParameter::GetAsString() const {
  try {
    return KRLString::CurrToStr(fValue);
  } catch (const Exception&) {
    return String(SKxNotValidParameter);
  }
}

String TKxCurrencyParameter::GetAsNormalizedString() const { return FloatToStrDot(GetAsFloat()); }

// The multiplication is done in 64 bits, so the largest 32-bit number does not overflow an int
// when scaled.
void TKxCurrencyParameter::SetAsInteger(std::int32_t AValue) {
  fValue = Currency::FromScaled(std::int64_t{AValue} * Currency::kScale);
}

void TKxCurrencyParameter::SetAsString(StringView AValue) {
  fValue = FromTextOrZero(AValue, [](StringView s) { return KRLString::StrToCurr(s); });
}

void TKxCurrencyParameter::SetAsVariant(const Variant& AValue) { fValue = VarToCurrency(AValue); }
void TKxCurrencyParameter::SetAsNormalizedString(StringView AValue) { SetAsFloat(StrToFloatDot(AValue)); }
// The bytes are the scaled integer, not a double, so a currency value is copied and compared
// exactly. This is also why currency and float do not share a representation code.
void TKxCurrencyParameter::GetData(void* ABuffer, int ASize) const { CopyOut(&fValue.Scaled, 8, ABuffer, ASize); }
void TKxCurrencyParameter::SetData(const void* ABuffer, int ASize) {
  fValue = Currency{};
  CopyIn(&fValue.Scaled, 8, ABuffer, ASize);
}

// ---------------------------------------------------------------------------------------------
// TKxBooleanParameter

String TKxBooleanParameter::GetAsString() const { return BoolToAN(fValue); }
void TKxBooleanParameter::SetAsString(StringView AValue) { fValue = ANToBool(AValue); }
void TKxBooleanParameter::SetAsVariant(const Variant& AValue) { fValue = VarToBoolean(AValue); }

void TKxBooleanParameter::GetData(void* ABuffer, int ASize) const {
  // Written as a definite 0 or 1 so that equal values give equal bytes when they are hashed or
  // compared.
  const std::uint8_t value = fValue ? 1 : 0;
  CopyOut(&value, 1, ABuffer, ASize);
}

void TKxBooleanParameter::SetData(const void* ABuffer, int ASize) {
  std::uint8_t value = 0;
  CopyIn(&value, 1, ABuffer, ASize);
  // Any byte other than 0 is true: a bool never holds another bit pattern.
  fValue = value != 0;
}

// ---------------------------------------------------------------------------------------------
// TKxGuidParameter

String TKxGuidParameter::GetAsString() const { return KRLGuid::Pack(fValue); }
void TKxGuidParameter::SetAsString(StringView AValue) { fValue = KRLGuid::Unpack(AValue); }
void TKxGuidParameter::SetAsVariant(const Variant& AValue) { SetAsString(VarToStr(AValue)); }

void TKxGuidParameter::GetData(void* ABuffer, int ASize) const {
  // The fields are packed one after another into 16 bytes, in the machine's own byte order and
  // independent of any padding in the structure. SetData has to unpack at the same offsets: 0, 4,
  // 6 and 8.
  std::uint8_t raw[16];
  std::memcpy(raw, &fValue.D1, 4);
  std::memcpy(raw + 4, &fValue.D2, 2);
  std::memcpy(raw + 6, &fValue.D3, 2);
  std::memcpy(raw + 8, fValue.D4, 8);
  CopyOut(raw, 16, ABuffer, ASize);
}

void TKxGuidParameter::SetData(const void* ABuffer, int ASize) {
  // Zeroed so that a buffer shorter than 16 bytes gives zeros in the remaining fields and not
  // leftover stack bytes.
  std::uint8_t raw[16] = {};
  CopyIn(raw, 16, ABuffer, ASize);
  std::memcpy(&fValue.D1, raw, 4);
  std::memcpy(&fValue.D2, raw + 4, 2);
  std::memcpy(&fValue.D3, raw + 6, 2);
  std::memcpy(fValue.D4, raw + 8, 8);
}

// ---------------------------------------------------------------------------------------------
// The byte-array family

void TKxRawParameter::SetDataSize(int ASize) { fValue.resize(static_cast<std::size_t>(std::max(ASize, 0)), 0); }

String TKxRawParameter::GetAsString() const { return KRLEncoding::NationalAnsiEncoding().GetString(fValue); }

void TKxRawParameter::SetAsString(StringView AValue) {
  SetAsBytes(KRLEncoding::NationalAnsiEncoding().GetBytes(AValue));
}

String TKxRawParameter::GetAsHex() const { return KRLBuffer::BinToHex(fValue); }

void TKxRawParameter::SetAsHex(StringView AValue) {
  // Decoded into a local first, so an exception from the decoder leaves the stored bytes as they
  // were.
  TBytes bytes;
  KRLBuffer::HexToBin(AValue, bytes);
  fValue = std::move(bytes);
}

Variant TKxRawParameter::GetAsVariant() const { return KRLBytes::ToVariant(fValue); }

void TKxRawParameter::SetAsVariant(const Variant& AValue) {
  Variant array = AValue;
  // Accepts a one-dimensional array of bytes and nothing else; text, numbers and null count as no
  // data and leave the parameter empty.
  const bool isBytes = VarIsArray(array) && VarArrayDimCount(array) == 1 && (VarType(array) & varTypeMask) == varByte;
  // The length follows from the upper bound with indexes starting at 0: a bound of 9 means 10
  // bytes.
  const int count = isBytes ? VarArrayHighBound(array, 1) + 1 : 0;
  SetDataSize(count);
  // An empty array leaves before the lock, as there is nothing to copy.
  if (count <= 0) return;
  const void* data = VarArrayLock(array);
  // The lock has to be released on both ways out. SetData allocates and may raise, hence the catch
  // that unlocks and passes the error on.
  try {
    SetData(data, count);
  } catch (...) {
    VarArrayUnlock(array);
    throw;
  }
  VarArrayUnlock(array);
}

void TKxRawParameter::GetData(void* ABuffer, int ASize) const { CopyOut(fValue.data(), DataSize(), ABuffer, ASize); }

void TKxRawParameter::LoadDataFromStream(TStream& AStream) {
  AStream.SetPosition(0);
  TBytes bytes(static_cast<std::size_t>(AStream.Size()));
  if (!bytes.empty()) AStream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  // Swapped in once the stream has delivered everything, so a failed read keeps the previous
  // bytes.
  fValue = std::move(bytes);
}

void TKxRawParameter::LoadDataFromFile(StringView AFileName) {
  TKxFileStream stream(AFileName, fmOpenRead);
  LoadDataFromStream(stream);
}

void TKxRawParameter::SaveDataToStream(TStream& AStream) const {
  AStream.SetPosition(0);
  if (!fValue.empty()) AStream.WriteBuffer(fValue.data(), DataSize());
  // Done after the writing so that a stream that was longer before does not keep its old tail.
  AStream.SetSize(DataSize());
}

void TKxRawParameter::SaveDataToFile(StringView AFileName) const {
  TKxFileStream stream(AFileName, fmCreate);
  SaveDataToStream(stream);
}

void TKxBytesParameter::SetData(const void* ABuffer, int ASize) {
  // The vector must have its new size before CopyIn writes into it. A negative size counts as 0
  // and gives an empty value.
  SetDataSize(ASize);
  CopyIn(fValue.data(), DataSize(), ABuffer, ASize);
}

void TKxVarBytesParameter::SetData(const void* ABuffer, int ASize) {
  SetDataSize(ASize);
  CopyIn(fValue.data(), ASize, ABuffer, ASize);
}

// ---------------------------------------------------------------------------------------------
// TKxObjectParameter

void TKxObjectParameter::ClearData() {
  // With ARC on the held variant ends unassigned, not as a variant around nil.
  if (ARCScriptingSwitch())
    SetAsVariant(Variant());
  else
    SetAsObject(nullptr);
}

// The reference is read back as a number from the variant, whichever way SetAsObject stored it.
// The caller gets a borrowed pointer.
TObject* TKxObjectParameter::GetAsObject() const {
  return reinterpret_cast<TObject*>(static_cast<std::intptr_t>(VarToInt64(fValue)));
}

// With ARC scripting on, the variant wraps the object's scripting instance; with it off, the
// variant is just the address as an integer, which keeps nothing alive.
void TKxObjectParameter::SetAsObject(TObject* AValue) {
  if (ARCScriptingSwitch()) {
    fValue = VarARCFromObject(reinterpret_cast<TObject*>(ToScriptingInstance(AValue)));
    VarARCExpropriate(fValue);
  } else {
    fValue = Variant(static_cast<long long>(reinterpret_cast<std::intptr_t>(AValue)));
  }
}

String TKxObjectParameter::GetAsString() const {
  // The class name is taken from the object itself, so a non-null reference must still point to a
  // living object. Null gives empty text.
  TObject* object = GetAsObject();
  return object ? object->ClassName() : String();
}

// A live reference has no byte form, so the raw access raises. The base methods for assigning,
// hashing and comparing depend on those bytes, which is why this class brings its own versions of
// all three.
void TKxObjectParameter::GetData(void*, int) const { NotSupported(); }
void TKxObjectParameter::SetData(const void*, int) { NotSupported(); }
void TKxObjectParameter::ReadDataOnly(TKxReader&) { NotSupported(); }
void TKxObjectParameter::WriteDataOnly(TKxWriter&) { NotSupported(); }

void TKxObjectParameter::UpdateHash(std::uint32_t& AHash) const {
  HashOwn(AHash);
  HashMembers(AHash);
  // The variant record's type tag and reserved words, never the object.
  const TVarData& data = fValue.Data();
  // The type tag is copied alone and the other 6 bytes stay zero, so the hash is the same
  // whichever object is held, as long as the variant's type, the name, the kind and the members
  // agree.
  std::uint8_t head[8] = {};
  std::memcpy(head, &data.VType, sizeof data.VType);
  AHash = HashLittle(head, 8, AHash);
}

void TKxObjectParameter::Assign(TKxPersistent* ASource) {
  if (ASource == nullptr) {
    ClearData();
    return;
  }
  // Another object parameter is the one accepted source; there is no conversion through text as in
  // the base class, because text could not produce a reference.
  auto* source = dynamic_cast<TKxObjectParameter*>(ASource);
  if (source == nullptr) throw KxError(KxErrParamAssign, SKxParamAssign, esFatal);
  fValue = source->GetAsVariant();
  fKind = source->fKind;
  fName = source->fName;
}

// ---------------------------------------------------------------------------------------------
// TKxInterfaceParameter

void TKxInterfaceParameter::GetData(void*, int) const { NotSupported(); }
void TKxInterfaceParameter::SetData(const void*, int) { NotSupported(); }
void TKxInterfaceParameter::ReadDataOnly(TKxReader&) { NotSupported(); }
void TKxInterfaceParameter::WriteDataOnly(TKxWriter&) { NotSupported(); }

void TKxInterfaceParameter::UpdateHash(std::uint32_t& AHash) const {
  HashOwn(AHash);
  HashMembers(AHash);
  // The address is widened to 64 bits so that 8 bytes are hashed at any pointer size. Being an
  // address, it makes the hash meaningful within the running process alone.
  const auto reference = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(fValue.get()));
  AHash = HashLittle(&reference, 8, AHash);
}

void TKxInterfaceParameter::Assign(TKxPersistent* ASource) {
  if (ASource == nullptr) {
    ClearData();
    return;
  }
  auto* source = dynamic_cast<TKxInterfaceParameter*>(ASource);
  if (source == nullptr) throw KxError(KxErrParamAssign, SKxParamAssign, esFatal);
  // Both parameters refer to the same interface afterwards; the object behind it is not
  // duplicated.
  fValue = source->fValue;
  fKind = source->fKind;
  fName = source->fName;
}

// ---------------------------------------------------------------------------------------------
// Members by name

namespace {

bool SameName(StringView A, StringView B) { return KRLString::Same(A, B); }

// Folded as SameName compares: only a-z, so the index finds what ParamByName finds.
String FoldName(StringView AName) {
  String folded(AName);
  for (char16_t& c : folded) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return folded;
}

// The data type a parameter made for ADataType reports.
TKxDataType ReportedDataType(TKxDataType ADataType) { return ADataType == dtBlob ? dtVarBytes : ADataType; }

}  // namespace

// Gives null while no member list exists. With a list, the index must still be in range.
TKxParameter* TKxParameter::GetParam(int AIndex) const { return fMembers ? Member(AIndex) : nullptr; }

TKxParameter* TKxParameter::New(TKxParameterClass AClass, StringView AName) {
  // The class must be a parameter class, since the cast in the next step is not checked.
  Assert(AClass != nullptr && AClass->InheritsFrom(TKxParameter::StaticClass()), KxParamsUnit, __LINE__);
  std::unique_ptr<TKxParameter> param(static_cast<TKxParameter*>(AClass->Create()));
  param->fName = String(AName);
  param->fKind = pkUnknown;
  // Ownership passes in this order: if Add raises, the smart pointer still frees the new
  // parameter, and after a successful Add the set owns it. The returned pointer is for use, not
  // for deletion.
  Add(param.get());
  return param.release();
}

// Name and type must both match: asking for an integer "Qty" when a string "Qty" exists adds a
// second member with that name.
TKxParameter* TKxParameter::GetOrCreateParam(TKxDataType ADataType, StringView AName) {
  // Without this mapping a request for dtBlob would never match the dtVarBytes member made
  // earlier, and each call would add another one.
  const TKxDataType reported = ReportedDataType(ADataType);
  for (int i = 0; i < Count(); ++i) {
    TKxParameter* member = Member(i);
    if (member->DataType() == reported && SameName(member->fName, AName)) return member;
  }
  return NewFromDataType(ADataType, AName);
}

TKxParameter* TKxParameter::NewFromDataType(TKxDataType ADataType, StringView AName) {
  std::unique_ptr<TKxParameter> param(CreateFromDataType(ADataType, AName));
  Add(param.get());
  return param.release();
}

// A linear search that returns the first match. Duplicate names are allowed in a set, so later
// ones can be reached by index only.
int TKxParameter::IndexOfName(StringView AName) const {
  for (int i = 0; i < Count(); ++i) {
    if (SameName(Member(i)->fName, AName)) return i;
  }
  return -1;
}

TKxParameter* TKxParameter::ParamByName(StringView AName) const {
  const int index = IndexOfName(AName);
  return index < 0 ? nullptr : Member(index);
}

// Compares just the part before the equals sign: "qty" finds a member named "Qty=Amount", for
// which ParamByName would need the whole text.
TKxParameter* TKxParameter::ParamByNameCap(StringView AName) const {
  for (int i = 0; i < Count(); ++i) {
    if (SameName(Member(i)->ParamNameCap(), AName)) return Member(i);
  }
  return nullptr;
}

// Looks for the very same object, not for an equal name or value.
int TKxParameter::IndexOf(const TKxParameter* AParam) const {
  if (AParam == nullptr) return -1;
  for (int i = 0; i < Count(); ++i) {
    if (Member(i) == AParam) return i;
  }
  return -1;
}

bool TKxParameter::ParamExist(StringView AName) const { return ParamByName(AName) != nullptr; }

// In this group of methods the default stands for a missing member, not for an unusable value. A
// string member holding "abc" read by ParamAsInteger gives 0 from its own conversion, whatever
// default was passed, and a member without the conversion raises.
bool TKxParameter::ParamAsBoolean(StringView AName, bool ADefault) const {
  const TKxParameter* param = ParamByName(AName);
  return param ? param->GetAsBoolean() : ADefault;
}

double TKxParameter::ParamAsCurrency(StringView AName, Currency ADefault) const {
  const TKxParameter* param = ParamByName(AName);
  return (param ? param->GetAsCurrency() : ADefault).ToDouble();
}

double TKxParameter::ParamAsDateTime(StringView AName, double ADefault) const {
  const TKxParameter* param = ParamByName(AName);
  return param ? param->GetAsDateTime() : ADefault;
}

double TKxParameter::ParamAsFloat(StringView AName, double ADefault) const {
  const TKxParameter* param = ParamByName(AName);
  return param ? param->GetAsFloat() : ADefault;
}

TGUID TKxParameter::ParamAsGUID(StringView AName, const TGUID& ADefault) const {
  const TKxParameter* param = ParamByName(AName);
  return param ? param->GetAsGuid() : ADefault;
}

std::int32_t TKxParameter::ParamAsInteger(StringView AName, std::int32_t ADefault) const {
  const TKxParameter* param = ParamByName(AName);
  return param ? param->GetAsInteger() : ADefault;
}

// The default is a 32-bit number and is widened, so a larger default cannot be passed.
std::int64_t TKxParameter::ParamAsInt64(StringView AName, std::int32_t ADefault) const {
  const TKxParameter* param = ParamByName(AName);
  return param ? param->GetAsInt64() : std::int64_t{ADefault};
}

String TKxParameter::ParamAsString(StringView AName, StringView ADefault) const {
  const TKxParameter* param = ParamByName(AName);
  return param ? param->GetAsString() : String(ADefault);
}

Variant TKxParameter::ParamAsVariant(StringView AName, const Variant& ADefault) const {
  const TKxParameter* param = ParamByName(AName);
  return param ? param->GetAsVariant() : ADefault;
}

TObject* TKxParameter::ParamAsObject(StringView AName, TObject* ADefault) const {
  const TKxParameter* param = ParamByName(AName);
  return param ? param->GetAsObject() : ADefault;
}

Ref<IInterface> TKxParameter::ParamAsInterface(StringView AName, const Ref<IInterface>& ADefault) const {
  const TKxParameter* param = ParamByName(AName);
  return param ? param->GetAsInterface() : ADefault;
}

// Removes the first member with that name; a duplicate further on stays and becomes the one found
// next.
bool TKxParameter::DeleteByName(StringView AName) {
  const int index = IndexOfName(AName);
  if (index < 0) return false;
  Delete(index);
  return true;
}

// Updates existing members only: a source member without a partner of the same name and data type
// is skipped, and none are added. As it goes through Assign, a matched member also takes over
// kind, nested members and the spelling of the name.
void TKxParameter::ChangeValues(const TKxParameter* AValues) {
  if (AValues == nullptr) return;
  for (int i = 0; i < AValues->Count(); ++i) {
    TKxParameter* source = AValues->Member(i);
    TKxParameter* target = ParamByName(source->fName);
    if (target != nullptr && target->DataType() == source->DataType()) target->Assign(source);
  }
}

// Searches depth first and compares names exactly, case included, unlike ParamByName. AOrder tells
// how many matches to pass over: among two siblings named "A", order 0 gives the first and order 1
// the second. A member whose own name matches is not searched inside.
TKxParameter* TKxParameter::FindParamRecursive(StringView AName, int AOrder) const {
  for (int i = 0; i < Count(); ++i) {
    TKxParameter* member = Member(i);
    if (member->fName == AName) {
      if (AOrder == 0) return member;
      --AOrder;
    } else if (TKxParameter* found = member->FindParamRecursive(AName, AOrder)) {
      return found;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Comparison

bool TKxParameter::IsSameData(const TKxParameter* AOther, TKxCompareKind AKind) const {
  // A list has no value to compare; its content is compared member by member in IsSame.
  if (DataType() == dtList) return true;
  if (AKind == ckStructure) return fName == AOther->fName;
  const int size = DataSize();
  // Unequal sizes decide at once, and equal sizes let one length serve both buffers below.
  if (size != AOther->DataSize()) return false;
  TBytes mine(static_cast<std::size_t>(size));
  TBytes theirs(static_cast<std::size_t>(size));
  GetData(mine.data(), size);
  AOther->GetData(theirs.data(), size);
  // Equality is by bytes and not by number: the doubles 0.0 and -0.0 differ here, while two
  // identical NaN patterns are equal.
  return mine == theirs;
}

bool TKxParameter::IsSame(const TKxParameter* AOther, TKxCompareKind AKind) const {
  if (AOther == nullptr) return false;
  // Only the normalized comparison lets different types meet, for example a float and a currency
  // holding the same number. In the other kinds the check ensures that both sides give the same
  // sort of data.
  if (AKind != ckNormalized && DataType() != AOther->DataType()) return false;
  if (!IsSameData(AOther, AKind)) return false;
  if (Count() != AOther->Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    const TKxParameter* member = Member(i);
    // The structure comparison pairs members by position, so order matters there. The other kinds
    // pair by name, so the same members in another order still count as the same.
    const TKxParameter* partner = AKind == ckStructure ? AOther->Member(i) : AOther->ParamByName(member->fName);
    if (partner == nullptr || !member->IsSame(partner, AKind)) return false;
  }
  return true;
}

bool TKxParameter::ParametersAreSame(const TKxParameter* AFirst, const TKxParameter* ASecond) {
  // Two null pointers are not the same: the first test already gives false.
  return AFirst != nullptr && AFirst->IsSame(ASecond, ckBasic);
}

// Looks one level deep: member names, case aside, and data types, but neither values nor nested
// members. With AByName the order is free; without it position i must match position i, which
// SameRowStructure relies on.
bool TKxParameter::SameStructure(const TKxParameter* AOther, bool AByName) const {
  if (AOther == nullptr || Count() != AOther->Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    const TKxParameter* member = Member(i);
    const TKxParameter* partner = AByName ? AOther->ParamByName(member->fName) : AOther->Member(i);
    if (partner == nullptr || !SameName(member->fName, partner->fName) || partner->DataType() != member->DataType())
      return false;
  }
  return true;
}

// The text is compared through the ANSI comparison for one kind alone; the others keep the byte
// comparison of the base.
bool TKxStringParameter::IsSameData(const TKxParameter* AOther, TKxCompareKind AKind) const {
  if (AKind == ckAnsi) return CFxString::AnsiSame(GetAsString(), AOther->GetAsString());
  return TKxParameters::IsSameData(AOther, AKind);
}

bool TKxFloatParameter::IsSameData(const TKxParameter* AOther, TKxCompareKind AKind) const {
  // The text form is the common ground between types whose bytes differ, so the partner need not
  // be a float, but it must offer this conversion or the call raises.
  if (AKind == ckNormalized) return GetAsNormalizedString() == AOther->GetAsNormalizedString();
  return TKxParameters::IsSameData(AOther, AKind);
}

// Compares the variants because GetData raises for object parameters; the comparison kind makes no
// difference.
bool TKxObjectParameter::IsSameData(const TKxParameter* AOther, TKxCompareKind) const {
  try {
    return fValue == AOther->GetAsVariant();
  } catch (const EVariantError&) {
    // A pair the variant comparison has no answer for (a held object and nothing) differs.
    return false;
  }
}

bool TKxInterfaceParameter::IsSameData(const TKxParameter* AOther, TKxCompareKind) const {
  // Identity of the reference decides, not equality of what lies behind it.
  return fValue.get() == AOther->GetAsInterface().get();
}

// ---------------------------------------------------------------------------------------------
// Text forms

String TKxParameter::TextOf(const TKxParameter* AParam) {
  if (AParam == nullptr) return u"nil";
  String text;
  for (int i = 0; i < AParam->Count(); ++i) {
    const TKxParameter* member = AParam->Member(i);
    // Nested lists go in brackets without a semicolon of their own: a string A with "1" and a list
    // L holding C with "2" give "A=1;L=(C=2;)". Members below a parameter that is not a list do
    // not appear; TotalText shows those.
    if (member->DataType() == dtList)
      text += member->fName + u"=(" + member->Text() + u")";
    else
      text += member->fName + u"=" + member->GetAsString() + u";";
  }
  return text;
}

String TKxParameter::TotalText() const {
  String text;
  for (int i = 0; i < Count(); ++i) {
    const TKxParameter* member = Member(i);
    text += member->fName + u"=" + member->GetAsString() + u";\r\n";
    // Goes down into any member that has members, lists or not, after writing that member's own
    // value. A with "1" above B with "2" gives "A=1;" and a line break, then the bracketed line
    // for B.
    if (member->Count() > 0) text += u" (" + member->TotalText() + u")";
  }
  return text;
}

namespace {

// How the dump labels each data type, and what it writes after the label.
enum class TDumpValue { None, Text, Integer, Boolean, Float };

struct TDumpLabel {
  TKxDataType Type;
  StringView Label;
  TDumpValue Value;
};

// Searched from the top by data type. Types without an entry, such as dtInt64, dtObject and
// dtCursor, are dumped as "[other type]" with no value. The Value column decides which accessor is
// called, so a new entry must name one that its class supports.
constexpr TDumpLabel kDumpLabels[] = {
    {dtUnknown, u"[dtUnknown]", TDumpValue::None},
    {dtString, u"[dtString]   - value: ", TDumpValue::Text},
    {dtSmallint, u"[dtSmallint] - value: ", TDumpValue::Integer},
    {dtInteger, u"[dtInteger]  - value: ", TDumpValue::Integer},
    {dtWord, u"[dtWord]     - value: ", TDumpValue::Text},
    {dtBoolean, u"[dtBoolean]  - value: ", TDumpValue::Boolean},
    {dtFloat, u"[dtFloat]    - value: ", TDumpValue::Float},
    {dtCurrency, u"[dtCurrency] - value: ", TDumpValue::Float},
    {dtDate, u"[dtDate]     - value: ", TDumpValue::Float},
    {dtTime, u"[dtTime]     - value: ", TDumpValue::Float},
    {dtDateTime, u"[dtDateTime] - value: ", TDumpValue::Float},
    {dtBytes, u"[dtBytes]", TDumpValue::None},
    {dtVarBytes, u"[dtVarBytes]", TDumpValue::None},
    {dtBlob, u"[blob/memo]  - value: ", TDumpValue::Text},
    {dtMemo, u"[blob/memo]  - value: ", TDumpValue::Text},
    {dtFmtMemo, u"[blob/memo]  - value: ", TDumpValue::Text},
    {dtGraphic, u"[dtGraphics]", TDumpValue::None},
    {dtGuid, u"[dtGuid]     - value: ", TDumpValue::Text},
    {dtList, u"[dtLIST] ", TDumpValue::None},
};

// Appends one line per parameter to AText and recurses with a longer prefix. The root has none,
// its member 0 gets "  0: ", and member 1 below that gets "  0:   1: ", so the prefix spells the
// path to the parameter.
void DumpParameter(const TKxParameter* AParam, const String& APrefix, String& AText) {
  if (AParam == nullptr) {
    AText += u"[nil]   - value: nothing\r\n";
    return;
  }
  AText += APrefix + u"Name: " + AParam->Name() + u" ";
  const auto label = std::find_if(std::begin(kDumpLabels), std::end(kDumpLabels),
                                  [&](const TDumpLabel& l) { return l.Type == AParam->DataType(); });
  if (label == std::end(kDumpLabels)) {
    AText += u"[other type]";
  } else {
    AText += label->Label;
    switch (label->Value) {
      case TDumpValue::None:
        break;
      case TDumpValue::Text:
        AText += AParam->GetAsString();
        break;
      case TDumpValue::Integer:
        AText += KRLString::IntToStr(AParam->GetAsInteger());
        break;
      case TDumpValue::Boolean:
        AText += AParam->GetAsBoolean() ? u"True" : u"False";
        break;
      case TDumpValue::Float:
        AText += KRLFloat::FloatToStr(AParam->GetAsFloat());
        break;
    }
  }
  // A leaf ends its line here, while a parameter with members first appends their count to the
  // same line.
  if (AParam->Count() == 0) {
    AText += u"\r\n";
    return;
  }
  AText += u" count = " + KRLString::IntToStr(AParam->Count()) + u"\r\n";
  for (int i = 0; i < AParam->Count(); ++i)
    DumpParameter(AParam->Member(i), APrefix + u"  " + KRLString::IntToStr(i) + u": ", AText);
}

}  // namespace

String TKxParameter::ShowValues() const {
  String text;
  DumpParameter(this, String(), text);
  return text;
}

void TKxParameter::ValuesToStrings(TStrings* AList) const {
  Assert(AList != nullptr, KxParamsUnit, __LINE__);
  // The list is emptied first, so string i belongs to member i. Names are not kept.
  AList->Clear();
  for (int i = 0; i < Count(); ++i) AList->Add(Member(i)->GetAsString());
}

void TKxParameter::StringsToParameters(TStrings* AList, TKxParameter* AParams) {
  Assert(AList != nullptr, KxParamsUnit, __LINE__);
  Assert(AParams != nullptr, KxParamsUnit, __LINE__);
  for (int i = 0; i < AList->Count(); ++i) {
    const String line = AList->Get(i);
    const auto eq = line.find(u'=');
    // Lines without an equals sign, or with nothing before it, are skipped and not reported.
    if (eq == String::npos || eq == 0) continue;
    const String name = line.substr(0, eq);
    // Each accepted line adds a new string member, even when the set already has one of that name;
    // existing members are not changed.
    AParams->NewFromDataType(dtString, name)->SetAsString(AList->GetValue(name));
  }
}

// ---------------------------------------------------------------------------------------------
// Streaming

namespace {

// Sets how much the rows reader and writer buffer at a time; the stored bytes do not depend on it.
constexpr int kRowsBufferSize = 4096;

// Writes the low byte first through shifts, so the stored order is the same on any machine: 0x0102
// becomes 02 01 and six zero bytes. There is no tag in front, so the reader has to know that 8
// bytes follow.
void WriteRaw64(TKxWriter& AWriter, std::uint64_t AValue) {
  std::uint8_t bytes[8];
  for (std::uint8_t& b : bytes) {
    b = static_cast<std::uint8_t>(AValue);
    AValue >>= 8;
  }
  AWriter.Write(bytes, 8);
}

std::uint64_t ReadRaw64(TKxReader& AReader) {
  std::uint8_t bytes[8];
  AReader.Read(bytes, 8);
  std::uint64_t value = 0;
  // Runs from the last byte to the first because the highest byte was stored last.
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

std::uint8_t ReadRawByte(TKxReader& AReader) {
  std::uint8_t value = 0;
  AReader.Read(&value, 1);
  return value;
}

void WriteRawByte(TKxWriter& AWriter, std::uint8_t AValue) { AWriter.Write(&AValue, 1); }

bool IsParameterClass(const TKxPersistentClass& AClass) { return AClass.InheritsFrom(TKxParameter::StaticClass()); }

// A cell continues a run while it matches the run's header cell by name (case aside), data type
// and class: the class decides how its value is read back.
bool SameRowStructure(const TKxParameter& ARow, const TKxParameter& AFirst) {
  // Checked by position, and first, because it also proves that both rows have the same number of
  // cells, which the index into AFirst below depends on.
  if (!ARow.SameStructure(&AFirst, false)) return false;
  for (int i = 0; i < ARow.Count(); ++i) {
    if (&ARow.Member(i)->ClassType() != &AFirst.Member(i)->ClassType()) return false;
  }
  return true;
}

}  // namespace

// The order is name, kind byte, member count, members and then the own value. ReadData takes them
// back in the same order, and nothing in the data would show a swap, so the two must change
// together.
void TKxParameter::WriteData(TKxWriter& AWriter) {
  AWriter.WriteString(fName);
  WriteRawByte(AWriter, fKind);
  AWriter.WriteInteger(Count());
  for (int i = 0; i < Count(); ++i) {
    TKxParameter* member = Member(i);
    // Object and interface parameters hold live references that no stream can carry.
    if (member->DataType() == dtObject || member->DataType() == dtInterface) NotSupported();
    // Members are written as whole objects so that their class can be recreated on reading,
    // whereas the rows form stores the class once per column.
    AWriter.WriteObject(member);
  }
  WriteDataOnly(AWriter);
}

void TKxParameter::ReadData(TKxReader& AReader) {
  fName = AReader.ReadString();
  fKind = static_cast<TKxParamKind>(ReadRawByte(AReader));
  // Loads the member count and members that WriteData placed before the value.
  ReadMembers(AReader);
  // Members are used as parameters everywhere: another hierarchical class is corrupt data here.
  for (int i = 0; i < Count(); ++i) {
    // Member() casts without a check, so a foreign object must not stay in the list. Everything
    // from the offending index on is deleted from the end backwards, and the members kept are all
    // parameters when the error is raised.
    if (!IsParameterClass(fMembers->GetItem(i)->ClassType())) {
      while (Count() > i) Delete(Count() - 1);
      throw EInvalidCast(SInvalidCast);
    }
  }
  ReadDataOnly(AReader);
}

void TKxParameter::SaveToFile(StringView AFileName) {
  TKxVariantStream stream;
  stream.WriteObject(this);
  stream.SaveToFile(AFileName);
}

void TKxParameter::LoadFromFile(StringView AFileName) {
  TKxVariantStream stream;
  stream.LoadFromFile(AFileName);
  // Loading leaves no promise about the position, so it is set to the start before the object is
  // read.
  stream.SetPosition(0);
  LoadFromStream(stream);
}

void TKxStringParameter::ReadDataOnly(TKxReader& AReader) { fValue = AReader.ReadString(); }
void TKxStringParameter::WriteDataOnly(TKxWriter& AWriter) { AWriter.WriteString(fValue); }

// Going through SetAsInteger also ends the full 64-bit mode that the parameter may have been in.
void TKxIntegerParameter::ReadDataOnly(TKxReader& AReader) { SetAsInteger(AReader.ReadInteger()); }
void TKxIntegerParameter::WriteDataOnly(TKxWriter& AWriter) { AWriter.WriteInteger(GetAsInteger()); }

void TKxInt64Parameter::ReadDataOnly(TKxReader& AReader) { fValue = AReader.ReadInt64(); }
// The compact integer forms are used where the number fits, so 5 takes a small tag and not 8
// bytes. ReadInt64 accepts all integer tags, so reading does not depend on the size chosen.
void TKxInt64Parameter::WriteDataOnly(TKxWriter& AWriter) { AWriter.WriteInteger(fValue); }

void TKxFloatParameter::ReadDataOnly(TKxReader& AReader) { fValue = AReader.ReadFloat(); }
void TKxFloatParameter::WriteDataOnly(TKxWriter& AWriter) { AWriter.WriteFloat(fValue); }

// The date is stored as the bare 8 bytes of its double, without the tag a float gets. Reading it
// any other way would throw the rest of the stream out of step.
void TKxDateTimeParameter::ReadDataOnly(TKxReader& AReader) { fValue = std::bit_cast<double>(ReadRaw64(AReader)); }
void TKxDateTimeParameter::WriteDataOnly(TKxWriter& AWriter) {
  WriteRaw64(AWriter, std::bit_cast<std::uint64_t>(fValue));
}

void TKxCurrencyParameter::ReadDataOnly(TKxReader& AReader) {
  // The scaled integer is stored untagged, so no rounding through a floating type takes place.
  fValue = Currency::FromScaled(static_cast<std::int64_t>(ReadRaw64(AReader)));
}
void TKxCurrencyParameter::WriteDataOnly(TKxWriter& AWriter) {
  WriteRaw64(AWriter, static_cast<std::uint64_t>(fValue.Scaled));
}

void TKxBooleanParameter::ReadDataOnly(TKxReader& AReader) { fValue = AReader.ReadBoolean(); }
void TKxBooleanParameter::WriteDataOnly(TKxWriter& AWriter) { AWriter.WriteBoolean(fValue); }

void TKxGuidParameter::ReadDataOnly(TKxReader& AReader) {
  std::uint8_t raw[16];
  AReader.Read(raw, 16);
  // The top byte is widened to unsigned before the shift: a plain byte would be promoted to int,
  // and 0x80 or more shifted by 24 would run into the sign bit.
  fValue.D1 = static_cast<std::uint32_t>(raw[0] | (raw[1] << 8) | (raw[2] << 16) | (std::uint32_t{raw[3]} << 24));
  fValue.D2 = static_cast<std::uint16_t>(raw[4] | (raw[5] << 8));
  fValue.D3 = static_cast<std::uint16_t>(raw[6] | (raw[7] << 8));
  std::memcpy(fValue.D4, raw + 8, 8);
}

void TKxGuidParameter::WriteDataOnly(TKxWriter& AWriter) {
  // Spelled out byte by byte so that the first three fields are little-endian on any machine; D4
  // is a plain byte sequence and keeps its order. ReadDataOnly reverses exactly this layout.
  const std::uint8_t raw[16] = {static_cast<std::uint8_t>(fValue.D1),
                                static_cast<std::uint8_t>(fValue.D1 >> 8),
                                static_cast<std::uint8_t>(fValue.D1 >> 16),
                                static_cast<std::uint8_t>(fValue.D1 >> 24),
                                static_cast<std::uint8_t>(fValue.D2),
                                static_cast<std::uint8_t>(fValue.D2 >> 8),
                                static_cast<std::uint8_t>(fValue.D3),
                                static_cast<std::uint8_t>(fValue.D3 >> 8),
                                fValue.D4[0],
                                fValue.D4[1],
                                fValue.D4[2],
                                fValue.D4[3],
                                fValue.D4[4],
                                fValue.D4[5],
                                fValue.D4[6],
                                fValue.D4[7]};
  AWriter.Write(raw, 16);
}

void TKxRawParameter::ReadDataOnly(TKxReader& AReader) {
  const std::int32_t count = AReader.ReadInteger();
  // Checked before anything is sized: a stored count may claim more than the stream holds.
  if (count < 0 || count > AReader.BytesLeft()) throw EReadError(SReadError);
  SetDataSize(count);
  if (count > 0) AReader.Read(fValue.data(), count);
}

void TKxRawParameter::WriteDataOnly(TKxWriter& AWriter) {
  // The count is a tagged integer and the bytes follow without a tag; an empty value is just the
  // count 0.
  AWriter.WriteInteger(DataSize());
  if (!fValue.empty()) AWriter.Write(fValue.data(), DataSize());
}

// ---------------------------------------------------------------------------------------------
// TKxParameters: the super stream and the rows form

void TKxParameters::SaveToSuperStream(TStream& AStream) {
  // The rows form is chosen when there are at least two members and the first has members itself:
  // two rows of three cells give 1, a single row or a flat list gives 0. The byte tells
  // LoadFromSuperStream which loader to use.
  const std::uint8_t flag = Count() >= 2 && Member(0)->Count() >= 1 ? 1 : 0;
  AStream.WriteBuffer(&flag, 1);
  if (flag != 0)
    SaveRowsToStream(AStream);
  else
    SaveToStream(AStream);
}

void TKxParameters::LoadFromSuperStream(TStream& AStream) {
  // A stream with nothing left is accepted and leaves the set as it was.
  if (AStream.Position() >= AStream.Size()) return;
  std::uint8_t flag = 0;
  // Read straight from the stream and not through a buffered reader, so the chosen loader starts
  // at the very next byte.
  AStream.ReadBuffer(&flag, 1);
  if (flag != 0)
    LoadRowsFromStream(AStream);
  else
    LoadFromStream(AStream);
}

// Layout: vaList, then runs, then vaNull. A run is the column count, the class id, name and kind
// of each column, then vaTrue and the cell values for each row, closed by vaFalse. Two rows with
// cells x and y followed by one with x give two runs. The form carries cells alone: names and
// kinds of the rows are not stored.
void TKxParameters::SaveRowsToStream(TStream& AStream) {
  TKxWriter writer(AStream, kRowsBufferSize);
  writer.WriteValue(vaList);
  int row = 0;
  while (row < Count()) {
    const TKxParameter& first = *Member(row);
    writer.WriteInteger(first.Count());
    for (int i = 0; i < first.Count(); ++i) {
      const TKxParameter& cell = *first.Member(i);
      writer.WriteInteger(GetPersistentClassId(cell.ClassType()));
      writer.WriteString(cell.Name());
      WriteRawByte(writer, cell.Kind());
    }
    // The first row of a run defines the header and is written without a test, so row advances on
    // every pass and the outer loop ends.
    do {
      TKxParameter& current = *Member(row);
      writer.WriteValue(vaTrue);
      // Only the bare values are written; class, name and kind come from the header, which is why
      // a row may join the run just when all of these but the kind agree.
      for (int i = 0; i < current.Count(); ++i) current.Member(i)->WriteDataOnly(writer);
      ++row;
    } while (row < Count() && SameRowStructure(*Member(row), first));
    writer.WriteValue(vaFalse);
  }
  writer.WriteValue(vaNull);
  // Pushes the buffered rest into the stream while errors can still be raised normally.
  writer.FlushBuffer();
}

void TKxParameters::LoadRowsFromStream(TStream& AStream) {
  // The old rows are gone before the first byte is checked, so a load that fails midway leaves the
  // rows read up to that point.
  Clear();
  TKxReader reader(AStream, kRowsBufferSize);
  reader.CheckValue(vaList);
  TKxParameters header;
  // The marker is only looked at here: a run starts with an integer tag, and the reader must still
  // find it in place. The final vaNull is taken after the loop.
  while (reader.NextValue() != vaNull) {
    // The header is reused for each run, so the columns of the previous run must go first.
    header.ClearMembers();
    const std::int32_t columns = reader.ReadInteger();
    for (std::int32_t i = 0; i < columns; ++i) {
      // The id is one of the numbers registered in InitializeKxParameters; the class found decides
      // how the cell's value is read further down.
      const TKxPersistentClass& cellClass = FindPersistentClass(reader.ReadInteger());
      // Only a parameter can be a cell; any other class here means the bytes are not a rows form.
      if (!IsParameterClass(cellClass)) throw EReadError(SInvalidPropertyValue);
      const String name = reader.ReadString();
      const auto kind = static_cast<TKxParamKind>(ReadRawByte(reader));
      // New leaves the kind unknown, so it is set right after.
      header.New(&cellClass, name)->SetKind(kind);
    }
    for (;;) {
      const TValueType marker = reader.ReadValue();
      if (marker == vaFalse) break;
      if (marker != vaTrue) throw EReadError(SInvalidPropertyValue);
      // The header serves as a template: each row is a deep copy of it, giving new cells of the
      // right classes, names and kinds. The smart pointer frees the row if reading a cell raises.
      std::unique_ptr<TKxParameters> row(header.Clone());
      // The values have no separators, so they must be read in column order, each by its own
      // class.
      for (int i = 0; i < row->Count(); ++i) row->Member(i)->ReadDataOnly(reader);
      Add(row.release());
    }
  }
  reader.CheckValue(vaNull);
}

// ---------------------------------------------------------------------------------------------
// TKxParameters: fast find and the enumerator

TKxParameters::TKxFastFind::TKxFastFind(const TKxParameter& AParams)
    : fSortedParams(CFxDictionaryFactory<String, TKxParameter*>::New()) {
  for (int i = 0; i < AParams.Count(); ++i) {
    TKxParameter* member = AParams.Member(i);
    const String key = FoldName(member->Name());
    // The first of several equal names is kept, so the index agrees with ParamByName. The entries
    // are borrowed pointers taken at this moment: members added, renamed or deleted later are not
    // reflected, and the set must outlive the index.
    if (!fSortedParams->ContainsKey(key)) fSortedParams->Add(key, member);
  }
}

bool TKxParameters::TKxFastFind::TryGetParams(StringView AName, TKxParameter*& AParam) {
  // Folded in the same way as the keys; without it a name in another case would not be found.
  return fSortedParams->TryGetValue(FoldName(AName), AParam);
}

Ref<TKxParameters::IKxFastFind> TKxParameters::FastFind() const {
  return Ref<IKxFastFind>(MakeRef<TKxFastFind>(*this));
}

// The caller owns the enumerator, which refers to this set, so the set has to live at least as
// long.
std::unique_ptr<TKxParametersEnumerator> TKxParameters::GetEnumerator() {
  return std::make_unique<TKxParametersEnumerator>(this);
}

bool TKxParametersEnumerator::MoveNext() {
  // Stops on the last index, so with 3 members it returns false once fIndex is 2 and stays there.
  // The count is read anew on each call, so members added during the walk are still reached.
  if (fIndex >= fList->Count() - 1) return false;
  ++fIndex;
  return true;
}

// The kx:: prefix is needed in these forwarders: the plain name would find the member function
// itself and hide the free function.
std::intptr_t TKxParametersEnumerator::ToScriptingInstance() { return kx::ToScriptingInstance(this); }
std::intptr_t TKxParametersEnumerator::KxToNativeInt() { return kx::KxToNativeInt(this); }
void* TKxParametersEnumerator::ToPointer() { return kx::ToPointer(this); }
Variant TKxParametersEnumerator::ToARCScriptingInstance() { return kx::ToARCScriptingInstance(this); }
Variant TKxParametersEnumerator::ToARCScriptingInstance(TARCFreeProc AARCFreeProc) {
  return kx::ToARCScriptingInstance(this, std::move(AARCFreeProc));
}

// ---------------------------------------------------------------------------------------------

void InitializeKxParameters() {
  // These numbers are part of the stored data: the rows form writes them per column and finds the
  // class again by number. Changing or reusing one would make saved data unreadable or load it as
  // another class. Object and interface parameters have no number, in line with WriteData, which
  // refuses them as members.
  RegisterPersistentClass(1, TKxParameters::StaticClass());
  RegisterPersistentClass(2, TKxStringParameter::StaticClass());
  RegisterPersistentClass(3, TKxBooleanParameter::StaticClass());
  RegisterPersistentClass(4, TKxIntegerParameter::StaticClass());
  RegisterPersistentClass(5, TKxFloatParameter::StaticClass());
  RegisterPersistentClass(6, TKxCurrencyParameter::StaticClass());
  RegisterPersistentClass(7, TKxDateTimeParameter::StaticClass());
  RegisterPersistentClass(26, TKxGuidParameter::StaticClass());
  RegisterPersistentClass(27, TKxRawParameter::StaticClass());
  RegisterPersistentClass(28, TKxBytesParameter::StaticClass());
  RegisterPersistentClass(29, TKxVarBytesParameter::StaticClass());
  RegisterPersistentClass(30, TKxMemoParameter::StaticClass());
  RegisterPersistentClass(31, TKxFmtMemoParameter::StaticClass());
  RegisterPersistentClass(32, TKxGraphicParameter::StaticClass());
  RegisterPersistentClass(33, TKxTypedBinaryParameter::StaticClass());
  RegisterPersistentClass(34, TKxCursorParameter::StaticClass());
  RegisterPersistentClass(66, TKxWordParameter::StaticClass());
  RegisterPersistentClass(67, TKxSmallIntParameter::StaticClass());
  RegisterPersistentClass(68, TKxDateParameter::StaticClass());
  RegisterPersistentClass(69, TKxTimeParameter::StaticClass());
  RegisterPersistentClass(61469, TKxParameter::StaticClass());
  RegisterPersistentClass(61470, TKxInt64Parameter::StaticClass());
}

}  // namespace kx
