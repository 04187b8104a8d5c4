// X key symbols to the platform's virtual keys. A key is named by the symbol it gives now (the
// function, cursor and keypad keys, whose meaning the keypad's lock changes), else by the symbol
// of its first level (letters, digits and punctuation, as the platform names a key by its
// unshifted face), else by its place on a US keyboard (a layout whose letters are not Latin).
#pragma once

#include <cstdint>

namespace kx::x11 {

// 0 for a key the platform has no virtual key for.
std::uint16_t VirtualKeyOf(std::uint32_t AKeySym, std::uint32_t ALevelOneKeySym, std::uint32_t AKeyCode);

// Whether a key's character is typed as WM_CHAR: not for Tab (the dialog key moves the focus) nor
// Delete, nor for the characters of the surrogate range xkbcommon never answers.
bool TypesCharacter(std::uint16_t AVirtualKey, std::uint32_t ACodePoint);

}  // namespace kx::x11
