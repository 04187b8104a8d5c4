// Constants the home-banking driver shares with the framework: the code pages of its file
// encodings, the captions of what becomes of a processed statement file, and the null date.
#pragma once

#include <array>
#include <cstdint>

#include "platform/rtl/Clock.h"
#include "platform/rtl/Strings.h"

namespace kx {

enum TKxHBDEncoding { hbdWINDOWS_1250, hbdUTF_8, hbdISO_8859_2, hbdCP_852, hbdCP_895, hbdUTF_16 };

// Indexed by TKxHBDEncoding. The first entry is the national ANSI code page, filled at start-up
// (0 before it and after shutdown).
const std::array<std::uint32_t, 6>& HBDEncodingCodePages();

// Indexed by the action type of a processed statement file.
inline constexpr std::array<StringView, 3> StatementFileActionCaptions = {u"Ponechať v pôvodnej zložke",
                                                                          u"Presunúť do vybranej zložky", u"Zmazať"};

inline constexpr TDateTime NullDate = 0;

void InitializeAConsts();
void FinalizeAConsts();

}  // namespace kx
