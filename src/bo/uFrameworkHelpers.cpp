/*
 * Cleans, groups and converts number texts, compares and trims strings, and replays text as
 * keyboard events. The number routines keep no separators of their own but ask
 * KRLFormatSettings::New() at the call, so their results follow whatever settings it returns.
 * Typing runs from SendTextKeyStrokes, which asks the layout for the key of each character,
 * through SendKeyStroke, which puts the modifiers around that key, down to KeyEvent, which sends
 * one press or release.
 */
#include "bo/uFrameworkHelpers.h"

#include <chrono>

#include "bo/KxKeyboardInput.h"
#include "core/iFormatSettings.h"
#include "core/iKRLFloats.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/NumberText.h"
#include "platform/win/Threads.h"

namespace kx {

namespace {

// The modifiers in the order they are pressed; released in the reverse order.
struct TModifierKey {
  TShiftStateItem Member;
  std::uint8_t VirtualKey;
};
constexpr TModifierKey ModifierKeys[] = {{ssCtrl, VK_CONTROL}, {ssShift, VK_SHIFT}, {ssAlt, VK_MENU}};

// Sends a press, or a release when AFlags holds KEYEVENTF_KEYUP. The scan code is looked up from
// the virtual key, so the two always belong together.
void KeyEvent(IKxKeyboardInput& AInput, std::uint8_t AVirtualKey, std::uint32_t AFlags) {
  AInput.KeybdEvent(AVirtualKey, AInput.VirtualKeyToScanCode(AVirtualKey), AFlags, 0);
}

char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// Lets the editor catch up with the keys typed so far.
// The pause ends when the clock's tick count has moved on by the pause; a tick count that a test
// pinned and nobody moves would never get there, so the real time ends it too.
void PauseTyping(IKxKeyboardInput& AInput) {
  // Both start marks are taken before the messages are processed, so handler time counts towards
  // the pause: handlers that run for 60 ms leave nothing to sleep.
  const std::uint64_t start = GetTickCount64();
  const auto realEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(KeyStrokePauseMilliseconds);
  AInput.ProcessMessages();
  while (GetTickCount64() - start < KeyStrokePauseMilliseconds && std::chrono::steady_clock::now() < realEnd) Sleep(1);
}

}  // namespace

String RemoveThousandSeparators(StringView AText) {
  // Only this exact character is dropped, wherever it stands, even behind the decimal separator.
  const char16_t separator = KRLFormatSettings::New().ThousandSeparator;
  String result;
  for (char16_t c : AText)
    if (c != separator) result += c;
  return result;
}

String FormatNumberText(StringView AText, bool AThousands) {
  const TFormatSettings settings = KRLFormatSettings::New();
  char16_t decimalSeparator = settings.DecimalSeparator;
  // A separator found in the text overrides the settings, so "1,5" is split at the comma even
  // where the settings say dot. The dot is tested last and wins when both occur.
  if (AText.find(u',') != StringView::npos) decimalSeparator = u',';
  if (AText.find(u'.') != StringView::npos) decimalSeparator = u'.';
  const bool isSigned = !AText.empty() && (AText[0] == u'+' || AText[0] == u'-');
  // 0-based: the digits are [first, last).
  const std::size_t first = isSigned ? 1 : 0;
  std::size_t last = AText.size();
  if (const std::size_t decimal = AText.find(decimalSeparator); decimal != StringView::npos) last = decimal;
  // The upper-case copy finds "e" as well as "E". An exponent ends the digits only when it comes
  // before the decimal separator: "12e5" ends them at 2, while "1.5e3" keeps the end at 1.
  if (const std::size_t exponent = AnsiUpperCase(AText).find(u'E'); exponent != String::npos && exponent < last)
    last = exponent;
  String result(AText.substr(last));
  int count = 0;
  // Runs from the last digit to the first, so groups are counted from the right: "1234567" becomes
  // "1,234,567" with a comma as separator. The test against first stops "-123" from becoming
  // "-,123".
  for (std::size_t i = last; i > first; --i) {
    result.insert(result.begin(), AText[i - 1]);
    if (AThousands && ++count == 3 && i - 1 > first) {
      result.insert(result.begin(), settings.ThousandSeparator);
      count = 0;
    }
  }
  if (isSigned) result.insert(result.begin(), AText[0]);
  return result;
}

std::uint32_t OperationRightsMask(std::int32_t AIndex) {
  if (AIndex <= 0) return 1;
  // The modulo keeps the shift below the 32 bits of the type, beyond which it would be undefined.
  // Index 3 gives 8, and index 33 wraps round to 2.
  return std::uint32_t{1} << (static_cast<std::uint32_t>(AIndex) % 32);
}

bool TryTextToFloat(StringView AText, double& AValue, const char16_t* ADecimalSeparator) {
  const char16_t separator = ADecimalSeparator ? *ADecimalSeparator : KRLFormatSettings::New().DecimalSeparator;
  // The separator takes its place among the allowed characters by its low byte.
  const char16_t allowedSeparator = separator & 0xFF;
  // Rejects foreign characters, blanks included, before the conversion sees them. An empty text
  // passes this loop, so TextToFloat decides on it.
  for (char16_t c : AText) {
    if (c > 0xFF) return false;
    const bool allowed = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'E' || c == u'e' ||
                         c == allowedSeparator;
    if (!allowed) return false;
  }
  return KRLFloat::TextToFloat(AText, AValue, StringView(&separator, 1));
}

// Works without a locale: letters outside a to z are compared by their exact code, so "ä" and "Ä"
// differ.
bool TextEquals(StringView A, StringView B) {
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i)
    if (AsciiUpper(A[i]) != AsciiUpper(B[i])) return false;
  return true;
}

