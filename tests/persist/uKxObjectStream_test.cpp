/*
 * Fixes the binary object stream byte by byte, from the writer's side and the reader's side
 * separately, then checks that both agree. Values begin with a tag byte that tells the reader
 * their type and width; raw blocks carry none. Written and ReadFrom run one operation on a fresh
 * stream, so table rows cannot influence one another. The last part covers the 80-bit float format
 * that carries doubles, including rounding, special values and encodings that must be refused.
 */
#include "persist/uKxObjectStream.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "fakes/ExceptionText.h"
#include "fakes/FakePersistent.h"

namespace kx {
namespace {

// The bytes a writer leaves in a fresh stream.
TBytes Written(const std::function<void(TKxWriterDcc&)>& AWrite) {
  TMemoryStream stream;
  {
    // The inner scope destroys the writer before the bytes are taken, since output still in its
    // buffer could otherwise be missing from the stream.
    TKxWriterDcc writer(stream, 4096);
    AWrite(writer);
  }
  return BytesOf(stream);
}

struct WriteCase {
  const char* what;
  std::function<void(TKxWriterDcc&)> write;
  const char* hex;
};

// Integers take the narrowest signed form that holds them: tag 02 with one byte, 03 with two, 04
// with four and 13 with eight, low byte first. So 127 is "02 7F", while 128 needs "03 80 00". The
// argument's type does not matter: a 64-bit -2 is still "02 FE". A float is widened to ten bytes
// after tag 05, whereas a date keeps its eight-byte double after tag 11.
TEST(KxObjectStreamWriter, WritesTheStoredByteLayout) {
  const String ascii255(255, u'a');
  const String ascii256(256, u'a');
  // ASCII text uses tag 06 with a one-byte length, or 0C with a four-byte length from 256
  // characters on. Other text takes the shorter of UTF-8 (tag 14, length in bytes) and UTF-16 (tag
  // 12, length in characters), and a tie goes to UTF-16. "aé" needs 3 bytes against 4 and becomes
  // 14; "é" needs 2 against 2 and becomes 12; "€a€" needs 7 against 6 and becomes 12. The empty
  // string is written as 12 with length zero.
  const WriteCase cases[] = {
      {"int 0", [](auto& w) { w.WriteInteger(0); }, "02 00"},
      {"int 127", [](auto& w) { w.WriteInteger(127); }, "02 7F"},
      {"int -128", [](auto& w) { w.WriteInteger(-128); }, "02 80"},
      {"int 128", [](auto& w) { w.WriteInteger(128); }, "03 80 00"},
      {"int -129", [](auto& w) { w.WriteInteger(-129); }, "03 7F FF"},
      {"int 32767", [](auto& w) { w.WriteInteger(32767); }, "03 FF 7F"},
      {"int 32768", [](auto& w) { w.WriteInteger(32768); }, "04 00 80 00 00"},
      {"int -32769", [](auto& w) { w.WriteInteger(-32769); }, "04 FF 7F FF FF"},
      {"int min", [](auto& w) { w.WriteInteger(std::numeric_limits<std::int32_t>::min()); }, "04 00 00 00 80"},
      {"int64 in range", [](auto& w) { w.WriteInteger(std::int64_t{-2}); }, "02 FE"},
      {"int64 2^31", [](auto& w) { w.WriteInteger(std::int64_t{1} << 31); }, "13 00 00 00 80 00 00 00 00"},
      {"int64 -2^31-1", [](auto& w) { w.WriteInteger(-(std::int64_t{1} << 31) - 1); }, "13 FF FF FF 7F FF FF FF FF"},
      {"false", [](auto& w) { w.WriteBoolean(false); }, "08"},
      {"true", [](auto& w) { w.WriteBoolean(true); }, "09"},
      {"list markers",
       [](auto& w) {
         w.WriteValue(vaList);
         w.WriteValue(vaNull);
       },
       "01 00"},
      {"raw block", [](auto& w) { w.Write("\x01\xFF", 2); }, "01 FF"},
      {"float 1", [](auto& w) { w.WriteFloat(1.0); }, "05 00 00 00 00 00 00 00 80 FF 3F"},
      {"float -2.5", [](auto& w) { w.WriteFloat(-2.5); }, "05 00 00 00 00 00 00 00 A0 00 C0"},
      {"float 0.1", [](auto& w) { w.WriteFloat(0.1); }, "05 00 D0 CC CC CC CC CC CC FB 3F"},
      {"float 0", [](auto& w) { w.WriteFloat(0.0); }, "05 00 00 00 00 00 00 00 00 00 00"},
      {"float -0", [](auto& w) { w.WriteFloat(-0.0); }, "05 00 00 00 00 00 00 00 00 00 80"},
      {"float smallest subnormal", [](auto& w) { w.WriteFloat(std::numeric_limits<double>::denorm_min()); },
       "05 00 00 00 00 00 00 00 80 CD 3B"},
      {"float infinity", [](auto& w) { w.WriteFloat(std::numeric_limits<double>::infinity()); },
       "05 00 00 00 00 00 00 00 80 FF 7F"},
      {"date", [](auto& w) { w.WriteDate(45000.5); }, "11 00 00 00 00 10 F9 E5 40"},
      {"empty string", [](auto& w) { w.WriteString(u""); }, "12 00 00 00 00"},
      {"Path", [](auto& w) { w.WriteString(u"Path"); }, "06 04 50 61 74 68"},
      {"Účet", [](auto& w) { w.WriteString(u"Účet"); }, "14 06 00 00 00 C3 9A C4 8D 65 74"},
      {"é", [](auto& w) { w.WriteString(u"é"); }, "12 01 00 00 00 E9 00"},
      {"aé", [](auto& w) { w.WriteString(u"aé"); }, "14 03 00 00 00 61 C3 A9"},
      {"3-byte characters", [](auto& w) { w.WriteString(u"€a€"); }, "12 03 00 00 00 AC 20 61 00 AC 20"},
  };
  for (const WriteCase& c : cases) EXPECT_EQ(ToHex(Written(c.write)), c.hex) << c.what;

  const TBytes b255 = Written([&](auto& w) { w.WriteString(ascii255); });
  // One tag byte, one length byte and 255 characters make 257; the longer string has a four-byte
  // length, 1 + 4 + 256 = 261. The size is asserted first because the next line takes a range from
  // the vector.
  ASSERT_EQ(b255.size(), 257u);
  EXPECT_EQ(ToHex(TBytes(b255.begin(), b255.begin() + 3)), "06 FF 61");
  const TBytes b256 = Written([&](auto& w) { w.WriteString(ascii256); });
  ASSERT_EQ(b256.size(), 261u);
  EXPECT_EQ(ToHex(TBytes(b256.begin(), b256.begin() + 6)), "0C 00 01 00 00 61");
}

// The read method is passed as a member pointer, so the same bytes can be put through several
// readers, each starting from the first byte.
template <typename T>
T ReadFrom(const char* AHex, T (TKxReaderDcc::*ARead)()) {
  TBytesStream stream(HexBytes(AHex));
  TKxReaderDcc reader(stream, 4096);
  return (reader.*ARead)();
}

TEST(KxObjectStreamReader, ReadsEveryAcceptedTag) {
  const struct {
    const char* hex;
    std::int64_t value;
  } integers[] = {{"02 FF", -1},
                  {"02 7F", 127},
                  {"03 80 00", 128},
                  {"03 00 80", -32768},
                  {"04 FF 7F FF FF", -32769},
                  {"04 FF FF FF 7F", 2147483647}};
  // All three integer widths are accepted by the 32-bit, the 64-bit and the float reader, because
  // the writer chooses the width by value and the reader cannot know it beforehand.
  for (const auto& c : integers) {
    EXPECT_EQ(ReadFrom(c.hex, &TKxReaderDcc::ReadInteger), c.value) << c.hex;
    EXPECT_EQ(ReadFrom(c.hex, &TKxReaderDcc::ReadInt64), c.value) << c.hex;
    EXPECT_EQ(ReadFrom(c.hex, &TKxReaderDcc::ReadFloat), static_cast<double>(c.value)) << c.hex;
  }
  EXPECT_EQ(ReadFrom("13 00 00 00 80 00 00 00 00", &TKxReaderDcc::ReadInt64), std::int64_t{1} << 31);
  EXPECT_EQ(ReadFrom("13 00 00 00 80 00 00 00 00", &TKxReaderDcc::ReadFloat), 2147483648.0);
  // Tag 15 carries a plain eight-byte double. The float reader takes it beside the ten-byte form
  // under 05, which is the form WriteFloat produces above.
  EXPECT_EQ(ReadFrom("15 00 00 00 00 00 00 F8 3F", &TKxReaderDcc::ReadFloat), 1.5);
  EXPECT_EQ(ReadFrom("05 00 00 00 00 00 00 00 C0 FF 3F", &TKxReaderDcc::ReadFloat), 1.5);
  EXPECT_EQ(ReadFrom("05 00 D0 CC CC CC CC CC CC FB 3F", &TKxReaderDcc::ReadFloat), 0.1);
  EXPECT_EQ(ReadFrom("11 00 00 00 00 10 F9 E5 40", &TKxReaderDcc::ReadDate), 45000.5);
  EXPECT_FALSE(ReadFrom("08", &TKxReaderDcc::ReadBoolean));
  EXPECT_TRUE(ReadFrom("09", &TKxReaderDcc::ReadBoolean));

  const struct {
    const char* hex;
    String value;
  } strings[] = {
      {"06 04 50 61 74 68", u"Path"},
      {"06 03 9A 74 FD", u"štý"},  // 8-bit text is the process default code page, 1250
      {"0C 02 00 00 00 8A E8", u"Šč"},
      {"12 02 00 00 00 0D 01 AC 20", u"č€"},
      {"14 06 00 00 00 C3 9A C4 8D 65 74", u"Účet"},
      {"12 01 00 00 00 E9 00", u"é"},
      {"12 03 00 00 00 AC 20 61 00 AC 20", u"€a€"},
      {"12 00 00 00 00", u""},
      {"06 00", u""},
  };
  // The rows include forms the writer does not choose for the same text, such as ASCII-tagged
  // bytes above 7F and "06 00" for the empty string. The checks use EXPECT, so a wrong value does
  // not keep FinalizeKxCore from running.
  InitializeKxCore();
  for (const auto& c : strings) EXPECT_EQ(ReadFrom(c.hex, &TKxReaderDcc::ReadString), c.value) << c.hex;
  // These two lengths lie on either side of the change from a one-byte to a four-byte length.
  for (const int length : {255, 256}) {
    const String text(static_cast<std::size_t>(length), u'a');
    TBytesStream stream(Written([&](auto& w) { w.WriteString(text); }));
    TKxReaderDcc reader(stream, 4096);
    EXPECT_EQ(reader.ReadString(), text);
  }
  FinalizeKxCore();
}

TEST(KxObjectStreamReader, RefusesWrongTagsAndShortOrOverlongData) {
  using Read = std::function<void(TKxReaderDcc&)>;
  const Read integer = [](auto& r) { r.ReadInteger(); };
  const Read int64 = [](auto& r) { r.ReadInt64(); };
  const Read boolean = [](auto& r) { r.ReadBoolean(); };
  const Read real = [](auto& r) { r.ReadFloat(); };
  const Read date = [](auto& r) { r.ReadDate(); };
  const Read text = [](auto& r) { r.ReadString(); };
  const Read check = [](auto& r) { r.CheckValue(vaList); };
  // A well-formed value of the wrong type gives SInvalidPropertyValue, with no conversion between
  // kinds: a date reader refuses an integer and an integer reader refuses a Boolean. Missing bytes
  // give SReadError. The last rows aim at the length field: 00 00 00 80 is negative as a signed
  // number, and FF FF FF 7F is 2147483647 characters, whose size in bytes no longer fits 32 bits.
  const struct {
    const char* hex;
    Read read;
    StringView message;
  } cases[] = {
      {"13 00 00 00 80 00 00 00 00", integer, SInvalidPropertyValue},
      {"09", integer, SInvalidPropertyValue},
      {"15 00 00 00 00 00 00 F8 3F", int64, SInvalidPropertyValue},
      {"02 01", boolean, SInvalidPropertyValue},
      {"06 01 41", real, SInvalidPropertyValue},
      {"04 01 00 00 00", date, SInvalidPropertyValue},
      {"02 01", text, SInvalidPropertyValue},
      {"07 01 41", text, SInvalidPropertyValue},
      {"00", check, SInvalidPropertyValue},
      {"", integer, SReadError},
      {"", check, SReadError},
      {"03 80", integer, SReadError},
      {"05 00 00 00", real, SReadError},
      {"11 00 00", date, SReadError},
      {"06 05 41 42", text, SReadError},
      {"0C 05 00 00", text, SReadError},
      {"0C 05 00 00 00 41", text, SReadError},
      {"14 FF FF FF 7F 41", text, SReadError},
      {"12 03 00 00 00 41 00 42 00", text, SReadError},
      {"12 00 00 00 80", text, SReadError},
      {"12 FF FF FF 7F 41 00", text, SReadError},
  };
  for (const auto& c : cases) {
    TBytesStream stream(HexBytes(c.hex));
    TKxReaderDcc reader(stream, 4096);
    EXPECT_EQ(MessageOf<EReadError>([&] { c.read(reader); }), c.message) << c.hex;
  }
}

TEST(KxObjectStreamReader, PeeksAndChecksMarkersWithoutDisturbingValues) {
  TBytesStream stream(HexBytes("01 02 05 00 09"));
  TKxReaderDcc reader(stream, 4096);
  // NextValue and EndOfList look at the next tag without consuming it, while CheckValue consumes
  // the tag it confirms. After the list marker and "02 05" three bytes are gone and two are left;
  // checking the null marker moves to 4, where peeking at 09 leaves the position.
  EXPECT_EQ(reader.NextValue(), vaList);
  EXPECT_FALSE(reader.EndOfList());
  reader.CheckValue(vaList);
  EXPECT_EQ(reader.NextValue(), vaInt8);
  EXPECT_EQ(reader.ReadInteger(), 5);
  EXPECT_TRUE(reader.EndOfList());
  EXPECT_EQ(reader.BytesLeft(), 2);
  reader.CheckValue(vaNull);
  EXPECT_EQ(reader.NextValue(), vaTrue);
  EXPECT_EQ(reader.Position(), 4);
  EXPECT_TRUE(reader.ReadBoolean());
}

// Comparing bit patterns tells 0.0 from -0.0 and lets a NaN equal itself, neither of which == on
// doubles does.
std::uint64_t Bits(double d) { return std::bit_cast<std::uint64_t>(d); }

double RoundTrip(double d) {
  const TBytes bytes = Written([&](auto& w) { w.WriteFloat(d); });
  TBytesStream stream(bytes);
  TKxReaderDcc reader(stream, 4096);
  return reader.ReadFloat();
}

TEST(KxExtended80, EveryDoubleSurvivesTheRoundTripBitForBit) {
  // Beside the limits of the range, the list has a subnormal with several bits set and three NaNs.
  // The NaNs differ in sign, quiet bit and payload, all of which must come back.
  const double specials[] = {0.0,
                             -0.0,
                             1.0,
                             -1.0,
                             0.1,
                             1e308,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::lowest(),
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min(),
                             -std::numeric_limits<double>::denorm_min() * 12345,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::bit_cast<double>(std::uint64_t{0x7FF8000000000000}),
                             std::bit_cast<double>(std::uint64_t{0xFFF0000000000001}),
                             std::bit_cast<double>(std::uint64_t{0x7FF4000000ABCDEF})};
  for (const double d : specials) EXPECT_EQ(Bits(RoundTrip(d)), Bits(d)) << Bits(d);

  // The seed is fixed, so a failure can be repeated. Random bit patterns, unlike random numbers in
  // an interval, reach all exponents.
  std::mt19937_64 random(20261212);
  for (int i = 0; i < 500; ++i) {
    const double d = std::bit_cast<double>(random());
    EXPECT_EQ(Bits(RoundTrip(d)), Bits(d)) << Bits(d);
  }
}

// Lays the value out as the stream does: eight mantissa bytes with the lowest first, then two
// bytes holding the exponent and, in the top bit, the sign. A mantissa of 1 << 63 with exponent
// 0x3FFF is 1.0 and gives seven zero bytes, 80, FF, 3F.
TExtended80 Extended(std::uint64_t AMantissa, std::uint16_t ASignAndExponent) {
  TExtended80 e{};
  for (int i = 0; i < 8; ++i) e[i] = static_cast<std::uint8_t>(AMantissa >> (8 * i));
  e[8] = static_cast<std::uint8_t>(ASignAndExponent);
  e[9] = static_cast<std::uint8_t>(ASignAndExponent >> 8);
  return e;
}

TEST(KxExtended80, RoundsToTheNearestDoubleTiesToEven) {
  // The format stores the leading 1 explicitly in bit 63. A double keeps 53 of the 64 mantissa
  // bits, so the low 11 are rounded away: 0x400 is exactly half a unit and 0x800 is one unit.
  // Hence 0xC00 is one and a half units and goes to the even neighbour, two.
  constexpr std::uint64_t one = std::uint64_t{1} << 63;
  const double ulp = std::ldexp(1.0, -52);
  const struct {
    std::uint64_t mantissa;
    std::uint16_t exponent;
    double value;
  } cases[] = {
      {one | 0x3FF, 0x3FFF, 1.0},                    // below half an ulp
      {one | 0x400, 0x3FFF, 1.0},                    // a tie stays on the even neighbour
      {one | 0x401, 0x3FFF, 1.0 + ulp},              // above half
      {one | 0xC00, 0x3FFF, 1.0 + 2 * ulp},          // a tie from an odd neighbour goes up
      {~std::uint64_t{0}, 0x3FFF, 2.0},              // the carry moves into the exponent
      {one, 0x3FFF - 1074, std::ldexp(1.0, -1074)},  // the smallest subnormal
      {one, 0x3FFF - 1075, 0.0},                     // half of it is a tie to zero
      {one | 1, 0x3FFF - 1075, std::ldexp(1.0, -1074)},
      {one, 0x8000 | (0x3FFF - 1200), -0.0},                       // far below: a signed zero
      {~std::uint64_t{0}, 0x3FFF - 1023, std::ldexp(1.0, -1022)},  // rounds up into the normals
      {one, 0, 0.0},                                               // extended denormals are far below a double
  };
  for (const auto& c : cases) {
    const double d = Extended80ToDouble(Extended(c.mantissa, c.exponent));
    EXPECT_EQ(Bits(d), Bits(c.value)) << std::hex << c.mantissa << " " << c.exponent;
  }
}

TEST(KxExtended80, RefusesValuesNoDoubleHolds) {
  constexpr std::uint64_t one = std::uint64_t{1} << 63;
  // Two rows are too large, the second just after rounding: all mantissa bits set at exponent 1023
  // carry up to 2 to the power 1024. The others have a nonzero exponent with bit 63 clear, which
  // is no valid number, infinity or NaN in this format.
  const struct {
    const char* what;
    TExtended80 value;
  } cases[] = {
      {"beyond the double range", Extended(one, 0x3FFF + 1024)},
      {"rounds up beyond the range", Extended(~std::uint64_t{0}, 0x3FFF + 1023)},
      {"unnormal", Extended(one >> 1, 0x3FFF)},
      {"unnormal zero", Extended(0, 0x3FFF)},
      {"pseudo-infinity", Extended(0, 0x7FFF)},
      {"pseudo-NaN", Extended(1, 0xFFFF)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MessageOf<EReadError>([&] { Extended80ToDouble(c.value); }), SInvalidPropertyValue) << c.what;
  }
  // The largest accepted value: with the low 11 bits clear nothing is rounded, and the result is
  // exactly the largest double.
  EXPECT_EQ(Extended80ToDouble(Extended(~std::uint64_t{0} << 11, 0x3FFF + 1023)), std::numeric_limits<double>::max());
}

#if defined(__x86_64__) && (LDBL_MANT_DIG == 64)
// On x86-64 the compiler's long double is the same 80-bit format: a second opinion.
TEST(KxExtended80, AgreesWithTheProcessorsOwnConversion) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 500; ++i) {
    const double d = std::bit_cast<double>(random());
    if (std::isnan(d)) continue;  // the processor quiets signalling NaNs; the stream keeps them
    const long double wide = d;
    TExtended80 expected{};
    // A long double takes up more memory than its ten value bytes, so just those ten are copied
    // and compared.
    std::memcpy(expected.data(), &wide, 10);
    EXPECT_EQ(DoubleToExtended80(d), expected) << Bits(d);

    // Setting bit 63 keeps the mantissa valid. The exponents run from 1100 below the bias to 1099
    // above it, which reaches past both ends of the double range.
    TExtended80 e = Extended(random() | (std::uint64_t{1} << 63),
                             static_cast<std::uint16_t>(0x3FFF - 1100 + random() % 2200) | (random() % 2 ? 0x8000 : 0));
    long double source;
    std::memset(&source, 0, sizeof source);
    std::memcpy(&source, e.data(), 10);
    // Extended80ToDouble raises for results too large for a double, where the processor gives
    // infinity, so such values are skipped. This also drops the few just above the maximum that
    // would round down to it.
    if (std::fabs(source) > static_cast<long double>(std::numeric_limits<double>::max())) continue;
    EXPECT_EQ(Bits(Extended80ToDouble(e)), Bits(static_cast<double>(source)));
  }
}
#endif

}  // namespace
}  // namespace kx
