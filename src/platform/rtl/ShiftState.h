// The platform's shift state: which modifier keys and mouse buttons are held during a key or
// mouse event. A 16-bit set with the platform's bit positions (Shift 0, Alt 1, Ctrl 2 ...).
#pragma once

#include <cstdint>

#include "platform/rtl/Sets.h"

namespace kx {

enum TShiftStateItem : std::uint8_t {
  ssShift,
  ssAlt,
  ssCtrl,
  ssLeft,
  ssRight,
  ssMiddle,
  ssDouble,
  ssTouch,
  ssPen,
  ssCommand,
  ssHorizontal,
};

using TShiftState = TSet<TShiftStateItem, std::uint16_t>;

}  // namespace kx
