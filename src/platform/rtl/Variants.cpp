/*
 * Stores, converts and compares the script engine's Variant, a tagged record that may own a heap
 * payload or an interface reference. Constructors and factories fill the record, while copying,
 * clearing and destruction go through a few record routines that decide by type tag who frees
 * what. A cast reads the source into a text or an intermediate number, checks it against the
 * target's range and only then writes the result. Comparison reduces both operands to a three-way
 * result, which is then matched against the operator asked for. The copy and cast routines write
 * into records that must already be empty, since they never release what the destination held. The
 * only shared state defined here is a pair of date-text hooks.
 */
#include "platform/rtl/Variants.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/VariantsImpl.h"

namespace kx {

// The unit's machinery, shared with its array and custom-type sources (VariantsImpl.h); named
// after the unit because unity builds merge sources.
namespace variants_impl {

// Both hooks start null. Until SetVariantDateTextHandlers installs them, a cast between a date and
// a text ends in CastError.
TVarDateToStrFunc gDateToStr = nullptr;
TVarStrToDateFunc gStrToDate = nullptr;

// These three types share one payload layout, a heap String behind VUString, so freeing, copying
// and reading treat them alike. varString differs: its AnsiPayload keeps bytes together with their
// code page.
bool IsUtf16StrType(TVarType t) { return t == varUString || t == varOleStr || t == varStrArg; }
bool IsStrType(TVarType t) { return IsUtf16StrType(t) || t == varString; }

// Bytes per element of arrays that keep their elements packed; 0 for elements kept as
// variants; -1 for element types the platform does not allow in arrays.
int ElementSize(TVarType t) {
  switch (t) {
    case varShortInt:
    case varByte:
      return 1;
    case varSmallint:
    case varWord:
    case varBoolean:
      return 2;
    case varInteger:
    case varLongWord:
    case varSingle:
      return 4;
    case varDouble:
    case varCurrency:
    case varDate:
    case varInt64:
    case varUInt64:
      return 8;
    case varVariant:
    case varOleStr:
      return 0;
    default:
      return -1;
  }
}

// A record of all zero bytes has the type varEmpty and owns nothing. Anything the record still
// owned is lost here, so release it first.
void ZeroData(TVarData& v) { std::memset(static_cast<void*>(&v), 0, sizeof v); }

TVarData ZeroRecord() {
  TVarData v;
  ZeroData(v);
  return v;
}

// Being noreturn, this lets functions such as TextOf and NumberOfText end with a call to it
// instead of a return value.
[[noreturn]] void CastError(TVarType from, TVarType to) {
  throw EVariantTypeCastError(Format(SVarTypeCouldNotConvert, {VarTypeAsText(from), VarTypeAsText(to)}));
}
[[noreturn]] void OverflowError(TVarType from, TVarType to) {
  throw EVariantOverflowError(Format(SVarTypeConvertOverflow, {VarTypeAsText(from), VarTypeAsText(to)}));
}

// Valid only while the varArray bit is set in VType; the cast itself checks nothing.
const ArrayPayload& ArrayOf(const TVarData& v) { return *static_cast<const ArrayPayload*>(v.VArray); }
ArrayPayload& ArrayOf(TVarData& v) { return *static_cast<ArrayPayload*>(v.VArray); }

// 8-bit strings convert through the one code-page layer of the run time, so a variant holds
// the same bytes (and the same '?' for what a code page cannot hold) as every other 8-bit text.
String AnsiDecode(const std::string& bytes, std::uint16_t codePage) { return AnsiBytesToString(bytes, codePage); }

std::string AnsiEncode(StringView text, std::uint16_t codePage) { return StringToAnsi(text, codePage).Bytes(); }

// ---- clearing and copying of records ----

void ClearData(TVarData& v);

// Releases what the record owns without looking at array locks or custom handlers, which is why it
// can be noexcept and serve as the fallback when ClearData throws. A custom type is merely zeroed
// here; its handler is called from ClearData. The record is Empty afterwards.
void FreePayload(TVarData& v) noexcept {
  const TVarType t = v.VType;
  if (t & varArray) {
    delete static_cast<ArrayPayload*>(v.VArray);
  } else if (IsUtf16StrType(t)) {
    delete static_cast<String*>(v.VUString);
  } else if (t == varString) {
    delete static_cast<AnsiPayload*>(v.VString);
  } else if (t == varUnknown) {
    if (auto* unknown = static_cast<IInterface*>(v.VPointer)) unknown->_Release();
  }
  ZeroData(v);
}

void ClearData(TVarData& v) {
  const TVarType t = v.VType;
  // The lock test comes before any change, so a locked array is still whole when the error reaches
  // the caller.
  if ((t & varArray) && ArrayOf(v).LockCount > 0) throw EVariantArrayLockedError(SVarArrayLocked);
  // The array bit has to be ruled out first, because a type code carrying that flag would also
  // compare as at least CFirstUserType.
  if (!(t & varArray) && t >= CFirstUserType) {
    if (TCustomVariantType* handler = FindHandler(t)) {
      handler->Clear(v);
    }
    // Leaves the record Empty whatever the handler wrote into it. If Clear throws, this line is
    // skipped and the caller still sees the old type.
    ZeroData(v);
    return;
  }
  FreePayload(v);
}

// Copies into an empty record.
void CopyInto(TVarData& dest, const TVarData& src) {
  // In the built-in branches the new payload is allocated before dest is touched, so a failed
  // allocation leaves dest empty. The assignment dest = src then makes both records share one
  // payload for a moment, until the next line puts the copy in its place; without that line the
  // payload would be freed twice.
  const TVarType t = src.VType;
  if (t & varArray) {
    auto copy = std::make_unique<ArrayPayload>(ArrayOf(src));
    // A lock belongs to whoever locked the source. If the count were copied, ClearData would
    // refuse to clear the new array although nobody holds it.
    copy->LockCount = 0;
    dest = src;
    dest.VArray = copy.release();
  } else if (IsUtf16StrType(t)) {
    auto copy = std::make_unique<String>(*static_cast<const String*>(src.VUString));
    dest = src;
    dest.VUString = copy.release();
  } else if (t == varString) {
    auto copy = std::make_unique<AnsiPayload>(*static_cast<const AnsiPayload*>(src.VString));
    dest = src;
    dest.VString = copy.release();
  } else if (t >= CFirstUserType) {
    TCustomVariantType* handler = FindHandler(t);
    if (!handler) throw EVariantBadVarTypeError(SVarBadType);
    handler->Copy(dest, src, false);
  } else {
    dest = src;
    // An interface is shared rather than duplicated, so each record holds its own reference;
    // FreePayload gives it back with _Release.
    if (t == varUnknown)
      if (auto* unknown = static_cast<IInterface*>(dest.VPointer)) unknown->_AddRef();
  }
}

// The old content is zeroed, not freed, so v must own nothing on entry. The type is set last: if
// the allocation throws, the record is a valid Empty and not a string with no payload.
void SetUString(TVarData& v, TVarType type, String text) {
  ZeroData(v);
  v.VUString = new String(std::move(text));
  v.VType = type;
}

void SetAnsi(TVarData& v, std::string bytes, std::uint16_t codePage) {
  ZeroData(v);
  v.VString = new AnsiPayload{std::move(bytes), codePage};
  v.VType = varString;
}

// ---- reading values out of standard records ----

enum class NumKind { None, Signed, Unsigned, Float, Currency };

struct Num {
  NumKind Kind = NumKind::None;
  std::int64_t I = 0;
  std::uint64_t U = 0;
  double F = 0;
};

// The numeric value of a numeric or Boolean record; Kind None for anything else.
Num NumberOf(const TVarData& v) {
  Num n;
  switch (v.VType) {
    case varSmallint: n.Kind = NumKind::Signed; n.I = v.VSmallInt; break;
    case varInteger: n.Kind = NumKind::Signed; n.I = v.VInteger; break;
    case varShortInt: n.Kind = NumKind::Signed; n.I = v.VShortInt; break;
    case varByte: n.Kind = NumKind::Signed; n.I = v.VByte; break;
    case varWord: n.Kind = NumKind::Signed; n.I = v.VWord; break;
    // A 32-bit unsigned value fits a signed 64-bit integer, so only varUInt64 needs the Unsigned
    // kind.
    case varLongWord: n.Kind = NumKind::Signed; n.I = v.VLongWord; break;
    case varInt64: n.Kind = NumKind::Signed; n.I = v.VInt64; break;
    // Any nonzero stored value counts as -1, so True has one numeric value however it was written.
    case varBoolean: n.Kind = NumKind::Signed; n.I = v.VBoolean ? -1 : 0; break;
    case varUInt64: n.Kind = NumKind::Unsigned; n.U = v.VUInt64; break;
    case varSingle: n.Kind = NumKind::Float; n.F = v.VSingle; break;
    case varDouble: n.Kind = NumKind::Float; n.F = v.VDouble; break;
    case varDate: n.Kind = NumKind::Float; n.F = v.VDate; break;
    case varCurrency: n.Kind = NumKind::Currency; n.I = v.VCurrency; break;
    default: break;
  }
  return n;
}

// The caller must have checked IsStrType; whatever is not varString is read as a UTF-16 payload.
String TextOfStr(const TVarData& v) {
  if (v.VType == varString) {
    const auto& a = *static_cast<const AnsiPayload*>(v.VString);
    return AnsiDecode(a.Bytes, a.CodePage);
  }
  return *static_cast<const String*>(v.VUString);
}

// Currency scaled value rounded to a whole number, halves to even.
std::int64_t RoundCurrency(std::int64_t scaled) {
  // Division truncates toward zero and the remainder takes the sign of the dividend. For 2.5, q is
  // 2 with exactly half left over; 2 is even, so the result is 2. For 3.5, q is 3 and odd, so it
  // becomes 4, and -3.5 becomes -4 in the same way.
  std::int64_t q = scaled / Currency::kScale;
  const std::int64_t r = scaled % Currency::kScale;
  const std::int64_t twice = (r < 0 ? -r : r) * 2;
  // The direction comes from scaled and not from q, because q has lost the sign for small values:
  // -0.6 gives q = 0 and must still step to -1.
  if (twice > Currency::kScale || (twice == Currency::kScale && (q % 2) != 0)) q += (scaled < 0 ? -1 : 1);
  return q;
}

// Text of a record (strings, numbers, Booleans, dates); the caller handles the rest.
String TextOf(const TVarData& v, TVarType target) {
  const TVarType t = v.VType;
  if (IsStrType(t)) return TextOfStr(v);
  switch (t) {
    case varEmpty: return String();
    case varBoolean: return BoolToStr(v.VBoolean != 0, true);
    // A Single carries about seven significant decimal digits. Asking for more would show the
    // noise of its binary form, such as 0.1 turning into 0.1000000015.
    case varSingle: return FloatToStrF(v.VSingle, TFloatFormat::ffGeneral, 7, 0);
    case varDouble: return FloatToStr(v.VDouble);
    case varCurrency: return CurrToStr(Currency::FromScaled(v.VCurrency));
    case varDate:
      if (!gDateToStr) CastError(t, target);
      return gDateToStr(v.VDate);
    case varUInt64: return UIntToStr(v.VUInt64);
    default: break;
  }
  // Float, Currency and Unsigned kinds have been dealt with above, so only signed integers are
  // left to print; a record without a number falls through to the error.
  const Num n = NumberOf(v);
  if (n.Kind == NumKind::Signed) return IntToStr(n.I);
  CastError(t, target);
}

// Reads the number that a text stands for, as the target type wants it.
Num NumberOfText(const TVarData& v, TVarType target) {
  // The target decides how the text is read: Currency, floating-point and date targets each have
  // their own parser. Integer targets try the exact readings first and a double last, since a
  // double cannot hold every 64-bit integer.
  const String text = TextOfStr(v);
  Num n;
  switch (target) {
    case varCurrency: {
      Currency c;
      if (!TryStrToCurr(text, c)) CastError(v.VType, target);
      n.Kind = NumKind::Currency;
      n.I = c.Scaled;
      return n;
    }
    case varSingle:
    case varDouble: {
      if (!TryStrToFloat(text, n.F)) CastError(v.VType, target);
      n.Kind = NumKind::Float;
      return n;
    }
    case varDate: {
      if (!gStrToDate || !gStrToDate(text, n.F)) CastError(v.VType, target);
      n.Kind = NumKind::Float;
      return n;
    }
    default:
      break;
  }
  // Integer targets: integer text, else a float rounded as the platform rounds it.
  if (TryStrToInt64(text, n.I)) {
    n.Kind = NumKind::Signed;
    return n;
  }
  // Values above the signed 64-bit maximum fail the attempt above but may still fit UInt64. Read
  // as a double, 18446744073709551615 would round up to 2^64 and be rejected as an overflow, so
  // plain digits are parsed exactly here.
  if (target == varUInt64) {
    const String trimmed = Trim(text);
    // The text must be digits throughout, because strtoull would also accept a minus sign and wrap
    // the value around. That is also why end needs no test afterwards.
    if (!trimmed.empty() && trimmed[0] != u'-' && trimmed.find_first_not_of(u"0123456789") == String::npos) {
      const std::string digits = StringToUtf8(trimmed);
      // strtoull sets errno on overflow but does not reset it on success, so an old ERANGE would
      // otherwise be taken for a failure of this call.
      errno = 0;
      char* end = nullptr;
      const unsigned long long u = std::strtoull(digits.c_str(), &end, 10);
      if (errno == ERANGE) OverflowError(v.VType, target);
      n.Kind = NumKind::Unsigned;
      n.U = u;
      return n;
    }
  }
  // A fraction is not rounded here. A text read as 12.7 goes on as a Float, and ToInteger makes it
  // 13.
  if (TryStrToFloat(text, n.F)) {
    n.Kind = NumKind::Float;
    return n;
  }
  CastError(v.VType, target);
}

// lo is signed and hi unsigned so that one pair can describe both the Int64 minimum and the UInt64
// maximum. For a type that is not an integer the result is false and neither output is written.
bool IntRange(TVarType target, std::int64_t& lo, std::uint64_t& hi) {
  switch (target) {
    case varShortInt: lo = -128; hi = 127; return true;
    case varByte: lo = 0; hi = 255; return true;
    case varSmallint: lo = -32768; hi = 32767; return true;
    case varWord: lo = 0; hi = 65535; return true;
    case varInteger: lo = std::numeric_limits<std::int32_t>::min(); hi = std::numeric_limits<std::int32_t>::max(); return true;
    case varLongWord: lo = 0; hi = std::numeric_limits<std::uint32_t>::max(); return true;
    case varInt64: lo = std::numeric_limits<std::int64_t>::min(); hi = std::numeric_limits<std::int64_t>::max(); return true;
    case varUInt64: lo = 0; hi = std::numeric_limits<std::uint64_t>::max(); return true;
    default: return false;
  }
}

// s and u carry the same value in signed and unsigned form; only varUInt64 reads u. Nothing is
// checked here: the casts would cut off high bits, so ToInteger must have tested the range.
void StoreInt(TVarData& dest, TVarType target, std::int64_t s, std::uint64_t u) {
  ZeroData(dest);
  dest.VType = target;
  switch (target) {
    case varShortInt: dest.VShortInt = static_cast<std::int8_t>(s); break;
    case varByte: dest.VByte = static_cast<std::uint8_t>(s); break;
    case varSmallint: dest.VSmallInt = static_cast<std::int16_t>(s); break;
    case varWord: dest.VWord = static_cast<std::uint16_t>(s); break;
    case varInteger: dest.VInteger = static_cast<std::int32_t>(s); break;
    case varLongWord: dest.VLongWord = static_cast<std::uint32_t>(s); break;
    case varInt64: dest.VInt64 = s; break;
    case varUInt64: dest.VUInt64 = u; break;
    default: break;
  }
}

// Every source kind is brought to a sign and an unsigned magnitude, so one test covers all targets
// from ShortInt to UInt64. For example, -200 into a ShortInt gives magnitude 200, which exceeds
// the 128 allowed below zero and raises the overflow error.
void ToInteger(TVarData& dest, const Num& n, TVarType from, TVarType target) {
  std::int64_t lo = 0;
  std::uint64_t hi = 0;
  IntRange(target, lo, hi);
  bool negative = false;
  std::uint64_t magnitude = 0;  // |value|
  switch (n.Kind) {
    case NumKind::Signed:
      negative = n.I < 0;
      // Negating in unsigned arithmetic is defined for the smallest Int64 too, giving 2^63, where
      // negating the signed value would overflow.
      magnitude = negative ? 0 - static_cast<std::uint64_t>(n.I) : static_cast<std::uint64_t>(n.I);
      break;
    case NumKind::Unsigned:
      magnitude = n.U;
      break;
    case NumKind::Currency: {
      const std::int64_t r = RoundCurrency(n.I);
      negative = r < 0;
      magnitude = negative ? 0 - static_cast<std::uint64_t>(r) : static_cast<std::uint64_t>(r);
      break;
    }
    case NumKind::Float: {
      const double r = std::nearbyint(n.F);  // halves to even, as the platform's Round
      // The condition is written as a negated range so that NaN, for which both comparisons are
      // false, also lands in the error. It must precede the cast below, because converting an
      // out-of-range double to an integer is undefined.
      if (!(r > -18446744073709551616.0 && r < 18446744073709551616.0)) OverflowError(from, target);
      // Tested after rounding: -0.4 has become a negative zero, which is not below 0, so it is
      // stored as 0 even in an unsigned target.
      negative = r < 0;
      magnitude = static_cast<std::uint64_t>(negative ? -r : r);
      break;
    }
    case NumKind::None:
      CastError(from, target);
  }
  const std::uint64_t loMagnitude = 0 - static_cast<std::uint64_t>(lo);  // |lo|, lo <= 0
  // For unsigned targets loMagnitude is 0, so every value still negative after rounding overflows.
  if (negative ? magnitude > loMagnitude : magnitude > hi) OverflowError(from, target);
  // For a UInt64 above the signed maximum s is meaningless, but StoreInt takes the magnitude in
  // that case.
  const std::int64_t s = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  StoreInt(dest, target, s, magnitude);
}

// Integers beyond 2^53 may lose their low digits here. The default branch covers Float and also
// None, whose F is 0.
double ToFloatValue(const Num& n) {
  switch (n.Kind) {
    case NumKind::Signed: return static_cast<double>(n.I);
    case NumKind::Unsigned: return static_cast<double>(n.U);
    case NumKind::Currency: return static_cast<double>(n.I) / Currency::kScale;
    default: return n.F;
  }
}

void ToCurrencyRecord(TVarData& dest, const Num& n, TVarType from) {
  std::int64_t scaled = 0;
  // The largest whole number that can be multiplied by kScale without overflowing. Both integer
  // branches test against it before multiplying, since signed overflow would be undefined.
  constexpr std::int64_t kMaxUnits = std::numeric_limits<std::int64_t>::max() / Currency::kScale;
  switch (n.Kind) {
    case NumKind::Signed:
      if (n.I > kMaxUnits || n.I < -kMaxUnits) OverflowError(from, varCurrency);
      scaled = n.I * Currency::kScale;
      break;
    case NumKind::Unsigned:
      if (n.U > static_cast<std::uint64_t>(kMaxUnits)) OverflowError(from, varCurrency);
      scaled = static_cast<std::int64_t>(n.U) * Currency::kScale;
      break;
    // Reached from text, which NumberOfText has already scaled; a Currency source never gets this
    // far, because CastInto copies it as the same type.
    case NumKind::Currency:
      scaled = n.I;
      break;
    case NumKind::Float: {
      const double s = n.F * Currency::kScale;
      // The product is tested before FromDouble is called. As in ToInteger, the negated form also
      // turns away NaN, and infinities fail the bounds.
      if (!(s > -9223372036854775808.0 && s < 9223372036854775808.0)) OverflowError(from, varCurrency);
      scaled = Currency::FromDouble(n.F).Scaled;
      break;
    }
    case NumKind::None:
      CastError(from, varCurrency);
  }
  ZeroData(dest);
  dest.VType = varCurrency;
  dest.VCurrency = scaled;
}

bool IsStandardTarget(TVarType t) {
  switch (t) {
    case varEmpty: case varNull: case varSmallint: case varInteger: case varSingle: case varDouble:
    case varCurrency: case varDate: case varOleStr: case varBoolean: case varVariant: case varShortInt:
    case varByte: case varWord: case varLongWord: case varInt64: case varUInt64: case varStrArg:
    case varString: case varUString:
      return true;
    default:
      return false;
  }
}

// Converts into an empty record.
void CastInto(TVarData& dest, const TVarData& src, TVarType target) {
  const TVarType from = src.VType;
  // Stands before all other checks, so Null to Null and an array to its own type succeed as
  // copies, although the tests further down would reject them.
  if (target == from || target == varVariant) {
    CopyInto(dest, src);
    return;
  }
  // The source's handler has the first say. When both sides are custom types of different kinds,
  // the target's handler is not asked.
  if (!(from & varArray) && from >= CFirstUserType) {
    TCustomVariantType* handler = FindHandler(from);
    if (!handler) throw EVariantBadVarTypeError(SVarBadType);
    handler->CastTo(dest, src, target);
    return;
  }
  if (!(target & varArray) && target >= CFirstUserType) {
    TCustomVariantType* handler = FindHandler(target);
    if (!handler) throw EVariantBadVarTypeError(SVarBadType);
    handler->Cast(dest, src);
    return;
  }
  // Nothing needs writing, since dest is Empty by the function's precondition. A source of any
  // built-in type, arrays included, can be cast to Empty or Null.
  if (target == varEmpty) return;
  if (target == varNull) {
    dest.VType = varNull;
    return;
  }
  if ((from & varArray) || (target & varArray)) CastError(from, target);
  if (!IsStandardTarget(target)) {
    // Picks the error: type codes outside the known ranges are bad types, while known types that
    // cannot be a target, such as varUnknown, report a failed conversion.
    if (target > varTypeMask || (target > varUInt64 && target < varStrArg) || (target > varStrArg && target < varString))
      throw EVariantBadVarTypeError(SVarBadType);
    CastError(from, target);
  }
  if (from == varNull) CastError(from, target);
  // Turns away records without a numeric value, such as interfaces. From here on the source is
  // Empty, a string or a number, which the code below takes for granted.
  if (from != varEmpty && !IsStrType(from) && NumberOf(src).Kind == NumKind::None) CastError(from, target);

  if (IsStrType(target)) {
    // The text is complete before dest is written, so a failed conversion leaves dest Empty.
    String text = TextOf(src, target);
    if (target == varString) {
      // A converted 8-bit string gets the default variant code page. One that is already varString
      // was copied above and keeps its own.
      SetAnsi(dest, AnsiEncode(text, kVariantAnsiCodePage), kVariantAnsiCodePage);
    } else {
      SetUString(dest, target, std::move(text));
    }
    return;
  }

  if (target == varBoolean) {
    bool b = false;
    if (IsStrType(from)) {
      if (!TryStrToBool(TextOfStr(src), b)) CastError(from, target);
    } else if (from != varEmpty) {
      const Num n = NumberOf(src);
      b = n.Kind == NumKind::Float ? n.F != 0 : (n.I != 0 || n.U != 0);
    }
    ZeroData(dest);
    dest.VType = varBoolean;
    dest.VBoolean = b ? -1 : 0;
    return;
  }

  Num n;
  if (from == varEmpty) {
    n.Kind = NumKind::Signed;
  } else if (IsStrType(from)) {
    n = NumberOfText(src, target);
  } else {
    n = NumberOf(src);
  }

  switch (target) {
    case varSingle: {
      const double d = ToFloatValue(n);
      // Only finite values can overflow. 1e39 is beyond the Single range and raises the error,
      // whereas infinities and NaN pass through unchanged.
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) OverflowError(from, target);
      ZeroData(dest);
      dest.VType = varSingle;
      dest.VSingle = static_cast<float>(d);
      return;
    }
    case varDouble:
    case varDate:
      ZeroData(dest);
      dest.VType = target;
      // Dates are written through VDouble here but read through VDate in NumberOf and TextOf, so
      // the two fields must stay the same storage.
      dest.VDouble = ToFloatValue(n);
      return;
    case varCurrency:
      ToCurrencyRecord(dest, n, from);
      return;
    default:
      ToInteger(dest, n, from, target);
      return;
  }
}

// ---- comparison of standard records ----

int Sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// The widest kind decides how the pair is compared: as doubles if either is Float, else in scaled
// Currency units, else as unsigned 64-bit, else as signed. The integer paths stay exact because
// they avoid the detour through a double.
int CompareNumbers(const Num& a, const Num& b) {
  auto cmp = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (a.Kind == NumKind::Float || b.Kind == NumKind::Float) return cmp(ToFloatValue(a), ToFloatValue(b));
  if (a.Kind == NumKind::Currency || b.Kind == NumKind::Currency) {
    // Whole numbers beyond the currency range are larger in magnitude than any currency value.
    auto scaled = [](const Num& n, bool& beyond) -> std::int64_t {
      constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max() / Currency::kScale;
      beyond = false;
      if (n.Kind == NumKind::Currency) return n.I;
      if (n.Kind == NumKind::Unsigned) {
        if (n.U > static_cast<std::uint64_t>(kMax)) { beyond = true; return 1; }
        return static_cast<std::int64_t>(n.U) * Currency::kScale;
      }
      if (n.I > kMax || n.I < -kMax) { beyond = true; return n.I < 0 ? -1 : 1; }
      return n.I * Currency::kScale;
    };
    bool beyondA = false, beyondB = false;
    const std::int64_t sa = scaled(a, beyondA), sb = scaled(b, beyondB);
    // At least one side is Currency and never beyond, so at most one flag is set and the sign of
    // the oversized number settles the order. The largest Int64 against a Currency of 5 sets
    // beyondA with sa = 1 and yields 1.
    if (beyondA) return sa < 0 ? -1 : 1;
    if (beyondB) return sb < 0 ? 1 : -1;
    return cmp(sa, sb);
  }
  if (a.Kind == NumKind::Unsigned || b.Kind == NumKind::Unsigned) {
    // Negative values are settled before the casts below, which would turn -1 into the largest
    // unsigned number. The other operand is unsigned here, so it must be the greater one.
    if (a.Kind == NumKind::Signed && a.I < 0) return -1;
    if (b.Kind == NumKind::Signed && b.I < 0) return 1;
    const std::uint64_t ua = a.Kind == NumKind::Unsigned ? a.U : static_cast<std::uint64_t>(a.I);
    const std::uint64_t ub = b.Kind == NumKind::Unsigned ? b.U : static_cast<std::uint64_t>(b.I);
    return cmp(ua, ub);
  }
  return cmp(a.I, b.I);
}

// Three-way comparison of two standard records that are neither Null, Empty nor arrays.
int CompareStandard(const TVarData& l, const TVarData& r) {
  const bool ls = IsStrType(l.VType), rs = IsStrType(r.VType);
  if (ls && rs) return Sign(AnsiCompareStr(TextOfStr(l), TextOfStr(r)));
  if (l.VType == varBoolean || r.VType == varBoolean) {
    // A Boolean beside a number does not enter this branch and is compared as -1 or 0. True
    // therefore equals the Integer -1 and is less than 1.
    if (ls || rs || (l.VType == varBoolean && r.VType == varBoolean)) {
      // Booleans order False before True; a text compares as the Boolean it reads as.
      TVarData lb = ZeroRecord(), rb = ZeroRecord();
      // Raises the cast error when the text does not read as a Boolean. The two temporary records
      // hold only Booleans, so they need no clearing.
      CastInto(lb, l, varBoolean);
      CastInto(rb, r, varBoolean);
      const int a = lb.VBoolean ? 1 : 0, b = rb.VBoolean ? 1 : 0;
      return a < b ? -1 : (a > b ? 1 : 0);
    }
  }
  Num a = ls ? Num{} : NumberOf(l);
  Num b = rs ? Num{} : NumberOf(r);
  // A text beside a number is always read as a double. "10" against the Integer 9 compares as 10
  // to 9 and is greater, while two strings are compared as text. A date is no exception: the text
  // must read as a number, and the date hook is not used.
  if (ls) {
    TVarData d = ZeroRecord();
    CastInto(d, l, varDouble);
    a.Kind = NumKind::Float;
    a.F = d.VDouble;
  }
  if (rs) {
    TVarData d = ZeroRecord();
    CastInto(d, r, varDouble);
    b.Kind = NumKind::Float;
    b.F = d.VDouble;
  }
  if (a.Kind == NumKind::None || b.Kind == NumKind::None) throw EVariantInvalidOpError(SInvalidVarOp);
  return CompareNumbers(a, b);
}

bool Evaluate(int c, TVarOp op) {
  switch (op) {
    case opCmpEQ: return c == 0;
    case opCmpNE: return c != 0;
    case opCmpLT: return c < 0;
    case opCmpLE: return c <= 0;
    case opCmpGT: return c > 0;
    case opCmpGE: return c >= 0;
    default: throw EVariantInvalidOpError(SInvalidVarOp);
  }
}

// The left operand's handler is asked first whether and to what type the other side should be
// converted, and the right one's only if the left is not custom or declines. If neither accepts,
// the operation is invalid.
bool CompareWithCustom(const TVarData& l, const TVarData& r, TVarOp op) {
  const bool lc = !(l.VType & varArray) && l.VType >= CFirstUserType;
  const bool rc = !(r.VType & varArray) && r.VType >= CFirstUserType;
  TVarType required = varEmpty;
  if (lc) {
    TCustomVariantType* handler = FindHandler(l.VType);
    if (!handler) throw EVariantBadVarTypeError(SVarBadType);
    if (handler->LeftPromotion(r, op, required)) {
      if (required == r.VType) return handler->CompareOp(l, r, op);
      // A Variant rather than a bare record: it starts Empty, as CastInto requires, and frees the
      // converted value even when CompareOp throws.
      Variant promoted;
      CastInto(promoted.Data(), r, required);
      return handler->CompareOp(l, promoted.Data(), op);
    }
  }
  if (rc) {
    TCustomVariantType* handler = FindHandler(r.VType);
    if (!handler) throw EVariantBadVarTypeError(SVarBadType);
    if (handler->RightPromotion(l, op, required)) {
      if (required == l.VType) return handler->CompareOp(l, r, op);
      Variant promoted;
      CastInto(promoted.Data(), l, required);
      // Only the left value is replaced; the operands keep their sides, so op needs no mirroring.
      return handler->CompareOp(promoted.Data(), r, op);
    }
  }
  throw EVariantInvalidOpError(SInvalidVarOp);
}

}  // namespace variants_impl

