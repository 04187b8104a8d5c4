// The platform's visual control class as the runtime core sees it: an opaque class that lists
// store by pointer and compare by identity. The visual layer defines it; until then nothing
// below it needs more than the name.
#pragma once

namespace kx {

class TControl;

}  // namespace kx
