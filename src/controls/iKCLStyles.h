// The start of the styled controls: new fonts default to "Tahoma" at the height ScaleValue(-11),
// which is 8 points at 96 pixels per inch, in place of the platform's own default.
#pragma once

namespace kx {

inline constexpr char16_t SKCLDefaultFontName[] = u"Tahoma";

void InitializeKCLStyles();
// Gives the platform its own default font back.
void FinalizeKCLStyles();

}  // namespace kx