// ---- Variant ----

Variant::Variant() noexcept { variants_impl::ZeroData(data_); }

Variant::Variant(const Variant& other) {
  variants_impl::ZeroData(data_);
  variants_impl::CopyInto(data_, other.data_);
}

// The payload changes hands without a copy. Zeroing the source is what prevents both destructors
// from freeing it.
Variant::Variant(Variant&& other) noexcept : data_(other.data_) { variants_impl::ZeroData(other.data_); }

Variant& Variant::operator=(const Variant& other) {
  if (this != &other) {
    // The copy is made before the old value is cleared. If copying fails, or the old value is a
    // locked array, this variant stays as it was; a source that sits inside this variant's own
    // payload is also duplicated before that payload goes.
    Variant copy(other);
    variants_impl::ClearData(data_);
    data_ = copy.Release();
  }
  return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
  if (this != &other) {
    try {
      variants_impl::ClearData(data_);
    } catch (...) {
      // ClearData may throw on a locked array or from a handler, but a move must not. The old
      // payload is dropped regardless of its lock, unlike copy assignment, which passes the error
      // on.
      variants_impl::FreePayload(data_);
    }
    data_ = other.data_;
    variants_impl::ZeroData(other.data_);
  }
  return *this;
}

Variant::~Variant() {
  // A failure while releasing must not escape a destructor; the payload is still freed.
  try {
    // Arrays bypass ClearData because its lock test would throw; destruction frees the array
    // whether locked or not.
    if (data_.VType & varArray) {
      variants_impl::FreePayload(data_);
    } else {
      variants_impl::ClearData(data_);
    }
  } catch (...) {
    variants_impl::FreePayload(data_);
  }
}

