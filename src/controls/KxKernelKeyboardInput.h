// The framework's keyboard seam filled by the window kernel: the key-stroke routines' key events
// reach the focused control through the kernel's key injector, and their pump is the
// application's. The controls layer installs it at its start, so a roll-combo editor's typing
// lands in the editor and not in the headless input.
//
// Choices of the Linux build: the layout is the ASCII one of the headless input (the kernel knows
// no other); a key pressed while the held modifiers make it type a character of that layout also
// sends that character, as the platform's message translation does (Ctrl with a letter its control
// character), except Tab, which the dialog keys take.
#pragma once

#include "bo/KxKeyboardInput.h"

namespace kx {

class TKxKernelKeyboardInput : public TInterfacedObject, public IKxKeyboardInput {
  KX_IMPLEMENTS(TInterfacedObject, IKxKeyboardInput)
 public:
  String ClassName() const override { return u"TKxKernelKeyboardInput"; }
  std::int16_t VkKeyScan(char16_t AChar) override { return AsciiVkKeyScan(AChar); }
  std::uint8_t VirtualKeyToScanCode(std::uint8_t AVirtualKey) override { return AsciiScanCode(AVirtualKey); }
  void KeybdEvent(std::uint8_t AVirtualKey, std::uint8_t AScanCode, std::uint32_t AFlags,
                  std::uintptr_t AExtraInfo) override;
  void ProcessMessages() override;
};

// Installs the kernel's input as the framework's keyboard; the uninstall puts the headless one
// back unless another was installed meanwhile.
void InstallKernelKeyboardInput();
void UninstallKernelKeyboardInput();

}  // namespace kx
