/*
 * Reads and writes the tagged values of the object stream: one tag byte, then a little-endian
 * payload whose form the tag decides. The writer picks a compact form for integers and strings,
 * and the reader accepts wider choices than the writer makes, such as an integer where a float is
 * asked for. Floats travel as 80-bit extended values, so two conversion functions work on the raw
 * bits. A wrong tag raises an invalid property value error, while a length that does not fit the
 * stream raises a read error.
 */
#include "persist/uKxObjectStream.h"

#include <bit>
#include <limits>
#include <string>

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"

namespace kx {

namespace {

constexpr std::uint64_t kSignBit = std::uint64_t(1) << 63;
constexpr std::uint64_t kFraction52 = (std::uint64_t(1) << 52) - 1;
constexpr std::uint64_t kQuietNaN = std::uint64_t(1) << 51;
constexpr std::uint64_t kExponentAllOnes = std::uint64_t(0x7FF) << 52;

// Starts at the last byte and shifts upwards, so the result does not depend on the host's byte
// order. The bytes 34 12 give 0x1234, with the upper bits zero; callers cast to a signed type
// where the sign matters.
std::uint64_t LoadLE(const std::uint8_t* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

// Stores the low count bytes and drops the rest, which also shortens a negative two's complement
// number correctly when it fits.
void StoreLE(std::uint8_t* bytes, std::uint64_t value, int count) {
  for (int i = 0; i < count; ++i) {
    bytes[i] = static_cast<std::uint8_t>(value);
    value >>= 8;
  }
}

[[noreturn]] void ReadError() { throw EReadError(SReadError); }

}  // namespace

// Exact for finite numbers, because the extended format has more exponent and fraction bits than a
// double. Its top mantissa bit is stored explicitly, so it must be set here for normal values. For
// 1.0 the biased exponent is 1023, which gives mantissa 2^63 and exponent 16383.
TExtended80 DoubleToExtended80(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & kFraction52;
  std::uint64_t mantissa = 0;
  int exponent = 0;
  if (biased == 0x7FF) {
    exponent = 0x7FFF;
    // Infinity and NaN need the integer bit as well, since Extended80ToDouble refuses them without
    // it.
    mantissa = kSignBit | (fraction << 11);
  } else if (biased == 0) {
    if (fraction != 0) {
      // A subnormal double is a normal extended: the wider exponent takes up the leading zeros.
      const int shift = std::countl_zero(fraction);
      mantissa = fraction << shift;
      // The smallest subnormal, 2^-1074, has fraction 1 and shift 63, so the exponent becomes
      // 15309, which is 16383 - 1074.
      exponent = 15372 - shift;
    }
  } else {
    mantissa = kSignBit | (fraction << 11);
    exponent = biased - 1023 + 16383;
  }
  TExtended80 result{};
  StoreLE(result.data(), mantissa, 8);
  // The sign sits in bit 15, above the 15-bit exponent, and is kept for zero too.
  StoreLE(result.data() + 8, static_cast<std::uint64_t>(exponent) | ((bits >> 63) << 15), 2);
  return result;
}

// Rounds to the nearest double, with ties going to the even one. Values too large for a double and
// encodings without the required integer bit raise an error, while values too small become zero
// with their sign kept.
double Extended80ToDouble(const TExtended80& value) {
  std::uint64_t mantissa = LoadLE(value.data(), 8);
  const auto signAndExponent = static_cast<std::uint16_t>(LoadLE(value.data() + 8, 2));
  const std::uint64_t sign = (signAndExponent & 0x8000) != 0 ? kSignBit : 0;
  const int exponent = signAndExponent & 0x7FFF;
  const bool integerBit = (mantissa & kSignBit) != 0;
  auto invalid = [] { throw EReadError(SInvalidPropertyValue); };

  if (exponent == 0x7FFF) {
    if (!integerBit) invalid();
    const std::uint64_t fraction = mantissa & ~kSignBit;
    if (fraction == 0) return std::bit_cast<double>(sign | kExponentAllOnes);
    // A NaN keeps the payload bits a double has room for, and stays a NaN.
    std::uint64_t payload = fraction >> 11;
    // An all-zero payload would turn the NaN into infinity.
    if (payload == 0) payload = kQuietNaN;
    return std::bit_cast<double>(sign | kExponentAllOnes | payload);
  }
  if (exponent != 0 && !integerBit) invalid();
  if (mantissa == 0) return std::bit_cast<double>(sign);

  // value = mantissa * 2^(exponent - 16383 - 63); exponent 0 scales as 1 (denormal).
  const int leading = std::countl_zero(mantissa);
  // Moves the top set bit to bit 63, so that denormal input takes the same path as normal input;
  // the exponent is lowered by the same count.
  mantissa <<= leading;
  const int unbiased = (exponent == 0 ? 1 : exponent) - 16383 - leading;  // of the top bit
  if (unbiased > 1023) invalid();

  std::uint64_t result = 0;
  std::uint64_t rest = 0;
  std::uint64_t half = 0;
  int biased = 0;
  if (unbiased >= -1022) {
    // Keeps 53 bits, the leading one included. The 11 bits cut off decide the rounding, and 0x400
    // is exactly half a unit.
    result = mantissa >> 11;
    rest = mantissa & 0x7FF;
    half = 0x400;
    biased = unbiased + 1023;
  } else {
    // The result counts units of 2^-1074. A top bit at 2^-1023 gives shift 12, one more than for
    // normal numbers, and each further step down loses one more bit.
    const int shift = -1011 - unbiased;  // 12 and more
    // Below 2^-1075, half the smallest subnormal, everything rounds to zero.
    if (shift > 64) return std::bit_cast<double>(sign);
    // Shifting a 64-bit value by 64 is undefined, so this case is set apart. The result stays 0
    // and the whole mantissa is the remainder: exactly 2^-1075 is a tie and goes to the even 0,
    // anything above rounds up to the smallest subnormal.
    if (shift == 64) {
      rest = mantissa;
    } else {
      result = mantissa >> shift;
      rest = mantissa & ((std::uint64_t(1) << shift) - 1);
    }
    half = std::uint64_t(1) << (shift - 1);
  }
  if (rest > half || (rest == half && (result & 1) != 0)) ++result;
  if (biased == 0) return std::bit_cast<double>(sign | result);  // a carry into bit 52 is the smallest normal
  // Rounding up a mantissa of 53 ones carries into bit 53; halving it and raising the exponent
  // keeps the value.
  if ((result >> 53) != 0) {
    result >>= 1;
    ++biased;
  }
  // Checked after rounding, because a value just under 2^1024 may only now have reached it.
  if (biased > 2046) invalid();
  return std::bit_cast<double>(sign | (static_cast<std::uint64_t>(biased) << 52) | (result & kFraction52));
}

// ---------------------------------------------------------------------------------------------
// Reader

void TKxReaderDcc::PropValueError() { throw EReadError(SInvalidPropertyValue); }

TValueType TKxReaderDcc::ReadValue() {
  std::uint8_t tag = 0;
  Read(&tag, 1);
  return static_cast<TValueType>(tag);
}

TValueType TKxReaderDcc::NextValue() {
  const TValueType tag = ReadValue();
  --bufPos_;  // the byte just taken came from the buffer
  return tag;
}

void TKxReaderDcc::CheckValue(TValueType Value) {
  if (ReadValue() != Value) PropValueError();
}

// Only peeks, so the end mark is still unread and the caller has to take it from the stream.
bool TKxReaderDcc::EndOfList() { return NextValue() == vaNull; }

std::int64_t TKxReaderDcc::BytesLeft() { return Stream().Size() - Position(); }

std::int64_t TKxReaderDcc::ReadIntegerPayload(TValueType AType) {
  std::uint8_t bytes[8];
  switch (AType) {
    case vaInt8:
      Read(bytes, 1);
      // The cast to the narrow signed type extends the sign: byte 0xFE becomes -2, not 254.
      return static_cast<std::int8_t>(bytes[0]);
    case vaInt16:
      Read(bytes, 2);
      return static_cast<std::int16_t>(LoadLE(bytes, 2));
    case vaInt32:
      Read(bytes, 4);
      return static_cast<std::int32_t>(LoadLE(bytes, 4));
    case vaInt64:
      Read(bytes, 8);
      return static_cast<std::int64_t>(LoadLE(bytes, 8));
    default:
      PropValueError();
  }
}

std::int32_t TKxReaderDcc::ReadInteger() {
  const TValueType tag = ReadValue();
  // A 64-bit tag is refused even when its value is small, so the cast below loses nothing.
  if (tag != vaInt8 && tag != vaInt16 && tag != vaInt32) PropValueError();
  return static_cast<std::int32_t>(ReadIntegerPayload(tag));
}

// Takes all four widths, as the 64-bit WriteInteger stores small values in the shorter forms.
std::int64_t TKxReaderDcc::ReadInt64() { return ReadIntegerPayload(ReadValue()); }

bool TKxReaderDcc::ReadBoolean() {
  switch (ReadValue()) {
    case vaFalse:
      return false;
    case vaTrue:
      return true;
    default:
      PropValueError();
  }
}

double TKxReaderDcc::ReadFloat() {
  const TValueType tag = ReadValue();
  switch (tag) {
    case vaExtended: {
      TExtended80 extended;
      Read(extended.data(), 10);
      return Extended80ToDouble(extended);
    }
    case vaDouble: {
      std::uint8_t bytes[8];
      Read(bytes, 8);
      return std::bit_cast<double>(LoadLE(bytes, 8));
    }
    default:
      // Integer tags are accepted as floats; beyond 2^53 the conversion may round.
      return static_cast<double>(ReadIntegerPayload(tag));
  }
}

TDateTime TKxReaderDcc::ReadDate() {
  CheckValue(vaDate);
  std::uint8_t bytes[8];
  Read(bytes, 8);
  return std::bit_cast<double>(LoadLE(bytes, 8));
}

// Reads a count of items, not bytes. The check comes before callers size their buffers, so a
// damaged count cannot ask for a huge allocation, and the product is taken in 64 bits because a
// large count times 2 would overflow 32.
std::int32_t TKxReaderDcc::ReadLength(int AItemSize) {
  std::uint8_t bytes[4];
  Read(bytes, 4);
  const auto length = static_cast<std::int32_t>(LoadLE(bytes, 4));
  if (length < 0 || static_cast<std::int64_t>(length) * AItemSize > BytesLeft()) ReadError();
  return length;
}

String TKxReaderDcc::ReadString() {
  const TValueType tag = ReadValue();
  std::string bytes;
  switch (tag) {
    case vaString: {
      std::uint8_t length = 0;
      Read(&length, 1);
      // A one-byte length is at most 255, so it goes without the check against the bytes left.
      bytes.resize(length);
      break;
    }
    case vaLString:
    case vaUTF8String:
      bytes.resize(static_cast<std::size_t>(ReadLength(1)));
      break;
    case vaWString:
      bytes.resize(static_cast<std::size_t>(ReadLength(2)) * 2);
      break;
    default:
      PropValueError();
  }
  Read(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  switch (tag) {
    case vaUTF8String:
      return Utf8ToString(bytes);
    case vaWString: {
      String text(bytes.size() / 2, u'\0');
      for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                        (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
      }
      return text;
    }
    default:
      // The short and long forms are read in the system's ANSI code page; WriteString uses them
      // only for 7-bit text.
      return AnsiBytesToString(bytes, CP_ACP);
  }
}

// ---------------------------------------------------------------------------------------------
// Writer

void TKxWriterDcc::WriteValue(TValueType Value) {
  const auto tag = static_cast<std::uint8_t>(Value);
  Write(&tag, 1);
}

// Takes the shortest form that holds the value: 5 needs two bytes with its tag, while 200 is above
// 127 and takes three, the payload being C8 00.
void TKxWriterDcc::WriteInteger(std::int32_t Value) {
  std::uint8_t bytes[5];
  int size = 4;
  if (Value >= -128 && Value <= 127) {
    bytes[0] = vaInt8;
    size = 1;
  } else if (Value >= -32768 && Value <= 32767) {
    bytes[0] = vaInt16;
    size = 2;
  } else {
    bytes[0] = vaInt32;
  }
  StoreLE(bytes + 1, static_cast<std::uint64_t>(static_cast<std::int64_t>(Value)), size);
  Write(bytes, size + 1);
}

void TKxWriterDcc::WriteInteger(std::int64_t Value) {
  // Values in 32-bit range go through the shorter forms, so they can also be read back with
  // ReadInteger.
  if (Value >= std::numeric_limits<std::int32_t>::min() && Value <= std::numeric_limits<std::int32_t>::max()) {
    WriteInteger(static_cast<std::int32_t>(Value));
    return;
  }
  std::uint8_t bytes[9];
  bytes[0] = vaInt64;
  StoreLE(bytes + 1, static_cast<std::uint64_t>(Value), 8);
  Write(bytes, 9);
}

void TKxWriterDcc::WriteBoolean(bool Value) { WriteValue(Value ? vaTrue : vaFalse); }

void TKxWriterDcc::WriteFloat(double Value) {
  WriteValue(vaExtended);
  const TExtended80 extended = DoubleToExtended80(Value);
  Write(extended.data(), 10);
}

void TKxWriterDcc::WriteDate(TDateTime Value) {
  std::uint8_t bytes[9];
  bytes[0] = vaDate;
  StoreLE(bytes + 1, std::bit_cast<std::uint64_t>(Value), 8);
  Write(bytes, 9);
}

void TKxWriterDcc::WriteLength(std::size_t ALength) {
  // A length field holds at most 2^31 - 1; anything longer cannot be written truthfully.
  if (ALength > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) throw EWriteError(SWriteError);
  std::uint8_t bytes[4];
  StoreLE(bytes, ALength, 4);
  Write(bytes, 4);
}

void TKxWriterDcc::WriteString(StringView Value) {
  const std::string utf8 = StringToUtf8(Value);
  // The wide form wins when UTF-8 would save nothing. One accented letter of two UTF-8 bytes is
  // written wide, but after a plain "a" the text takes 3 bytes against 4 and stays UTF-8. An empty
  // string meets the test as 0 >= 0 and is written wide with length 0.
  if (utf8.size() >= 2 * Value.size()) {
    WriteValue(vaWString);
    // The length counts 16-bit units, matching ReadLength(2) in ReadString.
    WriteLength(Value.size());
    std::string bytes(Value.size() * 2, '\0');
    for (std::size_t i = 0; i < Value.size(); ++i) {
      bytes[2 * i] = static_cast<char>(Value[i] & 0xFF);
      bytes[2 * i + 1] = static_cast<char>(Value[i] >> 8);
    }
    Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return;
  }
  bool sevenBit = true;
  for (const char c : utf8) {
    if (static_cast<std::uint8_t>(c) > 127) {
      sevenBit = false;
      break;
    }
  }
  if (!sevenBit) {
    WriteValue(vaUTF8String);
    WriteLength(utf8.size());
  } else if (utf8.size() <= 255) {
    WriteValue(vaString);
    const auto length = static_cast<std::uint8_t>(utf8.size());
    Write(&length, 1);
  } else {
    WriteValue(vaLString);
    WriteLength(utf8.size());
  }
  Write(utf8.data(), static_cast<std::int64_t>(utf8.size()));
}

}  // namespace kx