// Hands the payload to the caller, who must free it or pass it on, for instance through Adopt.
TVarData Variant::Release() noexcept {
  const TVarData out = data_;
  variants_impl::ZeroData(data_);
  return out;
}

Variant Variant::FromInterface(const Ref<IInterface>& value) {
  Variant v;
  v.data_.VType = varUnknown;
  v.data_.VPointer = value.get();
  // The variant takes its own reference, matched by the _Release in FreePayload. A null interface
  // is kept as varUnknown with a null pointer, which FreePayload tolerates.
  if (value) value->_AddRef();
  return v;
}

Ref<IInterface> VarToInterface(const Variant& v) {
  // Any other type, Null and Empty included, yields a null reference instead of an error.
  if (v.VType() != varUnknown) return nullptr;
  return Ref<IInterface>(static_cast<IInterface*>(v.Data().VPointer));
}

// Takes over the payload without copying, so the caller must not free data or adopt it a second
// time.
Variant Variant::Adopt(const TVarData& data) noexcept {
  Variant v;
  v.data_ = data;
  return v;
}

Variant::Variant(bool value) : Variant() {
  data_.VType = varBoolean;
  data_.VBoolean = value ? -1 : 0;
}
Variant::Variant(std::int8_t value) : Variant() {
  data_.VType = varShortInt;
  data_.VShortInt = value;
}
Variant::Variant(std::uint8_t value) : Variant() {
  data_.VType = varByte;
  data_.VByte = value;
}
Variant::Variant(std::int16_t value) : Variant() {
  data_.VType = varSmallint;
  data_.VSmallInt = value;
}
Variant::Variant(std::uint16_t value) : Variant() {
  data_.VType = varWord;
  data_.VWord = value;
}
Variant::Variant(int value) : Variant() {
  data_.VType = varInteger;
  data_.VInteger = value;
}
Variant::Variant(unsigned value) : Variant() {
  data_.VType = varLongWord;
  data_.VLongWord = value;
}
// long maps to Int64 even where the compiler makes it 32 bits wide, so the variant type does not
// depend on the platform.
Variant::Variant(long value) : Variant() {
  data_.VType = varInt64;
  data_.VInt64 = value;
}
Variant::Variant(long long value) : Variant() {
  data_.VType = varInt64;
  data_.VInt64 = value;
}
Variant::Variant(unsigned long value) : Variant() {
  data_.VType = varUInt64;
  data_.VUInt64 = value;
}
Variant::Variant(unsigned long long value) : Variant() {
  data_.VType = varUInt64;
  data_.VUInt64 = value;
}
Variant::Variant(float value) : Variant() {
  data_.VType = varSingle;
  data_.VSingle = value;
}
Variant::Variant(double value) : Variant() {
  data_.VType = varDouble;
  data_.VDouble = value;
}
Variant::Variant(Currency value) : Variant() {
  data_.VType = varCurrency;
  data_.VCurrency = value.Scaled;
}
Variant::Variant(const String& value) : Variant() { variants_impl::SetUString(data_, varUString, value); }
Variant::Variant(StringView value) : Variant() { variants_impl::SetUString(data_, varUString, String(value)); }
Variant::Variant(const char16_t* value) : Variant() {
  // A null pointer becomes an empty string, not a Null or Empty variant.
  variants_impl::SetUString(data_, varUString, value ? String(value) : String());
}

