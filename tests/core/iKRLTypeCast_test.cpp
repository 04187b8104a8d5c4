/*
 * Pins how text converts between UTF-16 and 8-bit strings, how casts of pointers, variants and
 * messages keep their bits, and how array lengths and one-letter booleans are read. The code page
 * cases share one process-wide default, so their fixture starts the encodings before a test and
 * puts the default back after it. The message, array and boolean cases need none of that and run
 * without the fixture.
 */
#include "core/iKRLTypeCast.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "core/iKRLEncodings.h"

namespace kx {
namespace {

class KRLTypeCastTest : public ::testing::Test {
 protected:
  void SetUp() override { InitializeKRLEncodings(); }
  void TearDown() override {
    // One test leaves the default at 1252 while others expect 1250, so it is put back before the
    // encodings are shut down.
    SetDefaultSystemCodePage(1250);
    FinalizeKRLEncodings();
  }
};

TEST_F(KRLTypeCastTest, TextToEightBitUsesTheDefaultCodePageAfterStartUp) {
  const AnsiString a = KRLTypeCast::StringToAnsiString(u"č");
  EXPECT_EQ(a.Bytes(), "\xE8");
  EXPECT_EQ(a.CodePage(), 1250);
  // The hex escape ends before x, which is no hex digit, so two bytes are expected.
  EXPECT_EQ(KRLTypeCast::PWideCharToAnsiString(u"čx").Bytes(), "\xE8x");
  EXPECT_EQ(KRLTypeCast::PWideCharToAnsiString(nullptr).Bytes(), "");
  EXPECT_EQ(KRLTypeCast::WideCharToAnsiString(u'ž').Bytes(), "\x9E");
  // Cyrillic Ж has no place in code page 1250 and becomes a question mark instead of raising an
  // error.
  EXPECT_EQ(KRLTypeCast::StringToAnsiString(u"Ж").Bytes(), "?");
}

TEST_F(KRLTypeCastTest, KxAnsiStringIsCodePage1250WhateverTheDefault) {
  SetDefaultSystemCodePage(1252);
  const TKxAnsiString k = KRLTypeCast::StringToKxAnsiString(u"ľ");
  // Byte 0xBE is ľ in 1250 but ¾ in 1252, so it shows which page was used.
  EXPECT_EQ(k.Bytes(), "\xBE");
  EXPECT_EQ(k.CodePage(), 1250);
  EXPECT_EQ(KRLTypeCast::PWideCharToKxAnsiString(u"ľ").Bytes(), "\xBE");
  EXPECT_EQ(KRLTypeCast::WideCharToKxAnsiString(u'ľ').Bytes(), "\xBE");
  // Decoding follows the page stored in k, not the current default of 1252.
  EXPECT_EQ(KRLTypeCast::AnsiStringToString(k), u"ľ");
  // The default-code-page forms follow the default.
  EXPECT_EQ(KRLTypeCast::StringToAnsiString(u"ľ").Bytes(), "?");
  EXPECT_EQ(KRLTypeCast::AnsiCharToString('\xBE'), u"¾");
}

TEST_F(KRLTypeCastTest, EightBitToTextDecodesWithTheStringsOwnCodePage) {
  EXPECT_EQ(KRLTypeCast::AnsiCharToString('\xE8'), u"č");
  // In page 852 byte 0x9F is č; read with the default 1250 it would be ź.
  EXPECT_EQ(KRLTypeCast::AnsiStringToString(AnsiString("\x9F", 852)), u"č");
  EXPECT_EQ(KRLTypeCast::AnsiStringToString(AnsiString("\xE8")), u"č");
  EXPECT_EQ(KRLTypeCast::PAnsiCharToString("\xE8\x9A"), u"čš");
  EXPECT_EQ(KRLTypeCast::PAnsiCharToString(nullptr), u"");
  EXPECT_EQ(KRLTypeCast::ShortStringToString(ShortString("\xE8")), u"č");
}

TEST_F(KRLTypeCastTest, Utf8AndShortStrings) {
  const UTF8String u = KRLTypeCast::StringToUTF8String(u"č€");
  EXPECT_EQ(u.Bytes(), "\xC4\x8D\xE2\x82\xAC");
  EXPECT_EQ(u.CodePage(), 65001);
  EXPECT_EQ(KRLTypeCast::UTF8StringToString(u), u"č€");
  // A short string holds at most 255 bytes. Each č takes one byte in 1250, so 300 characters are
  // cut to 255.
  const ShortString s = KRLTypeCast::StringToShortString(String(300, u'č'));
  EXPECT_EQ(s.Length(), 255);
  EXPECT_EQ(KRLTypeCast::ShortStringToString(s), String(255, u'č'));
}

TEST_F(KRLTypeCastTest, PointerAndObjectCastsKeepTheBits) {
  struct Thing {
    int value = 7;
  } thing;
  void* p = KRLTypeCast::TObjectToPointer(&thing);
  EXPECT_EQ(p, static_cast<void*>(&thing));
  EXPECT_EQ(KRLTypeCast::PointerToTObject<Thing>(p), &thing);
  const std::intptr_t n = KRLTypeCast::TObjectToNativeInt(&thing);
  EXPECT_EQ(n, reinterpret_cast<std::intptr_t>(&thing));
  EXPECT_EQ(KRLTypeCast::NativeIntToTObject<Thing>(n)->value, 7);
  // The character pointer only carries the address; nothing here reads text through it.
  char16_t* w = KRLTypeCast::TObjectToPWideChar(&thing);
  EXPECT_EQ(KRLTypeCast::PWideCharToTObject<Thing>(w), &thing);
  EXPECT_EQ(KRLTypeCast::PointerToTObject<Thing>(nullptr), nullptr);
}

TEST_F(KRLTypeCastTest, VariantRecordIsABitCopy) {
  const Variant text(u"abc");
  // The record shares the payload pointer of text, so it may be used only while text lives.
  const TVarData raw = KRLTypeCast::VariantToTVarData(text);
  EXPECT_EQ(raw.VType, varUString);
  EXPECT_EQ(raw.VUString, text.Data().VUString);  // the same payload, not a copy of it
  EXPECT_EQ(std::memcmp(&raw, &text.Data(), sizeof raw), 0);
  const Variant number(42);
  const TVarData rawNumber = KRLTypeCast::OLEVariantToTVarData(number);
  EXPECT_EQ(rawNumber.VType, varInteger);
  EXPECT_EQ(rawNumber.VInteger, 42);
}

TEST_F(KRLTypeCastTest, SmallPointToInteger) {
  // The first coordinate fills the low 16 bits and the second the high ones: 2 * 65536 + 1 is
  // 0x00020001.
  EXPECT_EQ(KRLTypeCast::SmallPointToInteger({1, 2}), 0x00020001);
  // A first coordinate of -1 must stay 0xFFFF in the low half; sign extension would spill into the
  // second.
  EXPECT_EQ(KRLTypeCast::SmallPointToInteger({-1, 0}), 0x0000FFFF);
  EXPECT_EQ(KRLTypeCast::SmallPointToInteger({0, -1}), static_cast<std::int32_t>(0xFFFF0000u));
}

TEST(KRLMessageCast, SameRecordSeenAsKeyOrMouseMessage) {
  TMessage message{};
  EXPECT_EQ(static_cast<void*>(KRLMessageCast::MsgToTWMKey(&message)), static_cast<void*>(&message));
  EXPECT_EQ(static_cast<void*>(KRLMessageCast::MsgToTWMMouse(&message)), static_cast<void*>(&message));
  // The views overlay the general record field by field.
  EXPECT_EQ(offsetof(TWMKey, CharCode), offsetof(TMessage, WParam));
  EXPECT_EQ(offsetof(TWMKey, KeyData), offsetof(TMessage, LParam));
  EXPECT_EQ(offsetof(TWMKey, Result), offsetof(TMessage, Result));
  EXPECT_EQ(offsetof(TWMMouse, Keys), offsetof(TMessage, WParam));
  EXPECT_EQ(offsetof(TWMMouse, XPos), offsetof(TMessage, LParam));
  EXPECT_EQ(offsetof(TWMMouse, Result), offsetof(TMessage, Result));
  // Equal sizes keep a view from reaching past the record it overlays.
  EXPECT_EQ(sizeof(TWMKey), sizeof(TMessage));
  EXPECT_EQ(sizeof(TWMMouse), sizeof(TMessage));
}

TEST(KRLArray, LengthIsTheElementCount) {
  const std::uint8_t bytes[] = {1, 2, 3};
  EXPECT_EQ(KRLArray::Length(bytes), 3);
  EXPECT_EQ(KRLArray::Length(std::vector<String>{u"a", u"b"}), 2);
  EXPECT_EQ(KRLArray::Length(std::vector<double>{}), 0);
  const std::int32_t ints[] = {5, 6, 7, 8};
  EXPECT_EQ(KRLArray::Length(std::span<const std::int32_t>(ints)), 4);
  // The span covers one of the four elements, and its own extent counts, not that of the array.
  EXPECT_EQ(KRLArray::Length(std::span<const std::int32_t>(ints, 1)), 1);
}

TEST(KRLBool, OnlyTheLetterAIsTrue) {
  // One letter in either case counts. Ano fails although it starts with A, and a leading blank is
  // not trimmed.
  const std::pair<const char16_t*, bool> cases[] = {
      {u"A", true}, {u"a", true}, {u"N", false}, {u"Ano", false}, {u"1", false}, {u"", false}, {u" A", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(KRLBool::ToBool(text), expected) << StringToUtf8(text);
  EXPECT_EQ(KRLBool::ToStr(true), u"A");
  EXPECT_EQ(KRLBool::ToStr(false), u"N");
}

}  // namespace
}  // namespace kx
