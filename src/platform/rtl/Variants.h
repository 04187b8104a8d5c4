// The platform's Variant: a 24-byte tagged record (type word, three reserved words, 16 bytes of
// data) with the platform's type codes, conversions and their errors, comparison, variant arrays
// and custom variant types. Code that reads or writes the raw record (bit copies, hashing, custom
// types that lay out their own fields) sees exactly that layout through TVarData.
//
// What the Linux build answers differently: 8-bit strings convert through ICU with '?' for
// characters the code page cannot hold; string comparison uses the fixed sk_SK collation; date
// text goes through the handlers that the date unit installs (SetVariantDateTextHandlers) and is
// a cast error until then. Error payloads are not carried, and dispatch references are a custom
// type of their own (Dispatch.h); an interface (varUnknown) holds one counted reference, which
// copies count and clearing releases, and converts to no other type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/rtl/Currency.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Interfaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

using TVarType = std::uint16_t;

// Type codes of the platform.
inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;
inline constexpr TVarType varInteger = 0x0003;
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;
inline constexpr TVarType varDate = 0x0007;
inline constexpr TVarType varOleStr = 0x0008;
inline constexpr TVarType varDispatch = 0x0009;
inline constexpr TVarType varError = 0x000A;
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varVariant = 0x000C;
inline constexpr TVarType varUnknown = 0x000D;
inline constexpr TVarType varShortInt = 0x0010;
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varWord = 0x0012;
inline constexpr TVarType varLongWord = 0x0013;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varUInt64 = 0x0015;
inline constexpr TVarType varStrArg = 0x0048;
inline constexpr TVarType varString = 0x0100;   // 8-bit string with its code page
inline constexpr TVarType varAny = 0x0101;
inline constexpr TVarType varUString = 0x0102;  // UTF-16 string
inline constexpr TVarType varTypeMask = 0x0FFF;
inline constexpr TVarType varArray = 0x2000;
inline constexpr TVarType varByRef = 0x4000;
// Custom variant types get codes from here on, in the order they are registered.
inline constexpr TVarType CFirstUserType = 0x010F;

// The code page of 8-bit strings made from text (the process default after start-up).
inline constexpr std::uint16_t kVariantAnsiCodePage = 1250;

// Messages of the platform's variant errors, byte for byte.
inline constexpr StringView SInvalidVarCast = u"Invalid variant type conversion";
inline constexpr StringView SInvalidVarOp = u"Invalid variant operation";
inline constexpr StringView SVarTypeCouldNotConvert = u"Could not convert variant of type (%s) into type (%s)";
inline constexpr StringView SVarTypeConvertOverflow = u"Overflow while converting variant of type (%s) into type (%s)";
inline constexpr StringView SVarOverflow = u"Variant overflow";
inline constexpr StringView SVarInvalid = u"Invalid argument";
inline constexpr StringView SVarBadType = u"Invalid variant type";
inline constexpr StringView SVarNotImplemented = u"Operation not supported";
inline constexpr StringView SVarArrayBounds = u"Variant or safe array index out of bounds";
inline constexpr StringView SVarArrayLocked = u"Variant or safe array is locked";
inline constexpr StringView SVarArrayCreate = u"Error creating variant or safe array";
inline constexpr StringView SVarNotArray = u"Variant is not an array";
inline constexpr StringView SVarTypeTooManyCustom = u"Too many custom variant types have been registered";

KX_EXCEPTION_CLASS(EVariantError, Exception);
KX_EXCEPTION_CLASS(EVariantInvalidOpError, EVariantError);
KX_EXCEPTION_CLASS(EVariantTypeCastError, EVariantError);
KX_EXCEPTION_CLASS(EVariantOverflowError, EVariantError);
KX_EXCEPTION_CLASS(EVariantInvalidArgError, EVariantError);
KX_EXCEPTION_CLASS(EVariantBadVarTypeError, EVariantError);
KX_EXCEPTION_CLASS(EVariantBadIndexError, EVariantError);
KX_EXCEPTION_CLASS(EVariantArrayLockedError, EVariantError);
KX_EXCEPTION_CLASS(EVariantNotAnArrayError, EVariantError);
KX_EXCEPTION_CLASS(EVariantArrayCreateError, EVariantError);
KX_EXCEPTION_CLASS(EVariantNotImplError, EVariantError);

// The raw record. Standard types keep their value at offset 8; a custom type may use every byte
// after the type word as it likes (Bytes()). Managed payloads (strings, arrays) are owned through
// the pointers here and released by clearing the Variant that holds the record.
struct TVarData {
  TVarType VType;
  std::uint16_t Reserved1;
  std::uint16_t Reserved2;
  std::uint16_t Reserved3;
  union {
    std::int16_t VSmallInt;
    std::int32_t VInteger;
    float VSingle;
    double VDouble;
    std::int64_t VCurrency;  // value × 10,000
    double VDate;            // days since 30 December 1899
    std::int16_t VBoolean;   // 0 or -1
    std::int8_t VShortInt;
    std::uint8_t VByte;
    std::uint16_t VWord;
    std::uint32_t VLongWord;
    std::int64_t VInt64;
    std::uint64_t VUInt64;
    void* VString;   // 8-bit string payload
    void* VUString;  // UTF-16 string payload (varUString, varOleStr, varStrArg)
    void* VArray;    // array payload
    void* VPointer;
    unsigned char VData[16];
  };