Variant Variant::FromDate(double value) {
  Variant v;
  v.data_.VType = varDate;
  v.data_.VDate = value;
  return v;
}
Variant Variant::FromOleStr(StringView value) {
  Variant v;
  variants_impl::SetUString(v.data_, varOleStr, String(value));
  return v;
}
Variant Variant::FromStrArg(StringView value) {
  Variant v;
  variants_impl::SetUString(v.data_, varStrArg, String(value));
  return v;
}
Variant Variant::FromAnsi(StringView text, std::uint16_t codePage) {
  Variant v;
  variants_impl::SetAnsi(v.data_, variants_impl::AnsiEncode(text, codePage), codePage);
  return v;
}
// The bytes are stored as given and only labelled with the code page, whereas FromAnsi encodes its
// text first.
Variant Variant::FromAnsiBytes(std::string bytes, std::uint16_t codePage) {
  Variant v;
  variants_impl::SetAnsi(v.data_, std::move(bytes), codePage);
  return v;
}

Variant Unassigned() { return Variant(); }
Variant Null() {
  Variant v;
  v.Data().VType = varNull;
  return v;
}

// ---- queries ----

TVarType VarType(const Variant& v) { return v.VType(); }
bool VarIsType(const Variant& v, TVarType type) { return v.VType() == type; }
bool VarIsEmpty(const Variant& v) { return v.VType() == varEmpty; }
bool VarIsNull(const Variant& v) { return v.VType() == varNull; }
bool VarIsArray(const Variant& v) { return (v.VType() & varArray) != 0; }
bool VarIsStr(const Variant& v) { return variants_impl::IsStrType(v.VType()); }
bool VarIsCustom(const Variant& v) { return !(v.VType() & varArray) && v.VType() >= CFirstUserType; }