String RemoveQuotedParts(StringView AText) {
  String result;
  // Each quote flips the state, so a doubled quote is an empty quoted part and no escape: a"b""c"d
  // gives ad.
  bool quoted = false;
  for (char16_t c : AText) {
    if (c == u'"')
      quoted = !quoted;
    else if (!quoted)
      result += c;
  }
  return result;
}

String FormatFloatNumber(double AValue, int APrecision, int ADigits) {
  return FloatToStrF(AValue, TFloatFormat::ffNumber, APrecision, ADigits, KRLFormatSettings::New());
}

void FillItemsAndIndexes(const std::vector<String>& AItems, TStrings* AList, TStrings* AIndexes) {
  if (AList) AList->Clear();
  if (AIndexes) AIndexes->Clear();
  for (std::size_t i = 0; i < AItems.size(); ++i) {
    if (AList) AList->Add(AItems[i]);
    if (AIndexes) AIndexes->Add(IntToStr(static_cast<std::int64_t>(i)));
  }
}

void SendKeyStroke(std::uint16_t AKey, TShiftState AShift, bool AExtended) {
  const Ref<IKxKeyboardInput> input = KeyboardInput();
  for (const TModifierKey& modifier : ModifierKeys)
    if (AShift.Contains(modifier.Member)) KeyEvent(*input, modifier.VirtualKey, 0);
  // Only the low byte is sent, since a virtual-key code has eight bits.
  const std::uint8_t key = static_cast<std::uint8_t>(AKey & 0xFF);
  const std::uint32_t extended = AExtended ? KEYEVENTF_EXTENDEDKEY : 0;
  KeyEvent(*input, key, extended);
  KeyEvent(*input, key, extended | KEYEVENTF_KEYUP);
  // Without these releases the modifiers would stay down for later input. Ctrl+Shift+A ends with A
  // up, Shift up, Ctrl up.
  for (auto it = std::rbegin(ModifierKeys); it != std::rend(ModifierKeys); ++it)
    if (AShift.Contains(it->Member)) KeyEvent(*input, it->VirtualKey, KEYEVENTF_KEYUP);
}

void SendTextKeyStrokes(StringView AText) {
  const Ref<IKxKeyboardInput> input = KeyboardInput();
  for (std::size_t i = 1; i <= AText.size(); ++i) {
    const std::int16_t scan = input->VkKeyScan(AText[i - 1]);
    // A character the layout cannot produce is skipped.
    if (scan != -1) {
      // The low byte is the virtual key, the high byte the modifier bits. On a US layout "A" gives
      // 0x0141: key 0x41 with Shift. A character that needs Ctrl and Alt together has bits 2 and 4
      // set.
      const auto bits = static_cast<std::uint16_t>(scan);
      const std::uint8_t shiftBits = static_cast<std::uint8_t>(bits >> 8);
      TShiftState shift;
      if (shiftBits & 1) shift.Include(ssShift);
      if (shiftBits & 2) shift.Include(ssCtrl);
      if (shiftBits & 4) shift.Include(ssAlt);
      SendKeyStroke(static_cast<std::uint16_t>(bits & 0xFF), shift, false);
    }
    // Because i starts at 1, a text of 12 characters pauses after the 5th and the 10th.
    if (i % KeyStrokePauseEvery == 0) PauseTyping(*input);
  }
}

}  // namespace kx
