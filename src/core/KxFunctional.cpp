#include "core/KxFunctional.h"

#include <time.h>

namespace kx {

std::uint32_t KxTickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);
}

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
