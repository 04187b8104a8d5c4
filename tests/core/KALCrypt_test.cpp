#include "core/KALCrypt.h"

#include <gtest/gtest.h>

#include <random>

#include "core/iKRLBuffers.h"
#include "fakes/ExceptionText.h"

namespace kx {
namespace {

TEST(KALCrypt, DecryptUndoesEncryptForEveryLengthAndContent) {
  std::mt19937 generator(20261212);
  std::uniform_int_distribution<int> byte(0, 255);
  for (std::size_t length = 0; length <= 300; ++length) {
    for (int round = 0; round < 3; ++round) {
      TBytes data(length);
      for (std::uint8_t& b : data) b = static_cast<std::uint8_t>(byte(generator));
      const TBytes scrambled = KALCrypt::Encrypt(data);
      ASSERT_EQ(scrambled.size(), length + 1);
      ASSERT_EQ(KALCrypt::Decrypt(scrambled), data) << length;
    }
  }
  EXPECT_EQ(KALCrypt::Decrypt({}), TBytes{});
  EXPECT_EQ(KALCrypt::Decrypt({0x42}), TBytes{});
}

TEST(KALCrypt, TheRandomPrefixChangesTheWholeOutput) {
  // The prefix is one of 36 characters: some of twenty tries must differ from the first.
  const TBytes data{1, 2, 3, 4};
  const TBytes first = KALCrypt::Encrypt(data);
  bool differs = false;
  for (int i = 0; i < 20 && !differs; ++i) {
    const TBytes other = KALCrypt::Encrypt(data);
    differs = other[0] != first[0] && other[4] != first[4];
  }
  EXPECT_TRUE(differs);
}

TEST(KALPassword, ScrambledTextIsUpperCaseHexOfFiveBytesMoreThanThePassword) {
  const StringView passwords[] = {u"", u"a", u"Heslo123", u"Žluťoučký kůň"};
  for (StringView password : passwords) {
    const String scrambled = KALPassword::Scramble(password);
    EXPECT_EQ(scrambled.size(), 2 * (password.size() + 5));
    for (char16_t c : scrambled) EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')) << int(c);
    // The tail is four plain characters of 0-9, A-Z.
    TBytes tail;
    KRLBuffer::HexToBin(StringView(scrambled).substr(scrambled.size() - 8), tail);
    for (std::uint8_t code : tail) EXPECT_TRUE((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) << code;
  }
}

TEST(KALPassword, RoundTripsAndVerification) {
  struct Case {
    StringView password;
    StringView unscrambled;
  };
  const Case cases[] = {
      {u"", u""},       {u"x", u"x"}, {u"Heslo123", u"Heslo123"}, {u"Žluťoučký kůň úpěl", u"Žluťoučký kůň úpěl"},
      {u"漢字", u"??"},  // characters code page 1250 lacks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.password));
    const String one = KALPassword::Scramble(c.password);
    String two = KALPassword::Scramble(c.password);
    for (int i = 0; i < 20 && two == one; ++i) two = KALPassword::Scramble(c.password);
    EXPECT_NE(one, two);
    EXPECT_EQ(KALPassword::Unscramble(one), c.unscrambled);
    EXPECT_EQ(KALPassword::Unscramble(two), c.unscrambled);
    EXPECT_TRUE(KALPassword::Verify(one, two));
  }
  EXPECT_FALSE(KALPassword::Verify(KALPassword::Scramble(u"heslo"), KALPassword::Scramble(u"Heslo")));
  EXPECT_FALSE(KALPassword::Verify(KALPassword::Scramble(u"heslo"), KALPassword::Scramble(u"heslo2")));
}

TEST(KALPassword, StoredTextsStayReadable) {
  // Scrambled once by this build: a change of the scrambler's constants breaks every stored password.
  EXPECT_EQ(KALPassword::Unscramble(u"00A0003F6AD08259B737515A32"), u"Heslo123");
  EXPECT_EQ(KALPassword::Unscramble(u"7b9faf9ddd01d9b2f84142305a"), u"Účet č.1");
}

TEST(KALPassword, ShortOrMalformedTexts) {
  const StringView texts[] = {u"", u"0", u"00", u"0011223344", u"00112233445"};
  for (StringView text : texts) EXPECT_EQ(KALPassword::Unscramble(text), u"") << StringToUtf8(text);
  EXPECT_EQ(
      MessageOf<KRLBuffer::EHexadecimalConversion>([] { KALPassword::Unscramble(u"00A0003F6AD08259B7375X5A32"); }),
      u"Reťazec obsahuje neplatné hexadecimálne znaky.");
  EXPECT_EQ(MessageOf<KRLBuffer::EHexadecimalConversion>([] { KALPassword::Verify(u"0011223344", u"zz"); }),
            u"Reťazec obsahuje neplatné hexadecimálne znaky.");
}

}  // namespace
}  // namespace kx