// Null does not count as clear. For a custom type the handler decides, and without a registered
// handler the answer is false.
bool VarIsClear(const Variant& v) {
  if (v.VType() == varEmpty) return true;
  if (VarIsCustom(v)) {
    if (TCustomVariantType* handler = variants_impl::FindHandler(v.VType())) return handler->IsClear(v.Data());
  }
  return false;
}

bool VarIsOrdinal(const Variant& v) {
  switch (v.VType()) {
    case varSmallint: case varInteger: case varBoolean: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: case varUInt64:
      return true;
    default:
      return false;
  }
}

// Dates and Currency count as floating here and Booleans as ordinal, so VarIsNumeric is true for
// all three.
bool VarIsFloat(const Variant& v) {
  const TVarType t = v.VType();
  return t == varSingle || t == varDouble || t == varDate || t == varCurrency;
}

bool VarIsNumeric(const Variant& v) { return VarIsOrdinal(v) || VarIsFloat(v); }

String VarTypeAsText(TVarType type) {
  // Indexed by the type code itself, so the order must follow the codes; the entry at 15 fills a
  // gap to keep ShortInt at 16. UInt64 is the last entry, which the bound below relies on.
  static const char16_t* const kNames[] = {
      u"Empty", u"Null", u"Smallint", u"Integer", u"Single", u"Double", u"Currency", u"Date", u"OleStr",
      u"Dispatch", u"Error", u"Boolean", u"Variant", u"Unknown", u"Decimal", u"$000F", u"ShortInt", u"Byte",
      u"Word", u"Cardinal", u"Int64", u"UInt64"};
  const TVarType base = type & varTypeMask;
  String text;
  if (base <= varUInt64) {
    text = kNames[base];
  } else if (base == varString) {
    text = u"String";
  } else if (base == varAny) {
    text = u"Any";
  } else if (base == varUString) {
    text = u"UnicodeString";
  } else if (TCustomVariantType* handler = variants_impl::FindHandler(base)) {
    // Drops the first character of the class name, so a class TFoo is shown as Foo.
    text = handler->ClassName().substr(1);
  } else {
    text = u"$" + IntToHex(base, 4);
  }
  // The prefixes are added from the inside out: an Integer code with both flags reads as "ByRef
  // Array Integer".
  if (type & varArray) text = u"Array " + text;
  if (type & varByRef) text = u"ByRef " + text;
  return text;
}

