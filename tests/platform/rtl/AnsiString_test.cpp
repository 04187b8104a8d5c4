/*
 * Checks that a byte string keeps the code page it was made with and is decoded by it, and that a
 * short string is cut to what its length byte can count.
 */
#include "platform/rtl/AnsiString.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

class AnsiStringTest : public ::testing::Test {
 protected:
  // Tests change the process-wide default, so it is saved here and put back afterwards.
  void SetUp() override { saved_ = DefaultSystemCodePage(); }
  void TearDown() override { SetDefaultSystemCodePage(saved_); }
  int saved_ = 0;
};

TEST_F(AnsiStringTest, StampedWithTheDefaultCodePageWhenMade) {
  SetDefaultSystemCodePage(1250);
  const AnsiString made = StringToAnsi(u"čé");
  EXPECT_EQ(made.CodePage(), 1250);
  EXPECT_EQ(made.Bytes(), "\xE8\xE9");
  // Changing the default later does not change how the string reads.
  SetDefaultSystemCodePage(1252);
  EXPECT_EQ(AnsiToString(made), u"čé");
  EXPECT_EQ(AnsiString().CodePage(), 1252);
  EXPECT_EQ(AnsiString("x").CodePage(), 1252);
  EXPECT_EQ(AnsiBytesToString("\xE8", 1252), u"è");
}

TEST_F(AnsiStringTest, ExplicitCodePagesAndEquality) {
  const AnsiString oem = StringToAnsi(u"č", 852);
  EXPECT_EQ(oem.Bytes(), "\x9F");
  EXPECT_EQ(AnsiToString(oem), u"č");
  // Equality looks at the code page as well as the bytes: the same byte 9F differs between 852 and
  // 1250.
  EXPECT_FALSE(AnsiString("\x9F", 852) == AnsiString("\x9F", 1250));
  EXPECT_TRUE(AnsiString("\x9F", 852) == oem);
  EXPECT_EQ(UTF8String().CodePage(), CP_UTF8);
  EXPECT_EQ(AnsiToString(UTF8String("\xC4\x8D")), u"č");
}

TEST_F(AnsiStringTest, ShortStringKeepsAtMost255Bytes) {
  EXPECT_EQ(ShortString(std::string(300, 'a')).Length(), 255);
  EXPECT_EQ(ShortString(std::string(300, 'a')).Bytes(), std::string(255, 'a'));
  const ShortString s("abc");
  // The raw form starts with the length byte, which is why 255 is the limit.
  EXPECT_EQ(s.Raw()[0], 3);
  EXPECT_EQ(s.Bytes(), "abc");
  EXPECT_EQ(ShortString().Length(), 0);
}

}  // namespace
}  // namespace kx
