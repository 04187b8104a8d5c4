/*
 * Converts a short cut between its packed 16-bit value, its key with shift state, and its text.
 * KeyText is the one source of key names: ShortCutToText asks it for a name, and TextToShortCut
 * inverts it by trying key codes until a name matches, so a key named there works both ways.
 * Nothing here keeps state.
 */
#include "platform/ui/ShortCuts.h"

#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Messages.h"

namespace kx {

namespace {

constexpr StringView SmkcShift = u"Shift+";
constexpr StringView SmkcCtrl = u"Ctrl+";
constexpr StringView SmkcAlt = u"Alt+";

struct TKeyName {
  std::uint16_t Key;
  StringView Name;
};
constexpr TKeyName KeyNames[] = {
    {VK_BACK, u"BkSp"}, {VK_TAB, u"Tab"},   {VK_ESCAPE, u"Esc"},  {VK_RETURN, u"Enter"}, {VK_SPACE, u"Space"},
    {VK_PRIOR, u"PgUp"}, {VK_NEXT, u"PgDn"}, {VK_END, u"End"},     {VK_HOME, u"Home"},    {VK_LEFT, u"Left"},
    {VK_UP, u"Up"},      {VK_RIGHT, u"Right"}, {VK_DOWN, u"Down"}, {VK_INSERT, u"Ins"},   {VK_DELETE, u"Del"},
};

// An empty result means the key has no name; both text conversions rely on that. Digit and letter
// codes equal their characters.
String KeyText(std::uint16_t AKey) {
  if ((AKey >= '0' && AKey <= '9') || (AKey >= 'A' && AKey <= 'Z')) return String(1, static_cast<char16_t>(AKey));
  if (AKey >= VK_F1 && AKey <= VK_F1 + 23) return u"F" + IntToStr(AKey - VK_F1 + 1);
  if (AKey >= VK_NUMPAD0 && AKey <= VK_NUMPAD0 + 9) return u"Num " + IntToStr(AKey - VK_NUMPAD0);
  for (const auto& entry : KeyNames)
    if (entry.Key == AKey) return String(entry.Name);
  return String();
}

// Folds only ASCII letters, so the match does not depend on the locale.
bool StartsWithText(StringView AText, StringView APrefix) {
  if (AText.size() < APrefix.size()) return false;
  for (std::size_t i = 0; i < APrefix.size(); ++i) {
    char16_t a = AText[i], b = APrefix[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char16_t>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<char16_t>(b - 32);
    if (a != b) return false;
  }
  return true;
}

}  // namespace

TShortCut ShortCut(std::uint16_t AKey, TShiftState AShift) {
  // A key above 0xFF would run into the bits of the shift flags.
  if ((AKey & 0xFF00) != 0) return scNone;
  TShortCut result = AKey;
  if (AShift.Contains(ssShift)) result |= scShift;
  if (AShift.Contains(ssCtrl)) result |= scCtrl;
  if (AShift.Contains(ssAlt)) result |= scAlt;
  return result;
}

void ShortCutToKey(TShortCut AShortCut, std::uint16_t& AKey, TShiftState& AShift) {
  AKey = AShortCut & static_cast<TShortCut>(~(scShift | scCtrl | scAlt));
  AShift = TShiftState{};
  if (AShortCut & scShift) AShift.Include(ssShift);
  if (AShortCut & scCtrl) AShift.Include(ssCtrl);
  if (AShortCut & scAlt) AShift.Include(ssAlt);
}

String ShortCutToText(TShortCut AShortCut) {
  const String name = KeyText(AShortCut & 0xFF);
  if (name.empty()) return String();
  String result;
  if (AShortCut & scShift) result += SmkcShift;
  if (AShortCut & scCtrl) result += SmkcCtrl;
  if (AShortCut & scAlt) result += SmkcAlt;
  return result + name;
}

// Prefixes may come in any order or repeat, and "^" stands for Ctrl. "ctrl+shift+f5" gives 0x4000
// | 0x2000 | 0x74 = 0x6074, which ShortCutToText writes as "Shift+Ctrl+F5".
TShortCut TextToShortCut(StringView AText) {
  TShortCut shift = 0;
  StringView rest = AText;
  for (;;) {
    if (StartsWithText(rest, SmkcShift)) {
      shift |= scShift;
      rest.remove_prefix(SmkcShift.size());
    } else if (StartsWithText(rest, u"^")) {
      shift |= scCtrl;
      rest.remove_prefix(1);
    } else if (StartsWithText(rest, SmkcCtrl)) {
      shift |= scCtrl;
      rest.remove_prefix(SmkcCtrl.size());
    } else if (StartsWithText(rest, SmkcAlt)) {
      shift |= scAlt;
      rest.remove_prefix(SmkcAlt.size());
    } else {
      break;
    }
  }
  if (rest.empty()) return scNone;
  // VK_BACK, 8, is the lowest code with a name. Equal sizes turn the prefix test into a whole
  // match; otherwise "F12" would stop at "F1".
  for (std::uint16_t key = 8; key <= 255; ++key) {
    const String name = KeyText(key);
    if (!name.empty() && name.size() == rest.size() && StartsWithText(rest, name))
      return static_cast<TShortCut>(key | shift);
  }
  return scNone;
}

}  // namespace kx