  unsigned char* Bytes() { return reinterpret_cast<unsigned char*>(this); }
  const unsigned char* Bytes() const { return reinterpret_cast<const unsigned char*>(this); }
};
static_assert(sizeof(TVarData) == 24, "the platform's variant record is 24 bytes");

enum TVarOp {
  opAdd, opSubtract, opMultiply, opDivide, opIntDivide, opModulus, opShiftLeft, opShiftRight,
  opAnd, opOr, opXor, opCompare, opNegate, opNot, opCmpEQ, opCmpNE, opCmpLT, opCmpLE, opCmpGT, opCmpGE
};

enum TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };

// Result of a custom type's Compare: the three-way answer of the platform.
enum TVarCompareResult { crLessThan, crEqual, crGreaterThan };

class Variant {
 public:
  Variant() noexcept;
  Variant(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(const Variant& other);
  Variant& operator=(Variant&& other) noexcept;
  ~Variant();

  Variant(bool value);
  Variant(std::int8_t value);     // varShortInt
  Variant(std::uint8_t value);    // varByte
  Variant(std::int16_t value);    // varSmallint
  Variant(std::uint16_t value);   // varWord
  Variant(int value);             // varInteger
  Variant(unsigned value);        // varLongWord
  Variant(long value);            // varInt64
  Variant(long long value);       // varInt64
  Variant(unsigned long value);   // varUInt64
  Variant(unsigned long long value);
  Variant(float value);           // varSingle
  Variant(double value);          // varDouble
  Variant(Currency value);        // varCurrency
  Variant(const String& value);   // varUString
  Variant(StringView value);
  Variant(const char16_t* value);
  // Narrow text has no code page: use FromAnsi or FromAnsiBytes.
  Variant(const char*) = delete;
  Variant(char) = delete;

  static Variant FromDate(double value);
  static Variant FromOleStr(StringView value);
  static Variant FromStrArg(StringView value);
  // An 8-bit string: the text encoded in the code page, or bytes already in it.
  static Variant FromAnsi(StringView text, std::uint16_t codePage = kVariantAnsiCodePage);
  static Variant FromAnsiBytes(std::string bytes, std::uint16_t codePage = kVariantAnsiCodePage);
  // An interface variant (varUnknown) with a reference of its own to the interface (nil allowed).
  static Variant FromInterface(const Ref<IInterface>& value);
  // Takes over a record as it stands, without copying its payload (no reference is counted).
  static Variant Adopt(const TVarData& data) noexcept;

  TVarType VType() const { return data_.VType; }
  // The raw record; a copy of it is a bit copy that counts no reference.
  const TVarData& Data() const { return data_; }
  TVarData& Data() { return data_; }
  // Gives up the record without releasing its payload; the Variant is left empty.
  TVarData Release() noexcept;

 private:
  TVarData data_;
};

Variant Unassigned();
Variant Null();

// Type queries.
TVarType VarType(const Variant& v);
bool VarIsType(const Variant& v, TVarType type);
bool VarIsEmpty(const Variant& v);
bool VarIsNull(const Variant& v);
bool VarIsClear(const Variant& v);
bool VarIsArray(const Variant& v);
bool VarIsStr(const Variant& v);
bool VarIsOrdinal(const Variant& v);
bool VarIsFloat(const Variant& v);
bool VarIsNumeric(const Variant& v);
bool VarIsCustom(const Variant& v);
// "Integer", "UnicodeString", "Array Byte", ...; a custom type by its class name without the "T".
String VarTypeAsText(TVarType type);

// Clearing, copying and casting. VarCast and VarAsType raise EVariantTypeCastError when the
// value has no form in the target type and EVariantOverflowError when it does not fit.
void VarClear(Variant& v);
void VarCopy(Variant& dest, const Variant& source);
void VarCast(Variant& dest, const Variant& source, TVarType type);
Variant VarAsType(const Variant& v, TVarType type);

// Typed reads through the conversions.
int VarToInteger(const Variant& v);
std::int64_t VarToInt64(const Variant& v);
double VarToDouble(const Variant& v);
Currency VarToCurrency(const Variant& v);
bool VarToBoolean(const Variant& v);
double VarToDateTime(const Variant& v);
// The interface of an interface variant, with a reference for the caller; nil for any other type.
Ref<IInterface> VarToInterface(const Variant& v);
// Text of a variant; Null and Empty give the empty text.
String VarToStr(const Variant& v);
String VarToStrDef(const Variant& v, StringView defaultValue);
// The bytes and code page of an 8-bit string variant (other types are converted first).
std::string VarToAnsiBytes(const Variant& v, std::uint16_t codePage = kVariantAnsiCodePage);

// Comparison. VarCompareValue: Empty equals only Empty and Null only Null, either against
// anything else is vrNotEqual; other values compare by the operator rules. The operators treat
// Null as smaller than every value and equal to Null, and Empty as the zero of the other side.
// Arrays cannot be compared (EVariantInvalidOpError); text compares with the sk_SK collation.
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b);
bool VarSameValue(const Variant& a, const Variant& b);
bool VarCompareOp(const Variant& left, const Variant& right, TVarOp op);
bool operator==(const Variant& a, const Variant& b);
bool operator!=(const Variant& a, const Variant& b);
bool operator<(const Variant& a, const Variant& b);
bool operator<=(const Variant& a, const Variant& b);
bool operator>(const Variant& a, const Variant& b);
bool operator>=(const Variant& a, const Variant& b);

