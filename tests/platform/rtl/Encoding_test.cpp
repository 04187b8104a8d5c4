/*
 * Pins down how TEncoding turns bytes into UTF-16 text and back, for single-byte code pages,
 * US-ASCII, a multi-byte page and the Unicode forms. Tests take an encoding by number, by name or
 * from the shared accessors, then compare GetString and GetBytes with literal bytes and
 * characters, mostly in both directions. Lookup errors, byte-order marks, ranges and limits
 * follow. One test changes the process-wide default code page and has to put the old value back
 * for the tests that run after it.
 */
#include "platform/rtl/Encoding.h"

#include <gtest/gtest.h>

#include <set>

namespace kx {
namespace {

// Index and value agree, so text decoded from this array can be indexed by the byte it came from.
TBytes AllBytes() {
  TBytes bytes(256);
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
  // end.
  for (int b = 0; b < 256; ++b) bytes[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
  return bytes;
}

class SingleByteCodePage : public ::testing::TestWithParam<int> {};

TEST_P(SingleByteCodePage, EveryByteDecodesToItsOwnCharacterAndEncodesBack) {
  const auto encoding = TEncoding::GetEncoding(GetParam());
  EXPECT_TRUE(encoding->IsSingleByte());
  const String text = encoding->GetString(AllBytes());
  ASSERT_EQ(text.size(), 256u);
  std::set<char16_t> distinct(text.begin(), text.end());
  // 256 distinct characters mean that no two bytes share one, without which the encoding back
  // could not restore them.
  EXPECT_EQ(distinct.size(), 256u);
  // A single U+FFFD would still pass as a distinct character, so it has to be ruled out
  // separately.
  EXPECT_EQ(distinct.count(u'\uFFFD'), 0u);
  for (int b = 0; b < 0x80; ++b) EXPECT_EQ(text[static_cast<std::size_t>(b)], char16_t(b)) << "byte " << b;
  EXPECT_EQ(encoding->GetBytes(text), AllBytes());
}

// A page fits this list only if it gives each byte its own character. 20127 does not, since it
// decodes 0xE9 to U+FFFD.
INSTANTIATE_TEST_SUITE_P(Encoding, SingleByteCodePage, ::testing::Values(1250, 1252, 852, 28592, 28591, 1251, 437));

TEST(Encoding, KnownCharactersOfTheCodePages) {
  struct Case {
    int codePage;
    std::uint8_t byte;
    char16_t ch;
  };
  // The same byte differs by page: 0x80 is € in 1250 but the control character U+0080 in 28592. A
  // byte without an assigned character, such as 0x81 in 1250, maps to the control character of the
  // same number, which keeps the round trip complete.
  const Case cases[] = {
      {1250, 0xE8, u'č'},       {1250, 0x8A, u'Š'},       {1250, 0xBE, u'ľ'},     {1250, 0x80, u'€'},
      {1250, 0x81, u'\u0081'},  {1252, 0x80, u'€'},       {1252, 0xE9, u'é'},     {852, 0x9F, u'č'},
      {852, 0xAA, u'¬'},        {852, 0x7F, u'\u007F'},   {852, 0x1A, u'\u001A'}, {28592, 0xA9, u'Š'},
      {28592, 0xE8, u'č'},      {28592, 0x80, u'\u0080'}, {28591, 0xE9, u'é'},    {28591, 0xFF, u'ÿ'},
      {28591, 0x80, u'\u0080'},
  };
  for (const Case& c : cases) {
    const auto encoding = TEncoding::GetEncoding(c.codePage);
    EXPECT_EQ(encoding->GetString(TBytes{c.byte}), String(1, c.ch)) << c.codePage << " byte " << int(c.byte);
    EXPECT_EQ(encoding->GetBytes(String(1, c.ch)), TBytes{c.byte}) << c.codePage << " char " << int(c.ch);
  }
}

TEST(Encoding, CharacterACodePageCannotHoldBecomesQuestionMark) {
  struct Case {
    int codePage;
    String text;
    const char* expected;
  };
  // The substitution holds for single-byte pages, for US-ASCII and for the multi-byte page 932
  // alike. The lone surrogate 0xD800 gives one question mark, a full pair gives two.
  const Case cases[] = {
      {1250, u"aЖb", "a?b"},
      {1250, u"À", "?"},  // no best-fit letter
      {28592, u"€", "?"},
      {1250, u"\U0001F600", "??"},  // each UTF-16 code unit is a character
      {1250, String(1, char16_t(0xD800)), "?"},
      {20127, u"é", "?"},
      {932, u"č", "?"},
  };
  for (const Case& c : cases) {
    const TBytes bytes = TEncoding::GetEncoding(c.codePage)->GetBytes(c.text);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected) << c.codePage;
  }
}

// Bytes below 0x80 survive the round trip. 0xE9 decodes to U+FFFD, which encodes as '?', so the
// original byte cannot be recovered.
TEST(Encoding, UsAsciiHoldsSevenBitsOnly) {
  const auto ascii = TEncoding::GetEncoding(CP_USASCII);
  const TBytes all = AllBytes();
  const TBytes low(all.begin(), all.begin() + 128);
  EXPECT_EQ(ascii->GetBytes(ascii->GetString(low)), low);
  EXPECT_EQ(ascii->GetString(TBytes{0x41, 0xE9}), u"A\uFFFD");
  // The parentheses around the braced list keep the preprocessor from splitting the macro argument
  // at the comma.
  EXPECT_EQ(ascii->GetBytes(u"A\uFFFD"), (TBytes{0x41, '?'}));
}

TEST(Encoding, MultiByteCodePageThroughIcu) {
  const auto sjis = TEncoding::GetEncoding(932);
  EXPECT_FALSE(sjis->IsSingleByte());
  const String text = u"日本a";
  // The two Japanese characters take two bytes each and the letter one, so 2 + 2 + 1 = 5.
  // GetByteCount must foretell the length that GetBytes produces.
  const TBytes bytes = sjis->GetBytes(text);
  EXPECT_EQ(bytes.size(), 5u);
  EXPECT_EQ(sjis->GetString(bytes), text);
  EXPECT_EQ(sjis->GetByteCount(text), 5);
}

TEST(Encoding, UnicodeForms) {
  // One character needs two UTF-8 bytes, the other is a surrogate pair needing four, so the round
  // trip below covers both.
  const String text = u"č\U0001F600";
  EXPECT_EQ(TEncoding::UTF8().GetBytes(u"č"), (TBytes{0xC4, 0x8D}));
  EXPECT_EQ(TEncoding::Unicode().GetBytes(u"č"), (TBytes{0x0D, 0x01}));
  EXPECT_EQ(TEncoding::BigEndianUnicode().GetBytes(u"č"), (TBytes{0x01, 0x0D}));
  for (const TEncoding* e : {&TEncoding::UTF8(), &TEncoding::Unicode(), &TEncoding::BigEndianUnicode()})
    EXPECT_EQ(e->GetString(e->GetBytes(text)), text) << e->CodePage();
  // An odd last byte is no character; malformed UTF-8 becomes U+FFFD.
  EXPECT_EQ(TEncoding::Unicode().GetString(TBytes{0x41, 0x00, 0x42}), u"A");
  // 0xC4 opens a two-byte sequence whose second byte is missing. It yields one U+FFFD and leaves
  // the A before it intact.
  EXPECT_EQ(TEncoding::UTF8().GetString(TBytes{0x41, 0xC4}), u"A\uFFFD");
}

TEST(Encoding, Preambles) {
  EXPECT_EQ(TEncoding::GetEncoding(CP_UTF8)->GetPreamble(), (TBytes{0xEF, 0xBB, 0xBF}));
  EXPECT_EQ(TEncoding::GetEncoding(CP_UTF16LE)->GetPreamble(), (TBytes{0xFF, 0xFE}));
  EXPECT_EQ(TEncoding::GetEncoding(CP_UTF16BE)->GetPreamble(), (TBytes{0xFE, 0xFF}));
  EXPECT_TRUE(TEncoding::GetEncoding(1250)->GetPreamble().empty());
  // Conversions never add a byte-order mark.
  EXPECT_EQ(TEncoding::Convert(TEncoding::Unicode(), TEncoding::UTF8(), TBytes{0x41, 0x00}), TBytes{0x41});
}

TEST(Encoding, ByName) {
  struct Case {
    const char16_t* name;
    int codePage;
  };
  // Case does not matter in a name, and several names may lead to one page: utf-16 and UTF-16LE
  // both give 1200.
  const Case cases[] = {{u"utf-8", 65001},    {u"UTF-8", 65001},      {u"windows-1250", 1250}, {u"utf-16", 1200},
                        {u"UTF-16LE", 1200},  {u"utf-16be", 1201},    {u"iso-8859-2", 28592},  {u"cp852", 852},
                        {u"us-ascii", 20127}, {u"ISO-8859-1", 28591}, {u"latin1", 28591},      {u"iso-8859-15", 28605},
                        {u"IBM037", 37}};
  for (const Case& c : cases) EXPECT_EQ(TEncoding::GetEncoding(StringView(c.name))->CodePage(), c.codePage) << StringToUtf8(c.name);
  for (const char16_t* bad : {u"", u"no-such-encoding", u"895   (Kamenicky)"}) {
    try {
      TEncoding::GetEncoding(StringView(bad));
      // Reached only when the call above raised nothing; without it a missing exception would go
      // unnoticed.
      ADD_FAILURE() << StringToUtf8(bad);
    } catch (const EEncodingError& e) {
      EXPECT_EQ(e.Message(), u"Invalid encoding name");
    }
  }
}

TEST(Encoding, UnknownCodePageRaises) {
  // A negative number fails just like an unknown positive one; there is no fallback to the default
  // page.
  for (int codePage : {895, -1, 99999}) {
    try {
      TEncoding::GetEncoding(codePage);
      ADD_FAILURE() << codePage;
    } catch (const EEncodingError& e) {
      EXPECT_EQ(e.Message(), u"Invalid code page");
      EXPECT_EQ(e.ClassName(), u"EEncodingError");
    }
  }
}

TEST(Encoding, CodePageZeroIsTheProcessDefault) {
  const int saved = DefaultSystemCodePage();
  SetDefaultSystemCodePage(1252);
  // CP_ACP is resolved against the default in force at the time of the call, so the result follows
  // each SetDefaultSystemCodePage.
  EXPECT_EQ(TEncoding::GetEncoding(CP_ACP)->CodePage(), 1252);
  EXPECT_EQ(TEncoding::Default().CodePage(), 1252);
  EXPECT_EQ(TEncoding::Default().GetBytes(u"é"), TBytes{0xE9});
  SetDefaultSystemCodePage(1250);
  EXPECT_EQ(TEncoding::Default().GetBytes(u"č"), TBytes{0xE8});
  // EXPECT macros do not leave the function, so the saved page is restored even after a failed
  // check.
  SetDefaultSystemCodePage(saved);
}

TEST(Encoding, NamesCloneAndLimits) {
  // The number is padded to five columns and then followed by a space: 1250 gets two spaces in
  // all, 852 three, 28592 one.
  EXPECT_EQ(TEncoding::GetEncoding(1250)->EncodingName(), u"1250  (ANSI - Central Europe)");
  EXPECT_EQ(TEncoding::GetEncoding(852)->EncodingName(), u"852   (OEM - Latin II)");
  EXPECT_EQ(TEncoding::GetEncoding(28592)->EncodingName(), u"28592 (ISO 8859-2 Central Europe)");
  EXPECT_EQ(TEncoding::GetEncoding(28591)->EncodingName(), u"28591 (ISO 8859-1 Latin I)");
  EXPECT_EQ(TEncoding::GetEncoding(65001)->EncodingName(), u"65001 (UTF-8)");
  for (int codePage : {1250, 65001, 1200, 1201}) {
    const auto original = TEncoding::GetEncoding(codePage);
    const auto copy = original->Clone();
    EXPECT_NE(copy.get(), original.get());
    EXPECT_EQ(copy->CodePage(), codePage);
    EXPECT_EQ(copy->ClassName(), original->ClassName());
  }
  EXPECT_EQ(TEncoding::GetEncoding(1250)->GetMaxByteCount(10), 11);
  EXPECT_EQ(TEncoding::GetEncoding(1250)->GetMaxCharCount(10), 10);
  // A UTF-16 code unit can need three UTF-8 bytes, so 10 units need room for 30; a larger bound is
  // also accepted.
  EXPECT_GE(TEncoding::UTF8().GetMaxByteCount(10), 30);
}

TEST(Encoding, GetStringOfARange) {
  const TBytes bytes{0x41, 0xE8, 0x42};
  // The arguments are a start index and a count. Start 3 with count 0 sits exactly at the end and
  // is allowed, but (2, 2) would need byte 3 of a three-byte array and raises.
  EXPECT_EQ(TEncoding::GetEncoding(1250)->GetString(bytes, 1, 2), u"čB");
  EXPECT_EQ(TEncoding::GetEncoding(1250)->GetString(bytes, 3, 0), u"");
  EXPECT_THROW(TEncoding::GetEncoding(1250)->GetString(bytes, 2, 2), EArgumentOutOfRangeException);
  EXPECT_THROW(TEncoding::GetEncoding(1250)->GetString(bytes, -1, 1), EArgumentOutOfRangeException);
}

TEST(Encoding, BufferEncodingFromByteOrderMark) {
  struct Case {
    TBytes buffer;
    int codePage;
    int preambleLength;
  };
  // EF BB without BF is an incomplete mark, so it counts as none: the fallback is chosen and
  // nothing is to be skipped.
  const Case cases[] = {
      {{0xEF, 0xBB, 0xBF, 0x41}, 65001, 3}, {{0xFF, 0xFE, 0x41, 0x00}, 1200, 2},
      {{0xFE, 0xFF, 0x00, 0x41}, 1201, 2},  {{0x41, 0x42}, 1250, 0},
      {{0xEF, 0xBB}, 1250, 0},
  };
  const auto fallback = TEncoding::GetEncoding(1250);
  for (const Case& c : cases) {
    // Null asks for detection. A pointer that is already set counts as the given encoding, so it
    // has to be reset for each case.
    const TEncoding* found = nullptr;
    EXPECT_EQ(TEncoding::GetBufferEncoding(c.buffer, found, fallback.get()), c.preambleLength);
    // ASSERT ends the test here because the next line dereferences the pointer.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->CodePage(), c.codePage);
  }
  // With the encoding given, only its own preamble counts.
  const TEncoding* given = &TEncoding::Unicode();
  EXPECT_EQ(TEncoding::GetBufferEncoding(TBytes{0xEF, 0xBB, 0xBF}, given), 0);
  EXPECT_EQ(given, &TEncoding::Unicode());
  EXPECT_TRUE(TEncoding::IsStandardEncoding(&TEncoding::UTF8()));
  EXPECT_TRUE(TEncoding::IsStandardEncoding(&TEncoding::Shared(852)));
  // GetEncoding handed out a separate object, which is not one of the shared instances that UTF8()
  // and Shared() return.
  EXPECT_FALSE(TEncoding::IsStandardEncoding(fallback.get()));
  EXPECT_FALSE(TEncoding::IsStandardEncoding(nullptr));
}

}  // namespace
}  // namespace kx
