#include "core/KxFunctional.h"

#include "platform/rtl/Clock.h"

namespace kx {

std::uint32_t KxTickCount() { return GetTickCount(); }

TProcRef<> Func::Debounce(TProcRef<> AProc, std::uint32_t AInterval, TTickSource ATicks) {
  if (!ATicks) ATicks = &KxTickCount;
  auto stamp = std::make_shared<std::uint32_t>(ATicks());
  return [AProc = std::move(AProc), AInterval, ATicks = std::move(ATicks), stamp]() {
    const std::uint32_t now = ATicks();
    // A tick count below the stamp has wrapped: the interval counts as passed.
    if (now >= *stamp && now - *stamp < AInterval) return;
    AProc();
    *stamp = ATicks();
  };
}

}  // namespace kx
