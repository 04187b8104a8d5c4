// Public access to the platform's test whether a control's action supplies its caption.
#pragma once

#include "platform/ui/ActnList.h"

namespace kx {

bool IsCaptionLinked(const TControlActionLink* ALink);

}  // namespace kx
