// libFuzzer's entry, compiled once per target with KX_FUZZ_ENTRY naming the target's function.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  return kx::fuzz::KX_FUZZ_ENTRY(AData, ASize);
}
