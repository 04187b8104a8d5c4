/*
 * Fixes the exact results of three groups of helpers: hexadecimal text to and from bytes, slicing
 * and searching of byte arrays, and GUIDs in braced and in 26-character packed form. Conversions
 * are mostly run in both directions, so a change to byte order or digit order on one side shows up
 * at once. Out-of-range slice arguments are clamped and a packed text of the wrong length gives
 * the null GUID, while malformed hexadecimal or braced text raises an exception whose message is
 * compared through MessageOf.
 */
#include "core/iKRLBuffers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fakes/ExceptionText.h"

namespace kx {
namespace {

using EHex = KRLBuffer::EHexadecimalConversion;

TBytes BytesOf(std::string_view s) { return TBytes(s.begin(), s.end()); }

// The bytes all differ in value or place enough that a swapped field changes the packed text.
constexpr TGUID kSample = TGUID::FromLiteral("{12345678-9ABC-DEF0-1234-56789ABCDEF0}");

// ---------------------------------------------------------------------------------------------
// Hexadecimal text

TEST(KRLBufferTest, BinToHexWritesUpperCaseDigitsHighNibbleFirst) {
  EXPECT_EQ(KRLBuffer::BinToHex(TBytes{0x0A, 0xFF}), u"0AFF");
  EXPECT_EQ(KRLBuffer::BinToHex(TBytes{}), u"");
  // Text is encoded as its UTF-16 units with the low byte first: 'A' is U+0041 and gives 4100,
  // while U+0100 gives 0001. An AnsiString gives its code page bytes as they are.
  EXPECT_EQ(KRLBuffer::BinToHex(u"A"), u"4100");
  EXPECT_EQ(KRLBuffer::BinToHex(u"Ā"), u"0001");
  EXPECT_EQ(KRLBuffer::BinToHex(AnsiString("\x01\xBE", 1250)), u"01BE");
  const std::uint8_t raw[] = {0xDE, 0xAD, 0x00};
  EXPECT_EQ(KRLBuffer::BinToHex(raw, 3), u"DEAD00");
  EXPECT_EQ(KRLBuffer::BinToHex(raw, 0), u"");
}

TEST(KRLBufferTest, StrictDecodingIntoABuffer) {
  std::uint8_t out[2] = {0x11, 0x22};
  KRLBuffer::HexToBin(u"0aFF", out, 2);
  EXPECT_EQ(out[0], 0x0A);
  EXPECT_EQ(out[1], 0xFF);

  struct Case {
    String text;
    int size;
    String message;
  };
  // The size must equal the number of whole pairs, so five digits need 2 bytes (5 / 2). U+0130 has
  // the low byte 0x30, which is '0'; it must be refused, so digits have to be tested as full
  // 16-bit characters.
  const Case cases[] = {
      {u"0g00", 2, u"Reťazec obsahuje neplatné hexadecimálne znaky."},
      {u"00 0", 2, u"Reťazec obsahuje neplatné hexadecimálne znaky."},
      {u"0\u0130", 1, u"Reťazec obsahuje neplatné hexadecimálne znaky."},
      {u"0A", 2, u"Výstupný buffer nie je kompatibilný. Očakáva sa 1 bajtov, ale je 2."},
      {u"0A0B0", 1, u"Výstupný buffer nie je kompatibilný. Očakáva sa 2 bajtov, ale je 1."},
  };
  for (const Case& c : cases) {
    std::uint8_t buffer[4] = {};
    EXPECT_EQ(MessageOf<EHex>([&] { KRLBuffer::HexToBin(c.text, buffer, c.size); }), c.message) << StringToUtf8(c.text);
  }
  // A trailing odd digit is never looked at; the bytes before a bad pair are already written.
  std::uint8_t two[2] = {};
  KRLBuffer::HexToBin(u"0102x", two, 2);
  EXPECT_EQ(two[1], 0x02);
  std::uint8_t partly[2] = {};
  EXPECT_THROW(KRLBuffer::HexToBin(u"7Fzz", partly, 2), EHex);
  EXPECT_EQ(partly[0], 0x7F);
  try {
    KRLBuffer::HexToBin(u"zz", partly, 1);
  } catch (const Exception& e) {
    EXPECT_EQ(e.ClassName(), u"EHexadecimalConversion");
  }
}

TEST(KRLBufferTest, DecodingIntoArraysTextsAndNumbers) {
  TBytes bytes;
  // This overload sizes the array itself, so six digits give three bytes and there is no size to
  // mismatch.
  KRLBuffer::HexToBin(u"00ff10", bytes);
  EXPECT_EQ(bytes, (TBytes{0x00, 0xFF, 0x10}));

  AnsiString ansi("", 1250);
  KRLBuffer::HexToBin(AnsiString("41be", 1250), ansi);
  EXPECT_EQ(ansi, AnsiString("A\xBE", 1250));
  std::uint8_t out[1] = {};
  EXPECT_EQ(MessageOf<EHex>([&] { KRLBuffer::HexToBin(AnsiString("g0", 1250), out, 1); }),
            u"Reťazec obsahuje neplatné hexadecimálne znaky.");

  String text;
  // The hexadecimal text carries whole UTF-16 units, so letters outside ASCII come back unchanged:
  // U+017E travels as 7E01.
  KRLBuffer::HexToBin(KRLBuffer::BinToHex(u"žltý kôň"), text);
  EXPECT_EQ(text, u"žltý kôň");

  // Starts nonzero to show that short input also clears the upper bytes. The first pair is the
  // lowest byte, so 0A0B becomes 0x0A + 0x0B * 256 = 0x0B0A. Empty input gives 0, and five pairs
  // exceed the four bytes of the number and raise.
  std::uint32_t n = 99;
  KRLBuffer::HexToBin(u"0A0B", n);
  EXPECT_EQ(n, 0x0B0Au);
  KRLBuffer::HexToBin(u"", n);
  EXPECT_EQ(n, 0u);
  KRLBuffer::HexToBin(u"FFFFFFFF", n);
  EXPECT_EQ(n, 0xFFFFFFFFu);
  EXPECT_EQ(MessageOf<EHex>([&] { KRLBuffer::HexToBin(u"0A0B0C0D0E", n); }),
            u"Zakódované číslo má väčší rozsah ako cardinal.");
}

// ---------------------------------------------------------------------------------------------
// Byte arrays

TEST(KRLBytesTest, SlicesAreClamped) {
  const TBytes five{1, 2, 3, 4, 5};
  struct Case {
    int start, length;
    TBytes expected;
  };
  // A negative start moves to 0 without shortening the length, so {-1, 2} gives two bytes and not
  // one. A length past the end stops at the last byte, and a start at or beyond the size, or a
  // negative length, gives an empty array.
  const Case cases[] = {
      {3, 10, {4, 5}}, {-1, 2, {1, 2}}, {5, 1, {}}, {9, 1, {}}, {1, -2, {}}, {0, 5, {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KRLBytes::Copy(five, c.start, c.length), c.expected) << c.start << "," << c.length;
  EXPECT_EQ(KRLBytes::Left(five, 2), (TBytes{1, 2}));
  EXPECT_EQ(KRLBytes::Left(five, 9), five);
  EXPECT_EQ(KRLBytes::Right(five, 2), (TBytes{4, 5}));
  EXPECT_EQ(KRLBytes::Right(five, 9), five);
  EXPECT_EQ(KRLBytes::Right(five, -1), TBytes{});
}

TEST(KRLBytesTest, CopyFromAPointer) {
  const std::uint8_t raw[] = {7, 8};
  EXPECT_EQ(KRLBytes::Copy(raw, 2), (TBytes{7, 8}));
  // A length of zero or less gives an empty array; a null pointer raises only when there is
  // something to copy.
  EXPECT_EQ(KRLBytes::Copy(raw, -4), TBytes{});
  EXPECT_EQ(KRLBytes::Copy(nullptr, 0), TBytes{});
  EXPECT_EQ(MessageOf<KRLBytes::EKRLBytes>([] { KRLBytes::Copy(nullptr, 1); }), u"Cannot copy nil data!");
}

TEST(KRLBytesTest, JoiningComparingAndRepeating) {
  EXPECT_EQ(KRLBytes::Add({1}, {2, 3}), (TBytes{1, 2, 3}));
  EXPECT_EQ(KRLBytes::AdRange({{1}, {}, {2, 3}}), (TBytes{1, 2, 3}));
  EXPECT_TRUE(KRLBytes::Compare(TBytes{}, TBytes{}));
  EXPECT_TRUE(KRLBytes::Compare(TBytes{1, 2}, TBytes{1, 2}));
  EXPECT_FALSE(KRLBytes::Compare(TBytes{1, 2}, TBytes{1}));
  // Same length and same first byte, so the result depends on the comparison reaching the last
  // element.
  const std::uint8_t open[] = {1, 3};
  EXPECT_FALSE(KRLBytes::Compare(TBytes{1, 2}, open));
  EXPECT_EQ(KRLBytes::Length(open), 2);
  EXPECT_EQ(KRLBytes::Dupe({1, 2}, 3), (TBytes{1, 2, 1, 2, 1, 2}));
  EXPECT_EQ(KRLBytes::Dupe({1, 2}, 0), TBytes{});
  EXPECT_EQ(KRLBytes::Dupe({}, 5), TBytes{});
  TBytes b{1, 2, 3};
  KRLBytes::SetLength(b, 2);
  EXPECT_EQ(b, (TBytes{1, 2}));
}

TEST(KRLBytesTest, SearchAndReplace) {
  // The pattern comes first and the result is the zero-based index of the first match. An empty
  // pattern, or one longer than the data, counts as not found and gives -1.
  EXPECT_EQ(KRLBytes::Pos({2, 3}, {1, 2, 3, 2, 3}), 1);
  EXPECT_EQ(KRLBytes::Pos({4}, {1, 2, 3}), -1);
  EXPECT_EQ(KRLBytes::Pos({1, 2, 3, 4}, {1, 2, 3}), -1);
  EXPECT_EQ(KRLBytes::Pos({}, {1}), -1);
  EXPECT_EQ(KRLBytes::ReplaceBytes(BytesOf("abab"), BytesOf("ab"), BytesOf("X")), BytesOf("XX"));
  // The scan runs left to right and goes on after the replaced bytes: the first two letters of
  // "aaa" become "b" and the single one left over is copied, giving "ba". An empty search array
  // leaves the input as it is, so it cannot match endlessly.
  EXPECT_EQ(KRLBytes::ReplaceBytes(BytesOf("aaa"), BytesOf("aa"), BytesOf("b")), BytesOf("ba"));
  EXPECT_EQ(KRLBytes::ReplaceBytes(BytesOf("xay"), BytesOf("a"), BytesOf("")), BytesOf("xy"));
  EXPECT_EQ(KRLBytes::ReplaceBytes(BytesOf("ab"), BytesOf(""), BytesOf("X")), BytesOf("ab"));
}

TEST(KRLBytesTest, PointersRandomBytesAndVariants) {
  EXPECT_EQ(KRLBytes::PointerToBytes(nullptr), TBytes{});
  // The address is only turned into bytes and never dereferenced. The lowest byte comes first and
  // the eight bytes assume a 64-bit pointer; a null pointer gives an empty array instead of eight
  // zeros.
  const void* p = reinterpret_cast<const void*>(std::uintptr_t{0x0102030405060708});
  EXPECT_EQ(KRLBytes::PointerToBytes(p), (TBytes{8, 7, 6, 5, 4, 3, 2, 1}));

  const TBytes r = KRLBytes::Random(20000);
  ASSERT_EQ(r.size(), 20000u);
  // Random leaves out 0xFF. With all 256 values equally likely, 20000 bytes would hold about 78 of
  // them, so the sample is large enough to notice.
  for (std::uint8_t b : r) ASSERT_NE(b, 0xFF);

  Variant v = KRLBytes::ToVariant({9, 8, 7});
  // The variant array counts from 0, so an empty one has the high bound -1, and a loop from low to
  // high bound runs zero times.
  EXPECT_EQ(VarArrayLowBound(v, 1), 0);
  EXPECT_EQ(VarArrayHighBound(v, 1), 2);
  EXPECT_EQ(VarToInteger(VarArrayGet(v, {2})), 7);
  Variant empty = KRLBytes::ToVariant({});
  EXPECT_EQ(VarArrayHighBound(empty, 1), -1);
}

// ---------------------------------------------------------------------------------------------
// GUIDs

TEST(KRLGuidTest, PackedFormBothWays) {
  struct Case {
    TGUID guid;
    String packed;
  };
  // Each character carries five bits, highest first, and 26 of them hold 130 bits for the 128 of
  // the GUID. The last one therefore has three real bits and two zero bits: a final 001 becomes
  // 00100, written '4', and 111 becomes 11100 = 28, written 'W'. The first GUID field goes in low
  // byte first, so the sample starts with 0x78, whose top five bits are 15, or 'J'.
  const Case cases[] = {
      {kSample, u"J1F3C4PWNFSHW4LOETWDPJAYY0"},
      {TGUID::FromLiteral("{00000000-0000-0000-0000-000000000001}"), u"00000000000000000000000004"},
      {TGUID{}, u"00000000000000000000000000"},
      {TGUID::FromLiteral("{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"), u"ZZZZZZZZZZZZZZZZZZZZZZZZZW"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KRLGuid::Pack(c.guid), c.packed) << StringToUtf8(c.guid.ToString());
    EXPECT_EQ(KRLGuid::Unpack(c.packed), c.guid) << StringToUtf8(c.packed);
  }
  EXPECT_EQ(KRLGuid::NullPacked(), u"00000000000000000000000000");
  EXPECT_EQ(KRLGuid::FullPacked(), u"ZZZZZZZZZZZZZZZZZZZZZZZZZW");
  for (int i = 0; i < 50; ++i) {
    const TGUID g = KRLGuid::CreateNew();
    EXPECT_EQ(KRLGuid::Unpack(KRLGuid::Pack(g)), g);
  }
}

TEST(KRLGuidTest, UnpackOfAWrongLengthOrForeignCharacters) {
  // Texts of 25, 27 and 0 characters give the null GUID without an exception.
  EXPECT_EQ(KRLGuid::Unpack(u"0000000000000000000000000"), TGUID{});
  EXPECT_EQ(KRLGuid::Unpack(u"J1F3C4PWNFSHW4LOETWDPJAYY00"), TGUID{});
  EXPECT_EQ(KRLGuid::Unpack(u""), TGUID{});
  EXPECT_TRUE(KRLGuid::IsNull(u""));
  // True because "garbage" has the wrong length and unpacks to the null GUID. A caller that must
  // tell bad text from a real null GUID needs IsValidPackedGUID as well.
  EXPECT_TRUE(KRLGuid::IsNull(u"garbage"));
  EXPECT_FALSE(KRLGuid::IsFull(u"garbage"));
  EXPECT_TRUE(KRLGuid::IsFull(u"ZZZZZZZZZZZZZZZZZZZZZZZZZW"));
  // '6' and 'A' both stand for 6 ('6' - 48, 'A' - 59); 'a' - 59 = 38, cut to 5 bits, is 6 too.
  EXPECT_EQ(KRLGuid::Unpack(u"60000000000000000000000000"), KRLGuid::Unpack(u"A0000000000000000000000000"));
  EXPECT_EQ(KRLGuid::Unpack(u"a0000000000000000000000000"), KRLGuid::Unpack(u"A0000000000000000000000000"));
  // The two bits past the 128th are ignored.
  EXPECT_EQ(KRLGuid::Unpack(u"ZZZZZZZZZZZZZZZZZZZZZZZZZZ"), KRLGuid::Unpack(u"ZZZZZZZZZZZZZZZZZZZZZZZZZW"));
}

TEST(KRLGuidTest, BracedTextAndComparison) {
  EXPECT_EQ(KRLGuid::ToString(kSample), u"{12345678-9ABC-DEF0-1234-56789ABCDEF0}");
  EXPECT_EQ(KRLGuid::ToGuid(u"{12345678-9abc-def0-1234-56789abcdef0}"), kSample);
  // UnpackEx takes either form. Unlike Unpack, it raises for malformed braced text such as
  // "{1234}".
  EXPECT_EQ(KRLGuid::UnpackEx(u"{12345678-9ABC-DEF0-1234-56789ABCDEF0}"), kSample);
  EXPECT_EQ(KRLGuid::UnpackEx(u"J1F3C4PWNFSHW4LOETWDPJAYY0"), kSample);
  EXPECT_EQ(MessageOf<EConvertError>([] { KRLGuid::ToGuid(u"{12345678-9ABC-DEF0-1234-56789ABCDEFG}"); }),
            u"'{12345678-9ABC-DEF0-1234-56789ABCDEFG}' is not a valid GUID value");
  EXPECT_EQ(MessageOf<EConvertError>([] { KRLGuid::UnpackEx(u"{1234}"); }), u"'{1234}' is not a valid GUID value");

  EXPECT_TRUE(KRLGuid::Compare(kSample, kSample));
  EXPECT_FALSE(KRLGuid::Compare(kSample, TGUID{}));
  EXPECT_TRUE(KRLGuid::Compare(kSample, u"J1F3C4PWNFSHW4LOETWDPJAYY0"));
  // The text overload reads the packed form only; the braced text has 38 characters, unpacks to
  // the null GUID and so differs from the sample.
  EXPECT_FALSE(KRLGuid::Compare(kSample, u"{12345678-9ABC-DEF0-1234-56789ABCDEF0}"));
  EXPECT_TRUE(KRLGuid::IsNullOrFull(TGUID{}));
  EXPECT_TRUE(KRLGuid::IsNullOrFull(KRLGuid::Unpack(KRLGuid::FullPacked())));
  EXPECT_FALSE(KRLGuid::IsNullOrFull(kSample));
}

TEST(KRLGuidTest, Validity) {
  struct Case {
    String text;
    bool valid;
  };
  // Letter case is free, but both braces and the places of the hyphens are fixed. The fifth row
  // keeps the total length of 38 and only moves the first hyphen by one.
  const Case braced[] = {
      {u"{12345678-9abc-def0-1234-56789abcdef0}", true},
      {u"{12345678-9ABC-DEF0-1234-56789ABCDEF0}", true},
      {u"{12345678-9ABC-DEF0-1234-56789ABCDEFG}", false},
      {u"12345678-9ABC-DEF0-1234-56789ABCDEF0", false},
      {u"{123456789-ABC-DEF0-1234-56789ABCDEF0}", false},
      {u"{12345678-9ABC-DEF0-1234-56789ABCDEF0", false},
      {u"", false},
  };
  for (const Case& c : braced) EXPECT_EQ(KRLGuid::IsValidGUID(c.text), c.valid) << StringToUtf8(c.text);
  // Stricter than Unpack on letters: a lower-case 'a' is refused here although Unpack would read
  // it as 6. The digit '9' passes, even though its value is also that of 'D' (68 - 59).
  const Case packed[] = {
      {u"99999999999999999999999999", true},
      {u"J1F3C4PWNFSHW4LOETWDPJAYY0", true},
      {u"J1F3C4PWNFSHW4LOETWDPJAYYa", false},
      {u"J1F3C4PWNFSHW4LOETWDPJAYY", false},
  };
  for (const Case& c : packed) EXPECT_EQ(KRLGuid::IsValidPackedGUID(c.text), c.valid) << StringToUtf8(c.text);
  const String fresh = KRLGuid::CreateNewPacked();
  EXPECT_TRUE(KRLGuid::IsValidPackedGUID(fresh));
  EXPECT_NE(fresh, KRLGuid::CreateNewPacked());
}

}  // namespace
}  // namespace kx
