// The display texts of the script kinds, of the two usage settings of a script (the second with
// the stored code of each choice) and of the script debugger's states, in the order of their values.
#pragma once

#include <array>

#include "bo/iObjectSpaces.h"
#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr std::array<StringView, 7> KxScriptKindNames = {
    u"Knižnica", u"Business objekt", u"Agenda", u"Číselník", u"Importovací manager", u"Aplikačný modul", u"Okno agend"};

inline StringView KxScriptKindName(TKxScriptKind AKind) { return KxScriptKindNames[AKind]; }

inline constexpr std::array<StringView, 3> KxScriptUsageNames = {u"Nepoužívať", u"Ladiť", u"Používať"};

// The usage with "as in production" first; each choice is stored as its code.
inline constexpr std::array<StringView, 4> KxScriptUsageNamesWithProduction = {u"Rovnaký ako v produkcii",
                                                                               u"Nepoužívať", u"Ladiť", u"Používať"};
inline constexpr std::array<StringView, 4> KxScriptUsageCodesWithProduction = {u"3", u"0", u"1", u"2"};

inline constexpr std::array<StringView, 15> fsDebuggerStateNames = {
    u"Krokovanie", u"Krokovanie", u"Chod", u"Chod", u"Zastavený", u"", u"", u"Vyhodnocovanie výrazu",
    u"Vyhodnocovanie výrazu", u"Čaká", u"", u"", u"", u"Prerušený", u"Vytvorenie výnimky"};

}  // namespace kx