// ---- clearing, copying, casting ----

void VarClear(Variant& v) { variants_impl::ClearData(v.Data()); }

void VarCopy(Variant& dest, const Variant& source) { dest = source; }

void VarCast(Variant& dest, const Variant& source, TVarType type) {
  // Casting into a temporary leaves dest unchanged if the conversion fails, and lets dest and
  // source be the same variant.
  Variant result;
  variants_impl::CastInto(result.Data(), source.Data(), type);
  dest = std::move(result);
}

Variant VarAsType(const Variant& v, TVarType type) {
  Variant result;
  variants_impl::CastInto(result.Data(), v.Data(), type);
  return result;
}

// VarAsType returns exactly the requested type or throws, so each of these functions can read its
// field directly. Empty gives 0 or False, but Null raises the cast error.
int VarToInteger(const Variant& v) { return VarAsType(v, varInteger).Data().VInteger; }
std::int64_t VarToInt64(const Variant& v) { return VarAsType(v, varInt64).Data().VInt64; }
double VarToDouble(const Variant& v) { return VarAsType(v, varDouble).Data().VDouble; }
Currency VarToCurrency(const Variant& v) { return Currency::FromScaled(VarAsType(v, varCurrency).Data().VCurrency); }
bool VarToBoolean(const Variant& v) { return VarAsType(v, varBoolean).Data().VBoolean != 0; }
double VarToDateTime(const Variant& v) { return VarAsType(v, varDate).Data().VDate; }

