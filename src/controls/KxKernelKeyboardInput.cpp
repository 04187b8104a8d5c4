#include "controls/KxKernelKeyboardInput.h"

#include "platform/rtl/ShiftState.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Input.h"

namespace kx {

namespace {

// The character the key types with the modifiers held now, in the ASCII layout; 0 for none.
char16_t TypedChar(std::uint8_t AVirtualKey) {
  int shiftBits = 0;
  if (GetKeyState(VK_SHIFT) < 0) shiftBits |= 1;
  if (GetKeyState(VK_CONTROL) < 0) shiftBits |= 2;
  if (GetKeyState(VK_MENU) < 0) shiftBits |= 4;
  // Ctrl with a letter types its control character (Ctrl+A: 1), which the edits take as commands.
  if (shiftBits == 2 && AVirtualKey >= 'A' && AVirtualKey <= 'Z') return static_cast<char16_t>(AVirtualKey - 'A' + 1);
  const auto wanted = static_cast<std::int16_t>((shiftBits << 8) | AVirtualKey);
  for (char16_t ch = 1; ch < 0x80; ++ch)
    if (AsciiVkKeyScan(ch) == wanted) return ch;
  return 0;
}

bool IsModifier(std::uint8_t AVirtualKey) {
  return AVirtualKey == VK_SHIFT || AVirtualKey == VK_CONTROL || AVirtualKey == VK_MENU;
}

}  // namespace

void TKxKernelKeyboardInput::KeybdEvent(std::uint8_t AVirtualKey, std::uint8_t, std::uint32_t AFlags,
                                        std::uintptr_t) {
  if ((AFlags & KEYEVENTF_KEYUP) != 0) {
    TKeyInjector::KeyUp(AVirtualKey);
    return;
  }
  TKeyInjector::KeyDown(AVirtualKey);
  if (IsModifier(AVirtualKey) || AVirtualKey == VK_TAB) return;
  if (const char16_t ch = TypedChar(AVirtualKey); ch != 0) TKeyInjector::Char(ch);
}

void TKxKernelKeyboardInput::ProcessMessages() { Application()->ProcessMessages(); }

void InstallKernelKeyboardInput() { SetKeyboardInput(Ref<IKxKeyboardInput>(new TKxKernelKeyboardInput())); }

void UninstallKernelKeyboardInput() {
  const Ref<IKxKeyboardInput> input = KeyboardInput();
  if (dynamic_cast<TKxKernelKeyboardInput*>(input.get()) != nullptr) SetKeyboardInput(nullptr);
}

}  // namespace kx
