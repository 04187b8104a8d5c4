// The platform's frame controls: the classic, unthemed pictures of standard controls that a
// control draws into a cell of its own. Only the check button is here.
#pragma once

#include <cstdint>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Types.h"

namespace kx {

inline constexpr std::uint32_t DFC_BUTTON = 4;
inline constexpr std::uint32_t DFCS_BUTTONCHECK = 0x0000;
inline constexpr std::uint32_t DFCS_INACTIVE = 0x0100;
inline constexpr std::uint32_t DFCS_CHECKED = 0x0400;

// Draws a check button filling ARect on ACanvas: a sunken square with a white face (button
// face when inactive) and, when checked, a check mark (grey when inactive). The canvas's pen
// and brush are restored. False for a kind of frame control this build does not draw.
bool DrawFrameControl(TCanvas& ACanvas, const TRect& ARect, std::uint32_t AType, std::uint32_t AState);

}  // namespace kx
