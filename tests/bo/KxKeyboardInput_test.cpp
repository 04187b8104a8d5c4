/*
 * Checks the keyboard layer without a real keyboard: the ASCII layout's mapping of characters to
 * keys and of keys to scan codes, and the replaceable global input object. The last test changes
 * that global, so it has to remove its own object before it ends.
 */
#include "bo/KxKeyboardInput.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(KeyboardInput, AsciiLayoutNamesKeyAndShiftBits) {
  // The low byte is the key and the high byte the modifiers: 'A' is 0x0141, Shift (1) on key 0x41,
  // and a line feed is 0x020D, Ctrl (2) on key 0x0D. Characters outside the layout give -1.
  const struct {
    char16_t character;
    std::int16_t expected;
  } cases[] = {
      {u'a', 0x0041},  {u'z', 0x005A}, {u'A', 0x0141}, {u'0', 0x0030}, {u'9', 0x0039}, {u'!', 0x0131},
      {u')', 0x0130},  {u' ', 0x0020}, {u'.', 0x00BE}, {u'>', 0x01BE}, {u'"', 0x01DE}, {u'\\', 0x00DC},
      {u'\r', 0x000D}, {u'\n', 0x020D}, {u'\t', 0x0009}, {u'á', -1},    {u'€', -1},     {u'\x01', -1},
  };
  for (const auto& c : cases) EXPECT_EQ(AsciiVkKeyScan(c.character), c.expected) << int(c.character);
}

TEST(KeyboardInput, AsciiScanCodes) {
  const struct {
    std::uint8_t key;
    std::uint8_t scan;
  } cases[] = {{'A', 0x1E}, {'Q', 0x10}, {'Z', 0x2C}, {'1', 0x02}, {'0', 0x0B}, {VK_SHIFT, 0x2A},
               {VK_CONTROL, 0x1D}, {VK_MENU, 0x38}, {0xBE, 0x34}, {0x0D, 0x1C}, {0x20, 0x39}, {0xFF, 0}};
  for (const auto& c : cases) EXPECT_EQ(AsciiScanCode(c.key), c.scan) << int(c.key);
}

TEST(KeyboardInput, HeadlessUntilInstalledAndAfterRemoval) {
  EXPECT_NE(dynamic_cast<TKxHeadlessKeyboardInput*>(KeyboardInput().get()), nullptr);
  auto installed = MakeRef<TKxHeadlessKeyboardInput>();
  SetKeyboardInput(installed);
  EXPECT_EQ(KeyboardInput().get(), installed.get());
  SetKeyboardInput(nullptr);
  // The test still holds its reference here, so a new object cannot reuse the address and make
  // this comparison misleading.
  EXPECT_NE(KeyboardInput().get(), installed.get());
}

}  // namespace
}  // namespace kx
