/*
 * Pins how an X11 key press becomes a virtual key code, and which key and character pairs count as
 * typed text. The first test runs a table through VirtualKeyOf, the second asks TypesCharacter
 * directly; neither needs an X server.
 */
#include "platform/x11/X11Keys.h"

#include <gtest/gtest.h>

#include "platform/ui/Messages.h"

namespace kx::test {
namespace {

TEST(X11Keys, KeysAreNamedAsThePlatformNamesThem) {
  const struct {
    const char* What;
    std::uint32_t Sym;
    // The keysym without modifiers: '!' over '1' still gives key '1', yet on the keypad Sym
    // decides, 0xffb0 over 0xff9e giving VK_NUMPAD0.
    std::uint32_t LevelOne;
    // The keycode settles keys whose keysyms are not Latin: Cyrillic 0x6c6 at 38 gives 'A'.
    std::uint32_t Code;
    std::uint16_t Key;
  } cases[] = {
      {"a letter by its face", 'a', 'a', 38, 'A'},
      {"the shifted letter", 'A', 'a', 38, 'A'},
      {"a digit", '1', '1', 10, '1'},
      {"the digit's shifted symbol", '!', '1', 10, '1'},
      {"punctuation by its unshifted face", ':', ';', 47, 0xba},
      {"a Slovak digit key by its place", 0xfe /* thorn-free: ecaron */, 0x1ec, 12, '3'},
      {"a Cyrillic letter by its place", 0x6c6 /* Cyrillic_ef */, 0x6c6, 38, 'A'},
      {"Return", 0xff0d, 0xff0d, 36, VK_RETURN},
      {"the keypad's Enter", 0xff8d, 0xff8d, 104, VK_RETURN},
      {"Escape", 0xff1b, 0xff1b, 9, VK_ESCAPE},
      {"Tab, and Tab with Shift", 0xfe20, 0xff09, 23, VK_TAB},
      {"Delete", 0xffff, 0xffff, 119, VK_DELETE},
      {"the left Shift", 0xffe1, 0xffe1, 50, VK_SHIFT},
      {"the right Control", 0xffe4, 0xffe4, 105, VK_CONTROL},
      {"Alt", 0xffe9, 0xffe9, 64, VK_MENU},
      {"F1", 0xffbe, 0xffbe, 67, VK_F1},
      {"F12", 0xffc9, 0xffc9, 96, VK_F12},
      {"the keypad's 0 with its lock on", 0xffb0, 0xff9e, 90, VK_NUMPAD0},
      {"the keypad's 0 with its lock off", 0xff9e, 0xff9e, 90, VK_INSERT},
      {"the keypad's minus", 0xffad, 0xffad, 82, VK_SUBTRACT},
      {"Left", 0xff51, 0xff51, 113, VK_LEFT},
      {"Page Down", 0xff56, 0xff56, 117, VK_NEXT},
      {"space", ' ', ' ', 65, VK_SPACE},
      {"a key the platform has none for", 0x1008ff13 /* volume up */, 0x1008ff13, 123, 0},
  };
  // EXPECT rather than ASSERT, so a failing row is named by What and the rest still run.
  for (const auto& c : cases) EXPECT_EQ(x11::VirtualKeyOf(c.Sym, c.LevelOne, c.Code), c.Key) << c.What;
}

TEST(X11Keys, TabDeleteAndNonCharactersTypeNothing) {
  EXPECT_TRUE(x11::TypesCharacter('A', u'a'));
  EXPECT_TRUE(x11::TypesCharacter(VK_RETURN, u'\r'));
  EXPECT_TRUE(x11::TypesCharacter(VK_ESCAPE, 0x1b));
  // Key 0 does not bar text, and the character lies beyond 16 bits.
  EXPECT_TRUE(x11::TypesCharacter(0, 0x1f600));
  // Control characters are not refused as a class: Return and Escape pass above, Tab does not.
  EXPECT_FALSE(x11::TypesCharacter(VK_TAB, u'\t'));
  EXPECT_FALSE(x11::TypesCharacter(VK_DELETE, 0x7f));
  EXPECT_FALSE(x11::TypesCharacter(VK_SHIFT, 0));
  // A lone surrogate is no character.
  EXPECT_FALSE(x11::TypesCharacter(0, 0xd800));
}

}  // namespace
}  // namespace kx::test
