// The keyboard input that the framework injects into its own editors (a roll-combo editor types
// the chosen value as key strokes), and the application's message pump that lets them take it.
// The controls layer installs the window kernel's input at its start; until then the headless one
// answers with a US layout of the ASCII characters and drops the events. Tests install a
// recording one.
//
// What this seam is not: a general keyboard API. It carries the four calls the key-stroke
// routines make, with the platform's meaning of their arguments.
#pragma once

#include <cstdint>

#include "platform/rtl/Interfaces.h"
#include "platform/ui/Messages.h"

namespace kx {

// The flags of a key event; the virtual keys are the window kernel's (VK_SHIFT ...).
inline constexpr std::uint32_t KEYEVENTF_EXTENDEDKEY = 0x0001;
inline constexpr std::uint32_t KEYEVENTF_KEYUP = 0x0002;

class IKxKeyboardInput : public IInterface {
 public:
  KX_INTERFACE(IInterface, "{6B1E7C42-93D5-4F0A-B8C1-2E4A7D9F3065}");
  // The virtual key that types AChar in the low byte and the shift bits it needs (1 Shift,
  // 2 Ctrl, 4 Alt) in the high byte; -1 (all bits set) when the layout cannot produce it.
  virtual std::int16_t VkKeyScan(char16_t AChar) = 0;
  // The scan code of a virtual key; 0 when it has none.
  virtual std::uint8_t VirtualKeyToScanCode(std::uint8_t AVirtualKey) = 0;
  virtual void KeybdEvent(std::uint8_t AVirtualKey, std::uint8_t AScanCode, std::uint32_t AFlags,
                          std::uintptr_t AExtraInfo) = 0;
  // Lets the application process its pending messages.
  virtual void ProcessMessages() = 0;
};

// The installed input; the headless one when none is installed (or after SetKeyboardInput(nullptr)).
Ref<IKxKeyboardInput> KeyboardInput();
void SetKeyboardInput(Ref<IKxKeyboardInput> AInput);

// The US layout of the ASCII characters, as VkKeyScan answers it: printable characters, tab,
// carriage return, line feed (Ctrl+Enter), backspace and escape; -1 for any other character.
std::int16_t AsciiVkKeyScan(char16_t AChar);
// The scan code of the US keyboard (set 1) for the keys AsciiVkKeyScan names and the modifiers.
std::uint8_t AsciiScanCode(std::uint8_t AVirtualKey);

// The ASCII layout; key events and the message pump do nothing, as there is no window to take them.
class TKxHeadlessKeyboardInput : public TInterfacedObject, public IKxKeyboardInput {
  KX_IMPLEMENTS(TInterfacedObject, IKxKeyboardInput)
 public:
  String ClassName() const override { return u"TKxHeadlessKeyboardInput"; }
  std::int16_t VkKeyScan(char16_t AChar) override { return AsciiVkKeyScan(AChar); }
  std::uint8_t VirtualKeyToScanCode(std::uint8_t AVirtualKey) override { return AsciiScanCode(AVirtualKey); }
  void KeybdEvent(std::uint8_t, std::uint8_t, std::uint32_t, std::uintptr_t) override {}
  void ProcessMessages() override {}
};

}  // namespace kx
