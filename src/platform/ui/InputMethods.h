// The keyboard layout the user types with, which controls that hand input methods over between
// windows read when they take the focus and activate again when they give it up.
//
// What the Linux build answers: no program-driven layout switch exists here, so the layout in
// force is one value of the process; activating a layout changes that value and nothing else.
// It starts as 0 (no layout named).
#pragma once

#include <cstdint>

namespace kx {

// The layout in force.
std::uintptr_t GetKeyboardLayout();
// Makes ALayout the layout in force; answers the one before.
std::uintptr_t ActivateKeyboardLayout(std::uintptr_t ALayout);

}  // namespace kx