String VarToStr(const Variant& v) { return VarToStrDef(v, StringView()); }

String VarToStrDef(const Variant& v, StringView defaultValue) {
  // Null and Empty are caught before the cast, which would raise an error for Null and turn Empty
  // into an empty text instead of the default.
  if (v.VType() == varNull || v.VType() == varEmpty) return String(defaultValue);
  if (variants_impl::IsUtf16StrType(v.VType())) return *static_cast<const String*>(v.Data().VUString);
  return *static_cast<const String*>(VarAsType(v, varUString).Data().VUString);
}

std::string VarToAnsiBytes(const Variant& v, std::uint16_t codePage) {
  if (v.VType() == varString) {
    const auto& a = *static_cast<const variants_impl::AnsiPayload*>(v.Data().VString);
    // With matching code pages the stored bytes are returned as they are. Otherwise the value goes
    // through UTF-16, and Null or Empty gives no bytes.
    if (a.CodePage == codePage) return a.Bytes;
  }
  return variants_impl::AnsiEncode(VarToStr(v), codePage);
}

// ---- comparison ----

bool VarCompareOp(const Variant& left, const Variant& right, TVarOp op) {
  const TVarData& l = left.Data();
  const TVarData& r = right.Data();
  // Relies on the enumeration placing the comparison operators last, so that everything below
  // opCmpEQ is arithmetic or logic.
  if (op < opCmpEQ) throw EVariantInvalidOpError(SInvalidVarOp);
  // Custom types come before the Null and Empty rules, so their handlers also decide comparisons
  // with those values.
  if (VarIsCustom(left) || VarIsCustom(right)) return variants_impl::CompareWithCustom(l, r, op);
  if ((l.VType & varArray) || (r.VType & varArray)) throw EVariantInvalidOpError(SInvalidVarOp);
  // Null is equal only to Null and smaller than any value.
  if (l.VType == varNull || r.VType == varNull) {
    // Null maps to 0 and any other value to 1, so the difference is the three-way result: Null
    // against 5 gives 0 - 1 = -1, and Null against Null gives 0.
    const int a = l.VType == varNull ? 0 : 1, b = r.VType == varNull ? 0 : 1;
    return variants_impl::Evaluate(a - b, op);
  }
  if (l.VType == varEmpty && r.VType == varEmpty) return variants_impl::Evaluate(0, op);
  if (l.VType == varEmpty || r.VType == varEmpty) {
    // Empty stands for the zero of the other side: the empty text or the number 0.
    const TVarData& other = l.VType == varEmpty ? r : l;
    const Variant zero = variants_impl::IsStrType(other.VType) ? Variant(String()) : Variant(0);
    return l.VType == varEmpty ? variants_impl::Evaluate(variants_impl::CompareStandard(zero.Data(), r), op)
                               : variants_impl::Evaluate(variants_impl::CompareStandard(l, zero.Data()), op);
  }
  return variants_impl::Evaluate(variants_impl::CompareStandard(l, r), op);
}

