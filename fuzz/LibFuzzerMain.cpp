// libFuzzer's entry, compiled once per target with KX_FUZZ_ENTRY naming the target's function.
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  return kx::fuzz::KX_FUZZ_ENTRY(AData, ASize);
}

#ifdef KX_FUZZ_START
// A target with a costly start makes it before the first input, so that no input's time limit
// counts it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kx::fuzz::KX_FUZZ_START();
  return 0;
}
#endif
