/*
 * Checks that start-up fills the code page table, that finalising zeroes its Windows-1250 entry,
 * and that a caption can still be read afterwards.
 */
#include "core/aConsts.h"

#include <gtest/gtest.h>

#include "core/KxCoreStartup.h"

namespace kx {
namespace {

TEST(AConstsTest, CodePageTableTakesTheNationalCodePageAtStartUp) {
  InitializeKxCore();
  EXPECT_EQ(HBDEncodingCodePages(), (std::array<std::uint32_t, 6>{1250, 65001, 28592, 852, 895, 1200}));
  FinalizeKxCore();
  EXPECT_EQ(HBDEncodingCodePages()[hbdWINDOWS_1250], 0u);
  EXPECT_EQ(StatementFileActionCaptions[1], u"Presunúť do vybranej zložky");
}

}  // namespace
}  // namespace kx