// Stricter than VarCompareOp: Empty and Null each equal only their own kind, and against anything
// else the answer is vrNotEqual with no order given. Empty against 0 is vrNotEqual here, while
// VarCompareOp finds them equal.
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b) {
  if (a.VType() == varEmpty) return b.VType() == varEmpty ? vrEqual : vrNotEqual;
  if (a.VType() == varNull) return b.VType() == varNull ? vrEqual : vrNotEqual;
  if (b.VType() == varEmpty || b.VType() == varNull) return vrNotEqual;
  if (VarCompareOp(a, b, opCmpEQ)) return vrEqual;
  return VarCompareOp(a, b, opCmpLT) ? vrLessThan : vrGreaterThan;
}

bool VarSameValue(const Variant& a, const Variant& b) { return VarCompareValue(a, b) == vrEqual; }

bool operator==(const Variant& a, const Variant& b) { return VarCompareOp(a, b, opCmpEQ); }
bool operator!=(const Variant& a, const Variant& b) { return VarCompareOp(a, b, opCmpNE); }
bool operator<(const Variant& a, const Variant& b) { return VarCompareOp(a, b, opCmpLT); }
bool operator<=(const Variant& a, const Variant& b) { return VarCompareOp(a, b, opCmpLE); }
bool operator>(const Variant& a, const Variant& b) { return VarCompareOp(a, b, opCmpGT); }
bool operator>=(const Variant& a, const Variant& b) { return VarCompareOp(a, b, opCmpGE); }

// Replaces both hooks together. Passing null for one switches that direction off, and its casts
// raise the conversion error again.
void SetVariantDateTextHandlers(TVarDateToStrFunc toText, TVarStrToDateFunc fromText) {
  variants_impl::gDateToStr = toText;
  variants_impl::gStrToDate = fromText;
}

}  // namespace kx
