/*
 * Checks the rules for ten-character identifiers written in two schemes. An old-scheme OID is a
 * base-36 counter with its lowest digit first, closed by a two-character site; a new-scheme OID
 * opens with "~" or "#" and has its lowest digit last. That is why 36 reads "01" at the start of
 * one and "10" at the end of the other. Tables of input and expected answer cover classification,
 * conversion, ordering and counting up, and a loop covers random creation.
 */
#include "bo/uKxOID.h"

#include <gtest/gtest.h>

#include "fakes/ExceptionText.h"

namespace kx {
namespace {

// The tables hold UTF-16 text while gtest messages are narrow streams, so ids become UTF-8 before
// they are printed.
std::string Show(StringView s) { return StringToUtf8(s); }

TEST(OID, Constants) {
  EXPECT_EQ(CFxOID::Length(), 10);
  EXPECT_EQ(CFxOID::Null(), u"0000000000");
  EXPECT_EQ(CFxOID::Full(), u"__________");
}

TEST(OID, LengthEmptyFullAndSystemTests) {
  // Ten zeros, ten spaces and every wrong length count as empty, so "1234567" does too. Whether an
  // old-scheme id is a system one hangs on its eighth character: "ABCDEFG001" has "0" there and
  // is, "ABCDEFG101" has "1" and is not. A leading marker rules it out.
  const struct {
    const char16_t* id;
    bool validLength, zeroOrValidLength, empty, full, system;
  } cases[] = {
      {u"", false, true, true, false, false},
      {u"123456789", false, false, true, false, false},
      {u"12345678901", false, false, true, false, false},
      {u"0000000000", true, true, true, false, true},
      {u"          ", true, true, true, false, false},
      {u"__________", true, true, false, true, false},
      {u"ABCDEFG001", true, true, false, false, true},
      {u"ABCDEFG101", true, true, false, false, false},
      {u"~BCDEFG001", true, true, false, false, false},
      {u"#BCDEFG001", true, true, false, false, false},
      {u"1234567", false, false, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Show(c.id));
    EXPECT_EQ(CFxOID::IsValidLength(c.id), c.validLength);
    EXPECT_EQ(CFxOID::IsZeroOrValidLength(c.id), c.zeroOrValidLength);
    EXPECT_EQ(CFxOID::IsEmpty(c.id), c.empty);
    EXPECT_EQ(CFxOID::IsFull(c.id), c.full);
    EXPECT_EQ(CFxOID::IsEmptyOrFull(c.id), c.empty || c.full);
    EXPECT_EQ(CFxOID::IsSystem(c.id), c.system);
    EXPECT_EQ(CFxOID::GetCorrectWhenEmpty(c.id), c.empty ? String(u"0000000000") : String(c.id));
  }
}

TEST(OID, Validity) {
  // A marker may stand only in the first place: "~123456789" passes and "~~23456789" fails.
  const struct {
    const char16_t* id;
    bool valid;
  } cases[] = {
      {u"00000001AB", true},  {u"00000001aB", false}, {u"~123456789", true},  {u"~12345678a", false},
      {u"#ABCDEFGHI", true},  {u"~~23456789", false}, {u"0000000001", true},  {u"000000001", false},
      {u"00000-0001", false}, {u"ZZZZZZZZZZ", true},  {u"__________", false}, {u"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CFxOID::IsValid(c.id), c.valid) << Show(c.id);
}

TEST(OID, ValidityInSiteAndInfix) {
  // The infix stands just before the site in the old scheme, as the X of "ABCDEF7X01", and right
  // after the marker in the new one. New-scheme ids carry no site, so "~~" or "##" is passed
  // instead and must match the marker. A nine-character infix cannot fit beside the site, hence
  // the last row.
  const struct {
    const char16_t* id;
    const char16_t* infix;
    const char16_t* site;
    bool valid;
  } cases[] = {
      {u"ABCDEFG101", u"", u"01", true},      {u"ABCDEFG101", u"", u"02", false},
      {u"ABCDEF7X01", u"X", u"01", true},     {u"ABCDEF7X01", u"Y", u"01", false},
      {u"ABCDEF7X01", u"7X", u"01", true},    {u"~X23456789", u"X", u"~~", true},
      {u"~X23456789", u"X", u"##", false},    {u"~X23456789", u"Y", u"~~", false},
      {u"#X23456789", u"X", u"##", true},     {u"#X23456789", u"X", u"~~", false},
      {u"~123456789", u"", u"~~", true},      {u"abcdefg101", u"", u"01", false},
      {u"ABCDEFG101", u"ABCDEFGHI", u"01", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CFxOID::IsValid(c.id, c.infix, c.site), c.valid) << Show(c.id) << " " << Show(c.infix) << Show(c.site);
}

TEST(OID, NumbersBothWays) {
  const struct {
    std::int64_t value;
    const char16_t* site;
    const char16_t* oid;
  } cases[] = {
      {1, u"01", u"1000000001"}, {36, u"01", u"0100000001"}, {35, u"02", u"Z000000002"},
      {36, u"~~", u"~000000010"}, {1, u"##", u"#000000001"},
  };
  for (const auto& c : cases) {
    // The way back drops the site: 35 in site "02" becomes "Z000000002", which reads as 35 again.
    EXPECT_EQ(CFxOID::ToOID(c.value, c.site), c.oid) << c.value;
    EXPECT_EQ(CFxOID::ToInt(c.oid), c.value) << Show(c.oid);
  }
}

TEST(OID, CompareOrdersEmptyOldThenNew) {
  // Old ids compare from right to left: "000000A101" is above "000000B001" because the eighth
  // characters, "1" and "0", differ before the seventh is reached. New ids compare from left to
  // right.
  const struct {
    const char16_t* first;
    const char16_t* second;
    int expected;
  } cases[] = {
      {u"ABCDEFGH01", u"ABCDEFGH01", 0},
      {u"0000000000", u"ABCDEFGH01", -1},
      {u"", u"0000000000", 1},  // not the same text, and the second is empty
      {u"A000000001", u"B000000001", -1},  // the first character decides when it is the only difference
      {u"B000000001", u"A000000001", 1},
      {u"ZZZZZZZZ01", u"0000000002", -1},  // the site is read first
      {u"000000A101", u"000000B001", 1},
      {u"ZZZZZZZZ01", u"~000000001", -1},  // old before new
      {u"~000000001", u"ZZZZZZZZ01", 1},
      {u"#000000009", u"~000000001", -1},  // "#" before "~"
      {u"~000000002", u"~000000010", -1},
      {u"~000000010", u"~000000002", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CFxOID::Compare(c.first, c.second), c.expected) << Show(c.first) << " / " << Show(c.second);
}

TEST(OID, RandomOIDsEndInTheSiteAndPostfix) {
  for (int i = 0; i < 200; ++i) {
    // A null context gives site "01".
    const String oid = CFxOID::CreateRandomOID(nullptr);
    ASSERT_EQ(oid.size(), 10u);
    EXPECT_TRUE(CFxOID::IsValid(oid, u"", u"01")) << Show(oid);
    const String withPostfix = CFxOID::CreateRandomOID(nullptr, u"AB");
    ASSERT_EQ(withPostfix.size(), 10u);
    // The postfix takes characters seven and eight, so the length stays ten.
    EXPECT_EQ(withPostfix.substr(6), u"AB01");
    EXPECT_TRUE(CFxOID::IsValid(withPostfix));
    const String inSite = CFxOID::CreateRandomOIDInSite(u"07");
    EXPECT_EQ(inSite.substr(8), u"07");
    EXPECT_TRUE(CFxOID::IsValid(inSite));
  }
  // All eight random characters: the same OID twice would be a broken generator.
  EXPECT_NE(CFxOID::CreateRandomOIDInSite(u"01"), CFxOID::CreateRandomOIDInSite(u"01"));
}

TEST(OID, IncCountsAndCarries) {
  // The order picks the counter place to raise, with 1 as the lowest digit: the first character in
  // the old scheme, the last in the new. A "Z" falls back to "0" and carries, so "ZZ00000001"
  // becomes "0010000001".
  const struct {
    const char16_t* current;
    int order;
    const char16_t* infix;
    const char16_t* next;
  } cases[] = {
      {u"0000000001", 1, u"", u"1000000001"},
      {u"Z000000001", 1, u"", u"0100000001"},
      {u"ZZ00000001", 1, u"", u"0010000001"},
      {u"A000000001", 3, u"", u"A010000001"},
      {u"000000Y001", 7, u"", u"000000Z001"},
      {u"9000000001", 1, u"", u"A000000001"},
      {u"a000000001", 1, u"", u"0000000001"},  // outside the alphabet: "0", no carry
      {u"ABCDEFG1X1", 1, u"X", u"BBCDEFG1X1"},  // the old scheme ignores the infix
      {u"~000000000", 1, u"", u"~000000001"},
      {u"~00000000Z", 1, u"", u"~000000010"},
      {u"#00000000Z", 2, u"", u"#00000001Z"},
      {u"~000000000", 9, u"", u"~100000000"},
      {u"~X00000000", 8, u"X", u"~X10000000"},
      {u"~XZZZZZZZY", 1, u"X", u"~XZZZZZZZZ"},
  };
  for (const auto& c : cases) {
    const String current = c.current;
    EXPECT_EQ(CFxOID::Inc(current, c.order, c.infix), c.next) << Show(c.current) << " " << c.order;
    EXPECT_EQ(current, c.current);
  }
}

TEST(OID, IncRefusesWithItsTexts) {
  // An order below one is reported before a wrong length, as "123" with -3 shows. The old counter
  // has seven places, so "ZZZZZZZ001" is exhausted although its eighth character is "0". The new
  // one has nine, less the infix, so order 9 is refused with infix "X".
  const struct {
    const char16_t* current;
    int order;
    const char16_t* infix;
    const char16_t* message;
  } cases[] = {
      {u"0000000001", 0, u"", u"Out of range (Order 0)"},
      {u"123", -3, u"", u"Out of range (Order -3)"},
      {u"123", 1, u"", u"Wrong length (Length 3)"},
      {u"", 1, u"", u"Wrong length (Length 0)"},
      {u"ZZZZZZZ001", 1, u"",
       u"Bola dosiahnutá maximálna veľkosť OID.\r\nZapnite používanie novej schémy pre generovanie identifikátorov v "
       u"nastavení spojenia v aplikácii Korvex."},
      {u"000000Z001", 7, u"",
       u"Bola dosiahnutá maximálna veľkosť OID.\r\nZapnite používanie novej schémy pre generovanie identifikátorov v "
       u"nastavení spojenia v aplikácii Korvex."},
      {u"~ZZZZZZZZZ", 1, u"", u"Bola dosiahnutá maximálna veľkosť OID.\r\nKontaktujte výrobcu systému."},
      {u"#ZZZZZZZZZ", 3, u"", u"Bola dosiahnutá maximálna veľkosť OID.\r\nKontaktujte výrobcu systému."},
      {u"~XZZZZZZZZ", 1, u"X",
       u"Bola dosiahnutá maximálna veľkosť OID v danom rozsahu.\r\nPoužite nový rozsah pomocou zmeny OID infix pre "
       u"generovanie ID v nastavení spojenia v aplikácii Korvex."},
      // An order outside the counter would count in the site, the marker or the infix.
      {u"0000000001", 8, u"", u"Out of range (Order 8)"},
      {u"~000000000", 10, u"", u"Out of range (Order 10)"},
      {u"~X00000000", 9, u"X", u"Out of range (Order 9)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MessageOf<EOID>([&] { CFxOID::Inc(c.current, c.order, c.infix); }), c.message)
        << Show(c.current) << " " << c.order;
}

}  // namespace
}  // namespace kx
