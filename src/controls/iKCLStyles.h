// The start of the styled controls: new fonts default to "Tahoma" at the height ScaleValue(-11),
// which is 8 points at 96 pixels per inch, in place of the platform's own default.
//
// The style manager's colours, as every styled control reads them at paint time: through the
// process's application context. Without a context or a style manager in it the answer is what
// the manager gives before any colour table is loaded: white.
#pragma once

#include <cstdint>

#include "platform/gfx/Colors.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr char16_t SKCLDefaultFontName[] = u"Tahoma";

// The style manager's notices to the controls: the colour table changed (re-read acl_ colours),
// and the form became active (wParam 1) or inactive (0).
inline constexpr std::uint32_t WM_KX_STYLECOLORSCHANGED = 0x4424;
inline constexpr std::uint32_t WM_KX_FORMACTIVE = 0x4428;

// GetTOLLANColor of the style manager of the application context.
TColor GetTOLLANColor(StringView AColorName);

void InitializeKCLStyles();
// Gives the platform its own default font back.
void FinalizeKCLStyles();

}  // namespace kx
