/*
 * Pins the constants of the Slovak build, the bit layout of the localization set and the fixed
 * code page of TKxAnsiString.
 */
#include "core/KxLocalization.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(CFxLocalization, SlovakBuild) {
  EXPECT_EQ(CFxLocalization::Kind(), CFxLocalization::lkSlovak);
  EXPECT_EQ(CFxLocalization::Code(), u"SK");
  EXPECT_EQ(CFxLocalization::DefaultAnsiCodePage(), 1250);
  EXPECT_EQ(CFxLocalization::UnknownLocalizationText(), u"Unknown national localization SK");
  EXPECT_EQ(CFxLocalization::Codes(CFxLocalization::lkCzech), u"CZ");
  EXPECT_EQ(CFxLocalization::Codes(CFxLocalization::lkSwitzer), u"CH");
}

TEST(CFxLocalization, KindSetKeepsOrdinalBits) {
  CFxLocalization::TKindSet set{CFxLocalization::lkCzech, CFxLocalization::lkSwitzer};
  // Each kind takes the bit of its ordinal: Czech 1, Slovak 2, Switzer 4, so Czech with Switzer
  // gives 5.
  EXPECT_EQ(set.Bits(), 0b101);
  EXPECT_FALSE(set.Contains(CFxLocalization::lkSlovak));
  set.Include(CFxLocalization::lkSlovak).Exclude(CFxLocalization::lkCzech);
  EXPECT_EQ(set.Bits(), 0b110);
}

TEST(TKxAnsiString, AlwaysCodePage1250) {
  const int saved = DefaultSystemCodePage();
  // A different system default shows that neither the code page nor the conversion follows it; it
  // is process-wide, hence the restore below.
  SetDefaultSystemCodePage(1252);
  EXPECT_EQ(TKxAnsiString().CodePage(), 1250);
  EXPECT_EQ(AnsiToString(TKxAnsiString("\xBE")), u"ľ");
  SetDefaultSystemCodePage(saved);
}

}  // namespace
}  // namespace kx
