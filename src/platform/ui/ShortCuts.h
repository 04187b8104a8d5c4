// Short cuts: a key and its shift keys in one 16-bit value (Shift 0x2000, Ctrl 0x4000, Alt
// 0x8000 over the virtual-key code) and their texts, "Ctrl+Shift+F5" and back. A text that
// names no key gives 0.
#pragma once

#include <cstdint>

#include "platform/rtl/ShiftState.h"
#include "platform/rtl/Strings.h"

namespace kx {

using TShortCut = std::uint16_t;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;
inline constexpr TShortCut scNone = 0;

TShortCut ShortCut(std::uint16_t AKey, TShiftState AShift);
void ShortCutToKey(TShortCut AShortCut, std::uint16_t& AKey, TShiftState& AShift);
String ShortCutToText(TShortCut AShortCut);
TShortCut TextToShortCut(StringView AText);

}  // namespace kx
