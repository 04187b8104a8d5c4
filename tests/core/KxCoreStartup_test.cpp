/*
 * Runs the core's start and end twice in one process, checking that each start moves the ANSI code
 * page from 1252 to 1250 and each end puts the page it found back.
 */
#include "core/KxCoreStartup.h"

#include <gtest/gtest.h>

#include "core/iKRLEncodings.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Encoding.h"

namespace kx {
namespace {

TEST(KxCoreStartup, SetsTheAnsiCodePageAndRestoresItOnEveryCycle) {
  const int before = DefaultSystemCodePage();
  for (int cycle = 0; cycle < 2; ++cycle) {
    SetDefaultSystemCodePage(1252);
    InitializeKxCore();
    EXPECT_EQ(DefaultSystemCodePage(), 1250);
    EXPECT_EQ(NationalAnsiCodePage(), 1250);
    EXPECT_EQ(StringToAnsi(u"č").Bytes(), std::string("\xE8"));
    FinalizeKxCore();
    EXPECT_EQ(DefaultSystemCodePage(), 1252);
  }
  SetDefaultSystemCodePage(before);
}

}  // namespace
}  // namespace kx
