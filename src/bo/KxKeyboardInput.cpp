/*
 * Holds the one installed keyboard input and the US layout tables behind the headless fallback.
 * KeyboardInput hands out the installed object or, if there is none, a new headless one, whose
 * lookups come back to AsciiVkKeyScan and AsciiScanCode. Typing a character takes both in turn:
 * character to virtual key and shift bits, then virtual key to scan code. Both read
 * PunctuationKeys, so a changed row affects both steps.
 */
#include "bo/KxKeyboardInput.h"

#include <utility>

#include "app/KxInstalled.h"

namespace kx {

namespace {

// A function-local static is built on first use, so callers do not depend on the start-up order of
// other units.
TKxInstalled<Ref<IKxKeyboardInput>>& InstalledKeyboardInput() {
  static TKxInstalled<Ref<IKxKeyboardInput>> input;
  return input;
}

// Packs the shift bits above the virtual key: key 0x41 with Shift gives 0x0141.
constexpr std::int16_t Key(std::uint8_t AVirtualKey, std::uint8_t AShiftBits = 0) {
  return static_cast<std::int16_t>((AShiftBits << 8) | AVirtualKey);
}

constexpr std::uint8_t ShiftBit = 1;
constexpr std::uint8_t CtrlBit = 2;

// The punctuation of the US layout: the character unshifted and shifted on one key.
struct TPunctuationKey {
  char16_t Plain;
  char16_t Shifted;
  std::uint8_t VirtualKey;
  std::uint8_t ScanCode;
};

constexpr TPunctuationKey PunctuationKeys[] = {
    {u';', u':', 0xBA, 0x27}, {u'=', u'+', 0xBB, 0x0D}, {u',', u'<', 0xBC, 0x33},  {u'-', u'_', 0xBD, 0x0C},
    {u'.', u'>', 0xBE, 0x34}, {u'/', u'?', 0xBF, 0x35}, {u'`', u'~', 0xC0, 0x29},  {u'[', u'{', 0xDB, 0x1A},
    {u'\\', u'|', 0xDC, 0x2B}, {u']', u'}', 0xDD, 0x1B}, {u'\'', u'"', 0xDE, 0x28},
};

// The shifted digits 0 to 9.
constexpr char16_t ShiftedDigits[] = u")!@#$%^&*(";

// Scan codes of the letters A to Z.
constexpr std::uint8_t LetterScanCodes[] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                            0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                            0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

}  // namespace

// The caller gets its own reference, so the input it holds survives a later SetKeyboardInput.
Ref<IKxKeyboardInput> KeyboardInput() {
  Ref<IKxKeyboardInput> input = InstalledKeyboardInput().Get();
  return input ? input : MakeRef<TKxHeadlessKeyboardInput>();
}

void SetKeyboardInput(Ref<IKxKeyboardInput> AInput) { InstalledKeyboardInput().Set(std::move(AInput)); }

// Examples: "a" gives 0x0041, "A" gives 0x0141, and "%", at index 5 of ShiftedDigits, gives
// 0x0135.
std::int16_t AsciiVkKeyScan(char16_t AChar) {
  if (AChar >= u'a' && AChar <= u'z') return Key(static_cast<std::uint8_t>(AChar - u'a' + 'A'));
  if (AChar >= u'A' && AChar <= u'Z') return Key(static_cast<std::uint8_t>(AChar), ShiftBit);
  if (AChar >= u'0' && AChar <= u'9') return Key(static_cast<std::uint8_t>(AChar));
  // The bound of 10 leaves out the literal's closing null, so character 0 falls through to -1.
  for (int digit = 0; digit < 10; ++digit)
    if (ShiftedDigits[digit] == AChar) return Key(static_cast<std::uint8_t>('0' + digit), ShiftBit);
  for (const TPunctuationKey& key : PunctuationKeys) {
    if (key.Plain == AChar) return Key(key.VirtualKey);
    if (key.Shifted == AChar) return Key(key.VirtualKey, ShiftBit);
  }
  switch (AChar) {
    case u' ':
      return Key(0x20);
    case u'\t':
      return Key(0x09);
    case u'\r':
      return Key(0x0D);
    case u'\n':
      return Key(0x0D, CtrlBit);
    case u'\b':
      return Key(0x08);
    case u'\x1B':
      return Key(0x1B);
    default:
      return -1;
  }
}

std::uint8_t AsciiScanCode(std::uint8_t AVirtualKey) {
  if (AVirtualKey >= 'A' && AVirtualKey <= 'Z') return LetterScanCodes[AVirtualKey - 'A'];
  // The digit row runs from 1 to 9, giving 0x02 to 0x0A; 0 follows 9 on the keyboard and so needs
  // its own case.
  if (AVirtualKey >= '1' && AVirtualKey <= '9') return static_cast<std::uint8_t>(0x02 + (AVirtualKey - '1'));
  if (AVirtualKey == '0') return 0x0B;
  // Both characters of a key share its scan code: ";" and ":" are 0xBA and give 0x27.
  for (const TPunctuationKey& key : PunctuationKeys)
    if (key.VirtualKey == AVirtualKey) return key.ScanCode;
  switch (AVirtualKey) {
    case 0x08:
      return 0x0E;
    case 0x09:
      return 0x0F;
    case 0x0D:
      return 0x1C;
    case VK_SHIFT:
      return 0x2A;
    case VK_CONTROL:
      return 0x1D;
    case VK_MENU:
      return 0x38;
    case 0x1B:
      return 0x01;
    case 0x20:
      return 0x39;
    default:
      return 0;
  }
}

}  // namespace kx
