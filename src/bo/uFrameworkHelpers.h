// The framework's shared free routines, as the business-object core offers them to the layers
// above: number texts typed by users (thousand and decimal separators, float conversion), the
// rights-mask bit of an operation, ASCII text equality, removal of quoted parts, combo-box items,
// and simulated key strokes. The routines that the lower layers need too (the yes/no words, the
// identifier-field test, the modal and message shortcuts) live below and come with this header.
//
// Choices of this build: TryTextToFloat converts the whole text (cutting it at 127 characters
// would silently read another number). Key strokes go to the installed keyboard input
// (KxKeyboardInput.h); a character the layout cannot produce is skipped, its position still
// counts for the pauses. The pause after every fifth character pumps the application's messages
// and waits until the clock's tick count shows 50 ms more than when the pause began (or 50 ms of
// real time have passed, for a tick count pinned and left standing).
#pragma once

#include <cstdint>
#include <vector>

#include "app/KxDialogs.h"
#include "app/uFrameworkHelpers.h"
#include "platform/rtl/ShiftState.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

namespace kx {

// The pause of SendTextKeyStrokes, after every KeyStrokePauseEvery characters.
inline constexpr int KeyStrokePauseEvery = 5;
inline constexpr std::uint32_t KeyStrokePauseMilliseconds = 50;

// AText without the current thousand separator.
String RemoveThousandSeparators(StringView AText);
// The integer digits of a number text regrouped by threes with the current thousand separator
// (AThousands true); sign, decimal part and exponent unchanged. Every character between the sign
// and the decimal separator or exponent counts as a digit, so strip separators first.
String FormatNumberText(StringView AText, bool AThousands);
// 1 for an index of 0 or below, else 1 shifted left by the index modulo 32.
std::uint32_t OperationRightsMask(std::int32_t AIndex);
// Digits, "+", "-", "E", "e" and the decimal separator only (ADecimalSeparator, or the current one
// when nil); false with AValue untouched for any other character or a text that is no number.
bool TryTextToFloat(StringView AText, double& AValue, const char16_t* ADecimalSeparator = nullptr);
// Equal lengths and equal characters, ASCII letters compared without case.
bool TextEquals(StringView A, StringView B);
// Drops every double quote and what lies between an opening and a closing one; an unclosed quote
// drops the rest.
String RemoveQuotedParts(StringView AText);
// The number in the current format settings with thousand separators (ffNumber).
String FormatFloatNumber(double AValue, int APrecision, int ADigits);
// Clears and fills AList with the items and AIndexes with their positions as text; either list
// may be nil.
void FillItemsAndIndexes(const std::vector<String>& AItems, TStrings* AList, TStrings* AIndexes);
// Presses the modifiers of AShift (Ctrl, Shift, Alt), presses and releases AKey, releases the
// modifiers in the reverse order.
void SendKeyStroke(std::uint16_t AKey, TShiftState AShift, bool AExtended);
// Types AText key by key through the keyboard layout.
void SendTextKeyStrokes(StringView AText);

}  // namespace kx
