// The framework helper routines that the application, driver and backend layers use before the
// business-object core stands: the localized yes/no words and the test that recognises
// identifier fields by name. The business-object core's helper routines build on these.
#pragma once

#include "platform/rtl/Strings.h"

namespace kx {

inline constexpr StringView SLocalizedTrue = u"Áno";
inline constexpr StringView SLocalizedFalse = u"Nie";

// "Áno" for true, "Nie" for false.
String BoolToLocalizedText(bool AValue);

// True for a name of at least three characters ending in "_ID", or for "OBJID"; ASCII letters in
// any case.
bool IsIDFieldName(StringView AFieldName);

}  // namespace kx
