// The national bank codes (four digits) and the BIC codes (eight characters) of the banks the
// drivers know. A code the bank does not have, or that is not publicly known, is empty: the
// banks of Switzerland and Austria have no national code in these tables.
// Expobank took a new BIC on 7 June 2015; which one the table holds is decided once, when the
// unit starts, from the clock's date then.
#pragma once

#include "hbd/iHBD.h"

namespace kx {

StringView HBDBankCode(TKxHBDBank ABank);
StringView HBDBankBIC(TKxHBDBank ABank);

// Expobank's BIC before and from 7 June 2015.
inline constexpr StringView SHBDExpobankOldBIC = u"SOLACZPP";
inline constexpr StringView SHBDExpobankBIC = u"EXPNCZPP";

void InitializeHBDBanks();
void FinalizeHBDBanks();

}  // namespace kx