// Variant arrays. Bounds come in pairs (low, high) per dimension; high = low - 1 makes an empty
// dimension. Element types: the numeric types, Boolean, Date, Currency, OleStr and Variant.
Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType elementType);
Variant VarArrayCreate(const std::vector<int>& bounds, TVarType elementType);
// A one-dimensional array of variants with bounds 0 to count - 1.
Variant VarArrayOf(std::initializer_list<Variant> values);
Variant VarArrayOf(const std::vector<Variant>& values);
int VarArrayDimCount(const Variant& a);  // 0 for a value that is not an array
int VarArrayLowBound(const Variant& a, int dim);   // dim counts from 1
int VarArrayHighBound(const Variant& a, int dim);
void VarArrayRedim(Variant& a, int highBound);     // resizes the last dimension, keeps the data
Variant VarArrayGet(const Variant& a, std::initializer_list<int> indices);
void VarArrayPut(Variant& a, const Variant& value, std::initializer_list<int> indices);
// The element storage, first index fastest: bytes for a byte array, TVarData records for an
// array of variants or strings. While locked the array cannot be resized or cleared.
void* VarArrayLock(Variant& a);
void VarArrayUnlock(Variant& a);

// Custom variant types. An instance registers itself under the next free code on construction
// and gives the code up on destruction (the code is not handed out again). The Variant machinery
// calls Copy for every copy, Clear for every clear, CastTo for conversions out of the type, Cast
// for conversions into it, and the promotions and CompareOp for comparisons with the type on
// either side. Dest records passed to Copy, Cast and CastTo are empty.
class TCustomVariantType {
 public:
  TCustomVariantType();
  virtual ~TCustomVariantType();
  TCustomVariantType(const TCustomVariantType&) = delete;
  TCustomVariantType& operator=(const TCustomVariantType&) = delete;

  TVarType VarType() const { return varType_; }
  virtual String ClassName() const { return u"TCustomVariantType"; }

  virtual bool IsClear(const TVarData& v) const;
  virtual void Cast(TVarData& dest, const TVarData& source);
  virtual void CastTo(TVarData& dest, const TVarData& source, TVarType varType);
  virtual void Clear(TVarData& v) = 0;
  virtual void Copy(TVarData& dest, const TVarData& source, bool indirect) = 0;
  // May the other operand take part in Operation, and as which type (own type: no conversion)?
  virtual bool LeftPromotion(const TVarData& v, TVarOp operation, TVarType& requiredVarType);
  virtual bool RightPromotion(const TVarData& v, TVarOp operation, TVarType& requiredVarType);
  virtual bool CompareOp(const TVarData& left, const TVarData& right, TVarOp operation);
  virtual void Compare(const TVarData& left, const TVarData& right, TVarCompareResult& relationship);

 protected:
  [[noreturn]] static void RaiseCastError();
  [[noreturn]] static void RaiseInvalidOp();
  // Record helpers over the Variant machinery: dest is cleared first where it says so.
  static void VarDataInit(TVarData& v);
  static void VarDataClear(TVarData& v);
  static void VarDataCopy(TVarData& dest, const TVarData& source);
  static void VarDataCastTo(TVarData& dest, const TVarData& source, TVarType varType);

 private:
  TVarType varType_;
};

// The handler registered for a type code, or nullptr.
TCustomVariantType* FindCustomVariantType(TVarType type);

// Date text, supplied by the date unit: DateTimeToStr, and a strict StrToDateTime that answers
// false for text that is not a date. Without handlers date text is a cast error.
using TVarDateToStrFunc = String (*)(double value);
using TVarStrToDateFunc = bool (*)(StringView text, double& value);
void SetVariantDateTextHandlers(TVarDateToStrFunc toText, TVarStrToDateFunc fromText);

}  // namespace kx
