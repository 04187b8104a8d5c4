#include "platform/x11/X11Keys.h"

namespace kx::x11 {

namespace {

struct TKeyPair {
  std::uint32_t Sym;
  std::uint16_t Key;
};

// The keys named by their symbol whatever their level.
constexpr TKeyPair kSpecial[] = {
    {0xff08, 0x08}, {0xff09, 0x09}, {0xfe20, 0x09}, {0xff0d, 0x0d}, {0xff8d, 0x0d}, {0xff1b, 0x1b},
    {0xff13, 0x13}, {0xff61, 0x2c}, {0xff14, 0x91}, {0xff7f, 0x90}, {0xffe5, 0x14},
    {0xff50, 0x24}, {0xff51, 0x25}, {0xff52, 0x26}, {0xff53, 0x27}, {0xff54, 0x28}, {0xff55, 0x21},
    {0xff56, 0x22}, {0xff57, 0x23}, {0xff63, 0x2d}, {0xffff, 0x2e}, {0xff67, 0x5d},
    {0xffe1, 0x10}, {0xffe2, 0x10}, {0xffe3, 0x11}, {0xffe4, 0x11}, {0xffe9, 0x12}, {0xffea, 0x12},
    {0xffe7, 0x12}, {0xffe8, 0x12}, {0xffeb, 0x5b}, {0xffec, 0x5c},
    // The keypad without its lock.
    {0xff95, 0x24}, {0xff96, 0x25}, {0xff97, 0x26}, {0xff98, 0x27}, {0xff99, 0x28}, {0xff9a, 0x21},
    {0xff9b, 0x22}, {0xff9c, 0x23}, {0xff9d, 0x0c}, {0xff9e, 0x2d}, {0xff9f, 0x2e},
    // The keypad's operators.
    {0xffaa, 0x6a}, {0xffab, 0x6b}, {0xffac, 0x6c}, {0xffad, 0x6d}, {0xffae, 0x6e}, {0xffaf, 0x6f},
    {0x0020, 0x20},
};

// Punctuation by the face of the key (US names of the platform's OEM keys).
constexpr TKeyPair kPunctuation[] = {
    {';', 0xba}, {'=', 0xbb}, {',', 0xbc}, {'-', 0xbd}, {'.', 0xbe}, {'/', 0xbf}, {'`', 0xc0},
    {'[', 0xdb}, {'\\', 0xdc}, {']', 0xdd}, {'\'', 0xde}, {'<', 0xe2},
};

// The keys of a US keyboard by their evdev key codes: the digit row, then the three letter rows.
constexpr char kDigitRow[] = "1234567890";
constexpr char kTopRow[] = "QWERTYUIOP";
constexpr char kMiddleRow[] = "ASDFGHJKL";
constexpr char kBottomRow[] = "ZXCVBNM";

std::uint16_t ByFace(std::uint32_t ASym) {
  if (ASym >= 'a' && ASym <= 'z') return static_cast<std::uint16_t>(ASym - 'a' + 'A');
  if ((ASym >= 'A' && ASym <= 'Z') || (ASym >= '0' && ASym <= '9')) return static_cast<std::uint16_t>(ASym);
  for (const TKeyPair& pair : kPunctuation)
    if (pair.Sym == ASym) return pair.Key;
  return 0;
}

std::uint16_t ByPlace(std::uint32_t ACode) {
  if (ACode >= 10 && ACode < 20) return static_cast<std::uint16_t>(kDigitRow[ACode - 10]);
  if (ACode >= 24 && ACode < 34) return static_cast<std::uint16_t>(kTopRow[ACode - 24]);
  if (ACode >= 38 && ACode < 47) return static_cast<std::uint16_t>(kMiddleRow[ACode - 38]);
  if (ACode >= 52 && ACode < 59) return static_cast<std::uint16_t>(kBottomRow[ACode - 52]);
  return 0;
}

}  // namespace

std::uint16_t VirtualKeyOf(std::uint32_t AKeySym, std::uint32_t ALevelOneKeySym, std::uint32_t AKeyCode) {
  for (const TKeyPair& pair : kSpecial)
    if (pair.Sym == AKeySym) return pair.Key;
  // The function keys F1 to F24; the keypad's digits while its lock is on.
  if (AKeySym >= 0xffbe && AKeySym <= 0xffd5) return static_cast<std::uint16_t>(0x70 + (AKeySym - 0xffbe));
  if (AKeySym >= 0xffb0 && AKeySym <= 0xffb9) return static_cast<std::uint16_t>(0x60 + (AKeySym - 0xffb0));
  if (const std::uint16_t face = ByFace(ALevelOneKeySym); face != 0) return face;
  return ByPlace(AKeyCode);
}

bool TypesCharacter(std::uint16_t AVirtualKey, std::uint32_t ACodePoint) {
  if (ACodePoint == 0 || ACodePoint == 0x7f || AVirtualKey == 0x09 || AVirtualKey == 0x2e) return false;
  return ACodePoint < 0xd800 || (ACodePoint > 0xdfff && ACodePoint <= 0x10ffff);
}

}  // namespace kx::x11
