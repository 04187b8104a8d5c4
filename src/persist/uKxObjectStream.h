// The value encoding of the framework object stream: each value is a tag byte followed by its
// payload, every multi-byte number little-endian. Host-stored properties blobs are in this form,
// so the bytes written here are fixed for good.
//
// The run-time stand-in's component reader and writer (platform/rtl/Streams.h) are only the
// buffered raw-byte core; the platform's value operations live here, in the descendants that sit
// between that core and the framework's own reader and writer.
//
// Choices made here where the platform's behaviour is not fixed:
// - A date item is tag 17 (vaDate) followed by the 8-byte IEEE double of the TDateTime.
// - Floats travel as exact 80-bit extended values converted by integer arithmetic, never through
//   long double; reading rounds to the nearest double, ties to even.
// - Every length read from a stream is checked against the bytes left before anything is
//   allocated: a negative length or one longer than the rest raises "Stream read error".
// - An 80-bit value that no double holds (beyond the double range, or an encoding the processor
//   refuses as an invalid operand) is corrupt data here and raises "Invalid property value".
#pragma once

#include <array>
#include <cstdint>

#include "platform/rtl/Clock.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace kx {

// Tags, with the numbers of the platform's value-type enumeration.
enum TValueType : std::uint8_t {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaFalse = 8,
  vaTrue = 9,
  vaLString = 12,
  vaDate = 17,
  vaWString = 18,
  vaInt64 = 19,
  vaUTF8String = 20,
  vaDouble = 21
};

// An 80-bit extended float as stored: 8 bytes of mantissa with the explicit integer bit, then
// 2 bytes of sign and 15-bit exponent biased by 16383, all little-endian.
using TExtended80 = std::array<std::uint8_t, 10>;

// Exact: every double, NaN payloads and signed zeros included, has an extended form.
TExtended80 DoubleToExtended80(double value);
// Rounds to nearest, ties to even; underflow gives a subnormal or a signed zero. Raises
// EReadError "Invalid property value" for a finite value beyond the double range and for the
// unnormal, pseudo-infinite and pseudo-NaN encodings.
double Extended80ToDouble(const TExtended80& value);

class TKxReaderDcc : public TReader {
 public:
  TKxReaderDcc(TStream& AStream, int ABufSize) : TReader(AStream, ABufSize) {}

  // The next tag, taken.
  TValueType ReadValue();
  // The next tag, left in place.
  TValueType NextValue();
  // Takes the next tag; any other than Value raises "Invalid property value".
  void CheckValue(TValueType Value);
  // Whether the next tag is vaNull; nothing is taken.
  bool EndOfList();

  // Tags 2 to 4, sign-extended.
  std::int32_t ReadInteger();
  // Tags 2 to 4 and 19.
  std::int64_t ReadInt64();
  // Tags 8 and 9 only.
  bool ReadBoolean();
  // Tag 5 (converted to a double), tag 21 and every integer tag.
  double ReadFloat();
  // Tag 17 and its 8-byte double.
  TDateTime ReadDate();
  // Tags 6 and 12 (bytes in the process default ANSI code page), 18 and 20.
  String ReadString();

  // The bytes between the reader's position and the end of the stream: what a count read from
  // the stream may at most claim before anything is sized to it.
  std::int64_t BytesLeft();

 protected:
  // "Invalid property value", raised for a tag that does not fit the value asked for.
  [[noreturn]] static void PropValueError();

 private:
  std::int64_t ReadIntegerPayload(TValueType AType);
  // A 4-byte length of items of AItemSize bytes each, checked against what is left.
  std::int32_t ReadLength(int AItemSize);
};

// Writes through the buffered core; the bytes are complete after FlushBuffer or when the writer
// is freed.
class TKxWriterDcc : public TWriter {
 public:
  TKxWriterDcc(TStream& AStream, int ABufSize) : TWriter(AStream, ABufSize) {}

  // The bare tag, as the list markers vaList and vaNull are written.
  void WriteValue(TValueType Value);
  // The smallest of tags 2, 3 and 4 that holds the value.
  void WriteInteger(std::int32_t Value);
  // As the 32-bit form inside the 32-bit range, else tag 19.
  void WriteInteger(std::int64_t Value);
  void WriteBoolean(bool Value);
  // Tag 5 and the exact 80-bit form.
  void WriteFloat(double Value);
  // Tag 17 and the 8-byte double.
  void WriteDate(TDateTime Value);
  // Tag 18 (UTF-16LE) when the UTF-8 form takes at least two bytes per code unit, the empty text
  // included; else tag 20 (UTF-8) when any byte is above 127; else tag 6 up to 255 bytes and
  // tag 12 beyond.
  void WriteString(StringView Value);

 private:
  void WriteLength(std::size_t ALength);
};

}  // namespace kx
